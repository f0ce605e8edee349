/*
 * Walks the terrain grid line by line and projects cell corners to the screen, halving the step at
 * chosen depths. BuildCameraTables has to run for the view first, because SetupTerrainWalk reads
 * the first cell's depth from the global tables and each grid point is projected from them. After
 * setup, AdvanceTerrainCell moves from cell to cell, SkipHiddenCells passes over what lies beside
 * the view, and ChangeWalkBand refines the step. They share one TerrainWalk record, whose viewport
 * and projection fields are only read here and must be filled by the caller.
 */
#include "scene/terrainwalk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "course/scenedata.h"
#include "course/terrain.h"

std::vector<CameraPair> CameraColumnTable, CameraRowTable;

CameraPair CameraStepDelta(const CameraPair& a, const CameraPair& b, float count) {
  return CameraPair{(b.x - a.x) / count, (b.z - a.z) / count};
}

// Three transformed vertices give the camera-space change per column and per row, which relies on
// grid positions being evenly spaced. W and D must not be zero, since both are divisors.
void BuildCameraTables(const TGolfView& view, int32_t W, int32_t D) {
  Vector3 p0, pw, pd;
  GridVertexToWorld(0, 0, &p0);
  GridVertexToWorld(W, 0, &pw);
  GridVertexToWorld(0, D, &pd);
  const ViewPoint c0 = view.WorldToCamera(p0), cw = view.WorldToCamera(pw), cd = view.WorldToCamera(pd);
  const CameraPair origin{c0.X, c0.Z};
  const CameraPair column = CameraStepDelta(origin, {cw.X, cw.Z}, static_cast<float>(W));
  const CameraPair row = CameraStepDelta(origin, {cd.X, cd.Z}, static_cast<float>(D));
  CameraColumnTable.resize(static_cast<size_t>(W) + 1);
  CameraRowTable.resize(static_cast<size_t>(D) + 1);
  // Only the column table includes the origin, so the sum of a column and a row entry counts it
  // once.
  for (int32_t i = 0; i <= W; ++i)
    CameraColumnTable[static_cast<size_t>(i)] = {origin.x + static_cast<float>(i) * column.x,
                                                 origin.z + static_cast<float>(i) * column.z};
  for (int32_t j = 0; j <= D; ++j)
    CameraRowTable[static_cast<size_t>(j)] = {static_cast<float>(j) * row.x, static_cast<float>(j) * row.z};
}

int TerrainOctant(int32_t heading) {
  double a = static_cast<double>(heading & 0xFFFF) * 360.0 / 65536.0 + 22.5;
  while (a >= 360.0) a -= 360.0;
  while (a < 0.0) a += 360.0;
  return static_cast<int>(a / 45.0) & 7;
}

namespace {

// Per octant: line kind, the signs of the steps along a line, the first cell's corner (Cmax or 0, Rmax or 0), and
// for the diagonals the signs of the start's moves and which of them runs first.
struct OctantRule {
  LineKind kind;
  int dc, dr;
  bool atCmax, atRmax;
  int startDc, startDr;
  bool columnFirst;
};
// Rows and Columns entries need both signs too: the one across the line is how NextLineStart
// reaches the next line.
constexpr OctantRule kRules[8] = {
    {LineKind::Rows, +1, +1, false, false, 0, 0, false},
    {LineKind::Diagonals, +1, +1, true, false, -1, +1, true},
    {LineKind::Columns, -1, +1, true, false, 0, 0, false},
    {LineKind::Diagonals, -1, +1, true, true, -1, -1, false},
    {LineKind::Rows, -1, -1, true, true, 0, 0, false},
    {LineKind::Diagonals, -1, -1, false, true, +1, -1, true},
    {LineKind::Columns, +1, -1, false, true, 0, 0, false},
    {LineKind::Diagonals, +1, -1, false, false, +1, +1, false},
};
// Lines of the new step that a change to a finer band moves back, by octant.
constexpr int kMoveBack[8] = {2, 3, 3, 4, 3, 3, 2, 2};

// The last multiple of s whose whole step still ends on a vertex. For n = 64 and s = 4, 64 - 2 - 3
// = 59 rounds down to 56, and 56 + 4 = 60 is within 0 to 63.
int32_t MaxAtStep(int32_t n, int32_t s) { return s == 1 ? n - 2 : ((n - 2 - (s - 1)) & ~(s - 1)); }

}  // namespace

