#include "roundui/gameui.h"

#include "roundui/aftershot.h"
#include "roundui/targeting.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "framework/core/tourcard.h"
#include "golf/modes.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/core/utils.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "scene/animlist.h"
#include "scene/golfdraw.h"
#include "scene/movieanim.h"
#include "scene/golfview.h"
#include "scene/golferanim.h"
#include "scene/shotanim.h"
#include "scene/softwalk.h"
#include "roundui/chatbox.h"
#include "roundui/micbutton.h"
#include "roundui/shotclock.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/holeinfo.h"
#include "roundui/inroundbutton.h"
#include "roundui/input.h"
#include "roundui/menubar.h"
#include "roundui/overheadui.h"
#include "roundui/shotbuttons.h"
#include "roundui/tips.h"
#include "roundui/roundparts.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "roundui/shotcontrols.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/windind.h"
#include "roundui/uishapes.h"

InRoundHandlers& InRound() {
  static InRoundHandlers handlers;
  return handlers;
}

TMA_EventHandlerList*& CurrentHandlerList() {
  static TMA_EventHandlerList* current = nullptr;
  return current;
}

bool RoundListCurrent() {
  const TMA_EventHandlerList* current = CurrentHandlerList();
  return current && (current == InRound().list || current == InRound().afterShot);
}

TGameUIManager& GameUIManager() {
  static TGameUIManager manager;
  return manager;
}

TPlayer* GolferToPlay() {
  TGame* g = CurrentGame();
  return g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
}

bool PersonToPlay() {
  TGame* g = CurrentGame();
  TPlayer* p = GolferToPlay();
  // The record's person bit, not the object's class: it travels with the golfer's file and the network exchange.
  return p && (p->flags & kGolferFlag5) && g->IsLocalTurn();
}

int TGameUIManager::CreateControls(TMA_EventHandlerList* list, int tournamentReport, int chat) {
  shotInputAllowed = static_cast<uint32_t>(tournamentReport);
  chatAllowed = static_cast<uint32_t>(chat);
  InRoundHandlers& h = InRound();
  if (!h.shotUI) {
    h.shotUI = new (std::nothrow) TShotUIManager;
    if (!h.shotUI) return ERR_MEMORYFULL;
    if (h.shotUI->CreateControls() != 0) {
      delete h.shotUI;
      h.shotUI = nullptr;
      return ERR_MEMORYFULL;
    }
  }
  if (const int16_t status = list->AddHandler(h.shotUI)) return status;
  int result = 0;
  TGame* g = CurrentGame();
  // Golfers of a network round type to each other.
  if (chat && ChatBoxWanted(g)) {
    if (!h.chat) h.chat = CreateChatBox();
    if (!h.chat) return ERR_MEMORYFULL;
    if (const int16_t status = list->AddHandler(h.chat)) return status;
    // ... and talk, where the network carries voice.
    if (Svc().network->VoiceExists()) {
      if (!h.mic) h.mic = new (std::nothrow) TMicButton;
      if (!h.mic) return ERR_MEMORYFULL;
      if (const int16_t status = list->AddHandler(h.mic)) {
        // Only the list holds it: one it did not take goes now.
        delete h.mic;
        h.mic = nullptr;
        return status;
      }
    }
  }
  // An online tournament that reports its shots in detail plays against the shot clock.
  if (tournamentReport && g && g->mode == kModeNetTournament && TourCardPresent != 0)
    if (const auto* t = dynamic_cast<const CINetTournamentGame*>(g); t && t->IsReportingEnabled() && t->GetReportLevel() > 1)
      g->SetShotClock(true);
  if (g && g->IsShotClockOn()) {
    if (!h.shotClock) h.shotClock = CreateShotClock();
    if (!h.shotClock || list->AddHandler(h.shotClock) != 0) result = ERR_MEMORYFULL;
  }
  // The hole panel; a panel that cannot be had or listed costs the round only the panel.
  if (!h.holeGraphic) h.holeGraphic = CreateHolePanel();
  if (h.holeGraphic) list->AddHandler(h.holeGraphic);
  return result;
}

// ---- golfer sprites -------------------------------------------------------------------------------------------

GolferEventHandler::GolferEventHandler(uint32_t handlerFlags) : MA_EventHandler(handlerFlags, 0, 0, 0, 0) {}

int SpecialGolferAnimIndex(const TPlayer& golfer, int animationValue) {
  return golfer.SpecialAnimationCount(animationValue);
}

int GetGolferViewSide(const TPlayer& golfer, int animationValue) {
  const int value = animationValue >= 10 ? SpecialGolferAnimIndex(golfer, animationValue) : animationValue;
  switch (value) {
    case 2: return 1;
    case 4: return 2;
    case 6: case 8: return 3;
    default: return 0;
  }
}

uint16_t GolferDepthKey(float d, bool fullWidth, bool hardware) {
  // The hardware scene keys the golfer as it keys its own sprites: the top half of the range in the full-width view.
  if (hardware) return DepthValueForDistance(d, fullWidth ? 1 : 3);
  if (d >= 350.0f) return 0xfffe;
  if (d <= 0.0f) return 0x8000;
  uint32_t key = static_cast<uint32_t>(static_cast<int64_t>(d * 65536.0f) / 700) & ~1u;
  if (fullWidth) key |= 0x8000;
  return static_cast<uint16_t>(key);
}

int32_t GolferAnimationValueInView(const TGolfView& view, const Vector3& golfer, const Vector3& target) {
  const int32_t facing = ViewHeadingToward(golfer, target);
  const uint32_t turned = static_cast<uint32_t>(view.heading - facing + 0x2000) & 0xFFFF;
  return static_cast<int32_t>(turned >> 14) * 2;
}

