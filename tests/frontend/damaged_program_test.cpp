// The real program (its providers and ProgramMain on a thread of its own, headless) on a demo installation with one
// file damaged: the player is told which file of which course or folder is damaged, in the program's own message
// dialog, once, and the program goes on (the file or the course left out).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/savedfiles.h"
#include "demo.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/graphicbutton.h"
#include "frontend/menuanims.h"
#include "frontend/shellanim.h"
#include "frontend/rangemenu.h"
#include "frontend/savedgames.h"
#include "frontend/screens.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "platformlib/bigfile/bigfile.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/hostbytes.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "winapi/testing.h"
#include "windows.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

using hostbytes::Read;
using hostbytes::Write;

// Bytes of entry `name` of an archive file overwritten from `from` on with a pattern no picture or font survives.
void ScrambleEntry(const fs::path& archive, const char* name, size_t from = 0) {
  std::string big = Read(archive);
  registerbigfile(big.data(), big.size());
  uint32_t offset = 0, size = 0;
  const bool found = findbigentryn(big.data(), big.size(), name, 0, &offset, &size) != nullptr;
  unregisterbigfile(big.data());
  ASSERT_TRUE(found) << name;
  for (size_t i = from; i < size; ++i) big[offset + i] = static_cast<char>(0xA5 ^ (i * 37));
  Write(archive, big);
}

// A second course beside the demo's, so that one can be left out and the program still has a course to play.
void AddSecondCourse(const std::string& demo) {
  const fs::path courses = fs::path(demo) / "DATA" / "COURSES";
  fs::copy(courses / "SEDGEFEN", courses / "MARSHEND", fs::copy_options::recursive);
  for (const char* file : {"COURSE.DAT", "SCRCARD.ASC"}) {
    std::string text = Read(courses / "MARSHEND" / file);
    for (size_t at; (at = text.find("SEDGEFEN")) != std::string::npos;) text.replace(at, 8, "MARSHEND");
    for (size_t at; (at = text.find("title Sedgefen")) != std::string::npos;) text.replace(at, 14, "title Marshend");
    Write(courses / "MARSHEND" / file, text);
  }
}

// A line no course file has, put in as the file's second line.
void AddUnknownSecondLine(const fs::path& file) {
  std::string text = Read(file);
  text.insert(text.find('\n') + 1, "no such line at all\n");
  Write(file, text);
}

// Runs `scenario` in a child process over a fresh demo installation that `damage` has damaged.
void OnDamagedDemo(const char* name, const std::function<void(const std::string&)>& damage,
                   const std::function<void(const std::string&)>& scenario) {
  std::string pattern = TempFolderPattern(std::string("teebox_damaged_") + name);
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  damage(demo);
  RunInChildProcess([&] { scenario(demo); });
  fs::remove_all(demo);
}

