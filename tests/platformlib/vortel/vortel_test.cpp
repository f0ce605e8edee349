/*
 * Checks how the library finds a render module, fills its live driver table, opens graphics
 * through it and hands it services. Tests that inspect the module also load it through Recorder;
 * both loads reach the same instance, so calls made by the library show up in Recorder's list. The
 * usual order is setvorteldriver, inithal, fxinitgraphics, and on the way down fxclosegraphics
 * before restorehal; openhal is called directly where no video mode is needed. The driver table,
 * its slots and the environment variable are process-wide, so the Loader fixture clears them
 * between tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "platformlib/gfx/gfxfixture.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/core/timer.h"
#include "platformlib/gfx/videowin.h"
#include "platformlib/gfx/vortel.h"
#include "winapi/testing.h"

namespace {

template <class F>
F Proc(HMODULE module, const char* name) {
  // The pointer's bytes are copied into the wanted function type, which avoids a cast between
  // unrelated function pointer types. A name that is not exported yields a null F, so callers must
  // know the export exists or test the result.
  FARPROC p = GetProcAddress(module, name);
  F f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// The recording module's own exports, reached the way a test would reach any module.
struct Recorder {
  // Stays null when the load fails, and so do the function pointers below; the other methods may
  // be used only after a successful load.
  HMODULE module = nullptr;
  int (*count)() = nullptr;
  const char* (*call)(int) = nullptr;
  void (*control)(const char*, intptr_t) = nullptr;
  intptr_t (*service)(int, intptr_t, intptr_t) = nullptr;
  int (*pixel)(int, int) = nullptr;

  explicit Recorder(const char* name) {
    module = LoadLibraryA(name);
    if (!module) return;
    count = Proc<decltype(count)>(module, "recordmodule_count");
    call = Proc<decltype(call)>(module, "recordmodule_call");
    control = Proc<decltype(control)>(module, "recordmodule_control");
    service = Proc<decltype(service)>(module, "recordmodule_service");
    pixel = Proc<decltype(pixel)>(module, "recordmodule_pixel");
    // Resetting comes last because it needs the resolved pointer. It drops calls, refusals and a
    // changed version left by an earlier user of a module that stayed loaded, but not the frame or
    // the services pointer.
    control("reset", 0);
  }
  // Gives back only the reference taken by the constructor. In a test body this runs before the
  // fixture's TearDown, so TearDown relies on the library's own reference to the module.
  ~Recorder() {
    if (module) FreeLibrary(module);
  }
  // A copy would release the same module reference twice.
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // Copies the text of the calls, so the result stays valid after a later reset clears the
  // module's own strings.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (int i = 0; i < count(); ++i) out.push_back(call(i));
    return out;
  }
  // The calls from the first one starting with `from`.
  std::vector<std::string> CallsFrom(const std::string& from) const {
    std::vector<std::string> all = Calls(), out;
    bool on = false;
    for (const std::string& c : all) {
      // Once a match is seen the flag stays set, so later calls are kept whatever their name. The
      // match is on a prefix: "drawtri" would also start at "drawtrimesh 3". Without a match the
      // result is empty.
      on = on || c.rfind(from, 0) == 0;
      if (on) out.push_back(c);
    }
    return out;
  }
};

// Compares raw bytes with a zeroed table, so a single leftover entry pointer or module handle
// makes the table count as not empty.
bool TableEmpty(const VortelDriver& d) {
  const VortelDriver empty{};
  return std::memcmp(&d, &empty, sizeof d) == 0;
}

class Loader : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // A value inherited from the shell would replace the plain driver names that tests pass.
    unsetenv("VORTEL_DRIVERNAME");
    winapi::testing::ClearFailures();
  }
  // The order matters: restorehal aborts while graphics are initialised, so graphics close first,
  // and the module is let go only after both have finished calling it. The slots are wiped
  // afterwards, so no stored copy of a released module's pointers reaches the next test.
  void TearDown() override {
    fxclosegraphics();
    restorehal();
    if (vortellive.module) VORTEL_closedll();
    for (VortelDriver& d : vorteldrivers) d = VortelDriver{};
    vortelslot = 0;
    unsetenv("VORTEL_DRIVERNAME");
    winapi::testing::ClearFailures();
    GfxTest::TearDown();
  }
};

}  // namespace

TEST_F(Loader, BangNameBeatsTheEnvironment) {
  Recorder rec("recordmodule");
  ASSERT_NE(rec.module, nullptr);
  setenv("VORTEL_DRIVERNAME", "nosuchmodule", 1);
  EXPECT_EQ(setvorteldriver("recordmodule"), 0);  // the environment replaces a plain name
  EXPECT_EQ(setvorteldriver("!recordmodule"), 1);
  EXPECT_EQ(vortellive.module, rec.module);
  for (int i = 0; i < kVortelEntries; ++i) EXPECT_NE(GetProcAddress(rec.module, VortelEntryNames[i]), nullptr) << i;
  EXPECT_NE(vortellive.drawtrimesh, nullptr);
  // The failed attempt with the plain name never reached this module, so the list holds one load
  // only: the library announces its version, 104, through state 31 and then asks for the about
  // record.
  EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"setstate 31 104", "about"}));
  setenv("VORTEL_DRIVERNAME", "recordmodule.dll", 1);
  // Here the replacement works in the other direction: "whatever" is never looked up, because the
  // environment names a module that exists.
  EXPECT_EQ(setvorteldriver("whatever"), 1);
}

TEST_F(Loader, MissingNameIsRetriedOnceWithAnA) {
  Recorder rec("recordmodulea");
  // Armed only after Recorder has loaded its module, since that load goes through LoadLibraryA too
  // and would use up the failure.
  winapi::testing::FailCall("LoadLibraryA", ERROR_MOD_NOT_FOUND, 1);
  EXPECT_EQ(setvorteldriver("!recordmodule"), 1);
  EXPECT_EQ(vortellive.module, rec.module);  // the retry found "recordmodulea"
  VORTEL_closedll();
  // Two failures cover both the plain name and the retry with the added "a", so the load must give
  // up although the module is there.
  winapi::testing::FailCall("LoadLibraryA", ERROR_MOD_NOT_FOUND, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(setvorteldriver("!recordmodule"), 0);  // a third try would have succeeded
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(TableEmpty(vortellive));
  EXPECT_EQ(setvorteldriver("!nosuchmodule"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Loader, OtherVersionsAreRefusedAndLetGo) {
  Recorder rec("recordmodule");
  // The module writes this number into its about record each time it is asked, so the next load
  // sees 103 against the library's 104.
  rec.control("version", 103);
  testing::internal::CaptureStdout();
  EXPECT_EQ(setvorteldriver("!recordmodule"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "VORTEL_opendll - DRIVER VERSION MISMATCH.\nLIBRARY WANTS 104. YOUR MODULE IS 103.\nUSING 103 WILL WORK "
            "EXCEPT FOR ABOUTDISPLAYMODES\n");
  EXPECT_TRUE(TableEmpty(vortellive));
  inithal();
  EXPECT_TRUE(AbortedWith("inithal - MUST SET VORTEL DRIVER BEFORE CALLING INITHAL.\n"));
  // The matching version is put back so that the missing about record is the only thing that
  // differs in the next load.
  rec.control("version", 104);
  rec.control("noabout", 1);
  EXPECT_EQ(setvorteldriver("!recordmodule"), 1);  // no about record: accepted
}

// No Recorder is used here: its own reference would keep the module loaded and defeat the last
// check. The message gives the decorated name, where 12 is the argument size in bytes, three
// arguments of four bytes each.
TEST_F(Loader, ModuleWithoutAnEntryTheLibraryReliesOnIsRefused) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(setvorteldriver("!recordpartial"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("_VORTEL_drawtrimesh@12"), std::string::npos);
  EXPECT_TRUE(TableEmpty(vortellive));
  EXPECT_EQ(GetModuleHandleA("recordpartial"), nullptr);  // not left loaded
}

TEST_F(Loader, SlotsAndRelease) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  EXPECT_EQ(vortelslot, 1);
  storevorteldriver(3);
  EXPECT_EQ(vorteldrivers[3].module, rec.module);
  // Slot 9 was never filled, so selecting it empties the live table and the slot number falls back
  // to 0.
  selectvorteldriver(9);
  EXPECT_EQ(vortelslot, 0);
  EXPECT_TRUE(TableEmpty(vortellive));
  selectvorteldriver(19);  // low four bits: 3
  EXPECT_EQ(vortelslot, 3);
  EXPECT_EQ(vortellive.module, rec.module);
  VortelDriver builtin{};
  builtin.about = [] { return intptr_t{0}; };
  setbuiltinvorteldriver(builtin);
  // 17 & 15 is 1, the slot where the built-in table now answers instead of the loaded module.
  selectvorteldriver(17);
  EXPECT_EQ(vortelslot, 1);
  EXPECT_EQ(vortellive.about, builtin.about);
  selectvorteldriver(3);
  // Closing must clear the stored copy in slot 3 as well as the live table, or selecting that slot
  // later would bring back pointers into a released module.
  VORTEL_closedll();
  EXPECT_TRUE(TableEmpty(vortellive));
  EXPECT_TRUE(TableEmpty(vorteldrivers[3]));
  EXPECT_EQ(vortelslot, 0);
}

TEST_F(Loader, GraphicsOpenThroughTheModule) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(inithal(), 1);
  EXPECT_EQ(lockwindowhook, fxlockwindow);
  ASSERT_EQ(fxinitgraphics(0, 0, 15), 1);
  // The module records the pointer as a decimal number, and the address changes from run to run,
  // so the expected text is built here.
  const std::string services = std::to_string(reinterpret_cast<intptr_t>(&vortelservices));
  const std::vector<std::string> expected = {"setstate 31 104", "about",  "setstate 18 1", "setstate 25 4096",
                                             "setstate 19 " + services, "init",
                                             // the scene ended, the mode's number looked up in the module's list
                                             "flushwindow", "about", "setvideomode 1 2 1"};
  const std::vector<std::string> calls = rec.Calls();
  // Guards the iterator arithmetic below, which would run past the end of a shorter list. Only the
  // opening calls are compared; later ones are left open.
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(DisplayWindow.width, 640);
  EXPECT_EQ(DisplayWindow.height, 480);
  EXPECT_EQ(DisplayWindow.depth, 16);
  EXPECT_EQ(DisplayWindow.page, 1);
  EXPECT_EQ(gfxstate().graphicsinit, 1);
  EXPECT_EQ(halisopen(), 1);

  // Drawing into the display goes through the module's lock.
  rec.control("reset", 0);
  ASSERT_EQ(setwindow(&DisplayWindow), 1);
  writepixel(5, 7, 0xF800);
  // The module's lock reports a pitch of 1280 bytes for 640 pixels, so (5, 7) lies at byte 7 *
  // 1280 + 5 * 2 = 8970, which is element 4485 of the 16-bit frame that pixel() reads.
  EXPECT_EQ(rec.pixel(5, 7), 0xF800);
  pageflip();
  // The flip has to release the lock first. The 1 after unlockwindow means the library gave back
  // the very lock record it was handed.
  EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"window 1", "lockwindow", "unlockwindow 1", "pageflip"}));

  restorehal();
  EXPECT_TRUE(AbortedWith("restorehal - DO NOT CALL WHILE GRAPHICS INITIALIZED.\n"));
  rec.control("reset", 0);
  fxclosegraphics();
  EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"restore"}));
  EXPECT_EQ(gfxstate().graphicsinit, 0);
  EXPECT_EQ(halisopen(), 0);
  EXPECT_EQ(gfxhooks().getmainwindowhandle(), nullptr);
  restorehal();
  EXPECT_EQ(lockwindowhook, nullptr);
}

TEST_F(Loader, EveryWidthReachesTheModuleAsItsOwnMode) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(inithal(), 1);
  struct Case {
    int32_t width, height, mode;
  };
  for (const Case& c : std::vector<Case>{{640, 480, 1},
                                         {800, 600, 2},
                                         {320, 240, 4},
                                         {1024, 768, 13},
                                         {1280, 1024, 14},
                                         {1600, 1200, 15},
                                         {-1, -1, 13},
                                         {700, 502, 17}}) {
    // Graphics stay open between passes, so without this reset the first setvideomode found would
    // be the one from the first pass.
    rec.control("reset", 0);
    ASSERT_EQ(fxinitgraphics(c.width, c.height, 16), 1);
    EXPECT_EQ(rec.CallsFrom("setvideomode").at(0), "setvideomode " + std::to_string(c.mode) + " 2 1") << c.width;
  }
  EXPECT_EQ(DisplayWindow.width, 640);  // the module's default frame for mode 17
  EXPECT_EQ(vortelexitregistrations(), 1);  // registered once, however often graphics were set up
  // Even a full close and reopen must not add a second exit registration.
  fxclosegraphics();
  ASSERT_EQ(fxinitgraphics(800, 600, 16), 1);
  EXPECT_EQ(vortelexitregistrations(), 1);
}

TEST_F(Loader, InitFailureLeavesGraphicsClosed) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(inithal(), 1);
  // The refusal is keyed by entry name and lasts until it is lifted or reset, so inithal succeeds
  // above and the module's init fails only when graphics open.
  rec.control("refuse:init", 1);
  EXPECT_EQ(fxinitgraphics(0, 0, 0), 0);
  EXPECT_EQ(halisopen(), 0);
  EXPECT_EQ(gfxhooks().getmainwindowhandle(), nullptr);
  EXPECT_TRUE(rec.CallsFrom("setvideomode").empty());
}

TEST_F(Loader, ServicesHandedToTheModule) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(openhal(0), 1);
  EXPECT_EQ(openhal(0), 1);  // already open
  EXPECT_EQ(rec.service(1, 0, 0), 4096);
  EXPECT_EQ(rec.service(3, 0x464, 0), 0);
  // The handler is only stored and read back, never called, so any number will do.
  rec.service(2, 0x464, 0x1234);
  EXPECT_EQ(rec.service(3, 0x464, 0), 0x1234);
  int object = 0;
  const uint32_t changes = gfxstate().ddrawchanges;
  rec.service(4, reinterpret_cast<intptr_t>(&object), 0);
  EXPECT_EQ(gfxstate().ddraw, &object);
  rec.service(4, 0, 0);
  EXPECT_EQ(gfxstate().ddraw, nullptr);
  // Both the set and the clearing to null count as changes.
  EXPECT_EQ(gfxstate().ddrawchanges, changes + 2);
  rec.service(5, 1, 0);
  EXPECT_EQ(gfxstate().surfacelocked, 1);
  rec.service(5, 0, 0);
  EXPECT_EQ(gfxstate().surfacelocked, 0);
  // Static, so the lambda can write to it without a capture. Reason 1 is not passed on and leaves
  // it at 0, while reason 2 reaches the hook.
  static int notified = 0;
  gfxhooks().notifydisplaychange = [](int reason) { notified = reason; };
  rec.service(7, 1, 0);
  EXPECT_EQ(notified, 0);
  rec.service(7, 2, 0);
  EXPECT_EQ(notified, 2);
  rec.service(6, 0, reinterpret_cast<intptr_t>("module failed"));
  EXPECT_TRUE(AbortedWith("module failed"));
  testing::internal::CaptureStdout();
  // The first argument selects the treatment: 0 aborted with the text above, 2 prints it as a
  // line, and 9 prints nothing.
  rec.service(6, 2, reinterpret_cast<intptr_t>("a line"));
  rec.service(6, 9, reinterpret_cast<intptr_t>("ignored"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a line\n");
  closehal(1);
}

// Follows the reference count: two loads make 2, the first free leaves 1, the second unloads, and
// a third fails. It needs the module to be unloaded at the start, or the handle would still be
// found after the second free.
TEST(Modules, DecoratedNamesAndMissingFiles) {
  HMODULE m = LoadLibraryA("RecordModule.DLL");  // letter case and extension do not matter
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetModuleHandleA("recordmodule"), m);
  EXPECT_EQ(GetProcAddress(m, "_VORTEL_drawtrimesh@12"), GetProcAddress(m, "VORTEL_drawtrimesh"));
  // Needed beside the comparison above, which two null results would also satisfy.
  EXPECT_NE(GetProcAddress(m, "_VORTEL_drawtrimesh@12"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "_VORTEL_nothing@4"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  HMODULE again = LoadLibraryA("recordmodule");
  EXPECT_EQ(again, m);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_NE(GetModuleHandleA("recordmodule"), nullptr);  // still loaded once
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(GetModuleHandleA("recordmodule"), nullptr);
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Clears the earlier error, so the code read below must come from this load.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("no-such-module"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST_F(Loader, AbortsWhileGraphicsRunThroughTheModule) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(inithal(), 1);
  ASSERT_EQ(fxinitgraphics(0, 0, 16), 1);
  EXPECT_EQ(abortdisplayhook, fxabortdisplay);

  // From another thread: the display is held and the window minimised, graphics stay up.
  static int minimised = 0;
  gfxhooks().minimisemainwindow = [] { ++minimised; };
  gfxhooks().ismainwindowthread = [] { return 0; };
  CRITICAL_SECTION* held = nullptr;
  std::thread other([&] {
    held = fxabortdisplay();
    // A critical section belongs to the thread that entered it, so it is left here and not after
    // the join. Only the pointer is kept for the comparison.
    if (held) leavecritical(held);
  });
  // The join makes it safe to read held and minimised on this thread.
  other.join();
  EXPECT_EQ(held, gfxdisplaysection());
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(gfxstate().graphicsinit, 1);

  // On the main window's thread it closes graphics, so the message box is not hidden.
  gfxhooks().ismainwindowthread = [] { return 1; };
  rec.control("reset", 0);
  // Null means no section is held, so this caller has nothing to leave.
  EXPECT_EQ(fxabortdisplay(), nullptr);
  EXPECT_EQ(gfxstate().graphicsinit, 0);
  EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"restore"}));
  EXPECT_EQ(abortdisplayhook, nullptr);
}

TEST_F(Loader, RefusedLockDrawsNowhere) {
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(inithal(), 1);
  ASSERT_EQ(fxinitgraphics(0, 0, 16), 1);
  rec.control("refuse:lockwindow", 1);
  EXPECT_EQ(setwindow(&DisplayWindow), 0);
  EXPECT_EQ(CurrentWindow.width, 8);  // the scratch window
  writepixel(1, 1, 0xFFFF);
  rec.control("refuse:lockwindow", 0);
  // The frame was zeroed when the mode was set, so 0 shows that the write went to the scratch
  // window.
  EXPECT_EQ(rec.pixel(1, 1), 0);
  releasewindow();
}

TEST_F(Loader, ModuleSurfacesAndVideoWindowsAsDisplayWindows) {
  gfxstate().depth = 16;
  void* surface = gfxhooks().makesurface(40, 30, 16, 0);
  WindowDesc w{};
  fxmakedisplaywindow(255, surface, &w);
  EXPECT_EQ(w.page, kVideoWindowPage);
  EXPECT_EQ(w.width, 40);
  EXPECT_EQ(w.rowbytes, gfxmemsurface(surface)->pitch);
  EXPECT_EQ(checkwindow(&w), 1);
  WindowDesc untouched{};
  fxmakedisplaywindow(0, surface, &untouched);
  EXPECT_EQ(untouched.signature, 0u);
  // The window describes the surface's memory, so it is removed before the surface is released.
  removevideowindow(&w);
  gfxhooks().releasesurface(surface);
  struct Case {
    int32_t format;
    int depth;
  };
  for (const Case& c : std::vector<Case>{{2, 8}, {3, 15}, {4, 16}, {5, 24}, {6, 32}, {11, 15}, {0, 16}, {99, 16}})
    EXPECT_EQ(vortelformatdepth(c.format), c.depth) << c.format;
}

TEST_F(Loader, InitGraphicsNeedsTheMemorySystem) {
  exitmem();
  EXPECT_EQ(fxinitgraphics(0, 0, 0), 0);
  // The memory system is brought back before the abort is checked, so the fixture's teardown does
  // not run without it.
  initmem();
  initrow();
  EXPECT_TRUE(AbortedWith("initgraphics - INITMEM REQUIRED BEFORE INITGRAPHICS\n"));
}

namespace {
// Moves the virtual clock until the library timer has counted another tick.
bool NextTick() {
  const uint32_t ticks = gettimerticks();
  // The limit of 2000 steps, at least 0.4 seconds of real sleeping, turns a timer that never ticks
  // into a false result instead of a hang. The short sleep gives other threads time to act on the
  // moved clock.
  for (int i = 0; i < 2000 && gettimerticks() == ticks; ++i) {
    winapi::testing::AdvanceClock(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return gettimerticks() != ticks;
}
}  // namespace

TEST_F(Loader, IdleRunsAsASystemTaskWhileGraphicsAreOpen) {
  // Switched before the timer starts, so its ticks follow the clock that NextTick moves.
  winapi::testing::UseVirtualClock(true, 1000);
  ASSERT_EQ(inittimer(100), 100);
  Recorder rec("recordmodule");
  ASSERT_EQ(setvorteldriver("!recordmodule"), 1);
  ASSERT_EQ(openhal(0), 1);
  rec.control("reset", 0);
  ASSERT_TRUE(NextTick());
  rec.service(0, 0, 0);  // the module runs the library's due tasks
  EXPECT_EQ(rec.Calls(), (std::vector<std::string>{"idle"}));
  closehal(0);
  rec.control("reset", 0);
  // Another tick has to pass, or the empty list below could merely mean that no task was due yet.
  ASSERT_TRUE(NextTick());
  runsystemtasks(0);
  EXPECT_TRUE(rec.Calls().empty());
  stoptimer();
  winapi::testing::UseVirtualClock(false);
}
