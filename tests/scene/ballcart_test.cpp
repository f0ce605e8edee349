// The driving range's ball cart on the demo installation's range: it drives along the range's middle line and turns
// at its ends; a ball on it counts once in ten seconds of the clock, each hit with its sounds, the third blowing it
// up until its explosion has played; a range without both of its movies has no cart.
// Between shots the cart is drawn on the still picture; its sounds follow the sound settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "course/preferences.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/player.h"
#include "holeview.h"
#include "mmsystem.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/ballcart.h"
#include "scene/cammount.h"
#include "scene/camkinds.h"
#include "scene/golfdraw.h"
#include "scene/install.h"
#include "scene/movingcam.h"
#include "scene/scenesprite.h"
#include "support/demo_installation.h"
#include "winapi/testing.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

struct HeardSounds : SoundProvider {
  std::vector<std::string> names;
  uint32_t PlayEffect(const char* name, int volume) override {
    names.push_back(std::string(name) + (volume == 127 ? "" : "(quiet)"));
    return 1;
  }
};

// The round's recording as far as the cart sees it: its frame count, the strikes that cut it where the ball stood,
// and the flight's frames when a test records one.
struct RecordedShot : RoundInterfaceProvider {
  struct Frame {
    uint32_t time;
    Vector3 at;
    bool outOfBounds;
  };
  int frames = 0, marks = 0;
  std::vector<Frame> flight;
  int ShotReplayFrameCount() override { return frames; }
  void SetShotReplayFrameCount(int count) override { frames = count; }
  void MarkShotReplay() override {
    ++marks;
    frames = 40;  // where the ball stood
  }
  // The ball's play-back: the last recorded frame at or before `elapsed`.
  bool SampleShotReplay(uint32_t elapsed, float* position, uint8_t* event, bool* ended) override {
    const int count = std::min(frames, static_cast<int>(flight.size()));
    if (count < 1) return false;
    int n = 0;
    while (n + 1 < count && flight[static_cast<size_t>(n + 1)].time - flight[0].time <= elapsed) ++n;
    uint32_t time = 0;
    ShotReplayFrame(n, &time, position, event);
    *ended = elapsed >= flight.back().time - flight[0].time;
    return true;
  }
  bool ShotReplayFrame(int n, uint32_t* time, float* position, uint8_t* event) override {
    if (n < 0 || n >= static_cast<int>(flight.size()) || n >= frames) return false;
    const Frame& f = flight[static_cast<size_t>(n)];
    *time = f.time;
    position[0] = f.at.x, position[1] = f.at.y, position[2] = f.at.z;
    std::fill(event, event + kBallEventBytes, uint8_t{0});
    event[kBallFlagOutOfBounds] = f.outOfBounds;
    return true;
  }
};

class BallCartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = TempFolderPattern("teebox_cart");
    folder_ = mkdtemp(pattern.data());
    mkdemo::DemoOptions options;
    options.holes = 1;
    std::string error;
    loaded_ = MakeDemoInstallationCached(folder_, options, error) && holeview::LoadDemoRange(folder_, error);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  void SetUp() override {
    ASSERT_TRUE(loaded_);
    winapi::testing::UseVirtualClock(true, 50000);
    previous_ = Svc().sound;
    Svc().sound = &heard_;
    previousRound_ = Svc().round;
    Svc().round = &shot_;
    Facts().appActive = 1;
    savedSettings_ = SoundSettings();
    SoundSettings() = 0x1F;
    holeview::SetUpView(view_, 640, 480, 0);
    BallStateReset(&ball_.ball);
    ball_.ball.position = Vector3{0.0f, -500.0f, 0.0f};  // far from the cart's line
  }
  void TearDown() override {
    FreeBallCart();
    RemoveAllAnimations();
    AnimSurfaces() = AnimationSurfaces{};
    Svc().sound = previous_;
    Svc().round = previousRound_;
    SoundSettings() = savedSettings_;
    Facts().gameDiscFolder = nullptr;
    winapi::testing::UseVirtualClock(false);
  }

  // The cart loaded and driving, striking balls from the test's ball and golfer.
  TBallCartAnimation& Cart() {
    EXPECT_TRUE(LoadBallCart("\\DATA"));
    PlaceBallCart(&view_);
    StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
    return *BallCart();
  }
  // A ball dropped onto the cart, then taken away.
  void Strike(TBallCartAnimation& cart) {
    ball_.ball.position = Vector3{cart.world.x, cart.world.y, cart.world.z + 1.0f};
    Step(cart, 40);
    ball_.ball.position = Vector3{0.0f, -500.0f, 0.0f};
  }
  // One pass of the cart `ms` of the clock on.
  void Step(TBallCartAnimation& cart, uint32_t ms) {
    winapi::testing::AdvanceClock(ms);
    now_ += ms;
    int finished = 0;
    ASSERT_EQ(cart.Update(&finished, now_), 0);
  }

  static inline std::string folder_;
  static inline bool loaded_ = false;
  SoundProvider* previous_ = nullptr;
  RoundInterfaceProvider* previousRound_ = nullptr;
  HeardSounds heard_;
  RecordedShot shot_;
  TGolfView view_;
  TBallAnimation ball_;
  TPlayer golfer_;
  uint32_t now_ = 1000;
  uint8_t savedSettings_ = 0;
};

