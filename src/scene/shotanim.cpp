#include "scene/shotanim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/filetrouble.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "golf/surfaces.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/ballanim.h"
#include "scene/ballcart.h"
#include "golf/overhead.h"
#include "scene/blimpcam.h"
#include "scene/golfdraw.h"
#include "scene/holedraw3d.h"
#include "scene/golferanim.h"
#include "scene/gridoverlay.h"
#include "scene/holedraw.h"
#include "scene/movingcam.h"
#include "scene/random.h"
#include "scene/render3d.h"
#include "scene/softscene.h"
#include "windows.h"

namespace {

SceneMovies gMovies;
struct GolferScene;
// The golfer whose swing the inset shows this shot (null: none).
GolferScene* gInsetSwingOf = nullptr;
Vector3 gShotFrom{};  // where the round's last shot was played from
// The flag of the full-size views and the flag of the inset's pictures.
TFlagAnimation gFlag, gPipFlag;

const char* const kFlagFiles[7] = {"flagsoft.fsh", "flaghn.fsh", "flaghe.fsh", "flaghs.fsh",
                                   "flaghw.fsh",   "flaghne.fsh", "flaghnw.fsh"};
const char* const kGroundFiles[3] = {"divot.fsh", "sand.fsh", "splash.fsh"};

struct GolferScene {
  TBallAnimation ball;
  // The inset's golfer is a swing of its own, placed in the inset camera's view.
  TGolferAnimation swing, follow, inset;
};

GolferScene& SceneOf(TPlayer& golfer) {
  if (!golfer.sceneAttachment) golfer.sceneAttachment = std::make_shared<GolferScene>();
  return *static_cast<GolferScene*>(golfer.sceneAttachment.get());
}

Image16 WindowImage(ImageRecord* record) {
  WindowDesc* w = record ? record->window : nullptr;
  if (!w || w->depth != 16 || !w->pixels) return Image16{nullptr, 0, 0, 0};
  return Image16{reinterpret_cast<uint16_t*>(w->pixels), w->width, w->height, w->rowbytes / 2};
}

// A touch-down's sand or splash: first in the inset's picture, then in the golfer's view, which the running camera
// is told of.
void StartGround(int kind, const Vector3& at) {
  if (kind < 0 || kind > 2) return;
  auto& figures = InsetFigures();
  figures.erase(std::remove(figures.begin(), figures.end(), &SimpleAnimation(kind + 3)), figures.end());
  TSimpleAnimation* a = nullptr;
  if (StartSimpleAnimation(&a, kind, CurrentMainView, at, false, 1, 1) != 0) return;
  bool filmed = false;
  if (ActiveMovingCamera && ActiveMovingCamera->running) {
    CameraSlotRecord record;
    std::memcpy(record.words, &at, sizeof record.words);
    ActiveMovingCamera->SetCameraSlot(kind, a, record);
    filmed = TGenericMovingCamera::GetSlotView(0) == a || TGenericMovingCamera::GetSlotView(1) == a;
  }
  // The inset draws a subject of its camera's slots with the hole; one that found no free slot gets a copy of its
  // own in the inset.
  TSimpleAnimation* inset = nullptr;
  if (!filmed && PipMovingCamera().running &&
      StartSimpleAnimation(&inset, kind + 3, &PipMovingCamera().camView, at, false, 0, 0) == 0)
    figures.push_back(inset);
}

int WindClass(int speed) { return speed <= 0 ? 0 : speed < 10 ? 1 : 2; }

bool ReadWholeFile(const PathRecord& folder, const char* name, std::vector<char>* out) {
  char full[MAX_PATH];
  if (!PathJoin(&folder, name, full, sizeof full)) return false;
  // Through the system's files: the installation's paths are the game's own.
  HANDLE h = CreateFileA(full, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD n = 0;
  const bool read = ReadFile(h, buffer, sizeof buffer, &n, nullptr) != 0;
  CloseHandle(h);
  if (!read) return false;
  out->assign(buffer, buffer + n);
  return true;
}

// Calls `take` with each line of the table that is neither empty nor a comment (at most 200 characters of it) until
// it answers false.
template <typename Take>
void ForEachTableLine(const char* text, size_t length, Take take) {
  size_t i = 0;
  while (i < length) {
    size_t end = i;
    while (end < length && text[end] != '\n') ++end;
    const std::string line(text + i, std::min<size_t>(end - i, 200));
    i = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (!take(line)) return;
  }
}

}  // namespace

bool ParseSwingTable(const char* text, size_t length, SwingTableRow rows[3]) {
  int found = 0;
  rows[2] = SwingTableRow{};
  ForEachTableLine(text, length, [&](const std::string& line) {
    char movie[64] = {};
    int impact = 0, hold = 0;
    double height = 0.0;
    if (std::sscanf(line.c_str(), "%63s %d %d %lf", movie, &impact, &hold, &height) != 4) return true;
    if (impact < 1 || impact > 10000 || hold < 0 || hold > 10000 || !(height > 0.0 && height < 10000.0)) return true;
    rows[found].movie = movie;
    rows[found].impact = impact;
    rows[found].hold = hold;
    rows[found].figureHeight = static_cast<int32_t>(height * 65536.0);
    return ++found < 3;
  });
  return found >= 2;
}

std::string SwingTableProblem(const char* text, size_t length) {
  if (!text || length == 0) return "it is empty";
  int line = 1;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '\n') ++line;
    else if ((c < 0x20 && c != '\r' && c != '\t') || c >= 0x7F)
      return "line " + std::to_string(line) + ": holds a character that is not printable";
  }
  if (text[length - 1] != '\n') return "line " + std::to_string(line) + ": not ended by a line break";
  SwingTableRow rows[3];
  if (!ParseSwingTable(text, length, rows)) return "it names no swing and putt movies";
  return {};
}