namespace {

// The animation index of the side the main view sees the golfer from. The golfer faces its aim; with no aim off the
// ball, or the last shot's aim (laid out where the ball lay before), it faces the way the view looks: turned by the
// last aim from where the ball now lies, the golfer after a shot was drawn from another side, a mirrored figure
// beside the one placed for the next shot.
int32_t SideIndexFacingAim(const TPlayer& golfer) {
  const Vector3& ball = golfer.ball.position;
  if (AimPoint.x == ball.x && AimPoint.y == ball.y) return 0;
  if (AimBall.x != ball.x || AimBall.y != ball.y) return 0;
  return GolferAnimationValueInView(MainView, ball, AimPoint);
}

}  // namespace

int32_t GolferEventHandler::AnimationValue() const {
  const TPlayer* golfer = GolferToPlay();
  if (!golfer) return 0;
  // The side's index with the step the golfer's address animation has reached on the millisecond clock.
  return Svc().scene->GolferAnimationValue(*golfer, SideIndexFacingAim(*golfer), 1000.0);
}

namespace {

bool MainViewFullWidth() { return MainView.viewWidth >= Facts().screenWidth; }

// Where a golfer stands on the screen of the main view, its figure height and its depth key. A record being built
// always stands its software picture a little nearer than the feet; placed again, it does so unless the game keeps
// the golfer over the ball (the putting green).
void PlaceRecord(GolferSpriteRecord& r, const TPlayer& golfer, bool building = false) {
  ScreenPointF feet, head;
  MainView.ProjectToScreenFloat(golfer.ball.position, &feet);
  MainView.ProjectToScreenFloat(Vector3{golfer.ball.position.x, golfer.ball.position.y, golfer.ball.position.z + 2.0f},
                                &head);
  r.x = static_cast<int32_t>(feet.x);
  r.y = static_cast<int32_t>(feet.y);
  r.screenValue = static_cast<int32_t>(feet.y - head.y);
  r.depthKey = GolferDepthKey(feet.Z, MainViewFullWidth(), Facts().hardwareDisplay != 0);
  const TGame* g = CurrentGame();
  const bool nearer = building || !(g && g->SuppressesPutterLineShift());
  if (!Facts().hardwareDisplay && nearer) r.depthKey = r.depthKey > 138 ? static_cast<uint16_t>(r.depthKey - 138) : 1;
}

}  // namespace

namespace {

// The record lets go of its picture: unlocked and freed.
// Counts the changes of any record's picture: a silhouette taken from a record is good until the next one.
uint64_t gRecordPictures = 0;

void ReleaseRecordGraphic(GolferSpriteRecord& r) {
  ++gRecordPictures;
  if (r.graphic.lockedHandle) GfxUnlock(&r.graphic);
  if (r.graphic.type) GfxFree(&r.graphic);
  r.graphic = GraphicRecord{};
  r.pose.picture = nullptr;
}

// The record takes a copy of the posed frame of its own, kept locked so the scene can draw from it at any time.
void CopyPoseIntoRecord(GolferSpriteRecord& r) {
  ++gRecordPictures;
  std::vector<uint8_t> frame;
  if (!GolferPoseFrame(r.pose, &frame)) return;
  if (GfxLoadDecodedFrame(&r.graphic, frame.data(), frame.size(), 0) != 0) {
    r.graphic = GraphicRecord{};
    return;
  }
  if (GfxLock(&r.graphic) != 0) {
    GfxFree(&r.graphic);
    r.graphic = GraphicRecord{};
    return;
  }
  // Pixels of value 0 are the ground showing through.
  r.graphic.transparent = 1;
  r.pose.picture = r.graphic.shape;
}

}  // namespace

