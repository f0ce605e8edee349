// The software path's hole scene: the terrain grid walked from the far side of the view to the near side, every
// visible cell turned into a draw command, the hole's objects and the actors (golfer, balls, the camera slots'
// subjects) put between the cells in the same back-to-front order, and the commands run afterwards against the
// picture (and, with a second page, against its depth buffer). Nothing is drawn while the grid is walked.
//
// Command lists are byte streams of fixed-layout records that begin with a 32-bit handler number; running a list
// calls the handler with the record and advances by the length it returns. Record fields that name something
// outside the list (a texture, a mask, an object image, a graphic) hold a 32-bit reference: a terrain texture's
// number, a run mask's offset in the hole's mask data, an object type's number, or an index into the frame's
// graphic table. Layouts in docs/scene.md, "Software command lists".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/golfview.h"
#include "scene/swtri.h"

// ---- records -----------------------------------------------------------------------------------------------------
struct ScreenPoint16 {
  int16_t x, y;
};

// The generic form: a batch of `count` entries at `data` (an offset into the sprite-row buffer).
struct RenderCommand {
  uint32_t handler;
  uint32_t count;
  uint32_t data;
};
static_assert(sizeof(RenderCommand) == 12);

// A terrain cell drawn without a tile: corners in the order (x, z), (x+s, z), (x, z+s), (x+s, z+s).
struct TerrainCellCommand {
  uint32_t handler;
  ScreenPoint16 p[4];
  uint32_t overlayKind;  // 0 none, 1 whole-quad shadow, 2 masked shadow (an overlay record follows)
  uint32_t texture;      // the terrain texture's number
  uint8_t light[4];      // light levels at p0..p3 (the flat commands read the first)
};
static_assert(sizeof(TerrainCellCommand) == 32);

constexpr uint32_t kNoReference = 0xFFFFFFFFu;

// A terrain cell drawn with a built tile.
struct DetailCellCommand {
  uint32_t handler;
  ScreenPoint16 p[4];
  uint32_t overlayKind;
  uint8_t light[4];
  uint32_t tileMask, overlayMask;  // mask offsets (kNoReference: none)
  uint32_t textureA, textureB, overlayTexture;  // texture numbers (kNoReference: none)
  uint8_t indexA, indexB, indexOverlay;  // the same numbers as table indices (0: none)
  uint8_t orientation;
  uint8_t builder;
  uint8_t pad[3];
};
static_assert(sizeof(DetailCellCommand) == 56);

// Follows a quad command whose overlay kind is 2.
struct OverlayRecord {
  ScreenPoint16 q[4];
  uint32_t mask;
  uint8_t orientation;
  uint8_t decoder;  // 0 hard 16, 1 soft 16, 2 smoothed 32
  uint8_t pad[2];
};
static_assert(sizeof(OverlayRecord) == 24);

struct QuadSolidCommand {
  uint32_t handler;
  ScreenPoint16 p[4];
  uint32_t colour;
};
static_assert(sizeof(QuadSolidCommand) == 24);

struct QuadTwoColourCommand {
  uint32_t handler;
  ScreenPoint16 p[4];
  uint16_t colour0, colour1;
  uint32_t tileMask, overlayMask;
  uint8_t orientation, builder;
  uint8_t pad[2];
};
static_assert(sizeof(QuadTwoColourCommand) == 36);

// A sprite of a per-row batch (main list).
struct SpriteRowEntry {
  int16_t x, y, width, height;
  uint32_t hotSpotScale;  // 16.16; 0 = drawn centred
  uint32_t object;        // object type number; bit 31: its alternate image
};
static_assert(sizeof(SpriteRowEntry) == 16);

// A sprite of the depth list: the object's shape filled with its depth value.
struct TintedSpriteEntry {
  int16_t x, y, width, height;
  uint32_t object;
  uint32_t colour;
};
static_assert(sizeof(TintedSpriteEntry) == 16);

struct ScaledGraphicCommand {
  uint32_t handler;
  uint32_t graphic;  // index into the frame's graphic table
  int16_t x, y, width, height;
};
static_assert(sizeof(ScaledGraphicCommand) == 16);

// In the depth list, beside each scaled figure: the figure's depth value written where its picture is drawn, so the
// water's mark under it goes and the water's steps pass it by.
struct ScaledGraphicDepthCommand {
  uint32_t handler;
  uint32_t graphic;
  int16_t x, y, width, height;
  uint32_t depth;
};
static_assert(sizeof(ScaledGraphicDepthCommand) == 20);

struct AlphaShapeCommand {
  uint32_t handler;
  uint32_t shape;  // index into the frame's graphic table
  int16_t x, y;
};
static_assert(sizeof(AlphaShapeCommand) == 12);

struct BarCommand {
  uint32_t handler;
  int16_t x, y, length, thickness;
  uint32_t colour;  // 0x00RRGGBB
};
static_assert(sizeof(BarCommand) == 16);

struct PinSpriteCommand {
  uint32_t handler;
  int16_t x, y, width, height;
  uint32_t scale;  // 16.16 hot-spot scale; 0 = centred, with the pole
};
static_assert(sizeof(PinSpriteCommand) == 16);

struct PinTintedCommand {
  uint32_t handler;
  int16_t x, y, height, unused;
  uint32_t colour;
};
static_assert(sizeof(PinTintedCommand) == 16);

