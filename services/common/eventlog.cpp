/*
 * Writes server events to a sink or stderr, holding back repeats so that one recurring cause
 * cannot flood the log. Events are counted per kind and cause under one mutex. Note says the first
 * at once and then at most one per interval, keeping the latest held line, which Flush writes out
 * with its count.
 */
#include "eventlog.h"

#include <cstdio>
#include <ctime>
#include <utility>

namespace services {

// Note and Flush call this with the mutex held, so a sink that calls back into the log would
// deadlock.
void EventLog::Say(const std::string& line) {
  if (sink_) {
    sink_(line);
    return;
  }
  char stamp[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
  std::fflush(stderr);
}

void EventLog::Note(const std::string& kind, const std::string& cause, const std::string& detail) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = kind + ": " + cause;
  Kind& k = kinds_[key];
  ++k.total;
  // What a client sent may be in the detail: one line of printable text, however it came.
  std::string line = server_ + ": " + key + (detail.empty() ? "" : " " + detail);
  // Works byte by byte: a two-byte UTF-8 letter becomes two question marks.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  const Clock::time_point now = Clock::now();
  if (k.ever && now - k.said < every_) {
    ++k.held;
    k.last = line;
    return;
  }
  // With three held, the next line due ends "(and 3 more since the last such line)" and the count
  // restarts.
  const uint64_t held = std::exchange(k.held, 0);
  k.ever = true;
  k.said = now;
  Say(held ? line + " (and " + std::to_string(held) + " more since the last such line)" : line);
}

void EventLog::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [key, k] : kinds_) {
    if (!k.held) continue;
    Say(k.last + " (the last of " + std::to_string(k.held) + " since the last such line)");
    // The time last said stays, so flushing does not prolong the interval.
    k.held = 0;
  }
}

void EventLog::SetSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}

void EventLog::SetEvery(std::chrono::milliseconds every) {
  std::lock_guard<std::mutex> lock(mutex_);
  every_ = every;
}

// Held events count too; a pair never noted gives 0 and adds no entry.
uint64_t EventLog::Count(const std::string& kind, const std::string& cause) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = kinds_.find(kind + ": " + cause);
  return it == kinds_.end() ? 0 : it->second.total;
}

std::string SkippedLines(const std::string& server, const std::string& path, const std::vector<int>& lines) {
  if (lines.empty()) return {};
  const bool many = lines.size() > 1;
  std::string text = server + ": " + path + (many ? ": lines " : ": line ");
  // Twelve lines give ten numbers, then "and 2 more".
  for (size_t i = 0; i < lines.size() && i < 10; ++i) text += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > 10) text += " and " + std::to_string(lines.size() - 10) + " more";
  return text + (many ? " do not read and are left out" : " does not read and is left out");
}

}  // namespace services
