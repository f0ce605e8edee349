// File handles of the stand-in: open modes, transfers, sharing, mapping, copy and move, injected faults.
#include <algorithm>
#include <cstring>
#include <functional>

#include "support/drive_fixture.h"

namespace {

// Goes straight to the internal close used for file and mapping handles, so most tests here do not
// depend on CloseHandle, which has a test of its own further down.
bool Close(HANDLE h) { return winapi::internal::CloseFileHandle(h); }

// The share mode defaults to FILE_SHARE_READ, so a handle opened without naming one lets further
// readers in but no writer. Tests that depend on sharing pass the mode explicitly.
HANDLE Open(const char* name, DWORD access, DWORD disposition, DWORD share = FILE_SHARE_READ) {
  return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Makes one ReadFile call from the current file position and moves the position past what was
// read. Contents beyond 256 bytes would be cut off, so it suits short test files. The string is
// built from the returned count because the buffer gets no terminating zero.
std::string ReadAll(HANDLE h) {
  char buffer[256];
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  return std::string(buffer, n);
}

using FilesTest = DriveTest;

TEST_F(FilesTest, WriteThenReadBackThroughCaseInsensitivePath) {
  HostFile("c/Data/Courses/readme.txt", "old");
  // Folder and file names differ in case from those on the host, so the create has to find
  // c/Data/Courses by a case-blind search. CREATE_NEW also shows that no NEW.TXT existed before.
  HANDLE h = Open("C:\\DATA\\courses\\NEW.TXT", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(Close(h));
  // The file lands in the existing folders, under the name as it was given.
  EXPECT_EQ(HostRead("c/Data/Courses/NEW.TXT"), "hello");
  // Forward slashes, a small drive letter and another mix of case must lead to the same file.
  h = Open("c:/data/COURSES/new.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "hello");
  // The size is that of the whole file and does not depend on the read position, which now stands
  // at the end.
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  Close(h);
}

TEST_F(FilesTest, CreationDispositionsAndErrors) {
  // Five bytes of content make the emptying by CREATE_ALWAYS at the end of the test visible as a
  // size of 0.
  HostFile("c/exists.bin", "12345");
  // One open attempt and its result. The error is checked for successful opens too: OPEN_ALWAYS
  // succeeds with ERROR_ALREADY_EXISTS when the file was there and with 0 when it had to be
  // created.
  struct Case {
    const char* name;
    DWORD disposition;
    bool ok;
    DWORD error;
  } cases[] = {
      {"C:\\exists.bin", CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"C:\\missing.bin", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"C:\\missing.bin", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"C:\\nofolder\\x.bin", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"Q:\\x.bin", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
      {"C:\\bad?name", CREATE_ALWAYS, false, ERROR_INVALID_NAME},
      {"C:\\EXISTS.BIN", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"C:\\fresh.bin", OPEN_ALWAYS, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = Open(c.name, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    // The last error is read before Close, since a later call may replace it.
    EXPECT_EQ(GetLastError(), c.error);
    // A handle left open here would make the CREATE_ALWAYS open below fail, because these handles
    // share reading only and that open asks to write.
    if (h != INVALID_HANDLE_VALUE) Close(h);
  }
  // CREATE_ALWAYS empties an existing file.
  HANDLE h = Open("C:\\exists.bin", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  Close(h);
}

TEST_F(FilesTest, SharingRulesAreEnforced) {
  HostFile("c/shared.dat", "x");
  HANDLE reader = Open("C:\\shared.dat", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // A second reader is fine; a writer is refused because the first opener shares reading only.
  HANDLE second = Open("C:\\shared.dat", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  // The newcomer itself offers both kinds of sharing, so its own share mode cannot be the cause of
  // the refusal.
  EXPECT_EQ(Open("C:\\shared.dat", GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Deleting counts as an access that the open handles must share, and neither was opened with
  // FILE_SHARE_DELETE.
  EXPECT_FALSE(DeleteFileA("C:\\shared.dat"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  Close(second);
  Close(reader);
  // With both handles closed the same delete succeeds, again without regard to case.
  EXPECT_TRUE(DeleteFileA("C:\\SHARED.DAT"));
  EXPECT_FALSE(HostExists("c/shared.dat"));
}

TEST_F(FilesTest, PointerSeekAndEndOfFile) {
  HANDLE h = Open("C:\\seek.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, "0123456789", 10, &n, nullptr);
  // The file has 10 bytes, so three back from the end is position 7, and the read that follows
  // returns "789" and leaves the position at 10.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(ReadAll(h), "789");
  // From position 10 a move of -20 would end at -10, before the start of the file, which is an
  // error and not a stop at 0.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // The file is cut at the current position, which the seek just set to 4, so "0123" remains.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  // A read at the end succeeds with no bytes.
  EXPECT_EQ(ReadAll(h), "");
  Close(h);
  EXPECT_EQ(HostRead("c/seek.bin"), "0123");
}

TEST_F(FilesTest, FullDiskWriteReportsWhatWasWritten) {
  // The limit has to be in place before the write; it leaves room for the first 10 of the 25
  // letters.
  winapi::testing::SetDiskFreeBytes('C', 10);
  HANDLE h = Open("C:\\full.bin", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at a value the call cannot produce, so the 10 below must have been stored by WriteFile
  // although it returned FALSE.
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(h, "abcdefghijklmnopqrstuvwxy", 25, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(written, 10u);
  // Overwriting what is there needs no new space.
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  // Bytes 0 to 4 of a 10-byte file are replaced, so the length stays at 10 and the write succeeds
  // with no free space left. The result joins the new "ABCDE" to the old "fghij".
  EXPECT_TRUE(WriteFile(h, "ABCDE", 5, &written, nullptr));
  Close(h);
  EXPECT_EQ(HostRead("c/full.bin"), "ABCDEfghij");
  // The free cluster count starts at 1 so that the 0 expected below must come from the call.
  DWORD spc = 0, bps = 0, freeClusters = 1, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeClusters, &total));
  EXPECT_EQ(freeClusters, 0u);
}

TEST_F(FilesTest, InjectedFailuresAndBadHandles) {
  HostFile("c/a.txt", "abc");
  // An injected failure is used up by one call: the next open of the same file succeeds without
  // any reset.
  winapi::testing::FailCall("CreateFileA", ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open("C:\\a.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE h = Open("C:\\a.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  winapi::testing::FailCall("ReadFile", ERROR_READ_FAULT);
  char buffer[4];
  // Starts at 7 to show that a failing ReadFile sets the count to 0 and does not leave the old
  // value.
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(h, buffer, 3, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  // Writing through a read-only handle is refused.
  EXPECT_FALSE(WriteFile(h, "z", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Close(h);
  // The handle value is stale after the first close, so a second close reports failure and a read
  // through it gives ERROR_INVALID_HANDLE.
  EXPECT_FALSE(Close(h));
  EXPECT_FALSE(ReadFile(h, buffer, 3, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, MappedViewsReadAndWriteTheFile) {
  HostFile("c/map.bin", "mapped contents");
  HANDLE h = Open("C:\\map.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A maximum size of 0 takes the current size of the file, here the 15 bytes of "mapped
  // contents".
  HANDLE m = CreateFileMappingA(h, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  // A length of 0 maps from the offset to the end of the mapping.
  auto* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The view holds plain file bytes with no terminating zero, so the length is given explicitly.
  EXPECT_EQ(std::string(view, 6), "mapped");
  memcpy(view, "MAPPED", 6);
  EXPECT_TRUE(Close(m));  // the view outlives its mapping handle
  // Index 7 is the first letter of "contents", after the six letters of "mapped" and the space;
  // reading it shows that the memory is still mapped.
  EXPECT_EQ(view[7], 'c');
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address stops being a view with the first unmap, so unmapping it again fails.
  EXPECT_FALSE(UnmapViewOfFile(view));
  Close(h);
  // The host file is read after the unmap, when the changes made through the view must have
  // reached it.
  EXPECT_EQ(HostRead("c/map.bin"), "MAPPED contents");
  // A read-only handle cannot be mapped for writing, and an empty file cannot be mapped at all.
  h = Open("C:\\map.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(CreateFileMappingA(h, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  // ...but copy-on-write needs only reading: the view's changes never reach the file.
  m = CreateFileMappingA(h, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  // A PAGE_WRITECOPY mapping gives no view that writes to the file; the request has to be for
  // FILE_MAP_COPY.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_COPY, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  memcpy(view, "copied", 6);
  EXPECT_EQ(std::string(view, 6), "copied");
  EXPECT_TRUE(UnmapViewOfFile(view));
  Close(m);
  Close(h);
  EXPECT_EQ(HostRead("c/map.bin"), "MAPPED contents");
  HostFile("c/empty.bin", "");
  h = Open("C:\\empty.bin", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  Close(h);
}

TEST_F(FilesTest, CopyAndMove) {
  HostFile("c/src.txt", "source");
  HostFile("c/dst.txt", "target");
  // TRUE asks the copy to fail if the target exists, and DST.TXT counts as the existing dst.txt.
  EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\DST.TXT", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFileA("C:\\src.txt", "C:\\DST.TXT", FALSE));
  // The replaced file keeps its host name dst.txt, although the call spelled it in capitals.
  EXPECT_EQ(HostRead("c/dst.txt"), "source");
  // A copy that runs out of disk leaves the old target as it was.
  HostFile("c/dst.txt", "target");
  // Three bytes are free and the source has six. The six bytes of the old target do not count as
  // room, so the copy fails.
  winapi::testing::SetDiskFreeBytes('C', 3);
  EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\dst.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(HostRead("c/dst.txt"), "target");
  // Undoes the three-byte limit before the moves.
  winapi::testing::SetDiskFreeBytes('C', -1);
  // A plain move does not replace an existing target. Its error is ERROR_ALREADY_EXISTS, where the
  // copy above gave ERROR_FILE_EXISTS.
  EXPECT_FALSE(MoveFileA("C:\\src.txt", "C:\\dst.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // A case-blind lookup of the target finds the source itself, which must not be taken for a file
  // in the way.
  EXPECT_TRUE(MoveFileA("C:\\src.txt", "C:\\SRC.TXT"));  // a change of case only
  EXPECT_TRUE(HostExists("c/SRC.TXT"));
  EXPECT_FALSE(HostExists("c/src.txt"));
  // The file is now named SRC.TXT on the host and is still found under the small-letter name.
  EXPECT_TRUE(MoveFileA("C:\\src.txt", "C:\\moved.txt"));
  EXPECT_EQ(HostRead("c/moved.txt"), "source");
}

TEST_F(FilesTest, WholeFileSavesReplaceTheTargetOrLeaveIt) {
  HostFile("c/Golfers/anna.amt", "old");
  // The existing file is found without regard to case and keeps its name.
  EXPECT_EQ(winapi::SaveFileWhole("C:\\GOLFERS\\ANNA.AMT", "new", 3), 0u);
  EXPECT_EQ(HostRead("c/Golfers/anna.amt"), "new");
  // Saving no bytes still creates the file. It is the second of the two names counted in the loop
  // below.
  EXPECT_EQ(winapi::SaveFileWhole("C:\\golfers\\empty.dat", "", 0), 0u);
  EXPECT_TRUE(HostExists("c/Golfers/empty.dat"));
  // One way for a save to fail: arrange sets up the fault just before the save, and error is the
  // code the save must return.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* name;
    DWORD error;
  };
  // The first four rows break a save at its successive steps: creating, writing, flushing and
  // renaming. The others fail because of the disk, the folder or the drive.
  const Case cases[] = {
      {"create fails", [] { winapi::testing::FailCall("CreateFileA", ERROR_ACCESS_DENIED); }, "C:\\Golfers\\anna.amt",
       ERROR_ACCESS_DENIED},
      {"write fails", [] { winapi::testing::FailCall("WriteFile", ERROR_WRITE_FAULT); }, "C:\\Golfers\\anna.amt",
       ERROR_WRITE_FAULT},
      {"flush fails", [] { winapi::testing::FailCall("FlushFileBuffers", ERROR_WRITE_FAULT); },
       "C:\\Golfers\\anna.amt", ERROR_WRITE_FAULT},
      {"rename fails", [] { winapi::testing::FailCall("MoveFileA", ERROR_SHARING_VIOLATION); },
       "C:\\Golfers\\anna.amt", ERROR_SHARING_VIOLATION},
      {"disk full", [] { winapi::testing::SetDiskFreeBytes('C', 10); }, "C:\\Golfers\\anna.amt", ERROR_DISK_FULL},
      {"no such folder", [] {}, "C:\\Nowhere\\anna.amt", ERROR_PATH_NOT_FOUND},
      {"read-only disc", [] {}, "D:\\anna.amt", ERROR_ACCESS_DENIED},
  };
  // 64 bytes exceed the 10 left free in the disk-full row, and the text differs from "new", so a
  // partly replaced target would show.
  const std::string longer(64, 'x');
  for (const Case& c : cases) {
    c.arrange();
    EXPECT_EQ(winapi::SaveFileWhole(c.name, longer.data(), longer.size()), c.error) << c.what;
    // Lifts the disk-full limit again; the other rows set none, so for them this changes nothing.
    winapi::testing::SetDiskFreeBytes('C', -1);
    EXPECT_EQ(HostRead("c/Golfers/anna.amt"), "new") << c.what;
    size_t names = 0;
    // Each regular file adds 1. The two expected are anna.amt and empty.dat, so a leftover of any
    // name would raise the count.
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/c/Golfers")) names += e.is_regular_file();
    EXPECT_EQ(names, 2u) << c.what << ": no temporary file is left behind";
  }
}

TEST_F(FilesTest, CdDriveIsReadOnlyAndCanBeEmpty) {
  HostFile("cd/QV99/DATA.BIN", "cd");
  HANDLE h = Open("D:\\qv99\\data.bin", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(h), "cd");
  Close(h);
  // The folder exists on the disc, so the refusal comes from the drive and not from the path.
  EXPECT_EQ(Open("D:\\qv99\\new.bin", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  winapi::testing::SetCdPresent(false);
  // Discards boxes recorded earlier, so that the checks below see those of the following opens
  // alone.
  winapi::testing::TakeMessageBoxes();
  SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(Open("D:\\qv99\\data.bin", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
  // Without the error mode the platform asks for the disc first.
  SetErrorMode(0);
  // The open still fails after the question, and one attempt leads to one box.
  EXPECT_EQ(Open("D:\\qv99\\data.bin", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(winapi::testing::TakeMessageBoxes().size(), 1u);
}

}  // namespace

namespace {

TEST_F(FilesTest, CloseHandleClosesFilesAndMappings) {
  HostFile("c/c.bin", "abc");
  // Share mode 0 keeps other opens out while the handle lives, so the reopening at the end fails
  // if the close did not release the file.
  HANDLE h = Open("C:\\c.bin", GENERIC_READ, OPEN_EXISTING, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The same CloseHandle must tell a mapping handle from a file handle, which is why both kinds
  // are closed here.
  HANDLE m = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Closed, so an exclusive open works again.
  h = Open("C:\\c.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(FilesTest, MoveFileExReplacesInOneStep) {
  HostFile("c/new.cfg", "new");
  HostFile("c/old.cfg", "old");
  // Without the replace flag an existing target makes the move fail, and both files stay for the
  // next step.
  EXPECT_FALSE(MoveFileExA("C:\\new.cfg", "C:\\old.cfg", 0));
  // The target is found despite the capitals and keeps its host name old.cfg, now with the new
  // contents.
  EXPECT_TRUE(MoveFileExA("C:\\new.cfg", "C:\\OLD.CFG", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(HostRead("c/old.cfg"), "new");
  EXPECT_FALSE(HostExists("c/new.cfg"));
}

}  // namespace

namespace {

// Stands for the device behind a port handle and records what reaches it: the bytes written and
// whether it was closed.
struct FakePort {
  std::string sent;
  bool closed = false;
};
// Global because the opener below captures nothing and hands out its address, which must stay
// valid while the handle is open.
FakePort gPort;

// Read, write and close, in that order. Each gets the pointer that the opener returned as its
// first argument.
const winapi::internal::DeviceFileOps kPortOps = {
    [](void*, void* buffer, DWORD count, DWORD* done) {
      *done = std::min<DWORD>(count, 2);
      // Delivers at most two bytes whatever the buffer size: a request for 8 gets "OK", a request
      // for 1 would get "O".
      memcpy(buffer, "OK", *done);
      return TRUE;
    },
    [](void* device, const void* buffer, DWORD count, DWORD* done) {
      // Appends by count, so zero bytes in the data would be kept as well.
      static_cast<FakePort*>(device)->sent.append(static_cast<const char*>(buffer), count);
      *done = count;
      return TRUE;
    },
    [](void* device) { static_cast<FakePort*>(device)->closed = true; },
};

TEST_F(FilesTest, SerialPortNamesGoToTheDevicePart) {
  // With no opener installed, a port name is reported as a file that does not exist.
  EXPECT_EQ(Open("COM2", GENERIC_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Clears the record before the port is used, so nothing from an earlier run of the test remains.
  gPort = FakePort{};
  winapi::internal::SetDeviceOpener([](const char* name, DWORD, DWORD, const winapi::internal::DeviceFileOps** ops,
                                       DWORD* error) -> void* {
    // The comparison is exact, yet the open of "com2:" below succeeds, so the name must arrive in
    // capitals and without the colon.
    if (strcmp(name, "COM2") != 0) {
      *error = ERROR_ACCESS_DENIED;
      // A null device refuses the open, and the code stored in error becomes the caller's last
      // error.
      return nullptr;
    }
    *ops = &kPortOps;
    return &gPort;
  });
  EXPECT_EQ(Open("\\\\.\\com1", GENERIC_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE h = Open("com2:", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(winapi::internal::DeviceOfHandle(h), &gPort);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "ATZ\r", 4, &n, nullptr));
  EXPECT_EQ(n, 4u);
  // Filled with zeros because the device sends two bytes and no terminator; the third byte ends
  // the string for the comparison.
  char reply[8] = {};
  // A short read is a success: 8 bytes are asked for and 2 arrive.
  EXPECT_TRUE(ReadFile(h, reply, sizeof reply, &n, nullptr));
  EXPECT_STREQ(reply, "OK");
  EXPECT_EQ(gPort.sent, "ATZ\r");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(gPort.closed);
  // A closed handle no longer leads to a device, even though gPort itself still exists.
  EXPECT_EQ(winapi::internal::DeviceOfHandle(h), nullptr);
  // Removes the opener so that later tests start without ports, as this one did.
  winapi::internal::SetDeviceOpener(nullptr);
}

}  // namespace
