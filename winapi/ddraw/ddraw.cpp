// DirectDraw objects over the fake display driver: creation, cooperative level, display modes, capabilities,
// and the picture the host shows.
#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>
#include <utility>

#include "winapi/ddraw/ddraw_internal.h"
#include "winapi/host/host.h"
#include "winapi/kernel/internal.h"
#include "winapi/testing.h"
#include "winapi/user/user_internal.h"

// Models one screen shared by the whole process: its mode, its video memory budget, who holds
// exclusive level and which surfaces exist. DirectDrawCreate hands RenderVisible to the host as
// its frame source; a program then usually takes exclusive level, sets a mode, which loses the
// surfaces on the display, and creates surfaces sized and charged against that state. Drawing code
// reports through PrimaryDrawn, and RenderVisible converts the primary drawn to last into a 32-bit
// picture when the host asks. The testing functions alter the same state to provoke failures, and
// one recursive lock guards it between program threads and the host's.
const GUID IID_IDirectDraw = {0x7e0b1001, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x01}};
const GUID IID_IDirectDraw2 = {0x7e0b1002, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x02}};
const GUID IID_IDirectDrawSurface = {0x7e0b1003, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x03}};
const GUID IID_IDirectDrawSurface2 = {0x7e0b1004, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x04}};
const GUID IID_IDirectDrawSurface3 = {0x7e0b1005, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x05}};
const GUID IID_IDirectDrawPalette = {0x7e0b1006, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x06}};
const GUID IID_IDirectDrawClipper = {0x7e0b1007, 0x5a1e, 0x4c1a, {0x9d, 0x01, 0x7e, 0xeb, 0x0c, 0x5a, 0x00, 0x07}};

