// What an X display shows in a window: its pixels read back from the server, so that a test sees what the person
// sees rather than what the program handed its host. Kept apart from the X headers, whose names clash with the
// stand-in's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xgrab {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows packed
};

// The window `window` ("0x…" or a number) on `display` as it is shown now; false when it cannot be read.
bool Window(const std::string& display, const std::string& window, Picture* picture);

// Pixels that differ between two pictures of one size inside [left, right) x [top, bottom); -1 when sizes differ.
int Changed(const Picture& a, const Picture& b, int left, int top, int right, int bottom);

// Writes the picture as a binary PPM.
void Keep(const Picture& picture, const std::string& path);

}  // namespace xgrab