namespace {

// Which pixels of the record's picture, drawn w x h with its hot spot at (w, h) of a 2w x 2h area, are the figure's:
// drawn over two different grounds, a pixel that differs from either ground is the figure's. Empty when no area
// could be made.
// The figure's pixels in its pad (2w by 2h): 1 where the sprite drew. The golfer is drawn every frame while aiming:
// the last one is kept while the record's picture and the size stay.
const std::vector<uint8_t>& GolferSilhouette(GolferSpriteRecord& r, int32_t w, int32_t h) {
  static std::vector<uint8_t> mask;
  static struct {
    uint64_t pictures = 0;
    const GolferSpriteRecord* record = nullptr;
    const uint8_t* shape = nullptr;
    int32_t w = 0, h = 0;
  } kept;
  if (!mask.empty() && kept.pictures == gRecordPictures && kept.record == &r && kept.shape == r.graphic.shape &&
      kept.w == w && kept.h == h)
    return mask;
  kept = {gRecordPictures, &r, r.graphic.shape, w, h};
  mask.clear();
  const int32_t W = 2 * w, H = 2 * h;
  WindowDesc* pad = trycreatewindowadr(W, H, 16);
  if (!pad || !pad->pixels) {
    if (pad) removewindow(pad);
    return mask;
  }
  mask.assign(static_cast<size_t>(W) * H, 0);
  const GfxRect all{0, 0, W, H};
  for (const uint16_t ground : {uint16_t{0x0821}, uint16_t{0xF7DE}}) {
    for (int32_t y = 0; y < H; ++y) std::fill_n(reinterpret_cast<uint16_t*>(pad->pixels + y * pad->rowbytes), W, ground);
    GfxRect covered{-1, -1, -1, -1};
    GfxDrawScaledClipped(&r.graphic, pad, &covered, w, h, w, h, &all);
    for (int32_t y = 0; y < H; ++y) {
      const uint16_t* row = reinterpret_cast<const uint16_t*>(pad->pixels + y * pad->rowbytes);
      uint8_t* m = mask.data() + static_cast<size_t>(y) * W;
      // Without a branch a pixel: the compiler takes the row several pixels at a time.
      for (int32_t x = 0; x < W; ++x) m[x] = static_cast<uint8_t>(m[x] | (row[x] != ground));
    }
  }
  removewindow(pad);
  return mask;
}

// The figure's shadow on the ground: its silhouette laid down from the feet away from the viewer and to the left (the
// light from in front of the golfer, on its right), each point's height above the feet shortened to a fifth up the
// screen and sheared by three fifths sideways, clear of the shot controls in the lower right corner, the ground under it darkened to three quarters. The ground is taken from the
// clean picture when there is one, so a figure drawn again darkens it no further. Only the scene's pixels darken
// (where the overlay leaves them to the scene) within the view. The area darkened (empty when none).
MARect DrawGolferShadow(GolferSpriteRecord& r, WindowDesc* win, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                        const GfxRect& clip, const Image16& overlay) {
  const ImageRecord* cleanImage = RoleImage(kRoleErase);
  const WindowDesc* clean = cleanImage ? cleanImage->window : nullptr;
  if (clean && (clean == win || clean->depth != 16 || !clean->pixels || clean->width != win->width ||
                clean->height != win->height))
    clean = nullptr;
  if (win->depth != 16 || !win->pixels) return MARect{};
  const std::vector<uint8_t>& figure = GolferSilhouette(r, w, h);
  if (figure.empty()) return MARect{};
  const int32_t W = 2 * w, H = 2 * h;
  // The shadow's own area: the figure's width and its shear to the left, from the feet up a fifth of its height.
  const int32_t SW = W + h, SH = h / 4 + 2;
  static std::vector<uint8_t> shade;
  shade.assign(static_cast<size_t>(SW) * SH, 0);
  for (int32_t ty = 0; ty < std::min(H, h + 1); ++ty)
    for (int32_t tx = 0; tx < W; ++tx) {
      if (!figure[static_cast<size_t>(ty) * W + tx]) continue;
      const int32_t height = h - ty;
      // Stored shifted right by h so the shear to the left stays inside the area.
      const int32_t sx = tx + h - height * 3 / 5, sy = height / 5;
      if (sx >= 0 && sx < SW && sy < SH) shade[static_cast<size_t>(sy) * SW + sx] = 1;
    }
  MARect area{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const GfxRect bound{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, win->width),
                      std::min(clip.bottom, win->height)};
  for (int32_t sy = 0; sy < SH; ++sy)
    for (int32_t sx = 0; sx < SW; ++sx) {
      if (!shade[static_cast<size_t>(sy) * SW + sx]) continue;
      const int32_t x = hotX - w - h + sx, y = hotY - sy;
      if (x < bound.left || x >= bound.right || y < bound.top || y >= bound.bottom) continue;
      if (overlay.pixels && !(y < overlay.height && x < overlay.width &&
                              (overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000)))
        continue;
      uint16_t& p = reinterpret_cast<uint16_t*>(win->pixels + y * win->rowbytes)[x];
      const uint16_t ground = clean ? reinterpret_cast<const uint16_t*>(clean->pixels + y * clean->rowbytes)[x] : p;
      p = static_cast<uint16_t>(((ground >> 1) & 0x7BEF) + ((ground >> 2) & 0x39E7));
      area.left = std::min(area.left, x), area.top = std::min(area.top, y);
      area.right = std::max(area.right, x + 1), area.bottom = std::max(area.bottom, y + 1);
    }
  return area.right > area.left ? area : MARect{};
}

}  // namespace

GolferEventHandler::~GolferEventHandler() {
  for (int slot = 0; slot < 4; ++slot)
    if (setUp[slot])
      for (auto& side : records) ReleaseRecordGraphic(side[slot]);
}

void GolferEventHandler::BuildRecord(TPlayer& golfer, int side, int animationIndex) {
  const TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : 0;
  if (side < 0 || side > 3 || slot < 0 || slot > 3) return;
  golfer.modelWord = 0x30;
  golfer.PlaceGolferModel(animationIndex, golfer.ball.position);
  golfer.LoadGolferAnimation(animationIndex);
  GolferSpriteRecord& r = records[side][slot];
  if (setUp[slot]) ReleaseRecordGraphic(r);
  ReleaseRecordGraphic(r);  // a column half built before stays no longer
  r = GolferSpriteRecord{};
  r.pose = golfer.modelPose;
  r.pose.picture = nullptr;
  CopyPoseIntoRecord(r);
  r.shown = r.drawn = r.live = 1;
  r.word = 0;
  PlaceRecord(r, golfer, true);
  builtWith[side][slot] = animationIndex;
}

namespace {
// A golfer stands in neither water nor out of bounds: a ball come to rest there waits for its Drop or Rehit, which
// puts it (and the golfer over it) back on ground where one can stand. Until then no figure stands at the ball.
bool BallOffStandingGround(const TGame* g, int slot) {
  const TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  if (!p) return false;
  const AfterShotLie lie = ClassifyBallLie(p->ball);
  return lie.water || lie.outOfBounds;
}
}  // namespace

const GolferSpriteRecord* GolferEventHandler::GetCurrentEntry() const {
  const TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  if (slot < 0 || slot > 3 || !setUp[slot] || BallOffStandingGround(g, slot)) return nullptr;
  return &records[currentSide >= 0 && currentSide < 4 ? currentSide : 0][slot];
}

