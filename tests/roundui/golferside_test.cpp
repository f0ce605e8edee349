// The side a golfer's sprite is seen from, for the golfer animation's value: plain values by themselves, the special
// golfer's own animations through its special animation count.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "golf/player.h"
#include "roundui/gameui.h"

namespace {

TEST(GolferViewSide, PlainValuesAndTheSpecialGolfersAnimationsGiveTheirSides) {
  TPlayer special;
  special.model = 17;
  TPlayer plain;
  plain.model = 3;
  const struct {
    int value, specialSide, plainSide;
  } cases[] = {
      {0, 0, 0}, {2, 1, 1}, {4, 2, 2}, {6, 3, 3}, {8, 3, 3}, {1, 0, 0}, {9, 0, 0},
      // Model 17's own animations: 22 counts as 4, 28 as 2, 34 as 6, 38 as 8; others as 0. Any other model's
      // animations from 10 on count as 0.
      {22, 2, 0}, {28, 1, 0}, {46, 1, 0}, {34, 3, 0}, {36, 3, 0}, {38, 3, 0}, {40, 3, 0}, {23, 0, 0}, {10, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetGolferViewSide(special, c.value), c.specialSide) << c.value;
    EXPECT_EQ(GetGolferViewSide(plain, c.value), c.plainSide) << c.value;
  }
}

}  // namespace

#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "scene/golfview.h"

namespace {

// Poses the golfer in one picture (the putter's in another) and lists the animations it was asked for.
struct OnePictureScene : SceneProvider {
  std::vector<int> asked;
  GolferPose PoseGolferModel(const TPlayer& golfer, int animationIndex) override {
    asked.push_back(animationIndex);
    GolferPose p;
    p.movie = golfer.currentClub == 20 ? 1 : 0;
    p.frame = 1;
    p.figureHeight = 0x300000;
    return p;
  }
};

TEST(GolferSprites, TheDepthKeyOfACameraDepth) {
  const struct {
    float depth;
    bool fullWidth;
    uint16_t key;
  } cases[] = {{350.0f, false, 0xfffe}, {500.0f, true, 0xfffe}, {0.0f, false, 0x8000}, {-3.0f, true, 0x8000},
               {100.0f, false, 9362},   {100.0f, true, 9362 | 0x8000}, {1.0f, false, 92}};
  for (const auto& c : cases) EXPECT_EQ(GolferDepthKey(c.depth, c.fullWidth), c.key) << c.depth << c.fullWidth;
}

// The game's first golfer in play at (10, 20), the main view facing the ground 20 yards beyond it.
TPlayer* PlaceGolferBeforeTheView(TGame* g) {
  TPlayer* p = g->players->GetPlayer(0);
  p->flags |= kGolferTakesPart;
  p->ball.position = Vector3{10.0f, 20.0f, 0.0f};
  g->SetCurrentPlayer(0);
  MainView.FaceGroundPoint(Vector3{10.0f, 40.0f, 0.0f});
  return p;
}

// With the hardware renderer the golfer's key is the scene's own depth value for its camera depth (the top half of
// the range in the full-width view), and it is never lowered as the software picture's is.
TEST(GolferSprites, TheHardwareKeyIsTheScenesDepthValue) {
  InitDepthBands();
  for (const float d : {0.5f, 12.0f, 100.0f, 420.0f}) {
    EXPECT_EQ(GolferDepthKey(d, true, true), DepthValueForDistance(d, 1)) << d;
    EXPECT_EQ(GolferDepthKey(d, false, true), DepthValueForDistance(d, 3)) << d;
    EXPECT_NE(GolferDepthKey(d, true, true), GolferDepthKey(d, true, false)) << d;
  }
  OnePictureScene scene;
  SceneProvider* const kept = Svc().scene;
  Svc().scene = &scene;
  const uint8_t hardwareBefore = Facts().hardwareDisplay;
  Facts().hardwareDisplay = 1;
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame* g = CurrentGame();
  TPlayer* p = PlaceGolferBeforeTheView(g);
  GolferEventHandler h(4);
  h.Update(0, 0);
  ScreenPointF feet;
  MainView.ProjectToScreenFloat(p->ball.position, &feet);
  const bool full = MainView.viewWidth >= Facts().screenWidth;
  EXPECT_EQ(h.records[0][0].depthKey, DepthValueForDistance(feet.Z, full ? 1 : 3));
  h.Update(0, 0);  // placed again: not lowered
  EXPECT_EQ(h.records[0][0].depthKey, DepthValueForDistance(feet.Z, full ? 1 : 3));
  DeleteCurrentGame();
  Facts().hardwareDisplay = hardwareBefore;
  Svc().scene = kept;
}

// The handler poses the golfer once per side on its first update and keeps the pose; a club that asks for another
// picture poses it again; the scene reads the current side's record of the golfer to play.
TEST(GolferSprites, ColumnsArePosedOnceAndPosedAgainForAnotherClub) {
  OnePictureScene scene;
  SceneProvider* const kept = Svc().scene;
  Svc().scene = &scene;
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame* g = CurrentGame();
  TPlayer* p = g->players->GetPlayer(1);
  p->flags |= kGolferTakesPart;
  p->currentClub = 0;
  p->ball.position = Vector3{10.0f, 20.0f, 0.0f};
  g->SetCurrentPlayer(1);
  MainView.FaceGroundPoint(Vector3{10.0f, 40.0f, 0.0f});
  GolferEventHandler h(4);
  EXPECT_EQ(h.GetCurrentEntry(), nullptr);
  h.Update(1, 0);
  EXPECT_EQ(scene.asked, (std::vector<int>{0, 2, 4, 6}));
  ASSERT_NE(h.GetCurrentEntry(), nullptr);
  EXPECT_EQ(h.GetCurrentEntry(), &h.records[0][1]);
  for (int side = 0; side < 4; ++side) {
    EXPECT_EQ(h.records[side][1].pose.movie, 0) << side;
    EXPECT_EQ(h.records[side][1].live, 1) << side;
  }
  EXPECT_EQ(h.records[0][0].pose.movie, -1);  // another golfer's column stays empty
  p->currentClub = 20;
  h.Update(1, 0);
  for (int side = 0; side < 4; ++side) EXPECT_EQ(h.records[side][1].pose.movie, 1) << side;
  DeleteCurrentGame();
  Svc().scene = kept;
}


// In software the golfer's picture stands a little nearer than its feet; placed again on the range's putting green it
// stays over the ball.
TEST(GolferSprites, ASoftwareKeyIsLoweredWhenBuiltAndWhenPlacedAgainOffThePuttingGreen) {
  OnePictureScene scene;
  SceneProvider* const kept = Svc().scene;
  Svc().scene = &scene;
  const struct {
    uint32_t mode, facility;
    bool lowered;
  } cases[] = {{kModeStroke, 0, true}, {kModeDrivingRange, 0, true}, {kModeDrivingRange, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.facility);
    ASSERT_EQ(CreateGame(c.mode), 1);
    TGame* g = CurrentGame();
    if (c.mode == kModeDrivingRange) static_cast<TDrivingRangeGame*>(g)->facility = c.facility;
    PlaceGolferBeforeTheView(g);
    GolferEventHandler h(4);
    h.Update(0, 0);
    const GolferSpriteRecord& r = h.records[0][0];
    const uint16_t key = r.depthKey;
    ASSERT_GT(key, 138);
    h.Update(0, 0);  // placed again
    EXPECT_EQ(r.depthKey, c.lowered ? key : static_cast<uint16_t>(key + 138));
    DeleteCurrentGame();
  }
  Svc().scene = kept;
}

}  // namespace