TEST_F(BallCartTest, DrivesAlongTheMiddleOfTheRangeAndTurnsAtItsEnds) {
  TBallCartAnimation& cart = Cart();
  const TerrainGrid& g = CurrentTerrain();
  const float end = static_cast<float>(g.width) / 2.0f - 71.0f, middle = static_cast<float>(g.depth / 2) - g.originY;
  EXPECT_EQ(std::fabs(cart.world.x), end);
  EXPECT_EQ(cart.world.y, middle);
  EXPECT_EQ(std::fabs(cart.velocity.x), TBallCartAnimation::kSpeed);
  int turns = 0;
  float last = cart.world.x;
  for (int i = 0; i < 400 && turns < 2; ++i) {
    Step(cart, 125);
    ASSERT_EQ(cart.world.y, middle);
    if (cart.IsOnRange()) {
      EXPECT_NEAR(cart.world.z, GetTerrainHeight(cart.world.x, cart.world.y) + 0.1f, 1e-4f);
    }
    // A step of the route, or a fresh start at one end after leaving the range at the other.
    if (std::fabs(cart.world.x - last) > 2.0f) {
      ++turns;
      EXPECT_EQ(std::fabs(cart.world.x), end) << i;
    } else {
      EXPECT_LE(std::fabs(cart.world.x), end + 3.0f) << i;
    }
    EXPECT_GE(cart.frameCounter, 1);
    EXPECT_LE(cart.frameCounter, cart.loopLength);
    last = cart.world.x;
  }
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(BallCartHits(), 0);
  EXPECT_TRUE(heard_.names.empty());
}

TEST_F(BallCartTest, ABallOnTheCartCountsOnceInTenSecondsAndTheThirdHitBlowsItUp) {
  TBallCartAnimation& cart = Cart();
  const struct {
    uint32_t after;  // ms of the clock since the row before
    bool onCart, outOfBounds;
    int hits;
    std::vector<std::string> sounds;
  } rows[] = {
      {40, false, false, 0, {}},
      {40, true, false, 1, {"carthit", "cart1"}},
      {9999, true, false, 1, {}},  // the same ball still there, or a second one: within the quiet time
      {1, true, false, 2, {"carthit", "cart2"}},
      {12000, true, true, 2, {}},  // a ball out of play strikes nothing
      {40, true, false, 3, {"carthit", "cartexpl"}},
  };
  for (const auto& r : rows) {
    heard_.names.clear();
    ball_.ball.position = r.onCart ? Vector3{cart.world.x + 1.0f, cart.world.y - 1.5f, cart.world.z + 0.5f}
                                   : Vector3{cart.world.x, cart.world.y + 3.0f, cart.world.z};
    ball_.ball.Flag(kBallFlagOutOfBounds) = r.outOfBounds;
    Step(cart, r.after);
    EXPECT_EQ(BallCartHits(), r.hits) << r.after;
    EXPECT_EQ(heard_.names, r.sounds) << r.after;
  }
  // Stopped, its explosion playing; the golfer knows.
  EXPECT_TRUE(cart.Exploding());
  EXPECT_EQ(cart.velocity.x, 0.0f);
  EXPECT_EQ(golfer_.hitCart, 1u);
  const float stoppedAt = cart.world.x;
  Step(cart, 125);
  EXPECT_EQ(cart.world.x, stoppedAt);
  EXPECT_EQ(cart.frameCounter, cart.loopLength + 2);

  // The explosion plays out: the motor catches near its end, then the cart drives on from a fresh route.
  heard_.names.clear();
  ball_.ball.position = Vector3{0.0f, -500.0f, 0.0f};
  for (int i = 0; i < 100 && cart.Exploding(); ++i) Step(cart, 125);
  EXPECT_FALSE(cart.Exploding());
  EXPECT_EQ(heard_.names, std::vector<std::string>{"cart3"});
  EXPECT_EQ(BallCartHits(), 0);
  EXPECT_EQ(BallCartActive(), 1);
  EXPECT_EQ(cart.frameCount, cart.loopLength);
  EXPECT_NE(cart.velocity.x, 0.0f);
  EXPECT_EQ(golfer_.hitCart, 0u);
}

