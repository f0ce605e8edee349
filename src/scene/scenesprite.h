// Pictures of the animations (golfer, flag, ground movies, ball) on the hardware path: each frame they are queued
// with their screen point and depth and drawn as billboards through the bound 3D interface. A picture goes to the
// card through one of the static sprite images by its size: 32 x 32, 128 x 128, or two 256 x 256 images (the top
// 256 rows and the rest). Pictures too large for those are scaled down to fit, never converted past them.
#pragma once

#include <cstdint>
#include <vector>

// The size class a picture of width x height goes through, and the texels it takes there.
enum class SpriteClass : uint8_t { kNone, kSmall, kMedium, kTwoPiece };
struct SpriteFit {
  SpriteClass kind = SpriteClass::kNone;
  int32_t width = 0, height = 0;  // the picture's texels in the sprite image(s)
  int32_t side = 0;               // the sprite image's side
};
constexpr int32_t kSpriteMaxWidth = 256, kSpriteMaxRows = 509;
// Movie frames wider than 256 are scaled to 256 wide; any picture still taller than 509 rows or wider than 256 is
// scaled, its shape kept, into the two-piece class.
SpriteFit FitSceneSprite(int32_t width, int32_t height, bool movieFrame);

// A shape entry (8-bit with its palette or the file's "!pal", or 16-bit 5-6-5) to draw with its hot spot at the
// screen point (x, y), scaled by `scale`, at camera depth `depth`. Without an entry: a flat rectangle of `colour`
// (5-6-5), width x height, from (x, y). An entry with a width is laid over that rectangle instead: its texels
// srcLeft..srcRight, srcTop..srcBottom (the whole image when the part is empty), modulated by `tint` (ARGB).
struct SceneSprite {
  const uint8_t* file = nullptr;
  const uint8_t* entry = nullptr;
  float x = 0.0f, y = 0.0f, depth = 0.0f;
  float scale = 1.0f;
  bool movieFrame = false;
  float width = 0.0f, height = 0.0f;
  uint16_t colour = 0;
  int32_t srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;
  uint32_t tint = 0xFFFFFFFFu;
  // The texture cache's identifier of the picture when it is kept there converted (the hardware ball and shadow);
  // 0: converted as it is drawn.
  uint32_t textureId = 0;
  // The option its animation hands the sprite routine with it (`GetSceneSpriteOption`).
  int option = 0;
};

// A movie frame wider than the sprite images, 8-bit with rows as wide as the picture: scaled to 256 wide with its
// rows and palette record kept (`PackWideObjectShape`) into `packed`, which is then the picture to convert. Any other
// picture is the one to convert as it is.
const uint8_t* NarrowWideMovieFrame(const uint8_t* entry, bool movieFrame, std::vector<uint8_t>& packed);

// The rows of the fitted picture each sprite image holds: the top one rows 0 to topRows - 1, the bottom one
// bottomRows from bottomFirst on.
struct SpritePieceRows {
  int32_t topRows = 0, bottomFirst = 0, bottomRows = 0;
};

// Converts the entry, resampled to `fit`, into 1-5-5-5 texels with index 255 (8-bit) and 0 (16-bit) clear (an
// 8-bit entry with an ARGB palette: also the entries whose alpha is half or less): rows
// 0..255 into `top` and the rest into `bottom` (two-piece class), each image `fit.side` square, cleared first.
// Where the back end's sprites are palette textures: an 8-bit picture at its own size in one piece as index-alpha
// texels (format 9), `palette` the widened palette that goes with them (a 5-6-5 record's colours opaque with entry
// 255 clear, an alpha-565 record's by their alpha, an ARGB record's own). False for any other picture.
bool ConvertSceneSpriteIndexAlpha(const uint8_t* file, const uint8_t* entry, const SpriteFit& fit,
                                  std::vector<uint16_t>& texels, uint32_t palette[256]);
// 1-5-5-5 texels (clear where the top bit is) as index-alpha texels (format 9) and the palette that goes with them,
// entry 255 clear: a picture of more than 255 colours shares entries among near colours (fewer low bits kept, green's
// last), each the mean of the colours it stands for.
void PalettiseSpriteTexels(const std::vector<uint16_t>& texels, std::vector<uint16_t>& out, uint32_t palette[256]);
// An 8-bit picture with an alpha-565 palette taken at its own size into two pieces is cut as that converter cuts
// it: rows 0 to h - 256 on top, the last 256 rows (one shared) below. `rows` tells which rows went where.
// False for an entry that is not an 8- or 16-bit unpacked image.
bool ConvertSceneSprite(const uint8_t* file, const uint8_t* entry, const SpriteFit& fit, std::vector<uint16_t>& top,
                        std::vector<uint16_t>& bottom, SpritePieceRows* rows = nullptr);

// An untextured, blended triangle drawn over the hole at camera depth `depth` (the ball's streak).
struct SceneTriangle {
  float x[3], y[3];
  uint32_t colour[3];  // ARGB
  float depth;
};

// The sprites and triangles of the next hardware frame; the frame takes them.
void QueueSceneSprite(const SceneSprite& sprite);
std::vector<SceneSprite> TakeQueuedSceneSprites();
void QueueSceneTriangle(const SceneTriangle& triangle);
std::vector<SceneTriangle> TakeQueuedSceneTriangles();
