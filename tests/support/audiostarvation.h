// Where a thread that feeds the host's audio device was ready to run and left unrun by the machine, read from the
// device's notes beside its WAV file (WINAPI_AUDIO_SCHED=1: <wav>.sched): at each serve's look and each block queued,
// the capture's frame and the feeding thread's processor times. A device that ran dry while its feeder waited for a
// processor ran dry by the machine's doing; one that ran dry while the feeder ran, or slept on a lock or a wait of
// the program's, by the program's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct AudioFeed {
  struct Note {
    uint64_t frame = 0;  // the capture's frame when the thread looked or queued
    int64_t microseconds = 0;
    long thread = 0;
    uint64_t runNs = 0, waitNs = 0;  // the thread's time on a processor, and waiting for one, so far
  };
  std::map<long, std::string> threads;  // id: name
  std::vector<Note> notes;              // in the order they were taken
};

// "thread ID NAME" and "serve FRAME MICROSECONDS THREAD RUN-NS WAIT-NS" lines; false with the first line that is
// neither (or names a thread not listed, or goes back in frames).
inline bool ReadAudioFeed(const std::string& text, AudioFeed* feed, std::string* error) {
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    char name[64];
    long thread = 0;
    unsigned long long frame = 0, run = 0, wait = 0;
    long long us = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "thread %ld %63s%n", &thread, name, &used) == 2 &&
        static_cast<size_t>(used) == line.size()) {
      feed->threads[thread] = name;
      continue;
    }
    if (std::sscanf(line.c_str(), "serve %llu %lld %ld %llu %llu%n", &frame, &us, &thread, &run, &wait, &used) == 5 &&
        static_cast<size_t>(used) == line.size() && feed->threads.count(thread) &&
        (feed->notes.empty() || frame >= feed->notes.back().frame)) {
      feed->notes.push_back({frame, us, thread, run, wait});
      continue;
    }
    *error = "line " + std::to_string(number) + " is not a feed note: \"" + line.substr(0, 80) + "\"";
    return false;
  }
  return true;
}

// The id of the feeding thread of that name, or 0.
inline long AudioFeeder(const AudioFeed& feed, const std::string& name) {
  for (const auto& [thread, its] : feed.threads)
    if (its == name) return thread;
  return 0;
}

// Stretches (first frame, frames) of the capture, at `rate` frames a second, in which `thread` waited for a
// processor. What it waited between two of its notes lies just before the later one: woken, a thread waits for a
// processor, then runs and looks. A wait longer than the time between the notes is cut to it.
inline std::vector<std::pair<uint64_t, uint64_t>> AudioFeederStarved(const AudioFeed& feed, long thread, int rate) {
  std::vector<std::pair<uint64_t, uint64_t>> starved;
  const AudioFeed::Note* last = nullptr;
  for (const AudioFeed::Note& note : feed.notes) {
    if (note.thread != thread) continue;
    if (last && note.waitNs > last->waitNs) {
      const double waited = static_cast<double>(note.waitNs - last->waitNs) * rate / 1e9;
      const uint64_t between = note.frame - last->frame;
      const uint64_t from = note.frame - (waited >= static_cast<double>(between) ? between : static_cast<uint64_t>(waited));
      if (note.frame > from) {
        if (!starved.empty() && starved.back().first + starved.back().second >= from)
          starved.back().second = note.frame - starved.back().first;
        else
          starved.emplace_back(from, note.frame - from);
      }
    }
    last = &note;
  }
  return starved;
}

// Frames of [at, at + length) that fall in the given stretches (in order, apart).
inline uint64_t FramesWithin(uint64_t at, uint64_t length, const std::vector<std::pair<uint64_t, uint64_t>>& stretches) {
  uint64_t in = 0;
  for (const auto& [from, frames] : stretches) {
    const uint64_t a = std::max(at, from), b = std::min(at + length, from + frames);
    if (b > a) in += b - a;
  }
  return in;
}
