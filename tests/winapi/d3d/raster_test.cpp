// The software rasteriser on small targets: coverage by the top-left rule, shading, texturing, depth,
// blending, fog, culling, and pictures compared with golden images.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "winapi/d3d/raster.h"
#include "support/golden.h"

namespace {

using namespace winapi::d3d;

// Builds a vertex already in screen space. The arguments run in the order the tests vary them, not
// in the structure's order, so a new field has to be placed in both lists. The defaults are
// neutral: opaque white, middle depth, rhw 1 at each corner so perspective changes nothing, and a
// specular alpha of 255, which means no fog.
D3DTLVERTEX V(float x, float y, uint32_t colour = 0xFFFFFFFF, float z = 0.5f, float u = 0, float v = 0,
              float rhw = 1.0f, uint32_t specular = 0xFF000000) {
  return D3DTLVERTEX{x, y, z, rhw, colour, specular, u, v};
}

// A small drawing surface with its own depth buffer. The target and z views hold raw pointers into
// the two vectors, so neither vector may be resized after construction, and a copied Canvas would
// still draw into the original's memory.
struct Canvas {
  int w, h;
  std::vector<uint8_t> pixels;
  std::vector<uint16_t> depth;
  RasterTarget target;
  RasterDepth z;
  explicit Canvas(int width, int height, TargetFormat format = TargetFormat::Rgb565) : w(width), h(height) {
    // The two 16-bit formats take two bytes a pixel, Xrgb8888 takes four; the pitch below is
    // derived from this.
    const int bpp = format == TargetFormat::Xrgb8888 ? 4 : 2;
    pixels.assign(static_cast<size_t>(w) * h * bpp, 0);
    // 0xFFFF is the farthest 16-bit depth, so the first draw with a less-or-equal test passes
    // everywhere.
    depth.assign(static_cast<size_t>(w) * h, 0xFFFF);
    // The pitch is in bytes and has no padding, which is what lets At index the memory as y * w +
    // x.
    target = RasterTarget{pixels.data(), w * bpp, w, h, format};
    z = RasterDepth{reinterpret_cast<uint8_t*>(depth.data()), w * 2, 16};
  }
  // Reads one pixel as 0xRRGGBB whatever the format, so expectations can be written in 8-bit
  // channels. The coordinates are not checked and must lie inside the canvas.
  uint32_t At(int x, int y) const {
    // The stored word is returned whole, so an exact comparison also requires the unused top byte
    // to be zero.
    if (target.format == TargetFormat::Xrgb8888) return reinterpret_cast<const uint32_t*>(pixels.data())[y * w + x];
    const uint16_t p = reinterpret_cast<const uint16_t*>(pixels.data())[y * w + x];
    uint32_t r, g, b;
    // Narrow channels are widened by repeating their top bits in the low ones, so that full stays
    // full: 63 gives 252 | 3 = 255, where a plain shift would stop at 252.
    if (target.format == TargetFormat::Rgb565) r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31, g = (g << 2) | (g >> 4);
    else r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31, g = (g << 3) | (g >> 2);
    // The same widening for five bits: 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
    r = (r << 3) | (r >> 2), b = (b << 3) | (b >> 2);
    return (r << 16) | (g << 8) | b;
  }
  // Copies the canvas row by row from the top in At's expanded colours, so a golden image does not
  // depend on the memory layout of the target.
  d3dtest::Picture Picture() const {
    d3dtest::Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.rgb.push_back(At(x, y));
    return p;
  }
};

// A starting state with depth, culling and filtering off, so that each test switches on just what
// it examines. Fields not set here keep the defaults of RasterState.
RasterState Plain() {
  RasterState s;
  s.zTest = false;
  s.zWrite = false;
  s.cull = D3DCULL_NONE;
  s.bilinear = false;
  return s;
}

// Reference coverage: sample at integer pixel positions, edges owned by the top-left rule.
bool Covers(const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c, int px, int py) {
  // Positions snap to a sixteenth of a pixel, as the rasteriser's do.
  auto snap = [](float f) { return std::round(static_cast<double>(f) * 16.0) / 16.0; };
  double X[3] = {snap(a.sx), snap(b.sx), snap(c.sx)}, Y[3] = {snap(a.sy), snap(b.sy), snap(c.sy)};
  // Twice the signed area. With y growing downwards it is positive for a clockwise triangle:
  // (0,0), (8,0), (0,8) gives 64.
  double area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  // Swapping two corners makes a counter-clockwise triangle clockwise, so the edge test below
  // needs one sign only.
  if (area < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    // The edge function of corner i to corner j is positive on the inner side. Coordinates are
    // multiples of 1/16, so for the small sizes used here the doubles are exact and comparing e
    // with zero is meaningful.
    const double A = Y[i] - Y[j], B = X[j] - X[i];
    const double e = A * (px - X[i]) + B * (py - Y[i]);
    // In clockwise order a left edge runs upwards (A > 0) and a top edge runs level to the right
    // (A == 0, B > 0). Pixel (4,4) lies on the slanted edge (8,0)-(0,8): A is -8, so that edge
    // does not own it and the pixel is left out.
    const bool topLeft = A > 0 || (A == 0 && B > 0);
    if (e < 0 || (e == 0 && !topLeft)) return false;
  }
  return true;
}

// Untouched pixels stay zero, so a non-zero pixel means covered, and the rasteriser can be
// compared with Covers pixel by pixel.
TEST(Raster, FlatTriangleCoversExactlyItsPixels) {
  Canvas c(16, 16);
  const D3DTLVERTEX a = V(2, 1, 0xFFFF0000), b = V(14, 5, 0xFFFF0000), d = V(5, 14, 0xFFFF0000);
  DrawTriangle(c.target, c.z, Plain(), a, b, d);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(c.At(x, y) != 0, Covers(a, b, d, x, y)) << x << "," << y;
  EXPECT_EQ(c.At(7, 7), 0xFF0000u);
  d3dtest::ExpectGolden(c.Picture(), "flat", 0);
}

// Uses the 32-bit target so that the interpolated channels are not rounded to five or six bits
// before they are checked.
TEST(Raster, GouraudColoursBlendBetweenVertices) {
  Canvas c(16, 16, TargetFormat::Xrgb8888);
  DrawTriangle(c.target, c.z, Plain(), V(0, 0, 0xFFFF0000), V(15, 0, 0xFF00FF00), V(0, 15, 0xFF0000FF));
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  const uint32_t mid = c.At(7, 0);  // halfway along the red-green edge
  // At x = 7 of 15 green has 7/15 of 255 = 119 and red the remaining 8/15 = 136.
  EXPECT_NEAR((mid >> 16) & 255, 136, 2);
  EXPECT_NEAR((mid >> 8) & 255, 119, 2);
  d3dtest::ExpectGolden(c.Picture(), "gouraud", 1);
  // Flat shading takes the first vertex's colour everywhere.
  Canvas f(16, 16, TargetFormat::Xrgb8888);
  RasterState s = Plain();
  s.gouraud = false;
  DrawTriangle(f.target, f.z, s, V(0, 0, 0xFFFF0000), V(15, 0, 0xFF00FF00), V(0, 15, 0xFF0000FF));
  // Both pixels lie away from the red corner, on the green and the blue side, where interpolation
  // would have mixed in another colour.
  EXPECT_EQ(f.At(7, 0), 0xFF0000u);
  EXPECT_EQ(f.At(1, 10), 0xFF0000u);
}

// Makes a checkerboard in which a texel whose x and y differ in parity takes the second colour;
// texel (0,0) has the first.
TextureImage Checker(int size, uint32_t one, uint32_t two, bool alpha = false) {
  TextureImage t{size, size, alpha, {}};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) t.texels.push_back(((x ^ y) & 1) ? two : one);
  return t;
}

