// The software walk's state and the pieces its files share (softscene.cpp, softobjects.cpp, softsky.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "framework/core/services.h"
#include "scene/softscene.h"

struct TerrainGrid;
struct CourseSceneData;
struct HoleSceneData;
struct ObjectLineTable;

// Camera-space lateral offset and depth, 16.16.
struct AxisPair {
  int32_t a = 0, d = 0;
};

struct SoftBuffers {
  std::vector<uint8_t> main, sprites, depth, depthSprites;
  std::vector<AxisPair> columns, rows;
  std::vector<uint8_t> marks;  // one byte a traversal line
  int32_t horizon = 120;       // the horizon row last placed
};
extern SoftBuffers gSoftBuffers;

struct CellCorners {
  ScreenPoint16 p[4];
  int32_t depth[4];
};

struct SoftWalkState {
  TGolfView* view = nullptr;
  const TerrainGrid* grid = nullptr;
  const CourseSceneData* course = nullptr;
  const HoleSceneData* hole = nullptr;
  const ScenePage* first = nullptr;
  const ScenePage* second = nullptr;
  int sceneKind = 0, passFlag = 0, depthMode = 0;
  uint32_t viewFlags = 0;
  int32_t left = 0, top = 0, rightEdge = 0, bottom = 0;
  int32_t screenWidth = 640, screenHeight = 480;
  int32_t W = 0, D = 0;

  // Projection.
  int32_t nearDistance = 0, eyeHeight = 0, clampHeight = 0;
  float projection = 1.0f, centreX = 0.0f, centreY = 0.0f;
  AxisPair halfCell;

  // Traversal.
  int octant = 0;
  int32_t step = 1, shift = 0, X = 0, Z = 0;
  int32_t dx = 0, dz = 0;
  int32_t cx = 0, cz = 0, rowX = 0, rowZ = 0;
  const uint8_t* cells = nullptr;
  uint32_t pitch = 0, levelRows = 0;
  bool fineCellsOnly = false;
  const std::vector<uint8_t>* tiles = nullptr;
  std::array<int32_t, 3> thresholds{};
  int thresholdCount = 0;
  bool nearSet = false, farZone = true, firstRow = true, done = false;
  bool leftEdge = false, rightEdge_ = false, skyDrawn = false;
  int32_t minimumTop = 5000, topSum = 0, topCount = 0;
  int32_t minObjectHeight = 1;
  bool stripes = false;
  uint8_t textureInUse[17] = {};
  bool texturedFar[17] = {}, texturedNear[17] = {};

  // The row just walked: its first visible cell and the cell past its visible part (in walking order), depths.
  bool rowHasFirst = false;
  int32_t firstX = 0, firstZ = 0, endX = 0, endZ = 0;
  int32_t firstDepth = 0, lastDepth = 0;
  bool rowReached = false;

  // Golfer and object exclusion.
  bool hasGolfer = false;
  int32_t golferCellX = 0, golferCellZ = 0;
  const ObjectLineTable* objects = nullptr;
  uint32_t nextLine = 0, nextActorLine = 0;

  // Lists: write offsets and the sprite-row ring (oldest pending group first, then the write offset).
  uint32_t mainAt = 0, depthAt = 0;
  uint32_t spriteGroups[3] = {}, spriteAt = 0;
  uint32_t depthSpriteGroups[3] = {}, depthSpriteAt = 0;

  int32_t Height(int32_t x, int32_t z) const;
  const uint8_t* Cell(int32_t x, int32_t z) const;
  uint8_t Light(int32_t x, int32_t z) const;
  // Takes the level's cells, limits and textures; `change` for a change of level during the walk (the handler
  // entries of the far set then follow the level), not for the level the walk starts at.
  void SetLevel(int newShift, bool change = false);
  void Project(int32_t x, int32_t z, ScreenPoint16* out, int32_t* depth) const;
  void ProjectCell(int32_t x, int32_t z, CellCorners& c) const;
  bool WhollyLeft(const CellCorners& c) const;
  bool WhollyRight(const CellCorners& c) const;
  bool InRow(int32_t x, int32_t z) const;
  void SetSteps();
  void Advance();
  bool NextRow();
  void StepDiagonalStart(int direction);
  void MoveBackForFinerLevel();
  uint32_t LineOf(int32_t x, int32_t z) const;
  void ResetLists();
};
extern SoftWalkState gWalk;
SoftSceneStats& MutableSoftSceneStats();

