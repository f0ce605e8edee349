/*
 * Repaints the water in a finished 16-bit picture and then keeps it moving without a new render.
 * The reflection pass goes column by column, mixes mirrored scenery with water colours and records
 * the box around the water it found. The animation pass works inside that box, reading a
 * background copy and writing the current picture, so waves do not pile up from step to step. Both
 * share one WaterState and the scene's running random index. A reflection pass has to come first:
 * a reset empties the box, and animation skips a box under 4 by 4.
 */
#include "scene/water.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "scene/holedraw.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "scene/render3d.h"

namespace {

WaterState gWater;

// Half a wave of brightness steps; WaveBrightness supplies the other half by negating it.
constexpr int8_t kWaveA[64] = {1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0,
                               1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1,
                               1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
constexpr int8_t kWaveB[64] = {0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1,
                               0, 1, 1, 0, 1, 1, 1, 0, 1, 2, 1, 2, 1, 2, 1, 1, 1, 1, 0, 1, 1, 1,
                               0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1};
// Vertical displacements in rows, one set for each water setting; RebuildOffsets turns them into
// pixel distances.
constexpr int8_t kOffsetSets[3][32] = {
    {1, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, -1, -1, -2, -1, -1, 0, 0, 0, 0, 1, 1},
    {1, 0, 1, 2, 2, 2, 4, 2, 4, 2, 2, 2, 2, 1, 0, 1, 0, 0, -1, 0, -1, -2, -2, -2, -2, -2, 0, -1, 0, 0, 1, 0}};
// The splash ring: eight rings of sixteen steps, each fainter than the one before.
constexpr int8_t kRingStart[8] = {-4, -7, -5, -3, 5, 7, 4, 1};

int8_t RingStep(int ring, int j) {
  // The first eight steps are doubled, and integer division fades them: step 1 is -14 * 8 / 16 =
  // -7 in ring 0, but -14 * 1 / 16 = 0 in ring 7.
  const int base = kRingStart[j % 8] * (j < 8 ? 2 : 1);
  return static_cast<int8_t>(base * (8 - ring) / 16);
}

// The masks drop the low bits of each 5-6-5 field before the shift, so no bit slides into the next
// colour: Half(0xFFFF) is 0x7BEF.
uint16_t Half(uint16_t c) { return static_cast<uint16_t>((c & 0xF7DE) >> 1); }
uint16_t Quarter(uint16_t c) { return static_cast<uint16_t>((c & 0xE79C) >> 2); }
uint16_t Eighth(uint16_t c) { return static_cast<uint16_t>((c & 0xC718) >> 3); }

// Adds `step` to blue and red (red half of it when `halfRed`) and twice it to green, each clamped.
uint16_t Brighten(uint16_t c, int step, bool halfRed) {
  const int r = std::clamp(((c >> 11) & 31) + (halfRed ? step / 2 : step), 0, 31);
  const int g = std::clamp(((c >> 5) & 63) + 2 * step, 0, 63);
  const int b = std::clamp((c & 31) + step, 0, 31);
  return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// The pitch counts pixels, not bytes, and nothing is checked here; callers clip x and y first.
uint16_t& At(const Surface16& s, int32_t x, int32_t y) { return s.pixels[static_cast<size_t>(y) * s.pitch + x]; }
int32_t Width(const Surface16& s) { return s.clipRight; }
int32_t Height(const Surface16& s) { return s.clipBottom; }
bool BoxBigEnough(const int32_t b[4]) { return b[2] - b[0] >= 4 && b[3] - b[1] >= 4; }

// A forced setting of 1 to 3 becomes 0 to 2; the round's own setting is capped at 2 because the
// tables have three entries.
int Setting() { return gWater.override ? gWater.override - 1 : std::min(gWater.setting, 2); }

// The products hold for one pitch only, so they are recomputed when it changes.
void RebuildOffsets(int32_t width) {
  if (gWater.offsetsWidth == width) return;
  gWater.offsetsWidth = width;
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 32; ++i) gWater.offsets[s][i] = kOffsetSets[s][i] * width;
}

}  // namespace

WaterState& Water() { return gWater; }

void ResetWaterForHole(int glintSetting) {
  gWater.override = glintSetting;
  // Glint and ripples exclude each other: a nonzero argument turns the glint on and the ripples
  // off.
  gWater.glint = glintSetting != 0;
  gWater.rippleSize = 0;
  gWater.ripplesEnabled = glintSetting == 0;
  std::fill(gWater.box, gWater.box + 4, 0);
  std::fill(gWater.previousBox, gWater.previousBox + 4, 0);
}

bool WaterShadesAnimated() { return GraphicsPref(kPrefAnimateWater) == 0; }

void AnimateWaterShades(int32_t column, int32_t row, int32_t step, int level, uint32_t clock, int out[4]) {
  // One turn of the phase every four seconds; the clock is taken modulo the turn so a long run keeps its precision.
  constexpr uint32_t kTurn = 4000;
  const double phase = 2.0 * 3.14159265358979 * static_cast<double>(clock % kTurn) / kTurn;
  static constexpr int32_t kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    const double c = column + kCorner[k][0] * step, r = row + kCorner[k][1] * step;
    // The swing stays within 4 levels either way. At column 0, row 0 and clock 0 it is 0 + 2 = 2,
    // so level 5 becomes 7. It depends on the corner's own position, so cells sharing a corner get
    // the same swing there.
    const double swing = 2.0 * std::sin(0.8 * c + phase) + 2.0 * std::cos(0.8 * r + phase);
    out[k] = std::clamp(level + static_cast<int>(std::lround(swing)), 0, 15);
  }
}

