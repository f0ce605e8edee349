// The specialised span functions of DrawTriangle against the general per-pixel path: random triangles in random
// states must leave the same bits in the target and the depth buffer, with the AVX2 spans (where the processor
// has them, as built for AVX-512 and for AVX2 alone) and with the SSE2 ones alone.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "winapi/d3d/raster.h"

namespace {

using namespace winapi::d3d;

struct Buffers {
  std::vector<uint8_t> colour, depth;
  RasterTarget target;
  RasterDepth z;
  Buffers(int w, int h, TargetFormat format, int depthBits, std::mt19937& rng) {
    const int bpp = format == TargetFormat::Xrgb8888 ? 4 : 2, zbytes = depthBits / 8;
    colour.resize(static_cast<size_t>(w) * h * bpp);
    depth.resize(static_cast<size_t>(w) * h * zbytes);
    for (uint8_t& b : colour) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : depth) b = static_cast<uint8_t>(rng());
    target = RasterTarget{colour.data(), w * bpp, w, h, format};
    z = RasterDepth{depthBits ? depth.data() : nullptr, w * zbytes, depthBits};
  }
};

struct Case {
  const char* name;
  int formats;  // how many of 565, 555, 8888 to try
  bool textured, varied;
  bool common;  // mostly the states the two-row spans take: no fog or specular colour, depth less-or-equal
  bool wide;
  bool manyRegisters = true;  // the AVX2 spans as built for AVX-512, where the processor has it
  bool ragged = true;         // four rows together whatever their lengths
};

template <class T>
T Pick(std::mt19937& rng, std::initializer_list<T> list) {
  return *(list.begin() + rng() % list.size());
}

class Spans : public ::testing::TestWithParam<Case> {};

TEST_P(Spans, MatchTheGeneralPathBitForBit) {
  const Case& c = GetParam();
  UseWideSpans(c.wide);
  UseManyRegisterSpans(c.manyRegisters);
  UseRaggedRowGroups(c.ragged);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(-12.0f, 76.0f), unit(0.0f, 1.0f), tc(-2.5f, 2.5f);
  std::vector<TextureImage> textures;
  for (int size : {1, 2, 8, 16, 6, 5}) {
    TextureImage image{size, size == 16 ? 4 : size, rng() % 2 == 0, {}};
    for (int i = 0; i < image.width * image.height; ++i) image.texels.push_back(static_cast<uint32_t>(rng()));
    textures.push_back(image);
  }
  for (int round = 0; round < 600; ++round) {
    const TargetFormat format = static_cast<TargetFormat>(rng() % c.formats);
    const int depthBits = Pick(rng, {0, 16, 16, 16, 24, 32});
    Buffers fast(64, 48, format, depthBits, rng);
    Buffers plain = fast;
    plain.target.pixels = plain.colour.data(), plain.z.pixels = depthBits ? plain.depth.data() : nullptr;
    RasterState s;
    s.cull = D3DCULL_NONE;
    s.zTest = rng() % 4 != 0, s.zWrite = rng() % 4 != 0;
    s.zFunc = static_cast<int>(rng() % 9);
    s.gouraud = rng() % 4 != 0;
    s.perspective = rng() % 2 == 0;
    if (c.textured) {
      s.texture = &textures[rng() % textures.size()];
      s.bilinear = rng() % 2 == 0;
      s.wrap = rng() % 2 == 0;
      s.textureBlend = c.varied ? static_cast<int>(rng() % 9) : D3DTBLEND_MODULATE;
    }
    s.alphaBlend = rng() % 3 == 0;
    if (c.varied) s.srcBlend = static_cast<int>(1 + rng() % 11), s.destBlend = static_cast<int>(1 + rng() % 11);
    s.alphaTest = rng() % 3 == 0;
    s.alphaFunc = static_cast<int>(rng() % 9);
    s.alphaRef = rng();
    s.fog = rng() % 3 == 0;
    s.fogColour = rng();
    s.specular = rng() % 3 == 0;
    if (c.common && rng() % 8 != 0) {
      s.fog = s.specular = false;
      s.alphaTest = rng() % 2 == 0;
      s.zFunc = D3DCMP_LESSEQUAL, s.zTest = s.zWrite = rng() % 4 != 0;
    }
    const bool flat = rng() % 3 == 0;
    const uint32_t shared = rng(), sharedSpecular = rng();
    // Some triangles face the eye: rhw is the same along every row.
    const bool facing = rng() % 3 == 0;
    const float level = Pick(rng, {0.0f, -0.0f, 1.0f, 0.37f});
    // Some lie at one depth, as sprites do.
    const bool oneDepth = rng() % 4 == 0;
    const float depth = Pick(rng, {0.0f, 1.0f, 0.5f, unit(rng), -0.05f, 1.05f});
    D3DTLVERTEX v[3];
    for (D3DTLVERTEX& x : v) {
      const float rhw = facing ? level : 0.05f + unit(rng) * 2.0f;
      x = D3DTLVERTEX{pos(rng), pos(rng), oneDepth ? depth : unit(rng) * 1.2f - 0.1f, rhw, flat ? shared : static_cast<uint32_t>(rng()),
                      flat ? sharedSpecular : static_cast<uint32_t>(rng()), tc(rng), tc(rng)};
    }
    // Some triangles meet their own depths, drawn there first: every comparison then sees equal values.
    if (rng() % 4 == 0) {
      RasterState first = s;
      first.zTest = false, first.zWrite = true;
      DrawTriangleReference(fast.target, fast.z, first, v[0], v[1], v[2]);
      DrawTriangleReference(plain.target, plain.z, first, v[0], v[1], v[2]);
    }
    DrawTriangle(fast.target, fast.z, s, v[0], v[1], v[2]);
    DrawTriangleReference(plain.target, plain.z, s, v[0], v[1], v[2]);
    ASSERT_EQ(fast.colour, plain.colour) << c.name << " round " << round;
    ASSERT_EQ(fast.depth, plain.depth) << c.name << " round " << round;
  }
  UseWideSpans(true);
  UseManyRegisterSpans(true);
  UseRaggedRowGroups(true);
}