int ParseSwingSides(const char* text, size_t length, std::string sides[3][2], std::string* behind) {
  for (int s = 0; s < 3; ++s) sides[s][0].clear(), sides[s][1].clear();
  if (behind) behind[0].clear(), behind[1].clear();
  int named = 0;
  ForEachTableLine(text, length, [&](const std::string& line) {
    int side = 0;
    char full[64] = {}, putt[64] = {};
    if (std::sscanf(line.c_str(), "side %d %63s %63s", &side, full, putt) != 3) return true;
    if (side == 0 && behind && behind[0].empty()) {
      behind[0] = full;
      behind[1] = putt;
      return true;
    }
    if (side < 1 || side > 3 || !sides[side - 1][0].empty()) return true;
    sides[side - 1][0] = full;
    sides[side - 1][1] = putt;
    ++named;
    return true;
  });
  return named;
}

SceneMovies& Movies() { return gMovies; }

void FreeAnimationShapes() {
  BlimpCamera().ReleaseAnimations();
  ResetSimpleAnimations();
  for (TShapeMovie& m : gMovies.ground) m.Close();
  // The flags wave from these movies: they leave the list before their frames go.
  for (TFlagAnimation* flag : {&gFlag, &gPipFlag}) {
    RemoveAnimation(flag);
    flag->ReleaseFrames();
  }
  for (TShapeMovie& m : gMovies.flags) m.Close();
  gMovies.courseShapesLoaded = false;
  gMovies.courseShapesFrom.clear();
}

void LoadAnimationShapes(PathRecord* anim) {
  char where[MAX_PATH] = {};
  if (anim) PathJoin(anim, nullptr, where, sizeof where);
  // One set serves the scene and the in-round interface: loaded from this folder already, it is shared.
  if (gMovies.courseShapesLoaded && gMovies.courseShapesFrom == where) return;
  if (gMovies.courseShapesLoaded) FreeAnimationShapes();
  gMovies.courseShapesFrom = where;
  for (int i = 0; i < 7; ++i) gMovies.flags[i].Open(anim, nullptr, kFlagFiles[i]);
  for (int i = 0; i < 3; ++i) gMovies.ground[i].Open(anim, nullptr, kGroundFiles[i]);
  SetSimpleAnimationMovies(&gMovies.ground[0], &gMovies.ground[1], &gMovies.ground[2]);
  if (BlimpCamera().LoadAnimations(anim) != 0) WriteLogLine("Scene: the blimp's ball movies are missing");
  gMovies.courseShapesLoaded = true;
}

PathRecord AnimationFolder(const char* dataFolder) {
  PathRecord anim{};
  PathSetDirectory(&anim, dataFolder);
  PathAppend(&anim, "ANIM");
  return anim;
}

void LoadSceneMovies(const char* dataFolder) {
  if (!dataFolder || !*dataFolder) return;
  if (gMovies.courseShapesLoaded && gMovies.loadedFrom == dataFolder) return;  // every draw asks
  // The course animations, unless they are loaded from this folder (they go with a hole's interface and come back
  // when the scene needs them).
  PathRecord anim = AnimationFolder(dataFolder);
  LoadAnimationShapes(&anim);
  if (gMovies.loadedFrom == dataFolder) return;
  gMovies.loadedFrom = dataFolder;
  PathRecord golfer{};
  PathSetDirectory(&golfer, dataFolder);
  PathAppend(&golfer, "GOLFER");
  std::vector<char> table;
  SwingTableRow rows[3];
  // A table that is there but does not read whole is named; the golfers then stand without their swing.
  char path[MAX_PATH] = {};
  PathJoin(&golfer, "G01SWING.TAB", path, sizeof path);
  const bool read = ReadWholeFile(golfer, "G01SWING.TAB", &table);
  const std::string problem = read ? SwingTableProblem(table.data(), table.size()) : UnreadableFileReason(path);
  if (!problem.empty()) NoteDamagedFile(std::string("The swing table ") + path, problem, "the golfers do not swing");
  if (read && problem.empty() && ParseSwingTable(table.data(), table.size(), rows)) {
    for (int i = 0; i < 2; ++i) {
      gMovies.table[i] = rows[i];
      gMovies.swing[i].Open(&golfer, nullptr, rows[i].movie.c_str());
    }
    gMovies.table[2] = rows[2];
    if (!rows[2].movie.empty()) gMovies.follow.Open(&golfer, nullptr, rows[2].movie.c_str());
    std::string sides[3][2], behind[2];
    ParseSwingSides(table.data(), table.size(), sides, behind);
    for (int m = 0; m < 2; ++m) {
      for (int s = 0; s < 3; ++s)
        if (!sides[s][m].empty()) gMovies.sides[s][m].Open(&golfer, nullptr, sides[s][m].c_str());
      if (!behind[m].empty()) gMovies.behind[m].Open(&golfer, nullptr, behind[m].c_str());
    }
  }
}

