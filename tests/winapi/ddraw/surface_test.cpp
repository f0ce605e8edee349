// Surfaces: lock, blits with their effects, flips, palettes and the frames the host shows.
#include <chrono>
#include <functional>

#include "ddraw_fixture.h"

namespace {

using Pixels = std::vector<uint8_t>;

// Exercises DirectDraw surfaces against a fake display. A test builds surfaces, draws or copies
// into them, then checks the result by locking the memory or by fetching the frame the host shows.
// SetUp opens dd_ before a test body runs, and a test that needs a particular mode or display sets
// it up after that, before making the surfaces that depend on it. Surfaces a test keeps go on the
// fixture's surfaces_ list; one that a test releases itself stays off the list or is taken off it,
// so that no entry points at a released surface.
class SurfaceTest : public DDrawTest {
 protected:
  void SetUp() override {
    DDrawTest::SetUp();
    Open();
  }
  // A 640x480 full screen's front page with one back buffer (null when it cannot be made).
  IDirectDrawSurface* FullScreenFlipPair() {
    // The mode is set before the chain is made, since a flipping primary belongs to an exclusive
    // full screen.
    FullScreen(640, 480, 16);
    DDSURFACEDESC desc = FlipChainDesc(1);
    IDirectDrawSurface* front = nullptr;
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
    // pointer cannot do. A failure therefore comes back as null, and callers must check for it
    // before they flip.
    EXPECT_EQ(dd_->CreateSurface(&desc, &front, nullptr), DD_OK);
    if (front) surfaces_.push_back(front);
    return front;
  }
  static HRESULT Blt(IDirectDrawSurface* dest, RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect,
                     DWORD flags, DDBLTFX* fx = nullptr) {
    // DDBLT_WAIT is added to the caller's flags here, so a busy result seen through this helper is
    // one that waiting did not turn into success. Tests that call the surface's own Blt must pass
    // the flag themselves.
    return dest->Blt(destRect, source, sourceRect, flags | DDBLT_WAIT, fx);
  }
  static DDBLTFX Effects(DWORD ddfx) {
    DDBLTFX fx{};
    // DirectDraw recognises a structure by its dwSize, so it is filled in even when no effect is
    // asked for.
    fx.dwSize = sizeof fx;
    fx.dwDDFX = ddfx;
    return fx;
  }
};

// Pins the memory layout programs depend on when they write pixels themselves. Thirteen 16-bit
// pixels take 26 bytes and the row is rounded up to 28, so code that steps by width times pixel
// size would drift by two bytes a row.
TEST_F(SurfaceTest, LockGivesPitchAlignedRowsAndTheRectanglesAddress) {
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 13, 5);
  IDirectDrawSurface* surface = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DD_OK);  // the desktop's 16 bits
  surfaces_.push_back(surface);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(surface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(lock.lPitch, 28);  // 26 bytes of pixels, rows on 4-byte boundaries
  EXPECT_EQ(lock.dwWidth, 13u);
  EXPECT_EQ(lock.ddpfPixelFormat.dwRGBBitCount, 16u);
  auto* base = static_cast<uint8_t*>(lock.lpSurface);
  std::memset(base, 0xAB, static_cast<size_t>(lock.lPitch) * 5);  // the whole block is writable
  // A second lock is refused at once although DDLOCK_WAIT is given. The holder is this same
  // thread, so waiting for it would never end.
  EXPECT_EQ(surface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
  EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
  RECT part{3, 2, 5, 4};
  ASSERT_EQ(surface->Lock(&part, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  // A lock of a rectangle returns the address of its top left pixel, not of the surface: two rows
  // of 28 bytes plus three pixels of 2 bytes is 62 bytes past base. The comparison also needs the
  // memory to stay where the first lock found it.
  EXPECT_EQ(static_cast<uint8_t*>(lock.lpSurface), base + 2 * 28 + 3 * 2);
  surface->Unlock(nullptr);
  // The right edge, 14, lies one past the width of 13. The lock is refused and not trimmed, and it
  // leaves the surface unlocked, as the later successful lock shows.
  RECT outside{10, 0, 14, 1};
  EXPECT_EQ(surface->Lock(&outside, &lock, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
  lock.dwSize = 0;
  EXPECT_EQ(surface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
  lock.dwSize = sizeof lock;
  // The injected failure is used up by one call: the next Lock succeeds with nothing reset in
  // between.
  winapi::testing::FailCall("Lock", static_cast<uint32_t>(DDERR_SURFACEBUSY));
  EXPECT_EQ(surface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(surface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  surface->Unlock(nullptr);
}

TEST_F(SurfaceTest, ColourFillCoversOnlyItsRectangle) {
  IDirectDrawSurface* s = Make8(4, 3);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 7;
  // Right and bottom are exclusive, so this covers columns 1 and 2 of rows 1 and 2: four of the
  // twelve pixels.
  RECT rect{1, 1, 3, 3};
  ASSERT_EQ(Blt(s, &rect, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(Get(s), (Pixels{0, 0, 0, 0, 0, 7, 7, 0, 0, 7, 7, 0}));
  // The fill colour travels in the effects structure, so a colour fill without one has nothing to
  // draw with and is refused.
  EXPECT_EQ(Blt(s, &rect, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
  RECT tooBig{0, 0, 5, 3};
  EXPECT_EQ(Blt(s, &tooBig, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
}

TEST_F(SurfaceTest, SourceColourKeysLeaveTheDestinationShowing) {
  IDirectDrawSurface* source = Make8(3, 2, {0, 5, 0, 6, 0, 9});
  IDirectDrawSurface* dest = Make8(3, 2, {1, 1, 1, 1, 1, 1});
  // Asking for the source key before the source has one is an error, not a plain copy. The order
  // matters: SetColorKey comes only after this check.
  EXPECT_EQ(Blt(dest, nullptr, source, nullptr, DDBLT_KEYSRC), DDERR_NOCOLORKEY);
  DDCOLORKEY key{0, 0};
  ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  ASSERT_EQ(Blt(dest, nullptr, source, nullptr, DDBLT_KEYSRC), DD_OK);
  // Source pixels equal to the key 0 are skipped and the 1s beneath them stay, so 0 5 0 6 0 9 over
  // ones gives 1 5 1 6 1 9.
  EXPECT_EQ(Get(dest), (Pixels{1, 5, 1, 6, 1, 9}));
  // A key range given with the blit.
  Put(dest, {1, 1, 1, 1, 1, 1});
  DDBLTFX fx = Effects(0);
  // The range is inclusive at both ends and replaces the surface's own key for this blit. So 5 and
  // 6 are now skipped, while the zeros, which the source's key would have held back, are copied.
  fx.ddckSrcColorkey = DDCOLORKEY{5, 6};
  ASSERT_EQ(Blt(dest, nullptr, source, nullptr, DDBLT_KEYSRCOVERRIDE, &fx), DD_OK);
  EXPECT_EQ(Get(dest), (Pixels{0, 1, 0, 1, 0, 9}));
  // BltFast with the source key.
  Put(dest, {2, 2, 2, 2, 2, 2});
  // This one-pixel column holds 5 above 0. Placed at (2, 0), the 5 lands at index 2, and the 0
  // matches the source's key, so index 5 keeps its 2.
  RECT column{1, 0, 2, 2};
  ASSERT_EQ(dest->BltFast(2, 0, source, &column, DDBLTFAST_SRCCOLORKEY), DD_OK);
  EXPECT_EQ(Get(dest), (Pixels{2, 2, 5, 2, 2, 2}));
  // Starting at row 1, the two-row column would end below the two-row destination. BltFast refuses
  // this and does not copy the part that fits.
  EXPECT_EQ(dest->BltFast(2, 1, source, &column, DDBLTFAST_NOCOLORKEY), DDERR_INVALIDRECT);
  // 16-bit pixels, and a destination key that lets the copy in only where the destination is 0xAAAA.
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN, 3, 1);
  IDirectDrawSurface* wide[2] = {};
  for (auto*& s : wide) {
    ASSERT_EQ(dd_->CreateSurface(&desc, &s, nullptr), DD_OK);
    surfaces_.push_back(s);
  }
  // Copies the pixels as one block and ignores the pitch, which is right only because these
  // surfaces are a single row high. With more rows the padding between them would have to be
  // stepped over.
  auto put16 = [](IDirectDrawSurface* s, std::vector<uint16_t> pixels) {
    DDSURFACEDESC lock{};
    lock.dwSize = sizeof lock;
    ASSERT_EQ(s->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    std::memcpy(lock.lpSurface, pixels.data(), pixels.size() * 2);
    s->Unlock(nullptr);
  };
  put16(wide[0], {0x0000, 0x1234, 0x5678});
  put16(wide[1], {0xAAAA, 0xAAAA, 0xBBBB});
  wide[0]->SetColorKey(DDCKEY_SRCBLT, &key);
  DDCOLORKEY destKey{0xAAAA, 0xAAAA};
  wide[1]->SetColorKey(DDCKEY_DESTBLT, &destKey);
  // With both keys on, a pixel is copied only if it passes both tests. Pixel 0 fails on the source
  // side (0x0000), pixel 2 on the destination side (0xBBBB is not 0xAAAA), and only 0x1234 gets
  // through.
  ASSERT_EQ(wide[1]->Blt(nullptr, wide[0], nullptr, DDBLT_WAIT | DDBLT_KEYSRC | DDBLT_KEYDEST, nullptr), DD_OK);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(wide[1]->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  const auto* got = static_cast<const uint16_t*>(lock.lpSurface);
  EXPECT_EQ(got[0], 0xAAAA);  // source key
  EXPECT_EQ(got[1], 0x1234);
  EXPECT_EQ(got[2], 0xBBBB);  // destination key
  wide[1]->Unlock(nullptr);
}

TEST_F(SurfaceTest, StretchingPicksNearestPixels) {
  IDirectDrawSurface* small = Make8(2, 2, {1, 2, 3, 4});
  IDirectDrawSurface* big = Make8(4, 4);
  ASSERT_EQ(Blt(big, nullptr, small, nullptr, 0), DD_OK);
  // Doubling repeats each source pixel twice across and each row twice down, with no blending
  // between neighbours.
  EXPECT_EQ(Get(big), (Pixels{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  Put(big, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  ASSERT_EQ(Blt(small, nullptr, big, nullptr, 0), DD_OK);
  // Shrinking samples at the middle of each destination pixel. For 4 to 2, pixel d reads source
  // position (2d + 1) * 4 / 4, which is 1 and then 3, so columns and rows 1 and 3 are taken: 6, 8,
  // 14, 16. Sampling from the top left corner would give 1, 3, 9, 11 instead.
  EXPECT_EQ(Get(small), (Pixels{6, 8, 14, 16}));
}

TEST_F(SurfaceTest, MirrorsAndQuarterTurns) {
  IDirectDrawSurface* source = Make8(3, 2, {1, 2, 3, 4, 5, 6});
  IDirectDrawSurface* same = Make8(3, 2);
  // A quarter turn swaps width and height, so a 3 x 2 source needs a 2 x 3 destination to be
  // copied without stretching.
  IDirectDrawSurface* turned = Make8(2, 3);
  struct Case {
    DWORD ddfx;
    IDirectDrawSurface* dest;
    Pixels expected;
  };
  // The source rows are 1 2 3 and 4 5 6. With ROTATE90 the right column, 3 and 6, becomes the top
  // row; with ROTATE270 the left column does, read from the bottom up as 4 and 1. Each blit covers
  // its whole destination, so cases may share one surface.
  const Case cases[] = {
      {DDBLTFX_MIRRORLEFTRIGHT, same, {3, 2, 1, 6, 5, 4}},
      {DDBLTFX_MIRRORUPDOWN, same, {4, 5, 6, 1, 2, 3}},
      {DDBLTFX_ROTATE180, same, {6, 5, 4, 3, 2, 1}},
      {DDBLTFX_ROTATE90, turned, {3, 6, 2, 5, 1, 4}},  // counter-clockwise
      {DDBLTFX_ROTATE270, turned, {4, 1, 5, 2, 6, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ddfx);
    DDBLTFX fx = Effects(c.ddfx);
    ASSERT_EQ(Blt(c.dest, nullptr, source, nullptr, DDBLT_DDFX, &fx), DD_OK);
    EXPECT_EQ(Get(c.dest), c.expected);
  }
  DDBLTFX fx = Effects(0);
  fx.dwRotationAngle = 4500;
  // Only the fixed turns above are carried out. A free angle is reported as unsupported, not
  // rounded to a quarter turn or ignored.
  EXPECT_EQ(Blt(same, nullptr, source, nullptr, DDBLT_ROTATIONANGLE, &fx), DDERR_UNSUPPORTED);
}

TEST_F(SurfaceTest, Yuy2PicturesBlitIntoRgbColours) {
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 2, 1);
  // Without DDSD_PIXELFORMAT the format below would not count as given, and the surface would take
  // the display's format.
  desc.dwFlags |= DDSD_PIXELFORMAT;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
  IDirectDrawSurface* yuv = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &yuv, nullptr), DD_OK);
  surfaces_.push_back(yuv);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(yuv->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  // YUY2 stores two pixels in four bytes: the first brightness, a shared U, the second brightness
  // and a shared V. Brightness runs from 16 to 235 and 128 is neutral colour, so the pair must
  // come out as exact white and exact black and not as near greys.
  const uint8_t pair[4] = {235, 128, 16, 128};  // white, then black, no colour
  std::memcpy(lock.lpSurface, pair, 4);
  yuv->Unlock(nullptr);
  DDSURFACEDESC rgbDesc = Desc(DDSCAPS_OFFSCREENPLAIN, 4, 2);  // the desktop's 5-6-5
  IDirectDrawSurface* rgb = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&rgbDesc, &rgb, nullptr), DD_OK);
  surfaces_.push_back(rgb);
  ASSERT_EQ(rgb->Blt(nullptr, yuv, nullptr, DDBLT_WAIT, nullptr), DD_OK);  // doubled in both directions
  ASSERT_EQ(rgb->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  const auto* row = static_cast<const uint16_t*>(lock.lpSurface);
  // Four destination pixels come from two source pixels, so the white one fills columns 0 and 1
  // and the black one columns 2 and 3. Hard edges here mean that the stretch picks pixels and does
  // not mix them.
  EXPECT_EQ(row[0], 0xFFFF);
  EXPECT_EQ(row[1], 0xFFFF);
  EXPECT_EQ(row[2], 0x0000);
  EXPECT_EQ(row[3], 0x0000);
  rgb->Unlock(nullptr);
  // Conversion goes one way, from YUY2 into RGB colours. The reverse is refused, and so is an
  // 8-bit destination, whose pixels are palette indices and not colours.
  EXPECT_EQ(yuv->Blt(nullptr, rgb, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
  IDirectDrawSurface* eight = Make8(2, 2);
  EXPECT_EQ(eight->Blt(nullptr, yuv, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
}

// Random rectangles, effects and keys: a blit writes inside its destination rectangle or, when refused, nowhere.
TEST_F(SurfaceTest, BlitsNeverWriteOutsideTheirRectangle) {
  IDirectDrawSurface* source = Make8(5, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  IDirectDrawSurface* dest = Make8(9, 7);
  DDCOLORKEY key{3, 5};
  // DDCKEY_COLORSPACE makes the key a range, so source values 3, 4 and 5 are all skipped when a
  // round asks for the key.
  source->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &key);
  uint32_t seed = 12345;
  // A small generator with a fixed seed, so a failing round number means the same rectangles on
  // the next run. The arithmetic is unsigned and may wrap, and the result is taken from the upper
  // bits because the lowest bits of such a generator repeat quickly. Adding, removing or
  // reordering calls changes the rounds that follow.
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<LONG>((seed >> 16) % static_cast<uint32_t>(range));
  };
  const DWORD effects[] = {0, DDBLTFX_MIRRORLEFTRIGHT, DDBLTFX_MIRRORUPDOWN, DDBLTFX_ROTATE90, DDBLTFX_ROTATE180,
                           DDBLTFX_ROTATE270};
  int done = 0;
  for (int round = 0; round < 1500; ++round) {
    // The source holds only 1 to 20, so 0xEE can never be a copied pixel and any stray write shows
    // up. The destination is refilled before each blit so that one round cannot hide another's
    // damage.
    Put(dest, Pixels(9 * 7, 0xEE));
    // Left runs from -2 to 9 and top from -2 to 7 on a 9 x 7 surface; the extents added below
    // start at -1. This yields rectangles that stick out, are empty or are turned inside out,
    // besides ordinary ones. Members in a braced list are evaluated left to right, which keeps the
    // sequence fixed.
    RECT to{next(12) - 2, next(10) - 2, 0, 0};
    to.right = to.left + next(11) - 1;
    to.bottom = to.top + next(9) - 1;
    RECT from{next(7) - 1, next(6) - 1, 0, 0};
    from.right = from.left + next(7);
    from.bottom = from.top + next(6);
    DDBLTFX fx = Effects(effects[next(6)]);
    const DWORD flags = DDBLT_DDFX | (next(2) ? DDBLT_KEYSRC : 0);
    // In about one round in four the source rectangle is null, meaning the whole source. The
    // result is not asserted, since many of these rectangles are meant to be refused.
    const HRESULT result = Blt(dest, &to, source, next(4) ? &from : nullptr, flags, &fx);
    const Pixels after = Get(dest);
    for (LONG y = 0; y < 7; ++y)
      for (LONG x = 0; x < 9; ++x) {
        // When the blit fails, inside is false everywhere, so the loop then demands an untouched
        // surface. Pixels within the rectangle are not compared, because keys and effects may
        // leave any of them unchanged.
        const bool inside = result == DD_OK && x >= to.left && x < to.right && y >= to.top && y < to.bottom;
        if (!inside) {
          ASSERT_EQ(after[static_cast<size_t>(y * 9 + x)], 0xEE) << "round " << round << " at " << x << "," << y;
        }
      }
    if (result == DD_OK) ++done;
  }
  // Without this count the test would also pass if every blit were refused.
  EXPECT_GT(done, 50);  // enough rounds did blit
}

TEST_F(SurfaceTest, OverlaysShowThroughThePrimarysKey) {
  DDSURFACEDESC desc = Desc(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 2, 1);
  desc.dwFlags |= DDSD_PIXELFORMAT;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
  IDirectDrawSurface* overlay = nullptr;
  EXPECT_EQ(dd_->CreateSurface(&desc, &overlay, nullptr), DDERR_NOOVERLAYHW);  // the default card has none
  // The fixture's object is given up and its pointer cleared before Open makes a new one, so that
  // the new object is created with a display that offers overlays.
  dd_->Release();
  dd_ = nullptr;
  winapi::testing::FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  display.halCaps |= DDCAPS_OVERLAY;
  winapi::testing::SetFakeDisplay(display);
  Open();
  FullScreen(640, 480, 16);
  DDSURFACEDESC primaryDesc = Desc(DDSCAPS_PRIMARYSURFACE);
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&primaryDesc, &primary, nullptr), DD_OK);
  surfaces_.push_back(primary);
  ASSERT_EQ(dd_->CreateSurface(&desc, &overlay, nullptr), DD_OK);
  surfaces_.push_back(overlay);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(overlay->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  const uint8_t pair[4] = {235, 128, 16, 128};  // white, black
  std::memcpy(lock.lpSurface, pair, 4);
  overlay->Unlock(nullptr);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 1;  // the key colour, where the overlay may show
  // Keys the 4 x 2 block of columns 10 to 13 and rows 10 and 11. The rest of the primary does not
  // match the key, so the overlay must stay hidden there even inside its own rectangle.
  RECT area{10, 10, 14, 12};
  ASSERT_EQ(primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  DDCOLORKEY key{1, 1};
  primary->SetColorKey(DDCKEY_DESTBLT, &key);
  // Two overlay pixels are stretched over eight columns: 8 to 11 are white and 12 to 15 black.
  // Crossed with the keyed columns 10 to 13, that leaves white at 10 and 11 and the overlay's
  // black at 12 and 13.
  RECT shown{8, 10, 16, 12};  // wider than the keyed area
  // The call must be made on the overlay and name the primary as its destination; a primary in the
  // overlay's place is refused.
  EXPECT_EQ(primary->UpdateOverlay(nullptr, primary, &shown, DDOVER_SHOW, nullptr), DDERR_NOTAOVERLAYSURFACE);
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary, &shown, DDOVER_SHOW | DDOVER_KEYDEST, nullptr), DD_OK);
  winapi::testing::HostFrameData frame;
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  // Captures frame by reference, so after the next HostFrame call it reads the new picture. The
  // 640 is the row length of this full screen.
  auto at = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
  EXPECT_EQ(at(9, 10), 0u);          // outside the key: the primary's black
  EXPECT_EQ(at(10, 10), 0xFFFFFFu);  // the overlay's left half is white
  EXPECT_EQ(at(13, 11), 0u);         // its right half is black
  EXPECT_EQ(at(14, 10), 0u);
  // Hiding needs no destination rectangle. The overlay was never drawn into the primary, so the
  // key colour beneath it comes back without a repaint.
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary, nullptr, DDOVER_HIDE, nullptr), DD_OK);
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  // Five-bit 1 widens to eight bits as (1 << 3) | (1 >> 2) = 8.
  EXPECT_EQ(at(10, 10), 0x000008u);  // the key colour itself, blue 1 of 31
}

TEST_F(SurfaceTest, OverlappingBlitWithinOneSurface) {
  IDirectDrawSurface* s = Make8(4, 1, {1, 2, 3, 4});
  RECT from{0, 0, 3, 1};
  RECT to{1, 0, 4, 1};
  ASSERT_EQ(Blt(s, &to, s, &from, 0), DD_OK);
  // The result must be as if the source had been read in full before any write. Copying left to
  // right in place would read pixels already overwritten and give 1 1 1 1.
  EXPECT_EQ(Get(s), (Pixels{1, 1, 2, 3}));
}

TEST_F(SurfaceTest, BlitsRefuseMismatchedFormatsBadRectanglesAndLockedSurfaces) {
  IDirectDrawSurface* eight = Make8(4, 4);
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN, 4, 4);
  IDirectDrawSurface* sixteen = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &sixteen, nullptr), DD_OK);
  surfaces_.push_back(sixteen);
  // Neither surface is YUY2, and a plain blit does not convert between 16-bit colours and 8-bit
  // indices.
  EXPECT_EQ(Blt(eight, nullptr, sixteen, nullptr, 0), DDERR_INVALIDPIXELFORMAT);
  RECT bad{2, 2, 6, 3};
  EXPECT_EQ(Blt(eight, nullptr, eight, &bad, 0), DDERR_INVALIDRECT);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(eight->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  IDirectDrawSurface* other = Make8(4, 4);
  // A locked surface cannot serve as a blit's source either, and the DDBLT_WAIT added by the
  // helper does not change the answer.
  EXPECT_EQ(Blt(other, nullptr, eight, nullptr, 0), DDERR_SURFACEBUSY);
  eight->Unlock(nullptr);
  // Injected after the unlock, so the generic error can only come from the injection and not from
  // a surface still being busy.
  winapi::testing::FailCall("Blt", static_cast<uint32_t>(DDERR_GENERIC));
  EXPECT_EQ(Blt(other, nullptr, eight, nullptr, 0), DDERR_GENERIC);
}

TEST_F(SurfaceTest, FlipShowsTheBackBufferAndRotatesTheChain) {
  FullScreen(640, 480, 16);
  // Two back buffers make a chain of three pages, the smallest in which a rotation differs from a
  // plain swap of two.
  DDSURFACEDESC desc = FlipChainDesc(2);
  IDirectDrawSurface* front = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &front, nullptr), DD_OK);
  surfaces_.push_back(front);
  DDSURFACEDESC got = Desc(0);
  ASSERT_EQ(front->GetSurfaceDesc(&got), DD_OK);
  EXPECT_EQ(got.dwBackBufferCount, 2u);
  EXPECT_EQ(got.dwWidth, 640u);
  DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* back = nullptr;
  // The returned interface carries a reference of its own, which is why it goes on the list beside
  // front. The third page is reached from the back buffer by asking for DDSCAPS_FLIP.
  ASSERT_EQ(front->GetAttachedSurface(&backCaps, &back), DD_OK);
  surfaces_.push_back(back);
  DDSCAPS flipCaps{DDSCAPS_FLIP};
  IDirectDrawSurface* third = nullptr;
  ASSERT_EQ(back->GetAttachedSurface(&flipCaps, &third), DD_OK);
  surfaces_.push_back(third);
  DDSCAPS zCaps{DDSCAPS_ZBUFFER};
  IDirectDrawSurface* none = nullptr;
  EXPECT_EQ(front->GetAttachedSurface(&zCaps, &none), DDERR_NOTFOUND);

  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0xF800;  // red in 5-6-5
  ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  fx.dwFillColor = 0x001F;  // blue
  ASSERT_EQ(third->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  const uint64_t before = winapi::testing::HostFrameCount();
  // Pages move one place forward: front shows red, back holds blue, and third receives the page
  // that was first on screen. The second flip shows blue and brings that first page, still black,
  // into back.
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  winapi::testing::HostFrameData frame;
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  EXPECT_GT(frame.serial, before);
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  EXPECT_EQ(frame.pixels[0], 0xFF0000u);
  EXPECT_EQ(frame.pixels.back(), 0xFF0000u);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  EXPECT_EQ(frame.pixels[1000], 0x0000FFu);
  // The interfaces keep their places in the chain: the back buffer now holds the first front page.
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(*static_cast<uint16_t*>(lock.lpSurface), 0);
  // A page still locked anywhere in this step of the chain stops the flip, DDFLIP_WAIT or not,
  // because its memory would change places under the holder's pointer.
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
  back->Unlock(nullptr);
  // Only the front of the chain may be flipped.
  EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
  // Once the surfaces are lost, flipping reports it until Restore is called. Restoring the front
  // alone is enough here for the chain to flip again.
  winapi::testing::LoseDisplaySurfaces();
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(front->Restore(), DD_OK);
  EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
}

// A test that gives drawing a time: on the virtual clock each picture shown moves the clock on by it, and timers
// that fall due meanwhile wait for the next wait; without it showing takes no time.
TEST_F(SurfaceTest, OnTheVirtualClockEachPictureShownTakesTheDrawTimeGiven) {
  namespace wt = winapi::testing;
  IDirectDrawSurface* front = FullScreenFlipPair();
  ASSERT_NE(front, nullptr);
  wt::UseVirtualClock(true, 1000);
  // Returns how far the clock moved over the given number of flips. It uses EXPECT because the
  // lambda returns a value. With a draw time of 4, three flips must give 3 * 4 = 12, neither more
  // nor less.
  const auto flipsMove = [&](int flips) {
    const uint32_t before = wt::ClockNow();
    for (int i = 0; i < flips; ++i) EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    return wt::ClockNow() - before;
  };
  EXPECT_EQ(flipsMove(3), 0u);
  wt::HostDrawTime(4);
  EXPECT_EQ(flipsMove(3), 12u);
  // Setting the draw time back to zero must make showing free again, with nothing carried over
  // from the flips before.
  wt::HostDrawTime(0);
  EXPECT_EQ(flipsMove(2), 0u);
}

// On the real clock a flip shows at the display's next refresh: flips in a row are a refresh apart at least. The
// display refreshes on the wall clock: a game whose clock runs faster gets no more pictures a second for it.
TEST_F(SurfaceTest, OnTheRealClockFlipsInARowAreARefreshOfTheWallClockApart) {
  namespace wt = winapi::testing;
  IDirectDrawSurface* front = FullScreenFlipPair();
  ASSERT_NE(front, nullptr);
  // The time bound below is worked out for 60 refreshes a second, so any other rate must stop the
  // test here.
  ASSERT_EQ(wt::CurrentDisplayMode().refresh, 60u);
  // With the program's clock running four times as fast, pacing by that clock would finish in
  // about a quarter of the time and fall below the bound.
  wt::SetClockRate(4);
  wt::PaceFlips(true);
  // Read before the first flip, which may show at once.
  const auto first = std::chrono::steady_clock::now();
  for (int i = 0; i < 7; ++i) ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // Seven flips have six gaps between them. A sixtieth of a second is 16666 microseconds rounded
  // down, so the bound is 99996 microseconds. Only a lower bound is checked, so a slow machine
  // cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - first, 6 * std::chrono::microseconds(16666));
  wt::SetClockRate(1);
}

TEST_F(SurfaceTest, EightBitFramesGoThroughThePalette) {
  FullScreen(640, 480, 8);
  DDSURFACEDESC desc = Desc(DDSCAPS_PRIMARYSURFACE);
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &primary, nullptr), DD_OK);
  surfaces_.push_back(primary);
  PALETTEENTRY entries[256] = {};
  // Only entry 5 has a colour. The rest are black, so pixels outside the filled corner, which hold
  // index 0, must show as 0.
  entries[5] = PALETTEENTRY{10, 20, 30, 0};
  IDirectDrawPalette* palette = nullptr;
  ASSERT_EQ(dd_->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
  ASSERT_EQ(primary->SetPalette(palette), DD_OK);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 5;
  RECT corner{0, 0, 2, 2};
  ASSERT_EQ(primary->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  winapi::testing::HostFrameData frame;
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  // Entry 5 is 10, 20, 30, which is 0A, 14, 1E in hexadecimal. Pixel 2 is the first one to the
  // right of the 2 x 2 corner.
  EXPECT_EQ(frame.pixels[0], 0x0A141Eu);
  EXPECT_EQ(frame.pixels[2], 0u);
  // A palette change shows at once.
  PALETTEENTRY bright{255, 128, 0, 0};
  // No drawing follows this change: the pixels keep index 5 and only the meaning of the index
  // differs in the next frame.
  ASSERT_EQ(palette->SetEntries(0, 5, 1, &bright), DD_OK);
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  EXPECT_EQ(frame.pixels[0], 0xFF8000u);
  PALETTEENTRY back[2];
  ASSERT_EQ(palette->GetEntries(0, 4, 2, back), DD_OK);
  // Reading two entries from index 4 puts entry 5 in back[1].
  EXPECT_EQ(back[1].peRed, 255);
  // Two entries starting at 255 would run past the last index, so the whole call is refused.
  EXPECT_EQ(palette->SetEntries(0, 255, 2, back), DDERR_INVALIDPARAMS);
  IDirectDrawPalette* attached = nullptr;
  ASSERT_EQ(primary->GetPalette(&attached), DD_OK);
  EXPECT_EQ(attached, palette);
  // GetPalette hands out a further reference, which is given back here.
  attached->Release();
  // From here on the pointer stays valid only through the reference held by primary; the calls
  // below rely on the palette still being set there.
  palette->Release();  // the surface keeps its own reference
  ASSERT_EQ(palette->SetEntries(0, 5, 1, entries + 5), DD_OK);
  // Palettes go on palettised surfaces only.
  DDSURFACEDESC rgb = Desc(DDSCAPS_OFFSCREENPLAIN, 4, 4);
  rgb.dwFlags |= DDSD_PIXELFORMAT;
  rgb.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  rgb.ddpfPixelFormat.dwFlags = DDPF_RGB;
  rgb.ddpfPixelFormat.dwRGBBitCount = 16;
  rgb.ddpfPixelFormat.dwRBitMask = 0xF800;
  rgb.ddpfPixelFormat.dwGBitMask = 0x07E0;
  rgb.ddpfPixelFormat.dwBBitMask = 0x001F;
  IDirectDrawSurface* sixteen = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&rgb, &sixteen, nullptr), DD_OK);
  surfaces_.push_back(sixteen);
  EXPECT_EQ(sixteen->SetPalette(palette), DDERR_NOTPALETTIZED);
}

TEST_F(SurfaceTest, FramesOfEveryRgbDepthBecomeHostColours) {
  winapi::testing::FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  display.modes = {{320, 200, 15, 0}, {320, 200, 16, 0}, {320, 200, 24, 0}, {320, 200, 32, 0}};
  winapi::testing::SetFakeDisplay(display);
  struct Case {
    DWORD bits;
    DWORD fill;
    uint32_t expected;
  };
  // Narrow channels are widened by repeating their top bits. In 15 bits, blue 0x10 gives 128 + 4 =
  // 0x84. In 16 bits, 0x8410 has red 16, green 32 and blue 16: the five-bit channels give 0x84,
  // but six-bit green gives 128 + 2 = 0x82. In the 32-bit case the top byte is dropped.
  const Case cases[] = {
      {15, 0x7C00, 0xFF0000}, {15, 0x0010, 0x000084}, {16, 0x07E0, 0x00FF00},
      {16, 0x8410, 0x848284}, {24, 0x123456, 0x123456}, {32, 0xFF654321, 0x654321},
  };
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ASSERT_EQ(dd_->SetDisplayMode(320, 200, c.bits, 0, 0), DD_OK);
    DDSURFACEDESC desc = Desc(DDSCAPS_PRIMARYSURFACE);
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&desc, &primary, nullptr), DD_OK);
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    primary->GetPixelFormat(&format);
    // A 15-bit mode still stores a pixel in 16 bits, and the format reports the storage size.
    EXPECT_EQ(format.dwRGBBitCount, c.bits == 15 ? 16u : c.bits);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = c.fill;
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    winapi::testing::HostFrameData frame;
    ASSERT_TRUE(winapi::testing::HostFrame(&frame));
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.pixels[320 * 200 - 1], c.expected);
    // The primary goes before the next round changes the display mode, so no surface of the old
    // depth is left over, and for that reason it never joins surfaces_.
    primary->Release();
  }
}

TEST_F(SurfaceTest, WindowedFramesShowTheClientAreaAndBlitsAreClipped) {
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC desc = Desc(DDSCAPS_PRIMARYSURFACE);
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &primary, nullptr), DD_OK);
  surfaces_.push_back(primary);
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(dd_->CreateClipper(0, &clipper, nullptr), DD_OK);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x07E0;  // green
  ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
  // A clipper with neither a window nor a clip list cannot say where drawing is allowed, so the
  // blit fails instead of covering the whole screen.
  EXPECT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_NOCLIPLIST);
  ASSERT_EQ(clipper->SetHWnd(0, window_), DD_OK);
  // The primary holds its own reference to the clipper, so clipping goes on working after this
  // release.
  clipper->Release();
  // The client area is 64 x 32 at 100, 50: a fill of the whole screen touches only it.
  ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  winapi::testing::HostFrameData frame;
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.height, 32);
  for (uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, 0x00FF00u);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(primary->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  auto pixel = [&](int x, int y) { return *reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch + x * 2); };
  // The client area spans columns 100 to 163 and rows 50 to 81. These five points are its two
  // opposite corners and the pixels just left, right and below it, so an edge that is off by one
  // is caught.
  EXPECT_EQ(pixel(100, 50), 0x07E0);
  EXPECT_EQ(pixel(163, 81), 0x07E0);
  EXPECT_EQ(pixel(99, 50), 0);
  EXPECT_EQ(pixel(164, 81), 0);
  EXPECT_EQ(pixel(100, 82), 0);
  primary->Unlock(nullptr);
  IDirectDrawSurface* back = Make8(4, 4);
  (void)back;
  // BltFast does no clipping, so it is refused outright while a clipper is attached.
  EXPECT_EQ(primary->BltFast(0, 0, primary, nullptr, 0), DDERR_BLTFASTCANTCLIP);
}

TEST_F(SurfaceTest, ZBufferAttachesToASurfaceOfItsSize) {
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 32, 16);
  IDirectDrawSurface* target = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &target, nullptr), DD_OK);
  surfaces_.push_back(target);
  DDSURFACEDESC zdesc = Desc(DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, 32, 16);
  zdesc.dwFlags |= DDSD_ZBUFFERBITDEPTH;
  zdesc.dwZBufferBitDepth = 16;
  IDirectDrawSurface* z = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&zdesc, &z, nullptr), DD_OK);
  DDSURFACEDESC got = Desc(0);
  z->GetSurfaceDesc(&got);
  EXPECT_EQ(got.dwZBufferBitDepth, 16u);
  // 32 depths of 16 bits take 64 bytes, already a multiple of four, so no padding is added.
  EXPECT_EQ(got.lPitch, 64);
  ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
  EXPECT_EQ(target->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
  // Attaching took a reference, so the test can drop its own and still compare and use the pointer
  // until the buffer is detached.
  z->Release();  // the target holds it now
  DDSCAPS caps{DDSCAPS_ZBUFFER};
  IDirectDrawSurface* found = nullptr;
  ASSERT_EQ(target->GetAttachedSurface(&caps, &found), DD_OK);
  EXPECT_EQ(found, z);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillDepth = 0xFFFF;
  EXPECT_EQ(found->Blt(nullptr, nullptr, nullptr, DDBLT_DEPTHFILL, &fx), DD_OK);
  found->Release();
  // The description is reused with only the width changed, so the size is the sole reason the
  // second buffer is refused.
  zdesc.dwWidth = 8;
  IDirectDrawSurface* small = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&zdesc, &small, nullptr), DD_OK);
  EXPECT_EQ(target->AddAttachedSurface(small), DDERR_CANNOTATTACHSURFACE);
  small->Release();
  // Detaching drops the target's reference. The test has already given up its own references, so z
  // must not be used after this.
  EXPECT_EQ(target->DeleteAttachedSurface(0, z), DD_OK);
  EXPECT_EQ(target->GetAttachedSurface(&caps, &found), DDERR_NOTFOUND);
}

