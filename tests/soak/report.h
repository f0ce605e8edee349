// What a soak run found: the invariants checked, the states reached and every failure with the seed and step that
// replay it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soak {

struct Failure {
  std::string invariant;
  int machine = 0;
  uint64_t step = 0;
  std::string detail;
  std::string picture;  // the picture shown when it broke, if one was taken
  std::string logTail;
  std::string owner;  // a known fault: who mends it
};

// A fault known to be mended elsewhere: a failure of `invariant` whose detail holds `text`.
struct KnownFault {
  std::string invariant;
  std::string text;
  std::string owner;
};
std::vector<KnownFault> ReadKnownFaults(const std::string& path);

class Report {
 public:
  void Checked(const std::string& invariant, uint64_t n = 1) { checks_[invariant] += n; }
  void Reached(const std::string& state) { ++states_[state]; }
  void Fail(Failure failure);
  void SetKnown(std::vector<KnownFault> known) { known_ = std::move(known); }
  const std::vector<Failure>& Failures() const { return failures_; }
  bool FailedAny(const std::string& invariant) const;
  int NewFailures() const;
  // Writes the report; `header` heads it (the run's settings).
  bool Write(const std::string& path, const std::string& header, uint64_t steps) const;
  std::string Summary(uint64_t steps) const;

 private:
  std::map<std::string, uint64_t> checks_;
  std::map<std::string, uint64_t> states_;
  std::vector<Failure> failures_;
  std::vector<KnownFault> known_;
};

}  // namespace soak
