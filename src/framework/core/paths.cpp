// Path records, drives and the framework's file helpers.
#include "framework/core/paths.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/errors.h"

namespace {

// A null name counts as an empty one, so callers may pass null for "no name". "GOLFERS|ANNA.amt"
// becomes "GOLFERS\ANNA.amt".
std::string Converted(const char* name) {
  std::string s = name == nullptr ? "" : name;
  for (char& ch : s)
    if (ch == '|') ch = '\\';
  return s;
}

// The text must fit together with its terminator: a 260-byte field takes at most 259 characters. A
// longer text is refused rather than cut, and the destination keeps its old content.
bool Store(char* destination, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  memcpy(destination, text.c_str(), text.size() + 1);
  return true;
}

// Reads a drive's volume label with critical-error boxes suppressed; false when it cannot be read.
bool VolumeLabel(char letter, char* label) {
  char root[4] = {letter, ':', '\\', 0};
  // Without this an empty drive could bring up a system box in the middle of a drive search. The
  // mode belongs to the whole process, so the old one is put back straight after the query.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  char buffer[MAX_PATH] = {};
  BOOL ok = GetVolumeInformationA(root, buffer, sizeof buffer, nullptr, nullptr, nullptr, nullptr, 0);
  SetErrorMode(old);
  if (!ok) return false;
  // The label is cut to 11 characters and its terminator. The buffer started out zeroed, so the 12
  // bytes copied are all defined; on failure the caller's label is not touched.
  buffer[11] = 0;
  memcpy(label, buffer, 12);
  return true;
}

bool SameLabel(const char* a, const char* b) { return strncmp(a, b, 11) == 0; }

// Shared by the three searches. The drive is looked up first, which may change the drive letter in
// the caller's record. A callback that ends the search early still gives ERR_NONE.
int Enumerate(PathRecord* record, const char* pattern, bool directories, PathCallback callback, void* context) {
  if (!FindGameCdDrive(record, nullptr)) return ERR_VOLUMENOTFOUND;
  char path[MAX_PATH];
  if (!PathJoin(record, pattern, path, sizeof path)) return ERR_FILENOTFOUND;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find == INVALID_HANDLE_VALUE) return ERR_NONE;  // an empty folder is no error
  do {
    bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Names that begin with a dot are skipped, which covers the "." and ".." entries. In this loop
    // continue still runs FindNextFileA, so the search moves on.
    if (isDirectory != directories || data.cFileName[0] == '.') continue;
    if (callback != nullptr && callback(data.cFileName, context) == 0) break;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return ERR_NONE;
}

// The handle is null after every failure. On success the caller owns it and closes it with
// FileClose. Both share flags are given, so the file can be open through several handles at once.
int OpenWith(PathRecord* record, const char* name, DWORD access, DWORD disposition, HANDLE* out) {
  *out = nullptr;
  if (!FindGameCdDrive(record, nullptr)) return ERR_VOLUMENOTFOUND;
  char path[MAX_PATH];
  if (!PathJoin(record, name, path, sizeof path)) return ERR_FILENOTFOUND;
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Win32ErrorToCode(GetLastError());
  *out = h;
  return ERR_NONE;
}

}  // namespace

int StringCopyOut(const char* source, char* destination) {
  strcpy(destination, source);
  return 0;
}

int StringCopyIn(char* destination, const char* source) {
  strcpy(destination, source);
  return 0;
}

// The stored directory gets its leading backslash here: "GAME|SAVE" is stored as "\GAME\SAVE", and
// a null or empty name gives the root, "\".
int PathSetDirectory(PathRecord* record, const char* name) {
  std::string n = Converted(name);
  std::string dir = !n.empty() && n[0] == '\\' ? n : "\\" + n;
  return Store(record->directory, sizeof record->directory, dir) ? 0 : 1;
}

// A separator goes in unless the directory already ends in one or the name starts with "|".
// "\GAME" and "SAVE" give "\GAME\SAVE"; "\" and "SAVE" give "\SAVE".
int PathAppend(PathRecord* record, const char* name) {
  std::string n = Converted(name);
  std::string dir = record->directory;
  bool separate = !(!dir.empty() && dir.back() == '\\') && !(name != nullptr && name[0] == '|');
  dir += (separate ? "\\" : "") + n;
  return Store(record->directory, sizeof record->directory, dir) ? 0 : 1;
}

