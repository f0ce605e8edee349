#include "scene/golfdraw.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <string>

#include "course/courseload.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/preferencevalues.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/gridmode.h"
#include "golf/viewplacement.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/animlist.h"
#include "scene/gridoverlay.h"
#include "scene/holedraw.h"
#include "scene/holedraw3d.h"
#include "scene/horizon.h"
#include "scene/movieanim.h"
#include "scene/render3d.h"
#include "scene/golferanim.h"
#include "scene/shotanim.h"
#include "scene/screendraw.h"
#include "scene/softscene.h"
#include "scene/animlist.h"
#include "scene/water.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

GolfViewImages gImages;
std::vector<uint16_t> gInset, gInsetDepth;  // a picture-in-picture camera's picture, the screen's size
std::string gPreparedCourse;  // the course whose horizon tables are made

Image16 AsImage(std::vector<uint16_t>& pixels) {
  if (pixels.empty()) return Image16{nullptr, 0, 0, 0};
  return Image16{pixels.data(), gImages.width, gImages.height, gImages.width};
}

void PrepareCourseOnce() {
  const LoadedCourse& course = CurrentCourse();
  const std::string location = course.loaded ? course.record.location : "";
  if (location == gPreparedCourse) return;
  gPreparedCourse = location;
  gHorizon = HorizonTables{};
  PrepareCourseRenderTables(CurrentCourseScene());
}

}  // namespace

GolfViewImages& GolfViewBuffers() { return gImages; }

namespace {
// The view was set up anew or the screen's layout changed: the next picture's water is animated whole at once.
bool gWaterRedrawPending = true;
}  // namespace

int (*WaterWindSector)() = nullptr;

namespace {
WaterGate MainViewWaterGate();
}  // namespace

void MoveMainViewWater(const WaterPages& pages, uint32_t now) {
  if (!gWaterRedrawPending) {
    // Paused by a dialog, the golf status or the after-shot choice, the waves stand still in a redraw too.
    StepWaterAnimation(now, pages, MainViewWaterGate());
    return;
  }
  gWaterRedrawPending = false;
  RedrawWaterAnimation(pages, WaterWindSector ? WaterWindSector() : 0);
}

bool MainViewWaterRedrawPending() { return gWaterRedrawPending; }
void SetMainViewWaterRedrawPending(bool pending) { gWaterRedrawPending = pending; }

void SizeGolfViewImages(int32_t width, int32_t height) {
  width = std::max(width, 0), height = std::max(height, 0);
  if (width == gImages.width && height == gImages.height && !gImages.view.empty()) return;
  gWaterRedrawPending = true;
  gImages.width = width;
  gImages.height = height;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  gImages.view.assign(n, 0);
  gImages.overlay.assign(n, 0x8000);
  gImages.depth.assign(n, 0);
  gImages.background.assign(n, 0);
}

Image16 GolfViewImage() { return AsImage(gImages.view); }
Image16 GolfViewOverlay() { return AsImage(gImages.overlay); }

void PlaceViewBehind(TGolfView& view, const Vector3& ball, const Vector3& target) {
  view.focusPoint = ball;
  // The camera stands behind the ball, away from the target.
  const bool same = ball.x == target.x && ball.y == target.y;
  view.SetHeading(same ? 0 : ViewHeadingToward(ball, target));
}

bool MainViewPlacement(Vector3* ball, Vector3* target) {
  TGame* game = CurrentGame();
  if (!game || game->holeFile.empty() || CurrentTerrain().width < 2 || !game->players) return false;
  const playerInfo_s* golfer = ActiveGolferRecord;
  if (!golfer || game->players->SlotOf(golfer) >= TPlayerList::kSlots)
    golfer = game->players->GetPlayer(game->state.currentPlayer);
  if (!golfer) return false;
  if (!ShotAnimationsFrom(ball)) *ball = golfer->ball.position;
  *target = game->GetTargetPoint();
  return true;
}