TEST_F(BallCartTest, AReplayShowsTheCartAsItsShotBeganAndCountsItsHitOnce) {
  TBallCartAnimation& cart = Cart();
  const float began = cart.world.x;
  Strike(cart);
  ASSERT_EQ(BallCartHits(), 1);
  for (int i = 0; i < 20; ++i) Step(cart, 125);
  winapi::testing::AdvanceClock(20000);
  // The replay: the cart as the shot began, its hit counted again from there.
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, true);
  EXPECT_EQ(cart.world.x, began);
  EXPECT_EQ(BallCartHits(), 0);
  Strike(cart);
  EXPECT_EQ(BallCartHits(), 1);
  // The next shot as played: the cart drives on from where it is, its hits kept.
  for (int i = 0; i < 4; ++i) Step(cart, 125);
  const float now = cart.world.x;
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
  EXPECT_EQ(cart.world.x, now);
  EXPECT_EQ(BallCartHits(), 1);
}

// In scene mode the cart's picture goes to the scene with its own sprite option, 4; another movie's goes with 0.
TEST_F(BallCartTest, TheCartsScenePictureCarriesItsOwnSpriteOption) {
  TBallCartAnimation& cart = Cart();
  TGolfView near = view_;
  near.SetHeading(0);
  near.LookAtGroundPoint(cart.world.x + 10.0f * near.backS, cart.world.y + 10.0f * near.backC, cart.world.z);
  cart.ChangeView(cart.view, &near);
  TMovieAnimation plain;
  plain.frameSource = cart.frameSource;
  plain.frameCount = cart.frameSource ? cart.frameSource->frameCount : 0;
  plain.view = &near;
  plain.world = cart.world;
  TakeQueuedSceneSprites();
  for (const auto& [animation, option] : {std::pair<TMovieAnimation*, int>{&cart, 4}, {&plain, 0}}) {
    EXPECT_EQ(animation->GetSceneSpriteOption(), option);
    EXPECT_EQ(animation->DrawInScene(), 0);
    const std::vector<SceneSprite> queued = TakeQueuedSceneSprites();
    ASSERT_EQ(queued.size(), 1u) << option;
    EXPECT_EQ(queued[0].option, option);
  }
}

// The saved state puts the cart back where it stood, its recorded length too, and its steps are timed afresh: the
// replay does not make up for the time since it was saved.
TEST_F(BallCartTest, ARestoredCartStandsWhereItWasSavedAndTimesItsStepsAfresh) {
  TBallCartAnimation& cart = Cart();
  RecordedShot& shot = shot_;
  shot.frames = 57;
  SaveBallCartState();
  const Vector3 saved = cart.world;
  for (int i = 0; i < 8; ++i) Step(cart, 125);
  ASSERT_NE(cart.world.x, saved.x);
  shot.frames = 12;
  ASSERT_NE(cart.lastStepTime, 0u);
  EXPECT_TRUE(RestoreBallCartState());
  EXPECT_EQ(cart.world.x, saved.x);
  EXPECT_EQ(shot.frames, 57);
  EXPECT_EQ(cart.lastStepTime, 0u);
  EXPECT_EQ(cart.lastFrameTime, 0u);
}