#include "framework/ui/displaymgr.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "mmsystem.h"
#include "scene/shotanim.h"
#include "roundui/shotui.h"
#include "roundui/roundview.h"
#include "roundui/roundturn.h"
#include "golf/golfmsg.h"
#include "roundui/targeting.h"
#include "scene/softwalk.h"
#include "screen_fixture.h"
#include "shapewriter.h"

namespace {

// A one-frame movie of a figure of one colour standing on its hot spot.
std::vector<uint8_t> FigureMovie(uint16_t colour) {
  shapetools::Image image;
  image.type = 0x78;
  image.width = 20, image.height = 40;
  image.centrex = 10, image.centrey = 39;
  image.pixels.assign(static_cast<size_t>(image.width) * 40, colour);
  return shapetools::shapefile({{"ad01", image}});
}

// A swing movie of red figures standing on their hot spots, opened from memory as the scene's swing movie.
std::vector<uint8_t> RedSwingMovie() {
  std::vector<std::pair<std::string, shapetools::Image>> frames;
  for (int i = 1; i <= 3; ++i) {
    shapetools::Image image;
    image.type = 0x78;
    image.width = 20 + 2 * i, image.height = 40;
    image.centrex = image.width / 2, image.centrey = 39;
    image.pixels.assign(static_cast<size_t>(image.width) * 40, 0xF800);
    char name[8];
    std::snprintf(name, sizeof name, "sw%02d", i);
    frames.emplace_back(name, image);
  }
  return shapetools::shapefile(frames);
}

size_t RedIn(const MARect& r) {
  const WindowDesc* w = DrawnImage()->window;
  size_t red = 0;
  for (int32_t y = std::max(0, r.top); y < std::min(w->height, r.bottom); ++y)
    for (int32_t x = std::max(0, r.left); x < std::min(w->width, r.right); ++x)
      red += reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x] == 0xF800;
  return red;
}

struct PosingScene : SceneProvider {
  int frame = 1;
  std::vector<uint16_t> overlay;  // the view's overlay over the screen (none: no overlay)
  GolferPose PoseGolferModel(const TPlayer&, int) override { return GolferPose{0, frame, 0x300000}; }
  Image16 GolfViewOverlay() override {
    if (overlay.empty()) return Image16{nullptr, 0, 0, 0};
    return Image16{overlay.data(), roundtest::kW, roundtest::kH, roundtest::kW};
  }
};

