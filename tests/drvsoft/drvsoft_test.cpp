// The software render module driven through its entry points against the fake display: its texel model (8-bit
// indices and index-alpha read through one shared palette, alpha-intensity blended by its alpha, colour keying)
// and the states it keeps across a frame's end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platformlib/gfx/gfxfixture.h"
#include "platformlib/gfx/moduledisplay.h"
#include "platformlib/gfx/vortel.h"
#include "winapi/testing.h"

namespace {

uint16_t Rgb565(uint32_t c) {
  return static_cast<uint16_t>((((c >> 16) & 255) >> 3 << 11) | (((c >> 8) & 255) >> 2 << 5) | ((c & 255) >> 3));
}

VortelVertex Vx(float x, float y, float u, float v) { return VortelVertex{x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF000000, u, v}; }

class Drvsoft : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    winapi::testing::Reset();
    display_ = std::make_unique<ModuleDisplayWindow>(32, 16, 640, 480);
    winapi::testing::SetExitHook([](unsigned code) { throw winapi::testing::ExitCalled{code}; });
    unsetenv("VORTEL_DRIVERNAME");
    ASSERT_EQ(setvorteldriver("!drvsoft"), 1);
    ASSERT_EQ(openhal(1), 1);
    vortellive.setstate(18, 0);
    ASSERT_EQ(vortellive.selectdisplay(0), 1);
    ASSERT_EQ(vortellive.setvideomode(1, 2, 0), 1);
    vortellive.setstate(4, 0);
    vortellive.setstate(2, 0);
    vortellive.setstate(7, 0);
  }
  void TearDown() override {
    if (vortellive.restore) vortellive.restore();
    closehal(0);
    display_.reset();
    VORTEL_closedll();
    winapi::testing::Reset();
    GfxTest::TearDown();
  }
  // A 4 x 4 texture of one texel repeated.
  intptr_t Texture(int format, std::vector<uint8_t> texel, const uint32_t* palette) {
    const intptr_t t = vortellive.talloc(4, 4, format, format == 2 || format == 9 ? 4 : 0, 0);
    EXPECT_NE(t, 0) << format;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), texel.begin(), texel.end());
    EXPECT_EQ(vortellive.tupdate(t, pixels.data(), palette), t);
    return t;
  }
  // Clears the target to `background`, draws the texture over the top-left 16 x 16 pixels and ends the frame;
  // the pixel at (8, 8).
  uint16_t Draw(intptr_t texture, uint32_t background) {
    vortellive.setstate(3, static_cast<intptr_t>(background));
    vortellive.window(2);
    vortellive.clearwindow();
    vortellive.settexture(texture);
    const VortelVertex a = Vx(0, 0, 0, 0), b = Vx(16, 0, 1, 0), c = Vx(16, 16, 1, 1), d = Vx(0, 16, 0, 1);
    vortellive.drawquad(&a, &b, &c, &d);
    vortellive.flushwindow();
    std::vector<uint16_t> pixels(640 * 480);
    EXPECT_EQ(vortellive.readrect(0, 0, 640, 480, pixels.data()), 1);
    return pixels[8 * 640 + 8];
  }
  std::unique_ptr<ModuleDisplayWindow> display_;
};

TEST_F(Drvsoft, OffersThePalettisedFormatsAsItsOwn) {
  const auto* tag = reinterpret_cast<const char*>(vortellive.about());
  int32_t word;
  std::memcpy(&word, tag, 4);
  EXPECT_EQ(word, ('S' << 24) | ('O' << 16) | ('F' << 8) | 'T');
  std::memcpy(&word, tag + 8, 4);
  EXPECT_EQ(word, 104);
  FARPROC p = GetProcAddress(vortellive.module, "drvd3d_lists");
  const void* (*lists)(int32_t) = nullptr;
  std::memcpy(&lists, &p, sizeof lists);
  ASSERT_NE(lists, nullptr);
  const auto* types = static_cast<const int32_t*>(lists(0));
  const int32_t expect[11] = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, -1};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(types[i], expect[i]) << i;
  EXPECT_EQ(vortellive.talloc(4, 4, 6, 0, 0), 0) << "a format it does not offer";
}

