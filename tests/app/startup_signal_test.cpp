// The `teebox` program on the demo installation, sent SIGTERM at moments of its start: it ends by itself with 0
// and its closing lines, its saves (the last game, the preferences file, the golfers' files) are as they were,
// and the next start is an ordinary one (not a fail-safe start with the person's display settings put back). How
// long it takes is printed, not asserted (a loaded machine may take long): scripts/startsignal.sh measures it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/demo_installation.h"
#include "support/loadlimit.h"
#include "support/spawnprogram.h"
#include "support/tempfolder.h"

#ifdef TEEBOX_PROGRAM

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the program saves, by file below the installation.
std::map<std::string, std::string> Saves(const std::string& demo) {
  std::map<std::string, std::string> saves;
  for (const char* file : {"LastGame.dat", "vex3d.dat"})
    if (fs::exists(fs::path(demo) / file)) saves[file] = Read(fs::path(demo) / file);
  for (const auto& e : fs::directory_iterator(fs::path(demo) / "Players"))
    saves["Players/" + e.path().filename().string()] = Read(e.path());
  return saves;
}

// The preferences file with the music of rounds turned on (the sound settings' first byte, 0x20), its checksum made
// again: a file the program put its defaults over would be told from it.
void TurnRoundMusicOn(const fs::path& file) {
  std::string bytes = Read(file);
  ASSERT_EQ(bytes.size(), 36u);
  bytes[8] = static_cast<char>(bytes[8] | 0x20);
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 8; i < 32; ++i) {
    crc ^= static_cast<uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) bytes[32 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

size_t Lines(const std::string& text, const std::string& start) {
  size_t n = 0;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

class StartupSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = TempFolderPattern("teebox_signal");
    demo_ = mkdtemp(pattern.data());
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationCached(demo_, {}, error, cardList_)) << error;
  }
  void TearDown() override { fs::remove_all(demo_); }

  // Starts the program on the installation with `registry`; its window's arrival makes the file `shown`.
  pid_t Start(const std::vector<std::string>& args, const std::string& registry, const std::string& shown) {
    std::ofstream(demo_ + "/script.txt") << "mark " << shown << "\n";
    return SpawnProgram(TEEBOX_PROGRAM, args,
                        {"WINAPI_HOST=headless", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                         "WINAPI_DRIVE_C=" + demo_, "WINAPI_MODULE_FILE=C:\\teebox.exe", "WINAPI_REGISTRY=" + registry,
                         "WINAPI_INPUT_SCRIPT=" + demo_ + "/script.txt"},
                        {demo_ + "/out.txt", "", demo_});
  }
  // Polls until `done` holds or the child ended, for `limitMs` of the time the child was not kept from running (so
  // that a broken program cannot hang the test, and a loaded machine, on which a start takes minutes, fails nothing).
  static bool Until(pid_t pid, const std::function<bool()>& done, int limitMs = 60000) {
    for (LoadLimit limit(limitMs, {pid});;) {
      if (done()) return true;
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
        return false;
      if (limit.Expired()) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // What each thread of a program that does not end is doing, for the failure's message.
  static std::string Threads(pid_t pid) {
    std::string seen;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
      std::string stat = Read(task.path() / "stat");
      if (const size_t close = stat.rfind(')'); close != std::string::npos) stat.resize(std::min(stat.size(), close + 4));
      seen += "\n  " + stat + " waits in " + Read(task.path() / "wchan");
    }
    return seen;
  }
  // The child's exit status once it ended, within a bounded while (else it is killed and -1 is given, with what its
  // threads were doing in `stuck`).
  static int Ended(pid_t pid, std::string* stuck = nullptr) {
    int status = 0;
    for (LoadLimit limit(60000, {pid}); !limit.Expired();) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (stuck) *stuck = Threads(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  std::string demo_;
  bool cardList_ = false;  // the installation keeps its card list: the program draws through the 3D back end
};

class StartupWithCard : public StartupSignal {
 protected:
  // The program on the installation's disc (the 3D back end), played by away.txt; its output in out.txt.
  pid_t StartAway() const {
    return SpawnProgram(TEEBOX_PROGRAM, {"/NOINTRO"},
                        {"WINAPI_HOST=headless", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                         "WINAPI_DRIVE_C=" + demo_, "WINAPI_DRIVE_D=" + demo_ + "/DISC",
                         "WINAPI_MODULE_FILE=C:\\teebox.exe", "WINAPI_REGISTRY=" + demo_ + "/registry.txt",
                         "WINAPI_INPUT_SCRIPT=" + demo_ + "/away.txt"},
                        {demo_ + "/out.txt", "", demo_});
  }
  void SetUp() override {
    cardList_ = true;
    StartupSignal::SetUp();
  }
};

// A first start made the installation's last game and preferences file and the processor's rate in the registry;
// the preferences are changed from their defaults; then each moment, on a copy of that registry. At last an
// ordinary start to the main menu still reads the changed preferences (its end writes them back as they are).
TEST_F(StartupSignal, ATerminateSignalWhileStartingEndsTheProgramWithItsSavesKept) {
  const std::string kept = demo_ + "/registry.kept", registry = demo_ + "/registry.txt";
  {
    const pid_t first = Start({"/NOINTRO"}, registry, demo_ + "/first.shown");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Until(first, [&] { return Lines(Read(demo_ + "/ZQLog.Log"), "Game started") == 1; }));
    kill(first, SIGTERM);
    const int status = Ended(first);
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read(demo_ + "/out.txt");
  }
  fs::copy_file(registry, kept);
  TurnRoundMusicOn(fs::path(demo_) / "vex3d.dat");
  ASSERT_NE(Read(kept).find("\"Processor Speed\""), std::string::npos) << Read(kept);
  const auto saves = Saves(demo_);
  ASSERT_TRUE(saves.count("LastGame.dat") && saves.count("vex3d.dat")) << "the first start saved nothing";

  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* after;  // the log line it is sent after; none: once the window is there
    bool measuring;     // the registry has no processor's rate: the start measures it
  } cases[] = {
      {"while the processor's rate is measured", {"/NOINTRO"}, "Game starting", true},
      {"at the start's first line", {"/NOINTRO"}, "Game starting", false},
      {"once the window is there, the intro to come", {}, nullptr, false},
      {"on the main menu", {"/NOINTRO"}, "Game started", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = Read(kept);
    if (c.measuring)
      for (size_t at; (at = text.find("\"Processor")) != std::string::npos;)
        text.erase(at, text.find('\n', at) - at + 1);
    std::ofstream(registry, std::ios::trunc) << text;
    const size_t before = Lines(Read(demo_ + "/ZQLog.Log"), "Game ended");
    const std::string shown = demo_ + "/shown" + std::to_string(++n);
    const pid_t pid = Start(c.args, registry, shown);
    ASSERT_GT(pid, 0);
    const size_t starts = Lines(Read(demo_ + "/ZQLog.Log"), c.after ? c.after : "Game starting");
    const auto come = [&] { return c.after ? Lines(Read(demo_ + "/ZQLog.Log"), c.after) > starts : fs::exists(shown); };
    ASSERT_TRUE(Until(pid, come)) << "the moment did not come";
    const auto sent = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    std::string stuck;
    const int status = Ended(pid, &stuck);
    ASSERT_NE(status, -1) << "the program did not end on the signal; its threads:" << stuck << "\nits log:\n"
                          << Read(demo_ + "/ZQLog.Log") << "\nit wrote:\n"
                          << Read(demo_ + "/out.txt");
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
    std::printf("%s: ended %ld ms after the signal\n", c.name, ms);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << Read(demo_ + "/out.txt");
    const std::string log = Read(demo_ + "/ZQLog.Log");
    EXPECT_EQ(Lines(log, "Game ended"), before + 1) << "no closing lines";
    EXPECT_EQ(Saves(demo_), saves) << "a save changed";
    const std::string after = Read(registry);
    EXPECT_NE(after.find("\"Launching (Fail-safe)\"=dword:00000000"), std::string::npos) << after;
    for (const char* value : {"\"3D Enable Flag\"=", "\"Game Screen Resolution\"="}) {
      const size_t was = Read(kept).find(value), is = after.find(value);
      ASSERT_NE(was, std::string::npos) << value;
      ASSERT_NE(is, std::string::npos) << value;
      EXPECT_EQ(after.substr(is, after.find('\n', is) - is), Read(kept).substr(was, Read(kept).find('\n', was) - was));
    }
  }
  std::ofstream(registry, std::ios::trunc) << Read(kept);
  const pid_t last = Start({"/NOINTRO"}, registry, demo_ + "/last.shown");
  ASSERT_GT(last, 0);
  const size_t started = Lines(Read(demo_ + "/ZQLog.Log"), "Game started");
  ASSERT_TRUE(Until(last, [&] { return Lines(Read(demo_ + "/ZQLog.Log"), "Game started") > started; }));
  kill(last, SIGTERM);
  EXPECT_EQ(Ended(last), 0);
  EXPECT_EQ(Saves(demo_), saves);
}

// The person switches to another program as soon as the game starts (the input script's first line) and comes back
// once the game has said that its display waits (the 3D back end's, on the installation's disc): the start sets its display mode then and comes to the main menu, and
// the program ends in its own way on SIGTERM. (It once took the refused mode for a broken display and ended with a
// fatal error.)
TEST_F(StartupWithCard, SwitchedAwayFromWhileStartingTheGameSetsItsDisplayOnceBack) {
  const std::string gate = demo_ + "/back";
  std::ofstream(demo_ + "/away.txt") << "0 focus off\nawait " << gate << "\n0 focus on\n";
  const pid_t pid = StartAway();
  ASSERT_GT(pid, 0);
  // A longer limit than the other cases: the start with the 3D back end takes longer.
  const auto until = [&](const std::function<bool()>& done) { return Until(pid, done, 240000); };
  const bool waits = until([&] { return Read(demo_ + "/out.txt").find("waits for the game's window") != std::string::npos; });
  if (!waits) {
    std::printf("the program's threads:%s\n%s\n", Threads(pid).c_str(), ThreadStacks(pid).c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(waits) << "the display did not wait for the person: " << Read(demo_ + "/out.txt") << Read(demo_ + "/ZQLog.Log");
  EXPECT_EQ(Lines(Read(demo_ + "/ZQLog.Log"), "Game started"), 0u) << "the game came up while the person was away";
  std::ofstream(gate) << "open\n";
  const bool started = until([&] { return Lines(Read(demo_ + "/ZQLog.Log"), "Game started") == 1; });
  if (started) kill(pid, SIGTERM);
  const int status = Ended(pid);
  ASSERT_TRUE(started) << Read(demo_ + "/out.txt");
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Read(demo_ + "/out.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read(demo_ + "/out.txt");
  EXPECT_EQ(Lines(Read(demo_ + "/ZQLog.Log"), "Game ended"), 1u);
  EXPECT_NE(Read(demo_ + "/ZQLog.Log").find("Render back end: hardware"), std::string::npos);
}

// The person switches away as the game starts and, while its display waits for the window to come back, asks it to
// end (a terminate signal, as closing the window from the task bar would): the wait gives up, the program ends in its
// own way, not as a broken display. (The wait once looked only at the window and hung there.)
TEST_F(StartupWithCard, AskedToEndWhileItsDisplayWaitsForTheWindowTheGameEnds) {
  std::ofstream(demo_ + "/away.txt") << "0 focus off\nawait " << demo_ << "/never\n";
  const pid_t pid = StartAway();
  ASSERT_GT(pid, 0);
  const bool waits = Until(pid, [&] { return Read(demo_ + "/out.txt").find("waits for the game's window") != std::string::npos; }, 240000);
  if (waits) kill(pid, SIGTERM);
  else std::printf("the program's threads:%s\n%s\n", Threads(pid).c_str(), ThreadStacks(pid).c_str());
  std::string stuck;
  const int status = Ended(pid, &stuck);
  ASSERT_TRUE(waits) << "the display did not wait for the person: " << Read(demo_ + "/out.txt");
  ASSERT_NE(status, -1) << "the program did not end: " << stuck;
  ASSERT_TRUE(WIFEXITED(status)) << Read(demo_ + "/out.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read(demo_ + "/out.txt");
  EXPECT_EQ(Read(demo_ + "/out.txt").find("D3D_setdisplay - error"), std::string::npos) << "ended as a broken display";
}

// The person switches away a few milliseconds after the first picture, while the start opens its displays one after
// the other, and comes back a little later: every moment gives a game that starts once the person is back, never the
// box that the drivers could not be loaded. (A window made while the person was away was taken for the active one:
// the display was set up as if it were in front, failed, and the start ended with that box.)
TEST_F(StartupWithCard, SwitchedAwayWhileItsDisplaysOpenTheGameStartsOnceBack) {
  const std::string registry = demo_ + "/registry.txt";
  for (const int ms : {8, 20, 35, 44}) {
    SCOPED_TRACE(ms);
    const std::string gate = demo_ + "/back" + std::to_string(ms), out = demo_ + "/out" + std::to_string(ms) + ".txt";
    std::ofstream(demo_ + "/away.txt", std::ios::trunc) << ms << " focus off\nawait " << gate << "\n0 focus on\n";
    const size_t startedBefore = Lines(Read(demo_ + "/ZQLog.Log"), "Game started");
    const size_t backEnds = Lines(Read(demo_ + "/ZQLog.Log"), "Render back end");
    const pid_t pid = SpawnProgram(TEEBOX_PROGRAM, {"/NOINTRO"},
                                   {"WINAPI_HOST=headless", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "WINAPI_DRIVE_C=" + demo_, "WINAPI_DRIVE_D=" + demo_ + "/DISC",
                                    "WINAPI_MODULE_FILE=C:\\teebox.exe", "WINAPI_REGISTRY=" + registry,
                                    "WINAPI_INPUT_SCRIPT=" + demo_ + "/away.txt"},
                                   {out, "", demo_});
    ASSERT_GT(pid, 0);
    // Back once the back end is chosen (its display opens after that) or the display waits for the person, or the
    // start gave up; at the latest after a while (a late return only holds the start longer).
    Until(pid, [&] {
      return Lines(Read(demo_ + "/ZQLog.Log"), "Render back end") > backEnds ||
             Read(out).find("waits for the game's window") != std::string::npos;
    });
    std::ofstream(gate) << "open\n";
    const bool started =
        Until(pid, [&] { return Lines(Read(demo_ + "/ZQLog.Log"), "Game started") > startedBefore; }, 240000);
    if (started) kill(pid, SIGTERM);
    const int status = Ended(pid);
    EXPECT_EQ(Read(out).find("Could not load DirectX drivers"), std::string::npos) << Read(out);
    ASSERT_TRUE(started) << Read(out);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Read(out);
    EXPECT_EQ(WEXITSTATUS(status), 0) << Read(out);
  }
}

}  // namespace

#endif
