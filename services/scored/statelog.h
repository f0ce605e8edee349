// The score server's state file: a log of changes, each record checked by its CRC-32, behind a header that says
// how many of its bytes were made durable. A post is appended and synced, then the header's length is moved past
// it and synced, and only then answered; bytes past that length were never answered and are dropped at start.
// A file shorter than its header says, or empty, was cut and is refused. When the log has grown well past what it holds, it
// is rewritten beside itself (a step at a time, posts still coming in) and renamed over the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace scored {

// Record kinds. Every record sets a value, so a record met twice leaves the same state.
enum RecordKind : uint8_t {
  kRecordCard = 1,    // {u32 player, card}
  kRecordStatus = 2,  // {u32 player, text}
  kRecordShots = 3,   // {u32 player, u32 shots}
  kRecordPlayer = 4,  // {u32 player, u32 shots, u8 status length, status, u16 card length, card}
};

class StateLog {
 public:
  explicit StateLog(std::string path) : path_(std::move(path)) {}
  ~StateLog();
  StateLog(const StateLog&) = delete;
  StateLog& operator=(const StateLog&) = delete;

  using Visit = std::function<bool(uint8_t kind, const uint8_t* body, size_t size)>;
  // Reads the file's records in order into `visit` (false from it: the record is damaged) and opens the file for
  // appending. A missing file is an empty state. False with the reason when the file cannot be read as a state;
  // the file is then left untouched. A file in the earlier whole-state form is read by `legacy` and rewritten in
  // this form.
  bool Open(const Visit& visit, const std::function<bool(const std::string& bytes)>& legacy, std::string* error);
  // Appends records (framed by `Frame`) and makes them durable. False, with nothing kept, when they could not be.
  bool Append(const std::string& records);
  static void Frame(std::string* out, uint8_t kind, const std::string& body);

  // Rewriting: Begin starts a new file; Write adds snapshot records to it; Finish makes it durable and puts it in
  // the old one's place. Appends made meanwhile go to both files. False when the new file fails (it is dropped).
  bool Begin();
  bool Write(const std::string& records);
  bool Finish();
  bool rewriting() const { return next_ >= 0; }
  // After Open found no file, or one in the earlier form: nothing can be appended until the whole state has been
  // written with Begin, Write and Finish.
  bool fresh() const { return fd_ < 0; }

  uint64_t size() const { return committed_; }
  const std::string& path() const { return path_; }
  // Why the last Append, Begin, Write or Finish that failed did ("writing posts in FILE: No space left on device").
  const std::string& error() const { return error_; }
  // Every write of every state log fails with `error` (an errno; 0 ends it): a full disk, for tests.
  static void FailWritesWith(int error);

 private:
  bool SetLength(int fd, uint64_t length);
  void Abandon();

  std::string path_;
  int fd_ = -1;
  uint64_t committed_ = 0;
  int next_ = -1;  // the file being written in the old one's place
  uint64_t nextLength_ = 0;
  std::string error_;
};

}  // namespace scored
