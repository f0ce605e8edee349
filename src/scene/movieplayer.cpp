#include "scene/movieplayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>

#include "framework/core/filetrouble.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/inputstate.h"
#include "platformlib/core/cpu.h"
#include "platformlib/display/displaymode.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/soundstream/moviesound.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/gfx/videoout.h"
#include "scene/render3d.h"
#include "scene/screendraw.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

constexpr int kBuffers = 6;
// The sound track's last moments wait for the voice; one that does not move for this long is given up.
constexpr uint32_t kSoundStallMs = 3000;
bool gAbortLatched = false;
int gTiledFrames = 0;  // frames of the playing movie shown as tiles
MovieCaption gCaption;

uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

const uint8_t* MadChunkReader::Next(size_t* bytes) {
  if (ended_) return nullptr;
  const auto stop = [this](const char* why) {
    ended_ = true;
    if (why) damage_ = "chunk " + std::to_string(chunks_ + 1) + " " + why;
    return nullptr;
  };
  uint8_t header[8];
  const size_t head = source_(header, 8);
  // The source's end between two chunks is the stream's end; inside one it is a cut.
  if (head == 0) return stop(nullptr);
  if (head != 8) return stop("is cut short in its head");
  const uint32_t id = ReadLE32(header), size = ReadLE32(header + 4);
  if (id == kMadEndId) return stop(nullptr);
  if (size < 8) return stop("is shorter than its head");
  if (size > kLimit) return stop(("is " + std::to_string(size) + " bytes, more than a movie's chunk can be").c_str());
  chunk_.resize(size);
  std::memcpy(chunk_.data(), header, 8);
  if (source_(chunk_.data() + 8, size - 8) != size - 8) return stop("is cut short");
  ++chunks_;
  *bytes = size;
  return chunk_.data();
}

const uint8_t* MadChunkReader::NextPicture(size_t* bytes) {
  while (const uint8_t* c = Next(bytes))
    if (movieisframeid(ReadLE32(c))) return c;
  return nullptr;
}

void StartMovieClock(MovieClockState& c, const MovieOutput& out) {
  c.start = out.clock();
  c.drift = 0;
}

int64_t MovieClock(MovieClockState& c, const MovieOutput& out) {
  int64_t now = static_cast<int64_t>(out.clock() - c.start);
  int32_t played = 0;
  if (out.soundPosition && out.soundPosition(&played)) {
    const int64_t gap = static_cast<int64_t>(played) - now;
    c.drift = static_cast<int32_t>(std::clamp<int64_t>(c.drift - c.drift / 8 + gap, INT32_MIN / 2, INT32_MAX / 2));
    if (std::abs(c.drift) > MovieClockState::kResyncMs) {
      // The pictures follow the sound: the clock's start moves toward it.
      c.start -= static_cast<uint32_t>(c.drift / 8);
      c.drift = 0;
      now = static_cast<int64_t>(out.clock() - c.start);
    }
  }
  return now;
}

namespace {

// The player's frame buffers and the queue of decoded frames by due time.
struct MovieFrames {
  struct Queued {
    int64_t due;
    int buffer;
  };
  std::vector<std::vector<PixelPair>> buffers;
  std::vector<int> freeList;
  std::deque<Queued> queue;
};

void SetUpMovieFrames(MovieFrames& f, int32_t width, int32_t height) {
  f.buffers.assign(kBuffers, std::vector<PixelPair>(static_cast<size_t>(width / 2) * height));
  f.freeList.clear();
  for (int i = kBuffers - 1; i >= 0; --i) f.freeList.push_back(i);
  f.queue.clear();
}

// Shows the last of the frames due at `now` (the earlier due ones are overtaken): false when none is due.
bool ShowDueMovieFrame(MovieFrames& f, int64_t now, int32_t x, int32_t y, int32_t width, int32_t height,
                       const MovieOutput& out, MoviePlayStats& st) {
  if (f.queue.empty() || f.queue.front().due > now) return false;
  MovieFrames::Queued last = f.queue.front();
  int due = 0;
  while (!f.queue.empty() && f.queue.front().due <= now) {
    last = f.queue.front();
    f.freeList.push_back(last.buffer);
    f.queue.pop_front();
    ++due;
  }
  st.skipped += due - 1;
  st.lateness += now - last.due;
  out.show(f.buffers[static_cast<size_t>(last.buffer)].data(), x, y, width, height);
  ++st.shown;
  return true;
}

}  // namespace