namespace {
// The golfer whose shot the scene shows: the active record's slot (kSlots when none), else the game's current golfer.
TPlayer* ShotGolfer(TGame& game, int* slot = nullptr) {
  const int active = ActiveGolferRecord ? game.players->SlotOf(ActiveGolferRecord) : TPlayerList::kSlots;
  if (slot) *slot = active;
  return game.players->GetPlayer(active < TPlayerList::kSlots ? active : game.state.currentPlayer);
}

TMovieAnimation* CurrentGolferFollow() {
  TGame* game = CurrentGame();
  TPlayer* golfer = game && game->players ? ShotGolfer(*game) : nullptr;
  return golfer ? &GolferFollow(*golfer) : nullptr;
}

bool CurrentGolferBallOnGreen() {
  TGame* game = CurrentGame();
  const TPlayer* golfer = game && game->players ? ShotGolfer(*game) : nullptr;
  return golfer && golfer->IsBallOnGreen();
}
}  // namespace

void SetGolferDrawnByScene(uint32_t viewFlags) {
  TGame* game = CurrentGame();
  TPlayer* active = game && game->players ? ShotGolfer(*game) : nullptr;
  if (!active) return;
  // The walk draws the second side when both are asked for, the first alone otherwise: the side it draws stays off
  // the list's own drawing, the other draws itself as before.
  GolferFollow(*active).drawnByScene = (viewFlags & kViewGolferSecond) ? 1 : 0;
  GolferSwing(*active).drawnByScene = (viewFlags & (kViewGolferSecond | kViewGolferFirst)) == kViewGolferFirst ? 1 : 0;
}

TFlagAnimation* GameFlagAnimation(bool second) { return second ? &gPipFlag : &gFlag; }
void ReleaseGolferAnimations(TPlayer& golfer) {
  auto* scene = static_cast<GolferScene*>(golfer.sceneAttachment.get());
  if (!scene) return;
  TGolfAnimation* const own[] = {&scene->ball, &scene->swing, &scene->follow, &scene->inset};
  auto& figures = InsetFigures();
  for (TGolfAnimation* a : own) {
    RemoveAnimation(a);
    figures.erase(std::remove(figures.begin(), figures.end(), a), figures.end());
  }
  // Nothing may keep pointing at them once freed.
  if (gInsetSwingOf == scene) gInsetSwingOf = nullptr;
  if (InsetGolfer() == &scene->inset) InsetGolfer() = nullptr;
  ForgetBallCartBall(&scene->ball);
  CameraShotSampler = nullptr;
  golfer.sceneAttachment.reset();
}

void StepGolferSpriteAnimations(uint32_t now) {
  TGame* game = CurrentGame();
  if (!game || !game->players) return;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = game->players->GetPlayer(s);
    // A golfer with no scene of its own has no movie to step: none is made for it here, on every draw.
    if (!p || !p->sceneAttachment) continue;
    TGolferAnimation& swing = GolferSwing(*p);
    TGolferAnimation& follow = GolferFollow(*p);
    TGolferAnimation& a = swing.handedOver && follow.frameSource ? follow : swing;
    // Due by the clock: a frame the list has stepped already is not stepped again.
    if (!a.frameSource || a.IsFinished() || !a.IsFrameDue(now)) continue;
    int finished = 0;
    a.Update(&finished, now);
  }
}
TBallAnimation& GolferBall(TPlayer& golfer) { return SceneOf(golfer).ball; }
TGolferAnimation& GolferSwing(TPlayer& golfer) { return SceneOf(golfer).swing; }
TGolferAnimation& GolferFollow(TPlayer& golfer) { return SceneOf(golfer).follow; }
TGolferAnimation& GolferInsetSwing(TPlayer& golfer) { return SceneOf(golfer).inset; }


