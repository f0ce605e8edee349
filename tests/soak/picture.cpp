/*
 * Reads and writes binary PPM pictures and boils them down to small summaries that can be
 * compared. CellsOf averages a picture over square cells, and ChangedCells counts the cells that
 * differ between two such grids, skipping marks such as MarkAround and MovingCells make; all of
 * them number cells row by row. SpotsOf finds places with sharp edges and weighs them.
 * TitleSignature turns the writing in one region into hex digits, which SignatureDistance compares
 * bit by bit. No state is kept between calls.
 */
#include "soak/picture.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace soak {
namespace {

// The number after the PPM head's white space and comments; -1 when there is none.
int HeadNumber(const std::string& bytes, size_t* at) {
  while (*at < bytes.size()) {
    const char c = bytes[*at];
    if (c == '#') {
      while (*at < bytes.size() && bytes[*at] != '\n') ++*at;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      ++*at;
    } else {
      break;
    }
  }
  int n = 0, digits = 0;
  // Six digits cannot overflow an int. A longer number is cut, and its remaining digits are left
  // for the next call.
  while (*at < bytes.size() && bytes[*at] >= '0' && bytes[*at] <= '9' && digits < 6) {
    n = n * 10 + (bytes[(*at)++] - '0');
    ++digits;
  }
  return digits ? n : -1;
}

// The weights add up to 8, so the result stays within 0 to 255: white gives 255, pure green 127.
int Grey(const uint8_t* p) { return (p[0] * 3 + p[1] * 4 + p[2]) / 8; }

}  // namespace

bool Picture::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
  size_t at = 2;
  // The three are read in the order written, each call moving `at` on for the next.
  const int w = HeadNumber(bytes, &at), h = HeadNumber(bytes, &at), top = HeadNumber(bytes, &at);
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || top != 255 || at >= bytes.size()) return false;
  ++at;  // the one white-space byte before the pixels
  const size_t size = static_cast<size_t>(w) * h * 3;
  if (bytes.size() - at < size) return false;
  // The fields are set after the last check, so a failed read leaves the old picture as it was.
  width = w;
  height = h;
  rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return true;
}

Cells CellsOf(const Picture& picture) {
  Cells cells;
  if (picture.Empty()) return cells;
  // Rounded up, so a strip narrower than a cell at the right or lower edge gets a cell too.
  cells.columns = (picture.width + Cells::kCell - 1) / Cells::kCell;
  cells.rows = (picture.height + Cells::kCell - 1) / Cells::kCell;
  std::vector<uint32_t> sum(static_cast<size_t>(cells.columns) * cells.rows * 3), count(sum.size() / 3);
  for (int y = 0; y < picture.height; ++y) {
    const size_t row = static_cast<size_t>(y / Cells::kCell) * cells.columns;
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      const size_t c = row + x / Cells::kCell;
      sum[c * 3] += p[0], sum[c * 3 + 1] += p[1], sum[c * 3 + 2] += p[2];
      // Cells at the edges may hold fewer pixels, so each is divided by its own count and does not
      // come out darker.
      ++count[c];
    }
  }
  cells.mean.resize(sum.size());
  for (size_t i = 0; i < sum.size(); ++i) cells.mean[i] = static_cast<uint8_t>(sum[i] / std::max<uint32_t>(1, count[i / 3]));
  return cells;
}

int ChangedCells(const Cells& before, const Cells& after, const std::vector<bool>& ignore) {
  if (before.columns != after.columns || before.rows != after.rows) return -1;
  int changed = 0;
  for (size_t c = 0; c < before.mean.size() / 3; ++c) {
    // `ignore` may be empty or too short; cells beyond its end are compared.
    if (c < ignore.size() && ignore[c]) continue;
    int d = 0;
    for (int k = 0; k < 3; ++k) d += std::abs(before.mean[c * 3 + k] - after.mean[c * 3 + k]);
    // The three channels' differences are summed: 6 in each makes 18 and does not count, 7, 6 and
    // 6 does.
    if (d > 18) ++changed;
  }
  return changed;
}

void MarkAround(const Cells& cells, int x, int y, int radius, std::vector<bool>* marks) {
  // Marks already set are kept, so calls for several points add up in one vector.
  marks->resize(static_cast<size_t>(cells.columns) * cells.rows, false);
  const int x0 = std::max(0, (x - radius) / Cells::kCell), x1 = std::min(cells.columns - 1, (x + radius) / Cells::kCell);
  const int y0 = std::max(0, (y - radius) / Cells::kCell), y1 = std::min(cells.rows - 1, (y + radius) / Cells::kCell);
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) (*marks)[static_cast<size_t>(cy) * cells.columns + cx] = true;
}

std::vector<bool> MovingCells(const Cells& a, const Cells& b) {
  std::vector<bool> moving(a.mean.size() / 3, false);
  if (a.columns != b.columns || a.rows != b.rows) return moving;
  for (size_t c = 0; c < moving.size(); ++c) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d += std::abs(a.mean[c * 3 + k] - b.mean[c * 3 + k]);
    // A lower bar than the 18 of ChangedCells, so faint motion is marked before it would count as
    // a change.
    if (d > 6) moving[c] = true;
  }
  return moving;
}