void GolferEventHandler::Update(int golferSlot, int) {
  if (golferSlot < 0 || golferSlot > 3) return;
  TGame* g = CurrentGame();
  TPlayer* golfer = g && g->players ? g->players->GetPlayer(golferSlot) : nullptr;
  if (!golfer) return;
  // With the dynamic camera the sprite is seen from the side the golfer's animation faces.
  const bool dynamicCamera = (golfer->viewChoices & kDynamicCameraBit) != 0;
  if (dynamicCamera) currentSide = GetGolferViewSide(*golfer, GolferAnimIndex(AnimationValue()));
  if (!setUp[golferSlot]) {
    if (!dynamicCamera) currentSide = -1;
    lastAnimation = -1;
    lastModel = golfer->model;
    for (int side = 0; side < 4; ++side) BuildRecord(*golfer, side, side * 2);
    setUp[golferSlot] = 1;
    // The golfer at address comes alive: now and then it waggles its club.
    Svc().scene->StartGolferAnimation(*golfer);
  } else {
    for (int side = 0; side < 4; ++side) {
      GolferSpriteRecord& r = records[side][golferSlot];
      // A record posed for another club is posed again (the putter stands the golfer over the ball differently).
      golfer->LoadGolferAnimation(builtWith[side][golferSlot]);
      if (golfer->modelPose.movie != r.pose.movie || golfer->modelPose.side != r.pose.side) {
        ReleaseRecordGraphic(r);
        r.pose = golfer->modelPose;
        r.pose.picture = nullptr;
        CopyPoseIntoRecord(r);
      }
      PlaceRecord(r, *golfer);
    }
  }
  Svc().scene->GolferAnimationHook(*golfer);
}

int GolferEventHandler::ChooseSide() {
  TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  if (slot < 0 || slot > 3 || !setUp[slot]) return -1;
  TPlayer* golfer = g->players ? g->players->GetPlayer(slot) : nullptr;
  if (!golfer) return -1;
  const bool dynamicCamera = (golfer->viewChoices & kDynamicCameraBit) != 0;
  if (!dynamicCamera && !(flags & kHandlerShown)) return -1;
  const int32_t value = AnimationValue();
  const int side = GetGolferViewSide(*golfer, GolferAnimIndex(value));
  // The golfer's animation has moved on since the record was built: the record is built again first.
  if (builtWith[side][slot] != value) BuildRecord(*golfer, side, value);
  lastAnimation = value;
  currentSide = side;
  return side;
}

void GolferEventHandler::ChooseSideForView() {
  ChooseSide();
  viewSide = currentSide;
  viewPictures = gRecordPictures;
  // The view's depth values are made afresh with it.
  depthRect_ = MARect{};
}

bool GolferEventHandler::DrawnUnlikeView() const {
  return !viewWithoutFigure && (currentSide != viewSide || gRecordPictures != viewPictures);
}

bool GolferEventHandler::DrawsFigure() const {
  const TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  Vector3 shotFrom;
  if (slot < 0 || slot > 3 || !setUp[slot] || userWord != 0 || CurrentMainView == &FollowView || !g->players ||
      BallOffStandingGround(g, slot) || ShotAnimationsFrom(&shotFrom))
    return false;
  const TPlayer* golfer = g->players->GetPlayer(slot);
  const bool dynamicCamera = golfer && (golfer->viewChoices & kDynamicCameraBit) != 0;
  if (!golfer || (!dynamicCamera && !(flags & kHandlerShown))) return false;
  const GolferSpriteRecord& r = records[currentSide >= 0 && currentSide < 4 ? currentSide : 0][slot];
  return r.graphic.shape != nullptr && r.pose.figureHeight > 0;
}

bool GolferEventHandler::DrawStepOverView() {
  ImageRecord* screen = DrawnImage();
  ImageRecord* cleanImage = RoleImage(kRoleErase);
  WindowDesc* win = screen ? screen->window : nullptr;
  const WindowDesc* clean = cleanImage ? cleanImage->window : nullptr;
  if (!viewWithoutFigure || !win || !clean || win == clean || win->depth != 16 || clean->depth != 16 || !win->pixels ||
      !clean->pixels || clean->width != win->width || clean->height != win->height)
    return false;
  // A panel or dialog over the round holds the scene's animations: what it laid over the view is drawn again only
  // with the parts over a view drawn anew.
  if (AnimationsPaused()) return false;
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  // The area goes back to the view, but where a part of the interface stands over it.
  const auto putViewBack = [&](const MARect& r) {
    for (int32_t y = std::max(r.top, 0); y < std::min({r.bottom, win->height, overlay.height}); ++y) {
      auto* to = reinterpret_cast<uint16_t*>(win->pixels + static_cast<size_t>(y) * win->rowbytes);
      const auto* from = reinterpret_cast<const uint16_t*>(clean->pixels + static_cast<size_t>(y) * clean->rowbytes);
      const uint16_t* mask = overlay.pixels + static_cast<size_t>(y) * overlay.pitch;
      for (int32_t x = std::max(r.left, 0); x < std::min({r.right, win->width, overlay.width}); ++x)
        if (mask[x] & 0x8000) to[x] = from[x];
    }
    if (r.right > r.left && r.bottom > r.top) AddDirtyRect(r);
  };
  MARect area = drawnRect;
  putViewBack(area);
  // Drawn once to find where the step's picture falls; the area then has the view back with the arc over it, under
  // the golfer, as the parts are drawn over a new view.
  drawnRect = figureRect = shadowRect = MARect{};
  Draw(0);
  if (area.right <= area.left) area = drawnRect;
  else if (drawnRect.right > drawnRect.left) UnionRect(&area, &drawnRect);
  // The arc's pieces the area cuts are drawn whole: a ribbon filled inside a clip meets the clip's edge a pixel apart
  // from the one filled whole.
  if (const TargetingArcEventHandler* arc = CurrentTargetingHandler) {
    std::vector<MARect> pieces{MARect{arc->ribbonLeft, arc->ribbonTop, arc->ribbonRight, arc->ribbonBottom},
                               MARect{arc->tagLeft, arc->tagTop, arc->tagRight, arc->tagBottom}};
    for (const tagArrowStruct& m : LandingMarkers) pieces.push_back(MARect{m.left, m.top, m.right, m.bottom});
    for (const MARect& piece : pieces)
      if (piece.right > piece.left && piece.bottom > piece.top && piece.left < area.right && area.left < piece.right &&
          piece.top < area.bottom && area.top < piece.bottom)
        UnionRect(&area, &piece);
  }
  putViewBack(area);
  RedrawArcOverArea(area);
  drawnRect = figureRect = shadowRect = MARect{};
  Draw(0);
  // The scene's animations on the screen (the pin's cloth) are drawn over the parts, tested against the depth values
  // the golfer now stands in: those the area held are drawn again at their frame.
  UpdateAnimationSurfaces();
  for (const TAnimationList::Entry& e : AnimationList().entries) {
    auto* movie = dynamic_cast<TMovieAnimation*>(e.animation);
    if (!movie || !movie->drawn || movie->hidden) continue;
    const MARect& r = movie->screenRect;
    if (r.left < area.right && area.left < r.right && r.top < area.bottom && area.top < r.bottom) movie->RedrawFrame();
  }
  ++stepsOverView;
  return true;
}

