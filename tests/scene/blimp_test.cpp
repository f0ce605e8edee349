// The blimp camera's ball movies: loaded with the scene's movies, placed at the ball, released; a folder without
// all three leaves the camera unloaded and the overhead view without its ball marker.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "demohole.h"
#include "framework/core/memmgr.h"
#include "framework/core/objectimage.h"
#include "framework/core/paths.h"
#include "golf/game.h"
#include "golf/player.h"
#include "scene/ballanim.h"
#include "scene/blimpcam.h"
#include "scene/golfview.h"
#include "scene/install.h"
#include "scene/scenesprite.h"
#include "scene/shotanim.h"

namespace {

using BlimpTest = DemoHoleTest;

PathRecord Folder(const char* top, const char* sub) {
  PathRecord p{};
  PathSetDirectory(&p, top);
  if (sub) PathAppend(&p, sub);
  return p;
}

TEST_F(BlimpTest, TheThreeBallMoviesLoadArePlacedAtTheBallAndAreReleased) {
  ASSERT_TRUE(loaded_);
  TBlimpCamera blimp;
  PathRecord anim = Folder("\\DATA", "ANIM");
  ASSERT_EQ(blimp.LoadAnimations(&anim), 0);
  EXPECT_TRUE(blimp.loaded);
  for (const TShapeMovie& m : blimp.movies) EXPECT_EQ(m.frameCount, 8);
  EXPECT_EQ(blimp.BallMarkerMovie(), &blimp.movies[1]);

  TGolfView view;
  holeview::SetUpView(view, 640, 480, 0);
  const Vector3 ball{12.0f, -40.0f, 3.5f};
  blimp.PlaceAnimations(&view, ball);
  EXPECT_EQ(blimp.view, &view);
  for (int i = 0; i < TBlimpCamera::kMovies; ++i) {
    EXPECT_EQ(blimp.animations[i].frameSource, &blimp.movies[i]);
    EXPECT_EQ(blimp.animations[i].world.x, ball.x);
    EXPECT_EQ(blimp.animations[i].world.y, ball.y);
    EXPECT_EQ(blimp.animations[i].world.z, ball.z);
    EXPECT_EQ(blimp.animations[i].userWord, 0x10000u);
  }
  EXPECT_EQ(blimp.Reset(Vector3{1.0f, 2.0f, 3.0f}), 0);
  EXPECT_EQ(blimp.animations[2].world.x, 1.0f);

  blimp.ReleaseAnimations();
  EXPECT_FALSE(blimp.loaded);
  EXPECT_EQ(blimp.BallMarkerMovie(), nullptr);
  for (int i = 0; i < TBlimpCamera::kMovies; ++i) {
    EXPECT_EQ(blimp.movies[i].frameCount, 0);
    EXPECT_EQ(blimp.animations[i].frameSource, nullptr);
  }

  // The scene's movies bring the blimp's with them.
  LoadSceneMovies("\\DATA");
  EXPECT_TRUE(BlimpCamera().loaded);
}

TEST_F(BlimpTest, AFolderWithoutAllThreeMoviesLeavesTheCameraUnloaded) {
  ASSERT_TRUE(loaded_);
  const std::filesystem::path partial = std::filesystem::path(folder_) / "PARTIAL";
  std::filesystem::create_directories(partial);
  std::filesystem::copy_file(std::filesystem::path(folder_) / "DATA" / "ANIM" / "drawspin.fsh", partial / "drawspin.fsh",
                             std::filesystem::copy_options::overwrite_existing);
  TBlimpCamera blimp;
  PathRecord folder = Folder("\\PARTIAL", nullptr);
  EXPECT_NE(blimp.LoadAnimations(&folder), 0);
  EXPECT_FALSE(blimp.loaded);
  EXPECT_EQ(blimp.movies[0].frameCount, 8);  // the one before the missing one stays open
  EXPECT_EQ(blimp.movies[1].frameCount, 0);
  EXPECT_EQ(blimp.BallMarkerMovie(), nullptr);
  // Placing stops at the first movie without frames.
  EXPECT_NE(blimp.Reset(Vector3{}), 0);
  EXPECT_EQ(blimp.animations[0].frameSource, &blimp.movies[0]);
  EXPECT_EQ(blimp.animations[1].frameSource, nullptr);
  EXPECT_EQ(blimp.animations[2].frameSource, nullptr);
}

// A movie animation drawn as another view shows it (a camera's inset): drawn where that view puts it, nothing for a
// view it lies behind, and its own placement left as it was.
TEST_F(BlimpTest, AMovieDrawsInAnotherViewAndKeepsItsOwnPlacement) {
  ASSERT_TRUE(loaded_);
  TBlimpCamera blimp;
  PathRecord anim = Folder("\\DATA", "ANIM");
  ASSERT_EQ(blimp.LoadAnimations(&anim), 0);
  TGolfView own, back, green;
  holeview::SetUpView(own, 640, 480, holeview::CameraByName("tee"));
  holeview::SetUpView(green, 640, 480, holeview::CameraByName("green"));
  back = own;
  back.MoveBack(-20.0f);  // farther behind the point
  TMovieAnimation& a = blimp.animations[1];  // its first frame is white at the centre
  blimp.PlaceAnimations(&own, own.focusPoint);
  const ScreenPixel placed = a.screenPosition;
  const int32_t scale = a.scale;
  std::vector<uint16_t> pixels(640 * 480, 0);
  const AnimationSurfaces s{Image16{pixels.data(), 640, 480, 640}, Image16{nullptr, 0, 0, 0}, nullptr};
  const MARect all{0, 0, 640, 480};

  const MARect r = a.DrawInView(&back, s, all);
  ASSERT_GT(r.right, r.left);
  ScreenPointF expected;
  back.ProjectToScreenFloat(own.focusPoint, &expected);
  EXPECT_LE(r.left, static_cast<int32_t>(expected.x));
  EXPECT_GE(r.right, static_cast<int32_t>(expected.x));
  EXPECT_EQ(pixels[static_cast<size_t>(std::lround(expected.y)) * 640 + static_cast<size_t>(std::lround(expected.x))], 0xF7BE)
      << "the ball's near white at its hot spot";
  EXPECT_EQ(a.view, &own);
  EXPECT_EQ(a.screenPosition.x, placed.x);
  EXPECT_EQ(a.screenPosition.y, placed.y);
  EXPECT_EQ(a.scale, scale);

  // Clipped to the inset's rectangle, and nothing from a view the point lies behind.
  const MARect none = a.DrawInView(&back, s, MARect{0, 0, r.left, 480});
  EXPECT_LE(none.right, none.left);
  const MARect behind = a.DrawInView(&green, s, all);
  EXPECT_LE(behind.right, behind.left);

  // Through the 3D card the same picture is queued for the inset's frame, at that view's point and depth.
  TakeQueuedSceneSprites();
  ASSERT_TRUE(a.QueueSceneSpriteInView(&back));
  const std::vector<SceneSprite> queued = TakeQueuedSceneSprites();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].x, static_cast<float>(std::lround(expected.x)));
  EXPECT_EQ(queued[0].y, static_cast<float>(std::lround(expected.y)));
  EXPECT_FLOAT_EQ(queued[0].depth, expected.Z);
  EXPECT_EQ(queued[0].entry, a.frameSource->FrameRef(a.frameCounter));
  EXPECT_EQ(a.view, &own);
  EXPECT_EQ(a.screenPosition.x, placed.x);
  EXPECT_FALSE(a.QueueSceneSpriteInView(&green));
  EXPECT_TRUE(TakeQueuedSceneSprites().empty());
}

// A frame drawn scaled and tested against the scene's depth goes through the movie's frame player: the player holds
// the counter's frame and the rectangle it covered, and the scene's nearer pixels are left as they were.
TEST_F(BlimpTest, AScaledDepthTestedFrameIsDrawnByTheFramePlayer) {
  ASSERT_TRUE(loaded_);
  TBlimpCamera blimp;
  PathRecord anim = Folder("\\DATA", "ANIM");
  ASSERT_EQ(blimp.LoadAnimations(&anim), 0);
  TGolfView own;
  holeview::SetUpView(own, 640, 480, holeview::CameraByName("tee"));
  TMovieAnimation& a = blimp.animations[1];
  blimp.PlaceAnimations(&own, own.focusPoint);
  a.scale = 0x18000;  // half as large again, as a nearer ball would be
  ASSERT_FALSE(a.behindEye);
  ASSERT_NE(a.depthValue, 0);
  // The scene is nearer than the ball left of its hot spot, farther right of it.
  std::vector<uint16_t> pixels(640 * 480, 0), background(640 * 480, 0), depth(640 * 480, 0xFFFF);
  const int32_t split = a.screenPosition.x;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < split; ++x) depth[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = 1;
  const AnimationSurfaces saved = AnimSurfaces();
  AnimSurfaces() = AnimationSurfaces{Image16{pixels.data(), 640, 480, 640}, Image16{background.data(), 640, 480, 640},
                                     depth.data()};
  // A round's unpack cache, which scaled frames are drawn through.
  const MemHandle cache = SharedUnpackCache;
  SharedUnpackCache = MemAllocHandle(640 * 480 + kAnimCacheSpare, 0x200);

  int finished = 0;
  EXPECT_EQ(a.Update(&finished, 1000), 0);
  const MARect r = a.screenRect;
  AnimSurfaces() = saved;
  MemFreeHandle(SharedUnpackCache);
  SharedUnpackCache = cache;

  ASSERT_GT(r.right, r.left);
  EXPECT_EQ(AnimFrameNumber(&a.player), a.frameCounter - 1);
  const GfxRect byPlayer = AnimLastDrawn(&a.player);
  EXPECT_EQ(byPlayer.left, r.left);
  EXPECT_EQ(byPlayer.top, r.top);
  EXPECT_EQ(byPlayer.right, r.right);
  EXPECT_EQ(byPlayer.bottom, r.bottom);
  ASSERT_LT(r.left, split);
  int nearKept = 0, farDrawn = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint16_t p = pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
      if (x < split) nearKept += p == 0;
      else farDrawn += p != 0;
    }
  EXPECT_EQ(nearKept, (split - r.left) * (r.bottom - r.top)) << "the scene's nearer pixels were drawn over";
  EXPECT_GT(farDrawn, 0) << "nothing of the frame was drawn where the scene is farther";
}

}  // namespace