TEST(Raster, TexturedQuadWithPointAndBilinearFilters) {
  const TextureImage tex = Checker(4, 0xFFFFFFFF, 0xFF0000FF);
  Canvas c(16, 16);
  RasterState s = Plain();
  s.texture = &tex;
  s.textureBlend = D3DTBLEND_MODULATE;
  // The texture spans 16 pixels with 4 texels, so each texel covers a block of 4 by 4 pixels.
  // White corners leave the texel colour unchanged under modulation.
  const D3DTLVERTEX a = V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), b = V(16, 0, 0xFFFFFFFF, 0.5f, 1, 0),
                    d = V(16, 16, 0xFFFFFFFF, 0.5f, 1, 1), e = V(0, 16, 0xFFFFFFFF, 0.5f, 0, 1);
  DrawTriangle(c.target, c.z, s, a, b, d);
  DrawTriangle(c.target, c.z, s, a, d, e);
  EXPECT_EQ(c.At(1, 1), 0xFFFFFFu);
  // x = 5 gives u = 5/16, times 4 texels is 1.25, hence texel 1 of row 0, which is the second
  // colour.
  EXPECT_EQ(c.At(5, 1), 0x0000FFu);
  EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);
  d3dtest::ExpectGolden(c.Picture(), "textured", 0);
  // Between two texel centres the bilinear filter mixes them.
  TextureImage pair{2, 1, false, {0xFF000000, 0xFFFFFFFF}};
  Canvas l(2, 1, TargetFormat::Xrgb8888);
  s.texture = &pair;
  s.bilinear = true;
  s.textureBlend = D3DTBLEND_DECAL;
  // The centres of two texels lie at u = 0.25 and 0.75, so u = 0.5 weighs black and white equally;
  // v = 0.5 is the centre of the only row.
  const D3DTLVERTEX p = V(0, 0, 0xFFFFFFFF, 0.5f, 0.5f, 0.5f);
  DrawPoint(l.target, l.z, s, p);
  EXPECT_NEAR(l.At(0, 0) & 255, 128, 1);
}

TEST(Raster, TexturesArePerspectiveCorrectFromRhw) {
  // A horizontal span whose right end is four times as far: at the screen middle the texture coordinate is
  // not 0.5 but (0.5 * 0.25) / (0.5 + 0.5 * 0.25) = 0.2.
  TextureImage ramp{100, 1, false, {}};
  // Each texel holds its own index in the blue byte, so the colour read back tells which texel was
  // sampled.
  for (int i = 0; i < 100; ++i) ramp.texels.push_back(0xFF000000u | static_cast<uint32_t>(i));
  Canvas c(101, 2, TargetFormat::Xrgb8888);
  RasterState s = Plain();
  s.texture = &ramp;
  s.textureBlend = D3DTBLEND_DECAL;
  // The corners at the right have rhw 0.25, those at the left 1; both ends of each vertical side
  // agree, so the perspective varies along x only.
  const D3DTLVERTEX a = V(0, 0, 0xFFFFFFFF, 0.1f, 0, 0, 1.0f), b = V(101, 0, 0xFFFFFFFF, 0.4f, 1, 0, 0.25f),
                    d = V(101, 2, 0xFFFFFFFF, 0.4f, 1, 1, 0.25f), e = V(0, 2, 0xFFFFFFFF, 0.1f, 0, 1, 1.0f);
  DrawTriangle(c.target, c.z, s, a, b, d);
  DrawTriangle(c.target, c.z, s, a, d, e);
  const double t = 50.0 / 101.0;
  // Interpolates u * rhw and rhw separately and divides: with t = 0.495 this is 0.1238 / 0.6287 =
  // 0.197, so texel 19 is expected.
  const double u = (t * 0.25) / ((1 - t) * 1.0 + t * 0.25);
  EXPECT_NEAR(static_cast<int>(c.At(50, 0) & 255), static_cast<int>(u * 100), 1);
  // Without perspective u is simply t and texel 49 is expected. Redrawing one triangle is enough,
  // since pixel (50,0) lies on the top edge that belongs to it.
  s.perspective = false;
  DrawTriangle(c.target, c.z, s, a, b, d);
  EXPECT_NEAR(static_cast<int>(c.At(50, 0) & 255), static_cast<int>(t * 100), 1);
}

