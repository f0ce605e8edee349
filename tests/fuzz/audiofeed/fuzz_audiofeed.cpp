// Fuzz entry: the audio device's notes of its feeding threads (<wav>.sched) as the sound tests read them. Whatever
// is read names its threads, goes forward in frames, and lays each wait (a feeder's own, or while the program did
// not run) inside the time between the notes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/audiostarvation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AudioFeed feed;
  std::string error;
  if (!ReadAudioFeed(std::string(reinterpret_cast<const char*>(data), size), &feed, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (size_t i = 0; i < feed.notes.size(); ++i) {
    if (!feed.threads.count(feed.notes[i].thread)) std::abort();
    if (i > 0 && feed.notes[i].frame < feed.notes[i - 1].frame) std::abort();
  }
  for (const auto& [thread, name] : feed.threads) {
    uint64_t end = 0;
    for (const auto& [from, frames] : AudioFeedStarved(feed, thread, 22050)) {
      if (frames == 0 || from < end) std::abort();
      end = from + frames;
    }
    if (!feed.notes.empty() && end > feed.notes.back().frame) std::abort();
  }
  uint64_t end = 0;
  bool any = false;
  for (const auto& [from, frames] : AudioFeedersHeldBack(feed, 22050)) {
    if (frames == 0 || from < end || (any && from == end)) std::abort();  // in order and apart
    end = from + frames;
    any = true;
  }
  if (!feed.notes.empty() && end > feed.notes.back().frame) std::abort();
  return 0;
}