namespace winapi::ddraw {

namespace {

using testing::FakeDisplay;
using testing::FakeDisplayMode;

struct Display {
  FakeDisplay config;
  FakeDisplayMode current{};
  // Set by SetDisplayMode and cleared by BackToDesktop. While it is false the current mode is the
  // desktop, so going back to the desktop has no surfaces to lose and SetFakeDisplay may apply a
  // new desktop at once.
  bool modeSet = false;
  // The object holding exclusive level, or null. RenderVisible shows the whole primary while it is
  // set and only the part under the window otherwise. It is not owned: the object's destructor
  // clears it.
  DirectDraw* exclusive = nullptr;
  HWND exclusiveWindow = nullptr;
  // Registered surfaces, not owned. The set is ordered by pointer, so loops that let a later entry
  // win follow addresses, not creation order.
  std::set<Surface*> surfaces;
  Surface* lastShown = nullptr;  // the visible primary drawn to last
  // What the screen showed when the primary drawn to last went (its rows packed, with its size and format): the
  // screen keeps its picture until a new primary draws over it.
  struct KeptScreen {
    // Empty means that no picture is kept; the size and format below mean something only while
    // this has bytes.
    std::vector<uint8_t> pixels;
    DWORD width = 0, height = 0;
    Format format{};
  } kept;
  std::set<DirectDraw*> objects;
  // Held in 64 bits so that adding a 32-bit request in TakeVideoMemory cannot wrap past the limit
  // check.
  uint64_t vramUsed = 0;
  // Requested width, height and bits, then the width and height SetDisplayMode really sets.
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> substitutes;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> refused;
  bool noExclusive = false;
  // Makes interfaces that DirectDraw::QueryInterface does not answer itself; null means there are
  // none.
  InterfaceFactory directDrawExtension = nullptr;
  InterfaceFactory surfaceExtension = nullptr;
  bool sourceSet = false;
};

// The driver's settings, with the desktop of the host's screen when the player sees one.
testing::FakeDisplay HostDisplay() {
  // The host is asked once per process. A failed query is remembered as 0 by 0, which leaves the
  // default desktop size in place on later calls too.
  static const std::pair<int, int> desktop = [] {
    int width = 0, height = 0;
    return host::DesktopSize(&width, &height) ? std::pair{width, height} : std::pair{0, 0};
  }();
  testing::FakeDisplay display = testing::DefaultFakeDisplay();
  if (desktop.first > 0 && desktop.second > 0) {
    display.desktopWidth = static_cast<uint32_t>(desktop.first);
    display.desktopHeight = static_cast<uint32_t>(desktop.second);
  }
  return display;
}

Display& D() {
  // Never destroyed: the host's window thread may still render while the program exits.
  static Display& display = *[] {
    auto* d = new Display;
    d->config = HostDisplay();
    d->current = FakeDisplayMode{d->config.desktopWidth, d->config.desktopHeight, d->config.desktopBits, 60};
    return d;
  }();
  return display;
}

void PublishScreen() {
  const FakeDisplayMode& mode = D().current;
  user::SetScreenSize(static_cast<int>(mode.width), static_cast<int>(mode.height), static_cast<int>(mode.bits));
}

// Primaries are lost wherever their memory is, since an emulation-only object's primary lies in
// system memory yet still has the size and depth of the old mode. The caller holds the lock.
void LoseVideoSurfaces() {
  for (Surface* surface : D().surfaces)
    if (surface->InVideoMemory() || surface->IsPrimary()) surface->MarkLost();
}

// The desktop becomes current whether or not a mode was set, because the configuration itself may
// just have changed; surfaces are lost only when a set mode is being left. The size is published
// last, as PublishScreen reads the current mode.
void BackToDesktop() {
  D().current = FakeDisplayMode{D().config.desktopWidth, D().config.desktopHeight, D().config.desktopBits, 60};
  if (D().modeSet) LoseVideoSurfaces();
  D().modeSet = false;
  PublishScreen();
}

// Surfaces, the video memory in use, the extension factories and the frame source stay as they
// are, because objects from before the reset may still be alive.
void ResetDisplay() {
  std::lock_guard lock(Lock());
  D().config = HostDisplay();
  D().substitutes.clear();
  D().refused.clear();
  D().noExclusive = false;
  D().exclusive = nullptr;
  D().exclusiveWindow = nullptr;
  D().modeSet = true;  // so that surfaces left from an earlier test are lost
  BackToDesktop();
}

void RegisterReset() {
  // A function-local static is initialised once, so each entry point can call this freely without
  // registering the callback twice.
  static const bool registered = (winapi::internal::OnReset(ResetDisplay), true);
  (void)registered;
}

// Registered at start-up, so that a test's Reset covers this part even before its first use.
const bool gResetRegistered = (RegisterReset(), true);

uint32_t Expand(uint32_t value, uint32_t mask) { return ExpandChannel(value, mask); }

// Surfaces keep their pixels little-endian, as the rows are read below.
static_assert(std::endian::native == std::endian::little);

// Puts the pixel together byte by byte, so the address needs no alignment and a 3-byte pixel at
// the end of a row reads nothing beyond it. The bytes 1F F8 give 0xF81F.
uint32_t ReadPixel(const uint8_t* p, DWORD bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    // The top byte is made unsigned before the shift; as an int, a value of 0x80 or more would be
    // shifted into the sign bit.
    default: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
  }
}

// The picture the player sees: the primary surface, or in a window the part of it under the window's client
// area.
bool RenderVisible(host::Frame* frame) {
  // Held for the whole conversion, so no surface can be unregistered, and no mode set, while its
  // pixels are being read.
  std::lock_guard lock(Lock());
  // Every primary surface is the one screen: with several (a render module's beside the program's own display),
  // the screen shows what was drawn last, whichever surface it was drawn through.
  Surface* primary = nullptr;
  // Once the surface drawn to last is found, later entries do not replace it. If it is set but no
  // longer qualifies, the last candidate in set order stands in. With nothing drawn yet, primary
  // and lastShown are both null, so none is picked and the host gets no new picture.
  for (Surface* surface : D().surfaces) {
    if (!surface->IsPrimary() || !(surface->Caps() & DDSCAPS_VISIBLE)) continue;
    // In a flipping chain only the member at the front is on the screen.
    if (surface->chain && surface->chain->members.front() != surface) continue;
    if (primary != D().lastShown) primary = surface;
  }
  if (!primary || primary->Lost()) return false;
  int x0 = 0;
  int y0 = 0;
  int width = static_cast<int>(primary->Width());
  int height = static_cast<int>(primary->Height());
  // Without exclusive level the frame is the window's client area. Its origin is in screen
  // coordinates and may be negative or beyond the primary's edge, which the clipping below relies
  // on.
  if (!D().exclusive) {
    HWND window = host::BoundWindow();
    POINT origin{};
    if (!window || !user::ClientGeometry(window, &width, &height, &origin)) return false;
    x0 = origin.x;
    y0 = origin.y;
  }
  if (width <= 0 || height <= 0) return false;
  frame->width = width;
  frame->height = height;
  // A caller that wants only the dimensions gets them here, with its pixel buffer untouched.
  if (frame->sizeOnly) return true;
  // Only the part of the window off the screen is cleared: the rest is written below.
  const bool covered = x0 >= 0 && y0 >= 0 && x0 + width <= static_cast<int>(primary->Width()) &&
                       y0 + height <= static_cast<int>(primary->Height());
  if (covered)
    frame->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  else
    frame->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const Format& format = primary->PixelFormat();
  const DWORD bytes = format.BytesPerPixel();
  // One table lookup a pixel for 8 and 16 bits; the common 24/32-bit layout needs none.
  static thread_local std::vector<uint32_t> table;
  // The channel masks the 65536-entry table was built for, so 16-bit frames rebuild it only when
  // the layout changes. Being thread-local, table and masks need no protection from other
  // rendering threads.
  static thread_local DWORD tableRed = 0, tableGreen = 0, tableBlue = 0;
  // True where the stored colour bits already lie as in the frame, so a pixel needs only its top
  // byte cleared.
  const bool direct = bytes >= 3 && format.red == 0xFF0000 && format.green == 0xFF00 && format.blue == 0xFF;
  if (format.Palettized()) {
    // Rebuilt for each frame, because the palette's entries can change between frames without the
    // surface changing.
    table.assign(256, 0);
    const PALETTEENTRY* palette = primary->AttachedPalette() ? primary->AttachedPalette()->Entries() : nullptr;
    for (uint32_t i = 0; i < 256; ++i) {
      // With no palette attached an index shows as a grey: index 128 becomes 0x808080.
      const PALETTEENTRY e = palette ? palette[i] : PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
      table[i] = (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
    }
    tableRed = tableGreen = tableBlue = 0;
  } else if (bytes == 2 && (table.size() != 65536 || tableRed != format.red || tableGreen != format.green ||
                            tableBlue != format.blue)) {
    table.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v)
      table[v] = (Expand(v, format.red) << 16) | (Expand(v, format.green) << 8) | Expand(v, format.blue);
    tableRed = format.red;
    tableGreen = format.green;
    tableBlue = format.blue;
  }
  const bool lookup = format.Palettized() || bytes == 2;
  for (int y = 0; y < height; ++y) {
    const int sy = y0 + y;
    // A row off the primary keeps the zeros written above: whenever such a row exists the window
    // was not fully covered, so the buffer was cleared.
    if (sy < 0 || sy >= static_cast<int>(primary->Height())) continue;
    const uint8_t* row = primary->Pixels() + static_cast<ptrdiff_t>(sy) * primary->Pitch();
    uint32_t* out = frame->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    // Clips the columns to the primary. On a 640-wide primary, a 100-wide window at x0 = -10
    // copies columns 10 to 99, starting at source column 0; at x0 = 600 it copies columns 0 to 39.
    const int from = std::max(0, -x0);
    const int to = std::min(width, static_cast<int>(primary->Width()) - x0);
    if (from >= to) continue;
    const uint8_t* in = row + static_cast<size_t>(x0 + from) * bytes;
    // The usual layouts a row at a time, each pixel read in one load: tests look at whole frames of every flight.
    if (lookup && bytes == 2) {
      const uint32_t* colours = table.data();
      for (int x = from; x < to; ++x, in += 2) {
        uint16_t value;
        std::memcpy(&value, in, sizeof value);
        out[x] = colours[value];
      }
    } else if (lookup && bytes == 1) {
      const uint32_t* colours = table.data();
      for (int x = from; x < to; ++x) out[x] = colours[*in++];
    } else if (direct && bytes == 4) {
      for (int x = from; x < to; ++x, in += 4) {
        uint32_t value;
        std::memcpy(&value, in, sizeof value);
        out[x] = value & 0xFFFFFF;
      }
    } else {
      // Reached by 24-bit rows and by 32-bit ones whose masks differ from the frame's layout.
      for (int x = from; x < to; ++x, in += bytes) {
        const uint32_t value = ReadPixel(in, bytes);
        if (lookup)
          out[x] = table[value & (bytes == 1 ? 0xFF : 0xFFFF)];
        else if (direct)
          out[x] = value & 0xFFFFFF;
        else
          out[x] = (Expand(value, format.red) << 16) | (Expand(value, format.green) << 8) | Expand(value, format.blue);
      }
    }
  }
  // Overlays shown over the primary, where its pixels match their key.
  for (Surface* surface : D().surfaces) {
    // The overlay's rectangles are in screen and surface pixels, so they are still clipped to the
    // window and to the primary below. Where two overlays overlap, the later one in set order
    // covers the other.
    const Surface::Overlay& o = surface->overlay;
    if (!o.shown || surface->Lost()) continue;
    const LONG dw = o.dest.right - o.dest.left;
    const LONG dh = o.dest.bottom - o.dest.top;
    const LONG sw = o.source.right - o.source.left;
    const LONG sh = o.source.bottom - o.source.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) continue;
    for (LONG py = std::max<LONG>(o.dest.top, y0); py < std::min<LONG>(o.dest.bottom, y0 + height); ++py) {
      if (py < 0 || py >= static_cast<LONG>(primary->Height())) continue;
      const uint8_t* row = primary->Pixels() + static_cast<ptrdiff_t>(py) * primary->Pitch();
      for (LONG px = std::max<LONG>(o.dest.left, x0); px < std::min<LONG>(o.dest.right, x0 + width); ++px) {
        if (px < 0 || px >= static_cast<LONG>(primary->Width())) continue;
        if (o.keyed) {
          const uint32_t under = ReadPixel(row + static_cast<size_t>(px) * bytes, bytes);
          // The key is a range of raw primary pixel values, both ends included. Taking the larger
          // of the two as the upper end makes a high value below the low one mean the low value
          // alone: low 5 with high 0 matches just 5.
          if (under < o.key.dwColorSpaceLowValue || under > std::max(o.key.dwColorSpaceLowValue, o.key.dwColorSpaceHighValue))
            continue;
        }
        // Samples at the centre of each destination pixel. Stretching 2 source pixels over 4 gives
        // 0, 0, 1, 1: the third is (2*2+1)*2/8 = 1. The result stays below the source width, and
        // the product is taken in 64 bits so large rectangles do not overflow.
        const LONG sx = o.source.left + static_cast<LONG>((2 * int64_t{px - o.dest.left} + 1) * sw / (2 * dw));
        const LONG sy = o.source.top + static_cast<LONG>((2 * int64_t{py - o.dest.top} + 1) * sh / (2 * dh));
        frame->pixels[static_cast<size_t>(py - y0) * static_cast<size_t>(width) + static_cast<size_t>(px - x0)] =
            surface->ColourAt(sx, sy);
      }
    }
  }
  return true;
}

