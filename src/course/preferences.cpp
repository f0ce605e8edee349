/*
 * Keeps the 24-byte preferences block in memory and carries it to and from its file. Callers read
 * and change the block in place through Preferences(), and nothing reaches the disk until
 * SavePreferencesFile encodes it. InitPreferencesFile goes the other way: it sets the defaults,
 * reads the file and takes its block only when DecodePreferencesFile accepts it. The folder has to
 * be set before either call, since both build the path from it.
 */
#include "course/preferences.h"

#include "course/savedfiles.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "platformlib/core/byteorder.h"
#include "winapi_files.h"

namespace {

constexpr char kMagic[4] = {'V', 'X', '3', 'D'};

// Starts with the defaults, so Preferences() has usable values even before InitPreferencesFile has
// run.
PreferencesBlock g_block = DefaultPreferencesBlock();
std::string g_folder;
// Cleared at the start of each load and save, so it speaks only of the latest one.
std::string g_problem;




std::string filePath(const std::string& name) {
  if (g_folder.empty()) return name;
  const char last = g_folder.back();
  return g_folder + (last == '\\' || last == '/' ? "" : "\\") + name;
}

int refuse(const std::string& why) {
  g_problem = filePath(kPreferencesFileName) + ": " + why;
  std::fprintf(stderr, "%s\n", g_problem.c_str());
  return kPrefsFileRefused;
}

}  // namespace

PreferencesBlock DefaultPreferencesBlock() {
  PreferencesBlock block{};
  block.bytes[0] = 0x1F;
  return block;
}

PreferencesBlock& Preferences() { return g_block; }

void SetPreferencesFolder(const std::string& folder) { g_folder = folder; }

const std::string& PreferencesProblem() { return g_problem; }

std::vector<uint8_t> EncodePreferencesFile(const PreferencesBlock& block) {
  std::vector<uint8_t> out(kPreferencesFileBytes);
  std::memcpy(out.data(), kMagic, 4);
  // Offsets: magic at 0, length at 4, block at 8, checksum at 8 + 24 = 32.
  WriteLE32(&out[4], sizeof block.bytes);
  std::memcpy(&out[8], block.bytes, sizeof block.bytes);
  WriteLE32(&out[32], Crc32(block.bytes, sizeof block.bytes));
  return out;
}

// Leaves out untouched unless each check passes.
bool DecodePreferencesFile(const uint8_t* data, size_t size, PreferencesBlock& out, std::string& error) {
  if (!data || size < 8 || std::memcmp(data, kMagic, 4) != 0) {
    error = "not a preferences file";
    return false;
  }
  if (ReadLE32(data + 4) != sizeof out.bytes) {
    error = "block of " + std::to_string(ReadLE32(data + 4)) + " bytes, 24 expected";
    return false;
  }
  // The exact size is settled before the checksum at offset 32 is read, so a short file ends here
  // as truncated.
  if (size != kPreferencesFileBytes) {
    error = size < kPreferencesFileBytes ? "truncated" : "longer than 36 bytes";
    return false;
  }
  if (ReadLE32(data + 32) != Crc32(data + 8, 24)) {
    error = "checksum does not match";
    return false;
  }
  std::memcpy(out.bytes, data + 8, sizeof out.bytes);
  return true;
}

// A preferences file that is there but not one: named to the player, the defaults taken.
static int refuseRead(const std::string& why) {
  NoteDamagedFile("The preferences file " + filePath(kPreferencesFileName), why, "the preferences start as new");
  return refuse(why);
}

int InitPreferencesFile() {
  g_block = DefaultPreferencesBlock();
  g_problem.clear();
  const std::string path = filePath(kPreferencesFileName);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // No file is an ordinary start: the defaults stay, and no problem is noted.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return kPrefsFileAbsent;
    const std::string why = UnreadableFileReason(path);
    return refuseRead(why.empty() ? "cannot be opened" : why);
  }
  // One byte more than a sound file holds tells a longer file from a sound one.
  uint8_t data[kPreferencesFileBytes + 1];
  // A 100-byte file gives got = 37, which the decoder refuses as too long.
  DWORD got = 0;
  const BOOL ok = ReadFile(file, data, sizeof data, &got, nullptr);
  CloseHandle(file);
  if (!ok) return refuseRead("cannot be read");
  PreferencesBlock block;
  std::string error;
  if (!DecodePreferencesFile(data, got, block, error)) return refuseRead(error);
  g_block = block;
  return kPrefsFileRead;
}

int SavePreferencesFile() {
  g_problem.clear();
  const std::vector<uint8_t> bytes = EncodePreferencesFile(g_block);
  if (const DWORD error = winapi::SaveFileWhole(filePath(kPreferencesFileName).c_str(), bytes.data(), bytes.size())) {
    // A full disk is also told to the player, and the save still returns the refused result.
    if (error == ERROR_DISK_FULL) TellDiskFull("Preferences");
    return refuse("cannot be written; the previous file is kept");
  }
  return 0;
}
