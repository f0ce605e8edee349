// The writer of the status record (winapi/status.h): each part tells it what changed. Every call does nothing
// unless WINAPI_STATUS names a file that could be mapped.
#pragma once

#include <cstdint>

#include "winapi/status.h"

namespace winapi::statusfile {

// The record, mapped at the first call; null without one.
status::Record* Get();

inline void Add(std::atomic<uint64_t> status::Record::*counter, uint64_t n = 1) {
  if (status::Record* r = Get()) (r->*counter).fetch_add(n, std::memory_order_relaxed);
}
inline void Set(std::atomic<int32_t> status::Record::*value, int32_t to) {
  if (status::Record* r = Get()) (r->*value).store(to, std::memory_order_relaxed);
}
// The thread of main's priority changed (other threads' priorities are not recorded).
void PriorityChanged(int before, int after);
void KeyDown(int vk, bool down);
void AllKeysUp();
void BoxShown(const char* caption, const char* text);
void BoxClosed();

}  // namespace winapi::statusfile