size_t RedInColumns(const MARect& r, int32_t from, int32_t to) {
  return RedIn(MARect{std::max(r.left, from), r.top, std::min(r.right, to), r.bottom});
}


class GolferSpritePictures : public roundtest::RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    keptScene_ = Svc().scene;
    keptView_ = MainView;
    keptAim_ = AimPoint;
    keptAimBall_ = AimBall;
  }
  void TearDown() override {
    DeleteCurrentGame();
    Movies().swing[0].Close();
    MainView = keptView_;
    AimPoint = keptAim_;
    AimBall = keptAimBall_;
    Svc().scene = keptScene_;
    RoundPictures::TearDown();
  }

  // A stroke game whose first `golfers` golfers take part, three yards apart from (10, 20), the first to play.
  static TGame* StartGolfers(int golfers = 1) {
    if (CreateGame(kModeStroke) != 1) return nullptr;
    TGame* g = CurrentGame();
    for (int s = 0; s < golfers; ++s) {
      TPlayer* p = g->players->GetPlayer(s);
      p->flags |= kGolferTakesPart | kGolferFlag5;
      p->ball.position = Vector3{10.0f + 3.0f * s, 20.0f, 0.0f};
    }
    g->SetCurrentPlayer(0);
    return g;
  }

  // The golfers started with `scene` posing them, the main view over the whole screen behind the first golfer's
  // ball, aimed up the screen.
  static TGame* StartBehind(SceneProvider& scene, int golfers = 1) {
    Svc().scene = &scene;
    TGame* g = StartGolfers(golfers);
    if (!g) return nullptr;
    const int32_t whole[4] = {0, 0, roundtest::kW, roundtest::kH};
    MainView.SetViewport(whole, nullptr, 0, 1);
    AimPoint = Vector3{10.0f, 200.0f, 0.0f};
    AimBall = g->players->GetPlayer(0)->ball.position;  // the aim laid out for the ball where it lies
    PlaceViewBehind(MainView, g->players->GetPlayer(0)->ball.position, AimPoint);
    return g;
  }

  // The red swing movie opened as the scene's swing movie (kept open until the test ends).
  TStreamedShapeMove& OpenRedSwing() {
    redSwing_ = RedSwingMovie();
    TStreamedShapeMove& swing = Movies().swing[0];
    EXPECT_EQ(swing.OpenMemory(redSwing_.data(), redSwing_.size()), 0);
    return swing;
  }

  std::vector<uint8_t> redSwing_;

 private:
  SceneProvider* keptScene_ = nullptr;
  TGolfView keptView_;
  Vector3 keptAim_{};
  Vector3 keptAimBall_{};
};

// Each record keeps a picture of its own, copied from the posed frame: it outlives the movie it came from, the scene
// draws the golfer to play from it (and its first image from the first record), the handler draws it over the view
// at the golfer's feet and its erase puts the view back; a golfer whose animation has moved on is posed again first.
TEST_F(GolferSpritePictures, TheRecordsOwnPictureIsDrawnAndErasedAndFollowsTheAnimation) {
  TStreamedShapeMove& swing = OpenRedSwing();
  PosingScene scene;
  // The golfer aims where the view looks: seen from behind.
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  TPlayer* p = g->players->GetPlayer(0);
  p->currentClub = 0;
  // The view's background the erase restores.
  BlitImage(RoleImage(kRoleErase), MARect{0, 0, roundtest::kW, roundtest::kH}, DrawnImage(),
            MARect{0, 0, roundtest::kW, roundtest::kH});

  auto owned = std::make_unique<GolferEventHandler>(4);
  GolferEventHandler* h = owned.get();
  h->Update(0, 0);
  ASSERT_NE(h->GetCurrentEntry(), nullptr);
  const GolferSpriteRecord& r = *h->GetCurrentEntry();
  ASSERT_NE(r.pose.picture, nullptr);
  EXPECT_NE(r.pose.picture, swing.FrameRef(1));
  EXPECT_EQ(r.graphic.width, 22);
  EXPECT_EQ(r.graphic.height, 40);
  EXPECT_EQ(h->GetFirstEntry(), &h->records[0][0]);
  swing.Close();  // the record's picture is its own
  const uint16_t* pixels = reinterpret_cast<const uint16_t*>(r.pose.picture + 16);
  EXPECT_EQ(pixels[0], 0xF800);
  EXPECT_EQ(pixels[22 * 40 - 1], 0xF800);
  ASSERT_EQ(swing.OpenMemory(redSwing_.data(), redSwing_.size()), 0);

  h->Show(1, 0);
  const size_t before = RedIn(MARect{0, 0, roundtest::kW, roundtest::kH});
  h->Draw(0);
  const MARect drawn = h->figureRect;
  ASSERT_GT(r.screenValue, 0) << r.x << "," << r.y;
  ASSERT_LT(drawn.left, drawn.right);
  EXPECT_GT(RedIn(drawn), before + 20);
  const int32_t feetX = MainView.viewLeft + r.x;
  EXPECT_LE(drawn.left, feetX);
  EXPECT_GE(drawn.right, feetX);
  EXPECT_NEAR(drawn.bottom, MainView.viewTop + r.y + 1, 2);

  // Erased only while the shot group shows its full panel; then the view's background is back.
  h->Erase(0);
  EXPECT_GT(RedIn(drawn), before + 20);
  TShotUIManager shot;
  InRound().shotUI = &shot;
  shot.SetUserWord(1);
  h->Erase(0);
  EXPECT_EQ(RedIn(drawn), 0u);
  InRound().shotUI = nullptr;

  // Where a part of the interface stands over the view (its overlay bit clear), the golfer leaves the screen alone.
  scene.overlay.assign(static_cast<size_t>(roundtest::kW) * roundtest::kH, 0x8000);
  for (int32_t y = 0; y < roundtest::kH; ++y)
    for (int32_t x = feetX; x < roundtest::kW; ++x) scene.overlay[static_cast<size_t>(y) * roundtest::kW + x] = 0;
  h->Draw(0);
  EXPECT_GT(RedInColumns(drawn, 0, feetX), 20u);
  EXPECT_EQ(RedInColumns(drawn, feetX, roundtest::kW), 0u);
  scene.overlay.clear();

  // The record was built with another animation value than the golfer's now: it is posed and copied again before
  // it is drawn, and remembers the value.
  scene.frame = 3;
  h->builtWith[0][0] = 5;
  h->Draw(0);
  EXPECT_EQ(h->records[0][0].graphic.width, 26);
  EXPECT_EQ(h->builtWith[0][0], 0);
  EXPECT_EQ(h->lastAnimation, 0);

  owned.reset();
}


