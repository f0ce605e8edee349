// The software walk: from the far side of the view to the near side, row by row in the order the heading's octant
// fixes, at a coarse step far away and a finer one nearer, writing one command a visible cell. Objects and actors
// are put between the rows (softobjects.cpp); the lists run at the end of the frame or when a buffer is nearly full.
#include "scene/softscene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "platformlib/core/byteorder.h"
#include "platformlib/gfx/vortel.h"
#include "scene/holedraw3d.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "scene/skydome.h"
#include "scene/softwalk.h"
#include "scene/water.h"

namespace {

// Each mark sits below its buffer's size because fullness is tested once a row, after the row's
// cells, objects and actors are in. The gap (204800 - 171200 = 33600 bytes here) must hold what
// one more row adds. A narrower gap makes the append calls more likely to return null, and a cell
// whose append fails is dropped.
constexpr uint32_t kMainBytes = 204800, kMainMark = 171200;
constexpr uint32_t kSpriteBytes = 51200, kSpriteMark = 44800;
constexpr uint32_t kDepthBytes = 143360, kDepthMark = 131360;
constexpr uint32_t kDepthSpriteBytes = 30720, kDepthSpriteMark = 25920;

SoftSceneStats gStats;

// The texture entries swapped for coarser ones at steps 2, 4 and 8 (entry, replacement).
struct Swap {
  // Both are indices into the course's textures. The entry also indexes textureInUse and so must
  // stay below 17, while a replacement may lie beyond that.
  uint8_t entry, replacement;
};
constexpr Swap kSwaps8[4] = {{16, 18}, {7, 22}, {6, 25}, {2, 28}};
constexpr Swap kSwaps4[4] = {{16, 17}, {7, 21}, {6, 24}, {2, 27}};
constexpr Swap kSwaps2[3] = {{7, 20}, {6, 23}, {2, 26}};

}  // namespace

// Reset at the start of each frame and left standing after it, so that LastSoftwareTerrainQuads
// can still find the end of the main list.
SoftWalkState gWalk;
SoftBuffers gSoftBuffers;

const SoftSceneStats& LastSoftSceneStats() { return gStats; }
SoftSceneStats& MutableSoftSceneStats() { return gStats; }

// Packs a 16.16 depth into 15 bits, with the top bit as a flag. 100.0 is 6553600, and 6553600 /
// 700 = 9362 = 0x2492, or 0xA492 with the flag. The cap at 350.0 (0x15E0000) is where the quotient
// would reach 0x8000 and run into the flag. Depths under 1.0 give 0 without the flag, whatever top
// says.
uint16_t SoftDepthValue(int32_t depth, bool top) {
  if (depth < 0x10000) return 0;
  const uint16_t bit = top ? 0x8000 : 0;
  if (depth >= 0x15E0000) return static_cast<uint16_t>(0x7FFE | bit);
  // Bit 0 is the water marker, which only the terrain commands set.
  return static_cast<uint16_t>(((depth / 700) & ~1) | bit);
}

// A full turn is 65536. Adding 22.5 degrees centres each octant on a multiple of 45: heading 0
// gives 22.5 / 45 = 0, 0x2000 gives 67.5 / 45 = 1, and 0xF000 reaches 360, wraps, and is octant 0
// again.
int HeadingOctant(int32_t heading) {
  double a = static_cast<double>(heading & 0xFFFF) * 360.0 / 65536.0 + 22.5;
  while (a >= 360.0) a -= 360.0;
  while (a < 0.0) a += 360.0;
  return static_cast<int>(a / 45.0) & 7;
}

// Sizes the tables for the current terrain, so it must run again when the grid changes. Returns 0,
// or 2 when memory runs out, in which case the buffers already made are released too and the
// horizon row keeps its old value.
int AllocSoftwareSceneBuffers() {
  FreeSoftwareSceneBuffers();
  const TerrainGrid& g = CurrentTerrain();
  try {
    gSoftBuffers.main.assign(kMainBytes, 0);
    gSoftBuffers.sprites.assign(kSpriteBytes, 0);
    gSoftBuffers.depth.assign(kDepthBytes, 0);
    gSoftBuffers.depthSprites.assign(kDepthSpriteBytes, 0);
    // One entry more than the grid's width, and likewise for the rows. DrawHoleSceneSoftware
    // compares these sizes with the grid to tell whether the buffers belong to it.
    gSoftBuffers.columns.assign(static_cast<size_t>(g.width) + 1, {});
    gSoftBuffers.rows.assign(static_cast<size_t>(g.depth) + 1, {});
    gSoftBuffers.marks.assign(static_cast<size_t>(g.width) + g.depth, 0);
  } catch (const std::bad_alloc&) {
    FreeSoftwareSceneBuffers();
    return 2;
  }
  gSoftBuffers.horizon = Facts().screenHeight / 4;
  return 0;
}

void FreeSoftwareSceneBuffers() {
  // The horizon row outlives the buffers, so SoftwareHorizonRow still answers after a free.
  const int32_t horizon = gSoftBuffers.horizon;
  gSoftBuffers = SoftBuffers{};
  gSoftBuffers.horizon = horizon;
}

int32_t SoftwareHorizonRow() { return gSoftBuffers.horizon; }

// ---- heights, cells, textures -------------------------------------------------------------------------------------

int32_t SoftWalkState::Height(int32_t x, int32_t z) const {
  // There is no range check: x and z must name a vertex of the fine grid, whatever the current
  // level. ProjectCell and EmitSoftwareCell clamp to W - 1 and D - 1 before they come here.
  const size_t i = static_cast<size_t>(grid->rowTable[static_cast<size_t>(z)]) + static_cast<size_t>(x);
  const uint32_t raw = grid->heights[i];
  // The same 32-bit word holds either a 16.16 integer or the bits of a float, as floatHeights
  // says. The float is copied out by memcpy, as a pointer cast would break the aliasing rules, and
  // both forms leave as 16.16.
  if (!grid->floatHeights) return static_cast<int32_t>(raw);
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return static_cast<int32_t>(f * 65536.0f);
}

