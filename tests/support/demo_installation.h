// The demo installation (mkdemo) for tests. Each test runs in a process of its own and making an installation
// takes seconds, so with TEEBOX_DEMO_CACHE set (the test launcher sets it) each kind is made once a test run into
// that folder and the tests, of any test program, copy it.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "demo.h"
#include "support/tempfolder.h"

// The cache of demo installations (TEEBOX_DEMO_CACHE, which the test launcher sets) and the build of the generator
// its entries are made by: the mkdemo program, which makes them in a process of its own (a test program linked
// before a partial build rebuilt mkdemo would otherwise make an entry under mkdemo's new key from its old code), or
// the test program itself where mkdemo is not given. A rebuilt generator never serves an old tree.
struct DemoCacheKey {
  std::filesystem::path root;
  std::string program, build;
  std::string generator;  // the mkdemo program that makes the entries; empty: this process makes them
};

extern char** environ;

// The key of the cache in `cache` for entries made by the program `generator` (empty: by this process).
inline bool DemoCacheAt(DemoCacheKey& key, const std::string& cache, const std::string& generator) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string made = generator.empty() ? "/proc/self/exe" : generator;
  struct stat self {};
  if (cache.empty() || stat(made.c_str(), &self) != 0) return false;
  key.program = fs::canonical(made, ec).filename().string();
  key.build = key.program + "-" + std::to_string(self.st_size) + "-" + std::to_string(self.st_mtim.tv_sec) + "." +
              std::to_string(self.st_mtim.tv_nsec);
  key.root = cache;
  key.generator = generator;
  fs::create_directories(key.root, ec);
  return true;
}

// False when there is no cache.
inline bool DemoCacheOf(DemoCacheKey& key) {
  const char* cache = std::getenv("TEEBOX_DEMO_CACHE");
#ifdef TEEBOX_MKDEMO
  const std::string generator = TEEBOX_MKDEMO;
#else
  const std::string generator;
#endif
  return cache && DemoCacheAt(key, cache, generator);
}

