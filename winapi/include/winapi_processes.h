// The platform's version and process lists: GetVersionExA, and the two ways of listing running processes that
// the program looks up by name at run time ("PSAPI.DLL" on the NT platform, "Kernel32.DLL" on Windows 95).
#pragma once

#include "windows.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

// The NT platform unless WINAPI_PLATFORM=95 asks for the Windows 95 one. False when the size field is wrong.
BOOL GetVersionExA(LPOSVERSIONINFOA info);

#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif

#define TH32CS_SNAPPROCESS 0x00000002

struct PROCESSENTRY32 {
  DWORD dwSize;  // set by the caller to sizeof(PROCESSENTRY32)
  DWORD cntUsage;
  DWORD th32ProcessID;
  DWORD th32ParentProcessID;
  DWORD cntThreads;
  CHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32 = PROCESSENTRY32*;

// The forms the program calls them through after GetProcAddress.
using PFN_EnumProcesses = BOOL (*)(DWORD* ids, DWORD bytes, DWORD* bytesReturned);
using PFN_CreateToolhelp32Snapshot = HANDLE (*)(DWORD flags, DWORD processId);
using PFN_Process32First = BOOL (*)(HANDLE snapshot, LPPROCESSENTRY32 entry);
using PFN_Process32Next = BOOL (*)(HANDLE snapshot, LPPROCESSENTRY32 entry);
