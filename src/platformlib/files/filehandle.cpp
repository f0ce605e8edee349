// The table of library file handles over the platform's file calls.
#include "platformlib/files/filehandle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platformlib/core/memclass.h"
#include "platformlib/core/queue.h"
#include "platformlib/core/timer.h"

// Keeps a fixed table of open files and serves reads, writes, seeks and size queries on them,
// whether an entry stands for a plain system file, a file mapped whole or a region of memory.
// initfiles must run first; an open call then claims a free entry under the table section, and
// later calls turn the handle back into its entry. Calls that move data or the system file pointer
// hold the section of the entry's device, so such work on one device runs one call at a time. The
// entry points at the end are thin layers over the same functions, and some of them report a
// failed open through abortmessage.
int filedebuglevel = 0;
void (*filepiecehook)(FileHandle handle, uint32_t piece) = nullptr;

namespace {

constexpr const char* kFile = R"(win\file.c)";
constexpr const char* kFileIo = R"(win\fileio.c)";

FileHandleEntry* gTable = nullptr;
int gCount = 0;
size_t gTableBytes = 0;
// Guards the claiming and releasing of entries and the creation of device sections.
CRITICAL_SECTION* gTableSection = nullptr;
// Indexed by device number; a slot stays null until DeviceSection first needs it.
CRITICAL_SECTION* gDeviceSections[FILEDEVICES] = {};

// Index 0 is handle -1 and index 5 is handle -6, so 0 is free to mean "no handle". A missing
// table, a handle out of range and a released entry all give null, which the public calls turn
// into their failure result.
FileHandleEntry* Entry(FileHandle handle) {
  if (gTable == nullptr || handle >= 0) return nullptr;
  int index = ~handle;
  if (index >= gCount || !gTable[index].inuse) return nullptr;
  return &gTable[index];
}

CRITICAL_SECTION* DeviceSection(int device) {
  if (device < 0 || device >= FILEDEVICES) device = FILEDEVICE_NODRIVE;
  if (gDeviceSections[device] == nullptr) {
    entercritical(gTableSection);
    // Two threads can both see null before either holds the table section. The second test keeps
    // the later one from replacing a section the first may already have entered.
    if (gDeviceSections[device] == nullptr) gDeviceSections[device] = getcriticalsection();
    leavecritical(gTableSection);
  }
  return gDeviceSections[device];
}

// Holds the device section of a handle for the life of one operation.
class DeviceLock {
 public:
  // The section is remembered here, so the destructor leaves the same one it entered on every
  // return path.
  explicit DeviceLock(const FileHandleEntry* entry) : section_(DeviceSection(entry->device)) {
    entercritical(section_);
  }
  ~DeviceLock() { leavecritical(section_); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

// Claims the first free entry and returns its handle, or 0 when the table is full.
FileHandle TakeEntry() {
  entercritical(gTableSection);
  FileHandle handle = 0;
  for (int i = 0; i < gCount; ++i) {
    if (!gTable[i].inuse) {
      // Rebuilding the whole entry drops the mapping, position and size of its previous user. It
      // also clears `inuse`, so the flag has to be set afterwards.
      new (&gTable[i]) FileHandleEntry{};
      gTable[i].inuse = 1;
      handle = ~i;
      break;
    }
  }
  leavecritical(gTableSection);
  return handle;
}

// Clears only the flag; the other fields keep their old values until TakeEntry rebuilds the entry.
void FreeEntry(FileHandleEntry* entry) {
  entercritical(gTableSection);
  entry->inuse = 0;
  leavecritical(gTableSection);
}

// Falls back to 2048 when the path has no drive letter or the drive can't be queried, so the
// result is never zero and openfile can divide by it.
uint32_t SectorSize(const char* name) {
  char root[4] = {filedrive(name), ':', '\\', 0};
  DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
  if (root[0] == 0 || !GetDiskFreeSpaceA(root, &spc, &bps, &freeClusters, &total) || bps == 0) return 2048;
  return bps;
}

void Piece(FileHandle handle, uint32_t piece) {
  if (filepiecehook != nullptr) filepiecehook(handle, piece);
}

}  // namespace

// Resolves the path in full first, so a relative name yields the letter of the current drive. A
// null path counts as the current directory. Returns an upper-case letter, or 0 for paths without
// a drive letter, such as network shares.
char filedrive(const char* path) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path == nullptr ? "." : path, sizeof full, full, nullptr);
  // When the buffer is too small the platform returns the size it needs, so a large result means
  // `full` was not filled.
  if (n == 0 || n >= sizeof full || full[1] != ':') return 0;
  char letter = full[0];
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
}

