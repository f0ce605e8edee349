// The real program (its providers and ProgramMain on a thread of its own, headless) on a demo installation whose
// files, one at a time, are damaged in each of the ways a disk or a copy damages them: cut in half, their head or
// their middle overwritten, emptied, or a folder in their place. For each, the program is taken where it reads the
// file, as a person would take it there, and the test checks what the person is told (the program's dialog, or a
// box where no screen can show one), that the file is named once with its path and what is wrong, that the
// program never aborts, and that it goes on where it can. A damage that no form of the file can tell from its
// data (noise in a picture's pixels, in a sound's samples) must pass without a word and without harm.
//
// DAMAGED_TABLE=FILE writes what was seen, a line a case: file, damage, what the player was told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "demo.h"
#include "framework/core/filetrouble.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/highlights.h"
#include "frontend/savedgames.h"
#include "frontend/screens.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/hostbytes.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "support/tempfolder.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
using hostbytes::Read;
using hostbytes::Write;

enum Damage { kCut, kHead, kMiddle, kEmpty, kFolder, kDamages };
constexpr const char* kDamageNames[kDamages] = {"cut in half", "head overwritten", "middle overwritten", "emptied",
                                                "a folder in its place"};

// 64 bytes of a pattern no header, table or packed stream survives.
void Overwrite(std::string& bytes, size_t from) {
  for (size_t i = from; i < from + 64 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A ^ (i * 29));
}

void Damage(const fs::path& file, enum Damage damage) {
  std::string bytes = Read(file);
  switch (damage) {
    case kCut: bytes.resize(bytes.size() / 2); break;
    case kHead: Overwrite(bytes, 0); break;
    case kMiddle: Overwrite(bytes, bytes.size() / 2); break;
    case kEmpty: bytes.clear(); break;
    case kFolder:
      fs::remove(file);
      fs::create_directory(file);
      return;
    case kDamages: break;
  }
  Write(file, bytes);
}

// Where the program reads a file.
enum class Reach {
  kStart,       // at the start, up to the main menu
  kIntro,       // at a start with its movies
  kRound,       // Tee off from the main menu: the course, the hole and the round's own files
  kGolfers,     // the Golfers screen
  kSavedGames,  // the Saved Games screen
  kHighlights,  // the Highlights screen
  kCourses,     // the Courses screen
};

// What becomes of the program.
enum class Then {
  kGoesOn,  // it goes on to where the file is read, and further
  kNoMenu,  // it goes on without its menus, which cannot come up: a box says why
  kEnds,    // it cannot go on: a box says why and the program ends with 1
};

// What the person is told of one damage: a part of the naming ("" when no form of the file can tell), and what
// becomes of the program.
struct Told {
  const char* text;
  Then then = Then::kGoesOn;
};

struct Row {
  const char* file;  // from the installation's root
  Reach reach;
  Told told[kDamages];
  const char* kept = nullptr;  // a file the program writes, put in place from its first run for this row alone
};

constexpr Told kSilent{""};

// The installation all cases damage: made once a process, and after each case put back as it was from a copy of
// its own (only what the case changed).
class Installation {
 public:
  Installation() {
    std::string pattern = TempFolderPattern("teebox_damaged_files");
    base_ = mkdtemp(pattern.data());
    root_ = base_ / "demo";
    pristine_ = base_ / "pristine";
    kept_ = base_ / "kept";
    mkdemo::DemoOptions options;
    options.holes = 1;
    std::string error;
    made_ = MakeDemoInstallationCached(root_.string(), options, error);
    EXPECT_TRUE(made_) << error;
    std::error_code ec;
    CopyDemoInstallation(root_, pristine_, ec);
    fs::create_directories(kept_, ec);
    for (const auto& e : fs::recursive_directory_iterator(root_)) files_[e.path().lexically_relative(root_)] = Stamp(e.path());
  }
  ~Installation() { fs::remove_all(base_); }
  const fs::path& Root() const { return root_; }
  // The folder of what a first run of the program wrote (made at the first call).
  const fs::path& Kept() {
    if (fs::is_empty(kept_)) KeepWhatTheProgramWrites();
    return kept_;
  }
  bool Made() const { return made_; }
  // Back as it was made: what a case added removed, what it changed or removed copied back.
  void Restore() {
    std::error_code ec;
    std::vector<fs::path> extra;
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path relative = it->path().lexically_relative(root_);
      const auto known = files_.find(relative);
      if (known == files_.end() || known->second != Stamp(it->path())) {
        extra.push_back(it->path());
        if (it->is_directory()) it.disable_recursion_pending();
      }
    }
    for (const fs::path& p : extra) fs::remove_all(p, ec);
    for (const auto& [relative, stamp] : files_) {
      const fs::path to = root_ / relative;
      if (fs::exists(to)) continue;
      if (fs::is_directory(pristine_ / relative)) fs::create_directories(to, ec);
      else CopyDemoFile(pristine_ / relative, to, ec);
      // The copy is the file as it was: the same stamp, so that the next restore sees it unchanged.
      files_[relative] = Stamp(to);
    }
  }

 private:
  // A first run's own files (its registry, preferences and last game), kept for the rows that damage them: a round
  // started and the program closed in it.
  void KeepWhatTheProgramWrites() {
    RunInChildProcess([&] {
      RunningProgram program(root_.string(), (root_ / "registry.txt").string());
      ASSERT_TRUE(program.Started(60000));
      ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
      EXPECT_TRUE(WaitUntil([] { return ReadOnProgramThread([] { return CurrentGame()->roundRunning; }, false); }, 90000));
      EXPECT_EQ(program.Close(), 0);
    });
    std::error_code ec;
    for (const char* name : {"registry.txt", "vex3d.dat", "LastGame.dat"}) {
      fs::copy_file(root_ / name, kept_ / name, fs::copy_options::overwrite_existing, ec);
      EXPECT_FALSE(ec) << name << ": " << ec.message();
    }
    Restore();
  }
  static std::string Stamp(const fs::path& p) {
    struct stat s {};
    if (lstat(p.c_str(), &s) != 0) return "";
    if (S_ISDIR(s.st_mode)) return "dir";
    return std::to_string(s.st_size) + "." + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec);
  }
  fs::path base_, root_, pristine_, kept_;
  std::map<fs::path, std::string> files_;
  bool made_ = false;
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

