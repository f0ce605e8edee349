// Top-level windows of other processes on the desktop: found by FindWindowA, described by GetClassNameA and
// GetWindowTextA, gone when their window or their process is; programs of another installation or another desktop
// are not seen.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "user_fixture.h"

namespace {

namespace fs = std::filesystem;

// Another process (forked) that makes, retitles and destroys one top-level window when told.
class Peer {
 public:
  // `drive` is the folder the peer maps drive C onto; `host` its WINAPI_HOST.
  Peer(const std::string& drive, const std::string& host = "headless", const std::string& display = "") {
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toPeer[1]);
      close(fromPeer[0]);
      setenv("WINAPI_HOST", host.c_str(), 1);
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      winapi::testing::MapDrive('C', drive);
      Serve(toPeer[0], fromPeer[1]);
      _exit(0);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    to_ = toPeer[1];
    from_ = fromPeer[0];
  }
  ~Peer() {
    if (pid_ > 0) {
      Ask('q');
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }
  // 'm' makes the window "Peer Window" of class "PeerClass", 't' retitles it "Peer Renamed", 'd' destroys it;
  // 'f' looks for a window "Seen By Peer" of class "RecordingClass" (answered 'n' when there is none).
  bool Ask(char command) { return Answer(command) == command; }
  char Answer(char command) {
    char answer = 0;
    return write(to_, &command, 1) == 1 && read(from_, &answer, 1) == 1 ? answer : 0;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool Started() const { return pid_ > 0; }

 private:
  static void Serve(int in, int out) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "PeerClass";
    RegisterClassA(&cls);
    HWND window = nullptr;
    char command = 0;
    while (read(in, &command, 1) == 1) {
      if (command == 'm')
        window = CreateWindowExA(0, "PeerClass", "Peer Window", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
      if (command == 't') SetWindowTextA(window, "Peer Renamed");
      if (command == 'd') DestroyWindow(window);
      char answer = command;
      if (command == 'f') {
        HWND seen = FindWindowA("RecordingClass", "Seen By Peer");
        char title[32] = {};
        GetWindowTextA(seen, title, sizeof title);
        if (!seen || std::string(title) != "Seen By Peer") answer = 'n';
      }
      if (write(out, &answer, 1) != 1 || command == 'q') return;
    }
  }
  pid_t pid_ = 0;
  int to_ = -1;
  int from_ = -1;
};

std::string ClassOf(HWND window) {
  char name[51] = {};
  GetClassNameA(window, name, 50);
  return name;
}

std::string TitleOf(HWND window) {
  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  return title;
}

// Files under a folder and its sub-folders.
int FilesUnder(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

class DesktopTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // The desktop's records in a folder of this test's alone; drive C another.
    std::string runtime = (fs::temp_directory_path() / "desktop_runtime_XXXXXX").string();
    std::string drive = (fs::temp_directory_path() / "desktop_drive_XXXXXX").string();
    ASSERT_NE(mkdtemp(runtime.data()), nullptr);
    ASSERT_NE(mkdtemp(drive.data()), nullptr);
    runtime_ = runtime;
    drive_ = drive;
    const char* old = getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = old ? old : "";
    hadRuntime_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("WINAPI_HOST", "headless", 1);
    winapi::testing::MapDrive('C', drive_);
  }
  void TearDown() override {
    UserTest::TearDown();
    if (hadRuntime_)
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime_);
    fs::remove_all(drive_);
  }
  std::string runtime_, drive_, oldRuntime_;
  bool hadRuntime_ = false;
};

