// The sky dome: three bands of panoramic sky images on rings round the hole. The top band (high sky, its images also
// mirrored upward to fill the zenith) and the bottom band (low sky down to the horizontal) are projected panel by
// panel; the horizon band (the skyline) is laid flat across the view at the height the projection gives it, with
// the ground below each of its panels. Built when a hole loads, freed when it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platformlib/gfx/vortel.h"
#include "scene/golfview.h"
#include "scene/swtri.h"

struct CourseImage;

struct SkyPanel {
  const CourseImage* image = nullptr;
  int32_t start = 0, end = 0;  // angle units; a panel across angle 0 starts above its end
  int32_t textureId = 0;
  int32_t imageIndex = 0;
  bool secondPart = false;
  // This frame: the start edge's upper and lower screen points (x, y, camera depth).
  ScreenPointF upper, lower;
  // Mirrored in the water (when the dome is placed with a water row): the lower and upper ring points with their
  // heights turned about the water's surface, never above the direct lower point.
  ScreenPointF mirrorLower, mirrorUpper;
  bool projected = false;
};

// Which band: the dome's accessor takes it.
enum class SkyBand { Top, Bottom, Horizon };

// One band of the dome. The three bands share the panel search and the drawing; they differ in their edges, their
// panels' images, how their panels are placed each frame (the bottom band also places the whole dome's rows, the
// horizon band is laid flat), what covers the zenith (the top band's images mirrored upward) and what fills the
// ground below (the horizon band's panels).
class SkyCylinder {
 public:
  virtual ~SkyCylinder() = default;
  // Panels from the course's images for a screen `w` units round (top and bottom: w / 256 panels, a multiple of
  // the top image count); 2 when the band has no images or no width.
  virtual int Init(int32_t w) = 0;
  // One panel's quad through the module on `pass` (0 direct, 1 mirrored in the water).
  virtual void DrawPanelHardware(const VortelVertex q[4], int index, const int32_t rect[4], int pass) = 0;
  // This frame's panels through the module; the direct and the mirrored pass each when switched on.
  virtual void DrawPanelsHardware(const int32_t rect[4], bool direct, bool reflection);
  virtual void DrawCapHardware(int /*index*/, const VortelVertex* /*quad*/, const int* /*outcode*/,
                               const int32_t* /*rect*/, bool /*drawn*/, int /*pass*/) {}
  virtual void DrawPanelsSoftware(const Surface16& s, Surface16* waterMask, const int32_t rect[4]) const;
  virtual void DrawCapSoftware(const Surface16& /*s*/, const SkyPanel& /*panel*/, const TriVertex* /*p*/,
                               const int* /*outcode*/, const int32_t* /*rect*/, bool /*firstDrawn*/) const {}
  // 1 when the panel drawers fill the ground below each panel.
  virtual int FillsBelow() const { return 0; }
  // Finds this frame's panels (first .. end - 1, wrapping) for the view and rectangle.
  virtual void UpdateVisiblePanels(const TGolfView& view, const int32_t rect[4]);
  virtual int AllocPanels(int32_t w) = 0;
  virtual void AssignPanelImages() = 0;

  int FindPanelAtAngle(int32_t angle) const;
  // The upper and lower ring points of an edge at `angle` (world x, ground y, height z).
  void RingPointsAtAngle(int32_t angle, Vector3* upper, Vector3* lower) const;
  void SetHorizonUpperEdge(float depth);
  void SetUpperEdge(float angle);
  // The four module vertices of a panel on `pass` at depth `z`; the next panel's index.
  int BuildPanelQuad(VortelVertex out[4], int index, int pass, float z) const;

  const std::vector<SkyPanel>& panels() const { return panels_; }
  int first() const { return first_; }
  int end() const { return end_; }
  int32_t totalWidth() const { return totalWidth_; }
  float upperAngle() const { return upperAngle_; }
  float skyOffset = 0.0f;       // rows added to every projected y
  float waterSkyOffset = 0.0f;  // rows added to the mirrored points: the mirror line lands on the water row
  bool reflected = false;       // this frame's mirrored points are set
  float waterLevel = 0.0f;      // twice the water's height: a height h mirrors to waterLevel - h
  // This frame's rows, less the viewport's top: where the lower ring lands, and where its mirror does.
  int32_t horizonRow = 0, waterRow = 0;
  int waterRowFlag = 0;  // the caller gave a water row (the module's frames)
  Surface16* waterMask = nullptr;  // the horizon band's: water below its panels marked there