// A gives 1, C gives 3 and Z gives 26; a path without a drive letter gives 31.
int filedevice(const char* path) {
  char letter = filedrive(path);
  return letter >= 'A' && letter <= 'Z' ? letter - 64 : FILEDEVICE_NODRIVE;
}

uint32_t diskfreespace(const char* root) {
  DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
  if (!GetDiskFreeSpaceA(root, &spc, &bps, &freeClusters, &total)) return 0;
  // The platform keeps the product below 2 GB.
  uint64_t bytes = static_cast<uint64_t>(spc) * bps * freeClusters;
  // Caps instead of wrapping: 8 sectors of 512 bytes times 2,000,000 clusters is 8,192,000,000,
  // which is returned as 4,294,967,295.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

void setdirectory(const char* path) {
  if (!SetCurrentDirectoryA(path)) {
    ABORTCONTEXT(kFile, "setdirectory");
    abortmessage("setdirectory - FAILED ON '%s'\n", path ? path : "");
  }
}

void getdirectory(char* buffer) {
  DWORD n = GetCurrentDirectoryA(511, buffer);
  // A result of 511 or more is the length needed, not the length stored. The buffer is emptied
  // before the report, so the caller holds a valid string if abortmessage returns.
  if (n == 0 || n >= 511) {
    buffer[0] = 0;
    ABORTCONTEXT(kFile, "getdirectory");
    abortmessage("getdirectory - FAILED TO FETCH, OR WAS TOO LONG (%u CHAR).\n", static_cast<unsigned>(n));
  }
}

// A second call succeeds without resizing the table, so the first count stands until exitfiles.
// Zero or a negative count gives 64 entries.
int initfiles(int count) {
  if (gTable != nullptr) return 1;
  if (count <= 0) count = 64;
  gTableBytes = sizeof(FileHandleEntry) * static_cast<size_t>(count);
  gTable = static_cast<FileHandleEntry*>(allocpages(&gTableBytes));
  if (gTable == nullptr) return 0;
  for (int i = 0; i < count; ++i) new (&gTable[i]) FileHandleEntry{};
  gCount = count;
  gTableSection = getcriticalsection();
  return 1;
}

void exitfiles() {
  if (gTable == nullptr) return;
  // Files are closed while the sections still exist, because closefile enters both a device
  // section and the table section.
  for (int i = 0; i < gCount; ++i)
    if (gTable[i].inuse) closefile(~i);
  for (CRITICAL_SECTION*& section : gDeviceSections) {
    freecriticalsection(section);
    // A null slot makes DeviceSection create a fresh section after a later initfiles.
    section = nullptr;
  }
  freecriticalsection(gTableSection);
  gTableSection = nullptr;
  freepages(gTable);
  gTable = nullptr;
  gCount = 0;
}

int isfilehandle(FileHandle handle) { return Entry(handle) != nullptr; }

// Opens a system file, and maps it if asked. `unit` is the largest piece moved by one read or
// write step, with 0 choosing the default. On failure the result is 0 and `*out` stays 0.
int openfile(const char* name, uint32_t flags, uint32_t unit, FileHandle* out) {
  *out = 0;
  if (gTable == nullptr || name == nullptr) return 0;
  FileHandle handle = TakeEntry();
  if (handle == 0) return 0;
  FileHandleEntry* e = &gTable[~handle];
  e->device = static_cast<uint8_t>(filedevice(name));
  DWORD access = ((flags & OPENF_READ) ? GENERIC_READ : 0) | ((flags & OPENF_WRITE) ? GENERIC_WRITE : 0);
  DWORD share = ((flags & OPENF_SHAREREAD) ? FILE_SHARE_READ : 0) | ((flags & OPENF_SHAREWRITE) ? FILE_SHARE_WRITE : 0);
  DWORD creation = OPEN_EXISTING;
  // The pair is tested first because either single-flag test below would match it too.
  if ((flags & (OPENF_CREATE | OPENF_TRUNCATE)) == (OPENF_CREATE | OPENF_TRUNCATE)) {
    creation = CREATE_ALWAYS;
  } else if (flags & OPENF_CREATE) {
    creation = CREATE_NEW;
  } else if (flags & OPENF_TRUNCATE) {
    creation = TRUNCATE_EXISTING;
  }
  DWORD attributes = FILE_ATTRIBUTE_NORMAL | ((flags & OPENF_NOBUFFER) ? FILE_FLAG_NO_BUFFERING : 0) |
                     ((flags & OPENF_SEQUENTIAL) ? FILE_FLAG_SEQUENTIAL_SCAN : 0) |
                     ((flags & OPENF_WRITETHROUGH) ? FILE_FLAG_WRITE_THROUGH : 0);
  HANDLE system = CreateFileA(name, access, share, nullptr, creation, attributes, nullptr);
  if (system == INVALID_HANDLE_VALUE) {
    debugmessage(&filedebuglevel, 1, "[FILE] CreateFile failed (%d)\n", static_cast<int>(GetLastError() & 0xFFFF));
    // There is no system handle to close yet, so the entry is released directly and not through
    // closefile.
    FreeEntry(e);
    return 0;
  }
  e->system = system;
  e->flags = flags;
  if (unit == 0) {
    e->unit = FILEUNIT_DEFAULT;
  } else {
    uint32_t sector = SectorSize(name);
    // Rounds up to whole sectors: with 512-byte sectors a unit of 1000 becomes 1024. A unit near
    // the 32-bit limit wraps in the addition and rounds to 0; the maximum then restores one
    // sector, as a zero unit would keep the transfer loops from advancing.
    e->unit = std::max(sector, (unit + sector - 1) / sector * sector);
  }
  DWORD high = 0;
  DWORD size = GetFileSize(system, &high);
  // Positions and sizes are signed 32-bit, so a file of 3,000,000,000 bytes is recorded as
  // 2,147,483,647. A failed size query returns all bits set and ends at the same cap.
  e->size = high != 0 || size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
  e->position = 0;
  // Failing to map doesn't fail the open. The platform refuses to map an empty file, for instance,
  // so such a file opens with `mapped` null and is read through ReadFile.
  if (flags & OPENF_MAP) {
    bool write = (flags & OPENF_WRITE) != 0;
    HANDLE mapping = CreateFileMappingA(system, nullptr, write ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
    void* view = mapping ? MapViewOfFile(mapping, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view != nullptr) {
      e->mapping = mapping;
      e->mapped = static_cast<uint8_t*>(view);
    } else if (mapping != nullptr) {
      CloseHandle(mapping);  // the handle works unmapped
    }
  }
  *out = handle;
  return 1;
}

// Makes a region of memory readable through the same calls as a file. The bytes aren't copied, so
// the region must stay valid until the handle is closed. A negative size is treated as empty.
int openmemoryhandle(const void* address, int32_t size, int device, uint32_t unit, FileHandle* out) {
  *out = 0;
  if (gTable == nullptr) return 0;
  FileHandle handle = TakeEntry();
  if (handle == 0) return 0;
  FileHandleEntry* e = &gTable[~handle];
  e->device = static_cast<uint8_t>(device >= 0 && device < FILEDEVICES ? device : FILEDEVICE_NODRIVE);
  // This value tells closefile that the region belongs to the caller and tells writefile to refuse
  // the handle.
  e->system = INVALID_HANDLE_VALUE;
  e->mapping = INVALID_HANDLE_VALUE;
  e->flags = OPENF_MAP;
  e->mapped = static_cast<uint8_t*>(const_cast<void*>(address));
  e->size = std::max(size, 0);
  e->position = 0;
  // Not rounded to sectors, since pieces are copied with memcpy.
  e->unit = unit == 0 ? FILEUNIT_DEFAULT : unit;
  *out = handle;
  return 1;
}

int closefile(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  {
    // Waits for a transfer in progress on the device before the view disappears. The entry is
    // released only after the block, so TakeEntry can't hand it out while it is being closed.
    DeviceLock lock(e);
    // Memory handles skip this whole step, as there is nothing of the platform's to give back.
    if (e->system != INVALID_HANDLE_VALUE) {
      if (e->mapped != nullptr) UnmapViewOfFile(e->mapped);
      if (e->mapping != nullptr) CloseHandle(e->mapping);
      CloseHandle(e->system);
    }
    e->mapped = nullptr;
  }
  FreeEntry(e);
  return 1;
}

// Each output pointer may be null. The size is the one recorded in the entry at open and updated
// by writes and truncation, not a fresh query.
int fileinfo(FileHandle handle, uint32_t* flags, uint32_t* unit, int32_t* size, uint32_t* freespace) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  if (flags) *flags = e->flags;
  if (unit) *unit = e->unit;
  if (size) *size = e->size;
  if (freespace) {
    // Turns the device number back into a letter: '@' plus 3 is 'C'.
    char root[4] = {static_cast<char>('@' + e->device), ':', '\\', 0};
    *freespace = e->device >= 1 && e->device <= 26 ? diskfreespace(root) : 0;
    // Zero also results from a device without a letter or a disk with no free clusters; the call
    // still returns 1.
    if (*freespace == 0)
      debugmessage(&filedebuglevel, 1, "[FILE] GetDiskFreeSpace failed (%d)\n",
                   static_cast<int>(GetLastError() & 0xFFFF));
  }
  return 1;
}

int seekfile(FileHandle handle, int32_t position) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  DeviceLock lock(e);
  // Out-of-range targets are moved to the nearest end and still succeed: in a file of 100 bytes,
  // 250 goes to 100 and -5 goes to 0.
  position = std::clamp(position, 0, e->size);
  if (e->mapped == nullptr) {
    // ReadFile and WriteFile work from the system's own pointer, so it must move along with the
    // entry's position.
    DWORD at = SetFilePointer(e->system, position, nullptr, FILE_BEGIN);
    if (at == INVALID_SET_FILE_POINTER) {
      debugmessage(&filedebuglevel, 1, "[FILE] SetFilePointer failed (%d)\n",
                   static_cast<int>(GetLastError() & 0xFFFF));
      return 0;
    }
    position = static_cast<int32_t>(at);
  }
  e->position = position;
  return 1;
}