namespace {
HardwareFrameStats gLastViewDraw;

// The viewport's part of a page's surface handed to the 3D interface's read-back, which writes rows of the
// viewport's width: the surface itself when its rows are that wide, else `scratch`, copied back after.
uint16_t* ReadBackRows(const Surface16& s, const int32_t rect[4], std::vector<uint16_t>& scratch) {
  const int32_t width = rect[2] - rect[0];
  if (s.pitch == width) return s.pixels + static_cast<size_t>(rect[1]) * s.pitch;
  scratch.assign(static_cast<size_t>(width) * static_cast<size_t>(rect[3] - rect[1]), 0);
  return scratch.data();
}
void CopyBackRows(const Surface16& s, const int32_t rect[4], const std::vector<uint16_t>& scratch) {
  const int32_t width = rect[2] - rect[0];
  if (s.pitch == width || scratch.empty()) return;
  for (int32_t y = rect[1]; y < rect[3]; ++y)
    std::copy_n(&scratch[static_cast<size_t>(y - rect[1]) * width], width, s.pixels + static_cast<size_t>(y) * s.pitch + rect[0]);
}
}  // namespace

const HardwareFrameStats& LastViewDrawStats() { return gLastViewDraw; }

int TGolfView::Draw(const GolfViewPage* firstPage, const GolfViewPage* secondPage, const int32_t rect[4],
                    const int* sceneKind, const int* passFlag, uint32_t* viewFlags) {
  if (!Facts().appActive) return 0;
  viewLeft = rect[0], viewTop = rect[1];
  const int pass = passFlag ? *passFlag : 0, kind = sceneKind ? *sceneKind : 0;
  const int depthMode = pass == 0 ? 2 : 0;
  const uint32_t flags = viewFlags ? *viewFlags : 0;
  // The pages clipped to the rectangle for the draw; the callers' own clip rectangles stay as they were.
  Surface16 colour = firstPage ? firstPage->colour : Surface16{}, depth = secondPage ? secondPage->depth : Surface16{};
  colour.clipLeft = depth.clipLeft = rect[0], colour.clipTop = depth.clipTop = rect[1];
  colour.clipRight = depth.clipRight = rect[2], colour.clipBottom = depth.clipBottom = rect[3];
  const bool hardware = gRenderStart.hardwareActive != 0;
  bool leftWater = false, depthKnown = !hardware;
  const uint32_t grid = (flags & kViewGrid) && secondPage ? GetGridModeForLie() : kGridOff;
  if (hardware) {
    static std::vector<uint16_t> keptColour, keptDepth;
    KeptPixels colourKept(keptColour), depthKept(keptDepth);
    std::vector<uint16_t>& colourRows = colourKept.pixels;
    std::vector<uint16_t>& depthRows = depthKept.pixels;
    HardwarePage first{firstPage ? ReadBackRows(colour, rect, colourRows) : nullptr, false};
    // The depth values cost a read: the grid needs them always, the water only where the frame left some, the live
    // picture's waving cloth (tested against them) only where the frame drew the pin's pole.
    const bool cloth = pass == 0 && ListedAnimation(GameFlagAnimation(false));
    // What the interface tests against the live view (the targeting arc) needs them with every picture: without them
    // it would show through the scenery in front of it.
    const bool tested = pass == 0 && this == &MainView && LiveViewDepthTested && LiveViewDepthTested();
    HardwarePage second{secondPage ? ReadBackRows(depth, rect, depthRows) : nullptr, grid == kGridOff && !tested, cloth};
    gLastViewDraw = DrawHoleSceneHardware(*this, firstPage ? &first : nullptr, secondPage ? &second : nullptr, rect,
                                          kind, pass, flags, depthMode);
    if (firstPage) CopyBackRows(colour, rect, colourRows);
    if (secondPage && gLastViewDraw.depthRead) CopyBackRows(depth, rect, depthRows);
    leftWater = LeftWaterToReflect(gLastViewDraw);
    depthKnown = gLastViewDraw.depthRead != 0;
    if (viewFlags) *viewFlags = 0;
  } else {
    DrawSoftwareView(*this, colour, secondPage ? &depth : nullptr, pass, flags, kind);
  }
  // The water reflects what stands above it: in software always, through a 3D card when the frame left water and
  // no fog veils it.
  if (depthMode == 2 && firstPage && secondPage) {
    if (!hardware || (leftWater && depthKnown && GraphicsPref(kPrefFogDensity) == 0)) {
      DrawWaterReflection(colour, depth, 2);
    } else {
      std::fill(std::begin(Water().box), std::end(Water().box), 0);
      std::fill(std::begin(Water().previousBox), std::end(Water().previousBox), 0);
    }
  }
  Vector3 ball, target;
  if (grid != kGridOff && depthKnown && MainViewPlacement(&ball, &target)) {
    // The grid is tested against depth values of the live picture's form; a secondary picture's lack the top bit.
    if (pass != 0)
      for (int32_t y = depth.clipTop; y < depth.clipBottom; ++y)
        for (int32_t x = depth.clipLeft; x < depth.clipRight; ++x) depth.pixels[static_cast<size_t>(y) * depth.pitch + x] |= 0x8000;
    DrawGridOverlay(*this, {colour, depth}, grid, target, nullptr, false);
  }
  const int secondHardware = gRenderStart.secondHardwareFlag;
  if (secondPage || secondHardware) {
    // The game's overlay goes onto the display's own page: a view drawn elsewhere has it drawn on the default page.
    DisplayManager& display = DisplayMgr();
    const int32_t current = display.roles[kRoleDrawn];
    if (!firstPage || firstPage->displayPage != current) display.roles[kRoleDrawn] = display.defaultPage;
    if (TGame* game = CurrentGame()) game->DrawViewOverlay(this, secondHardware);
    display.roles[kRoleDrawn] = current;
    if (firstPage) AddDirtyRect(MARect{rect[0], rect[1], rect[2], rect[3]});
  }
  return 0;
}