// Each counted strike cuts the shot's recording where the ball stood (the flight is shown ending at the cart); the
// shot's replay puts the whole recording back, so its ball flies to the cart again.
TEST_F(BallCartTest, AStrikeEndsTheRecordedFlightAtTheCartAndTheReplayFliesItWhole) {
  shot_.frames = 300;
  TBallCartAnimation& cart = Cart();
  ASSERT_EQ(shot_.marks, 0);
  const struct {
    uint32_t wait;  // ms of the clock before the ball drops on the cart
    int hits, marks;
  } strikes[] = {{0, 1, 1}, {TBallCartAnimation::kHitQuiet / 2, 1, 1}, {TBallCartAnimation::kHitQuiet, 2, 2}};
  for (const auto& s : strikes) {
    winapi::testing::AdvanceClock(s.wait);
    Strike(cart);
    EXPECT_EQ(BallCartHits(), s.hits) << s.wait;
    EXPECT_EQ(shot_.marks, s.marks) << s.wait;
  }
  EXPECT_EQ(shot_.frames, 40);
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, true);
  EXPECT_EQ(shot_.frames, 300);
  // The next shot as played keeps its own recording as it is.
  shot_.frames = 120;
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
  EXPECT_EQ(shot_.frames, 120);
}

// A flying ball is tested at every recorded frame its play-back has passed since the cart's last test, however seldom
// a busy machine updates the cart: a ball that was within reach only between two updates strikes it, and the
// recording is cut at the frame it struck on. Frames not yet played back, and a ball out of play, strike nothing.
TEST_F(BallCartTest, AFlyingBallStrikesTheCartOnAnyFramePassedSinceTheCartsLastUpdate) {
  const struct {
    const char* name;
    uint32_t playedMs;     // how far the ball's play-back has come at the one update after the flight began
    bool outOfBounds;      // the frames in reach are recorded out of play
    int hits, framesLeft;
  } cases[] = {
      {"passed between two updates", 900, false, 1, 5},
      {"reached exactly", 400, false, 1, 5},
      {"not reached yet", 390, false, 0, 10},
      {"out of play", 900, true, 0, 10},
  };
  for (const auto& c : cases) {
    TBallCartAnimation& cart = Cart();
    cart.velocity = Vector3{};
    const Vector3 at = cart.world;
    // Ten frames 100 ms apart from far before the cart to far beyond it; frames 4 and 5 lie within its reach.
    shot_.flight.clear();
    for (int n = 0; n < 10; ++n) {
      const bool near = n == 4 || n == 5;
      shot_.flight.push_back({static_cast<uint32_t>(5000 + 100 * n),
                              Vector3{at.x + (near ? 0.5f * static_cast<float>(n - 4) : 10.0f * static_cast<float>(n - 4)),
                                      at.y, at.z + 1.0f},
                              near && c.outOfBounds});
    }
    shot_.frames = 10;
    StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
    ball_.playing = 1;
    ball_.replayElapsed = c.playedMs;
    ball_.ball.position = shot_.flight.back().at;  // as drawn: already far beyond the cart
    Step(cart, 40);
    EXPECT_EQ(BallCartHits(), c.hits) << c.name;
    // Cut after the frame struck on, not where the ball as drawn had got to.
    EXPECT_EQ(shot_.frames, c.framesLeft) << c.name;
    EXPECT_EQ(golfer_.hitCart, c.hits ? 1u : 0u) << c.name;
    ball_.playing = 0;
    golfer_.hitCart = 0;
    FreeBallCart();
  }
}

// The ball tests the cart as it moves on, too: a flight that ends before the cart's next update still strikes it,
// and the ball is drawn where it struck.
TEST_F(BallCartTest, AFlightThatEndsBeforeTheCartsNextUpdateStillStrikesItAndStopsThere) {
  TBallCartAnimation& cart = Cart();
  cart.velocity = Vector3{};
  const Vector3 at = cart.world;
  shot_.flight.clear();
  for (int n = 0; n < 10; ++n)
    shot_.flight.push_back({static_cast<uint32_t>(100 * n),
                            Vector3{at.x + (n == 4 ? 0.5f : 10.0f * static_cast<float>(n - 4)), at.y, at.z + 1.0f}, false});
  shot_.frames = 10;
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
  ball_.StartShot(now_, shot_.flight[0].at);
  int finished = 0;
  ball_.Update(&finished, now_ + 5000);  // one pass of the ball, long after the flight's end
  EXPECT_EQ(BallCartHits(), 1);
  EXPECT_EQ(shot_.frames, 5);
  EXPECT_EQ(golfer_.hitCart, 1u);
  EXPECT_NEAR(ball_.ball.position.x, shot_.flight[4].at.x, 0.01f) << "drawn where it struck";
  EXPECT_EQ(ball_.playing, 0);
}

