// Ours against peer libraries in one run. Benchmarks are named "<workload>/ours" (or "<workload>/ours_<variant>"
// when several of our ways meet the same peers) and "<workload>/<peer>", one name per peer library. The program
// repeats every benchmark (9 times unless --benchmark_repetitions says otherwise) in random interleaving, so all
// meet the same load on the machine, and closes with a table of speed ratios, one row a peer: the peer's time
// over ours (processor time; wall-clock time for benchmarks that use real time), from the fastest repetitions of
// each and from their medians (1.0 = as fast as the peer, above is faster). A benchmark that measures a coded
// size reports it with RecordSize; the table shows it beside the ratio. Run it on one core: taskset -c N program.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchversus {

// Sizes by full benchmark name ("<workload>/<who>").
inline std::map<std::string, uint64_t>& Sizes() {
  static std::map<std::string, uint64_t> sizes;
  return sizes;
}

// The coded bytes that benchmark `name` ("<workload>/<who>") works on.
inline void RecordSize(const std::string& name, uint64_t bytes) { Sizes()[name] = bytes; }

// Each benchmark's times of its repetitions (per iteration, in the benchmark's time unit), by name.
using Times = std::map<std::string, std::vector<double>>;

// Each benchmark's user counters of its repetitions, by counter name and then benchmark name, for tables of
// other figures than time (a tail latency, say) printed after the run.
inline std::map<std::string, Times>& CounterValues() {
  static std::map<std::string, Times> values;
  return values;
}

inline double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name].push_back(run.run_name.time_type == "real_time" ? run.GetAdjustedRealTime()
                                                                                       : run.GetAdjustedCPUTime());
        for (const auto& [counter, value] : run.counters)
          CounterValues()[counter][run.run_name.function_name].push_back(value.value);
      }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const bool sizes = !Sizes().empty();
    std::printf("\n%-40s %-14s %9s %9s %5s", "workload (peer time / our time)", "peer", "minimum", "median", "runs");
    if (sizes) std::printf(" %12s %12s", "our bytes", "peer bytes");
    std::printf("\n");
    for (const auto& [name, ours] : times_) {
      const std::string workload = WorkloadOf(name), self = WhoOf(name);
      if (!IsOurs(self)) continue;
      for (const auto& [other, peer] : times_) {
        if (other == workload || WorkloadOf(other) != workload) continue;
        const std::string who = WhoOf(other);
        if (IsOurs(who)) continue;
        const std::string label = self == "ours" ? workload : workload + " " + self.substr(5);
        std::printf("%-40s %-14s %9.2f %9.2f %5zu", label.c_str(), who.c_str(), Min(peer) / Min(ours),
                    Median(peer) / Median(ours), std::min(ours.size(), peer.size()));
        if (sizes) std::printf(" %12s %12s", Size(name).c_str(), Size(other).c_str());
        std::printf("\n");
      }
    }
    std::fflush(stdout);
  }

  const Times& times() const { return times_; }

 private:
  // "<workload>/<who>": the workload is all before the last slash.
  static std::string WorkloadOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(0, slash);
  }
  // All after the last slash; empty without one.
  static std::string WhoOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(slash + 1);
  }
  // "ours", or "ours_<variant>" when several of our ways meet the same peers.
  static bool IsOurs(const std::string& who) { return who == "ours" || who.compare(0, 5, "ours_") == 0; }
  static std::string Size(const std::string& name) {
    const auto it = Sizes().find(name);
    return it == Sizes().end() ? "" : std::to_string(it->second);
  }
  Times times_;
};

// BENCHMARK_MAIN() with the repetitions, the interleaving and the ratio table; `after` may print more from the
// times once the table is out.
inline int Main(int argc, char** argv, void (*after)(const Times&) = nullptr) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitions = false;
  for (char* a : args) repetitions |= std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  static char nine[] = "--benchmark_repetitions=9", interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!repetitions) args.push_back(nine);
  args.push_back(interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (after) after(reporter.times());
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchversus
