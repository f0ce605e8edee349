// ".dct" background pictures: written by the tools' encoder, decoded column by column, damaged files refused.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fefixture.h"
#include "movieenc.h"
#include "framework/core/paths.h"
#include "frontend/menu.h"
#include "platformlib/movie/movie.h"
#include "winapi/testing.h"
#include "support/tempfolder.h"

namespace {

// Builds tightly packed 8-bit RGB, three bytes a pixel, top row first. Red grows with x and green
// with y; both stay below 255 because the division is by the full size: at w = 40 the last column
// gets 39 * 255 / 40 = 248.
std::vector<uint8_t> Gradient(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      // Blue is a step, not a ramp: columns 0 to 19 of a 40-wide picture get 200 and the rest 40,
      // a gap wide enough to test after encoding.
      p[2] = static_cast<uint8_t>(x < w / 2 ? 200 : 40);
    }
  return rgb;
}

}  // namespace

class DctTest : public FrontEndTest {};

TEST_F(DctTest, WrittenPicturesDecodeToTheirColours) {
  const int w = 40, h = 24;  // neither a multiple of 16
  const std::vector<uint8_t> file = movietools::encodedct(Gradient(w, h).data(), w, h, 16);
  DctPicture picture;
  ASSERT_TRUE(DecodeDctPicture(file.data(), file.size(), picture));
  EXPECT_EQ(picture.width, w);
  EXPECT_EQ(picture.height, h);
  // Drawn into the screen buffers, the left half is bluer than the right.
  ImageRecord* drawn = DrawnImage();
  ASSERT_NE(drawn, nullptr);
  // Decodes again into the picture already filled above, so the pixels drawn below come from the
  // repeated decode.
  ASSERT_EQ(DecodeDctPicture(file.data(), file.size(), picture), true);
  // rowbytes counts bytes, so the row offset is added before the cast; x then counts 16-bit
  // pixels.
  const auto pixel = [&](int x, int y) { return reinterpret_cast<uint16_t*>(drawn->window->pixels + y * drawn->window->rowbytes)[x]; };
  const std::vector<uint16_t> before{pixel(60, 60)};
  setwindow(drawn->window);
  // Each 32-bit word holds two neighbouring 16-bit pixels, so a 40-wide row is 20 words. The
  // decoder's rows are stride words apart, and the loop packs them without gaps for the blit.
  std::vector<uint32_t> rows(static_cast<size_t>(w / 2) * h);
  for (int r = 0; r < h; ++r)
    std::memcpy(&rows[static_cast<size_t>(r) * (w / 2)], &picture.pairs[static_cast<size_t>(r) * picture.stride], (w / 2) * 4);
  setvideoframe(rows.data());
  blitvideoframe(0, 0, w, h, 0);
  setvideoframe(nullptr);
  releasewindow();
  // The low five bits are blue. Only the order of the two halves is compared, not exact values.
  EXPECT_GT(pixel(4, 12) & 0x1F, pixel(36, 12) & 0x1F);
  EXPECT_EQ(pixel(60, 60), before[0]);  // nothing past the picture
}

TEST_F(DctTest, DamagedFilesAreRefused) {
  const std::vector<uint8_t> good = movietools::encodedct(Gradient(32, 32).data(), 32, 32, 16);
  // Each case spoils a copy of one good file. Width is at bytes 12 and 13 and height at 14 and 15,
  // low byte first: 0 and 8 make a width of 2048, and 0x80 in byte 15 sets the height's sign bit.
  // The head is 24 bytes, so 20 bytes fail as too short for it while 24 fail for lack of data.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"no magic", [&] { auto b = good; b[0] = 'x'; return b; }(), "no picture signature"},
      {"shorter than its head", std::vector<uint8_t>(good.begin(), good.begin() + 20), "it is shorter than a picture's head"},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24), "it is cut short"},
      {"short data", std::vector<uint8_t>(good.begin(), good.begin() + 40), "it is cut short"},
      {"width larger than the data", [&] { auto b = good; b[12] = 0; b[13] = 8; return b; }(), "it is cut short"},
      {"negative height", [&] { auto b = good; b[15] = 0x80; return b; }(), "its size is out of range"},
      {"odd width", [&] { auto b = good; b[12] = 31; return b; }(), "its size is out of range"},
      // Checked against the data's size before the 4,096 x 4,096 picture is allocated or decoded.
      {"largest picture over a 32 x 32 picture's data",
       [&] { auto b = good; b[13] = b[15] = 0x10; b[12] = b[14] = 0; return b; }(), "it is cut short"},
  };
  for (const Case& k : cases) {
    // Picture and reason start afresh for each case, so neither can carry over from the one
    // before.
    DctPicture picture;
    const char* why = nullptr;
    EXPECT_FALSE(DecodeDctPicture(k.bytes.data(), k.bytes.size(), picture, &why)) << k.name;
    EXPECT_STREQ(why, k.why) << k.name;
    EXPECT_TRUE(picture.pairs.empty()) << k.name;
  }
}

// A screen's background is found by its extension in any case; a picture under another extension, or a ".dct"
// without its magic, leaves both screen buffers as they were.
TEST_F(DctTest, BackgroundsAreTakenByTheirExtensionInAnyCase) {
  // mkdtemp rewrites the pattern in place, so it needs a writable string.
  std::string pattern = TempFolderPattern("dct_background");
  const std::string root = mkdtemp(pattern.data());
  std::filesystem::create_directories(root + "/DATA");
  winapi::testing::MapDrive('C', root, "HARDDISK");
  PathRecord folder{};
  std::snprintf(folder.label, sizeof folder.label, "HARDDISK");
  std::snprintf(folder.drive, sizeof folder.drive, "c:");
  ASSERT_EQ(PathSetDirectory(&folder, "|DATA"), 0);
  const std::vector<uint8_t> good = movietools::encodedct(Gradient(40, 24).data(), 40, 24, 16);
  std::vector<uint8_t> damaged = good;
  damaged[0] = 'x';
  // other.uv holds the good bytes, so only its extension can keep it from being drawn.
  const struct {
    const char* name;
    const std::vector<uint8_t>* bytes;
    bool drawn;
  } cases[] = {{"lower.dct", &good, true},
               {"UPPER.DCT", &good, true},
               {"Mixed.DcT", &good, true},
               {"other.uv", &good, false},
               {"nomagic.dct", &damaged, false}};
  for (const auto& k : cases) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(root + "/DATA/" + k.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(k.bytes->data()), static_cast<std::streamsize>(k.bytes->size()));
    // Both buffers are refilled for each case; otherwise a picture drawn earlier would pass for
    // this one.
    for (BufferRole role : {kRoleErase, kRoleDrawn}) {
      ASSERT_TRUE(RoleImage(role) && RoleImage(role)->window);
      Fill(RoleImage(role)->window, 0x1234);
    }
    LoadDctBackground(&folder, k.name);
    for (BufferRole role : {kRoleErase, kRoleDrawn}) {
      const WindowDesc* w = RoleImage(role)->window;
      // The fill cannot be mistaken for the picture: its low five bits are 20, while blue 200 of
      // 255 comes to about 24 of 31.
      EXPECT_EQ(Pixel(w, 4, 12) != 0x1234, k.drawn) << k.name << " role " << role;
      EXPECT_EQ(Pixel(w, 60, 60), 0x1234) << k.name << " role " << role;  // nothing past the picture
    }
  }
  std::filesystem::remove_all(root);
}
