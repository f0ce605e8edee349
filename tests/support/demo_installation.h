// The demo installation (mkdemo) for tests. Each test runs in a process of its own and making an installation
// takes seconds, so with TEEBOX_DEMO_CACHE set (the test launcher sets it) each kind is made once a test run into
// that folder and the tests, of any test program, copy it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "demo.h"
#include "support/tempfolder.h"

// The cache of demo installations (TEEBOX_DEMO_CACHE, which the test launcher sets) and the build of the generator
// its entries are made by (the mkdemo program, linked from the same code as the test programs' generator; the test
// program itself where it is not given), so that a rebuilt generator never serves an old tree.
struct DemoCacheKey {
  std::filesystem::path root;
  std::string program, build;
};

// False when there is no cache.
inline bool DemoCacheOf(DemoCacheKey& key) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const char* cache = std::getenv("TEEBOX_DEMO_CACHE");
#ifdef TEEBOX_MKDEMO
  const char* generator = TEEBOX_MKDEMO;
#else
  const char* generator = "/proc/self/exe";
#endif
  struct stat self {};
  if (!cache || !*cache || stat(generator, &self) != 0) return false;
  key.program = fs::canonical(generator, ec).filename().string();
  key.build = key.program + "-" + std::to_string(self.st_size) + "-" + std::to_string(self.st_mtim.tv_sec) + "." +
              std::to_string(self.st_mtim.tv_nsec);
  key.root = cache;
  fs::create_directories(key.root, ec);
  return true;
}

// Most of an installation is the same for every kind of one font folder: made once in the cache, under a lock of
// its own (the first to ask makes it while the others wait), for DemoOptions::sharedData. Empty when it could not
// be made.
inline std::string CachedSharedDemoData(const DemoCacheKey& key, const std::string& fontFolder, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string shared = "shared-" + std::to_string(std::hash<std::string>{}(fontFolder));
  const fs::path entry = key.root / (key.build + "-" + shared), done = key.root / (key.build + "-" + shared + ".done");
  const int lock = open((key.root / (key.program + "." + shared + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) {
    flock(lock, LOCK_EX);
    if (!fs::exists(done, ec) && mkdemo::MakeSharedDemoData(entry.string(), fontFolder, error))
      close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    close(lock);
  }
  return fs::exists(done, ec) ? entry.string() : std::string();
}

// The same from the test run's cache; empty when there is no cache or the data could not be made.
inline std::string CachedSharedDemoData(const std::string& fontFolder, std::string& error) {
  DemoCacheKey key;
  return DemoCacheOf(key) ? CachedSharedDemoData(key, fontFolder, error) : std::string();
}

// The cache's entry for `options`, made by the first process of the test run that asks for that kind; the test
// run's fixture makes the usual kinds before any test starts. The cache is keyed by the build of the generator and
// by the options. `use` runs on the made entry while its kind's lock is held, so that no process of another build
// clears it meanwhile. False when there is no cache (`error` empty) or the entry could not be made.
inline bool WithCachedDemoInstallation(const mkdemo::DemoOptions& options, std::string& error,
                                       const std::function<bool(const std::filesystem::path&)>& use) {
  namespace fs = std::filesystem;
  std::error_code ec;
  DemoCacheKey key;
  if (!DemoCacheOf(key)) return false;
  const std::string kind = std::to_string(options.holes) + (options.archives ? "a" : "l") +
                           (options.commentary ? "c" : "") + "-" +
                           std::to_string(std::hash<std::string>{}(options.fontFolder + "|" + options.commentaryOnly));
  const fs::path& root = key.root;
  const fs::path entry = root / (key.build + "-" + kind);
  const fs::path done = root / (key.build + "-" + kind + ".done");
  // One lock a kind: tests running side by side wait for the first to make an entry, and kinds are made side by side.
  const int lock = open((root / (key.program + "." + kind + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  bool ok = true;
  if (!fs::exists(done, ec)) {
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(key.program + "-", 0) == 0 && name.rfind(key.build + "-", 0) != 0) fs::remove_all(e.path(), ec);
    }
    fs::remove_all(entry, ec);
    mkdemo::DemoOptions made = options;
    made.sharedData = CachedSharedDemoData(key, options.fontFolder, error);
    error.clear();
    ok = mkdemo::MakeDemoInstallation(entry.string(), made, error);
    if (ok) close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  if (ok) ok = use(entry);
  close(lock);
  return ok;
}

// As mkdemo::MakeDemoInstallation; from the cache when `folder` is new or empty.
// The installation's card list is removed unless `cardList`: a test's program then draws in software (no 3D card
// is found) unless it asks for the hardware back end itself.
inline bool MakeDemoInstallationCached(const std::string& folder, const mkdemo::DemoOptions& options,
                                       std::string& error, bool cardList = false) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto withCardList = [&](bool made) {
    if (made && !cardList) fs::remove(fs::path(folder) / "Cards.txt", ec);
    return made;
  };
  if (!fs::exists(folder, ec) || fs::is_empty(folder, ec)) {
    error.clear();
    const bool copied = WithCachedDemoInstallation(options, error, [&](const fs::path& entry) {
      fs::copy(entry, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
      if (ec) error = "cannot copy the cached installation: " + ec.message();
      return !ec;
    });
    if (copied || !error.empty()) return withCardList(copied);
  }
  return withCardList(mkdemo::MakeDemoInstallation(folder, options, error));
}

inline std::string& DemoInstallationPath() {
  static std::string folder;
  return folder;
}

// Made once in a temporary folder for a test program: its path, or "!" and the reason when it could not be
// made. The suite removes it with RemoveDemoInstallation.
inline std::string& DemoInstallation(const char* prefix = "teebox_demo", int holes = 1) {
  std::string& folder = DemoInstallationPath();
  if (folder.empty()) {
    std::string pattern = TempFolderPattern(prefix);
    const char* made = mkdtemp(pattern.data());
    if (!made) return folder = "!cannot make a temporary folder";
    folder = made;
    mkdemo::DemoOptions options;
    options.holes = holes;
    std::string error;
    if (!MakeDemoInstallationCached(folder, options, error)) folder = "!" + error;
  }
  return folder;
}

// Removed; a later call of DemoInstallation makes it anew.
inline void RemoveDemoInstallation() {
  std::string& folder = DemoInstallationPath();
  if (!folder.empty() && folder[0] != '!') std::filesystem::remove_all(folder);
  folder.clear();
}