// A full-screen mode is shown in a window on the host's screen: modes larger than the desktop cannot be seen
// whole, so they are neither listed nor set.
std::vector<FakeDisplayMode> ShowableModes() {
  std::vector<FakeDisplayMode> modes;
  for (const FakeDisplayMode& m : D().config.modes)
    if (m.width <= D().config.desktopWidth && m.height <= D().config.desktopHeight) modes.push_back(m);
  return modes;
}

// Overwrites the whole structure, dwSize included, so a caller's own size must be checked before
// the call. Without `refresh` the rate is 0 and its flag is left out.
void FillModeDesc(const FakeDisplayMode& mode, DDSURFACEDESC* desc, bool refresh) {
  std::memset(desc, 0, sizeof(*desc));
  desc->dwSize = sizeof(DDSURFACEDESC);
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | (refresh ? DDSD_REFRESHRATE : 0);
  desc->dwWidth = mode.width;
  desc->dwHeight = mode.height;
  const Format format = Format::ForDisplayBits(mode.bits);
  // Rows of a mode have no padding: 640 pixels at 16 bits give a pitch of 1280.
  desc->lPitch = static_cast<LONG>(mode.width * format.BytesPerPixel());
  desc->dwRefreshRate = refresh ? mode.refresh : 0;
  format.ToPixelFormat(&desc->ddpfPixelFormat);
}

void FillCaps(DDCAPS* caps, DWORD general, DWORD colorKey, DWORD fx, DWORD palette, DWORD surface, DWORD vram,
              DWORD vramFree) {
  // Saved because the clearing below would wipe the size the caller filled in.
  const DWORD size = caps->dwSize;
  std::memset(caps, 0, sizeof(*caps));
  caps->dwSize = size;
  caps->dwCaps = general;
  caps->dwCKeyCaps = colorKey;
  caps->dwFXCaps = fx;
  caps->dwPalCaps = palette;
  caps->ddsCaps.dwCaps = surface;
  caps->dwVidMemTotal = vram;
  caps->dwVidMemFree = vramFree;
}

}  // namespace

