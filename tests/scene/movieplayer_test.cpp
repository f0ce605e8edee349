// The .mad player on a clock of its own: frames shown at their due times, late ones dropped by kind, the abort
// keys, damaged chunks refused and the chunk reader's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movieenc.h"
#include "framework/core/services.h"
#include "platformlib/core/cpu.h"
#include "scene/movieplayer.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

std::vector<std::vector<uint8_t>> Frames(int count, int width, int height) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < count; ++f)
    frames.emplace_back(static_cast<size_t>(width) * height * 3, static_cast<uint8_t>(20 + 10 * f));
  return frames;
}

ChunkSource FromMemory(const std::vector<uint8_t>& bytes) {
  auto at = std::make_shared<size_t>(0);
  return [&bytes, at](uint8_t* to, size_t count) {
    const size_t n = std::min(count, bytes.size() - *at);
    std::memcpy(to, bytes.data() + *at, n);
    *at += n;
    return n;
  };
}

// A clock moved only by the player's waits, by `costPerShow` for each frame shown and by `costPerLook` each time
// it is read (a slow decode reads it between rows).
struct FakeScreen {
  uint32_t now = 1000, costPerShow = 0, costPerLook = 0;
  int abortAfterShows = -1;
  std::vector<int> shownLuma;
  MovieOutput Output() {
    MovieOutput out;
    out.show = [this](const PixelPair* frame, int32_t, int32_t, int32_t, int32_t) {
      shownLuma.push_back(static_cast<int>(frame[0] >> 24));
      now += costPerShow;
    };
    out.clock = [this] { return now += costPerLook; };
    out.wait = [this](uint32_t ms) { now += ms; };
    out.abort = [this] { return abortAfterShows >= 0 && static_cast<int>(shownLuma.size()) >= abortAfterShows; };
    return out;
  }
};

TEST(MoviePlayer, OnTimeEveryFrameIsShownInOrder) {
  const std::vector<uint8_t> movie = movietools::encodemovie(Frames(20, 32, 16), 32, 16, 2, 1500);
  MadChunkReader reader(FromMemory(movie));
  FakeScreen screen;
  MoviePlayStats stats;
  EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), &stats), 0);
  EXPECT_EQ(stats.shown, 20);
  EXPECT_EQ(stats.skipped + stats.droppedDroppable + stats.droppedOther, 0);
  ASSERT_EQ(screen.shownLuma.size(), 20u);
  for (size_t i = 1; i < screen.shownLuma.size(); ++i) EXPECT_GT(screen.shownLuma[i], screen.shownLuma[i - 1]);
  // 20 frames at 15 a second end on the last one's due time.
  EXPECT_GE(screen.now - 1000, 19u * 1000 / 15);
  EXPECT_LT(screen.now - 1000, 20u * 1000 / 15);
}

TEST(MoviePlayer, LateFramesAreDroppedButKeyFramesNever) {
  const std::vector<uint8_t> movie = movietools::encodemovie(Frames(40, 32, 16), 32, 16, 2, 1500);
  MadChunkReader reader(FromMemory(movie));
  FakeScreen screen;
  screen.costPerShow = 150;  // each frame takes longer to show than it lasts
  MoviePlayStats stats;
  EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), &stats), 0);
  EXPECT_GT(stats.droppedDroppable, 0);
  EXPECT_GT(stats.droppedOther, 0);
  EXPECT_EQ(stats.shown + stats.skipped + stats.droppedDroppable + stats.droppedOther, 40);
  // The five key frames (0, 8, ... 32) are all decoded: none of them is among the drops.
  EXPECT_GE(stats.shown + stats.skipped, 5);
  EXPECT_LE(stats.droppedOther, 40 - 20 - 5);  // "MADm" frames only: 15 of them
}

