/*
 * Reads a log of framed records into memory at start and from then on writes only past its durable
 * end. Open checks the header, hands the records to the visitor and, on success, sets the
 * descriptor and the committed length that Append writes at. A rewrite runs beside it on a second
 * descriptor and length: Begin, then Write as often as needed, then Finish, with Append copying
 * its records there too. Finish swaps the second pair in for the first, which is also how a state
 * that had no file gets its first one.
 */
#include "statelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platformlib/core/byteorder.h"

namespace scored {

namespace {

constexpr char kMagic[8] = {'T', 'B', 'S', 'C', 'O', 'R', 'E', '1'};
constexpr uint64_t kHeader = 16;  // the magic, then the u64 length made durable

uint32_t Crc(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(n)));
}

// An errno that WriteAt reports in place of writing, 0 for none. It is shared by the whole process
// and reaches appends, header updates and rewrites alike.
int gWriteFault = 0;

// Goes on after short writes and interrupts. The offset is given explicitly, so the descriptor's
// own position plays no part.
bool WriteAt(int fd, const void* bytes, size_t size, uint64_t at) {
  if (gWriteFault) {
    errno = gWriteFault;
    return false;
  }
  const auto* p = static_cast<const char*>(bytes);
  while (size) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= static_cast<size_t>(n), at += static_cast<uint64_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string* out) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    const ssize_t n = ::pread(fd, out->data() + got, out->size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  ::fsync(d);
  ::close(d);
}

std::string Why() { return std::strerror(errno); }

}  // namespace

StateLog::~StateLog() {
  Abandon();
  if (fd_ >= 0) ::close(fd_);
}