const uint8_t* SoftWalkState::Cell(int32_t x, int32_t z) const {
  // Takes fine grid coordinates and shifts them down to the level: at step 4 (shift 2), x = 13 is
  // level column 3. The clamp makes a corner past the edge read the last cell, which Light relies
  // on for x + step.
  int32_t lx = x >> shift, lz = z >> shift;
  lx = std::clamp(lx, 0, static_cast<int32_t>(pitch) - 1);
  lz = std::clamp(lz, 0, static_cast<int32_t>(levelRows) - 1);
  return cells + (static_cast<size_t>(lz) * pitch + static_cast<size_t>(lx)) * kCellBytes;
}

// Sets everything that hangs on the level: step, cell table, tile table, the last start cell X and
// Z, and the textures. SetSteps has to follow it, since dx and dz are multiples of step. The
// change flag tells a step to a finer level during the walk from the choice of the starting one.
void SoftWalkState::SetLevel(int newShift, bool change) {
  shift = newShift;
  step = 1 << shift;
  const TerrainGrid& g = *grid;
  if (shift == 0) {
    cells = g.cells.data();
    pitch = g.width;
    levelRows = g.depth;
    tiles = &g.detailTiles;
    // A cell needs the vertex after it, so with vertices 0 to W - 1 the last cell starts at W - 2.
    X = W - 2;
    Z = D - 2;
  } else {
    const std::vector<uint8_t>& level = g.levelCells[shift - 1];
    pitch = TerrainLevelSize(g.width, static_cast<uint32_t>(step));
    levelRows = TerrainLevelSize(g.depth, static_cast<uint32_t>(step));
    const size_t need = static_cast<size_t>(pitch) * levelRows * kCellBytes;
    if (level.size() < need) {
      // A hole without its coarse cells is drawn from the fine ones, read at the coarse corners.
      cells = nullptr;
    } else {
      cells = level.data();
    }
    tiles = &hole->coarseDetailTiles;
    // The last start whose whole coarse cell still fits, rounded down to a multiple of step. With
    // W = 100 and step 4, (98 - 3) & ~3 = 92, a cell from 92 to 96. Z goes one step further in: D
    // = 100 gives 92 - 4 = 88.
    X = ((W - 2) - (step - 1)) & ~(step - 1);
    Z = (((D - 2) - (step - 1)) & ~(step - 1)) - step;
  }
  if (!cells) {
    cells = g.cells.data();
    pitch = g.width;
    levelRows = g.depth;
    // From here shift is coarse but the cell table is fine, so Cell would shift the coordinates
    // once too often. Light and EmitSoftwareCell test this flag and index the fine cells with
    // unshifted x and z.
    fineCellsOnly = true;
  } else {
    fineCellsOnly = false;
  }
  // The coarser textures of the level, where the course has them.
  for (int i = 0; i < 17; ++i) textureInUse[i] = static_cast<uint8_t>(i);
  // Step 1 has no swaps, so the identity table set just above stands. A swap whose replacement has
  // no image is passed over and the entry keeps its own texture.
  const Swap* swaps = step == 8 ? kSwaps8 : (step == 4 ? kSwaps4 : (step == 2 ? kSwaps2 : nullptr));
  const int count = step == 2 ? 3 : (swaps ? 4 : 0);
  bool replaced[17] = {};
  for (int i = 0; i < count; ++i)
    if (course->textures[swaps[i].replacement].image.present()) {
      textureInUse[swaps[i].entry] = swaps[i].replacement;
      replaced[swaps[i].entry] = true;
    }
  const auto whole = [&](int i) { return course->textures[textureInUse[i]].wholeImage != 0; };
  // The near set draws a surface textured by the whole-image flag of its entry in use, the stripes' as surface 1.
  for (int i = 0; i < 17; ++i) texturedNear[i] = whole(i);
  texturedNear[16] = texturedNear[1];
  // The far set draws patterns, but for the stripes' texture from step 4 up. Surfaces 2, 6 and 7 are textured while
  // their coarse replacement is in use. Only a change of level makes the stripes' entry (from step 2 on) and, at
  // step 1, surfaces 2, 6 and 7 follow the whole-image flag: a walk that starts at step 1 keeps the patterns.
  if (!change) std::fill(std::begin(texturedFar), std::end(texturedFar), false);
  if (step >= 4) texturedFar[16] = true;
  else if (change) texturedFar[16] = whole(16);
  for (const int i : {2, 6, 7}) {
    if (step > 1) texturedFar[i] = replaced[i];
    else if (change) texturedFar[i] = whole(i);
  }
}

// The light level is the low four bits of the cell's third byte; the high four are its surface.
// Coordinates may lie a step past the last cell, and both branches clamp them.
uint8_t SoftWalkState::Light(int32_t x, int32_t z) const {
  if (fineCellsOnly && shift > 0) {
    x = std::min(x, W - 2);
    z = std::min(z, D - 2);
    return grid->cells[(static_cast<size_t>(z) * W + static_cast<size_t>(x)) * kCellBytes + 2] & 0x0F;
  }
  return Cell(x, z)[2] & 0x0F;
}

// ---- projection ---------------------------------------------------------------------------------------------------

void SoftWalkState::Project(int32_t x, int32_t z, ScreenPoint16* out, int32_t* depthOut) const {
  // Turning a flat grid into camera space is linear, so sideways position and depth are each the
  // sum of a column part and a row part. The tables from BuildAxisTables spare a full transform
  // per vertex.
  const AxisPair& c = gSoftBuffers.columns[static_cast<size_t>(x)];
  const AxisPair& r = gSoftBuffers.rows[static_cast<size_t>(z)];
  const int32_t a = c.a + r.a, d = c.d + r.d;
  int32_t h = Height(x, z);
  // Holds down ground close to the eye. It waits until the walk has left the far zone, so the
  // distant rows keep their true heights.
  if (!farZone && d <= nearDistance && h > clampHeight) h = clampHeight;
  *depthOut = d;
  // At a depth of 0.5 or less the division would blow up or change sign. The vertex is put below
  // the screen instead, at the left or right according to its sideways position, and the depth is
  // still reported.
  if (d <= 0x8000) {
    out->x = static_cast<int16_t>(a < 0x10000 ? -1 : screenWidth + 1);
    out->y = static_cast<int16_t>(screenHeight + 1);
    return;
  }
  // Sideways position, height and depth are all 16.16, so the scale cancels: 2.0 across at depth
  // 10.0 lands 0.2 * projection pixels from the centre.
  const float k = projection / static_cast<float>(d);
  const float sx = centreX + static_cast<float>(a) * k;
  const float sy = centreY - static_cast<float>(h - eyeHeight) * k;
  // Clamped before the cast, because a float outside the 16-bit range has no defined conversion.
  out->x = static_cast<int16_t>(std::clamp(sx, -32000.0f, 32000.0f));
  out->y = static_cast<int16_t>(std::clamp(sy, -32000.0f, 32000.0f));
}