// Recursive, so that a thread already holding it may call another function that takes it, such as
// PrimaryDrawn.
std::recursive_mutex& Lock() {
  static std::recursive_mutex& lock = *new std::recursive_mutex;  // never destroyed
  return lock;
}

bool ExclusiveInactive() { return D().exclusive && !user::ApplicationActive(); }

// Takes all of the bytes or none; a request that exactly fills the memory succeeds. The caller
// holds the lock and must later give back the same amount through GiveVideoMemory.
bool TakeVideoMemory(DWORD bytes) {
  if (D().vramUsed + bytes > D().config.videoMemory) return false;
  D().vramUsed += bytes;
  return true;
}

// Clamped, so giving back more than is in use ends at zero instead of wrapping to a huge figure.
void GiveVideoMemory(DWORD bytes) { D().vramUsed -= std::min<uint64_t>(bytes, D().vramUsed); }

void SurfaceCreated(Surface* surface) { D().surfaces.insert(surface); }
// Must run while the surface's pixels and chain can still be read, because the picture of the
// surface shown last is copied out here.
void SurfaceDestroyed(Surface* surface) {
  D().surfaces.erase(surface);
  if (D().lastShown != surface) return;
  D().lastShown = nullptr;
  // The display made anew (a mode set again, a render module's surfaces remade) shows the last picture until it
  // draws its own, as a screen does; not a black one.
  Display::KeptScreen& kept = D().kept;
  // Emptied before the test below, so a surface that had been flipped away from the front leaves
  // no older picture behind.
  kept.pixels.clear();
  // A lost surface's pixels are still what the screen shows.
  if (surface->chain && surface->chain->members.front() != surface) return;
  kept.width = surface->Width(), kept.height = surface->Height(), kept.format = surface->PixelFormat();
  const size_t row = static_cast<size_t>(kept.width) * kept.format.BytesPerPixel();
  // Rows are stored without the surface's pitch, so that a successor with a different pitch can
  // take them: 640 by 480 at 16 bits is 480 rows of 1280 bytes, 614400 in all.
  kept.pixels.resize(row * kept.height);
  for (DWORD y = 0; y < kept.height; ++y)
    std::memcpy(kept.pixels.data() + y * row, surface->Pixels() + static_cast<ptrdiff_t>(y) * surface->Pitch(), row);
}

namespace {

bool SameFormat(const Format& a, const Format& b) {
  return a.bits == b.bits && a.red == b.red && a.green == b.green && a.blue == b.blue &&
         a.Palettized() == b.Palettized();
}

// A visible primary of the screen's last size and format, drawn to before any other, takes up the picture the
// screen kept.
void TakeUpKeptScreen(Surface* surface) {
  Display::KeptScreen& kept = D().kept;
  // On a mismatch the picture is left in place for a later primary that does fit.
  if (kept.pixels.empty() || surface->Lost() || surface->Width() != kept.width || surface->Height() != kept.height ||
      !SameFormat(surface->PixelFormat(), kept.format))
    return;
  const size_t row = static_cast<size_t>(kept.width) * kept.format.BytesPerPixel();
  for (DWORD y = 0; y < kept.height; ++y)
    std::memcpy(surface->Pixels() + static_cast<ptrdiff_t>(y) * surface->Pitch(), kept.pixels.data() + y * row, row);
  // The picture is taken up once; another primary after this one copies from the surface shown
  // last instead.
  kept.pixels.clear();
}

}  // namespace

// Gives a primary about to be drawn to for the first time the picture already on the screen, so
// that a partial drawing does not show stale pixels around it. It overwrites the whole surface, so
// it has to come before the drawing, and before PrimaryDrawn, after which the surface counts as
// the one shown and nothing is copied. It does not take the lock itself.
void TakeUpScreen(Surface* surface) {
  Surface* shown = D().lastShown;
  if (!surface->IsPrimary() || !(surface->Caps() & DDSCAPS_VISIBLE)) return;
  if (!shown) {
    TakeUpKeptScreen(surface);
    return;
  }
  if (shown == surface) return;
  // A shown surface that was lost (the program lost the screen) still holds what the screen shows.
  if (surface->Lost() || (shown->chain && shown->chain->members.front() != shown)) return;
  const Format& a = surface->PixelFormat();
  const Format& b = shown->PixelFormat();
  if (surface->Width() != shown->Width() || surface->Height() != shown->Height() || a.bits != b.bits ||
      a.red != b.red || a.green != b.green || a.blue != b.blue || a.Palettized() != b.Palettized())
    return;
  // Only the visible part of each row is copied, with each surface's own pitch, since equal widths
  // do not promise equal pitches.
  const size_t row = static_cast<size_t>(surface->Width()) * a.BytesPerPixel();
  for (DWORD y = 0; y < surface->Height(); ++y)
    std::memcpy(surface->Pixels() + static_cast<ptrdiff_t>(y) * surface->Pitch(),
                shown->Pixels() + static_cast<ptrdiff_t>(y) * shown->Pitch(), row);
}

void PrimaryDrawn(Surface* surface) {
  std::lock_guard lock(Lock());
  // A surface that is not registered is ignored, so lastShown cannot point at one that
  // SurfaceDestroyed has already dealt with.
  if (D().surfaces.count(surface)) D().lastShown = surface;
}

DWORD DisplayBits() { return D().current.bits; }

bool PaletteShown(const Palette* palette) {
  for (Surface* surface : D().surfaces)
    if (surface->IsPrimary() && (surface->Caps() & DDSCAPS_VISIBLE) && surface->AttachedPalette() == palette)
      return true;
  return false;
}

void ShowFrame() { host::FrameChanged(); }

// The cast is checked at run time: null, or an object that is not a Surface, gives null.
Surface* AsSurface(IDirectDrawSurface* surface) { return dynamic_cast<Surface*>(surface); }

