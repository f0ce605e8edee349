// The two programs as a player runs them: the launcher starts the real card-table writer, saves the settings
// beside the table in the registry file, and starts the game with its own arguments.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "setupfixture.h"

extern char** environ;

namespace setuptest {
namespace {

class Programs : public SetupTest {
 protected:
  // Runs the launcher in the installation folder with no terminal to answer its dialog.
  // With an input script, the script plays on the dialog's window.
  int RunLauncher(const std::vector<std::string>& args, const std::string& script = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      if (s.rfind("WINAPI_", 0) != 0) env.push_back(s);
    }
    env.push_back("WINAPI_HOST=headless");
    if (!script.empty()) {
      std::ofstream(dir / "launch.script") << script;
      env.push_back("WINAPI_INPUT_SCRIPT=" + (dir / "launch.script").string());
    }
    env.push_back("WINAPI_REGISTRY=" + registryFile);
    env.push_back("WINAPI_DRIVE_C=" + (dir / "drive").string());
    std::vector<char*> envp, argv;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = LAUNCH_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (dir / "drive").c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    if (started) started(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs with the launcher's process id once it is started (before it is waited for).
  std::function<void(pid_t)> started;
  // The writer in place, and a game that leaves "started.txt" when it runs.
  void Install() {
    fs::create_directories(dir / "drive" / "qv99");
    fs::copy_file(HWSCAN_PROGRAM, dir / "drive" / "qv99" / "hwscan");
    MakeProgram("qv99/teebox", "#!/bin/sh\necho started > started.tmp\nmv started.tmp started.txt\n");
    winapi::registry::FlushAll();
  }
  bool GameStarted() {
    const fs::path record = dir / "drive" / "started.txt";
    for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(record);
  }
  DWORD Setting(const char* name) {
    winapi::registry::UseFile(registryFile);
    DWORD v = 0xDEAD;
    ReadDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", name, &v);
    return v;
  }
};

TEST_F(Programs, TheLauncherRunsTheWriterAndTheGame) {
  fs::create_directories(dir / "drive" / "qv99");
  fs::copy_file(HWSCAN_PROGRAM, dir / "drive" / "qv99" / "hwscan");
  // The game's stand-in records its arguments, then makes the record visible in one step.
  MakeProgram("qv99/teebox", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\nmv args.tmp args.txt\n");
  WriteDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", "Game Screen Resolution", 2);
  winapi::registry::FlushAll();

  ASSERT_EQ(RunLauncher({"/NETWIRE", "two words"}), 0);
  const fs::path record = dir / "drive" / "args.txt";
  // The launcher does not wait for the game; give it a generous while to write its record.
  for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(record);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "/NETWIRE\ntwo words\n");

  winapi::registry::UseFile(registryFile);  // what the other processes saved
  DWORD v = 0;
  EXPECT_TRUE(ReadDword("SOFTWARE\\Marrowgate\\3D Data", "Version", &v) && v == 12);
  EXPECT_TRUE(ReadDword("SOFTWARE\\Marrowgate\\3D Data\\Card5\\Type3", "VendorID", &v) && v == 0x10D9);
  EXPECT_TRUE(ReadDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", "3D Enable Flag", &v) && v == 1);
  EXPECT_TRUE(ReadDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", "Game Screen Resolution", &v) && v == 2);
}

// The dialog in its window takes clicks: 1024 x 768 is chosen, the hardware box cleared, and Launch starts the game.
TEST_F(Programs, TheLaunchersWindowTakesClicksOnItsControls) {
  fs::create_directories(dir / "drive" / "qv99");
  fs::copy_file(HWSCAN_PROGRAM, dir / "drive" / "qv99" / "hwscan");
  MakeProgram("qv99/teebox", "#!/bin/sh\necho started > started.tmp\nmv started.tmp started.txt\n");
  WriteDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", "Game Screen Resolution", 1);
  winapi::registry::FlushAll();
  // Client points: the "1024 x 768" button, the hardware check box, Launch.
  ASSERT_EQ(RunLauncher({}, "500 click 39 134\n+300 click 39 62\n+300 click 147 162\n"), 0);
  const fs::path record = dir / "drive" / "started.txt";
  for (int i = 0; i < 600 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(record));
  winapi::registry::UseFile(registryFile);
  DWORD v = 0;
  EXPECT_TRUE(ReadDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", "Game Screen Resolution", &v) && v == 2);
  EXPECT_TRUE(ReadDword("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics", "3D Enable Flag", &v) && v == 0);
}

// The focus starts on Launch: Tab goes on to the hardware box, which Space toggles; Launch is still the way out.
TEST_F(Programs, TheLaunchersKeysStartOnLaunch) {
  Install();
  ASSERT_EQ(RunLauncher({}, "1500 press TAB\n+300 press SPACE\n+600 click 147 162\n"), 0);
  EXPECT_TRUE(GameStarted());
  EXPECT_EQ(Setting("3D Enable Flag"), 0u) << "Space went to the hardware box";
}

// The dialog has no Cancel: closing its window leaves it up, and Launch still starts the game.
TEST_F(Programs, ClosingTheLaunchersWindowDoesNotCancelIt) {
  Install();
  ASSERT_EQ(RunLauncher({}, "1500 close\n+600 click 39 62\n+600 click 147 162\n"), 0);
  EXPECT_TRUE(GameStarted());
  EXPECT_EQ(Setting("3D Enable Flag"), 0u) << "the click after the close reached the dialog";
}

// A terminate signal while the dialog is up ends the launcher in its own way: the settings are written, the game
// is not started, the exit code is 0.
TEST_F(Programs, ATerminateSignalEndsTheLauncherCleanly) {
  Install();
  // The signal comes once the dialog has been given the click on the hardware box (the script marks it), long
  // before the script's Launch click.
  const fs::path clicked = dir / "clicked";
  started = [&](pid_t pid) {
    // Not past the launcher's own end (left for RunLauncher to collect).
    const auto running = [pid] {
      siginfo_t info{};
      return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    while (!fs::exists(clicked) && running()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGTERM);
  };
  const int code = RunLauncher({}, "500 click 39 62\nmark " + clicked.string() + "\n+600000 click 147 162\n");
  EXPECT_TRUE(fs::exists(clicked));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(dir / "drive" / "started.txt"));
  EXPECT_EQ(Setting("3D Enable Flag"), 0u) << "the settings of the dialog were written";
}

TEST_F(Programs, WithoutTheWriterTheLauncherEndsWithOne) {
  ASSERT_EQ(RunLauncher({}), 1);
  winapi::registry::UseFile(registryFile);
  EXPECT_FALSE(KeyExists("SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics"));
}

}  // namespace
}  // namespace setuptest