// Corner order is (x, z), (x + step, z), (x, z + step), (x + step, z + step), so 0-3 and 1-2 are
// the diagonals. The light levels and the commands use the same order. The far corners are held to
// the last vertex, which narrows a cell that would overrun the grid.
void SoftWalkState::ProjectCell(int32_t x, int32_t z, CellCorners& c) const {
  const int32_t x1 = std::min(x + step, W - 1), z1 = std::min(z + step, D - 1);
  Project(x, z, &c.p[0], &c.depth[0]);
  Project(x1, z, &c.p[1], &c.depth[1]);
  Project(x, z1, &c.p[2], &c.depth[2]);
  Project(x1, z1, &c.p[3], &c.depth[3]);
}

// True only when all four corners are left of the view; a cell that spans the edge still counts as
// visible.
bool SoftWalkState::WhollyLeft(const CellCorners& c) const {
  return c.p[0].x < left && c.p[1].x < left && c.p[2].x < left && c.p[3].x < left;
}

bool SoftWalkState::WhollyRight(const CellCorners& c) const {
  // Compared unsigned: a corner put off screen at x = -1 (behind the eye) counts as right of the view.
  auto right = [&](int16_t x) { return static_cast<uint32_t>(static_cast<int32_t>(x)) >= static_cast<uint32_t>(rightEdge); };
  return right(c.p[0].x) && right(c.p[1].x) && right(c.p[2].x) && right(c.p[3].x);
}

// ---- traversal ----------------------------------------------------------------------------------------------------

namespace {

// Per octant: row kind (1 rows of constant z along x, 2 rows of constant x along z, 3-6 diagonals), steps along a
// row, the start corner.
struct OctantWalk {
  int kind;
  int dx, dz;
  bool startAtX, startAtZ;  // the start cell's x is X (else 0), its z is Z (else 0)
};
// Indexed by HeadingOctant. Octant 0 starts at (0, 0), runs along x and moves on in z; octant 1
// starts at (X, 0) and runs diagonally with x and z both rising. The code tells kinds 1 and 2
// apart and treats 3 to 6 alike, with the octant deciding how a diagonal row start moves.
constexpr OctantWalk kOctants[8] = {
    {1, +1, +1, false, false}, {4, +1, +1, true, false}, {2, -1, +1, true, false}, {6, -1, +1, true, true},
    {1, -1, -1, true, true},   {5, -1, -1, false, true}, {2, +1, -1, false, true}, {3, +1, -1, false, false},
};

// How many rows of the new step the walk moves back at a change of level, so the finer rows paint over the coarse.
constexpr int kMoveBack[8] = {2, 3, 3, 4, 3, 3, 2, 2};

}  // namespace

// X and Z are inclusive and belong to the current level, so the same cell may pass at one step and
// fail at another.
bool SoftWalkState::InRow(int32_t x, int32_t z) const { return x >= 0 && x <= X && z >= 0 && z <= Z; }

// Must be called again after each SetLevel, or the walk would go on at the old spacing.
void SoftWalkState::SetSteps() {
  const OctantWalk& o = kOctants[octant];
  dx = o.kind == 2 ? 0 : o.dx * step;
  dz = o.kind == 1 ? 0 : o.dz * step;
}

void SoftWalkState::Advance() {
  cx += dx;
  cz += dz;
}

// Moves only the coordinate across the rows and keeps the other, so a start trimmed by the
// previous row carries over and the cells left of the view are not all tried again. The result
// says whether the new start is in the grid; the loops here test InRow themselves.
bool SoftWalkState::NextRow() {
  const OctantWalk& o = kOctants[octant];
  switch (o.kind) {
    case 1:
      rowZ += o.dz * step;
      break;
    case 2:
      rowX += octant == 2 ? -step : step;
      break;
    default:
      StepDiagonalStart(1);
      break;
  }
  cx = rowX;
  cz = rowZ;
  return InRow(cx, cz);
}

void SoftWalkState::StepDiagonalStart(int direction) {
  // The row start runs along one grid edge to its limit, then along the other.
  for (int n = 0; n < 1; ++n) {
    // With octant 1, X = 98 and step 1, starts run (98, 0), (97, 0) and so on to (0, 0), then (0,
    // 1), (0, 2) until z passes Z. That last step leaves the grid, which is how the walk learns
    // that no rows remain.
    switch (octant) {
      case 1:
        if (rowX - step >= 0) rowX -= step;
        else rowZ += step;
        break;
      case 3:
        if (rowZ - step >= 0) rowZ -= step;
        else rowX -= step;
        break;
      case 5:
        if (rowX + step <= X) rowX += step;
        else rowZ -= step;
        break;
      default:  // 7
        if (rowZ + step <= Z) rowZ += step;
        else rowX += step;
        break;
    }
  }
  (void)direction;
}

uint32_t SoftWalkState::LineOf(int32_t x, int32_t z) const {
  return ObjectLineNumber(octant, static_cast<uint32_t>(std::clamp(x, 0, W - 1)),
                          static_cast<uint32_t>(std::clamp(z, 0, D - 1)), static_cast<uint32_t>(W),
                          static_cast<uint32_t>(D));
}

// Expects the new level to be set already, as back, X, Z and the final rounding all use the new
// step. For octant 0 going from step 4 to step 2, back is 2 * 2 = 4, so a row at z = 40 restarts
// at z = 36.
void SoftWalkState::MoveBackForFinerLevel() {
  const OctantWalk& o = kOctants[octant];
  const int32_t back = kMoveBack[octant] * step;
  switch (o.kind) {
    case 1:
      rowZ -= o.dz * back;
      // The trimmed start belongs to a nearer row and might cut off visible cells in the rows
      // behind it, so the row begins at the grid edge again.
      rowX = o.dx > 0 ? 0 : X;
      break;
    case 2:
      rowX += (octant == 2 ? back : -back);
      rowZ = o.dz > 0 ? 0 : Z;
      break;
    default: {
      // Back along the row start's z advance, or along its x advance when z would leave the grid.
      const int32_t zAdvance = (octant == 1 || octant == 3) ? (octant == 1 ? +1 : -1) : (octant == 5 ? -1 : +1);
      const int32_t xAdvance = octant == 1 ? -1 : (octant == 3 ? -1 : (octant == 5 ? +1 : +1));
      // In octant 1 with the new step 1, back is 3. From (50, 0) z would be -3, outside the grid,
      // so x goes back instead, to 53.
      const int32_t z = rowZ - zAdvance * back;
      if (z >= 0 && z <= Z) rowZ = z;
      else rowX -= xAdvance * back;
      break;
    }
  }
  // Clamped first, then rounded down to the step, so the result is both inside the grid and on a
  // corner of the level. Rounding cannot push a value that is not negative below 0.
  rowX = std::clamp(rowX, 0, X);
  rowZ = std::clamp(rowZ, 0, Z);
  rowX &= ~(step - 1);
  rowZ &= ~(step - 1);
  cx = rowX;
  cz = rowZ;
}