void UpdateAnimationSurfaces() {
  AnimationSurfaces& s = AnimSurfaces();
  s.screen = WindowImage(DrawnImage());
  s.background = WindowImage(RoleImage(kRoleErase));
  const GolfViewImages& v = GolfViewBuffers();
  // Through a 3D card the movies are tested against the depth values read back with the last picture, so nearer
  // scenery still covers them; without such a read they draw untested.
  const bool depthKnown = !gRenderStart.hardwareActive || LastViewDrawStats().depthRead;
  const bool depth = depthKnown && s.screen.pixels && v.width == s.screen.width && v.height == s.screen.height &&
                     s.screen.pitch == v.width && !v.depth.empty();
  s.depth = depth ? v.depth.data() : nullptr;
}

namespace {

bool OnGreen(const Vector3& p) {
  const uint8_t s = GetTerrainSurface(p.x, p.y) & 0xF0;
  return s == 0x70 || s == 0xB0;
}

}  // namespace

TMountedMovingCamera* StartShotCamera(const ShotCameraStart& start) {
  CameraShot& shot = CurrentCameraShot();
  shot = CameraShot{};
  uint32_t time = 0, duration = 0;
  float p[3];
  uint8_t event[kBallEventBytes] = {};
  bool holed = false;
  for (int n = 0; Svc().round && Svc().round->ShotReplayFrame(n, &time, p, event); ++n) {
    shot.frames.push_back({p[0], p[1], p[2]});
    duration = time;
    shot.lastEventByte4 = event[kBallFlagWater] || event[kBallFlagOutOfBounds];
    holed = holed || event[kBallFlagHoled] != 0;
  }
  if (shot.frames.size() < 2 || !start.ball) return nullptr;
  const Vector3 from = start.from;
  shot.rest = from;
  shot.final = shot.frames.back();
  shot.ball = from;
  shot.aim = start.aim;
  shot.goal = start.goal;
  shot.launchSpeed = start.launchSpeed;
  shot.ballOnGreen = OnGreen(from);
  shot.putter = start.putter;
  shot.special = start.special;
  shot.hardware = start.hardware;
  shot.screenWidth = start.screenWidth;
  shot.screenHeight = start.screenHeight;
  shot.savedRandom = RandomUp;
  shot.viewChoices = start.viewChoices;
  shot.dynamicCamera = (shot.viewChoices & 0x1000000) != 0;
  // The course's own surfaces the mounts keep clear of (0: the course names none).
  const CourseSceneData& course = CurrentCourseScene();
  for (int k = 0; k < 2; ++k) shot.extraWater[k] = course.waterLike[k] ? course.waterLike[k] : 0xFF;
  shot.extraRough = course.secondWater ? course.secondWater : 0xFF;
  // The ball drops (the pop-up springs up) only when it is holed: a ball that stops by the hole passes near it
  // too, but the pop-up then waits for a drop that never comes.
  float holedAt = 2.0f;
  if (!holed || !FindBallCamTarget(&holedAt)) holedAt = 2.0f;
  const float length = duration > 0 ? static_cast<float>(duration) : 1.0f;
  TBallAnimation* b = start.ball;
  CameraShotSampler = [b, length, holedAt](uint32_t now) {
    CameraShot& s = CurrentCameraShot();
    // The camera steps before the ball in a pass: it films the ball where this pass draws it, not where the last
    // one did (a busy machine's pass would leave the ball yards ahead of the camera's look point).
    if (!b->SampledPosition(now, &s.ball)) s.ball = b->ball.position;
    if (b->playing && b->replayStart != 0) s.fraction = std::min(static_cast<float>(now - b->replayStart) / length, 1.0f);
    else if (b->landed || b->replayStart != 0) s.fraction = 1.0f;
    if (s.fraction >= holedAt) s.golferState = 7;
  };
  CameraViewPainter = [](TMountedMovingCamera& camera) {
    // The inset's flag and ground movies play with the golfer's.
    gPipFlag.frameCounter = std::min(gFlag.frameCounter, std::max(gPipFlag.frameCount, 1));
    if (gInsetSwingOf && InsetGolfer() == &gInsetSwingOf->inset)
      gInsetSwingOf->inset.frameCounter = std::min(gInsetSwingOf->swing.frameCounter, std::max(gInsetSwingOf->inset.frameCount, 1));
    for (int k = 0; k < 3; ++k) SimpleAnimation(k + 3).frameCounter = SimpleAnimation(k).frameCounter;
    if (!camera.pip) {
      // The full-screen camera is the main view: the ball, the golfer and the flag are drawn in it.
      MainView = camera.camView;
      CurrentMainView = &MainView;
      // Drawn by the scene, the figures are placed in each frame; drawn over it, they follow the camera here.
      if (!gRenderStart.hardwareActive) RefreshAllAnimations(kRefreshPlaceAgain);
      // The golfer's sides the mount shows are drawn with the hole, in its painter's order.
      SetGolferDrawnByScene(camera.DrawFlags());
    }
    DrawCameraView(camera.camView, camera.pip, CurrentCameraShot().ball, camera.DrawFlags());
  };
  ChooseCameraForShot();
  TMountedMovingCamera* camera = ActiveMovingCamera;
  if (!camera) return nullptr;
  // The ball's second view is the inset the camera draws it in; its pictures are ready before the first inset.
  if (camera == &PipMovingCamera() && start.ball) start.ball->SetPipView(&camera->camView);
  AddAnimation(0, camera, 0, 0, 0);
  char line[96];
  std::snprintf(line, sizeof line, "Camera: %s for the shot (%d mounts)", CameraKindName(camera->kind),
                camera->run.list ? camera->run.list->initialCount : 0);
  WriteLogLine(line);
  return camera;
}