// A mapped entry is answered from its own position, other files from the system pointer. Zero
// means either the start of the file or a failure.
int32_t filetell(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  if (e->mapped != nullptr) return e->position;
  DeviceLock lock(e);
  DWORD at = SetFilePointer(e->system, 0, nullptr, FILE_CURRENT);
  if (at == INVALID_SET_FILE_POINTER) {
    debugmessage(&filedebuglevel, 1, "[FILE] SetFilePointer failed (%d)\n", static_cast<int>(GetLastError() & 0xFFFF));
    return 0;
  }
  return static_cast<int32_t>(at);
}

// Moves the data in pieces of at most `unit` bytes, so a stop can take effect between them: 40000
// bytes at the default unit go as 16384, 16384 and 7232. Returns the bytes read, fewer at the end
// of the file or after a stop, and 0 on a system error even if earlier pieces arrived.
uint32_t readfile(FileHandle handle, void* buffer, uint32_t count) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr || buffer == nullptr) return 0;
  DeviceLock lock(e);
  e->position = std::clamp(e->position, 0, e->size);
  // Limits the read to the recorded size: 50000 bytes asked for at 90000 of 100000 become 10000.
  // The clamp above keeps this difference from going negative.
  uint32_t remaining = std::min<uint32_t>(count, static_cast<uint32_t>(e->size - e->position));
  uint32_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // stoptransfer sets this back to 0 from another thread, and the loop tests it before each piece.
  e->transfer = 1;
  while (remaining > 0 && e->transfer) {
    uint32_t piece = std::min(remaining, e->unit);
    uint32_t got = 0;
    if (e->mapped != nullptr) {
      memcpy(out, e->mapped + e->position, piece);
      got = piece;
      SwitchToThread();
    } else {
      DWORD read = 0;
      if (!ReadFile(e->system, out, piece, &read, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
          SwitchToThread();
          continue;
        }
        debugmessage(&filedebuglevel, 1, "[FILE] ReadFile failed (%d)\n", static_cast<int>(error & 0xFFFF));
        e->transfer = 0;
        return 0;
      }
      got = read;
    }
    e->position = std::min(e->position + static_cast<int32_t>(got), e->size);
    out += got;
    total += got;
    remaining -= got;
    Piece(handle, got);
    // A short piece means the data has run out. Without this exit, a read returning 0 bytes would
    // repeat forever.
    if (got < piece) break;
  }
  // Makes a stoptransfer that comes after the read return 0.
  e->transfer = 0;
  return total;
}