// Runs the generator program with `args` and the folder; false with what it said on standard error.
inline bool RunDemoGenerator(const std::string& generator, std::vector<std::string> args, const std::string& folder,
                             std::string& error) {
  const std::string said = folder + ".errors";
  std::vector<std::string> all = {generator, "--quiet"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(folder);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, generator.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  std::ifstream in(said, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  std::error_code ec;
  std::filesystem::remove(said, ec);
  if (rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = rc != 0 ? "cannot start " + generator : text.empty() ? generator + " failed" : text;
  return false;
}

// A cache entry's files, made by the generator the cache is keyed by.
inline bool MakeDemoCacheEntry(const DemoCacheKey& key, const std::string& folder, const mkdemo::DemoOptions& options,
                               std::string& error) {
  if (key.generator.empty()) return mkdemo::MakeDemoInstallation(folder, options, error);
  std::vector<std::string> args = {"--holes", std::to_string(options.holes), "--fonts", options.fontFolder,
                                   options.archives ? "--archives" : "--loose",
                                   options.commentary ? "--commentary" : "--no-commentary"};
  if (options.shortHoles) args.push_back("--short-holes");
  if (!options.commentaryOnly.empty()) args.insert(args.end(), {"--commentary-only", options.commentaryOnly});
  if (!options.sharedData.empty()) args.insert(args.end(), {"--shared-data", options.sharedData});
  return RunDemoGenerator(key.generator, args, folder, error);
}

inline bool MakeSharedDemoCacheEntry(const DemoCacheKey& key, const std::string& folder, const std::string& fontFolder,
                                     std::string& error) {
  if (key.generator.empty()) return mkdemo::MakeSharedDemoData(folder, fontFolder, error);
  return RunDemoGenerator(key.generator, {"--shared-only", "--fonts", fontFolder}, folder, error);
}

// Each file of a cache entry with its size and time of change, one a line, sorted: written into the entry's ".done"
// mark when it is made, so that a file a test wrote through its copy's link shows (DemoCacheChanges).
inline std::string DemoCacheManifest(const std::filesystem::path& entry) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(entry, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    lines.push_back(it->path().lexically_relative(entry).string() + "\t" + std::to_string(st.st_size) + "\t" +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n");
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

inline void MarkDemoCacheEntryDone(const std::filesystem::path& entry, const std::filesystem::path& done) {
  std::ofstream(done, std::ios::binary | std::ios::trunc) << DemoCacheManifest(entry);
}

// Whether the entry of the mark `done` is made (an empty mark is an older build's, without the manifest: made again).
inline bool DemoCacheEntryDone(const std::filesystem::path& done) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(done, ec);
  return !ec && size > 0;
}

// Most of an installation is the same for every kind of one font folder: made once in the cache, under a lock of
// its own (the first to ask makes it while the others wait), for DemoOptions::sharedData. Empty when it could not
// be made.
inline std::string CachedSharedDemoData(const DemoCacheKey& key, const std::string& fontFolder, std::string& error) {
  namespace fs = std::filesystem;
  const std::string shared = "shared-" + std::to_string(std::hash<std::string>{}(fontFolder));
  const fs::path entry = key.root / (key.build + "-" + shared), done = key.root / (key.build + "-" + shared + ".done");
  const int lock = open((key.root / (key.program + "." + shared + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) {
    flock(lock, LOCK_EX);
    if (!DemoCacheEntryDone(done) && MakeSharedDemoCacheEntry(key, entry.string(), fontFolder, error))
      MarkDemoCacheEntryDone(entry, done);
    close(lock);
  }
  return DemoCacheEntryDone(done) ? entry.string() : std::string();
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
inline bool WithCachedDemoInstallation(const DemoCacheKey& key, const mkdemo::DemoOptions& options, std::string& error,
                                       const std::function<bool(const std::filesystem::path&)>& use) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string kind = std::to_string(options.holes) + (options.shortHoles ? "s" : "") +
                           (options.archives ? "a" : "l") + (options.commentary ? "c" : "") + "-" +
                           std::to_string(std::hash<std::string>{}(options.fontFolder + "|" + options.commentaryOnly));
  const fs::path& root = key.root;
  const fs::path entry = root / (key.build + "-" + kind);
  const fs::path done = root / (key.build + "-" + kind + ".done");
  // One lock a kind: tests running side by side wait for the first to make an entry, and kinds are made side by side.
  const int lock = open((root / (key.program + "." + kind + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  bool ok = true;
  if (!DemoCacheEntryDone(done)) {
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(key.program + "-", 0) == 0 && name.rfind(key.build + "-", 0) != 0) fs::remove_all(e.path(), ec);
    }
    fs::remove_all(entry, ec);
    mkdemo::DemoOptions made = options;
    made.sharedData = CachedSharedDemoData(key, options.fontFolder, error);
    error.clear();
    ok = MakeDemoCacheEntry(key, entry.string(), made, error);
    if (ok) MarkDemoCacheEntryDone(entry, done);
  }
  if (ok) ok = use(entry);
  close(lock);
  return ok;
}

inline bool WithCachedDemoInstallation(const mkdemo::DemoOptions& options, std::string& error,
                                       const std::function<bool(const std::filesystem::path&)>& use) {
  DemoCacheKey key;
  return DemoCacheOf(key) && WithCachedDemoInstallation(key, options, error, use);
}

// `to` as a copy of the file `from` that shares its blocks where the file system can (a copy on write), else
// written out.
inline void CopyDemoFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool cloned = out >= 0 && ioctl(out, FICLONE, in) == 0;
    if (out >= 0) close(out);
    close(in);
    if (cloned) return;
    if (out >= 0) std::filesystem::remove(to, ec);
  }
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

// A test's copy of a cached installation, file by file. Never a hard link: tests damage the files of their copies
// in place (the menus' archive, fonts, course files), which would damage the cache for every later test.
inline void CopyDemoInstallation(const std::filesystem::path& entry, const std::filesystem::path& folder,
                                 std::error_code& ec) {
  namespace fs = std::filesystem;
  fs::create_directories(folder, ec);
  fs::recursive_directory_iterator it(entry, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(entry), to = folder / relative;
    if (it->is_directory(ec)) {
      fs::create_directories(to, ec);
      continue;
    }
    CopyDemoFile(it->path(), to, ec);
  }
}

// The installations made for the tests, each removed when the process that made it ends: a test program's run (a
// suite, or one test) leaves none of them behind, and a child forked from it removes only its own.
struct DemoInstallationsMade {
  std::vector<std::pair<pid_t, std::filesystem::path>> folders;
  ~DemoInstallationsMade() {
    std::error_code ec;
    for (const auto& [maker, folder] : folders)
      if (maker == getpid()) std::filesystem::remove_all(folder, ec);
  }
};

inline void RemoveAtExit(const std::filesystem::path& folder) {
  static DemoInstallationsMade made;
  made.folders.emplace_back(getpid(), folder);
}

// As mkdemo::MakeDemoInstallation; from the cache when `folder` is new or empty, and then removed when the test
// program ends.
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
    RemoveAtExit(fs::absolute(folder, ec));
    error.clear();
    const bool copied = WithCachedDemoInstallation(options, error, [&](const fs::path& entry) {
      CopyDemoInstallation(entry, folder, ec);
      if (ec) error = "cannot copy the cached installation: " + ec.message();
      return !ec;
    });
    if (copied || !error.empty()) return withCardList(copied);
  }
  return withCardList(mkdemo::MakeDemoInstallation(folder, options, error));
}

// A demo installation of `holes` holes made in a new temporary folder named after `prefix`, its path in `folder`;
// false with the reason in `error` when it could not be made.
inline bool MakeDemoInstallationIn(const std::string& prefix, int holes, std::string& folder, std::string& error) {
  std::string pattern = TempFolderPattern(prefix);
  const char* made = mkdtemp(pattern.data());
  if (!made) {
    error = "cannot make a temporary folder";
    return false;
  }
  folder = made;
  mkdemo::DemoOptions options;
  options.holes = holes;
  return MakeDemoInstallationCached(folder, options, error);
}

inline std::string& DemoInstallationPath() {
  static std::string folder;
  return folder;
}

// Made once in a temporary folder for a test program: its path, or "!" and the reason when it could not be
// made. The suite removes it with RemoveDemoInstallation.
inline std::string& DemoInstallation(const char* prefix = "teebox_demo", int holes = 1, bool shortHoles = false) {
  std::string& folder = DemoInstallationPath();
  if (folder.empty()) {
    std::string pattern = TempFolderPattern(prefix);
    const char* made = mkdtemp(pattern.data());
    if (!made) return folder = "!cannot make a temporary folder";
    folder = made;
    mkdemo::DemoOptions options;
    options.holes = holes;
    options.shortHoles = shortHoles;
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
