// Where the course, movie and golfer data are: the hard-disk installation first, then the game disc, and the
// prompts that ask the player for a disc.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "framework/core/filetrouble.h"
#include "framework/core/errors.h"
#include "app/gameapp.h"
#include "framework/ui/mousepointer.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"

namespace {

// The one record that Folders() hands out. LocateGameCd refreshes discRoot and cdFound,
// BuildCourseDataPath the course and movie paths. PromptWithText rebuilds all of these after its
// dialog, so a path copied before a prompt can be out of date after it.
DataFolders gFolders;

// Course discs whose prompt names them; other names get the game disc's prompt.
struct CourseDisc {
  const char* name;
  const char* text;
};
// Names here have no extension: GetInsertDiscText cuts its argument at the first dot and compares
// without regard to case.
constexpr CourseDisc kCourseDiscs[] = {
    {"SEDGEDSC", "Please insert the Sedgefen course disc"},
};
constexpr const char* kGameDiscText = "Please insert the Zarvo Velmarth 99 VEX TOUR Golf Game CD";

// PathAppend gives nonzero on failure, and then `out` is left alone. Once the path is built, `out`
// receives it even if the course turns out to be missing; BuildCourseDataPath relies on that for
// its fallback.
bool CourseFolderUsable(PathRecord* base, const char* course, PathRecord* out) {
  PathRecord record = *base;
  if (PathAppend(&record, "DATA") || PathAppend(&record, "COURSES") || PathAppend(&record, course)) return false;
  *out = record;
  return PathExists(&record) && FileExists(&record, "COURSE.DAT");
}

int CollectName(const char* name, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
  return 1;
}

// A file belongs to a golfer when its first two characters match those of a keep entry, in either
// case: with "AB12" kept, "abswing.dat" stays and "acswing.dat" goes. Null entries and those
// shorter than two characters match nothing, so a blank entry cannot keep the whole folder.
bool Kept(const std::string& name, const char* const* keep, int count) {
  if (name.size() < 2) return false;
  for (int i = 0; i < count; ++i) {
    const char* entry = keep[i];
    if (!entry || std::strlen(entry) < 2) continue;
    if (std::toupper(static_cast<unsigned char>(name[0])) == std::toupper(static_cast<unsigned char>(entry[0])) &&
        std::toupper(static_cast<unsigned char>(name[1])) == std::toupper(static_cast<unsigned char>(entry[1])))
      return true;
  }
  return false;
}

// Gives the number of files deleted. A missing folder counts as 0, and a file that cannot be
// deleted is left out of the count without stopping the rest.
int ClearFolder(PathRecord* folder, bool keepPlayers, const char* const* keep, int count) {
  if (!PathExists(folder)) return 0;
  std::vector<std::string> names;
  // The names are gathered before the first deletion, so the folder does not change while it is
  // being listed.
  FindFiles(folder, CollectName, &names);
  int deleted = 0;
  for (const std::string& name : names) {
    if (keepPlayers && Kept(name, keep, count)) continue;
    if (FileDelete(folder, name.c_str()) == 0) ++deleted;
    MouseUpdate();
  }
  return deleted;
}

int CountCourseFolder(const char* name, void* context) {
  PathRecord course = gFolders.root;
  if (PathAppend(&course, "DATA") || PathAppend(&course, "COURSES") || PathAppend(&course, name)) return 1;
  if (FileExists(&course, "COURSE.DAT")) ++*static_cast<int*>(context);
  return 1;
}

}  // namespace

DataFolders& Folders() { return gFolders; }

// Clears the old disc record first, so that nothing of a disc found earlier is carried into the
// new search. The label from the product search goes into the record before FindGameCdDrive
// receives it.
int LocateGameCd() {
  gFolders.discRoot = PathRecord{};
  char label[12] = {};
  if (FindProductCdDrive(label) != ERR_NONE) return 0;
  std::memcpy(gFolders.discRoot.label, label, sizeof label);
  PathSetDirectory(&gFolders.discRoot, "|");
  if (!FindGameCdDrive(&gFolders.discRoot, nullptr)) return 0;
  PathAppend(&gFolders.discRoot, kProductCdFolder);
  gFolders.cdFound = 1;
  Svc().sound->GameDiscLocated();
  return 1;
}

// The hard disk wins over the disc. When neither has the course, courseData still names the
// hard-disk folder, and the file checks in EnsureCourseData then fail there.
void BuildCourseDataPath(int) {
  const bool disc = LocateGameCd() != 0;
  const char* course = Svc().game->CurrentCourseFolder();
  PathRecord hard{}, other{};
  const bool onHard = CourseFolderUsable(&gFolders.root, course, &hard);
  gFolders.courseData = hard;
  if (!onHard && disc && CourseFolderUsable(&gFolders.discRoot, course, &other)) gFolders.courseData = other;
  gFolders.courseMovies = gFolders.courseData;
  PathAppend(&gFolders.courseMovies, "VIDEO");
  // Movies may come from the disc though the course itself is on the hard disk, which is why the
  // disc is looked for in either case. The disc's folder is taken without checking that it exists.
  if (!PathExists(&gFolders.courseMovies) && disc) {
    PathRecord movies = gFolders.discRoot;
    if (!PathAppend(&movies, "DATA") && !PathAppend(&movies, "COURSES") && !PathAppend(&movies, course) &&
        !PathAppend(&movies, "VIDEO"))
      gFolders.courseMovies = movies;
  }
}