// A shot after a long one: the cart updates at the impact, before the ball's first pass of its new flight. It must
// not test the new flight ahead of the ball (the count of the shot before would take it whole): no strike while the
// ball stands at the tee, and the strike comes when the ball reaches the cart, wherever the cart stood at impact.
TEST_F(BallCartTest, AShotAfterALongOneStrikesTheCartWhenItsBallGetsThereNotAtItsImpact) {
  const struct {
    const char* name;
    float awayAtImpact;  // how far across its line (within the range) the cart stands from the flight's path
  } cases[] = {
      {"in the path from the start", 0.0f},
      {"driven into the path after the impact", 10.0f},
  };
  for (const auto& c : cases) {
    TBallCartAnimation& cart = Cart();
    cart.velocity = Vector3{};
    const Vector3 path = cart.world;
    // The shot before played back for nine seconds.
    ball_.StartShot(now_, path);
    ball_.replayElapsed = 9000;
    ball_.playing = 0;
    // Frames 4 and 5 (400-500 ms) pass over the path point.
    shot_.flight.clear();
    for (int n = 0; n < 10; ++n)
      shot_.flight.push_back({static_cast<uint32_t>(100 * n),
                              Vector3{path.x + (n == 4 || n == 5 ? 0.5f : 10.0f * static_cast<float>(n - 4)), path.y,
                                      path.z + 1.0f},
                              false});
    shot_.frames = 10;
    StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
    cart.world.y = path.y + c.awayAtImpact;
    ball_.StartShot(now_, shot_.flight[0].at);
    Step(cart, 10);
    EXPECT_EQ(BallCartHits(), 0) << c.name << ": struck while the ball stood at the tee";
    EXPECT_EQ(shot_.frames, 10) << c.name;
    cart.world = path;
    int finished = 0;
    ball_.Update(&finished, ball_.replayStart + 450);
    EXPECT_EQ(BallCartHits(), 1) << c.name;
    EXPECT_EQ(shot_.frames, 5) << c.name << ": the flight ends where it struck";
    EXPECT_EQ(golfer_.hitCart, 1u) << c.name;
    golfer_.hitCart = 0;
    ball_.playing = 0;
    FreeBallCart();
  }
}

TEST_F(BallCartTest, TheCartIsHeardOnlyWithTheSoundEffectsBitOn) {
  const struct {
    uint8_t settings;
    std::vector<std::string> sounds;
  } cases[] = {
      {0x1F, {"carthit", "cart1"}},
      {0x01, {"carthit", "cart1"}},
      {0x1E, {}},  // menu sound and commentary on, effects off
      {0x00, {}},
  };
  for (const auto& c : cases) {
    TBallCartAnimation& cart = Cart();
    SoundSettings() = c.settings;
    heard_.names.clear();
    Strike(cart);
    EXPECT_EQ(BallCartHits(), 1) << int(c.settings);  // heard or not, the hit counts
    EXPECT_EQ(heard_.names, c.sounds) << int(c.settings);
    FreeBallCart();
  }
}

TEST_F(BallCartTest, AReplayOfACartThatHasBlownUpBringsItBackOneHitFromGoingUpAgain) {
  TBallCartAnimation& cart = Cart();
  const auto blowUp = [&] {
    for (int i = 0; i < 3; ++i) {
      Strike(cart);
      winapi::testing::AdvanceClock(TBallCartAnimation::kHitQuiet);
    }
    ASSERT_TRUE(cart.Exploding());
  };
  blowUp();
  for (int i = 0; i < 100 && cart.Exploding(); ++i) Step(cart, 125);
  ASSERT_EQ(BallCartActive(), 1);
  // The next shot blows it up again; its replay shows it whole, two hits on it.
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
  blowUp();
  StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, true);
  EXPECT_FALSE(cart.Exploding());
  EXPECT_EQ(cart.frameCount, cart.loopLength);
  EXPECT_EQ(BallCartHits(), 2);
  EXPECT_EQ(BallCartActive(), 1);
  winapi::testing::AdvanceClock(TBallCartAnimation::kHitQuiet);
  Strike(cart);
  EXPECT_TRUE(cart.Exploding());
}

