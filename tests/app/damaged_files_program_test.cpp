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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/courseload.h"
#include "demo.h"
#include "framework/core/des.h"
#include "framework/core/filetrouble.h"
#include "framework/core/services.h"
#include "framework/core/tourcard.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/cameradialogs.h"
#include "frontend/highlights.h"
#include "frontend/modemplay.h"
#include "frontend/netscreens.h"
#include "frontend/overview.h"
#include "frontend/rangemenu.h"
#include "frontend/savedgames.h"
#include "frontend/screens.h"
#include "frontend/scorecard.h"
#include "frontend/textbutton.h"
#include "frontend/tourneydlg.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "platformlib/bigfile/bigfile.h"
#include "platformlib/core/byteorder.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/tips.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "sound/soundobject.h"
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

// The five a disk or a copy does to any file, and one of a picture's own: the kind byte of its first picture made one
// no draw routine takes (a single byte gone wrong, which the other checks of the file cannot see).
enum Damage { kCut, kHead, kMiddle, kEmpty, kFolder, kDamages, kKind = kDamages };
constexpr const char* kDamageNames[kDamages + 1] = {"cut in half", "head overwritten", "middle overwritten", "emptied",
                                                    "a folder in its place", "its picture's kind byte changed"};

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

// The first picture of a shape file (the archive's entry `entry` when given) made of the kind `kind`: its type
// byte alone changed.
void ChangeKind(const fs::path& file, const char* entry, uint8_t kind) {
  std::string bytes = Read(file);
  uint32_t at = 0, size = static_cast<uint32_t>(bytes.size());
  if (entry) ASSERT_NE(findbigentryn(bytes.data(), bytes.size(), entry, 0, &at, &size), nullptr) << entry;
  ASSERT_GE(size, 24u);
  const size_t first = at + ReadLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 20);
  ASSERT_LT(first, bytes.size());
  // An unpacked picture of the demo's kinds, so that nothing else of the file is wrong: a palette's entries take the
  // bytes of a 16-bit picture's pixels.
  const uint8_t was = static_cast<uint8_t>(bytes[first]);
  ASSERT_TRUE(was == 0x78 || (was == 0x7B && !iscluttype(kind))) << file << ": kind " << int{was};
  bytes[first] = static_cast<char>(kind);
  Write(file, bytes);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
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
  // Named only if the damaged picture is drawn before the program ends, which a waggle reaches by time alone.
  bool ifDrawn = false;
};

struct Row {
  const char* file;  // from the installation's root
  Reach reach;
  Told told[kDamages + 1];      // the kind's only for a picture
  const char* kept = nullptr;   // a file the program writes, put in place from its first run for this row
  const char* named = nullptr;  // what the log's naming holds, when not the file's own name
  bool platform = false;        // named by the platform stand-in on standard error, not by the game
  const char* argument = nullptr;  // an argument the start takes beside /NOINTRO
  const char* entry = nullptr;  // for the kind's damage: the picture file as an entry of the archive `file`
  uint8_t kind = 0;             // for the kind's damage: the kind byte written
  // Files damaged the same way beside `file`, of which the program reads any one (a line's variants, one picked at
  // random): the text told then holds '?' for each character that tells them apart.
  std::vector<const char*> alike = {};
};

constexpr Told kSilent{""};

