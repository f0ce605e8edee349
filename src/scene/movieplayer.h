// The full-screen movie player: `.mad` picture chunks decoded a few frames ahead into six buffers and shown at
// their due times on the movie clock; late frames are dropped ("MADe" whenever late, everything up to the next key
// frame when far behind). A mouse button, Escape, Enter or Space ends the movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/utils.h"
#include "platformlib/movie/movie.h"

// A chunk file's bytes: the count read into `to` (fewer at its end or on an error).
using ChunkSource = std::function<size_t(uint8_t* to, size_t count)>;

// Chunks read one at a time from a source, none larger than `limit`: the end chunk, the source's end, a chunk
// shorter than its header, larger than the limit or cut short by the source's end all end the stream (the last
// three as damage).
class MadChunkReader {
 public:
  static constexpr size_t kLimit = size_t{1} << 20;
  explicit MadChunkReader(ChunkSource source) : source_(std::move(source)) {}
  // The next chunk (its 8-byte header included, `bytes` long), valid until the next call; null at the end.
  const uint8_t* Next(size_t* bytes);
  // The next picture chunk, other chunks released unread.
  const uint8_t* NextPicture(size_t* bytes);
  bool Ended() const { return ended_; }
  // Why the stream ended before its end ("" when it did not): "chunk 7 is cut short".
  const std::string& Damage() const { return damage_; }

 private:
  ChunkSource source_;
  std::vector<uint8_t> chunk_;
  bool ended_ = false;
  int chunks_ = 0;
  std::string damage_;
};

struct MoviePlayStats {
  int shown = 0, skipped = 0;             // frames shown; decoded but overtaken at display
  int droppedDroppable = 0, droppedOther = 0;  // dropped before decoding
  int64_t lateness = 0;                   // ms, summed over the frames shown
  int shownWhileDecoding = 0;             // decodes during which a due frame was shown between rows of blocks
  std::string damage;                     // why the player gave -2
};

// Where the player shows a frame (width / 2 pixel pairs a row) and reads its clock (ms); tests and the benchmark
// put their own.
struct MovieOutput {
  std::function<void(const PixelPair* frame, int32_t x, int32_t y, int32_t width, int32_t height)> show;
  std::function<uint32_t()> clock;
  std::function<void(uint32_t ms)> wait;
  std::function<bool()> abort;
  // Called on every pass of the player's loops (the sound track's service); may be empty.
  std::function<void()> service;
  // The sound track's position: true with the milliseconds played when it has moved since the last look. The movie
  // clock keeps to it. Empty for a silent movie.
  std::function<bool(int32_t* playedMs)> soundPosition;
  // True once the pictures go to the screen through a window copy: every droppable frame is dropped from then on.
  // May be empty.
  std::function<bool()> slowOutput;
};

// The movie clock: milliseconds since its start, drawn toward the sound track's position when the two drift apart
// (the gap is averaged over about eight reports; past 264 ms the start moves by an eighth of it).
struct MovieClockState {
  static constexpr int32_t kResyncMs = 264;
  uint32_t start = 0;
  int32_t drift = 0;  // running gap, sound minus clock, times eight
};
void StartMovieClock(MovieClockState& c, const MovieOutput& out);
int64_t MovieClock(MovieClockState& c, const MovieOutput& out);
// The screen's: the display's picture, timeGetTime, Sleep and MovieAbortRequested.
MovieOutput ScreenMovieOutput();

// Plays the chunks: 0 after the whole movie, 1 when the player asked to end it, -2 when the stream holds no
// picture chunk or holds a damaged one, or a chunk that cannot be one (the pictures before it shown, why in the
// stats). x -1 centres the picture on the screen.
int RunMadPlayer(MadChunkReader& reader, int32_t x, int32_t y, const MovieOutput& out, MoviePlayStats* stats);
// A button, Escape, Enter or Space down (or pressed since the last look); latched until ClearMovieAbort.
int MovieAbortRequested();
void ClearMovieAbort();
// Plays a .mad file full screen on black: the player's result (-2 also when the file cannot be opened). Names
// without a folder are looked for in the installation's MOVIES folder. `setMode` switches the display to
// width x height at 16 bits for the movie; `restore` brings the game's mode back afterwards and, with the texture
// cache in use, empties it and loads the packed textures again (the movie's pictures took the card's memory).
int PlayMadMovie(const char* name, int32_t width = 0, int32_t height = 0, int setMode = 0, int restore = 0);
// Drawn onto the black screen of every full-screen movie before its first frame (the picture's place given), until
// it is set again: text that goes with a movie, below or beside its picture. Empty: none.
using MovieCaption = std::function<void(const MARect& picture)>;
void SetMovieCaption(MovieCaption caption);
// Through a 3D card a movie's picture goes to the screen as 64 x 64 texture tiles, one quad each: columns =
// ceil(width / 64), rows = ceil(height / 64), left to right and top to bottom. A tile's screen rectangle and the
// part of its texture the picture covers (the last column's and row's only their share).
constexpr int32_t kMovieTileSide = 64;
struct MovieTile {
  int32_t left = 0, top = 0;  // in the picture
  int32_t rect[4] = {0, 0, 0, 0};
  float uExtent = 1.0f, vExtent = 1.0f;
};
std::vector<MovieTile> MovieTileGrid(int32_t x, int32_t y, int32_t width, int32_t height);
// The tile's texels (5-6-5, 64 a row) from a 5-6-5 picture `width` pixels a row; what lies outside the picture black.
void CopyMovieTile(const uint16_t* picture, int32_t width, int32_t height, const MovieTile& tile,
                   uint16_t texels[kMovieTileSide * kMovieTileSide]);
// Shows a decoded frame through the bound 3D interface as tiles over `backdrop` (the screen's picture: black and the
// movie's caption, `screenWidth` pixels a row), then flips the page. False when the interface cannot (no window,
// no texture memory): the caller shows it in software.
bool ShowMovieFrameTiles(const PixelPair* frame, int32_t x, int32_t y, int32_t width, int32_t height,
                         const uint16_t* backdrop, int32_t screenWidth, int32_t screenHeight);
// The tiles' textures went with the interface's (a texture reset): new ones are made for the next frame.
void ForgetMovieTiles();

// -1 for a ".uv" name, the player's result for ".mad", else 1 (extensions in any case).
int PlayMovieFile(const char* name, int restore = 0);
