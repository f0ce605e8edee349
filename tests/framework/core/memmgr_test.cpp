// The memory manager: plain blocks, handles, lock counts and the guarded edges of the handle table.
#include "framework/core/memmgr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platformlib/core/memclass.h"
#include "winapi/testing.h"

namespace {

// Exercises the memory manager through its public calls, from plain blocks to numbered handles
// that are locked for a pointer, unlocked, resized and freed. The fixture resets the manager
// around its tests, so handle numbers start again at 1 and a handle left locked does not reach the
// next test. A handle's pointer comes from MemLock, and its count must be back at zero before
// MemFreeHandle accepts it. The operator-new test stands outside the fixture, because it drives
// the simulated Windows layer into failure and resets that instead.
class MemTest : public ::testing::Test {
 protected:
  void SetUp() override { MemResetForTests(); }
  void TearDown() override { MemResetForTests(); }
};

TEST_F(MemTest, PlainBlocks) {
  auto* p = static_cast<unsigned char*>(MemAlloc(10, MEM_ZEROFILL, __FILE__, __LINE__));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(MemFree(p), MEM_OK);
  EXPECT_EQ(MemFree(nullptr), MEM_OK);
  void* untagged = MemAllocUntagged(100, 0);
  ASSERT_NE(untagged, nullptr);
  EXPECT_EQ(MemFree(untagged), MEM_OK);
}

TEST_F(MemTest, HandleZeroAndUnknownHandles) {
  EXPECT_EQ(MemLock(0), nullptr);
  EXPECT_EQ(MemUnlock(0), MEM_BADHANDLE);
  EXPECT_EQ(MemFreeHandle(0), MEM_BADHANDLE);
  // The table has 2048 entries with 0 reserved, so 2048 is the first number past its end and 2047
  // the last usable one.
  for (MemHandle bad : {-1, 2048, 100000}) {
    EXPECT_EQ(MemLock(bad), nullptr);
    EXPECT_EQ(MemUnlock(bad), MEM_BADHANDLE);
    EXPECT_EQ(MemFreeHandle(bad), MEM_BADHANDLE);
    EXPECT_EQ(MemResizeHandle(bad, 10, 0), MEM_BADHANDLE);
    EXPECT_EQ(MemHandleSize(bad), 0u);
  }
  MemHandle h = MemAllocHandle(16, 0);
  ASSERT_EQ(MemFreeHandle(h), MEM_OK);
  // A freed handle is no longer usable.
  EXPECT_EQ(MemLock(h), nullptr);
  // A second free is told apart from a number that was never valid: MEM_FREEBLOCK here,
  // MEM_BADHANDLE above.
  EXPECT_EQ(MemFreeHandle(h), MEM_FREEBLOCK);
}

TEST_F(MemTest, HintReusesTheLowestFreedHandle) {
  MemHandle handles[9];
  for (int i = 0; i < 9; ++i) handles[i] = MemAllocHandle(8, 0);
  EXPECT_EQ(handles[0], 1);
  EXPECT_EQ(handles[8], 9);
  ASSERT_EQ(MemFreeHandle(5), MEM_OK);
  // The freed 5 lies below the next unused number, so it goes out first; with the gap filled, the
  // following call continues at 10.
  EXPECT_EQ(MemAllocHandle(8, 0), 5);
  EXPECT_EQ(MemAllocHandle(8, 0), 10);
}

TEST_F(MemTest, LockedHandlesAreNotFreedAndCountsStayAtZero) {
  MemHandle h = MemAllocHandle(32, 0);
  void* a = MemLock(h);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MemLock(h), a);
  EXPECT_EQ(MemLockCount(h), 2);
  // With two locks held the free is refused and the block stays as it was. The third lock below
  // makes the count 3, so three unlocks succeed and the fourth is refused without taking the count
  // below zero.
  EXPECT_EQ(MemFreeHandle(h), MEM_BADHANDLE);
  EXPECT_EQ(MemLock(h), a);  // still alive
  MemUnlock(h);
  MemUnlock(h);
  EXPECT_EQ(MemUnlock(h), MEM_OK);
  EXPECT_EQ(MemUnlock(h), MEM_BADHANDLE);
  EXPECT_EQ(MemLockCount(h), 0);
  EXPECT_EQ(MemFreeHandle(h), MEM_OK);
}

TEST_F(MemTest, ResizeKeepsContentHandleAndLockCount) {
  MemHandle h = MemAllocHandle(8, 0);
  auto* p = static_cast<char*>(MemLock(h));
  memcpy(p, "abcdefgh", 8);
  ASSERT_EQ(MemResizeHandle(h, 10000, 0), MEM_OK);
  EXPECT_EQ(MemLockCount(h), 1);
  EXPECT_EQ(MemHandleSize(h), 10000u);
  // The pointer is fetched again because growing from 8 to 10000 bytes may move the block. This
  // lock raises the count from 1 to 2, and the one after the shrink to 3.
  p = static_cast<char*>(MemLock(h));
  EXPECT_EQ(std::string(p, 8), "abcdefgh");
  // The added bytes must be zero although the resize passed no flags.
  for (int i = 8; i < 10000; ++i) ASSERT_EQ(p[i], 0);
  ASSERT_EQ(MemResizeHandle(h, 3, 0), MEM_OK);
  p = static_cast<char*>(MemLock(h));
  EXPECT_EQ(std::string(p, 3), "abc");
  EXPECT_EQ(MemLockCount(h), 3);
}

