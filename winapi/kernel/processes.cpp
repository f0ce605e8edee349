// The platform version and the lists of running processes, over /proc.
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "winapi/include/winapi_modules.h"
#include "winapi/include/winapi_processes.h"
#include "winapi/kernel/objects.h"

namespace {

struct ProcessInfo {
  DWORD id = 0;
  // Stays 0 when details were not asked for, or when the text after the name doesn't parse.
  DWORD parent = 0;
  std::string name;
};

// The processes running now, in the order /proc lists them; with their parents and names when `details`.
std::vector<ProcessInfo> RunningProcesses(bool details) {
  std::vector<ProcessInfo> found;
  // The deleter closes the directory on each way out; unique_ptr doesn't call it for a null
  // pointer, so a failed opendir just gives an empty list.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
  if (!dir) return found;
  while (const dirent* e = readdir(dir.get())) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(e->d_name, &end, 10);
    // /proc also holds entries such as "self" and "meminfo". strtoul stops at their first
    // non-digit, so *end isn't the terminator and they are skipped, as are ids that don't fit a
    // DWORD.
    if (*end != '\0' || id == 0 || id > 0xFFFFFFFFul) continue;
    ProcessInfo info;
    info.id = static_cast<DWORD>(id);
    if (details) {
      // "pid (name) state ppid ...": the name may hold spaces and brackets, so it ends at the last ')'.
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      const std::string line((std::istreambuf_iterator<char>(stat)), {});
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close < open) continue;  // gone meanwhile
      // For "42 (a) b) S 7", open is 3 and close is 8, so the name is the 4 characters "a) b" and
      // rest starts at " S 7", which gives parent 7.
      info.name = line.substr(open + 1, close - open - 1);
      const char* rest = line.c_str() + close + 1;
      char state = 0;
      unsigned long parent = 0;
      if (std::sscanf(rest, " %c %lu", &state, &parent) == 2) info.parent = static_cast<DWORD>(parent);
    }
    found.push_back(std::move(info));
  }
  return found;
}

BOOL EnumProcesses(DWORD* ids, DWORD bytes, DWORD* bytesReturned) {
  // A null ids is accepted only with bytes 0; the call then succeeds and reports 0 bytes.
  if (!bytesReturned || (!ids && bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<ProcessInfo> list = RunningProcesses(false);
  // As many as fit; a full buffer tells the caller to try a larger one.
  const size_t room = bytes / sizeof(DWORD), n = list.size() < room ? list.size() : room;
  // A partial DWORD at the end of the buffer is left alone: with bytes 10 and five processes, room
  // is 2, two ids are written and 8 is returned.
  for (size_t i = 0; i < n; ++i) ids[i] = list[i].id;
  *bytesReturned = static_cast<DWORD>(n * sizeof(DWORD));
  return TRUE;
}

// A process list taken once, plus the position of the walk through it. Processes that start or end
// later don't change it, and everyone using the same handle moves the same position.
class Snapshot : public winapi::kernel::KernelObject {
 public:
  std::vector<ProcessInfo> list;
  size_t next = 0;
};

// The second parameter, a process id, is ignored: the list covers all processes found.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->list = RunningProcesses(true);
  HANDLE h = winapi::kernel::AddHandle(snapshot);
  // This function reports failure as INVALID_HANDLE_VALUE, not null, so a null from AddHandle has
  // to be translated.
  return h ? h : INVALID_HANDLE_VALUE;
}

// Does the work of both Process32First and Process32Next: first rewinds the snapshot, otherwise
// the walk goes on from where the last call left it.
BOOL NextEntry(HANDLE handle, LPPROCESSENTRY32 entry, bool first) {
  const auto snapshot = winapi::kernel::Find<Snapshot>(handle);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The caller must fill in dwSize before the call; it shows that the whole structure may be
  // written.
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (first) snapshot->next = 0;
  // The position isn't moved here, so further Next calls keep failing with this error until a
  // First call rewinds. Callers use the code to tell the end of the list from a fault.
  if (snapshot->next >= snapshot->list.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  const ProcessInfo& p = snapshot->list[snapshot->next++];
  entry->cntUsage = 0;
  entry->th32ProcessID = p.id;
  entry->th32ParentProcessID = p.parent;
  // A fixed value; threads are not counted.
  entry->cntThreads = 1;
  // A name longer than the field is cut, and the result is still terminated.
  std::snprintf(entry->szExeFile, sizeof entry->szExeFile, "%s", p.name.c_str());
  return TRUE;
}
BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return NextEntry(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return NextEntry(snapshot, entry, false); }

// The program calls them through these types: a definition that differs is undefined behaviour there.
static_assert(std::is_same_v<decltype(&EnumProcesses), PFN_EnumProcesses>);
static_assert(std::is_same_v<decltype(&CreateToolhelp32Snapshot), PFN_CreateToolhelp32Snapshot>);
static_assert(std::is_same_v<decltype(&Process32First), PFN_Process32First>);
static_assert(std::is_same_v<decltype(&Process32Next), PFN_Process32Next>);

// Goes through void* because lookups return one untyped pointer for functions of differing
// signatures. The caller must cast back to the exact PFN type before calling, which is what the
// assertions above protect.
template <class F>
FARPROC AsProc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

FARPROC PsapiLookup(const char* name) {
  if (std::strcmp(name, "EnumProcesses") == 0) return AsProc(&EnumProcesses);
  return nullptr;
}

// Only the Windows 95 platform's kernel offers the tool-help functions.
bool Windows95() {
  // Read at each call. Unset, or any value but "95", selects the NT behaviour.
  const char* platform = std::getenv("WINAPI_PLATFORM");
  return platform && std::strcmp(platform, "95") == 0;
}

FARPROC KernelLookup(const char* name) {
  // On NT this answers null even for the names below, so a program probing for them finds them
  // absent.
  if (!Windows95()) return nullptr;
  if (std::strcmp(name, "CreateToolhelp32Snapshot") == 0) return AsProc(&CreateToolhelp32Snapshot);
  if (std::strcmp(name, "Process32First") == 0) return AsProc(&Process32First);
  if (std::strcmp(name, "Process32Next") == 0) return AsProc(&Process32Next);
  return nullptr;
}

// PSAPI came with the NT platform only.
FARPROC PsapiOnNt(const char* name) { return Windows95() ? nullptr : PsapiLookup(name); }

// The lambda runs while the program's globals are initialised, so both modules are registered
// without anyone calling in. The platform is not fixed here; the lookup functions check it each
// time they are asked for a name.
[[maybe_unused]] const bool g_registered = [] {
  winapi::internal::RegisterBuiltinModule("PSAPI.DLL", &PsapiOnNt);
  winapi::internal::RegisterBuiltinModule("KERNEL32.DLL", &KernelLookup);
  return true;
}();

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The size must match exactly, so a longer variant of the structure is refused too.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Uses the same switch as the module lookups, so the version reported agrees with the functions
  // a program can find: 4.0.950 comes with tool-help, 4.0.1381 with PSAPI.
  if (Windows95()) {
    info->dwMajorVersion = 4, info->dwMinorVersion = 0, info->dwBuildNumber = 950;
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  } else {
    info->dwMajorVersion = 4, info->dwMinorVersion = 0, info->dwBuildNumber = 1381;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  }
  info->szCSDVersion[0] = '\0';
  return TRUE;
}