// Arguments are full-resolution coordinates whatever the level: at level 2, column 13 reads coarse
// column 3. Positions outside the grid give the nearest edge cell.
const uint8_t* TerrainWalk::Cell(int32_t col, int32_t row) const {
  if (fineCellsOnly) {
    col = std::clamp(col, 0, W - 1), row = std::clamp(row, 0, D - 1);
    return cells + (static_cast<size_t>(row) * static_cast<size_t>(W) + static_cast<size_t>(col)) * kCellBytes;
  }
  const uint32_t rows = TerrainLevelSize(static_cast<uint32_t>(D), static_cast<uint32_t>(s));
  const int32_t lc = std::clamp(col >> level, 0, static_cast<int32_t>(Lk) - 1);
  const int32_t lr = std::clamp(row >> level, 0, static_cast<int32_t>(rows) - 1);
  return cells + (static_cast<size_t>(lr) * Lk + static_cast<size_t>(lc)) * kCellBytes;
}

float TerrainWalk::Height(int32_t col, int32_t row) const {
  col = std::clamp(col, 0, W - 1), row = std::clamp(row, 0, D - 1);
  // The 32 bits hold either a float's bit pattern or a 16.16 value, where 0x00018000 means 1.5.
  const uint32_t raw = grid->heights[static_cast<size_t>(grid->rowTable[static_cast<size_t>(row)]) + col];
  if (!grid->floatHeights) return static_cast<float>(static_cast<int32_t>(raw)) / 65536.0f;
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return f;
}

// Recomputes what depends on the step, so level must not be changed on its own. The octant has to
// be set already, and the current cell is left alone, so callers follow with StartLine on a cell
// aligned to the new step.
void TerrainWalk::SetLevel(int newLevel) {
  level = newLevel;
  s = 1 << level;
  Cmax = MaxAtStep(W, s);
  // Coarse steps stop one row of cells earlier than columns do: for D = 64 and s = 4, MaxAtStep
  // gives 56 and Rmax becomes 52.
  Rmax = s == 1 ? D - 2 : MaxAtStep(D, s) - s;
  Lk = TerrainLevelSize(static_cast<uint32_t>(W), static_cast<uint32_t>(s));
  const uint32_t rows = TerrainLevelSize(static_cast<uint32_t>(D), static_cast<uint32_t>(s));
  fineCellsOnly = level == 0;
  cells = grid->cells.data();
  if (level > 0) {
    const std::vector<uint8_t>& coarse = grid->levelCells[level - 1];
    // A hole without its coarse cells is drawn from the fine ones, read at the coarse corners.
    if (coarse.size() >= static_cast<size_t>(Lk) * rows * kCellBytes) cells = coarse.data();
    else fineCellsOnly = true;
  }
  tiles = level == 0 ? &grid->detailTiles : &hole->coarseDetailTiles;
  colStep = kRules[octant].dc * s;
  rowStep = kRules[octant].dr * s;
  startColStep = kRules[octant].startDc * s;
  startRowStep = kRules[octant].startDr * s;
}

// The axis that meets its edge first ends the line. On a diagonal with s = 2, column 6 rising to
// Cmax 10 has 2 steps and row 2 falling to 0 has 1, so the line has 2 cells.
int32_t TerrainWalk::CellsInLine(int32_t col, int32_t row) const {
  int32_t n = INT32_MAX;
  if (kind != LineKind::Columns) n = std::min(n, colStep > 0 ? (Cmax - col) / s : col / s);
  if (kind != LineKind::Rows) n = std::min(n, rowStep > 0 ? (Rmax - row) / s : row / s);
  return std::max(n, 0) + 1;
}

void TerrainWalk::StartLine(int32_t col, int32_t row) {
  startC = c = col, startR = r = row;
  lineLeft = CellsInLine(col, row) - 1;
}

// Does not change the walk. Diagonal starts move on one axis until that would leave the grid, then
// on the other: octant 1 goes from column Cmax down to 0 along row 0, then up the rows at column
// 0.
bool TerrainWalk::NextLineStart(int32_t* col, int32_t* row) const {
  int32_t nc = startC, nr = startR;
  switch (kind) {
    case LineKind::Rows: nr += rowStep; break;
    case LineKind::Columns: nc += colStep; break;
    case LineKind::Diagonals: {
      const bool columnFirst = kRules[octant].columnFirst;
      if (columnFirst) {
        if (InGrid(nc + startColStep, nr)) nc += startColStep;
        else nr += startRowStep;
      } else {
        if (InGrid(nc, nr + startRowStep)) nr += startRowStep;
        else nc += startColStep;
      }
      break;
    }
  }
  *col = nc, *row = nr;
  return InGrid(nc, nr);
}

