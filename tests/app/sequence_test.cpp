// The start-up sequence: data folders, courses, intro waits, the last game, the front end; and the credits.
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/services.h"
#include "framework/ui/inputstate.h"
#include "framework/core/tourcard.h"
#include "platformlib/core/cpu.h"
#include "startup_fixture.h"

namespace {

struct Calls {
  int games = 0, deletes = 0, frontEnds = 0, loads = 0;
};
Calls* calls = nullptr;
int loadResult = 0;

class SequenceTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    calls = &record;
    loadResult = 0;
    winapi::testing::SetExitHook([](unsigned code) { throw winapi::testing::ExitCalled{code}; });
    AppFakes& h = fakes_;
    h.createGame = [](int) { return ++calls->games, 1; };
    h.deleteGame = [] { ++calls->deletes; };
    h.loadGameFile = [](PathRecord*, const char* name) {
      EXPECT_STREQ(name, "LastGame.dat");
      return ++calls->loads, loadResult;
    };
    h.startFrontEnd = [](int) { return ++calls->frontEnds, 0; };
    Flags().noIntro = 1;
  }
  void Install() {
    for (const char* f : {"MENUS", "FONTS", "UI", "UI640", "UI800"}) Folder(std::string("c/DATA/") + f);
    HostFile("c/DATA/COURSES/SEDGEFEN/COURSE.DAT", "x");
  }
  // The sequence's status, or the exit code when it ended the process.
  int Run() {
    try {
      return RunStartupSequence();
    } catch (const winapi::testing::ExitCalled& e) {
      return 1000 + static_cast<int>(e.code);
    }
  }
  std::string Boxes() {
    std::string all;
    for (const auto& box : winapi::testing::TakeMessageBoxes()) all += box.text + "|";
    return all;
  }
  Calls record;
};

TEST_F(SequenceTest, MissingFolderEndsWithTheReinstallBox) {
  Install();
  std::filesystem::remove_all(root_ + "/c/DATA/UI640");
  EXPECT_EQ(Run(), 1001);
  EXPECT_NE(Boxes().find("Files missing, please reinstall!"), std::string::npos);
  EXPECT_EQ(record.frontEnds, 0);
}

// The x87 unit's control word is the processor's own, read at start-up; the renderer's copy differs from it only
// in its precision bits (8 and 9), cleared: single precision.
TEST_F(SequenceTest, KeepsTheControlWordAndItsSinglePrecisionCopy) {
  Install();
  EXPECT_EQ(Run(), 0);
  const uint16_t word = readfpucontrol();
  EXPECT_EQ(StartupFpuControl(), word);
  EXPECT_EQ(RendererFpuControl() & 0x0300, 0);
  EXPECT_EQ(RendererFpuControl() | 0x0300, word | 0x0300);
#if defined(__x86_64__)
  // The system's start value: every exception masked, extended precision, rounding to nearest.
  EXPECT_EQ(word, 0x037F);
  EXPECT_EQ(RendererFpuControl(), 0x007F);
#endif
}

TEST_F(SequenceTest, NoCourseEndsWithTheInsertCdBox) {
  Install();
  std::filesystem::remove(root_ + "/c/DATA/COURSES/SEDGEFEN/COURSE.DAT");
  EXPECT_EQ(Run(), 1001);
  EXPECT_NE(Boxes().find("No courses found, please insert CD!"), std::string::npos);
}

TEST_F(SequenceTest, WithoutIntroTheFrontEndOpensAtOnce) {
  Install();
  const uint32_t before = GetTickCount();
  EXPECT_EQ(Run(), 0);
  EXPECT_LT(GetTickCount() - before, 1000u);
  EXPECT_EQ(record.games, 1);
  EXPECT_EQ(record.loads, 1);
  EXPECT_EQ(record.frontEnds, 1);
  EXPECT_TRUE(HostExists("c/Players"));
  EXPECT_STREQ(Folders().fonts.directory, "\\DATA\\FONTS");
  EXPECT_EQ(Boxes(), "");
}

// A catalogue whose only course was refused as damaged when its list was built.
class RefusingCatalogue : public CourseCatalogueProvider {
 public:
  const char* Name() const override { return "refusing catalogue"; }
  int CreateCourseList() override { return 0; }
  void BuildCourseList(const PathRecord&, const PathRecord*) override {
    NoteDamagedFile("The course file C:\\DATA\\COURSES\\SEDGEFEN\\COURSE.DAT", "empty", "the course is left out");
  }
  int CourseCount() override { return 0; }
};

// The only course refused as damaged: the player is told which file and asked to reinstall (a disc would not mend
// an installed file), in the one box before the program ends for want of a course.
TEST_F(SequenceTest, ACourseRefusedAsDamagedIsNamedAndTheInstallationToBeMended) {
  Install();
  ResetFileTrouble();
  RefusingCatalogue catalogue;
  CourseCatalogueProvider* const before = Svc().catalogue;
  Svc().catalogue = &catalogue;
  const int status = Run();
  Svc().catalogue = before;
  EXPECT_EQ(status, 1001);
  EXPECT_EQ(Boxes(),
            "The course file C:\\DATA\\COURSES\\SEDGEFEN\\COURSE.DAT is damaged (empty) and the course is left out.\n"
            "No course can be played, please reinstall!|");
  EXPECT_EQ(TakeNotedFiles(), "");
}

