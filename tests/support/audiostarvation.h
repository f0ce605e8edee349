// Where a thread that feeds the host's audio device was ready to run and left unrun by the machine, read from the
// device's notes beside its WAV file (WINAPI_AUDIO_SCHED=1: <wav>.sched): at each serve's look and each block queued,
// the capture's frame and the feeding thread's processor times, and at each look the whole process's. A device that
// ran dry while a feeder waited for a processor (the audio thread, or the holder of the sound lock it sleeps on) and
// the program did not run ran dry by the machine's doing; one that ran dry while the audio thread ran, slept on any
// other lock or wait of the program's, or waited while the program's own threads held the processors, by the
// program's.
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
    bool block = false;  // a block queued; else a look, a serve's start
    uint64_t frame = 0;  // the capture's frame when the thread looked or queued
    int64_t microseconds = 0;
    long thread = 0;
    uint64_t runNs = 0, waitNs = 0;  // the thread's time on a processor, and waiting for one, so far
    // A look's: the time all threads of the process have run so far, and each feeding thread's time on a processor
    // and waiting for one.
    uint64_t processRunNs = 0;
    int processors = 1;  // how many processors the looking thread might run on
    std::map<long, std::pair<uint64_t, uint64_t>> process;
  };
  std::map<long, std::string> threads;  // id: name
  std::vector<Note> notes;              // in the order they were taken
};

// "thread ID NAME" and "look|block FRAME MICROSECONDS THREAD RUN-NS WAIT-NS" lines, a look followed by "process
// RUN-NS [PROCESSORS]" (all the process's threads' time on the processors; the processors the looking thread might run
// on, one when not given) and "task THREAD RUN-NS WAIT-NS" for each feeder; false with the first line that is none of
// these (or names a feeder not listed, goes back in frames, gives times where no look went before, or no processor).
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
    const bool afterLook = !feed->notes.empty() && !feed->notes.back().block;
    if (std::sscanf(line.c_str(), "task %ld %llu %llu%n", &thread, &run, &wait, &used) == 3 &&
        static_cast<size_t>(used) == line.size() && afterLook && feed->threads.count(thread)) {
      feed->notes.back().process[thread] = {run, wait};
      continue;
    }
    int processors = 1;
    const auto whole = [&](int fields, int wanted) { return fields == wanted && static_cast<size_t>(used) == line.size(); };
    if (afterLook && (whole(std::sscanf(line.c_str(), "process %llu%n", &run, &used), 1) ||
                      (whole(std::sscanf(line.c_str(), "process %llu %d%n", &run, &processors, &used), 2) &&
                       processors > 0))) {
      feed->notes.back().processRunNs = run;
      feed->notes.back().processors = processors;
      continue;
    }
    char kind[8];
    if (std::sscanf(line.c_str(), "%7s %llu %lld %ld %llu %llu%n", kind, &frame, &us, &thread, &run, &wait, &used) == 6 &&
        static_cast<size_t>(used) == line.size() && (std::string(kind) == "look" || std::string(kind) == "block") &&
        feed->threads.count(thread) && (feed->notes.empty() || frame >= feed->notes.back().frame)) {
      feed->notes.push_back({std::string(kind) == "block", frame, us, thread, run, wait, 0, 1, {}});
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

// A wait of `waitNs` that grew between notes at frames `last` and `frame` (at `rate` frames a second), laid just
// before `frame` and cut to the time between them, onto `stretches` (in order, apart; joined with the last one that
// it reaches).
inline void LayWaitBefore(std::vector<std::pair<uint64_t, uint64_t>>* stretches, uint64_t last, uint64_t frame,
                          uint64_t waitNs, int rate) {
  const double waited = static_cast<double>(waitNs) * rate / 1e9;
  const uint64_t between = frame - last;
  const uint64_t from = frame - (waited >= static_cast<double>(between) ? between : static_cast<uint64_t>(waited));
  if (frame <= from) return;
  if (!stretches->empty() && stretches->back().first + stretches->back().second >= from)
    stretches->back().second = frame - stretches->back().first;
  else
    stretches->emplace_back(from, frame - from);
}

// Stretches (first frame, frames) of the capture, at `rate` frames a second, in which `thread` waited for a
// processor. What it waited between two of its notes lies just before the later one: woken, a thread waits for a
// processor, then runs and looks. A wait longer than the time between the notes is cut to it. `midServe`: only the
// waits before a block, inside a serve (holding the sound lock).
inline std::vector<std::pair<uint64_t, uint64_t>> AudioFeederStarved(const AudioFeed& feed, long thread, int rate,
                                                                     bool midServe = false) {
  std::vector<std::pair<uint64_t, uint64_t>> starved;
  const AudioFeed::Note* last = nullptr;
  for (const AudioFeed::Note& note : feed.notes) {
    if (note.thread != thread) continue;
    if (last && note.waitNs > last->waitNs && (note.block || !midServe)) {
      LayWaitBefore(&starved, last->frame, note.frame, note.waitNs - last->waitNs, rate);
    }
    last = &note;
  }
  return starved;
}

// The union of two lists of stretches (each in order, apart), in order and apart.
using Stretches = std::vector<std::pair<uint64_t, uint64_t>>;
inline Stretches StretchesJoined(Stretches all, const Stretches& more) {
  all.insert(all.end(), more.begin(), more.end());
  std::sort(all.begin(), all.end());
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& [from, frames] : all) {
    if (!merged.empty() && merged.back().first + merged.back().second >= from)
      merged.back().second = std::max(merged.back().first + merged.back().second, from + frames) - merged.back().first;
    else
      merged.emplace_back(from, frames);
  }
  return merged;
}

