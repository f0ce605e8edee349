// The screen helpers against a spy of the 3D interface: what a textured rectangle keeps of its texture when the clip
// rectangle cuts it, which lines reach the interface, the depth rule of projected points, and the pixels read back
// and written in 5-6-5 whatever the target's own format.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/core/services.h"
#include "platformlib/gfx/clip3d.h"
#include "platformlib/gfx/vortel.h"
#include "scene/screendraw.h"

namespace {

// Records what the screen helpers send to the 3D interface. Vertices are copied by value, because
// the pointers need only hold during the call while the tests look at them afterwards. The lists
// keep call order and grow until a test clears them, so a later check in the same test still
// counts earlier draws.
struct Spy {
  std::vector<std::vector<VortelVertex>> quads, lines, tris;
  std::vector<intptr_t> textures;
  std::vector<std::pair<int32_t, intptr_t>> states;
  int reads = 0, writes = 0, locks = 0;
  VortelLock lock{};
  std::vector<uint16_t> surface;
};
// The table's entries are plain function pointers, so the lambdas put there cannot capture the
// fixture and reach its spy through this global. It is set only between SetUp and TearDown.
Spy* gSpy = nullptr;

class ScreenDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole table is kept first, since SetUp replaces only some entries and TearDown puts all
    // of them back at once.
    saved_ = vortellive;
    gSpy = &spy_;
    vortellive.drawquad = [](const VortelVertex* a, const VortelVertex* b, const VortelVertex* c,
                             const VortelVertex* d) -> int32_t {
      gSpy->quads.push_back({*a, *b, *c, *d});
      return 1;
    };
    vortellive.drawtri = [](const VortelVertex* a, const VortelVertex* b, const VortelVertex* c) -> int32_t {
      gSpy->tris.push_back({*a, *b, *c});
      return 1;
    };
    // Indices come in threes, one triangle each. They are unpacked into the same list that drawtri
    // fills, so a test sees the same record whether a helper sends single triangles or a mesh.
    vortellive.drawtrimesh = [](int32_t count, const VortelVertex* vertices, const uint32_t* indices) -> int32_t {
      for (int32_t k = 0; k < count; ++k)
        gSpy->tris.push_back({vertices[indices[3 * k]], vertices[indices[3 * k + 1]], vertices[indices[3 * k + 2]]});
      return 1;
    };
    // As for triangles, but with four indices a quad: quad k uses indices 4k to 4k + 3.
    vortellive.drawquadmesh = [](int32_t count, const VortelVertex* vertices, const uint32_t* indices) -> int32_t {
      for (int32_t k = 0; k < count; ++k)
        gSpy->quads.push_back({vertices[indices[4 * k]], vertices[indices[4 * k + 1]], vertices[indices[4 * k + 2]],
                               vertices[indices[4 * k + 3]]});
      return 1;
    };
    vortellive.drawline = [](const VortelVertex* a, const VortelVertex* b) -> int32_t {
      gSpy->lines.push_back({*a, *b});
      return 1;
    };
    vortellive.settexture = [](intptr_t t) -> int32_t {
      gSpy->textures.push_back(t);
      return 1;
    };
    vortellive.setstate = [](int32_t state, intptr_t value) -> intptr_t {
      gSpy->states.emplace_back(state, value);
      return 1;
    };
    // Counts the call and reports success through the comma operator, leaving the caller's buffer
    // untouched. Pixels that do turn up in the buffer therefore came from the locked surface.
    vortellive.readrect = [](int32_t, int32_t, int32_t, int32_t, void*) -> int32_t { return ++gSpy->reads, 1; };
    vortellive.writerect = [](int32_t, int32_t, int32_t, int32_t, void*) -> int32_t { return ++gSpy->writes, 1; };
    // The pixel pointer is taken afresh at each lock, because Target replaces the surface vector
    // and with it the storage.
    vortellive.lockwindow = []() -> VortelLock* {
      ++gSpy->locks;
      gSpy->lock.pixels = reinterpret_cast<uint8_t*>(gSpy->surface.data());
      return &gSpy->lock;
    };
    vortellive.unlockwindow = [](VortelLock*) -> int32_t { return 1; };
    rastersetviewport(0.0f, 0.0f, 640.0f, 480.0f, 1.0f, 0.0004f);
  }
  void TearDown() override {
    // The real table goes back before the pointer is cleared, so no spy function is left in place
    // to follow a null gSpy.
    vortellive = saved_;
    gSpy = nullptr;
  }
  // A target of 4 x 2 pixels in the given format.
  void Target(int32_t format, std::vector<uint16_t> pixels) {
    // The caller must give eight values, as the lock hands out a bare pointer with no length. The
    // pitch is in bytes: 4 pixels of 2 bytes make 8, with no padding between rows.
    spy_.surface = std::move(pixels);
    spy_.lock.format = format;
    spy_.lock.width = 4;
    spy_.lock.height = 2;
    spy_.lock.pitch = 8;
  }

  Spy spy_;
  VortelDriver saved_{};
};

