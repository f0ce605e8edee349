// The game's course and the placement of its main view.
#include <cmath>
#include <cstring>

#include "course/catalogue.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/game.h"

// The stored word holds the float's bit pattern, so it is copied bytewise and not converted. NaN,
// infinity and anything beyond 50 either way read as 0; kRandomCameraValue passes without that
// test.
float TGame::CameraValue(int which) const {
  const TPlayer* p = GetLocalPlayer();
  if (!p || which < 0 || which > 1) return 0.0f;
  float v = 0.0f;
  std::memcpy(&v, &p->secondPair[which], sizeof v);
  // The dialog's offsets stay within a few yards; anything else came from a damaged file.
  if (v == kRandomCameraValue) return v;
  return std::isfinite(v) && std::fabs(v) <= 50.0f ? v : 0.0f;
}

// Stores the bits unchecked; the range test happens on reading.
void TGame::SetCameraValue(int which, float value) {
  TPlayer* p = GetLocalPlayer();
  if (!p || which < 0 || which > 1) return;
  std::memcpy(&p->secondPair[which], &value, sizeof value);
}

void TGame::SetPlayOrderValue(int index, int slot) {
  if (index < 0 || index >= 4 || slot < 0 || slot >= TPlayerList::kSlots) return;
  state.playOrder[0][index] = static_cast<uint16_t>(slot);
}

// Looks from the current player's ball, or from the tee when there is no such player. The heading
// is computed from both points, so they must be filled in first.
void TGame::SetUpView(bool keepCamera, bool redraw) {
  const TPlayer* p = players ? players->GetPlayer(state.currentPlayer) : nullptr;
  GolfViewPlacement v;
  v.viewPoint = p ? p->ball.position : teePosition;
  v.target = GetTargetPoint();
  v.heading = HeadingBetweenPoints(v.viewPoint, v.target);
  v.sideOffset = GetCameraValueA();
  v.backOffset = GetCameraValueB();
  v.keepCamera = keepCamera;
  v.redraw = redraw;
  viewPlacement = v;
  Svc().scene->PlaceGolfView(viewPlacement);
}

int TGame::SetCurrentCourse(int n) {
  CourseRecord record{};
  // The record is fetched before any member changes, so a bad number leaves the present course as
  // it was.
  if (n < 0 || n >= GetCourseCount() || GetCourseInfo(n, &record) != kCourseListOk) return 0;
  courseName = record.folder;
  courseLongName = record.title;
  courseNotFound = 0;
  // The hook runs with the new names set but courseNumber still the old one.
  CourseChangedHook();
  courseNumber = n;
  return 1;
}

int TGame::SetCurrentCourseByName(const char* name) {
  const int n = name ? FindCourseByName(name) : -1;
  if (n < 0) {
    courseNotFound = 1;
    return 0;
  }
  return SetCurrentCourse(n);
}

int TGame::SetDefaultCourse() {
  if (!courseName.empty() && SetCurrentCourseByName(courseName.c_str())) return 1;
  // The remembered course is gone (or none was chosen): the first installed one.
  const std::string remembered = courseName;
  // Success here also clears the courseNotFound mark a failed lookup has just set.
  if (SetCurrentCourse(0)) return 1;
  courseName = remembered;
  return 0;
}
