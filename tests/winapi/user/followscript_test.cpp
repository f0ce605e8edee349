// A program driven from outside step by step: its input script follows a named pipe, and the status record it keeps
// (WINAPI_STATUS) shows the driver what it does. The display demo runs headless; the test writes a line at a time and
// sees each one arrive in the record: a key held, a picture written, Escape ending the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "support/spawnprogram.h"
#include "support/tempfolder.h"
#include "winapi/status.h"

namespace {

namespace fs = std::filesystem;

// Polls until the condition holds; the limit only keeps a broken program from holding the test for ever.
bool Within(int limitMs, const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class FollowScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = TempFolderPattern("followscript");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkfifo((dir_ / "input").c_str(), 0600), 0);
    std::ofstream(dir_ / "script") << "# the driver's lines\nfollow " << (dir_ / "input").string() << "\n";
    pid_ = SpawnProgram(DISPLAYDEMO_PROGRAM, {}, {"WINAPI_HOST=headless", "WINAPI_AUDIO=null",
                                                  "WINAPI_STATUS=" + (dir_ / "status").string(),
                                                  "WINAPI_INPUT_SCRIPT=" + (dir_ / "script").string()},
                        {.out = (dir_ / "out.txt").string(), .err = "", .folder = dir_.string()});
    ASSERT_GT(pid_, 0);
  }
  void TearDown() override {
    if (pipe_ >= 0) close(pipe_);
    if (record_) munmap(record_, sizeof(winapi::status::Record));
    KillSpawned(pid_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The record once the program has made it.
  bool MapRecord() {
    return Within(60000, [&] {
      const int fd = open((dir_ / "status").c_str(), O_RDONLY);
      if (fd < 0) return false;
      struct stat info {};
      void* at = MAP_FAILED;
      if (fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(winapi::status::Record)))
        at = mmap(nullptr, sizeof(winapi::status::Record), PROT_READ, MAP_SHARED, fd, 0);
      close(fd);
      if (at == MAP_FAILED) return false;
      record_ = static_cast<winapi::status::Record*>(at);
      return record_->magic.load() == winapi::status::kMagic;
    });
  }
  // The pipe is opened once the program reads it: after its first picture.
  bool OpenPipe() {
    return Within(60000, [&] {
      pipe_ = open((dir_ / "input").c_str(), O_WRONLY | O_NONBLOCK);
      return pipe_ >= 0;
    });
  }
  void Say(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(pipe_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  bool KeyHeld(int vk) const { return (record_->keysDown[vk >> 5].load() >> (vk & 31)) & 1u; }

  fs::path dir_;
  pid_t pid_ = 0;
  int pipe_ = -1;
  winapi::status::Record* record_ = nullptr;
};

TEST_F(FollowScriptTest, EachLineIsPlayedAsItComesAndTheRecordShowsWhatTheProgramDid) {
  ASSERT_TRUE(MapRecord()) << "no status record";
  EXPECT_EQ(record_->version, winapi::status::kVersion);
  EXPECT_EQ(record_->size, sizeof(winapi::status::Record));
  EXPECT_EQ(record_->pid, pid_);
  ASSERT_TRUE(OpenPipe()) << "the program never read its pipe";
  // It draws on its own, in a window on the headless desktop.
  const uint64_t frames = record_->frames.load();
  EXPECT_TRUE(Within(60000, [&] { return record_->frames.load() > frames + 2; }));
  EXPECT_EQ(record_->screenWidth.load(), 1024);
  EXPECT_EQ(record_->screenHeight.load(), 768);
  EXPECT_EQ(record_->windowShown.load(), 1);
  EXPECT_EQ(record_->active.load(), 1);

  // A key held shows as held until it is let go; each event played is counted.
  Say("0 key A down");
  // The event counts once the program took it, which can be a moment after the key shows as held.
  EXPECT_TRUE(Within(60000, [&] { return KeyHeld('A') && record_->scriptDelivered.load() == 1u; }));
  EXPECT_GE(record_->inputMade.load(), 1u);
  Say("+50 key A up");
  EXPECT_TRUE(Within(60000, [&] { return !KeyHeld('A') && record_->scriptDelivered.load() == 2; }));

  // Lines written together keep their order and spacing: each "+N" line comes after the line before it. Timed each
  // from its reading, B's release would come before its press and leave it held.
  const uint32_t delivered = record_->scriptDelivered.load();
  Say("0 key A down\n+300 key B down\n+300 key A up\n+100 key B up");
  EXPECT_TRUE(Within(60000, [&] { return record_->scriptDelivered.load() == delivered + 4; }));
  EXPECT_FALSE(KeyHeld('A'));
  EXPECT_FALSE(KeyHeld('B')) << "B let go before it was pressed";

  // The person switches away: the record says so, and back.
  Say("0 focus off");
  EXPECT_TRUE(Within(60000, [&] { return record_->active.load() == 0; }));
  Say("0 focus on");
  EXPECT_TRUE(Within(60000, [&] { return record_->active.load() == 1; }));

  // The picture shown, whole.
  const fs::path picture = dir_ / "shown.ppm";
  Say("snap " + picture.string());
  ASSERT_TRUE(Within(60000, [&] { return fs::exists(picture); }));
  std::ifstream in(picture, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::string head = "P6\n800 600\n255\n";
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.size(), head.size() + 800u * 600u * 3u);
  EXPECT_FALSE(fs::exists(picture.string() + ".part"));

  // A line that does not read is reported and the next one still plays: Escape ends the program.
  Say("0 jump");
  Say("0 press ESCAPE");
  int status = 0;
  ASSERT_TRUE(Within(120000, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) << "Escape did not end it";
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream out(dir_ / "out.txt");
  const std::string said((std::istreambuf_iterator<char>(out)), {});
  EXPECT_NE(said.find("unknown event \"jump\""), std::string::npos) << said;
  EXPECT_GE(record_->scriptDelivered.load(), 9u);
}

}  // namespace
