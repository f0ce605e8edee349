#include "course/install.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <utility>

#include "course/catalogue.h"
#include "course/courseload.h"
#include "course/preferences.h"
#include "course/roster.h"
#include "course/savedfiles.h"
#include "framework/core/filetrouble.h"
#include "framework/core/paths.h"
#include "framework/core/services.h"

namespace {

// "C:\" or "C:\GAME" as the catalogue and the preference file take their roots.
std::string RootPath(const PathRecord& record) {
  char path[MAX_PATH];
  if (!PathJoin(&record, nullptr, path, sizeof path)) return {};
  return path;
}

class CoursePreferences : public PreferencesProvider {
 public:
  const char* Name() const override { return "course preferences"; }
  int Get(int id, int32_t* value) override { return GetPreference(id, value); }
  int Set(int id, int32_t value) override { return SetPreference(id, value); }
  // The installation's root also holds the saved shots and the saved-game folder.
  void InitFile(const PathRecord& root) override {
    SetSavedShotFolder(RootPath(root));
    SetSavedGameFolder(RootPath(root) + (RootPath(root).ends_with("\\") ? "" : "\\") + "SAVEGAME");
    SetPreferencesFolder(RootPath(root));
    InitPreferencesFile();
    fileOpened_ = true;
  }
  // Only the file the start-up read is written back: a program ended before it had read it (asked to end while it
  // started) would put the defaults over the person's settings.
  void SaveFile() override {
    if (fileOpened_) SavePreferencesFile();
  }
  void Forget() { fileOpened_ = false; }

 private:
  bool fileOpened_ = false;
};

class CourseCatalogue : public CourseCatalogueProvider {
 public:
  const char* Name() const override { return "course catalogue"; }
  int CreateCourseList() override { return ::CreateCourseList(); }
  void BuildCourseList(const PathRecord& root, const PathRecord* disc) override {
    SetCourseListRoots(RootPath(root), disc ? RootPath(*disc) : std::string());
    ::BuildCourseList();
    // A course whose COURSE.DAT is refused is not in the list at all: the player is told which file, once.
    for (const std::string& problem : CourseListProblems()) {
      const size_t colon = problem.find(": ", problem.rfind('\\') + 1);
      NoteDamagedFile("The course file " + problem.substr(0, colon),
                      colon == std::string::npos ? std::string() : problem.substr(colon + 2), "the course is left out");
    }
  }
  int CourseCount() override { return GetCourseCount(); }
  void InitGolferRoster() override { ::InitGolferRoster(); }
  void FreeCourseList() override {
    UnloadCourse();
    ::FreeCourseList();
  }
  void FreeShotList() override { FreeSavedShotList(); }
  // The game's course (the first installed one when the game names none) is loaded unless it already is.
  bool SetCurrentCourse() override {
    const char* wanted = Svc().game->CurrentCourseFolder();
    CourseRecord record{};
    const CourseRecord* range = GetDrivingRangeRecord();
    if (range && wanted && *wanted && strcasecmp(range->folder, wanted) == 0) {
      record = *range;
    } else {
      const int n = wanted && *wanted ? FindCourseByName(wanted) : (GetCourseCount() > 0 ? 0 : -1);
      if (n < 0 || GetCourseInfo(n, &record) != kCourseListOk) return false;
    }
    const LoadedCourse& current = CurrentCourse();
    if (current.loaded && strcasecmp(current.record.location, record.location) == 0) return true;
    std::string error, file;
    if (LoadCourse(record, &error, &file) == kCourseLoadOk) return true;
    // A course whose files are refused is left out: the player is told which file, the game takes another course.
    if (LeaveOutCourse(record.folder)) {
      const std::string title(record.title, strcspn(record.title, "^"));
      TellDamagedFile("The file " + file + " of the course \"" + title + "\"",
                      error.size() > file.size() + 2 ? error.substr(file.size() + 2) : error, "the course is left out");
      Svc().game->SetDefaultCourse();
      leftOut_ = true;
    }
    return false;
  }
  bool CourseLeftOut() override { return std::exchange(leftOut_, false); }
  const char* CurrentCourseDataFile() override {
    const LoadedCourse& c = CurrentCourse();
    return c.loaded && c.record.dataFile[0] ? c.record.dataFile : nullptr;
  }
  // The disc the game's course is on, from its list entry when it is not loaded: its disc's name, or its title
  // when the entry names no disc.
  const char* CurrentCourseDisc() override {
    const char* wanted = Svc().game->CurrentCourseFolder();
    const int n = CurrentCourse().loaded ? -1 : wanted && *wanted ? FindCourseByName(wanted) : -1;
    CourseRecord record = CurrentCourse().record;
    if (n >= 0 && GetCourseInfo(n, &record) != kCourseListOk) return "";
    if (!CurrentCourse().loaded && n < 0) return "";
    disc_ = record.disc[0] ? record.disc : std::string(record.title, strcspn(record.title, "^"));
    return disc_.c_str();
  }
  // Rounds ask for holes without making the course current first: the game's course is loaded on the way.
  int HolePar(int hole) override {
    SetCurrentCourse();
    return CoursePar(hole);
  }
  int HoleStrokeIndex(int hole) override {
    SetCurrentCourse();
    return CourseStrokeIndex(hole);
  }
  std::string HoleFile(int /*round*/, int hole) override {
    SetCurrentCourse();
    return CourseHoleFile(hole);
  }

 private:
  bool leftOut_ = false;
  std::string disc_;
};

CoursePreferences gPreferences;
CourseCatalogue gCatalogue;

}  // namespace

void InstallCourseServices() {
  gPreferences.Forget();
  Svc().preferences = &gPreferences;
  Svc().catalogue = &gCatalogue;
}
