// The `teebox` program run headless from end to end: with a small installation it opens its window, shows
// frames until the host closes the window, and ends with 0 and its log; without data it says what is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/demo_installation.h"
#include "winapi/testing.h"
#include "windows.h"
#include "support/tempfolder.h"

#ifdef TEEBOX_PROGRAM

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = TempFolderPattern("teebox_program");
    root_ = mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Install() { Install(root_); }
  static void Install(const std::string& root) {
    for (const char* f : {"MENUS", "FONTS", "UI", "UI640", "UI800", "COURSES/SEDGEFEN"})
      std::filesystem::create_directories(root + "/DATA/" + f);
    std::ofstream(root + "/DATA/COURSES/SEDGEFEN/COURSE.DAT") << "COURSE 1\nfolder SEDGEFEN\ntitle Sedgefen\n";
  }

  // Starts the program with the arguments in a child; `frames` shown frames close its window (0: none do).
  // `heldBackMs`: every thread the program makes waits that long before it runs (0: none). A `tag` gives the start
  // output files and a registry file of its own ("stderr<tag>.txt", "registry<tag>.txt").
  pid_t Start(const std::vector<std::string>& arguments, int frames) { return Start(root_, arguments, frames, 0); }
  static pid_t Start(const std::string& root, const std::vector<std::string>& arguments, int frames, int heldBackMs,
                     const std::string& tag = "") {
    // Made before the fork: the child of a process with threads allocates nothing before it runs the program.
    const std::string err = root + "/stderr" + tag + ".txt", out = root + "/stdout" + tag + ".txt",
                      registry = root + "/registry" + tag + ".txt";
    const std::string closeAfter = std::to_string(frames), heldBack = std::to_string(heldBackMs);
    std::vector<char*> argv{const_cast<char*>(TEEBOX_PROGRAM)};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      freopen(err.c_str(), "w", stderr);
      freopen(out.c_str(), "w", stdout);
      setenv("WINAPI_HOST", "headless", 1);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("WINAPI_DRIVE_C", root.c_str(), 1);
      setenv("WINAPI_MODULE_FILE", "C:\\teebox.exe", 1);
      setenv("WINAPI_REGISTRY", registry.c_str(), 1);
      if (frames > 0) setenv("WINAPI_CLOSE_AFTER_FRAMES", closeAfter.c_str(), 1);
      if (heldBackMs > 0) setenv("WINAPI_THREAD_START_DELAY_MS", heldBack.c_str(), 1);
      chdir(root.c_str());
      execv(TEEBOX_PROGRAM, argv.data());
      _exit(127);
    }
    return child;
  }
  // Runs the program with the arguments; returns its exit status (-1 when it did not end normally).
  int Run(const std::vector<std::string>& arguments, int frames = 30) {
    const pid_t child = Start(arguments, frames);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) { return Read(root_, name); }
  static std::string Read(const std::string& root, const std::string& name) {
    std::ifstream in(root + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
};

TEST_F(ProgramTest, RunsHeadlessUntilTheWindowIsClosed) {
  Install();
  ASSERT_EQ(Run({"/NOINTRO", "/bogus"}), 0) << Read("stderr.txt");
  // Nothing is left for the leak check to excuse: SDL's storage of the thread that opened the sound device went
  // with that thread (an excused leak costs every start a look-up of the program's symbols).
  EXPECT_EQ(Read("stderr.txt").find("Suppressions used"), std::string::npos) << Read("stderr.txt");
  const std::string log = Read("ZQLog.Log");
  EXPECT_NE(log.find("Game started"), std::string::npos);
  // After the start the providers are listed: the layers that exist install theirs, the rest are null.
  EXPECT_NE(log.find("Service game: golf:"), std::string::npos) << log;
  EXPECT_NE(log.find("Service course catalogue: course catalogue:"), std::string::npos) << log;
  EXPECT_NE(log.find("Service preferences: course preferences:"), std::string::npos) << log;
  EXPECT_NE(log.find("Service scene: 3D scene:"), std::string::npos) << log;
  EXPECT_LT(log.find("Game started"), log.find("Service game: golf:"));
  EXPECT_NE(log.find("Game ended"), std::string::npos);
  const std::string registry = Read("registry.txt");
  // The start got through: the fail-safe flag is back to 0.
  EXPECT_NE(registry.find("\"Launching (Fail-safe)\"=dword:00000000"), std::string::npos) << registry;
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/Players"));
}

// The render back-end choice at start-up: the card list beside the program, the card-detection module, the render
// module VORTEL_DRIVERNAME names and the command line; each start ends in software for its own reason.
TEST_F(ProgramTest, EachBackEndChoiceEndsInSoftwareForItsOwnReason) {
  const struct {
    bool cardList;
    std::vector<std::string> arguments;
    const char* driver;
    const char* logged;
  } cases[] = {
      {true, {"/NOINTRO", "/SWRENDER"}, "recordmodule", "Render back end: software (asked for)"},
      {false, {"/NOINTRO"}, "recordmodule", "Render back end: software (no 3D card)"},
      // The recording module lists no texture formats: Direct3D cannot serve the game.
      {true, {"/NOINTRO", "/D3D"}, "recordmodule", "Render back end: software (Direct3D cannot serve the game)"},
      {true, {"/NOINTRO", "/D3D"}, "nosuchmodule", "Render back end: software (the module did not open)"},
  };
  Install();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    for (const char* f : {"Cards.txt", "ZQLog.Log", "registry.txt"}) std::filesystem::remove(root_ + "/" + f);
    if (c.cardList) std::filesystem::copy_file(TEEBOX_CARDS, root_ + "/Cards.txt");
    setenv("VORTEL_DRIVERNAME", c.driver, 1);
    const int status = Run(c.arguments);
    unsetenv("VORTEL_DRIVERNAME");
    ASSERT_EQ(status, 0) << Read("stderr.txt");
    const std::string log = Read("ZQLog.Log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("Render back end: hardware"), std::string::npos) << log;
    const std::string registry = Read("registry.txt");
    EXPECT_NE(registry.find("\"3D Enable Flag\"=dword:00000000"), std::string::npos) << registry;
  }
}

// With our card list beside the program the card-detection module finds the software Direct3D device and drvd3d
// takes the display on the program's own main window: the hardware back end comes up without an abort. (The start
// is ended from here once the log says which back end came up.)
TEST_F(ProgramTest, WithTheCardListBesideItTheHardwareBackEndComesUp) {
  Install();
  std::filesystem::copy_file(TEEBOX_CARDS, root_ + "/Cards.txt");
  unsetenv("VORTEL_DRIVERNAME");
  const pid_t child = Start({"/NOINTRO"}, 0);
  // Polls the log; the limit only keeps a broken start from hanging the test.
  bool logged = false, ended = false;
  int status = 0;
  for (int waited = 0; waited < 60000 && !logged && !ended; waited += 20) {
    logged = Read("ZQLog.Log").find("Render back end:") != std::string::npos;
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!logged && !ended) usleep(20000);
  }
  // Let a start that is going to fail on the display mode get there.
  for (int waited = 0; logged && !ended && waited < 1000; waited += 20) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(20000);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_FALSE(ended) << "the program ended on its own: " << Read("stderr.txt") << Read("stdout.txt");
  const std::string log = Read("ZQLog.Log");
  EXPECT_NE(log.find("Render back end: hardware"), std::string::npos) << log;
  const std::string said = Read("stderr.txt") + Read("stdout.txt");
  EXPECT_EQ(said.find("D3D_setdisplay - error"), std::string::npos) << said;
}