namespace {

// The shot's swing movie read through `frame` (reopened from the golfer folder when it was closed): 0, or the
// movie's error. Without a swing listed in the golfer table there is nothing to read.
int ReadSwingThrough(bool putt, int32_t frame) {
  const SwingTableRow& row = gMovies.table[putt ? 1 : 0];
  TStreamedShapeMove& movie = gMovies.swing[putt ? 1 : 0];
  if (row.movie.empty()) return 0;
  if (movie.frameCount <= 0) {
    PathRecord golfer{};
    if (PathSetDirectory(&golfer, gMovies.loadedFrom.c_str()) != 0 || PathAppend(&golfer, "GOLFER") != 0)
      return TShapeMovie::kCannotLoad;
    if (const int code = movie.Open(&golfer, nullptr, row.movie.c_str())) return code;
  }
  int error = TShapeMovie::kOk;
  return movie.FrameRef(frame, &error) ? TShapeMovie::kOk : error;
}

// The inset's golfer for the shot: the swing's movie placed at the ball in the inset camera's view, from the impact
// on (the inset first shows once the ball flies); it follows the swing's frames as the inset is drawn. False when
// there is no swing to show.
bool PlaceInsetGolfer(GolferScene& scene, const Vector3& from, bool putt) {
  TGolferAnimation& swing = scene.swing;
  TGolferAnimation& inset = scene.inset;
  TShapeMovie* movie = &gMovies.swing[putt ? 1 : 0];
  const SwingTableRow& row = gMovies.table[putt ? 1 : 0];
  if (movie->frameCount <= 0) return false;
  inset.putter = swing.putter, inset.model17 = swing.model17, inset.nearPlacement = swing.nearPlacement;
  inset.doubleSize = swing.doubleSize, inset.quickGolfer = swing.quickGolfer;
  inset.inPip = 1;
  inset.ballAnimation = nullptr, inset.groundAnimation = nullptr, inset.followAnimation = nullptr;
  inset.onImpact = nullptr, inset.impactSound = -1, inset.followMovieSwitch = false;
  // Placed as a replay: the random table stays where the golfer's own swing left it.
  if (inset.PlaceSwing(movie, &PipMovingCamera().camView, from, row.impact, 0, row.figureHeight, true) != 0) return false;
  inset.impactFired = 1;
  inset.frameCounter = std::min(std::max(row.impact, 1), std::max(inset.frameCount, 1));
  return true;
}

// The round's shot camera: the golfer's shot as the round has it.
void StartRoundShotCamera(TGame& game, TPlayer& golfer, TBallAnimation& ball, const Vector3& from) {
  // The full view's swing is shown from its first frame; the inset's from the impact, when it first appears.
  const bool putt = golfer.shotType == kShotTypePutt;
  GolferScene& scene = SceneOf(golfer);
  gInsetSwingOf = PlaceInsetGolfer(scene, from, putt) ? &scene : nullptr;
  InsetGolfer() = gInsetSwingOf ? &scene.inset : nullptr;
  InsetSideGolfer = [] { return static_cast<TGolfAnimation*>(InsetGolfer()); };
  SelectSwingAnimation = [putt] { return ReadSwingThrough(putt, 1); };
  SelectSwingAnimationAlt = [putt] { return ReadSwingThrough(putt, gMovies.table[putt ? 1 : 0].impact); };
  ShotCameraStart start;
  start.from = from;
  start.aim = ShotAimPoint;
  start.goal = game.GetTargetPoint();
  start.launchSpeed = BallLaunchSpeed;
  start.putter = golfer.currentClub == kPutter;
  start.special = golfer.IsModel17Special();
  start.hardware = gRenderStart.hardwareActive != 0;
  start.screenWidth = GolfViewBuffers().width > 0 ? GolfViewBuffers().width : Facts().screenWidth;
  start.screenHeight = GolfViewBuffers().height > 0 ? GolfViewBuffers().height : Facts().screenHeight;
  const TPlayer* local = game.GetLocalPlayer();
  start.viewChoices = (local ? local : &golfer)->viewChoices;
  start.ball = &ball;
  StartShotCamera(start);
}

}  // namespace