// Thin slanted triangles, whose four rows drawn together end (and start) many pixels apart, some running into
// the right edge of a target whose rows end there: every state the four-row spans take, in each target format
// and depth, against the general path, with row groups of any length and with groups of four pixels or more.
TEST(SpansOverRaggedRows, MatchTheGeneralPathWhereRowsEndApart) {
  std::mt19937 rng(31);
  TextureImage image{16, 16, true, {}};
  for (int i = 0; i < 16 * 16; ++i) image.texels.push_back(static_cast<uint32_t>(rng()) | (i % 3 ? 0xFF000000u : 0u));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const bool ragged : {true, false})
    for (int format = 0; format < 3; ++format)
      for (const int depthBits : {0, 16, 32})
        for (const bool blend : {false, true})
          for (const bool bilinear : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "ragged " << ragged << " format " << format << " depth " << depthBits
                                              << " blend " << blend << " bilinear " << bilinear);
            UseRaggedRowGroups(ragged);
            Buffers fast(40, 30, static_cast<TargetFormat>(format), depthBits, rng);
            Buffers plain = fast;
            plain.target.pixels = plain.colour.data(), plain.z.pixels = depthBits ? plain.depth.data() : nullptr;
            RasterState s;
            s.cull = D3DCULL_NONE, s.texture = &image, s.bilinear = bilinear, s.wrap = false;
            s.zTest = s.zWrite = depthBits != 0, s.zFunc = D3DCMP_LESSEQUAL;
            s.alphaBlend = blend, s.alphaTest = true, s.alphaFunc = D3DCMP_GREATER, s.alphaRef = 0x20;
            for (int k = 0; k < 24; ++k) {
              // A steep side and a shallow one: rows lengthen by one to nine pixels a row.
              const float x = -4.0f + unit(rng) * 40.0f, y = -3.0f + unit(rng) * 30.0f;
              const float slope = 1.0f + unit(rng) * 8.0f, tall = 3.0f + unit(rng) * 9.0f;
              auto vertex = [&](float vx, float vy) {
                return D3DTLVERTEX{vx, vy, unit(rng), 0.2f + unit(rng), static_cast<uint32_t>(rng()), 0,
                                   unit(rng) * 3.0f - 1.0f, unit(rng) * 3.0f - 1.0f};
              };
              const D3DTLVERTEX a = vertex(x, y), b = vertex(x + unit(rng), y + tall),
                                c = vertex(x + slope * tall, y + tall * (0.5f + unit(rng) * 0.5f));
              DrawTriangle(fast.target, fast.z, s, a, b, c);
              DrawTriangleReference(plain.target, plain.z, s, a, b, c);
            }
            UseRaggedRowGroups(true);
            ASSERT_EQ(fast.colour, plain.colour);
            ASSERT_EQ(fast.depth, plain.depth);
          }
}