// The window closed at its first frame, while the render module is still starting: the exit handlers that
// release the module's Direct3D objects run after the statics are destroyed, and the program still ends well.
TEST_F(ProgramTest, AWindowClosedWhileTheRenderModuleStartsEndsWell) {
  Install();
  std::filesystem::copy_file(TEEBOX_CARDS, root_ + "/Cards.txt");
  unsetenv("VORTEL_DRIVERNAME");
  ASSERT_EQ(Run({"/NOINTRO", "/D3D"}, 1), 0) << Read("stderr.txt");
  const std::string said = Read("stderr.txt");
  EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
  // It does not end without a word: closed before the game took closes over, the library's forced exit says so in
  // the output and in the game's log; closed later, the game ends its own way.
  const std::string log = Read("ZQLog.Log");
  if (log.find("Game started") == std::string::npos) {
    EXPECT_NE(log.find("System task forcing exit."), std::string::npos) << log;
    EXPECT_NE(Read("stdout.txt").find("System task forcing exit."), std::string::npos) << Read("stdout.txt");
  } else {
    EXPECT_NE(log.find("Game ended"), std::string::npos) << log;
  }
  // Either way the copy has ended: the next start is no second copy.
  ASSERT_EQ(Run({"/NOINTRO"}, 12), 0) << Read("stderr.txt");
  EXPECT_EQ(Read("stderr.txt").find("Only one"), std::string::npos) << Read("stderr.txt");
  EXPECT_NE(Read("ZQLog.Log").find("Game started"), std::string::npos) << Read("ZQLog.Log");
}