// A decode slow enough for frames to fall due while it runs shows them between its rows of blocks, still in order;
// a decode that takes no time never does.
TEST(MoviePlayer, FramesFallingDueDuringASlowDecodeAreShownBetweenItsRows) {
  const std::vector<uint8_t> movie = movietools::encodemovie(Frames(20, 32, 128), 32, 128, 2, 1500);
  for (uint32_t cost : {0u, 12u}) {
    MadChunkReader reader(FromMemory(movie));
    FakeScreen screen;
    screen.costPerLook = cost;
    MoviePlayStats stats;
    EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), &stats), 0) << cost;
    EXPECT_EQ(stats.shown + stats.skipped + stats.droppedDroppable + stats.droppedOther, 20) << cost;
    if (cost == 0) EXPECT_EQ(stats.shownWhileDecoding, 0);
    else EXPECT_GT(stats.shownWhileDecoding, 0);
    for (size_t i = 1; i < screen.shownLuma.size(); ++i) EXPECT_GT(screen.shownLuma[i], screen.shownLuma[i - 1]) << cost;
  }
}

// The clock keeps to the sound track: a track running ahead pulls the clock forward once the averaged gap passes
// 264 ms; small wobbles leave it alone; without reports it is the plain time since the start.
TEST(MoviePlayer, TheMovieClockFollowsTheSoundTrack) {
  uint32_t now = 5000;
  int32_t sound = 0;
  bool reported = false;
  MovieOutput out;
  out.clock = [&] { return now; };
  out.soundPosition = [&](int32_t* ms) {
    *ms = sound;
    return reported;
  };
  MovieClockState c;
  StartMovieClock(c, out);
  now += 100;
  EXPECT_EQ(MovieClock(c, out), 100);
  reported = true;
  sound = 130;  // 30 ms ahead: folded in, no move
  EXPECT_EQ(MovieClock(c, out), 100);
  EXPECT_EQ(c.start, 5000u);
  // The track runs 100 ms ahead on every report: the running gap passes 264 on the third and the start moves.
  int64_t t = 0;
  for (int i = 0; i < 3; ++i) {
    now += 40;
    sound = static_cast<int32_t>(now - 5000) + 100;
    t = MovieClock(c, out);
  }
  EXPECT_LT(c.start, 5000u);
  EXPECT_GT(t, static_cast<int64_t>(now - 5000));
  EXPECT_EQ(c.drift, 0);
}

// A movie whose sound runs ahead shows its frames sooner than the plain clock would.
TEST(MoviePlayer, FramesKeepToASoundTrackRunningAhead) {
  const std::vector<uint8_t> movie = movietools::encodemovie(Frames(30, 32, 16), 32, 16, 2, 1500);
  FakeScreen plain, ahead;
  for (FakeScreen* screen : {&plain, &ahead}) {
    MadChunkReader reader(FromMemory(movie));
    MovieOutput out = screen->Output();
    if (screen == &ahead) {
      const uint32_t start = screen->now;
      out.soundPosition = [screen, start](int32_t* ms) {
        *ms = static_cast<int32_t>(screen->now - start) + 400;
        return true;
      };
    }
    MoviePlayStats stats;
    EXPECT_EQ(RunMadPlayer(reader, 0, 0, out, &stats), 0);
    EXPECT_EQ(stats.shown + stats.skipped + stats.droppedDroppable + stats.droppedOther, 30);
  }
  EXPECT_LT(ahead.now - 1000 + 200, plain.now - 1000) << "the pictures caught up with the sound";
}

TEST(MoviePlayer, AKeyDuringPreRollEndsTheMovieWithOne) {
  const std::vector<uint8_t> movie = movietools::encodemovie(Frames(12, 32, 16), 32, 16, 2, 1500);
  for (int after : {0, 3}) {
    MadChunkReader reader(FromMemory(movie));
    FakeScreen screen;
    screen.abortAfterShows = after;
    EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), nullptr), 1) << after;
    EXPECT_EQ(static_cast<int>(screen.shownLuma.size()), after);
  }
}

// The click or key that started a movie (pressed and let go before it) does not end it; one during it does.
TEST(MoviePlayer, APressBeforeTheMovieDoesNotEndIt) {
  winapi::testing::Reset();
  const auto press = [](BYTE key) {
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
  };
  for (BYTE key : {BYTE{VK_ESCAPE}, BYTE{VK_SPACE}}) {
    press(key);
    ClearMovieAbort();
    EXPECT_EQ(MovieAbortRequested(), 0) << int(key);
    press(key);
    EXPECT_EQ(MovieAbortRequested(), 1) << int(key);
  }
  ClearMovieAbort();
}