// Each write adds 1 to the blue byte of a black canvas. A gap shows as 0 and an overlap as 2 or
// more; with seven triangles a round, the byte cannot overflow.
TEST(Raster, SharedEdgesCoverEveryPixelOnce) {
  // Additive one-plus-one blending counts how often each pixel is written.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> at(0.0f, 32.0f);
  for (int round = 0; round < 20; ++round) {
    Canvas c(32, 32, TargetFormat::Xrgb8888);
    RasterState s = Plain();
    s.alphaBlend = true;
    s.srcBlend = D3DBLEND_ONE;
    s.destBlend = D3DBLEND_ONE;
    // A fan of triangles around a centre covers the convex polygon of its rim.
    const float cx = at(rng) * 0.5f + 8, cy = at(rng) * 0.5f + 8;
    const int n = 7;
    std::vector<D3DTLVERTEX> rim;
    for (int i = 0; i < n; ++i) {
      // The extra tenth of a radian for each round turns the fan, giving its edges different
      // slopes.
      const float angle = 6.2831853f * static_cast<float>(i) / n + static_cast<float>(round) * 0.1f;
      rim.push_back(V(cx + 11.3f * std::cos(angle), cy + 11.3f * std::sin(angle), 0xFF000001));
    }
    const D3DTLVERTEX centre = V(cx, cy, 0xFF000001);
    // The modulo joins the last rim point to the first and closes the fan.
    for (int i = 0; i < n; ++i) DrawTriangle(c.target, c.z, s, centre, rim[i], rim[(i + 1) % n]);
    int covered = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t count = c.At(x, y) & 255;
        // A fatal check: one doubly drawn pixel ends the test instead of reporting every later
        // pixel too.
        ASSERT_LE(count, 1u) << "pixel " << x << "," << y << " drawn twice";
        covered += static_cast<int>(count);
        // Pixels inside the polygon are drawn: the fan leaves no crack.
        bool inside = false;
        // The expected shape is the union of the triangles by the reference rule, so the outer
        // border is checked as strictly as the inner edges.
        for (int i = 0; i < n; ++i) inside = inside || Covers(centre, rim[i], rim[(i + 1) % n], x, y);
        EXPECT_EQ(count == 1, inside) << x << "," << y;
      }
    // Guards against a round that passes because nothing was drawn; a whole heptagon of this
    // radius has an area of about 349 pixels.
    EXPECT_GT(covered, 200);
  }
}

TEST(Raster, DepthTestAndWrite) {
  Canvas c(8, 8);
  RasterState s = Plain();
  s.zTest = s.zWrite = true;
  s.zFunc = D3DCMP_LESSEQUAL;
  // Captures the state by reference, so each call draws with the depth settings in force at that
  // moment.
  auto quad = [&](uint32_t colour, float z) {
    DrawTriangle(c.target, c.z, s, V(0, 0, colour, z), V(8, 0, colour, z), V(8, 8, colour, z));
    DrawTriangle(c.target, c.z, s, V(0, 0, colour, z), V(8, 8, colour, z), V(0, 8, colour, z));
  };
  quad(0xFFFF0000, 0.25f);
  quad(0xFF00FF00, 0.75f);  // behind: hidden
  EXPECT_EQ(c.At(4, 4), 0xFF0000u);
  // 0.25 * 65535 = 16383.75, kept as 16384. The value also shows that the hidden green quad left
  // the depth unchanged.
  EXPECT_EQ(c.depth[4 * 8 + 4], static_cast<uint16_t>(std::lround(0.25 * 65535)));
  s.zWrite = false;
  quad(0xFF0000FF, 0.1f);  // in front but leaves the depth alone
  EXPECT_EQ(c.At(4, 4), 0x0000FFu);
  // Had the blue quad stored its 0.1, this one at 0.2 would be hidden.
  quad(0xFFFFFFFF, 0.2f);  // still passes: the depth kept 0.25
  EXPECT_EQ(c.At(4, 4), 0xFFFFFFu);
  s.zFunc = D3DCMP_ALWAYS;
  s.zWrite = true;
  // 0.9 lies behind the stored 0.25, so only the always-pass comparison lets it through.
  quad(0xFF00FF00, 0.9f);
  EXPECT_EQ(c.At(4, 4), 0x00FF00u);
}