TEST_F(SurfaceTest, ClientMemoryBecomesTheSurface) {
  IDirectDrawSurface* source = Make8(4, 2);
  IDirectDrawSurface3* third = nullptr;
  // SetSurfaceDesc is not part of the first surface interface, hence the query. It adds a
  // reference, released at the end of the test.
  ASSERT_EQ(source->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&third)), DD_OK);
  // Three rows of 8 bytes for a picture 6 pixels wide, so the pitch given differs from the width.
  // The surface uses this memory directly and does not copy it, so the vector must not be resized
  // or freed while the surface is in use.
  std::vector<uint8_t> mine(8 * 3, 0);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_LPSURFACE | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH;
  desc.lpSurface = mine.data();
  desc.dwWidth = 6;
  desc.dwHeight = 3;
  desc.lPitch = 8;
  ASSERT_EQ(third->SetSurfaceDesc(&desc, 0), DD_OK);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  ASSERT_EQ(third->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(lock.lpSurface, mine.data());
  // The 4 x 2 surface has taken the new size along with the new memory.
  EXPECT_EQ(lock.dwWidth, 6u);
  third->Unlock(nullptr);
  // Rows of 6 one-byte pixels at a pitch of 4 would overlap, so the description is refused.
  desc.lPitch = 4;  // shorter than a row
  EXPECT_EQ(third->SetSurfaceDesc(&desc, 0), DDERR_INVALIDPARAMS);
  third->Release();
}

}  // namespace