std::vector<uint8_t> Chunk(uint32_t id, std::vector<uint8_t> data) {
  std::vector<uint8_t> out;
  movietools::appendchunk(out, id, data);
  return out;
}

std::vector<uint8_t> PictureChunk(uint32_t id, uint16_t width, uint16_t height, size_t pictureBytes) {
  std::vector<uint8_t> data(16 + pictureBytes, 0);
  data[0] = 2;
  data[5] = 0x41;  // 16.16 ms
  data[8] = static_cast<uint8_t>(width), data[9] = static_cast<uint8_t>(width >> 8);
  data[10] = static_cast<uint8_t>(height), data[11] = static_cast<uint8_t>(height >> 8);
  return Chunk(id, data);
}

TEST(MoviePlayer, PictureChunksAreCheckedWithinTheirBytes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    int result;
  } cases[] = {
      {"key", PictureChunk(kMadKeyId, 32, 16, 4), 0},
      {"droppable", PictureChunk(kMadDropId, 32, 16, 4), 0},
      {"end chunk, same letters", PictureChunk(kMadEndId, 32, 16, 4), -2},
      {"no picture", PictureChunk(kMadKeyId, 32, 16, 0), -2},
      {"zero width", PictureChunk(kMadKeyId, 0, 16, 4), -2},
      {"unaligned", PictureChunk(kMadKeyId, 40, 16, 4), -2},
      {"oversized", PictureChunk(kMadKeyId, kMadMaxWidth + 16, 16, 4), -2},
      {"short of its fields", Chunk(kMadKeyId, std::vector<uint8_t>(12, 0)), -2},
  };
  for (const Case& c : cases) {
    MovieFrame f{};
    EXPECT_EQ(movieparseframe(c.chunk.data(), c.chunk.size(), &f), c.result) << c.what;
  }
  // A stated size past the bytes given.
  std::vector<uint8_t> cut = PictureChunk(kMadKeyId, 32, 16, 8);
  cut.resize(cut.size() - 4);
  MovieFrame f{};
  EXPECT_EQ(movieparseframe(cut.data(), cut.size(), &f), -2);
}

TEST(MoviePlayer, StreamsWithoutAGoodFirstPictureAreRefused) {
  std::vector<uint8_t> sound = Chunk(0x534E4421, std::vector<uint8_t>(40, 7));
  std::vector<uint8_t> end = Chunk(kMadEndId, {});
  std::vector<uint8_t> soundOnly = sound;
  soundOnly.insert(soundOnly.end(), end.begin(), end.end());
  std::vector<uint8_t> damaged = PictureChunk(kMadKeyId, 40, 16, 8);
  // A second picture of another size is damage too.
  std::vector<uint8_t> mixed = movietools::encodemovie(Frames(1, 32, 16), 32, 16, 2, 1500);
  mixed.resize(mixed.size() - 8);
  const std::vector<uint8_t> other = movietools::encodemovie(Frames(1, 48, 16), 48, 16, 2, 1500);
  mixed.insert(mixed.end(), other.begin(), other.end());
  for (const auto* bytes : {&soundOnly, &damaged, &end, &mixed}) {
    MadChunkReader reader(FromMemory(*bytes));
    FakeScreen screen;
    EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), nullptr), -2);
  }
}