// The installation's table names the address seen from the golfer's other sides; lines of another form, sides out of
// range and a side named twice are passed over.
TEST(GolferSprites, TheSwingTableNamesTheOtherSidesMovies) {
  const std::string text =
      "g01swing.fsh 14 23 48.0\nside 2 b.fsh bp.fsh\n# side 1 x.fsh y.fsh\nside 4 no.fsh no.fsh\nside 1 a.fsh ap.fsh\n"
      "side 2 again.fsh again.fsh\nside 3 c.fsh\n";
  std::string sides[3][2];
  EXPECT_EQ(ParseSwingSides(text.data(), text.size(), sides), 2);
  EXPECT_EQ(sides[0][0], "a.fsh");
  EXPECT_EQ(sides[0][1], "ap.fsh");
  EXPECT_EQ(sides[1][0], "b.fsh");
  EXPECT_EQ(sides[1][1], "bp.fsh");
  EXPECT_EQ(sides[2][0], "");
  SwingTableRow rows[3];
  EXPECT_FALSE(ParseSwingTable(text.data(), text.size(), rows)) << "side lines are no swing rows";
}

// The scene as the program's provider poses the golfer and runs its address animation: the address of the side the
// animation value stands for, at its step.
struct SidePosingScene : SceneProvider {
  GolferPose PoseGolferModel(const TPlayer& golfer, int animationValue) override {
    return PoseAtAddress(golfer, SideOfAnimationIndex(GolferAnimIndex(animationValue)), GolferAnimStep(animationValue));
  }
  void StartGolferAnimation(TPlayer& golfer) override { StartAddressAnimation(golfer); }
  void GolferAnimationHook(TPlayer& golfer) override { KeepAddressAnimationInStep(golfer); }
  int32_t GolferAnimationValue(const TPlayer& golfer, int32_t animationIndex, double perSecond) override {
    return AddressAnimationValue(golfer, animationIndex, perSecond);
  }
  Image16 GolfViewOverlay() override { return Image16{nullptr, 0, 0, 0}; }
};

// A movie of one figure a frame, each frame in its own colour.
std::vector<uint8_t> ColouredFiguresMovie(std::initializer_list<uint16_t> colours) {
  std::vector<std::pair<std::string, shapetools::Image>> frames;
  for (const uint16_t colour : colours) {
    shapetools::Image image;
    image.type = 0x78;
    image.width = 20, image.height = 40;
    image.centrex = 10, image.centrey = 39;
    image.pixels.assign(static_cast<size_t>(image.width) * 40, colour);
    frames.emplace_back("ad" + std::to_string(frames.size() + 1), image);
  }
  return shapetools::shapefile(frames);
}

