// The desktop's top-level windows of other processes: each process writes a small record for each of its own
// top-level windows into a folder of the user's, so that FindWindowA finds another program's window as the
// platform's does. The folder is chosen by the desktop (the display the windows show on) and by the folder drive C
// is mapped onto, so that programs of separate installations (tests side by side) never see each other. A record
// whose process has ended (killed, crashed) is ignored and removed by whoever comes across it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "winapi/host/host.h"
#include "winapi/kernel/files_internal.h"
#include "winapi/user/user_internal.h"

namespace winapi::user {
namespace {

constexpr char kMagic[] = "winapi-window 1";
constexpr size_t kRecordLimit = 2048;
constexpr size_t kClassLimit = 256;
constexpr size_t kTitleLimit = 1024;
// Handles that stand for other processes' windows: far above any handle this process gives its own windows.
constexpr uintptr_t kFirstOtherHandle = 0x40000000;

struct Record {
  long pid = 0;
  unsigned long long started = 0;
  uintptr_t handle = 0;
  std::string className;
  std::string title;
};

struct Published {
  pid_t pid = 0;  // the process that wrote it (a forked child inherits the table, not the records)
  std::string path;
};

struct Other {
  long pid = 0;
  unsigned long long started = 0;
  uintptr_t handle = 0;
  std::string path;
};

struct Registry {
  std::mutex lock;
  std::map<uintptr_t, Published> mine;
  std::map<uintptr_t, Other> others;  // by the handle this process gave it
  uintptr_t nextOther = kFirstOtherHandle;
};

Registry& R() {
  static Registry& registry = *new Registry;  // never destroyed: exit routines may still destroy windows
  return registry;
}

// When the process started (clock ticks after boot), or 0 when it is not running; a zombie has ended.
unsigned long long ProcessStarted(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  // "pid (name) state ..." with the start time the 22nd field; the name may hold spaces and brackets.
  const char* rest = std::strrchr(text, ')');
  if (!rest) return 0;
  char state = 0;
  if (std::sscanf(rest + 1, " %c", &state) != 1 || state == 'Z' || state == 'X') return 0;
  const char* field = rest + 1;
  for (int skip = 0; skip < 19 && field; ++skip) field = std::strchr(field + 1, ' ');
  return field ? std::strtoull(field + 1, nullptr, 10) : 0;
}

unsigned long long OwnStart() {
  static pid_t pid = 0;
  static unsigned long long started = 0;
  if (pid != getpid()) {
    pid = getpid();
    started = ProcessStarted(pid);
  }
  return started;
}

// A folder of this user's alone (made when `make`); false when it is missing or others may write into it.
bool PrivateFolder(const std::string& path, bool make) {
  if (make && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char ch : text) hash = (hash ^ ch) * 0x100000001b3ull;
  return hash;
}

// The folder of the folders of records; empty when there is none (nor could be made).
std::string BaseFolder(bool make) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  if (runtime && runtime[0] == '/') {
    base = std::string(runtime) + "/winapi-desktop";
  } else {
    base = "/tmp/winapi-" + std::to_string(getuid());
    if (!PrivateFolder(base, make)) return {};
    base += "/desktop";
  }
  return PrivateFolder(base, make) ? base : std::string();
}

// The folder of this desktop's records for this installation; empty when there is none (nor could be made).
std::string ScopeFolder(bool make) {
  const std::string base = BaseFolder(make);
  if (base.empty()) return {};
  std::string drive = winapi::files::DriveFolder('C');
  if (char* real = realpath(drive.c_str(), nullptr)) {
    drive = real;
    free(real);
  }
  char name[24];
  std::snprintf(name, sizeof name, "%016llx",
                static_cast<unsigned long long>(Fnv1a(host::DesktopName() + '\n' + drive)));
  const std::string folder = base + "/" + name;
  return PrivateFolder(folder, make) ? folder : std::string();
}

std::string RecordName(long pid, uintptr_t handle) {
  char name[64];
  std::snprintf(name, sizeof name, "%ld-%llx", pid, static_cast<unsigned long long>(handle));
  return name;
}

bool ReadRecord(const std::string& path, Record* record) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string text(kRecordLimit + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > kRecordLimit) return false;
  text.resize(got);
  const size_t magicEnd = text.find('\n');
  if (magicEnd == std::string::npos || text.compare(0, magicEnd, kMagic) != 0) return false;
  const size_t headEnd = text.find('\n', magicEnd + 1);
  if (headEnd == std::string::npos) return false;
  const std::string head = text.substr(magicEnd + 1, headEnd - magicEnd - 1);
  unsigned long long handle = 0;
  size_t classLength = 0, titleLength = 0;
  if (std::sscanf(head.c_str(), "%ld %llu %llx %zu %zu", &record->pid, &record->started, &handle, &classLength,
                  &titleLength) != 5)
    return false;
  // The lengths are the writer's word only: they must fit the limits and add up to what the file holds.
  if (classLength > kClassLimit || titleLength > kTitleLimit || got - headEnd - 1 != classLength + titleLength)
    return false;
  record->handle = static_cast<uintptr_t>(handle);
  record->className = text.substr(headEnd + 1, classLength);
  record->title = text.substr(headEnd + 1 + classLength, titleLength);
  return record->pid > 0;
}

