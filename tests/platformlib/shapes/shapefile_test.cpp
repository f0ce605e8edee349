// Shape files: directory lookups, row sizes, record chains, creation and the checks of a loaded file.
#include "support/shapefixture.h"

namespace {

using shapetools::Clut;
using shapetools::Image;

// The pixel values are simply x + y; the tests using this care about sizes, types and layout
// rather than the picture.
Image Tiny(uint8_t type, int width, int height) {
  return MakeImage(type, width, height, [](int x, int y) { return x + y; });
}

class ShapeFileTest : public ShapeTest {};

TEST_F(ShapeFileTest, RowBytesFollowEachTypeFamily) {
  // The second type of each pair rounds its rows up to an even number of bytes: 17 one-bit pixels
  // need 3 bytes as 0x79 but 4 as 0x44.
  struct Case { uint8_t type; int width; int rowbytes; } cases[] = {
      {0x7A, 3, 2}, {0x40, 3, 2}, {0x79, 17, 3}, {0x44, 17, 4}, {0x7E, 10, 20},
      {0x7B, 5, 5}, {0x41, 5, 6}, {0x7F, 3, 9}, {0x43, 3, 10}, {0x7D, 3, 12},
  };
  for (const Case& c : cases) {
    // Only the type in byte 0 and the 16-bit width at byte 4 are filled in; the row size must
    // follow from these two alone.
    uint8_t header[16] = {};
    header[0] = c.type;
    shapewrite16(header + 4, static_cast<uint32_t>(c.width));
    EXPECT_EQ(shaperowbytes(header), c.rowbytes) << std::hex << int(c.type);
  }
}

// Every type code, for widths 1, 3, 5 and 17: the one row rule that shapes, shape files, created shapes and
// converted shapes all follow. Codes not listed have no depth and no rows.
TEST_F(ShapeFileTest, RowBytesOverEveryTypeCode) {
  struct Row { uint8_t type; int32_t bytes[4]; } table[] = {
      {0x79, {1, 1, 1, 3}},   {0x44, {2, 2, 2, 4}},     // 1 bit
      {0x7A, {1, 2, 3, 9}},   {0x40, {2, 2, 4, 10}},    // 4 bits
      {0x7B, {1, 3, 5, 17}},  {0x41, {2, 4, 6, 18}},    // 8 bits
      {0x7E, {2, 6, 10, 34}}, {0x42, {2, 6, 10, 34}},   // 15 bits count 16
      {0x78, {2, 6, 10, 34}}, {0x6D, {2, 6, 10, 34}},   // 16 bits
      {0x7F, {3, 9, 15, 51}}, {0x43, {4, 10, 16, 52}},  // 24 bits
      {0x7D, {4, 12, 20, 68}},                          // 32 bits
      {0x22, {3, 9, 15, 51}}, {0x24, {3, 9, 15, 51}},   {0x29, {2, 6, 10, 34}}, {0x2D, {2, 6, 10, 34}},
      {0x2A, {4, 12, 20, 68}}, {0x2C, {4, 12, 20, 68}}, {0x2E, {4, 12, 20, 68}},
  };
  const int32_t widths[4] = {1, 3, 5, 17};
  // The loop stops below 0x80 because the packed flag is tried on top of each code. A code without
  // a table row must give 0 at each width, so a type added to the library needs its row here too.
  for (int code = 0; code < 0x80; ++code) {
    const int32_t* expected = nullptr;
    for (const Row& r : table)
      if (r.type == code) expected = r.bytes;
    for (int i = 0; i < 4; ++i) {
      const int32_t want = expected ? expected[i] : 0;
      SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << code << std::dec << " width " << widths[i]);
      EXPECT_EQ(shapetyperowbytes(static_cast<uint8_t>(code), widths[i]), want);
      // The packed flag does not alter the size of an unpacked row. The header form below is asked
      // without the flag, because shaperowbytes reports an abort for a packed shape.
      EXPECT_EQ(shapetyperowbytes(static_cast<uint8_t>(code | kShapePacked), widths[i]), want);
      uint8_t header[16] = {};
      header[0] = static_cast<uint8_t>(code);
      shapewrite16(header + 4, static_cast<uint32_t>(widths[i]));
      EXPECT_EQ(shaperowbytes(header), want);
    }
  }
}