TEST_F(MemTest, TheLastHandleCanBeTakenAndAFullTableFailsQuietly) {
  for (int i = 1; i < MEM_HANDLECOUNT; ++i) ASSERT_EQ(MemAllocHandle(1, 0), i);
  EXPECT_EQ(MemLiveHandles(), 2047);
  // A full table answers 0, which is no handle. Once 1234 is freed it is the sole gap, so the next
  // allocation must return it.
  EXPECT_EQ(MemAllocHandle(1, 0), 0);
  ASSERT_EQ(MemFreeHandle(1234), MEM_OK);
  EXPECT_EQ(MemAllocHandle(1, 0), 1234);
}

TEST_F(MemTest, AFreedHandlesPagesServeTheNextHandleOfTheirSizeZeroedAndNoOther) {
  // 3 * 4096 - 10 is 12278 bytes, which rounds up to three pages, the same number as the 12288
  // bytes asked for later.
  const MemHandle first = MemAllocHandle(3 * 4096 - 10, 0);
  auto* pages = static_cast<unsigned char*>(MemLock(first));
  ASSERT_NE(pages, nullptr);
  // The pattern makes the later zero check meaningful: pages handed on uncleared would still show
  // 0xAB.
  memset(pages, 0xAB, 3 * 4096 - 10);
  MemUnlock(first);
  ASSERT_EQ(MemFreeHandle(first), MEM_OK);
  // Another number of pages gets pages of its own.
  const MemHandle other = MemAllocHandle(4096, 0);
  EXPECT_NE(MemLock(other), static_cast<void*>(pages));
  // The same number of pages gets the kept ones, as fresh pages come: all zero.
  const MemHandle again = MemAllocHandle(3 * 4096, 0);
  auto* reused = static_cast<unsigned char*>(MemLock(again));
  EXPECT_EQ(reused, pages);
  for (size_t i = 0; i < 3 * 4096; ++i) ASSERT_EQ(reused[i], 0) << i;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
TEST_F(MemTest, TouchingAFreedHandlesKeptPagesIsCaught) {
  const MemHandle h = MemAllocHandle(100, 0);
  // volatile keeps the compiler from dropping the store through the stale pointer. Index 10 lies
  // inside the 100 bytes, so it is the freed state that is caught, not an overrun.
  auto* stale = static_cast<volatile unsigned char*>(MemLock(h));
  MemUnlock(h);
  ASSERT_EQ(MemFreeHandle(h), MEM_OK);
  EXPECT_DEATH(stale[10] = 1, "use-after-poison");
}
#endif
#endif

TEST_F(MemTest, CopyFillAndClear) {
  char buffer[16] = "0123456789";
  // The source must be read as it was before the copy: "01" followed by "01234567". A plain
  // forward byte copy would repeat the first two characters and give "0101010101".
  MemCopy(buffer + 2, buffer, 8);  // overlapping
  EXPECT_EQ(std::string(buffer, 10), "0101234567");
  MemFill(buffer, 'x', 4);
  EXPECT_EQ(std::string(buffer, 5), "xxxx2");
  MemClear(buffer, 3);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3], 'x');
  MemTouchPages(buffer, 100);  // below a page: nothing happens
  MemTouchHandle(0);
}

TEST_F(MemTest, InitStartsTheLibraryMemoryForAtLeast800By600) {
  exitmem();
  MemInit(640, 480);
  ASSERT_TRUE(memstarted());
  // 640 by 480 was asked for, yet the largest block must reach the 800 by 600 amount: 7680000
  // bytes, less one page of 4096.
  EXPECT_GE(largestmem(0), 800 * 600 * 16 - 4096);
  EXPECT_EQ(MemAllocHandle(4, 0), 1);
  exitmem();
}

TEST(MemOperatorNewTest, OutOfMemoryEndsWithTheMemoryFullBox) {
  winapi::testing::Reset();
  // The hook throws in place of ending the process, so control comes back to the catch below with
  // the exit code.
  winapi::testing::SetExitHook([](unsigned code) { throw winapi::testing::ExitCalled{code}; });
  winapi::testing::FailCall("VirtualAlloc", ERROR_NOT_ENOUGH_MEMORY);
  try {
    MemOperatorNew(64);
    FAIL() << "returned";
  } catch (const winapi::testing::ExitCalled& e) {
    EXPECT_NE(e.code, 0u);
  }
  auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "memory was full");
  EXPECT_EQ(boxes[0].caption, "Zarvo Velmarth 99");
  // The reset lifts the forced VirtualAlloc failure, and the same request then succeeds.
  winapi::testing::Reset();
  void* p = MemOperatorNew(64);
  EXPECT_NE(p, nullptr);
  MemOperatorDelete(p);
}

}  // namespace