// Saves killed half way leave their temporaries in the root, the golfers' folder and the saved games' folder: a
// start sweeps them all and leaves the files they were to replace.
TEST_F(SequenceTest, TheStartSweepsHalfDoneSavesFromEverySaveFolder) {
  Install();
  for (const char* f : {"c/LastGame.dat.~sv", "c/Players/Ada.amt.~sv", "c/SAVEGAME/game0001.dat.~sv",
                        "c/SAVEGAME/game0001.dat"})
    HostFile(f, "x");
  EXPECT_EQ(Run(), 0);
  for (const char* f : {"c/LastGame.dat.~sv", "c/Players/Ada.amt.~sv", "c/SAVEGAME/game0001.dat.~sv"})
    EXPECT_FALSE(HostExists(f)) << f;
  EXPECT_TRUE(HostExists("c/SAVEGAME/game0001.dat"));
}

TEST_F(SequenceTest, IntroScreensWaitTheirTimes) {
  Install();
  Flags().noIntro = 0;
  const uint32_t before = GetTickCount();
  EXPECT_EQ(Run(), 0);
  // Two seconds of title, then two to four seconds of the legal screen (no key is pressed).
  EXPECT_GE(GetTickCount() - before, 6000u);
  EXPECT_EQ(record.frontEnds, 1);
}

TEST_F(SequenceTest, OlderLastGameGivesAFreshGameAndABox) {
  Install();
  loadResult = 5;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(record.games, 2);
  EXPECT_EQ(record.deletes, 1);
  EXPECT_NE(Boxes().find("Cannot open saved game, file format changed."), std::string::npos);
}

TEST_F(SequenceTest, MissingTourCardIsTheOrdinaryEdition) {
  Install();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(TourCardPresent, 0);
  HostFile("c/DATA/TOURCARD.DAT", "");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(TourCardPresent, 1);
}

TEST_F(SequenceTest, TheStartUpMoviesPlayInTurnUnlessSwitchedOff) {
  // The probe only asks whether movies are played.
  EXPECT_EQ(PlayStartupMovie(1, "zqslogo.mad"), 1);
  EXPECT_EQ(PlayStartupMovie(-1, "zqslogo.mad"), 0);
  static std::vector<std::string>* played;
  std::vector<std::string> names;
  played = &names;
  fakes_.playMovie = [](const char* name) { return played->push_back(name), 1; };
  Install();
  Flags().noIntro = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"zqslogo.mad", "intro.mad"}));
  // A logo ended early leaves the intro out.
  names.clear();
  fakes_.playMovie = [](const char* name) { return played->push_back(name), 0; };
  Install();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"zqslogo.mad"}));
  Flags().noMovies = 1;
  EXPECT_EQ(PlayStartupMovie(1, "zqslogo.mad"), 0);
  EXPECT_EQ(PlayStartupMovie(0, "zqslogo.mad"), 0);
}

TEST_F(SequenceTest, CreditsEndOnAKeyInTheFirstFrame) {
  BuildCreditsTable();
  int headings = 0, names = 0, blanks = 0;
  for (const CreditsEntry& e : CreditsTable) {
    if (!e.text) ++blanks;
    else if (e.style == 0xFFEA) ++headings;
    else if (e.style == 0xFFFF) ++names;
  }
  EXPECT_EQ(headings + names + blanks, kCreditsCount);
  EXPECT_GE(headings, 7);
  EXPECT_STREQ(CreditsTable[0].text, "Lead Software Engineers");
  PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(RunCreditsScreen(), 1);
  // Without input the list scrolls past by itself, the last name gone within half a minute of the game's clock.
  PostThreadMessageA(GetCurrentThreadId(), WM_KEYUP, 'A', 0);
  PollKeyMessages();
  const uint32_t rollStart = timeGetTime();
  EXPECT_GT(RunCreditsScreen(), 100);
  const uint32_t rolled = timeGetTime() - rollStart;
  EXPECT_GT(rolled, 15000u);
  EXPECT_LT(rolled, 30000u);
  // A click that came and went before the first frame's look at the buttons ends the roll too, and so does a key
  // pressed and let go.
  const struct {
    UINT down, up;
    WPARAM which;
  } presses[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON}, {WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
                 {WM_KEYDOWN, WM_KEYUP, VK_SPACE}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.down);
    PostThreadMessageA(GetCurrentThreadId(), p.down, p.which, 0);
    PostThreadMessageA(GetCurrentThreadId(), p.up, 0, 0);
    EXPECT_EQ(RunCreditsScreen(), 1);
    PollKeyMessages();
    PollMouseButtons();
  }
}

}  // namespace