// Damage after the first pictures: those before it are shown, and the movie counts as damaged with the reason,
// whether a chunk's size cannot be, the file is cut inside a chunk or inside a chunk's head.
TEST(MoviePlayer, DamageInTheMiddleShowsThePicturesBeforeItAndSaysWhy) {
  const std::vector<uint8_t> whole = movietools::encodemovie(Frames(12, 32, 16), 32, 16, 2, 1500);
  // The byte where the seventh chunk begins.
  size_t at = 0;
  for (int c = 0; c < 6; ++c) {
    uint32_t size;
    std::memcpy(&size, whole.data() + at + 4, 4);
    at += size;
  }
  std::vector<uint8_t> huge = whole;
  huge[at + 7] = 0x40;  // 1 GB
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(at) + 20);
  const std::vector<uint8_t> cutHead(whole.begin(), whole.begin() + static_cast<long>(at) + 5);
  const struct {
    const std::vector<uint8_t>* bytes;
    const char* why;
  } cases[] = {{&huge, "chunk 7 is 1073"}, {&cut, "chunk 7 is cut short"}, {&cutHead, "chunk 7 is cut short in its head"}};
  for (const auto& c : cases) {
    MadChunkReader reader(FromMemory(*c.bytes));
    FakeScreen screen;
    MoviePlayStats stats;
    EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), &stats), -2) << c.why;
    EXPECT_EQ(stats.damage.rfind(c.why, 0), 0u) << stats.damage;
    EXPECT_GT(stats.shown, 0) << c.why;
    EXPECT_EQ(reader.Damage(), stats.damage);
  }
  MadChunkReader reader(FromMemory(whole));
  FakeScreen screen;
  MoviePlayStats stats;
  EXPECT_EQ(RunMadPlayer(reader, 0, 0, screen.Output(), &stats), 0);
  EXPECT_EQ(stats.damage, "");
}

TEST(MoviePlayer, TheReaderStopsAtTheEndChunkAndAtChunksItCannotHold) {
  std::vector<uint8_t> bytes = Chunk(0x31323334, std::vector<uint8_t>(4, 1));
  const std::vector<uint8_t> end = Chunk(kMadEndId, {}), after = Chunk(0x31323334, {});
  bytes.insert(bytes.end(), end.begin(), end.end());
  bytes.insert(bytes.end(), after.begin(), after.end());
  MadChunkReader reader(FromMemory(bytes));
  size_t n = 0;
  ASSERT_NE(reader.Next(&n), nullptr);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(reader.Next(&n), nullptr);
  EXPECT_TRUE(reader.Ended());
  EXPECT_EQ(reader.Next(&n), nullptr);

  struct Case {
    uint32_t size;
    size_t present;
  } cases[] = {{4, 8}, {static_cast<uint32_t>(MadChunkReader::kLimit) + 4, 64}, {100, 60}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b(c.present, 0);
    std::memcpy(b.data(), "abcd", 4);
    std::memcpy(b.data() + 4, &c.size, 4);
    MadChunkReader r(FromMemory(b));
    EXPECT_EQ(r.Next(&n), nullptr) << c.size;
  }
}

TEST(MoviePlayer, FileKindsByExtension) {
  EXPECT_EQ(PlayMovieFile("intro.uv"), -1);
  EXPECT_EQ(PlayMovieFile("INTRO.UV"), -1);
  EXPECT_EQ(PlayMovieFile("intro.avi"), 1);
  EXPECT_EQ(PlayMovieFile("intro"), 1);
}

}  // namespace

// Through a 3D card the picture is cut into 64 x 64 tiles: a 200 x 100 picture at (10, 20) takes four columns and
// two rows, the last column and row covering only their share of the texture; a tile's texels are the picture's
// where it reaches and black beyond.
TEST(MoviePlayer, APictureIsCutIntoTilesOfSixtyFour) {
  const std::vector<MovieTile> tiles = MovieTileGrid(10, 20, 200, 100);
  ASSERT_EQ(tiles.size(), 8u);
  const MovieTile& last = tiles.back();
  EXPECT_EQ(last.left, 192);
  EXPECT_EQ(last.top, 64);
  EXPECT_EQ(last.rect[0], 202);
  EXPECT_EQ(last.rect[1], 84);
  EXPECT_EQ(last.rect[2], 210);
  EXPECT_EQ(last.rect[3], 120);
  EXPECT_FLOAT_EQ(last.uExtent, 8.0f / 64.0f);
  EXPECT_FLOAT_EQ(last.vExtent, 36.0f / 64.0f);
  EXPECT_FLOAT_EQ(tiles[0].uExtent, 1.0f);
  EXPECT_EQ(tiles[1].rect[0], 74);
  EXPECT_TRUE(MovieTileGrid(0, 0, 0, 16).empty());

  std::vector<uint16_t> picture(200 * 100);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i % 200 + 1);
  std::vector<uint16_t> texels(64 * 64, 0xFFFF);
  CopyMovieTile(picture.data(), 200, 100, last, texels.data());
  EXPECT_EQ(texels[0], 193);             // the picture's (192, 64)
  EXPECT_EQ(texels[35 * 64 + 7], 200);   // its last pixel
  EXPECT_EQ(texels[8], 0);               // right of the picture
  EXPECT_EQ(texels[36 * 64], 0);         // below it
}