// The golfer at address waggles: the handler starts its address animation as it sets the golfer up; the step the
// animation reaches on the clock (the still stance a while, then the waggle's pictures) changes the animation value,
// so the record of the side is built again from that step's picture of the side's address movie before it is drawn,
// and the idle pass asks for the view again only when the step has moved on.
TEST_F(GolferSpritePictures, TheGolferAtAddressWagglesItsRecordBuiltAgainForEachStep) {
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
  SceneMovies& m = Movies();
  m.loadedFrom = Facts().dataFolder ? Facts().dataFolder : "";
  const std::vector<uint8_t> swing = FigureMovie(0x8410);
  const std::vector<uint8_t> behind = ColouredFiguresMovie({colours[0], colours[1], colours[2], colours[3]});
  ASSERT_EQ(m.swing[0].OpenMemory(swing.data(), swing.size()), 0);
  ASSERT_EQ(m.behind[0].OpenMemory(behind.data(), behind.size()), 0);
  m.table[0].figureHeight = 0x140000;
  SidePosingScene scene;
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  TPlayer* p = g->players->GetPlayer(0);
  p->currentClub = 0;
  p->addressAnimationStart = 0;

  GolferEventHandler h(4);
  EXPECT_EQ(h.AnimationValue(), 0) << "not started: the still stance";
  h.Update(0, 0);
  ASSERT_NE(p->addressAnimationStart, 0u) << "the set-up starts the golfer's animation";
  h.Show(1, 0);
  const uint32_t start = p->addressAnimationStart;
  const struct {
    uint32_t at;  // ms after the start
    int step;
  } cases[] = {{0, 0}, {1000, 0}, {1805, 1}, {1875, 2}, {1945, 3}, {2010, 0}, {3500, 0}, {2010 + 1805, 1}};
  int32_t last = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    winapi::testing::AdvanceClock(start + c.at - timeGetTime());
    const int32_t value = h.AnimationValue();
    EXPECT_EQ(GolferAnimIndex(value), 0);
    EXPECT_EQ(GolferAnimStep(value), c.step);
    h.Draw(0);
    const GolferSpriteRecord* r = h.GetCurrentEntry();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->pose.picture, nullptr);
    EXPECT_EQ(r->pose.frame, c.step + 1);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(r->pose.picture + 16)[0], colours[c.step]) << "the step's picture";
    EXPECT_EQ(h.builtWith[0][0], value);
    EXPECT_EQ(h.lastAnimation, value);
    if (last >= 0 && last != value) EXPECT_NE(h.builtWith[0][0], last);
    last = value;
  }
  // Without an address movie for the side the golfer stands still.
  m.behind[0].Close();
  EXPECT_EQ(AddressFrameCount(*p, 0), 1);
  EXPECT_EQ(GolferAnimStep(h.AnimationValue()), 0);
  DeleteCurrentGame();
  m.loadedFrom.clear();
}

// A golfer posed by the program's scene from stand-in movies: a grey swing, and behind the ball an address movie of
// four pictures of four colours (the still stance, then three of the waggle).
class WagglingGolfer : public GolferSpritePictures {
 protected:
  void SetUp() override {
    GolferSpritePictures::SetUp();
    SceneMovies& m = Movies();
    m.loadedFrom = Facts().dataFolder ? Facts().dataFolder : "";
    swing_ = FigureMovie(0x8410);
    behind_ = ColouredFiguresMovie({0xF800, 0x07E0, 0x001F, 0xFFE0});
    ASSERT_EQ(m.swing[0].OpenMemory(swing_.data(), swing_.size()), 0);
    ASSERT_EQ(m.behind[0].OpenMemory(behind_.data(), behind_.size()), 0);
    m.table[0].figureHeight = 0x140000;
    TGame* g = StartBehind(scene_);
    ASSERT_NE(g, nullptr);
    p_ = g->players->GetPlayer(0);
    p_->currentClub = 0;
    // No person's swing is awaited from a round an earlier test left open.
    EndTurnWithoutShot();
  }
  void TearDown() override {
    Movies().behind[0].Close();
    Movies().loadedFrom.clear();
    GolferSpritePictures::TearDown();
  }
  SidePosingScene scene_;
  TPlayer* p_ = nullptr;
  std::vector<uint8_t> swing_, behind_;
};

