// The real program (its providers and ProgramMain on a thread of its own, headless) on the demo installation: the
// person changes settings in the main menu's Options dialog, answers "Yes" to the restart question, and the game's
// own program file starts again in its place, waits for the first copy to end and comes up with the new settings;
// a later start finds them too.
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
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "framework/core/services.h"
#include "framework/ui/eventhandler.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/settingsdlg.h"
#include "frontend/textbutton.h"
#include "support/childprocess.h"
#include "support/clickcontrol.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/spawnprogram.h"
#include "winapi/testing.h"
#include "windows.h"
#include "support/tempfolder.h"

#ifdef TEEBOX_PROGRAM

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TPrefsDialogADV* Prefs() { return dynamic_cast<TPrefsDialogADV*>(CurrentScreen); }

bool PrefsUp() {
  return ReadOnProgramThread([] { return Prefs() != nullptr; }, false, 2000);
}

// The row's choice while the Options dialog is up, else -1.
int RowIndex(int row) {
  return ReadOnProgramThread([row] { return Prefs() ? Prefs()->rows[row]->GetIndex() : -1; }, -1, 2000);
}

bool MainMenuUp() {
  return ReadOnProgramThread([] { return MainMenuScreen != nullptr && CurrentScreen == MainMenuScreen; }, false, 2000);
}

bool OpenOptions() {
  return WaitUntil(MainMenuUp) && ClickControl([](MA_EventHandler* e) { return IsButton(e, "Options"); }) &&
         WaitUntil(PrefsUp);
}

// Steps a row of the Options dialog with clicks until it shows `index`.
bool StepRowTo(int row, int index) {
  for (int click = 0; click < 8; ++click) {
    const int now = RowIndex(row);
    if (now == index) return true;
    ClickControl([row](MA_EventHandler* e) { return Prefs() && e == Prefs()->rows[row]; });
    WaitUntil([&] { return RowIndex(row) != now; }, 5000);
  }
  return RowIndex(row) == index;
}

