/*
 * Runs one list of 16 animation entries over the drawn hole and decides when a frame is due. A
 * software pass erases the animations, runs the ambient step, updates the animations, then reports
 * the painted areas to the interface; a scene-mode pass updates them and presents the scene.
 * AnimSurfaces supplies the pixels and must be filled before anything can be restored. Painting is
 * noted in a shared area list and a per-pixel mask, which count only during a pass. The free
 * functions at the end act on the global list or walk its entries.
 */
#include "scene/animlist.h"

#include <algorithm>
#include <vector>

#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/gfx/windowdesc.h"
#include "mmsystem.h"

namespace {

// Entries hold plain pointers: taking an animation off clears its entry and never deletes the
// object.
TAnimationList gList;
AnimationSurfaces gSurfaces;
bool gPaused = false;
// The areas the running software pass painted (collected only while a pass runs).
bool gCollecting = false;
std::vector<MARect> gRepainted;
// The pixels of the screen the pass put back (a byte each, rows of the screen's width), read while it tells.
std::vector<uint8_t> gPutBack;
// Zero until a software pass sizes the mask; MarkPutBack then returns before dividing by it.
int32_t gPutBackWidth = 0;
bool gTelling = false;

// Right and bottom are exclusive, so a rectangle of -1 on all sides, an animation's initial
// screenRect, is empty too.
bool RectIsEmpty(const MARect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

AnimationSurfaces& AnimSurfaces() { return gSurfaces; }

// Clips to the smaller extent of the two surfaces, because the same coordinates are read from one
// and written to the other.
void RestoreAnimationRect(const MARect& rect, uint16_t minimum) {
  const AnimationSurfaces& s = gSurfaces;
  if (!s.screen.pixels || !s.background.pixels || RectIsEmpty(rect)) return;
  MARect r = rect;
  const MARect bounds{0, 0, std::min(s.screen.width, s.background.width), std::min(s.screen.height, s.background.height)};
  IntersectRect(&r, &bounds);
  if (RectIsEmpty(r)) return;
  // A minimum of 0 would pass every unsigned depth value, so it takes the plain row copy.
  if (s.depth && minimum > 0) {
    BlitRectZTest16(s.screen, s.background, s.depth, r, minimum);
  } else {
    CopyRows16(s.screen, r.left, r.top, s.background, r);
  }
  AddDirtyRect(r);
  if (gCollecting) NoteRepaintedArea(r);
}

namespace {

// Grows the first stored area that overlaps: 0,0-10,10 and 5,5-20,20 become 0,0-20,20. Areas that
// only share an edge stay separate.
void AddRepaintedArea(const MARect& area) {
  // One area for each place: an animation erased and drawn again where it stood is told of once.
  for (MARect& r : gRepainted) {
    // IntersectRect writes its result into its first argument, so it works on a copy and the
    // stored area stays intact.
    MARect overlap = r;
    IntersectRect(&overlap, &area);
    if (!RectIsEmpty(overlap)) {
      UnionRect(&r, &area);
      return;
    }
  }
  gRepainted.push_back(area);
}

// Sets the mask byte of each on-screen pixel that putBack accepts. Bytes are only ever set here,
// so a pixel marked once stays marked until the next software pass clears the mask.
template <typename PutBack>
void MarkPutBack(const MARect& area, PutBack putBack) {
  if (gPutBackWidth <= 0) return;
  const int32_t height = static_cast<int32_t>(gPutBack.size()) / gPutBackWidth;
  for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, height); ++y)
    for (int32_t x = std::max(area.left, 0); x < std::min(area.right, gPutBackWidth); ++x)
      if (putBack(x, y)) gPutBack[static_cast<size_t>(y) * static_cast<size_t>(gPutBackWidth) + static_cast<size_t>(x)] = 1;
}

}  // namespace

void NoteRepaintedArea(const MARect& area) {
  if (!gCollecting || RectIsEmpty(area)) return;
  AddRepaintedArea(area);
  MarkPutBack(area, [](int32_t, int32_t) { return true; });
}

// The whole area is reported, but only accepted pixels enter the mask. putBack is called at once,
// with screen coordinates, and is not kept.
void NoteRepaintedPixels(const MARect& area, bool (*putBack)(int32_t x, int32_t y)) {
  if (!gCollecting || RectIsEmpty(area)) return;
  AddRepaintedArea(area);
  MarkPutBack(area, putBack);
}

bool RepaintedPixel(int32_t x, int32_t y) {
  if (!gTelling || gPutBackWidth <= 0 || x < 0 || y < 0 || x >= gPutBackWidth) return true;
  // At width 640, pixel (10, 2) is byte 1290. The column is checked beforehand because one past
  // the edge would land in the next row; a row too low falls past the end of the mask and answers
  // true.
  const size_t at = static_cast<size_t>(y) * static_cast<size_t>(gPutBackWidth) + static_cast<size_t>(x);
  return at >= gPutBack.size() || gPutBack[at] != 0;
}