// Where the device's feeding waited for a processor, whoever held it: the audio thread's waits, and those of the
// other feeders in the middle of a serve (the audio thread sleeps on the sound lock they hold meanwhile). In order,
// apart.
inline std::vector<std::pair<uint64_t, uint64_t>> AudioFeedStarved(const AudioFeed& feed, long audioThread, int rate) {
  std::vector<std::pair<uint64_t, uint64_t>> all = AudioFeederStarved(feed, audioThread, rate);
  for (const auto& [thread, name] : feed.threads)
    if (thread != audioThread) all = StretchesJoined(std::move(all), AudioFeederStarved(feed, thread, rate, true));
  return all;
}

// Stretches (first frame, frames) in which the machine held the feeding back: between two looks, the longest wait for
// a processor of any one feeding thread (the audio thread sleeps on the sound lock while the feeder that holds it
// waits to run), less the time the process's other threads ran meanwhile on the processor it waited for (a wait while
// the program's own threads hold the processors is the program's), cut to the time between them. It lies where that
// feeder's own notes between the looks show it waiting (a thread preempted after its look and before its block ran
// the device dry there, not before the next look), in proportion, and the rest in the frames left, back from the
// later look. Where the feeder might run on more than one processor (the fewest either look gives), as much of the
// others' time as the rest of those processors hold over its wait did not crowd it: on two processors the program
// drawing on one while the machine's other work holds the second is no crowding of its own. (Threads of the program
// that would fill every processor are blamed where they ran as much; under a load that let them run less, their wait
// may be excused.) An audio thread that sleeps while the rest of the program runs on, or while only threads that do
// not feed it wait, was not held back by the machine.
inline std::vector<std::pair<uint64_t, uint64_t>> AudioFeedersHeldBack(const AudioFeed& feed, int rate) {
  using Times = std::pair<uint64_t, uint64_t>;  // run, wait
  const auto fresher = [](Times a, Times b) { return Times{std::max(a.first, b.first), std::max(a.second, b.second)}; };
  Stretches held;
  const AudioFeed::Note* last = nullptr;
  std::map<long, const AudioFeed::Note*> latest;  // each thread's own latest note before the last look
  std::vector<const AudioFeed::Note*> between;    // the notes since the last look, and then this look
  for (const AudioFeed::Note& note : feed.notes) {
    between.push_back(&note);
    if (note.block || note.process.empty()) continue;
    if (last) {
      const uint64_t ranInAll = note.processRunNs > last->processRunNs ? note.processRunNs - last->processRunNs : 0;
      // No thread runs or waits longer than the time between the looks: more is an older reading's catching up.
      const uint64_t spanNs = note.microseconds > last->microseconds
                                      ? static_cast<uint64_t>(note.microseconds - last->microseconds) * 1000
                                      : UINT64_MAX;
      uint64_t longest = 0, longestWaited = 0, fromWait = 0;
      long who = 0;
      for (const auto& [thread, now] : note.process) {
        // A feeder's times at a look may be an older reading than its own notes give: the fresher counts.
        // One neither listed at the last look nor noted before it counts from its first own note (what it waited
        // before that is unknown), or from nothing.
        const auto before = last->process.find(thread);
        Times base = before == last->process.end() ? Times{} : before->second;
        if (const auto own = latest.find(thread); own != latest.end())
          base = fresher(base, {own->second->runNs, own->second->waitNs});
        else if (before == last->process.end())
          for (const AudioFeed::Note* own : between)
            if (own->thread == thread) {
              base = {own->runNs, own->waitNs};
              break;
            }
        Times times = now;
        for (const AudioFeed::Note* own : between)
          if (own->thread == thread) times = fresher(times, {own->runNs, own->waitNs});
        const uint64_t ran = std::min(times.first > base.first ? times.first - base.first : 0, spanNs);
        const uint64_t waited = std::min(times.second > base.second ? times.second - base.second : 0, spanNs);
        const uint64_t othersRan = ranInAll > ran ? ranInAll - ran : 0;
        const uint64_t elsewhere = static_cast<uint64_t>(std::min(last->processors, note.processors) - 1) * waited;
        const uint64_t crowding = othersRan > elsewhere ? othersRan - elsewhere : 0;
        if (waited > crowding && waited - crowding > longest) {
          longest = waited - crowding;
          longestWaited = waited;
          fromWait = base.second;
          who = thread;
        }
      }
      Stretches here, rest;
      if (longest) {
        // Where the feeder's own notes since the last look show it waited, in proportion; as laid, cut to the time
        // between its notes.
        std::vector<std::pair<uint64_t, uint64_t>> waits;  // (frame, wait since its note before)
        uint64_t ownWaited = 0, previous = fromWait;
        for (const AudioFeed::Note* own : between) {
          if (own->thread != who) continue;
          const uint64_t grew = own->waitNs > previous ? own->waitNs - previous : 0;
          waits.emplace_back(own->frame, grew);
          ownWaited += grew;
          previous = std::max(previous, own->waitNs);
        }
        const double share = static_cast<double>(longest) / static_cast<double>(std::max(longestWaited, ownWaited));
        uint64_t from = last->frame, laid = 0;
        // (in double, held below 2^64: the notes' times can be anything up to it)
        const auto whole = [](double ns) { return ns < 1.8e19 ? static_cast<uint64_t>(ns) : uint64_t{1} << 63; };
        for (const auto& [frame, waited] : waits) {
          const uint64_t piece = std::min(waited, whole(static_cast<double>(waited) * share));
          LayWaitBefore(&here, from, frame, piece, rate);
          laid += std::min(piece, whole(static_cast<double>(frame - from) * 1e9 / rate));
          from = frame;
        }
        // The rest in the frames no piece holds, back from the later look.
        uint64_t left = longest > laid ? whole(static_cast<double>(longest - laid) * rate / 1e9) : 0;
        uint64_t to = note.frame;
        for (size_t i = here.size(); left && to > last->frame; --i) {
          const uint64_t gapFrom = i == 0 ? last->frame : std::min(to, here[i - 1].first + here[i - 1].second);
          const uint64_t take = std::min(left, to - gapFrom);
          if (take) rest.emplace_back(to - take, take);
          left -= take;
          if (i == 0) break;
          to = std::min(to, here[i - 1].first);
        }
      }
      for (const auto& [from, frames] : StretchesJoined(std::move(here), rest)) {
        if (!held.empty() && held.back().first + held.back().second >= from)
          held.back().second = std::max(held.back().first + held.back().second, from + frames) - held.back().first;
        else
          held.emplace_back(from, frames);
      }
    }
    for (const AudioFeed::Note* seen : between) latest[seen->thread] = seen;
    between.clear();
    last = &note;
  }
  return held;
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
