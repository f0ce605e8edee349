#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/memmgr.h"
#include "framework/core/objectimage.h"
#include "framework/core/services.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/shapes/shapes.h"
#include "scene/install.h"
#include "scene/texconv.h"

namespace {

std::vector<uint8_t> Shape(uint16_t w, uint16_t h, uint8_t type = 0x7B) {
  std::vector<uint8_t> s(16 + static_cast<size_t>(w) * h, 0);
  s[0] = type;
  std::memcpy(&s[4], &w, 2);
  std::memcpy(&s[6], &h, 2);
  return s;
}

std::vector<uint8_t> Record565(std::initializer_list<std::pair<int, uint16_t>> entries) {
  std::vector<uint8_t> r(16 + 512, 0);
  r[0] = 0x29;
  for (auto [i, c] : entries) std::memcpy(&r[16 + 2 * i], &c, 2);
  return r;
}

std::vector<uint8_t> RecordARGB(std::initializer_list<std::pair<int, uint32_t>> entries, bool straight) {
  std::vector<uint8_t> r(16 + 1024, 0);
  r[0] = 0x2A;
  if (straight) r[13] = 0x80;
  for (auto [i, c] : entries) std::memcpy(&r[16 + 4 * i], &c, 4);
  return r;
}

TEST(TextureConversion, PaletteEntriesWidenAndNarrow) {
  const auto record = Record565({{0, 0xFFFF}, {1, 0x0000}, {2, 0xF800}, {3, 0x07E0}, {255, 0x1234}});
  uint32_t argb[256];
  ConvertPalette565ToARGB(record.data(), argb);
  EXPECT_EQ(argb[0], 0xFFFFFFFFu);
  EXPECT_EQ(argb[1], 0xFF000000u);
  EXPECT_EQ(argb[2], 0xFFFF0000u);
  EXPECT_EQ(argb[3], 0xFF00FF00u);
  uint16_t out[256];
  ConvertPalette565ToFormat(record.data(), out, 7, false);
  EXPECT_EQ(out[0], 0xFFFF);
  ConvertPalette565ToFormat(record.data(), out, 3, true);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[2], 0xFC00);
  EXPECT_EQ(out[255], 0);
  const auto alphas = RecordARGB({{0, 0x80FFFFFFu}, {1, 0x81FFFFFFu}}, true);
  ConvertARGBPaletteToFormat(alphas.data(), out, 3, false);
  EXPECT_EQ(out[0] & 0x8000, 0);
  EXPECT_EQ(out[1] & 0x8000, 0x8000);
  // Premultiplied colours are divided back first.
  const auto premultiplied = RecordARGB({{0, 0x80404040u}}, false);
  ConvertARGBPaletteToFormat(premultiplied.data(), out, 4, false);
  EXPECT_EQ(out[0], ((0x7F / 8) << 11) | ((0x7F / 4) << 5) | (0x7F / 8));
}