void GolferEventHandler::PutDepthBack() {
  const MARect r = depthRect_;
  depthRect_ = MARect{};
  GolfViewImages& v = GolfViewBuffers();
  const int32_t w = r.right - r.left;
  if (w <= 0 || r.bottom <= r.top || depthUnder_.size() != static_cast<size_t>(w) * (r.bottom - r.top) ||
      r.right > v.width || r.bottom > v.height || v.depth.size() != static_cast<size_t>(v.width) * v.height)
    return;
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::copy_n(depthUnder_.data() + static_cast<size_t>(y - r.top) * w, w,
                v.depth.data() + static_cast<size_t>(y) * v.width + r.left);
}

void GolferEventHandler::StampFigureDepth(GolferSpriteRecord& r, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                                          const MARect& clip) {
  GolfViewImages& v = GolfViewBuffers();
  if (v.width <= 0 || v.depth.size() != static_cast<size_t>(v.width) * v.height) return;
  const MARect box{std::max({clip.left, hotX - w, 0}), std::max({clip.top, hotY - h, 0}),
                   std::min({clip.right, hotX + w, v.width}), std::min({clip.bottom, hotY + h, v.height})};
  if (box.right <= box.left || box.bottom <= box.top) return;
  const std::vector<uint8_t>& figure = GolferSilhouette(r, w, h);
  if (figure.empty()) return;
  const int32_t bw = box.right - box.left;
  depthUnder_.resize(static_cast<size_t>(bw) * (box.bottom - box.top));
  for (int32_t y = box.top; y < box.bottom; ++y) {
    uint16_t* row = v.depth.data() + static_cast<size_t>(y) * v.width;
    std::copy_n(row + box.left, bw, depthUnder_.data() + static_cast<size_t>(y - box.top) * bw);
    const uint8_t* m = figure.data() + static_cast<size_t>(y - (hotY - h)) * (2 * w);
    for (int32_t x = box.left; x < box.right; ++x)
      if (m[x - (hotX - w)]) row[x] = std::min(row[x], r.depthKey);
  }
  depthRect_ = box;
}

int GolferEventHandler::OnIdle() {
  // While the golfer to play stands at address (a person here, another machine's golfer, a computer golfer before its
  // shot), a step of its address animation draws the view again:
  // the scene poses the golfer anew from the record rebuilt for the step, in its place among the scene's objects.
  TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  if (!GolferStandsAtAddress() || slot < 0 || slot > 3 || !setUp[slot] || !g->players) return 1;
  const TPlayer* golfer = g->players->GetPlayer(slot);
  const bool dynamicCamera = golfer && (golfer->viewChoices & kDynamicCameraBit) != 0;
  if (!golfer || (!dynamicCamera && !(flags & kHandlerShown))) return 1;
  if (AnimationValue() != lastAnimation && !DrawStepOverView()) InvalidateRoundView();
  return 1;
}

