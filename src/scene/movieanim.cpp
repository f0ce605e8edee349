/*
 * Turns a movie's frame counter and world position into pictures on the software screen or sprites
 * queued for the scene. Place sets the view, clip, player and timing. Outside scene mode, Update
 * counts elapsed frames and draws through the frame player, and Erase must put the background back
 * before the next Update draws again. DrawInScene queues the same frame instead.
 * UpdateScreenPlacement feeds both paths, as it fills the screen point, depth value and
 * behind-the-eye flag they read. The calls that take another view borrow those fields for a moment
 * and then restore them.
 */
#include "scene/movieanim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "scene/scenesprite.h"

namespace {

// Right equals left, so the callers' `right <= left` test reads it as nothing drawn.
constexpr MARect kNoRect{-1, -1, -1, -1};

// A 16-bit window over pixels that are not a window of their own, with the row and column tables the drawing
// routines address them through.
struct ScreenWindow {
  // `window` points into `rows` and `cols`, so this object must stay alive for as long as the
  // window is in use.
  WindowDesc window{};
  std::vector<int32_t> rows, cols;
  WindowDesc* Over(const Image16& image) {
    // The pitch counts 16-bit pixels while the window and its tables work in bytes, hence the
    // doubling here and in the column table.
    const int32_t rowBytes = image.pitch * 2;
    initwindowfields(&window, image.width, image.height, 16, rowBytes, reinterpret_cast<uint8_t*>(image.pixels));
    rows.resize(static_cast<size_t>(std::max(image.height, 1)));
    cols.resize(static_cast<size_t>(std::max(image.width, 1)));
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = static_cast<int32_t>(y) * rowBytes;
    for (size_t x = 0; x < cols.size(); ++x) cols[x] = static_cast<int32_t>(x) * 2;
    window.rows = rows.data();
    window.cols = cols.data();
    return &window;
  }
};

}  // namespace

const uint16_t* ShapeEntryPalette16(const uint8_t* file, const uint8_t* entry, uint16_t buffer[256]) {
  // A palette attached to the entry wins over the file's shared one, and without a file there is
  // no shared one to look for.
  if (getshapeclut(entry) || !file) return getclut16ptr(entry, buffer);
  const uint8_t* pal = findshape(file, "!pal");
  if (pal && iscluttype(pal[0])) {
    // The shared palette is read as if it were attached to this entry.
    uint16_t count = static_cast<uint16_t>(std::min(256, shapewidth(pal)));
    // This type is copied value by value from byte 16 on; the count is the palette's width, held
    // to the 256 places of the buffer.
    if (pal[0] == 0x29) {
      for (int i = 0; i < count; ++i) buffer[i] = shaperead16(pal + 16 + 2 * i);
      return buffer;
    }
  }
  return getclut16ptr(entry, buffer);
}