uint32_t writefile(FileHandle handle, const void* buffer, uint32_t count) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr || buffer == nullptr) return 0;
  DeviceLock lock(e);
  if (e->mapped != nullptr) {
    // A view is writable only when the handle was opened for writing (memory handles never are).
    if (!(e->flags & OPENF_WRITE) || e->system == INVALID_HANDLE_VALUE) return 0;
    // A view can't grow, so the write is cut at its end: 300 bytes at position 900 of 1000 store
    // only 100.
    count = std::min<uint32_t>(count, static_cast<uint32_t>(std::max(e->size - e->position, 0)));
  }
  auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < count) {
    uint32_t piece = std::min(count - total, e->unit);
    uint32_t put = 0;
    if (e->mapped != nullptr) {
      memcpy(e->mapped + e->position, in, piece);
      put = piece;
    } else {
      DWORD written = 0;
      if (!WriteFile(e->system, in, piece, &written, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
          SwitchToThread();
          continue;
        }
        debugmessage(&filedebuglevel, 1, "[FILE] WriteFile failed (%d)\n", static_cast<int>(error & 0xFFFF));
        // What reached the file still counts for the position and size.
        e->position += static_cast<int32_t>(written);
        e->size = std::max(e->size, e->position);
        return 0;
      }
      put = written;
    }
    e->position += static_cast<int32_t>(put);
    // Writing past the old end extends the recorded size, which lets seekfile and readfile reach
    // the new bytes.
    e->size = std::max(e->size, e->position);
    in += put;
    total += put;
    Piece(handle, put);
    if (put < piece) break;
  }
  return total;
}