namespace {

// Once the flight has played out the camera stays where it stood for the swing and turns, about the point it looks
// at, to where the ball lies; the golfer's follow movie stands at the ball it played. The view is the one the swing
// was placed in, as it stood then: the main view may have been placed again since (behind the shot's first point),
// and a camera moved nearer would show the figure bigger and lower at the hand-over.
int PrepareFollowView(TGolferAnimation& follow, const TGolferAnimation& swing, const TGolfView& seen, const Vector3& from,
                      const Vector3& rest) {
  TShapeMovie* movie = &gMovies.follow;
  if (movie->frameCount <= 0) return TShapeMovie::kNoFile;
  FollowView = seen;
  if (rest.x != from.x || rest.y != from.y) TurnViewAboutFocus(FollowView, ViewHeadingToward(seen.focusPoint, rest));
  follow.putter = swing.putter;
  follow.model17 = swing.model17;
  follow.nearPlacement = swing.nearPlacement;
  follow.quickGolfer = swing.quickGolfer;
  follow.ballAnimation = nullptr;
  follow.groundAnimation = nullptr;
  follow.followAnimation = nullptr;
  follow.onImpact = nullptr;
  follow.impactSound = -1;
  // The follow movie's own delay is never used: the random table stays where the swing left it.
  return follow.PlaceSwing(movie, &FollowView, from, 1, 0, gMovies.table[2].figureHeight, true);
}

// The screen shows the follow view at once: the picture (and, in software, the figures' clean copy) drawn from it,
// the flag hung on its pin there, the overhead view drawn again.
void ShowFollowView(const TBallAnimation& ball) {
  if (!gRenderStart.hardwareActive) {
    DrawCameraView(FollowView, false, ball.ball.position);
    RefreshAllAnimations(kRefreshPlaceAgain);
  }
  gFlag.SetView(&FollowView);
  TGame* game = CurrentGame();
  if (game && game->IsOverheadShown()) Overhead().Draw(game, 1);
}

}  // namespace

void SetUpFollowMovie(const ShotAnimationStart& start, TGolferAnimation& swing) {
  swing.followAnimation = nullptr;
  swing.followMovieSwitch = false;
  swing.otherAnimation = start.follow;
  swing.prepareFollowView = nullptr;
  swing.onHandedOver = nullptr;
  // The flag draws the finished follow movie again in the follow view.
  gFlag.followFigure = CurrentGolferFollow;
  gFlag.ballOnGreen = CurrentGolferBallOnGreen;
  // The follow movie lets a full swing's club down: a putt has none.
  if (!start.follow || start.putt || gMovies.follow.frameCount <= 0 || !start.ball) return;
  TGolferAnimation* follow = start.follow;
  RemoveAnimation(follow);
  follow->otherAnimation = &swing;
  swing.followAnimation = follow;
  swing.followMovieSwitch = true;
  const Vector3 from = start.from;
  TBallAnimation* ball = start.ball;
  // The swing is placed in this view next, as it stands now.
  auto seen = std::make_shared<const TGolfView>(start.view ? *start.view : MainView);
  swing.prepareFollowView = [&swing, seen, from, ball](TGolferAnimation& f) {
    return PrepareFollowView(f, swing, *seen, from, ball->ball.position);
  };
  swing.onHandedOver = [ball](TGolfView*, TGolfView*) { ShowFollowView(*ball); };
}

namespace {

// The top of the current hole's pin, where the cloth hangs: the target is the middle of the pin's cell, on the ground.
Vector3 PinTopPoint(TGame& game) {
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  Vector3 base = game.GetTargetPoint();
  PinGroundPoint(&base);
  base.z = GetTerrainHeight(base.x, base.y);
  Vector3 top = base;
  top.z += pin.present ? static_cast<float>(pin.worldHeight) / 65536.0f : 2.3f;
  return top;
}


}  // namespace

void WaveFlagBetweenShots(TGolfView* view) {
  TGame* game = CurrentGame();
  // During a shot the shot's own flag waves; a listed one was placed on the pole by the scene already.
  if (!view || HoleFlagAnimated || !game || CurrentTerrain().width < 2 || ListedAnimation(&gFlag)) return;
  LoadSceneMovies(Facts().dataFolder);
  TShapeMovie* flags[7];
  for (int i = 0; i < 7; ++i) flags[i] = &gMovies.flags[i];
  if (gFlag.SetWind(flags, view, PinTopPoint(*game), game->windHeading, WindClass(game->windSpeed)) != 0) return;
  gFlag.held = 0;
  gFlag.SetPending(0);
  gFlag.ballOnGreen = CurrentGolferBallOnGreen;
  gFlag.SetView(view);
  // A full list keeps the pin bare: told, and the round goes on.
  if (const int full = AddAnimation(2, &gFlag, 0, 0, 0); full && Svc().frontEnd)
    Svc().frontEnd->ErrorBox(full, "flaganim", __LINE__);
}