MARect DrawShapeSprite16(const uint8_t* file, const uint8_t* entry, const AnimationSurfaces& s, const MARect& clip,
                         int32_t x, int32_t y, int32_t scale, uint16_t depthValue, bool shade) {
  if (!entry || !s.screen.pixels || scale <= 0) return kNoRect;
  const int depthBits = shapetypedepth(entry[0] & 0x7F);
  // An entry with the top bit of its type byte set is refused, because the loops below index its
  // rows directly as plain 8-bit or 16-bit pixels.
  if ((entry[0] & 0x80) || (depthBits != 8 && depthBits != 16)) return kNoRect;
  const int32_t iw = shapewidth(entry), ih = shapeheight(entry);
  if (iw <= 0 || ih <= 0) return kNoRect;
  // Adding 0x8000 rounds to the nearest pixel: a width of 33 at scale 0x8000 (one half) is 16.5
  // and becomes 17. The 64-bit product cannot overflow.
  const int64_t w = (static_cast<int64_t>(iw) * scale + 0x8000) >> 16, h = (static_cast<int64_t>(ih) * scale + 0x8000) >> 16;
  if (w <= 0 || h <= 0) return kNoRect;
  // The hot spot's offset is scaled too: with x 100, a centre of 10 and half scale, the left edge
  // is 95.
  const int64_t left = x - ((static_cast<int64_t>(shapecentrex(entry)) * scale) >> 16);
  const int64_t top = y - ((static_cast<int64_t>(shapecentrey(entry)) * scale) >> 16);
  // The clamp only makes the edges fit 32 bits. Sampling below still uses the unclamped `left` and
  // `top`, so a huge sprite keeps its proportions.
  MARect r{static_cast<int32_t>(std::clamp<int64_t>(left, -100000, 100000)),
           static_cast<int32_t>(std::clamp<int64_t>(top, -100000, 100000)),
           static_cast<int32_t>(std::clamp<int64_t>(left + w, -100000, 100000)),
           static_cast<int32_t>(std::clamp<int64_t>(top + h, -100000, 100000))};
  MARect bounds = clip;
  const MARect screen{0, 0, s.screen.width, s.screen.height};
  // The caller's clip is cut to the screen first, which keeps every row and column written below
  // inside the pixel buffer.
  IntersectRect(&bounds, &screen);
  IntersectRect(&r, &bounds);
  if (r.right <= r.left || r.bottom <= r.top) return kNoRect;
  uint16_t palette[256];
  const uint16_t* colours = depthBits == 8 ? ShapeEntryPalette16(file, entry, palette) : nullptr;
  const int32_t rowBytes = shaperowbytes(entry);
  const uint8_t* pixels = shapepixels(entry);
  const bool test = s.depth && depthValue != 0;
  for (int32_t py = r.top; py < r.bottom; ++py) {
    // Nearest-row sampling: with 10 source rows drawn over 5, the fourth screen row (offset 3)
    // reads source row 6.
    const int32_t sy = static_cast<int32_t>(std::min<int64_t>(ih - 1, (py - top) * ih / h));
    const uint8_t* row = pixels + static_cast<size_t>(sy) * rowBytes;
    uint16_t* out = s.screen.pixels + static_cast<size_t>(py) * s.screen.pitch;
    // The depth buffer is addressed with the screen's pitch, so both must share one layout.
    const uint16_t* z = test ? s.depth + static_cast<size_t>(py) * s.screen.pitch : nullptr;
    for (int32_t px = r.left; px < r.right; ++px) {
      // Smaller values are nearer: a scene pixel below the sprite's value hides it, and an equal
      // one lets it show.
      if (z && z[px] < depthValue) continue;
      const int32_t sx = static_cast<int32_t>(std::min<int64_t>(iw - 1, (px - left) * iw / w));
      const bool clear = depthBits == 8 ? row[sx] == 0xFF : shaperead16(row + 2 * sx) == 0;
      if (clear) continue;
      // The shift halves all three 5-6-5 fields at once, and the mask removes the bits that slid
      // into a neighbouring field: 0xFFFF becomes 0x7BEF. The sprite's own colour is not used.
      if (shade) out[px] = static_cast<uint16_t>((out[px] >> 1) & 0x7BEF);
      else out[px] = depthBits == 8 ? colours[row[sx]] : static_cast<uint16_t>(shaperead16(row + 2 * sx));
    }
  }
  // This is the clipped rectangle, not the pixels really written; it comes back even if each pixel
  // was clear or hidden.
  return r;
}

uint16_t MovieDepthValue(float depth, bool fullView) {
  // At 350 the full-view sum would be 0x8000 + 0x8000 and wrap to 0 in 16 bits, so the range is
  // capped here.
  if (depth >= 350.0f) return 0xFFFE;
  // Written as a negation so that a depth that is not a number lands here as well.
  if (!(depth > 0.0f)) return 0x8000;
  // Depth 70 gives 4587520 / 700 = 6553, then 6552 with bit 0 cleared; the full view adds 0x8000
  // and returns 39320.
  const int64_t v = (static_cast<int64_t>(std::lround(static_cast<double>(depth) * 65536.0)) / 700) & ~int64_t{1};
  return static_cast<uint16_t>(v + (fullView ? 0x8000 : 0));
}

