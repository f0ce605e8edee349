// The "cdaudio" device asks about its drive as a program asks about media: an empty drive is a plain answer, never
// the platform's "insert a disk" box.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "mmsystem.h"
#include "winapi_cdaudio.h"
#include "winapi/testing.h"

namespace {

std::string Mci(const char* command) {
  char reply[64] = {};
  return mciSendStringA(command, reply, sizeof reply, nullptr) == 0 ? reply : "error";
}

TEST(CdAudioDevice, AnEmptyDriveAnswersWithoutAskingForADisk) {
  winapi::testing::Reset();
  winapi::testing::SetCdDrive('D', "TEEBOX");
  winapi::testing::TakeMessageBoxes();
  ASSERT_NE(Mci("open cdaudio"), "error");
  EXPECT_EQ(Mci("status cdaudio media present"), "false");
  Mci("close cdaudio");
  for (const auto& box : winapi::testing::TakeMessageBoxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  winapi::testing::Reset();
}

// A track file that is there and cannot be played is said on standard error once, named with the drive's path and
// why; the disc's other tracks are still counted and played.
TEST(CdAudioDevice, ADamagedTrackIsNamedOnceAndTheOthersPlay) {
  namespace fs = std::filesystem;
  // A second of 8-bit mono silence at 8000 Hz.
  std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0", 8) +
                    std::string("\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0", 12) + "data" +
                    std::string("\x40\x1f\0\0", 4) + std::string(8000, '\x80');
  const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>(riff >> (8 * i));
  const struct Case {
    const char* name;
    std::string bytes;  // empty with `folder`
    bool folder;
    const char* why;
    const char* outcome = "is not played";
  } cases[] = {
      {"empty", "", false, "it is empty"},
      {"not a sound", std::string(600, 'Z'), false, "it is not a sound track"},
      {"head overwritten", std::string(64, '\x5A') + wav.substr(64), false, "it is not a sound track"},
      {"a folder in its place", "", true, "a folder stands in its place"},
      {"cut short", wav.substr(0, 44 + 3000), false, "it is cut short: 3000 of its 8000 bytes of sound are there",
       "is played as far as it goes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (fs::temp_directory_path() / "cdaudio_XXXXXX").string();
    const fs::path disc = mkdtemp(pattern.data());
    std::ofstream(disc / "TRACK01.WAV", std::ios::binary) << wav;
    if (c.folder) fs::create_directory(disc / "TRACK02.WAV");
    else std::ofstream(disc / "TRACK02.WAV", std::ios::binary) << c.bytes;
    std::ofstream(disc / "TRACK03.WAV", std::ios::binary) << wav;
    winapi::testing::Reset();
    winapi::testing::MapDrive('D', disc.string());
    winapi::testing::SetCdDrive('D', "TEEBOX");
    ::testing::internal::CaptureStderr();
    ASSERT_NE(Mci("open cdaudio"), "error");
    EXPECT_EQ(Mci("status cdaudio number of tracks"), "3");
    EXPECT_NE(Mci("play cdaudio from 3:0:0:0"), "error");
    Mci("stop cdaudio");
    Mci("close cdaudio");
    ASSERT_NE(Mci("open cdaudio"), "error");
    Mci("close cdaudio");
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = std::string("cdaudio: D:\\TRACK02.WAV is damaged (") + c.why + ") and " + c.outcome + "\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
    EXPECT_EQ(said.find("TRACK01"), std::string::npos) << said;
    EXPECT_EQ(said.find("TRACK03"), std::string::npos) << said;
    winapi::testing::Reset();
    fs::remove_all(disc);
  }
}

// With a hook set, the troubles go to it, with no lock of the device held (the hook asks the device), and nothing
// is said on standard error.
TEST(CdAudioDevice, ATrackTroubleGoesToTheHookWhenOneIsSet) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "cdaudio_XXXXXX").string();
  const fs::path disc = mkdtemp(pattern.data());
  std::ofstream(disc / "TRACK02.WAV", std::ios::binary) << std::string(600, 'Z');
  winapi::testing::Reset();
  winapi::testing::MapDrive('D', disc.string());
  winapi::testing::SetCdDrive('D', "TEEBOX");
  std::vector<std::string> told;
  winapi::SetCdTrackTroubleHook([&told](const std::string& path, const std::string& why, bool played) {
    told.push_back(path + "|" + why + "|" + (played ? "played" : "not played") + "|" + Mci("status cdaudio mode"));
  });
  ::testing::internal::CaptureStderr();
  ASSERT_NE(Mci("open cdaudio"), "error");
  Mci("play cdaudio from 2:0:0:0");
  Mci("close cdaudio");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "D:\\TRACK02.WAV|it is not a sound track|not played|stopped");
  winapi::testing::Reset();
  fs::remove_all(disc);
}

}  // namespace