void Key(BYTE key, BYTE scan) {
  keybd_event(key, scan, 0, 0);
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// What the person saw: every dialog's text, in order, each answered with Enter once read, and every box.
class Person {
 public:
  // Answers the dialogs that come until `done` holds with none up; false after the limit (a program that stalls).
  bool Until(const std::function<bool()>& done, int limitMs = 90000) {
    return WaitUntil(
        [&] {
          bool dialog = false, finished = false;
          std::string text;
          OnProgramThread([&] {
            dialog = CurrentScreen && dynamic_cast<CDialogADV*>(CurrentScreen);
            if (dialog) text = LastMessageText();
            else finished = done();
          });
          TakeBoxes();
          if (!dialog) return finished;
          if (told_.empty() || told_.back() != text) told_.push_back(text);
          Key(VK_RETURN, 0x1C);
          WaitUntil([] { return ReadOnProgramThread([] { return !dynamic_cast<CDialogADV*>(CurrentScreen); }, false); },
                    10000);
          return false;
        },
        limitMs);
  }
  void TakeBoxes() {
    for (const auto& box : winapi::testing::TakeMessageBoxes()) told_.push_back("[box] " + box.text);
  }
  size_t Count() const { return told_.size(); }
  bool BoxShown() const {
    return std::any_of(told_.begin(), told_.end(), [](const std::string& t) { return t.rfind("[box] ", 0) == 0; });
  }
  std::string Told() const {
    std::string all;
    for (const std::string& t : told_) all += (all.empty() ? "" : " | ") + t;
    return all;
  }

 private:
  std::vector<std::string> told_;
};

bool AtMainMenu() {
  return MainMenuScreen && CurrentScreen == MainMenuScreen && !NotedFilesWaiting();
}

bool ClickCaption(const std::string& caption) {
  return ReadOnProgramThread(
      [&] {
        if (!CurrentScreen) return false;
        for (uint32_t i = 0; MA_EventHandler* e = CurrentScreen->At(i); ++i)
          if (auto* b = dynamic_cast<TTextButtonADV*>(e); b && b->Text() == caption && b->right > b->left) {
            ClickAt(RectOf(b));
            return true;
          }
        return false;
      },
      false);
}

// Takes the program to where it reads the row's file; false when it never got there.
bool Go(Reach reach, Then then, Person& person) {
  if (then == Then::kNoMenu) return person.Until([&person] { return person.BoxShown(); });
  if (reach == Reach::kIntro || reach == Reach::kStart) return person.Until(AtMainMenu);
  if (!person.Until(AtMainMenu)) return false;
  switch (reach) {
    case Reach::kRound: {
      const TMainMenuADV* before = ReadOnProgramThread([] { return MainMenuScreen; }, static_cast<TMainMenuADV*>(nullptr));
      const size_t said = person.Count();
      // Ada, the person at this machine, plays a stroke round.
      if (!TeeOffFromMainMenu("Ada", [] {
            CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
            CurrentGame()->mode = kModeStroke;
          }))
        return false;
      // The hole is up and waits for the swing, or (its course or hole refused) the main menu is back with the
      // refusal said.
      return person.Until([&] {
        return (AwaitingSwing() && CurrentTargetingHandler && CurrentTargetingHandler->drawn) ||
               (AtMainMenu() && (MainMenuScreen != before || person.Count() > said));
      });
    }
    case Reach::kGolfers:
      if (!ClickMenuPicture("Select which golfers will be competing")) return false;
      return person.Until([] { return GolfersScreen && CurrentScreen == GolfersScreen && !NotedFilesWaiting(); });
    case Reach::kCourses:
      if (!ClickMenuPicture("Select which course will be played")) return false;
      return person.Until([] { return CoursesScreen && CurrentScreen == CoursesScreen && !NotedFilesWaiting(); });
    case Reach::kSavedGames:
      if (!ClickCaption("Saved Games")) return false;
      return person.Until([] { return SavedGamesScreen && CurrentScreen == SavedGamesScreen && !NotedFilesWaiting(); });
    case Reach::kHighlights: {
      const size_t said = person.Count();
      if (!ClickCaption("Highlights")) return false;
      // Without a shot to show the screen says so and the main menu is back.
      return person.Until([&] {
        return (HighlightsScreen && CurrentScreen == HighlightsScreen && !NotedFilesWaiting()) ||
               (AtMainMenu() && person.Count() > said);
      });
    }
    default: return false;
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The log's lines that name `file` as damaged.
int NamingsInLog(const std::string& log, const std::string& file) {
  const std::string name = Lower(fs::path(file).filename().string());
  int count = 0;
  size_t start = 0;
  for (size_t end; start < log.size(); start = end + 1) {
    end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = Lower(log.substr(start, end - start));
    if (line.find(name) != std::string::npos &&
        (line.find(" is damaged") != std::string::npos || line.find(" are damaged") != std::string::npos))
      ++count;
  }
  return count;
}

void Note(const Row& row, enum Damage damage, const std::string& seen) {
  if (const char* table = std::getenv("DAMAGED_TABLE"))
    std::ofstream(table, std::ios::app) << row.file << "\t" << kDamageNames[damage] << "\t"
                                        << (seen.empty() ? "(nothing said)" : seen) << "\n";
}

// The log's naming of the file, and what the person was told, against the row.
void Check(const Row& row, enum Damage damage, const std::string& seen) {
  Note(row, damage, seen);
  const std::string log = Read(TheInstallation().Root() / "ZQLog.Log");
  const Told& told = row.told[damage];
  if (std::string(told.text) == "?") {
    std::printf("SEEN %s | %s | %s | namings %d\n", row.file, kDamageNames[damage], seen.c_str(), NamingsInLog(log, row.file));
    if (std::getenv("DAMAGED_LOG")) std::printf("LOG %s\n", log.c_str());
  } else if (*told.text) {
    EXPECT_NE(seen.find(told.text), std::string::npos) << "told: " << seen;
    EXPECT_EQ(NamingsInLog(log, row.file), 1) << log;
  } else {
    EXPECT_EQ(NamingsInLog(log, row.file), 0) << log;
  }
}

// A start that cannot go on: the program ends the process with 1 after its box. The child's own end is the check.
void RunEndingCase(const Row& row, enum Damage damage) {
  const pid_t child = fork();
  if (child == 0) {
    static const Row* theRow;
    static enum Damage theDamage;
    theRow = &row, theDamage = damage;
    RunningProgram* program = new RunningProgram(
        TheInstallation().Root().string(), (TheInstallation().Root() / "registry.txt").string(), true, {"/NOINTRO"},
        [](unsigned code) {
          Person person;
          person.TakeBoxes();
          EXPECT_EQ(code, 1u);
          Check(*theRow, theDamage, person.Told());
          std::fflush(nullptr);
          _exit(::testing::Test::HasFailure() ? 1 : 0);
        });
    // The program ends the process before this wait is over; a program that goes on fails here.
    EXPECT_FALSE(WaitUntil([] { return false; }, 60000)) << "the program went on";
    delete program;
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// One case: the row's file damaged so, the program taken to where it reads it, what was told checked.
void RunCase(const Row& row, enum Damage damage) {
  SCOPED_TRACE(std::string(row.file) + ", " + kDamageNames[damage]);
  Installation& demo = TheInstallation();
  ASSERT_TRUE(demo.Made());
  const fs::path file = demo.Root() / row.file;
  if (row.kept) fs::copy_file(demo.Kept() / fs::path(row.kept).filename(), file, fs::copy_options::overwrite_existing);
  Damage(file, damage);
  const Told& told = row.told[damage];
  if (told.then == Then::kEnds) {
    RunEndingCase(row, damage);
  } else {
    RunInChildProcess([&] {
      std::vector<std::string> arguments = {"/NOINTRO"};
      if (row.reach == Reach::kIntro) arguments.clear();
      winapi::testing::TakeMessageBoxes();
      Person person;
      {
        RunningProgram program(demo.Root().string(), (demo.Root() / "registry.txt").string(), true, arguments);
        ASSERT_TRUE(program.Started(60000));
        EXPECT_TRUE(Go(row.reach, told.then, person)) << person.Told() << " / " << LastMessageText();
        EXPECT_EQ(program.Close(), 0);
      }
      person.TakeBoxes();
      Check(row, damage, person.Told());
    });
  }
  demo.Restore();
}

void RunRow(const Row& row) {
  for (int d = 0; d < kDamages; ++d) RunCase(row, static_cast<enum Damage>(d));
}

}  // namespace

TEST(DamagedFiles, Fonts) {
  RunRow({"DATA/FONTS/Hal13i.ffn",
          Reach::kStart,
          {{"FONTS\\hal13i.ffn is damaged (glyph image pixels run past the end)"},
           {"FONTS\\hal13i.ffn is damaged (no font signature)"},
           kSilent,
           {"FONTS\\hal13i.ffn is damaged (it is empty)"},
           {"FONTS\\hal13i.ffn is damaged (a folder stands in its place)"}}});
}

TEST(DamagedFiles, MenusArchive) {
  RunRow({"DATA/MENUS/menus.viv",
          Reach::kStart,
          {{"menus.viv is damaged (its entry"},
           {"menus.viv is damaged (its directory cannot be read)"},
           kSilent,
           {"menus.viv is damaged (it is empty)"},
           {"menus.viv is damaged (a folder stands in its place)", Then::kNoMenu}}});
}

TEST(DamagedFiles, Sound) {
  RunRow({"DATA/SOUNDS/click1.pat", Reach::kStart, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, IntroMovie) {
  RunRow({"DATA/MOVIES/intro.mad", Reach::kIntro, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, LogoMovie) {
  RunRow({"DATA/MOVIES/zqslogo.mad", Reach::kIntro, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, Preferences) {
  RunRow({"vex3d.dat", Reach::kStart, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}, "vex3d.dat"});
}

TEST(DamagedFiles, LastGame) {
  RunRow({"LastGame.dat", Reach::kStart, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}, "LastGame.dat"});
}

TEST(DamagedFiles, Registry) {
  RunRow({"registry.txt", Reach::kStart, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}, "registry.txt"});
}

TEST(DamagedFiles, CourseFile) {
  RunRow({"DATA/COURSES/SEDGEFEN/COURSE.DAT", Reach::kStart, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, RangeCourseFile) {
  RunRow({"DATA/COURSES/RANGE/COURSE.DAT", Reach::kStart, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, DiskFile) {
  RunRow({"DATA/COURSES/SEDGEFEN/DISK.DAT", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, ScoreCard) {
  RunRow({"DATA/COURSES/SEDGEFEN/SCRCARD.ASC", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, Gallery) {
  RunRow({"DATA/COURSES/SEDGEFEN/gallery.inf", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, HoleNotes) {
  RunRow({"DATA/COURSES/SEDGEFEN/course.hnf", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, Practice) {
  RunRow({"DATA/COURSES/SEDGEFEN/practice.dat", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, CourseArchive) {
  RunRow({"DATA/COURSES/SEDGEFEN/SEDGEFEN.viv", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, HoleArchive) {
  RunRow({"DATA/COURSES/SEDGEFEN/HOLE01.viv", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, Theme) {
  RunRow({"DATA/COURSES/SEDGEFEN/theme.pat", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, RoundArchive) {
  RunRow({"DATA/UI800/ui.viv", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, RoundPicture) {
  RunRow({"DATA/UI800/top.fsh", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, SwingTable) {
  RunRow({"DATA/GOLFER/G01SWING.TAB", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, SwingPictures) {
  RunRow({"DATA/GOLFER/g01swing.fsh", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, LoadingPicture) {
  RunRow({"DATA/MENUS/load.fsh", Reach::kRound, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, Golfer) {
  RunRow({"Players/Ada Lark.amt", Reach::kGolfers, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, SavedGame) {
  RunRow({"SAVEGAME/game0001.dat", Reach::kSavedGames, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, SavedShot) {
  RunRow({"SHOT0001.DAT", Reach::kHighlights, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}

TEST(DamagedFiles, CourseLogo) {
  RunRow({"DATA/COURSES/SEDGEFEN/Logo.fsh", Reach::kCourses, {{"?"}, {"?"}, {"?"}, {"?"}, {"?"}}});
}