int32_t FrameTimeForRate(int32_t rate) {
  // No usable rate gives the longest frame time, about 32.8 seconds, and avoids dividing by zero.
  if (rate <= 0) return 0x7FFFFFFF;
  // A rate of 15 frames a second (0xF0000) gives 66.67 ms, or 4369067 in 16.16. Update and
  // IsFrameDue use only its whole milliseconds, 66.
  const double ms = 1000.0 / (static_cast<double>(rate) / 65536.0);
  const int64_t t = std::llround(ms * 65536.0);
  return static_cast<int32_t>(std::clamp<int64_t>(t, 0x10000, 0x7FFFFFFF));
}

int32_t WorldUnitScale(const TGolfView& view, const Vector3& at, float factor) {
  ScreenPointF a, b;
  // The size comes from projecting the point and another one unit higher, and measuring the screen
  // distance between them.
  view.ProjectToScreenFloat(at, &a);
  view.ProjectToScreenFloat(Vector3{at.x, at.y, at.z + 1.0f}, &b);
  const float perUnit = std::fabs(b.y - a.y);
  // 64 pixels to the unit gives 2.0, or 0x20000. The cap of 16 applies before `factor`, and the
  // floor of 1 keeps the scale positive, as DrawShapeSprite16 refuses zero.
  return std::max(1, static_cast<int32_t>(std::min(perUnit / 32.0f, 16.0f) * factor * 65536.0f));
}

TMovieAnimation::TMovieAnimation() {
  clip = MARect{0, 0, Facts().screenWidth, Facts().screenHeight};
}

// An override in a derived class cannot be reached from here, because that part of the object is
// already gone; a derived class must free its own frames.
TMovieAnimation::~TMovieAnimation() { TMovieAnimation::ReleaseFrames(); }

void TMovieAnimation::ReleaseFrames() {
  // The player lets go before its source is detached and deleted. An owned pointer is then
  // cleared, so a second call deletes nothing; a borrowed one is kept.
  AnimRelease(&player);
  frames.SetMovie(nullptr);
  if (frameSource && ownsSource) delete frameSource;
  if (ownsSource) frameSource = nullptr;
}

void TMovieAnimation::ChangeView(TGolfView* oldView, TGolfView* newView) {
  TGolfAnimation::ChangeView(oldView, newView);
  // The placement reads `view`, so it is worked out after the base class has dealt with the
  // change.
  UpdateScreenPlacement();
}

int TMovieAnimation::Place(TShapeMovie* source, uint32_t user, TGolfView* v, float x, float y, float height) {
  view = v;
  world = Vector3{x, y, height};
  behindEye = 0;
  const int32_t sw = Facts().screenWidth, sh = Facts().screenHeight;
  if (!v || v->viewWidth == sw) {
    clip = MARect{0, 0, sw, sh};
  } else {
    // A view narrower than the screen gets a clip of 40 percent of the screen each way: 256 by 192
    // on a 640 by 480 screen.
    clip = MARect{v->viewLeft, v->viewTop, v->viewLeft + sw * 40 / 100, v->viewTop + sh * 40 / 100};
  }
  // Zero means the clock has not started; the first Update that is not held sets it.
  lastFrameTime = 0;
  drawn = 0;
  if (!source || source->frameCount <= 0) return TShapeMovie::kNoFile;
  // The frame player starts on the first frame; a frame that cannot be had stops the placing.
  AnimRelease(&player);
  frames.SetMovie(source);
  AnimSettings settings;
  settings.target = DrawnImage() ? DrawnImage()->window : nullptr;
  settings.scale = scale;
  // On failure the new movie is detached and its status returned, but the view, world point and
  // clip have already changed.
  if (const int status = AnimInit(&player, &frames, 0, settings); status != 0) {
    frames.SetMovie(nullptr);
    return status;
  }
  frameTime = FrameTimeForRate(static_cast<int32_t>(source->frameTiming));
  frameCount = source->frameCount;
  // The counter runs from 1 to `frameCount`, while the player's frame index starts at 0.
  frameCounter = 1;
  frameSource = source;
  userWord = user;
  UpdateScreenPlacement();
  return 0;
}

