// The streamed shape movie: frames counted from the header and the first entries, pieces read as frames are
// needed, and a frame larger than the read-ahead loaded through its end before it is handed out; damaged files
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/filetrouble.h"
#include "framework/core/paths.h"
#include "framework/core/services.h"
#include "framework/core/shapemovie.h"
#include "platformlib/shapes/shapes.h"
#include "shapewriter.h"
#include "winapi/testing.h"

namespace {

// A 16-bit frame w x h whose every pixel is `colour`.
shapetools::Image Frame(int32_t w, int32_t h, uint32_t colour) {
  shapetools::Image image;
  image.type = 0x78;
  image.width = w, image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h, colour);
  return image;
}

std::vector<uint8_t> MovieBytes(const std::vector<std::pair<int32_t, int32_t>>& sizes) {
  std::vector<std::pair<std::string, shapetools::Image>> entries;
  uint32_t colour = 1;
  for (const auto& [w, h] : sizes) {
    entries.emplace_back("f" + std::to_string(colour), Frame(w, h, colour));
    ++colour;
  }
  return shapetools::shapefile(entries);
}

// Every pixel of the entry is `colour`: nothing of it was handed out unread.
bool Whole(const uint8_t* entry, uint16_t colour) {
  const int32_t n = shapewidth(entry) * shapeheight(entry);
  for (int32_t i = 0; i < n; ++i)
    if (shaperead16(shapepixels(entry) + 2 * i) != colour) return false;
  return true;
}

TEST(StreamedShapeMovie, AFrameLargerThanTheReadAheadIsLoadedThroughItsEnd) {
  // A small first frame, then one of 600 x 400 (480,000 bytes): it starts inside the first piece and ends well
  // past 160 KiB beyond its start.
  const std::vector<uint8_t> bytes = MovieBytes({{8, 8}, {600, 400}, {8, 8}});
  TStreamedShapeMove movie;
  ASSERT_EQ(movie.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
  EXPECT_EQ(movie.frameCount, 3);
  EXPECT_EQ(movie.entryCount, 3);
  EXPECT_LT(movie.Loaded(), movie.FileSize());
  EXPECT_TRUE(movie.FileOpen());
  int error = -1;
  const uint8_t* big = movie.FrameRef(2, &error);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(error, TShapeMovie::kOk);
  const uint32_t offset = static_cast<uint32_t>(big - movie.File());
  EXPECT_GE(movie.Loaded(), offset + 16 + 600u * 400u * 2u);
  EXPECT_TRUE(Whole(big, 2));
  // Frame 0 is the first frame; the last is read through the file's end, which closes it.
  const uint8_t* first = movie.FrameRef(0, &error);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Whole(first, 1));
  const uint8_t* last = movie.FrameRef(9, &error);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(Whole(last, 3));
  EXPECT_EQ(movie.Loaded(), movie.FileSize());
  EXPECT_FALSE(movie.FileOpen());
}