// ---- the frame ----------------------------------------------------------------------------------------------------

namespace {

// Transforms three grid corners and spreads the differences evenly over columns and rows. The
// divisions truncate, so an error of less than 1/65536 a step adds up along the table.
void BuildAxisTables(SoftWalkState& w, const TGolfView& view) {
  Vector3 p0, pw, pd;
  GridVertexToWorld(0, 0, &p0);
  GridVertexToWorld(w.W, 0, &pw);
  GridVertexToWorld(0, w.D, &pd);
  const ViewPoint c0 = view.WorldToCamera(p0), cw = view.WorldToCamera(pw), cd = view.WorldToCamera(pd);
  auto fixed = [](float v) { return static_cast<int32_t>(v * 65536.0f); };
  const int32_t a0 = fixed(c0.X), d0 = fixed(c0.Z);
  const int32_t colA = (fixed(cw.X) - a0) / w.W, colD = (fixed(cw.Z) - d0) / w.W;
  const int32_t rowA = (fixed(cd.X) - a0) / w.D, rowD = (fixed(cd.Z) - d0) / w.D;
  std::vector<AxisPair>& columns = gSoftBuffers.columns;
  std::vector<AxisPair>& rows = gSoftBuffers.rows;
  AxisPair c{a0, d0};
  for (AxisPair& e : columns) e = c, c.a += colA, c.d += colD;
  // Rows start from zero because the columns already hold the origin's camera position; starting
  // both from it would count it twice when Project adds them.
  AxisPair r{0, 0};
  for (AxisPair& e : rows) e = r, r.a += rowA, r.d += rowD;
  w.halfCell = {(colA + rowA) / 2, (colD + rowD) / 2};
}

}  // namespace

// Sets up the frame in a fixed order: buffers fitted to the grid, view constants, axis tables,
// octant, then the level from the start cell's depth. Only then are the scene begun, the depth
// page cleared, the terrain walked and the lists finished. Without a first page nothing is drawn;
// without usable terrain only the scene start and the horizon strip are.
void DrawHoleSceneSoftware(TGolfView& view, const ScenePage* first, const ScenePage* second, const int32_t rect[4],
                           int sceneKind, int passFlag, uint32_t viewFlags, int depthMode) {
  gStats = SoftSceneStats{};
  const TerrainGrid& g = CurrentTerrain();
  SoftWalkState& w = gWalk;
  w = SoftWalkState{};
  w.view = &view;
  w.grid = &g;
  w.course = &CurrentCourseScene();
  w.hole = &CurrentHoleScene();
  w.first = first;
  w.second = second;
  w.sceneKind = sceneKind;
  w.passFlag = passFlag;
  w.viewFlags = viewFlags;
  w.depthMode = depthMode;
  w.left = rect[0], w.top = rect[1], w.rightEdge = rect[2], w.bottom = rect[3];
  w.screenWidth = Facts().screenWidth, w.screenHeight = Facts().screenHeight;
  RandomUpPin pin(37);
  view.pinScreenPoint = {-2048, -2048};
  view.pinDepthValue = 0;
  // The buffers follow the hole's grid: a frame that finds them made for another grid makes them afresh.
  if (g.width >= 3 && g.depth >= 3 &&
      (gSoftBuffers.columns.size() != g.width + 1 || gSoftBuffers.rows.size() != g.depth + 1))
    AllocSoftwareSceneBuffers();
  if (!first || gSoftBuffers.main.empty() || g.width < 3 || g.depth < 3 || gSoftBuffers.columns.size() < g.width + 1 ||
      gSoftBuffers.rows.size() < g.depth + 1) {
    if (!first) return;
    BeginSoftwareScene(view, *first, second, rect, sceneKind, depthMode);
    // No terrain to measure the skyline on: the strip is placed from the view itself.
    if (CurrentCourseScene().skyKind != 0)
      DrawSoftwareHorizon(view, SoftCommands().target, depthMode == 2 && second ? &second->depth : nullptr, false, 0);
    return;
  }
  w.W = static_cast<int32_t>(g.width), w.D = static_cast<int32_t>(g.depth);
  // Depths and heights are compared as 16.16 integers throughout the walk, so the view's floats
  // are converted once here.
  w.nearDistance = static_cast<int32_t>(view.lookDistance * 65536.0f);
  w.eyeHeight = static_cast<int32_t>(view.heightTerm * 65536.0f);
  w.projection = view.projectionScale;
  w.centreX = static_cast<float>(view.viewLeft) + view.centreXf;
  w.centreY = static_cast<float>(view.viewTop) + view.centreYf;
  w.minimumTop = 5000;
  w.farZone = true;
  w.firstRow = true;
  // A course without a sky counts as having it drawn, which keeps WalkTerrain from calling
  // DrawSoftwareSky.
  w.skyDrawn = w.course->skyKind == 0;
  // These two flags mean that an end of the skyline is still to be found; rightEdge_ is not the
  // view's right border, which is rightEdge. Each is cleared once a cell is seen wholly beyond its
  // side of the view.
  w.leftEdge = w.rightEdge_ = w.course->skyKind != 0;
  w.minObjectHeight = view.minObjectHeight;
  w.stripes = (w.hole->header.flags & 1) != 0;
  // Terrain near the eye is held down to the eye's height (1.5 above it when the eye is away from the golfer).
  Vector3 golfer{};
  w.hasGolfer = ActiveGolferStand(&golfer);
  const Vector3 eye{view.cameraX, view.cameraZ, view.heightTerm};
  // Distance on the ground only: y holds the second ground axis here and z the height, so an eye
  // straight above the golfer counts as being there.
  const bool eyeAtGolfer = w.hasGolfer && std::hypot(eye.x - golfer.x, eye.y - golfer.y) <= 2.0f;
  w.clampHeight = w.eyeHeight + (eyeAtGolfer ? 0 : 0x18000);
  if (w.hasGolfer) {
    w.golferCellX = static_cast<int32_t>(g.originX - golfer.x);
    w.golferCellZ = static_cast<int32_t>(golfer.y + g.originY);
  }
  w.ResetLists();
  std::fill(gSoftBuffers.marks.begin(), gSoftBuffers.marks.end(), 0);

  BuildAxisTables(w, view);
  w.octant = HeadingOctant(view.heading);
  const OctantWalk& o = kOctants[w.octant];
  w.objects = &w.hole->objectLines[static_cast<size_t>(w.octant)];
  SetRowActorMarks(w);

  // The start band from the start cell's depth.
  w.SetLevel(0);
  // The fine level is set first so that the start corner and its depth can be read before a level
  // is chosen. The start is worked out again below, because X and Z are smaller at a coarse level.
  w.rowX = o.startAtX ? w.X : 0;
  w.rowZ = o.startAtZ ? w.Z : 0;
  const int32_t r = gSoftBuffers.columns[static_cast<size_t>(w.rowX)].d + gSoftBuffers.rows[static_cast<size_t>(w.rowZ)].d;
  // Thresholds are listed far to near, the order in which the walk meets them. With distances 40,
  // 80 and 160 and a start depth of 100, the walk begins at step 4 with {80, 40}: step 2 comes
  // below 80 and step 1 below 40.
  const int32_t* dd = view.detailDistance;
  int startShift = 0;
  if (r >= dd[2]) {
    startShift = 3;
    w.thresholds = {dd[2], dd[1], dd[0]};
    w.thresholdCount = 3;
  } else if (r >= dd[1]) {
    startShift = 2;
    w.thresholds = {dd[1], dd[0], 0};
    w.thresholdCount = 2;
  } else if (r >= dd[0]) {
    startShift = 1;
    w.thresholds = {dd[0], 0, 0};
    w.thresholdCount = 1;
  }
  // A threshold of 0 (no detail distance) is no change of level.
  while (w.thresholdCount > 0 && w.thresholds[static_cast<size_t>(w.thresholdCount - 1)] <= 0) --w.thresholdCount;
  w.SetLevel(startShift);
  w.rowX = std::clamp(o.startAtX ? w.X : 0, 0, w.X);
  w.rowZ = std::clamp(o.startAtZ ? w.Z : 0, 0, w.Z);
  w.SetSteps();
  w.cx = w.rowX, w.cz = w.rowZ;
  // The near set can already be on at the start; otherwise WalkTerrain turns it on at a row end
  // and leaves it on for the rest of the frame.
  w.nearSet = r < view.baseDetailDistance;
  gStats.startStep = w.step;
  gStats.nearSetAtStart = w.nearSet;
  w.nextLine = w.LineOf(w.rowX, w.rowZ);
  w.nextActorLine = w.nextLine;

  BeginSoftwareScene(view, *first, second, rect, sceneKind, depthMode);
  if (second) ClearDepthBuffer(view, *second, rect, passFlag, depthMode);
  WalkTerrain(w);
  FinishSoftwareScene(w);
}