void CopyViewThroughOverlay(const GolfViewImages& images, const Image16& display) {
  const int32_t w = std::min(images.width, display.width), h = std::min(images.height, display.height);
  for (int32_t y = 0; y < h; ++y) {
    const uint16_t* from = images.view.data() + static_cast<size_t>(y) * images.width;
    const uint16_t* mask = images.overlay.data() + static_cast<size_t>(y) * images.width;
    uint16_t* to = display.pixels + static_cast<size_t>(y) * display.pitch;
    for (int32_t x = 0; x < w; ++x)
      if (mask[x] & 0x8000) to[x] = from[x];
  }
}

namespace {

bool gPresentHeld = false, gPagePending = false;

// The golfer at address between shots: left to the interface when it draws him over the picture itself, so that a
// step of his waggle is drawn over the picture kept without him, not the whole view again. Through a 3D card only
// where the picture is read back into the display buffer: the page shown takes the interface's pixels alone else.
uint32_t GolferAtAddressFlag(bool hardware) {
  if (hardware && !vortellive.readrect) return kViewGolferFirst;
  return Svc().round && Svc().round->LeaveGolferToInterface() ? 0u : kViewGolferFirst;
}

// The module's page shown with the display buffer laid over it: where the scene was read back the buffer holds the
// whole picture (the scene and what the interface and the animations drew over it since), else only the interface's
// pixels (overlay bit 15 clear) are taken from it.
void ShowModulePage(const Image16& display) {
  vortellive.window(2);
  if (VortelLock* lock = vortellive.lockwindow ? vortellive.lockwindow() : nullptr) {
    const bool whole = vortellive.readrect != nullptr;
    const int32_t w = std::min({gImages.width, display.width, lock->width});
    const int32_t h = std::min({gImages.height, display.height, lock->height});
    for (int32_t y = 0; y < h; ++y) {
      auto* to = reinterpret_cast<uint16_t*>(lock->pixels + static_cast<ptrdiff_t>(y) * lock->pitch);
      const uint16_t* mask = gImages.overlay.data() + static_cast<size_t>(y) * gImages.width;
      const uint16_t* from = display.pixels + static_cast<size_t>(y) * display.pitch;
      for (int32_t x = 0; x < w; ++x)
        if (whole || !(mask[x] & 0x8000)) to[x] = from[x];
    }
    vortellive.unlockwindow(lock);
  }
  if (vortellive.pageflip) vortellive.pageflip();
}

void RedrawPinCloth() {
  TFlagAnimation* flag = GameFlagAnimation(false);
  if (!flag || !ListedAnimation(flag) || (flag->held && !flag->drawWhileHeld) || flag->hidden) return;
  // The waving flag's picture stands on the pin while the ball lies on the green.
  if (flag->ballOnGreen && flag->ballOnGreen()) return;
  UpdateAnimationSurfaces();
  flag->RedrawFrame();
}

// Through the render module: the hole into its back buffer, read back as the view image; the golfer's grid drawn
// over it, hidden by nearer scenery through the depth buffer read back too, and written back; the interface's pixels
// (overlay bit 15 clear) laid over it from the display buffer; then the page is shown.
// A camera's view (no `target`) draws no grid, as on the software path.
bool DrawThroughModule(TGolfView& view, const Image16& display, const Vector3* target = nullptr,
                       uint32_t cameraFlags = kViewCameraSlots) {
  if (!vortelbound() || !vortellive.window || vortellive.window(2) != 1) return false;
  const int32_t w = gImages.width, h = gImages.height;
  const bool grid = target && GetGridModeForLie() != kGridOff;
  // The water (still water, or drawn in the key colour or found so by the water pass) and the grid go over the
  // picture read back, against its depth buffer.
  const Surface16 s{gImages.view.data(), w, 0, 0, w, h}, depth{gImages.depth.data(), w, 0, 0, w, h};
  const GolfViewPage page{s, depth};
  const bool depthPage = vortellive.writerect != nullptr;
  // Between shots the golfer at address and the balls of the golfers in play are drawn with the hole.
  Vector3 from;
  uint32_t viewFlags = 0;
  if (target && !ShotAnimationsFrom(&from)) viewFlags = kViewBalls | GolferAtAddressFlag(true);
  if (grid) viewFlags |= kViewGrid;
  // A camera's view shows the subjects it films (and the golfer's sides it asks for) with the hole.
  if (!target) viewFlags = cameraFlags;
  const int32_t rect[4] = {0, 0, w, h};
  const int sceneKind = 0, passFlag = 0;
  view.Draw(&page, depthPage ? &page : nullptr, rect, &sceneKind, &passFlag, &viewFlags);
  const HardwareFrameStats& stats = LastViewDrawStats();
  const WaterState& water = Water();
  const bool reflected = water.box[2] > water.box[0] && water.box[3] > water.box[1];
  // Without depth values there is no water to move.
  if (!depthPage) {
    std::fill(std::begin(Water().box), std::end(Water().box), 0);
    std::fill(std::begin(Water().previousBox), std::end(Water().previousBox), 0);
  }
  if (stats.depthRead && (grid || reflected)) {
    if (reflected) {
      gImages.background = gImages.view;
      MoveMainViewWater({s, depth, {gImages.background.data(), w, 0, 0, w, h}}, timeGetTime());
    }
    WriteScreenRect(0, 0, w, h, gImages.view.data(), 0);
  }
  // The drawn buffer keeps the whole picture, as in software, so the display manager's copies of changed areas
  // between pages show the scene, not what lay under it.
  if (vortellive.readrect) CopyViewThroughOverlay(gImages, display);
  // The pin's cloth the list drew went with the last picture: the live view gets it again at once (tested against
  // the depth values just read), not at its next frame.
  if (target) RedrawPinCloth();
  if (gPresentHeld) {
    gPagePending = true;
    return true;
  }
  ShowModulePage(display);
  return true;
}

}  // namespace