void RealignWalkForStep(TerrainWalk& w, int32_t step, int levelShift) {
  (void)step;
  w.SetLevel(levelShift);
  const OctantRule& o = kRules[w.octant];
  w.StartLine(o.atCmax ? w.Cmax : 0, o.atRmax ? w.Rmax : 0);
}

void SetupTerrainWalk(TerrainWalk& w, const TGolfView& view, const TerrainGrid& g, const HoleSceneData& hole) {
  w.grid = &g;
  w.hole = &hole;
  w.W = static_cast<int32_t>(g.width), w.D = static_cast<int32_t>(g.depth);
  w.octant = TerrainOctant(view.heading);
  w.kind = kRules[w.octant].kind;
  w.farPhase = w.firstLine = true;
  w.drawn = w.done = false;
  w.forcedLines = 0;
  for (CornerCacheSlot& k : w.cache3d) k.c = k.r = -10;
  // Begins at level 0 to have a first cell whose depth can choose the band. SetLevel needs the
  // grid, its size and the octant, so they are set above.
  RealignWalkForStep(w, 1, 0);
  // The start band from the first cell's depth.
  const CameraPair& a = CameraColumnTable[static_cast<size_t>(w.c)];
  const CameraPair& b = CameraRowTable[static_cast<size_t>(w.r)];
  const int64_t depth = std::llround((static_cast<double>(a.z) + b.z) * 65536.0);
  const int32_t* d = view.detailDistance;
  int level = 0;
  if (d[2] > 0 && depth >= d[2]) level = 3;
  else if (d[1] > 0 && depth >= d[1]) level = 2;
  else if (d[0] > 0 && depth >= d[0]) level = 1;
  w.switchCount = level;
  for (int i = 0; i < 3; ++i) w.switchDepth[i] = -1024.0f;
  // Stored in the order the walk meets them: starting at level 2, slot 0 is d[1] and slot 1 is
  // d[0], and slot 2 keeps the filler -1024.
  for (int i = 0; i < level; ++i) w.switchDepth[i] = static_cast<float>(d[level - 1 - i]) / 65536.0f;
  if (level > 0) RealignWalkForStep(w, 1 << level, level);
}

void ChangeWalkBand(TerrainWalk& w) {
  if (w.level == 0) return;
  for (int i = 0; i + 1 < 3; ++i) w.switchDepth[i] = w.switchDepth[i + 1];
  w.switchDepth[2] = -1024.0f;
  --w.switchCount;
  int32_t col = w.startC, row = w.startR;
  // The level changes before the move back, so the steps below are the finer ones. In octant 0,
  // going from step 4 to 2, row 24 moves back two lines to row 20.
  w.SetLevel(w.level - 1);
  const OctantRule& o = kRules[w.octant];
  const int32_t back = kMoveBack[w.octant];
  switch (w.kind) {
    case LineKind::Rows:
      row -= w.rowStep * back;
      col = o.dc > 0 ? 0 : w.Cmax;
      break;
    case LineKind::Columns:
      col -= w.colStep * back;
      row = o.dr > 0 ? 0 : w.Rmax;
      break;
    case LineKind::Diagonals: {
      const int32_t moved = row - w.startRowStep * back;
      if (moved >= 0 && moved <= w.Rmax) row = moved;
      else col -= w.startColStep * back;
      break;
    }
  }
  col = std::clamp(col, 0, w.Cmax) & ~(w.s - 1);
  row = std::clamp(row, 0, w.Rmax) & ~(w.s - 1);
  w.forcedLines += 2 * back;
  w.StartLine(col, row);
  // A cached corner could still match by column and row, but its z was made with the old level's
  // offset in DepthToZ.
  for (CornerCacheSlot& k : w.cache3d) k.c = k.r = -10;
}

// ---- projection ---------------------------------------------------------------------------------------------------

float ProjectVertex(const TerrainWalk& w, float x, float height, float depth, VortelVertex* out) {
  out->specular = 0;
  // This close to the eye, or behind it, dividing by the depth would give huge or mirrored
  // positions, so a fixed place is used.
  if (depth <= 0.5f) {
    out->x = x <= w.left ? w.left - 1.0f : w.right + 1.0f;
    out->y = w.bottom + 1.0f;
    out->z = w.bandNear;
    out->q = 10000000.0f;
    return depth;
  }
  float rhw;
  out->z = DepthToZ(w, depth, &rhw);
  out->q = rhw;
  const float scale = w.scale / depth;
  out->x = w.centreX + x * scale;
  out->y = w.centreY - (height - w.eyeHeight) * scale;
  return depth;
}