// ---- the base ---------------------------------------------------------------------------------------------------

void TGolfAnimation::SetView(TGolfView* v) {
  // Any other view, or null, leaves tracking as it was; ChangeView sets it for those.
  view = v;
  if (v && (v == CurrentMainView || v == CurrentPipView)) tracking = 0;
}

// An animation standing in a view other than oldView ignores the change. One without a view, or a
// null oldView, always takes the new one.
void TGolfAnimation::ChangeView(TGolfView* oldView, TGolfView* newView) {
  if (view != oldView && view && oldView) return;
  tracking = newView != CurrentMainView && newView != CurrentPipView;
  SetView(newView);
}

// Restores the whole rectangle whatever its depth, so screenRect must still describe the last
// drawn picture. Clearing drawn makes a second call do nothing.
int TGolfAnimation::Erase() {
  if (!drawn || !view) return 0;
  RestoreAnimationRect(screenRect, 0);
  drawn = 0;
  return 0;
}

// ---- the list ---------------------------------------------------------------------------------------------------

int TAnimationList::Add(int place, TGolfAnimation* a, int removeWhenFinished, int eraseWhenFinished, int heldFlag) {
  if (!a) return 0;
  // Listing an animation twice would update it twice a pass; a repeat returns 0, as success does,
  // and keeps the old entry and flags.
  for (const Entry& e : entries)
    if (e.animation == a) return 0;
  a->SetSceneMode(sceneMode);
  Entry* slot = nullptr;
  // Places 0, 1, 3 and 4 map to entries 0, 1, 14 and 15 and replace whatever stands there without
  // calling its OnRemove. Other values take the first free entry from 2 to 13, or return
  // kListFull.
  switch (place) {
    case 0: slot = &entries[0]; break;
    case 1: slot = &entries[1]; break;
    case 3: slot = &entries[14]; break;
    case 4: slot = &entries[15]; break;
    default:
      for (int i = 2; i <= 13 && !slot; ++i)
        if (!entries[i].animation) slot = &entries[i];
      if (!slot) return kListFull;
  }
  *slot = Entry{a, removeWhenFinished, eraseWhenFinished};
  a->held = heldFlag;
  return 0;
}

void TAnimationList::Remove(TGolfAnimation* a, bool notify) {
  for (Entry& e : entries)
    if (e.animation && e.animation == a) {
      if (notify) a->OnRemove();
      e = Entry{};
    }
}

// Drops an entry when its animation is finished, its done flag is set or the entry carries
// removeWhenFinished. Erasing comes before OnRemove, while the animation's drawing state is still
// in place.
void TAnimationList::RemoveFinished(bool eraseFirst) {
  for (Entry& e : entries) {
    TGolfAnimation* a = e.animation;
    if (!a || !(a->IsFinished() || a->done || e.removeWhenFinished)) continue;
    if (eraseFirst) a->Erase();
    a->OnRemove();
    e = Entry{};
  }
}

// Nothing is erased here, so the last pictures stay in the screen buffer until something paints
// over them.
void TAnimationList::RemoveAll() {
  for (Entry& e : entries) {
    if (e.animation) e.animation->OnRemove();
    e = Entry{};
  }
}

