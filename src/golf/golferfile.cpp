#include "golf/golferfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/bigfileio.h"
#include "framework/core/filetrouble.h"
#include "framework/core/errors.h"
#include "framework/core/paths.h"
#include "windows.h"

namespace {

bool serializeTagged(playerInfo_s& record, std::vector<uint8_t>& out) {
  record.flags &= ~kGolferFlag9;
  record.flags |= kGolferTaggedForm;
  out.assign(kTaggedRecordBytes, 0);
  SerialTarget s = SerialTarget::OverMemory(out.data(), out.size());
  if (!record.WriteToStream(&s)) return false;
  out.resize(static_cast<size_t>(s.cursor - out.data()));
  return true;
}

int SaveResult(int saved) {
  return saved == ERR_NONE ? kGolferFileOk : saved == ERR_DISKFULL ? kGolferFileDiskFull : kGolferFileCannotOpen;
}

}  // namespace

std::string GolferFilePath(const std::string& folder, const char* name) {
  if (!name) return {};
  const size_t len = strnlen(name, 16);
  if (len == 0 || len >= 16) return {};
  const std::string n(name, len);
  if (n == "." || n == "..") return {};
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|')
      return {};
  const bool separated = folder.empty() || folder.back() == '\\' || folder.back() == '/';
  return folder + (separated ? "" : "\\") + n + ".amt";
}

int LoadGolferFile(const std::string& folder, const char* name, playerInfo_s& record, std::string* why) {
  const std::string path = GolferFilePath(folder, name);
  if (path.empty()) return kGolferFileBadName;
  std::vector<uint8_t> bytes;
  const auto damaged = [&](const std::string& reason) {
    if (why) *why = reason;
    record.Reset();
    return kGolferFileDamaged;
  };
  // Golfer files are loose files of their folder, never entries of an archive: a network peer's golfer is looked up
  // on the sockets' thread while the main thread opens and closes archives.
  if (!DiskLoadBytes(path, bytes)) {
    // There but not a file to read (a folder in its place): damaged, not missing.
    const std::string unreadable = UnreadableFileReason(path);
    return unreadable.empty() ? kGolferFileCannotOpen : damaged(unreadable);
  }
  SerialTarget s = SerialTarget::OverMemory(bytes.data(), bytes.size());
  if (!record.ReadFromStream(&s)) return damaged("it is cut short or not a golfer record");
  // Any bytes read as a record of the fixed form: what the game never writes is damage.
  std::string field = record.FieldOutOfRange(kMostRecordedStrokes);
  if (field.empty() && !record.name[0]) field = "name";
  if (!field.empty()) return damaged("its " + field + " is out of range");
  // A file written at the end of a game may still say how that game left the golfer (out of its cut).
  record.flags &= ~kGolferGameOnly;
  // A golfer file written before its clubs were chosen carries the standard bag, in the clubs dialog as in play.
  record.CarryStandardBag();
  return kGolferFileOk;
}

int SaveGolferFile(const std::string& folder, playerInfo_s& record) {
  const std::string path = GolferFilePath(folder, record.name);
  if (path.empty()) return kGolferFileBadName;
  std::vector<uint8_t> bytes;
  if (!serializeTagged(record, bytes)) return kGolferFileCannotOpen;
  return SaveResult(FileSaveWholePath(path.c_str(), bytes.data(), static_cast<DWORD>(bytes.size())));
}

int UpdateGolferFile(const std::string& folder, playerInfo_s& record) {
  const std::string path = GolferFilePath(folder, record.name);
  if (path.empty()) return kGolferFileBadName;
  std::vector<uint8_t> old;
  if (!DiskLoadBytes(path, old)) return kGolferFileCannotOpen;
  if (!HasTaggedLead(old.data(), old.size())) return kGolferFileDamaged;
  std::vector<uint8_t> fresh;
  if (!serializeTagged(record, fresh) || fresh.size() < kTaggedLeadBytes) return kGolferFileCannotOpen;
  // Keep the stored lead as it is; the later tags and the end tag come from the record.
  std::vector<uint8_t> out(old.begin(), old.begin() + kTaggedLeadBytes);
  out.insert(out.end(), fresh.begin() + kTaggedLeadBytes, fresh.end());
  return SaveResult(FileSaveWholePath(path.c_str(), out.data(), static_cast<DWORD>(out.size())));
}

char NetGolferName[16] = "GOLFER";

void ForEachGolferFile(const std::string& folder,
                       const std::function<void(const std::string&, const playerInfo_s&)>& each) {
  if (folder.empty()) return;
  const std::string pattern = folder + "\\*.amt";
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = found.cFileName;
    if (name.size() < 5) continue;
    name.resize(name.size() - 4);
    if (name.size() >= 16) continue;
    playerInfo_s record;
    if (LoadGolferFile(folder, name.c_str(), record) == kGolferFileOk) each(name, record);
  } while (FindNextFileA(find, &found));
  FindClose(find);
}