bool ChecksShotEnd(const TGame& game, const TPlayer& golfer) {
  return game.players && game.players->GetPlayer(game.state.currentPlayer) == &golfer && golfer.positionCheck;
}

bool StartShotAnimationsNow() {
  TGame* game = CurrentGame();
  if (!game || !game->players || CurrentTerrain().width < 2) return false;
  int slot = TPlayerList::kSlots;
  TPlayer* golfer = ShotGolfer(*game, &slot);
  if (!golfer) return false;
  UpdateAnimationSurfaces();
  if (!AnimSurfaces().screen.pixels || !AnimSurfaces().background.pixels) return false;
  float p[3];
  uint8_t event[kBallEventBytes];
  bool ended = false;
  if (!Svc().round->SampleShotReplay(0, p, event, &ended)) return false;
  // A replay starts from the last picture's view, behind the ball at rest, where the tee lies behind the eye and the
  // swing would never be drawn: the view goes back to where the shot was played before the figures are placed in it.
  // A live shot's view already stands there and is left as it is.
  if (Svc().round->ReplayingShot()) PlaceMainViewBehind(MainView, Vector3{p[0], p[1], p[2]}, game->GetTargetPoint());
  LoadSceneMovies(Facts().dataFolder);

  // The flag on the pin where the hole draws it.
  const Vector3 pinTop = PinTopPoint(*game);
  Vector3 pinBase = game->GetTargetPoint();
  PinGroundPoint(&pinBase);
  pinBase.z = GetTerrainHeight(pinBase.x, pinBase.y);
  GolferScene& scene = SceneOf(*golfer);
  ShotAnimationStart start;
  start.view = &MainView;
  // A live shot is swung where the golfer stood at address, at the ball's lie: the replay's first sample is the ball
  // already on its way. A replay has only its samples.
  start.from = Svc().round->ReplayingShot() ? Vector3{p[0], p[1], p[2]} : golfer->ballBeforeShot.position;
  start.lie = event[0];
  start.putt = golfer->shotType == kShotTypePutt;
  start.shotType = golfer->shotType;
  start.club = golfer->currentClub;
  start.onCharge = golfer->GetAnimationFlag();
  start.golferSlot = slot < TPlayerList::kSlots ? slot : 0;
  start.pinTop = pinTop;
  // Play never asks for the green caddie: a figure at the pin would stand as a second golfer on the green.
  start.caddie = false;
  start.pin = pinBase;
  start.windHeading = game->windHeading;
  start.windSpeed = game->windSpeed;
  start.ball = &scene.ball;
  start.swing = &scene.swing;
  start.follow = game->ShowsFollowMovie() ? &scene.follow : nullptr;
  start.target = game->GetTargetPoint();
  start.special = golfer->IsModel17Special();
  const TPlayer* local = game->GetLocalPlayer();
  start.overheadShown = ((local ? local : golfer)->viewChoices & kViewOverheadBit) != 0;
  // Played from out of bounds (also off the grid) or the course's own out-of-bounds ground.
  const CourseSceneData& course = CurrentCourseScene();
  const uint8_t lie = start.lie & 0x0F;
  bool lieFlag = lie == kLieOutOfBounds;
  for (uint8_t code : course.outOfBounds) lieFlag = lieFlag || (code && lie == (code >> 4));
  start.finalCheck = ChecksShotEnd(*game, *golfer);
  start.finalPosition = golfer->ball.position;
  start.model17 = golfer->model == 17;
  start.nearPlacement = game->IsNearGolferPlacement();
  start.replay = Svc().round->ReplayingShot();
  start.carrySound = CarrySoundDue(lieFlag, MainView.OffsetToWorld(ViewPoint{}), golfer->ball.position,
                                   game->GetTargetPoint());
  StartShotAnimations(start);
  StartBallCart(&MainView, CartBallSource{&scene.ball, golfer}, Svc().round->ReplayingShot());
  StartRoundShotCamera(*game, *golfer, scene.ball, start.from);
  // A full-screen camera films the flight as the main view: the golfer's follow view would take the screen from it.
  if (ActiveMovingCamera == &FullMovingCamera()) scene.swing.followMovieSwitch = false;
  gShotFrom = start.from;
  return true;
}

bool ShotAnimationsFrom(Vector3* from) {
  if (!AnyAnimationRunning()) return false;
  *from = gShotFrom;
  return true;
}