int TMovieAnimation::IsFrameDue(uint32_t now) {
  // A linked animation must finish before this one falls due.
  if (linked && !linked->IsFinished()) return 0;
  if (held || frameCounter >= frameCount) return 0;
  // The signed difference stays right when the millisecond clock wraps past 32 bits.
  const uint32_t elapsed = static_cast<uint32_t>(std::abs(static_cast<int32_t>(now - lastFrameTime)));
  return elapsed >= static_cast<uint32_t>(frameTime >> 16) ? 1 : 0;
}

int TMovieAnimation::Update(int* finished, uint32_t now) {
  screenRect = kNoRect;
  // A skip jumps to the last frame. `finished` is judged before the counter moves, so the update
  // that first reaches the last frame by time still reports 0 and the next one reports 1.
  if (AnimationList().skipRequest) frameCounter = frameCount;
  *finished = frameCounter >= frameCount;
  // A picture still on the screen blocks any further timing or drawing until Erase clears `drawn`.
  if (!sceneMode && drawn && !done) return 0;
  if ((held && !drawWhileHeld) || hidden) return 0;
  bool advanced = false;
  uint32_t remainder = 0;
  if (!held && frameCounter <= frameCount) {
    uint32_t elapsed;
    // The first pass only starts the clock, so the first frame gets its full time.
    if (lastFrameTime == 0) {
      elapsed = 0;
      lastFrameTime = now;
    } else {
      elapsed = static_cast<uint32_t>(std::abs(static_cast<int32_t>(now - lastFrameTime)));
    }
    if (frameCounter < frameCount) {
      // With 66 ms frames and 150 ms gone, the counter moves 2 frames and 18 ms are left over. The
      // minimum of 1 guards the division when the frame time is still 0.
      const uint32_t ms = std::max<uint32_t>(1, static_cast<uint32_t>(frameTime >> 16));
      const uint32_t n = elapsed / ms;
      remainder = elapsed - n * ms;
      if (n > 0) {
        // The sum is made in 64 bits and stops at the last frame, so a long pause cannot overrun
        // the movie.
        frameCounter = static_cast<int32_t>(std::min<int64_t>(frameCount, int64_t{frameCounter} + n));
        advanced = true;
      }
    } else {
      *finished = 1;
    }
  }
  if (tracking) UpdateScreenPlacement();
  if (!done && !sceneMode && !behindEye && frameSource && !drawnByScene) {
    int error = 0;
    const MARect r = DrawCurrentFrame(&error);
    if (error) return error;
    screenRect = r;
    drawn = r.right > r.left;
  } else {
    drawn = 0;
  }
  // Backdating by the remainder stops the movie from drifting slow. When no frame passed, the old
  // time stays and the wait goes on adding up.
  if (advanced && !held) lastFrameTime = now - remainder;
  if (drawn) AddDirtyRect(screenRect);
  return 0;
}

void TMovieAnimation::RedrawFrame() {
  if (done || sceneMode || behindEye || !frameSource) return;
  int error = 0;
  const MARect r = DrawCurrentFrame(&error);
  // A failed or empty redraw leaves the earlier rectangle and `drawn` alone, so Erase can still
  // remove what was there.
  if (error || r.right <= r.left) return;
  screenRect = r;
  drawn = 1;
  AddDirtyRect(r);
}

