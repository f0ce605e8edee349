// The registry manager and the log file.
#include "framework/core/registry.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/drive_fixture.h"

namespace {

class RegistryTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    winapi::registry::UseFile(root_ + "/registry.txt");
    ResetLogReport();
    winapi::testing::TakeDebugOutput();
  }
  void TearDown() override {
    winapi::registry::UseFile("");
    DriveTest::TearDown();
  }
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheManager) {
  {
    RegistryMgr graphics("Graphics", true);
    ASSERT_TRUE(graphics.IsOpen());
    EXPECT_EQ(graphics.WriteValue("Driver", "drvd3d"), 1);
    EXPECT_EQ(graphics.WriteValue("Width", 800u), 1);
    const BYTE blob[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(graphics.WriteValue("Blob", REG_BINARY, blob, 5), 1);
    EXPECT_EQ(graphics.WriteValue("Count", "42"), 1);
  }
  ASSERT_TRUE(winapi::registry::FlushAll());
  winapi::registry::UseFile(root_ + "/registry.txt");  // read back from the file
  RegistryMgr graphics("graphics", false);
  ASSERT_TRUE(graphics.IsOpen());
  char text[16];
  EXPECT_EQ(graphics.ReadString("Driver", text, sizeof text), 1);
  EXPECT_STREQ(text, "drvd3d");
  // A DWORD read as text comes back as decimal.
  EXPECT_EQ(graphics.ReadString("Width", text, sizeof text), 1);
  EXPECT_STREQ(text, "800");
  // Texts are cut to the buffer.
  char small[4];
  EXPECT_EQ(graphics.ReadString("Driver", small, sizeof small), 1);
  EXPECT_STREQ(small, "drv");
  uint32_t number = 0;
  EXPECT_EQ(graphics.ReadValue("Width", &number, sizeof number), 1);
  EXPECT_EQ(number, 800u);
  EXPECT_EQ(graphics.ReadValue("Count", &number, sizeof number), 1);
  EXPECT_EQ(number, 42u);
  BYTE blob[3] = {};
  EXPECT_EQ(graphics.ReadValue("Blob", blob, sizeof blob), 1);
  EXPECT_EQ(blob[2], 3);
  EXPECT_EQ(graphics.ReadString("Blob", text, sizeof text), 0);
  EXPECT_NE(winapi::testing::TakeDebugOutput().find("Registry Type Not Supported!"), std::string::npos);
  EXPECT_EQ(graphics.ReadString("Missing", text, sizeof text), 0);
  RegistryMgr absent("NoSuchKey", false);
  EXPECT_FALSE(absent.IsOpen());
  EXPECT_EQ(absent.ReadString("Driver", text, sizeof text), 0);
  EXPECT_EQ(absent.WriteValue("x", 1u), 0);
  EXPECT_NE(winapi::testing::TakeDebugOutput().find("Error Writing Registry Value: "), std::string::npos);
}

// A setting named by its path is the value of that subkey; a path without both halves names nothing.
TEST_F(RegistryTest, SettingsNamedByTheirPathAreTheSubkeysValues) {
  EXPECT_TRUE(WriteSetting(kModemLineSetting, 3));
  EXPECT_TRUE(WriteSetting(kLanProtocolSetting, 2));
  DWORD value = 0;
  RegistryMgr modem("Modem", false);
  EXPECT_EQ(modem.ReadValue("LineDevice", &value, sizeof value), 1);
  EXPECT_EQ(value, 3u);
  EXPECT_TRUE(ReadSetting(kLanProtocolSetting, &value));
  EXPECT_EQ(value, 2u);
  for (const char* path : {"Protocol", "Network\\", "\\Protocol", "Graphics\\Missing"}) {
    SCOPED_TRACE(path);
    value = 77;
    EXPECT_FALSE(ReadSetting(path, &value));
    EXPECT_EQ(value, 77u);
  }
  EXPECT_FALSE(WriteSetting("Protocol", 1));
  // Reading creates no key.
  EXPECT_FALSE(ReadSetting("Absent\\Value", &value));
  EXPECT_FALSE(RegistryMgr("Absent", false).IsOpen());
}

TEST_F(RegistryTest, LogLineFormat) {
  SYSTEMTIME t{};
  t.wYear = 1999;
  t.wMonth = 3;
  t.wDay = 7;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 2;
  char line[128];
  FormatLogLine("Game started", t, line, sizeof line);
  EXPECT_STREQ(line, "Game started:  Date: 03/07/99  Time: 09:05:02");
}

TEST_F(RegistryTest, LogGoesToLogPathOrTheProgramFolder) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  WriteLogLine("first");
  WriteLogLine("second");
  std::string log = HostRead("c/Game/ZQLog.Log");
  EXPECT_EQ(log.rfind("first:  Date: ", 0), 0u);
  EXPECT_NE(log.find("\nsecond:  Date: "), std::string::npos);
  EXPECT_EQ(log.back(), '\n');
  HostFile("c/Logs/keep", "");
  RegistryMgr("", true).WriteValue("LogPath", "C:\\Logs");
  char logPath[64];
  ASSERT_EQ(RegistryMgr(nullptr, false).ReadString("LogPath", logPath, sizeof logPath), 1);  // the same key
  EXPECT_STREQ(logPath, "C:\\Logs");
  WriteLogLine("third");
  EXPECT_EQ(HostRead("c/Logs/ZQLog.Log").rfind("third:  Date: ", 0), 0u);
}