TEST(TextureConversion, IndexAlphaAndExpansionFillTheRestWithTheLastEntry) {
  uint32_t palette[256] = {};
  const uint8_t pixels[] = {0, 255, 7};
  uint16_t texels[3 * 1];
  MakeIndexAlphaTexture(pixels, 3, 3, 1, palette, texels, 2, 3, 1);
  EXPECT_EQ(texels[0], 0xFF00);
  EXPECT_EQ(texels[1], 0x00FF);
  EXPECT_EQ(texels[2], 0xFF07);
  uint16_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint16_t>(i + 1000);
  const uint8_t image[] = {1, 2, 3, 4, 5, 6};
  uint16_t out[4 * 4];
  ExpandIndexedTo16(image, 3, colours, 2, 3, out, 4, 4);
  const uint16_t e = colours[255];
  const uint16_t expected[16] = {1001, 1002, 1003, e, 1004, 1005, 1006, e, e, e, e, e, e, e, e, e};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(TextureConversion, LoadShapeTextureChoosesTheSideAndLeavesTheShapeAlone) {
  const auto record = Record565({{1, 0xF800}});
  const struct {
    uint16_t w, h;
    int side;
  } cases[] = {{20, 100, 128}, {3, 3, 8}, {300, 10, 256}};
  for (const auto& c : cases) {
    auto shape = Shape(c.w, c.h);
    const auto before = shape;
    const auto texture = LoadShapeTexture(shape.data(), record.data(), 0, 4, true);
    ASSERT_EQ(texture.size(), static_cast<size_t>(c.side) * c.side * 2 + 16) << c.w;
    EXPECT_EQ(shape, before);
    EXPECT_EQ(ShapeWidth(texture.data()), c.w);
  }
  // A 3 x 2 source in an 8-wide texture: its own rows, the rest transparent.
  auto shape = Shape(3, 2);
  std::fill(shape.begin() + 16, shape.end(), 1);
  const auto texture = LoadShapeTexture(shape.data(), record.data(), 8, 4, true);
  const auto* t = reinterpret_cast<const uint16_t*>(texture.data() + 16);
  EXPECT_EQ(t[0], 0xF800);
  EXPECT_EQ(t[8 + 2], 0xF800);
  EXPECT_EQ(t[3], 0);
  EXPECT_EQ(t[2 * 8], 0);
  EXPECT_TRUE(LoadShapeTexture(shape.data(), record.data(), 8, 5, true).empty());
}

TEST(TextureConversion, ShapeTestsAndCounts) {
  auto shape = Shape(4, 2);
  const uint8_t pixels[] = {3, 3, 9, 255, 9, 9, 1, 3};
  std::memcpy(&shape[16], pixels, sizeof pixels);
  EXPECT_EQ(ShapePixelIsOpaque(shape.data(), 0, 0), 1);
  EXPECT_EQ(ShapePixelIsOpaque(shape.data(), 3, 0), 0);
  EXPECT_EQ(ShapePixelIsOpaque(shape.data(), 4, 0), 0);
  EXPECT_EQ(ShapePixelIsOpaque(shape.data(), 0, 2), 0);
  int second = -1;
  EXPECT_EQ(MostUsedShapeColour(shape.data(), true, 0, &second), 3);  // 3 and 9 tie: the lower index
  EXPECT_EQ(second, 9);
  EXPECT_EQ(MostUsedShapeColour(shape.data(), false, 3, nullptr), 9);
  for (int type : {0x78, 0x7B, 0x7D, 0x7F, 0xF8, 0xFF}) EXPECT_EQ(ShapeTypeIsImage(Shape(1, 1, type).data()), 1);
  for (int type : {0x7C, 0xFC, 0x29, 0x00}) EXPECT_EQ(ShapeTypeIsImage(Shape(1, 1, type).data()), 0);
}

TEST(TextureConversion, ObjectImagesArePackedIntoTheirSquare) {
  // A 4 x 2 tree: columns 0..3 hold 10..13 in row 0 and 20..23 in row 1, its foot's hot spot at (2, 2), its
  // palette record attached.
  auto shape = Shape(4, 2);
  for (int x = 0; x < 4; ++x) {
    shape[16 + x] = static_cast<uint8_t>(10 + x);
    shape[16 + 4 + x] = static_cast<uint8_t>(20 + x);
  }
  shape[8] = 2;
  shape[10] = 2;
  const auto record = RecordARGB({{10, 0xFF112233u}}, true);
  shape[1] = static_cast<uint8_t>(shape.size());
  shape.insert(shape.end(), record.begin(), record.end());
  const struct {
    int32_t width, height, side;
    bool bottom;
    int firstRow;   // the row the shape starts at
    uint8_t at00;   // the pixel at (0, 0)
    int32_t hotX, hotY;
  } cases[] = {{4, 2, 8, false, 0, 10, 2, 2}, {4, 2, 8, true, 6, 0xEE, 2, 2}, {8, 4, 8, true, 4, 0xEE, 4, 4},
               {8, 8, 8, true, 0, 10, 4, 8}, {2, 1, 4, false, 0, 10, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width * 100 + c.height * 10 + c.bottom);
    const auto packed = PackObjectShape(shape.data(), shape.size(), c.width, c.height, c.side, 0xEE, c.bottom);
    ASSERT_EQ(packed.size(), 16u + c.side * c.side + record.size());
    EXPECT_EQ(ShapeWidth(packed.data()), c.side);
    EXPECT_EQ(ShapeHeight(packed.data()), c.side);
    EXPECT_EQ(packed[16], c.at00);
    EXPECT_EQ(packed[16 + c.firstRow * c.side], 10);
    // The last drawn row's last drawn pixel is the shape's bottom-right one.
    EXPECT_EQ(packed[16 + (c.firstRow + c.height - 1) * c.side + c.width - 1], c.height == 1 ? 12 : 23);
    if (c.width < c.side) {
      EXPECT_EQ(packed[16 + c.firstRow * c.side + c.width], 0xEE);
    }
    EXPECT_EQ(packed[8], c.hotX);
    EXPECT_EQ(packed[10], c.hotY);
    // The palette follows the pixels and the header points at it.
    const size_t next = packed[1] | packed[2] << 8 | packed[3] << 16;
    EXPECT_EQ(next, 16u + c.side * c.side);
    EXPECT_EQ(std::memcmp(packed.data() + next, record.data(), record.size()), 0);
  }
  // Refused: a packed or 16-bit shape, pixels beyond the bytes given, a size larger than the square.
  auto packedType = shape;
  packedType[0] = 0xFB;
  EXPECT_TRUE(PackObjectShape(packedType.data(), packedType.size(), 4, 2, 8, 0, false).empty());
  EXPECT_TRUE(PackObjectShape(Shape(2, 2, 0x78).data(), 20, 2, 2, 8, 0, false).empty());
  EXPECT_TRUE(PackObjectShape(shape.data(), 20, 4, 2, 8, 0, false).empty());
  EXPECT_TRUE(PackObjectShape(shape.data(), shape.size(), 9, 2, 8, 0, false).empty());
  // A palette record that runs past the bytes given is not copied.
  const auto noPalette = PackObjectShape(shape.data(), shape.size() - 1, 4, 2, 8, 0, false);
  ASSERT_EQ(noPalette.size(), 16u + 64);
  EXPECT_EQ(noPalette[1], 0);
}

TEST(TextureConversion, SplittingLimitsTheLeftRowsAndFillsExtraOnes) {
  MemInit();
  auto shape = Shape(5, 3);
  for (int i = 0; i < 15; ++i) shape[16 + i] = static_cast<uint8_t>(i);
  const struct {
    int32_t leftHeight, expectedLeftHeight;
  } cases[] = {{0, 3}, {2, 2}, {5, 5}};
  for (const auto& c : cases) {
    MemHandle left = 0, right = 0;
    ASSERT_EQ(SplitShapeImage(shape.data(), &left, &right, 2, c.leftHeight, 0xEE), 0);
    const auto* l = static_cast<const uint8_t*>(MemLock(left));
    const auto* r = static_cast<const uint8_t*>(MemLock(right));
    EXPECT_EQ(ShapeHeight(l), c.expectedLeftHeight);
    EXPECT_EQ(ShapeWidth(r), 3);
    EXPECT_EQ(ShapeHeight(r), 3);
    EXPECT_EQ(l[16 + 2 + 1], 6);  // row 1, column 1
    EXPECT_EQ(r[16 + 3 * 2 + 2], 14);
    if (c.expectedLeftHeight > 3) {
      EXPECT_EQ(l[16 + 2 * 4], 0xEE);
    }
    MemUnlock(left);
    MemUnlock(right);
    MemFreeHandle(left);
    MemFreeHandle(right);
  }
}

}  // namespace

