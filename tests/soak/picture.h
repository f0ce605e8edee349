// What the soak player sees of the program: the picture it showed last (a PPM the stand-in writes on request),
// reduced to what a person takes in at a glance: where the controls are, whether the picture changed, and the
// screen's title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows packed, three bytes a pixel
  bool Read(const std::string& path);
  bool Empty() const { return width <= 0 || height <= 0; }
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The picture in cells of kCell pixels, each its mean colour: a change of a cell is a change a person notices.
struct Cells {
  static constexpr int kCell = 20;
  int columns = 0;
  int rows = 0;
  std::vector<uint8_t> mean;  // three bytes a cell
};
Cells CellsOf(const Picture& picture);
// Cells whose colour moved by more than a little between two pictures of the same size, leaving out those marked in
// `ignore` (the pointer's, an animation's); -1 when the sizes differ (a change of display mode).
int ChangedCells(const Cells& before, const Cells& after, const std::vector<bool>& ignore);
// Marks, in `marks` (one a cell), the cells within `radius` pixels of a point.
void MarkAround(const Cells& cells, int x, int y, int radius, std::vector<bool>* marks);
// The cells that differ between two pictures taken without input: what moves by itself.
std::vector<bool> MovingCells(const Cells& a, const Cells& b);

// A place that looks like a control: text or a framed button, where a person's eye goes and the pointer follows.
struct Spot {
  int x = 0;
  int y = 0;
  int weight = 0;
};
// Spots in the picture, from the density of sharp edges in cells of 16 pixels: text, buttons and list rows have
// many, a background or a sky few. A picture with sharp edges everywhere (the 3D view) gives its sparser cells.
std::vector<Spot> SpotsOf(const Picture& picture);

// The screen's title, where the front end writes it, as bits of its ink: the same screen gives nearly the same bits
// whatever its animations do; the pointer's place (x, y: where it points, the arrow below and right of it) is left
// out. Empty where nothing stands out there.
std::string TitleSignature(const Picture& picture, int pointerX = -100, int pointerY = -100);
// Bits that differ between two signatures (a large number when either is empty or they are of other lengths).
int SignatureDistance(const std::string& a, const std::string& b);

// A binary PPM of the picture, for a report.
bool WritePicture(const Picture& picture, const std::string& path);

}  // namespace soak