// ---- cells --------------------------------------------------------------------------------------------------------

namespace {

bool WaterCode(const CourseSceneData& course, int code) {
  // secondWater is kept in the cell byte's form, with the surface in the high four bits, so code 6
  // is compared as 0x60; 0 means there is none. Code 16 would be shifted out of the byte, so
  // callers pass 1 for the stripes.
  const uint8_t surface = static_cast<uint8_t>(code << 4);
  return code == 5 || (course.secondWater != 0 && surface == course.secondWater);
}

// Reads one of the pair's little-endian offsets. A pair outside the table or an offset past the
// run masks gives kNoReference, which makes the caller drop that layer of the tile.
uint32_t MaskOffset(const TerrainGrid& g, uint16_t pair, int which) {
  const size_t at = static_cast<size_t>(pair) * kMaskPairBytes + static_cast<size_t>(which) * 4;
  if (at + 4 > g.maskPairs.size()) return kNoReference;
  const uint32_t offset = ReadLE32(&g.maskPairs[at]);
  return offset < g.runMasks.size() ? offset : kNoReference;
}

// Mirrors the quad, so the 0-3 diagonal of the command now joins what were corners 1 and 2.
void SwapCorners(ScreenPoint16 p[4]) {
  std::swap(p[0], p[1]);
  std::swap(p[2], p[3]);
}

}  // namespace