MARect TMovieAnimation::DrawCurrentFrame(int* error) {
  *error = 0;
  // A derived animation may have turned to another movie since it was placed: the player follows it.
  const bool otherMovie = frames.Movie() != frameSource;
  if (otherMovie) {
    frames.SetMovie(frameSource);
    player.source = &frames;
  }
  *error = AnimSetFrame(&player, frameCounter - 1, otherMovie);
  if (*error) return kNoRect;
  const AnimationSurfaces& s = AnimSurfaces();
  if (!s.screen.pixels) return kNoRect;
  // The player draws into the screen's own window; surfaces of their own get a window laid over them.
  ImageRecord* drawn = DrawnImage();
  WindowDesc* window = drawn && drawn->window && static_cast<const void*>(drawn->window->pixels) ==
                                                    static_cast<const void*>(s.screen.pixels)
                           ? drawn->window
                           : nullptr;
  ScreenWindow own;
  if (!window) window = own.Over(s.screen);
  AnimObjectRetarget(&player, window);
  AnimSetScale(&player, scale);
  AnimSetMode(&player, 0);
  AnimSetPosition(&player, screenPosition.x, screenPosition.y);
  AnimSetDepth(&player, s.depth, s.screen.pitch, s.depth ? depthValue : 0);
  const GfxRect within{clip.left, clip.top, clip.right, clip.bottom};
  GfxRect covered{};
  *error = AnimDraw(&player, &covered, &within);
  // `own` ends with this call, so the player must not keep pointing at it; this comes before the
  // error check so that it happens either way.
  AnimObjectRetarget(&player, drawn ? drawn->window : nullptr);
  if (*error || covered.right <= covered.left) return kNoRect;
  return MARect{covered.left, covered.top, covered.right, covered.bottom};
}

int TMovieAnimation::Erase() {
  if (hidden || sceneMode || done) return 0;
  if (!drawn || !view) return 0;
  // The rectangle and depth value are those of the last drawing, so Erase has to come before the
  // placement is changed.
  RestoreAnimationRect(screenRect, depthValue);
  drawn = 0;
  return 0;
}

void TMovieAnimation::Reset() {
  if (looping) return;
  // Erased first, since Update would otherwise return at once on seeing the picture still drawn.
  if (drawn) Erase();
  frameCounter = 1;
  // The movie stays held on frame 1: the Update below does not start the clock, and shows the
  // frame only if `drawWhileHeld` is set.
  held = 1;
  lastFrameTime = 0;
  int finished = 0;
  Update(&finished, 0);
}

void TMovieAnimation::Refresh(int value) {
  if (tracking || value == kRefreshPlaceAgain) UpdateScreenPlacement();
}

int TMovieAnimation::DrawInScene() {
  if (hidden || done || drawnByScene || !frameSource || !view || (held && !drawWhileHeld)) return 0;
  // Placed afresh on each call, so the behind-the-eye test and the queued sprite use the current
  // view.
  UpdateScreenPlacement();
  if (behindEye) return 0;
  QueueFrameSprite(frameSource);
  return 0;
}

bool TMovieAnimation::QueueFrameSprite(TShapeMovie* frames) {
  // FrameRef takes the counter as it is, from 1. The parameter hides the member `frames`, so the
  // lookup uses the movie passed in.
  const uint8_t* entry = frames ? frames->FrameRef(frameCounter) : nullptr;
  if (!entry) return false;
  SceneSprite sprite;
  sprite.file = frames->File(), sprite.entry = entry;
  sprite.x = static_cast<float>(screenPosition.x), sprite.y = static_cast<float>(screenPosition.y);
  sprite.depth = sceneDepth;
  // From 16.16 to a plain factor: 0x18000 becomes 1.5.
  sprite.scale = static_cast<float>(scale) / 65536.0f;
  sprite.movieFrame = true;
  sprite.option = GetSceneSpriteOption();
  QueueSceneSprite(sprite);
  return true;
}

namespace {

// A movie placed in another view for one picture; its own placement comes back when this ends.
class PlacedInView {
 public:
  PlacedInView(TMovieAnimation& a, TGolfView* other)
      : a_(a), view_(a.view), scale_(a.scale), depthValue_(a.depthValue), x_(a.screenX), y_(a.screenY),
        depth_(a.depth), sceneDepth_(a.sceneDepth), position_(a.screenPosition), behind_(a.behindEye),
        source_(a.frameSource), counter_(a.frameCounter) {
    a.view = other;
    // The old values were saved in the initialiser list, before this call overwrites them.
    a.UpdateScreenPlacement();
    // Placing it in the other view may turn a movie to that view; its own picture keeps its own facing.
    a.frameSource = source_, a.frameCounter = counter_;
  }
  // The frame source and counter are missing here because the constructor has already put them
  // back.
  ~PlacedInView() {
    a_.view = view_, a_.scale = scale_, a_.depthValue = depthValue_;
    a_.screenX = x_, a_.screenY = y_, a_.depth = depth_, a_.sceneDepth = sceneDepth_;
    a_.screenPosition = position_, a_.behindEye = behind_;
  }
  // A copy would restore the animation a second time when it ended, possibly over newer values.
  PlacedInView(const PlacedInView&) = delete;
  PlacedInView& operator=(const PlacedInView&) = delete;