namespace {

// The display buffer when it is a 16-bit picture the scene can draw on (the view images sized to it); null
// otherwise.
ImageRecord* PrepareDisplay(Image16* display) {
  ImageRecord* drawn = DrawnImage();
  WindowDesc* window = drawn ? drawn->window : nullptr;
  if (!DisplayMgr().open || !window || window->depth != 16 || !window->pixels) return nullptr;
  PrepareCourseOnce();
  SizeGolfViewImages(window->width, window->height);
  *display = Image16{reinterpret_cast<uint16_t*>(window->pixels), window->width, window->height, window->rowbytes / 2};
  return drawn;
}

}  // namespace

void HoldGolfViewPresent(bool hold) {
  gPresentHeld = hold;
  if (hold || !gPagePending) return;
  gPagePending = false;
  Image16 display{nullptr, 0, 0, 0};
  if (!vortelbound() || !PrepareDisplay(&display)) return;
  ShowModulePage(display);
}

int32_t MainViewTurn = 0;
bool (*AfterShotScreenShown)() = nullptr;
bool (*LiveViewDepthTested)() = nullptr;

void PlaceMainGolfView(const GolfViewPlacement& placement) {
  gWaterRedrawPending = true;
  if (!placement.keepCamera) {
    MainViewTurn = 0;
    const bool random = placement.sideOffset == RandomOffsetMarker && placement.backOffset == RandomOffsetMarker;
    // A lone marker is no place: the camera stays centred behind the ball on that axis.
    const auto plain = [](float v) { return v == RandomOffsetMarker ? 0.0f : v; };
    if (random) MainView.SetOffsets(RandomOffsetMarker, RandomOffsetMarker);
    else MainView.SetOffsets(plain(placement.sideOffset), plain(placement.backOffset));
  }
  if (placement.redraw) DrawMainGolfView();
}