// A texture laid over the whole target from far larger than its texels (neighbouring pixels read texels a few
// apart, which the two-row spans take from one read of the row) to far smaller (they read texels far apart), in
// textures whose last texels such a read reaches, and in ones with fewer than eight texels.
TEST(SpansOverOneTexture, MatchTheGeneralPathAtEveryScale) {
  std::mt19937 rng(99);
  for (const bool manyRegisters : {true, false})
  for (const auto& [w, h] : {std::pair{32, 32}, std::pair{8, 1}, std::pair{2, 2}, std::pair{64, 4}}) {
    TextureImage image{w, h, true, {}};
    for (int i = 0; i < w * h; ++i) image.texels.push_back(static_cast<uint32_t>(rng()));
    for (const float scale : {0.05f, 0.3f, 1.0f, 2.5f, 9.0f})
      for (const bool wrap : {false, true})
        for (const float rhw : {1.0f, 0.25f}) {
          UseManyRegisterSpans(manyRegisters);
          SCOPED_TRACE(::testing::Message() << (manyRegisters ? "AVX-512 " : "AVX2 ") << w << "x" << h << " scale " << scale << " wrap " << wrap << " rhw " << rhw);
          Buffers fast(64, 48, TargetFormat::Rgb565, 32, rng);
          Buffers plain = fast;
          plain.target.pixels = plain.colour.data(), plain.z.pixels = plain.depth.data();
          RasterState s;
          s.cull = D3DCULL_NONE, s.texture = &image, s.bilinear = true, s.wrap = wrap;
          s.zFunc = D3DCMP_LESSEQUAL, s.alphaTest = true, s.alphaFunc = D3DCMP_GREATER, s.alphaRef = 0;
          // Leaning away to the right, so the texels a row reads spread apart along it.
          const float far = rhw == 1.0f ? 1.0f : 1.0f / rhw;
          const D3DTLVERTEX corners[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, 0, 0},
                                          {64.5f, -0.5f, 0.0f, rhw, 0xFF808080, 0, scale * far, 0},
                                          {64.5f, 48.5f, 0.0f, rhw, 0xFF808080, 0, scale * far, scale * far},
                                          {-0.5f, 48.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, 0, scale}};
          for (const auto& [a, b, c] : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
            DrawTriangle(fast.target, fast.z, s, corners[a], corners[b], corners[c]);
            DrawTriangleReference(plain.target, plain.z, s, corners[a], corners[b], corners[c]);
          }
          UseManyRegisterSpans(true);
          ASSERT_EQ(fast.colour, plain.colour);
          ASSERT_EQ(fast.depth, plain.depth);
        }
  }
}

// Every alpha comparison against references at and next to its ends, over alphas from 0 to 255 (one a column,
// from the vertex colours or from a texture's alpha), in each of the span builds.
TEST(SpansAlphaTest, PassTheAlphasTheGeneralPathPasses) {
  std::mt19937 rng(7);
  TextureImage ramp{256, 1, true, {}};
  for (uint32_t i = 0; i < 256; ++i) ramp.texels.push_back(i << 24 | 0x80C040u);
  struct Build {
    bool wide, manyRegisters;
  };
  for (const Build build : {Build{true, true}, Build{true, false}, Build{false, false}})
    for (int func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func)
      for (const uint32_t ref : {0u, 1u, 127u, 254u, 255u, 0x1FFu})
        for (const bool textured : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "wide " << build.wide << " AVX-512 " << build.manyRegisters << " func "
                                            << func << " ref " << ref << " textured " << textured);
          UseWideSpans(build.wide), UseManyRegisterSpans(build.manyRegisters);
          Buffers fast(256, 8, TargetFormat::Rgb565, 32, rng);
          Buffers plain = fast;
          plain.target.pixels = plain.colour.data(), plain.z.pixels = plain.depth.data();
          RasterState s;
          s.cull = D3DCULL_NONE, s.zTest = s.zWrite = false;
          s.alphaTest = true, s.alphaFunc = func, s.alphaRef = ref;
          if (textured) s.texture = &ramp, s.bilinear = false;
          // Alpha 0 at the left edge to 255 at the right one; the texture's alpha the same way.
          const uint32_t left = textured ? 0xFFFFFFFF : 0x00FFFFFF;
          const D3DTLVERTEX corners[4] = {{0.0f, 0.0f, 0.5f, 1.0f, left, 0, 0.0f, 0.0f},
                                          {256.0f, 0.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 1.0f, 0.0f},
                                          {256.0f, 8.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 1.0f, 1.0f},
                                          {0.0f, 8.0f, 0.5f, 1.0f, left, 0, 0.0f, 1.0f}};
          for (const auto& [a, b, c] : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
            DrawTriangle(fast.target, fast.z, s, corners[a], corners[b], corners[c]);
            DrawTriangleReference(plain.target, plain.z, s, corners[a], corners[b], corners[c]);
          }
          UseWideSpans(true), UseManyRegisterSpans(true);
          ASSERT_EQ(fast.colour, plain.colour);
        }
}

INSTANTIATE_TEST_SUITE_P(Raster, Spans,
                         ::testing::Values(Case{"colour", 3, false, false, false, true},
                                           Case{"textured", 3, true, false, false, true},
                                           Case{"any state", 3, true, true, false, true},
                                           Case{"common colour", 3, false, false, true, true},
                                           Case{"common textured", 3, true, false, true, true},
                                           Case{"common textured narrow", 3, true, false, true, false},
                                           Case{"common textured avx2", 3, true, false, true, true, false},
                                           Case{"common colour avx2", 3, false, false, true, true, false},
                                           Case{"textured narrow", 3, true, false, false, false},
                                           Case{"common textured groups of four", 3, true, false, true, true, true, false}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