// A converted shape is laid out by the same rule: its end check sits right behind height x row bytes.
TEST_F(ShapeFileTest, ConvertedShapesUseTheSameRowRule) {
  // The width is odd, so rounding shows, and the largest value is 4 + 8 + 1 = 13, which still fits
  // the four bits of type 0x7A.
  const uint8_t* source = Shape(MakeImage(0x7B, 5, 3, [](int x, int y) { return x + 4 * y + 1; }));
  for (uint8_t target : {0x7A, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x42}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(target));
    uint8_t* out = convertshapetype(source, target);
    ASSERT_NE(out, nullptr);
    Own(out);
    ASSERT_EQ(out[0], target);
    // The row size is read from the converted header, not the source's: as 0x78 the rows are 10
    // bytes and the mark is at 16 + 30 = 46, as 0x7A they are 3 bytes and it is at 25.
    EXPECT_EQ(std::memcmp(out + 16 + 3 * shaperowbytes(out), "CSHP", 4), 0);
  }
}

TEST_F(ShapeFileTest, FourBitShapesKeepTheLeftPixelInTheLowNibble) {
  // The pixels are 5, 6 and 7. The first pair packs to 0x65, and the odd last pixel sits alone in
  // the low half of the next byte, whose high half is zero.
  const std::vector<uint8_t> bytes = shapetools::shapebytes(MakeImage(0x7A, 3, 1, [](int x, int) { return x + 5; }));
  EXPECT_EQ(bytes[16], 0x65);
  EXPECT_EQ(bytes[17], 0x07);
}

TEST_F(ShapeFileTest, SizeOfAShapeWithoutRowsIsZero) {
  uint8_t* empty = Shape(Tiny(0x7B, 7, 0));
  // Without rows the answer is 0, not the 16 bytes of the header, which are counted for the 3 x 2
  // shape below: 16 + 3 x 2 x 2 = 28.
  EXPECT_EQ(shapesize(empty), 0);
  EXPECT_EQ(shapesize(Shape(Tiny(0x78, 3, 2))), 16 + 12);
}

TEST_F(ShapeFileTest, LookupsFindTheLastOfEqualNamesAndRefuseBadIndexes) {
  // The widths 1, 2 and 3 tell the entries apart, so a width of 3 for "ABCD" proves that the later
  // of the two equal names was found.
  const std::vector<uint8_t> file = shapetools::shapefile({{"ABCD", Tiny(0x7B, 1, 1)}, {"WXYZ", Tiny(0x7B, 2, 1)},
                                                          {"ABCD", Tiny(0x7B, 3, 1)}});
  uint8_t* f = Block(file);
  ASSERT_EQ(checkshapefile(f, file.size()), 1);
  EXPECT_EQ(shapecount(f), 3u);
  EXPECT_EQ(shapewidth(findshape(f, "ABCD")), 3);
  EXPECT_EQ(shapewidth(locateshape(f, "ABCD")), 3);
  EXPECT_EQ(shapewidth(locateshapenum(f, 1)), 2);
  // Valid numbers are 0 to 2, so 3 is the first one past the directory.
  EXPECT_EQ(locateshapenum(f, 3), nullptr);
  EXPECT_EQ(locateshapenum(f, -1), nullptr);
  // Starting from 1 shows that a refused index writes 0 to the name instead of leaving it alone.
  uint32_t name = 1;
  EXPECT_EQ(shapenamenum(f, 3, &name), 0u);
  EXPECT_EQ(name, 0u);
  EXPECT_EQ(shapenamenum(f, 1, &name), 0x5A595857u);  // "WXYZ" as a little-endian word
  // Bad indexes are refused quietly, unlike a missing name given to locateshape.
  EXPECT_TRUE(ShapeAborts().empty());
}

TEST_F(ShapeFileTest, MissingNamesAreSilentForFindAndReportedByLocate) {
  // A file with no entries still has a header, so both lookups run over an empty directory.
  uint8_t* f = Block(shapetools::shapefile({}));
  EXPECT_EQ(findshape(f, "NONE"), nullptr);
  EXPECT_TRUE(ShapeAborts().empty());
  EXPECT_EQ(locateshape(f, "NONE"), nullptr);
  EXPECT_TRUE(Aborted("locateshape - 'NONE' SHAPE NOT FOUND IN"));
}

