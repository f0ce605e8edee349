// The platform version and the two process lists, as a program finds them by name at run time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "winapi_modules.h"
#include "winapi_processes.h"
#include "windows.h"

namespace {

// Looks up the process-list calls by module and name, as a program does at run time, and checks
// what they report. The variable WINAPI_PLATFORM decides which can be found: with "95" the
// toolhelp calls are there and EnumProcesses is not, and unset it is the other way round. A test
// must therefore set the variable before it calls Proc, and TearDown unsets it so that the next
// test starts from the default.
class Processes : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("WINAPI_PLATFORM"); }
  // Gives null when the module or the name isn't found, so callers must test the result before
  // calling it. F must match the real signature, as the cast can't check it.
  template <class F>
  static F Proc(const char* module, const char* name) {
    HMODULE m = LoadLibraryA(module);
    return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
  }
};

TEST_F(Processes, TheVersionNamesThePlatformAndRefusesAWrongSize) {
  OSVERSIONINFOA v{};
  // v is zeroed, so its size field is 0 and the call refuses to fill it.
  EXPECT_FALSE(GetVersionExA(&v));
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  setenv("WINAPI_PLATFORM", "95", 1);
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  // Each platform offers only its own interface.
  EXPECT_EQ(Proc<PFN_EnumProcesses>("PSAPI.DLL", "EnumProcesses"), nullptr);
  EXPECT_NE(Proc<PFN_CreateToolhelp32Snapshot>("Kernel32.DLL", "CreateToolhelp32Snapshot"), nullptr);
  unsetenv("WINAPI_PLATFORM");
  EXPECT_NE(Proc<PFN_EnumProcesses>("psapi", "EnumProcesses"), nullptr);
  EXPECT_EQ(Proc<PFN_CreateToolhelp32Snapshot>("Kernel32.DLL", "CreateToolhelp32Snapshot"), nullptr);
}

TEST_F(Processes, EnumProcessesFillsWhatFitsAndTheFullListHoldsThisProcess) {
  const auto enumProcesses = Proc<PFN_EnumProcesses>("PSAPI.DLL", "EnumProcesses");
  ASSERT_NE(enumProcesses, nullptr);
  std::vector<DWORD> ids(2, 0xDEADBEEF);
  DWORD returned = 99;
  // Five bytes hold one whole 4-byte id and a useless fifth byte, so 4 is returned and the second
  // slot must keep its marker value.
  ASSERT_TRUE(enumProcesses(ids.data(), 5, &returned));  // room for one id only
  EXPECT_EQ(returned, sizeof(DWORD));
  EXPECT_EQ(ids[1], 0xDEADBEEFu);
  ids.assign(1 << 16, 0);
  ASSERT_TRUE(enumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &returned));
  // A result strictly below the buffer's 262144 bytes shows that the list was not cut off, so this
  // process must be in it.
  ASSERT_LT(returned, ids.size() * sizeof(DWORD));
  const auto end = ids.begin() + returned / sizeof(DWORD);
  EXPECT_NE(std::find(ids.begin(), end, GetCurrentProcessId()), end);
  EXPECT_FALSE(enumProcesses(nullptr, 8, &returned));
}

TEST_F(Processes, TheSnapshotWalksEveryProcessOnceWithItsParent) {
  setenv("WINAPI_PLATFORM", "95", 1);
  const auto snap = Proc<PFN_CreateToolhelp32Snapshot>("Kernel32.DLL", "CreateToolhelp32Snapshot");
  const auto first = Proc<PFN_Process32First>("Kernel32.DLL", "Process32First");
  const auto next = Proc<PFN_Process32Next>("Kernel32.DLL", "Process32Next");
  ASSERT_TRUE(snap && first && next);
  EXPECT_EQ(snap(0, 0), INVALID_HANDLE_VALUE);
  const HANDLE list = snap(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(list, INVALID_HANDLE_VALUE);
  PROCESSENTRY32 e{};
  EXPECT_FALSE(first(list, &e)) << "the size field is unset";
  e.dwSize = sizeof e;
  std::vector<DWORD> seen;
  DWORD parent = 0;
  for (BOOL more = first(list, &e); more; more = next(list, &e)) {
    seen.push_back(e.th32ProcessID);
    if (e.th32ProcessID == GetCurrentProcessId()) parent = e.th32ParentProcessID;
  }
  // A walk that ends and a walk that fails both return FALSE; the error code tells them apart.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(parent, static_cast<DWORD>(getppid()));
  std::vector<DWORD> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts equal ids side by side, so finding no equal neighbours means no process was
  // listed twice.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  // First starts the walk again.
  ASSERT_TRUE(first(list, &e));
  EXPECT_EQ(e.th32ProcessID, seen.front());
  EXPECT_TRUE(CloseHandle(list));
  // The snapshot is gone with its handle, so the walk can't start again.
  EXPECT_FALSE(first(list, &e));
}

}  // namespace