int32_t WaveBrightness(int setting, int index) {
  const int8_t* table = setting == 0 ? kWaveA : kWaveB;
  // The mask repeats the wave every 128 entries and folds negative indexes too. With setting 1,
  // index 31 gives 2 and index 95 gives -2.
  index &= 127;
  return index < 64 ? table[index] : -table[index - 64];
}

bool IsWaterMarked(uint16_t depthValue) { return (depthValue & 1) != 0; }

void MarkWaterPixels(const Surface16& picture, const Surface16& depth, bool keepDepthMarks) {
  // The key colour gives way to the water's own texture, which the reflection mixes with what it mirrors.
  const CourseSceneData& course = CurrentCourseScene();
  const CourseImage& water = course.textures[kSurfaceWater >> 4].image;
  const uint8_t* texels = water.present() && water.width() >= 64 && water.height() >= 64 ? water.pixels() : nullptr;
  for (int32_t y = 0; y < std::min(Height(picture), Height(depth)); ++y) {
    uint16_t* p = &At(picture, 0, y);
    uint16_t* d = &At(depth, 0, y);
    for (int32_t x = 0; x < std::min(Width(picture), Width(depth)); ++x) {
      // Tested before the pixel is overwritten below. Afterwards the key colour is gone, so a
      // later reflection pass has to use the depth marker, mode 2.
      const bool wet = p[x] == kWaterKey;
      d[x] = static_cast<uint16_t>((d[x] & ~1u) | (wet || (keepDepthMarks && (d[x] & 1u)) ? 1u : 0u));
      if (wet)
        p[x] = texels ? To565(course.palette[texels[(y & 63) * water.width() + (x & 63)]]) : course.waterPalettes[0][0];
    }
  }
}