namespace {

TEST(TextureConversion, PaletteFillsReplacementsAndLookups) {
  auto argb = RecordARGB({{1, 0x10FF0000u}, {2, 0x80FF0000u}, {3, 0x7FFFFFFFu}}, true);
  EXPECT_EQ(PaletteHasColour(argb.data(), 0x80FF0000u), 1);
  EXPECT_EQ(PaletteHasColour(argb.data(), 0x80FF0001u), 0);
  // Alpha below 0x80: entries 0 (alpha 0), 1 and 3 take the colour; entry 2 (alpha 0x80) stays.
  ReplaceTransparentPaletteEntries(argb.data(), 0x80000000u, 0xFF00FF00u);
  uint32_t e[4];
  std::memcpy(e, &argb[16], sizeof e);
  EXPECT_EQ(e[0], 0xFF00FF00u);
  EXPECT_EQ(e[1], 0xFF00FF00u);
  EXPECT_EQ(e[2], 0x80FF0000u);
  EXPECT_EQ(e[3], 0xFF00FF00u);
  auto r565 = Record565({{7, 0x1234}});
  FillPalette16(r565.data(), 0xF81F);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(r565[16 + 2 * i] | r565[17 + 2 * i] << 8, 0xF81F);
}

TEST(TextureConversion, TheMostCommonColourBesideTheKey) {
  auto shape = Shape(4, 2);
  const uint8_t pixels[] = {255, 3, 4, 255, 4, 5, 6, 255};
  std::memcpy(&shape[16], pixels, sizeof pixels);
  int second = -1;
  // 4 stands beside 255 twice, 3 and 6 once each (the runner-up the lower), 5 never.
  EXPECT_EQ(MostCommonEdgeColour(shape.data(), 255, &second), 4);
  EXPECT_EQ(second, 3);
}

TEST(TextureConversion, ShapesToTexelsWholeAndInTwoPieces) {
  // Five rows of two pixels: row y holds index y.
  auto shape = Shape(2, 5);
  for (int y = 0; y < 5; ++y) shape[16 + 2 * y] = shape[17 + 2 * y] = static_cast<uint8_t>(y);
  std::vector<uint8_t> alpha(16 + 1024, 0);
  alpha[0] = 0x2C;
  alpha[13] = 0x80;  // straight colours
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t entry = 0xFF000000u | (i + 1);  // blue i + 1
    std::memcpy(&alpha[16 + 4 * i], &entry, 4);
  }
  std::vector<uint16_t> top(16), bottom(16);
  MakeTextureFromShapeAlpha565Split(shape.data(), alpha.data(), top.data(), bottom.data(), 4, 4, true);
  // The first piece rows 0 and 1, the second from row 1 to row 4; entry 255 (transparent) beyond.
  EXPECT_EQ(top[0], 1);
  EXPECT_EQ(top[4], 2);
  EXPECT_EQ(top[8], 0);
  EXPECT_EQ(bottom[0], 2);
  EXPECT_EQ(bottom[12], 5);
  EXPECT_EQ(bottom[2], 0);
  // Whole through a 5-6-5 and an ARGB palette.
  std::vector<uint16_t> texels(64);
  MakeTextureFromShape16(shape.data(), Record565({{3, 0xF800}}).data(), texels.data(), 8, 4, true);
  EXPECT_EQ(texels[3 * 8], 0xF800);
  MakeTextureFromShape32(shape.data(), RecordARGB({{3, 0xFF00FF00u}}, true).data(), texels.data(), 8, 4, true);
  EXPECT_EQ(texels[3 * 8 + 1], 0x07E0);
  EXPECT_EQ(texels[5 * 8], 0);
  // Indexed rows copied as they are.
  std::vector<uint8_t> rows(4 * 5, 0xEE);
  CopyIndexedRows(shape.data() + 16, 2, 5, rows.data(), 4);
  EXPECT_EQ(rows[4 * 3], 3);
  EXPECT_EQ(rows[4 * 3 + 2], 0xEE);
}