bool WriteRecord(const std::string& folder, const std::string& name, const Record& record) {
  char head[128];
  std::snprintf(head, sizeof head, "%s\n%ld %llu %llx %zu %zu\n", kMagic, record.pid, record.started,
                static_cast<unsigned long long>(record.handle), record.className.size(), record.title.size());
  const std::string text = head + record.className + record.title;
  // Written aside and renamed into place: a reader sees the old record or the new one, never half of one.
  const std::string temporary = folder + "/." + name + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temporary.c_str(), (folder + "/" + name).c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The record still describes a running process's window (else it is removed).
bool Live(const std::string& path, const Record& record) {
  if (record.started != 0 && ProcessStarted(record.pid) == record.started) return true;
  unlink(path.c_str());
  return false;
}

// Records of processes that ended without a word are removed wherever they are, and folders of installations that
// have no windows left (a test's run folder that is gone) go once they have been left alone for a while.
void SweepFolders() {
  const std::string base = BaseFolder(false);
  DIR* dir = base.empty() ? nullptr : opendir(base.c_str());
  if (!dir) return;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string folder = base + "/" + e->d_name;
    DIR* inner = opendir(folder.c_str());
    if (!inner) continue;
    while (const dirent* f = readdir(inner)) {
      if (f->d_name[0] == '.') continue;
      Record record;
      const std::string path = folder + "/" + f->d_name;
      if (ReadRecord(path, &record)) Live(path, record);
    }
    closedir(inner);
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0 && time(nullptr) - st.st_mtime > 60) rmdir(folder.c_str());
  }
  closedir(dir);
}

}  // namespace

void PublishWindow(HWND window, const std::string& className, const std::string& title, bool created) {
  Registry& r = R();
  std::lock_guard lock(r.lock);
  const uintptr_t key = reinterpret_cast<uintptr_t>(window);
  auto it = r.mine.find(key);
  if (it != r.mine.end() && it->second.pid != getpid()) {
    r.mine.erase(it);  // the parent's window, copied into this child by fork: not this process's to describe
    return;
  }
  // A retitle that comes after the window was withdrawn writes nothing.
  if (!created && it == r.mine.end()) return;
  static pid_t swept = 0;
  if (swept != getpid()) {
    swept = getpid();
    SweepFolders();
  }
  const std::string folder = ScopeFolder(true);
  if (folder.empty()) return;
  Record record;
  record.pid = getpid();
  record.started = OwnStart();
  record.handle = key;
  record.className = className.substr(0, kClassLimit);
  record.title = title.substr(0, kTitleLimit);
  const std::string name = RecordName(record.pid, key);
  const std::string path = folder + "/" + name;
  // Drive C may have been mapped elsewhere since: the old record goes.
  if (it != r.mine.end() && it->second.path != path) unlink(it->second.path.c_str());
  // Another process's sweep may just have taken the folder away: it is made again.
  if (WriteRecord(folder, name, record) || (!ScopeFolder(true).empty() && WriteRecord(folder, name, record)))
    r.mine[key] = Published{getpid(), path};
  else
    r.mine.erase(key);
}

void WithdrawWindow(HWND window) {
  Registry& r = R();
  std::lock_guard lock(r.lock);
  auto it = r.mine.find(reinterpret_cast<uintptr_t>(window));
  if (it == r.mine.end()) return;
  if (it->second.pid == getpid()) unlink(it->second.path.c_str());
  r.mine.erase(it);
}

HWND FindOtherProcessWindow(const char* className, const char* title) {
  const std::string folder = ScopeFolder(false);
  if (folder.empty()) return nullptr;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return nullptr;
  std::vector<std::pair<Record, std::string>> found;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '-' || pid == getpid()) continue;
    const std::string path = folder + "/" + e->d_name;
    Record record;
    if (!ReadRecord(path, &record) || record.pid != pid || !Live(path, record)) continue;
    if (className && strcasecmp(record.className.c_str(), className) != 0) continue;
    if (title && strcasecmp(record.title.c_str(), title) != 0) continue;
    found.emplace_back(std::move(record), path);
  }
  closedir(dir);
  if (found.empty()) return nullptr;
  // The oldest window of the oldest program, whatever order the folder lists them in.
  const auto& [record, path] = *std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.started != b.first.started ? a.first.started < b.first.started
                                              : a.first.pid != b.first.pid ? a.first.pid < b.first.pid
                                                                           : a.first.handle < b.first.handle;
  });
  Registry& r = R();
  std::lock_guard lock(r.lock);
  for (const auto& [handle, other] : r.others)
    if (other.pid == record.pid && other.started == record.started && other.handle == record.handle)
      return reinterpret_cast<HWND>(handle);
  const uintptr_t handle = r.nextOther;
  r.nextOther += 4;
  r.others[handle] = Other{record.pid, record.started, record.handle, path};
  return reinterpret_cast<HWND>(handle);
}

bool OtherProcessWindow(HWND window, std::string* className, std::string* title) {
  Other other;
  {
    Registry& r = R();
    std::lock_guard lock(r.lock);
    auto it = r.others.find(reinterpret_cast<uintptr_t>(window));
    if (it == r.others.end()) return false;
    other = it->second;
  }
  Record record;
  if (!ReadRecord(other.path, &record) || record.pid != other.pid || record.started != other.started ||
      record.handle != other.handle || !Live(other.path, record))
    return false;
  if (className) *className = record.className;
  if (title) *title = record.title;
  return true;
}

}  // namespace winapi::user