void PlaceMainViewBehind(TGolfView& view, const Vector3& ball, const Vector3& target) {
  if (gImages.width <= 0 || gImages.height <= 0) return;
  const int32_t rect[4] = {0, 0, gImages.width, gImages.height};
  view.SetViewport(rect, nullptr, 0, gRenderStart.hardwareActive != 0 ? 0 : 1);
  PlaceViewBehind(view, ball, target);
  if (MainViewTurn) view.SetHeading(view.heading + MainViewTurn);
  // The golfer's place behind the ball (the camera position); the viewport above put the screen centre back.
  view.UpdateTransformWithOffsets();
}

bool DrawMainGolfView() {
  Vector3 ball, target;
  if (!MainViewPlacement(&ball, &target)) return false;
  Image16 display{nullptr, 0, 0, 0};
  ImageRecord* drawn = PrepareDisplay(&display);
  if (!drawn) return false;

  // Once a shot's follow movie has taken over, the follow view is the main view until the shot's animations end.
  Vector3 from;
  const bool follow = CurrentMainView == &FollowView && ShotAnimationsFrom(&from);
  TGolfView& view = follow ? FollowView : MainView;
  CurrentMainView = &view;
  const bool hardware = gRenderStart.hardwareActive != 0;
  if (!follow) PlaceMainViewBehind(view, ball, target);
  if (hardware) return DrawThroughModule(view, display, &target);
  const int32_t w = gImages.width, h = gImages.height;
  const Surface16 s{gImages.view.data(), w, 0, 0, w, h}, depth{gImages.depth.data(), w, 0, 0, w, h};
  const GolfViewPage page{s, depth};
  // Between shots the golfer at address and the balls of the golfers in play are drawn with the hole; during a shot
  // its animations draw them. The water reflects what stands above it; the golfer's grid lies over the ground, its
  // putting lines computed once a lie.
  uint32_t viewFlags = (ShotAnimationsFrom(&from) ? 0u : kViewBalls | GolferAtAddressFlag(false)) | kViewGrid;
  const int32_t rect[4] = {0, 0, w, h};
  const int sceneKind = 0, passFlag = 0;
  view.Draw(&page, &page, rect, &sceneKind, &passFlag, &viewFlags);
  // The waves move on from the reflected picture every 33 ms.
  gImages.background = gImages.view;
  MoveMainViewWater({s, depth, {gImages.background.data(), w, 0, 0, w, h}}, timeGetTime());
  CopyViewThroughOverlay(gImages, display);
  AddDirtyRect(MARect{drawn->left, drawn->top, drawn->right, drawn->bottom});
  return true;
}

namespace {

// Copies the rectangle of `from` onto the display and the animations' clean copy where the overlay gives the pixel
// to the scene; with `waterOnly`, only the pixels the water owns (what stands over the picture on the display, the
// golfer at address, the arc, the cloth, stays).
bool SceneAt(size_t at, bool waterOnly) {
  return (gImages.overlay[at] & 0x8000) && (!waterOnly || IsWaterMarked(gImages.depth[at]));
}

void CopyRectThroughOverlay(const uint16_t* from, const int32_t r[4], const Image16& display, bool waterOnly = false) {
  const Image16 clean = AnimSurfaces().background;
  for (int32_t y = std::max(r[1], 0); y < std::min({r[3], gImages.height, display.height}); ++y) {
    const size_t row = static_cast<size_t>(y) * gImages.width;
    for (int32_t x = std::max(r[0], 0); x < std::min({r[2], gImages.width, display.width}); ++x) {
      if (!SceneAt(row + x, waterOnly)) continue;
      display.pixels[static_cast<size_t>(y) * display.pitch + x] = from[row + x];
      if (clean.pixels && y < clean.height && x < clean.width) clean.pixels[static_cast<size_t>(y) * clean.pitch + x] = from[row + x];
    }
  }
}

}  // namespace