namespace {

// The overhead view's ball marker plays the blimp's second movie at the ball while the blimp's movies are loaded,
// and goes with them: it never plays a closed movie.
TEST_F(BlimpTest, TheOverheadMarkerPlaysTheSecondBallMovieOnlyWhileItIsLoaded) {
  ASSERT_TRUE(loaded_);
  TGolfView view;
  holeview::SetUpView(view, 640, 480, 0);
  const Vector3 ball{12.0f, -40.0f, 3.5f};
  TOverheadBallMarker& marker = OverheadBallMarker();
  BlimpCamera().ReleaseAnimations();
  EXPECT_NE(marker.Place(&view, ball), 0);
  EXPECT_FALSE(marker.Shown());

  PathRecord anim = Folder("\\DATA", "ANIM");
  ASSERT_EQ(BlimpCamera().LoadAnimations(&anim), 0);
  ASSERT_EQ(marker.Place(&view, ball), 0);
  EXPECT_TRUE(marker.Shown());
  EXPECT_EQ(marker.animation.frameSource, &BlimpCamera().movies[1]);
  EXPECT_EQ(marker.animation.view, &view);
  EXPECT_EQ(marker.animation.world.x, ball.x);
  EXPECT_EQ(marker.animation.world.y, ball.y);
  EXPECT_EQ(marker.animation.userWord, TOverheadBallMarker::kPlacedUser);

  BlimpCamera().ReleaseAnimations();
  EXPECT_FALSE(marker.Shown());
  EXPECT_NE(marker.Place(&view, ball), 0);
  EXPECT_FALSE(marker.Shown());
}

// A ball given a view takes every golfer's ball in play with it (one out of the hole, or not in the game, keeps its
// old view), takes the round's inset view as its second, and the blimp's ball movies stand at the active golfer's
// ball in the new view.
TEST_F(BlimpTest, ABallGivenAViewTakesTheBallsInPlayAndTheBlimpsMoviesWithIt) {
  ASSERT_TRUE(loaded_);
  PathRecord anim = Folder("\\DATA", "ANIM");
  ASSERT_EQ(BlimpCamera().LoadAnimations(&anim), 0);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TPlayerList& players = *CurrentGame()->players;
  const uint32_t flags[TPlayerList::kSlots] = {kGolferTakesPart, kGolferTakesPart, kGolferTakesPart | kGolferOut, 0};
  TGolfView before, after;
  holeview::SetUpView(before, 640, 480, 0);
  holeview::SetUpView(after, 640, 480, 0);
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* golfer = players.GetPlayer(slot);
    ASSERT_NE(golfer, nullptr);
    golfer->flags = flags[slot];
    GolferBall(*golfer).view = &before;
  }
  // The second golfer plays: the blimp follows its ball, whichever golfer's ball is given the view.
  playerInfo_s* const savedActive = ActiveGolferRecord;
  ActiveGolferRecord = players.GetPlayer(1);
  const Vector3 at{14.0f, -38.0f, 2.5f};
  GolferBall(*players.GetPlayer(1)).ball.position = at;
  TBallAnimation& given = GolferBall(*players.GetPlayer(0));
  given.pipView = nullptr;
  given.SetView(&after);