// After every update of the golfer's sprites the game's golfer animation hook runs: a golfer come to another ball
// (its next shot) steps up to it, so its address animation starts again from the still stance; an update at the same
// ball (the view turned while aiming) leaves the waggle where it is.
TEST_F(WagglingGolfer, AGolferAtItsNextBallStandsStillBeforeItWagglesAgain) {
  TPlayer* p = p_;
  p->addressAnimationStart = 0;
  GolferEventHandler h(4);
  h.Update(0, 0);
  const uint32_t start = p->addressAnimationStart;
  ASSERT_NE(start, 0u);
  const struct {
    const char* what;
    bool moveBall;
    int stepAfter;  // the step 1875 ms into the waggle cycle of the first start, after the update
  } cases[] = {{"the view turned at the same ball", false, 2}, {"the golfer at its next ball", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p->addressAnimationStart = start;
    p->addressAnimationAt = p->ball.position;
    winapi::testing::AdvanceClock(start + 1875 - timeGetTime());
    ASSERT_EQ(GolferAnimStep(h.AnimationValue()), 2) << "mid-waggle before the update";
    const Vector3 kept = p->ball.position;
    if (c.moveBall) p->ball.position.y += 150.0f;
    h.Update(0, 0);
    EXPECT_EQ(GolferAnimStep(h.AnimationValue()), c.stepAfter);
    if (c.moveBall) {
      // The still stance, then the waggle again on the new start.
      winapi::testing::AdvanceClock(1805);
      EXPECT_EQ(GolferAnimStep(h.AnimationValue()), 1);
    }
    p->ball.position = kept;
  }
}

// The golfer to play waggles on the screen whoever plays it: while it stands at its ball before its shot (another
// machine's golfer aiming, a computer golfer about to play, this machine's person awaited) a step of its waggle asks
// for the view again; once a shot is under way here, or another machine's shot plays, it does not.
TEST_F(WagglingGolfer, EveryGolferStandingAtItsBallWagglesOnTheScreen) {
  TPlayer* p = p_;
  ASSERT_FALSE(AwaitingSwing());
  GolferEventHandler h(4);
  h.Update(0, 0);
  h.Show(1, 0);
  const uint32_t start = p->addressAnimationStart;
  const GolfHandlerState keptState = GolfState;
  const struct {
    uint32_t status;
    uint32_t shotInProgress;
    bool asks;
  } cases[] = {{kGolfShotBegins, 0, true},  {kGolfBeforeShot, 0, true},         {kGolfShowGolfer, 0, true},
               {kGolfShotBegins, 1, false}, {kGolfRemoteSettings, 0, false}, {kGolfBallStopped, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status << " " << c.shotInProgress);
    GolfState.status = c.status;
    GolfState.shotInProgress = c.shotInProgress;
    // The still stance drawn, then the waggle's first step reached.
    winapi::testing::AdvanceClock(start + 100 - timeGetTime());
    h.Draw(0);
    TakeRoundViewRequest();
    h.OnIdle();
    EXPECT_FALSE(TakeRoundViewRequest()) << "the same step asks for nothing";
    winapi::testing::AdvanceClock(1705);
    h.OnIdle();
    EXPECT_EQ(TakeRoundViewRequest(), c.asks);
  }
  GolfState = keptState;
}

// The still stance a while, the waggle's pictures one after the other, and again; a one-picture movie stands still.
TEST(AddressSteps, TheStillStanceThenTheWaggleAndAgain) {
  const struct {
    int frames;
    uint32_t ms;
    int step;
  } cases[] = {{1, 5000, 0}, {0, 5000, 0}, {8, 0, 0},    {8, 1799, 0}, {8, 1800, 1},
               {8, 1869, 1}, {8, 1870, 2}, {8, 2289, 7}, {8, 2290, 0}, {8, 2290 + 1800, 1}};
  for (const auto& c : cases) EXPECT_EQ(AddressStepAt(c.frames, c.ms), c.step) << c.frames << " " << c.ms;
}

// Each side's record is posed from that side's own movie (the behind view's for a side the installation lacks), and
// the handler draws the record of the side the main view sees the golfer from.
TEST_F(GolferSpritePictures, EachSidesRecordComesFromThatSidesMovie) {
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
  std::vector<uint8_t> movies[4];
  SceneMovies& m = Movies();
  // The movies already loaded for the data folder stay; these stand in for them for the test.
  m.loadedFrom = Facts().dataFolder ? Facts().dataFolder : "";
  for (int s = 0; s < 4; ++s) {
    movies[s] = FigureMovie(colours[s]);
    TStreamedShapeMove& movie = s == 0 ? m.swing[0] : m.sides[s - 1][0];
    ASSERT_EQ(movie.OpenMemory(movies[s].data(), movies[s].size()), 0) << s;
  }
  m.table[0].figureHeight = 0x140000;
  SidePosingScene scene;
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  TPlayer* p = g->players->GetPlayer(0);
  p->currentClub = 0;

  GolferEventHandler h(4);
  h.Update(0, 0);
  for (int s = 0; s < 4; ++s) {
    const GolferSpriteRecord& r = h.records[s][0];
    ASSERT_NE(r.pose.picture, nullptr) << s;
    EXPECT_EQ(r.pose.side, s);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(r.pose.picture + 16)[0], colours[s]) << s;
    EXPECT_EQ(h.builtWith[s][0], 2 * s);
  }
  // Seen from behind the ball: side 0; the view turned about the golfer: the side it now sees.
  EXPECT_EQ(h.AnimationValue(), 0);
  h.Show(1, 0);
  for (int q = 0; q < 4; ++q) {
    SCOPED_TRACE(q);
    MainView.SetHeading(MainView.heading + (q ? 0x4000 : 0));
    EXPECT_EQ(h.AnimationValue(), 2 * q);
    EXPECT_EQ(GolferAnimationValueInView(MainView, p->ball.position, AimPoint), 2 * q);
    h.Draw(0);
    EXPECT_EQ(h.currentSide, q);
    EXPECT_EQ(h.GetCurrentEntry(), &h.records[q][0]);
  }
  // A side the installation has no movie for shows the behind view's picture.
  m.sides[1][0].Close();
  EXPECT_EQ(PoseAtAddress(*p, 2).side, 0);
  EXPECT_EQ(PoseAtAddress(*p, 3).side, 3);

  DeleteCurrentGame();
  for (int s = 1; s < 4; ++s) m.sides[s - 1][0].Close();
  m.loadedFrom.clear();
}