void GolferEventHandler::Draw(int redrawNow) {
  TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  PutDepthBack();
  if (slot < 0 || slot > 3 || !setUp[slot] || (userWord != 0 && !redrawNow)) return;
  // The records stand the golfer at address in the golfer's own view. From a shot's hand-over until the after-shot
  // choice puts the views back, the follow view is the picture and its finished follow movie is the golfer there: the
  // figure at address would stand a second golfer at the ball, in the pond before a Drop.
  if (CurrentMainView == &FollowView) {
    drawnRect = figureRect = shadowRect = MARect{};
    return;
  }
  // Once the shot's animations run, its swing movie is the golfer: the figure at address, placed in the swing's
  // camera, would stand a second golfer below him, left there by the swing's own rectangle.
  Vector3 shotFrom;
  if (BallOffStandingGround(g, slot) || ShotAnimationsFrom(&shotFrom)) {
    drawnRect = figureRect = shadowRect = MARect{};
    return;
  }
  const bool visible = (flags & kHandlerShown) != 0;
  const int side = ChooseSide();
  if (side < 0) return;
  // Drawn over a view that shows the golfer at another step, the sprite stands a second golfer beside it until the
  // view is drawn again with the sprite's step: so it is, at once when the round's frame is being drawn, else by the
  // next one (nothing else draws the view again while the after-shot choice waits).
  if (DrawnUnlikeView()) InvalidateRoundView();
  TPlayer* golfer = g->players->GetPlayer(slot);
  // The golfers' own animations take their due frames before the golfer is drawn.
  StepGolferSpriteAnimations(timeGetTime());
  GolferSpriteRecord& r = records[side][slot];
  // Placed from the view as it is now: the view may have moved (its camera place changed) since the record was
  // placed, and the scene draws the golfer where the view puts it.
  PlaceRecord(r, *golfer);
  ImageRecord* screen = DrawnImage();
  if (!r.graphic.shape || !screen || !screen->window || r.screenValue <= 0 || r.pose.figureHeight <= 0) return;
  // Drawn as the scene draws it: the figure's height on the screen over its height in the movie, the feet on the
  // hot spot, clipped to the main view.
  const double scale = r.screenValue / (2.0 * (r.pose.figureHeight / 65536.0));
  const int32_t w = static_cast<int32_t>(r.graphic.width * scale), h = static_cast<int32_t>(r.graphic.height * scale);
  if (w <= 0 || h <= 0) return;
  const GfxRect clip{MainView.viewLeft, MainView.viewTop, MainView.viewLeft + MainView.viewWidth,
                     MainView.viewTop + MainView.viewHeight};
  // What lies under the sprite is kept: where a part of the interface stands over the view (its overlay bit 15
  // clear) the scene leaves the pixels alone, and so does the golfer.
  WindowDesc* win = screen->window;
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  const bool masked = overlay.pixels && win->depth == 16 && win->pixels;
  const MARect box{std::max(clip.left, MainView.viewLeft + r.x - w), std::max(clip.top, MainView.viewTop + r.y - h),
                   std::min(clip.right, MainView.viewLeft + r.x + w), std::min(clip.bottom, MainView.viewTop + r.y + h)};
  static std::vector<uint16_t> kept;
  KeptPixels underKept(kept);
  std::vector<uint16_t>& under = underKept.pixels;
  under.clear();
  const auto row = [win](int32_t y) { return reinterpret_cast<uint16_t*>(win->pixels + y * win->rowbytes); };
  // Only where a part stands over the box is there anything to keep.
  const auto partOver = [&] {
    for (int32_t y = std::max(box.top, 0); y < std::min({box.bottom, win->height, overlay.height}); ++y) {
      const uint16_t* m = overlay.pixels + static_cast<size_t>(y) * overlay.pitch;
      const int32_t end = std::min({box.right, win->width, overlay.width});
      int32_t x = std::max(box.left, 0);
      for (; x + 4 <= end; x += 4) {
        uint64_t four;
        std::memcpy(&four, m + x, sizeof four);
        if ((four & 0x8000800080008000ull) != 0x8000800080008000ull) return true;
      }
      for (; x < end; ++x)
        if (!(m[x] & 0x8000)) return true;
    }
    // Beyond the overlay's edge nothing is the scene's.
    return box.bottom > overlay.height || box.right > overlay.width;
  };
  if (masked && box.right > box.left && box.bottom > box.top && partOver()) {
    // Taken at its size at once: grown pixel by pixel, the copy is moved again at each doubling.
    under.reserve(static_cast<size_t>(std::max(0, std::min(box.bottom, win->height) - std::max(box.top, 0))) *
                  static_cast<size_t>(std::max(0, std::min(box.right, win->width) - std::max(box.left, 0))));
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, win->height); ++y)
      for (int32_t x = std::max(box.left, 0); x < std::min(box.right, win->width); ++x) under.push_back(row(y)[x]);
  }
  // The shadow first, on the ground under the figure, so the figure stands over it.
  shadowRect = visible ? DrawGolferShadow(r, win, w, h, MainView.viewLeft + r.x, MainView.viewTop + r.y, clip, overlay)
                       : MARect{};
  GfxRect covered{-1, -1, -1, -1};
  GfxDrawScaledClipped(&r.graphic, win, &covered, w, h, MainView.viewLeft + r.x, MainView.viewTop + r.y, &clip);
  if (covered.left < 0) return;
  if (viewWithoutFigure)
    StampFigureDepth(r, w, h, MainView.viewLeft + r.x, MainView.viewTop + r.y,
                     MARect{clip.left, clip.top, clip.right, clip.bottom});
  if (!under.empty()) {
    size_t i = 0;
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, win->height); ++y)
      for (int32_t x = std::max(box.left, 0); x < std::min(box.right, win->width); ++x, ++i) {
        const bool sceneArea = y < overlay.height && x < overlay.width &&
                               (overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000) != 0;
        if (!sceneArea) row(y)[x] = under[i];
      }
  }
  drawnRect = figureRect = MARect{covered.left, covered.top, covered.right, covered.bottom};
  if (shadowRect.right > shadowRect.left) UnionRect(&drawnRect, &shadowRect);
  if (redrawNow) BlitImage(DisplayImage(), drawnRect, screen, drawnRect);
  else AddDirtyRect(drawnRect);
}

void GolferEventHandler::Erase(int redrawNow) {
  TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  const TShotUIManager* shot = InRound().shotUI;
  if (!shot || !shot->userWord || slot < 0 || slot > 3 || !setUp[slot] || !(flags & kHandlerShown)) return;
  if (drawnRect.right <= drawnRect.left || drawnRect.bottom <= drawnRect.top) return;
  BlitImage(DrawnImage(), drawnRect, RoleImage(kRoleErase), drawnRect);
  if (redrawNow) BlitImage(DisplayImage(), drawnRect, DrawnImage(), drawnRect);
  else AddDirtyRect(drawnRect);
}