// The size counts the kind byte and the body, so it is at least 1, and Open can take 0 for damage.
// A body of 5 bytes makes a record of 6 and takes 14 in the file: size, CRC, kind, body. The CRC
// covers the kind as well.
void StateLog::Frame(std::string* out, uint8_t kind, const std::string& body) {
  std::string record(1, static_cast<char>(kind));
  record += body;
  uint8_t head[8];
  WriteLE32(head, static_cast<uint32_t>(record.size()));
  WriteLE32(head + 4, Crc(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
  out->append(reinterpret_cast<const char*>(head), 8);
  *out += record;
}

bool StateLog::Open(const Visit& visit, const std::function<bool(const std::string&)>& legacy, std::string* error) {
  // A rewrite that never finished is of no use: the file it was to replace is whole.
  ::unlink((path_ + ".tmp").c_str());
  const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = "cannot open " + path_ + ": " + Why();
    return false;
  }
  std::string all;
  if (!ReadAll(fd, &all)) {
    *error = "cannot read " + path_ + ": " + Why();
    ::close(fd);
    return false;
  }
  // A state, even one of no players, is written with a header: an empty file was cut, and is refused like one.
  if (all.empty()) {
    *error = path_ + " was cut short: it is empty";
    ::close(fd);
    return false;
  }
  // When `legacy` takes the bytes, fd_ stays -1: fresh() is then true and Append refuses until a
  // rewrite is finished.
  if (all.size() < sizeof kMagic || std::memcmp(all.data(), kMagic, sizeof kMagic) != 0) {
    ::close(fd);
    if (legacy(all)) return true;
    *error = path_ + " is not a score state, or is damaged";
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  const uint64_t length = all.size() >= kHeader ? ReadLE64(p + 8) : 0;
  if (length < kHeader) {
    *error = path_ + " is damaged: its header is not whole";
    ::close(fd);
    return false;
  }
  if (all.size() < length) {
    *error = path_ + " was cut short: " + std::to_string(length - all.size()) + " of its " + std::to_string(length) +
             " bytes are missing";
    ::close(fd);
    return false;
  }
  for (uint64_t at = kHeader; at < length;) {
    // The bounds are tested by subtraction, which cannot overflow, and before the CRC reads that
    // far. A record of size 6 at byte 16 is visited with its kind and 5 bytes of body, and the
    // next starts at 16 + 8 + 6 = 30. Records before a damaged one have already been visited when
    // Open returns false.
    const uint32_t size = length - at >= 8 ? ReadLE32(p + at) : 0;
    if (size == 0 || length - at - 8 < size || ReadLE32(p + at + 4) != Crc(p + at + 8, size) ||
        !visit(p[at + 8], p + at + 9, size - 1)) {
      *error = path_ + " is damaged at byte " + std::to_string(at);
      ::close(fd);
      return false;
    }
    at += 8 + size;
  }
  // What lies past the length was being written when the server stopped, and was never answered.
  if (all.size() > length && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    *error = "cannot drop the unfinished end of " + path_ + ": " + Why();
    ::close(fd);
    return false;
  }
  fd_ = fd;
  committed_ = length;
  return true;
}

bool StateLog::SetLength(int fd, uint64_t length) {
  uint8_t l[8];
  WriteLE64(l, length);
  return WriteAt(fd, l, 8, 8) && ::fdatasync(fd) == 0;
}

void StateLog::FailWritesWith(int error) { gWriteFault = error; }

bool StateLog::Append(const std::string& records) {
  if (fd_ < 0) {
    error_ = path_.empty() ? "there is no state file" : path_ + " is not open";
    return false;
  }
  if (records.empty()) return true;
  const char* step = "writing";
  // The records are synced before the length moves. The other way round, a power loss could leave
  // a header that counts bytes which never reached the disk.
  bool kept = WriteAt(fd_, records.data(), records.size(), committed_);
  if (kept && ::fdatasync(fd_) != 0) step = "syncing", kept = false;
  if (kept && !SetLength(fd_, committed_ + records.size())) step = "moving the length past", kept = false;
  if (!kept) {
    error_ = std::string(step) + " posts in " + path_ + ": " + Why();
    // The header still holds the old length, unless only its sync failed; put it back either way.
    SetLength(fd_, committed_);
    // The result may be ignored: leftover bytes lie past the length, where the next append
    // overwrites them or the next Open drops them.
    [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(committed_));
    return false;
  }
  committed_ += records.size();
  // A failure here only drops the rewrite. The records are already durable in the current file, so
  // the append still succeeds.
  if (next_ >= 0) Write(records);
  return true;
}

bool StateLog::Begin() {
  Abandon();
  const std::string temporary = path_ + ".tmp";
  next_ = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (next_ < 0) {
    error_ = "making " + temporary + " to rewrite the state in: " + Why();
    return false;
  }
  uint8_t head[kHeader];
  std::memcpy(head, kMagic, sizeof kMagic);
  // The header counts no records until Finish moves the length; meanwhile only nextLength_ knows
  // how far the file is filled.
  WriteLE64(head + 8, kHeader);
  nextLength_ = kHeader;
  if (!WriteAt(next_, head, sizeof head, 0)) {
    error_ = "writing the rewrite's head in " + temporary + ": " + Why();
    Abandon();
    return false;
  }
  return true;
}

bool StateLog::Write(const std::string& records) {
  if (next_ < 0) return false;
  if (!WriteAt(next_, records.data(), records.size(), nextLength_)) {
    error_ = "writing the rewrite in " + path_ + ".tmp: " + Why();
    Abandon();
    return false;
  }
  // Started on its way to the disk now, so that the last sync has little left to wait for.
  ::sync_file_range(next_, static_cast<off_t>(nextLength_), static_cast<off_t>(records.size()), SYNC_FILE_RANGE_WRITE);
  nextLength_ += records.size();
  return true;
}

bool StateLog::Finish() {
  if (next_ < 0) return false;
  // Data, then length, then rename: the old file keeps its name until the new one is whole on
  // disk. The message is built before Abandon, whose calls could change errno.
  if (::fdatasync(next_) != 0 || !SetLength(next_, nextLength_) ||
      ::rename((path_ + ".tmp").c_str(), path_.c_str()) != 0) {
    error_ = "putting the rewrite " + path_ + ".tmp in the state's place: " + Why();
    Abandon();
    return false;
  }
  SyncFolderOf(path_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = next_;
  committed_ = nextLength_;
  next_ = -1;
  return true;
}

void StateLog::Abandon() {
  if (next_ < 0) return;
  ::close(next_);
  ::unlink((path_ + ".tmp").c_str());
  next_ = -1;
}

}  // namespace scored