TEST_F(ShapeFileTest, PaletteIsFoundThroughTheRecordChain) {
  EXPECT_EQ(getshapeclut(Shape(Tiny(0x7B, 2, 2))), nullptr);
  Image image = Tiny(0x7B, 2, 2);
  Clut other;
  // The search has to step over this record and go on along the chain, not stop at the first
  // record or take it for a palette.
  other.type = 0x7B;  // a non-palette record first
  other.entries = {1, 2};
  Clut palette;
  palette.type = 0x24;
  palette.entries = {0x010203};
  image.records = {other, palette};
  const uint8_t* shape = Shape(image);
  const uint8_t* clut = getshapeclut(shape);
  ASSERT_NE(clut, nullptr);
  EXPECT_EQ(clut[0], 0x24);
  // The result points at the record's header, where the type is, and the entries begin 16 bytes
  // on. Entry 0x010203 is stored with its 01 first.
  EXPECT_EQ(clut[16], 1);
  EXPECT_EQ(getshapeclut(nullptr), nullptr);
}

TEST_F(ShapeFileTest, ALoopingChainEndsWithAReport) {
  std::vector<uint8_t> bytes = shapetools::shapebytes(Tiny(0x7B, 2, 2));
  // The enlarged block leaves room for a whole 16-byte record header at 20, so the walk stays
  // inside the buffer.
  bytes.resize(64, 0);
  bytes[1] = 20;         // shape -> record at 20
  bytes[20] = 0x7B;      // a plain record
  // Links are signed 24-bit offsets, low byte first, counted from the header that holds them. EC
  // FF FF is -20, so the record at 20 leads back to byte 0 and the walk must end by its own limit.
  bytes[21] = 0xEC;      // -20: back to the shape
  bytes[22] = bytes[23] = 0xFF;
  EXPECT_EQ(getshapeclut(Block(bytes)), nullptr);
  EXPECT_TRUE(Aborted("getshapeclut - RECORD CHAIN TOO LONG"));
}

TEST_F(ShapeFileTest, CreateChecksSizeAndDepth) {
  // One column over the maximum, with a valid height and depth, so the size check alone can refuse
  // it.
  EXPECT_EQ(createshapeadr(16385, 1, 8, 0), nullptr);
  EXPECT_TRUE(Aborted("createshape - INVALID SHAPE DIMENSIONS\nrequested: 16385x1x8 maximum: 16384x8192"));
  EXPECT_EQ(createshapeadr(10, 10, 12, 0), nullptr);
  EXPECT_TRUE(Aborted("createshape - INVALID DEPTH\nrequested: 10x10x12 BPP MUST BE 1,4,8,15,16,24,OR 32"));
  uint8_t* s = createshapeadr(10, 3, 15, 0);
  ASSERT_NE(s, nullptr);
  Own(s);
  // A depth of 15 has its own type but is stored in two bytes a pixel, so ten pixels make a row of
  // 20. The block's name keeps the requested depth.
  EXPECT_EQ(s[0], 0x7E);
  EXPECT_EQ(shaperowbytes(s), 20);
  EXPECT_STREQ(memblockname(s), "SHP10x3x15");
}