 protected:
  int InitBand(int32_t w, float upperAngle, float lowerAngle, float upperDistance, float lowerDistance);
  void SumPanelWidths();
  void LayoutPanelAngles(int reference);
  void SetEdges(float upperAngle, float lowerAngle, float upperDistance, float lowerDistance);
  void ProjectPanelStart(int index, const TGolfView& view);
  void Mirror(const TGolfView& view, Vector3 upper, Vector3 lower, const ScreenPointF& direct, ScreenPointF* mirrorUpper,
              ScreenPointF* mirrorLower) const;
  void ClearFrame();
  void SearchVisible(int k, const TGolfView& view, const int32_t rect[4]);

  std::vector<SkyPanel> panels_;
  int32_t totalWidth_ = 0;
  float upperDistance_ = 0, lowerDistance_ = 0, upperAngle_ = 0, lowerAngle_ = 0;
  float upperSin_ = 0, upperCos_ = 0, lowerSin_ = 0, lowerCos_ = 0, upperRadius_ = 0, lowerRadius_ = 0;
  int first_ = 0, end_ = 0;
};

// The high sky and the zenith above it.
class TSkyTopCylinder : public SkyCylinder {
 public:
  int Init(int32_t w) override;
  void DrawPanelHardware(const VortelVertex q[4], int index, const int32_t rect[4], int pass) override;
  void DrawCapHardware(int index, const VortelVertex* quad, const int* outcode, const int32_t* rect, bool drawn,
                       int pass) override;
  void DrawCapSoftware(const Surface16& s, const SkyPanel& panel, const TriVertex* p, const int* outcode,
                       const int32_t* rect, bool firstDrawn) const override;
  int AllocPanels(int32_t w) override;
  void AssignPanelImages() override;
};

// The low sky down to the horizontal; its lower ring places the whole dome's rows.
class TSkyBottomCylinder : public SkyCylinder {
 public:
  int Init(int32_t w) override;
  void DrawPanelHardware(const VortelVertex q[4], int index, const int32_t rect[4], int pass) override;
  void UpdateVisiblePanels(const TGolfView& view, const int32_t rect[4]) override;
  int AllocPanels(int32_t w) override;
  void AssignPanelImages() override;
};

// The skyline: its pieces laid flat across the view at one band height, the ground filled below each.
class THorizonCylinder : public SkyCylinder {
 public:
  int FillsBelow() const override { return 1; }
  int AllocPanels(int32_t w) override;
  void AssignPanelImages() override;
  int Init(int32_t w) override;
  void UpdateVisiblePanels(const TGolfView& view, const int32_t rect[4]) override;
  void DrawPanelHardware(const VortelVertex q[4], int index, const int32_t rect[4], int pass) override;
};

// For the course loader: builds the three bands for the loaded hole (nothing when the course has no dome); 0, or
// 2 when memory runs out. A band without images is left out and the dome draws without it.
int BuildSkyDome();
void FreeSkyDome();
bool SkyDomeBuilt();
const SkyCylinder* SkyDomeBand(SkyBand band);
// Places the bands' visible panels for the view without drawing them, their rows placed so that the lower ring at
// the view's heading lands on `horizonRow` (each band's `skyOffset`). With `waterRow` the mirrored points are placed
// too, the mirror line on that row (the water's far edge on the screen), for a water surface `waterLevel` (twice
// its height).
void PlaceSkyDome(TGolfView& view, int32_t horizonRow, const int32_t* waterRow = nullptr, float waterLevel = 0.0f);
// Draws the dome for one view into `rect`: into `page` on the software path (the horizon band marking water below
// its panels in `waterMask`, the depth picture, when given), through the module without a page. The module's frames
// give a water row (`waterRowFlag` 1).
void DrawSkyDome(TGolfView& view, const Surface16* page, Surface16* waterMask, const int32_t rect[4], int32_t horizonRow,
                 int waterRowFlag, int32_t waterRow);
// The software path's: the view's whole rectangle.
void DrawSkyDome(TGolfView& view, const Surface16& s, const Surface16* waterMask, int32_t horizonRow);
// One pass over the bands: bottom, top, then the horizon.
void DrawSkyLayers(TGolfView& view, const Surface16* page, Surface16* waterMask, const int32_t rect[4],
                   int32_t horizonRow, int waterRowFlag, int32_t waterRow, bool direct, bool reflection);
// One band at the sky's own projection scale: placed, then drawn.
void DrawSkyCylinder(SkyCylinder* cylinder, TGolfView& view, const Surface16* page, const int32_t rect[4],
                     int32_t horizonRow, int waterRowFlag, int32_t waterRow, bool direct, bool reflection);
// The sky's temporary projection scale: zooming moves it a twentieth of the way.
float SkyProjectionScale(float viewScale, int32_t viewWidth, int32_t screenWidth, int sizeSetting);