// Each format's texel over a grey background, transparency as the game sets it for such a texture.
TEST_F(Drvsoft, EachFormatsTexelsAsTheCardsShowThem) {
  uint32_t palette[256] = {};
  palette[7] = 0xFF00FF00u, palette[9] = 0xFFFF0000u;
  const uint32_t grey = 0x808080;
  struct Case {
    const char* what;
    int format;
    std::vector<uint8_t> texel;
    int transparency;
    uint32_t expect;
  } cases[] = {
      {"8-bit index", 2, {7}, 0, 0x00FF00},
      {"5-6-5", 4, {0x1F, 0x00}, 0, 0x0000FF},
      {"1-5-5-5 clear texel, alpha", 3, {0x00, 0x7C}, 2, grey},
      {"4-4-4-4 opaque", 7, {0x00, 0xFF}, 2, 0xFF0000},
      {"index-alpha opaque", 9, {9, 0xFF}, 2, 0xFF0000},
      {"index-alpha clear", 9, {9, 0x00}, 2, grey},
      {"alpha-intensity clear, blended by itself", 8, {0x00}, 0, grey},
      {"alpha-intensity white opaque", 8, {0xFF}, 0, 0xFFFFFF},
  };
  for (const Case& k : cases) {
    const intptr_t t = Texture(k.format, k.texel, palette);
    vortellive.setstate(10, k.transparency);
    EXPECT_EQ(Draw(t, grey), Rgb565(k.expect)) << k.what;
  }
}

TEST_F(Drvsoft, AlphaIntensityDarkensWhatLiesBelowByItsAlpha) {
  vortellive.setstate(10, 0);
  // 0x40: alpha 4 of 15, black: the shadow masks' texel.
  const uint16_t p = Draw(Texture(8, {0x40}, nullptr), 0xFFFFFF);
  const int red = p >> 11;
  EXPECT_LT(red, 31);
  EXPECT_GT(red, 20);
}

TEST_F(Drvsoft, PalettisedTexturesReadTheSharedPaletteWhenDrawn) {
  uint32_t course[256] = {}, other[256] = {};
  course[7] = 0xFF00FF00u, other[7] = 0xFF0000FFu;
  const intptr_t t = Texture(2, {7}, course);
  vortellive.setstate(10, 0);
  EXPECT_EQ(Draw(t, 0), Rgb565(0x00FF00));
  // A palette sent alone is the one every palettised texture reads, the one it was loaded with or not.
  EXPECT_EQ(vortellive.tupdate(0, nullptr, other), 0);
  EXPECT_EQ(Draw(t, 0), Rgb565(0x0000FF));
  vortellive.tupdate(0, nullptr, course);
  EXPECT_EQ(Draw(t, 0), Rgb565(0x00FF00));
}

TEST_F(Drvsoft, AColourKeyCutsOutTheTexelsOfThatColourOnly) {
  uint32_t palette[256] = {};
  palette[7] = 0xFF00FF00u, palette[255] = 0xFF25400Fu;
  const intptr_t water = Texture(2, {255}, palette), grass = Texture(2, {7}, palette);
  const uint32_t under = 0x804020;
  vortellive.setstate(10, 1);
  vortellive.setstate(12, static_cast<intptr_t>(0xFF25400Fu));
  EXPECT_EQ(Draw(water, under), Rgb565(under)) << "the key colour is not drawn";
  EXPECT_EQ(Draw(grass, under), Rgb565(0x00FF00)) << "other colours are";
  // Keying off again: the same texture draws its colour.
  vortellive.setstate(10, 0);
  vortellive.setstate(12, static_cast<intptr_t>(0xFF000000u));
  EXPECT_EQ(Draw(water, under), Rgb565(0x25400F));
  // Another key: the texels of the old one stay.
  vortellive.setstate(10, 1);
  vortellive.setstate(12, static_cast<intptr_t>(0xFF123456u));
  EXPECT_EQ(Draw(water, under), Rgb565(0x25400F));
}

// The Direct3D module may end its scene with a frame: the texture and the states must hold for the next frame all
// the same (a frame once drew the ground with the texture of the frame before).
TEST_F(Drvsoft, TheTextureAndTransparencyHoldAcrossFrames) {
  uint32_t palette[256] = {};
  palette[7] = 0xFF00FF00u, palette[9] = 0xFFFF0000u;
  const intptr_t green = Texture(2, {7}, palette), clear = Texture(3, {0x00, 0x00}, palette);
  vortellive.setstate(10, 2);
  EXPECT_EQ(Draw(clear, 0x808080), Rgb565(0x808080));
  vortellive.pageflip();
  EXPECT_EQ(Draw(clear, 0x808080), Rgb565(0x808080));
  vortellive.setstate(10, 0);
  EXPECT_EQ(Draw(green, 0), Rgb565(0x00FF00));
  vortellive.pageflip();
  EXPECT_EQ(Draw(green, 0), Rgb565(0x00FF00));
}

}  // namespace
