// Looking for what lies behind the hole's ground in a hardware picture: the fog colour set to one no ground has and a
// fog table that fogs only the far limit, wholly, so the ground rectangle behind the hole takes that colour and the
// hole none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace seethrough {

constexpr uint32_t kFogColour = 0xFF8000;
constexpr uint16_t kFogColour565 = 0xFC00;

// The 64-entry fog table: nothing until the last entry, which the far limit alone reads.
inline const uint8_t* FarOnlyFogTable() {
  static const uint8_t table[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
  return table;
}

// Pixels of `colour` below the ground in their column, in rows from .. to-1 (5-6-5, `pitch` pixels a row). An upright
// view of a height field without objects shows, down each column below the skyline, the far limit (up to the hole's
// far end) and then only ground: any of it lower down was seen through a crack. `first` names the first found.
inline int PixelsUnderGround(const uint16_t* pixels, int32_t width, int32_t pitch, int32_t height, uint16_t colour,
                             int32_t from, int32_t to, std::string* first) {
  int count = 0;
  for (int32_t x = 0; x < width; ++x) {
    bool ground = false;
    for (int32_t y = std::max(from, 0); y < std::min(to, height); ++y) {
      const bool behind = pixels[static_cast<size_t>(y) * pitch + x] == colour;
      if (behind && ground && count++ == 0) *first = std::to_string(x) + "," + std::to_string(y);
      ground = ground || !behind;
    }
  }
  return count;
}

}  // namespace seethrough