// z is linear in depth up to 1000. Adding the level shifts coarse bands along the range, so one
// point gets a different z at each level: depth 498 at level 2 counts as 500, halfway through the
// band.
float DepthToZ(const TerrainWalk& w, float depth, float* rhw) {
  const float d = depth + static_cast<float>(w.level);
  const float f = d <= 0.5f ? 0.0f : (d > 1000.0f ? 1.0f : d / 1000.0f);
  const float z = f * w.bandRange + w.bandNear;
  if (rhw) *rhw = z <= 0.00001f ? 10000000.0f : 1.0f / (z * 65535.0f);
  return z;
}

namespace {

float CeilingHeight(const TerrainWalk& w, float depth, float height) {
  return !w.farPhase && depth <= w.lookDistance && height > w.ceiling ? w.ceiling : height;
}

}  // namespace

float ProjectTerrainVertex(const TerrainWalk& w, int32_t col, int32_t row, VortelVertex* out) {
  const CameraPair& a = CameraColumnTable[static_cast<size_t>(col)];
  const CameraPair& b = CameraRowTable[static_cast<size_t>(row)];
  const float depth = a.z + b.z;
  return ProjectVertex(w, a.x + b.x, CeilingHeight(w, depth, w.Height(col, row)), depth, out);
}

float ProjectWaterVertex(const TerrainWalk& w, int32_t col, int32_t row, float level, VortelVertex* out) {
  const CameraPair& a = CameraColumnTable[static_cast<size_t>(col)];
  const CameraPair& b = CameraRowTable[static_cast<size_t>(row)];
  return ProjectVertex(w, a.x + b.x, level, a.z + b.z, out);
}

void ProjectGridPointToScreen(const TerrainWalk& w, int32_t col, int32_t row, GridScreenPoint* out) {
  const CameraPair& a = CameraColumnTable[static_cast<size_t>(col)];
  const CameraPair& b = CameraRowTable[static_cast<size_t>(row)];
  const float depth = a.z + b.z, x = a.x + b.x;
  if (depth <= 0.5f) {
    out->x = static_cast<int32_t>(x <= w.left ? w.left - 1.0f : w.right + 1.0f);
    out->y = static_cast<int32_t>(w.bottom + 1.0f);
    return;
  }
  const float scale = w.scale / depth;
  const float sx = w.centreX + x * scale, sy = w.centreY - (CeilingHeight(w, depth, w.Height(col, row)) - w.eyeHeight) * scale;
  // Just beyond depth 0.5 the result can be enormous; the clamp keeps the conversion to int32_t in
  // range.
  out->x = static_cast<int32_t>(std::lround(std::clamp(sx, -1.0e6f, 1.0e6f)));
  out->y = static_cast<int32_t>(std::lround(std::clamp(sy, -1.0e6f, 1.0e6f)));
}

// Corners 2 and 3 are swapped here compared with the cell record, so the two arrays must not share
// indices.
void ProjectCellCorners(const TerrainWalk& w, int32_t col, int32_t row, GridScreenPoint p[4]) {
  const int32_t c1 = std::min(col + w.s, w.W - 1), r1 = std::min(row + w.s, w.D - 1);
  ProjectGridPointToScreen(w, col, row, &p[0]);
  ProjectGridPointToScreen(w, c1, row, &p[1]);
  ProjectGridPointToScreen(w, col, r1, &p[2]);
  ProjectGridPointToScreen(w, c1, r1, &p[3]);
}

bool CellWhollyLeft(const TerrainWalk& w, const GridScreenPoint p[4]) {
  const int32_t left = static_cast<int32_t>(w.left);
  return p[0].x < left && p[1].x < left && p[2].x < left && p[3].x < left;
}

bool CellWhollyRight(const TerrainWalk& w, const GridScreenPoint p[4]) {
  const int32_t right = static_cast<int32_t>(w.right);
  return p[0].x >= right && p[1].x >= right && p[2].x >= right && p[3].x >= right;
}

bool PointFarOffScreen(const TerrainWalk& w, float x, float y) {
  return x < -400.0f || x > w.right + 400.0f || y < -400.0f || y > w.bottom + 400.0f;
}