// For a water pixel, k is the distance up to the row it mirrors. It carries on down the column,
// and the distances of the previous column guide the next, which keeps neighbouring reflections
// from jumping apart.
void DrawWaterReflection(const Surface16& picture, const Surface16& depth, int mode) {
  const CourseSceneData& course = CurrentCourseScene();
  const int32_t width = Width(picture), height = Height(picture);
  int32_t* box = gWater.box;
  // Starts inside out, so the first water pixel sets all four sides, and a picture without water
  // leaves a box that BoxBigEnough rejects.
  box[0] = width, box[1] = height, box[2] = box[3] = 0;
  constexpr int32_t kThreshold = 0x41E, kNearer = 92;
  // The kind is both the bit mask for the sideways blur and the selector of the colour mix.
  // Masking with 13 gives offsets 0, 1, 4, 5, 8, 9, 12 and 13.
  static constexpr int kKinds[3] = {3, 7, 13};
  const int setting = Setting(), kind = kKinds[setting];
  const std::array<uint16_t, 256>& palette = course.waterPalettes[static_cast<size_t>(setting)];
  const CourseImage& waterImage = course.textures[5].image;
  const uint8_t* waterTexels = waterImage.present() ? waterImage.pixels() : nullptr;
  const uint16_t sky = gHorizon.backgroundSet ? gHorizon.background565 : 0x6D5F;
  std::vector<int32_t> previousK(static_cast<size_t>(height), -1), columnK(static_cast<size_t>(height), -1);
  std::vector<int32_t> toWater(static_cast<size_t>(height));
  std::vector<uint16_t> column(static_cast<size_t>(height));
  // Which columns meet water, found row by row (in the order memory holds them).
  std::vector<uint8_t> wetColumn(static_cast<size_t>(std::max(width, 0)), 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* d = &At(depth, 0, y);
    const uint16_t* p = &At(picture, 0, y);
    if (mode == 2)
      for (int32_t x = 0; x < width; ++x) wetColumn[static_cast<size_t>(x)] |= static_cast<uint8_t>(d[x] & 1);
    else
      for (int32_t x = 0; x < width; ++x) wetColumn[static_cast<size_t>(x)] |= static_cast<uint8_t>(p[x] == kWaterKey);
  }
  for (int32_t x = 0; x < width; ++x) {
    RandomUp = RandomTable[RandomUp];
    if (!wetColumn[static_cast<size_t>(x)]) {
      // A dry column only steps the random index once a row and leaves no reflection depths for the next.
      RandomUp = static_cast<uint8_t>(RandomUp + height);
      std::fill(previousK.begin(), previousK.end(), -1);
      continue;
    }
    int32_t k = 0, lastDifference = 0;
    int32_t waterline = -1;
    // Rows from each row down to the next water in this column (one pass up the column).
    for (int32_t y = height - 1, run = height; y >= 0; --y) {
      const uint16_t value = At(depth, x, y);
      column[static_cast<size_t>(y)] = value;
      // Worked out for the whole column before any of it is painted, because painting replaces the
      // key colour mode 1 looks for. With no water below, the count exceeds the height.
      run = (mode == 2 ? (value & 1) != 0 : At(picture, x, y) == kWaterKey) ? 0 : run + 1;
      toWater[static_cast<size_t>(y)] = run;
    }
    auto d = [&](int32_t y) { return static_cast<int32_t>(column[static_cast<size_t>(y)]); };
    auto wet = [&](int32_t y) { return toWater[static_cast<size_t>(y)] == 0; };
    for (int32_t y = 0; y < height; ++y) {
      const int32_t here = d(y);
      if (toWater[static_cast<size_t>(y)] != 0) {
        // Only a row at least eight above the next water sets the waterline depth. The bound on y
        // also keeps the look at the next row inside the array. The previous column's k is taken
        // over unless the last wet row differed from it by 30 or more.
        if (y < height - 8 && toWater[static_cast<size_t>(y) + 1] >= 7) {
          waterline = here;
          if (previousK[static_cast<size_t>(y)] >= 0 && lastDifference < 30) k = previousK[static_cast<size_t>(y)];
        }
        ++RandomUp;
        continue;
      }
      // On reaching water, k starts again from zero unless the remembered depth value exceeds the
      // water's by 46 or more.
      if (waterline >= 0 && waterline - here < 46) k = 0, waterline = -1;
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
      uint16_t reflected = sky;
      if (!gWater.glint) {
        // First climb past water and past anything whose depth value is more than 92 below the
        // water's. Running off the top leaves the sky colour.
        const int32_t reference = here;
        while (y - k >= 0 && (wet(y - k) || reference - d(y - k) > kNearer)) ++k;
        if (y - k >= 0) {
          // On up while the scenery there lies far behind the water for the distance climbed.
          for (int32_t climbed = 0; climbed < 32 && y - k - 1 >= 0;) {
            const int32_t above = d(y - k);
            // The allowed difference grows with the distance: at k = 2 it is 2 * 1054 = 2108.
            if (std::abs(above - reference) <= kThreshold * k) break;
            // Depths of 0x7FFE and above use up the budget three times as fast, so the climb ends
            // after 11 such rows instead of 32.
            climbed += (above & 0x7FFF) >= 0x7FFE ? 3 : 1;
            ++k;
          }
          const int32_t before = previousK[static_cast<size_t>(y)];
          // A large jump against the previous column is halved: 40 before and 10 now give 25,
          // leaving a difference of 15.
          if (before >= 0 && std::abs(before - k) > 16) k = (before + k) / 2;
          lastDifference = before >= 0 ? std::abs(before - k) : 0;
          columnK[static_cast<size_t>(y)] = k;
          reflected = At(picture, x, std::max(0, y - k));
          if (x > kind) {
            // Blurred with a neighbour at a random offset, kept inside the row.
            const int32_t offset = scene::Random15() & kind;
            const int32_t nx = std::clamp(RandomUp == 0 ? x + offset : x - offset, 0, width - 1);
            reflected = static_cast<uint16_t>(Half(reflected) + Half(At(picture, nx, std::max(0, y - k))));
            RandomUp = static_cast<uint8_t>(RandomUp + (reflected & 0xFF));
          }
        }
      }
      const uint16_t w = waterTexels ? palette[waterTexels[RandomTable[RandomUp++]]] : palette[0];
      const uint16_t p = At(picture, x, y);
      uint16_t out;
      // The weights of each mix add up to one, so no colour field overflows. Mode 2 blends in the
      // pixel already there; in mode 1 that pixel is the key colour and is left out.
      if (mode == 2) {
        if (kind == 3) out = static_cast<uint16_t>(Half(reflected) + Quarter(w) + Quarter(p));
        else if (kind == 7) out = static_cast<uint16_t>(Quarter(reflected) + Eighth(reflected) + Quarter(w) + Eighth(w) + Quarter(p));
        else out = static_cast<uint16_t>(Quarter(reflected) + Half(w) + Quarter(p));
      } else {
        if (kind == 3) out = static_cast<uint16_t>(Half(reflected) + Half(w));
        else if (kind == 7) out = static_cast<uint16_t>(Quarter(reflected) + Eighth(reflected) + Half(w) + Eighth(w));
        else out = static_cast<uint16_t>(Quarter(reflected) + Half(w) + Quarter(w));
      }
      At(picture, x, y) = out;
      // Starts the next row from the same mirrored row: y = 100 with k = 20 reads row 80, and y =
      // 101 begins at k = 21, again row 80.
      ++k;
    }
    previousK.swap(columnK);
    std::fill(columnK.begin(), columnK.end(), -1);
  }
  std::copy(box, box + 4, gWater.previousBox);
}