TEST(TextureConversion, ObjectImagesScaledAlongOneAxis) {
  auto shape = Shape(4, 2);
  for (int x = 0; x < 4; ++x) shape[16 + x] = static_cast<uint8_t>(10 + x), shape[20 + x] = static_cast<uint8_t>(20 + x);
  shape[8] = 2, shape[10] = 2;
  // Twice as wide, two columns more: hot spot x scaled, y kept.
  const auto wide = PackWideObjectShape(shape.data(), shape.size(), 8, 2, 0xEE);
  ASSERT_EQ(wide.size(), 16u + 10 * 2);
  EXPECT_EQ(ShapeWidth(wide.data()), 10);
  EXPECT_EQ(wide[16 + 1], 10);
  EXPECT_EQ(wide[16 + 7], 13);
  EXPECT_EQ(wide[16 + 8], 0xEE);
  EXPECT_EQ(wide[8], 4);
  EXPECT_EQ(wide[10], 2);
  // Twice as tall, two rows more below... drawn at the bottom when asked: hot spot y scaled, x kept.
  const auto tall = PackScaledObjectShape(shape.data(), shape.size(), 4, 2, 0xEE, true);
  ASSERT_EQ(tall.size(), 16u + 4 * 6);
  EXPECT_EQ(ShapeHeight(tall.data()), 6);
  EXPECT_EQ(tall[16], 0xEE);
  EXPECT_EQ(tall[16 + 2 * 4], 10);
  EXPECT_EQ(tall[16 + 5 * 4 + 3], 23);
  EXPECT_EQ(tall[8], 2);
  EXPECT_EQ(tall[10], 4);
  EXPECT_TRUE(PackWideObjectShape(shape.data(), shape.size(), 8, -1, 0).empty());
}