TEST_F(DesktopTest, AnotherProcessesWindowIsFoundAndDescribedUntilItIsDestroyed) {
  Peer peer(drive_);
  ASSERT_TRUE(peer.Started());
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
  ASSERT_TRUE(peer.Ask('m'));
  HWND other = FindWindowA(nullptr, "peer window");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(FindWindowA("peerclass", nullptr), other);
  EXPECT_EQ(FindWindowA("PeerClass", "Peer Window"), other);
  EXPECT_EQ(FindWindowA("RecordingClass", "Peer Window"), nullptr);
  EXPECT_TRUE(IsWindow(other));
  EXPECT_EQ(ClassOf(other), "PeerClass");
  EXPECT_EQ(TitleOf(other), "Peer Window");

  // This process's own window of that title comes first.
  HWND own = Make("Peer Window");
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), own);
  DestroyWindow(own);
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), other);

  ASSERT_TRUE(peer.Ask('t'));
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "Peer Renamed"), other);
  EXPECT_EQ(TitleOf(other), "Peer Renamed");

  ASSERT_TRUE(peer.Ask('d'));
  EXPECT_EQ(FindWindowA(nullptr, "Peer Renamed"), nullptr);
  EXPECT_FALSE(IsWindow(other));
  EXPECT_EQ(GetClassNameA(other, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(DesktopTest, ThisProcesssWindowsAreSeenByAnotherWhileTheyLive) {
  Peer peer(drive_);  // started first: it has no copy of the window below
  ASSERT_TRUE(peer.Started());
  EXPECT_EQ(peer.Answer('f'), 'n');
  HWND own = Make("Seen By Peer");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(peer.Answer('f'), 'f');
  SetWindowTextA(own, "Renamed");
  EXPECT_EQ(peer.Answer('f'), 'n');
  SetWindowTextA(own, "Seen By Peer");
  EXPECT_EQ(peer.Answer('f'), 'f');
  DestroyWindow(own);
  EXPECT_EQ(peer.Answer('f'), 'n');
  // A child window is no top-level window.
  HWND parent = Make("Parent");
  HWND child = CreateWindowExA(0, "RecordingClass", "Seen By Peer", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(peer.Answer('f'), 'n');
  DestroyWindow(parent);
}

TEST_F(DesktopTest, AKilledProcesssWindowIsNotFoundAndItsRecordGoes) {
  Peer peer(drive_);
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.Ask('m'));
  ASSERT_NE(FindWindowA(nullptr, "Peer Window"), nullptr);
  EXPECT_EQ(FilesUnder(runtime_), 1);
  peer.Kill();
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
  EXPECT_EQ(FilesUnder(runtime_), 0);
}

TEST_F(DesktopTest, ProgramsOfAnotherInstallationAreNotSeen) {
  std::string elsewhere = (fs::temp_directory_path() / "desktop_other_XXXXXX").string();
  ASSERT_NE(mkdtemp(elsewhere.data()), nullptr);
  {
    Peer peer(elsewhere);
    ASSERT_TRUE(peer.Ask('m'));
    EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
    // The same installation reached through another path is the same.
    const std::string link = elsewhere + "-link";
    fs::create_directory_symlink(elsewhere, link);
    winapi::testing::MapDrive('C', link);
    EXPECT_NE(FindWindowA(nullptr, "Peer Window"), nullptr);
    fs::remove(link);
  }
  fs::remove_all(elsewhere);
}

#ifdef TEEBOX_TEST_SDL2
TEST_F(DesktopTest, ProgramsOnAnotherDisplayAreNotSeen) {
  Peer peer(drive_, "sdl", ":97");
  ASSERT_TRUE(peer.Ask('m'));
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
  setenv("WINAPI_HOST", "sdl", 1);
  const char* old = getenv("DISPLAY");
  const std::string oldDisplay = old ? old : "";
  setenv("DISPLAY", ":97", 1);
  EXPECT_NE(FindWindowA(nullptr, "Peer Window"), nullptr);
  if (old)
    setenv("DISPLAY", oldDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  setenv("WINAPI_HOST", "headless", 1);
}
#endif

TEST_F(DesktopTest, MalformedRecordsAreIgnored) {
  Peer peer(drive_);
  ASSERT_TRUE(peer.Ask('m'));
  ASSERT_NE(FindWindowA(nullptr, "Peer Window"), nullptr);
  // The record's lengths are made to lie, and another record is cut short: neither is trusted.
  fs::path record;
  for (const auto& e : fs::recursive_directory_iterator(runtime_))
    if (e.is_regular_file()) record = e.path();
  ASSERT_FALSE(record.empty());
  std::string text;
  {
    std::ifstream in(record, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t head = text.find('\n') + 1, end = text.find('\n', head);
  const std::string lying = text.substr(0, head) + text.substr(head, end - head) + "999\n" + text.substr(end + 1);
  std::ofstream(record, std::ios::binary | std::ios::trunc) << lying;
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
  std::ofstream(record, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 3);
  EXPECT_EQ(FindWindowA(nullptr, "Peer Window"), nullptr);
  std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
  EXPECT_NE(FindWindowA(nullptr, "Peer Window"), nullptr);
}

}  // namespace
