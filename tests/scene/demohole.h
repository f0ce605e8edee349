// Hole 2 of a demo installation made once for a test suite in a folder of its own, removed after the suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "holeview.h"
#include "support/demo_installation.h"
#include "windows.h"
#include "support/tempfolder.h"

// Hole `hole` of a demo installation made in `folder`: the installation comes from the test run's cache, as making
// one takes longer than most tests.
inline bool LoadCachedDemoHole(const std::string& folder, int hole, std::string& error) {
  return MakeDemoInstallationCached(folder, {}, error) && holeview::LoadDemoHole(folder, hole, error);
}

class DemoHoleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = TempFolderPattern("teebox_demohole");
    folder_ = mkdtemp(pattern.data());
    std::string error;
    loaded_ = LoadCachedDemoHole(folder_, 2, error);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
  static inline std::string folder_;
  static inline bool loaded_ = false;
};

// A function a loaded module exports, by name.
template <typename F>
F ModuleProc(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  F f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}