int RunMadPlayer(MadChunkReader& reader, int32_t x, int32_t y, const MovieOutput& out, MoviePlayStats* stats) {
  MoviePlayStats local;
  MoviePlayStats& st = stats ? *stats : local;
  st = MoviePlayStats{};
  size_t bytes = 0;
  const uint8_t* chunk = reader.NextPicture(&bytes);
  MovieFrame frame{};
  const auto damaged = [&](const std::string& why) {
    st.damage = why;
    return -2;
  };
  if (!chunk) return damaged(reader.Damage().empty() ? "it holds no picture" : reader.Damage());
  if (movieparseframe(chunk, bytes, &frame) != 0) return damaged("its first picture does not read");
  const int32_t width = frame.width, height = frame.height;
  const uint64_t duration = frame.duration;
  if (x == -1) {
    x = (Facts().screenWidth - width) / 2;
    y = (Facts().screenHeight - height) / 2;
  }
  MovieFrames frames;
  SetUpMovieFrames(frames, width, height);
  uint64_t dueFixed = 0;  // 16.16 ms: the fraction carries from frame to frame
  MovieClockState clock;
  StartMovieClock(clock, out);
  auto now = [&] { return MovieClock(clock, out); };
  auto serve = [&] {
    if (out.service) out.service();
  };
  auto showDue = [&](int64_t t) { return ShowDueMovieFrame(frames, t, x, y, width, height, out, st); };
  // Picture chunks that do not match the first one's size are damage.
  // While playing, a frame that falls due during a long decode is shown between two rows of blocks, once a decode.
  struct RowShow {
    std::function<bool()> showNow;
    bool shown = false;
  } rows;
  auto afterRow = [](void* context) {
    auto* r = static_cast<RowShow*>(context);
    if (!r->shown && r->showNow) r->shown = r->showNow();
  };
  int pictures = 0;
  auto decode = [&](const uint8_t* c, size_t n) {
    MovieFrame f{};
    ++pictures;
    if (movieparseframe(c, n, &f) != 0 || f.width != width || f.height != height) return false;
    // Taken off the free list first: a frame shown between rows hands its own buffer back to that list.
    const int b = frames.freeList.back();
    frames.freeList.pop_back();
    rows.shown = false;
    const int decoded = moviedecodepicture(f, frames.buffers[static_cast<size_t>(b)].data(), afterRow, &rows);
    if (rows.shown) ++st.shownWhileDecoding;
    if (decoded != 0) {
      frames.freeList.push_back(b);
      return false;
    }
    frames.queue.push_back(MovieFrames::Queued{static_cast<int64_t>(dueFixed >> 16), b});
    dueFixed += duration;
    return true;
  };
  auto drop = [&](const uint8_t* c) {
    if (ReadLE32(c) == kMadDropId) ++st.droppedDroppable;
    else ++st.droppedOther;
    dueFixed += duration;
  };

  // Pre-roll: the first frames decoded before the clock starts.
  while (chunk && !frames.freeList.empty()) {
    serve();
    if (out.abort()) return 1;
    if (!decode(chunk, bytes)) return damaged("picture " + std::to_string(pictures) + " does not decode");
    chunk = reader.NextPicture(&bytes);
  }
  StartMovieClock(clock, out);
  rows.showNow = [&] { return showDue(now()); };
  bool dropMode = false;
  while (chunk) {
    serve();
    if (out.abort()) return 1;
    if (!dropMode && out.slowOutput && out.slowOutput()) dropMode = true;
    int64_t t = now();
    const uint32_t id = ReadLE32(chunk);
    const int64_t due = static_cast<int64_t>(dueFixed >> 16);
    if (id == kMadDropId && (dropMode || due - t < 133)) {
      drop(chunk);
      chunk = reader.NextPicture(&bytes);
      continue;
    }
    if (due - t < 67) {
      // Far behind: everything up to the next key frame goes.
      while (chunk && ReadLE32(chunk) != kMadKeyId) {
        drop(chunk);
        chunk = reader.NextPicture(&bytes);
      }
      if (!chunk) break;
    }
    while (frames.freeList.empty()) {
      serve();
      if (!showDue(now())) out.wait(1);
      if (out.abort()) return 1;
    }
    if (!decode(chunk, bytes)) return damaged("picture " + std::to_string(pictures) + " does not decode");
    showDue(now());
    chunk = reader.NextPicture(&bytes);
  }
  while (!frames.queue.empty()) {
    serve();
    if (out.abort()) return 1;
    if (!showDue(now())) out.wait(1);
  }
  // The pictures before a damaged chunk are shown; the movie still counts as damaged.
  return reader.Damage().empty() ? 0 : damaged(reader.Damage());
}