bool Ended(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// Ended, or ended and waiting to be collected by a parent that is not this test.
bool Gone(pid_t pid) {
  if (Ended(pid)) return true;
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  return status.find("State:\tZ") != std::string::npos;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr int kHighResolution = 2;  // 1024 x 768

TEST(ProgramRestart, SettingsChangedThenRestartNowStartsTheNewCopyWithThem) {
  std::string pattern = TempFolderPattern("teebox_restart");
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  const std::string registry = demo + "/registry.txt", pidFile = demo + "/relaunched.pid",
                    requestFile = demo + "/relaunch.txt";

  // First run: the music turned round, the display to 1024 x 768, Ok, and Yes to the restart question.
  RunInChildProcess([&] {
    RunningProgram program(demo, registry);
    ASSERT_TRUE(program.Started(30000));
    ASSERT_TRUE(OpenOptions());
    const int music = RowIndex(TPrefsDialogADV::kMusic);
    ASSERT_GE(music, 0);
    ASSERT_TRUE(StepRowTo(TPrefsDialogADV::kMusic, 1 - music));
    ASSERT_TRUE(StepRowTo(TPrefsDialogADV::kDisplay, kHighResolution));
    std::ofstream(demo + "/music.txt") << 1 - music;
    // The platform's start of a program: the file asked for and its parameters are kept; the game program itself
    // is started with them, headless like this one, closing after a few frames.
    wt::SetSpawnHook([&](const wt::SpawnRequest& request) {
      std::ofstream(requestFile) << request.hostPath << "\n" << request.parameters << "\n";
      const pid_t pid = SpawnProgram(TEEBOX_PROGRAM, request.arguments,
                                     {"WINAPI_HOST=headless", "WINAPI_DRIVE_C=" + demo,
                                      "WINAPI_MODULE_FILE=C:\\teebox.exe", "WINAPI_REGISTRY=" + registry,
                                      "WINAPI_CLOSE_AFTER_FRAMES=40", "SDL_AUDIODRIVER=dummy"},
                                     {demo + "/relaunched.out", "", demo});
      std::ofstream(pidFile) << pid;
      wt::SpawnResult result;
      result.started = pid > 0;
      return result;
    });
    ASSERT_TRUE(ClickControl([](MA_EventHandler* e) { return IsButton(e, "Ok"); }));
    ASSERT_TRUE(WaitUntil([] { return ClickControl([](MA_EventHandler* e) { return IsButton(e, "Yes"); }); }));
    // Yes ends this copy by itself.
    ASSERT_TRUE(WaitUntil([] { return Loop().quitNow != 0; }, 60000));
    EXPECT_EQ(program.Close(), 0);
  }, 300000);

  // The running program's own file was started, with the relaunch's parameters.
  const std::string request = ReadFile(requestFile);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(request.substr(0, request.find('\n')), std::string(self, static_cast<size_t>(n))) << request;
  EXPECT_NE(request.find("/NOINTRO /WAITFORPROCESS "), std::string::npos) << request;
  // The new copy waited for the first to end, came up and closed after its frames.
  const pid_t relaunched = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
  ASSERT_GT(relaunched, 0);
  EXPECT_TRUE(WaitUntil([&] { return Ended(relaunched); }, 120000)) << ReadFile(demo + "/relaunched.out");
  if (!Ended(relaunched)) kill(relaunched, SIGKILL);
  const std::string log = ReadFile(demo + "/ZQLog.Log");
  EXPECT_EQ(Count(log, "Game started"), 2u) << log;
  EXPECT_LT(log.find("Game ended"), log.rfind("Game started")) << log;
  EXPECT_NE(ReadFile(registry).find("\"Game Screen Resolution\"=dword:00000002"), std::string::npos)
      << ReadFile(registry);

  // A later start shows the settings in the dialog.
  const int music = std::atoi(ReadFile(demo + "/music.txt").c_str());
  RunInChildProcess([&] {
    RunningProgram program(demo, registry);
    ASSERT_TRUE(program.Started(30000));
    EXPECT_EQ(Display().resolution, kHighResolution);
    ASSERT_TRUE(OpenOptions());
    EXPECT_EQ(RowIndex(TPrefsDialogADV::kMusic), music);
    EXPECT_EQ(RowIndex(TPrefsDialogADV::kDisplay), kHighResolution);
    ASSERT_TRUE(ClickControl([](MA_EventHandler* e) { return IsButton(e, "Cancel"); }));
    ASSERT_TRUE(WaitUntil(MainMenuUp));
    EXPECT_EQ(program.Close(), 0);
  }, 300000);
  fs::remove_all(demo);
}

// The program file itself, headless, as a person runs it (no hook in the way): on the Options dialog the music is
// turned on, the display stepped to its next size and the 3D accelerator off, Ok, and Yes to "restart now". The first
// copy ends, the platform starts the program's own file again with /WAITFORPROCESS, and the new copy comes up on
// the main menu with every setting in place: the two in the registry, the music in the preferences file.
TEST(ProgramRestart, RestartNowStartsTheProgramFileAgainWithMusicThreeDAndTheDisplayInPlace) {
  std::string pattern = TempFolderPattern("teebox_restartnow");
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  const std::string registry = demo + "/registry.txt", go = demo + "/go", clicked = demo + "/clicked";
  // The registry starts with the 3D accelerator on (as the launcher leaves it), the display at 800 x 600.
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:00000001\n\"Game Screen Resolution\"=dword:00000001\n";
  // Client points of the main menu's Options and of the dialog's Music, Display, 3D Accelerator, Ok; then Yes. The
  // clicks on the dialog and on the question wait at gates the test opens once the log says each is up, however
  // slowly the machine goes. The new copy reads the same script: it waits at the first line, whose file is gone.
  const std::string dialogUp = demo + "/dialog", questionUp = demo + "/question";
  std::ofstream(demo + "/script.txt") << "await " << go << "\n500 click 407 70\nawait " << dialogUp
                                      << "\n500 click 429 261\n+800 click 443 336\n+800 click 428 361\n"
                                      << "+800 click 574 409\nawait " << questionUp << "\n500 click 608 429\nmark "
                                      << clicked << "\n";
  const pid_t first = SpawnProgram(TEEBOX_PROGRAM, {"/NOINTRO"},
                                   {"WINAPI_HOST=headless", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "WINAPI_DRIVE_C=" + demo, "WINAPI_MODULE_FILE=C:\\teebox.exe",
                                    "WINAPI_REGISTRY=" + registry, "WINAPI_INPUT_SCRIPT=" + demo + "/script.txt"},
                                   {demo + "/first.out", "", demo});
  ASSERT_GT(first, 0);
  const auto log = [&] { return ReadFile(demo + "/ZQLog.Log"); };
  ASSERT_TRUE(WaitUntil([&] { return Count(log(), "Game started") == 1; }, 120000)) << log();
  std::ofstream(go) << "go\n";
  ASSERT_TRUE(WaitUntil([&] { return Count(log(), "Options dialog opened") == 1 || Ended(first); }, 120000)) << log();
  std::ofstream(dialogUp) << "open\n";
  ASSERT_TRUE(WaitUntil([&] { return Count(log(), "Options changed: restart asked") == 1 || Ended(first); }, 120000))
      << log();
  std::ofstream(questionUp) << "open\n";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(clicked) || Ended(first); }, 120000));
  fs::remove(go);
  // The first copy ends by itself once Yes was pressed.
  int status = 0;
  for (int i = 0; i < 12000 && waitpid(first, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(demo + "/first.out");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(clicked)) << "the clicks were not all played";
  // The copy the first one started: its command line waits for the first to end.
  pid_t second = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& e : fs::directory_iterator("/proc")) {
          const std::string name = e.path().filename().string();
          if (name.find_first_not_of("0123456789") != std::string::npos) continue;
          std::string line = ReadFile(e.path().string() + "/cmdline");
          std::replace(line.begin(), line.end(), '\0', ' ');
          if (line.find("/WAITFORPROCESS " + std::to_string(first)) != std::string::npos) second = std::stoi(name);
        }
        return second > 0;
      },
      60000))
      << "no new copy was started";
  EXPECT_TRUE(WaitUntil([&] { return Count(log(), "Game started") == 2; }, 120000)) << log();
  kill(second, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return Gone(second); }, 60000));
  const std::string settings = ReadFile(registry);
  EXPECT_NE(settings.find("\"3D Enable Flag\"=dword:00000000"), std::string::npos) << settings;
  // The display's next size: 1024 x 768 where the desktop leaves room for its window, else round to 640 x 480.
  EXPECT_EQ(settings.find("\"Game Screen Resolution\"=dword:00000001"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"Game Screen Resolution\"=dword:0000000"), std::string::npos) << settings;
  // The music (the sound settings' first byte, 0x20), off by default, is on.
  const std::string preferences = ReadFile(demo + "/vex3d.dat");
  ASSERT_EQ(preferences.size(), 36u);
  EXPECT_EQ(preferences[8] & 0x20, 0x20) << "the music setting did not stay";
  fs::remove_all(demo);
}

}  // namespace

#endif
