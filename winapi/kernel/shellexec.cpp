// Starting programs by their Windows path, their process handles, and the system's texts for error codes.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "winapi/kernel/files_internal.h"
#include "winapi/kernel/internal.h"
#include "winapi/kernel/objects.h"
#include "winapi/testing.h"

// Handed to posix_spawn so that a started program inherits this process's environment.
extern char** environ;

namespace {

using winapi::kernel::SyncLock;
using winapi::kernel::Waitable;

// The state behind a process handle. It is held by shared_ptr, both by the handle table and by the
// thread waiting for the child, so closing the handle early doesn't pull it away from that thread.
class ProcessObject : public Waitable {
 public:
  // Takes no lock itself, so the caller must hold SyncLock. Nothing sets finished back, so the
  // object stays signalled for later waits.
  bool Ready(DWORD) const override { return finished; }
  // Guarded by SyncLock:
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

std::mutex g_hookLock;
winapi::testing::SpawnHook& Hook() {
  // Built on first use, so it doesn't depend on the order in which files initialise their globals.
  // Access it only with g_hookLock held.
  static winapi::testing::SpawnHook hook;
  return hook;
}
void ResetShell() {
  std::lock_guard<std::mutex> guard(g_hookLock);
  Hook() = nullptr;
}
void RegisterReset() {
  static const bool registered = (winapi::internal::OnReset(ResetShell), true);
  (void)registered;
}

// Called from the waiting thread when a child ends, or directly when a hook stood in for the
// start. Code and flag change under one lock, so a waiter that wakes finds the final exit code.
// SyncLock must not already be held by the caller.
void Finish(ProcessObject& process, DWORD exitCode) {
  std::lock_guard<std::mutex> guard(SyncLock());
  process.exitCode = exitCode;
  process.finished = true;
  winapi::kernel::Satisfy(process);
}

// The platform's programs split their command line so: white space separates arguments, double quotes group
// them, and backslashes are literal except before a quote (2n of them give n and a quote that groups, 2n+1
// give n and a literal quote).
std::vector<std::string> SplitParameters(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Trailing white space ends the split here instead of adding an empty argument.
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    // White space ends the argument only outside quotes; an unclosed quote therefore runs to the
    // end of the line.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        // With three backslashes before a quote, n is 3: one backslash and a literal quote are
        // added. With two, one backslash is added and the quote is left at i, so the next turn
        // treats it as a grouping quote.
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          // No quote follows, so a path such as C:\dir\x keeps its backslashes as they are.
          arg.append(n, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is one quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Pushed even when empty, so "" on the command line passes an empty argument.
    args.push_back(arg);
  }
  return args;
}

// A leading separator or a colon in second place is enough, so \tools\a.exe is not joined to the
// directory although it names no drive.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() >= 2 && path[1] == ':');
}

// Finds the program's host file: the name as given, or without its ".exe" (programs here have none).
DWORD FindProgram(const std::string& windowsPath, winapi::files::Resolved* found) {
  DWORD error = winapi::files::Resolve(windowsPath.c_str(), found);
  if (error) return error;
  // The given name wins; only if it is missing is C:\T\A.EXE tried as C:\T\A. The length test
  // keeps a bare ".exe" from being cut to an empty path.
  if (!found->exists && windowsPath.size() > 4 && strcasecmp(windowsPath.c_str() + windowsPath.size() - 4, ".exe") == 0) {
    winapi::files::Resolved bare;
    if (winapi::files::Resolve(windowsPath.substr(0, windowsPath.size() - 4).c_str(), &bare) == 0 && bare.exists)
      *found = bare;
  }
  if (!found->exists) return ERROR_FILE_NOT_FOUND;
  // A folder, or a file without execute permission, was found but can't be started, so it gets a
  // different error from a missing one.
  if (found->isDir || access(found->host.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

bool RunningProgramFile(const std::string& windowsPath, winapi::files::Resolved* found) {
  char module[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  // A result that fills the buffer may be cut short, so it counts as no match.
  if (n == 0 || n >= sizeof module || strcasecmp(module, windowsPath.c_str()) != 0) return false;
  char self[4096];
  // readlink doesn't terminate what it writes, so the length it returns is used to build the
  // string.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  found->host.assign(self, static_cast<size_t>(length));
  found->windows = module;
  found->exists = true;
  found->isDir = false;
  return true;
}

// Maps an error to the small codes this API puts in hInstApp. Errors without a case,
// ERROR_BAD_EXE_FORMAT among them, become SE_ERR_NOASSOC; the exact error is still in the
// last-error value set by Fail.
ULONG_PTR ShellCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

// The common failure exit of ShellExecuteExA. The null check is needed because a null info is
// itself reported through here.
BOOL Fail(LPSHELLEXECUTEINFOA info, DWORD error) {
  if (info) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(ShellCode(error));
    info->hProcess = nullptr;
  }
  SetLastError(error);
  return FALSE;
}

// Starts the program and returns 0, or a Windows error code if it could not be started. It doesn't
// wait: a detached thread does, and calls Finish later.
DWORD Spawn(const winapi::testing::SpawnRequest& request, const std::shared_ptr<ProcessObject>& process) {
  std::vector<char*> argv;
  // argv only borrows the strings in request, which must stay unchanged until posix_spawn returns.
  // By convention the first entry is the program itself, and the list ends with a null.
  argv.push_back(const_cast<char*>(request.hostPath.c_str()));
  for (const std::string& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The directory changes in the child only; changing it here would affect every thread of this
  // process. An empty one leaves the child in the current directory.
  if (!request.hostDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.hostDirectory.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, request.hostPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, so rc is what gets translated.
  if (rc != 0) return winapi::files::ErrnoToError(rc, ERROR_BAD_EXE_FORMAT);
  // The handle is signalled when the program ends, whoever holds it.
  std::thread([pid, process] {
    int status = 0;
    // A signal can interrupt the wait, so it is repeated. Collecting the status also keeps the
    // ended child from remaining as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137, as shells report it.
    DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                   : WIFSIGNALED(status) ? 128u + static_cast<DWORD>(WTERMSIG(status)) : 1u;
    Finish(*process, code);
  }).detach();
  return 0;
}

struct ErrorText {
  DWORD code;
  const char* text;
};
// Searched from the top by FormatMessageA, which adds the line end itself, so the texts carry
// none.
const ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed."},
    {ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, "The file could not be found."},
    {ERROR_PATH_NOT_FOUND, "The folder could not be found."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {ERROR_ACCESS_DENIED, "Access was refused."},
    {ERROR_INVALID_HANDLE, "The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory for this."},
    {ERROR_OUTOFMEMORY, "There is not enough memory for this."},
    {ERROR_NOT_READY, "The drive is not ready."},
    {ERROR_WRITE_FAULT, "The drive could not be written."},
    {ERROR_READ_FAULT, "The drive could not be read."},
    {ERROR_SHARING_VIOLATION, "Another program is using the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists already."},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {ERROR_DISK_FULL, "The disk is full."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small."},
    {ERROR_MOD_NOT_FOUND, "The module could not be found."},
    {ERROR_ALREADY_EXISTS, "The object exists already."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a program that can be run."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_BADKEY, "The registry key is not valid."},
    {ERROR_CANTWRITE, "The registry could not be written."},
    {ERROR_KEY_DELETED, "The registry key has been deleted."},
    {ERROR_NO_ASSOCIATION, "No program is associated with this file."},
    {ERROR_CANCELLED, "The operation was cancelled."},
    {ERROR_TIMEOUT, "The operation timed out."},
};

}  // namespace

namespace winapi::testing {
void SetSpawnHook(SpawnHook hook) {
  // Registered here as well as in ShellExecuteExA, so a hook set before any program is started is
  // also cleared on reset.
  RegisterReset();
  std::lock_guard<std::mutex> guard(g_hookLock);
  Hook() = std::move(hook);
}
}  // namespace winapi::testing

// Checks the request, finds the host file, then lets the test hook or Spawn start it. Success
// means the program was started, not that it has finished; the caller learns the latter through
// the process handle, if it asked for one.
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
  RegisterReset();
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA) || !info->lpFile || !*info->lpFile)
    return Fail(info, ERROR_INVALID_PARAMETER);
  // A null or empty verb means the default and is treated as "open"; other verbs are refused.
  if (info->lpVerb && *info->lpVerb && strcasecmp(info->lpVerb, "open") != 0) return Fail(info, ERROR_NO_ASSOCIATION);
  if (winapi::internal::FailNow("ShellExecuteExA")) return Fail(info, GetLastError());

  winapi::testing::SpawnRequest request;
  std::string directory;
  if (info->lpDirectory && *info->lpDirectory) {
    directory = info->lpDirectory;
  } else {
    char current[MAX_PATH] = {};
    if (GetCurrentDirectoryA(sizeof current, current)) directory = current;
  }
  std::string file = info->lpFile;
  if (!IsAbsolute(file) && !directory.empty())
    file = directory + (directory.back() == '\\' || directory.back() == '/' ? "" : "\\") + file;

  winapi::files::Resolved program;
  if (DWORD error = FindProgram(file, &program)) {
    // The running program's own file (its module name is a Windows path that need not lie on a drive) starts
    // this program's host file again.
    if (!RunningProgramFile(file, &program)) return Fail(info, error);
  }
  request.windowsPath = program.windows;
  request.hostPath = program.host;
  request.parameters = info->lpParameters ? info->lpParameters : "";
  request.arguments = SplitParameters(request.parameters);
  winapi::files::Resolved folder;
  // A directory that doesn't resolve is not an error: hostDirectory stays empty and the program
  // starts in this process's current directory.
  if (!directory.empty() && winapi::files::Resolve(directory.c_str(), &folder) == 0 && folder.isDir)
    request.hostDirectory = folder.host;

  auto process = std::make_shared<ProcessObject>();
  winapi::testing::SpawnHook hook;
  {
    // The hook is copied under the lock but called after it is released. Otherwise a hook that
    // calls SetSpawnHook would block on a mutex its own thread holds.
    std::lock_guard<std::mutex> guard(g_hookLock);
    hook = Hook();
  }
  if (hook) {
    // With a hook no process is created. The object is finished at once, so a handle to it is
    // already signalled and carries the hook's exit code.
    winapi::testing::SpawnResult result = hook(request);
    if (!result.started) return Fail(info, result.error ? result.error : ERROR_ACCESS_DENIED);
    Finish(*process, result.exitCode);
  } else if (DWORD error = Spawn(request, process)) {
    return Fail(info, error);
  }

  info->hProcess = nullptr;
  // Only with this flag does the caller get a handle, which it must then close.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = winapi::kernel::AddHandle(process);
    if (!info->hProcess) return Fail(info, ERROR_NOT_ENOUGH_MEMORY);  // the program runs on regardless
  }
  // By the platform's convention hInstApp reports success with a value above 32, so this must not
  // drop into the range of the error codes.
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(42));
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Compared first because the pseudo handle is a constant, not a ProcessObject handle from
  // AddHandle. The process asking is by definition still running.
  if (handle == GetCurrentProcess()) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto process = winapi::kernel::Find<ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The waiting thread may be in Finish at this moment, so the code is read under the same lock.
  std::lock_guard<std::mutex> guard(SyncLock());
  *exitCode = process->exitCode;
  return TRUE;
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  // Only system texts into the caller's own buffer are supported. With the allocate flag, buffer
  // would be the address of a pointer, so copying text to it would be wrong.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING)) ||
      !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const ErrorText& e : kErrorTexts) {
    if (e.code != messageId) continue;
    std::string text = std::string(e.text) + "\r\n";
    // size must also cover the terminator: "Access was refused." is 19 characters, 21 with the
    // line end, so it needs a size of 22 and returns 21. Nothing is written when it doesn't fit.
    if (text.size() + 1 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
  }
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