int TAnimationList::Update(uint32_t now) {
  if (!Facts().appActive) return 0;
  bool due = false;
  for (const Entry& e : entries)
    if (e.animation && e.animation->IsFrameDue(now) && !e.animation->IsFinished()) {
      due = true;
      break;
    }
  // The water moves on its own clock in either mode: in scene mode the present draws the view with it.
  if (!due && AmbientStepDue) due = AmbientStepDue(now);
  // A lastUpdateTime of 0 forces a pass even when nothing is due.
  if (!due && lastUpdateTime != 0) return 0;
  if (!sceneMode) {
    gRepainted.clear();
    gPutBackWidth = std::max(gSurfaces.screen.width, 0);
    gPutBack.assign(static_cast<size_t>(gPutBackWidth) * static_cast<size_t>(std::max(gSurfaces.screen.height, 0)), 0);
    gCollecting = true;
    // All are erased before any is updated; otherwise erasing one could wipe the new picture of
    // another that overlaps it.
    for (Entry& e : entries)
      if (e.animation) e.animation->Erase();
    if (AmbientStep) AmbientStep(now);
  }
  // 0 is kept for forcing a pass, so a clock reading of 0 is stored as 1.
  lastUpdateTime = now ? now : 1;
  int result = 0;
  // An animation listed during the pass in a place the pass had already gone by (the follow movie taking the swing's)
  // is updated too before the frame is shown: a picture never lacks a listed animation.
  const TGolfAnimation* updated[kEntries] = {};
  // If entry 5 lists an animation in entry 2 during round 0, round 1 updates it and round 2 finds
  // nothing new and stops. The bound ends the loop even if entries keep being replaced.
  for (int round = 0; round < kEntries && result == 0; ++round) {
    bool any = false;
    for (int i = 0; i < kEntries; ++i) {
      Entry& e = entries[i];
      TGolfAnimation* a = e.animation;
      if (!a || updated[i] == a) continue;
      updated[i] = a;
      any = true;
      // The animation's own flags: its update may have listed another in its place.
      const Entry listed = e;
      int finished = 0;
      result = a->Update(&finished, now);
      // The error also ends the outer loop, but the telling and presenting below still run before
      // the code is returned.
      if (result) break;
      if (gCollecting && a->drawn) NoteRepaintedArea(a->screenRect);
      if (finished) {
        if (listed.eraseWhenFinished) a->Erase();
        // Cleared only if the entry still holds this animation, so a successor listed during the
        // update survives. OnRemove is not called on this path.
        if (listed.removeWhenFinished && e.animation == a) e = Entry{};
      }
    }
    if (!any) break;
  }
  if (gCollecting) {
    // Collecting stops first, so what the callback paints is not added to the areas being told.
    gCollecting = false;
    // Told once every animation stands in its new place, so what goes over them goes over all of them.
    if (AnimationAreaRepainted) {
      gTelling = true;
      // A copy is walked, so the loop stays valid if the callback leads to a change of gRepainted.
      for (const MARect& area : std::vector<MARect>(gRepainted)) AnimationAreaRepainted(area);
      gTelling = false;
    }
    gRepainted.clear();
  }
  if (sceneMode) {
    // The first scene-mode pass after SetSceneMode presents nothing and only clears the flag.
    if (!modeJustSwitched) {
      if (PresentSceneAnimations) PresentSceneAnimations();
      else if (vortellive.pageflip) vortellive.pageflip();
    }
    modeJustSwitched = 0;
  }
  if (Svc().frontEnd && Svc().frontEnd->InDemoState()) DrawDemoBanner();
  // An animation that cannot go on ends the program through the fatal box.
  if (result && Svc().frontEnd) Svc().frontEnd->FatalErrorBox(result, "animlist", __LINE__);
  return result;
}

namespace {
// Where the banner was last drawn into the screen buffer.
MARect gBannerPlace{};
}  // namespace

// Draws with the current font, or the first standard font if none is selected, and then reselects
// the saved font with its settings.
void TAnimationList::DrawDemoBanner() const {
  static const char kBanner[] = "DEMO MODE - PRESS THE SPACE BAR NOW TO QUIT";
  const FontTextState saved = FontState();
  const MemHandle font = saved.font ? saved.font : StandardFonts[0];
  ImageRecord* target = sceneMode ? DisplayImage() : DrawnImage();
  if (!font || !target || !target->window) return;
  // Colours are pixel values of the window they are chosen on.
  const auto select = [target](MemHandle f, ImageRecord* to, int32_t alignment, uint32_t colour, uint32_t background,
                               uint32_t extra, int32_t shadow) {
    WindowDesc current;
    savecurrentwindow(&current);
    if (setwindow(target->window)) {
      FontSelect(f, to, alignment, colour, background, extra, shadow);
      releasewindow();
    }
    restorecurrentwindow(&current);
  };
  select(font, target, kAlignLeft, 0xFFFF, 0, 0, 0);
  const int32_t width = Facts().screenWidth, height = Facts().screenHeight;
  // On a 640 by 480 screen, a text 300 wide and 12 high starts at x = 320 - 150 = 170, y = 468.
  const int32_t x = width / 2 - FontStringWidth(kBanner, 0) / 2, y = height - FontHeight();
  // The line under the banner is the clean picture again, so its text never piles up over the last frame's; a
  // banner drawn elsewhere before (another font, so another width and line height) goes too.
  const MARect place{x, y, width, height};
  if (!sceneMode) {
    const MARect& was = gBannerPlace;
    if (was.left != x || was.top != y || was.right != width || was.bottom != height) RestoreAnimationRect(was, 0);
    RestoreAnimationRect(place, 0);
  }
  // Scene mode stores an empty place, which RestoreAnimationRect ignores when software drawing
  // resumes.
  gBannerPlace = sceneMode ? MARect{} : place;
  // Recording is on only around this text, so the dirty area is what the banner covered.
  FontRecordExtent(1);
  FontDrawText(x, y, kBanner);
  if (!FontState().extentEmpty) AddDirtyRect(FontState().extent);
  FontRecordExtent(0);
  if (saved.font)
    select(saved.font, saved.destination, saved.alignment, saved.colour, saved.background, saved.extra, saved.shadow);
}