TEST_F(SurfaceTest, WithTwoPrimarySurfacesTheScreenShowsTheOneDrawnLast) {
  // A render module's primary beside the program's own display: both are the one screen.
  FullScreen(640, 480, 16);
  IDirectDraw* second = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &second, nullptr), DD_OK);
  ASSERT_EQ(second->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface* primaries[2] = {};
  DDSURFACEDESC desc = Desc(DDSCAPS_PRIMARYSURFACE);
  ASSERT_EQ(dd_->CreateSurface(&desc, &primaries[0], nullptr), DD_OK);
  ASSERT_EQ(second->CreateSurface(&desc, &primaries[1], nullptr), DD_OK);
  surfaces_.push_back(primaries[0]);
  surfaces_.push_back(primaries[1]);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  winapi::testing::HostFrameData frame;
  // The steps alternate between the two primaries and change colour each time, so a screen that
  // stayed with one surface, or with the first one drawn, would show the wrong colour by the
  // second step.
  const struct {
    int surface;
    DWORD colour;
    uint32_t shown;
  } steps[] = {{0, 0xF800, 0xFF0000u}, {1, 0x001F, 0x0000FFu}, {0, 0x07E0, 0x00FF00u}, {1, 0xF800, 0xFF0000u}};
  for (const auto& step : steps) {
    fx.dwFillColor = step.colour;
    ASSERT_EQ(primaries[step.surface]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_TRUE(winapi::testing::HostFrame(&frame));
    EXPECT_EQ(frame.pixels[320], step.shown) << "drawn through surface " << step.surface;
  }
  // The surface drawn last goes: the other one is shown.
  primaries[1]->Release();
  surfaces_.pop_back();
  fx.dwFillColor = 0x001F;
  ASSERT_EQ(primaries[0]->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  EXPECT_EQ(frame.pixels[320], 0x0000FFu);
  second->Release();
}

TEST_F(SurfaceTest, AnAreaDrawnThroughTheOtherPrimaryShowsOverTheShownPageAndNothingElse) {
  // A render module's flipping primary and the program's own display are the one screen: the program's copy of a
  // small area (its pointer, a panel) over the module's page changes that area only.
  FullScreen(640, 480, 16);
  IDirectDrawSurface* front = Make(dd_, FlipChainDesc(1));
  ASSERT_NE(front, nullptr);
  DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* back = nullptr;
  ASSERT_EQ(front->GetAttachedSurface(&backCaps, &back), DD_OK);
  surfaces_.push_back(back);
  IDirectDraw* second = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &second, nullptr), DD_OK);
  ASSERT_EQ(second->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  IDirectDrawSurface* own = Make(second, Desc(DDSCAPS_PRIMARYSURFACE));
  IDirectDrawSurface* tile = Make(second, Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 10, 10));
  ASSERT_TRUE(own && tile);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0x001F;  // blue
  ASSERT_EQ(tile->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // Fetches a fresh frame for each pixel asked for. When there is no frame it returns 0xDEAD, a
  // value none of the checks expects, so the failure shows up as a wrong colour.
  const auto shown = [](int x, int y) {
    winapi::testing::HostFrameData frame;
    if (!winapi::testing::HostFrame(&frame)) return 0xDEADu;
    return frame.pixels[static_cast<size_t>(y) * frame.width + x];
  };
  // Each way the program draws a 10 x 10 area at (10, 10) in blue.
  RECT area{10, 10, 20, 20};
  // The lambdas capture by reference and read area and fx when they are called. The fill route
  // therefore needs fx set back to blue just before it runs, since the loop also uses fx for the
  // module's page.
  const std::function<HRESULT()> draws[] = {
      [&] { return own->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx); },
      [&] { return own->BltFast(10, 10, tile, nullptr, DDBLTFAST_WAIT); },
      [&] {
        DDSURFACEDESC lock{};
        lock.dwSize = sizeof lock;
        // DD_OK is zero, so only a failure enters the branch. The address returned is that of the
        // area's corner, so the loops below count from 0 and not from 10.
        if (HRESULT r = own->Lock(&area, &lock, DDLOCK_WAIT, nullptr)) return r;
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 10; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch)[x] = 0x001F;
        return own->Unlock(nullptr);
      },
  };
  // The program's display held a picture of its own before the module's pages began.
  fx.dwFillColor = 0x07E0;  // green
  // If a small draw brought this surface's whole old picture onto the screen, the points outside
  // the area would turn green.
  ASSERT_EQ(own->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  int route = 0;
  for (const auto& draw : draws) {
    // The page colour alternates between routes, so a page left over from the previous route
    // cannot pass for the current one.
    fx.dwFillColor = route % 2 ? 0xFFE0 : 0xF800;  // the module's page: yellow or red
    const uint32_t page = route % 2 ? 0xFFFF00u : 0xFF0000u;
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    fx.dwFillColor = 0x001F;
    ASSERT_EQ(draw(), DD_OK) << "route " << route;
    EXPECT_EQ(shown(15, 15), 0x0000FFu) << "route " << route;
    // One pixel left of the area: an update rounded out beyond the rectangle would be caught here,
    // and a full-screen one at the two points below.
    EXPECT_EQ(shown(9, 15), page) << "route " << route;
    EXPECT_EQ(shown(320, 240), page) << "route " << route;
    EXPECT_EQ(shown(639, 479), page) << "route " << route;
    ++route;
  }
  // The module's next page covers the area again.
  fx.dwFillColor = 0xF800;
  ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(shown(15, 15), 0xFF0000u);
  // Read back, the program's display holds what the screen shows.
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  // The last page was flipped through the other object's chain, yet a lock of this primary must
  // return it. The offset is row 15 and column 15 at 2 bytes a pixel: the place that was blue
  // before the flip.
  ASSERT_EQ(own->Lock(nullptr, &lock, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
  EXPECT_EQ(*reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(lock.lpSurface) + 15 * lock.lPitch + 30), 0xF800);
  own->Unlock(nullptr);
  second->Release();
}

// Fills the 16-bit surface red, green and blue in turn: three pictures shown.
static void FillRedGreenBlue(IDirectDrawSurface* primary) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  for (DWORD colour : {0xF800u, 0x07E0u, 0x001Fu}) {
    fx.dwFillColor = colour;
    // A failed ASSERT leaves only this helper and not the test that called it; the test then goes
    // on and fails on the pictures that are absent.
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  }
}

