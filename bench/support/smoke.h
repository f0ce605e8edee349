// The build's smoke run of a benchmark program (TEEBOX_BENCH_SMOKE=1) runs every case once to show that it still
// builds and runs; nobody reads its figures. A benchmark whose set-up waits on the real clock may shorten the wait
// there, never in a run that measures.
#pragma once

#include <cstdlib>

namespace benchsmoke {

inline bool SmokeRun() {
  const char* smoke = std::getenv("TEEBOX_BENCH_SMOKE");
  return smoke && smoke[0] == '1' && smoke[1] == '\0';
}

}  // namespace benchsmoke