// Looping animations do not count, so one that repeats endlessly cannot keep this true.
bool TAnimationList::AnyRunning() const {
  for (const Entry& e : entries)
    if (e.animation && !e.animation->IsFinished() && !e.animation->looping) return true;
  return false;
}

// Tells the listed animations first; ones added later get the mode in Add. The flag counts as a
// switch even when the mode is unchanged.
void TAnimationList::SetSceneMode(int flag) {
  for (Entry& e : entries)
    if (e.animation) e.animation->SetSceneMode(flag);
  sceneMode = flag;
  modeJustSwitched = 1;
  SceneModeByte = static_cast<uint8_t>(flag != 0);
}

TAnimationList& AnimationList() { return gList; }

// The pointer is only compared, never followed.
bool ListedAnimation(const TGolfAnimation* a) {
  if (!a) return false;
  for (const TAnimationList::Entry& e : gList.entries)
    if (e.animation == a) return true;
  return false;
}

// ---- the global operations --------------------------------------------------------------------------------------

namespace {
// Visits entries in drawing order and tests each when reached, so one added behind the current
// position is not visited.
template <typename F>
void ForEachListed(F f) {
  for (TAnimationList::Entry& e : gList.entries)
    if (e.animation) f(e.animation);
}
}  // namespace

int AddAnimation(int place, TGolfAnimation* a, int removeWhenFinished, int eraseWhenFinished, int held) {
  return gList.Add(place, a, removeWhenFinished, eraseWhenFinished, held);
}
void RemoveAnimation(TGolfAnimation* a) { gList.Remove(a, true); }
int RemoveFinishedAnimations(bool eraseFirst) {
  gList.RemoveFinished(eraseFirst);
  return 0;
}
void RemoveAllAnimations() { gList.RemoveAll(); }
void ClearAnimationList() { gList.RemoveAll(); }
int AnyAnimationRunning() { return gList.AnyRunning() ? 1 : 0; }
// Ignores the pause, the finished flags and the error codes; entries stay listed.
void StepAllAnimations(uint32_t now) {
  ForEachListed([now](TGolfAnimation* a) {
    int finished = 0;
    a->Update(&finished, now);
  });
}
void EraseAllAnimations() {
  ForEachListed([](TGolfAnimation* a) { a->Erase(); });
}
void ResetAllAnimations() {
  gList.skipRequest = 0;
  ForEachListed([](TGolfAnimation* a) { a->Reset(); });
}
void RefreshAllAnimations(int value) {
  ForEachListed([value](TGolfAnimation* a) { a->Refresh(value); });
}
void SetAnimationsSceneMode(int flag) { gList.SetSceneMode(flag); }
// Changes the flag without touching pixels: 0 makes the next base Erase skip restoring the old
// picture.
void SetAnimationsDrawn(int value) {
  ForEachListed([value](TGolfAnimation* a) { a->drawn = value; });
}
void SetAnimationsClock(uint32_t time) {
  ForEachListed([time](TGolfAnimation* a) { a->lastFrameTime = time; });
}
void RestartAnimationClock() { gList.lastUpdateTime = 0; }
void ChangeAllAnimationsView(TGolfView* oldView, TGolfView* newView) {
  ForEachListed([=](TGolfAnimation* a) { a->ChangeView(oldView, newView); });
}
// While this is non-zero, the ball's Update samples its shot at the largest possible time instead
// of the elapsed one and skips the sounds of passed frames. ResetAllAnimations clears it.
void SetAnimationListMark(int value) { gList.skipRequest = value; }
int GetAnimationListMark() { return gList.skipRequest; }
void SetAnimationsPaused(bool paused) { gPaused = paused; }
bool AnimationsPaused() { return gPaused; }
namespace {
bool gSpritesHeld = false;
}  // namespace
void SetAnimationSpritesHeld(bool held) { gSpritesHeld = held; }
// Tests SceneModeByte, which SetSceneMode keeps at 0 or 1.
void QueueAnimationSprites() {
  if (!SceneModeByte || gSpritesHeld) return;
  ForEachListed([](TGolfAnimation* a) { a->QueueSceneSprites(); });
}
void (*PresentSceneAnimations)() = nullptr;
bool (*AmbientStepDue)(uint32_t now) = nullptr;
void (*AmbientStep)(uint32_t now) = nullptr;
void (*AnimationAreaRepainted)(const MARect& area) = nullptr;
// The pause is tested here and not in TAnimationList::Update, so calling that directly runs a pass
// even while paused.
int UpdateAnimationList(uint32_t now) { return gPaused ? 0 : gList.Update(now); }
