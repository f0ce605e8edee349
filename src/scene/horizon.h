// The horizon strip's running offsets and background colour, the scroll position for a view heading, and the
// running average that camera mounts restart at each shot.
#pragma once

#include <cstdint>

struct CourseSceneData;

struct HorizonTables {
  int32_t offsets[12] = {};  // offset i = widths of pieces 0..i
  int32_t total = 0;
  int32_t pieces = 0;        // pieces that made the table
  uint16_t background565 = 0;
  uint32_t background32 = 0;
  bool backgroundSet = false;
};
extern HorizonTables gHorizon;

void PrepareCourseRenderTables(const CourseSceneData& course);
// The strip's scroll position for a view heading; `startPiece` is the sky's first piece (0..11, else 0). A strip
// of no width scrolls nowhere (0).
int32_t HorizonOffsetForHeading(int32_t heading, int32_t startPiece, int32_t screenWidth);

class TGolfView;
// Where a view's horizon strip goes: `full` for a view across the whole screen; `f` the scale of its pieces (the
// view's share of the screen's height, times the course's own scale); the strip's height; the skyline row L and
// the strip's top T = L - height; the first piece and the column it starts at.
struct HorizonStripPlacement {
  bool full = true;
  float f = 1.0f;
  int32_t stripHeight = 0;
  int32_t L = 0, T = 0;
  int firstPanel = 0;
  float startX = 0.0f;
};
// `placed`: the skyline row is given (less the hole's horizon height); else it is the row of the view's own eye
// height at a distance. The running average smooths either while it is on.
HorizonStripPlacement PlaceHorizonStrip(const TGolfView& view, bool placed, int32_t row);

void BeginViewBlend();
void CancelViewBlend();
void SetViewBlendLength(int32_t n);
void AddViewBlendSample(float v);
float ViewBlendAverage();
bool IsViewBlendOn();
void ViewBlendNoOp();
