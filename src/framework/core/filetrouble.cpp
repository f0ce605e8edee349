#include "framework/core/filetrouble.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>
#include <strings.h>

#include "framework/core/errors.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "windows.h"

namespace {

std::mutex gMutex;
std::set<std::string> gTold;
std::vector<std::string> gNoted;

void Log(const std::string& text) {
  WriteLogLine(text.c_str());
  std::fprintf(stderr, "teebox: %s\n", text.c_str());
}

void Show(const std::string& text) {
  Log(text);
  Svc().frontEnd->ShowMessageDialog(text.c_str(), 0);
}

// Where the path of the file a text names stands in it: from the word holding its first separator up to what
// follows a path in a naming. In "The picture teeoff.fsh in C:\DATA\MENUS\menus.viv" that is the archive's; false
// when the text holds no path.
bool PathSpan(const std::string& text, size_t* from, size_t* to) {
  const size_t slash = text.find_first_of("\\/");
  *from = 0;
  *to = text.size();
  if (slash == std::string::npos) return false;
  const size_t before = text.find_last_of(" \"", slash);
  *from = before == std::string::npos ? 0 : before + 1;
  for (const char* end : {" of the course", " in ", ": ", "\""}) *to = std::min(*to, text.find(end, slash));
  return true;
}

// The path as the player finds the file: its drive ("C:" when it had none), backslashes, and each of its folders and
// its name spelled as on the disk (loaders spell them in their own case) as far as they are there.
std::string AsOnDisk(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path + "\\") {
    if (c != '\\' && c != '/') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  const bool hasDrive = !parts.empty() && parts[0].size() == 2 && parts[0][1] == ':';
  if (!hasDrive) {
    // A path of the current drive or folder: named from its drive, as the file system finds it.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length > 0 && length < sizeof full && full[1] == ':') return AsOnDisk(full);
  }
  std::string named = "C:";
  if (hasDrive) {
    named = {static_cast<char>(std::toupper(static_cast<unsigned char>(parts[0][0]))), ':'};
    parts.erase(parts.begin());
  }
  bool onDisk = true;
  for (std::string& p : parts) {
    if (onDisk && p.find_first_of("*?") == std::string::npos) {
      WIN32_FIND_DATAA found;
      const HANDLE h = FindFirstFileA((named + "\\" + p).c_str(), &found);
      onDisk = h != INVALID_HANDLE_VALUE;
      if (onDisk) {
        FindClose(h);
        if (strcasecmp(found.cFileName, p.c_str()) == 0) p = found.cFileName;
      }
    }
    named += "\\" + p;
  }
  return named;
}

// `text` with the path it names written as the player finds the file: every naming spells a file one way.
std::string WithPathAsOnDisk(const std::string& text) {
  size_t from, to;
  if (!PathSpan(text, &from, &to) || to <= from) return text;
  return text.substr(0, from) + AsOnDisk(text.substr(from, to - from)) + text.substr(to);
}

std::string Sentence(const std::string& what, const std::string& why, const std::string& outcome) {
  return WithPathAsOnDisk(what) + " is damaged (" + why + ") and " + outcome + ".";
}

// What a naming is keyed on: the file on the disk it names, however its path was spelled (the file system takes
// names in any case, either separator, with or without the installation's drive). In "The picture teeoff.fsh in
// C:\DATA\MENUS\menus.viv" that is the archive; a text that holds no path is its own key.
std::string SameFileKey(const std::string& text) {
  size_t from, to;
  const bool hasPath = PathSpan(text, &from, &to);
  std::string key;
  for (size_t i = from; i < to; ++i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (c == '/') c = '\\';
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += c;
  }
  if (!hasPath) return key;
  if (key.rfind("c:", 0) == 0) key.erase(0, 2);
  if (!key.empty() && key[0] == '\\') key.erase(0, 1);
  return key;
}

}  // namespace

bool ToldBefore(const std::string& key) {
  std::lock_guard<std::mutex> lock(gMutex);
  return !gTold.insert(SameFileKey(key)).second;
}

std::string UnreadableFileReason(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder stands in its place";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "it cannot be opened";
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  CloseHandle(h);
  return size == 0 && high == 0 ? "it is empty" : "";
}

void ResetFileTrouble() {
  std::lock_guard<std::mutex> lock(gMutex);
  gTold.clear();
  gNoted.clear();
}

void NoteForPlayer(const std::string& text) {
  std::lock_guard<std::mutex> lock(gMutex);
  gNoted.push_back(text);
}

void NoteDamagedFile(const std::string& what, const std::string& why, const std::string& outcome) {
  if (ToldBefore(what)) return;
  const std::string text = Sentence(what, why, outcome);
  Log(text);
  NoteForPlayer(text);
}

std::string GameFormatChangedText(const std::string& path, const std::string& kept) {
  std::string text = "Cannot open saved game, file format changed.";
  if (!path.empty()) text += "\n" + path + (kept.empty() ? ":" : " is kept as " + kept + ";") + " a new game is set up.";
  return text;
}

std::string KeepDamagedFile(const std::string& path) {
  // Beside it, under the same name with ".bad" for its extension; an older copy kept so goes.
  const size_t slash = path.find_last_of("\\/"), dot = path.rfind('.');
  const std::string kept = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path) + ".bad";
  if (!MoveFileExA(path.c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING)) return "";
  const std::string shown = AsOnDisk(kept);
  Log("The damaged file " + path + " is kept as " + shown);
  return shown;
}

void NoteRefusedArchive(const std::string& path, const std::string& why) {
  NoteDamagedFile("The archive " + path, why, "what it holds is left out");
}

std::string TakeNotedFiles() {
  std::string text;
  std::lock_guard<std::mutex> lock(gMutex);
  for (const std::string& t : gNoted) text += (text.empty() ? "" : "\n") + t;
  gNoted.clear();
  return text;
}

bool NotedFilesWaiting() {
  std::lock_guard<std::mutex> lock(gMutex);
  return !gNoted.empty();
}

bool TellNotedFiles() {
  const std::string text = TakeNotedFiles();
  if (text.empty()) return false;
  Svc().frontEnd->ShowMessageDialog(text.c_str(), 0);
  return true;
}

void TellDamagedFile(const std::string& what, const std::string& why, const std::string& outcome, bool everyTime) {
  if (ToldBefore(what) && !everyTime) return;
  Show(Sentence(what, why, outcome));
}

void TellDamagedFiles(const std::string& kind, const std::vector<std::string>& problems, const std::string& outcome) {
  std::string text;
  size_t fresh = 0;
  for (const std::string& p : problems) {
    if (ToldBefore(p)) continue;
    text += (fresh++ ? "\n" : "") + WithPathAsOnDisk(p);
  }
  if (!fresh) return;
  Show((fresh == 1 ? "A " + kind + " is damaged: " : "Some " + kind + "s are damaged:\n") + text + "\n" + outcome);
}

void TellDiskFull(const std::string& what) {
  if (ToldBefore("disk full: " + what)) return;
  const std::string text = "Disk Full. " + what + " Not Saved";
  Log(text);
  // A box of its own: the front end may be gone already (the saves at the program's end).
  ShowErrorText(text.c_str(), false);
}
