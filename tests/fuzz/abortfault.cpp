// Linked into every fuzz target: the platform library's abort on an input's account is a fault like a crash, with
// the input kept, never a quiet end of the process. A target that does not link the library has nothing to set.
#include <cstdio>

extern int (*abortfilterhook)(const char* text) __attribute__((weak));

namespace {

int AbortIsAFault(const char* text) {
  std::fprintf(stderr, "fuzz: the input made the program abort: %s\n", text ? text : "");
  std::fflush(stderr);
  __builtin_trap();
}

[[maybe_unused]] const bool gSet = [] {
  if (&abortfilterhook) abortfilterhook = AbortIsAFault;
  return true;
}();

}  // namespace
