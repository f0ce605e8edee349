/*
 * Keeps three ball movies open and places a movie animation of each at the ball, plus a separate
 * marker animation that borrows the second movie. LoadAnimations has to succeed first;
 * PlaceAnimations then stores the view, and Reset reuses that stored view and also points the
 * players at the screen. The marker holds on to a movie it does not own, so releasing the movies
 * drops the marker first.
 */
#include "scene/blimpcam.h"

#include "framework/ui/displaymgr.h"
#include "golf/player.h"
#include "scene/golfview.h"

const char* const TBlimpCamera::kFiles[kMovies] = {"drawspin.fsh", "backspin.fsh", "fadespin.fsh"};

namespace {
constexpr uint32_t kPlacedUser = 0x10000;
}  // namespace

TBlimpCamera& BlimpCamera() {
  static TBlimpCamera camera;
  return camera;
}

void PlaceBlimpAtGolfer(const TPlayer& golfer) {
  TBlimpCamera& blimp = BlimpCamera();
  if (!blimp.loaded || !CurrentMainView) return;
  // Nothing shows the blimp's movies; a movie that cannot be placed leaves the golfer's turn as it is.
  blimp.PlaceAnimations(CurrentMainView, golfer.ball.position);
  // Reset places the movies a second time in the view just stored, and adds the retargeting that
  // PlaceAnimations leaves out.
  blimp.Reset(golfer.ball.position);
}

int TBlimpCamera::LoadAnimations(PathRecord* folder) {
  if (loaded) return 0;
  for (int i = 0; i < kMovies; ++i)
    if (const int error = movies[i].Open(folder, nullptr, kFiles[i])) return error;
  // Set after all three have opened, so a call after a failure starts again from the first movie.
  loaded = true;
  return 0;
}

void TBlimpCamera::ReleaseAnimations() {
  if (!loaded) return;
  // The overhead's marker plays the second movie: it goes before the movie closes.
  if (this == &BlimpCamera()) OverheadBallMarker().Drop();
  for (int i = 0; i < kMovies; ++i) {
    animations[i].ReleaseFrames();
    animations[i].frameSource = nullptr;
    movies[i].Close();
  }
  loaded = false;
}

namespace {
// The movie's frame player draws into the screen's present buffer.
void RetargetToScreen(TMovieAnimation& a) {
  ImageRecord* drawn = DrawnImage();
  AnimObjectRetarget(&a.player, drawn ? drawn->window : nullptr);
}
}  // namespace

int TBlimpCamera::Reset(const Vector3& ball) {
  for (int i = 0; i < kMovies; ++i) {
    if (const int error = animations[i].Place(&movies[i], kPlacedUser, view, ball.x, ball.y, ball.z)) return error;
    RetargetToScreen(animations[i]);
  }
  return 0;
}

void TBlimpCamera::PlaceAnimations(TGolfView* v, const Vector3& ball) {
  view = v;
  for (int i = 0; i < kMovies; ++i) animations[i].Place(&movies[i], kPlacedUser, view, ball.x, ball.y, ball.z);
}

TOverheadBallMarker& OverheadBallMarker() {
  static TOverheadBallMarker marker;
  return marker;
}

int TOverheadBallMarker::Place(TGolfView* view, const Vector3& ball) {
  TShapeMovie* movie = BlimpCamera().BallMarkerMovie();
  if (!movie) {
    // An old marker would still count as shown, since Shown tests frameSource.
    Drop();
    return TShapeMovie::kNoFile;
  }
  const int error = animation.Place(movie, kPlacedUser, view, ball.x, ball.y, ball.z);
  if (error) Drop();
  else RetargetToScreen(animation);
  return error;
}

void TOverheadBallMarker::Drop() {
  animation.ReleaseFrames();
  animation.frameSource = nullptr;
}