TEST_F(ScreenDrawTest, ATexturedRectangleCutByTheClipKeepsItsShareOfTheTexture) {
  // The texture's picture ends at u 1.0 and v 0.5, so v runs over half the range. With the clip's
  // top at 5 of 50 rows, v starts at 0.1 * 0.5 = 0.05; flipped, the same cut gives 0.5 - 0.05 =
  // 0.45.
  const ScreenTexture texture{0x1234, 1.0f, 0.5f};
  const int32_t rect[4] = {0, 0, 100, 50};
  struct Case {
    const char* what;
    int32_t clip[4];
    bool flip;
    float left, top, right, bottom, u0, v0, u1, v1;
  } cases[] = {
      {"whole", {0, 0, 640, 480}, false, 0, 0, 100, 50, 0.0f, 0.0f, 1.0f, 0.5f},
      {"cut on all sides", {10, 5, 90, 40}, false, 10, 5, 90, 40, 0.1f, 0.05f, 0.9f, 0.4f},
      {"flipped and cut at the top", {0, 5, 640, 480}, true, 0, 5, 100, 50, 0.0f, 0.45f, 1.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    spy_.quads.clear();
    ASSERT_TRUE(DrawTexturedScreenQuad(rect, 0.5f, texture, k.clip, 0xFFFFFFFFu, k.flip));
    ASSERT_EQ(spy_.quads.size(), 1u);
    // Corners go round from the top left: top right, bottom right, bottom left. Corners 0 and 2
    // thus give the whole rectangle.
    const std::vector<VortelVertex>& q = spy_.quads[0];
    EXPECT_FLOAT_EQ(q[0].x, k.left);
    EXPECT_FLOAT_EQ(q[0].y, k.top);
    EXPECT_FLOAT_EQ(q[2].x, k.right);
    EXPECT_FLOAT_EQ(q[2].y, k.bottom);
    EXPECT_NEAR(q[0].u, k.u0, 1e-6);
    EXPECT_NEAR(q[0].v, k.v0, 1e-6);
    EXPECT_NEAR(q[2].u, k.u1, 1e-6);
    EXPECT_NEAR(q[2].v, k.v1, 1e-6);
    EXPECT_FLOAT_EQ(q[1].x, k.right);
    EXPECT_FLOAT_EQ(q[3].y, k.bottom);
    EXPECT_FLOAT_EQ(q[0].q, 1.0f / (0.5f * 65535.0f));
    EXPECT_EQ(spy_.textures.back(), 0x1234);
  }
  // Wholly outside the clip, or a texture that is no longer there: nothing reaches the interface.
  spy_.quads.clear();
  const int32_t away[4] = {200, 0, 300, 50};
  EXPECT_FALSE(DrawTexturedScreenQuad(rect, 0.5f, texture, away, 0xFFFFFFFFu, false));
  // This clip is the whole view, so the refusal can only come from the empty texture.
  EXPECT_FALSE(DrawTexturedScreenQuad(rect, 0.5f, ScreenTexture{}, cases[0].clip, 0xFFFFFFFFu, false));
  EXPECT_TRUE(spy_.quads.empty());
}

TEST_F(ScreenDrawTest, APartOfTheTextureIsCutInTheSameProportion) {
  // Half of the rectangle lies left of the clip, so u starts halfway through the part asked for:
  // 0.25 + 0.5 * (0.75 - 0.25) = 0.5. The right edge is not cut and keeps 0.75.
  const int32_t rect[4] = {-50, 0, 50, 10}, clip[4] = {0, 0, 640, 480};
  ASSERT_TRUE(DrawTexturedScreenQuadPart(rect, 0.25f, ScreenTexture{7}, clip, 0xFF00FF00u, 0.25f, 0.0f, 0.75f, 1.0f));
  const std::vector<VortelVertex>& q = spy_.quads.at(0);
  EXPECT_FLOAT_EQ(q[0].x, 0.0f);
  EXPECT_FLOAT_EQ(q[0].u, 0.5f);
  EXPECT_FLOAT_EQ(q[1].u, 0.75f);
  EXPECT_EQ(q[0].colour, 0xFF00FF00u);
}

TEST_F(ScreenDrawTest, LinesAndQuadsAreUntexturedAndALineWhollyOutsideIsDropped) {
  DrawScreenLine(10.0f, 10.0f, 100.0f, 20.0f, 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(spy_.lines.size(), 1u);
  EXPECT_EQ(spy_.states.at(0), (std::pair<int32_t, intptr_t>{1, 0}));
  DrawScreenLine(-20.0f, 10.0f, -5.0f, 200.0f, 0.5f, 0xFFFFFFFFu);  // both ends left of the view
  EXPECT_EQ(spy_.lines.size(), 1u);
  // The depth stands between the position and the size: the far corner is 10 + 30 = 40 across and
  // 20 + 40 = 60 down.
  DrawScreenQuad(10.0f, 20.0f, 0.5f, 30.0f, 40.0f, 0xFF123456u);
  const std::vector<VortelVertex>& q = spy_.quads.at(0);
  EXPECT_FLOAT_EQ(q[2].x, 40.0f);
  EXPECT_FLOAT_EQ(q[2].y, 60.0f);
  EXPECT_EQ(q[3].colour, 0xFF123456u);
}

TEST_F(ScreenDrawTest, ProjectedPointsTakeTheFarRhwAtTheEndOfTheRangeAndTheNearOneAtZero) {
  rastersetviewport(0.0f, 0.0f, 640.0f, 480.0f, 2.0e7f, 0.0f);  // no near cut, so the quad arrives whole
  const ScreenPointZ points[4] = {{10, 10, 0.0f}, {50, 10, 0.5f}, {50, 50, 0.99999f}, {10, 50, 0.25f}};
  DrawTexturedQuadPoints(points, ScreenTexture{9, 0.5f, 1.0f}, 0xFFFFFFFFu, true);
  const std::vector<VortelVertex>& q = spy_.quads.at(0);
  EXPECT_FLOAT_EQ(q[0].q, 10000000.0f);
  EXPECT_FLOAT_EQ(q[1].q, 1.0f / (0.5f * 65535.0f));
  // This is 1 / 65535, the far value itself. The ordinary rule would give 1 / (0.99999 * 65535),
  // about 1.52592e-05, which is too far off for this comparison to pass.
  EXPECT_FLOAT_EQ(q[2].q, 1.5259022e-05f);
  // Flipped: v runs from the bottom of the texture at the top edge.
  EXPECT_FLOAT_EQ(q[0].v, 1.0f);
  EXPECT_FLOAT_EQ(q[2].v, 0.0f);
  // The texture's extents differ, 0.5 across and 1.0 down, so a mix-up of the two would show here.
  EXPECT_FLOAT_EQ(q[2].u, 0.5f);
}

TEST_F(ScreenDrawTest, ProjectedPointsPartlyOffScreenGoAsClippedTrianglesAndWhollyOffScreenAsNothing) {
  const ScreenPointZ across[4] = {{-40, 10, 0.5f}, {50, 10, 0.5f}, {50, 50, 0.5f}, {-40, 50, 0.5f}};
  DrawTexturedQuadPoints(across, ScreenTexture{9, 1.0f, 1.0f}, 0xFFFFFFFFu, false);
  EXPECT_TRUE(spy_.quads.empty());
  ASSERT_FALSE(spy_.tris.empty());
  // How many triangles the cut makes is left open; what counts is that no corner stays left of the
  // view.
  for (const auto& t : spy_.tris)
    for (const VortelVertex& v : t) EXPECT_GE(v.x, 0.0f);
  spy_.tris.clear();
  const ScreenPointZ left[4] = {{-90, 10, 0.5f}, {-50, 10, 0.5f}, {-50, 50, 0.5f}, {-90, 50, 0.5f}};
  DrawTexturedQuadPoints(left, ScreenTexture{9, 1.0f, 1.0f}, 0xFFFFFFFFu, false);
  EXPECT_TRUE(spy_.tris.empty());
  EXPECT_TRUE(spy_.quads.empty());
}

TEST_F(ScreenDrawTest, ATiledRectangleIsCutToTheScreenAndItsLastCellsKeepTheirShareOfTheTexture) {
  const int32_t screenWidth = Facts().screenWidth;
  const int32_t rect[4] = {screenWidth - 100, -10, screenWidth + 50, 70};  // 100 x 70 on the screen
  DrawTiledTextureRect(rect, 0.5f, 0xFF808080u, 64, 64, 0);
  // A visible part of 100 x 70 needs two cells of at most 64 texels each way, hence four quads.
  ASSERT_EQ(spy_.quads.size(), 4u);
  float covered = 0.0f;
  for (const auto& q : spy_.quads) {
    EXPECT_EQ(q[0].colour, 0xFF808080u);
    EXPECT_GE(q[0].x, static_cast<float>(screenWidth - 100));
    EXPECT_LE(q[2].x, static_cast<float>(screenWidth));
    EXPECT_GE(q[0].y, 0.0f);
    // Each cell spans the texture in proportion to its size (mirrored or not).
    EXPECT_FLOAT_EQ(std::fabs(q[2].u - q[0].u), (q[2].x - q[0].x) / 64.0f);
    EXPECT_FLOAT_EQ(std::fabs(q[2].v - q[0].v), (q[2].y - q[0].y) / 64.0f);
    // The areas are summed because a gap or an overlap between cells would move the total away
    // from 7000.
    covered += (q[2].x - q[0].x) * (q[2].y - q[0].y);
  }
  EXPECT_FLOAT_EQ(covered, 100.0f * 70.0f);
  EXPECT_TRUE(spy_.states.empty()) << "textured: the caller's texture stays bound";
  // A marker colour draws the cells untextured in it; a rectangle wholly off the screen draws nothing.
  spy_.quads.clear();
  DrawTiledTextureRect(rect, 0.5f, 0xFF808080u, 32, 32, 0xFFFF00FFu);
  ASSERT_FALSE(spy_.quads.empty());
  EXPECT_EQ(spy_.quads[0][0].colour, 0xFFFF00FFu);
  EXPECT_EQ(spy_.states.at(0), (std::pair<int32_t, intptr_t>{1, 0}));
  spy_.quads.clear();
  const int32_t off[4] = {-90, 10, -5, 40};
  DrawTiledTextureRect(off, 0.5f, 0xFF808080u, 64, 64, 0);
  EXPECT_TRUE(spy_.quads.empty());
}

TEST_F(ScreenDrawTest, PixelsOfAFifteenBitTargetAreReadAndWrittenAsFiveSixFive) {
  Target(11, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0x4210});
  std::vector<uint16_t> read(8, 0xAAAA);
  ASSERT_TRUE(ReadScreenRect(0, 0, 4, 2, read.data(), 0));
  // Red and green move up one bit and blue stays, with green's new lowest bit left 0: 0x7FFF
  // becomes 0xFFC0 | 0x1F = 0xFFDF. Writing drops that bit again, so these values come back
  // unchanged.
  EXPECT_EQ(read, (std::vector<uint16_t>{0xFFDF, 0xF800, 0x07C0, 0x001F, 0, 0, 0, 0x8410}));
  // The interface's copy was not used: the pixels were converted from the locked surface.
  EXPECT_EQ(spy_.reads, 0);
  const std::vector<uint16_t> back{0xFFDF, 0xF800, 0x07C0, 0x001F, 0, 0, 0, 0x8410};
  ASSERT_TRUE(WriteScreenRect(0, 0, 4, 2, back.data(), 0));
  EXPECT_EQ(spy_.surface, (std::vector<uint16_t>{0x7FFF, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0x4210}));
  // Asked for directly (the depth values), the interface's own copy serves whatever the format.
  ASSERT_TRUE(ReadScreenRect(0, 0, 4, 2, read.data(), 1));
  EXPECT_EQ(spy_.reads, 1);
}

TEST_F(ScreenDrawTest, AFiveSixFiveTargetIsCopiedByTheInterfaceAndOtherFormatsAreLeftAlone) {
  Target(4, std::vector<uint16_t>(8, 0x1234));
  std::vector<uint16_t> read(8, 0);
  ASSERT_TRUE(ReadScreenRect(0, 0, 4, 2, read.data(), 0));
  EXPECT_EQ(spy_.reads, 1);
  Target(5, std::vector<uint16_t>(8, 0x1234));
  ReadScreenRect(0, 0, 4, 2, read.data(), 0);
  EXPECT_EQ(spy_.reads, 1);
  // The spy's copy writes nothing and the surface holds 0x1234 throughout, so zeros here show that
  // the second format was not converted through the lock either.
  EXPECT_EQ(read, std::vector<uint16_t>(8, 0));
}

}  // namespace