// Drive "d:", directory "\GAME" and name "ANNA.amt" give "d:\GAME\ANNA.amt". One leading backslash
// of the name is dropped so that it is not doubled; an empty name adds nothing, not even a
// separator. When the result does not fit, `out` is left as it was.
bool PathJoin(const PathRecord* record, const char* name, char* out, size_t outSize) {
  std::string path = std::string(record->drive) + record->directory;
  std::string n = Converted(name);
  if (!n.empty()) {
    if (path.empty() || path.back() != '\\') path += '\\';
    path += n[0] == '\\' ? n.substr(1) : n;
  }
  return Store(out, outSize, path);
}

int PathExists(PathRecord* record) {
  if (!FindGameCdDrive(record, nullptr)) return 0;
  char path[MAX_PATH];
  if (!PathJoin(record, nullptr, path, sizeof path)) return 0;
  // Mode 0 asks only whether the path exists, so a file counts as well as a folder.
  return _access(path, 0) == 0 ? 1 : 0;
}

int PathSetToProgramDir(PathRecord* record) {
  char module[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  if (n == 0 || n >= sizeof module - 1 || module[1] != ':') return Win32ErrorToCode(GetLastError());
  std::string path(module, n);
  // Takes what lies between the drive and the last backslash: in "C:\GAME\PLAY.EXE" that backslash
  // is at 7, so 5 characters from position 2 give "\GAME". For a program in the root the text is
  // empty and becomes "\" below.
  std::string dir = path.substr(2, path.rfind('\\') - 2);
  if (dir.empty()) dir = "\\";
  // Built in a local record and copied over at the end, so a failure leaves the caller's record
  // unchanged.
  PathRecord r{};
  r.drive[0] = path[0];
  r.drive[1] = ':';
  if (!Store(r.directory, sizeof r.directory, dir)) return ERR_FILENOTFOUND;
  if (!VolumeLabel(path[0], r.label)) return Win32ErrorToCode(GetLastError());
  *record = r;
  return ERR_NONE;
}

int FindSubdirectories(PathRecord* record, PathCallback callback, void* context) {
  // In Windows matching "*." finds names without an extension, so a folder such as "ANNA.amt" is
  // left to FindFolders.
  return Enumerate(record, "*.", true, callback, context);
}

int FindFiles(PathRecord* record, PathCallback callback, void* context) {
  return Enumerate(record, "*.*", false, callback, context);
}

int FindFolders(PathRecord* record, const char* pattern, PathCallback callback, void* context) {
  return Enumerate(record, pattern, true, callback, context);
}

int DirCreate(PathRecord* record, const char* name) {
  // The name is appended to a copy, so the caller's record keeps its directory and takes over only
  // the drive letter found.
  PathRecord r = *record;
  if (PathAppend(&r, name) != 0) return ERR_FILENOTFOUND;
  if (!FindGameCdDrive(&r, nullptr)) return ERR_VOLUMENOTFOUND;
  record->drive[0] = r.drive[0];
  char path[MAX_PATH];
  if (!PathJoin(&r, nullptr, path, sizeof path)) return ERR_FILENOTFOUND;
  // A folder that is already there counts as success, so callers need not test first. Only the
  // last folder of the path is made; its parents must exist.
  if (CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return ERR_NONE;
  return Win32ErrorToCode(GetLastError());
}

int FileDelete(PathRecord* record, const char* name) {
  if (!FindGameCdDrive(record, nullptr)) return ERR_VOLUMENOTFOUND;
  char path[MAX_PATH];
  if (!PathJoin(record, name, path, sizeof path)) return ERR_FILENOTFOUND;
  return DeleteFileA(path) ? ERR_NONE : Win32ErrorToCode(GetLastError());
}

int FileExists(PathRecord* record, const char* name) {
  if (!FindGameCdDrive(record, nullptr)) return 0;
  char path[MAX_PATH];
  if (!PathJoin(record, name, path, sizeof path)) return 0;
  OFSTRUCT of;
  // OF_EXIST opens the file and closes it again, so there is no handle to release.
  return OpenFile(path, &of, OF_EXIST) != HFILE_ERROR ? 1 : 0;
}

int FileCreateNew(PathRecord* record, const char* name, HANDLE* out) {
  // CREATE_NEW fails when the file exists, so this cannot overwrite one.
  return OpenWith(record, name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, out);
}

int FileOpen(PathRecord* record, const char* name, int mode, HANDLE* out) {
  // Any mode other than 2 and 3 reads. OPEN_EXISTING neither creates nor empties the file, so
  // writing in mode 2 replaces only the bytes written over.
  DWORD access = mode == 2 ? GENERIC_WRITE : mode == 3 ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  return OpenWith(record, name, access, OPEN_EXISTING, out);
}

int FileClose(HANDLE handle) { return CloseHandle(handle) ? ERR_NONE : Win32ErrorToCode(GetLastError()); }

// A size that cannot be read is given as 0, and the result is 0 either way.
int FileSize(HANDLE handle, DWORD* out) {
  DWORD size = GetFileSize(handle, nullptr);
  *out = size == INVALID_FILE_SIZE ? 0 : size;
  return 0;
}

// Gives the number of bytes read, which is below `count` near the end of the file and 0 at the end
// or on failure.
DWORD FileRead(HANDLE handle, void* buffer, DWORD count) {
  DWORD read = 0;
  ReadFile(handle, buffer, count, &read, nullptr);
  return read;
}

DWORD FileWrite(HANDLE handle, const void* buffer, DWORD count) {
  DWORD written = 0;
  WriteFile(handle, buffer, count, &written, nullptr);
  return written;
}

DWORD FileSeek(HANDLE handle, LONG offset, DWORD origin) { return SetFilePointer(handle, offset, nullptr, origin); }

int FileSaveWhole(PathRecord* record, const char* name, const void* data, DWORD size) {
  if (!FindGameCdDrive(record, nullptr)) return ERR_VOLUMENOTFOUND;
  char path[MAX_PATH];
  if (!PathJoin(record, name, path, sizeof path)) return ERR_FILENOTFOUND;
  return FileSaveWholePath(path, data, size);
}

int FileSaveWholePath(const char* path, const void* data, DWORD size) {
  DWORD error = winapi::SaveFileWhole(path, data, size);
  if (error == 0) return ERR_NONE;
  int code = Win32ErrorToCode(error);
  // A failed save must not come back as ERR_NONE, so an error without a code of its own becomes
  // ERR_WRITE.
  return code == ERR_NONE || code == ERR_UNKNOWN ? ERR_WRITE : code;
}

int GetCurrentVolumeLabel(char* label) {
  char current[MAX_PATH];
  // Emptied first, because VolumeLabel writes nothing when it fails. The caller provides 12 bytes.
  label[0] = 0;
  if (GetCurrentDirectoryA(sizeof current, current) == 0 || current[1] != ':') return ERR_VOLUMENOTFOUND;
  return VolumeLabel(current[0], label) ? ERR_NONE : ERR_VOLUMENOTFOUND;
}

// Finds the volume by its label, and by a folder in its root when one is given. The remembered
// drive is tried first, then a to z. If the disc moved from d to e, the record's drive becomes
// "e:"; when nothing fits, the record is unchanged and the result is 0.
int FindGameCdDrive(PathRecord* record, const char* folder) {
  auto fits = [&](char letter) {
    char label[12];
    if (!VolumeLabel(letter, label) || !SameLabel(label, record->label)) return false;
    if (folder == nullptr) return true;
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%c:\\%s", letter, Converted(folder).c_str());
    return _access(path, 0) == 0;
  };
  char remembered = record->drive[0];
  if (remembered != 0 && fits(remembered)) return 1;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // Skips letters with an unknown type or no root. Other types pass, so the volume may be on a
    // hard disk as well as on a disc.
    if (GetDriveTypeA((std::string(1, letter) + ":\\").c_str()) <= DRIVE_NO_ROOT_DIR) continue;
    if (fits(letter)) {
      record->drive[0] = letter;
      record->drive[1] = ':';
      record->drive[2] = 0;
      return 1;
    }
  }
  return 0;
}

namespace {

// Unlike FindGameCdDrive this accepts only CD drives and takes the first that fits. It hands back
// the label, not the letter. An unlabelled disc gives an empty label with ERR_NONE, so callers
// must go by the result.
int FindCd(char* label, bool needFolder) {
  label[0] = 0;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    char root[4] = {letter, ':', '\\', 0};
    if (GetDriveTypeA(root) != DRIVE_CDROM) continue;
    // Kept apart from `label`, so that a disc without the folder leaves the caller's label empty.
    char probe[12];
    if (!VolumeLabel(letter, probe)) continue;
    if (needFolder) {
      char path[MAX_PATH];
      snprintf(path, sizeof path, "%c:\\%s\\", letter, kProductCdFolder);
      UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
      bool there = _access(path, 0) == 0;
      SetErrorMode(old);
      if (!there) continue;
    }
    memcpy(label, probe, sizeof probe);
    return ERR_NONE;
  }
  return ERR_VOLUMENOTFOUND;
}

}  // namespace

int FindProductCdDrive(char* label) { return FindCd(label, true); }

int FindAnyCdDrive(char* label) { return FindCd(label, false); }