void AnimateWater(const WaterPages& pages) {
  const int32_t* box = gWater.box;
  if (!BoxBigEnough(box)) return;
  const int32_t width = Width(pages.current), height = Height(pages.current);
  RebuildOffsets(pages.current.pitch);
  const int setting = Setting();
  if (gWater.rowStep != 1) {
    // At the default rowStep one call draws every eighth row, so eight calls cover the box, and
    // the wave moves only when that cycle closes. A rowStep of 1 draws all rows and leaves the
    // wave where it is.
    gWater.rowPhase = (gWater.rowPhase + 1) % gWater.rowStep;
    if (gWater.rowPhase == 0) {
      const int move = (gWater.windSlant ? 4 : -4) * (setting >= 2 ? 2 : 1);
      gWater.wavePhase = (gWater.wavePhase + move) & 127;
    }
  }
  const int32_t* offsets = gWater.offsets[setting];
  const size_t size = static_cast<size_t>(pages.current.pitch) * height;
  bool rippleRows = false;
  const int32_t top = std::max(0, box[1]), bottom = std::min(height, box[3]);
  for (int32_t y = top; y < bottom; ++y) {
    if (((y - gWater.rowPhase) % gWater.rowStep + gWater.rowStep) % gWater.rowStep != 0) continue;
    // Waves widen toward the bottom: with setting 0, row 100 gives 150 - 61 = 89. Results under 10
    // are folded back, so row 40 gives -1 and then 1 + 13 = 14.
    int32_t period = setting == 0 ? 3 * y / 2 - 61 : setting == 1 ? y - 41 : 5 * y / 8 - 21;
    if (period < 10) period = std::abs(period) + y / 3;
    period = std::max(1, period);
    const int32_t step = 65536 / period;
    // In units of 1/256 of a table index. Counting from column 0 instead of the box edge makes a
    // partial redraw line up with a full one.
    int32_t phase = (gWater.wavePhase - y) * 256 + std::max(0, box[0]) * step;
    for (int32_t x = std::max(0, box[0]); x < std::min(width, box[2]); ++x, phase += step) {
      const uint16_t d = At(pages.depth, x, y);
      if (!IsWaterMarked(d) || !(d & 0x8000)) continue;
      const size_t here = static_cast<size_t>(y) * pages.current.pitch + x;
      const int64_t shifted = static_cast<int64_t>(here) + offsets[(phase >> 8) & 31];
      uint16_t c = pages.background.pixels[here];
      // A displaced pixel is taken only where it is water too, which keeps the shore out of the
      // waves.
      if (shifted >= 0 && static_cast<size_t>(shifted) < size && IsWaterMarked(pages.depth.pixels[shifted]))
        c = pages.background.pixels[shifted];
      if (gWater.glint) {
        // Sums below 16 darken, other multiples of 16 brighten, and the rest leave the colour
        // alone: 0x05 darkens, 0x40 brightens.
        const uint8_t sum = static_cast<uint8_t>(RandomUp + (c & 0xFF));
        if ((sum & 0xF0) == 0) c = Brighten(c, -3, false);
        else if ((sum & 0x0F) == 0) c = Brighten(c, 6, false);
        RandomUp = static_cast<uint8_t>(RandomUp + sum + (step >> 8));
      } else {
        c = Brighten(c, WaveBrightness(setting, (phase >> 8) & 127), false);
      }
      pages.current.pixels[here] = c;
    }
    if (gWater.rippleSize > 0 && std::abs(y - gWater.rippleY) < 16) rippleRows = true;
  }
  // Drawn after the rows, which would otherwise paint over it.
  if (rippleRows) DrawRipple(pages);
}