int MovieAbortRequested() {
  if (gAbortLatched) return 1;
  for (int key : {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON, VK_ESCAPE, VK_RETURN, VK_SPACE})
    if (GetAsyncKeyState(key) & 0x8001) gAbortLatched = true;
  // The program is asked to end (its quit waits in the queue for the main loop): the movie does not hold it.
  MSG quit;
  if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) gAbortLatched = true;
  return gAbortLatched ? 1 : 0;
}

void ClearMovieAbort() {
  gAbortLatched = false;
  // A press made before the movie began (the click that started it) is not one that ends it.
  for (int key : {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON, VK_ESCAPE, VK_RETURN, VK_SPACE}) GetAsyncKeyState(key);
}

void SetMovieCaption(MovieCaption caption) { gCaption = std::move(caption); }

std::vector<MovieTile> MovieTileGrid(int32_t x, int32_t y, int32_t width, int32_t height) {
  std::vector<MovieTile> tiles;
  if (width <= 0 || height <= 0) return tiles;
  const int32_t side = kMovieTileSide;
  for (int32_t top = 0; top < height; top += side)
    for (int32_t left = 0; left < width; left += side) {
      MovieTile t;
      t.left = left, t.top = top;
      const int32_t w = std::min(side, width - left), h = std::min(side, height - top);
      t.rect[0] = x + left, t.rect[1] = y + top, t.rect[2] = x + left + w, t.rect[3] = y + top + h;
      t.uExtent = static_cast<float>(w) / static_cast<float>(side);
      t.vExtent = static_cast<float>(h) / static_cast<float>(side);
      tiles.push_back(t);
    }
  return tiles;
}

void CopyMovieTile(const uint16_t* picture, int32_t width, int32_t height, const MovieTile& tile,
                   uint16_t texels[kMovieTileSide * kMovieTileSide]) {
  const int32_t side = kMovieTileSide;
  std::fill_n(texels, side * side, uint16_t{0});
  const int32_t w = std::clamp(width - tile.left, 0, side), h = std::clamp(height - tile.top, 0, side);
  for (int32_t r = 0; r < h; ++r)
    std::copy_n(picture + static_cast<size_t>(tile.top + r) * width + tile.left, w, texels + static_cast<size_t>(r) * side);
}

namespace {
std::vector<intptr_t> gTileTextures;
}  // namespace

void ForgetMovieTiles() { gTileTextures.clear(); }

bool ShowMovieFrameTiles(const PixelPair* frame, int32_t x, int32_t y, int32_t width, int32_t height,
                         const uint16_t* backdrop, int32_t screenWidth, int32_t screenHeight) {
  const VortelDriver& v = vortellive;
  if (!frame || !v.talloc || !v.tupdate || !v.window || !v.settexture || !v.pageflip || width < 2 || height < 1)
    return false;
  const std::vector<MovieTile> tiles = MovieTileGrid(x, y, width, height);
  while (gTileTextures.size() < tiles.size()) {
    const intptr_t t = v.talloc(kMovieTileSide, kMovieTileSide, 4, 0, 0);
    if (!t) return false;
    gTileTextures.push_back(t);
  }
  if (v.window(2) != 1) return false;
  // The screen behind the picture (black, the caption), then the picture in 5-6-5, tile by tile.
  if (backdrop) WriteScreenRect(0, 0, screenWidth, screenHeight, backdrop, 0);
  if (videocolourdepth() != 16) buildvideocolourtables(16);
  std::vector<uint16_t> picture(static_cast<size_t>(width) * height);
  for (int32_t r = 0; r < height; ++r)
    yuvrow(frame + static_cast<size_t>(r) * (width / 2), reinterpret_cast<uint32_t*>(picture.data() + static_cast<size_t>(r) * width),
           width / 2);
  if (v.setstate) {
    v.setstate(2, 1);
    v.setstate(7, 0);
    v.setstate(13, 0);
    // Nothing of a scene lies in front of the picture: no depth test, no blending, no fog.
    v.setstate(4, 0);
    v.setstate(10, 0);
    v.setstate(21, 0);
  }
  std::vector<uint16_t> texels(static_cast<size_t>(kMovieTileSide) * kMovieTileSide);
  const int32_t clip[4] = {0, 0, screenWidth, screenHeight};
  for (size_t i = 0; i < tiles.size(); ++i) {
    CopyMovieTile(picture.data(), width, height, tiles[i], texels.data());
    v.tupdate(gTileTextures[i], texels.data(), nullptr);
    ScreenTexture texture;
    texture.handle = gTileTextures[i];
    const int32_t* r = tiles[i].rect;
    if (r[0] >= clip[0] && r[1] >= clip[1] && r[2] <= clip[2] && r[3] <= clip[3]) {
      // A tile on the screen is laid 1:1 over its rectangle: the tile's share of its texture square.
      texture.width = texture.height = kMovieTileSide;
      DrawTextureInRect(r, 0.99998f, texture);
    } else {
      texture.uExtent = tiles[i].uExtent, texture.vExtent = tiles[i].vExtent;
      DrawTexturedScreenQuad(r, 0.99998f, texture, clip, 0xFFFFFFFFu, false);
    }
  }
  if (v.flushwindow) v.flushwindow();
  v.pageflip();
  return true;
}