// The cut is made at the current system file pointer. `position` only says where the pointer goes
// afterwards, limited to the new size: with the pointer at 500 and `position` 800, both size and
// position end at 500. Mapped files and memory handles are refused.
int truncatefile(FileHandle handle, int32_t position) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr || e->mapped != nullptr) return 0;
  DeviceLock lock(e);
  BOOL ok = SetEndOfFile(e->system);
  if (ok) {
    DWORD at = SetFilePointer(e->system, 0, nullptr, FILE_CURRENT);
    if (at != INVALID_SET_FILE_POINTER) e->size = static_cast<int32_t>(at);
  }
  position = std::clamp(position, 0, e->size);
  DWORD at = SetFilePointer(e->system, position, nullptr, FILE_BEGIN);
  if (at != INVALID_SET_FILE_POINTER) e->position = static_cast<int32_t>(at);
  // Reports the cut alone; a failure of the later seek doesn't change the result.
  return ok;
}

// Null for an unknown handle as well as for a file that isn't mapped. For a mapped file the
// address is good until closefile.
void* filemapaddress(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  return e == nullptr ? nullptr : e->mapped;
}

// An unknown handle gives 0, a number no drive letter maps to.
int filehandledevice(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  return e == nullptr ? 0 : e->device;
}

// Takes no device lock, because readfile holds it for the whole read and the stop would wait for
// the very transfer it should end. Returns 1 if a read was under way.
int stoptransfer(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  return e->transfer.exchange(0);
}

