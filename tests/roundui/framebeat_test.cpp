// The pace of a shot played back, on the virtual clock: a frame's work and a wait that ends late take no time off
// the beat, and a long stall is not caught up with a burst of frames.
#include <gtest/gtest.h>

#include <vector>

#include "mmsystem.h"
#include "roundui/roundparts.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

namespace wt = winapi::testing;

class FrameBeatTest : public ::testing::Test {
 protected:
  void SetUp() override { wt::UseVirtualClock(true, 40000); }
  void TearDown() override { wt::Reset(); }

  // The start times of `frames` frames, each taking `workMs` (`stallMs` more at frame `stallAt`), each wait ending
  // `lateMs` after it was due.
  static std::vector<uint32_t> Play(int frames, uint32_t workMs, uint32_t lateMs, int stallAt = -1,
                                    uint32_t stallMs = 0) {
    std::vector<uint32_t> starts;
    ShotFrameBeat beat;
    for (int n = 0; n < frames; ++n) {
      starts.push_back(timeGetTime());
      wt::AdvanceClock(workMs + (n == stallAt ? stallMs : 0));
      beat.Wait();
      if (lateMs) wt::AdvanceClock(lateMs);
    }
    return starts;
  }
};

TEST_F(FrameBeatTest, FramesComeOnTheBeatWhateverTheWorkAndTheLateWakes) {
  const struct {
    uint32_t workMs, lateMs;
    uint32_t periodMs;  // what the frames average
  } cases[] = {
      {0, 0, 16}, {3, 0, 16}, {3, 2, 16}, {9, 1, 16}, {12, 3, 16}, {13, 2, 16},
      // Work longer than a frame sets the pace itself.
      {20, 0, 20}, {25, 2, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "work " << c.workMs << " ms, late " << c.lateMs << " ms");
    const std::vector<uint32_t> starts = Play(121, c.workMs, c.lateMs);
    // The last frame's start may carry its own late wake; no more.
    EXPECT_GE(starts.back() - starts.front(), 120 * c.periodMs);
    EXPECT_LE(starts.back() - starts.front(), 120 * c.periodMs + c.lateMs);
  }
}

TEST_F(FrameBeatTest, AStallIsNotCaughtUpWithABurstOfFrames) {
  const std::vector<uint32_t> starts = Play(20, 4, 1, 5, 100);
  // The frame after the stall comes at once; the ones after it a frame apart again.
  for (size_t n = 7; n < starts.size(); ++n) EXPECT_GE(starts[n] - starts[n - 1], ShotFrameBeat::kFrameMs) << n;
}

}  // namespace