// ---- build, update, destroy -------------------------------------------------------------------------------------

namespace {

void FailBuild(int code) { ShowErrorBox(code, false); }

}  // namespace

bool GameUIBuilt() { return InRound().list != nullptr; }

int ResetInRoundUI() {
  RelayoutHoleAndShotUI();
  if (HolePanel) HolePanel->RefreshNamesAndScores();
  const TGame* g = CurrentGame();
  if (!g || (g->interfacePhase != 2 && g->interfacePhase != 3)) Tips().ClearTipOffer();
  UpdateShotInfoPanels(0);
  RedrawShotInfoPanels();
  return 0;
}

void RelayoutHoleAndShotUI() {
  InRoundHandlers& h = InRound();
  if (h.holeGraphic) {
    h.holeGraphic->SetUserWord(0);
    if (HolePanel) HolePanel->RefreshHoleLabel();
  }
  if (h.shotUI) {
    h.shotUI->SetUserWord(0);
    // The reduced panel's area is not the full one's: the scene has the old one back first.
    h.shotUI->UpdateControls();
    h.shotUI->LayoutControls();
  }
}

namespace {
std::atomic<int> gScreenLayouts{0};
}  // namespace

void ViewUpdateScreenLayout() {
  InRoundHandlers& h = InRound();
  if (!h.list) return;
  // Each part keeps what it shows (the shot group its full or reduced panel); only places change.
  if (h.holeGraphic && HolePanel) HolePanel->RefreshHoleLabel();
  if (h.shotUI) h.shotUI->LayoutControls();
  // The overhead view follows the golfer's choice: shown, or its rectangle handed back to the scene.
  if (h.overhead && (h.overhead->flags & kHandlerShown)) h.overhead->Draw(0);
  if (h.shotClock) {
    h.shotClock->Erase(0);
    h.shotClock->Draw(0);
  }
  InvalidateRoundView();
  ++gScreenLayouts;
}

int ScreenLayoutsDone() { return gScreenLayouts.load(); }

void UpdateShotInfoPanels(int value) { RefreshShotInfoPanels(value); }

void RedrawShotInfoPanels() {
  TShotUIManager* shot = InRound().shotUI;
  if (!shot) return;
  if (!shot->userWord) {
    shot->Draw(0);
    return;
  }
  for (MA_EventHandler* panel : {static_cast<MA_EventHandler*>(LiePanel), static_cast<MA_EventHandler*>(DistancePanel)})
    if (panel) {
      panel->Erase(0);
      panel->Draw(0);
    }
}

int32_t TextStripHeight(int sizeSetting, int32_t lineHeight) {
  const float h = sizeSetting == 3 ? 146.0f : sizeSetting == 4 ? 182.0f : static_cast<float>(lineHeight);
  return static_cast<int32_t>(h * 1.6f);
}