// Turns one projected cell into a command on the main list and, when there is a depth page, a
// matching one on the depth list. The cell byte and detail tile give surfaces and masks, the
// screen size picks the tile builder, and the near or far set picks the drawing handler.
void EmitSoftwareCell(SoftWalkState& w, const CellCorners& c) {
  const TerrainGrid& g = *w.grid;
  const CourseSceneData& course = *w.course;
  const int32_t x = w.cx, z = w.cz, s = w.step;
  const uint8_t* cell = w.fineCellsOnly && w.shift > 0
                            ? &g.cells[(static_cast<size_t>(std::min(z, w.D - 2)) * g.width + std::min(x, w.W - 2)) * kCellBytes]
                            : w.Cell(x, z);
  int surface = cell[2] >> 4;
  // Stripes are two columns wide: x = 0 and 1 are striped, 2 and 3 plain. From step 4 up x is a
  // multiple of 4, so each cell of surface 1 takes the stripes' entry.
  if (surface == 1 && w.stripes && (x & 2) == 0) surface = 16;
  const uint8_t entry = w.textureInUse[surface];
  uint8_t light[4] = {w.Light(x, z), w.Light(x + s, z), w.Light(x, z + s), w.Light(x + s, z + s)};

  // The cell's detail tile (the coarse table away from step 1).
  uint8_t second = 0, third = 0;
  uint16_t pair = 0;
  uint32_t shadow = 0;
  // Tile numbers start at 1, with 0 for none, hence the - 1 below. Fine cells drawn at a coarse
  // step get no tile, because their numbers belong to the fine table and not to the coarse one in
  // use.
  const uint16_t tile = w.fineCellsOnly && w.shift > 0 ? 0 : ReadLE16(cell);
  if (tile != 0 && static_cast<size_t>(tile) * kDetailTileBytes <= w.tiles->size()) {
    const uint8_t* t = &(*w.tiles)[(static_cast<size_t>(tile) - 1) * kDetailTileBytes];
    second = t[0] & 15;
    third = t[1] & 15;
    pair = ReadLE16(t + 2);
    shadow = ReadLE32(t + 4);
  }
  uint32_t tileMask = kNoReference, overlayMask = kNoReference;
  if (second != 0) {
    tileMask = MaskOffset(g, pair, 0);
    if (third != 0) overlayMask = MaskOffset(g, pair, 1);
    // Without its first mask the tile cannot be laid out and the cell is drawn as its plain
    // surface; without the second only the third surface is lost.
    if (tileMask == kNoReference) second = 0;
    if (overlayMask == kNoReference) third = 0;
  }
  const auto codeOf = [&](int code) {
    int k = code == 1 && w.stripes && (x & 2) == 0 ? 16 : code;
    return w.textureInUse[k];
  };
  const bool withTile = second != 0 && course.textures[codeOf(second)].image.present();
  // With "Animate Water" 0 the water's light levels rock with the water animation's clock (a
  // tile's land would rock with them).
  if (!withTile && WaterShadesAnimated() && WaterCode(course, surface == 16 ? 1 : surface)) {
    int shades[4];
    AnimateWaterShades(x, z, s, light[0], Water().shadeClock, shades);
    // The shades come back in an order that differs from the cell's corners: corner 2 takes shade
    // 3 and corner 3 takes shade 2.
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) light[k] = static_cast<uint8_t>(shades[order[k]]);
  }
  const bool flat = light[0] == light[1] && light[0] == light[2] && light[0] == light[3];

  ScreenPoint16 p[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
  // The larger sideways and upright spans of the two diagonals, in pixels, serve as the cell's
  // size on screen when a builder or decoder is chosen.
  const int32_t h = std::max(std::abs(p[0].x - p[3].x), std::abs(p[1].x - p[2].x));
  const int32_t v = std::max(std::abs(p[0].y - p[3].y), std::abs(p[1].y - p[2].y));
  // True when corners 1 and 2 differ in height by about 0.3 (0x4CCC / 65536) or more; a tiled cell
  // is then turned so that its 0-3 diagonal follows them.
  const bool split = std::abs(w.Height(std::min(x + s, w.W - 1), z) - w.Height(x, std::min(z + s, w.D - 1))) >= 0x4CCC;
  // All ones gives kind 1, which needs no further data. An offset inside the run masks gives kind
  // 2, which carries an OverlayRecord, and anything else means no shadow.
  const uint32_t overlayKind = shadow == 0xFFFFFFFFu ? 1 : (shadow != 0 && shadow < g.runMasks.size() ? 2 : 0);
  MutableSoftSceneStats().cells++;

  uint8_t orientation = 0;
  uint32_t fixedBytes = 0, handler = 0;
  uint8_t* record = nullptr;
  if (withTile) {
    const uint8_t entryB = codeOf(second), entryO = third ? codeOf(third) : 0;
    const bool wholeA = course.textures[entry].wholeImage != 0, wholeB = course.textures[entryB].wholeImage != 0;
    const bool wholeO = third && course.textures[entryO].wholeImage != 0;
    uint8_t builder;
    // Builders 5 to 7 serve whole-image textures in fine cells taller than 2 pixels and in coarse
    // striped ones. A cell 20 wide and 10 high gets builder 6 there and builder 1 otherwise.
    if ((wholeA || wholeB || wholeO) && ((s == 1 && v > 2) || (s >= 4 && surface == 16)))
      builder = h < 16 ? 5 : (v < 16 ? 6 : 7);
    else if (h < 16) builder = 0;
    else if (h < 32) builder = v < 16 ? 1 : 2;
    else builder = v < 16 ? 3 : 4;
    handler = flat ? kDrawQuadTileFlat : (w.nearSet ? kDrawQuadTileShadedDither : kDrawQuadTileShaded);
    if (split) {
      orientation = 1;
      SwapCorners(p);
      // The light levels belong to the corners and have to move with them; equal levels need no
      // swap.
      if (!flat) std::swap(light[0], light[1]), std::swap(light[2], light[3]);
    }
    fixedBytes = sizeof(DetailCellCommand);
    // The command and its overlay record are reserved as one block, since the record is found
    // right behind the command. On null the cell is skipped, its depth command included.
    record = AppendMain(w, fixedBytes + (overlayKind == 2 ? sizeof(OverlayRecord) : 0));
    if (!record) return;
    DetailCellCommand& d = *reinterpret_cast<DetailCellCommand*>(record);
    d = DetailCellCommand{};
    d.handler = handler;
    std::memcpy(d.p, p, sizeof d.p);
    d.overlayKind = overlayKind;
    std::memcpy(d.light, light, 4);
    d.tileMask = tileMask;
    d.overlayMask = third ? overlayMask : kNoReference;
    d.textureA = entry;
    d.textureB = entryB;
    d.overlayTexture = third ? entryO : kNoReference;
    d.indexA = entry, d.indexB = entryB, d.indexOverlay = entryO;
    d.orientation = orientation;
    d.builder = builder;
    MutableSoftSceneStats().tiles++;
  } else {
    const bool textured = w.nearSet ? w.texturedNear[surface] : w.texturedFar[surface];
    if (textured)
      handler = flat ? kDrawQuadTexturedFlat
                     : (course.textures[entry].wholeImage ? kDrawQuadTexturedShaded
                                                          : (w.nearSet ? kDrawQuadTexturedShadedDither
                                                                       : kDrawQuadTexturedShaded));
    else handler = flat ? kDrawQuadPatternFlat : (w.nearSet ? kDrawQuadPatternShadedDither : kDrawQuadPatternShaded);
    if (overlayKind == 2 && split) orientation = 1, SwapCorners(p);
    fixedBytes = sizeof(TerrainCellCommand);
    record = AppendMain(w, fixedBytes + (overlayKind == 2 ? sizeof(OverlayRecord) : 0));
    if (!record) return;
    TerrainCellCommand& t = *reinterpret_cast<TerrainCellCommand*>(record);
    t.handler = handler;
    std::memcpy(t.p, p, sizeof t.p);
    t.overlayKind = overlayKind;
    t.texture = entry;
    std::memcpy(t.light, light, 4);
  }
  if (overlayKind == 2) {
    OverlayRecord& o = *reinterpret_cast<OverlayRecord*>(record + fixedBytes);
    o = OverlayRecord{};
    std::memcpy(o.q, p, sizeof o.q);
    o.mask = shadow;
    o.orientation = orientation;
    o.decoder = v <= 16 ? 1 : 2;
  }
  if (overlayKind != 0) MutableSoftSceneStats().shadows++;

  if (!w.second) return;
  // The whole cell gets one depth, that of its first corner. The low bit is cleared below and then
  // set for water.
  const uint16_t value = SoftDepthValue(c.depth[0], w.passFlag == 0);
  const bool waterA = WaterCode(course, surface == 16 ? 1 : surface);
  const bool waterB = withTile && WaterCode(course, second), waterO = withTile && third && WaterCode(course, third);
  // A tile that mixes water and land cannot share one marker bit, so it needs the two-colour
  // command. Mixed implies a tile, which is what makes the cast to DetailCellCommand at the end
  // valid.
  const bool mixed = withTile && (third ? (waterA || waterB || waterO) : waterA != waterB);
  if (!mixed) {
    auto* q = reinterpret_cast<QuadSolidCommand*>(AppendDepth(w, sizeof(QuadSolidCommand)));
    if (!q) return;
    q->handler = kDrawQuadSolid;
    std::memcpy(q->p, p, sizeof q->p);
    q->colour = static_cast<uint16_t>((value & ~1) | (waterA ? 1 : 0));
    return;
  }
  auto* q = reinterpret_cast<QuadTwoColourCommand*>(AppendDepth(w, sizeof(QuadTwoColourCommand)));
  if (!q) return;
  *q = QuadTwoColourCommand{};
  q->handler = kDrawQuadTwoColour;
  std::memcpy(q->p, p, sizeof q->p);
  // The two colours have the same depth and differ in the water bit: colour0 is the cell's own
  // kind, colour1 the opposite.
  q->colour0 = static_cast<uint16_t>((value & ~1) | (waterA ? 1 : 0));
  q->colour1 = static_cast<uint16_t>((value & ~1) | (waterA ? 0 : 1));
  // Texel 1 of the tile marks the sub-cells of the other kind than the cell's own surface.
  uint32_t firstMask = tileMask, secondMask = kNoReference;
  // For a land cell whose second and third surfaces are both water, tileMask and overlayMask are
  // both used. If only the third is water, overlayMask stands alone as the first mask.
  if (waterA) {
    if (waterB) firstMask = third ? overlayMask : tileMask;
    else if (third && !waterO) secondMask = overlayMask;
  } else if (waterB) {
    if (third && waterO) secondMask = overlayMask;
  } else {
    firstMask = third ? overlayMask : tileMask;
  }
  q->tileMask = firstMask;
  q->overlayMask = secondMask;
  q->orientation = orientation;
  // The depth quad takes the builder of the colour quad, so both lay the tile out alike.
  q->builder = reinterpret_cast<DetailCellCommand*>(record)->builder;
}