// The bars that paint a ball marker's rectangle (inclusive corners) in a 0x00RRGGBB colour, and no pixel beside it: a
// bar paints its length plus its thickness, so its length is the width less the thickness, and a rectangle taller
// than wide takes a stack of bars as thick as it is wide.
struct MARect;
std::vector<BarCommand> MarkerBars(const MARect& r, uint32_t colour);
// Where the active golfer stands: at its ball, or during a shot where its ball lay when the shot was played; false
// without a game or golfer.
bool ActiveGolferStand(Vector3* out);
// The active golfer's picture: during a shot the current frame of the golfer's first animation (the swing), of its
// second (the follow movie), or of the one shown now; between shots the golfer at address (the second has none).
// Its hot spot at the ball's screen point (x, y) and camera depth, `scale` pixels a picture pixel; false without one
// or behind the eye.
struct GolferPicture {
  const uint8_t* file = nullptr;
  const uint8_t* entry = nullptr;
  float x = 0.0f, y = 0.0f, depth = 0.0f, scale = 1.0f;
  int club = 0;
};
enum class GolferImage { Current, First, Second };
// Which image the golfer bits of a view's flags or a row mark ask for: 2 the second, 4 the first, else the current.
constexpr GolferImage GolferImageOfBits(uint32_t bits) {
  return (bits & 2) ? GolferImage::Second : (bits & 4) ? GolferImage::First : GolferImage::Current;
}
bool ActiveGolferPicture(const TGolfView& view, GolferPicture* out, GolferImage which = GolferImage::Current);
// The golfer at address: the first frame of the swing, or of the putt with the putter in hand (movie -1 when the
// movie is missing); and which of the two the golfer's club asks for. Seen from a side with an address movie, that
// movie's picture for the address step (its frame step + 1, the last one when it has fewer).
class TPlayer;
GolferPose PoseAtAddress(const TPlayer& golfer, int side = 0, int step = 0);
// The pictures of the golfer's address movie for a side (1 when the side has none: the still stance).
int AddressFrameCount(const TPlayer& golfer, int side);
// The address step `elapsedMs` after the golfer's address animation started: the still stance a while, then the
// waggle's pictures one after the other, and again.
int AddressStepAt(int frames, uint32_t elapsedMs);
// The golfer's address animation started now, and its value for an animation index on a clock of `perSecond`
// ticks a second: the index with the step reached (`GolferAnimValue`; step 0 while not started).
void StartAddressAnimation(TPlayer& golfer);
// The golfer's address animation kept with its ball: started again (the still stance first) once the golfer stands at
// another ball than the one it started at, or when it never started.
void KeepAddressAnimationInStep(TPlayer& golfer);
int32_t AddressAnimationValue(const TPlayer& golfer, int32_t animationIndex, double perSecond);
// The side (0 to 3) an animation index poses the golfer from: 0, 2, 4, 6 give 0 to 3; 8 the fourth side too.
int SideOfAnimationIndex(int animationIndex);
// The posed frame as a picture of its own: header, pixels and, chained behind them, its colours; false when the
// pose's movie or frame is missing.
bool GolferPoseFrame(const GolferPose& pose, std::vector<uint8_t>* out);
int AddressMovieFor(const TPlayer& golfer);
// The row marks of the frame's actors (golfer, balls, camera subjects).
void SetRowActorMarks(SoftWalkState& w);
void WalkTerrain(SoftWalkState& w);
void FinishSoftwareScene(SoftWalkState& w);

// Objects and actors at a row end (softobjects.cpp).
void ShiftSpriteRows(SoftWalkState& w);
void DrawRowObjects(SoftWalkState& w);
void DrawRowActors(SoftWalkState& w, uint32_t lines);
void DrawCaddieAnimation(SoftWalkState& w, int which);
void DrawRowObjectsXUp(SoftWalkState& w);
void DrawRowObjectsXDown(SoftWalkState& w);
void DrawRowObjectsZUp(SoftWalkState& w);
void DrawRowObjectsZDown(SoftWalkState& w);
void DrawObjectSpriteSoftware(SoftWalkState& w, int32_t x, int32_t z, uint32_t kind);
void DrawObjectSpriteBeforeSpan(SoftWalkState& w, int32_t x, int32_t z, uint32_t kind);
void DrawObjectSpriteAfterSpan(SoftWalkState& w, int32_t x, int32_t z, uint32_t kind);
void EmitSoftwareCell(SoftWalkState& w, const CellCorners& c);
void DrawSoftwareHorizonPanel(const Surface16& s, const Surface16* waterMask, const struct HorizonPanel& panel,
                              const int32_t rect[4], uint16_t waterMarker);
// Appends a record to the main or depth list; null when it would not fit.
uint8_t* AppendMain(SoftWalkState& w, uint32_t bytes);
uint8_t* AppendDepth(SoftWalkState& w, uint32_t bytes);
// The frame's graphic table: the index of a picture for the actor records.
uint32_t AddSceneGraphic(const uint8_t* file, const uint8_t* entry);

// The sky and the executor (softsky.cpp).
void BeginSoftwareScene(TGolfView& view, const ScenePage& first, const ScenePage* second, const int32_t rect[4],
                        int sceneKind, int depthMode);
void ClearDepthBuffer(TGolfView& view, const ScenePage& second, const int32_t rect[4], int passFlag, int depthMode);
void RecordTop(SoftWalkState& w, int32_t top);
void DrawSoftwareSky(SoftWalkState& w);
void RunMainCommandList(SoftWalkState& w);
void RunDepthCommandList(SoftWalkState& w);
void FlushSoftwareLists(SoftWalkState& w);
// The horizon strip laid across the view: the row its skyline stands on when `placed`, else from the view alone;
// the ground below each piece (water marked in `waterMask`).
void DrawSoftwareHorizon(TGolfView& view, const Surface16& s, const Surface16* waterMask, bool placed,
                         int32_t horizonRow);
