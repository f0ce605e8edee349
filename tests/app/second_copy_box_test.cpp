// A second copy of the program on a real X display with a window manager: its "Only one …" box stays in front
// when the person clicks the first copy's window. Needs Xvfb, openbox and the X command-line tools; skipped
// without them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_installation.h"
#include "support/tempfolder.h"
#include "support/xdisplay.h"

#ifdef TEEBOX_PROGRAM

namespace {

using xdisplay::End;
using xdisplay::Output;
using xdisplay::Spawn;
using xdisplay::WaitForWindow;

// The managed windows bottom to top, as the window manager keeps them.
std::vector<unsigned long> Stacking(const std::string& display) {
  const std::string text = Output(display, "xprop -root _NET_CLIENT_LIST_STACKING");
  std::vector<unsigned long> ids;
  for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
    ids.push_back(std::stoul(text.substr(at), nullptr, 16));
  return ids;
}

class SecondCopyBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = xdisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
    std::string pattern = TempFolderPattern("teebox_secondbox");
    root_ = mkdtemp(pattern.data());
    Populate();
    if (HasFatalFailure()) return;
    std::string why;
    ASSERT_TRUE(x_.Start(root_, &why)) << why;
    display_ = x_.name();
  }
  void TearDown() override {
    for (pid_t copy : copies_) End(copy);
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  // What the program starts on: the least data that brings its window up.
  virtual void Populate() {
    for (const char* f : {"MENUS", "FONTS", "UI", "UI640", "UI800", "COURSES/SEDGEFEN"})
      std::filesystem::create_directories(root_ + "/DATA/" + f);
    std::ofstream(root_ + "/DATA/COURSES/SEDGEFEN/COURSE.DAT") << "COURSE 1\nfolder SEDGEFEN\ntitle Sedgefen\n";
  }

  pid_t StartCopy(const std::string& tag) {
    const pid_t copy = Spawn({TEEBOX_PROGRAM, "/NOINTRO"},
                             {{"DISPLAY", display_},
                              {"WINAPI_HOST", "sdl"},
                              {"SDL_VIDEODRIVER", "x11"},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"WINAPI_DRIVE_C", root_},
                              {"WINAPI_MODULE_FILE", "C:\\teebox.exe"},
                              {"WINAPI_REGISTRY", root_ + "/registry.txt"}},
                             root_ + "/output" + tag + ".txt", root_);
    copies_.push_back(copy);
    return copy;
  }
  std::string Said(const std::string& tag) {
    std::ifstream in(root_ + "/output" + tag + ".txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_, display_;
  xdisplay::Server x_;  // ended after the copies (the fixture's end)
  std::vector<pid_t> copies_;
};

TEST_F(SecondCopyBoxTest, TheOnlyOneBoxStaysInFrontOfTheFirstCopyClickedOn) {
  StartCopy("1");
  const std::string first = WaitForWindow(display_, "Zarvo Velmarth 99", 120000);
  ASSERT_FALSE(first.empty()) << Said("1");
  StartCopy("2");
  const std::string box = WaitForWindow(display_, "SORRY", 120000);
  ASSERT_FALSE(box.empty()) << Said("2");
  // The person clicks the first copy's window beside the box: the window manager raises what is clicked.
  Output(display_, "xdotool mousemove --window " + first + " 20 560 click 1");
  // Until the window manager has taken the click: the first copy's window is the active one.
  const unsigned long firstId = std::stoul(first, nullptr, 16);
  for (int waited = 0; waited < 20000 && xdisplay::ActiveWindow(display_) != firstId; waited += 100) usleep(100000);
  usleep(300000);
  const std::vector<unsigned long> stack = Stacking(display_);
  const auto game = std::find(stack.begin(), stack.end(), firstId);
  const auto sorry = std::find(stack.begin(), stack.end(), std::stoul(box, nullptr, 16));
  ASSERT_NE(game, stack.end());
  ASSERT_NE(sorry, stack.end());
  EXPECT_GT(sorry - stack.begin(), game - stack.begin()) << "the box went behind the first copy's window";
  EXPECT_NE(Output(display_, "xprop -id " + box + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
}

// The processes a process has made (its box's child among them).
std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

// A process is gone, or dead and only waiting to be reaped.
bool Gone(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t name = stat.rfind(')');
  return name == std::string::npos || stat.compare(name + 1, 3, " Z ") == 0 || stat.compare(name + 1, 3, " X ") == 0;
}

// The second copy's box is shown by a child process of the window system's: a copy killed, or asked to end, with the
// box up leaves no process behind holding the display, and the one asked ends by itself.
TEST_F(SecondCopyBoxTest, ACopyEndedWithItsBoxUpLeavesNoProcessBehind) {
  StartCopy("1");
  ASSERT_FALSE(WaitForWindow(display_, "Zarvo Velmarth 99", 120000).empty()) << Said("1");
  const struct {
    int signal;
    const char* tag;
  } cases[] = {{SIGKILL, "2"}, {SIGTERM, "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const pid_t copy = StartCopy(c.tag);
    ASSERT_FALSE(WaitForWindow(display_, "SORRY", 120000).empty()) << Said(c.tag);
    std::vector<pid_t> children;
    for (int waited = 0; waited < 10000 && (children = Children(copy)).empty(); waited += 50) usleep(50000);
    ASSERT_FALSE(children.empty()) << "no child of the copy showing its box";
    kill(copy, c.signal);
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 15000 && ended == 0; waited += 50) {
      ended = waitpid(copy, &status, WNOHANG);
      if (ended == 0) usleep(50000);
    }
    ASSERT_EQ(ended, copy) << "the copy still runs 15 s after " << strsignal(c.signal) << "\n" << Said(c.tag);
    copies_.pop_back();
    if (c.signal == SIGTERM) EXPECT_TRUE(WIFEXITED(status)) << "the copy did not end by itself";
    for (const pid_t child : children) {
      bool gone = false;
      for (int waited = 0; waited < 10000 && !(gone = Gone(child)); waited += 50) usleep(50000);
      EXPECT_TRUE(gone) << "the box's process " << child << " outlived the copy";
      if (!gone) kill(child, SIGKILL);
    }
    // (One look each: the wait for a window returns at once when there is one.)
    const auto boxUp = [&] { return !WaitForWindow(display_, "SORRY", 1).empty(); };
    for (int waited = 0; waited < 10000 && boxUp(); waited += 100) usleep(100000);
    EXPECT_FALSE(boxUp()) << "the box stays on the display";
  }
}

// The program plays a round on a real display; it is asked to end (SIGTERM) and the display's server goes away
// while it ends. The program must end all the same, within seconds, not spin for ever on the lost display.
// The demo installation, copied from the test run's cache into the still empty folder.
class DisplayGoneTest : public SecondCopyBoxTest {
 protected:
  void Populate() override {
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationCached(root_, {}, error)) << error;
  }
};

TEST_F(DisplayGoneTest, TheProgramEndsWhenTheDisplayGoesAwayAsItEndsInARound) {
  const std::string log = root_ + "/ZQLog.Log";
  const auto logged = [&](const std::string& text) {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos;
  };
  const pid_t game = StartCopy("1");
  const std::string window = WaitForWindow(display_, "Zarvo Velmarth 99", 120000);
  ASSERT_FALSE(window.empty()) << Said("1");
  // The main menu's "Saved Games", then the saved games screen's Tee off, which resumes the chosen saved game: a
  // round (the places are those of the 800x600 layout, in the window's client pixels).
  const auto click = [&](int x, int y) {
    Output(display_, "xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                         " sleep 0.3 mousedown 1 sleep 0.2 mouseup 1");
  };
  Output(display_, "xdotool windowactivate --sync " + window);
  // The main menu takes clicks once the program's loop runs: a click before that is lost.
  for (int waited = 0; waited < 60000 && !logged("Game started"); waited += 50) usleep(50000);
  ASSERT_TRUE(logged("Game started")) << Said("1");
  // The saved games screen reads the saved games as it comes up: the test clicks its Tee off once it has, rather
  // than after a guessed while.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (root_ + "/SAVEGAME").c_str(), IN_OPEN), 0);
  const auto drain = [&] {
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
  };
  // The limits only keep a broken program from hanging the test.
  const auto savedGamesRead = [&] {
    pollfd ready{watch, POLLIN, 0};
    const bool seen = poll(&ready, 1, 60000) > 0;
    drain();
    return seen;
  };
  for (int tries = 0; tries < 5 && !logged("Saved game resumed"); ++tries) {
    drain();
    click(536, 70);
    if (!savedGamesRead()) continue;
    click(703, 258);
    for (int waited = 0; waited < 60000 && !logged("Saved game resumed"); waited += 50) usleep(50000);
  }
  close(watch);
  ASSERT_TRUE(logged("Saved game resumed")) << Said("1");
  // The hole is up and waits for the golfer's shot.
  for (int waited = 0; waited < 60000 && !logged("Golfer to play"); waited += 50) usleep(50000);
  ASSERT_TRUE(logged("Golfer to play")) << Said("1");
  kill(game, SIGTERM);
  // The display goes away a moment into the program's ending (whether the program is further on or not yet
  // there, it must end all the same).
  usleep(300000);
  x_.Kill();
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; waited < 15000 && ended == 0; waited += 50) {
    ended = waitpid(game, &status, WNOHANG);
    if (ended == 0) usleep(50000);
  }
  EXPECT_EQ(ended, game) << "the program still runs 15 s after its display went away\n" << Said("1");
}

}  // namespace

#endif