void SetDirectDrawExtension(InterfaceFactory factory) {
  std::lock_guard lock(Lock());
  D().directDrawExtension = factory;
}

void SetSurfaceExtension(InterfaceFactory factory) {
  std::lock_guard lock(Lock());
  D().surfaceExtension = factory;
}

HRESULT SurfaceExtension(IUnknown* object, REFIID iid, LPVOID* out) {
  InterfaceFactory factory;
  {
    std::lock_guard lock(Lock());
    // Copied under the lock and called after it is released, so that the factory's code does not
    // run while the display is locked.
    factory = D().surfaceExtension;
  }
  return factory ? factory(object, iid, out) : E_NOINTERFACE;
}

// ---- DirectDraw ------------------------------------------------------------------------------------------------

DirectDraw::DirectDraw(bool emulationOnly) : emulation_(emulationOnly) { D().objects.insert(this); }

// Surfaces may outlive the object that made them, so they are cut loose from it and marked lost,
// not deleted. If this object held exclusive level, the desktop comes back with it. Release calls
// this with the lock held.
DirectDraw::~DirectDraw() {
  D().objects.erase(this);
  for (Surface* surface : D().surfaces)
    if (surface->owner_ == this) {
      surface->Orphan();
      surface->MarkLost();
    }
  if (D().exclusive == this) {
    D().exclusive = nullptr;
    D().exclusiveWindow = nullptr;
    BackToDesktop();
  }
}

HRESULT DirectDraw::QueryInterface(REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IDirectDraw || iid == IID_IDirectDraw2) {
    // Both ids receive the same pointer, with a reference added that the caller must release.
    AddRef();
    *object = static_cast<IDirectDraw2*>(this);
    return S_OK;
  }
  InterfaceFactory factory;
  {
    std::lock_guard lock(Lock());
    factory = D().directDrawExtension;
  }
  return factory ? factory(this, iid, object) : E_NOINTERFACE;
}

ULONG DirectDraw::AddRef() {
  std::lock_guard lock(Lock());
  return ++refs_;
}

ULONG DirectDraw::Release() {
  ULONG left;
  {
    std::lock_guard lock(Lock());
    left = --refs_;
    // Deleted under the lock, since the destructor edits the shared state. From here on only the
    // local count may be used, as the members are gone.
    if (!left) delete this;
  }
  // Signalled after the lock is released, so the host can enter RenderVisible without waiting for
  // this thread.
  if (!left) ShowFrame();
  return left;
}

HRESULT DirectDraw::Compact() { return DD_OK; }

HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* clipper, IUnknown* outer) {
  if (!clipper || outer) return DDERR_INVALIDPARAMS;
  *clipper = new Clipper();
  return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* palette,
                                  IUnknown* outer) {
  if (!palette || outer || !entries) return DDERR_INVALIDPARAMS;
  *palette = nullptr;
  // Exactly one of the two depths must be named.
  if (!(flags & (DDPCAPS_8BIT | DDPCAPS_4BIT)) || ((flags & DDPCAPS_8BIT) && (flags & DDPCAPS_4BIT)))
    return DDERR_INVALIDPARAMS;
  *palette = new Palette(flags, entries);
  return DD_OK;
}

DWORD DirectDraw::SurfaceCapsAllowed() const {
  return emulation_ ? D().config.helSurfaceCaps : (D().config.halSurfaceCaps | D().config.helSurfaceCaps);
}