TEST_F(RegistryTest, ALineCutShortByAKilledProcessIsEndedBeforeTheNext) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  HostFile("c/Game/ZQLog.Log", "whole:  Date: 1\ncut:  Da");
  WriteLogLine("next");
  const std::string log = HostRead("c/Game/ZQLog.Log");
  EXPECT_EQ(log.rfind("whole:  Date: 1\ncut:  Da\nnext:  Date: ", 0), 0u) << log;
  EXPECT_EQ(log.back(), '\n');
}

// The text of a dialog of several lines is logged as one line, with its date.
TEST_F(RegistryTest, ATextOfSeveralLinesIsOneLineOfTheLog) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  WriteLogLine("Some golfer files are damaged:\nC:\\Players\\Cut.amt: cut short\r\nThey are left out.");
  const std::string log = HostRead("c/Game/ZQLog.Log");
  EXPECT_EQ(log.rfind("Some golfer files are damaged:  C:\\Players\\Cut.amt: cut short  They are left out.:  Date: ", 0), 0u)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// A line that does not fit on a full disk leaves nothing of itself; the next one, with room again, is whole.
TEST_F(RegistryTest, ALineThatDoesNotFitLeavesNothingCutShort) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  HostFile("c/Game/ZQLog.Log", "whole:  Date: 1\n");
  winapi::testing::SetDiskFreeBytes('C', 10);
  WriteLogLine("a line longer than the room left");
  EXPECT_EQ(HostRead("c/Game/ZQLog.Log"), "whole:  Date: 1\n");
  winapi::testing::SetDiskFreeBytes('C', -1);
  WriteLogLine("next");
  const std::string log = HostRead("c/Game/ZQLog.Log");
  EXPECT_EQ(log.rfind("whole:  Date: 1\nnext:  Date: ", 0), 0u) << log;
}

// Two writers at once (a relaunched copy beside the first): every line lands whole, none over another.
TEST_F(RegistryTest, LinesOfTwoWritersAtOnceAreAllWhole) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([w] {
      for (int i = 0; i < 100; ++i) WriteLogLine(("writer " + std::to_string(w) + " line " + std::to_string(i)).c_str());
    });
  for (std::thread& t : writers) t.join();
  std::istringstream log(HostRead("c/Game/ZQLog.Log"));
  int lines = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;  // the blank filling the end of a page
    EXPECT_NE(line.find(":  Date: "), std::string::npos) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 200);
}

// A killed writer's write can be cut where it crosses a page of the file, so no line crosses one: a line that would
// starts the next page, after a blank line that fills the gap. Lines that fit are not moved.
TEST_F(RegistryTest, NoLogLineCrossesAPageOfTheFile) {
  HostFile("c/Game/teebox.exe", "");
  winapi::testing::SetModuleFileName("C:\\Game\\teebox.exe");
  HostFile("c/Game/ZQLog.Log", std::string(4000, 'x') + "\n");
  std::vector<std::string> texts = {"short"};
  for (int n = 0; n < 40; ++n) texts.push_back(std::string(100 + n * 97 % 1000, static_cast<char>('a' + n % 26)));
  for (const std::string& text : texts) WriteLogLine(text.c_str());
  const std::string log = HostRead("c/Game/ZQLog.Log");
  ASSERT_EQ(log.rfind(std::string(4000, 'x') + "\nshort:  Date: ", 0), 0u);  // fits: not moved
  size_t next = 0, blanks = 0;
  for (size_t start = 4001, end; start < log.size(); start = end + 1) {
    end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = log.substr(start, end - start);
    if (line.find_first_not_of(' ') == std::string::npos) {
      EXPECT_EQ((end + 1) % 4096, 0u) << "a blank line ends a page";
      ++blanks;
      continue;
    }
    EXPECT_EQ(start / 4096, end / 4096) << "line " << next << " crosses a page";
    ASSERT_LT(next, texts.size());
    EXPECT_EQ(line.rfind(texts[next++] + ":  Date: ", 0), 0u);
  }
  EXPECT_EQ(next, texts.size());
  EXPECT_GT(blanks, 0u);
}

TEST_F(RegistryTest, AnUnopenableLogIsReportedOnceAndTheGameGoesOn) {
  RegistryMgr("", true).WriteValue("LogPath", "C:\\NoSuchFolder");
  WriteLogLine("lost");
  WriteLogLine("lost again");
  std::string debug = winapi::testing::TakeDebugOutput();
  size_t first = debug.find("Unable to Open Log File: C:\\NoSuchFolder\\ZQLog.Log");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(debug.find("Unable to Open Log File", first + 1), std::string::npos);
}

}  // namespace
