// File handles of the stand-in: open, read, write, seek, size, mapping, delete, move and copy.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "files_internal.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

using winapi::files::ErrnoToError;
using winapi::files::Resolved;

// An open file; its address is the handle given to the caller. The device and inode numbers
// identify the host file for sharing checks, whatever path it was opened by, and the host path is
// kept for delete-on-close.
struct FileObject {
  int fd = -1;
  char drive = 'C';
  DWORD access = 0;
  DWORD share = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string host;
  bool deleteOnClose = false;
  bool appends = false;  // opened for appending only: writes land at the end
};

// What a mapping handle points to. Holding its own descriptor lets it outlive the file handle it
// was made from, and size is the limit that views are checked against.
struct MappingObject {
  int fd = -1;  // a duplicate of the file's descriptor, or -1 for memory backed by the page file
  uint64_t size = 0;
  bool writable = false;
};

struct View {
  size_t length;
  int fd;  // -1 for anonymous views that share a mapping's memory
};

// Guards the three registries below. A handle counts as valid when its pointer is found in one of
// them.
std::mutex gLock;
std::set<FileObject*> gFiles;
std::set<MappingObject*> gMappings;
// View start address to length, because unmapping is given just the address while munmap needs
// both.
std::map<uintptr_t, size_t> gViews;

// Asks the test hooks whether this call should fail. The last error is already set when it answers
// true, so the caller just returns its own failure value.
bool Injected(const char* function) {
  uint32_t error = 0;
  if (!winapi::testing::ShouldFail(function, &error)) return false;
  SetLastError(error);
  return true;
}

// The handle is looked up as a bare pointer value and not dereferenced, so a closed or made-up
// handle gives null instead of a crash.
FileObject* FileFrom(HANDLE h) {
  std::lock_guard<std::mutex> guard(gLock);
  auto it = gFiles.find(static_cast<FileObject*>(h));
  return it == gFiles.end() ? nullptr : *it;
}

// The open file behind a handle when it allows `access` and no failure is injected for `function`.
FileObject* Usable(HANDLE h, DWORD access, const char* function) {
  FileObject* f = FileFrom(h);
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Every requested bit must be present. An access of 0 passes for any open file, which WriteFile
  // relies on for append handles.
  if ((f->access & access) != access) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return Injected(function) ? nullptr : f;
}

// Appending counts as writing when sharing is checked.
constexpr DWORD kWrites = GENERIC_WRITE | FILE_APPEND_DATA;