// Makes the screen's surface, with its back buffers if it flips. Size and format come from the
// current mode, not from the description. Every refusal comes before the first surface is made, so
// a failure leaves nothing to undo. The caller holds the lock.
HRESULT DirectDraw::CreatePrimary(const DDSURFACEDESC& desc, Surface** out) {
  // Other objects may have primaries of their own, which is why RenderVisible has to choose. A
  // lost primary still counts until it is destroyed.
  for (Surface* surface : D().surfaces)
    if (surface->owner_ == this && surface->IsPrimary() && !(surface->Caps() & DDSCAPS_BACKBUFFER))
      return DDERR_INVALIDCAPS;  // one primary per object
  DWORD caps = desc.ddsCaps.dwCaps;
  const bool flipping = (caps & DDSCAPS_FLIP) != 0;
  DWORD backs = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? desc.dwBackBufferCount : 0;
  if (flipping) {
    // A flipping primary must be complex and have one to three back buffers; without the flip flag
    // any count given is ignored.
    if (!(caps & DDSCAPS_COMPLEX) || backs < 1 || backs > 3) return DDERR_INVALIDPARAMS;
    if (D().exclusive != this) return DDERR_NOEXCLUSIVEMODE;
    if (!(SurfaceCapsAllowed() & DDSCAPS_FLIP)) return DDERR_NOFLIPHW;
  } else {
    backs = 0;
  }
  if (emulation_ ? (caps & DDSCAPS_VIDEOMEMORY) != 0 : (caps & DDSCAPS_SYSTEMMEMORY) != 0) return DDERR_INVALIDCAPS;
  const bool video = !emulation_;
  const FakeDisplayMode mode = D().current;
  const Format format = Format::ForDisplayBits(mode.bits);
  const DWORD bytes = mode.width * mode.height * format.BytesPerPixel();
  // The chain is charged in one step, so it cannot be half paid for: 640 by 480 at 16 bits with
  // one back buffer takes 2 * 614400 = 1228800 bytes.
  if (video && !TakeVideoMemory(bytes * (backs + 1))) return DDERR_OUTOFVIDEOMEMORY;
  auto chain = flipping ? std::make_shared<Surface::Chain>() : nullptr;
  const DWORD common = (caps & (DDSCAPS_3DDEVICE | DDSCAPS_COMPLEX | DDSCAPS_FLIP)) |
                       (video ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM : DDSCAPS_SYSTEMMEMORY);
  auto* front = new Surface(this, mode.width, mode.height, format,
                            common | DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | (flipping ? DDSCAPS_FRONTBUFFER : 0),
                            false);
  // The front carries the charge for the whole chain; no share is recorded on the back buffers
  // below.
  front->vramBytes_ = video ? bytes * (backs + 1) : 0;
  front->displayBits_ = mode.bits;
  if (chain) {
    // The front has to go in first: elsewhere the first member is taken to be the one on the
    // screen.
    chain->members.push_back(front);
    front->chain = chain;
    for (DWORD i = 0; i < backs; ++i) {
      // Only the buffer directly behind the front is marked DDSCAPS_BACKBUFFER; further ones carry
      // neither that flag nor the front's.
      auto* back = new Surface(this, mode.width, mode.height, format,
                               common | DDSCAPS_PRIMARYSURFACE | (i == 0 ? DDSCAPS_BACKBUFFER : 0), false);
      back->displayBits_ = mode.bits;
      back->chain = chain;
      chain->members.push_back(back);
    }
  }
  *out = front;
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface, IUnknown* outer) {
  if (!surface || outer || !desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDPARAMS;
  uint32_t injected = 0;
  // Lets a test make the call fail with a result of its choosing, before any state is touched.
  if (testing::ShouldFail("CreateSurface", &injected)) return static_cast<HRESULT>(injected);
  std::lock_guard lock(Lock());
  const DWORD caps = desc->ddsCaps.dwCaps;
  if ((caps & DDSCAPS_VIDEOMEMORY) && (caps & DDSCAPS_SYSTEMMEMORY)) return DDERR_INVALIDCAPS;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    Surface* primary = nullptr;
    HRESULT result = CreatePrimary(*desc, &primary);
    if (result == DD_OK) *surface = primary;
    return result;
  }
  if ((caps & DDSCAPS_OVERLAY) && (emulation_ || !(D().config.halCaps & DDCAPS_OVERLAY))) return DDERR_NOOVERLAYHW;
  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  const DWORD width = desc->dwWidth;
  const DWORD height = desc->dwHeight;
  if (!width || !height || width > 16384 || height > 16384) return DDERR_INVALIDPARAMS;
  Format format = Format::ForDisplayBits(D().current.bits);
  // If both the depth field and a depth pixel format are given, the pixel format wins. A missing
  // depth stays 0 and is refused.
  if (caps & DDSCAPS_ZBUFFER) {
    DWORD depth = 0;
    if (desc->dwFlags & DDSD_ZBUFFERBITDEPTH) depth = desc->dwZBufferBitDepth;
    if ((desc->dwFlags & DDSD_PIXELFORMAT) && (desc->ddpfPixelFormat.dwFlags & DDPF_ZBUFFER))
      depth = desc->ddpfPixelFormat.dwZBufferBitDepth;
    if (depth != 16 && depth != 24 && depth != 32) return DDERR_INVALIDPIXELFORMAT;
    format = Format{};
    format.flags = DDPF_ZBUFFER;
    format.bits = depth;
  } else if (desc->dwFlags & DDSD_PIXELFORMAT) {
    format = Format::FromPixelFormat(desc->ddpfPixelFormat);
    const bool rgb = (format.flags & DDPF_RGB) && (format.bits == 16 || format.bits == 24 || format.bits == 32);
    const bool indexed = (format.flags & DDPF_PALETTEINDEXED8) ? format.bits == 8
                         : (format.flags & DDPF_PALETTEINDEXED4) ? format.bits == 4
                                                                 : false;
    const bool yuy2 = (format.flags & DDPF_FOURCC) && format.fourcc == MAKEFOURCC('Y', 'U', 'Y', '2');
    // YUY2 takes two bytes a pixel, so the depth is fixed here for the size calculation, whatever
    // bit count the caller gave.
    if (yuy2) format.bits = 16;
    if (!rgb && !indexed && !yuy2) return DDERR_INVALIDPIXELFORMAT;
  }
  bool video;
  if (caps & DDSCAPS_SYSTEMMEMORY)
    video = false;
  else if (caps & DDSCAPS_VIDEOMEMORY) {
    if (emulation_) return DDERR_NODIRECTDRAWHW;
    video = true;
  } else {
    // With no memory kind asked for, video memory is tried first and system memory serves when it
    // is full. A caller that named video memory gets the error instead.
    video = !emulation_;
  }
  // Rounds a row up to whole bytes and then to a multiple of 4: 101 pixels at 16 bits are 202
  // bytes, stored as 204; 5 pixels at 4 bits are 3 bytes, stored as 4.
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * std::max<DWORD>(format.bits, 4) + 7) / 8 + 3) & ~uint64_t{3};
  const uint64_t bytes = rowBytes * height;
  // Up to and including 256 MB is allowed, which also makes the narrowing to 32 bits below
  // lossless.
  if (bytes > (256u << 20)) return DDERR_OUTOFMEMORY;
  if (video && !TakeVideoMemory(static_cast<DWORD>(bytes))) {
    if (caps & DDSCAPS_VIDEOMEMORY) return DDERR_OUTOFVIDEOMEMORY;
    video = false;
  }
  // The caller's memory flags are replaced by where the surface really went, which may be system
  // memory after the fallback above.
  DWORD kept = caps & ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM);
  kept |= video ? (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM) : DDSCAPS_SYSTEMMEMORY;
  auto* made = new Surface(this, width, height, format, kept, video);
  made->vramBytes_ = video ? static_cast<DWORD>(bytes) : 0;
  if (desc->dwFlags & DDSD_CKSRCBLT) {
    made->hasSourceKey = true;
    made->sourceKey = desc->ddckCKSrcBlt;
  }
  if (desc->dwFlags & DDSD_CKDESTBLT) {
    made->hasDestKey = true;
    made->destKey = desc->ddckCKDestBlt;
  }
  *surface = made;
  return DD_OK;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  std::vector<FakeDisplayMode> modes;
  {
    std::lock_guard lock(Lock());
    // A copy of the list, so the callback runs without the lock and may itself set a mode without
    // disturbing the loop.
    modes = ShowableModes();
  }
  for (const FakeDisplayMode& mode : modes) {
    // Filled afresh for each mode, so whatever the callback writes into it does not reach the next
    // call.
    DDSURFACEDESC desc;
    FillModeDesc(mode, &desc, (flags & DDEDM_REFRESHRATES) != 0);
    if (filter) {
      if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != desc.dwWidth) continue;
      if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != desc.dwHeight) continue;
      if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
          filter->ddpfPixelFormat.dwRGBBitCount != desc.ddpfPixelFormat.dwRGBBitCount)
        continue;
    }
    if (callback(&desc, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

HRESULT DirectDraw::GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) {
  if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  const FakeDisplay& c = D().config;
  const DWORD vram = emulation_ ? 0 : c.videoMemory;
  // The memory in use can exceed the total if a test has since configured a smaller display; the
  // free amount is then 0, not a wrapped number.
  const DWORD vramFree = emulation_ ? 0 : static_cast<DWORD>(c.videoMemory - std::min<uint64_t>(D().vramUsed, c.videoMemory));
  if (driverCaps) {
    if (emulation_)
      FillCaps(driverCaps, DDCAPS_NOHARDWARE, 0, 0, 0, 0, 0, 0);
    else
      FillCaps(driverCaps, c.halCaps, c.halColorKeyCaps, c.halFxCaps, c.halPaletteCaps, c.halSurfaceCaps, vram, vramFree);
  }
  if (emulationCaps)
    FillCaps(emulationCaps, c.helCaps, c.helColorKeyCaps, c.helFxCaps, c.helPaletteCaps, c.helSurfaceCaps, 0, 0);
  return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC desc) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  FillModeDesc(D().current, desc, true);
  return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(LPDWORD frequency) {
  if (!frequency) return DDERR_INVALIDPARAMS;
  *frequency = RefreshRate();
  return DD_OK;
}

DWORD RefreshRate() {
  std::lock_guard lock(Lock());
  return D().current.refresh ? D().current.refresh : 60;
}

HRESULT DirectDraw::RestoreDisplayMode() {
  {
    std::lock_guard lock(Lock());
    // With no exclusive holder any object may restore the desktop; otherwise only the holder may.
    if (D().exclusive && D().exclusive != this) return DDERR_NOEXCLUSIVEMODE;
    if (D().modeSet) BackToDesktop();
  }
  ShowFrame();
  return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  uint32_t injected = 0;
  if (testing::ShouldFail("SetCooperativeLevel", &injected)) return static_cast<HRESULT>(injected);
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exclusive and full-screen must be given together or not at all, and without them DDSCL_NORMAL
  // is required.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
  if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
  if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
  if (exclusive && !window) return DDERR_NOHWND;
  {
    std::lock_guard lock(Lock());
    // Refuses only another object: the holder may call again, for instance to change its window.
    if (exclusive && D().exclusive && D().exclusive != this) return DDERR_EXCLUSIVEMODEALREADYSET;
    if (exclusive) {
      D().exclusive = this;
      D().exclusiveWindow = window;
    } else if (D().exclusive == this) {
      // Dropping to normal level gives up the screen, so a mode this object set ends here as well.
      D().exclusive = nullptr;
      D().exclusiveWindow = nullptr;
      BackToDesktop();
    }
    level_ = flags;
    window_ = window;
  }
  // A normal level without a window is allowed and leaves the host's earlier binding as it was.
  if (window) host::Bind(window);
  return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits) {
  return SetDisplayMode(width, height, bits, 0, 0);
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refreshRate, DWORD) {
  uint32_t injected = 0;
  if (testing::ShouldFail("SetDisplayMode", &injected)) return static_cast<HRESULT>(injected);
  {
    std::lock_guard lock(Lock());
    // The object must hold exclusive level and the application must be active; noExclusive makes
    // even a proper holder fail, for tests.
    if (D().exclusive != this || D().noExclusive || !user::ApplicationActive()) return DDERR_NOEXCLUSIVEMODE;
    const std::vector<FakeDisplayMode> modes = ShowableModes();
    // A 16-bit request takes the listed 16-bit mode, whichever of 5-6-5 and 5-5-5 it is; an exact depth first.
    auto find = [&](bool exact) {
      return std::find_if(modes.begin(), modes.end(), [&](const FakeDisplayMode& m) {
        const DWORD listed = m.bits == 15 ? 16 : m.bits;
        return m.width == width && m.height == height && (exact ? m.bits == bits : listed == bits) &&
               (refreshRate == 0 || m.refresh == 0 || m.refresh == refreshRate);
      });
    };
    auto it = find(true);
    if (it == modes.end()) it = find(false);
    if (it == modes.end()) return DDERR_INVALIDMODE;
    // Checked after the list, so an unlisted mode reports DDERR_INVALIDMODE even if it was also
    // refused. The comparison uses the requested depth, not the one found.
    for (const auto& [w, h, b] : D().refused)
      if (w == width && h == height && b == bits) return DDERR_UNSUPPORTEDMODE;
    FakeDisplayMode mode = *it;
    // Only the size is replaced, while depth and rate stay those of the listed mode. With several
    // entries for one request the last one counts.
    for (const auto& [w, h, b, aw, ah] : D().substitutes)
      if (w == width && h == height && b == bits) {
        mode.width = aw;
        mode.height = ah;
      }
    if (!mode.refresh) mode.refresh = 60;
    // The mode has to be in place before PublishScreen, which reads it. Surfaces are lost even if
    // the same mode is set again.
    D().current = mode;
    D().modeSet = true;
    LoseVideoSurfaces();
    PublishScreen();
  }
  ShowFrame();
  return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD, HANDLE) { return DD_OK; }

HRESULT DirectDraw::GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) {
  if (!caps) return DDERR_INVALIDPARAMS;
  if (emulation_) return DDERR_NODIRECTDRAWHW;
  std::lock_guard lock(Lock());
  const DWORD all = D().config.videoMemory;
  if (total) *total = all;
  // Clamped as in GetCaps, for a display made smaller than what is in use.
  if (free) *free = static_cast<DWORD>(all - std::min<uint64_t>(D().vramUsed, all));
  return DD_OK;
}

}  // namespace winapi::ddraw