namespace {
int PlayMadFile(const char* name);
}  // namespace

MovieOutput ScreenMovieOutput() {
  MovieOutput out;
  out.show = [first = true](const PixelPair* frame, int32_t x, int32_t y, int32_t width, int32_t height) mutable {
    ImageRecord* screen = DrawnImage();
    if (!screen || !screen->window || !screen->window->pixels) return;
    if (first && gCaption) {
      // Once: the picture's frames cover only their own place, so the text stays.
      gCaption(MARect{x, y, x + width, y + height});
      AddDirtyRect(MARect{0, 0, screen->window->width, screen->window->height});
    }
    first = false;
    // Through a 3D card the picture goes to the card as tiles over the screen's own picture.
    if (gRenderStart.hardwareActive && screen->window->depth == 16 &&
        screen->window->rowbytes == screen->window->width * 2 &&
        ShowMovieFrameTiles(frame, x, y, width, height, reinterpret_cast<const uint16_t*>(screen->window->pixels),
                            screen->window->width, screen->window->height)) {
      ++gTiledFrames;
      return;
    }
    const WindowDesc saved = CurrentWindow;
    CurrentWindow = *screen->window;
    setvideoframe(frame);
    blitvideoframe(x, y, width, height, 0);
    setvideoframe(nullptr);
    CurrentWindow = saved;
    AddDirtyRect(MARect{std::max(x, 0), std::max(y, 0), x + width, y + height});
    UpdateScreen();
  };
  out.clock = [] { return static_cast<uint32_t>(timeGetTime()); };
  out.wait = [](uint32_t ms) { Sleep(ms); };
  out.abort = [] { return MovieAbortRequested() != 0; };
  // Without the card's tiles the pictures are copied through the window: the slow way.
  out.slowOutput = [] { return !gRenderStart.hardwareActive && getvideooutmode() == kVideoOutSoftware; };
  return out;
}

int PlayMadMovie(const char* name, int32_t width, int32_t height, int setMode, int restore) {
  ClearMovieAbort();
  if (!name) return 0;
  const int32_t gameWidth = Facts().screenWidth, gameHeight = Facts().screenHeight;
  // Movies switched off: nothing is opened; a caller that asked for the game's mode back still finds it.
  if (Facts().noMovies) {
    if (restore && (Facts().screenWidth != gameWidth || Facts().screenHeight != gameHeight))
      initgraphics(gameWidth, gameHeight, 16);
    FlushInput();
    return 0;
  }
  if (setMode && width > 0 && height > 0 && (width != gameWidth || height != gameHeight)) initgraphics(width, height, 16);
  // The movie's tiles take the card's texture memory: what the card held is let go first.
  if (gRenderStart.hardwareActive && Svc().scene) {
    Svc().scene->ResetTextureCache();
    ForgetMovieTiles();
  }
  // A processor below 133 MHz keeps the mode it has when the game's mode comes back (0: never measured).
  const int slowMachine = cpuspeed != 0 && cpuspeed < 133000000u ? 1 : 0;
  const int result = PlayMadFile(name);
  if (restore) {
    if (Facts().setGameVideoMode) {
      // The game's size back where the movie left another, and the game's render states after the movie's own.
      // A kept mode is the game's size still.
      const bool otherSize = Facts().screenWidth != gameWidth || Facts().screenHeight != gameHeight;
      if (otherSize && slowMachine) initgraphics(gameWidth, gameHeight, 16);
      Facts().setGameVideoMode(slowMachine, 0);
    } else if (Facts().screenWidth != gameWidth || Facts().screenHeight != gameHeight) {
      initgraphics(gameWidth, gameHeight, 16);
    }
    // The movie's pictures took the card's texture memory: the course's textures are made again.
    if (Svc().scene && Svc().scene->TextureCacheActive()) {
      Svc().scene->ResetTextureCache();
      ForgetMovieTiles();
      Svc().scene->ReloadPackedTextures();
    }
  }
  FlushInput();
  return result;
}