namespace {
WaterGate MainViewWaterGate() {
  WaterGate gate;
  gate.paused = AnimationsPaused();
  gate.golfStatus = GetGolfStatus();
  gate.afterShotShown = AfterShotScreenShown && AfterShotScreenShown();
  return gate;
}

bool MainViewWaterReady() {
  const size_t n = static_cast<size_t>(gImages.width) * gImages.height;
  return n && gImages.view.size() == n && gImages.depth.size() == n && gImages.background.size() == n &&
         gImages.overlay.size() == n;
}
}  // namespace

bool MainViewWaterDue(uint32_t now) { return MainViewWaterReady() && IsWaterAnimationDue(now, MainViewWaterGate()); }

bool MainViewWaterPixel(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= gImages.width || y >= gImages.height) return false;
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(gImages.width) + static_cast<size_t>(x);
  return at < gImages.overlay.size() && at < gImages.depth.size() && SceneAt(at, true);
}

MARect StepMainViewWater(uint32_t now) {
  if (!MainViewWaterReady()) return MARect{0, 0, 0, 0};
  const int32_t w = gImages.width, h = gImages.height;
  const Surface16 s{gImages.view.data(), w, 0, 0, w, h}, depth{gImages.depth.data(), w, 0, 0, w, h};
  if (!StepWaterAnimation(now, {s, depth, {gImages.background.data(), w, 0, 0, w, h}}, MainViewWaterGate()))
    return MARect{0, 0, 0, 0};
  ImageRecord* drawn = DrawnImage();
  WindowDesc* window = drawn ? drawn->window : nullptr;
  if (!window || window->depth != 16 || !window->pixels || window->width != w || window->height != h) return MARect{0, 0, 0, 0};
  const Image16 display{reinterpret_cast<uint16_t*>(window->pixels), w, h, window->rowbytes / 2};
  // The waves stay inside the water box; a ripple may ring out past it.
  const WaterState& water = Water();
  int32_t r[4] = {std::max(0, water.box[0]), std::max(0, water.box[1]), std::min(w, water.box[2]), std::min(h, water.box[3])};
  if (water.rippleSize > 0) {
    const int32_t reach = water.rippleY * 256 / 512 + 8;
    r[0] = 0, r[2] = w;
    r[1] = std::max(0, std::min(r[1], water.rippleY - reach));
    r[3] = std::min(h, std::max(r[3], water.rippleY + reach));
  }
  if (r[2] <= r[0] || r[3] <= r[1]) return MARect{0, 0, 0, 0};
  CopyRectThroughOverlay(gImages.view.data(), r, display, true);
  const MARect changed{r[0], r[1], r[2], r[3]};
  AddDirtyRect(changed);
  return changed;
}

std::vector<TMovieAnimation*>& InsetFigures() {
  static std::vector<TMovieAnimation*> figures;
  return figures;
}

TMovieAnimation*& InsetGolfer() {
  static TMovieAnimation* golfer = nullptr;
  return golfer;
}

namespace {
// The ball's mark (with `markBall`) and the frame round an inset's rectangle `r` of a picture `w` pixels wide.
void FinishInset(TGolfView& view, uint16_t* px, int32_t w, const int32_t r[4], const Vector3& ball, bool markBall);
}  // namespace