void RedrawWaterAnimation(const WaterPages& pages, int windSector) {
  if (!BoxBigEnough(gWater.box)) return;
  gWater.windSlant = windSector >= 2 && windSector <= 8;
  RebuildOffsets(pages.current.pitch);
  gWater.rippleSize = 0;
  std::fill(gWater.redrawArea, gWater.redrawArea + 4, 0);
  const int32_t rowStep = gWater.rowStep;
  RandomUpPin pin(50);
  gWater.rowStep = 1;
  AnimateWater(pages);
  gWater.rowStep = rowStep;
}

bool IsWaterAnimationDue(uint32_t now, const WaterGate& gate) {
  // The signed difference survives the clock's wrap at 2^32: now = 5 and nextAnimation =
  // 0xFFFFFFF0 differ by 21, so the step is due.
  return !gate.paused && BoxBigEnough(gWater.box) && gate.golfStatus != 0x723 && !gate.afterShotShown &&
         static_cast<int32_t>(now - gWater.nextAnimation) >= 0;
}

bool StepWaterAnimation(uint32_t now, const WaterPages& pages, const WaterGate& gate) {
  if (!IsWaterAnimationDue(now, gate)) return false;
  gWater.nextAnimation = now + 33;
  gWater.shadeClock = now;
  int32_t* box = gWater.box;
  if (!gWater.doubleBuffer && static_cast<int32_t>(now - gWater.nextRedraw) >= 0) {
    const int32_t* a = gWater.redrawArea;
    const int32_t part[4] = {std::max(a[0], box[0]), std::max(a[1], box[1]), std::min(a[2], box[2]),
                             std::min(a[3], box[3])};
    if (part[0] < part[2] && part[1] < part[3]) {
      gWater.nextRedraw = now + 66;
      int32_t saved[4];
      std::copy(box, box + 4, saved);
      const int32_t phase = gWater.rowPhase, rowStep = gWater.rowStep;
      // AnimateWater takes its area from the shared state, so box, row phase and row step are
      // swapped and put back; otherwise the interlaced pass below would lose its place.
      std::copy(part, part + 4, box);
      gWater.rowPhase = 0;
      gWater.rowStep = 1;
      {
        RandomUpPin pin(50);
        AnimateWater(pages);
      }
      std::copy(saved, saved + 4, box);
      gWater.rowPhase = phase;
      gWater.rowStep = rowStep;
    }
  }
  AnimateWater(pages);
  if (gWater.rippleSize == 0) {
    // The lower limit of 66 keeps both divisors at 1 or more. A width of 640 puts x in 64 to 638;
    // the spot need not be water, since DrawRipple changes marked pixels only.
    const int32_t w = std::max(66, Width(pages.current)), h = std::max(66, Height(pages.current));
    gWater.rippleX = scene::Random15() % (w - 65) + 64;
    gWater.rippleY = scene::Random15() % (h - 65) + 64;
    gWater.rippleSize = 1;
    gWater.rippleGrowth = 1;
  }
  return true;
}