// Draws white with alpha 0x80 over 0x008080 with several factor pairs. Sums saturate: with source
// alpha and one, green is 128 + 128 = 256, held at 255, while red is 128 + 0.
TEST(Raster, AlphaBlendFactors) {
  struct Case {
    int src, dst;
    uint32_t expect;
  } cases[] = {
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x804040},  // half white over (0, 128, 128)... see below
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0xFFFFFF},
      {D3DBLEND_ZERO, D3DBLEND_ONE, 0x008080},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0x80FFFF},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x008080},
  };
  for (const Case& k : cases) {
    Canvas c(4, 4, TargetFormat::Xrgb8888);
    // Fills all 16 pixels with the destination colour before drawing, since a canvas starts black.
    for (int i = 0; i < 16; ++i) reinterpret_cast<uint32_t*>(c.pixels.data())[i] = 0x008080;
    RasterState s = Plain();
    s.alphaBlend = true;
    s.srcBlend = k.src, s.destBlend = k.dst;
    DrawTriangle(c.target, c.z, s, V(0, 0, 0x80FFFFFF), V(4, 0, 0x80FFFFFF), V(0, 4, 0x80FFFFFF));
    const uint32_t got = c.At(0, 0);
    // For source alpha over its inverse, red is 255 * 128/255 = 128 and green is 128 + 128 *
    // 127/255 = 191.7, hence 0x80 and 0xBF.
    const uint32_t want = k.src == D3DBLEND_SRCALPHA && k.dst == D3DBLEND_INVSRCALPHA ? 0x80BFBF : k.expect;
    // Compares channel by channel with a tolerance of one, so the rounding of the blend is not
    // prescribed.
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((want >> shift) & 255), 1)
          << k.src << "/" << k.dst;
  }
}

TEST(Raster, VertexFogFromSpecularAlpha) {
  Canvas c(16, 1, TargetFormat::Xrgb8888);
  RasterState s = Plain();
  s.fog = true;
  s.fogColour = 0x0000FF;
  // Fog factor 255 at the left (no fog), 0 at the right (all fog colour).
  DrawLine(c.target, c.z, s, V(0, 0, 0xFFFF0000, 0.5f, 0, 0, 1, 0xFF000000), V(16, 0, 0xFFFF0000, 0.5f, 0, 0, 1, 0x00000000));
  EXPECT_EQ(c.At(0, 0), 0xFF0000u);
  // At x = 15 of 16 the factor has fallen to 1/16, so blue fog makes up 15/16 of 255 = 239.
  EXPECT_NEAR(static_cast<int>(c.At(15, 0) & 255), 239, 2);
  // Halfway, half of the red is left: 127.5.
  EXPECT_NEAR(static_cast<int>(c.At(8, 0) >> 16), 128, 2);
  Canvas t(16, 16);
  DrawTriangle(t.target, t.z, s, V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1, 0xFF000000), V(16, 0, 0xFFFFFFFF, 0.5f, 0, 0, 1, 0),
               V(0, 16, 0xFFFFFFFF, 0.5f, 0, 0, 1, 0x80000000));
  d3dtest::ExpectGolden(t.Picture(), "fog", 0);
}