// The installation all cases damage: made once a process, and after each case put back as it was from a copy of
// its own (only what the case changed).
class Installation {
 public:
  // With `commentary`, the announcer's lines of the course (its holes' introductions) are made too.
  explicit Installation(bool commentary) {
    std::string pattern = TempFolderPattern("teebox_damaged_files");
    base_ = mkdtemp(pattern.data());
    root_ = base_ / "demo";
    pristine_ = base_ / "pristine";
    kept_ = base_ / "kept";
    mkdemo::DemoOptions options;
    options.holes = 1;
    options.commentary = commentary;
    options.commentaryOnly = "data|courses";
    std::string error;
    made_ = MakeDemoInstallationCached(root_.string(), options, error);
    EXPECT_TRUE(made_) << error;
    std::error_code ec;
    CopyDemoInstallation(root_, pristine_, ec);
    fs::create_directories(kept_, ec);
    TakeStamps();
  }
  ~Installation() { fs::remove_all(base_); }
  const fs::path& Root() const { return root_; }
  // The folder of what a first run of the program wrote (made at the first call).
  const fs::path& Kept() {
    if (fs::is_empty(kept_)) KeepWhatTheProgramWrites();
    return kept_;
  }
  bool Made() const { return made_; }
  // Copies of the demo's course under other names (each its own folder, title and card), so that a course can be
  // left out and the next one played; made in the installation as it is put back.
  void AddCourses(const std::vector<std::string>& names) {
    std::error_code ec;
    for (const fs::path& tree : {root_, pristine_})
      for (const std::string& name : names) {
        const fs::path courses = tree / "DATA" / "COURSES";
        if (fs::exists(courses / name)) continue;
        fs::create_directories(courses / name, ec);
        for (const auto& e : fs::directory_iterator(courses / "SEDGEFEN"))
          CopyDemoFile(e.path(), courses / name / e.path().filename(), ec);
        // "MARSHA" is titled "Marsha".
        std::string title = name.substr(0, 1) + Lower(name.substr(1));
        for (const char* file : {"COURSE.DAT", "SCRCARD.ASC"}) {
          std::string text = Read(courses / name / file);
          for (size_t at; (at = text.find("SEDGEFEN")) != std::string::npos;) text.replace(at, 8, name);
          for (size_t at; (at = text.find("title Sedgefen")) != std::string::npos;)
            text.replace(at, 14, "title " + title);
          fs::remove(courses / name / file, ec);
          Write(courses / name / file, text);
        }
      }
    TakeStamps();
  }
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
      const auto running = [] { return ReadOnProgramThread([] { return CurrentGame()->roundRunning != 0; }, false); };
      EXPECT_TRUE(WaitUntil(running, 90000));
      EXPECT_EQ(program.Close(), 0);
    });
    std::error_code ec;
    // The card list the installation ships beside the program (the tests' copies leave it out).
    Write(kept_ / "Cards.txt", "3 7\tSoftware-render-module\n1 4\tSoftware-Direct3D-device\n0 0\tend\n");
    // A tour card as the online edition ships it: text encrypted under the program's key.
    std::string card = "ADA-LARK-0001-TOUR";
    card.resize(24, '\0');
    DesEncrypt(reinterpret_cast<const uint8_t*>(kTourCardKey), reinterpret_cast<uint8_t*>(card.data()),
               static_cast<uint32_t>(card.size()));
    Write(kept_ / "TOURCARD.DAT", card);
    for (const char* name : {"registry.txt", "vex3d.dat", "LastGame.dat"}) {
      fs::copy_file(root_ / name, kept_ / name, fs::copy_options::overwrite_existing, ec);
      EXPECT_FALSE(ec) << name << ": " << ec.message();
    }
    Restore();
  }
  void TakeStamps() {
    files_.clear();
    for (const auto& e : fs::recursive_directory_iterator(root_)) files_[e.path().lexically_relative(root_)] = Stamp(e.path());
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

// Set while the rows of the announcer's lines run: their installation speaks.
bool gWithCommentary = false;

Installation& TheInstallation() {
  if (gWithCommentary) {
    static Installation spoken(true);
    return spoken;
  }
  static Installation installation(false);
  return installation;
}

void Key(BYTE key, BYTE scan) {
  keybd_event(key, scan, 0, 0);
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// What the person saw: every dialog's text, in order, each answered with Enter once read (Escape for the camera
// dialogs and the scorecard), and every box.
class Person {
 public:
  // Answers the dialogs that come until `done` holds with none up; false after the limit (a program that stalls).
  // Each dialog's text is read before its Enter; a dialog that is still up two seconds after its Enter (the key
  // came while the program took no input) is given another.
  bool Until(const std::function<bool()>& done, int limitMs = 90000) {
    return WaitUntil(
        [&] {
          const void* dialog = nullptr;
          bool finished = false, noDefault = false;
          std::string text;
          OnProgramThread([&] {
            dialog = CurrentScreen ? dynamic_cast<CDialogADV*>(CurrentScreen) : nullptr;
            noDefault = dynamic_cast<CCameraDialogBase*>(CurrentScreen) || dynamic_cast<CScoreCardDlg*>(CurrentScreen);
            if (dialog) text = LastMessageText();
            else finished = done();
          });
          TakeBoxes();
          if (!dialog) return finished;
          const auto now = std::chrono::steady_clock::now();
          if (dialog != answered_ || text != answeredText_) {
            told_.push_back(text);
            answered_ = dialog;
            answeredText_ = text;
          } else if (now - pressed_ < std::chrono::seconds(2)) {
            return false;
          }
          pressed_ = now;
          // The camera dialogs and the scorecard have no default button: Escape leaves them.
          if (noDefault) Key(VK_ESCAPE, 0x01);
          else Key(VK_RETURN, 0x1C);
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
  const void* answered_ = nullptr;  // the dialog last answered, its text, and when
  std::string answeredText_;
  std::chrono::steady_clock::time_point pressed_{};
};

TMainMenuADV* MenuNow() {
  return ReadOnProgramThread([] { return MainMenuScreen; }, static_cast<TMainMenuADV*>(nullptr));
}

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

// Ada, the person at this machine, plays a stroke round (set up further by `setUp` on the program's thread): the
// hole is up and waits for the swing, or (its course or hole refused) the main menu is back with the refusal said.
bool TeeOffAStrokeRound(Person& person, const std::function<void(TGame*)>& setUp = {}) {
  const TMainMenuADV* before = MenuNow();
  const size_t said = person.Count();
  if (!TeeOffFromMainMenu("Ada", [&setUp] {
        CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
        CurrentGame()->mode = kModeStroke;
        if (setUp) setUp(CurrentGame());
      }))
    return false;
  return person.Until([&] {
    return (AwaitingSwing() && CurrentTargetingHandler && CurrentTargetingHandler->drawn) ||
           (AtMainMenu() && (MainMenuScreen != before || person.Count() > said));
  });
}

// Takes the program to where it reads the row's file; false when it never got there.
bool Go(Reach reach, Then then, Person& person) {
  if (then == Then::kNoMenu) return person.Until([&person] { return person.BoxShown(); });
  if (reach == Reach::kIntro || reach == Reach::kStart) return person.Until(AtMainMenu);
  if (!person.Until(AtMainMenu)) return false;
  switch (reach) {
    case Reach::kRound: return TeeOffAStrokeRound(person);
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The log's lines that name `name` as damaged.
int NamingsInLog(const std::string& log, const std::string& named) {
  const std::string name = Lower(named);
  int count = 0;
  for (const std::string& text : Lines(log)) {
    const std::string line = Lower(text);
    if (line.find(name) != std::string::npos &&
        (line.find(" is damaged") != std::string::npos || line.find(" are damaged") != std::string::npos))
      ++count;
  }
  return count;
}

// Whether `seen` holds `pattern`, whose '?' stands for any one character.
bool Holds(const std::string& seen, const std::string& pattern) {
  for (size_t at = 0; at + pattern.size() <= seen.size(); ++at) {
    size_t i = 0;
    while (i < pattern.size() && (pattern[i] == '?' || pattern[i] == seen[at + i])) ++i;
    if (i == pattern.size()) return true;
  }
  return false;
}

// What was seen, for the note's table (DAMAGED_TABLE=FILE).
void Note(const Row& row, enum Damage damage, const std::string& seen) {
  if (const char* table = std::getenv("DAMAGED_TABLE"))
    std::ofstream(table, std::ios::app) << row.file << "\t" << kDamageNames[damage] << "\t"
                                        << (seen.empty() ? "(nothing said)" : seen) << "\n";
}

// What the person was told, and the log's naming of the file (the platform's report on standard error for the
// registry), against the row.
void Check(const Row& row, enum Damage damage, const std::string& seen, const std::string& reported) {
  SCOPED_TRACE(std::string(row.file) + ", " + kDamageNames[damage]);
  Note(row, damage, seen + reported);
  const std::string log = Read(TheInstallation().Root() / "ZQLog.Log");
  const std::string named = row.named ? row.named : fs::path(row.file).filename().string();
  const Told& told = row.told[damage];
  if (told.ifDrawn) {
    const int namings = NamingsInLog(log, named);
    EXPECT_LE(namings, 1) << log;
    // Its dialog waits for the hole to end, so a named frame is checked in the log.
    if (namings == 1) EXPECT_TRUE(Holds(log, told.text)) << log;
    else EXPECT_EQ(Lower(seen).find(Lower(named)), std::string::npos) << seen;
  } else if (!*told.text) {
    EXPECT_EQ(NamingsInLog(log, named), 0) << log;
    EXPECT_EQ(Lower(seen).find(Lower(named)), std::string::npos) << seen;
  } else if (row.platform) {
    EXPECT_NE(reported.find(told.text), std::string::npos) << "reported: " << reported;
  } else {
    EXPECT_TRUE(Holds(seen, told.text)) << "told: " << seen;
    EXPECT_EQ(NamingsInLog(log, named), 1) << log;
  }
}

// The platform's own reports (the registry's), from what the program wrote on standard error.
std::string PlatformReports(const std::string& errors) {
  std::string reported;
  for (const std::string& line : Lines(errors))
    if (line.rfind("registry: ", 0) == 0) reported += " [stderr] " + line;
  return reported;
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
          Check(*theRow, theDamage, person.Told(), "");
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

// One start with each of the rows' files damaged so: the program taken where it reads them by `go` (the first
// row's reach when none), what was told checked for each. Rows that share a start are files of different kinds
// whose damage stops nothing the others need.
void RunStart(const std::vector<const Row*>& rows, enum Damage damage,
              const std::function<bool(Person&)>& go = {}) {
  Installation& demo = TheInstallation();
  ASSERT_TRUE(demo.Made());
  // What the program writes is kept from a first run before anything is damaged.
  for (const Row* row : rows)
    if (row->kept)
      fs::copy_file(demo.Kept() / row->kept, demo.Root() / row->file, fs::copy_options::overwrite_existing);
  for (const Row* row : rows) {
    if (damage == kKind) ChangeKind(demo.Root() / row->file, row->entry, row->kind);
    else Damage(demo.Root() / row->file, damage);
    for (const char* file : row->alike) Damage(demo.Root() / file, damage);
  }
  const Row& first = *rows.front();
  const Then then = first.told[damage].then;
  if (then == Then::kEnds) {
    RunEndingCase(first, damage);
  } else {
    RunInChildProcess([&] {
      std::vector<std::string> arguments = {"/NOINTRO"};
      if (first.reach == Reach::kIntro) arguments.clear();
      if (first.argument) arguments.push_back(first.argument);
      winapi::testing::TakeMessageBoxes();
      Person person;
      const fs::path said = demo.Root().parent_path() / "stderr.txt";
      std::fflush(stderr);
      const int saved = dup(2);
      const int into = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(into, 2);
      close(into);
      {
        RunningProgram program(demo.Root().string(), (demo.Root() / "registry.txt").string(), true, arguments);
        ASSERT_TRUE(program.Started(60000));
        EXPECT_TRUE(go ? go(person) : Go(first.reach, then, person)) << person.Told() << " / " << LastMessageText();
        EXPECT_EQ(program.Close(), 0);
      }
      std::fflush(stderr);
      dup2(saved, 2);
      close(saved);
      person.TakeBoxes();
      for (const Row* row : rows) Check(*row, damage, person.Told(), PlatformReports(Read(said)));
    });
  }
  demo.Restore();
}

void RunRows(const std::vector<const Row*>& rows, const std::function<bool(Person&)>& go = {}) {
  for (int d = 0; d < kDamages; ++d) {
    SCOPED_TRACE(kDamageNames[d]);
    RunStart(rows, static_cast<enum Damage>(d), go);
  }
}

// Damaged files read at the start, of kinds that stop nothing of each other's.
const Row kFont{"DATA/FONTS/Hal13i.ffn",
                Reach::kStart,
                {{"C:\\DATA\\FONTS\\Hal13i.ffn is damaged (glyph image pixels run past the end) and its text is not shown."},
                 {"C:\\DATA\\FONTS\\Hal13i.ffn is damaged (no font signature)"},
                 kSilent,  // the glyphs' pixels: a patch of them drawn wrong
                 {"C:\\DATA\\FONTS\\Hal13i.ffn is damaged (it is empty)"},
                 {"C:\\DATA\\FONTS\\Hal13i.ffn is damaged (a folder stands in its place)"}}};
const Row kSound{"DATA/SOUNDS/click1.pat",
                 Reach::kStart,
                 {{"SOUNDS\\click1.pat is damaged (its patch does not hold together) and it is not heard."},
                  {"SOUNDS\\click1.pat is damaged (it is not a sound patch)"},
                  kSilent,  // the samples: a click of noise
                  {"SOUNDS\\click1.pat is damaged (it is empty)"},
                  {"SOUNDS\\click1.pat is damaged (a folder stands in its place)"}}};
const Row kPreferences{"vex3d.dat",
                       Reach::kStart,
                       {{"C:\\vex3d.dat is damaged (truncated) and the preferences start as new."},
                        {"C:\\vex3d.dat is damaged (not a preferences file)"},
                        {"C:\\vex3d.dat is damaged (checksum does not match)"},
                        {"C:\\vex3d.dat is damaged (not a preferences file)"},
                        {"C:\\vex3d.dat is damaged (a folder stands in its place)"}},
                       "vex3d.dat"};
const Row kLastGame{"LastGame.dat",
                    Reach::kStart,
                    {{"C:\\LastGame.dat is damaged (golfer 2 is damaged) and is kept as C:\\LastGame.bad, and a new game is "
                      "set up."},
                     // The system's own words, and the file on a line of its own with the name it is kept under.
                     {"Cannot open saved game, file format changed.\nC:\\LastGame.dat is kept as C:\\LastGame.bad; a new "
                      "game is set up."},
                     {"C:\\LastGame.dat is damaged (golfer 2's putts of round 3, hole 8 is out of range)"},
                     {"C:\\LastGame.dat is damaged (it is empty)"},
                     {"C:\\LastGame.dat is damaged (a folder stands in its place)"}},
                    "LastGame.dat"};
const Row kRegistry{"registry.txt",
                    Reach::kStart,
                    {{"registry.txt not understood (first: line 6)"},
                     {"registry.txt not understood (first: line 1)"},
                     {"registry.txt not understood"},
                     kSilent,  // an empty registry is a new one: every setting at its default
                     {"registry.txt is a folder, not a file"}},
                    "registry.txt",
                    nullptr,
                    true};
const Row kRangeCourse{"DATA/COURSES/RANGE/COURSE.DAT",
                       Reach::kStart,
                       {{"RANGE\\COURSE.DAT is damaged (line 15: not ended by a line break) and the course is left out."},
                        {"RANGE\\COURSE.DAT is damaged (line 1: holds a character that is not printable)"},
                        {"RANGE\\COURSE.DAT is damaged (line 15: holds a character that is not printable)"},
                        {"RANGE\\COURSE.DAT is damaged (empty)"},
                        {"RANGE\\COURSE.DAT is damaged (a folder stands in its place)"}},
                       nullptr,
                       "RANGE\\COURSE.DAT"};

// The tour card: a few bytes of cipher with no check of their own, so no damage to them can be told (they decrypt to
// other bytes, handed to the online screens as they are); a card that cannot be read, empty or a folder, is no card,
// and the program is the ordinary edition without a word, as with no card at all.
const Row kTourCard{"DATA/TOURCARD.DAT", Reach::kStart, {kSilent, kSilent, kSilent, kSilent, kSilent}, "TOURCARD.DAT"};

}  // namespace

// The CD's first music track, read as the menu's music starts: a track cut short still plays what is there.
const Row kMusicTrack{"DISC/TRACK02.WAV",
                      Reach::kStart,
                      {{"The music track D:\\TRACK02.WAV is damaged (it is cut short: 271632 of its 543312 bytes of "
                        "sound are there) and it is played only as far as it goes."},
                       {"The music track D:\\TRACK02.WAV is damaged (it is not a sound track) and it is not played."},
                       kSilent,  // the samples: a stretch of noise in the music
                       {"D:\\TRACK02.WAV is damaged (it is empty) and it is not played."},
                       {"D:\\TRACK02.WAV is damaged (a folder stands in its place) and it is not played."}}};

TEST(DamagedFiles, MusicTrack) {
  // The demo's disc in the CD drive: the menu's music is read from it at the start.
  winapi::testing::MapDrive('D', (TheInstallation().Root() / "DISC").string());
  winapi::testing::SetCdDrive('D', "QV99DISC");
  RunRows({&kMusicTrack});
  winapi::testing::SetCdDrive(0, "");
  winapi::testing::MapDrive('D', "");
}

TEST(DamagedFiles, AtTheStart) {
  RunRows({&kFont, &kSound, &kPreferences, &kLastGame, &kRegistry, &kRangeCourse, &kTourCard});
}

namespace {

const Row kIntro{"DATA/MOVIES/intro.mad",
                 Reach::kIntro,
                 {{"MOVIES\\intro.mad is damaged (chunk 31 is cut short) and is not played to its end."},
                  {"MOVIES\\intro.mad is damaged (chunk 1 is 2448739118 bytes, more than a movie's chunk can be) and is "
                   "not shown."},
                  {"MOVIES\\intro.mad is damaged (chunk 32 is 2313995046 bytes"},
                  {"MOVIES\\intro.mad is damaged (it holds no picture) and is not shown."},
                  {"MOVIES\\intro.mad is damaged (a folder stands in its place)"}}};
const Row kLogo{"DATA/MOVIES/zqslogo.mad",
                Reach::kIntro,
                {{"MOVIES\\zqslogo.mad is damaged (chunk 16 is cut short)"},
                 {"MOVIES\\zqslogo.mad is damaged (chunk 1 is"},
                 kSilent,  // a picture's coded blocks: a frame drawn wrong
                 {"MOVIES\\zqslogo.mad is damaged (it holds no picture)"},
                 {"MOVIES\\zqslogo.mad is damaged (a folder stands in its place)"}}};

}  // namespace

// The start-up movies: a damaged logo ends the pair as the player's key would, so the intro is a start of its own.
TEST(DamagedFiles, LogoMovie) { RunRows({&kLogo}); }
TEST(DamagedFiles, IntroMovie) { RunRows({&kIntro}); }

namespace {

const Row kMenus{"DATA/MENUS/menus.viv",
                 Reach::kStart,
                 {{"menus.viv is damaged (its entry confirm.fsh lies past its end)"},
                  {"menus.viv is damaged (its directory cannot be read) and what it holds is left out."},
                  kSilent,  // a picture's pixels (the confirmation box's)
                  {"menus.viv is damaged (it is empty)"},
                  {"menus.viv is damaged (a folder stands in its place)", Then::kNoMenu}}};

}  // namespace

TEST(DamagedFiles, MenusArchive) { RunRows({&kMenus}); }

namespace {

// The only course: without it nothing can be played, and the player is asked to mend the installation.
const Row kCourse{"DATA/COURSES/SEDGEFEN/COURSE.DAT",
                  Reach::kStart,
                  {{"SEDGEFEN\\COURSE.DAT is damaged (line 21: not ended by a line break) and the course is left out.\n"
                    "No course can be played, please reinstall!",
                    Then::kEnds},
                   {"SEDGEFEN\\COURSE.DAT is damaged (line 1: holds a character that is not printable)", Then::kEnds},
                   {"SEDGEFEN\\COURSE.DAT is damaged (line 21: holds a character that is not printable)", Then::kEnds},
                   {"SEDGEFEN\\COURSE.DAT is damaged (empty)", Then::kEnds},
                   {"SEDGEFEN\\COURSE.DAT is damaged (a folder stands in its place)", Then::kEnds}}};

}  // namespace

TEST(DamagedFiles, TheOnlyCourse) { RunRows({&kCourse}); }

namespace {

// Files of the round that leave it to be played.
const Row kPractice{"DATA/COURSES/SEDGEFEN/practice.dat",
                    Reach::kRound,
                    {{"SEDGEFEN\\practice.dat of the course \"Sedgefen\" is damaged (line 9: not ended by a line break) and "
                      "its values are not used."},
                     {"practice.dat of the course \"Sedgefen\" is damaged (line 1: holds a character that is not printable)"},
                     {"practice.dat of the course \"Sedgefen\" is damaged (line 9: holds a character that is not printable)"},
                     {"practice.dat of the course \"Sedgefen\" is damaged (it is empty)"},
                     {"practice.dat of the course \"Sedgefen\" is damaged (a folder stands in its place)"}}};
const Row kRoundArchive{"DATA/UI800/ui.viv",
                        Reach::kRound,
                        {{"UI800\\ui.viv is damaged (its entry micbtn.fsh lies past its end)"},
                         {"UI800\\ui.viv is damaged (its directory cannot be read) and what it holds is left out."},
                         kSilent,  // a picture's pixels (the tip button's)
                         {"UI800\\ui.viv is damaged (it is empty)"},
                         {"UI800\\ui.viv is damaged (a folder stands in its place)"}}};
const Row kRoundPicture{"DATA/UI800/top.fsh",
                        Reach::kRound,
                        {{"UI800\\top.fsh is damaged (size field larger than the file) and it is not shown."},
                         {"UI800\\top.fsh is damaged (size field larger than the file)"},
                         kSilent,  // its pixels
                         {"UI800\\top.fsh is damaged (it is empty)"},
                         {"UI800\\top.fsh is damaged (a folder stands in its place)"}}};
const Row kSwingTable{"DATA/GOLFER/G01SWING.TAB",
                      Reach::kRound,
                      {{"G01SWING.TAB is damaged (line 5: not ended by a line break) and the golfers do not swing."},
                       {"G01SWING.TAB is damaged (line 1: holds a character that is not printable)"},
                       {"G01SWING.TAB is damaged (line 5: holds a character that is not printable)"},
                       {"G01SWING.TAB is damaged (it is empty)"},
                       {"G01SWING.TAB is damaged (a folder stands in its place)"}}};
const Row kSwingPictures{"DATA/GOLFER/g01swing.fsh",
                         Reach::kRound,
                         {{"g01swing.fsh is damaged (its directory does not fit the file) and it is not shown."},
                          {"g01swing.fsh is damaged (its directory does not fit the file)"},
                          kSilent,  // a frame's pixels
                          {"g01swing.fsh is damaged (it is empty)"},
                          {"g01swing.fsh is damaged (a folder stands in its place)"}}};

// The box the club list opens in.
const Row kClubBox{"DATA/UI800/gridwind.fsh",
                   Reach::kRound,
                   {{"UI800\\gridwind.fsh is damaged (size field larger than the file) and it is not shown."},
                    {"UI800\\gridwind.fsh is damaged (size field larger than the file)"},
                    kSilent,  // its pixels
                    {"UI800\\gridwind.fsh is damaged (it is empty)"},
                    {"UI800\\gridwind.fsh is damaged (a folder stands in its place)"}}};

// The pictures a round opens as it starts: the flag and the ball's marks on the ground, the blimp's ball, the wind,
// the hole panel's pieces.
const Row kFlag{"DATA/ANIM/flagsoft.fsh",
                Reach::kRound,
                {{"ANIM\\flagsoft.fsh is damaged (size field larger than the file) and it is not shown."},
                 {"ANIM\\flagsoft.fsh is damaged (size field larger than the file)"},
                 {"ANIM\\flagsoft.fsh is damaged (a picture of a kind that cannot be drawn)"},
                 {"ANIM\\flagsoft.fsh is damaged (it is empty)"},
                 {"ANIM\\flagsoft.fsh is damaged (a folder stands in its place)"}}};
// The waving flag that stands on the pin while the ball lies on the green, one picture a wind direction.
const Row kGreenFlag{"DATA/ANIM/flaghn.fsh",
                     Reach::kRound,
                     {{"ANIM\\flaghn.fsh is damaged (size field larger than the file) and it is not shown."},
                      {"ANIM\\flaghn.fsh is damaged (size field larger than the file)"},
                      {"ANIM\\flaghn.fsh is damaged ("},
                      {"ANIM\\flaghn.fsh is damaged (it is empty)"},
                      {"ANIM\\flaghn.fsh is damaged (a folder stands in its place)"}}};
const Row kDivot{"DATA/ANIM/divot.fsh",
                 Reach::kRound,
                 {{"ANIM\\divot.fsh is damaged (size field larger than the file) and it is not shown."},
                  {"ANIM\\divot.fsh is damaged (size field larger than the file)"},
                  {"ANIM\\divot.fsh is damaged (shape of an invalid type)"},
                  {"ANIM\\divot.fsh is damaged (it is empty)"},
                  {"ANIM\\divot.fsh is damaged (a folder stands in its place)"}}};
const Row kBlimpBall{"DATA/ANIM/drawspin.fsh",
                     Reach::kRound,
                     {{"ANIM\\drawspin.fsh is damaged (size field larger than the file) and it is not shown."},
                      {"ANIM\\drawspin.fsh is damaged (size field larger than the file)"},
                      {"ANIM\\drawspin.fsh is damaged (shape of an invalid type)"},
                      {"ANIM\\drawspin.fsh is damaged (it is empty)"},
                      {"ANIM\\drawspin.fsh is damaged (a folder stands in its place)"}}};
const Row kWindMovie{"DATA/UI800/wind.fsh",
                     Reach::kRound,
                     {{"UI800\\wind.fsh is damaged (size field larger than the file) and it is not shown."},
                      {"UI800\\wind.fsh is damaged (size field larger than the file)"},
                      kSilent,  // its pixels
                      {"UI800\\wind.fsh is damaged (it is empty)"},
                      {"UI800\\wind.fsh is damaged (a folder stands in its place)"}}};
const Row kCharge{"DATA/UI800/charge.fsh",
                  Reach::kRound,
                  {{"UI800\\charge.fsh is damaged (size field larger than the file) and it is not shown."},
                   {"UI800\\charge.fsh is damaged (size field larger than the file)"},
                   kSilent,  // its pixels
                   {"UI800\\charge.fsh is damaged (it is empty)"},
                   {"UI800\\charge.fsh is damaged (a folder stands in its place)"}}};
const Row kPanelBack{"DATA/UI800/scorebga.fsh",
                     Reach::kRound,
                     {{"UI800\\scorebga.fsh is damaged (size field larger than the file) and it is not shown."},
                      {"UI800\\scorebga.fsh is damaged (size field larger than the file)"},
                      kSilent,  // its pixels
                      {"UI800\\scorebga.fsh is damaged (it is empty)"},
                      {"UI800\\scorebga.fsh is damaged (a folder stands in its place)"}}};

}  // namespace

TEST(DamagedFiles, InTheRound) { RunRows({&kPractice, &kRoundArchive, &kRoundPicture, &kSwingPictures, &kClubBox}); }
TEST(DamagedFiles, RoundPictures) {
  RunRows({&kFlag, &kGreenFlag, &kDivot, &kBlimpBall, &kWindMovie, &kCharge, &kPanelBack});
}

namespace {

// A picture file whose first picture is of a kind no draw routine takes, through each of the picture loaders: the
// menus' (from their archive), the round's panels' and the movies' (the green's flag). Named as it is loaded.

// A row of the kind's damage alone: the picture `file` (its archive's entry `entry` when given) made of `kind`, and
// reached in a round.
Row KindRow(const char* file, uint8_t kind, const char* text, const char* entry = nullptr) {
  Row row{file, Reach::kRound, {kSilent, kSilent, kSilent, kSilent, kSilent, {text}}};
  row.named = entry;
  row.entry = entry;
  row.kind = kind;
  return row;
}
// A palette of 16-bit entries in place of the menus' label plate.
const Row kMenuPlateKind = KindRow(
    "DATA/MENUS/menus.viv", 0x29,
    "The picture blueswat.fsh in C:\\DATA\\MENUS\\menus.viv is damaged (it holds no picture) and it is not shown.",
    "blueswat.fsh");
// A picture of 1 bit a pixel in place of the hole panel's top; another (its rows of 16 bits) as the green's flag.
const Row kPanelKind = KindRow(
    "DATA/UI800/top.fsh", 0x79,
    "The picture C:\\DATA\\UI800\\top.fsh is damaged (a picture of a kind that cannot be drawn) and it is not shown.");
const Row kGreenFlagKind = KindRow(
    "DATA/ANIM/flaghn.fsh", 0x44,
    "The picture C:\\DATA\\ANIM\\flaghn.fsh is damaged (a picture of a kind that cannot be drawn) and it is not shown.");

}  // namespace

TEST(DamagedFiles, PicturesOfAKindNotDrawn) { RunStart({&kMenuPlateKind, &kPanelKind, &kGreenFlagKind}, kKind); }
// Without its table the golfer's movies are not opened: a start of its own.
TEST(DamagedFiles, SwingTable) { RunRows({&kSwingTable}); }

namespace {

// Files of a course that leave the course out (or stop its hole): each in a course of its own, teed off in turn;
// the next course is played after each refusal.
const Row kDisk{"DATA/COURSES/MARSHA/DISK.DAT",
                Reach::kRound,
                {{"MARSHA\\DISK.DAT of the course \"Marsha\" is damaged (line 2: not ended by a line break) and the course "
                  "is left out."},
                 {"MARSHA\\DISK.DAT of the course \"Marsha\" is damaged (line 1: not ended by a line break)"},
                 {"MARSHA\\DISK.DAT of the course \"Marsha\" is damaged (line 2: not ended by a line break)"},
                 {"MARSHA\\DISK.DAT of the course \"Marsha\" is damaged (empty)"},
                 {"MARSHA\\DISK.DAT of the course \"Marsha\" is damaged (a folder stands in its place)"}},
                nullptr,
                "MARSHA\\DISK.DAT"};
const Row kCard{"DATA/COURSES/MARSHB/SCRCARD.ASC",
                Reach::kRound,
                {{"MARSHB\\SCRCARD.ASC of the course \"Marshb\" is damaged (line 3: not ended by a line break)"},
                 {"MARSHB\\SCRCARD.ASC of the course \"Marshb\" is damaged (line 1: holds a character that is not "
                  "printable)"},
                 {"MARSHB\\SCRCARD.ASC of the course \"Marshb\" is damaged (line 3: not ended by a line break)"},
                 {"MARSHB\\SCRCARD.ASC of the course \"Marshb\" is damaged (empty)"},
                 {"MARSHB\\SCRCARD.ASC of the course \"Marshb\" is damaged (a folder stands in its place)"}},
                nullptr,
                "MARSHB\\SCRCARD.ASC"};
const Row kGallery{"DATA/COURSES/MARSHC/gallery.inf",
                   Reach::kRound,
                   {{"MARSHC\\gallery.inf of the course \"Marshc\" is damaged (line 3: not ended by a line break)"},
                    {"MARSHC\\gallery.inf of the course \"Marshc\" is damaged (line 1: holds a character that is not "
                     "printable)"},
                    {"MARSHC\\gallery.inf of the course \"Marshc\" is damaged (line 3: not ended by a line break)"},
                    {"MARSHC\\gallery.inf of the course \"Marshc\" is damaged (empty)"},
                    {"MARSHC\\gallery.inf of the course \"Marshc\" is damaged (a folder stands in its place)"}},
                   nullptr,
                   "MARSHC\\gallery.inf"};
const Row kNotes{"DATA/COURSES/MARSHD/course.hnf",
                 Reach::kRound,
                 {{"MARSHD\\course.hnf of the course \"Marshd\" is damaged (line 38: not ended by a line break)"},
                  {"MARSHD\\course.hnf of the course \"Marshd\" is damaged (line 1: holds a character that is not "
                   "printable)"},
                  {"MARSHD\\course.hnf of the course \"Marshd\" is damaged (line 38: holds a character that is not "
                   "printable)"},
                  {"MARSHD\\course.hnf of the course \"Marshd\" is damaged (empty)"},
                  {"MARSHD\\course.hnf of the course \"Marshd\" is damaged (a folder stands in its place)"}},
                 nullptr,
                 "MARSHD\\course.hnf"};
const Row kCourseArchive{"DATA/COURSES/MARSHE/SEDGEFEN.viv",
                         Reach::kRound,
                         {{"MARSHE\\SEDGEFEN.viv of the course \"Marshe\" is damaged (its entry course.fsh lies past its "
                           "end) and the course is left out."},
                          {"MARSHE\\SEDGEFEN.viv of the course \"Marshe\" is damaged (its directory cannot be read)"},
                          kSilent,  // the course's pictures: a texture drawn wrong
                          {"MARSHE\\SEDGEFEN.viv of the course \"Marshe\" is damaged (it is empty)"},
                          {"MARSHE\\SEDGEFEN.viv of the course \"Marshe\" is damaged (a folder stands in its place)"}},
                         nullptr,
                         "MARSHE\\SEDGEFEN.viv"};
const Row kHoleArchive{"DATA/COURSES/MARSHF/HOLE01.viv",
                       Reach::kRound,
                       {{"MARSHF\\HOLE01.viv of the course \"Marshf\" is damaged (its entry HOLE01.QZH lies past its end) "
                         "and the round cannot go on."},
                        {"MARSHF\\HOLE01.viv of the course \"Marshf\" is damaged (its directory cannot be read)"},
                        {"HOLE01.QZH in C:\\DATA\\COURSES\\MARSHF\\HOLE01.viv of the course \"Marshf\" is damaged (it "
                         "does not unpack)"},
                        {"MARSHF\\HOLE01.viv of the course \"Marshf\" is damaged (it is empty)"},
                        {"MARSHF\\HOLE01.viv of the course \"Marshf\" is damaged (a folder stands in its place)"}},
                       nullptr,
                       "MARSHF\\HOLE01."};

// Tee off on each course in turn: each refusal said, the main menu back, and the next course teed off. The last
// course's damage may be one no form of its file can tell: its round is then played.
bool TeeOffEachCourse(Person& person, const std::vector<const Row*>& rows) {
  if (!person.Until(AtMainMenu)) return false;
  for (const Row* row : rows) {
    const bool last = row == rows.back();
    const std::string course = fs::path(row->file).parent_path().filename().string();
    const TMainMenuADV* before = MenuNow();
    const size_t said = person.Count();
    if (!TeeOffFromMainMenu("Ada", [course] {
          CurrentGame()->courseName = course;
          CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
          CurrentGame()->mode = kModeStroke;
        }))
      return false;
    if (!person.Until([&] {
          return (AtMainMenu() && (MainMenuScreen != before || person.Count() > said)) ||
                 (last && AwaitingSwing() && CurrentTargetingHandler && CurrentTargetingHandler->drawn);
        }))
      return false;
  }
  return true;
}

}  // namespace

TEST(DamagedFiles, CourseFiles) {
  TheInstallation().AddCourses({"MARSHA", "MARSHB", "MARSHC", "MARSHD", "MARSHE", "MARSHF"});
  const std::vector<const Row*> rows = {&kDisk, &kCard, &kGallery, &kNotes, &kHoleArchive, &kCourseArchive};
  RunRows(rows, [&rows](Person& person) { return TeeOffEachCourse(person, rows); });
}

namespace {

// The players' files on the screens that list them.
const Row kGolfer{"Players/Ada Lark.amt",
                  Reach::kGolfers,
                  {{"A golfer file is damaged: C:\\Players\\Ada Lark.amt: it is cut short or not a golfer record"},
                   {"Players\\Ada Lark.amt: its name is out of range"},
                   {"Players\\Ada Lark.amt: its putts of round 1, hole 16 is out of range"},
                   {"Players\\Ada Lark.amt: it is cut short or not a golfer record"},
                   {"Players\\Ada Lark.amt: a folder stands in its place"}}};
const Row kSavedGame{"SAVEGAME/game0001.dat",
                     Reach::kSavedGames,
                     {{"A saved game is damaged: C:\\SAVEGAME\\game0001.dat: truncated"},
                      {"SAVEGAME\\game0001.dat: not a saved game"},
                      {"SAVEGAME\\game0001.dat: damaged (checksum)"},
                      {"SAVEGAME\\game0001.dat: shorter than its head"},
                      {"SAVEGAME\\game0001.dat: a folder stands in its place"}}};
const Row kSavedShot{"SHOT0001.DAT",
                     Reach::kHighlights,
                     {{"A saved shot is damaged: C:\\SHOT0001.DAT: truncated"},
                      {"C:\\SHOT0001.DAT: not a saved shot"},
                      {"C:\\SHOT0001.DAT: damaged (checksum)"},
                      {"C:\\SHOT0001.DAT: shorter than its head"},
                      {"C:\\SHOT0001.DAT: a folder stands in its place"}}};
const Row kCourseLogo{"DATA/COURSES/SEDGEFEN/Logo.fsh",
                      Reach::kCourses,
                      {{"Logo.fsh is damaged ("},
                       {"Logo.fsh is damaged ("},
                       kSilent,  // its pixels
                       {"Logo.fsh is damaged (it is empty)"},
                       {"Logo.fsh is damaged (a folder stands in its place)"}}};

}  // namespace

namespace {

// The card list, read at the 3D start-up beside the program: what of it reads is still looked through.
const Row kCards{"Cards.txt",
                 Reach::kStart,
                 {{"C:\\Cards.txt is damaged (it has no end line (card kind 0): it is cut short)"},
                  {"C:\\Cards.txt is damaged (line 1: holds a character that is not printable)"},
                  {"C:\\Cards.txt is damaged (line 2: holds a character that is not printable)"},
                  {"C:\\Cards.txt is damaged (it is empty)"},
                  {"C:\\Cards.txt is damaged (a folder stands in its place)"}},
                 "Cards.txt"};

}  // namespace

TEST(DamagedFiles, CardList) { RunRows({&kCards}); }
TEST(DamagedFiles, Golfers) { RunRows({&kGolfer}); }
TEST(DamagedFiles, SavedGames) { RunRows({&kSavedGame}); }
TEST(DamagedFiles, Highlights) { RunRows({&kSavedShot}); }
TEST(DamagedFiles, CoursesScreen) { RunRows({&kCourseLogo}); }

namespace {

// The dialogs' archive (their frame and buttons), read by the first dialog: the damaged sound's.
const Row kDialogArchive{"DATA/UI640/gamedlog.viv",
                         Reach::kStart,
                         {{"UI640\\gamedlog.viv is damaged (its entry bkdialog.fsh lies past its end)"},
                          {"UI640\\gamedlog.viv is damaged (its directory cannot be read) and what it holds is left out."},
                          kSilent,  // no dialog comes up to read it: the sound's damage is one no form of it can tell
                          {"UI640\\gamedlog.viv is damaged (it is empty)"},
                          {"UI640\\gamedlog.viv is damaged (a folder stands in its place)"}}};

}  // namespace

TEST(DamagedFiles, DialogArchive) { RunRows({&kSound, &kDialogArchive}); }

namespace {

// Files read by the round's dialogs: the course's theme (played by the hole overview) and the archives of the
// scorecard and of the Change View and Rotate View dialogs.
const Row kTheme{"DATA/COURSES/SEDGEFEN/theme.pat",
                 Reach::kRound,
                 {{"SEDGEFEN\\theme.pat is damaged (its patch does not hold together) and it is not heard."},
                  {"SEDGEFEN\\theme.pat is damaged (it is not a sound patch)"},
                  kSilent,  // the samples: a bar of noise in the tune
                  {"SEDGEFEN\\theme.pat is damaged (it is empty)"},
                  {"SEDGEFEN\\theme.pat is damaged (a folder stands in its place)"}}};
const Row kScoreArchive{"DATA/UI640/scoredlg.viv",
                        Reach::kRound,
                        {{"UI640\\scoredlg.viv is damaged (its entry bkdialog.fsh lies past its end)"},
                         {"UI640\\scoredlg.viv is damaged (its directory cannot be read) and what it holds is left out."},
                         kSilent,  // a picture's pixels (the card's)
                         {"UI640\\scoredlg.viv is damaged (it is empty)"},
                         {"UI640\\scoredlg.viv is damaged (a folder stands in its place)"}}};
const Row kCameraArchive{"DATA/UI640/campos.viv",
                         Reach::kRound,
                         {{"UI640\\campos.viv is damaged (its entry bkdialog.fsh lies past its end)"},
                          {"UI640\\campos.viv is damaged (its directory cannot be read) and what it holds is left out."},
                          kSilent,  // a picture's pixels (an arrow's)
                          {"UI640\\campos.viv is damaged (it is empty)"},
                          {"UI640\\campos.viv is damaged (a folder stands in its place)"}}};
const Row kRotateArchive{"DATA/UI640/rotatevw.viv",
                         Reach::kRound,
                         {{"UI640\\rotatevw.viv is damaged (its entry bkdialog.fsh lies past its end)"},
                          {"UI640\\rotatevw.viv is damaged (its directory cannot be read)"},
                          kSilent,  // a picture's pixels (an arrow's)
                          {"UI640\\rotatevw.viv is damaged (it is empty)"},
                          {"UI640\\rotatevw.viv is damaged (a folder stands in its place)"}}};

// The person opens the settings bar with its toggle and clicks its button `id`; false when the bar has none. The
// clicks are queued for the program's loop as the window queues them: the dialog a button opens runs there.
bool ClickSettingsButton(int id) {
  const auto click = [](int which) {
    const LPARAM at = ReadOnProgramThread(
        [which] {
          TSettingsUI* bar = SettingsBar();
          const MA_EventHandler* b = !bar ? nullptr
                                     : which == kSettingsToggle ? static_cast<MA_EventHandler*>(bar->toggle)
                                                                : bar->Button(which);
          return b && b->right > b->left ? MAKELPARAM((b->left + b->right) / 2, (b->top + b->bottom) / 2) : LPARAM{0};
        },
        LPARAM{0});
    if (!at) return false;
    PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, at);
    PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
    return true;
  };
  const auto open = [] { return ReadOnProgramThread([] { return SettingsBar() && SettingsBar()->Open(); }, false); };
  // A click that came while the round took no input (a dialog just gone) is made again, as a person would.
  for (int tries = 0; !open(); ++tries) {
      if (tries == 10 || !click(kSettingsToggle)) {
      ADD_FAILURE() << "the settings bar did not open";
      return false;
    }
    WaitUntil(open, 3000);
  }
  return click(id);
}

template <typename Dialog>
bool DialogUp() {
  return ReadOnProgramThread([] { return CurrentScreen && dynamic_cast<Dialog*>(CurrentScreen) != nullptr; }, false);
}

// The settings bar's button `id` opens its dialog of the kind `Dialog`; the person closes it, and the hole is back
// waiting for the swing.
template <typename Dialog>
bool OpenAndClose(Person& person, int id) {
  if (!ClickSettingsButton(id)) {
    ADD_FAILURE() << "no settings button " << id;
    return false;
  }
  if (!WaitUntil(DialogUp<Dialog>, 30000)) {
    ADD_FAILURE() << "no dialog from the settings button " << id;
    return false;
  }
  // (Asked on the program's thread, where no dialog is up: a damaged file it read is told once it has gone.)
  return person.Until([] {
    return AwaitingSwing() && CurrentTargetingHandler && CurrentTargetingHandler->drawn && !NotedFilesWaiting();
  });
}

// Tee off, then open the dialog of the kind `Dialog` with the settings bar's button `id` and close it.
template <typename Dialog, int id>
bool TeeOffAndOpen(Person& person) {
  if (!Go(Reach::kRound, Then::kGoesOn, person) || !AskAwaitingSwing()) {
    ADD_FAILURE() << "the hole did not come up";
    return false;
  }
  return OpenAndClose<Dialog>(person, id);
}

}  // namespace

TEST(DamagedFiles, HoleOverview) { RunRows({&kTheme}, TeeOffAndOpen<COverviewDlg, kSettingsOverview>); }
// The card's frame may be what is damaged: any dialog, the card or what names the file, is waited for.
TEST(DamagedFiles, ScorecardArchive) { RunRows({&kScoreArchive}, TeeOffAndOpen<CDialogADV, kSettingsScorecard>); }
TEST(DamagedFiles, CameraArchive) {
  RunRows({&kCameraArchive}, TeeOffAndOpen<CCameraPositionDlg, kSettingsChangeView>);
}
TEST(DamagedFiles, RotateViewArchive) {
  RunRows({&kRotateArchive}, TeeOffAndOpen<CChangeViewDialog, kSettingsRotateView>);
}

namespace {

// The draw's tip: its movie and the text shown under it, with tips offered every time ("/VEZEVADOZ").
const Row kTipMovie{"DATA/ZARVOTIP/ttip08.mad",
                    Reach::kRound,
                    {{"ZARVOTIP\\ttip08.mad is damaged (chunk 14 is cut short) and is not played to its end."},
                     {"ZARVOTIP\\ttip08.mad is damaged (chunk 1 is 2448739118 bytes, more than a movie's chunk can be) "
                      "and is not shown."},
                     kSilent,  // a picture's coded blocks: a frame drawn wrong
                     {"ZARVOTIP\\ttip08.mad is damaged (it holds no picture) and is not shown."},
                     // Not taken for a missing movie, whose disc would be asked for again and again.
                     {"ZARVOTIP\\ttip08.mad is damaged (a folder stands in its place)"}},
                    nullptr,
                    nullptr,
                    false,
                    "/VEZEVADOZ"};
const Row kTipText{"DATA/ZARVOTIP/ttip08.dat",
                   Reach::kRound,
                   {kSilent,  // plain text: its first lines are shown
                    kSilent,  // plain text: a line of odd characters
                    kSilent,
                    {"The tip's text C:\\DATA\\ZARVOTIP\\ttip08.dat is damaged (it is empty) and its words are not shown."},
                    {"ZARVOTIP\\ttip08.dat is damaged (a folder stands in its place)"}},
                   nullptr,
                   nullptr,
                   false,
                   "/VEZEVADOZ"};

// The person shapes the drive by hand (Shift and Left at the tee), which offers the draw's tip, and plays it with the tips
// button; the hole is back waiting for the swing once it has played.
bool TeeOffAndPlayTheDrawTip(Person& person) {
  if (!Go(Reach::kRound, Then::kGoesOn, person) || !AskAwaitingSwing()) {
    ADD_FAILURE() << "the hole did not come up";
    return false;
  }
  const auto offered = [] { return ReadOnProgramThread([] { return Tips().button && !Tips().inactive; }, false); };
  // A key that came while the round took no input is pressed again, as a person would.
  for (int tries = 0; !offered(); ++tries) {
    if (tries == 10) {
      ADD_FAILURE() << "no tip was offered";
      return false;
    }
    // Shift is held until the round has taken the key: it reads Shift as it stands then.
    keybd_event(VK_SHIFT, 0x2A, 0, 0);
    Key(VK_LEFT, 0x4B);
    WaitUntil(offered, 3000);
    keybd_event(VK_SHIFT, 0x2A, KEYEVENTF_KEYUP, 0);
  }
  const LPARAM at = ReadOnProgramThread(
      [] {
        const MA_EventHandler* b = Tips().button;
        return MAKELPARAM((b->left + b->right) / 2, (b->top + b->bottom) / 2);
      },
      LPARAM{0});
  PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
  return person.Until([] {
    return !Tips().lastMovie.empty() && !Tips().playing && AwaitingSwing() && CurrentTargetingHandler &&
           CurrentTargetingHandler->drawn && !NotedFilesWaiting();
  });
}

}  // namespace

TEST(DamagedFiles, TipMovie) { RunRows({&kTipMovie}, TeeOffAndPlayTheDrawTip); }
TEST(DamagedFiles, TipText) { RunRows({&kTipText}, TeeOffAndPlayTheDrawTip); }

namespace {

// The hole's overview file: only whether it is there is asked (it opens the Hole Overview, whose area shows the
// hole from above); its bytes are never read, so no damage to them is told or does harm.
const Row kOverviewFile{"DATA/COURSES/SEDGEFEN/hole01.uv", Reach::kRound, {kSilent, kSilent, kSilent, kSilent, kSilent}};

// A folder in the file's place is no overview file: the Overview button opens nothing, as for a hole without one.
// The scorecard opened after it comes up, which it could not with an overview up in front of the bar.
bool TeeOffAndFindNoOverview(Person& person) {
  if (!Go(Reach::kRound, Then::kGoesOn, person) || !AskAwaitingSwing()) {
    ADD_FAILURE() << "the hole did not come up";
    return false;
  }
  if (!ClickSettingsButton(kSettingsOverview)) return false;
  EXPECT_TRUE(OpenAndClose<CScoreCardDlg>(person, kSettingsScorecard));
  return !DialogUp<COverviewDlg>();
}

}  // namespace

TEST(DamagedFiles, HoleOverviewFile) {
  for (const enum Damage damage : {kCut, kHead, kMiddle, kEmpty}) {
    SCOPED_TRACE(kDamageNames[damage]);
    RunStart({&kOverviewFile}, damage, TeeOffAndOpen<COverviewDlg, kSettingsOverview>);
  }
  RunStart({&kOverviewFile}, kFolder, TeeOffAndFindNoOverview);
}

namespace {

// The announcer's introduction of the first hole, said as a practice round of it comes up: every variant of the line
// damaged alike, so that whichever is picked is read damaged.
const Row kHoleIntroduction{"DATA/COURSES/SEDGEFEN/SOUNDS/teeh011.pat",
                            Reach::kRound,
                            {{"teeh01?.pat is damaged (its patch does not hold together) and it is not heard."},
                             {"teeh01?.pat is damaged (it is not a sound patch)"},
                             kSilent,  // the samples: a line of noise
                             {"teeh01?.pat is damaged (it is empty)"},
                             {"teeh01?.pat is damaged (a folder stands in its place)"}},
                            nullptr,
                            "teeh01",
                            false,
                            nullptr,
                            nullptr,
                            0,
                            {"DATA/COURSES/SEDGEFEN/SOUNDS/teeh012.pat", "DATA/COURSES/SEDGEFEN/SOUNDS/teeh013.pat"}};

// A game of `mode` made as the Game Modes screen makes it, on the menu's course, set up by `setUp` (false: no game);
// Ada, a person's golfer, in the first slot, and Tee off clicked.
bool TeeOffInMode(int mode, const std::function<bool(TGame*)>& setUp = {}) {
  return ReadOnProgramThread(
      [mode, setUp] {
        const std::string course = CurrentGame()->courseName;
        if (Svc().game->CreateGame(mode) != 1 || !CurrentGame()) return false;
        TGame* g = CurrentGame();
        g->SetCurrentCourseByName(course.c_str());
        if (setUp && !setUp(g)) return false;
        TPlayer* p = g->players->GetPlayer(0);
        p->flags |= kGolferTakesPart | kGolferFlag5;
        std::snprintf(p->name, sizeof p->name, "%s", "Ada");
        ClickTeeOff();
        return true;
      },
      false);
}

bool HoleIntroductionQueued() {
  SoundModule& s = Sound();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  return std::any_of(s.queued.begin(), s.queued.end(),
                     [](const std::string& clip) { return Lower(clip).find("teeh01") != std::string::npos; });
}

// The person chooses a practice round (in practice the announcer introduces each hole as it comes up, and says
// nothing else) and tees off; the hole is up, its introduction said, and what was told of it read.
bool PracticeTheFirstHole(Person& person) {
  if (!person.Until(AtMainMenu) || !TeeOffInMode(kModePractice)) return false;
  return person.Until([] {
    return AwaitingSwing() && CurrentTargetingHandler && CurrentTargetingHandler->drawn && HoleIntroductionQueued() &&
           !NotedFilesWaiting();
  });
}

}  // namespace

TEST(DamagedFiles, HoleIntroduction) {
  gWithCommentary = true;
  RunRows({&kHoleIntroduction}, PracticeTheFirstHole);
  gWithCommentary = false;
}

namespace {

// The winner's movie, played when a person's golfer wins a tournament alone. The installation has none: each case
// places one (the intro's bytes) and damages it.
const Row kWinnerMovie{"DATA/VIDEO/winner.mad",
                       Reach::kRound,
                       {{"VIDEO\\winner.mad is damaged (chunk 31 is cut short) and is not played to its end."},
                        {"VIDEO\\winner.mad is damaged (chunk 1 is 2448739118 bytes, more than a movie's chunk can be) "
                         "and is not shown."},
                        {"VIDEO\\winner.mad is damaged (chunk 32 is 2313995046 bytes"},
                        {"VIDEO\\winner.mad is damaged (it holds no picture) and is not shown."},
                        {"VIDEO\\winner.mad is damaged (a folder stands in its place)"}}};

struct Standings {
  bool answered = false, menu = false;
  int stage = -1;  // the standings' page kind up, -1 none
};

Standings LookAtStandings() {
  auto s = std::make_shared<Standings>();
  s->answered = OnProgramThread(
      [s] {
        s->menu = MainMenuScreen && CurrentScreen == MainMenuScreen;
        if (auto* d = dynamic_cast<CTourneyDlg*>(CurrentScreen)) s->stage = d->stage;
      },
      2000);
  return *s;
}

// Ada, a person's golfer (played by the computer for the test), plays a tournament of one round of the first hole;
// the field's scores are set above the stroke limit while the opening standings show, so that she wins it alone
// however badly her computer player plays the hole (it can take her to the limit). Each standings page
// and each hole's card is closed as it comes; after the final results the winner's movie plays and the main menu is
// back, what was told of the movie read.
bool WinATournament(Person& person) {
  if (!person.Until(AtMainMenu)) return false;
  const bool teedOff = TeeOffInMode(kModeTournament, [](TGame* g) {
    g->state.firstHole = 0;
    g->state.holeCount = 1;
    g->state.lead = 1;  // rounds
    return g->players->SetComputer(0, true) == kRecordOk;
  });
  if (!teedOff || !WaitUntil([] { return !LookAtStandings().menu; }, 60000)) return false;
  bool fieldSet = false, finalShown = false;
  int cards = ScoreCardPagesShown();
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(12);
  while (!finalShown) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "the tournament did not reach its final results";
      return false;
    }
    const Standings s = LookAtStandings();
    if (s.answered && s.stage >= 0) {
      if (!fieldSet)
        fieldSet = OnProgramThread([] {
          auto* t = dynamic_cast<TTournamentGame*>(CurrentGame());
          if (!t) return;
          for (auto& rounds : t->fieldScores)
            for (auto& holes : rounds) holes[0] = 12;
        });
      finalShown = s.stage == 2;
      Key(VK_ESCAPE, 0x01);
      WaitUntil([] { return LookAtStandings().stage < 0; }, 30000);
    } else if (s.answered && s.menu) {
      ADD_FAILURE() << "the main menu came back before the final results";
      return false;
    }
    if (ScoreCardPagesShown() != cards || !s.answered) {
      cards = ScoreCardPagesShown();
      Key(VK_RETURN, 0x1C);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return person.Until(AtMainMenu, 300000);
}

}  // namespace

// A case a start: each is a tournament played to its end.
class WinnerMovie : public ::testing::TestWithParam<enum Damage> {};

TEST_P(WinnerMovie, IsNamedAfterTheFinalResults) {
  const fs::path root = TheInstallation().Root();
  fs::create_directories(root / "DATA" / "VIDEO");
  fs::copy_file(root / "DATA" / "MOVIES" / "intro.mad", root / "DATA" / "VIDEO" / "winner.mad");
  RunStart({&kWinnerMovie}, GetParam(), WinATournament);
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, WinnerMovie, ::testing::Values(kCut, kHead, kMiddle, kEmpty, kFolder),
                         [](const auto& info) {
                           std::string name = kDamageNames[info.param];
                           std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return name;
                         });

namespace {

// The golfer's other movies, opened with the swing as the round starts: the putt, the follow of the ball, the
// address seen from each side; and the golfer's picture on the hole panel. A middle damage is found when its frame is
// drawn: `middleIfDrawn` for the address seen at the tee, whose waggle comes after the stance's still seconds.
Row GolferMovie(const char* file, const char* cut, const char* head, const char* middle,
                const char* middleIfDrawn = nullptr) {
  const std::string name = fs::path(file).filename().string();
  static std::deque<std::string> texts;  // the rows' texts live as long as the rows
  const auto text = [&name](const char* why) -> const char* {
    if (!why) return "";
    texts.push_back(name + " is damaged (" + why + ")");
    return texts.back().c_str();
  };
  return Row{file,
             Reach::kRound,
             {{text(cut)},
              {text(head)},
              middleIfDrawn ? Told{text(middleIfDrawn), Then::kGoesOn, true} : Told{text(middle)},
              {text("it is empty")},
              {text("a folder stands in its place")}}};
}
const Row kGolferMovies[] = {
    GolferMovie("DATA/GOLFER/g01putt.fsh", "its directory does not fit the file", "its directory does not fit the file",
                nullptr),
    GolferMovie("DATA/GOLFER/g01follow.fsh", "its directory does not fit the file",
                "its directory does not fit the file", nullptr),
    GolferMovie("DATA/GOLFER/g01s0f.fsh", "its directory does not fit the file", "its directory does not fit the file",
                nullptr, "shape of an invalid type"),
    GolferMovie("DATA/GOLFER/g01s1p.fsh", "its directory does not fit the file", "its directory does not fit the file",
                nullptr),
    GolferMovie("DATA/GOLFER/g01s2f.fsh", "its directory does not fit the file", "its directory does not fit the file",
                nullptr),
    GolferMovie("DATA/GOLFER/g01s3p.fsh", "its directory does not fit the file", "its directory does not fit the file",
                nullptr),
};
const Row kGolferPicture{"DATA/PICS/sbea.fsh",
                         Reach::kRound,
                         {{"C:\\DATA\\PICS\\sbea.fsh is damaged (size field larger than the file) and it is not shown."},
                          {"PICS\\sbea.fsh is damaged (size field larger than the file)"},
                          kSilent,  // its pixels
                          {"PICS\\sbea.fsh is damaged (it is empty)"},
                          {"PICS\\sbea.fsh is damaged (a folder stands in its place)"}}};

// The shot clock's digits (the size of the game's screen picks one of three; the headless screen's is this one).
const Row kClockFont{"DATA/FONTS/digi28.ffn",
                     Reach::kRound,
                     {{"C:\\DATA\\FONTS\\digi28.ffn is damaged (glyph image pixels run past the end) and its text is not "
                       "shown."},
                      {"FONTS\\digi28.ffn is damaged (no font signature)"},
                      kSilent,  // the glyphs' pixels
                      {"FONTS\\digi28.ffn is damaged (it is empty)"},
                      {"FONTS\\digi28.ffn is damaged (a folder stands in its place)"}}};

// A stroke round with the shot clock on: the clock comes up with the hole.
bool TeeOffWithTheShotClock(Person& person) {
  if (!person.Until(AtMainMenu)) return false;
  return TeeOffAStrokeRound(person, [](TGame* g) { g->SetShotClock(true); });
}

}  // namespace

TEST(DamagedFiles, GolferMovies) {
  std::vector<const Row*> rows = {&kGolferPicture};
  for (const Row& row : kGolferMovies) rows.push_back(&row);
  RunRows(rows, [](Person& p) { bool ok = Go(Reach::kRound, Then::kGoesOn, p); usleep(6000000); return ok; });
}
TEST(DamagedFiles, ShotClockFont) { RunRows({&kClockFont}, TeeOffWithTheShotClock); }

namespace {

// The practice facility's own files: its screen's background, then, a facility picked, the ball cart's movie.
const Row kRangeBackground{"DATA/COURSES/RANGE/bgpract.dct",
                           Reach::kRound,
                           {{"C:\\DATA\\COURSES\\RANGE\\bgpract.dct is damaged (it is cut short) and it is not shown."},
                            {"RANGE\\bgpract.dct is damaged (no picture signature)"},
                            {"RANGE\\bgpract.dct is damaged (its coded data cannot be read)"},
                            {"RANGE\\bgpract.dct is damaged (it is empty)"},
                            {"RANGE\\bgpract.dct is damaged (a folder stands in its place)"}}};
const Row kBallCart{"DATA/COURSES/RANGE/rbalcart.fsh",
                    Reach::kRound,
                    {{"RANGE\\rbalcart.fsh is damaged (size field larger than the file) and it is not shown."},
                     {"RANGE\\rbalcart.fsh is damaged (size field larger than the file)"},
                     kSilent,  // a frame's pixels
                     {"rbalcart.fsh is damaged (it is empty)"},
                     {"rbalcart.fsh is damaged (a folder stands in its place)"}}};

// The person picks the driving range's game, Tee off opens the facility's screen, and the facility `caption` of it
// is clicked.
bool PickAFacility(Person& person, const char* caption) {
  if (!person.Until(AtMainMenu)) return false;
  if (!TeeOffFromMainMenu("Ada", [] { CurrentGame()->mode = kModeDrivingRange; })) return false;
  if (!person.Until([] { return DrivingRangeScreen && CurrentScreen == DrivingRangeScreen && !NotedFilesWaiting(); }))
    return false;
  return ClickCaption(caption);
}

// The practice at the range: it is up and waits for the swing.
bool PracticeAtTheRange(Person& person) {
  return PickAFacility(person, "Driving Range") &&
         person.Until([] { return AwaitingSwing() && !NotedFilesWaiting(); });
}

// The facility's own archives, read as its practice starts: its tee is up and waits for the swing, or (an archive
// refused) the main menu is back with the refusal said. Never a practice on a hole of another course.
std::function<bool(Person&)> PracticeOrBack(const char* caption) {
  return [caption](Person& person) {
    if (!person.Until(AtMainMenu)) return false;
    const TMainMenuADV* before = MenuNow();
    const size_t said = person.Count();
    if (!PickAFacility(person, caption)) return false;
    std::string practisedOn;
    const bool ended = person.Until([&] {
      if (AwaitingSwing() && !NotedFilesWaiting()) {
        practisedOn = CurrentCourse().record.folder;
        return true;
      }
      return AtMainMenu() && (MainMenuScreen != before || person.Count() > said);
    });
    const bool elsewhere = !practisedOn.empty() && practisedOn != "RANGE";
    EXPECT_FALSE(elsewhere) << caption << " practised on " << practisedOn;
    return ended && !elsewhere;
  };
}

// The range's course archive (its pictures): the loader of every course's.
const Row kRangeArchive{
    "DATA/COURSES/RANGE/RANGE.viv",
    Reach::kRound,
    {{"RANGE\\RANGE.viv of the course \"Driving range\" is damaged (its entry course.fsh lies past its end) and the "
      "course is left out."},
     {"RANGE\\RANGE.viv of the course \"Driving range\" is damaged (its directory cannot be read)"},
     kSilent,  // the range's pictures: a texture drawn wrong
     {"RANGE\\RANGE.viv of the course \"Driving range\" is damaged (it is empty)"},
     {"RANGE\\RANGE.viv of the course \"Driving range\" is damaged (a folder stands in its place)"}},
    nullptr,
    "RANGE\\RANGE.viv"};
// The range's course files beside its archive, read by the loader of every course's.
const Row kRangeDisk{
    "DATA/COURSES/RANGE/DISK.DAT",
    Reach::kRound,
    {{"RANGE\\DISK.DAT of the course \"Driving range\" is damaged (line 2: not ended by a line break) and the course "
      "is left out."},
     {"RANGE\\DISK.DAT of the course \"Driving range\" is damaged (line 1: not ended by a line break)"},
     {"RANGE\\DISK.DAT of the course \"Driving range\" is damaged (line 2: not ended by a line break)"},
     {"RANGE\\DISK.DAT of the course \"Driving range\" is damaged (empty)"},
     {"RANGE\\DISK.DAT of the course \"Driving range\" is damaged (a folder stands in its place)"}},
    nullptr,
    "RANGE\\DISK.DAT"};
const Row kRangeNotes{
    "DATA/COURSES/RANGE/course.hnf",
    Reach::kRound,
    {{"RANGE\\course.hnf of the course \"Driving range\" is damaged (line 36: not ended by a line break) and the "
      "course is left out."},
     {"RANGE\\course.hnf of the course \"Driving range\" is damaged (line 1: holds a character that is not printable)"},
     {"RANGE\\course.hnf of the course \"Driving range\" is damaged (line 36: holds a character that is not "
      "printable)"},
     {"RANGE\\course.hnf of the course \"Driving range\" is damaged (empty)"},
     {"RANGE\\course.hnf of the course \"Driving range\" is damaged (a folder stands in its place)"}},
    nullptr,
    "RANGE\\course.hnf"};
// The hole archive of facility `hole` - 1 (the range, the chipping green, the putting green).
Row FacilityHole(int hole) {
  static std::deque<std::string> texts;  // the rows' texts live as long as the rows
  char name[16];
  std::snprintf(name, sizeof name, "HOLE%02d", hole);
  const std::string archive = std::string("RANGE\\") + name + ".viv of the course \"Driving range\" is damaged (";
  const auto text = [](std::string t) { return texts.emplace_back(std::move(t)).c_str(); };
  return Row{text(std::string("DATA/COURSES/RANGE/") + name + ".viv"),
             Reach::kRound,
             {{text(archive + "its entry " + name + ".QZH lies past its end) and the round cannot go on.")},
              {text(archive + "its directory cannot be read)")},
              {text(std::string(name) + ".QZH in C:\\DATA\\COURSES\\" + archive + "it does not unpack)")},
              {text(archive + "it is empty)")},
              {text(archive + "a folder stands in its place)")}},
             nullptr,
             text(std::string("RANGE\\") + name + ".")};
}
const Row kFacilityHoles[] = {FacilityHole(1), FacilityHole(2), FacilityHole(3)};

}  // namespace

TEST(DamagedFiles, DrivingRange) { RunRows({&kRangeBackground, &kBallCart}, PracticeAtTheRange); }
TEST(DamagedFiles, RangeCourseFiles) {
  for (const Row* row : {&kRangeDisk, &kRangeNotes, &kRangeArchive}) RunRows({row}, PracticeOrBack("Driving Range"));
}
TEST(DamagedFiles, RangeHoleArchives) {
  const char* facilities[] = {"Driving Range", "Chipping Green", "Putting Green"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(facilities[i]);
    RunRows({&kFacilityHoles[i]}, PracticeOrBack(facilities[i]));
  }
}

namespace {

// The phone book, read as the modem screen opens (the modem stand-in gives the machine one line).
const Row kPhoneBook{"DATA/PHONE.LST",
                     Reach::kStart,
                     {{"The phone book C:\\DATA\\PHONE.LST is damaged (it is cut short"},
                      {"The phone book C:\\DATA\\PHONE.LST is damaged (it is not a phone list) and its numbers are not "
                       "listed."},
                      kSilent,  // names and numbers: text of another kind
                      {"PHONE.LST is damaged (it is empty) and its numbers are not listed."},
                      {"PHONE.LST is damaged (a folder stands in its place) and its numbers are not listed."}}};

// The person opens network play from the main menu and picks the modem: the modem screen is up.
bool OpenTheModemScreen(Person& person) {
  if (!person.Until(AtMainMenu)) return false;
  if (!ClickMenuPicture("Compete over modem, LAN, or Internet")) return false;
  if (!person.Until([] { return NetConnectionScreen && CurrentScreen == NetConnectionScreen; })) return false;
  if (!ClickCaption("Modem")) return false;
  return person.Until([] { return ModemScreen && CurrentScreen == ModemScreen && !NotedFilesWaiting(); });
}

}  // namespace

TEST(DamagedFiles, PhoneBook) { RunRows({&kPhoneBook}, OpenTheModemScreen); }
