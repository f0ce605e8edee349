// The module's render states for the hole scene: the default states and the fog table of the fog level, texture
// filtering, the course palette, and the depth values the module gives back read as the software picture keeps
// them.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "scene/hwscene.h"
#include "scene/render3d.h"

namespace hw3d {

// The hole lies in the lower half's wide depth band: it gives the depth test thousands of steps where the narrow
// band gives some fifty, the Direct3D fog curve spans it (near to far in the curve's first half, the far limit
// taking its last entry) and ground points are read back from it.
[[maybe_unused]] constexpr int kHardwareDepthMode = 3;

bool gFogOn = false;

// Cut-out images are sampled to the nearest texel: their edges then stay whole or clear, and nothing behind them,
// drawn later, is turned away by a half-clear edge. The ground is filtered.
void FilterTextures(bool on) {
  if (vortellive.setstate) vortellive.setstate(7, on ? 1 : 0);
}

// The course palette goes back to the card after a piece with its own; only palettised textures use it.
void RestoreCoursePalette() {
  if (SceneTexturesPalettised() && vortellive.tupdate) vortellive.tupdate(0, nullptr, CurrentCourseScene().palette.data());
}

namespace {

// One table for the 65,536 values the module can give: each camera depth back as the software picture keeps it.
const std::vector<uint16_t>& LiveDepthTable() {
  static std::vector<uint16_t> table;
  if (table.empty()) {
    table.resize(65536);
    const DepthBand& band = DepthBands[3];  // the band mode 3 draws in
    const DepthBand& still = DepthBands[1];  // still water's
    for (size_t v = 0; v < table.size(); ++v) {
      const float f = static_cast<float>(v) / 65535.0f;
      const bool water = f >= still.near && f <= still.far;
      const float g = water ? (f - still.near) / still.range * band.range : f - band.near;
      table[v] = static_cast<uint16_t>(SoftwareDepthValue(g > 0.0f ? g * 1000.0f / band.range : 0.0f, true) | 0x8000 |
                                       (water ? 1 : 0));
    }
  }
  return table;
}

// The fog table of the "Fog Density" level; level 0 sends no fog state at all.
void SetFogTable(int fogLevel) {
  gFogOn = false;
  if (!vortellive.setstate || fogLevel < 1 || fogLevel > 3) return;
  static uint8_t table[64];
  MakeFogTable(fogLevel, gRenderStart.backEndKind == 4, table);
  if (vortellive.setstate(21, 1)) {
    gFogOn = true;
    vortellive.setstate(15, static_cast<intptr_t>(0xFFD0E0FFu));
    vortellive.setstate(105, reinterpret_cast<intptr_t>(table));
  }
}

}  // namespace

}  // namespace hw3d

using namespace hw3d;

bool HardwareFogOn() { return gFogOn; }

float RemapWaterDepth(float z) {
  const DepthBand &land = DepthBands[3], &water = DepthBands[1];
  const float t = std::clamp((z - land.near) / land.range, 0.0f, 1.0f);
  return std::clamp(water.near + t * water.range, water.near, water.far);
}

void MarkLiveDepth(std::vector<uint16_t>& depth) { MarkLiveDepth(depth.data(), depth.size()); }

uint16_t LiveDepthOfModuleValue(uint16_t value) { return LiveDepthTable()[value]; }

uint16_t HardwareBallDepthValue(float depth) {
  TerrainWalk w{};
  w.bandNear = DepthBands[3].near, w.bandRange = DepthBands[3].range;
  const float z = DepthToZ(w, depth - 0.1f) - 0.000018f;
  return static_cast<uint16_t>(std::clamp(z, 0.0f, 1.0f) * 65535.0f);
}

void MarkLiveDepth(uint16_t* depth, size_t count) {
  const std::vector<uint16_t>& table = LiveDepthTable();
  for (size_t k = 0; k < count; ++k) depth[k] = table[depth[k]];
}

void MakeFogTable(int level, bool direct3D, uint8_t table[64]) {
  std::memset(table, 0, 64);
  if (level < 1 || level > 3) return;
  const int k = level - 1;
  float v = 0.0f;
  if (direct3D) {
    static const float kStart[3] = {0, 20, 40}, kStep[3] = {5, 20, 25}, kGrowth[3] = {1.0f, 1.1f, 1.1f},
                       kCeiling[3] = {100, 180, 240};
    for (int i = 0; i < 32; ++i) {
      table[i] = table[63] = static_cast<uint8_t>(std::min(kStart[k] + v, kCeiling[k]));
      v = v * kGrowth[k] + kStep[k];
    }
  } else {
    static const float kStep[3] = {5, 4, 5}, kGrowth[3] = {1.0f, 1.1f, 1.1f};
    for (int i = 32; i < 64; ++i) {
      table[i] = static_cast<uint8_t>(std::min(v, 240.0f));
      v = v * kGrowth[k] + kStep[k];
    }
  }
}

void SendDefaultRenderStates(int fogLevel) {
  if (!vortellive.setstate) return;
  for (const auto& [state, value] : {std::pair{7, 1}, {5, 1}, {6, 1}, {11, 0}, {4, 1}, {2, 0}})
    vortellive.setstate(state, value);
  SetFogTable(fogLevel);
}