void BuildGameUI() {
  InRoundHandlers& h = InRound();
  if (h.list) {
    if (const int status = ResetInRoundUI()) {
      FailBuild(status);
      return;
    }
    if (h.golfer) {
      h.golfer->Show(1, 1);
      // The dynamic camera shows the golfer from its own place: the one at address stays hidden.
      if (GameDynamicCamera()) h.golfer->Show(0, 1);
    }
    SetWindIndicatorVisible(1);
    ViewUpdateScreenLayout();
    CurrentHandlerList() = h.list;
    h.list->DrawAll(0);
    // The demo's line in the in-round font, in white, where the animation list keeps it from pass to pass.
    if (DemoRunning() && StandardFonts[0]) {
      FontSelect(StandardFonts[0], DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
      AnimationList().DrawDemoBanner();
    }
    if (h.chat) h.chat->Redraw();
    if (TGameChat* chat = ChatBox()) chat->Resume();
    return;
  }
  LoadGameUIShapes(GameUIFolder());
  if (!StandardFonts[0] && Facts().fontFolder && *Facts().fontFolder) FontLoadStandardSet(Facts().fontFolder);
  // The course's animations (flags, divots, the blimp's balls) from the installation's ANIM folder; the scene plays
  // them from the same set.
  if (const char* data = Facts().dataFolder; data && *data) {
    PathRecord anim = AnimationFolder(data);
    LoadAnimationShapes(&anim);
  }

  h.list = new (std::nothrow) TGameUIEventHandlerList;
  if (!h.list) return FailBuild(ERR_MEMORYFULL);
  if (const int16_t status = h.list->CreateList(12)) return FailBuild(status);
  h.list->keyboardNavigation = 0;
  h.list->reverseDrawing = 1;

  // A golfer's shot set up before the interface was built made the aiming control already.
  if (!h.targeting) h.targeting = CurrentTargetingHandler ? CurrentTargetingHandler : CreateTargetingHandler();
  // No aiming control, no round: the build ends here.
  if (!h.targeting) return FailBuild(ERR_MEMORYFULL);
  h.list->targeting = h.targeting;

  GameUIManager().CreateControls(h.list, 1, 1);

  // A new round: the tips button with nothing offered yet.
  Tips().Reset();
  if (MA_EventHandler* tips = Tips().Setup())
    if (const int16_t status = h.list->AddHandler(tips)) return FailBuild(status);

  if (!h.overhead) h.overhead = CreateOverheadHandler();
  if (h.overhead)
    if (const int16_t status = h.list->AddHandler(h.overhead)) return FailBuild(status);

  h.golfer = new (std::nothrow) GolferEventHandler(4);
  if (!h.golfer) return FailBuild(ERR_MEMORYFULL);
  if (const int16_t status = h.list->AddHandler(h.golfer)) return FailBuild(status);

  h.afterShot = CreateAfterShotList();
  // Both lists show the one menu bar.
  if (const int status = InstallMenuBar(h.list)) return FailBuild(status);
  if (h.afterShot)
    if (const int status = InstallMenuBar(h.afterShot)) return FailBuild(status);
  if (const int status = BuildRoundMenuBar()) return FailBuild(status);

  if (h.targeting)
    if (const int16_t status = h.list->AddHandler(h.targeting)) return FailBuild(status);

  TGameUIManager& m = GameUIManager();
  m.inputEnabled = m.shotInputAllowed = m.chatAllowed = 1;

  if (!h.textStrip) {
    int32_t lineHeight = 16;
    if (StandardFonts[0]) {
      FontSelect(StandardFonts[0], DrawnImage(), 0, 0, 0, 0, 0);
      lineHeight = FontHeight();
    }
    h.textStrip = trycreatewindowadr(Facts().screenWidth, TextStripHeight(Facts().sizeSetting, lineHeight), 16);
  }
  ClearReplayPlaying();

  CurrentHandlerList() = h.list;
  h.list->ShowEach(0);
  h.list->EnableEach(0);
  // The chat box is not a turn's control: it takes lines and ages them in every golfer's turn, as long as the
  // round allows chat (disabled, its lines never went).
  if (h.chat) {
    h.chat->Enable(1, 0);
    h.chat->Redraw();
  }
  // Nor is the mic button: a golfer talks in any turn. Shown and enabled, it is usable, and shows so.
  if (h.mic) {
    h.mic->Activate(1, 0);
    h.mic->OnFocusChanged();
  }
  if (TGameChat* chat = ChatBox()) chat->Resume();
}

bool GameDynamicCamera() {
  const TPlayer* p = GolferToPlay();
  return p && (p->viewChoices & kDynamicCameraBit) != 0;
}

void UpdateGameUI(int redrawNow, int flagA, int flagB, int flagC) {
  InRoundHandlers& h = InRound();
  TGame* g = CurrentGame();
  if (TFlagAnimation* flag = GameFlagAnimation(false)) flag->DropIfPending();
  const bool dynamicCamera = GameDynamicCamera();
  if (g && g->IsNetworkGame() && h.chat) {
    // A line being typed steps aside while the round's screen changes; the next turn or hole takes it up again.
    if (TGameChat* chat = ChatBox()) chat->Suspend();
    h.chat->Redraw();
    if (TMA_EventHandlerList* current = CurrentHandlerList()) current->captured = 0;
  }
  // The golfer's own view again; the dynamic camera places itself anew unless the caller keeps it (flagA).
  CurrentMainView = &MainView;
  if (g) g->SetUpView(!dynamicCamera || flagA != 0, false);
  if (h.golfer) {
    h.golfer->Update(g ? g->state.currentPlayer : 0, flagC);
    h.golfer->Show(((flagA == 0 && dynamicCamera) || flagB) ? 0 : 1, 1);
  }
  // From the first golfer shown the hole panel stays up, and the overhead view while it is chosen; the tips
  // button lives while a person plays.
  if (h.holeGraphic) h.holeGraphic->Show(1, 0);
  if (h.overhead) h.overhead->Show(1, 0);
  if (Tips().button) {
    Tips().button->Show(1, 0);
    Tips().button->Enable(1, 0);
  }
  ViewUpdateScreenLayout();
  RedrawShotControls();
  if (redrawNow) RedrawScreenNow();
}

void DestroyGameUI() {
  InRoundHandlers& h = InRound();
  const bool built = h.list != nullptr;
  // The golfer's own view again: a follow or camera view goes with the hole.
  CurrentMainView = &MainView;
  // A pop-up of the shot controls holds the scene still while it is open; one that goes with the hole lets it move
  // again, or the next hole would start with its animations stopped.
  const TSettingsUI* bar = SettingsBar();
  if (PopupOpen() || (bar && bar->Open())) SetAnimationsPaused(false);
  // A new hole starts without a safe or aggressive plan.
  ResetAggrSafeChoice();
  AggrSafeChoice() = kChoiceNone;
  TMA_EventHandlerList*& current = CurrentHandlerList();
  if (current && current != h.afterShot && current != h.list) delete current;
  current = nullptr;
  // The scene draws over the chat's areas again.
  if (TGameChat* chat = ChatBox()) chat->Unmask();
  if (h.afterShot) {
    if (h.mic) h.afterShot->RemoveHandler(h.mic);
    if (h.chat) h.afterShot->RemoveHandler(h.chat);
    DestroyAfterShotList();
    h.afterShot = nullptr;
  }
  if (h.list) {
    // The list lets go of every handler it holds; the ones nobody else holds go with it.
    delete h.list;
    h.list = nullptr;
  }
  // No part of the interface stands over the view any more: the scene draws every pixel again, so the next hole
  // (or a panel laid out smaller) leaves no stale area that the view keeps away from.
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  if (overlay.pixels)
    for (int32_t y = 0; y < overlay.height; ++y)
      for (int32_t x = 0; x < overlay.width; ++x) overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] |= 0x8000;
  h.overhead = nullptr;
  Overhead().Release();
  h.holeGraphic = nullptr;
  h.targeting = nullptr;
  h.golfer = nullptr;
  // The chat box and the mic button live only in the lists.
  h.chat = nullptr;
  h.mic = nullptr;
  // The course's animations went with the build; the scene loads them again when it plays one.
  if (built) FreeAnimationShapes();
  FreeGameUIShapes();
  if (h.textStrip) {
    removewindow(h.textStrip);
    h.textStrip = nullptr;
  }
}