// The demo installation as a player has it, card list and all: the 3D setting stored off keeps the game in
// software, and once the player turns it on (the options dialog stores it) the next start opens drvd3d.
TEST_F(ProgramTest, TheDemoInstallationStartsOnTheBackEndTheStored3DSettingChooses) {
  mkdemo::DemoOptions options;
  options.holes = 1;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root_, options, error, true)) << error;
  ASSERT_TRUE(std::filesystem::exists(root_ + "/Cards.txt"));
  unsetenv("VORTEL_DRIVERNAME");
  // No resolution stored: software keeps the program's own default, a hardware start begins at the smallest.
  const struct {
    int enable3D;
    const char* logged;
    int resolution;
  } starts[] = {{0, "Render back end: software (asked for)", 1}, {1, "Render back end: hardware", 0}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.logged);
    std::filesystem::remove(root_ + "/ZQLog.Log");
    std::ofstream(root_ + "/registry.txt") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                                           << "\"3D Enable Flag\"=dword:" << start.enable3D << "\n";
    ASSERT_EQ(Run({"/NOINTRO"}), 0) << Read("stderr.txt");
    const std::string log = Read("ZQLog.Log");
    EXPECT_NE(log.find(start.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("Render back end:"), log.rfind("Render back end:")) << log;
    // The choice stays stored for the next start.
    const std::string registry = Read("registry.txt");
    EXPECT_NE(registry.find("\"3D Enable Flag\"=dword:0000000" + std::to_string(start.enable3D)), std::string::npos)
        << registry;
    EXPECT_NE(registry.find("\"Game Screen Resolution\"=dword:0000000" + std::to_string(start.resolution)),
              std::string::npos)
        << registry;
  }
}