 private:
  TMovieAnimation& a_;
  TGolfView* const view_;
  const int32_t scale_;
  const uint16_t depthValue_;
  const float x_, y_, depth_, sceneDepth_;
  const ScreenPixel position_;
  const int behind_;
  TShapeMovie* const source_;
  const int32_t counter_;
};

}  // namespace

MARect TMovieAnimation::DrawInView(TGolfView* other, const AnimationSurfaces& s, const MARect& within) {
  if (!other || !frameSource || frameSource->frameCount <= 0 || hidden) return MARect{0, 0, 0, 0};
  const PlacedInView placed(*this, other);
  // Asked only after `placed` has switched the view, since an override may choose its frames by
  // `view`. The frame player is not used, so its state is left alone.
  TShapeMovie* const frames = FramesSeenFromView();
  MARect r{0, 0, 0, 0};
  if (!behindEye && frames)
    if (const uint8_t* entry = frames->FrameRef(frameCounter))
      r = DrawShapeSprite16(frames->File(), entry, s, within, screenPosition.x, screenPosition.y, scale, depthValue);
  return r;
}

bool TMovieAnimation::QueueSceneSpriteInView(TGolfView* other) {
  if (!other || !frameSource || frameSource->frameCount <= 0 || hidden) return false;
  const PlacedInView placed(*this, other);
  // The sprite is filled and queued before `placed` ends, so it carries the other view's
  // placement.
  return !behindEye && sceneDepth > 0.0f && QueueFrameSprite(FramesSeenFromView());
}

bool TMovieAnimation::FrameInView(TGolfView* other, SceneSprite* out) {
  if (!other || !frameSource || frameSource->frameCount <= 0 || hidden) return false;
  const PlacedInView placed(*this, other);
  TShapeMovie* const source = FramesSeenFromView();
  const uint8_t* entry = source && !behindEye ? source->FrameRef(frameCounter) : nullptr;
  // On false, `out` is left untouched.
  if (!entry) return false;
  *out = SceneSprite{};
  out->file = source->File(), out->entry = entry;
  out->x = static_cast<float>(screenPosition.x), out->y = static_cast<float>(screenPosition.y);
  out->depth = sceneDepth;
  out->scale = static_cast<float>(scale) / 65536.0f;
  out->movieFrame = true;
  return true;
}

void TMovieAnimation::UpdateScreenPlacement() {
  if (!view) {
    // Without a view only this flag changes; the screen point and depths keep their old values.
    behindEye = 1;
    return;
  }
  ScreenPointF f;
  view->ProjectToScreenFloat(world, &f);
  // Both depths start out equal, and `depthValue` is derived from `depth` alone.
  depth = sceneDepth = f.Z;
  const bool full = view->viewWidth == Facts().screenWidth;
  if (depth <= 0.0f) {
    behindEye = 1;
    // A point at or behind the eye has no usable projection, so it is parked far off the screen.
    screenX = screenY = 10000.0f;
  } else {
    behindEye = 0;
    screenX = f.x;
    screenY = f.y;
  }
  depthValue = MovieDepthValue(depth, full);
  screenPosition = {static_cast<int32_t>(std::lround(screenX)), static_cast<int32_t>(std::lround(screenY))};
}

void TMovieAnimation::PlaceByPointAbove(float lift) {
  const Vector3 standing = world;
  world.z += lift;
  // The qualified call bypasses overrides, so an override of UpdateScreenPlacement can use this
  // method without calling itself.
  TMovieAnimation::UpdateScreenPlacement();
  // The saved copy is put back rather than subtracting `lift`, which could leave a rounding error
  // in the height.
  world = standing;
}