float BuildCellVertices(TerrainWalk& w) {
  const int32_t c1 = std::min(w.c + w.s, w.W - 1), r1 = std::min(w.r + w.s, w.D - 1);
  const int32_t cc[4] = {w.c, c1, c1, w.c}, rr[4] = {w.r, w.r, r1, r1};
  // Built apart because hits point into cache3d, and writing there during the loop could destroy a
  // corner still needed. On a row walked toward higher columns, old corners 1 and 2 become new
  // corners 0 and 3; a diagonal step shares one corner.
  CornerCacheSlot next[4];
  for (int k = 0; k < 4; ++k) {
    // The corners shared with the previous cell of the line come from the cache.
    const CornerCacheSlot* hit = nullptr;
    for (const CornerCacheSlot& slot : w.cache3d)
      if (slot.c == cc[k] && slot.r == rr[k]) hit = &slot;
    if (hit) {
      w.v[k] = hit->v;
      w.depth[k] = hit->depth;
    } else {
      w.depth[k] = ProjectTerrainVertex(w, cc[k], rr[k], &w.v[k]);
    }
    next[k] = {cc[k], rr[k], w.v[k], w.depth[k]};
  }
  std::copy(next, next + 4, w.cache3d);
  // The corner furthest along the traversal.
  const bool farC = w.colStep > 0, farR = w.rowStep > 0;
  const int corner = farC ? (farR ? 2 : 1) : (farR ? 3 : 0);
  return w.depth[corner];
}

void SetCellShadeAndUV(VortelVertex v[4], const uint32_t shadeColours[4]) {
  static const float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f}, kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int k = 0; k < 4; ++k) {
    v[k].colour = shadeColours[k];
    v[k].specular = 0;
    v[k].u = kU[k];
    v[k].v = kV[k];
  }
}

// ---- moving along the lines ---------------------------------------------------------------------------------------

int AdvanceTerrainCell(TerrainWalk& w) {
  if (w.lineLeft > 0) {
    --w.lineLeft;
    if (w.kind != LineKind::Columns) w.c += w.colStep;
    if (w.kind != LineKind::Rows) w.r += w.rowStep;
    return 0;
  }
  int32_t col, row;
  if (!w.NextLineStart(&col, &row)) {
    w.done = true;
    return 1;
  }
  w.StartLine(col, row);
  if (w.forcedLines > 0) --w.forcedLines;
  for (CornerCacheSlot& k : w.cache3d) k.c = k.r = -10;
  return 1;
}

// Puts the line's start one cell before the current one, so that NextLineStart begins the
// following line near where this one came into view. If that cell is outside the grid, the start
// stays.
void MarkLineStart(TerrainWalk& w) {
  const int32_t col = w.kind == LineKind::Columns ? w.c : w.c - w.colStep;
  const int32_t row = w.kind == LineKind::Rows ? w.r : w.r - w.rowStep;
  if (!w.InGrid(col, row)) return;
  w.startC = col, w.startR = row;
}

void JumpToLineEnd(TerrainWalk& w) {
  w.leftC = w.c, w.leftR = w.r;
  SkipToLineEnd(w);
}

// Stops on the last cell rather than past it, so the next AdvanceTerrainCell begins a new line.
void SkipToLineEnd(TerrainWalk& w) {
  if (w.kind != LineKind::Columns) w.c += w.colStep * w.lineLeft;
  if (w.kind != LineKind::Rows) w.r += w.rowStep * w.lineLeft;
  w.lineLeft = 0;
}

// Relies on the cells of a line running from left to right on the screen, which is why one beyond
// the right side ends the line. Only the sides are tested, not top or bottom.
bool SkipHiddenCells(TerrainWalk& w) {
  GridScreenPoint p[4];
  while (!w.done) {
    ProjectCellCorners(w, w.c, w.r, p);
    if (!CellWhollyLeft(w, p) && !CellWhollyRight(w, p)) {
      // Goes back one cell where the grid allows it, so lineLeft has to be counted again from
      // there.
      MarkLineStart(w);
      w.c = w.startC, w.r = w.startR;
      w.lineLeft = w.CellsInLine(w.c, w.r) - 1;
      return true;
    }
    // A line whose last cell is left of the view, or whose first is right of it, is left at once.
    if (CellWhollyRight(w, p)) {
      SkipToLineEnd(w);
    } else if (w.lineLeft > 0) {
      const int32_t col = w.kind == LineKind::Columns ? w.c : w.c + w.colStep * w.lineLeft;
      const int32_t row = w.kind == LineKind::Rows ? w.r : w.r + w.rowStep * w.lineLeft;
      GridScreenPoint last[4];
      ProjectCellCorners(w, col, row, last);
      if (CellWhollyLeft(w, last)) SkipToLineEnd(w);
    }
    AdvanceTerrainCell(w);
  }
  return false;
}
