// The demo installation with its programs linked in (mkdemo --programs, as ./play.sh makes it), and the launcher
// run there as a newcomer runs it (`./launch` in the installation's folder, no drive set): its dialog's Launch
// pressed, the card-table writer writes its table, the settings are written, and the game starts on the
// installation, shows its main menu and ends when its window is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "demo.h"
#include "support/demo_installation.h"
#include "support/spawnprogram.h"
#include "support/tempfolder.h"

#if defined(TEEBOX_PROGRAM)

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(LauncherOnTheDemo, LaunchStartsTheCardTableWriterAndTheGameOnTheInstallation) {
  std::string pattern = TempFolderPattern("teebox_launch");
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  const std::string programs = fs::path(TEEBOX_PROGRAM).parent_path().string();
  ASSERT_TRUE(mkdemo::LinkDemoPrograms(demo, programs, error)) << error;
  for (const char* link : {"launch", "qv99/hwscan", "qv99/teebox"})
    EXPECT_TRUE(fs::is_symlink(fs::path(demo) / link)) << link;
  // Linked again, as a new run of the generator does: the links stand.
  ASSERT_TRUE(mkdemo::LinkDemoPrograms(demo, programs, error)) << error;
  EXPECT_FALSE(mkdemo::LinkDemoPrograms(demo, demo + "/nowhere", error));

  // On the launcher's dialog "640 x 480" and Launch are clicked; the game (which reads the same script) closes its
  // window three seconds after its first picture, and after 200 pictures in any case.
  std::ofstream(demo + "/launch.script") << "500 click 39 91\n+300 click 147 162\n+3000 close\n";
  const pid_t launch =
      SpawnProgram(demo + "/launch", {},
                   {"WINAPI_HOST=headless", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                    "WINAPI_REGISTRY=" + demo + "/registry.txt", "WINAPI_INPUT_SCRIPT=" + demo + "/launch.script",
                    "WINAPI_CLOSE_AFTER_FRAMES=200"},
                   {demo + "/launch.out", "", demo});
  ASSERT_GT(launch, 0);
  int status = 0;
  ASSERT_EQ(waitpid(launch, &status, 0), launch);
  ASSERT_TRUE(WIFEXITED(status)) << Read(demo + "/launch.out");
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read(demo + "/launch.out");
  EXPECT_FALSE(Has(Read(demo + "/launch.out"), "Could not find")) << Read(demo + "/launch.out");

  // The game is the launcher's child, not the test's: its log tells when it has ended (a bounded wait).
  const fs::path log = fs::path(demo) / "ZQLog.Log";
  for (int i = 0; i < 24000 && !Has(Read(log), "Game ended"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string said = Read(log);
  EXPECT_TRUE(Has(said, "Game starting")) << said;
  EXPECT_TRUE(Has(said, "Game started")) << said;
  EXPECT_TRUE(Has(said, "Game ended")) << said;
  EXPECT_FALSE(Has(said, "Missing folder")) << said;
  const std::string registry = Read(demo + "/registry.txt");
  // The card-table writer's table, and the size the launcher wrote, which the game played at and kept.
  EXPECT_TRUE(Has(registry, "\"Version\"=dword:0000000c")) << registry;
  EXPECT_TRUE(Has(registry, "\"Game Screen Resolution\"=dword:00000000")) << registry;
  fs::remove_all(demo);
}

}  // namespace

#endif