  const TGolfView* expected[TPlayerList::kSlots] = {&after, &after, &before, &before};
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot)
    EXPECT_EQ(GolferBall(*players.GetPlayer(slot)).view, expected[slot]) << "golfer " << slot;
  EXPECT_EQ(given.pipView, CurrentPipView);
  EXPECT_EQ(BlimpCamera().view, &after);
  for (const TMovieAnimation& movie : BlimpCamera().animations) {
    EXPECT_EQ(movie.view, &after);
    EXPECT_EQ(movie.world.x, at.x);
    EXPECT_EQ(movie.world.y, at.y);
  }
  // The inset's view is the ball's second.
  given.SetPipView(&before);
  EXPECT_EQ(given.pipView, &before);
  EXPECT_EQ(given.view, &after);

  ActiveGolferRecord = savedActive;
  BlimpCamera().ReleaseAnimations();
  CreateGame(kModeNone);
}

// The game putting a golfer at its ball (a turn's start, not only a shot's) places the blimp's movies at that ball
// in the round's main view, through the scene the program installs.
TEST_F(BlimpTest, AGolferPutAtTheBallTakesTheBlimpsMoviesThere) {
  ASSERT_TRUE(loaded_);
  InstallSceneServices();
  PathRecord anim = Folder("\\DATA", "ANIM");
  ASSERT_EQ(BlimpCamera().LoadAnimations(&anim), 0);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame& game = *CurrentGame();
  TGolfView main, other;
  holeview::SetUpView(main, 640, 480, 0);
  holeview::SetUpView(other, 640, 480, 0);
  TGolfView* const savedMain = CurrentMainView;
  playerInfo_s* const savedActive = ActiveGolferRecord;
  CurrentMainView = &main;
  BlimpCamera().PlaceAnimations(&other, Vector3{});
  const Vector3 balls[2] = {{14.0f, -38.0f, 2.5f}, {-6.0f, -20.0f, 1.0f}};
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    TPlayer* golfer = game.players->GetPlayer(slot);
    ASSERT_NE(golfer, nullptr);
    golfer->flags = kGolferTakesPart;
    golfer->ball.position = balls[slot];
    game.SetCurrentPlayer(slot);
    game.PlaceGolferAtBall();
    EXPECT_EQ(ActiveGolferRecord, golfer);
    EXPECT_EQ(BlimpCamera().view, &main);
    for (const TMovieAnimation& movie : BlimpCamera().animations) {
      EXPECT_EQ(movie.view, &main);
      EXPECT_EQ(movie.world.x, balls[slot].x);
      EXPECT_EQ(movie.world.y, balls[slot].y);
      EXPECT_EQ(movie.world.z, balls[slot].z);
    }
  }
  CurrentMainView = savedMain;
  ActiveGolferRecord = savedActive;
  BlimpCamera().ReleaseAnimations();
  CreateGame(kModeNone);
}

}  // namespace
