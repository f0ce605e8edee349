/*
 * Turns a tile recipe into finished texels by choosing, from its builder kind and whole-image
 * flags, which mask routines to run. The base mix of textures A and B runs first and an overlay,
 * if present, goes on top, so that order must stay. The quad and shadow paths write into one
 * static set of buffers and return a pointer into it with matching texture corners, so a result
 * must be used before the same buffer is built again. The BuildTerrainTile functions write to the
 * caller's tile instead and return no corners.
 */
#include "scene/tiles.h"

#include <array>

namespace {

// The far corner is the last texel, not the side: for 16 it is 15 << 16 = 983040, which keeps the
// coordinates inside the tile. Orientation 1 swaps only u, so v is the same in both.
constexpr TileCorners Corners(int side, int orientation) {
  const int32_t m = (side - 1) << 16;
  return orientation == 0 ? TileCorners{{0, m, 0, m}, {0, 0, m, m}} : TileCorners{{m, 0, m, 0}, {0, 0, m, m}};
}

// 4096 texels make a full 64 x 64 block, enough for the largest tile side.
const std::array<uint8_t, 4096> kZeros{};
const std::array<uint8_t, 4096> kOnes = [] {
  std::array<uint8_t, 4096> a{};
  a.fill(1);
  return a;
}();

bool Present(const Source8& s) { return s.texels != nullptr; }

}  // namespace

const TileCorners TileUVTable[3][2] = {{Corners(16, 0), Corners(16, 1)},
                                       {Corners(32, 0), Corners(32, 1)},
                                       {Corners(64, 0), Corners(64, 1)}};

// A side between the listed ones takes the next smaller row, so 48 uses the corners of 32, and
// anything under 32 uses those of 16. Only the lowest bit of the orientation counts.
const TileCorners& TileUV(int side, int orientation) {
  const int size = side >= 64 ? 2 : (side >= 32 ? 1 : 0);
  return TileUVTable[size][orientation & 1];
}

// There is one set for the whole program, so two threads building the same size would overwrite
// each other's texels.
TileImages& SharedTiles() {
  static TileImages images{};
  return images;
}

// Each texture is read either as a whole image or as a texel stream, and the two flags together
// pick one of four mixers. A flag that disagrees with its source would have the texels read in the
// wrong layout.
void BuildTerrainTile16(const TileRecipe& r, uint8_t* tile) {
  if (r.wholeA && r.wholeB) MixImages16(r.a, r.b, r.tileMask, tile);
  else if (r.wholeA) MixImageStream16(r.a, r.b, r.tileMask, tile);
  else if (r.wholeB) MixStreamImage16(r.a, r.b, r.tileMask, tile);
  else MixStreams16(r.a, r.b, r.tileMask, tile);
  if (!Present(r.overlay)) return;
  if (r.wholeOverlay) OverlayImage16(r.overlay, r.overlayMask, tile);
  else OverlayStream16(r.overlay, r.overlayMask, tile);
}

void BuildTerrainTile64(const TileRecipe& r, uint8_t* tile) {
  if (r.wholeA && r.wholeB) MixImages64(r.a, r.b, r.tileMask, tile);
  else if (r.wholeA) MixImageStream64(r.a, r.b, r.tileMask, tile);
  else if (r.wholeB) MixStreamImage64(r.a, r.b, r.tileMask, tile);
  else MixStreams64(r.a, r.b, r.tileMask, tile);
  if (!Present(r.overlay)) return;
  if (r.wholeOverlay) OverlayImage64(r.overlay, r.overlayMask, tile);
  else OverlayStream64(r.overlay, r.overlayMask, tile);
}