// Each coarse texture is the one before halved and repeated 2 x 2: texel (x, y) of the k-th is the source's at
// (x * 2^(k+1), y * 2^(k+1)) modulo 64; the header and what follows the pixels are the source's.
TEST(TextureConversion, CoarseTexturesRepeatThePattern) {
  std::vector<uint8_t> source = Shape(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) source[16 + static_cast<size_t>(y) * 64 + x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
  source.push_back(0xAB);  // stands for the palette record after the pixels
  std::vector<uint8_t> out[3];
  ASSERT_EQ(MakeCourseTextureShapes(source.data(), source.size(), out), 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(out[k].size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 16, out[k].begin()));
    EXPECT_EQ(out[k].back(), 0xAB);
    const int step = 2 << k;
    for (int y = 0; y < 64; y += 5)
      for (int x = 0; x < 64; x += 3)
        ASSERT_EQ(out[k][16 + static_cast<size_t>(y) * 64 + x], source[16 + static_cast<size_t>((y * step) % 64) * 64 + (x * step) % 64])
            << x << "," << y;
  }
  // Only a 64 x 64 8-bit image is made over.
  const std::vector<uint8_t> small = Shape(32, 64);
  std::vector<uint8_t> none[3];
  EXPECT_EQ(MakeCourseTextureShapes(small.data(), small.size(), none), 0);
  EXPECT_EQ(MakeCourseTextureShapes(source.data(), 100, none), 0);
  EXPECT_TRUE(none[0].empty());
}

// A loaded 8-bit graphic becomes a 16-bit texture in place for the formats that take one; any other format, a packed
// picture or one whose header claims more pixels than its block holds is left as it was.
TEST(TextureConversion, AGraphicIsConvertedToATextureInPlace) {
  MemInit();
  auto record565 = Record565({{1, 0xF800}, {2, 0x07E0}, {255, 0x1234}});
  const struct {
    int format;
    uint8_t type;
    uint16_t claimedHeight;  // the header's height; the block holds 6 rows
    int result;
  } cases[] = {{3, 0x7B, 6, 0}, {4, 0x7B, 6, 0}, {7, 0x7B, 6, 0},   {9, 0x7B, 6, 1},
               {2, 0x7B, 6, 1}, {3, 0xFB, 6, 1}, {3, 0x7B, 600, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << int{c.type} << " height " << c.claimedHeight);
    auto shape = Shape(10, 6);
    for (size_t i = 16; i < shape.size(); ++i) shape[i] = static_cast<uint8_t>(i % 3);
    const std::vector<uint8_t> expected = LoadShapeTexture(shape.data(), record565.data(), 0, c.format, true);
    shape[0] = c.type;
    std::memcpy(&shape[6], &c.claimedHeight, 2);
    GraphicRecord g{};
    g.type = 1, g.depth = 8, g.width = 10, g.height = 6;
    g.pixelHandle = MemAllocHandle(shape.size(), 0);
    std::memcpy(MemLock(g.pixelHandle), shape.data(), shape.size());
    MemUnlock(g.pixelHandle);
    g.paletteHandle = MemAllocHandle(record565.size(), 0);
    std::memcpy(MemLock(g.paletteHandle), record565.data(), record565.size());
    MemUnlock(g.paletteHandle);
    const MemHandle before = g.pixelHandle;
    EXPECT_EQ(ConvertGraphicToTexture(&g, 0, c.format, true), c.result);
    if (c.result == 0) {
      EXPECT_EQ(g.depth, 16);
      EXPECT_NE(g.pixelHandle, 0);
      // A 16 x 16 texture: the side rounded up from the picture's size.
      ASSERT_EQ(MemHandleSize(g.pixelHandle), 16u * 16u * 2u + 16u);
      ASSERT_EQ(expected.size(), MemHandleSize(g.pixelHandle));
      const auto* texels = static_cast<const uint8_t*>(MemLock(g.pixelHandle));
      EXPECT_TRUE(std::equal(expected.begin() + 16, expected.end(), texels + 16));
      MemUnlock(g.pixelHandle);
    } else {
      EXPECT_EQ(g.depth, 8);
      EXPECT_EQ(g.pixelHandle, before);
    }
    EXPECT_EQ(g.lockedHandle, 0);
    GfxFree(&g);
  }
}