// The scene draws the golfer at address from the record of the side the handler then draws its sprite from, whatever
// way the view turned since the last picture: never two figures of two sides.
TEST_F(GolferSpritePictures, TheSceneDrawsTheGolferFromTheSideItsSpriteIsDrawnFrom) {
  OpenRedSwing();
  struct RecordingScene : PosingScene {
    const GolferEventHandler* handler = nullptr;
    const GolferSpriteRecord* drawn = nullptr;
    bool DrawGolfView() override {
      drawn = handler->GetCurrentEntry();
      return true;
    }
  } scene;
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  g->players->GetPlayer(0)->currentClub = 0;

  GolferEventHandler h(4);
  scene.handler = &h;
  InRound().golfer = &h;
  h.Update(0, 0);
  h.Show(1, 0);
  const struct {
    int32_t turn;  // the view's heading turned about the golfer
    int side;
  } cases[] = {{0x8000, 2}, {0x4000, 1}, {0, 0}, {0xC000, 3}};
  const int32_t behind = MainView.heading;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    MainView.SetHeading(behind + c.turn);
    DrawRoundView();
    EXPECT_EQ(scene.drawn, &h.records[c.side][0]);
    h.Draw(0);
    EXPECT_EQ(h.currentSide, c.side);
    EXPECT_EQ(scene.drawn, h.GetCurrentEntry());
  }
  InRound().golfer = nullptr;
}

// Once the ball has moved on from where the aim was laid out (the shot played, its after-shot stage up), the last
// shot's aim no longer turns the golfer: drawn from the side that aim gives from the ball's new place, the golfer
// stood mirrored beside the one placed for the next shot. A new aim laid out there turns it again.
TEST_F(GolferSpritePictures, TheLastShotsAimDoesNotTurnTheGolferAtTheBallsNewPlace) {
  PosingScene scene;
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  TPlayer* p = g->players->GetPlayer(0);
  GolferEventHandler h(4);
  const struct {
    Vector3 aim;  // the last shot's aim, from the ball's first place (10, 20)
    int side;     // the side the golfer is seen from while the ball lies there
  } cases[] = {{{10.0f, 200.0f, 0.0f}, 0}, {{10.0f, -200.0f, 0.0f}, 2}, {{200.0f, 20.0f, 0.0f}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    p->ball.position = Vector3{10.0f, 20.0f, 0.0f};
    AimPoint = c.aim;
    AimBall = p->ball.position;
    EXPECT_EQ(GetGolferViewSide(*p, h.AnimationValue()), c.side);
    // The shot played: the ball rests past the aim's line; the view still looks up the screen.
    p->ball.position = Vector3{14.0f, 60.0f, 0.0f};
    EXPECT_EQ(h.AnimationValue(), 0);
    // The next aim, laid out from the new place.
    AimBall = p->ball.position;
    EXPECT_EQ(h.AnimationValue(), GolferAnimationValueInView(MainView, p->ball.position, AimPoint));
  }
}

size_t DarkerIn(const MARect& r) {
  const WindowDesc* w = DrawnImage()->window;
  const WindowDesc* clean = RoleImage(kRoleErase)->window;
  size_t n = 0;
  for (int32_t y = std::max(0, r.top); y < std::min(w->height, r.bottom); ++y)
    for (int32_t x = std::max(0, r.left); x < std::min(w->width, r.right); ++x) {
      const uint16_t p = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x];
      const uint16_t q = reinterpret_cast<const uint16_t*>(clean->pixels + y * clean->rowbytes)[x];
      n += p != q && p != 0xF800 && (p >> 11) <= (q >> 11) && ((p >> 5) & 63) <= ((q >> 5) & 63);
    }
  return n;
}