// The platform refuses an open whose access or sharing clashes with an open handle of the same file.
bool ShareClash(const struct stat& st, DWORD access, DWORD share) {
  // The caller must hold gLock, as this walks gFiles.
  for (FileObject* f : gFiles) {
    if (f->dev != st.st_dev || f->ino != st.st_ino) continue;
    // The first two tests ask whether the open handle's sharing permits the new access, the next
    // two whether the new sharing permits the access already granted. Two readers that both pass
    // FILE_SHARE_READ get along; if either passes 0, the second open is refused.
    if ((access & GENERIC_READ) && !(f->share & FILE_SHARE_READ)) return true;
    if ((access & kWrites) && !(f->share & FILE_SHARE_WRITE)) return true;
    if ((f->access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((f->access & kWrites) && !(share & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

// Matches by device and inode, so a different path to the same file still counts. Handles that
// were all opened with FILE_SHARE_DELETE do not block, and a file that cannot be found counts as
// not open.
bool IsOpen(const std::string& host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> guard(gLock);
  for (FileObject* f : gFiles)
    if (f->dev == st.st_dev && f->ino == st.st_ino && !(f->share & FILE_SHARE_DELETE)) return true;
  return false;
}

// Copies src to dst through dst's temporary file, flushed and renamed into place at the end.
DWORD CopyHostFile(const std::string& src, const std::string& dst, char dstDrive) {
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ErrnoToError(errno, ERROR_FILE_NOT_FOUND);
  const DWORD err = winapi::files::ReplaceHostFileWith(dst, [&](int out) -> DWORD {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ErrnoToError(errno, ERROR_READ_FAULT);
      if (n == 0) return 0;
      // Space is reserved per chunk, and the grant may be smaller than the request. If 1000 of
      // 65536 bytes are granted, those 1000 are written and the copy then ends with
      // ERROR_DISK_FULL.
      uint64_t granted = winapi::files::ReserveDiskSpace(dstDrive, static_cast<uint64_t>(n));
      // The host may accept part of a write, so this repeats until the granted bytes are out.
      for (ssize_t done = 0; done < static_cast<ssize_t>(granted);) {
        ssize_t w = write(out, buffer + done, static_cast<size_t>(static_cast<ssize_t>(granted) - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return ErrnoToError(errno, ERROR_WRITE_FAULT);
        done += w;
      }
      if (granted < static_cast<uint64_t>(n)) return ERROR_DISK_FULL;
    }
  });
  close(in);
  return err;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (Injected("CreateFileA")) return INVALID_HANDLE_VALUE;
  // Device names are recognised before path resolution, so they are not looked up as files.
  if (std::string device; winapi::files::IsDeviceName(name, &device))
    return winapi::files::OpenDevice(device, desiredAccess, flagsAndAttributes);
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  Resolved r;
  // Resolve returns 0 or an error code, and fills in the host path and what is known about it:
  // whether it exists, is a folder or lies on a read-only drive.
  if (DWORD err = winapi::files::Resolve(name, &r)) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
  if (r.isDir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Append access without GENERIC_WRITE. With both, the handle is an ordinary writable one whose
  // writes go to the file pointer.
  const bool appends = (desiredAccess & FILE_APPEND_DATA) && !(desiredAccess & GENERIC_WRITE);
  bool wantsWrite = (desiredAccess & GENERIC_WRITE) != 0 || appends;
  // True for CREATE_NEW and CREATE_ALWAYS, and for OPEN_ALWAYS when the file is missing. It serves
  // the read-only drive check below.
  bool creates = creationDisposition != OPEN_EXISTING && (creationDisposition != OPEN_ALWAYS || !r.exists) &&
                 (creationDisposition != TRUNCATE_EXISTING);
  if (r.readOnlyDrive && (wantsWrite || (creates && !r.exists))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  if ((desiredAccess & GENERIC_READ) && wantsWrite) {
    flags |= O_RDWR;
  } else if (wantsWrite) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // Remembers the state before the open, since afterwards the file exists in any case. It decides
  // the sharing check, the emptying and the last error.
  bool existed = r.exists;
  switch (creationDisposition) {
    case CREATE_NEW:
      if (r.exists) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      // O_EXCL makes the host refuse if the file has appeared since Resolve looked.
      flags |= O_CREAT | O_EXCL;
      break;
    // No O_TRUNC here: an existing file is emptied by ftruncate once the open has succeeded.
    case CREATE_ALWAYS: flags |= O_CREAT; break;
    case OPEN_EXISTING:
      if (!r.exists) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!r.exists) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      if (!wantsWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      break;
  }
  // Creating or emptying may need write access on the host even for a handle without it.
  if ((creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) && (flags & O_ACCMODE) == O_RDONLY) {
    // ftruncate needs a writable descriptor. The object still records the access the caller asked
    // for, so WriteFile goes on refusing a handle opened without write access.
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  // Held from the sharing check until the new object is registered; otherwise two racing opens
  // could both pass the check before either was visible to the other.
  std::lock_guard<std::mutex> guard(gLock);
  struct stat st;
  if (existed && stat(r.host.c_str(), &st) == 0 && ShareClash(st, desiredAccess, shareMode)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // O_APPEND makes the host place each write at the current end, even if the file has grown
  // through another handle.
  int fd = open(r.host.c_str(), flags | (appends ? O_APPEND : 0), 0666);
  if (fd < 0) {
    SetLastError(ErrnoToError(errno, ERROR_ACCESS_DENIED));
    return INVALID_HANDLE_VALUE;
  }
  if ((creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) && existed) {
    if (ftruncate(fd, 0) != 0) {
      SetLastError(ErrnoToError(errno, ERROR_ACCESS_DENIED));
      close(fd);
      return INVALID_HANDLE_VALUE;
    }
  }
  // Read again after the open, because a file that was just created had no identity to read before
  // it.
  fstat(fd, &st);
  auto* f = new FileObject;
  f->fd = fd;
  f->drive = r.drive;
  f->access = desiredAccess;
  f->share = shareMode;
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  f->host = r.host;
  f->deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  f->appends = appends;
  gFiles.insert(f);
  // Opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS says so through the last error.
  SetLastError(existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : 0);
  return f;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
  if (read) *read = 0;
  DWORD moved = 0;
  // The return value says whether the handle belongs to a device; whether the read itself worked
  // comes back in result.
  if (BOOL result; winapi::files::DeviceRead(file, buffer, count, &moved, &result)) {
    if (read) *read = moved;
    return result;
  }
  FileObject* f = Usable(file, GENERIC_READ, "ReadFile");
  if (f == nullptr) return FALSE;
  DWORD done = 0;
  // Loops because the host may return fewer bytes than asked. With 30 bytes left and a count of
  // 100, the first read gives 30, the next gives 0, and the call succeeds with 30.
  while (done < count) {
    ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read before the error are still reported to the caller.
      if (read) *read = done;
      SetLastError(ErrnoToError(errno, ERROR_READ_FAULT));
      return FALSE;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  DWORD moved = 0;
  if (BOOL result; winapi::files::DeviceWrite(file, buffer, count, &moved, &result)) {
    if (written) *written = moved;
    return result;
  }
  // A handle opened for appending writes too, at the end.
  const FileObject* opened = FileFrom(file);
  // An append handle lacks GENERIC_WRITE, so it is checked with access 0. An unknown handle leaves
  // opened null, and Usable then reports it as invalid.
  FileObject* f = Usable(file, opened && opened->appends ? 0 : GENERIC_WRITE, "WriteFile");
  if (f == nullptr) return FALSE;
  struct stat st;
  uint64_t size = fstat(f->fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // Append handles write at the end whatever the file pointer says, so their growth is counted
  // from there.
  off_t pos = f->appends ? static_cast<off_t>(size) : lseek(f->fd, 0, SEEK_CUR);
  uint64_t end = static_cast<uint64_t>(pos) + count;
  // Counts the written bytes that land beyond the present end; overwriting costs no space. With
  // size 100, position 90 and count 30, end is 120 and growth is 20. If the position is already
  // past the end, the gap before it is not counted.
  uint64_t growth = end > size ? end - std::max<uint64_t>(size, static_cast<uint64_t>(pos)) : 0;
  uint64_t granted = winapi::files::ReserveDiskSpace(f->drive, growth);
  // Drops just the part of the growth that was refused. In that example a grant of 5 leaves 30 -
  // 15 = 15 bytes, which fill the file up to offset 105.
  DWORD allowed = count - static_cast<DWORD>(growth - granted);
  DWORD done = 0;
  while (done < allowed) {
    ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = done;
      SetLastError(ErrnoToError(errno, ERROR_WRITE_FAULT));
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  // On a full disk the bytes that fitted stay in the file and are reported, yet the call fails.
  if (done < count) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  FileObject* f = FileFrom(file);
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  if (Injected("SetFilePointer")) return INVALID_SET_FILE_POINTER;
  // With a high half the two form one signed 64-bit distance, and the low half is taken as
  // unsigned so that its sign does not spread over the high one. Low -1 with high 0 moves
  // 4294967295 bytes forward; low -1 without a high half moves one byte back.
  int64_t move = distanceHigh ? (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance)
                              : static_cast<int64_t>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // The starting point is worked out first, so that a target before the start of the file gets its
  // own error code.
  off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
  if (base + move < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = lseek(f->fd, base + move, SEEK_SET);
  if (pos < 0) {
    SetLastError(ErrnoToError(errno, ERROR_INVALID_PARAMETER));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER. Clearing the last error
  // lets the caller tell that from a failure.
  SetLastError(0);
  return static_cast<DWORD>(pos);
}

BOOL SetEndOfFile(HANDLE file) {
  FileObject* f = Usable(file, GENERIC_WRITE, "SetEndOfFile");
  if (f == nullptr) return FALSE;
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  struct stat st;
  // Cutting a file needs no space; extending it reserves the difference. With size 100 and
  // position 150, 50 bytes are requested, and anything less makes the call fail before the file is
  // changed.
  if (fstat(f->fd, &st) == 0 && pos > st.st_size &&
      winapi::files::ReserveDiskSpace(f->drive, static_cast<uint64_t>(pos - st.st_size)) <
          static_cast<uint64_t>(pos - st.st_size)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  if (ftruncate(f->fd, pos) != 0) {
    SetLastError(ErrnoToError(errno, ERROR_ACCESS_DENIED));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  FileObject* f = FileFrom(file);
  struct stat st;
  if (f == nullptr || fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // As with SetFilePointer, a low half equal to INVALID_FILE_SIZE is a valid size when the last
  // error is 0.
  SetLastError(0);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  FileObject* f = FileFrom(file);
  if (f == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Injected("FlushFileBuffers")) return FALSE;
  // fsync returns once the host has passed the data to its storage device, so this may block for a
  // while.
  if (fsync(f->fd) == 0) return TRUE;
  SetLastError(ErrnoToError(errno, ERROR_WRITE_FAULT));
  return FALSE;
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR) {
  if (Injected("CreateFileMappingA")) return nullptr;
  // A copy-on-write mapping needs only read access to its file: its views' changes stay in memory.
  bool writable = (protect & 0xFF) == PAGE_READWRITE;
  uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  auto* m = new MappingObject;
  m->writable = writable;
  if (file == INVALID_HANDLE_VALUE) {
    // Without a file there is nothing to take a size from, so the caller must give one.
    if (size == 0) {
      delete m;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // An anonymous memory file serves as the backing, so shared views of this mapping see each
    // other's writes. Its contents start as zeros.
    m->fd = memfd_create("winapi-mapping", MFD_CLOEXEC);
    if (m->fd < 0 || ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
      if (m->fd >= 0) close(m->fd);
      delete m;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    m->size = size;
  } else {
    FileObject* f = FileFrom(file);
    if (f == nullptr) {
      delete m;
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (writable && !(f->access & GENERIC_WRITE)) {
      delete m;
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    struct stat st;
    fstat(f->fd, &st);
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // A size of 0 means the whole file as it is now. An empty file still leaves 0, which cannot be
    // mapped and fails just below.
    if (size == 0) size = fileSize;
    if (size == 0) {
      delete m;
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    // A mapping larger than its file extends the file to that size, which needs a writable
    // mapping; a read-only one is refused.
    if (size > fileSize) {
      if (!writable || ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
        delete m;
        SetLastError(writable ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    // A duplicate descriptor keeps the mapping usable after the caller closes the file handle.
    m->fd = dup(f->fd);
    m->size = size;
  }
  std::lock_guard<std::mutex> guard(gLock);
  gMappings.insert(m);
  return m;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  MappingObject* m = nullptr;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gMappings.find(static_cast<MappingObject*>(mapping));
    if (it != gMappings.end()) m = *it;
  }
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (Injected("MapViewOfFile")) return nullptr;
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  bool wantsWrite = (desiredAccess & FILE_MAP_WRITE) != 0;
  // Compared for equality, so copy-on-write applies when FILE_MAP_COPY is the whole access value
  // and not one bit among others.
  bool copy = desiredAccess == FILE_MAP_COPY;
  // Views start on the platform's 64 KB allocation granularity: offset 65536 is accepted, 4096 is
  // not. This also meets the page alignment that mmap demands.
  if ((wantsWrite && !m->writable) || offset > m->size || offset % 65536 != 0) {
    SetLastError(wantsWrite && !m->writable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Zero bytes means up to the end of the mapping: size 100000 at offset 65536 gives 34464. An
  // offset equal to the size leaves 0 and is refused below.
  if (bytes == 0) bytes = static_cast<SIZE_T>(m->size - offset);
  if (bytes == 0 || offset + bytes > m->size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A copy view is writable even over a read-only mapping, because MAP_PRIVATE keeps its changes
  // out of the file.
  int prot = PROT_READ | (wantsWrite || copy ? PROT_WRITE : 0);
  void* address = mmap(nullptr, bytes, prot, copy ? MAP_PRIVATE : MAP_SHARED, m->fd, static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    SetLastError(ErrnoToError(errno, ERROR_NOT_ENOUGH_MEMORY));
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(gLock);
  gViews[reinterpret_cast<uintptr_t>(address)] = bytes;
  return address;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> guard(gLock);
    // The address must be exactly the one MapViewOfFile returned; a pointer into the middle of a
    // view is not found.
    auto it = gViews.find(reinterpret_cast<uintptr_t>(address));
    if (it == gViews.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = it->second;
    // The entry goes before the memory does. Once munmap has run, another thread may be given the
    // same address, and a late erase would remove its new entry.
    gViews.erase(it);
  }
  munmap(const_cast<void*>(address), length);
  return TRUE;
}

bool winapi::internal::CloseFileHandle(HANDLE handle) {
  // Devices are tried first, then files, then mappings. A result of false tells the caller that
  // the handle is none of these.
  if (winapi::files::DeviceClose(handle)) return true;
  std::lock_guard<std::mutex> guard(gLock);
  if (auto it = gFiles.find(static_cast<FileObject*>(handle)); it != gFiles.end()) {
    FileObject* f = *it;
    gFiles.erase(it);
    close(f->fd);
    // Deletes by the host path recorded at open time.
    if (f->deleteOnClose) unlink(f->host.c_str());
    delete f;
    return true;
  }
  if (auto it = gMappings.find(static_cast<MappingObject*>(handle)); it != gMappings.end()) {
    // Views stay valid after their mapping handle is closed, as on the platform.
    MappingObject* m = *it;
    gMappings.erase(it);
    // Closes just the duplicate; mmap keeps its own reference to the file, which is why existing
    // views survive.
    if (m->fd >= 0) close(m->fd);
    delete m;
    return true;
  }
  return false;
}

BOOL DeleteFileA(LPCSTR name) {
  if (Injected("DeleteFileA")) return FALSE;
  Resolved r;
  if (DWORD err = winapi::files::Resolve(name, &r)) {
    SetLastError(err);
    return FALSE;
  }
  if (!r.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (r.isDir || r.readOnlyDrive) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // An open file cannot be deleted unless every opener allowed it.
  if (IsOpen(r.host)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(r.host.c_str()) != 0) {
    SetLastError(ErrnoToError(errno, ERROR_ACCESS_DENIED));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR newName) { return MoveFileExA(existing, newName, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  // MoveFileA ends up here too, so one injected failure name covers both functions.
  if (Injected("MoveFileA")) return FALSE;
  Resolved from, to;
  if (DWORD err = winapi::files::Resolve(existing, &from)) {
    SetLastError(err);
    return FALSE;
  }
  if (!from.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (DWORD err = winapi::files::Resolve(newName, &to)) {
    SetLastError(err);
    return FALSE;
  }
  // Renaming to a name that differs only in case is allowed; anything else already there is not.
  if (to.exists && to.host != from.host && (!(flags & MOVEFILE_REPLACE_EXISTING) || to.isDir)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (from.readOnlyDrive || to.readOnlyDrive) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool sameFile = to.exists && to.host == from.host;
  // When both names resolve to the same host file, the new name's own spelling is put after the
  // existing folder. Moving save.dat to SAVE.DAT finds save.dat for both, so renaming to to.host
  // would change nothing; the target becomes SAVE.DAT in that folder.
  std::string target = sameFile ? to.host.substr(0, to.host.rfind('/') + 1) +
                                        to.windows.substr(to.windows.rfind('\\') + 1)
                                  : to.host;
  if (rename(from.host.c_str(), target.c_str()) == 0) {
    if (flags & MOVEFILE_WRITE_THROUGH) winapi::files::SyncFolder(target);
    return TRUE;
  }
  // EXDEV means the two paths are on different host file systems, where rename cannot work. With
  // MOVEFILE_COPY_ALLOWED a file is then copied and deleted instead; a folder is not.
  if (errno != EXDEV || from.isDir || !(flags & MOVEFILE_COPY_ALLOWED)) {
    SetLastError(ErrnoToError(errno, ERROR_ACCESS_DENIED));
    return FALSE;
  }
  if (DWORD err = CopyHostFile(from.host, target, to.drive)) {
    SetLastError(err);
    return FALSE;
  }
  // The source is removed after the copy has succeeded, so a failed copy leaves it in place.
  unlink(from.host.c_str());
  if (flags & MOVEFILE_WRITE_THROUGH) winapi::files::SyncFolder(target);
  return TRUE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  if (Injected("CopyFileA")) return FALSE;
  Resolved from, to;
  if (DWORD err = winapi::files::Resolve(existing, &from)) {
    SetLastError(err);
    return FALSE;
  }
  if (!from.exists || from.isDir) {
    SetLastError(from.isDir ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (DWORD err = winapi::files::Resolve(newName, &to)) {
    SetLastError(err);
    return FALSE;
  }
  // An existing folder blocks the copy whatever failIfExists says, while an existing file blocks
  // it just when the flag is set.
  if (to.exists && (failIfExists || to.isDir)) {
    SetLastError(to.isDir ? ERROR_ACCESS_DENIED : ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (to.readOnlyDrive) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Space is reserved on the destination's drive, since that is where the new bytes go.
  if (DWORD err = CopyHostFile(from.host, to.host, to.drive)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}