// Waits for the program's message dialog to show a text with `part` in it; the whole text ("" when none came).
std::string MessageWith(const std::string& part, int limitMs = 30000) {
  std::string text;
  WaitUntil(
      [&] {
        OnProgramThread([&] {
          if (CurrentScreen && dynamic_cast<CDialogADV*>(CurrentScreen) && LastMessageText().find(part) != std::string::npos)
            text = LastMessageText();
        });
        return !text.empty();
      },
      limitMs);
  // DAMAGED_FRAMES=DIR keeps the screen the person sees with the message (a PPM named after `part`), to be looked at.
  if (const char* dir = std::getenv("DAMAGED_FRAMES"); dir && !text.empty()) {
    const uint64_t shown = winapi::testing::HostFrameCount();
    WaitUntil([&] { return winapi::testing::HostFrameCount() > shown + 1; }, 5000);
    winapi::testing::HostFrameData frame;
    std::string name = part;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    if (winapi::testing::HostFrame(&frame)) {
      out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
      for (uint32_t c : frame.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
    }
  }
  return text;
}

void Key(BYTE key, BYTE scan) {
  keybd_event(key, scan, 0, 0);
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// The dialog answered with Enter; true once it has gone.
bool Dismiss() {
  Key(VK_RETURN, 0x1C);
  return WaitUntil([] {
    bool gone = false;
    OnProgramThread([&] { gone = !CurrentScreen || !dynamic_cast<CDialogADV*>(CurrentScreen); });
    return gone;
  });
}

bool MainMenuUp() {
  return WaitUntil([] {
    bool up = false;
    OnProgramThread([&] { up = MainMenuScreen && CurrentScreen == MainMenuScreen; });
    return up;
  });
}

bool RoundRunning() {
  return WaitUntil([] {
    bool running = false;
    OnProgramThread([&] { running = CurrentGame() && CurrentGame()->roundRunning; });
    return running;
  });
}

}  // namespace

// Each of the small files of a course, damaged: Tee off tells which file of which course is damaged and that the
// course is left out; the game takes the other course, whose round Tee off then starts.
TEST(DamagedCourse, TheCourseIsLeftOutWithItsFileNamedAndTheOtherCourseIsPlayed) {
  for (const char* file : {"DISK.DAT", "SCRCARD.ASC", "gallery.inf", "course.hnf"}) {
    SCOPED_TRACE(file);
    OnDamagedDemo(
        "course",
        [&](const std::string& demo) {
          AddSecondCourse(demo);
          AddUnknownSecondLine(fs::path(demo) / "DATA/COURSES/SEDGEFEN" / file);
        },
        [&](const std::string& demo) {
          RunningProgram program(demo, demo + "/registry.txt");
          ASSERT_TRUE(program.Started(30000));
          ASSERT_TRUE(TeeOffFromMainMenu("Ada", [] { CurrentGame()->courseName = "SEDGEFEN"; }));
          const std::string told = MessageWith(file);
          EXPECT_NE(told.find("SEDGEFEN\\" + std::string(file)), std::string::npos) << told;
          EXPECT_NE(told.find("\"Sedgefen\""), std::string::npos) << told;
          EXPECT_NE(told.find("is damaged (line 2"), std::string::npos) << told;
          EXPECT_NE(told.find("the course is left out"), std::string::npos) << told;
          EXPECT_EQ(told.find("Please insert"), std::string::npos) << told;
          ASSERT_TRUE(Dismiss());
          ASSERT_TRUE(MainMenuUp());
          OnProgramThread([] { EXPECT_EQ(CurrentGame()->courseName, "MARSHEND"); });
          ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
          EXPECT_TRUE(RoundRunning()) << LastMessageText();
          EXPECT_EQ(program.Close(), 0);
        });
  }
}

// The damaged course picked on the Courses screen: the player is told which file, and the course leaves the
// screen's list, so it cannot be picked again to silent effect; the game keeps its course.
TEST(DamagedCourse, ACoursePickedOnTheCoursesScreenIsNamedAndLeavesTheList) {
  OnDamagedDemo(
      "picked",
      [](const std::string& demo) {
        AddSecondCourse(demo);
        AddUnknownSecondLine(fs::path(demo) / "DATA/COURSES/MARSHEND/DISK.DAT");
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(MainMenuUp());
        OnProgramThread([] { CurrentGame()->courseName = "SEDGEFEN"; });
        ASSERT_TRUE(ClickMenuPicture("Select which course will be played"));
        ASSERT_TRUE(ScreenComesUp(CoursesScreen));
        bool listed = false;
        OnProgramThread([&] {
          TListBoxADV* list = CoursesScreen->list;
          ListEntry* damaged = list->FindItemByTextNoCase("Marshend");
          listed = damaged != nullptr && list->Size() == 2;
          if (!listed) return;
          const MARect rows = list->ListRect();
          const int32_t top = rows.top + (list->RowOf(damaged) - list->TopRow()) * list->RowHeight();
          ClickAt(MARect{rows.left + 4, top + 1, rows.left + 40, top + list->RowHeight() - 1});
        });
        ASSERT_TRUE(listed);
        const std::string told = MessageWith("DISK.DAT");
        EXPECT_NE(told.find("MARSHEND\\DISK.DAT"), std::string::npos) << told;
        EXPECT_NE(told.find("the course is left out"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(ScreenComesUp(CoursesScreen));
        OnProgramThread([] {
          TListBoxADV* list = CoursesScreen->list;
          EXPECT_EQ(list->FindItemByTextNoCase("Marshend"), nullptr);
          EXPECT_EQ(list->Size(), 1);
          EXPECT_STREQ(list->GetCurrentText(), "Sedgefen");
          EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
        });
        EXPECT_EQ(program.Close(), 0);
      });
}

// A course's own COURSE.DAT damaged: the course never reaches the list, and the player is told at the start which
// file it was; the other course is played.
TEST(DamagedCourse, ACourseFileRefusedWhenTheListIsBuiltIsNamedAtTheStart) {
  OnDamagedDemo(
      "coursefile",
      [](const std::string& demo) {
        AddSecondCourse(demo);
        AddUnknownSecondLine(fs::path(demo) / "DATA/COURSES/MARSHEND/COURSE.DAT");
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        const std::string told = MessageWith("COURSE.DAT");
        EXPECT_NE(told.find("The course file C:\\DATA\\COURSES\\MARSHEND\\COURSE.DAT is damaged (line 2: unknown key"),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find("the course is left out"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(MainMenuUp());
        OnProgramThread([] {
          EXPECT_EQ(Svc().catalogue->CourseCount(), 1);
          EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
        });
        ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
        EXPECT_TRUE(RoundRunning()) << LastMessageText();
        EXPECT_EQ(program.Close(), 0);
      });
}

// The driving range's DISK.DAT damaged: a facility picked on the range's screen tells which file is damaged (not a
// request for a disc), and the main menu comes back.
TEST(DamagedCourse, TheDrivingRangesFileIsNamedWhenAFacilityIsPicked) {
  OnDamagedDemo(
      "range", [](const std::string& demo) { AddUnknownSecondLine(fs::path(demo) / "DATA/COURSES/RANGE/DISK.DAT"); },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(TeeOffFromMainMenu("Ada", [] { CurrentGame()->mode = kModeDrivingRange; }));
        ASSERT_TRUE(ScreenComesUp(DrivingRangeScreen));
        ASSERT_TRUE(OnProgramThread([] { ClickAt(RectOf(DrivingRangeScreen->facilities[0])); }));
        const std::string told = MessageWith("DISK.DAT");
        EXPECT_NE(told.find("RANGE\\DISK.DAT of the course \"Driving range\" is damaged (line 2"), std::string::npos)
            << told;
        EXPECT_EQ(told.find("Please insert"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(MainMenuUp()) << LastMessageText();
        EXPECT_EQ(program.Close(), 0);
      });
}

// A hole's file in its archive, or the archive's own directory, damaged: Tee off tells which hole file of which
// course is damaged and that the round cannot go on; the main menu comes back and the program quits as usual.
TEST(DamagedHole, TheHoleFileIsNamedAndTheMainMenuComesBack) {
  const fs::path archive = "DATA/COURSES/SEDGEFEN/HOLE01.viv";
  const struct {
    std::function<void(const std::string&)> damage;
    const char* told;
  } cases[] = {
      {[&](const std::string& demo) { ScrambleEntry(fs::path(demo) / archive, "HOLE01.QZH", 0); },
       "HOLE01.MIS in C:\\DATA\\COURSES\\SEDGEFEN\\HOLE01.viv of the course \"Sedgefen\" is damaged (its grid does not fit"},
      {[&](const std::string& demo) {
         std::string big = Read(fs::path(demo) / archive);
         for (size_t i = 0; i < 64 && i < big.size(); ++i) big[i] = static_cast<char>(0x5A ^ i);
         Write(fs::path(demo) / archive, big);
       },
       "HOLE01.viv of the course \"Sedgefen\" is damaged (its directory cannot be read)"},
  };
  for (const auto& c : cases)
    OnDamagedDemo("hole", c.damage, [&](const std::string& demo) {
      RunningProgram program(demo, demo + "/registry.txt");
      ASSERT_TRUE(program.Started(30000));
      ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
      const std::string told = MessageWith("HOLE01");
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
      EXPECT_NE(told.find("the round cannot go on"), std::string::npos) << told;
      ASSERT_TRUE(Dismiss());
      EXPECT_TRUE(MainMenuUp());
      EXPECT_EQ(program.Close(), 0);
    });
}

namespace {

// The middle of the drawn caption of the screen's text button `caption`; false when there is none.
bool CaptionAt(const std::string& caption, int32_t* x, int32_t* y) {
  bool found = false;
  OnProgramThread([&] {
    if (!CurrentScreen) return;
    for (uint32_t i = 0; MA_EventHandler* e = CurrentScreen->At(i); ++i)
      if (auto* b = dynamic_cast<TTextButtonADV*>(e); b && b->Text() == caption && b->right > b->left) {
        *x = (b->left + b->right) / 2;
        *y = (b->top + b->bottom) / 2;
        found = true;
      }
  });
  return found;
}

void ClickAt(int32_t x, int32_t y) {
  const LPARAM at = MAKELPARAM(x, y);
  OnProgramThread([&] {
    SetCursorPos(x, y);
    QueueWindowProc(nullptr, WM_MOUSEMOVE, 0, at);
  });
  OnProgramThread([&] { QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at); });
  OnProgramThread([&] { QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at); });
}

// Quit on the menu bar, then yes to "Are you sure?", until the credits have drawn `creditFrames`. The click comes
// once the game has the screen (after a box it takes it back with its next repaint; input before that is dropped).
void RollTheCreditsFromTheMenuBar(int creditFrames) {
  ASSERT_TRUE(MainMenuUp());
  ASSERT_TRUE(WaitUntil([] {
    bool active = false;
    OnProgramThread([&] { active = IsAppActive() != 0; });
    return active;
  }));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(CaptionAt("Quit", &x, &y));
  ClickAt(x, y);
  ASSERT_FALSE(MessageWith("Are you sure").empty());
  Key(VK_RETURN, 0x1C);
  ASSERT_TRUE(WaitUntil([creditFrames] { return CreditsFramesShown() >= creditFrames; }, 60000));
}

// The credits roll (a mouse button ends them once they have drawn `creditFrames`) and the program ends by itself
// with 0.
void QuitFromTheMenuBar(RunningProgram& program, int creditFrames = 1) {
  RollTheCreditsFromTheMenuBar(creditFrames);
  if (::testing::Test::HasFatalFailure()) return;
  winapi::testing::HostMouse(400, 300, 1, true);
  EXPECT_TRUE(program.EndsByItself(60000));
  winapi::testing::HostMouse(400, 300, 1, false);
  EXPECT_EQ(program.Close(), 0);
}

// The frames the credits drew, as the program logged them at their end; -1 when it logged none.
int CreditsFramesLogged(const std::string& log) {
  int frames = -1;
  const size_t at = log.find("Credits shown: ");
  if (at == std::string::npos || std::sscanf(log.c_str() + at, "Credits shown: %d frames", &frames) != 1) return -1;
  return frames;
}

}  // namespace

// The menus' archive damaged as a whole: the player is told, the menus come up in text, and Quit still quits.
TEST(DamagedMenus, TheArchiveIsNamedAndQuitStillQuits) {
  OnDamagedDemo(
      "menus",
      [](const std::string& demo) {
        const fs::path archive = fs::path(demo) / "DATA/MENUS/menus.viv";
        std::string big = Read(archive);
        for (size_t i = 0; i < 64; ++i) big[i] = static_cast<char>(0x5A ^ i);
        Write(archive, big);
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        const std::string told = MessageWith("menus.viv");
        EXPECT_NE(told.find("is damaged"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(MainMenuUp());
        QuitFromTheMenuBar(program);
      });
}

// The menus' animated shapes come from memory, read once when the front end starts from the list in the menus'
// archive; quitting from the main menu rolls the credits before the program ends.
TEST(Menus, TheirShapesAreReadOnceAtTheStartAndQuittingRollsTheCredits) {
  OnDamagedDemo(
      "credits", [](const std::string&) {},
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(MainMenuUp());
        OnProgramThread([] {
          EXPECT_EQ(MenuAnimationShapeCount(), 10u);
          ASSERT_NE(MenuAnimationShape("vex.fsh"), nullptr);
          ASSERT_NE(MainMenuScreen->animation, nullptr);
          EXPECT_EQ(MainMenuScreen->animation->movie, MenuAnimationShape("VEX.FSH"));
          auto* teeOff = dynamic_cast<TGraphicButtonADV*>(TeeOffButton);
          ASSERT_NE(teeOff, nullptr);
          EXPECT_EQ(teeOff->MovieOf(TGraphicButtonADV::kNormal), MenuAnimationShape("teeoff.fsh"));
        });
        QuitFromTheMenuBar(program, 21);
        const std::string log = Read(fs::path(demo) / "ZQLog.Log");
        EXPECT_NE(log.find("Menu animations: 10 of 10 shapes loaded"), std::string::npos);
        const int frames = CreditsFramesLogged(log);
        ASSERT_NE(frames, -1) << "the program ended without its credits";
        EXPECT_GT(frames, 20);
      });
}

// SIGTERM while the credits roll ends the program at once, as it does elsewhere, rather than after the whole roll:
// the quit it posts to the program's thread (here the program runs on a thread of the test's) ends the roll.
TEST(Menus, AQuitWhileTheCreditsRollEndsTheProgramAtOnce) {
  OnDamagedDemo(
      "creditsterm", [](const std::string&) {},
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        RollTheCreditsFromTheMenuBar(5);
        if (::testing::Test::HasFatalFailure()) return;
        const int before = CreditsFramesShown();
        ASSERT_TRUE(PostThreadMessageA(Loop().mainThread, WM_QUIT, 0, 0));
        EXPECT_TRUE(program.EndsByItself(60000));
        EXPECT_EQ(program.Close(), 0);
        const std::string log = Read(fs::path(demo) / "ZQLog.Log");
        const int frames = CreditsFramesLogged(log);
        ASSERT_NE(frames, -1) << log;
        // The whole roll is thousands of frames; the quit is seen within the frames drawn while it was on its way.
        EXPECT_LT(frames, before + 200) << log;
        EXPECT_NE(log.find("Game ended"), std::string::npos) << log;
      });
}

// The list of the menus' shapes damaged (its count past its end): the player is told, and each screen opens its
// pictures itself, so the menus look and work as before.
TEST(DamagedMenus, TheShapeListIsNamedAndTheMenusStillAnimate) {
  OnDamagedDemo(
      "menuvan", [](const std::string& demo) { ScrambleEntry(fs::path(demo) / "DATA/MENUS/menus.viv", "menuvan.bin", 6); },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        const std::string told = MessageWith("menuvan.bin");
        EXPECT_NE(told.find("is damaged"), std::string::npos) << told;
        EXPECT_NE(told.find("menus.viv"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(MainMenuUp());
        OnProgramThread([] {
          EXPECT_EQ(MenuAnimationShapeCount(), 0u);
          ASSERT_NE(MainMenuScreen->animation, nullptr);
          EXPECT_NE(MainMenuScreen->animation->movie, nullptr);
          EXPECT_GT(MainMenuScreen->animation->FrameCount(), 0);
        });
        QuitFromTheMenuBar(program);
      });
}

// Tee off's picture damaged: the player is told; the button, with no picture, takes no click, so a click elsewhere
// on the menu starts nothing; the rest of the menu works.
TEST(DamagedMenus, ARefusedPictureLeavesItsButtonWithNoHitArea) {
  OnDamagedDemo(
      "teeoff", [](const std::string& demo) { ScrambleEntry(fs::path(demo) / "DATA/MENUS/menus.viv", "teeoff.fsh", 4); },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        const std::string told = MessageWith("teeoff.fsh");
        EXPECT_NE(told.find("menus.viv"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(MainMenuUp());
        const std::string before = LastMessageText();
        for (const auto& [x, y] : {std::pair{400, 450}, std::pair{100, 500}, std::pair{650, 250}}) ClickAt(x, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        OnProgramThread([&] {
          EXPECT_EQ(CurrentScreen, MainMenuScreen);
          EXPECT_FALSE(CurrentGame()->roundRunning);
          EXPECT_EQ(LastMessageText(), before);
          MARect r{};
          TeeOffButton->GetRect(&r);
          EXPECT_FALSE(r.right > r.left && r.bottom > r.top);
        });
        QuitFromTheMenuBar(program);
      });
}

// A font of the menus damaged: the player is told it is damaged (not that it is missing), the menus come up without
// its text, and Tee off still starts a round.
TEST(DamagedFont, TheFontIsNamedAsDamagedAndTheProgramGoesOn) {
  OnDamagedDemo(
      "font",
      [](const std::string& demo) {
        const fs::path font = fs::path(demo) / "DATA/FONTS/trek18.ffn";
        std::string bytes = Read(font);
        for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xC3 ^ (i * 11));
        Write(font, bytes);
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        const std::string told = MessageWith("trek18.ffn");
        EXPECT_NE(told.find("FONTS\\trek18.ffn is damaged ("), std::string::npos) << told;
        EXPECT_EQ(told.find("not found"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
        EXPECT_TRUE(RoundRunning());
        EXPECT_EQ(program.Close(), 0);
      });
}

namespace {

bool ClickCaption(const std::string& caption) {
  int32_t x = 0, y = 0;
  if (!CaptionAt(caption, &x, &y)) return false;
  ClickAt(x, y);
  return true;
}

}  // namespace

// Golfer files that do not read (one cut short, one whose head is noise, so its name would be binary): the golfers
// screen names both, lists the others, and the program goes on.
TEST(DamagedLists, GolferFilesThatDoNotReadAreNamedAndLeftOut) {
  OnDamagedDemo(
      "golfers",
      [](const std::string& demo) {
        const fs::path players = fs::path(demo) / "Players";
        Write(players / "Cut.amt", Read(players / "Ada Lark.amt").substr(0, 40));
        std::string noise(1279, '\0');
        uint32_t x = 12345;
        for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        noise[0] = 1, noise[1] = noise[2] = noise[3] = 0;  // the fixed form: any bytes fill it
        Write(players / "Noise.amt", noise);
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(MainMenuUp());
        // One golfer chosen, so that the screen may be left.
        ASSERT_TRUE(OnProgramThread([] {
          TPlayer* p = CurrentGame()->players->GetPlayer(0);
          p->flags |= kGolferTakesPart;
          std::snprintf(p->name, sizeof p->name, "Ada");
        }));
        ASSERT_TRUE(ClickMenuPicture("Select which golfers will be competing"));
        const std::string told = MessageWith("golfer files are damaged");
        EXPECT_NE(told.find("Players\\Cut.amt: "), std::string::npos) << told;
        EXPECT_NE(told.find("Players\\Noise.amt: its "), std::string::npos) << told;
        EXPECT_NE(told.find("They are left out."), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        OnProgramThread([] {
          ASSERT_NE(GolfersScreen, nullptr);
          EXPECT_EQ(GolfersScreen->users->Size(), 2);  // Ada Lark and Tom Reed (GOLFER plays over the network)
        });
        ASSERT_TRUE(ClickCaption("Main Menu"));
        ASSERT_TRUE(MainMenuUp());
        QuitFromTheMenuBar(program);
      });
}

// Saved games that do not load (one with a wrong checksum, one whose numbers are out of range though its checksum
// fits, as flipped bits with the checksum made anew would be): the saved games screen names both and lists the
// third.
TEST(DamagedLists, SavedGamesThatDoNotLoadAreNamedAndLeftOut) {
  OnDamagedDemo(
      "savedgames",
      [](const std::string& demo) {
        const fs::path folder = fs::path(demo) / "SAVEGAME";
        std::string bad = Read(folder / "game0001.dat");
        bad[kSavedGameHead + 20] ^= 0x40;
        Write(folder / "game0001.dat", bad);
      },
      [](const std::string& demo) {
        const fs::path file = fs::path(demo) / "SAVEGAME" / "game0002.dat";
        {
          // A hole scored 60, saved with a checksum that fits.
          const std::string bytes = Read(file);
          std::string caption, why;
          std::vector<uint8_t> state;
          ASSERT_TRUE(DecodeSavedGame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), caption, state, why));
          ASSERT_EQ(LoadGameBytes(state.data(), state.size()), 0);
          CurrentGame()->players->GetPlayer(0)->SetHoleStrokes(0, 0, 60, 2);
          ASSERT_EQ(SaveGameBytes(state), 0);
          const std::vector<uint8_t> out = EncodeSavedGame(caption, state);
          Write(file, std::string(out.begin(), out.end()));
        }
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(MainMenuUp());
        ASSERT_TRUE(ClickCaption("Saved Games"));
        const std::string told = MessageWith("saved games are damaged");
        EXPECT_NE(told.find("game0001.dat: damaged (checksum)"), std::string::npos) << told;
        EXPECT_NE(told.find("game0002.dat: golfer 1's strokes of round 1, hole 1 is out of range"), std::string::npos)
            << told;
        ASSERT_TRUE(Dismiss());
        OnProgramThread([] { EXPECT_EQ(CurrentScreen, SavedGamesScreen); });
        ASSERT_TRUE(ClickCaption("Main Menu"));
        ASSERT_TRUE(MainMenuUp());
        QuitFromTheMenuBar(program);
      });
}

// Both saved shots damaged: the highlights name them before saying there are none to show; the menu goes on.
TEST(DamagedLists, SavedShotsThatDoNotLoadAreNamedBeforeTheListIsFoundEmpty) {
  OnDamagedDemo(
      "shots",
      [](const std::string& demo) {
        for (const char* name : {"SHOT0001.DAT", "P01S0002.DAT"}) {
          std::string shot = Read(fs::path(demo) / name);
          shot[kSavedShotHead + 8] ^= 0x01;
          Write(fs::path(demo) / name, shot);
        }
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(MainMenuUp());
        ASSERT_TRUE(ClickCaption("Highlights"));
        const std::string told = MessageWith("saved shots are damaged");
        EXPECT_NE(told.find("SHOT0001.DAT: damaged (checksum)"), std::string::npos) << told;
        EXPECT_NE(told.find("P01S0002.DAT: damaged (checksum)"), std::string::npos) << told;
        Key(VK_RETURN, 0x1C);
        ASSERT_FALSE(MessageWith("There are no saved highlights.").empty());
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(MainMenuUp());
        QuitFromTheMenuBar(program);
      });
}

// A practice.dat with a pair no course has: the player is told, the course's own description stands, and the round
// starts.
TEST(DamagedCourse, OutOfRangePracticeValuesAreNamedAndNotTaken) {
  OnDamagedDemo(
      "practice",
      [](const std::string& demo) {
        const fs::path practice = fs::path(demo) / "DATA/COURSES/SEDGEFEN/practice.dat";
        std::string text = Read(practice);
        text.replace(text.find("\n1 4") + 1, 3, "40 9");
        Write(practice, text);
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
        const std::string told = MessageWith("practice.dat");
        EXPECT_NE(told.find("SEDGEFEN\\practice.dat of the course \"Sedgefen\" is damaged (pair 1 is 40 9)"),
                  std::string::npos)
            << told;
        OnProgramThread([] {
          EXPECT_EQ(CurrentCourseDescription().holePairs[0][0], 1);
          EXPECT_EQ(CurrentCourseDescription().holePairs[0][1], 4);
        });
        ASSERT_TRUE(Dismiss());
        EXPECT_TRUE(RoundRunning());
        EXPECT_EQ(program.Close(), 0);
      });
}

namespace {

// Drive C has no room left until the person answers the box `lastBox` (room made then, so that the program's
// closing lines reach its log); the boxes shown so far are forgotten.
void FillTheDiskUntil(const char* lastBox) {
  winapi::testing::TakeMessageBoxes();
  winapi::testing::SetMessageBoxHook([lastBox](HWND, const std::string& text, const std::string&, UINT) {
    if (text == lastBox) winapi::testing::SetDiskFreeBytes('C', -1);
    return IDOK;
  });
  winapi::testing::SetDiskFreeBytes('C', 0);
}

// The texts of the boxes shown since, each followed by "|"; the disk has its room again.
std::string BoxesShown() {
  std::string boxes;
  for (const auto& box : winapi::testing::TakeMessageBoxes()) boxes += box.text + "|";
  winapi::testing::SetMessageBoxHook({});
  winapi::testing::SetDiskFreeBytes('C', -1);
  return boxes;
}

}  // namespace

// A full disk: what cannot be saved (its settings as they change, its preferences when it ends) is said in a message
// box each, once; after each box the game has its screen back, and the program still ends as asked.
TEST(FullDisk, WhatCannotBeSavedIsSaidInABox) {
  OnDamagedDemo(
      "fulldisk", [](const std::string&) {},
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(MainMenuUp());
        FillTheDiskUntil("Disk Full. Preferences Not Saved");
        winapi::testing::FailCall("RegFlushKey", ERROR_DISK_FULL, -1);
        OnProgramThread([] { RegistryMgr("Graphics", true).WriteValue("Full Disk Test", 1u); });
        QuitFromTheMenuBar(program);
        EXPECT_EQ(BoxesShown(), "Disk Full. Settings Not Saved|Disk Full. Preferences Not Saved|");
        winapi::testing::ClearFailures();
      });
}

// A full disk when the program is closed in the middle of a round: the preferences, the golfer's file and the last
// game cannot be saved; each is said in a box, no half-written file is left, and the program ends with 0.
TEST(FullDisk, ARoundClosedOnAFullDiskSaysWhatItCouldNotSave) {
  OnDamagedDemo(
      "fullround", [](const std::string&) {},
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        // Ada, the person at this machine, plays a stroke round.
        ASSERT_TRUE(TeeOffFromMainMenu("Ada", [] {
          CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
          CurrentGame()->mode = kModeStroke;
        }));
        ASSERT_TRUE(WaitUntil(AskAwaitingSwing));
        FillTheDiskUntil("Disk Full. Last Game Not Saved");
        EXPECT_EQ(program.Close(), 0);
        EXPECT_EQ(BoxesShown(),
                  "Disk Full. Preferences Not Saved|Disk Full. Golfer Ada Not Saved|Disk Full. Last Game Not Saved|");
        for (const auto& e : fs::recursive_directory_iterator(demo))
          EXPECT_EQ(e.path().string().find(".~sv"), std::string::npos) << e.path();
      });
}

// The last game's file damaged: the player is told at the start, and a new game is set up and played.
TEST(DamagedLastGame, TheFileIsNamedAndANewGameIsSetUp) {
  OnDamagedDemo(
      "lastgame",
      [](const std::string& demo) {
        std::string bytes(4 + 2 + 40, '\x7f');
        for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(kGameStateFormat >> (8 * i));
        bytes[4] = static_cast<char>(kModeStroke), bytes[5] = 0;
        Write(fs::path(demo) / "LastGame.dat", bytes);
      },
      [](const std::string& demo) {
        RunningProgram program(demo, demo + "/registry.txt");
        ASSERT_TRUE(program.Started(30000));
        const std::string told = MessageWith("LastGame.dat");
        EXPECT_NE(told.find("The game file C:\\LastGame.dat is damaged ("), std::string::npos) << told;
        EXPECT_NE(told.find("a new game is set up"), std::string::npos) << told;
        ASSERT_TRUE(Dismiss());
        ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
        EXPECT_TRUE(RoundRunning());
        EXPECT_EQ(program.Close(), 0);
      });
}