bool DrawInsetView(TGolfView& view, const Surface16& target, const Surface16& depth, const Vector3& ball,
                   uint32_t viewFlags) {
  const int32_t w = target.pitch;
  const int32_t r[4] = {std::max(view.viewLeft, target.clipLeft), std::max(view.viewTop, target.clipTop),
                        std::min(view.viewLeft + view.viewWidth, target.clipRight),
                        std::min(view.viewTop + view.viewHeight, target.clipBottom)};
  if (r[2] <= r[0] || r[3] <= r[1]) return false;
  uint16_t* const px = target.pixels;
  // A secondary picture of the view's own drawing: no water pass; the figures below are laid on it.
  GolfViewPage page;
  page.colour = target;
  page.depth = depth;
  const int sceneKind = 0, passFlag = 1;
  uint32_t flags = viewFlags & kViewCameraSlots;
  view.Draw(&page, &page, r, &sceneKind, &passFlag, &flags);
  const AnimationSurfaces figures{Image16{px, w, target.clipBottom, w}, Image16{nullptr, 0, 0, 0}, depth.pixels};
  const MARect clip{r[0], r[1], r[2], r[3]};
  if ((viewFlags & (kViewGolferSecond | kViewGolferFirst)) && InsetGolfer()) InsetGolfer()->DrawInView(&view, figures, clip);
  for (TMovieAnimation* a : InsetFigures()) a->DrawInView(&view, figures, clip);
  FinishInset(view, px, w, r, ball, (viewFlags & kViewBalls) != 0);
  return true;
}

namespace {

void FinishInset(TGolfView& view, uint16_t* px, int32_t w, const int32_t r[4], const Vector3& ball, bool markBall) {
  // The ball: a small white mark with a dark rim where nothing nearer hides it.
  ScreenPointF b;
  view.ProjectToScreenFloat(ball, &b);
  if (!markBall) b.Z = 0.0f;
  const int32_t bx = static_cast<int32_t>(b.x), by = static_cast<int32_t>(b.y);
  for (int32_t dy = -2; dy <= 2 && b.Z > 0.0f; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx) {
      const int32_t x = bx + dx, y = by + dy;
      if (x < r[0] || x >= r[2] || y < r[1] || y >= r[3] || dx * dx + dy * dy > 5) continue;
      px[static_cast<size_t>(y) * w + x] = dx * dx + dy * dy > 2 ? 0x2104 : 0xFFFF;
    }
  // A one-pixel frame round the inset.
  for (int32_t x = r[0]; x < r[2]; ++x) px[static_cast<size_t>(r[1]) * w + x] = px[static_cast<size_t>(r[3] - 1) * w + x] = 0xFFFF;
  for (int32_t y = r[1]; y < r[3]; ++y) px[static_cast<size_t>(y) * w + r[0]] = px[static_cast<size_t>(y) * w + r[2] - 1] = 0xFFFF;
}

}  // namespace

bool DrawModuleInset(TGolfView& view, const Surface16& picture, const int32_t r[4], const Vector3& ball,
                     uint32_t viewFlags) {
  if (!vortelbound() || !vortellive.window || !vortellive.readrect) return false;
  HardwareReadBack to;
  to.left = r[0], to.top = r[1], to.width = r[2] - r[0], to.height = r[3] - r[1];
  to.viewFlags = viewFlags & kViewCameraSlots;
  static std::vector<uint16_t> kept;
  KeptPixels partKept(kept);
  std::vector<uint16_t>& part = partKept.pixels;
  part.resize(static_cast<size_t>(to.width) * to.height);
  to.pixels = part.data();
  // What the camera's frame leaves undrawn (sky the skyline does not reach looking down) is sky, not the last frame.
  for (int32_t y = 0; y < to.height; ++y) {
    const int shade = y * 60 / std::max(1, to.height);
    const uint16_t sky = static_cast<uint16_t>(((90 + shade) >> 3) << 11 | ((150 + shade / 2) >> 2) << 5 | (235 >> 3));
    std::fill_n(&part[static_cast<size_t>(y) * to.width], to.width, sky);
  }
  vortellive.window(2);
  WriteScreenRect(to.left, to.top, to.width, to.height, part.data(), 0);
  // The golfer's own figures stay out of the camera's frame; the inset's are placed in its view instead.
  SetAnimationSpritesHeld(true);
  if ((viewFlags & (kViewGolferSecond | kViewGolferFirst)) && InsetGolfer()) InsetGolfer()->QueueSceneSpriteInView(&view);
  for (TMovieAnimation* a : InsetFigures()) a->QueueSceneSpriteInView(&view);
  // A secondary picture of the view's own drawing, read back into the inset's rectangle; no depth page.
  GolfViewPage page;
  page.colour = picture;
  const int sceneKind = 0, passFlag = 1;
  uint32_t flags = to.viewFlags;
  view.Draw(&page, nullptr, r, &sceneKind, &passFlag, &flags);
  SetAnimationSpritesHeld(false);
  FinishInset(view, picture.pixels, picture.pitch, r, ball, (viewFlags & kViewBalls) != 0);
  return true;
}

