// After every test that copies the run's demo installations: the cache is as it was made. Its entries share their
// common data through hard links and every later test copies them, so a file of the cache written in place (through
// a link made by mistake, say) would change every later test's installation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/demo_installation.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

TEST(DemoCacheCheck, NoTestWroteIntoTheCache) {
  const char* cache = std::getenv("TEEBOX_DEMO_CACHE");
  if (!cache || !fs::is_directory(cache)) GTEST_SKIP() << "no cache of demo installations in this run";
  int checked = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(cache)) {
    if (e.path().extension() != ".done") continue;
    const fs::path entry = fs::path(e.path()).replace_extension();
    if (!DemoCacheEntryDone(e.path()) || !fs::is_directory(entry)) continue;  // being made or cleared
    std::ifstream in(e.path(), std::ios::binary);
    const std::string made((std::istreambuf_iterator<char>(in)), {});
    ++checked;
    const std::set<std::string> was = Lines(made), is = Lines(DemoCacheManifest(entry));
    for (const std::string& line : was)
      EXPECT_TRUE(is.count(line)) << "changed or removed in " << entry.filename() << ": " << line;
    for (const std::string& line : is)
      EXPECT_TRUE(was.count(line)) << "new in " << entry.filename() << ": " << line;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