// What a start leaves stored for the next, with the 3D setting stored on (and 800 x 600): "/SWRENDER" stores the
// back end it started on (software), so the next start without it stays in software; a start after one that
// ended before the front end opened (the fail-safe still set, e.g. a window closed while the program started)
// begins plain, in software at 640 x 480. (Without either the stored setting holds: the test of the stored 3D
// setting above.)
TEST_F(ProgramTest, WhatAStartStoresForTheNextOneWithTheSoftwareSwitchAndAfterAStartThatDidNotGetThrough) {
  mkdemo::DemoOptions options;
  options.holes = 1;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root_, options, error, true)) << error;
  unsetenv("VORTEL_DRIVERNAME");
  const struct {
    std::vector<std::string> arguments;
    int failSafe;
    const char* logged;
    const char* stored3D;
    const char* storedResolution;
    const char* nextLogged;
  } starts[] = {
      {{"/NOINTRO", "/SWRENDER"}, 0, "Render back end: software (asked for)", "dword:00000000", "dword:00000001",
       "Render back end: software (asked for)"},
      {{"/NOINTRO"}, 1, "Render back end: software (asked for)", "dword:00000000", "dword:00000000",
       "Render back end: software (asked for)"},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.arguments.back() + " fail-safe " + std::to_string(start.failSafe));
    std::filesystem::remove(root_ + "/ZQLog.Log");
    std::ofstream(root_ + "/registry.txt") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                                           << "\"3D Enable Flag\"=dword:00000001\n"
                                           << "\"Game Screen Resolution\"=dword:00000001\n"
                                           << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Start]\n"
                                           << "\"Launching (Fail-safe)\"=dword:" << start.failSafe << "\n";
    ASSERT_EQ(Run(start.arguments), 0) << Read("stderr.txt");
    EXPECT_NE(Read("ZQLog.Log").find(start.logged), std::string::npos) << Read("ZQLog.Log");
    const std::string registry = Read("registry.txt");
    EXPECT_NE(registry.find(std::string("\"3D Enable Flag\"=") + start.stored3D), std::string::npos) << registry;
    EXPECT_NE(registry.find(std::string("\"Game Screen Resolution\"=") + start.storedResolution), std::string::npos)
        << registry;
    // The next start, plain, goes by what was stored.
    std::filesystem::remove(root_ + "/ZQLog.Log");
    ASSERT_EQ(Run({"/NOINTRO"}), 0) << Read("stderr.txt");
    EXPECT_NE(Read("ZQLog.Log").find(start.nextLogged), std::string::npos) << Read("ZQLog.Log");
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Starts in four rows side by side (each row an installation of its own, one start after the other, the next begun
// as soon as the last has ended; the rows load the machine for each other), each closed as soon as it shows its
// frames: every one gets to its window and ends well. A busier machine still is played by the stand-in holding every
// new thread back (the timer's among them) for a good part of a second in each row's first starts. In each row the
// last start's setting of the screen is the one stored. 40 starts in all; PROGRAM_TEST_STARTS=200 asks for more (a
// start measures the processor's clock for a second twice, so 200 take minutes).
TEST_F(ProgramTest, StartsInARowOnABusyMachineAllGetThrough) {
  constexpr int kRows = 4, kHeldBack = 2;
  const char* asked = getenv("PROGRAM_TEST_STARTS");
  const int kStartsEach = std::max(kHeldBack + 1, (asked ? std::atoi(asked) : 40) / kRows);
  struct Row {
    std::string root;
    pid_t child = 0;
    int started = 0;
  };
  std::vector<Row> rows(kRows);
  for (int r = 0; r < kRows; ++r) {
    rows[r].root = root_ + "/row" + std::to_string(r);
    Install(rows[r].root);
  }
  const auto begin = [](Row& row) {
    // A window closed at its third frame ends the start too, as one closed later does.
    row.child = Start(row.root, {"/NOINTRO"}, row.started % 2 ? 3 : 12, row.started < kHeldBack ? 700 : 0);
    ++row.started;
  };
  for (Row& row : rows) begin(row);
  for (int running = kRows; running > 0;) {
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    ASSERT_GT(ended, 0);
    Row* row = nullptr;
    for (Row& r : rows)
      if (r.child == ended) row = &r;
    ASSERT_NE(row, nullptr);
    const std::string said = Read(row->root, "stderr.txt") + Read(row->root, "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row->root << " start " << row->started << ": " << said;
    EXPECT_EQ(said.find("inittimer"), std::string::npos) << row->root << " start " << row->started << ": " << said;
    row->child = 0;
    if (row->started < kStartsEach) begin(*row);
    else --running;
  }
  for (const Row& row : rows) {
    const std::string log = Read(row.root, "ZQLog.Log");
    EXPECT_EQ(Count(log, "Game started"), static_cast<size_t>(kStartsEach)) << row.root;
    EXPECT_EQ(Count(log, "Game ended"), static_cast<size_t>(kStartsEach)) << row.root;
    const std::string registry = Read(row.root, "registry.txt");
    EXPECT_NE(registry.find("\"Launching (Fail-safe)\"=dword:00000000"), std::string::npos) << registry;
  }
}

bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Waits up to `limitMs` for the child to end: its exit status, -1 when it did not end normally, -2 when it is still
// running (the limit only keeps a broken program from hanging the test).
int EndOf(pid_t pid, int limitMs) {
  for (int waited = 0; waited < limitMs; waited += 20) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(20000);
  }
  return -2;
}

// This test's process on the same desktop and installation as the program: it sees the program's window as any
// other program there would.
bool WindowSeen(const std::string& root, int limitMs) {
  winapi::testing::MapDrive('C', root);
  for (int waited = 0; waited < limitMs; waited += 20) {
    if (FindWindowA(nullptr, "Zarvo Velmarth 99")) return true;
    usleep(20000);
  }
  return false;
}

// The children a scenario started that still run when it ends (a failed assertion) are killed, not left behind.
struct Reaper {
  std::vector<pid_t> pids;
  pid_t operator()(pid_t pid) {
    pids.push_back(pid);
    return pid;
  }
  ~Reaper() {
    for (pid_t pid : pids)
      if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }
};

constexpr char kOnlyOne[] = "[SORRY] Only one Zarvo Velmarth 99 VEX TOUR Golf game can run at a time.";

// A second copy started while the first runs (the first's window up) is told that only one can run, and ends; the
// first plays on. The second has a registry of its own, so the launch-time guard has nothing to go by: the first's
// window alone tells. A copy killed without a word leaves nothing that refuses the next start.
TEST_F(ProgramTest, ASecondCopyStartedWhileTheFirstRunsIsToldAndEnds) {
  Install();
  Reaper reaper;
  const pid_t first = reaper(Start(root_, {"/NOINTRO"}, 0, 0, "1"));
  ASSERT_TRUE(WindowSeen(root_, 60000)) << Read("stderr1.txt");
  // The window comes up before the start is logged: the count below must not race the first's own line.
  for (int waited = 0; waited < 60000 && Count(Read("ZQLog.Log"), "Game started") == 0; waited += 20) usleep(20000);
  const pid_t second = reaper(Start(root_, {"/NOINTRO"}, 30, 0, "2"));
  EXPECT_EQ(EndOf(second, 60000), 0) << Read("stderr2.txt");
  EXPECT_NE(Read("stderr2.txt").find(kOnlyOne), std::string::npos) << Read("stderr2.txt");
  // It ended before its window: the log has one start that got through.
  EXPECT_TRUE(Running(first));
  EXPECT_EQ(Count(Read("ZQLog.Log"), "Game started"), 1u) << Read("ZQLog.Log");
  EXPECT_EQ(Read("stderr1.txt").find("Only one"), std::string::npos);

  kill(first, SIGTERM);
  EXPECT_EQ(EndOf(first, 60000), 0) << Read("stderr1.txt");
  EXPECT_FALSE(WindowSeen(root_, 0));

  // Killed: its window's record is left behind, and ignored.
  const pid_t killed = reaper(Start(root_, {"/NOINTRO"}, 0, 0, "3"));
  ASSERT_TRUE(WindowSeen(root_, 60000)) << Read("stderr3.txt");
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  EXPECT_FALSE(WindowSeen(root_, 0));
  EXPECT_EQ(EndOf(reaper(Start(root_, {"/NOINTRO"}, 30, 0, "4")), 60000), 0) << Read("stderr4.txt");
  EXPECT_EQ(Read("stderr4.txt").find("Only one"), std::string::npos) << Read("stderr4.txt");
  EXPECT_EQ(Count(Read("ZQLog.Log"), "Game ended"), 2u) << Read("ZQLog.Log");
}

// A damaged card list is told in the program's own dialog at the main menu, which in software is drawn once and then
// waits for a person: headless, its still picture goes on counting towards the frames that close the window, so the
// run ends by itself, the damage in its log. (Killed at the limit, the run failed.)
TEST_F(ProgramTest, AHeadlessRunAtTheDialogOfADamagedCardListEndsByItself) {
  mkdemo::DemoOptions options;
  options.holes = 1;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root_, options, error, true)) << error;
  const std::string cards = Read("Cards.txt");
  ASSERT_FALSE(cards.empty());
  std::ofstream(root_ + "/Cards.txt", std::ios::binary | std::ios::trunc) << cards.substr(0, cards.size() / 2);
  unsetenv("VORTEL_DRIVERNAME");
  Reaper reaper;
  const int ended = EndOf(reaper(Start({"/NOINTRO", "/SWRENDER"}, 200)), 180000);
  EXPECT_EQ(ended, 0) << (ended == -2 ? "still running after 180 s\n" : "") << Read("stderr.txt");
  const std::string log = Read("ZQLog.Log");
  EXPECT_NE(log.find("C:\\Cards.txt is damaged"), std::string::npos) << log;
  EXPECT_NE(log.find("Game ended"), std::string::npos) << log;
}

TEST_F(ProgramTest, WithoutDataItSaysWhatIsMissing) {
  EXPECT_EQ(Run({"/NOINTRO"}), 1);
  const std::string err = Read("stderr.txt");
  EXPECT_NE(err.find("Files missing, please reinstall!"), std::string::npos) << err;
  EXPECT_NE(err.find("Missing folder"), std::string::npos) << err;
}

}  // namespace

#endif