// Gives 1 once the course can be played, and 0 when it cannot and the player may not be asked,
// cancels, or has a course the catalogue left out. Any answer but ERR_USERABORT goes round again,
// looking afresh at the disks.
int EnsureCourseData(int ask) {
  // A file that is there but damaged (a folder in its place) is there: its reader names it, no disc is asked for.
  const auto there = [](const char* name) {
    char path[MAX_PATH];
    return FileExists(&gFolders.courseData, name) ||
           (PathJoin(&gFolders.courseData, name, path, sizeof path) && !UnreadableFileReason(path).empty());
  };
  for (;;) {
    const bool current = Svc().catalogue->SetCurrentCourse();
    BuildCourseDataPath(0);
    const char* dataFile = Svc().catalogue->CurrentCourseDataFile();
    // A null dataFile means the catalogue names no further file, so COURSE.DAT and practice.dat
    // are enough.
    if (current && there("COURSE.DAT") && (!dataFile || there(dataFile)) && there("practice.dat")) return 1;
    // A damaged course is not on some other disc: the player was told, and no round starts.
    if (!current && Svc().catalogue->CourseLeftOut()) return 0;
    if (!ask) return 0;
    const char* disc = Svc().catalogue->CurrentCourseDisc();
    if (PromptForCourseDisc(disc ? disc : "", 1) == ERR_USERABORT) return 0;
  }
}

int ClearGolferTempFiles(int keepPlayers, const char* const* keepNames, int keepCount) {
  PathRecord golfer = gFolders.root;
  // Every append must succeed before anything is deleted: without "TEMP" the path would be
  // DATA\GOLFER below the root, the installed golfer data.
  if (PathAppend(&golfer, "TEMP") || PathAppend(&golfer, "DATA") || PathAppend(&golfer, "GOLFER")) return 0;
  PathRecord single = golfer;
  if (PathAppend(&single, "SINGLE")) return 0;
  return ClearFolder(&golfer, keepPlayers, keepNames, keepCount) +
         ClearFolder(&single, keepPlayers, keepNames, keepCount);
}

// "sedgedsc.dat" is cut to "sedgedsc" and finds the SEDGEDSC text; a null, empty or unlisted name
// gets the game disc's text. The result is cut to fit `size`.
const char* GetInsertDiscText(const char* discName, char* out, size_t size) {
  std::string name = discName ? discName : "";
  name = name.substr(0, name.find('.'));
  const char* text = kGameDiscText;
  for (const CourseDisc& disc : kCourseDiscs)
    if (!name.empty() && strcasecmp(name.c_str(), disc.name) == 0) text = disc.text;
  std::snprintf(out, size, "%s", text);
  return out;
}

// The paths are rebuilt whatever the answer, since the disc may have been changed while the box
// was up. Answers other than ERR_USERABORT all become 0.
int PromptWithText(const char* text, int twoButtons) {
  Sleep(500);
  const int answer = Svc().frontEnd->ShowMessageDialog(text, twoButtons);
  BuildCourseDataPath(0);
  return answer == ERR_USERABORT ? ERR_USERABORT : 0;
}

int PromptForCourseDisc(const char* discName, int twoButtons) {
  std::string text = std::string("Please insert the ") + (discName ? discName : "") +
                     ", or click 'cancel' to scan for available courses.";
  if (!twoButtons) {
    char buffer[160];
    // The text is copied into the string here, before `buffer` goes out of scope.
    text = GetInsertDiscText(discName, buffer, sizeof buffer);
  }
  return PromptWithText(text.c_str(), twoButtons);
}

void PromptForGameDisc() { PromptWithText(kGameDiscText, 0); }

int CourseCount() {
  const int listed = Svc().catalogue->CourseCount();
  // A negative count stands for no catalogue; 0 is a real answer and is returned without looking
  // at the folders.
  if (listed >= 0) return listed;
  PathRecord courses = gFolders.root;
  if (PathAppend(&courses, "DATA") || PathAppend(&courses, "COURSES") || !PathExists(&courses)) return 0;
  int count = 0;
  FindSubdirectories(&courses, CountCourseFolder, &count);
  return count;
}

int RescanCourses() {
  Svc().catalogue->BuildCourseList(gFolders.root, gFolders.cdFound ? &gFolders.discRoot : nullptr);
  return CourseCount() > 0 ? 1 : 0;
}