std::vector<Spot> SpotsOf(const Picture& picture) {
  constexpr int kSpot = 16;
  std::vector<Spot> spots;
  if (picture.Empty()) return spots;
  // Rounded down: at 800 x 600 there are 50 columns and 37 rows, and the lowest 8 pixel lines give
  // no spots.
  const int columns = picture.width / kSpot, rows = picture.height / kSpot;
  std::vector<int> edges(static_cast<size_t>(columns) * rows, 0);
  for (int y = 0; y + 1 < rows * kSpot; ++y)
    for (int x = 0; x + 1 < columns * kSpot; ++x) {
      const int g = Grey(picture.At(x, y));
      // A pixel counts once, even when it differs from both its right and its lower neighbour.
      if (std::abs(g - Grey(picture.At(x + 1, y))) > 48 || std::abs(g - Grey(picture.At(x, y + 1))) > 48)
        ++edges[static_cast<size_t>(y / kSpot) * columns + x / kSpot];
    }
  // Text and frames: some sharp edges in a cell, not a cell full of them (a textured 3D scene).
  int busy = 0;
  for (const int e : edges) busy += e > 60;
  // More than a third of the cells being full of edges makes the whole picture count as textured.
  const bool textured = busy * 3 > static_cast<int>(edges.size());
  for (int cy = 0; cy < rows; ++cy)
    for (int cx = 0; cx < columns; ++cx) {
      const int e = edges[static_cast<size_t>(cy) * columns + cx];
      if (e < 6) continue;
      // In a textured picture the calmer cells weigh more: 10 edges give 50, and 59 or more give
      // 1. Otherwise more edges weigh more, up to 60.
      const int weight = textured ? std::max(1, 60 - std::min(e, 59)) : std::min(e, 60);
      spots.push_back(Spot{cx * kSpot + kSpot / 2, cy * kSpot + kSpot / 2, weight});
    }
  return spots;
}

std::string TitleSignature(const Picture& picture, int pointerX, int pointerY) {
  if (picture.Empty()) return {};
  // Where the front end writes a screen's title, scaled from the 800 x 600 layout.
  const int x0 = picture.width * 140 / 800, x1 = picture.width * 420 / 800;
  // At 800 x 600 the region is x 140 to 419 and y 102 to 133.
  const int y0 = picture.height * 102 / 600, y1 = picture.height * 134 / 600;
  // The region's commonest colour is its background; ink is what differs from it clearly.
  std::map<uint32_t, int> colours;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // The pointer's surroundings are left out here and in `inked`, so that its picture is not
      // taken for writing.
      if (x >= pointerX - 4 && x <= pointerX + 16 && y >= pointerY - 4 && y <= pointerY + 24) continue;
      const uint8_t* p = picture.At(x, y);
      // Four bits a channel put nearly equal shades together.
      ++colours[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4)];
    }
  const uint32_t common = std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                          })->first;
  // Back from four bits to the middle of their range: 0 becomes 8, 15 becomes 248.
  const int br = static_cast<int>((common >> 8) & 15) * 16 + 8, bg = static_cast<int>((common >> 4) & 15) * 16 + 8,
            bb = static_cast<int>(common & 15) * 16 + 8;
  int left = x1, right = x0, top = y1, bottom = y0, ink = 0;
  const auto inked = [&](int x, int y) {
    if (x >= pointerX - 4 && x <= pointerX + 16 && y >= pointerY - 4 && y <= pointerY + 24) return false;
    const uint8_t* p = picture.At(x, y);
    return std::abs(p[0] - br) + std::abs(p[1] - bg) + std::abs(p[2] - bb) > 120;
  };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (inked(x, y)) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        ++ink;
      }
  // Too little ink is no title, and ink over half the region is no writing. Past this line the box
  // holds at least one pixel, so the divisions below are by 1 or more.
  if (ink < 30 || ink > (x1 - x0) * (y1 - y0) / 2) return {};
  // The ink's box in 32 x 8 bits, each set when ink lies in its part of the box.
  constexpr int kW = 32, kH = 8;
  std::bitset<kW * kH> bits;
  // Scaling by the box makes the result independent of where the writing stands. In a box 64 wide
  // and 16 high, the pixel 10 across and 5 down falls in column 5 of row 2, bit 69.
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (inked(x, y))
        bits.set(static_cast<size_t>((y - top) * kH / (bottom - top + 1) * kW + (x - left) * kW / (right - left + 1)));
  std::string hex;
  for (int i = 0; i < kW * kH; i += 4) {
    const int nibble = bits[i] << 3 | bits[i + 1] << 2 | bits[i + 2] << 1 | static_cast<int>(bits[i + 3]);
    hex += "0123456789abcdef"[nibble];
  }
  return hex;
}

int SignatureDistance(const std::string& a, const std::string& b) {
  // Far above any distance between two signatures, whose 64 digits differ in at most 256 bits.
  if (a.empty() || b.empty() || a.size() != b.size()) return 1 << 20;
  int d = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // The bits set after the exclusive or are those that differ: a and 3 give 1001, a distance of
    // 2.
    const int x = std::stoi(std::string(1, a[i]), nullptr, 16) ^ std::stoi(std::string(1, b[i]), nullptr, 16);
    d += std::bitset<4>(static_cast<unsigned>(x)).count();
  }
  return d;
}

bool WritePicture(const Picture& picture, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  // The single newline after 255 is the one byte Read steps over before the pixels.
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return static_cast<bool>(out);
}

}  // namespace soak