TEST_F(ShapeFileTest, CheckOfALoadedFileFindsEachFault) {
  Image withpalette = Tiny(0x7B, 4, 4);
  withpalette.records = {Clut{0x24, {1, 2, 3, 4}}};
  const std::vector<uint8_t> good = shapetools::shapefile({{"ONE ", withpalette}, {"TWO ", Tiny(0x78, 3, 3)}});
  // The undamaged file must pass first; otherwise the cases below could fail for some reason other
  // than their own damage.
  ASSERT_EQ(checkshapefile(good.data(), good.size()), 1);
  // Behind the 16-byte header each entry is a four-byte name and a four-byte offset, so the first
  // offset is at 20. The damages use it to reach the first shape.
  const size_t first = shaperead32(good.data() + 20);
  struct Case { const char* name; std::function<void(std::vector<uint8_t>&)> damage; const char* error; } cases[] = {
      {"short file", [](std::vector<uint8_t>& f) { f.resize(10); }, "file shorter than its header"},
      {"size field", [](std::vector<uint8_t>& f) { shapewrite32(f.data() + 4, 100000); }, "size field larger than the file"},
      {"count", [](std::vector<uint8_t>& f) { shapewrite32(f.data() + 8, 0x20000000); }, "directory larger than the file"},
      {"offset", [](std::vector<uint8_t>& f) { shapewrite32(f.data() + 20, 0xFFFFFFF0u); }, "shape offset outside the file"},
      {"type", [&](std::vector<uint8_t>& f) { f[first] = 0x7C; }, "shape of an invalid type"},
      {"1-bit", [&](std::vector<uint8_t>& f) { f[first] = 0x79; }, "a picture of a kind that cannot be drawn"},
      {"packed 1-bit", [&](std::vector<uint8_t>& f) { f[first] = 0x79 | kShapePacked; }, "cannot be drawn"},
      {"height", [&](std::vector<uint8_t>& f) { shapewrite16(f.data() + first + 6, 5000); }, "shape pixels run past"},
      {"chain", [&](std::vector<uint8_t>& f) { f[first + 3] = 0x7F; }, "record chain leaves the file"},
      {"palette", [&](std::vector<uint8_t>& f) { shapewrite16(f.data() + first + 32 + 4, 60000); }, "palette entries run past"},
      {"loop", [&](std::vector<uint8_t>& f) {
         // The palette record follows the 16-byte header and the 4 x 4 one-byte pixels, hence 32.
         // Its link becomes -32, back to the shape, and its type a picture's, so that it no longer
         // counts as a palette.
         const uint32_t record = first + 32;
         f[record + 1] = static_cast<uint8_t>(-32); f[record + 2] = 0xFF; f[record + 3] = 0xFF;
         f[record] = 0x7B; }, "record chain loops"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one damage from hiding or causing the next.
    std::vector<uint8_t> f = good;
    c.damage(f);
    const char* error = nullptr;
    EXPECT_EQ(checkshapefile(f.data(), f.size(), &error), 0) << c.name;
    ASSERT_NE(error, nullptr) << c.name;
    // The expected text need only be part of the message, which is why the packed case can name
    // just its ending.
    EXPECT_NE(std::string(error).find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

// A file is taken when each entry is a palette or a picture the draw routines take, and one at least a picture: a
// picture's type byte turned into a palette's leaves nothing to draw.
TEST_F(ShapeFileTest, CheckTakesPalettesBesidePicturesButNotPalettesAlone) {
  const std::vector<uint8_t> both = shapetools::shapefile({{"!pal", Tiny(0x78, 4, 4)}, {"ONE ", Tiny(0x78, 4, 4)}});
  std::vector<uint8_t> f = both;
  // Both 16-bit pictures made 16-bit palettes of four entries (their pixels hold the entries).
  for (int i = 0; i < 2; ++i) f[shaperead32(f.data() + 20 + 8 * i)] = 0x29;
  const char* error = nullptr;
  EXPECT_EQ(checkshapefile(f.data(), f.size(), &error), 0);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "it holds no picture");
  f = both;
  f[shaperead32(f.data() + 20)] = 0x29;  // the first a palette, the second a picture
  EXPECT_EQ(checkshapefile(f.data(), f.size()), 1);
}

TEST_F(ShapeFileTest, PackedShapesAreMeasuredFromTheirPackedBlock) {
  Image image = MakeImage(0x78, 9, 5, [](int x, int y) { return x * 100 + y; });
  image.pack = 0x10;
  image.records = {Clut{0x29, {0xF800}}};
  const std::vector<uint8_t> file = shapetools::shapefile({{"PACK", image}});
  uint8_t* f = Block(file);
  ASSERT_EQ(checkshapefile(f, file.size()), 1);
  uint8_t* shape = findshape(f, "PACK");
  EXPECT_EQ(shape[0], 0xF8);
  // The size is that of the unpacked picture, 16 + 90 = 106 bytes, found by reading the packed
  // block and not from the bytes it takes in the file.
  EXPECT_EQ(shapesize(shape), 16 + 9 * 5 * 2);
  ASSERT_NE(getshapeclut(shape), nullptr);  // the chain leads past the packed block
  // For a packed shape the row size is still worked out from type and width, 9 x 2 = 18, but the
  // call also leaves a report.
  EXPECT_EQ(shaperowbytes(shape), 18);
  EXPECT_TRUE(Aborted("shaperowbytes - PACKED SHAPES NOT SUPPORTED. PACKTYPE f8"));
  // This is the first byte of the packed block. The pointer leads into f itself, so the file check
  // below sees the same damage as shapesize does.
  shape[16] = 0x77;  // no pack code
  const char* error = nullptr;
  EXPECT_EQ(checkshapefile(f, file.size(), &error), 0);
  EXPECT_STREQ(error, "packed shape data unreadable");
  // The file check hands its error back through the pointer, while shapesize gives 0 and reports
  // an abort.
  EXPECT_EQ(shapesize(shape), 0);
  EXPECT_TRUE(Aborted("shapesize - UNABLE TO DETERMINE SIZE OF PACKED SHAPE DATA"));
}

}  // namespace
