// The test run's demo installations, made side by side before any test that copies one starts (this program's
// tests set up the run's fixture "demo_cache"): a test then waits for no generator within its own time limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo.h"
#include "support/demo_installation.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
  const char* name;
  int holes;
  bool archives;
  bool commentary;
  const char* commentaryOnly;
};

// The kinds the tests ask for: the whole course packed and loose, the cut-down courses of the program scenarios, and
// the two with the announcer's lines of the sound scenarios.
const Kind kKinds[] = {
    {"Whole", 18, true, false, ""},       {"WholeLoose", 18, false, false, ""},
    {"OneHole", 1, true, false, ""},      {"TwoHoles", 2, true, false, ""},
    {"TwoHolesIntroductions", 2, true, true, "data|courses"},
    {"TwoHolesCommentary", 2, true, true, ""},
};

class DemoCache : public ::testing::TestWithParam<Kind> {};

TEST_P(DemoCache, IsMadeWithItsHoles) {
  const Kind& kind = GetParam();
  mkdemo::DemoOptions options;
  options.holes = kind.holes;
  options.archives = kind.archives;
  options.commentary = kind.commentary;
  options.commentaryOnly = kind.commentaryOnly;
  std::string error;
  int holes = 0;
  const bool made = WithCachedDemoInstallation(options, error, [&](const fs::path& entry) {
    const fs::path course = entry / "DATA" / "COURSES" / "SEDGEFEN";
    for (int h = 1; h <= 18; ++h) {
      char name[16];
      std::snprintf(name, sizeof name, kind.archives ? "HOLE%02d.viv" : "HOLE%02d.MIS", h);
      if (fs::exists(course / name)) ++holes;
    }
    return fs::exists(course / "COURSE.DAT");
  });
  if (!made && error.empty()) GTEST_SKIP() << "no cache of demo installations (TEEBOX_DEMO_CACHE) in this run";
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(holes, kind.holes);
  // The kinds copied the part they share from one entry made once, rather than each making it again.
  int shared = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(std::getenv("TEEBOX_DEMO_CACHE"))) {
    const std::string name = e.path().filename().string();
    if (name.find("-shared-") != std::string::npos && name.ends_with(".done")) ++shared;
  }
  EXPECT_EQ(shared, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DemoCache, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