// Output that copies the window drops every droppable frame once it says so, on time or not; key frames and the
// others still show.
TEST(MoviePlayer, SlowOutputDropsEveryDroppableFrame) {
  const std::vector<uint8_t> movie = movietools::encodemovie(Frames(24, 32, 16), 32, 16, 2, 1500);
  int droppable = 0;
  {
    MadChunkReader count(FromMemory(movie));
    size_t bytes = 0;
    while (const uint8_t* c = count.NextPicture(&bytes)) droppable += std::memcmp(c, "MADe", 4) == 0;
  }
  ASSERT_GT(droppable, 0);
  for (const bool slow : {false, true}) {
    MadChunkReader reader(FromMemory(movie));
    FakeScreen screen;
    MovieOutput out = screen.Output();
    out.slowOutput = [slow] { return slow; };
    MoviePlayStats stats;
    EXPECT_EQ(RunMadPlayer(reader, 0, 0, out, &stats), 0);
    EXPECT_EQ(stats.droppedOther, 0) << slow;
    // The pre-roll's six frames (three of them droppable) are decoded before the loop looks at the output.
    EXPECT_EQ(stats.droppedDroppable, slow ? droppable - 3 : 0);
    EXPECT_EQ(stats.shown + stats.skipped + stats.droppedDroppable, 24) << slow;
  }
}

// After a movie asked to give the game's mode back, the game's video mode is set again; a processor below 133 MHz
// keeps the mode it has (an unmeasured one does not count as slow); without the restore flag nothing is set.
TEST(MoviePlayer, TheGamesModeComesBackKeptOnASlowProcessor) {
  static std::vector<int> keeps;
  const auto savedHook = Facts().setGameVideoMode;
  const uint32_t savedSpeed = cpuspeed;
  Facts().setGameVideoMode = [](int keep, int loading) {
    keeps.push_back(keep * 10 + loading);
    return 0;
  };
  const struct {
    uint32_t hz;
    int restore;
    std::vector<int> calls;
  } cases[] = {{100000000u, 1, {10}}, {132999999u, 1, {10}}, {133000000u, 1, {0}},
               {450000000u, 1, {0}},  {0u, 1, {0}},          {100000000u, 0, {}}};
  for (const auto& c : cases) {
    keeps.clear();
    cpuspeed = c.hz;
    EXPECT_EQ(PlayMadMovie("C:\\no such movie.mad", 0, 0, 0, c.restore), -2);
    EXPECT_EQ(keeps, c.calls) << c.hz << " restore " << c.restore;
  }
  cpuspeed = savedSpeed;
  Facts().setGameVideoMode = savedHook;
}

// Movies switched off: the player opens nothing and answers as for a movie played; switched on, a file that is not
// there is refused.
TEST(MoviePlayer, WithMoviesOffNothingIsOpened) {
  const int32_t saved = Facts().noMovies;
  Facts().noMovies = 1;
  EXPECT_EQ(PlayMadMovie("C:\\no such movie.mad", 0, 0, 0, 1), 0);
  EXPECT_EQ(PlayMovieFile("C:\\no such movie.mad"), 0);
  Facts().noMovies = 0;
  EXPECT_EQ(PlayMovieFile("C:\\no such movie.mad"), -2);
  Facts().noMovies = saved;
}
