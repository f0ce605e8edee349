// The status record kept in the file WINAPI_STATUS names (winapi/status.h): mapped shared at the first report, so
// that a reader outside the process sees each counter as it changes.
#include "winapi/kernel/statusfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace winapi::statusfile {
namespace {

constexpr int kTimeCritical = 15;

status::Record* Map() {
  const char* path = std::getenv("WINAPI_STATUS");
  if (!path || !*path) return nullptr;
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "WINAPI_STATUS: cannot open %s\n", path);
    return nullptr;
  }
  void* at = MAP_FAILED;
  if (ftruncate(fd, sizeof(status::Record)) == 0)
    at = mmap(nullptr, sizeof(status::Record), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (at == MAP_FAILED) {
    std::fprintf(stderr, "WINAPI_STATUS: cannot map %s\n", path);
    return nullptr;
  }
  // A new file reads as zeros: every counter starts at 0; the head is written last, so a reader that sees the
  // magic sees a record in order.
  auto* record = static_cast<status::Record*>(at);
  record->version = status::kVersion;
  record->size = sizeof(status::Record);
  record->pid = static_cast<int32_t>(getpid());
  record->active.store(1, std::memory_order_relaxed);  // a program starts with the focus
  record->magic.store(status::kMagic, std::memory_order_release);
  return record;
}

}  // namespace

status::Record* Get() {
  static status::Record* const record = Map();  // never unmapped: threads report until the process is gone
  return record;
}

void PriorityChanged(int before, int after) {
  status::Record* r = Get();
  if (!r || (before >= kTimeCritical) == (after >= kTimeCritical)) return;
  if (after >= kTimeCritical) r->priorityRaises.fetch_add(1, std::memory_order_relaxed);
  r->mainCritical.store(after >= kTimeCritical ? 1 : 0, std::memory_order_relaxed);
}

void KeyDown(int vk, bool down) {
  status::Record* r = Get();
  if (!r || vk < 0 || vk > 255) return;
  const uint32_t bit = 1u << (vk & 31);
  if (down)
    r->keysDown[vk >> 5].fetch_or(bit, std::memory_order_relaxed);
  else
    r->keysDown[vk >> 5].fetch_and(~bit, std::memory_order_relaxed);
}

void AllKeysUp() {
  if (status::Record* r = Get())
    for (auto& word : r->keysDown) word.store(0, std::memory_order_relaxed);
}

void BoxShown(const char* caption, const char* text) {
  status::Record* r = Get();
  if (!r) return;
  const std::string both = std::string(caption ? caption : "") + "\t" + (text ? text : "");
  // Boxes may come from several threads: the one that makes the count odd writes, the others leave the text.
  uint32_t even = r->textSequence.load(std::memory_order_relaxed);
  if (!(even & 1) && r->textSequence.compare_exchange_strong(even, even + 1, std::memory_order_acquire)) {
    const size_t n = std::min(both.size(), static_cast<size_t>(status::kTextSize - 1));
    std::memcpy(r->lastBox, both.data(), n);
    r->lastBox[n] = 0;
    r->textSequence.store(even + 2, std::memory_order_release);
  }
  r->messageBoxes.fetch_add(1, std::memory_order_relaxed);
  r->messageBoxesOpen.fetch_add(1, std::memory_order_relaxed);
}

void BoxClosed() {
  if (status::Record* r = Get()) r->messageBoxesOpen.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace winapi::statusfile
