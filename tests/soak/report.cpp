/*
 * Gathers what a run checked, reached and broke, and turns it into one summary line and a full
 * text report. Fail matches a failure against the known faults as it comes in, so SetKnown has to
 * run first: a failure taken earlier is not looked at again. The owner set there is what separates
 * known failures from new ones in the counts and in the report.
 */
#include "soak/report.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace soak {

// A file that cannot be opened gives an empty list, as the first getline fails. File order is
// kept, and it matters because Fail stops at the first match.
std::vector<KnownFault> ReadKnownFaults(const std::string& path) {
  std::vector<KnownFault> known;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // invariant | text in the failure's detail | owner
    const size_t a = line.find('|'), b = line.find('|', a == std::string::npos ? a : a + 1);
    // Two bars are needed; a third one stays in the owner's text.
    if (a == std::string::npos || b == std::string::npos) continue;
    const auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      // For text of spaces alone the erase above has emptied s; npos + 1 wraps to 0 here, which is
      // a valid start.
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    known.push_back({trim(line.substr(0, a)), trim(line.substr(a + 1, b - a - 1)), trim(line.substr(b + 1))});
  }
  return known;
}

void Report::Fail(Failure failure) {
  for (const KnownFault& k : known_)
    if (k.invariant == failure.invariant && failure.detail.find(k.text) != std::string::npos) {
      failure.owner = k.owner;
      break;
    }
  std::fprintf(stderr, "soak: FAILURE %s on machine %d at step %llu: %s%s\n", failure.invariant.c_str(),
               failure.machine, static_cast<unsigned long long>(failure.step), failure.detail.c_str(),
               failure.owner.empty() ? "" : (" (known: " + failure.owner + ")").c_str());
  // Moved only now, since the print above still reads the failure's strings.
  failures_.push_back(std::move(failure));
}

// Known failures count here too, unlike in NewFailures.
bool Report::FailedAny(const std::string& invariant) const {
  for (const Failure& f : failures_)
    if (f.invariant == invariant) return true;
  return false;
}

int Report::NewFailures() const {
  int n = 0;
  // Adds 1 for a failure without an owner: three failures, one of them known, give 2.
  for (const Failure& f : failures_) n += f.owner.empty();
  return n;
}

std::string Report::Summary(uint64_t steps) const {
  uint64_t checks = 0;
  for (const auto& [name, n] : checks_) checks += n;
  std::ostringstream out;
  out << steps << " steps, " << states_.size() << " states, " << checks << " checks, " << failures_.size()
      << " failures (" << NewFailures() << " not known)";
  return out.str();
}

bool Report::Write(const std::string& path, const std::string& header, uint64_t steps) const {
  std::ofstream out(path);
  out << header << "\n" << Summary(steps) << "\n\n## Invariants: checks, failures\n";
  std::map<std::string, std::pair<uint64_t, uint64_t>> table;
  // Every invariant, those a run never came to check too.
  for (const char* name : {"no crash or sanitizer report", "no hang", "no swing without a press",
                           "no modal state without a way out", "the main menu can be reached again",
                           "a round that is played ends", "files whole and readable at the next start",
                           "null service calls", "equal cards on every machine of a network round"})
    table[name];
  for (const auto& [name, n] : checks_) table[name].first = n;
  // Makes a row with 0 checks when an invariant failed without being counted through Checked.
  for (const Failure& f : failures_) ++table[f.invariant].second;
  for (const auto& [name, n] : table) out << "  " << name << ": " << n.first << " checks, " << n.second << " failures\n";
  out << "\n## Played out\n";
  for (const char* what : {"a hole finished", "a round finished", "a game saved", "a saved game resumed", "a shot saved",
                           "a replay watched", "a network hole finished", "a network round ended"}) {
    // Looked up with find, since the method is const and a state not reached must print as 0.
    const auto it = states_.find(std::string("played: ") + what);
    out << "  " << what << ": " << (it == states_.end() ? 0 : it->second) << "\n";
  }
  out << "\n## States reached (times)\n";
  for (const auto& [name, n] : states_) out << "  " << name << ": " << n << "\n";
  out << "\n## Failures\n";
  if (failures_.empty()) out << "  none\n";
  for (const Failure& f : failures_) {
    out << "- " << f.invariant << " (machine " << f.machine << ", step " << f.step << ")"
        << (f.owner.empty() ? "" : ", known, mended by " + f.owner) << "\n  " << f.detail << "\n";
    if (!f.picture.empty()) out << "  picture: " << f.picture << "\n";
    if (!f.logTail.empty()) {
      std::istringstream lines(f.logTail);
      for (std::string line; std::getline(lines, line);) out << "    | " << line << "\n";
    }
  }
  return static_cast<bool>(out);
}

}  // namespace soak
