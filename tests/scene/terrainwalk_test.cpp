// The hardware path's terrain walk: octants, the grid's reach at each step, the vertex projection and the walk's
// lines on a small grid.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "scene/golfview.h"
#include "scene/terrainwalk.h"

namespace {

// A flat square grid of `n` vertices a side and a walk over it.
struct FlatGrid {
  TerrainGrid g;
  HoleSceneData hole;
  TerrainWalk w;
  explicit FlatGrid(uint32_t n) {
    g.width = g.depth = n;
    g.cells.assign(g.cellCount() * kCellBytes, 0);
    w.grid = &g, w.hole = &hole, w.W = static_cast<int32_t>(n), w.D = static_cast<int32_t>(n);
  }
};

TEST(TerrainWalk, OctantsOfHeadings) {
  struct Case {
    int32_t heading;
    int octant;
  };
  // 22.5 degrees (4096) begins octant 1; 337.5 degrees (61440) is octant 0 again.
  for (const Case& c : {Case{0, 0}, Case{4095, 0}, Case{4096, 1}, Case{0x4000, 2}, Case{0x8000, 4}, Case{61439, 7},
                        Case{61440, 0}, Case{65535, 0}}) {
    SCOPED_TRACE(c.heading);
    EXPECT_EQ(TerrainOctant(c.heading), c.octant);
  }
}

TEST(TerrainWalk, TheLastCellsReachedAtEachStep) {
  FlatGrid grid(257);
  TerrainWalk& w = grid.w;
  struct Case {
    int level;
    int32_t cmax, rmax;
  };
  for (const Case& c : {Case{0, 255, 255}, Case{1, 254, 252}, Case{2, 252, 248}, Case{3, 248, 240}}) {
    SCOPED_TRACE(c.level);
    w.SetLevel(c.level);
    EXPECT_EQ(w.Cmax, c.cmax);
    EXPECT_EQ(w.Rmax, c.rmax);
    EXPECT_EQ(w.s, 1 << c.level);
  }
}

TEST(TerrainWalk, VerticesBehindTheEyeAndFarAway) {
  InitDepthBands();
  TerrainWalk w;
  w.left = 0, w.top = 0, w.right = 640, w.bottom = 480;
  w.centreX = 320, w.centreY = 240, w.scale = 400, w.eyeHeight = 2;
  w.bandNear = 0.5f, w.bandRange = 0.5f;
  VortelVertex v{};
  // Behind the eye: one pixel outside the view, on the side of its camera x, below the bottom; no division.
  ProjectVertex(w, -3.0f, 0.0f, 0.5f, &v);
  EXPECT_EQ(v.x, -1.0f);
  EXPECT_EQ(v.y, 481.0f);
  EXPECT_EQ(v.z, 0.5f);
  ProjectVertex(w, 3.0f, 0.0f, -2.0f, &v);
  EXPECT_EQ(v.x, 641.0f);
  // In front: the perspective division and the depth band.
  ProjectVertex(w, 1.0f, 2.0f, 100.0f, &v);
  EXPECT_FLOAT_EQ(v.x, 324.0f);
  EXPECT_FLOAT_EQ(v.y, 240.0f);
  EXPECT_FLOAT_EQ(v.z, 0.5f + 0.1f * 0.5f);
  EXPECT_FLOAT_EQ(v.q, 1.0f / (v.z * 65535.0f));
  // The depth fraction saturates at 1000 units; coarser bands are pushed back by their level.
  float a = DepthToZ(w, 1000.5f), b = DepthToZ(w, 5000.0f);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  w.level = 3;
  EXPECT_FLOAT_EQ(DepthToZ(w, 97.0f), 0.5f + 0.1f * 0.5f);
}

// A flat 12 x 12 grid seen from above its middle, heading 0: the walk visits rows far to near, each cell once at
// step 1, and its lines start no further left than needed.
TEST(TerrainWalk, TheWalkVisitsEveryCellOfItsLinesOnce) {
  InitDepthBands();
  for (int octant : {0, 1, 2, 3, 4, 5, 6, 7}) {
    SCOPED_TRACE(octant);
    FlatGrid grid(12);
    TerrainWalk& w = grid.w;
    w.octant = octant;
    w.kind = octant == 0 || octant == 4 ? LineKind::Rows : octant == 2 || octant == 6 ? LineKind::Columns : LineKind::Diagonals;
    w.SetLevel(0);
    RealignWalkForStep(w, 1, 0);
    std::set<std::pair<int32_t, int32_t>> seen;
    int lines = 1, steps = 0;
    while (!w.done && steps < 1000) {
      EXPECT_TRUE(seen.insert({w.c, w.r}).second) << w.c << "," << w.r;
      lines += AdvanceTerrainCell(w);
      ++steps;
    }
    EXPECT_EQ(seen.size(), 11u * 11u);  // every cell (c, r) with c, r in 0..Cmax, 0..Rmax
    EXPECT_EQ(lines - 1, w.kind == LineKind::Diagonals ? 21 : 11);
  }
}

}  // namespace
