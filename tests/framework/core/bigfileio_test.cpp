// Reading from the current archive or the disk alike, whole loads, unpacking and the line reader.
#include "framework/core/bigfileio.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>

#include "datapack/datapack.h"
#include "framework/core/errors.h"
#include "platformlib/bigfile/bigfile.h"
#include "support/drive_fixture.h"

namespace {

// Runs the archive and file loaders against a made-up drive C, with archives built in memory by
// writebigfile and put on it through HostFile. Loads go through record_, which stands for the Data
// folder, so a name resolves either to an entry of the current archive or to a file in that
// folder. The current archive is state shared by the whole process: a test that opens one changes
// what later loads find until it is closed. Text, Archive and the fixture's setup exist to make
// those conditions cheap to build.
datapack::Bytes Text(const std::string& s) { return datapack::Bytes(s.begin(), s.end()); }

class BigFileIoTest : public DriveTest {
 protected:
  // Message boxes gathered earlier are thrown away first, because several tests count the boxes
  // their own loads cause. The record is rebuilt from zero, so a folder appended in one test
  // cannot reach the next.
  void SetUp() override {
    DriveTest::SetUp();
    winapi::testing::TakeMessageBoxes();
    record_ = PathRecord{};
    snprintf(record_.label, sizeof record_.label, "HARDDISK");
    snprintf(record_.drive, sizeof record_.drive, "c:");
    PathSetDirectory(&record_, "|Data");
  }
  // An archive left open would answer the loads of the next test. Closing one can bring back the
  // archive set aside before it, so a single close is not enough and the loop runs until none is
  // current.
  void TearDown() override {
    while (BigFileCurrentArchive() != nullptr) BigFileCloseArchive();
    DriveTest::TearDown();
  }
  // The archive lands in the folder record_ names, so it can be opened by its bare name. The form
  // goes straight to the archive writer; one test passes 1 to mix both forms in a single chain of
  // opens.
  void Archive(const char* name, const std::vector<datapack::BigEntry>& entries, int form = 2) {
    datapack::Bytes big = datapack::writebigfile(form, entries);
    HostFile(std::string("c/Data/") + name, std::string(big.begin(), big.end()));
  }
  PathRecord record_;
};

TEST_F(BigFileIoTest, EntriesComeFromTheArchiveAndOtherNamesFromDisk) {
  Archive("a.big", {{"a.dat", Text("0123456789abcdef")}});
  HostFile("c/Data/disk.dat", "from disk");
  ASSERT_EQ(BigFileOpenArchive(&record_, "a.big", nullptr), 0);
  // The entry is stored as a.dat, so this also shows that entry names match whatever their case.
  HANDLE h = BigFileOpenEntry(&record_, "A.DAT");
  ASSERT_EQ(h, kArchiveEntryHandle);
  EXPECT_EQ(BigFileSize(h), 16u);
  char buffer[8] = {};
  EXPECT_EQ(BigFileRead(h, buffer, 4), 0);
  // Mode 1 moves from the current position: the first read left it at 4, so 4 + 10 = 14, and the
  // two bytes there are "ef", the last of the 16.
  EXPECT_EQ(BigFileSeek(h, 10, 1), 0);
  EXPECT_EQ(BigFileRead(h, buffer, 2), 0);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // An archive entry takes relative seeks only. Modes 0 and 2 are refused, even with an offset of
  // 0.
  EXPECT_EQ(BigFileSeek(h, 0, 0), ERR_SEEK);
  EXPECT_EQ(BigFileSeek(h, 0, 2), ERR_SEEK);
  // Reading past the end of the entry gives what is left and the read error.
  EXPECT_EQ(BigFileRead(h, buffer, 8), ERR_READ);
  // The position is at the end of the entry, 16 at most, so going back 100 would land before its
  // start.
  EXPECT_EQ(BigFileSeek(h, -100, 1), ERR_SEEK);
  BigFileClose(h);

  uint32_t size = 0;
  auto* data = static_cast<char*>(BigFileLoad(&record_, "disk.dat", nullptr, 0, &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "from disk");
  MemFree(data);
  data = static_cast<char*>(BigFileLoad(&record_, "a.dat", nullptr, 0, &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), "0123456789abcdef");
  MemFree(data);
  // Taking the boxes also empties the list, so the count of one below belongs to the missing file
  // alone.
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
  EXPECT_EQ(BigFileLoad(&record_, "nowhere.dat", nullptr, 0, &size), nullptr);
  auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "file was not found");
}

TEST_F(BigFileIoTest, TheOneWholeFileLoaderTakesRecordsOrFullPaths) {
  Archive("a.big", {{"inside.dat", Text("from the archive")}});
  HostFile("c/Data/Golfers/Ada.amt", "from disk");
  HostFile("c/Data/empty.dat", "");
  ASSERT_EQ(BigFileOpenArchive(&record_, "a.big", nullptr), 0);
  // A copy is extended, since record_ must go on naming the Data folder for the other cases.
  PathRecord golfers = record_;
  PathAppend(&golfers, "GOLFERS");
  struct Case {
    PathRecord* record;
    const char* name;
    bool found;
    std::string content;
  };
  const Case cases[] = {
      {&record_, "INSIDE.DAT", true, "from the archive"},
      {nullptr, "C:\\ELSEWHERE\\inside.dat", true, "from the archive"},  // the archive is asked for the last name
      {&golfers, "ada.AMT", true, "from disk"},
      {nullptr, "c:\\data\\golfers\\ADA.amt", true, "from disk"},
      {&record_, "empty.dat", true, ""},
      {&record_, "nowhere.dat", false, ""},
      {nullptr, "C:\\Data\\nowhere.dat", false, ""},
      {nullptr, "C:\\Nofolder\\x.dat", false, ""},
  };
  for (const Case& c : cases) {
    // The old content must go in every case: a missing file and an empty one both have to leave
    // the vector with no bytes, not with 1, 2, 3.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(BigFileLoadBytes(c.record, c.name, bytes), c.found) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content) << c.name;
    MemHandle handle = BigFileLoadToHandle(c.record, c.name, 0);
    // A zero handle therefore means either a missing file or an empty one. Only the result of
    // BigFileLoadBytes tells the two apart.
    EXPECT_EQ(handle != 0, c.found && !c.content.empty()) << c.name;  // an empty file makes no block
    if (handle != 0) {
      EXPECT_EQ(std::string(static_cast<char*>(MemLock(handle)), c.content.size()), c.content) << c.name;
      MemUnlock(handle);
      MemFreeHandle(handle);
    }
  }
  // The loader itself reports nothing; BigFileLoad alone shows the missing file.
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
  // The placing call learns the size first; when it gives no room, nothing is read.
  EXPECT_FALSE(BigFileReadWhole(&record_, "inside.dat", [](uint32_t) -> void* { return nullptr; }));
}

TEST_F(BigFileIoTest, ALoadWhosePlaceCannotBeMadeLeavesNoFileOpen) {
  HostFile("c/Data/disk.dat", "from disk");
  // Counts this process's descriptors through /proc. The iterator's own descriptor is counted
  // before and after alike, so it cancels out.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto before = openFiles();
  // With eight throwing loads, a loader that left its file open each time would raise the count by
  // 8.
  for (int i = 0; i < 8; ++i)
    EXPECT_THROW(
        BigFileReadWhole(&record_, "disk.dat", [](uint32_t) -> void* { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(openFiles(), before);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(BigFileLoadBytes(&record_, "disk.dat", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "from disk");
}

// All three archives hold an entry of the same name, so the letter read tells which one is
// current. Opening b.big sets a.big aside, and opening c.big sets b.big aside in its place. The
// first close brings back B; the second finds nothing saved, so a.big does not return.
TEST_F(BigFileIoTest, OneSavedLevelOfArchives) {
  Archive("a.big", {{"which", Text("A")}});
  Archive("b.big", {{"which", Text("B")}});
  Archive("c.big", {{"which", Text("C")}}, 1);
  auto current = [&] {
    uint32_t size = 0;
    char* data = static_cast<char*>(BigFileLoad(&record_, "which", nullptr, 0, &size));
    std::string s = data ? std::string(data, size) : "";
    MemFree(data);
    return s;
  };
  ASSERT_EQ(BigFileOpenArchive(&record_, "a.big", nullptr), 0);
  ASSERT_EQ(BigFileOpenArchive(&record_, "b.big", nullptr), 0);
  ASSERT_EQ(BigFileOpenArchive(&record_, "c.big", nullptr), 0);
  EXPECT_EQ(current(), "C");
  BigFileCloseArchive();
  EXPECT_EQ(current(), "B");
  BigFileCloseArchive();
  EXPECT_EQ(BigFileCurrentArchive(), nullptr);
  EXPECT_EQ(BigFileOpenArchive(&record_, "missing.big", nullptr), ERR_FREEBLOCK);
  // A file that is not an archive (its head damaged) is refused and leaves no archive current.
  HostFile("c/Data/damaged.big", "BIGX and not a directory at all");
  EXPECT_EQ(BigFileOpenArchive(&record_, "damaged.big", nullptr), ERR_READ);
  EXPECT_EQ(BigFileCurrentArchive(), nullptr);
}

// A checked open of a missing archive keeps the current one current; a plain open would have set it aside.
TEST_F(BigFileIoTest, ACheckedOpenOfAMissingArchiveKeepsTheCurrentOne) {
  Archive("a.big", {{"which", Text("A")}});
  Archive("b.big", {{"which", Text("B")}});
  const auto current = [&] {
    std::vector<uint8_t> bytes;
    return BigFileLoadBytes(&record_, "which", bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
  };
  ASSERT_EQ(OpenArchiveChecked("a.big", &record_), 0);
  // A refused open must leave both the current archive and the saved place alone. A missing file,
  // a null name and a null record all give the same code.
  EXPECT_EQ(OpenArchiveChecked("missing.big", &record_), ERR_FILENOTFOUND);
  EXPECT_EQ(current(), "A");
  EXPECT_EQ(OpenArchiveChecked(nullptr, &record_), ERR_FILENOTFOUND);
  EXPECT_EQ(OpenArchiveChecked("b.big", nullptr), ERR_FILENOTFOUND);
  EXPECT_EQ(current(), "A");
  ASSERT_EQ(OpenArchiveChecked("b.big", &record_), 0);
  EXPECT_EQ(current(), "B");
  BigFileCloseArchive();
  // Opening b.big set a.big aside, so this close brings A back. Had a failed open above used up
  // the one saved place, A would be gone.
  EXPECT_EQ(current(), "A");
}

TEST_F(BigFileIoTest, UnpackedLoads) {
  std::string plain(3000, 'x');
  // A letter at every seventh byte breaks up the run of x, so the packer gets both repeats and
  // changing bytes.
  for (size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
  datapack::Bytes packed = datapack::packlz(Text(plain));
  HostFile("c/Data/packed.bin", std::string(packed.begin(), packed.end()));
  HostFile("c/Data/plain.bin", "not packed at all");
  uint32_t size = 0;
  auto* data = static_cast<char*>(BigFileLoadUnpacked(&record_, "packed.bin", nullptr, 0, &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(data, size), plain);
  MemFree(data);
  // The 99 makes it visible that a failed load writes 0 to the size instead of leaving it
  // untouched.
  size = 99;
  EXPECT_EQ(BigFileLoadUnpacked(&record_, "plain.bin", nullptr, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);

  HostFile("c/Teebox/teebox.exe", "");
  HostFile("c/Teebox/Art/packed.bin", std::string(packed.begin(), packed.end()));
  // The relative path is resolved against the folder of the running program, not against a record:
  // Art\packed.bin becomes C:\Teebox\Art\packed.bin.
  winapi::testing::SetModuleFileName("C:\\Teebox\\teebox.exe");
  MemHandle handle = BigFileLoadPackedByPath("Art\\packed.bin", nullptr);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(MemHandleSize(handle), plain.size());
  EXPECT_EQ(std::string(static_cast<char*>(MemLock(handle)), plain.size()), plain);
  MemUnlock(handle);
  MemFreeHandle(handle);
}

// Unlike BigFileLoadUnpacked, which gives null for a file that is not packed, this loader hands
// back the raw bytes whenever unpacking does not work out.
TEST_F(BigFileIoTest, BytesComeUnpackedWhenTheFileIsPacked) {
  std::string plain(3000, 'x');
  for (size_t i = 0; i < plain.size(); i += 5) plain[i] = static_cast<char>('a' + i % 26);
  const datapack::Bytes packed = datapack::packlz(Text(plain));
  datapack::Bytes damaged = packed;
  // Cutting the data in half keeps the pack header but loses the end of the stream, so unpacking
  // starts and cannot finish. The caller must then get the file as it stands, not a partial
  // result.
  damaged.resize(damaged.size() / 2);
  // A plain file whose first bytes happen to read as a pack header.
  datapack::Bytes lookalike = {0x10, 0xFB, 0x00, 0x00, 0x40};
  for (char c : std::string(" and then no packed data at all")) lookalike.push_back(static_cast<uint8_t>(c));
  struct Case {
    const char* name;
    datapack::Bytes file;
    datapack::Bytes expected;
  };
  const Case cases[] = {
      {"packed.bin", packed, Text(plain)},
      {"damaged.bin", damaged, damaged},
      {"lookalike.bin", lookalike, lookalike},
      {"plain.bin", Text("not packed"), Text("not packed")},
  };
  for (const Case& c : cases) {
    HostFile(std::string("c/Data/") + c.name, std::string(c.file.begin(), c.file.end()));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BigFileLoadBytesUnpacked(&record_, c.name, bytes)) << c.name;
    EXPECT_EQ(bytes, c.expected) << c.name;
  }
  // From the current archive alike; a file that is nowhere is no success.
  Archive("packed.viv", {{"inside.bin", packed}});
  ASSERT_EQ(BigFileOpenArchive(&record_, "packed.viv", nullptr), 0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(BigFileLoadBytesUnpacked(&record_, "inside.bin", bytes));
  EXPECT_EQ(bytes, Text(plain));
  // The vector still holds the 3000 bytes of the load before, so the failed load has to empty it.
  EXPECT_FALSE(BigFileLoadBytesUnpacked(&record_, "nowhere.bin", bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(BigFileIoTest, TextLinesIncludingALastLineWithoutFeed) {
  HostFile("c/Data/list.txt", "first\nsecond\r\nlast");
  TextFileReader* reader = TextFileOpen(&record_, "LIST.TXT", false);
  ASSERT_NE(reader, nullptr);
  // The line end stays in the returned text, feed or carriage return and feed alike, so callers
  // have to strip it themselves.
  EXPECT_STREQ(TextFileNextLine(reader), "first\n");
  EXPECT_STREQ(TextFileNextLine(reader), "second\r\n");
  EXPECT_STREQ(TextFileNextLine(reader), "last");
  EXPECT_EQ(TextFileNextLine(reader), nullptr);
  // Rewinding works even after the reader has run out of lines.
  TextFileRewind(reader);
  EXPECT_STREQ(TextFileNextLine(reader), "first\n");
  TextFileClose(reader);
  // A null reader, which is what a failed open returns, reads as having no lines and may be
  // closed.
  EXPECT_EQ(TextFileNextLine(nullptr), nullptr);
  TextFileClose(nullptr);
  // A line longer than the buffer comes in pieces.
  std::string longLine(1500, 'q');
  TextFileReader* memory = TextFileFromMemory(longLine.c_str(), static_cast<uint32_t>(longLine.size()));
  // A piece holds at most 1023 characters, so 1500 come as 1023 and then 477, and neither piece
  // ends in a feed.
  EXPECT_EQ(strlen(TextFileNextLine(memory)), 1023u);
  EXPECT_EQ(strlen(TextFileNextLine(memory)), 477u);
  EXPECT_EQ(TextFileNextLine(memory), nullptr);
  TextFileClose(memory);
  EXPECT_EQ(TextFileOpen(&record_, "none.txt", false), nullptr);
}

}  // namespace