TEST(StreamedShapeMovie, PiecesAreReadOnlyAsFramesNeedThem) {
  // Ten frames of 200 x 200 (80,016 bytes each): 800 KiB in all.
  std::vector<std::pair<int32_t, int32_t>> sizes(10, {200, 200});
  const std::vector<uint8_t> bytes = MovieBytes(sizes);
  TStreamedShapeMove movie;
  ASSERT_EQ(movie.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
  EXPECT_EQ(movie.Loaded(), TStreamedShapeMove::kPiece);
  EXPECT_EQ(movie.Reads(), 1);
  for (int32_t n = 1; n <= 10; ++n) {
    const uint8_t* f = movie.FrameRef(n);
    ASSERT_NE(f, nullptr) << n;
    EXPECT_TRUE(Whole(f, static_cast<uint16_t>(n))) << n;
    EXPECT_GE(movie.Loaded(), std::min<uint32_t>(movie.FileSize(), static_cast<uint32_t>(f - movie.File()) +
                                                                       TStreamedShapeMove::kReadAhead))
        << n;
  }
  EXPECT_EQ(movie.Reads(), 3);  // 320 KiB, 640 KiB, the rest
}

TEST(StreamedShapeMovie, FrameCountsByLayoutAndDamagedFilesRefused) {
  // A shared palette: frames = entries - 1.
  {
    shapetools::Image pal;
    pal.type = 0x2A;
    pal.width = 4, pal.height = 1;
    pal.pixels.assign(4, 0x808080);
    const std::vector<uint8_t> bytes =
        shapetools::shapefile({{"!pal", pal}, {"f1", Frame(4, 4, 1)}, {"f2", Frame(4, 4, 2)}});
    TStreamedShapeMove movie;
    ASSERT_EQ(movie.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
    EXPECT_EQ(movie.frameCount, 2);
    const uint8_t* f = movie.FrameRef(1);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Whole(f, 1));
  }
  const std::vector<uint8_t> good = MovieBytes({{8, 8}, {8, 8}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int open;  // Open's result
    bool frame;  // a frame is handed out
  };
  std::vector<Case> cases;
  cases.push_back({"whole", good, TShapeMovie::kOk, true});
  cases.push_back({"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 10), TShapeMovie::kNoFile, false});
  std::vector<uint8_t> manyEntries = good;
  manyEntries[8] = 0xFF, manyEntries[9] = 0xFF;  // a directory past the file
  cases.push_back({"directory past the file", manyEntries, TShapeMovie::kNoFile, false});
  std::vector<uint8_t> offsetOut = good;
  offsetOut[16 + 4 + 3] = 0x7F;  // the first entry's offset far past the end
  cases.push_back({"offset past the file", offsetOut, TShapeMovie::kNoFile, false});
  std::vector<uint8_t> cut = good;
  cut.resize(cut.size() - 40);  // the last frame's rows cut short
  cases.push_back({"last frame cut short", cut, TShapeMovie::kOk, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStreamedShapeMove movie;
    ASSERT_EQ(movie.OpenMemory(c.bytes.data(), c.bytes.size()), c.open);
    if (c.open != TShapeMovie::kOk) {
      EXPECT_EQ(movie.File(), nullptr);
      continue;
    }
    int error = -1;
    const uint8_t* f = movie.FrameRef(2, &error);
    EXPECT_EQ(f != nullptr, c.frame);
    if (!c.frame) {
      EXPECT_EQ(error, TShapeMovie::kNotAnImage);
    }
  }
}

// A frame of a kind no draw routine takes (its type byte made 1-bit) is refused as it streams in, and its file named
// once, however often the frame is asked for: the movie goes on with its other frames.
TEST(StreamedShapeMovie, AFrameThatCannotBeDrawnIsSkippedAndItsFileNamedOnce) {
  ResetFileTrouble();
  TakeNotedFiles();
  std::vector<uint8_t> bytes = MovieBytes({{8, 8}, {8, 8}, {8, 8}});
  const uint32_t second = shaperead32(bytes.data() + 16 + 8 + 4);
  bytes[second] = 0x79;
  winapi::testing::MapDrive('T', testing::TempDir(), "TEMPDISK");
  std::ofstream(testing::TempDir() + "/swing.fsh", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  PathRecord folder{};
  std::strcpy(folder.label, "TEMPDISK");
  std::strcpy(folder.drive, "t:");
  ASSERT_EQ(PathSetDirectory(&folder, "|"), 0);
  TStreamedShapeMove movie;
  ASSERT_EQ(movie.Open(&folder, nullptr, "swing.fsh"), TShapeMovie::kOk);
  EXPECT_EQ(TakeNotedFiles(), "") << "nothing is wrong with the directory";
  EXPECT_NE(movie.FrameRef(1), nullptr);
  for (int again = 0; again < 2; ++again) {
    int error = -1;
    EXPECT_EQ(movie.FrameRef(2, &error), nullptr);
    EXPECT_EQ(error, TShapeMovie::kNotAnImage);
  }
  EXPECT_NE(movie.FrameRef(3), nullptr);
  const std::string noted = TakeNotedFiles();
  EXPECT_NE(noted.find("swing.fsh is damaged (a picture of a kind that cannot be drawn) and the frames that cannot be "
                       "drawn are skipped."),
            std::string::npos)
      << noted;
  EXPECT_EQ(noted.find('\n'), std::string::npos) << "named once: " << noted;
  // A movie read from memory has no file to name.
  ResetFileTrouble();
  TStreamedShapeMove inMemory;
  ASSERT_EQ(inMemory.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
  EXPECT_EQ(inMemory.FrameRef(2), nullptr);
  EXPECT_EQ(TakeNotedFiles(), "");
  winapi::testing::Reset();
}

}  // namespace

namespace {

// An 8-bit frame w x h of index `colour`, packed with `pack` (0: plain).
shapetools::Image IndexedFrame(int32_t w, int32_t h, uint32_t colour, uint8_t pack) {
  shapetools::Image image;
  image.type = 0x7B;
  image.width = w, image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h, colour);
  image.pack = pack;
  return image;
}

}  // namespace

// A frame decoded into a record: packed rows come out unpacked and an 8-bit frame takes "!pal" behind it; referenced
// in place, a packed frame keeps its bytes and says so by its pack mode.
TEST(ShapeMovieDecode, DecodedFramesAreUnpackedCopiesWithTheirPalette) {
  shapetools::Image pal;
  pal.type = 0x2A;
  pal.width = 4, pal.height = 1;
  pal.pixels = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  const shapetools::Image see = Frame(6, 3, 0x1234);
  const std::vector<uint8_t> bytes = shapetools::shapefile(
      {{"!pal", pal}, {"f1", IndexedFrame(16, 8, 2, 0x10)}, {"f2", IndexedFrame(5, 5, 3, 0)}, {"f3", see}});
  TStreamedShapeMove movie;
  ASSERT_EQ(movie.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
  ASSERT_EQ(movie.frameCount, 3);

  ShapeFrameRecord ref;
  ASSERT_EQ(movie.DecodeFrameRef(1, &ref), TShapeMovie::kOk);
  EXPECT_EQ(ref.packMode, 4);
  EXPECT_EQ(ref.width, 16);
  EXPECT_EQ(ref.bitsPerPixel, 8);
  EXPECT_EQ(ref.buffer, nullptr);
  ASSERT_NE(ref.palette, nullptr);
  EXPECT_EQ(shapewidth(ref.palette), 4);

  ShapeFrameRecord frame;
  ASSERT_EQ(movie.DecodeFrame(1, &frame), TShapeMovie::kOk);
  ASSERT_NE(frame.buffer, nullptr);
  EXPECT_EQ(frame.packMode, 0);
  EXPECT_EQ(frame.entry[0] & kShapePacked, 0);
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(shapepixels(frame.entry)[i], 2) << i;
  ASSERT_NE(frame.palette, nullptr);
  EXPECT_EQ(frame.entry + shapenext(frame.entry), frame.palette) << "the palette follows the copy, linked from it";
  uint8_t* const first = frame.buffer;
  // A smaller frame reuses the buffer; a frame number past the end decodes the last one.
  ASSERT_EQ(movie.DecodeFrame(2, &frame), TShapeMovie::kOk);
  EXPECT_EQ(frame.buffer, first);
  EXPECT_EQ(shapepixels(frame.entry)[24], 3);
  ASSERT_EQ(movie.DecodeFrame(9, &frame, false), TShapeMovie::kOk);
  EXPECT_EQ(frame.width, 6);
  EXPECT_EQ(frame.bitsPerPixel, 16);
  EXPECT_EQ(frame.palette, nullptr);
  EXPECT_EQ(shaperead16(shapepixels(frame.entry) + 2 * 17), 0x1234);
  EXPECT_EQ(frame.present, 1);
}

// A palette flagged for the display becomes the display's 16-bit colours in the decoded copy while the display runs
// in software; unflagged, or with a hardware display, it is copied as it stands.
TEST(ShapeMovieDecode, AFlaggedPaletteIsConvertedForASoftwareDisplay) {
  shapetools::Clut pal;
  pal.type = 0x2A;
  pal.entries = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  const struct {
    bool flagged, hardware, converted;
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flagged) + std::to_string(c.hardware));
    for (uint8_t pack : {uint8_t{0}, uint8_t{0x10}}) {
      shapetools::Image first = IndexedFrame(8, 4, 2, pack), second = IndexedFrame(4, 4, 3, 0);
      first.records = second.records = {pal};
      std::vector<uint8_t> bytes = shapetools::shapefile({{"fr01", first}, {"fr02", second}});
      uint8_t* frame1 = findshape(bytes.data(), "fr01");
      ASSERT_NE(frame1, nullptr);
      ASSERT_NE(shapenext(frame1), 0);
      uint8_t* entry = frame1 + shapenext(frame1);
      ASSERT_EQ(entry[0], 0x2A);
      if (c.flagged) entry[13] |= 0x80;
      const int32_t saved = Facts().hardwareDisplay;
      Facts().hardwareDisplay = c.hardware ? 1 : 0;
      TStreamedShapeMove movie;
      ASSERT_EQ(movie.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
      ShapeFrameRecord frame;
      const int decoded = movie.DecodeFrame(1, &frame);
      Facts().hardwareDisplay = saved;
      ASSERT_EQ(decoded, TShapeMovie::kOk);
      ASSERT_NE(frame.palette, nullptr);
      EXPECT_EQ(frame.entry + shapenext(frame.entry), frame.palette);
      EXPECT_EQ(shapewidth(frame.palette), 4);
      if (c.converted) {
        EXPECT_EQ(frame.palette[0], 0x29);
        EXPECT_EQ(frame.palette[13] & 0x80, 0) << "converted once";
        EXPECT_EQ(shaperead16(frame.palette + 18), 0xF800);
        EXPECT_EQ(shaperead16(frame.palette + 20), 0x07E0);
        EXPECT_EQ(shaperead16(frame.palette + 22), 0x001F);
      } else {
        EXPECT_EQ(frame.palette[0], 0x2A);
        EXPECT_EQ(std::memcmp(frame.palette + 16, entry + 16, 16), 0);
      }
      // The frame's pixels (index 2) come out in one colour through either palette.
      uint16_t colours[256] = {};
      getclut16ptr(frame.palette, colours);
      EXPECT_EQ(colours[shapepixels(frame.entry)[0]], 0x07E0);
    }
  }
  // A frame whose palette link points past what the file holds is refused, not read past.
  shapetools::Image damaged = IndexedFrame(8, 4, 2, 0);
  damaged.records = {pal};
  std::vector<uint8_t> bytes = shapetools::shapefile({{"fr01", damaged}, {"fr02", damaged}});
  uint8_t* frame1 = findshape(bytes.data(), "fr01");
  ASSERT_NE(frame1, nullptr);
  shapesetnext(frame1, static_cast<int32_t>(bytes.data() + bytes.size() - frame1) - 20);
  TStreamedShapeMove movie;
  ASSERT_EQ(movie.OpenMemory(bytes.data(), bytes.size()), TShapeMovie::kOk);
  ShapeFrameRecord frame;
  EXPECT_EQ(movie.DecodeFrame(1, &frame), TShapeMovie::kNotAnImage);
}