namespace {

int PlayMadFile(const char* name) {
  char full[MAX_PATH];
  if (!std::strchr(name, '\\') && !std::strchr(name, '/') && !std::strchr(name, ':')) {
    PathRecord movies{};
    if (PathSetDirectory(&movies, Facts().dataFolder) != 0 || PathAppend(&movies, "MOVIES") != 0 ||
        !PathJoin(&movies, name, full, sizeof full))
      return -2;
  } else {
    std::snprintf(full, sizeof full, "%s", name);
  }
  HANDLE h = CreateFileA(full, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A movie that is there but no file to read (a folder in its place) is damaged; a missing one is not shown.
    if (const std::string why = UnreadableFileReason(full); !why.empty())
      NoteDamagedFile(std::string("The movie ") + full, why, "is not shown");
    return -2;
  }
  MadChunkReader reader([h](uint8_t* to, size_t count) {
    size_t got = 0;
    while (got < count) {
      DWORD n = 0;
      const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - got, 1u << 20));
      if (!ReadFile(h, to + got, ask, &n, nullptr) || n == 0) break;
      got += n;
    }
    return got;
  });
  // The movie on black: what the picture does not cover.
  if (ImageRecord* screen = DrawnImage(); screen && screen->window && screen->window->pixels) {
    WindowDesc* w = screen->window;
    for (int32_t row = 0; row < w->height; ++row)
      std::memset(w->pixels + static_cast<size_t>(row) * w->rowbytes, 0, static_cast<size_t>(w->width) * 2);
    AddDirtyRect(MARect{0, 0, w->width, w->height});
    UpdateScreen();
  }
  // The sound track, when the movie has one and the sound system runs, is read from the file by a sound stream of
  // its own.
  MovieSoundTrack sound;
  const bool withSound = sound.Start(full);
  gTiledFrames = 0;
  MovieOutput out = ScreenMovieOutput();
  if (withSound) {
    out.service = [&sound] { sound.Poll(); };
    out.soundPosition = [&sound, last = int32_t{-1}](int32_t* playedMs) mutable {
      if (sound.Poll(playedMs) != 2 || *playedMs == last) return false;
      last = *playedMs;
      return true;
    };
  }
  MoviePlayStats stats;
  int result = RunMadPlayer(reader, -1, -1, out, &stats);
  CloseHandle(h);
  // The pictures are over: the sound plays out, unless the player ends it; a track that stops moving ends too.
  int32_t heard = 0;
  if (withSound && result == 0) {
    int32_t last = -1;
    uint32_t still = timeGetTime();
    while (sound.Poll(&heard) != 3 && !out.abort()) {
      if (heard != last) last = heard, still = timeGetTime();
      if (timeGetTime() - still > kSoundStallMs) break;
      out.wait(1);
    }
  }
  sound.Poll(&heard);
  // The sound reads the same chunks through a stream of its own, which may stop where the pictures did not.
  if (result == 0 && !sound.Damage().empty()) {
    result = -2;
    stats.damage = "its sound stops: " + sound.Damage();
  }
  sound.Stop();
  if (result == -2)
    NoteDamagedFile(std::string("The movie ") + full, stats.damage,
                    stats.shown == 0 ? "is not shown" : "is not played to its end");
  char line[240];
  std::snprintf(line, sizeof line, "Movie %.80s: %s, %d frames shown%s, %d dropped%s", name,
                result == 0 ? "played" : result == 1 ? "ended by the player" : "damaged", stats.shown,
                gTiledFrames ? (" (" + std::to_string(gTiledFrames) + " as tiles)").c_str() : "",
                stats.droppedDroppable + stats.droppedOther + stats.skipped,
                withSound ? (", " + std::to_string(heard) + " ms of sound").c_str() : "");
  WriteLogLine(line);
  return result;
}

}  // namespace

int PlayMovieFile(const char* name, int restore) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return 1;
  if (strcasecmp(dot, ".uv") == 0) return -1;
  if (strcasecmp(dot, ".mad") == 0) return PlayMadMovie(name, 0, 0, 0, restore);
  return 1;
}