namespace winapi::testing {

FakeDisplay DefaultFakeDisplay() {
  FakeDisplay d;
  // A rate of 0 means unspecified; SetDisplayMode turns it into 60 when it sets the mode.
  d.modes = {{640, 480, 8, 0},   {640, 480, 16, 0},  {640, 480, 32, 0},  {800, 600, 8, 0},
             {800, 600, 16, 0},  {800, 600, 32, 0},  {1024, 768, 8, 0},  {1024, 768, 16, 0},
             {1024, 768, 32, 0}, {1280, 1024, 16, 0}, {1600, 1200, 16, 0}};
  // DDCAPS_OVERLAY is absent, so creating an overlay surface fails with DDERR_NOOVERLAYHW until a
  // test configures a display that has it.
  d.halCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY |
              DDCAPS_COLORKEYHWASSIST | DDCAPS_CANBLTSYSMEM | DDCAPS_PALETTE | DDCAPS_GDI;
  d.halColorKeyCaps = DDCKEYCAPS_SRCBLT | DDCKEYCAPS_DESTBLT;
  d.halFxCaps = DDFXCAPS_BLTMIRRORLEFTRIGHT | DDFXCAPS_BLTMIRRORUPDOWN | DDFXCAPS_BLTROTATION90 |
                DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
  d.halPaletteCaps = DDPCAPS_8BIT | DDPCAPS_PRIMARYSURFACE;
  d.halSurfaceCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                     DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY |
                     DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER;
  d.helCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_CANBLTSYSMEM |
              DDCAPS_PALETTE;
  d.helColorKeyCaps = DDCKEYCAPS_SRCBLT | DDCKEYCAPS_DESTBLT;
  d.helFxCaps = d.halFxCaps;
  d.helPaletteCaps = DDPCAPS_8BIT | DDPCAPS_4BIT | DDPCAPS_PRIMARYSURFACE;
  // Emulation offers the same kinds of surface, but none in video memory.
  d.helSurfaceCaps = d.halSurfaceCaps & ~DDSCAPS_VIDEOMEMORY;
  return d;
}

void SetFakeDisplay(const FakeDisplay& display) {
  using namespace winapi::ddraw;
  RegisterReset();
  std::lock_guard lock(Lock());
  D().config = display;
  // While a mode is set it stays in force, and the new desktop applies once that mode is left.
  // Otherwise the desktop changes at once, without losing surfaces.
  if (!D().modeSet) BackToDesktop();
}

// Simulates the display being taken away: surfaces are marked lost while the mode and the
// exclusive holder stay the same.
void LoseDisplaySurfaces() {
  using namespace winapi::ddraw;
  std::lock_guard lock(Lock());
  LoseVideoSurfaces();
}

void SubstituteDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t actualWidth,
                           uint32_t actualHeight) {
  using namespace winapi::ddraw;
  RegisterReset();
  std::lock_guard lock(Lock());
  // Entries pile up until a reset clears them, and match on the depth as requested, so 16 must be
  // given for a 16-bit request that ends in a 15-bit mode.
  D().substitutes.emplace_back(width, height, bits, actualWidth, actualHeight);
}