TEST(Raster, CullingByWinding) {
  // Clockwise on the screen: right, then down-left.
  const D3DTLVERTEX a = V(0, 0), b = V(8, 0), d = V(0, 8);
  // The cull mode names the winding that is dropped, so the clockwise mode leaves
  // counter-clockwise triangles visible.
  struct Case {
    int cull;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  for (const Case& k : cases) {
    RasterState s = Plain();
    s.cull = k.cull;
    Canvas cw(8, 8), ccw(8, 8);
    DrawTriangle(cw.target, cw.z, s, a, b, d);
    // Exchanging the last two corners reverses the winding but keeps the same area, so pixel (1,1)
    // lies inside both times.
    DrawTriangle(ccw.target, ccw.z, s, a, d, b);
    EXPECT_EQ(cw.At(1, 1) != 0, k.cwDrawn) << k.cull;
    EXPECT_EQ(ccw.At(1, 1) != 0, k.ccwDrawn) << k.cull;
  }
}

TEST(Raster, AlphaTestDropsTransparentTexels) {
  // The transparent texels are white, so one that was written by mistake would show against the
  // black canvas.
  const TextureImage tex = Checker(2, 0xFFFF0000, 0x00FFFFFF, true);
  Canvas c(8, 8);
  RasterState s = Plain();
  s.texture = &tex;
  s.alphaTest = true;
  // Greater than zero passes for alpha 255 and fails for alpha 0.
  s.alphaFunc = D3DCMP_GREATER;
  s.alphaRef = 0;
  DrawTriangle(c.target, c.z, s, V(0, 0, 0xFFFFFFFF, 0.5f, 0, 0), V(8, 0, 0xFFFFFFFF, 0.5f, 1, 0),
               V(8, 8, 0xFFFFFFFF, 0.5f, 1, 1));
  // x = 6 gives u = 0.75 and so texel 1 of 2, y = 1 gives row 0: the transparent one.
  EXPECT_EQ(c.At(6, 1), 0u);          // transparent texel: nothing written
  EXPECT_EQ(c.At(2, 1), 0xFF0000u);   // opaque texel
}

TEST(Raster, TargetsOf555And565AndWrapAndClamp) {
  Canvas c(4, 4, TargetFormat::Rgb555);
  DrawTriangle(c.target, c.z, Plain(), V(0, 0, 0xFF00FF00), V(4, 0, 0xFF00FF00), V(0, 4, 0xFF00FF00));
  // Looks at the stored word, because At expands full green to the same colour in both formats.
  // Five bits of green are 31 << 5 = 0x03E0, six bits are 63 << 5 = 0x07E0.
  EXPECT_EQ(reinterpret_cast<uint16_t*>(c.pixels.data())[0], 0x03E0);
  Canvas d(4, 4, TargetFormat::Rgb565);
  DrawTriangle(d.target, d.z, Plain(), V(0, 0, 0xFF00FF00), V(4, 0, 0xFF00FF00), V(0, 4, 0xFF00FF00));
  EXPECT_EQ(reinterpret_cast<uint16_t*>(d.pixels.data())[0], 0x07E0);
  // u = 1.25: wrapping reads texel 0 of 4, clamping the last texel.
  TextureImage row{4, 1, false, {0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000}};
  RasterState s = Plain();
  s.texture = &row;
  s.textureBlend = D3DTBLEND_DECAL;
  Canvas w(1, 1, TargetFormat::Xrgb8888);
  s.wrap = true;
  // Wrapping turns 1.125 into 0.125, which times 4 texels is 0.5: texel 0, blue.
  DrawPoint(w.target, w.z, s, V(0, 0, 0xFFFFFFFF, 0.5f, 1.125f, 0));
  EXPECT_EQ(w.At(0, 0), 0x0000FFu);
  s.wrap = false;
  // Clamped to the edge, the same coordinate reads texel 3, red.
  DrawPoint(w.target, w.z, s, V(0, 0, 0xFFFFFFFF, 0.5f, 1.125f, 0));
  EXPECT_EQ(w.At(0, 0), 0xFF0000u);
}

TEST(Raster, HostileVerticesAreIgnoredOrClipped) {
  Canvas c(8, 8);
  RasterState s = Plain();
  const float nan = std::nanf("");
  // The calls from here to the point carry no expectation of their own; they have to return. 1e9
  // pixels in sixteenths is 1.6e10, more than 32 bits hold.
  DrawTriangle(c.target, c.z, s, V(nan, 0), V(8, 0), V(0, 8));
  DrawTriangle(c.target, c.z, s, V(-1e9f, -1e9f), V(1e9f, 0), V(0, 1e9f));
  DrawLine(c.target, c.z, s, V(-5, -5), V(20, 20));
  DrawPoint(c.target, c.z, s, V(100, 100));
  // A triangle far larger than the target is clipped to it.
  DrawTriangle(c.target, c.z, s, V(-1000, -1000, 0xFFFF0000), V(3000, -1000, 0xFFFF0000), V(-1000, 3000, 0xFFFF0000));
  // The last triangle is red while the earlier shapes are white, so these pixels can only come
  // from it.
  EXPECT_EQ(c.At(3, 3), 0xFF0000u);
  EXPECT_EQ(c.At(7, 7), 0xFF0000u);
}

TEST(Raster, GoldenDepthBlendCullAndSharedEdge) {
  // A red square sloping away to the right and a green triangle at half depth cut by it at x = 8.
  Canvas z(16, 16);
  RasterState s = Plain();
  s.zTest = s.zWrite = true;
  // Depth rises as x / 16 across the square, whichever of the two triangles a pixel belongs to.
  DrawTriangle(z.target, z.z, s, V(0, 0, 0xFFFF0000, 0.0f), V(16, 0, 0xFFFF0000, 1.0f), V(16, 16, 0xFFFF0000, 1.0f));
  DrawTriangle(z.target, z.z, s, V(0, 0, 0xFFFF0000, 0.0f), V(16, 16, 0xFFFF0000, 1.0f), V(0, 16, 0xFFFF0000, 0.0f));
  DrawTriangle(z.target, z.z, s, V(2, 2, 0xFF00FF00, 0.5f), V(14, 2, 0xFF00FF00, 0.5f), V(8, 14, 0xFF00FF00, 0.5f));
  // At x = 6 the square's depth is 0.375, in front of the green 0.5; at x = 10 it is 0.625, behind
  // it.
  EXPECT_EQ(z.At(6, 4), 0xFF0000u);
  EXPECT_EQ(z.At(10, 4), 0x00FF00u);
  d3dtest::ExpectGolden(z.Picture(), "ztest", 0);
  // Half-transparent blue over red, and a counter-clockwise triangle that back-face culling drops.
  Canvas b(16, 16);
  RasterState t = Plain();
  DrawTriangle(b.target, b.z, t, V(0, 0, 0xFFFF0000), V(16, 0, 0xFFFF0000), V(0, 16, 0xFFFF0000));
  t.alphaBlend = true;
  DrawTriangle(b.target, b.z, t, V(4, 4, 0x800000FF), V(16, 4, 0x800000FF), V(4, 16, 0x800000FF));
  t.cull = D3DCULL_CCW;
  // White would stand out in the picture if this triangle were drawn.
  DrawTriangle(b.target, b.z, t, V(8, 8, 0xFFFFFFFF), V(8, 16, 0xFFFFFFFF), V(16, 8, 0xFFFFFFFF));
  d3dtest::ExpectGolden(b.Picture(), "blend", 0);
  // Two triangles of one quad, added into black: one count a pixel along the shared diagonal.
  Canvas e(16, 16, TargetFormat::Xrgb8888);
  RasterState a = Plain();
  a.alphaBlend = true;
  a.srcBlend = a.destBlend = D3DBLEND_ONE;
  // The corners lie on quarter pixels, which snapping to sixteenths keeps exactly, and the shared
  // diagonal has a slope other than 45 degrees.
  DrawTriangle(e.target, e.z, a, V(1.5f, 2.25f, 0xFF808080), V(14.5f, 1.75f, 0xFF808080), V(13.25f, 14.5f, 0xFF808080));
  DrawTriangle(e.target, e.z, a, V(1.5f, 2.25f, 0xFF808080), V(13.25f, 14.5f, 0xFF808080), V(2.75f, 13.5f, 0xFF808080));
  // A pixel drawn twice would saturate to 0xFFFFFF. Binding the loop to the member keeps the
  // temporary picture alive until the loop ends.
  for (uint32_t pixel : e.Picture().rgb) EXPECT_TRUE(pixel == 0 || pixel == 0x808080) << std::hex << pixel;
  d3dtest::ExpectGolden(e.Picture(), "shared", 0);
}

TEST(Raster, ClearFillsColourAndDepthInsideTheTarget) {
  Canvas c(8, 8);
  // The rectangle is left, top, right, bottom, with right and bottom excluded: rows 2 and 3 are
  // cleared, and columns -4 to 99 are cut to 0 to 7.
  ClearRect(c.target, &c.z, -4, 2, 100, 4, 0x00FF00, 0.0f);
  EXPECT_EQ(c.At(0, 2), 0x00FF00u);
  EXPECT_EQ(c.At(7, 3), 0x00FF00u);
  EXPECT_EQ(c.At(0, 4), 0u);
  EXPECT_EQ(c.depth[2 * 8], 0);
  EXPECT_EQ(c.depth[4 * 8], 0xFFFF);
}

// Every target format and depth width: the rectangle's part on the target takes the colour as the format keeps it
// and the depth of z; the rest is untouched.
TEST(Raster, ClearFillsEveryTargetFormatAndDepthWidth) {
  // 0x80FF40 as each format keeps it, read back through the canvas's expansion.
  const std::pair<TargetFormat, uint32_t> formats[] = {
      {TargetFormat::Rgb565, 0x84FF42}, {TargetFormat::Rgb555, 0x84FF42}, {TargetFormat::Xrgb8888, 0x80FF40}};
  // Half depth rounds up in each width: 0.5 * 65535 = 32767.5 becomes 0x8000, and 24 and 32 bits
  // follow the same pattern.
  const std::pair<int32_t, uint32_t> depths[] = {{16, 0x8000}, {24, 0x800000}, {32, 0x80000000u}};
  for (const auto& [format, colour] : formats)
    for (const auto& [bits, value] : depths) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " " + std::to_string(bits));
      Canvas c(8, 6, format);
      const int32_t bytes = bits / 8;
      // A separate depth buffer stands in for the canvas's 16-bit one. The 0xAB filler makes any
      // byte written outside the rectangle visible.
      std::vector<uint8_t> depth(static_cast<size_t>(c.w) * c.h * bytes, 0xAB);
      const RasterDepth d{depth.data(), c.w * bytes, bits};
      ClearRect(c.target, &d, 2, -3, 5, 4, 0x80FF40, 0.5f);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          // The top of -3 is cut to row 0, so no lower limit on y is needed here.
          const bool inside = x >= 2 && x < 5 && y < 4;
          EXPECT_EQ(c.At(x, y), inside ? colour : 0u) << x << "," << y;
          uint32_t z = 0;
          // Depth is stored low byte first; reading from the highest byte down also handles the
          // three-byte width, which has no integer type.
          for (int k = bytes - 1; k >= 0; --k) z = z << 8 | depth[(static_cast<size_t>(y) * c.w + x) * bytes + k];
          // Outside, the filler is cut to the width, such as 0xABAB for 16 bits. 32 bits are
          // handled apart because shifting 1u by 32 is undefined.
          EXPECT_EQ(z, inside ? value : (bits == 32 ? 0xABABABABu : (1u << bits) - 1) & 0xABABABABu) << x << "," << y;
        }
    }
}

}  // namespace