TEST_F(BallCartTest, AnInstallationWithoutTheCartMoviesTakesThemFromTheGameDisc) {
  const fs::path range = fs::path(folder_) / "DATA" / "COURSES" / "RANGE";
  const fs::path discRange = fs::path(folder_) / "DISC" / "DATA" / "COURSES" / "RANGE";
  fs::create_directories(discRange);
  for (const char* name : {"rbalcart.fsh", "lbalcart.fsh"}) {
    fs::copy_file(range / name, discRange / name, fs::copy_options::overwrite_existing);
    fs::rename(range / name, range / (std::string(name) + ".aside"));
  }
  const struct {
    bool discIn;
    bool cart;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    Facts().gameDiscFolder = c.discIn ? +[](PathRecord* root) { return PathSetDirectory(root, "\\DISC") == 0; }
                                      : +[](PathRecord*) { return false; };
    EXPECT_EQ(LoadBallCart("\\DATA"), c.cart) << c.discIn;
    PlaceBallCart(&view_);
    EXPECT_EQ(BallCartExists(), c.cart ? 1 : 0) << c.discIn;
    FreeBallCart();
  }
  for (const char* name : {"rbalcart.fsh", "lbalcart.fsh"})
    fs::rename(range / (std::string(name) + ".aside"), range / name);
  fs::remove_all(fs::path(folder_) / "DISC");
}

TEST_F(BallCartTest, BetweenShotsTheCartIsDrawnAtOnceAndDrivesOnFromRedrawToRedraw) {
  ASSERT_TRUE(LoadBallCart("\\DATA"));
  ShowBallCartNow(&view_);  // nothing placed yet: nothing to show
  EXPECT_EQ(BallCartExists(), 0);
  PlaceBallCart(&view_);
  TBallCartAnimation& cart = *BallCart();
  // The still picture of the hole: plain ground, far away everywhere.
  std::vector<uint16_t> screen(640 * 480, 0x1234), background(screen), depth(screen.size(), 0xFFFF);
  AnimSurfaces() = AnimationSurfaces{{screen.data(), 640, 480, 640}, {background.data(), 640, 480, 640}, depth.data()};
  cart.hidden = 1;
  cart.world.x = 0.0f;  // before the golfer
  ASSERT_EQ(cart.drawn, 0);
  const float placed = cart.world.x;
  ShowBallCartNow(&view_);
  EXPECT_EQ(cart.hidden, 0);
  EXPECT_EQ(cart.drawn, 1);
  EXPECT_GT(cart.screenRect.right, cart.screenRect.left);
  EXPECT_NE(screen, background);
  winapi::testing::AdvanceClock(1000);
  ShowBallCartNow(&view_);
  EXPECT_EQ(cart.drawn, 1);
  EXPECT_NE(cart.world.x, placed);
  EXPECT_EQ(AnyAnimationRunning(), 0);  // shown, not listed
}

// A shot's passes time the cart on the animations' clock, which starts at a second; the still picture drawn after the
// shot steps it on the system's clock: it drives one step on from where the shot left it instead of leaping off.
TEST_F(BallCartTest, TheStillPictureAfterAShotDrivesTheCartOneStepOnFromWhereTheShotLeftIt) {
  TBallCartAnimation& cart = Cart();
  std::vector<uint16_t> screen(640 * 480, 0x1234), background(screen), depth(screen.size(), 0xFFFF);
  AnimSurfaces() = AnimationSurfaces{{screen.data(), 640, 480, 640}, {background.data(), 640, 480, 640}, depth.data()};
  cart.world.x = 0.0f;  // before the golfer
  for (int i = 0; i < 4; ++i) Step(cart, 125);
  ASSERT_NE(cart.lastStepTime, 0u);
  RemoveAllAnimations();
  EndBallCartShot();
  const Vector3 left = cart.world;
  ShowBallCartNow(&view_);
  EXPECT_NEAR(cart.world.x - left.x, cart.velocity.x, 1e-4f);
  EXPECT_EQ(cart.world.y, left.y);
  EXPECT_EQ(cart.IsOnRange(), 1);
  EXPECT_EQ(cart.drawn, 1);
}