// While shown the golfer casts its shadow on the ground beside its feet, darkening the view there once however often
// it is drawn; its erase takes the shadow too; a golfer drawn only for the dynamic camera (hidden) casts none.
TEST_F(GolferSpritePictures, TheGolferCastsItsShadowWhileShown) {
  OpenRedSwing();
  PosingScene scene;
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  TPlayer* p = g->players->GetPlayer(0);
  // A ground of mid grey the shadow shows on.
  WindowDesc* screen = DrawnImage()->window;
  for (int32_t y = 0; y < screen->height; ++y)
    std::fill_n(reinterpret_cast<uint16_t*>(screen->pixels + y * screen->rowbytes), screen->width, uint16_t{0x8410});
  const MARect all{0, 0, roundtest::kW, roundtest::kH};
  BlitImage(RoleImage(kRoleErase), all, DrawnImage(), all);

  GolferEventHandler h(4);
  h.Update(0, 0);
  h.Show(1, 0);
  h.Draw(0);
  const MARect figure = h.figureRect, shadow = h.shadowRect;
  ASSERT_LT(figure.left, figure.right);
  ASSERT_LT(shadow.left, shadow.right) << "a shown golfer casts a shadow";
  const size_t dark = DarkerIn(all);
  EXPECT_GT(dark, 50u);
  // Beside the feet: from the feet line up the screen, reaching left of the figure.
  EXPECT_LE(shadow.bottom, figure.bottom + 1);
  EXPECT_LT(shadow.left, figure.left);
  EXPECT_EQ(h.drawnRect.left, std::min(figure.left, shadow.left));
  const WindowDesc* w = DrawnImage()->window;
  const uint16_t shaded = reinterpret_cast<const uint16_t*>(w->pixels + shadow.top * w->rowbytes)[shadow.left];
  // Drawn again over the same picture: the ground darkens no further.
  h.Draw(0);
  EXPECT_EQ(DarkerIn(all), dark);
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(w->pixels + shadow.top * w->rowbytes)[shadow.left], shaded);
  // Erased with the figure.
  TShotUIManager shot;
  InRound().shotUI = &shot;
  shot.SetUserWord(1);
  h.Erase(0);
  EXPECT_EQ(DarkerIn(all), 0u);
  InRound().shotUI = nullptr;
  // Hidden, drawn for the dynamic camera: the figure only.
  h.Show(0, 0);
  p->viewChoices |= kDynamicCameraBit;
  h.Draw(0);
  EXPECT_EQ(h.shadowRect.right, h.shadowRect.left);
  EXPECT_EQ(DarkerIn(all), 0u);
}

// From a shot's hand-over until the after-shot choice puts the views back, the follow view is the picture and its
// follow movie is the golfer there: the handler draws no figure at address at the ball (with its shadow), which after
// a shot into the water stood a second golfer in the pond. Back in the golfer's own view it draws the golfer again.
TEST_F(GolferSpritePictures, InTheFollowViewTheGolferAtAddressIsNotDrawnAgain) {
  OpenRedSwing();
  PosingScene scene;
  TGame* g = StartBehind(scene);
  ASSERT_NE(g, nullptr);
  const MARect all{0, 0, roundtest::kW, roundtest::kH};
  BlitImage(RoleImage(kRoleErase), all, DrawnImage(), all);
  GolferEventHandler h(4);
  h.Update(0, 0);
  h.Show(1, 0);
  const size_t before = RedIn(all);
  const struct {
    TGolfView* current;
    bool drawn;
  } cases[] = {{&MainView, true}, {&FollowView, false}, {&MainView, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current == &FollowView ? "follow view" : "golfer's view");
    BlitImage(DrawnImage(), all, RoleImage(kRoleErase), all);
    CurrentMainView = c.current;
    h.Draw(0);
    CurrentMainView = &MainView;
    if (c.drawn) {
      EXPECT_LT(h.figureRect.left, h.figureRect.right);
      EXPECT_GT(RedIn(all), before + 20);
    } else {
      EXPECT_EQ(RedIn(all), before) << "a second golfer figure at the ball";
      EXPECT_EQ(h.figureRect.right, h.figureRect.left);
      EXPECT_EQ(h.drawnRect.right, h.drawnRect.left);
    }
  }
}

// Drawing the golfer to play first steps the golfers' own animations that are placed, running and due a frame (here
// another golfer's swing); a finished one is left as it is.
TEST_F(GolferSpritePictures, DrawingTheGolferStepsTheGolfersOwnAnimations) {
  TStreamedShapeMove& swing = OpenRedSwing();
  PosingScene scene;
  TGame* g = StartBehind(scene, 2);
  ASSERT_NE(g, nullptr);
  TGolferAnimation& other = GolferSwing(*g->players->GetPlayer(1));
  ASSERT_EQ(other.PlaceSwing(&swing, &MainView, g->players->GetPlayer(1)->ball.position, 2, 3, 0x300000), 0);
  other.lastFrameTime = timeGetTime() - 5000;
  const int32_t before = other.frameCounter;
  ASSERT_LT(before, other.frameCount);

  GolferEventHandler h(4);
  h.Update(0, 0);
  h.Show(1, 0);
  h.Draw(0);
  EXPECT_GT(other.frameCounter, before);
  other.frameCounter = other.frameCount;
  other.lastFrameTime = timeGetTime() - 5000;
  h.Draw(0);
  EXPECT_EQ(other.frameCounter, other.frameCount);

  other.Reset();
}

}  // namespace