// Handler numbers.
enum SoftHandler : uint32_t {
  kDrawQuadPatternFlat = 1,
  kDrawQuadTexturedFlat,
  kDrawQuadPatternShaded,
  kDrawQuadPatternShadedDither,
  kDrawQuadTexturedShaded,
  kDrawQuadTexturedShadedDither,
  kDrawQuadTileFlat,
  kDrawQuadTileShaded,
  kDrawQuadTileShadedDither,
  kDrawQuadSolid,
  kDrawQuadTwoColour,
  kDrawSpriteList,
  kDrawSpriteListTinted,
  kDrawPinSprite,
  kDrawPinTinted,
  kDrawScaledGraphic,
  kDrawAlphaShape,
  kDrawBar,
  kDrawScaledGraphicDepth,
  kSoftHandlerCount
};

// A picture the actors draw: a shape entry (8-bit with its palette record, or 16-bit) and the file it came from,
// whose shared "!pal" entry it may use.
struct SceneGraphic {
  const uint8_t* file = nullptr;
  const uint8_t* entry = nullptr;
};
// A scene graphic as the platform's routines take it: the picture itself when it carries its colours (or needs
// none), else a copy in `scratch` with its file's shared palette chained behind it. Null for what cannot be drawn.
const uint8_t* PictureWithColours(const SceneGraphic& g, std::vector<uint8_t>& scratch);

// What the handlers draw with and into: set by the executor before a list runs.
struct SoftCommandContext {
  Surface16 target;
  std::vector<SceneGraphic> graphics;  // the frame's graphic table
  const uint8_t* spriteRows = nullptr;  // the sprite-row buffer the list's batches point into
  uint8_t pinMode = 0;                  // the scene kind: 1 and 2 draw the alternative pin
  const uint8_t* sharedPalette16 = nullptr;
  bool depthPass = false;               // the depth list: tinted sprites and pins
};
SoftCommandContext& SoftCommands();

struct BuiltTile;
// Builds a tile command's tile without drawing it.
BuiltTile BuildQuadTile(const DetailCellCommand& c);
// Runs one record; the record's length.
uint32_t RunSoftCommand(const uint8_t* record);
// Runs the records from `begin` to `end`.
void RunSoftCommandList(const uint8_t* begin, const uint8_t* end);
// Puts back the palette the tinted sprites and pins left tinted; the depth pass calls it when it ends.
void RestoreTintedPalette();

// ---- the scene ---------------------------------------------------------------------------------------------------
// A page: its colour window (the picture) and its depth window.
struct ScenePage {
  Surface16 colour;
  Surface16 depth;
};

// View flag bits: the active golfer's animation (0x01 the current entry of the golfer's event table, 0x02 its
// second animation, 0x04 its first), 0x08 the balls (and markers) of the golfers in play, 0x10 the grid of the
// active golfer's lie over the finished picture (golf view drawing, not the walk), 0x20 the camera slots' subjects
// (0x80 marks the balls' lines as 0x08 does).
constexpr uint32_t kViewGolfer = 0x01, kViewGolferSecond = 0x02, kViewGolferFirst = 0x04, kViewBalls = 0x08,
                   kViewGrid = 0x10, kViewCameraSlots = 0x20, kViewBallLines = 0x80;

// Draws the hole of `view` into the first page's colour window (and the second page's depth window when given)
// within `rect` {left, top, right, bottom}. Scene kind: how the pin is drawn; pass flag 0 for the live full-size
// view; depth mode 2 when the pass flag is 0.
void DrawHoleSceneSoftware(TGolfView& view, const ScenePage* first, const ScenePage* second, const int32_t rect[4],
                           int sceneKind, int passFlag, uint32_t viewFlags, int depthMode);

// The scene drawn into a colour picture (and its depth values) within the view's viewport, clipped to the
// surfaces' clip rectangles.
const struct SoftSceneStats& DrawSoftwareView(TGolfView& view, const Surface16& colour, const Surface16* depth,
                                              int passFlag, uint32_t viewFlags, int sceneKind = 0);

// The scene's work buffers from hole load to hole release, for the path in use; 0, or 2 when memory runs out.
int AllocSceneBuffers();
void FreeSceneBuffers();
// The work buffers of the software path, from hole load to hole release; 0, or 2 when memory runs out.
int AllocSoftwareSceneBuffers();
void FreeSoftwareSceneBuffers();
// The horizon row last placed (a quarter of the screen height after the buffers were set up).
int32_t SoftwareHorizonRow();

// What the last frame wrote (tests and measurements).
struct SoftSceneStats {
  int32_t cells = 0, tiles = 0, shadows = 0, objects = 0, pins = 0, actors = 0, flushes = 0;
  int32_t cameraSubjects = 0;  // the camera slots' subjects written
  int32_t rows = 0, levelChanges = 0, startStep = 0;
  int32_t horizon = 0;
  bool nearSetAtStart = false;
};
const SoftSceneStats& LastSoftSceneStats();

// The terrain quads the last list run held (each its four corners p0..p3), in drawing order: for measurements.
void LastSoftwareTerrainQuads(std::vector<ScreenPoint16>& corners);

// The depth value of a camera depth in 16.16: 0 below 1, the far value 0x7FFE from 350.0, else d / 700; `top` (the
// live view) sets bit 15.
uint16_t SoftDepthValue(int32_t depth, bool top);
// The heading octant 0-7 (45 degrees each, octant 0 centred on heading 0).
int HeadingOctant(int32_t heading);