void StartShotAnimations(const ShotAnimationStart& start) {
  const Vector3 from = start.from;
  RemoveAllAnimations();
  InsetFigures().clear();
  InsetGolfer() = nullptr;
  gInsetSwingOf = nullptr;
  SetAnimationListMark(0);
  RestartAnimationClock();
  StartGroundMovieAt = StartGround;
  TGolfView* view = start.view;
  CurrentMainView = view;

  // The flag on the pin, its cloth by the wind across the view.
  TShapeMovie* flags[7];
  for (int i = 0; i < 7; ++i) flags[i] = &gMovies.flags[i];
  if (gFlag.SetWind(flags, view, start.pinTop, start.windHeading, WindClass(start.windSpeed)) == 0) {
    // A full list keeps the flag still: told, and the shot goes on.
    if (const int full = AddAnimation(2, &gFlag, 0, 0, 0)) Svc().frontEnd->ErrorBox(full, "flaganim", __LINE__);
    HoleFlagAnimated = true;
    // The inset waves a flag of its own: the scene places it in the inset's picture, the list never runs it.
    gPipFlag.SetPending(0);
    if (gPipFlag.SetWind(flags, view, start.pinTop, start.windHeading, WindClass(start.windSpeed)) == 0) {
      gPipFlag.frameCounter = gFlag.frameCounter;
      InsetFigures().push_back(&gPipFlag);
    }
  }

  // On the green the caddie attends the pin (its front, the one direction the sets are drawn for).
  if (start.caddie && OnPuttingSurface(start.lie) && !gMovies.loadedFrom.empty())
    if (TGreenCaddieAnimation* caddie = CreateGreenCaddie(gMovies.loadedFrom.c_str(), view, 0, false, false, start.pin))
      AddAnimation(2, caddie, 0, 0, 0);

  const bool putt = start.putt;
  TBallAnimation& ball = *start.ball;
  ball.ResetBall();
  BallStateReset(&ball.ball);
  ball.ball.position = from;
  ball.ball.lie = start.lie;
  ball.golfer = start.golferSlot;
  ball.putter = putt;
  // The simulation's end of the flight, checked against where the played-back ball comes to rest.
  ball.finalCheck = start.finalCheck ? 1 : 0;
  ball.finalPosition = start.finalPosition;
  ball.shotType = start.shotType;
  ball.longStreak = start.onCharge ? 1 : 0;
  ball.hidden = 0;
  // The ball (and every golfer's in play) takes the view; the blimp's ball movies follow it there (they never draw),
  // and the overhead view shown takes the second as its marker.
  ball.SetView(view);
  BlimpCamera().Reset(from);
  if (start.overheadShown) OverheadBallMarker().Place(view, from);
  else OverheadBallMarker().Drop();
  Overhead().ClearTrack();
  Overhead().SetMarkerFrame(OverheadBallMarker().Shown() ? OverheadBallMarker().animation.frameSource->FrameRef(1) : nullptr);

  // A full swing off the fairway or the rough takes a divot, shown from the impact on.
  TGolferAnimation& swing = *start.swing;
  swing.groundAnimation = nullptr;
  const uint8_t lie = start.lie & 0x0F;
  if (!putt && (lie == 1 || lie == 3 || lie == 4)) swing.StartGroundAnimationAtBall(0, view, from);

  const SwingTableRow& row = gMovies.table[putt ? 1 : 0];
  TShapeMovie* movie = &gMovies.swing[putt ? 1 : 0];
  TBallAnimation* ballPtr = &ball;
  const bool carry = start.carrySound;
  const auto startBall = [ballPtr, from, carry](uint32_t now) {
    CueAnnouncer();
    ballPtr->StartShot(now, from);
    if (carry) ballPtr->soundLatches.carry = 1;
    AddAnimation(2, ballPtr, 0, 0, 0);
  };
  swing.onImpact = startBall;
  swing.ballAnimation = &ball;
  // The club's sound on the lie it plays from.
  ImpactSoundShot strike;
  strike.club = start.club;
  strike.shotType = start.shotType;
  strike.lie = lie;
  strike.pineStraw = IsPineStrawLie(CurrentCourseScene(), lie);
  strike.onCharge = start.onCharge;
  swing.impactSound = ImpactSoundIndex(strike);
  swing.chargeSound = start.onCharge ? 1 : 0;
  swing.putter = start.club == kPutter;
  swing.model17 = start.model17;
  swing.nearPlacement = start.nearPlacement;
  swing.watchTarget = start.target;
  swing.model17Special = start.special;
  SetUpFollowMovie(start, swing);
  if (movie->frameCount > 0 &&
      swing.PlaceSwing(movie, view, from, row.impact, row.hold, row.figureHeight, start.replay) == 0) {
    AddAnimation(1, &swing, 0, 0, 0);
    // Until the club meets it the ball lies where the shot is played from, drawn with the swing in whatever view
    // films it: the scene draws no ball during a shot, and the simulation has put this one at its rest already.
    ball.ball.Flag(kBallFlagGrounded) = 1;
    AddAnimation(2, &ball, 0, 0, 0);
  } else {
    // No golfer to swing: the ball leaves at once.
    startBall(0);
  }
}
