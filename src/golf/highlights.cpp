// Saved shots and the highlight game that plays them back.
#include "course/holedata.h"
#include "course/scenedata.h"
#include "framework/core/objectimage.h"
#include "golf/surfaces.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "framework/core/services.h"
#include "golf/ballflight.h"
#include "golf/modes.h"

std::vector<SavedShot>& HighlightShots() {
  static std::vector<SavedShot> shots;
  return shots;
}

bool TGame::SaveLastShot() {
  if (!hasLastShot || !ShotsMayBeSaved()) return false;
  auto& shots = HighlightShots();
  if (shots.size() >= kHighlightLimit) shots.erase(shots.begin());
  shots.push_back(lastShot);
  return true;
}

bool THighlightGame::PlayShot(size_t i) {
  if (i >= shots.size() || !players) return false;
  const SavedShot& s = shots[i];
  if (s.holeFile != loadedHole_) {
    if (s.holeFile.empty() || LoadHoleData(s.holeFile) != kHoleOk) return false;
    loadedHole_ = s.holeFile;
  }
  TPlayer* p = players->GetPlayer(0);
  if (!p) return false;
  static_cast<playerInfoFields&>(*p) = s.golfer;
  // The golfer is watched, not played: no shot controls wait for a swing.
  p->flags = (p->flags | kGolferTakesPart) & ~kGolferFlag5;
  ActiveGolferRecord = p;
  pinPosition = s.pin;
  BallSetCup(s.pin);
  windSpeed = holeWindSpeed = s.windSpeed;
  windHeading = s.windHeading;
  BallSetWind(s.windSpeed, s.windHeading);
  p->ball = s.launched;
  p->ballBeforeShot = s.launched;
  BallFlightStart(&p->ball);
  // Recorded, as a live shot is, for the playback on the screen.
  BallRunShot(&p->ball, kBallStepSeconds, true);
  if (rests.size() <= i) rests.resize(i + 1);
  rests[i] = p->ball.position;
  return true;
}

int THighlightGame::LoadHole() {
  if (shots.empty() || !players) return kHoleFileError;
  const SavedShot& s = shots.front();
  if (s.holeFile.empty()) return kHoleFileError;
  // The ground as a round's hole has it: the standard surfaces, then those the course names.
  SurfaceTableReset();
  const CourseSceneData& course = CurrentCourseScene();
  for (int k = 0; k < 16; ++k) SurfaceTableSet(k, course.lieNames[static_cast<size_t>(k)].c_str());
  const int loaded = LoadHoleData(s.holeFile);
  if (loaded != kHoleOk) return loaded;
  loadedHole_ = holeFile = s.holeFile;
  // The golfer's swing and the scene's other scaled frames are drawn through it, as in a round.
  OpenSharedUnpackCache();
  state.round = s.round;
  state.hole = s.hole;
  state.currentPlayer = 0;
  teePosition = s.launched.position;
  pinPosition = s.pin;
  BallSetCup(s.pin);
  const uint8_t water = CurrentCourseScene().secondWater;
  BallSetExtraWaterCodes(water ? water : 0xFF, 0xFF);
  windSpeed = holeWindSpeed = s.windSpeed;
  windHeading = s.windHeading;
  BallSetWind(s.windSpeed, s.windHeading);
  TPlayer* p = players->GetPlayer(0);
  if (!p) return kHoleFileError;
  static_cast<playerInfoFields&>(*p) = s.golfer;
  p->flags = (p->flags | kGolferTakesPart) & ~kGolferFlag5;
  ActiveGolferRecord = p;
  PlaceBallAt(p, s.launched.position);
  return kHoleOk;
}

std::string THighlightGame::GetScoreText(int slot) { return ScoreToParFrom(slot, 0); }

void THighlightGame::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The golfer's turn comes: the saved shot is flown and played back in place of a swing, and the replay ends.
  if (message == kGolfWindowMessage && wParam == kGolfShotBegins && roundRunning) {
    if (PlayShot(0)) Svc().round->ReplayHighlightShot();
    Finish();
    return;  // this game is gone now
  }
  TGame::HandleMessage(message, wParam, lParam);
}

void THighlightGame::Finish() {
  if (roundRunning) {
    Svc().sound->StopRoundSounds();
    ReleaseHole();
  }
  roundRunning = 0;
  gameOver = 1;
  BallClearCup();
  BallSetWind(0, 0);
  Svc().frontEnd->ShowHighlightsScreen();
}
