// The game's main golf view drawn for the round: the main view placed at the active golfer's ball looking at the
// shot's target, drawn whole into the view image, then copied onto the display buffer wherever the overlay image
// leaves the pixel to the scene (bit 15 set). The in-round interface clears bit 15 of the overlay where it draws
// and sets it again when its element goes; the overlay starts with every bit 15 set and is made afresh (all set)
// when the screen size changes.
#pragma once

#include <cstdint>
#include <vector>

#include "course/vector3.h"
#include "framework/core/utils.h"
#include "scene/golfview.h"
#include "scene/swtri.h"
#include "scene/water.h"

// A page a view is drawn through: its colour surface and its depth surface (the same size, rows of the same pitch).
struct GolfViewPage {
  Surface16 colour{nullptr, 0, 0, 0, 0, 0};
  Surface16 depth{nullptr, 0, 0, 0, 0, 0};
  int32_t displayPage = -1;  // the display manager's buffer the page is, or -1 for a picture of the scene's own
};
// What the last hardware TGolfView::Draw found: the frame's statistics with the depth values read back.
struct HardwareFrameStats;
const HardwareFrameStats& LastViewDrawStats();

struct GolfViewImages {
  int32_t width = 0, height = 0;
  std::vector<uint16_t> view;     // the scene's picture, 5-6-5
  std::vector<uint16_t> overlay;  // bit 15 set: the scene's pixel
  std::vector<uint16_t> depth;       // software: the scene's depth values, water marked
  std::vector<uint16_t> background;  // software: the picture after the water's reflection, before its animation
};
GolfViewImages& GolfViewBuffers();
// Sizes the images to the screen: a change of size makes them afresh, the overlay all set.
void SizeGolfViewImages(int32_t width, int32_t height);
Image16 GolfViewImage();
Image16 GolfViewOverlay();

// Places `view` at `ball` looking at `target` (the camera behind the ball, away from the target).
void PlaceViewBehind(TGolfView& view, const Vector3& ball, const Vector3& target);

// Places the main view `view` as the golfer's picture of a shot from `ball` has it: the view images' whole size,
// behind the ball looking at `target`, turned by `MainViewTurn`, at the view's offsets. No-op before the images
// are sized.
void PlaceMainViewBehind(TGolfView& view, const Vector3& ball, const Vector3& target);

// Where the game's main view stands and looks: the active golfer's ball and the shot's target point. False without
// a game, a loaded hole or an active golfer.
bool MainViewPlacement(Vector3* ball, Vector3* target);

// Copies the view image onto a 16-bit display buffer of the same size where the overlay's bit 15 is set.
void CopyViewThroughOverlay(const GolfViewImages& images, const Image16& display);

// Draws the main view of the game's hole onto the display buffer; false when nothing was drawn. With a hardware
// back end the hole goes through the render module into its back buffer (read back as the view image), the display
// buffer's pixels that the overlay gives the interface are laid over it there, and the page is shown.
bool DrawMainGolfView();
// While held, the pages drawn through the render module are not shown; letting go shows the last one drawn with the
// display buffer as it then is laid over it.
void HoldGolfViewPresent(bool hold);
// The water of the main view as last drawn, moved on a step when one is due (the view itself is not drawn again:
// the golfer aims, or a shot plays back over the picture from where it was played); the rectangle shown changed,
// empty when nothing moved.
bool MainViewWaterDue(uint32_t now);
// The water of a view just drawn: animated whole at once when the view was placed anew or the screen's layout
// changed (the size of the view's pictures), else a step when one is due.
void MoveMainViewWater(const WaterPages& pages, uint32_t now);
// Whether the next picture of the main view animates its water whole; a display that shows pictures of its own
// between the game's (the aiming animation) puts it back as it found it.
bool MainViewWaterRedrawPending();
void SetMainViewWaterRedrawPending(bool pending);
// The wind's sector (0-15) relative to the main view, for the slant of the waves (set by the in-round interface).
extern int (*WaterWindSector)();
MARect StepMainViewWater(uint32_t now);
// Whether a step of the main view's water puts pixel (x, y) of the screen back: its water, where no part of the
// interface stands over it.
bool MainViewWaterPixel(int32_t x, int32_t y);
// While the after-shot choice is the screen's the water stands still (set by the in-round interface).
extern bool (*AfterShotScreenShown)();
// Whether something drawn over the live main view is tested against its depth values (the targeting arc while it
// is shown; set by the in-round interface): a view drawn through a 3D card then reads them back with every picture.
extern bool (*LiveViewDepthTested)();
// How far the player turned the main view away from the target (Rotate View), in angle units, until the next
// shot's view is set up.
extern int32_t MainViewTurn;
// The game placed the main view for a shot: unless it keeps the camera, the view takes the golfer's offsets behind
// the ball (a random place for the random pair) and faces the target again; drawn at once when asked.
struct GolfViewPlacement;
void PlaceMainGolfView(const GolfViewPlacement& placement);

// A moving camera's picture: a full-screen camera's view as the main view (the picture and the animations' clean
// copy both made afresh), or a picture-in-picture inset framed over the main view with the ball marked in it.
// False when nothing was drawn.
// `viewFlags` are the camera's drawing flags: 0x20 the camera slots' subjects, 0x08 the ball; in an inset 0x02 or
// 0x04 (its mount sees the golfer from one side or the other) the inset's own golfer.
constexpr uint32_t kInsetDrawFlags = 0xA8 | 0x02;
bool DrawCameraView(TGolfView& view, bool inset, const Vector3& ball, uint32_t viewFlags = kInsetDrawFlags);
// The inset itself: the hole drawn in software from the view into the view's rectangle of `target` (clipped to
// the target's clip rectangle, `depth` alike) with the inset's figures, the ball marked and a white frame round it; false when the
// rectangle is off the target.
bool DrawInsetView(TGolfView& view, const Surface16& target, const Surface16& depth, const Vector3& ball,
                   uint32_t viewFlags = kInsetDrawFlags);
// The same through the module: the inset drawn as a frame of its own in the view's rectangle `r` of the screen,
// read back into that rectangle of `picture` (the screen's size) with the inset's figures, the ball's mark and the
// frame; the golfer's own figures stay out of it. False without a module to read the frame back from.
bool DrawModuleInset(TGolfView& view, const Surface16& picture, const int32_t r[4], const Vector3& ball,
                     uint32_t viewFlags = kInsetDrawFlags);
// The figures an inset shows besides the hole (the flag, the cart, the ground movies), set when a shot's animations
// start.
class TMovieAnimation;
std::vector<TMovieAnimation*>& InsetFigures();
// The inset's own golfer: the swing placed in the inset camera's view, drawn there while the camera's mount shows
// the inset's side (null: none this shot).
TMovieAnimation*& InsetGolfer();