TEST_F(SurfaceTest, EveryPictureShownReachesTheFrameHookInTurn) {
  FullScreen(640, 480, 16);
  IDirectDrawSurface* primary = Make(dd_, Desc(DDSCAPS_PRIMARYSURFACE));
  ASSERT_NE(primary, nullptr);
  std::vector<uint32_t> seen;
  winapi::testing::HostOnEveryFrame([&](const winapi::testing::HostFrameData& frame) {
    seen.push_back(frame.pixels.empty() ? 0xDEADu : frame.pixels[0]);
  });
  FillRedGreenBlue(primary);
  // The hook holds a reference to seen and so must be removed before seen goes out of scope. The
  // second fill proves the removal: the list must still hold three colours and not six.
  winapi::testing::HostOnEveryFrame(nullptr);
  FillRedGreenBlue(primary);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu}));
}

// A present hook sees each picture's size at once and its pixels only when it asks for them, as they are then; one
// that never asks sees every present all the same.
TEST_F(SurfaceTest, APresentHookSeesEveryPresentAndItsPictureOnlyWhenItAsks) {
  FullScreen(640, 480, 16);
  IDirectDrawSurface* primary = Make(dd_, Desc(DDSCAPS_PRIMARYSURFACE));
  ASSERT_NE(primary, nullptr);
  struct Seen {
    uint64_t serial;
    int width, height;
    uint32_t first;  // 0xDEAD: not asked for
  };
  std::vector<Seen> seen;
  int presents = 0;
  winapi::testing::HostOnEveryPresent([&](const winapi::testing::HostPresent& present) {
    // True for presents 0 and 2 and false for 1, so the middle picture is never asked for. Its
    // entry keeps 0xDEAD, while its size and serial are recorded like the others.
    const bool ask = presents++ != 1;
    const uint32_t first = ask ? present.Frame().pixels.at(0) : 0xDEADu;
    // Asked twice, the picture is the one rendered at the first call.
    if (ask) EXPECT_EQ(&present.Frame(), &present.Frame());
    seen.push_back({present.Serial(), present.Width(), present.Height(), first});
  });
  FillRedGreenBlue(primary);
  winapi::testing::HostOnEveryPresent(nullptr);
  FillRedGreenBlue(primary);
  ASSERT_EQ(seen.size(), 3u);
  const uint32_t expected[] = {0xFF0000u, 0xDEADu, 0x0000FFu};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].width, 640) << i;
    EXPECT_EQ(seen[i].height, 480) << i;
    EXPECT_EQ(seen[i].first, expected[i]) << i;
    // Serials must rise by exactly one, including across the present whose pixels were not asked
    // for, so that a skipped picture still counts.
    if (i > 0) EXPECT_EQ(seen[i].serial, seen[i - 1].serial + 1) << i;
  }
}