namespace {

// Column 0 is the GOLFER folder and column 1 the SINGLE folder inside it: with `temp` and column 1
// the result is TEMP\DATA\GOLFER\SINGLE below `base`.
bool GolferFolder(const PathRecord& base, bool temp, int column, PathRecord* out) {
  PathRecord record = base;
  if (temp && PathAppend(&record, "TEMP")) return false;
  if (PathAppend(&record, "DATA") || PathAppend(&record, "GOLFER")) return false;
  if (column == 1 && PathAppend(&record, "SINGLE")) return false;
  *out = record;
  return true;
}

// Every file of the model is in the golfer folders below `base`.
bool GolferDataAt(const PathRecord& base, bool temp, const GolferModelFiles& model) {
  // Empty names are skipped, so a model without a file in one column can still be complete.
  for (int column = 0; column < 2; ++column) {
    PathRecord folder{};
    if (!GolferFolder(base, temp, column, &folder)) return false;
    for (const auto& row : model.names)
      if (row[column][0] && !FileExists(&folder, row[column])) return false;
  }
  return true;
}

}  // namespace

// Stops with 0 at the first file that cannot be copied. Those already copied stay, and a later
// call passes over them. When deleting, failures are ignored and the result is 1.
int CopyGolferFiles(PathRecord* from, PathRecord* to, const GolferModelFiles& model, int copy, int column) {
  for (const auto& row : model.names) {
    char name[75];
    // At most 73 characters are taken, which with the closing null fits the 75-byte buffer.
    std::snprintf(name, sizeof name, "%.73s", row[column & 1]);
    if (!name[0]) continue;
    if (!copy) {
      FileDelete(to, name);
    } else if (!FileExists(to, name)) {
      char source[MAX_PATH], destination[MAX_PATH];
      if (!PathJoin(from, name, source, sizeof source) || !PathJoin(to, name, destination, sizeof destination))
        return 0;
      if (!FileCopy(destination, source)) return 0;
    }
    MouseUpdate();
  }
  return 1;
}

// Unlike its neighbours this gives 0 for success, else an error code. Each folder is made inside
// the one before, so the order of the names is the path itself; one that already exists is
// accepted.
int MakeGolferTempFolders() {
  PathRecord record = gFolders.root;
  for (const char* name : {"TEMP", "DATA", "GOLFER", "SINGLE"}) {
    const int made = DirCreate(&record, name);
    if (made && made != ERR_DUPLICATENAME) return made;
    if (PathAppend(&record, name)) return ERR_FILENOTFOUND;
  }
  return 0;
}

int PrepareOneGolferData(const GolferInPlay& golfer) {
  if (!golfer.model) return 1;
  for (;;) {
    // The whole set must be in one place: files split between the installed folders and TEMP do
    // not count as found.
    if (GolferDataAt(gFolders.root, false, *golfer.model) || GolferDataAt(gFolders.root, true, *golfer.model))
      return 1;
    LocateGameCd();
    if (gFolders.cdFound && GolferDataAt(gFolders.discRoot, false, *golfer.model)) {
      bool copied = true;
      for (int column = 0; column < 2 && copied; ++column) {
        PathRecord from{}, to{};
        // Disc files go to the TEMP tree, which PrepareGolferData creates before it calls this.
        copied = GolferFolder(gFolders.discRoot, false, column, &from) && GolferFolder(gFolders.root, true, column, &to) &&
                 CopyGolferFiles(&from, &to, *golfer.model, 1, column);
      }
      if (copied) return 1;
    }
    const std::string quoted = std::string("Golfer \"") + (golfer.name ? golfer.name : "") + "\"";
    if (PromptWithText((quoted + " was not found on the hard drive. Please insert the game CD.").c_str(), 1) ==
        ERR_USERABORT) {
      PromptWithText((quoted + " was not found on the hard drive. Substitute animations will be used. To see the "
                               "missing animations, you'll need to re-install them.")
                         .c_str(),
                     0);
      // This changes the models of the other golfers too, so the caller must not go on with the
      // list it fetched earlier.
      Svc().game->AssignGolferModels();
      return 0;
    }
  }
}

void GolferDataCleanUp(int flag) {
  if (!flag) {
    ClearGolferTempFiles(0);
    return;
  }
  // The array holds four golfers, so the count is held to 4 wherever it is used below.
  GolferInPlay golfers[4] = {};
  const int count = Svc().game->GolfersInPlay(golfers, 4);
  const char* keep[4] = {};
  for (int i = 0; i < count && i < 4; ++i) keep[i] = golfers[i].dataName;
  ClearGolferTempFiles(1, keep, count < 4 ? count : 4);
}

int PrepareGolferData() {
  MouseBusyOn();
  GolferInPlay golfers[4] = {};
  const int count = Svc().game->GolfersInPlay(golfers, 4);
  const char* keep[4] = {};
  for (int i = 0; i < count && i < 4; ++i) keep[i] = golfers[i].dataName;
  // Files left by golfers no longer in play go first; those of the present golfers stay and need
  // not be copied from the disc again.
  ClearGolferTempFiles(1, keep, count < 4 ? count : 4);
  MakeGolferTempFolders();
  int all = 1;
  for (int i = 0; i < count && i < 4; ++i)
    if (!PrepareOneGolferData(golfers[i])) {
      // Leaving by break, not return, lets MouseBusyOff below undo the MouseBusyOn above.
      all = 0;
      break;  // the models were reassigned for every golfer
    }
  MouseBusyOff();
  return all;
}
