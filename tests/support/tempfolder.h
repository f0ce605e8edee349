// Folders a test makes for itself go under TMPDIR: the test launcher points it into the build, which test.sh
// empties before and after a run, so a test that ends early leaves nothing behind in the machine's /tmp.
#pragma once

#include <cstdlib>
#include <string>

// A pattern for mkdtemp/mkstemp: "<TMPDIR or /tmp>/<prefix>_XXXXXX".
inline std::string TempFolderPattern(const std::string& prefix) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + prefix + "_XXXXXX";
}