namespace {

// Through the module the inset is a frame of its own in the camera's viewport, read back and laid on the display
// with the ball and the frame; the rectangle is then the interface's, so the golfer's view, presented after it,
// leaves it standing (the camera gives it back as it ends).
bool DrawHardwareInset(TGolfView& view, const Image16& display, const int32_t r[4], const Vector3& ball,
                       uint32_t viewFlags) {
  const int32_t w = gImages.width;
  const Surface16 inset{gInset.data(), w, 0, 0, w, static_cast<int32_t>(gInset.size() / static_cast<size_t>(w))};
  if (!DrawModuleInset(view, inset, r, ball, viewFlags)) return false;
  const Image16 clean = AnimSurfaces().background;
  for (int32_t y = r[1]; y < std::min(r[3], display.height); ++y)
    for (int32_t x = r[0]; x < std::min(r[2], display.width); ++x) {
      const uint16_t c = gInset[static_cast<size_t>(y) * w + x];
      display.pixels[static_cast<size_t>(y) * display.pitch + x] = c;
      if (clean.pixels && y < clean.height && x < clean.width) clean.pixels[static_cast<size_t>(y) * clean.pitch + x] = c;
    }
  MarkRect16(GolfViewOverlay(), MARect{r[0], r[1], r[2], r[3]}, false);
  return true;
}

}  // namespace

bool DrawCameraView(TGolfView& view, bool inset, const Vector3& ball, uint32_t viewFlags) {
  Image16 display{nullptr, 0, 0, 0};
  ImageRecord* drawn = PrepareDisplay(&display);
  if (!drawn) return false;
  const int32_t w = gImages.width, h = gImages.height;
  const bool hardware = gRenderStart.hardwareActive != 0;
  if (!inset) {
    // The full view draws the subjects it films and the golfer's sides its mount shows with the hole.
    const uint32_t withHole = viewFlags & (kViewCameraSlots | kViewGolferSecond | kViewGolferFirst);
    if (hardware) return DrawThroughModule(view, display, nullptr, withHole);
    const GolfViewPage page{{gImages.view.data(), w, 0, 0, w, h}, {gImages.depth.data(), w, 0, 0, w, h}};
    const int32_t all[4] = {0, 0, w, h};
    const int sceneKind = 0, passFlag = 0;
    uint32_t flags = withHole;
    view.Draw(&page, &page, all, &sceneKind, &passFlag, &flags);
    CopyRectThroughOverlay(gImages.view.data(), all, display);
    AddDirtyRect(MARect{drawn->left, drawn->top, drawn->right, drawn->bottom});
    return true;
  }
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (gInset.size() != n) gInset.assign(n, 0), gInsetDepth.assign(n, 0);
  if (hardware) {
    const int32_t r[4] = {std::max(view.viewLeft, 0), std::max(view.viewTop, 0),
                          std::min(view.viewLeft + view.viewWidth, w), std::min(view.viewTop + view.viewHeight, h)};
    if (r[2] <= r[0] || r[3] <= r[1] || !DrawHardwareInset(view, display, r, ball, viewFlags)) return false;
    AddDirtyRect(MARect{r[0] + drawn->left, r[1] + drawn->top, r[2] + drawn->left, r[3] + drawn->top});
    return true;
  }
  const Surface16 all{gInset.data(), w, 0, 0, w, h}, allDepth{gInsetDepth.data(), w, 0, 0, w, h};
  if (!DrawInsetView(view, all, allDepth, ball, viewFlags)) return false;
  const int32_t r[4] = {std::max(view.viewLeft, 0), std::max(view.viewTop, 0),
                        std::min(view.viewLeft + view.viewWidth, w), std::min(view.viewTop + view.viewHeight, h)};
  CopyRectThroughOverlay(gInset.data(), r, display);
  AddDirtyRect(MARect{r[0] + drawn->left, r[1] + drawn->top, r[2] + drawn->left, r[3] + drawn->top});
  return true;
}