// Only the masks and whole-image flags of the recipe are used here; the texels come from the
// 16-bit sources. Whether there is an overlay is thus decided by `o`, not by the recipe's own
// overlay.
void BuildTerrainTile16Wide(const TileRecipe& r, Source16 a, Source16 b, Source16 o, uint16_t* tile) {
  if (r.wholeA && r.wholeB) MixImages16Wide(a, b, r.tileMask, tile);
  else if (r.wholeA) MixImageStream16Wide(a, b, r.tileMask, tile);
  else if (r.wholeB) MixStreamImage16Wide(a, b, r.tileMask, tile);
  else MixStreams16Wide(a, b, r.tileMask, tile);
  if (!o.texels) return;
  if (r.wholeOverlay) OverlayImage16Wide(o, r.overlayMask, tile);
  else OverlayStream16Wide(o, r.overlayMask, tile);
}

void BuildTerrainTile64Wide(const TileRecipe& r, Source16 a, Source16 b, Source16 o, uint16_t* tile) {
  if (r.wholeA && r.wholeB) MixImages64Wide(a, b, r.tileMask, tile);
  else if (r.wholeA) MixImageStream64Wide(a, b, r.tileMask, tile);
  else if (r.wholeB) MixStreamImage64Wide(a, b, r.tileMask, tile);
  else MixStreams64Wide(a, b, r.tileMask, tile);
  if (!o.texels) return;
  if (r.wholeOverlay) OverlayImage64Wide(o, r.overlayMask, tile);
  else OverlayStream64Wide(o, r.overlayMask, tile);
}

namespace {

// Any side other than 16 or 32 gets the 64 tile.
uint8_t* SharedTile(int side) {
  TileImages& t = SharedTiles();
  return side == 16 ? t.tile16 : (side == 32 ? t.tile32 : t.tile64);
}

using Mix = void (*)(Source8, Source8, RunMask, uint8_t*);
using Overlay = void (*)(Source8, RunMask, uint8_t*);

// The base through the tile mask, then the overlay (when there is one) through the overlay mask, into the shared
// tile of the side.
BuiltTile Build(const TileRecipe& r, int side, Mix mix, Overlay overlay) {
  uint8_t* tile = SharedTile(side);
  mix(r.a, r.b, r.tileMask, tile);
  if (Present(r.overlay)) overlay(r.overlay, r.overlayMask, tile);
  return {tile, side, &TileUV(side, r.orientation)};
}

}  // namespace

// The eight builders a tile command's kind picks.
BuiltTile BuildTile16(const TileRecipe& r) { return Build(r, 16, MixStreams16, OverlayStream16); }
BuiltTile BuildTile32(const TileRecipe& r) { return Build(r, 32, MixStreams32, OverlayStream32); }
BuiltTile BuildTile32Smooth(const TileRecipe& r) { return Build(r, 32, CopyMix32Smooth, OverlayStream32Smooth); }
BuiltTile BuildTile64(const TileRecipe& r) { return Build(r, 64, MixStreams64, OverlayStream64); }
BuiltTile BuildTile64Smooth(const TileRecipe& r) { return Build(r, 64, CopyMix64Smooth, OverlayStream64Smooth); }

// Goes through BuildTerrainTile16 rather than Build, because the flags have to choose among four
// mixers and Build takes a single one.
BuiltTile BuildTile16Mixed(const TileRecipe& r) {
  BuildTerrainTile16(r, SharedTile(16));
  return {SharedTile(16), 16, &TileUV(16, r.orientation)};
}

BuiltTile BuildTile64Mixed(const TileRecipe& r) {
  BuildTerrainTile64(r, SharedTile(64));
  return {SharedTile(64), 64, &TileUV(64, r.orientation)};
}

BuiltTile BuildTile64SmoothMixed(const TileRecipe& r) {
  // The stream mixer is used only when both textures are streams; one whole image is enough to
  // select the image form. The overlay's form is chosen separately.
  return Build(r, 64, !r.wholeA && !r.wholeB ? CopyMix64Smooth : CopyMixImage64Smooth,
               r.wholeOverlay ? OverlayImage64Smooth : OverlayStream64Smooth);
}