void RefuseDisplayMode(uint32_t width, uint32_t height, uint32_t bits) {
  using namespace winapi::ddraw;
  RegisterReset();
  std::lock_guard lock(Lock());
  D().refused.emplace_back(width, height, bits);
}

void SetNoExclusiveMode(bool on) {
  using namespace winapi::ddraw;
  RegisterReset();
  std::lock_guard lock(Lock());
  D().noExclusive = on;
}

FakeDisplayMode CurrentDisplayMode() {
  using namespace winapi::ddraw;
  std::lock_guard lock(Lock());
  return D().current;
}

}  // namespace winapi::testing

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
  using namespace winapi::ddraw;
  RegisterReset();
  if (!directDraw || outer) return DDERR_INVALIDPARAMS;
  *directDraw = nullptr;
  uint32_t injected = 0;
  if (winapi::testing::ShouldFail("DirectDrawCreate", &injected)) return static_cast<HRESULT>(injected);
  // The two DDCREATE values are marker pointers, compared by address and not dereferenced. Null
  // means the default display, and a pointer to a real GUID is refused.
  const bool emulation = driver == DDCREATE_EMULATIONONLY;
  if (driver && driver != DDCREATE_EMULATIONONLY && driver != DDCREATE_HARDWAREONLY) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  if (!emulation && !D().config.hardware) return DDERR_NODIRECTDRAWHW;
  // The first successful creation connects the renderer to the host and publishes the screen size.
  // A reset does not clear the flag, so this happens once per process.
  if (!D().sourceSet) {
    winapi::host::SetFrameSource(RenderVisible);
    D().sourceSet = true;
    PublishScreen();
  }
  *directDraw = new DirectDraw(emulation);
  return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  // Writable arrays, because the callback takes non-const strings. They live only until this
  // function returns, so the callback has to copy what it wants to keep.
  char description[] = "Primary Display Driver";
  char name[] = "display";
  // The null GUID stands for the default display, which DirectDrawCreate accepts as it is. With
  // one device to report, the callback's wish to stop or go on makes no difference.
  callback(nullptr, description, name, context);
  return DD_OK;
}