void StartRipple(int32_t x, int32_t y) {
  gWater.rippleX = x;
  gWater.rippleY = y;
  gWater.rippleSize = 52;
  gWater.rippleGrowth = 4;
}

void DrawRipple(const WaterPages& pages) {
  if (!gWater.ripplesEnabled || gWater.rippleSize == 0) return;
  // The ripple ends when its size lands exactly on 256 and wraps to 0, so the growth has to divide
  // the distance left. From 52 by 4 that takes 51 steps.
  gWater.rippleSize = (gWater.rippleSize + gWater.rippleGrowth) & 255;
  if (gWater.rippleSize == 0) return;
  const int32_t width = Width(pages.current), height = Height(pages.current);
  const int32_t cx = gWater.rippleX, cy = gWater.rippleY;
  const int32_t r = cy * gWater.rippleSize / 512;
  const int32_t divisor = r > 100 ? 8 : r > 55 ? 4 : 2;
  const int ring = std::min(7, gWater.rippleSize >> 5);
  // Rows and columns outside the picture are left out.
  for (int32_t row = std::max(0, cy - r); row <= std::min(height - 1, cy + r); ++row) {
    const int32_t dy = std::abs(row - cy);
    // Gives a flattened outline that is larger lower in the picture. With cy = 300 and size 128, r
    // is 75 and the divisor 4: reach is 37 at dy = 0, 32 - 25 = 7 at dy = 10, and negative at dy =
    // 12, where the row is skipped.
    const int32_t reach = (r - dy) / 2 - dy * dy / divisor;
    if (reach < 0) continue;
    for (int j = 0; j < 15; ++j) {
      for (int32_t x : {cx + reach + j, cx - reach - j}) {
        if (x < 0 || x >= width) continue;
        if (!IsWaterMarked(At(pages.depth, x, row))) continue;
        uint16_t& c = At(pages.current, x, row);
        c = Brighten(c, RingStep(ring, j), true);
      }
    }
  }
}
