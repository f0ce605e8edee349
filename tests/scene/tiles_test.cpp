/*
 * Checks the tile builders, the shadow mask decoders and the keyed-texel conversion against a
 * golden picture, fixed tables and hand-worked values. Run-length masks and generated textures go
 * into a recipe, a builder turns that into square texels with corner coordinates, and the tests
 * either map the result onto a quad or read its texels directly. Two pieces of shared state
 * matter: the random start, which is set before builds that must be repeatable, and the builders'
 * output memory, which a later build may overwrite.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "scene/random.h"
#include "scene/swtri.h"
#include "scene/tiles.h"

namespace {

// Packs 256 cells, row by row, into bytes whose top bit is the cell value and whose low seven bits
// are the run length. Runs carry on across row ends: the diagonal mask starts 0x0F, 0x81, 0x0E,
// 0x82, which is 15 clear, 1 set, 14 clear, 2 set. The cap of 127 keeps a length out of the flag
// bit, and n is at least 1 after the inner loop, so p moves on.
std::vector<uint8_t> Encode(const std::array<bool, 256>& copy) {
  std::vector<uint8_t> out;
  for (int p = 0; p < 256;) {
    int n = 0;
    while (p + n < 256 && copy[p + n] == copy[p] && n < 127) ++n;
    out.push_back(static_cast<uint8_t>((copy[p] ? 0x80 : 0) | n));
    p += n;
  }
  return out;
}

// The small masks of the tile goldens: a diagonal edge, single-cell runs, a run of 44 cells from column 8.
std::vector<std::vector<uint8_t>> SmallMasks() {
  std::array<bool, 256> diagonal{}, singles{};
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      // Row 0 sets column 15 alone and row 15 sets all its columns.
      diagonal[r * 16 + c] = c >= 15 - r;
      // Set cells never touch along a row or across a row end, so each set run has length 1; row 0
      // sets columns 0, 7 and 14.
      singles[r * 16 + c] = (r * 5 + c * 3) % 7 == 0;
    }
  // The last mask is written by hand and its closing skips overrun the tile: 8 + 44 + 127 + 127 =
  // 306 cells against 256.
  return {Encode(diagonal), Encode(singles), {0x08, 0x80 | 44, 0x7F, 0x7F}};
}

// Textures in two ramps of the palette below: A (0-63) a gradient, B (64-127) a checker, the overlay (128-191).
struct Sources {
  std::vector<uint8_t> a, b, overlay;
  Sources() : a(4096), b(4096), overlay(4096) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const size_t i = static_cast<size_t>(y) * 64 + x;
        // The largest index is (63 + 63) / 2 = 63, so A stays inside its own ramp.
        a[i] = static_cast<uint8_t>((x + y) / 2);
        // Squares of 4 x 4 texels alternate between indices 74-77 and 104-107; the low two bits of
        // x add a fine stripe that shows shifts of a single texel.
        b[i] = static_cast<uint8_t>(64 + (((x / 4 + y / 4) & 1) ? 40 : 10) + (x & 3));
        overlay[i] = static_cast<uint8_t>(128 + y / 2);
      }
  }
};

std::array<uint16_t, 256> Palette() {
  // Entries are 5-6-5 colours. Indices from 192 up stay 0, and no source texture uses them.
  std::array<uint16_t, 256> p{};
  for (int i = 0; i < 64; ++i) {
    p[static_cast<size_t>(i)] = static_cast<uint16_t>((i / 2) << 11 | i << 5);             // yellows
    p[static_cast<size_t>(64 + i)] = static_cast<uint16_t>(i / 2 | (i / 4) << 5);          // blues
    p[static_cast<size_t>(128 + i)] = static_cast<uint16_t>((31 - i / 4) << 11 | i / 2);  // reds
  }
  return p;
}

// Each builder kind (columns) for each mask in both orientations (rows), mapped onto a 40 x 40 quad.
TEST(Tiles, EveryBuilderKindInBothOrientations) {
  const Sources s;
  const std::array<uint16_t, 256> palette = Palette();
  const std::vector<std::vector<uint8_t>> masks = SmallMasks();
  const std::vector<uint8_t> overlayMask = {0x7F, 0x7F, 0x02 | 0x80};  // the last two cells
  holeview::Picture picture;
  picture.width = 8 * 40;
  picture.height = static_cast<int32_t>(masks.size()) * 2 * 40;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  // The surface points into the picture's own pixels, so the vector must not be resized while
  // triangles are being drawn.
  Surface16 target{picture.pixels.data(), picture.width, 0, 0, picture.width, picture.height};
  // Set once for the whole sheet, so the random state can run on from tile to tile and the loop
  // order is part of what the golden picture records.
  RandomUp = 21;
  for (size_t m = 0; m < masks.size(); ++m)
    for (int orientation = 0; orientation < 2; ++orientation)
      for (int kind = 0; kind < 8; ++kind) {
        TileRecipe r;
        r.tileMask = {masks[m].data(), masks[m].size()};
        r.overlayMask = {overlayMask.data(), overlayMask.size()};
        r.a = {s.a.data(), s.a.size()};
        r.b = {s.b.data(), s.b.size()};
        r.overlay = {s.overlay.data(), s.overlay.size()};
        r.wholeA = kind == 6;
        r.wholeB = r.wholeOverlay = kind >= 5;
        r.orientation = static_cast<uint8_t>(orientation);
        r.builder = static_cast<uint8_t>(kind);
        const BuiltTile tile = BuildQuadTile(r);
        ASSERT_EQ(tile.side, (kind == 0 || kind == 5) ? 16 : (kind <= 2 ? 32 : 64));
        const int16_t x = static_cast<int16_t>(kind * 40), y = static_cast<int16_t>((m * 2 + orientation) * 40);
        // Corners go top left, top right, bottom left, bottom right, the order of the tile's
        // corner table. The offset is 39 because corner positions are inclusive: kind 1 spans
        // columns 40 to 79.
        const TriVertex p[4] = {{x, y}, {static_cast<int16_t>(x + 39), y}, {x, static_cast<int16_t>(y + 39)},
                                {static_cast<int16_t>(x + 39), static_cast<int16_t>(y + 39)}};
        const Texture8 t{tile.texels, tile.side, tile.side};
        // The two triangles share the diagonal between corners 1 and 2; the u and v arrays below
        // must pick the same corner numbers or the texture would break along it.
        const TriVertex first[3] = {p[0], p[1], p[2]}, second[3] = {p[1], p[2], p[3]};
        const int32_t u1[3] = {tile.corners->u[0], tile.corners->u[1], tile.corners->u[2]};
        const int32_t v1[3] = {tile.corners->v[0], tile.corners->v[1], tile.corners->v[2]};
        const int32_t u2[3] = {tile.corners->u[1], tile.corners->u[2], tile.corners->u[3]};
        const int32_t v2[3] = {tile.corners->v[1], tile.corners->v[2], tile.corners->v[3]};
        MapTriangle16(target, first, t, u1, v1, palette.data(), 0);
        MapTriangle16(target, second, t, u2, v2, palette.data(), 0);
      }
  const std::string scratch = std::filesystem::temp_directory_path().string();
  scenetest::ExpectGolden(picture, picture, "tile_builders", scratch);
}

TEST(Tiles, OrientationOneMirrorsLeftToRight) {
  for (int side : {16, 32, 64}) {
    const TileCorners& plain = TileUV(side, 0);
    const TileCorners& mirrored = TileUV(side, 1);
    // Coordinates carry 16 fraction bits and end at the last texel, not one past it: side 16 gives
    // 15 << 16 = 0xF0000.
    const int32_t m = (side - 1) << 16;
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(mirrored.u[k], m - plain.u[k]);
      EXPECT_EQ(mirrored.v[k], plain.v[k]);
    }
    EXPECT_EQ(plain.u[3], m);
    EXPECT_EQ(plain.v[3], m);
  }
}

TEST(Tiles, CornerTableBySideAndOrientation) {
  const int sides[3] = {16, 32, 64};
  for (int size = 0; size < 3; ++size) {
    const int32_t m = (sides[size] - 1) << 16;
    const TileCorners& o0 = TileUVTable[size][0];
    const TileCorners& o1 = TileUVTable[size][1];
    const int32_t u0[4] = {0, m, 0, m}, u1[4] = {m, 0, m, 0}, v[4] = {0, 0, m, m};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(o0.u[k], u0[k]);
      EXPECT_EQ(o1.u[k], u1[k]);
      EXPECT_EQ(o0.v[k], v[k]);
      EXPECT_EQ(o1.v[k], v[k]);
    }
    // Compares addresses: the lookup must hand back the table entry itself, which lets other tests
    // identify a tile's corners by pointer.
    EXPECT_EQ(&TileUV(sides[size], 1), &o1);
  }
}

// The kind picks its builder: each kind's tile is the named builder's, texel for texel, from the same random start.
TEST(Tiles, KindsPickTheirBuilders) {
  const Sources s;
  const std::vector<uint8_t> mask = SmallMasks()[0];
  const std::vector<uint8_t> overlayMask = {0x7F, 0x7F, 0x02 | 0x80};
  using Builder = BuiltTile (*)(const TileRecipe&);
  // The position in this array is the kind number, so the order is what the test asserts.
  const Builder named[8] = {BuildTile16,       BuildTile32,      BuildTile32Smooth, BuildTile64,
                            BuildTile64Smooth, BuildTile16Mixed, BuildTile64Mixed,  BuildTile64SmoothMixed};
  for (int kind = 0; kind < 8; ++kind) {
    SCOPED_TRACE(kind);
    TileRecipe r;
    r.tileMask = {mask.data(), mask.size()};
    r.overlayMask = {overlayMask.data(), overlayMask.size()};
    r.a = {s.a.data(), s.a.size()};
    r.b = {s.b.data(), s.b.size()};
    r.overlay = {s.overlay.data(), s.overlay.size()};
    r.wholeB = r.wholeOverlay = true;
    r.orientation = 1;
    r.builder = static_cast<uint8_t>(kind);
    RandomUp = 5;
    const BuiltTile byKind = BuildQuadTile(r);
    // Copied before the second build, because the same builder may reuse its memory and the
    // comparison would then read one buffer twice.
    const std::vector<uint8_t> first(byKind.texels, byKind.texels + byKind.side * byKind.side);
    // Starting again from the same value keeps random choices from making the two builds differ.
    RandomUp = 5;
    const BuiltTile direct = named[kind](r);
    EXPECT_EQ(direct.side, byKind.side);
    EXPECT_EQ(direct.corners, &TileUV(direct.side, 1));
    EXPECT_EQ(std::vector<uint8_t>(direct.texels, direct.texels + direct.side * direct.side), first);
  }
}

TEST(Tiles, TwoColourTilesHoldZeroAndOneAndKindsFiveToSevenBuildPlain) {
  const std::vector<uint8_t> mask = SmallMasks()[0];
  const RunMask m{mask.data(), mask.size()};
  const struct {
    uint8_t kind;
    int side;
  } cases[] = {{5, 16}, {6, 64}, {7, 64}, {2, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const BuiltTile tile = BuildTwoColourTile(m, {}, 0, c.kind);
    EXPECT_EQ(tile.side, c.side);
    int ones = 0;
    for (int i = 0; i < c.side * c.side; ++i) {
      ASSERT_LE(tile.texels[i], 1);
      ones += tile.texels[i];
    }
    // A tile of zeros alone would pass the range check above, so at least one set texel is
    // required.
    EXPECT_GT(ones, 0);
  }
  // Kind 6 as kind 3: the same tile texel for texel.
  std::vector<uint8_t> six(4096), three(4096);
  // The texels are copied out at once, before the next build can overwrite them; 4096 is 64 x 64.
  std::memcpy(six.data(), BuildTwoColourTile(m, {}, 0, 6).texels, 4096);
  std::memcpy(three.data(), BuildTwoColourTile(m, {}, 0, 3).texels, 4096);
  EXPECT_EQ(six, three);
}

TEST(Tiles, ShadowMasksByDecoder) {
  const std::vector<uint8_t> mask = {0x08, 0x88, 0x7F, 0x7F};  // cells 8-15 of row 0 shadowed
  const RunMask m{mask.data(), mask.size()};
  // The two 16 x 16 decoders share one buffer: each result holds until the next build.
  const BuiltTile hard = SelectShadowMask(m, 0, 0);
  EXPECT_EQ(hard.side, 16);
  EXPECT_EQ(hard.texels[8], kMaskShadow);
  // The soft tile is still read after the smooth one is built, so the 32 x 32 decoder has to write
  // to a different buffer.
  const BuiltTile soft = SelectShadowMask(m, 1, 1), smooth = SelectShadowMask(m, 2, 0);
  EXPECT_EQ(soft.texels[8], kMaskSoft);
  EXPECT_EQ(soft.corners, &TileUV(16, 1));
  EXPECT_EQ(smooth.side, 32);
  // Each cell is two pixels wide at side 32, so cell 8 begins at pixel 16.
  EXPECT_EQ(smooth.texels[16], kMaskSoft);  // the run's first pixel in row 0
  EXPECT_EQ(smooth.texels[17], kMaskShadow);
  // Index 32 is the first pixel of row 1, which still belongs to the clear cell 0.
  EXPECT_EQ(smooth.texels[32], kMaskClear);
  // The named decoders are the ones the decoder byte picks.
  EXPECT_EQ(SelectShadowMask16(m, 0).texels[8], kMaskShadow);
  EXPECT_EQ(SelectShadowMask16Soft(m, 0).texels[8], kMaskSoft);
  EXPECT_EQ(SelectShadowMask32(m, 1).corners, &TileUV(32, 1));
}

// The conversion works in place from 5-6-5 to 1-5-5-5. Zero stays zero and so keeps its alpha bit
// clear, while the other values here gain 0x8000.
TEST(Tiles, KeyedTilesKeepZeroClearAndSetAlpha) {
  uint16_t texels[] = {0x0000, 0xFFFF, 0x07E0, 0x001F, 0xF800};
  MakeKeyedTile1555(texels, 5);
  EXPECT_EQ(texels[0], 0x0000);
  EXPECT_EQ(texels[1], 0xFFFF);
  // Green drops its lowest bit, 63 to 31, giving 0x03E0, and the alpha bit makes 0x83E0.
  EXPECT_EQ(texels[2], 0x83E0);
  EXPECT_EQ(texels[3], 0x801F);
  // Red moves down one bit, 0xF800 to 0x7C00, before alpha is added.
  EXPECT_EQ(texels[4], 0xFC00);
}

}  // namespace