// A picture that fills only part of its square is carried on into the rest: past its right and bottom edges its
// last column and row, at the square's far edges (where a filtered sample at its left and top edges wraps to) its
// first (a single spare texel repeats the last); its own texels stay. For one-byte and two-byte texels, and for a picture as large as its square.
TEST(TextureConversion, AnOpaquePictureIsCarriedOnIntoItsSquare) {
  struct Case {
    int32_t bytes, width, height, side;
  };
  for (const Case c : {Case{2, 3, 2, 8}, Case{1, 5, 3, 8}, Case{2, 4, 4, 4}, Case{1, 7, 6, 8}}) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.width << "x" << c.height << " in " << c.side);
    const auto picture = [](int32_t x, int32_t y) { return static_cast<uint16_t>(0x100 + y * 16 + x); };
    std::vector<uint8_t> texels(static_cast<size_t>(c.side * c.side * c.bytes), 0xEE);
    const auto at = [&](int32_t x, int32_t y) {
      uint16_t v = 0;
      std::memcpy(&v, &texels[static_cast<size_t>((y * c.side + x) * c.bytes)], static_cast<size_t>(c.bytes));
      return c.bytes == 1 ? static_cast<uint16_t>(v & 0xFF) : v;
    };
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        const uint16_t v = c.bytes == 1 ? static_cast<uint16_t>(picture(x, y) & 0xFF) : picture(x, y);
        std::memcpy(&texels[static_cast<size_t>((y * c.side + x) * c.bytes)], &v, static_cast<size_t>(c.bytes));
      }
    ExtendPictureToSquare(texels.data(), c.bytes, c.width, c.height, c.side);
    const auto expected = [&](int32_t x, int32_t y) {
      const int32_t sx = x < c.width ? x : (x - c.width < (c.side - c.width + 1) / 2 ? c.width - 1 : 0);
      const int32_t sy = y < c.height ? y : (y - c.height < (c.side - c.height + 1) / 2 ? c.height - 1 : 0);
      const uint16_t v = picture(sx, sy);
      return c.bytes == 1 ? static_cast<uint16_t>(v & 0xFF) : v;
    };
    for (int32_t y = 0; y < c.side; ++y)
      for (int32_t x = 0; x < c.side; ++x) ASSERT_EQ(at(x, y), expected(x, y)) << x << "," << y;
    // The texels either side of each of the picture's edges are its own (a single spare one repeats the last).
    if (c.width < c.side) EXPECT_EQ(at(c.width, 0), at(c.width - 1, 0));
    if (c.width + 1 < c.side) EXPECT_EQ(at(c.side - 1, 0), at(0, 0));
    if (c.height < c.side) EXPECT_EQ(at(0, c.height), at(0, c.height - 1));
    if (c.height + 1 < c.side) EXPECT_EQ(at(0, c.side - 1), at(0, 0));
  }
  // A picture larger than its square is left alone.
  std::vector<uint8_t> small(16, 7);
  ExtendPictureToSquare(small.data(), 1, 5, 2, 4);
  EXPECT_EQ(small, std::vector<uint8_t>(16, 7));
}

// A texture image is carried on with as many bytes a texel as its format has: every byte of a texel past the
// picture's right edge is the last column's (a 4-byte texel whole, not two halves of neighbours); the header stays.
// A format of no known texel size, or an image too short for its square, is left as it was.
TEST(TextureConversion, ATextureIsCarriedOnByItsFormatsTexelSize) {
  struct Case {
    int format;
    size_t bytes;  // a texel's
    bool extended;
    size_t imageTexelBytes;  // what the image holds a texel (its length)
  };
  constexpr int32_t kSide = 4, kWidth = 3, kHeight = 2;
  for (const Case c : {Case{2, 1, true, 1}, Case{3, 2, true, 2}, Case{4, 2, true, 2}, Case{7, 2, true, 2},
                       Case{5, 4, true, 4}, Case{6, 4, true, 4}, Case{5, 4, false, 2}, Case{0, 0, false, 2},
                       Case{12, 0, false, 4}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.imageTexelBytes << " bytes a texel held");
    std::vector<uint8_t> image(16 + kSide * kSide * c.imageTexelBytes, 0xEE);
    for (size_t i = 0; i < 16; ++i) image[i] = static_cast<uint8_t>(i);
    const size_t step = std::max<size_t>(c.bytes, 1);
    // Each byte of each texel of the picture its own value.
    const auto value = [](int32_t x, int32_t y, size_t b) { return static_cast<uint8_t>(y * 64 + x * 8 + b); };
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (size_t b = 0; b < step; ++b) image[16 + (y * kSide + x) * step + b] = value(x, y, b);
    const std::vector<uint8_t> before = image;
    EXPECT_EQ(ExtendTextureToSquare(image, c.format, kWidth, kHeight, kSide), c.extended);
    if (!c.extended) {
      EXPECT_EQ(image, before);
      continue;
    }
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 16, before.begin()));
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        // One spare column: the last one repeated; rows past the bottom: the nearer the last, the far one the first.
        const int32_t sx = std::min(x, kWidth - 1), sy = y < kHeight ? y : (y == kSide - 1 ? 0 : kHeight - 1);
        for (size_t b = 0; b < step; ++b)
          ASSERT_EQ(image[16 + (y * kSide + x) * step + b], value(sx, sy, b)) << x << "," << y << " byte " << b;
      }
  }
}