// ---- the walk -----------------------------------------------------------------------------------------------------

namespace {

// Moves one level finer at a row end: the next threshold, the level's cells and textures, and the walk moved back
// over the coarse rows just drawn.
void ChangeToFinerLevel(SoftWalkState& w) {
  // Drops the threshold just crossed and moves the next one to the front. The order after that
  // matters: level, then steps, then the move back, which relies on the new step, X and Z.
  for (int i = 0; i + 1 < w.thresholdCount; ++i) w.thresholds[static_cast<size_t>(i)] = w.thresholds[static_cast<size_t>(i + 1)];
  --w.thresholdCount;
  w.SetLevel(w.shift - 1, true);
  w.SetSteps();
  if (w.step <= 2) w.minObjectHeight = 1;
  w.MoveBackForFinerLevel();
  MutableSoftSceneStats().levelChanges++;
}

// The rows from the start corner until one has a cell on screen: the rows after the first are tried one cell each.
bool FindFirstVisible(SoftWalkState& w) {
  // Finds where the walk should start and leaves rowX and rowZ there; false means that the grid
  // ran out with nothing in view. While rows stay off to one side, the one cell nearest the view
  // stands for its row.
  CellCorners c;
  int side = 0;  // where the last row's cells lay: 1 left, 2 right
  for (;;) {
    if (!w.InRow(w.rowX, w.rowZ)) return false;
    w.cx = w.rowX, w.cz = w.rowZ;
    if (side != 0) {
      // The row's last cell when the cells lay left, its first when they lay right.
      int32_t lx = w.cx, lz = w.cz;
      if (side == 1)
        while (w.InRow(lx + w.dx, lz + w.dz)) lx += w.dx, lz += w.dz;
      w.ProjectCell(lx, lz, c);
      if ((side == 1 && w.WhollyLeft(c)) || (side == 2 && w.WhollyRight(c))) {
        // The object and actor lines move past each skipped row, so the first visible row does not
        // start with those of rows out of view.
        w.nextLine = w.nextActorLine = w.LineOf(w.rowX, w.rowZ) + static_cast<uint32_t>(w.step);
        w.NextRow();
        continue;
      }
      return true;
    }
    for (; w.InRow(w.cx, w.cz); w.Advance()) {
      w.ProjectCell(w.cx, w.cz, c);
      const bool isLeft = w.WhollyLeft(c);
      if (!isLeft && !w.WhollyRight(c)) {
        // Trim the row start to one cell before the first one seen.
        if (w.InRow(w.cx - w.dx, w.cz - w.dz)) w.rowX = w.cx - w.dx, w.rowZ = w.cz - w.dz;
        w.cx = w.rowX, w.cz = w.rowZ;
        return true;
      }
      side = isLeft ? 1 : 2;
    }
    w.nextLine = w.nextActorLine = w.LineOf(w.rowX, w.rowZ) + static_cast<uint32_t>(w.step);
    w.NextRow();
  }
}

bool BufferNearlyFull(const SoftWalkState& w) {
  if (w.mainAt >= kMainMark || w.spriteAt >= kSpriteMark) return true;
  // The depth lists count only when there is a depth page to draw them to.
  return w.second && (w.depthAt >= kDepthMark || w.depthSpriteAt >= kDepthSpriteMark);
}

}  // namespace

