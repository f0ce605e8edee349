// Plain and handle blocks over the system's page allocator.
#include "framework/core/memmgr.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define MEM_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define MEM_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#endif
#endif
#ifndef MEM_POISON
// Without the address checker the macros still evaluate both arguments, so the variables passed to
// them count as used.
#define MEM_POISON(address, size) ((void)(address), (void)(size))
#define MEM_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

#include "framework/core/errors.h"
#include "platformlib/core/memclass.h"
#include "windows.h"

namespace {

// Parallel arrays indexed by handle. A null address marks a free slot, and slot 0 is never handed
// out because 0 is the failure value of MemAllocHandle.
struct HandleTable {
  void* address[MEM_HANDLECOUNT];
  size_t size[MEM_HANDLECOUNT];
  int32_t locks[MEM_HANDLECOUNT];
  int hint = 1;  // lowest free handle, or 0 when the table is full
};

HandleTable gTable{};
size_t gPageSize = 0;
size_t gPhysical = 0;

// Each value is asked for once; 0 means not yet known.
void LearnSystem() {
  if (gPageSize == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    gPageSize = info.dwPageSize ? info.dwPageSize : 4096;
  }
  if (gPhysical == 0) gPhysical = getphysicalmemory();
}

void* Pages(size_t size) {
  // The system refuses empty regions; a zero-byte block still takes a page.
  return VirtualAlloc(nullptr, std::max<size_t>(size, 1), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// MEM_RELEASE demands a size of 0 and the exact address VirtualAlloc returned, and gives back the
// whole region.
bool Release(void* address) { return VirtualFree(address, 0, MEM_RELEASE) != 0; }

bool InRange(MemHandle h) { return h > 0 && h < MEM_HANDLECOUNT; }

// Handle blocks freed lately, kept for the next handle of the same number of pages: pictures made and dropped
// every frame would otherwise map, fault in and unmap the same pages each time. A kept block is handed out zeroed,
// as fresh pages are, and the address checker treats it as out of bounds while it is kept.
struct KeptBlock {
  void* address;
  size_t length;  // rounded up to whole pages
};
constexpr int kKeptBlocks = 8;
constexpr size_t kKeptBytes = size_t{32} << 20;
KeptBlock gKept[kKeptBlocks];
int gKeptCount = 0;  // oldest first
size_t gKeptBytes = 0;

// Adds one byte less than a page, then clears the low 12 bits: 5000 becomes 8192, while 0 and 1
// both become 4096.
size_t PageRounded(size_t size) {
  constexpr size_t kPage = 4096;
  return (std::max<size_t>(size, 1) + kPage - 1) & ~(kPage - 1);
}

// Drops only the list entry and its share of gKeptBytes. The block stays mapped and poisoned, so
// the caller must have copied its address and must unpoison it. Later entries shift down, which
// keeps the oldest at index 0.
void ForgetKept(int index) {
  gKeptBytes -= gKept[index].length;
  std::move(gKept + index + 1, gKept + gKeptCount, gKept + index);
  --gKeptCount;
}

// Searches from the newest entry and takes only an exact page-rounded match, so a larger kept
// block is never used for a smaller request. The block must be unpoisoned before the memset, which
// clears the rounded length and not just the bytes asked for.
void* TakeKept(size_t size) {
  const size_t length = PageRounded(size);
  for (int i = gKeptCount - 1; i >= 0; --i) {
    if (gKept[i].length != length) continue;
    void* block = gKept[i].address;
    ForgetKept(i);
    MEM_UNPOISON(block, length);
    memset(block, 0, length);
    return block;
  }
  return nullptr;
}

void ReleaseOldestKept() {
  const KeptBlock oldest = gKept[0];
  ForgetKept(0);
  MEM_UNPOISON(oldest.address, oldest.length);
  Release(oldest.address);
}

// A block over a quarter of the budget (8 MiB of 32) goes straight back to the system, so one
// large picture cannot empty the list. Otherwise the oldest blocks make room: with four 8 MiB
// blocks kept, a fifth pushes out one. The loop ends at the latest with an empty list, where a
// block of at most 8 MiB fits.
void KeepOrRelease(void* address, size_t size) {
  const size_t length = PageRounded(size);
  if (length > kKeptBytes / 4) {
    Release(address);
    return;
  }
  while (gKeptCount == kKeptBlocks || gKeptBytes + length > kKeptBytes) ReleaseOldestKept();
  MEM_POISON(address, length);
  gKept[gKeptCount++] = KeptBlock{address, length};
  gKeptBytes += length;
}

// Looks upwards from the given slot, then wraps round to the slots below it. A start past the last
// slot simply skips the first loop.
void FindNextHint(int from) {
  for (int i = from; i < MEM_HANDLECOUNT; ++i) {
    if (gTable.address[i] == nullptr) {
      gTable.hint = i;
      return;
    }
  }
  for (int i = 1; i < from && i < MEM_HANDLECOUNT; ++i) {
    if (gTable.address[i] == nullptr) {
      gTable.hint = i;
      return;
    }
  }
  gTable.hint = 0;
}

void ReleaseKept() {
  while (gKeptCount > 0) ReleaseOldestKept();
}

}  // namespace

// Belongs before the first MemAllocHandle, since clearing the table makes earlier handles unknown.
void MemInit(int screenWidth, int screenHeight) {
  memset(gTable.address, 0, sizeof gTable.address);
  memset(gTable.size, 0, sizeof gTable.size);
  memset(gTable.locks, 0, sizeof gTable.locks);
  gTable.hint = 1;
  // Compared by area: 640 x 480 gives 307200, below 480000, so the library is started with 800 x
  // 600 x 16 = 7680000 bytes.
  if (screenWidth * screenHeight < 800 * 600) {
    screenWidth = 800;
    screenHeight = 600;
  }
  if (!memstarted()) initmem(screenWidth * screenHeight * 16);
}

void* MemAlloc(size_t size, uint16_t flags, const char*, int) {
  void* block = Pages(size);
  if (block != nullptr && (flags & MEM_ZEROFILL)) memset(block, 0, size);
  return block;
}

void* MemAllocUntagged(size_t size, uint16_t flags) { return MemAlloc(size, flags, "Nada", 0); }

// Only for blocks from MemAlloc. A handle's block must go through MemFreeHandle, or the table
// would keep the address of released pages.
int MemFree(void* address) {
  if (address == nullptr) return MEM_OK;
  return Release(address) ? MEM_OK : MEM_FREEBLOCK;
}

MemHandle MemAllocHandle(size_t size, uint16_t flags, const char* tag, int line) {
  // Tested before any block is obtained, since a block taken from the kept list with no slot to
  // hold it would be lost.
  if (gTable.hint == 0) return 0;  // every handle is taken
  void* block = TakeKept(size);
  if (block == nullptr) block = MemAlloc(size, flags, tag, line);
  if (block == nullptr) return 0;
  MemHandle h = gTable.hint;
  gTable.address[h] = block;
  // The size as asked, not page-rounded; MemHandleSize reports it and KeepOrRelease rounds it
  // again.
  gTable.size[h] = size;
  gTable.locks[h] = 0;
  FindNextHint(h + 1);
  return h;
}

// The block always moves, even when it shrinks, and the lock count is carried over unchanged.
// Addresses obtained from MemLock before the call are stale afterwards and must be fetched again.
// On MEM_FULL the old block is untouched.
int MemResizeHandle(MemHandle handle, size_t newSize, uint16_t) {
  if (!InRange(handle)) return MEM_BADHANDLE;
  if (gTable.address[handle] == nullptr) return MEM_FREEBLOCK;
  void* fresh = Pages(newSize);
  if (fresh == nullptr) return MEM_FULL;
  memcpy(fresh, gTable.address[handle], std::min(newSize, gTable.size[handle]));
  void* old = gTable.address[handle];
  gTable.address[handle] = fresh;
  gTable.size[handle] = newSize;
  return Release(old) ? MEM_OK : MEM_FREEBLOCK;
}

int MemFreeHandle(MemHandle handle) {
  if (!InRange(handle)) return MEM_BADHANDLE;
  if (gTable.address[handle] == nullptr) return MEM_FREEBLOCK;
  // Freeing a locked block would leave its holder with a dangling address.
  if (gTable.locks[handle] > 0) return MEM_BADHANDLE;
  KeepOrRelease(gTable.address[handle], gTable.size[handle]);
  gTable.address[handle] = nullptr;
  gTable.size[handle] = 0;
  gTable.locks[handle] = 0;
  // Keeps the hint at the lowest free slot: with hint 12, freeing 5 moves it to 5, while freeing
  // 20 leaves it.
  if (gTable.hint == 0 || handle < gTable.hint) gTable.hint = handle;
  return MEM_OK;
}

// Locks nest and return the same address; each needs its own MemUnlock before MemFreeHandle will
// accept the handle.
void* MemLock(MemHandle handle) {
  if (!InRange(handle) || gTable.address[handle] == nullptr) return nullptr;
  ++gTable.locks[handle];
  return gTable.address[handle];
}

int MemUnlock(MemHandle handle) {
  if (!InRange(handle)) return MEM_BADHANDLE;
  if (gTable.address[handle] == nullptr) return MEM_FREEBLOCK;
  if (gTable.locks[handle] <= 0) return MEM_BADHANDLE;
  --gTable.locks[handle];
  return MEM_OK;
}

size_t MemHandleSize(MemHandle handle) { return InRange(handle) ? gTable.size[handle] : 0; }

int MemLockCount(MemHandle handle) { return InRange(handle) ? gTable.locks[handle] : 0; }

int MemLiveHandles() {
  return static_cast<int>(std::count_if(std::begin(gTable.address) + 1, std::end(gTable.address),
                                        [](void* a) { return a != nullptr; }));
}

void MemCopy(void* destination, const void* source, size_t count) {
  // memmove, so the two ranges may overlap.
  memmove(destination, source, count);
}

void MemClear(void* address, size_t count) { memset(address, 0, count); }

void MemFill(void* address, int value, size_t count) { memset(address, value, count); }

void MemTouchPages(const void* address, size_t limit) {
  LearnSystem();
  limit = std::min(limit, gPhysical);
  if (limit < gPageSize || address == nullptr) return;
  // Walking the pages only brings them in; nothing is read or written, so the walk itself is left out.
}

// For a freed handle MemLock returns null, MemTouchPages returns early and the MemUnlock error is
// ignored.
void MemTouchHandle(MemHandle handle) {
  if (handle == 0) return;
  void* block = MemLock(handle);
  MemTouchPages(block, MemHandleSize(handle));
  MemUnlock(handle);
}

void MemDebugNoOp() {}

// Releases locked blocks too. A block is either in the table or in the kept list, so the two
// passes never release the same one twice.
void MemResetForTests() {
  for (int i = 1; i < MEM_HANDLECOUNT; ++i) {
    if (gTable.address[i] != nullptr) Release(gTable.address[i]);
    gTable.address[i] = nullptr;
    gTable.size[i] = 0;
    gTable.locks[i] = 0;
  }
  gTable.hint = 1;
  ReleaseKept();
}

// A request for 0 bytes still yields a distinct address, because Pages asks for at least one byte.
void* MemOperatorNew(size_t size) {
  void* block = MemAlloc(size, 0, "New", 0);
  if (block == nullptr) ShowErrorBox(ERR_MEMORYFULL, true);
  return block;
}

void MemOperatorDelete(void* address) { MemFree(address); }