namespace {

using TileBuilder = BuiltTile (*)(const TileRecipe&);
// The position is the builder kind stored in the recipe, so the order must not change.
constexpr TileBuilder kTileBuilders[8] = {BuildTile16,       BuildTile32,       BuildTile32Smooth, BuildTile64,
                                          BuildTile64Smooth, BuildTile16Mixed,  BuildTile64Mixed,
                                          BuildTile64SmoothMixed};
// The constant blocks have no whole-image flags: the mixed kinds build plain.
constexpr TileBuilder kTwoColourBuilders[8] = {BuildTile16,       BuildTile32, BuildTile32Smooth, BuildTile64,
                                               BuildTile64Smooth, BuildTile16, BuildTile64,       BuildTile64Smooth};

}  // namespace

// The mask keeps the index inside the eight entries: kind 9 would run as kind 1.
BuiltTile BuildQuadTile(const TileRecipe& r) { return kTileBuilders[r.builder & 7](r); }

// The overlay shares the all-1 block with B, so both mark texels with the same value. It is set
// only when its mask has bytes, since the builders decide by the overlay's texels whether to draw
// one.
BuiltTile BuildTwoColourTile(RunMask tileMask, RunMask overlayMask, uint8_t orientation, uint8_t builder) {
  TileRecipe r;
  r.tileMask = tileMask;
  r.a = {kZeros.data(), kZeros.size()};
  r.b = {kOnes.data(), kOnes.size()};
  if (overlayMask.bytes) {
    r.overlayMask = overlayMask;
    r.overlay = r.b;
  }
  r.orientation = orientation;
  r.builder = builder & 7;
  return kTwoColourBuilders[r.builder](r);
}

namespace {

// The mask tiles are separate from the texture tiles, so decoding a shadow leaves a cell's built
// texture intact. `decode` must match `side`, which alone picks the buffer.
BuiltTile DecodeShadow(RunMask mask, uint8_t orientation, void (*decode)(RunMask, uint8_t*), int side) {
  uint8_t* tile = side == 16 ? SharedTiles().mask16 : SharedTiles().mask32;
  decode(mask, tile);
  return {tile, side, &TileUV(side, orientation)};
}

}  // namespace

BuiltTile SelectShadowMask16(RunMask mask, uint8_t orientation) { return DecodeShadow(mask, orientation, DecodeMask16, 16); }
BuiltTile SelectShadowMask16Soft(RunMask mask, uint8_t orientation) {
  return DecodeShadow(mask, orientation, DecodeMask16Soft, 16);
}
BuiltTile SelectShadowMask32(RunMask mask, uint8_t orientation) {
  return DecodeShadow(mask, orientation, DecodeMask32Smooth, 32);
}

BuiltTile SelectShadowMask(RunMask mask, uint8_t decoder, uint8_t orientation) {
  using Decoder = BuiltTile (*)(RunMask, uint8_t);
  static constexpr Decoder kDecoders[3] = {SelectShadowMask16, SelectShadowMask16Soft, SelectShadowMask32};
  // A decoder byte past the table takes the last, as the smoothed tile covers any mask.
  return kDecoders[decoder < 3 ? decoder : 2](mask, orientation);
}

// The shift moves red and green down one bit, the mask drops green's lowest bit, and blue is put
// back unshifted: 0x07E0 becomes 0x03E0, then 0x83E0 with alpha. A texel of 0x0020 loses its only
// bit yet ends as 0x8000, still distinct from clear 0. Run it once per tile, as a second pass
// would shift the colours again.
void MakeKeyedTile1555(uint16_t* texels, int count) {
  for (int i = 0; i < count; ++i) {
    const uint16_t t = texels[i];
    if (t != 0) texels[i] = static_cast<uint16_t>(((t >> 1) & 0xFFE0) | (t & 0x1F) | 0x8000);
  }
}
