// The hardware path's walk over the hole's terrain grid: from the far side of the view to the near side, in lines
// chosen by the view's heading octant (rows, columns or diagonals), at four levels of detail (steps 1, 2, 4, 8)
// that change to the next finer one at the view's detail distances, grid vertices projected through per-frame
// camera tables into screen vertices. The caller (the hole-scene draw) asks it for cells one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "platformlib/gfx/vortel.h"
#include "scene/golfview.h"

struct TerrainGrid;
struct HoleSceneData;

// A camera-space (x, depth) pair.
struct CameraPair {
  float x = 0.0f, z = 0.0f;
};
// Camera x and depth of vertex (c, r) are CameraColumnTable[c] + CameraRowTable[r].
extern std::vector<CameraPair> CameraColumnTable, CameraRowTable;
CameraPair CameraStepDelta(const CameraPair& a, const CameraPair& b, float count);
void BuildCameraTables(const TGolfView& view, int32_t W, int32_t D);

// Line kinds of the walk.
enum class LineKind : uint8_t { Rows, Columns, Diagonals };

struct CornerCacheSlot {
  int32_t c = -10, r = -10;
  VortelVertex v{};
  float depth = 0.0f;
};

struct TerrainWalk {
  const TerrainGrid* grid = nullptr;
  const HoleSceneData* hole = nullptr;
  int32_t W = 0, D = 0;
  int octant = 0;
  LineKind kind = LineKind::Rows;
  int32_t colStep = 1, rowStep = 1;             // along a line (each +s or -s)
  int32_t startColStep = 0, startRowStep = 0;   // diagonals: how the next line's start moves
  int32_t c = 0, r = 0;                         // current cell
  int32_t startC = 0, startR = 0;               // this line's start
  int32_t lineLeft = 0;                         // cells left in the line after the current one
  int32_t Cmax = 0, Rmax = 0;
  int level = 0, s = 1;
  uint32_t Lk = 0;
  const uint8_t* cells = nullptr;
  bool fineCellsOnly = false;
  const std::vector<uint8_t>* tiles = nullptr;
  float switchDepth[3] = {-1024.0f, -1024.0f, -1024.0f};
  int switchCount = 0;
  bool farPhase = true, drawn = false, firstLine = true, done = false;
  int32_t forcedLines = 0;
  bool lineHasFirst = false;
  int32_t firstC = -1, firstR = -1, leftC = -1, leftR = -1;
  float firstDepth = 0.0f, lastDepth = 0.0f;
  CornerCacheSlot cache3d[4];

  // Viewport and projection.
  float left = 0, top = 0, right = 0, bottom = 0;
  float centreX = 0, centreY = 0, scale = 1, eyeHeight = 0;
  float bandNear = 0, bandRange = 1;
  float lookDistance = 0;
  float ceiling = 0;  // the height ceiling near the eye

  // The cell record (cell (c, r) at the current step): corners (c, r), (c + s, r), (c + s, r + s), (c, r + s).
  VortelVertex v[4];
  float depth[4] = {};

  const uint8_t* Cell(int32_t col, int32_t row) const;
  float Height(int32_t col, int32_t row) const;
  bool InGrid(int32_t col, int32_t row) const { return col >= 0 && col <= Cmax && row >= 0 && row <= Rmax; }
  void SetLevel(int newLevel);
  void StartLine(int32_t col, int32_t row);
  int32_t CellsInLine(int32_t col, int32_t row) const;
  // The next line's start after the line beginning at (col, row); false when it lies outside the grid.
  bool NextLineStart(int32_t* col, int32_t* row) const;
};

// The octant 0-7 of a 16-bit heading: 45 degrees each, octant 0 centred on heading 0.
int TerrainOctant(int32_t heading);
// Sets the walk for the view: octant, line kind, steps, start band and first line.
void SetupTerrainWalk(TerrainWalk& w, const TGolfView& view, const TerrainGrid& g, const HoleSceneData& hole);
void RealignWalkForStep(TerrainWalk& w, int32_t step, int levelShift);
// Moves one band finer at a line end: steps halved, the line start moved back over the last coarse lines.
void ChangeWalkBand(TerrainWalk& w);

// Screen vertex of a camera point; returns the depth. Behind the eye (depth 0.5 or less) the vertex is put one
// pixel outside the viewport.
float ProjectVertex(const TerrainWalk& w, float x, float height, float depth, VortelVertex* out);
float ProjectTerrainVertex(const TerrainWalk& w, int32_t col, int32_t row, VortelVertex* out);
float ProjectWaterVertex(const TerrainWalk& w, int32_t col, int32_t row, float level, VortelVertex* out);
struct GridScreenPoint {
  int32_t x = 0, y = 0;
};
void ProjectGridPointToScreen(const TerrainWalk& w, int32_t col, int32_t row, GridScreenPoint* out);
// Integer screen points of cell (c, r)'s corners (c, r), (c + s, r), (c, r + s), (c + s, r + s).
void ProjectCellCorners(const TerrainWalk& w, int32_t col, int32_t row, GridScreenPoint p[4]);
bool CellWhollyLeft(const TerrainWalk& w, const GridScreenPoint p[4]);
bool CellWhollyRight(const TerrainWalk& w, const GridScreenPoint p[4]);
bool PointFarOffScreen(const TerrainWalk& w, float x, float y);
// The four screen vertices of the current cell into the cell record; the depth of the corner furthest along the
// traversal.
float BuildCellVertices(TerrainWalk& w);
// Vertex colours from the shade levels, specular 0, one texture copy per cell.
void SetCellShadeAndUV(VortelVertex v[4], const uint32_t shadeColours[4]);
// The z and rhw of a bare camera depth, as ProjectVertex gives them.
float DepthToZ(const TerrainWalk& w, float depth, float* rhw = nullptr);

// 1 when a new line began, else 0; sets the done flag when the new line lies outside the grid.
int AdvanceTerrainCell(TerrainWalk& w);
void MarkLineStart(TerrainWalk& w);
void JumpToLineEnd(TerrainWalk& w);
void SkipToLineEnd(TerrainWalk& w);
// Passes over the lines and cells that cannot be seen, from their corners' integer screen points alone; false when
// nothing of the grid is in view.
bool SkipHiddenCells(TerrainWalk& w);