// Leaves the device section held on return. Pair it with unlockfilehandle on the same thread and
// before closing the handle, since unlocking an unknown handle returns 0 without leaving the
// section.
int lockfilehandle(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  entercritical(DeviceSection(e->device));
  return 1;
}

int unlockfilehandle(FileHandle handle) {
  FileHandleEntry* e = Entry(handle);
  if (e == nullptr) return 0;
  leavecritical(DeviceSection(e->device));
  return 1;
}

// ---- checked entry points ------------------------------------------------------------------------------------
namespace {

// Opens for one of the checked entry points and reads the size; aborts (under abortonerror) with the entry
// point's own texts.
bool OpenChecked(const char* name, uint32_t flags, const char* function, const char* openFailed,
                 FileHandle* out, uint32_t* word, int32_t* size) {
  checknotlocked(function);
  *out = 0;
  *word = 0;
  *size = 0;
  const char* shown = name ? name : "";
  if (!openfile(name, flags, 0, out)) {
    if (abortonerror) {
      ABORTCONTEXT(kFileIo, function);
      // `openFailed` serves as the format string, so it must hold exactly one %s for the name.
      abortmessage(openFailed, shown);
    }
    return false;
  }
  // The caller is told the open failed, so the handle is closed here and `*out` goes back to 0.
  if (!fileinfo(*out, nullptr, nullptr, size, nullptr)) {
    closefile(*out);
    *out = 0;
    if (abortonerror) {
      ABORTCONTEXT(kFileIo, function);
      abortmessage("%s - INFO FAILED ON `%s`\n", function, shown);
    }
    return false;
  }
  return true;
}

}  // namespace

int openhandle(const char* name, FileHandle* out, uint32_t* word, int32_t* size) {
  return OpenChecked(name, OPENF_READ | OPENF_SHAREREAD | OPENF_SEQUENTIAL, "openhandlea",
                     "openhandlea - OPEN FAILED ON `%s`\n", out, word, size)
             ? 1
             : 0;
}

// Creates the file or empties an existing one, which is why the size is 0. Unlike the two
// read-only opens, it returns 0 on failure without an abort message.
int openhandlew(const char* name, FileHandle* out, uint32_t* word, int32_t* size) {
  checknotlocked("openhandlew");
  *word = 0;
  *size = 0;
  if (!openfile(name, OPENF_WRITE | OPENF_CREATE | OPENF_TRUNCATE | OPENF_SEQUENTIAL, 0, out)) {
    *out = 0;
    return 0;
  }
  return 1;
}

// Null has two meanings. If the open failed, `*out` is 0; if the file opened but couldn't be
// mapped, `*out` is a live handle that the caller still has to close.
void* openmaphandle(const char* name, FileHandle* out, uint32_t* word, int32_t* size) {
  if (!OpenChecked(name, OPENF_READ | OPENF_SHAREREAD | OPENF_MAP, "openmaphandlea",
                   "openmaphandlea -- FAILED TO OPEN FILE `%s`\n", out, word, size))
    return nullptr;
  return filemapaddress(*out);
}

int libclosehandle(FileHandle handle) { return closefile(handle); }

uint32_t readhandle(FileHandle handle, void* buffer, uint32_t count) { return readfile(handle, buffer, count); }

uint32_t writehandle(FileHandle handle, const void* buffer, uint32_t count) {
  return writefile(handle, buffer, count);
}

// Returns the position actually reached after clamping, so 0 can mean the start or a failed seek.
int32_t seekhandle(FileHandle handle, int32_t position) {
  if (!seekfile(handle, position)) return 0;
  return filetell(handle);
}