// Draws from far to near, one row a turn. Each row skips the cells left of the view, emits the
// visible ones and stops at the first one wholly right; the row end then handles level changes,
// objects, actors, sky and flushing. It ends when the row start leaves the grid or a near row lies
// wholly below the view.
void WalkTerrain(SoftWalkState& w) {
  if (!FindFirstVisible(w)) return;
  CellCorners c;
  while (!w.done) {
    if (!w.InRow(w.rowX, w.rowZ)) break;
    MutableSoftSceneStats().rows++;
    w.cx = w.rowX, w.cz = w.rowZ;
    w.rowHasFirst = w.rowReached = false;
    bool leftView = false;
    int32_t lastTop = 0;
    for (; w.InRow(w.cx, w.cz); w.Advance()) {
      w.ProjectCell(w.cx, w.cz, c);
      if (!w.rowHasFirst) {
        if (w.WhollyLeft(c)) {
          w.leftEdge = false;
          continue;
        }
        w.rowHasFirst = true;
        w.firstX = w.cx, w.firstZ = w.cz;
        w.firstDepth = c.depth[0];
        // Starts one cell early so that the next row, which takes over this start, still has a
        // cell to spare on the left.
        if (w.InRow(w.cx - w.dx, w.cz - w.dz)) w.rowX = w.cx - w.dx, w.rowZ = w.cz - w.dz;
        // No cell has yet been seen left of the view, so the terrain's own edge is on screen and
        // its top belongs to the skyline.
        if (w.leftEdge) RecordTop(w, c.p[0].y);
      }
      lastTop = c.p[0].y;
      w.lastDepth = c.depth[0];
      if (w.WhollyRight(c)) {
        w.endX = w.cx, w.endZ = w.cz;
        w.rightEdge_ = false;
        leftView = true;
        break;
      }
      if (w.firstRow) RecordTop(w, c.p[0].y);
      const bool below = c.p[0].y >= w.bottom && c.p[1].y >= w.bottom && c.p[2].y >= w.bottom && c.p[3].y >= w.bottom;
      // Skipped without setting rowReached: a near row made up of such cells ends the walk below.
      // In the far zone low cells are kept, as nearer ground may still rise into view.
      if (!w.farZone && below) continue;
      w.rowReached = true;
      // Four corners on one screen row enclose no area. The cell still counts as reached, so flat
      // distant ground does not end the walk.
      if (c.p[0].y == c.p[1].y && c.p[0].y == c.p[2].y && c.p[0].y == c.p[3].y) continue;
      EmitSoftwareCell(w, c);
    }
    if (!leftView) w.endX = w.cx, w.endZ = w.cz;

    // Row end.
    if (!w.farZone && !w.rowReached) {
      w.done = true;
      break;
    }
    bool changed = false;
    // Either end of the row coming nearer than the threshold is enough, as a row seen at an angle
    // has one end closer than the other.
    if (!w.firstRow && w.rowHasFirst && w.thresholdCount > 0 && w.shift > 0) {
      const int32_t t = w.thresholds[0];
      if (w.firstDepth < t || w.lastDepth < t) {
        ChangeToFinerLevel(w);
        changed = true;
      }
    }
    // After a change of level this stretch is walked again in finer rows, so its objects and
    // actors wait for those; drawn now, they would be painted over. NextRow is left out below for
    // the same reason.
    if (!changed) {
      ShiftSpriteRows(w);
      DrawRowObjects(w);
      DrawRowActors(w, w.LineOf(w.rowX, w.rowZ) + static_cast<uint32_t>(w.step));
    }
    if (w.rowHasFirst) {
      const int32_t nearest = std::min(w.firstDepth, w.lastDepth);
      if (nearest < w.view->baseDetailDistance) w.nearSet = true;
      // The far zone ends 2.3 (0x24CCC) before the near distance: with 10.0, at a depth of 12.3.
      // From the next row on Project holds heights down and a row below the view can end the walk.
      if (nearest <= w.nearDistance + 0x24CCC && w.farZone) {
        w.farZone = false;
        w.rowReached = false;
      }
    }
    w.firstRow = false;
    if (w.rightEdge_ && lastTop != 0) RecordTop(w, lastTop);
    // The sky waits until both ends of the skyline are known, that is, until cells have been seen
    // beyond each side of the view.
    if (!w.skyDrawn && !w.leftEdge && !w.rightEdge_) DrawSoftwareSky(w);
    // Tested between rows, so a row's cells and the objects put after them are not parted by this
    // flush.
    if (BufferNearlyFull(w)) FlushSoftwareLists(w);
    if (!changed) w.NextRow();
  }
}

const SoftSceneStats& DrawSoftwareView(TGolfView& view, const Surface16& colour, const Surface16* depth, int passFlag,
                                       uint32_t viewFlags, int sceneKind) {
  // The view gives a corner and a size, while the walk wants left, top, right and bottom, with
  // right and bottom exclusive.
  const int32_t rect[4] = {view.viewLeft, view.viewTop, view.viewLeft + view.viewWidth, view.viewTop + view.viewHeight};
  const ScenePage first{colour, {}};
  const ScenePage second{{}, depth ? *depth : Surface16{}};
  DrawHoleSceneSoftware(view, &first, depth ? &second : nullptr, rect, sceneKind, passFlag, viewFlags,
                        passFlag == 0 ? 2 : 0);
  // A reference to the shared counters, which the next frame resets; copy them to keep them.
  return gStats;
}

int AllocSceneBuffers() {
  // Both renderers' buffers are released first, so a switch from one to the other leaves no old
  // set behind.
  FreeSceneBuffers();
  return vortelbound() ? AllocHardwareSceneBuffers() : AllocSoftwareSceneBuffers();
}

void FreeSceneBuffers() {
  FreeHardwareSceneBuffers();
  FreeSoftwareSceneBuffers();
}

void CollectTerrainQuads(const uint8_t* begin, const uint8_t* end, std::vector<ScreenPoint16>& corners);

void LastSoftwareTerrainQuads(std::vector<ScreenPoint16>& corners) {
  corners.clear();
  // Reads the main list as the last frame left it, up to mainAt, so it must run before another
  // frame starts or the buffers are freed.
  CollectTerrainQuads(gSoftBuffers.main.data(), gSoftBuffers.main.data() + gWalk.mainAt, corners);
}