// An object image is a zero-filled shape of its size and depth with a drawing window over it; an 8-bit one of
// palette depth 16, 24 or 32 carries a 256-entry palette record of that kind after its pixels (other depths none);
// asked for a handle it lies in a movable block, locked and handed out; 0 x 0 is an empty image for draws to
// resize. The scene provider's scratch images are these.
TEST(TextureConversion, ObjectImagesOfEveryDepthWithAndWithoutPalette) {
  MemInit();
  if (!memstarted()) initmem();
  if (!rowspaceready()) initrow();  // the windows' row tables
  struct Case {
    int32_t width, height, depth, paletteDepth;
    bool handle;
    uint8_t paletteType;  // 0: none
    size_t bytes;         // of the block: header, pixels, palette record
  } cases[] = {
      {5, 3, 8, 16, false, 0x29, 16 + 5 * 3 + 16 + 512},
      {5, 3, 8, 24, true, 0x24, 16 + 5 * 3 + 16 + 768},
      {4, 2, 8, 32, false, 0x2A, 16 + 4 * 2 + 16 + 1024},
      {4, 2, 8, 8, false, 0, 16 + 4 * 2},
      {3, 2, 16, 32, true, 0, 16 + 3 * 2 * 2},
      {2, 2, 32, 0, false, 0, 16 + 2 * 2 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " " << c.paletteDepth);
    MemHandle handle = 0;
    ObjectImage* image = CreateObjectImage(c.width, c.height, c.depth, c.paletteDepth, 0, c.handle ? &handle : nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->shape, nullptr);
    EXPECT_NE(image->window, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(shapewidth(image->shape), c.width);
    EXPECT_EQ(shapeheight(image->shape), c.height);
    EXPECT_EQ(shapetypedepth(image->shape[0]), c.depth);
    EXPECT_EQ(handle != 0, c.handle);
    if (c.handle) EXPECT_EQ(MemLock(handle), image->shape), MemUnlock(handle);
    const size_t pixels = static_cast<size_t>(shaperowbytes(image->shape)) * c.height;
    EXPECT_TRUE(std::all_of(image->shape + 16, image->shape + 16 + pixels, [](uint8_t b) { return b == 0; }));
    const uint8_t* record = c.paletteType ? getshapeclut(image->shape) : nullptr;
    if (c.paletteType) {
      ASSERT_EQ(record, image->shape + 16 + pixels);
      EXPECT_EQ(record[0], c.paletteType);
      EXPECT_EQ(record[4] | record[5] << 8, 256);
      EXPECT_EQ(record[6] | record[7] << 8, 1);
      EXPECT_EQ(record + 16 + 256 * static_cast<size_t>(c.paletteDepth / 8), image->shape + c.bytes);
    } else {
      EXPECT_EQ(shapenext(image->shape), 0);
    }
    FreeObjectImage(image);
  }
  ObjectImage* empty = CreateObjectImage(0, 0, 32, 0, 0, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->shape, nullptr);
  EXPECT_TRUE(ResizeObjectImage(empty, 6, 4));
  EXPECT_EQ(shapewidth(empty->shape), 6);
  FreeObjectImage(empty);
  EXPECT_EQ(CreateObjectImage(4, 4, 12, 0, 0, nullptr), nullptr) << "no shape type of 12 bits";
  // The scene's provider makes its scratch images so.
  InstallSceneServices();
  ObjectImage* scratch = Svc().scene->CreateObjectImage(8, 8, 32);
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(shapetypedepth(scratch->shape[0]), 32);
  Svc().scene->FreeObjectImage(scratch);
}

}  // namespace