// After a shot the still picture is drawn from where the ball came to rest, the cart close before it and drawn big,
// and the round keeps that picture, cart and all, as the clean copy. The next shot's picture is drawn afresh from
// the tee: nothing of the picture before comes back with the cart, which is drawn small through the tee's view.
TEST_F(BallCartTest, AStillPictureDrawnAfreshFromAnotherPlaceBringsBackNothingOfTheOneBefore) {
  ASSERT_TRUE(LoadBallCart("\\DATA"));
  PlaceBallCart(&view_);
  TBallCartAnimation& cart = *BallCart();
  cart.world.x = 0.0f;  // before the golfer on the tee
  cart.velocity = Vector3{};
  TGolfView rest = view_;
  rest.SetHeading(0);
  rest.LookAtGroundPoint(cart.world.x + 6.0f * rest.backS, cart.world.y + 6.0f * rest.backC, cart.world.z);
  std::vector<uint16_t> screen(640 * 480, 0x1111), background(screen), depth(screen.size(), 0xFFFF);
  AnimSurfaces() = AnimationSurfaces{{screen.data(), 640, 480, 640}, {background.data(), 640, 480, 640}, depth.data()};
  ShowBallCartNow(&rest);
  const MARect nearRect = cart.screenRect;
  ASSERT_EQ(cart.drawn, 1);
  background = screen;  // the round's clean copy of what is on the screen

  std::fill(screen.begin(), screen.end(), uint16_t{0x2222});  // the tee's picture
  ShowBallCartNow(&view_);
  const MARect teeRect = cart.screenRect;
  ASSERT_EQ(cart.drawn, 1);
  EXPECT_LT(teeRect.right - teeRect.left, (nearRect.right - nearRect.left) / 4) << "drawn through the tee's view";
  ScreenPixel at;
  ASSERT_GT(view_.ProjectToScreen(cart.world, &at), 0.0f);
  EXPECT_GE(at.x, teeRect.left);
  EXPECT_LT(at.x, teeRect.right);
  int stale = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      const bool cartHere = x >= teeRect.left && x < teeRect.right && y >= teeRect.top && y < teeRect.bottom;
      if (!cartHere && screen[static_cast<size_t>(y) * 640 + x] != 0x2222) ++stale;
    }
  EXPECT_EQ(stale, 0) << "pixels of the picture before, cart " << nearRect.left << "," << nearRect.top << "-"
                      << nearRect.right << "," << nearRect.bottom;
}

// A camera's inset that looks at the cart from the other side of its line sees it drive the other way round (the
// other facing's frames), and drawing it there turns nothing of the cart in the main picture.
TEST_F(BallCartTest, AnInsetFromTheOtherSideSeesTheCartFacedItsOwnWayAndTheMainPictureKeepsItsFacing) {
  TBallCartAnimation& cart = Cart();
  // The main view and the inset's, each looking at the cart, from either side of its line.
  TGolfView behind = view_;
  for (auto [v, heading] : {std::pair{&view_, 0}, std::pair{&behind, 0x8000}}) {
    v->SetHeading(heading);
    v->LookAtGroundPoint(cart.world.x + 15.0f * v->backS, cart.world.y + 15.0f * v->backC, cart.world.z);
  }
  cart.ChangeView(cart.view, &view_);
  cart.frameSource = cart.ChooseShapeFile();
  TShapeMovie* const mainFacing = cart.frameSource;
  cart.view = &behind;
  TShapeMovie* const insetFacing = cart.ChooseShapeFile();
  cart.view = &view_;
  ASSERT_NE(mainFacing, insetFacing);
  const auto inset = [&] {
    std::vector<uint16_t> screen(640 * 480, 0x1234), depth(screen.size(), 0xFFFF);
    AnimationSurfaces s{{screen.data(), 640, 480, 640}, {nullptr, 0, 0, 0}, depth.data()};
    const MARect r = cart.DrawInView(&behind, s, MARect{0, 0, 640, 480});
    EXPECT_GT(r.right, r.left);
    return screen;
  };
  for (const int32_t counter : {2, cart.loopLength}) {
    cart.frameSource = mainFacing;
    cart.frameCounter = counter;
    const std::vector<uint16_t> seen = inset();
    EXPECT_EQ(cart.frameSource, mainFacing) << counter;
    EXPECT_EQ(cart.frameCounter, counter);
    // What the inset's own facing shows of that frame.
    cart.frameSource = insetFacing;
    EXPECT_EQ(seen, inset()) << counter;
  }
}

