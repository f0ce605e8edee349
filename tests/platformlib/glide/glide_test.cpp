/*
 * Drives the Voodoo back end through its VortelDriver table and compares the Glide calls it makes
 * with expected text. GlideTest loads the recording library, registers it under the name glide2x,
 * fetches its steering exports and takes the driver table. A test then sets up the fake board,
 * calls entries of the table, and reads and empties the record with trace(), so each expectation
 * covers only the calls since the last one. The library handle, the fake's settings and the back
 * end's state outlive a single test, which is why SetUp puts them back to known values first.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platformlib/glide/glide.h"
#include "platformlib/display/mainwindow.h"
#include "platformlib/gfx/vortel.h"
#include "winapi/testing.h"
#include "winapi_modules.h"

namespace {

// Opened by the first SetUp that needs it and kept for the tests after it; null until then.
void* fake = nullptr;
// "glide2x" is the recording library for these tests, not the platform's own one (looked up while the module
// table is held, so straight from the library).
FARPROC FakeExport(const char* name) {
  void* symbol = fake ? dlsym(fake, name) : nullptr;
  FARPROC p = nullptr;
  // Copies the bits because a direct cast from an object pointer to a function pointer is only
  // conditionally supported in C++.
  std::memcpy(&p, &symbol, sizeof p);
  return p;
}

// Looks beside the running test program, not in the working directory, so fakeglide.so must be
// placed in the same folder. /proc/self/exe ties this to Linux.
void* OpenFake() {
  char self[4096] = {};
  // readlink does not terminate its text, so the returned length is what counts.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  // "/a/b/test" becomes "/a/b/". If readlink failed the text is empty: rfind gives npos, adding 1
  // wraps to 0, and dlopen then gets the bare file name and searches its usual places.
  folder = folder.substr(0, folder.rfind('/') + 1);
  return dlopen((folder + "fakeglide.so").c_str(), RTLD_NOW);
}

// Fetches an export as the function type the caller names. Nothing checks that type against the
// real signature, so it must match the export by hand. A missing export comes back as null, which
// SetUp asserts against.
template <class F>
F Proc(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  F f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// Holds the fake library loaded so its record survives the back end's own loads and releases.
class GlideTest : public ::testing::Test {
 protected:
  // The order matters: the fake has to be open and registered before LoadLibraryA asks for the
  // name, and the exports can be fetched only after that.
  void SetUp() override {
    unsetenv("VOODOO_IS");
    glidereset();
    glidesetqueryhardware(true);
    if (!fake) fake = OpenFake();
    ASSERT_NE(fake, nullptr);
    winapi::internal::RegisterBuiltinModule("glide2x", FakeExport);
    module = LoadLibraryA("glide2x");
    ASSERT_NE(module, nullptr);
    calls = Proc<const char* (*)()>(module, "fake_calls");
    clear = Proc<void (*)()>(module, "fake_clear");
    setup = Proc<void (*)(int32_t, int32_t, int32_t, int32_t, const char*)>(module, "fake_setup");
    texmemory = Proc<void (*)(uint32_t, uint32_t)>(module, "fake_texmemory");
    ASSERT_TRUE(calls && clear && setup && texmemory);
    // The fake keeps what an earlier test set, so the default board and texture range are stated
    // again here.
    setup(1, 1, 4, 0, "Glide Version 2.43");
    texmemory(0x200000, 0x400000);
    d = glidedriver();
    // Comes last, so that nothing done during preparation shows up in the first trace of a test.
    clear();
  }
  void TearDown() override {
    // Resets the back end while module still holds the library, so any Glide call made by the
    // reset has something to land in.
    glidereset();
    winapi::testing::Reset();
    FreeLibrary(module);
  }
  // Returns the calls since the last trace or clear. The text is copied because the fake reuses
  // its buffer at the next read.
  std::string trace() {
    std::string t = calls();
    clear();
    return t;
  }
  // Opens Glide as the game would: init, then a mode.
  void open() {
    // Mode 1 is 640 x 480, the size the locking and clipping tests count on. The calls made while
    // opening are dropped, so a trace starts with the test's own calls.
    ASSERT_EQ(d.init(), 1);
    ASSERT_EQ(d.setvideomode(1, 2, 1), 1);
    clear();
  }

  HMODULE module = nullptr;
  const char* (*calls)() = nullptr;
  void (*clear)() = nullptr;
  void (*setup)(int32_t, int32_t, int32_t, int32_t, const char*) = nullptr;
  void (*texmemory)(uint32_t, uint32_t) = nullptr;
  VortelDriver d{};
};

// The table's about entry does not return this type, hence the cast. The tag field is what shows
// that the record is the expected one, and tests check it.
const GlideAbout* About(const VortelDriver& d) { return reinterpret_cast<const GlideAbout*>(d.about()); }

TEST_F(GlideTest, AbsentLibraryFindsNoBoard) {
  // Set after SetUp's own LoadLibraryA, which has to succeed; from here on it is the back end that
  // finds no library.
  winapi::testing::FailCall("LoadLibraryA", ERROR_MOD_NOT_FOUND, 100);
  EXPECT_EQ(d.is(), 0);
  EXPECT_EQ(d.init(), 0);
  // The record is still filled in without a library: mode sizes are there, while offered and pages
  // stay 0.
  const GlideAbout* a = About(d);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag, kGlideTag);
  EXPECT_EQ(a->version, kVortelVersion);
  EXPECT_STREQ(a->description, "3Dfx Voodoo");
  EXPECT_EQ(a->modes[1].width, 640);
  EXPECT_EQ(a->modes[1].offered, 0);
  EXPECT_EQ(a->modes[1].pages, 0);
  // Without the library every operation is harmless.
  VortelVertex v[4]{};
  EXPECT_EQ(d.setvideomode(1, 2, 1), 0);
  EXPECT_EQ(d.talloc(64, 64, 4, 0, 0), 0);
  // Drawing and flipping report success with nothing drawn, while calls that must hand something
  // back, a mode, a texture or a lock, give 0 or null.
  EXPECT_EQ(d.drawtri(&v[0], &v[1], &v[2]), 1);
  EXPECT_EQ(d.lockwindow(), nullptr);
  EXPECT_EQ(d.pageflip(), 1);
  EXPECT_EQ(d.restore(), 1);
  EXPECT_EQ(trace(), "");
}

TEST_F(GlideTest, EnvironmentOverridesScore) {
  setenv("VOODOO_IS", "37", 1);
  EXPECT_EQ(d.is(), 37);
  // The variable settles the score alone: Glide is not even asked for its boards.
  EXPECT_EQ(trace(), "");
  // A value of 0 counts as set. Were it taken for absent, the default fake board would score 100.
  setenv("VOODOO_IS", "0", 1);
  EXPECT_EQ(d.is(), 0);
  unsetenv("VOODOO_IS");
}

// The cases mark the bands: 2.41 scores 90, 2.43 and 2.5 score 100, 2.51 and 3.0 score 95. Without
// a board, or with a refused hardware query, the score is 0 whatever the version.
TEST_F(GlideTest, ScoreByVersionAndBoard) {
  struct Case {
    int32_t boards, ok;
    const char* version;
    intptr_t score;
  } cases[] = {{1, 1, "Glide Version 2.41", 90}, {1, 1, "Glide Version 2.43", 100}, {1, 1, "2.5", 100},
               {1, 1, "Glide 2.51", 95},         {1, 1, "3.0", 95},                 {0, 1, "2.43", 0},
               {1, 0, "2.43", 0}};
  for (const Case& c : cases) {
    setup(c.boards, c.ok, 4, 0, c.version);
    clear();
    EXPECT_EQ(d.is(), c.score) << c.version << " boards " << c.boards;
    const std::string t = trace();
    // Where a board is reported Glide gets started, and it must be shut down again even if the
    // hardware query then fails.
    if (c.boards > 0) {
      EXPECT_NE(t.find("grGlideShutdown"), std::string::npos) << t;
    }
  }
  setup(1, 1, 4, 0, "2.43");
  clear();
  d.is();
  // Boards are counted before Glide is started, the hardware and version are read after it, and
  // the shutdown closes the probe.
  EXPECT_EQ(trace(), "grSstQueryBoards\ngrGlideInit\ngrSstQueryHardware\ngrGlideGetVersion\ngrGlideShutdown\n");
}

// Text before the first digit is skipped, so "v2.42" scores as 2.42. Text without a digit falls
// into the lowest band and null scores 0. No fixture is needed, since the function works on the
// text alone.
TEST(GlideVersion, ComparesFromFirstDigit) {
  EXPECT_EQ(glideversionscore("no digits"), 90);
  EXPECT_EQ(glideversionscore("v2.42"), 100);
  EXPECT_EQ(glideversionscore("2.46"), 100);
  EXPECT_EQ(glideversionscore("2.6"), 95);
  EXPECT_EQ(glideversionscore(nullptr), 0);
}

// Pages follow from frame-buffer memory and mode size. Linked boards count double: 2 MB linked
// gives 3 pages in mode 1 and 1 in mode 15, the same as 4 MB on a single board, while 2 MB
// unlinked gives none in mode 15.
TEST_F(GlideTest, AboutQueriesHardwareForPages) {
  struct Case {
    int32_t mb, sli;
    int mode;
    int32_t pages;
  } cases[] = {{4, 0, 1, 3}, {4, 0, 15, 1}, {2, 0, 15, 0}, {2, 0, 13, 1}, {2, 1, 15, 1}, {2, 1, 1, 3}, {1, 0, 2, 1}};
  for (const Case& c : cases) {
    // The record is filled once and then kept, so without this reset the later cases would read
    // the figures of the first.
    glidereset();
    setup(1, 1, c.mb, c.sli, "2.43");
    clear();
    const GlideAbout* a = About(d);
    const GlideModeEntry& e = a->modes[c.mode];
    EXPECT_EQ(e.pages, c.pages) << c.mb << " MB mode " << c.mode;
    EXPECT_EQ(e.offered, c.pages > 0 ? 1 : 0);
    // Stops at 0 for a mode without pages instead of going to -1.
    EXPECT_EQ(e.pagesless1, c.pages > 0 ? c.pages - 1 : 0);
    EXPECT_EQ(e.bits, 16);
    EXPECT_EQ(e.format, 4);
    EXPECT_EQ(a->texturememory, 0x200000);
  }
  // Covers the last case only, as the record is cleared in each round. Unlike scoring, this path
  // does not ask for the version.
  EXPECT_EQ(trace(), "grSstQueryBoards\ngrGlideInit\ngrSstQueryHardware\ngrGlideShutdown\n");
  // Filled once.
  About(d);
  EXPECT_EQ(trace(), "");
  const GlideAbout* a = About(d);
  // Modes are numbered from 1, so a count of 16 makes index 16 the last valid entry, read below.
  EXPECT_EQ(a->modecount, 16);
  EXPECT_EQ(a->modes[11].width, 856);
  EXPECT_EQ(a->modes[16].height, 300);
  // Format 9 has a Glide number in glideformat, yet it is not announced here.
  for (int f = 0; f < 10; ++f) EXPECT_EQ(a->formats[f], (f == 2 || f == 3 || f == 4 || f == 7 || f == 8) ? 1 : 0);
}

// With the query switched off the sizes are still listed, but no Glide call is made and no mode is
// offered.
TEST_F(GlideTest, AboutWithoutHardwareQuery) {
  glidesetqueryhardware(false);
  const GlideAbout* a = About(d);
  EXPECT_EQ(trace(), "");
  EXPECT_EQ(a->modes[1].width, 640);
  EXPECT_EQ(a->modes[1].offered, 0);
}

// Installs the back end, then selects slot 1, which fills vortellive with the same entries that
// glidedriver handed out.
TEST_F(GlideTest, SlotOneHoldsTheBackEnd) {
  installglidedriver();
  selectvorteldriver(1);
  EXPECT_EQ(vortellive.module, nullptr);
  EXPECT_EQ(vortellive.idle, nullptr);
  EXPECT_EQ(vortellive.about, d.about);
  EXPECT_EQ(vortellive.drawpointmesh, d.drawpointmesh);
  // Walks the structure as an array of pointers starting at about. This holds only while the
  // entries stay contiguous, of pointer size, and in the order of VortelEntryNames.
  const void* const* entries = reinterpret_cast<const void* const*>(&vortellive.about);
  for (int i = 0; i < kVortelEntries; ++i)
    if (i != 13) {
      EXPECT_NE(entries[i], nullptr) << VortelEntryNames[i];
    }
  EXPECT_EQ(reinterpret_cast<const GlideAbout*>(vortellive.about())->tag, kGlideTag);
  // vortellive is global, so slot 0 is selected again for whatever runs next.
  selectvorteldriver(0);
}

// What a new Glide window starts with.
constexpr const char* kWindowDefaults =
    "grRenderBuffer 1\ngrTexClampMode 0 1 1\ngrAlphaBlendFunction 1 5 4 0\ngrAlphaTestReferenceValue 0\ngrAlphaTestFunction 4\n"
    "grColorCombine 1 0 0 0 0\ngrAlphaCombine 1 0 0 0 0\n";

TEST_F(GlideTest, OpenModeAndRestore) {
  EXPECT_EQ(d.init(), 1);
  // Glide stays started after init; a mode can be set only on top of this.
  EXPECT_EQ(trace(), "grGlideInit\ngrSstQueryHardware\ngrSstSelect 0\n");
  // Mode numbers are not Glide's resolution numbers: mode 13 opens resolution 12, and mode 2, in
  // the window thread test, opens 8. The 2 and the 1 arrive as the last two arguments.
  EXPECT_EQ(d.setvideomode(13, 2, 1), 1);
  EXPECT_TRUE(glidewindowopen());
  EXPECT_EQ(trace(), std::string("grSstWinOpen 12 0 0 0 2 1\n") + kWindowDefaults);
  // The open window is closed before the new mode is looked up, so a refused mode leaves no window
  // at all.
  EXPECT_EQ(d.setvideomode(17, 2, 1), 0);  // not in the list
  EXPECT_FALSE(glidewindowopen());
  EXPECT_EQ(trace(), "grSstWinClose\n");
  EXPECT_EQ(d.setvideomode(1, 2, 1), 1);
  clear();
  EXPECT_EQ(d.restore(), 1);
  EXPECT_FALSE(glidewindowopen());
  // The window goes before Glide itself. A second restore finds nothing open and still reports
  // success.
  EXPECT_EQ(trace(), "grSstWinClose\ngrGlideShutdown\n");
  EXPECT_EQ(d.restore(), 1);
  EXPECT_EQ(trace(), "");
}

TEST_F(GlideTest, ScoreWhileRunningLeavesGlideStarted) {
  open();
  EXPECT_EQ(d.is(), 100);
  // Compared with scoring from a standstill, the init and the shutdown are absent: a shutdown here
  // would take the window away from the running game.
  EXPECT_EQ(trace(), "grSstQueryBoards\ngrSstQueryHardware\ngrGlideGetVersion\n");
  VortelVertex v[3]{};
  d.drawtri(&v[0], &v[1], &v[2]);
  EXPECT_EQ(trace(), "grDrawTriangle (0,0) (0,0) (0,0)\n");
}

TEST_F(GlideTest, InitFailsWithoutBoard) {
  setup(1, 0, 4, 0, "2.43");
  clear();
  EXPECT_EQ(d.init(), 0);
  // Init undoes its own start when the hardware query refuses, so a failed init leaves Glide shut
  // down.
  EXPECT_EQ(trace(), "grGlideInit\ngrSstQueryHardware\ngrGlideShutdown\n");
}

TEST_F(GlideTest, TextureMemoryAndBanks) {
  open();
  // The default range starts at the 2 MB line and could not cross it; starting at 0 puts the line
  // in the middle. treset makes the allocator take up the new range.
  texmemory(0, 0x400000);
  d.treset();
  // 256 x 256 at 16 bits is 128 KB; fifteen of them, then a 64 KB one, leave 64 KB below the 2 MB line.
  intptr_t t = 0;
  for (int i = 0; i < 15; ++i) ASSERT_NE(t = d.talloc(256, 256, 4, 0, 0), 0);
  ASSERT_NE(t = d.talloc(256, 128, 4, 0, 0), 0);
  // Fifteen textures end at 0x1E0000, where the 64 KB one goes, up to 0x1F0000. Another 128 KB
  // from there would reach 0x210000 and straddle the line, so the next texture starts at 0x200000.
  EXPECT_EQ(reinterpret_cast<GlideTexture*>(t)->start, 15u * 0x20000);
  EXPECT_EQ(reinterpret_cast<GlideTexture*>(t)->info.aspect, 2);
  ASSERT_NE(t = d.talloc(256, 256, 4, 0, 0), 0);
  EXPECT_EQ(reinterpret_cast<GlideTexture*>(t)->start, 0x200000u);  // moved past the bank line
  // 128 KB are left at the top: a texture with one more mip level does not fit, a small one does.
  for (int i = 0; i < 14; ++i) ASSERT_NE(d.talloc(256, 256, 4, 0, 0), 0);
  // Two levels need 131072 + 32768 = 163840 bytes against 131072 left. The refusal does not move
  // the allocation point, so smaller textures still fit after it.
  EXPECT_EQ(d.talloc(256, 256, 4, 0, 1), 0);
  EXPECT_NE(d.talloc(8, 8, 4, 0, 0), 0);
  // The 8 x 8 texture took 128 bytes and these take 98304, which leaves 32640, just short of the
  // 32768 a fourth would need.
  for (int i = 0; i < 3; ++i) EXPECT_NE(d.talloc(128, 128, 4, 0, 0), 0);  // 32 KB each
  EXPECT_EQ(d.talloc(128, 128, 4, 0, 0), 0);
  // treset starts again at the minimum.
  EXPECT_EQ(d.treset(), 1);
  // 64 pixels is level 2, two steps down from 256, and two further mip levels end at level 4. Mask
  // 3 stands for odd and even levels together.
  t = d.talloc(64, 64, 3, 0, 2);
  ASSERT_NE(t, 0);
  const GlideTexture* r = reinterpret_cast<GlideTexture*>(t);
  EXPECT_EQ(r->start, 0u);
  EXPECT_EQ(r->info.largelod, 2);
  EXPECT_EQ(r->info.smalllod, 4);
  EXPECT_EQ(r->info.format, 11);
  EXPECT_EQ(r->mask, 3);
}

// Refusals come before Glide is asked: of these calls only the last one shows in the trace. Its 20
// extra levels stop at level 8, the 1 x 1 size.
TEST_F(GlideTest, TallocRefusesBadSizes) {
  open();
  EXPECT_EQ(d.talloc(300, 256, 4, 0, 0), 0);
  EXPECT_EQ(d.talloc(256, 16, 4, 0, 0), 0);  // 16:1
  EXPECT_EQ(d.talloc(0, 0, 4, 0, 0), 0);
  EXPECT_EQ(d.talloc(-8, 8, 4, 0, 0), 0);
  EXPECT_NE(d.talloc(256, 32, 4, 0, 20), 0);  // mip levels past the smallest stop there
  EXPECT_EQ(trace(), "grTexCalcMemRequired 8 0 0 10\n");
}

TEST_F(GlideTest, FormatsLevelsAndAspects) {
  // Indexed by the driver's own format number; 0 marks a format without a Glide counterpart.
  const int32_t glide[] = {0, 0, 5, 11, 10, 0, 0, 12, 4, 14};
  for (int f = 0; f < 10; ++f) EXPECT_EQ(glideformat(f), glide[f]) << f;
  // Levels count halvings from 256 down to 1, so 512 has none. Aspects run from 0 at 8:1 wide
  // through 3 for square to 6 at 1:8 tall.
  EXPECT_EQ(glidelod(256), 0);
  EXPECT_EQ(glidelod(1), 8);
  EXPECT_EQ(glidelod(512), -1);
  EXPECT_EQ(glideaspect(256, 32), 0);
  EXPECT_EQ(glideaspect(32, 256), 6);
  EXPECT_EQ(glideaspect(64, 64), 3);
}

TEST_F(GlideTest, UpdateAndSelectTexture) {
  open();
  const intptr_t t = d.talloc(64, 64, 4, 0, 0);
  ASSERT_NE(t, 0);
  clear();
  uint16_t pixels[64 * 64]{};
  uint8_t palette[1024]{};
  EXPECT_EQ(d.tupdate(t, pixels, palette), 1);
  // 2097152 is 0x200000, the bottom of the default range, where the first texture lands.
  EXPECT_EQ(trace(), "grTexDownloadMipMap 0 2097152 3 10\ngrTexDownloadTable 0 2\n");
  // Pixels need a texture to go to, so handle 0 is refused here.
  EXPECT_EQ(d.tupdate(0, pixels, nullptr), 0);
  // The palette belongs to the texture unit: it goes down without a texture too.
  EXPECT_EQ(d.tupdate(0, nullptr, palette), 1);
  EXPECT_EQ(trace(), "grTexDownloadTable 0 2\n");
  // Selecting a texture also switches both combiners to textured drawing. Handle 0 switches them
  // back to plain colour and leaves the texture source alone.
  EXPECT_EQ(d.settexture(t), 1);
  EXPECT_EQ(trace(), "grTexSource 0 2097152 3 2\ngrColorCombine 3 1 0 1 0\ngrAlphaCombine 3 1 0 1 0\n");
  EXPECT_EQ(d.settexture(0), 1);
  EXPECT_EQ(trace(), "grColorCombine 1 0 0 0 0\ngrAlphaCombine 1 0 0 0 0\n");
  EXPECT_EQ(d.setstate(1, t), 1);
  EXPECT_NE(trace().find("grTexSource"), std::string::npos);
}

// A state ends in one of three ways: it turns into Glide calls, it is accepted with no call at all
// (18, 103), or it is refused with 0 (999). Rows run in one window, so a setting made by one row
// is still in force for the next.
TEST_F(GlideTest, RenderStates) {
  open();
  struct Case {
    int32_t state;
    intptr_t value, result;
    const char* calls;
  } cases[] = {
      {2, 1, 1, "grCullMode 1\n"},
      {3, 9, 1, ""},
      {4, 0, 1, "grDepthBufferFunction 7\ngrDepthMask 0\n"},
      {4, 2, 1, "grDepthBufferMode 2\ngrDepthBufferFunction 3\ngrDepthMask 1\n"},
      {5, 7, 1, "grDitherMode 2\n"},
      {5, 0, 1, "grDitherMode 0\n"},
      {12, 0xff00ff, 1, "grChromakeyValue 16711935\n"},
      {15, 0x808080, 1, "grFogColorValue 8421504\n"},
      {18, 1, 1, ""},
      {21, 0, 1, "grFogMode 0\n"},
      {21, 3, 0, ""},
      {21, 5, 0, ""},
      {21, 9, 0, ""},
      {24, 5, 1, "grDepthBiasLevel 5\n"},
      {102, 6, 1, "grDepthBiasLevel 6\n"},
      {31, 104, 0, ""},
      {103, 1, 1, ""},
      {104, 0, 1, "grAlphaBlendFunction 1 5 4 0\n"},
      {104, 1, 1, "grAlphaBlendFunction 1 4 4 0\n"},
      {104, 2, 1, "grAlphaBlendFunction 0 5 4 0\n"},
      {104, 3, 0, ""},
      {6, 0, 1, "grColorCombine 1 0 0 0 0\ngrAlphaCombine 1 0 0 0 0\n"},
      {6, 1, 1, "grColorCombine 3 1 0 1 0\ngrAlphaCombine 3 1 0 1 0\n"},
      {10, 0, 1, "grChromakeyMode 0\ngrAlphaTestFunction 4\n"},
      {10, 1, 1, "grChromakeyMode 1\ngrAlphaTestFunction 4\n"},
      {10, 2, 1, "grChromakeyMode 0\ngrAlphaTestFunction 4\n"},
      {10, 3, 0, ""},
      {13, 0, 1, "grTexClampMode 0 1 1\n"},
      {13, 1, 1, "grTexClampMode 0 0 0\n"},
      {7, 1, 1, "grTexFilterMode 0 1 1\n"},
      {106, 1, 1, "grDepthMask 1\n"},
      {106, 0, 1, "grDepthMask 0\n"},
      {107, 1, 1, ""},
      {999, 1, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.setstate(c.state, c.value), c.result) << "state " << c.state << " value " << c.value;
    EXPECT_EQ(trace(), c.calls) << "state " << c.state << " value " << c.value;
  }
  // Table fog: a mode, then a table rising from clear.
  EXPECT_EQ(d.setstate(21, 8), 1);
  const std::string fog = trace();
  // rfind with position 0 tests for a prefix: only the mode and the first, clear entry are fixed,
  // not the last one.
  EXPECT_EQ(fog.rfind("grFogMode 1\ngrFogTable 0 ", 0), 0u) << fog;
  // The game's own table.
  uint8_t table[64];
  // The last entry is 4 * 63 = 252, which still fits a byte and is the second number in the trace.
  for (int i = 0; i < 64; ++i) table[i] = static_cast<uint8_t>(4 * i);
  EXPECT_EQ(d.setstate(105, reinterpret_cast<intptr_t>(table)), 1);
  EXPECT_EQ(trace(), "grFogMode 1\ngrFogTable 0 252\n");
  EXPECT_EQ(d.setstate(105, 0), 0);
}

// The fake prints only x and y, so vertices at different places show which ones were drawn and in
// what order.
VortelVertex At(float x, float y) {
  VortelVertex v{};
  v.x = x;
  v.y = y;
  v.q = 1.0f;
  v.colour = 0xff102030;
  return v;
}

TEST_F(GlideTest, DrawingGoesThroughTheCurrentRoutines) {
  open();
  const VortelVertex v[5] = {At(0, 0), At(1, 0), At(1, 1), At(0, 1), At(2, 2)};
  // A quad is cut along the diagonal from its first to its third corner, and both halves start at
  // the first.
  EXPECT_EQ(d.drawquad(&v[0], &v[1], &v[2], &v[3]), 1);
  EXPECT_EQ(trace(), "grDrawTriangle (0,0) (1,0) (1,1)\ngrDrawTriangle (0,0) (1,1) (0,1)\n");
  // Reversed indices prove that the mesh follows them instead of taking vertices in array order.
  const uint32_t quadindex[4] = {3, 2, 1, 0};
  EXPECT_EQ(d.drawquadmesh(1, v, quadindex), 1);
  EXPECT_EQ(trace(), "grDrawTriangle (0,1) (1,1) (1,0)\ngrDrawTriangle (0,1) (1,0) (0,0)\n");
  const uint32_t triindex[6] = {0, 1, 2, 2, 3, 4};
  EXPECT_EQ(d.drawtrimesh(2, v, triindex), 1);
  EXPECT_EQ(trace(), "grDrawTriangle (0,0) (1,0) (1,1)\ngrDrawTriangle (1,1) (0,1) (2,2)\n");
  // The second triangle is vertices 2, 1, 3 rather than 1, 2, 3. The swap keeps the winding the
  // same along the strip; without it culling would drop every other triangle.
  EXPECT_EQ(d.drawtristrip(4, v), 1);
  EXPECT_EQ(trace(), "grDrawTriangle (0,0) (1,0) (1,1)\ngrDrawTriangle (1,1) (1,0) (0,1)\n");
  EXPECT_EQ(d.drawtrifan(4, v), 1);
  EXPECT_EQ(trace(), "grDrawTriangle (0,0) (1,0) (1,1)\ngrDrawTriangle (0,0) (1,1) (0,1)\n");
  EXPECT_EQ(d.drawline(&v[0], &v[4]), 1);
  EXPECT_EQ(trace(), "grDrawLine (0,0) (2,2)\n");
  const uint32_t lineindex[2] = {4, 1};
  EXPECT_EQ(d.drawlinemesh(1, v, lineindex), 1);
  EXPECT_EQ(trace(), "grDrawLine (2,2) (1,0)\n");
  EXPECT_EQ(d.drawlinestrip(3, v), 1);
  EXPECT_EQ(trace(), "grDrawLine (0,0) (1,0)\ngrDrawLine (1,0) (1,1)\n");
  EXPECT_EQ(d.drawpoint(&v[4]), 1);
  EXPECT_EQ(d.drawpointstrip(2, v), 1);
  const uint32_t pointindex[1] = {2};
  EXPECT_EQ(d.drawpointmesh(1, v, pointindex), 1);
  EXPECT_EQ(trace(), "grDrawPoint (2,2)\ngrDrawPoint (0,0)\ngrDrawPoint (1,0)\ngrDrawPoint (1,1)\n");

  // Antialiasing switches triangles and lines, and back.
  EXPECT_EQ(d.setstate(9, 1), 1);
  d.drawtri(&v[0], &v[1], &v[2]);
  // The quad has to follow the switch as well, which shows that it draws through the current
  // triangle routine and not through a fixed one.
  d.drawquad(&v[0], &v[1], &v[2], &v[3]);
  d.drawline(&v[0], &v[1]);
  EXPECT_EQ(trace(),
            "grAADrawTriangle (0,0) (1,0) (1,1)\ngrAADrawTriangle (0,0) (1,0) (1,1)\n"
            "grAADrawTriangle (0,0) (1,1) (0,1)\ngrAADrawLine (0,0) (1,0)\n");
  EXPECT_EQ(d.setstate(9, 0), 1);
  d.drawtri(&v[0], &v[1], &v[2]);
  d.drawline(&v[0], &v[1]);
  EXPECT_EQ(trace(), "grDrawTriangle (0,0) (1,0) (1,1)\ngrDrawLine (0,0) (1,0)\n");
}

// Too few vertices for one primitive, a negative count or a null pointer gives 0, and the empty
// trace shows that no part of it was drawn.
TEST_F(GlideTest, DrawingRefusesEmptyInput) {
  open();
  const VortelVertex v[3] = {At(0, 0), At(1, 0), At(1, 1)};
  const uint32_t index[3] = {0, 1, 2};
  EXPECT_EQ(d.drawtri(nullptr, &v[1], &v[2]), 0);
  EXPECT_EQ(d.drawquad(&v[0], &v[1], &v[2], nullptr), 0);
  EXPECT_EQ(d.drawtrimesh(0, v, index), 0);
  EXPECT_EQ(d.drawtrimesh(-1, v, index), 0);
  EXPECT_EQ(d.drawtrimesh(1, v, nullptr), 0);
  EXPECT_EQ(d.drawtristrip(2, v), 0);
  EXPECT_EQ(d.drawtrifan(2, v), 0);
  EXPECT_EQ(d.drawlinestrip(1, v), 0);
  EXPECT_EQ(d.drawpointstrip(0, v), 0);
  EXPECT_EQ(d.drawpointmesh(1, nullptr, index), 0);
  EXPECT_EQ(d.drawline(&v[0], nullptr), 0);
  EXPECT_EQ(d.drawpoint(nullptr), 0);
  EXPECT_EQ(trace(), "");
}

TEST_F(GlideTest, DisplayOperations) {
  open();
  // The numbers cross over: surface 1 is render buffer 0 and surface 0 is render buffer 1.
  EXPECT_EQ(d.window(1), 1);
  EXPECT_EQ(d.window(0), 1);
  EXPECT_EQ(d.clearwindow(), 1);
  EXPECT_EQ(d.flushwindow(), 1);
  EXPECT_EQ(d.pageflip(), 1);
  // The driver takes a corner with width and height, Glide takes two corners: 10 + 100 = 110 and
  // 20 + 50 = 70. A negative width is refused without a call.
  EXPECT_EQ(d.clip(10, 20, 100, 50), 1);
  EXPECT_EQ(d.clip(10, 20, -1, 50), 0);
  d.sync(1);
  EXPECT_EQ(trace(),
            "grRenderBuffer 0\ngrRenderBuffer 1\ngrBufferClear 0 0 65535\ngrBufferNumPending\ngrBufferSwap 1\n"
            "grClipWindow 10 20 110 70\ngrSstIdle\ngrSstIsBusy\ngrSstVRetraceOn\ngrSstStatus\n");
  // An empty rectangle gives the whole screen back; the background is state 3's colour; the depth buffer is
  // surface 3, read through the linear frame buffer but never drawn into.
  EXPECT_EQ(d.clip(0, 0, 0, 0), 1);
  // The clear colour gets a full top byte: 0xFF68A8F8 is the 4285049080 in the trace.
  EXPECT_EQ(d.setstate(3, 0x68A8F8), 1);
  EXPECT_EQ(d.clearwindow(), 1);
  EXPECT_EQ(d.window(3), 1);
  uint16_t depth[4];
  EXPECT_EQ(d.readrect(0, 0, 2, 2, depth), 1);
  EXPECT_EQ(trace(), "grClipWindow 0 0 640 480\ngrBufferClear 4285049080 0 65535\ngrRenderBuffer 1\n"
                     "grLfbReadRegion 2 0 0 2 2 4\n");
}

TEST_F(GlideTest, LockAndRectangles) {
  open();
  VortelLock* lock = d.lockwindow();
  ASSERT_NE(lock, nullptr);
  EXPECT_NE(lock->pixels, nullptr);
  // The pitch is the stride that Glide reported, not one worked out from the width, which would be
  // 640 * 2 = 1280.
  EXPECT_EQ(lock->pitch, 2048);
  EXPECT_EQ(lock->format, 4);
  EXPECT_EQ(vortelformatdepth(lock->format), 16);
  EXPECT_EQ(lock->width, 640);
  EXPECT_EQ(lock->height, 480);
  EXPECT_EQ(d.unlockwindow(lock), 1);
  EXPECT_EQ(d.unlockwindow(nullptr), 0);
  EXPECT_EQ(trace(), "grLfbLock 1 1 0 0 0\ngrLfbUnlock 1 1\n");
  uint16_t buffer[16 * 8]{};
  // The caller's rows are packed, so the stride passed on is 16 pixels * 2 bytes = 32.
  EXPECT_EQ(d.readrect(4, 5, 16, 8, buffer), 1);
  EXPECT_EQ(d.writerect(4, 5, 16, 8, buffer), 1);
  EXPECT_EQ(trace(), "grLfbReadRegion 1 4 5 16 8 32\ngrLfbWriteRegion 1 4 5 0 16 8 32\n");
  // An empty size, a negative corner and a null buffer are each turned away before Glide is
  // called.
  EXPECT_EQ(d.readrect(4, 5, 0, 8, buffer), 0);
  EXPECT_EQ(d.writerect(-1, 5, 16, 8, buffer), 0);
  EXPECT_EQ(d.readrect(4, 5, 16, 8, nullptr), 0);
  EXPECT_EQ(trace(), "");
}

// A main window on a thread of its own, whose procedure runs the handler registered for a message.
std::atomic<intptr_t> registered{0};
// Atomic, since the test thread and the window thread both touch these values.
std::atomic<UINT> registeredmessage{0};
std::atomic<int> handled{0};
HWND windowhandle = nullptr;
HWND WindowService() { return windowhandle; }
// Stands in for the game's service that registers message handlers: it remembers one message
// number and one handler, and a later registration replaces them.
intptr_t HandlerService(intptr_t message, intptr_t handler) {
  registeredmessage = static_cast<UINT>(message);
  registered = handler;
  return 1;
}
// Passes the registered message to the handler and returns the result it stored; other messages
// get the default treatment. The count tells the test how often a mode was asked for.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message == registeredmessage && registered) {
    ++handled;
    LRESULT result = 0;
    reinterpret_cast<WinMessageHandler>(registered.load())(nullptr, window, message, first, second, &result);
    return result;
  }
  return DefWindowProcA(window, message, first, second);
}

TEST_F(GlideTest, ModeIsSetOnTheWindowThread) {
  open();
  // Mode 0 closes the window from open(), so the trace below starts with grSstWinOpen and has no
  // close in it.
  ASSERT_EQ(d.setvideomode(0, 0, 0), 1);
  handled = 0;
  registered = 0;
  registeredmessage = 0;
  std::atomic<HWND> made{nullptr};
  // Windows delivers a window's messages to the thread that created it, so this thread has to make
  // the window and also run the message loop.
  std::thread owner([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "glidetestwindow";
    RegisterClassA(&wc);
    made = CreateWindowExA(0, "glidetestwindow", "glide", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
  while (!made) std::this_thread::yield();
  windowhandle = made;
  // A copy with two services replaced; the rest keep working as before. It lives on this stack
  // frame, so state 19 is set back to 0 before the test ends.
  VortelServices services = vortelservices;
  services.getmainwindowhandle = WindowService;
  services.setmessagehandler = HandlerService;
  ASSERT_EQ(d.setstate(19, reinterpret_cast<intptr_t>(&services)), 1);
  clear();
  EXPECT_EQ(d.setvideomode(2, 2, 1), 1);
  // 1125 is WM_USER + 101, in the range meant for private messages.
  EXPECT_EQ(registeredmessage.load(), 1125u);
  EXPECT_EQ(handled.load(), 1);
  EXPECT_TRUE(glidewindowopen());
  EXPECT_EQ(trace(), std::string("grSstWinOpen 8 0 0 0 2 1\n") + kWindowDefaults);
  // A mode that cannot open is asked for twice, then reported.
  EXPECT_EQ(d.setvideomode(17, 2, 1), 0);
  // One call from the mode that opened and two from this one make 3.
  EXPECT_EQ(handled.load(), 3);
  EXPECT_FALSE(glidewindowopen());
  d.setstate(19, 0);
  // Ends the loop on the other thread, because GetMessageA returns 0 for WM_QUIT. PostQuitMessage
  // would reach only the calling thread's own queue.
  PostMessageA(windowhandle, WM_QUIT, 0, 0);
  // The thread holds made by reference, so it must finish before the variable goes out of scope.
  owner.join();
  windowhandle = nullptr;
}

}  // namespace