TEST_F(BallCartTest, ARangeWithoutBothMoviesHasNoCart) {
  const fs::path range = fs::path(folder_) / "DATA" / "COURSES" / "RANGE";
  const struct {
    bool right, left;
  } cases[] = {{true, false}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    // The missing movies are put aside for the case.
    const char* const names[] = {"rbalcart.fsh", "lbalcart.fsh"};
    const bool present[] = {c.right, c.left};
    for (int i = 0; i < 2; ++i)
      if (!present[i]) fs::rename(range / names[i], range / (std::string(names[i]) + ".aside"));
    EXPECT_FALSE(LoadBallCart("\\DATA")) << c.right << c.left;
    PlaceBallCart(&view_);
    StartBallCart(&view_, CartBallSource{&ball_, &golfer_}, false);
    EXPECT_EQ(BallCartExists(), 0) << c.right << c.left;
    EXPECT_EQ(AnyAnimationRunning(), 0);
    for (int i = 0; i < 2; ++i)
      if (!present[i]) fs::rename(range / (std::string(names[i]) + ".aside"), range / names[i]);
  }
  // Both there: a cart.
  EXPECT_TRUE(LoadBallCart("\\DATA"));
  PlaceBallCart(&view_);
  EXPECT_EQ(BallCartExists(), 1);
}

}  // namespace

// Clearing the finished animations takes them off the list without erasing them and sets the cart driving again.
TEST_F(BallCartTest, ClearingFinishedAnimationsRestartsTheCart) {
  struct Done : TGolfAnimation {
    int IsFinished() override { return 1; }
    int Erase() override { return ++erased, 0; }
    int erased = 0;
  } done;
  AddAnimation(2, &done, 1, 1, 0);
  RemoveAnimation(BallCart());
  ClearAnimationsRestartCart();
  bool cartListed = false, doneListed = false;
  for (const auto& e : AnimationList().entries) {
    cartListed = cartListed || e.animation == BallCart();
    doneListed = doneListed || e.animation == &done;
  }
  EXPECT_TRUE(cartListed);
  EXPECT_FALSE(doneListed);
  EXPECT_EQ(done.erased, 0);
}

// The inset camera ends the shot while it still runs: the end's pass over the list draws the inset with the range's
// cart in it again; the camera's finish then takes the cart out of the inset's pictures.
TEST_F(BallCartTest, TheInsetCamerasEndOfShotDrawsTheCartInItsPictureUntilItFinishes) {
  TBallCartAnimation& cart = Cart();
  CameraShot& shot = CurrentCameraShot();
  const CameraShot keptShot = shot;
  shot = CameraShot{};
  shot.rest = Vector3{cart.world.x, cart.world.y - 40.0f, 0.0f};
  shot.final = shot.goal = shot.aim = shot.ball = Vector3{cart.world.x, cart.world.y + 40.0f, 0.0f};
  for (int n = 0; n <= 10; ++n)
    shot.frames.push_back(Vector3{shot.rest.x, shot.rest.y + 8.0f * n, 3.0f * n * (10 - n) / 10.0f});
  shot.launchSpeed = 50.0f;
  shot.viewChoices = 2u << 12;
  shot.fraction = 0.5f;
  bool cartInInset = false;
  std::vector<bool> paintedWithCart;
  CameraViewPainter = [&](TMountedMovingCamera& camera) {
    if (!camera.pip) return;
    const auto& figures = InsetFigures();
    paintedWithCart.push_back(std::find(figures.begin(), figures.end(), &cart) != figures.end());
  };
  SceneProvider* previousScene = Svc().scene;
  const auto present = PresentSceneAnimations;
  const auto ambientDue = AmbientStepDue;
  const auto ambient = AmbientStep;
  InstallSceneServices();
  ChooseKindsForShot(kPipDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &PipMovingCamera());
  ASSERT_TRUE(PipMovingCamera().running);
  AddAnimation(0, &PipMovingCamera(), 0, 0, 0);
  int done = 0;
  winapi::testing::AdvanceClock(40);
  ASSERT_EQ(PipMovingCamera().Update(&done, now_ += 40), 0);
  ASSERT_EQ(paintedWithCart.size(), 1u);
  // An earlier end let the cart's copy go.
  FreeBallCartCopy();
  paintedWithCart.clear();

  Svc().scene->EndShotAnimations();
  ASSERT_FALSE(paintedWithCart.empty());
  EXPECT_TRUE(paintedWithCart.front()) << "the end's pass draws the inset with the cart placed in it again";
  const auto& figures = InsetFigures();
  cartInInset = std::find(figures.begin(), figures.end(), &cart) != figures.end();
  EXPECT_FALSE(cartInInset) << "the camera's finish takes it out";
  EXPECT_FALSE(PipMovingCamera().running);

  CameraViewPainter = nullptr;
  Svc().scene = previousScene;
  PresentSceneAnimations = present, AmbientStepDue = ambientDue, AmbientStep = ambient;
  shot = keptShot;
}
