// Surfaces in memory (lock, blit, flip, lost and restored), palettes and clippers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "winapi/ddraw/ddraw_internal.h"
#include "winapi/kernel/clock.h"
#include "winapi/testing.h"
#include "winapi/user/user_internal.h"

namespace winapi::ddraw {

bool PaletteShown(const Palette* palette);
HRESULT SurfaceExtension(IUnknown* object, REFIID iid, LPVOID* out);

namespace {

// Assembles a pixel byte by byte, lowest byte first, so the address need not be aligned. Any size
// other than 1, 2 or 3 reads four bytes, so the caller must have that many behind p.
uint32_t Read(const uint8_t* p, DWORD bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default: return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

// The mirror of Read: stores the low bytes of the value, lowest first, and drops the rest. With
// bytes = 2, the value 0x12345678 leaves 78 56 in memory.
void Write(uint8_t* p, DWORD bytes, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  if (bytes > 1) p[1] = static_cast<uint8_t>(value >> 8);
  if (bytes > 2) p[2] = static_cast<uint8_t>(value >> 16);
  if (bytes > 3) p[3] = static_cast<uint8_t>(value >> 24);
}

// Both ends of the range belong to the key. A high value below the low one is raised to it, so low
// 5 with high 0 matches just the value 5 instead of nothing. KeyedRow applies the same rule.
bool InKey(uint32_t value, const DDCOLORKEY& key) {
  return value >= key.dwColorSpaceLowValue && value <= std::max(key.dwColorSpaceLowValue, key.dwColorSpaceHighValue);
}

// One row of a same-size keyed copy, pixels of type Pixel (rows need not be aligned).
template <typename Pixel>
void KeyedRow(const uint8_t* from, uint8_t* to, LONG count, const DDCOLORKEY* sourceKey, const DDCOLORKEY* destKey) {
  // Without a source key the range runs from 1 to 0, which no value can satisfy, so the test in
  // the loop skips nothing and needs no separate branch.
  const uint32_t sLow = sourceKey ? sourceKey->dwColorSpaceLowValue : 1;
  const uint32_t sHigh = sourceKey ? std::max(sLow, sourceKey->dwColorSpaceHighValue) : 0;
  const uint32_t dLow = destKey ? destKey->dwColorSpaceLowValue : 0;
  const uint32_t dHigh = destKey ? std::max(dLow, destKey->dwColorSpaceHighValue) : ~0u;
  for (LONG i = 0; i < count; ++i, from += sizeof(Pixel), to += sizeof(Pixel)) {
    Pixel value;
    // Copied through memcpy because a row of 16-bit or 32-bit pixels may start at an address that
    // is not aligned for Pixel.
    std::memcpy(&value, from, sizeof value);
    // The two keys work in opposite senses: a source pixel inside its key is left out, while a
    // destination pixel must lie inside its key to be overwritten.
    if (value >= sLow && value <= sHigh) continue;
    if (destKey) {
      Pixel under;
      std::memcpy(&under, to, sizeof under);
      if (under < dLow || under > dHigh) continue;
    }
    std::memcpy(to, &value, sizeof value);
  }
}

// Rectangles that do not meet give an empty result, not a negative one: 0..10 with 20..30 yields
// left 20 and right 10, and right is then raised to 20. The loops and row lengths in BltCommon
// rely on right >= left and bottom >= top.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Right and bottom are exclusive, so a rectangle ending exactly at width or height fits. Empty
// rectangles pass, inverted ones do not.
bool Inside(const RECT& r, DWORD width, DWORD height) {
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
         r.right <= static_cast<LONG>(width) && r.bottom <= static_cast<LONG>(height);
}

// Places an 8-bit channel into a colour mask.
uint32_t Pack(uint32_t channel, uint32_t mask) {
  // A zero mask has no lowest set bit, so the search below would never find its end.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int width = 0;
  while (shift + width < 32 && ((mask >> (shift + width)) & 1)) ++width;
  // Channels narrower than eight bits keep their top bits, wider ones are shifted up. For channel
  // 255 and mask 0xF800, shift is 11 and width 5: 255 >> 3 is 31, and 31 << 11 gives 0xF800.
  return ((width >= 8 ? channel << (width - 8) : channel >> (8 - width)) << shift) & mask;
}

// Pixel x of a YUY2 row (Y0 U Y1 V for each pair) in an RGB format, with the video range of BT.601.
uint32_t FromYuy2(const uint8_t* row, LONG x, const Format& format) {
  // Two pixels share four bytes, so x is rounded down to its even neighbour and doubled. For x = 5
  // the group starts at byte 4 * 2 = 8, and the odd x picks the second brightness, pair[2].
  const uint8_t* pair = row + static_cast<size_t>(x & ~1L) * 2;
  const int y = (x & 1) ? pair[2] : pair[0];
  const int c = y - 16;
  const int d = pair[1] - 128;
  const int e = pair[3] - 128;
  // The factors are scaled by 256; adding 128 before the shift rounds to nearest. With neutral
  // colour (d and e zero), y = 16 gives 0, and y = 235 gives (298 * 219 + 128) >> 8 = 255. The
  // clamp catches combinations that fall outside 0..255.
  auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp((v + 128) >> 8, 0, 255)); };
  const uint32_t r = clamp(298 * c + 409 * e);
  const uint32_t g = clamp(298 * c - 100 * d - 208 * e);
  const uint32_t b = clamp(298 * c + 516 * d);
  return Pack(r, format.red) | Pack(g, format.green) | Pack(b, format.blue);
}

// Gives the caller a reference to an object the surface holds.
template <typename Object, typename Interface>
HRESULT Handed(Object* held, Interface** out, HRESULT none) {
  if (!out) return DDERR_INVALIDPARAMS;
  // The lock covers both reading the pointer and adding the reference, so another thread cannot
  // replace and free the object between the two. With nothing held, the caller gets null and the
  // code passed in as `none`.
  std::lock_guard lock(Lock());
  *out = held;
  if (!held) return none;
  held->AddRef();
  return DD_OK;
}

// Replaces an object the surface holds, keeping the references right.
template <typename Object>
void Hold(Object*& held, Object* given) {
  // The new reference is taken before the old one is dropped. If both are the same object and the
  // surface has its last reference, the other order would destroy it just before storing it again.
  if (given) given->AddRef();
  if (held) held->Release();
  held = given;
}

// Lets a test make a named call fail. A zero error from the test becomes DDERR_GENERIC, because
// callers take any non-zero result as the failure to return and would otherwise carry on.
HRESULT Injected(const char* call) {
  uint32_t error = 0;
  if (testing::ShouldFail(call, &error)) return static_cast<HRESULT>(error ? error : static_cast<uint32_t>(DDERR_GENERIC));
  return DD_OK;
}

}  // namespace

// ---- pixel formats --------------------------------------------------------------------------------------------

Format Format::FromPixelFormat(const DDPIXELFORMAT& pf) {
  // Colour masks are taken over just when the description says RGB, and the alpha mask just when
  // it claims alpha pixels. Otherwise they keep the defaults of Format, whatever the caller left
  // in those fields.
  Format f;
  f.flags = pf.dwFlags;
  f.bits = pf.dwRGBBitCount;
  f.fourcc = pf.dwFourCC;
  if (pf.dwFlags & DDPF_RGB) {
    f.red = pf.dwRBitMask;
    f.green = pf.dwGBitMask;
    f.blue = pf.dwBBitMask;
  }
  if (pf.dwFlags & DDPF_ALPHAPIXELS) f.alpha = pf.dwRGBAlphaBitMask;
  return f;
}

// Overwrites the whole structure, including dwSize, so the caller's earlier contents do not
// matter.
void Format::ToPixelFormat(DDPIXELFORMAT* pf) const {
  std::memset(pf, 0, sizeof(*pf));
  pf->dwSize = sizeof(DDPIXELFORMAT);
  pf->dwFlags = flags;
  pf->dwFourCC = fourcc;
  pf->dwRGBBitCount = bits;
  pf->dwRBitMask = red;
  pf->dwGBitMask = green;
  pf->dwBBitMask = blue;
  pf->dwRGBAlphaBitMask = alpha;
}

// Depth 15 is stored as 16 bits per pixel with 5-5-5 masks, since its pixels still take two bytes.
// A depth not listed here falls back to 16 bits with 5-6-5 masks.
Format Format::ForDisplayBits(DWORD displayBits) {
  Format f;
  f.flags = DDPF_RGB;
  switch (displayBits) {
    case 8:
      f.flags |= DDPF_PALETTEINDEXED8;
      f.bits = 8;
      break;
    case 15:
      f.bits = 16;
      f.red = 0x7C00;
      f.green = 0x03E0;
      f.blue = 0x001F;
      break;
    case 24:
    case 32:
      f.bits = displayBits;
      f.red = 0xFF0000;
      f.green = 0x00FF00;
      f.blue = 0x0000FF;
      break;
    default:
      f.bits = 16;
      f.red = 0xF800;
      f.green = 0x07E0;
      f.blue = 0x001F;
      break;
  }
  return f;
}

// Undoes the 15-bit case of ForDisplayBits: both layouts have bits == 16, and the five-bit green
// mask 0x03E0 tells them apart from 5-6-5 with its 0x07E0.
DWORD Format::DisplayBits() const { return (bits == 16 && green == 0x03E0) ? 15 : bits; }

// ---- surfaces --------------------------------------------------------------------------------------------------

Surface::Surface(DirectDraw* owner, DWORD width, DWORD height, const Format& format, DWORD caps, bool videoMemory)
    : owner_(owner), width_(width), height_(height), format_(format), caps_(caps), video_(videoMemory) {
  // Four-bit pixels are packed two to a byte, with an odd last pixel taking a byte of its own. The
  // row is then rounded up to a multiple of four: 5 pixels of 3 bytes are 15 bytes and get a pitch
  // of 16.
  const DWORD rowBytes = format.bits == 4 ? (width + 1) / 2 : width * format.BytesPerPixel();
  pitch_ = static_cast<LONG>((rowBytes + 3) & ~3u);
  // Zeroed by calloc: a large surface comes as fresh pages, not cleared again byte by byte.
  void* pixels = std::calloc(std::max<size_t>(static_cast<size_t>(pitch_) * height, 1), 1);
  if (!pixels) throw std::bad_alloc();
  // The shared pointer frees with std::free to match calloc. Flip moves these pointers between the
  // surfaces of a chain, so a surface does not necessarily keep the block it was created with.
  memory_ = std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(pixels), std::free);
  displayBits_ = ddraw::DisplayBits();
  // Announced last: if the allocation throws, the destructor does not run, and so no
  // SurfaceDestroyed would follow to undo this call.
  SurfaceCreated(this);
}

// Gives back what the surface holds. The front surface of a chain owns a reference to each of the
// others and releases them; another member just takes itself off the shared list.
Surface::~Surface() {
  for (Surface* surface : attached_) surface->Release();
  if (palette_) palette_->Release();
  if (clipper_) clipper_->Release();
  if (chain && chain->members.front() == this) {
    auto members = chain->members;
    for (size_t i = 1; i < members.size(); ++i) {
      // The member loses its link to the chain before its reference is dropped. If that was the
      // last one, its destructor finds no chain and leaves the list alone.
      members[i]->chain.reset();
      members[i]->Release();
    }
    chain->members.clear();
  } else if (chain) {
    auto& members = chain->members;
    members.erase(std::remove(members.begin(), members.end(), this), members.end());
  }
  GiveVideoMemory(vramBytes_);
  SurfaceDestroyed(this);
}

// The three surface interfaces share one pointer, since each newer interface begins with the
// methods of the older one. Other identifiers go to SurfaceExtension, with the result already set
// to null.
HRESULT Surface::QueryInterface(REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IDirectDrawSurface || iid == IID_IDirectDrawSurface2 || iid == IID_IDirectDrawSurface3) {
    AddRef();
    *object = static_cast<IDirectDrawSurface3*>(this);
    return S_OK;
  }
  return SurfaceExtension(this, iid, object);
}

ULONG Surface::AddRef() {
  std::lock_guard lock(ddraw::Lock());
  return ++refs_;
}

ULONG Surface::Release() {
  // Deletion happens under the lock, and the destructor releases other surfaces that take it again
  // on the same thread. The lock must therefore allow re-entry; Lock calling GetSurfaceDesc
  // depends on that too.
  std::lock_guard lock(ddraw::Lock());
  const ULONG left = --refs_;
  if (!left) delete this;
  return left;
}

// The gate for blits, flips and locks, called with the lock held. Losing is noticed here or in
// IsLost and then sticks until Restore, even if exclusive mode comes back meanwhile. A lost
// surface reports that before a locked one reports busy.
HRESULT Surface::CheckUsable(bool) {
  if (ExclusiveInactive() && (video_ || IsPrimary())) lost_ = true;
  if (lost_) return DDERR_SURFACELOST;
  if (locked_) return DDERR_SURFACEBUSY;
  return DD_OK;
}

// Called after pixels, palette or flip order have changed. Work on an off-screen surface ends
// here; just the visible primary leads to a new frame. Callers in this class first leave their own
// locked block.
void Surface::Changed() {
  if (!IsPrimary() || !(caps_ & DDSCAPS_VISIBLE)) return;
  PrimaryDrawn(this);
  ShowFrame();
}

HRESULT Surface::AddAttachedSurface(LPDIRECTDRAWSURFACE surface) {
  std::lock_guard lock(ddraw::Lock());
  Surface* other = AsSurface(surface);
  if (!other) return DDERR_INVALIDPARAMS;
  // Only depth buffers can be attached by hand; back buffers are linked through the chain instead.
  // The size must match as well, and the list keeps one reference for each entry.
  if (other == this || !(other->caps_ & DDSCAPS_ZBUFFER)) return DDERR_CANNOTATTACHSURFACE;
  if (std::find(attached_.begin(), attached_.end(), other) != attached_.end()) return DDERR_SURFACEALREADYATTACHED;
  if (other->width_ != width_ || other->height_ != height_) return DDERR_CANNOTATTACHSURFACE;
  other->AddRef();
  attached_.push_back(other);
  return DD_OK;
}

HRESULT Surface::DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE surface) {
  std::lock_guard lock(ddraw::Lock());
  if (!surface) {
    // The list is emptied before the references are dropped, so a surface destroyed by its Release
    // is no longer listed here.
    auto all = std::move(attached_);
    attached_.clear();
    for (Surface* s : all) s->Release();
    return DD_OK;
  }
  Surface* other = AsSurface(surface);
  auto it = std::find(attached_.begin(), attached_.end(), other);
  if (it == attached_.end()) return DDERR_SURFACENOTATTACHED;
  attached_.erase(it);
  other->Release();
  return DD_OK;
}

// Collects the surfaces under the lock, then calls back without this method holding it, so the
// callback may use or detach surfaces. The reference taken for each surface keeps it alive until
// its turn.
HRESULT Surface::EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK callback) {
  if (!callback) return DDERR_INVALIDPARAMS;
  std::vector<Surface*> list;
  {
    std::lock_guard lock(ddraw::Lock());
    if (chain) {
      auto& members = chain->members;
      auto it = std::find(members.begin(), members.end(), this);
      if (it != members.end() && members.size() > 1) {
        // The next member counts round the chain: with three members the front yields the second,
        // and the last yields the front again.
        Surface* next = members[static_cast<size_t>((it - members.begin()) + 1) % members.size()];
        if (next != this) list.push_back(next);
      }
    }
    list.insert(list.end(), attached_.begin(), attached_.end());
    for (Surface* s : list) s->AddRef();
  }
  for (size_t i = 0; i < list.size(); ++i) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof(desc);
    list[i]->GetSurfaceDesc(&desc);
    // The reference passes to the callback, which has to release the surface it receives. On
    // cancel, the surfaces it has not yet seen are released here.
    if (callback(list[i], &desc, context) == DDENUMRET_CANCEL) {
      for (size_t j = i + 1; j < list.size(); ++j) list[j]->Release();
      break;
    }
  }
  return DD_OK;
}

// Looks first at the next member of the flip chain, then at the attached surfaces, and returns the
// first that has all the wanted capabilities. Wanting none therefore matches the first candidate.
// The caller owns the added reference.
HRESULT Surface::GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* surface) {
  if (!caps || !surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  std::lock_guard lock(ddraw::Lock());
  const DWORD want = caps->dwCaps;
  if (chain) {
    auto& members = chain->members;
    auto it = std::find(members.begin(), members.end(), this);
    if (it != members.end() && members.size() > 1) {
      Surface* next = members[static_cast<size_t>((it - members.begin()) + 1) % members.size()];
      if (next != this && (next->caps_ & want) == want) {
        next->AddRef();
        *surface = next;
        return DD_OK;
      }
    }
  }
  for (Surface* s : attached_) {
    if ((s->caps_ & want) == want) {
      s->AddRef();
      *surface = s;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

// Fills in missing rectangles with the full surfaces and leaves the work to BltCommon under the
// lock. Clipping is on whenever a clipper is set. The picture is shown only after success and
// outside the locked block.
HRESULT Surface::Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) {
  if (HRESULT injected = Injected("Blt")) return injected;
  HRESULT result;
  {
    std::lock_guard lock(ddraw::Lock());
    Surface* src = source ? AsSurface(source) : nullptr;
    if (source && !src) return DDERR_INVALIDOBJECT;
    RECT dest = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    RECT srect{};
    if (src) srect = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(src->width_), static_cast<LONG>(src->height_)};
    result = BltCommon(dest, src, srect, src != nullptr, flags, fx, clipper_ != nullptr);
  }
  if (result == DD_OK) Changed();
  return result;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD trans) {
  if (HRESULT injected = Injected("Blt")) return injected;
  HRESULT result;
  {
    std::lock_guard lock(ddraw::Lock());
    if (clipper_) return DDERR_BLTFASTCANTCLIP;
    Surface* src = AsSurface(source);
    if (!src) return DDERR_INVALIDPARAMS;
    RECT srect = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(src->width_), static_cast<LONG>(src->height_)};
    // The limit on x and y also keeps them positive when they are cast to LONG below.
    if (srect.right < srect.left || srect.bottom < srect.top || x > 16384 || y > 16384) return DDERR_INVALIDRECT;
    // The destination takes its size from the source rectangle, so this call does not stretch. It
    // must fit on the surface entirely, because clipping is off.
    RECT dest{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (srect.right - srect.left),
              static_cast<LONG>(y) + (srect.bottom - srect.top)};
    DWORD flags = 0;
    if (trans & DDBLTFAST_SRCCOLORKEY) flags |= DDBLT_KEYSRC;
    if (trans & DDBLTFAST_DESTCOLORKEY) flags |= DDBLT_KEYDEST;
    result = BltCommon(dest, src, srect, true, flags, nullptr, false);
  }
  if (result == DD_OK) Changed();
  return result;
}

// One blit or fill. The destination rectangle is clipped to the clipper's window when `clip`, else it must
// lie on the surface. Effects: the source is mirrored first, then turned (quarter turns counter-clockwise);
// the result is stretched to the destination by nearest pixels.
HRESULT Surface::BltCommon(RECT dest, Surface* source, RECT srect, bool hasSource, DWORD flags, const DDBLTFX* fx,
                           bool clip) {
  if (HRESULT r = CheckUsable(true)) return r;
  if (hasSource && source != this)
    if (HRESULT r = source->CheckUsable(false)) return r;
  if (dest.left > dest.right || dest.top > dest.bottom) return DDERR_INVALIDRECT;
  TakeUpScreen(this);
  if (hasSource) TakeUpScreen(source);
  const RECT bounds{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  RECT area = bounds;
  if (clip) {
    HWND window = clipper_ ? clipper_->Window() : nullptr;
    if (!window) return DDERR_NOCLIPLIST;
    int cw = 0;
    int ch = 0;
    POINT origin{};
    if (!user::ClientGeometry(window, &cw, &ch, &origin)) return DDERR_NOCLIPLIST;
    // The window's client area, placed at its origin, is cut to the surface. A window partly
    // outside therefore cannot lead to writes beyond the pixel memory.
    area = Intersect(area, RECT{origin.x, origin.y, origin.x + cw, origin.y + ch});
  } else if (!Inside(dest, width_, height_)) {
    return DDERR_INVALIDRECT;
  }
  // Only `visible` is walked, while `dest` keeps its full size for the mapping. A picture
  // stretched over 0..200 and visible at 50..100 thus shows the same part there as it would
  // unclipped.
  const RECT visible = Intersect(dest, area);
  const DWORD bytes = format_.BytesPerPixel();
  if (format_.bits == 4) return DDERR_UNSUPPORTED;

  if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
    if (!fx) return DDERR_INVALIDPARAMS;
    // The fill value is a raw pixel in the surface's own format, cut to the pixel size by Write.
    // Depth fill wins if both flags are set, and colour keys play no part in fills.
    const uint32_t value = (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor;
    for (LONG y = visible.top; y < visible.bottom; ++y) {
      uint8_t* row = Pixels() + static_cast<ptrdiff_t>(y) * pitch_;
      for (LONG x = visible.left; x < visible.right; ++x) Write(row + static_cast<size_t>(x) * bytes, bytes, value);
    }
    return DD_OK;
  }
  if (!hasSource || !source) return DDERR_INVALIDPARAMS;
  // YUY2 pictures are turned into the destination's colours (the movie output's blit); otherwise depths match.
  const bool yuy2 = (source->format_.flags & DDPF_FOURCC) != 0;
  if (format_.flags & DDPF_FOURCC) return DDERR_INVALIDPIXELFORMAT;
  // YUY2 pixels are converted through colour masks, so the destination needs real masks and cannot
  // hold palette indices.
  if (yuy2 && (format_.Palettized() || !format_.red)) return DDERR_INVALIDPIXELFORMAT;
  if (!yuy2 && (source->format_.bits != format_.bits || source->format_.bits == 4)) return DDERR_INVALIDPIXELFORMAT;
  // The source rectangle is not clipped, even with a clipper set; it must lie wholly on the
  // source.
  if (!Inside(srect, source->width_, source->height_)) return DDERR_INVALIDRECT;

  DWORD effects = (flags & DDBLT_DDFX) && fx ? fx->dwDDFX : 0;
  // Quarter turns from 0 to 3. If several rotation flags are given, the smallest angle wins.
  int turns = (effects & DDBLTFX_ROTATE90) ? 1 : (effects & DDBLTFX_ROTATE180) ? 2 : (effects & DDBLTFX_ROTATE270) ? 3 : 0;
  if ((flags & DDBLT_ROTATIONANGLE) && fx) {
    const DWORD angle = fx->dwRotationAngle % 36000;  // hundredths of a degree
    // Only whole quarter turns can be done: 27000 gives 3 turns, 36000 wraps to 0, and 4500 is
    // refused. An angle given this way replaces the turns from the flags.
    if (angle % 9000) return DDERR_UNSUPPORTED;
    turns = static_cast<int>(angle / 9000);
  }
  const DDCOLORKEY* sourceKey = nullptr;
  // A key passed with the call takes precedence over the one stored on the source surface. Asking
  // for the stored key when none is set is an error, not a plain copy.
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx) return DDERR_INVALIDPARAMS;
    sourceKey = &fx->ddckSrcColorkey;
  } else if (flags & DDBLT_KEYSRC) {
    if (!source->hasSourceKey) return DDERR_NOCOLORKEY;
    sourceKey = &source->sourceKey;
  }
  // Same choice for the destination, except that the stored key belongs to this surface, the one
  // written to.
  const DDCOLORKEY* destinationKey = nullptr;
  if (flags & DDBLT_KEYDESTOVERRIDE) {
    if (!fx) return DDERR_INVALIDPARAMS;
    destinationKey = &fx->ddckDestColorkey;
  } else if (flags & DDBLT_KEYDEST) {
    if (!hasDestKey) return DDERR_NOCOLORKEY;
    destinationKey = &destKey;
  }

  const LONG width = dest.right - dest.left;
  const LONG height = dest.bottom - dest.top;
  const LONG srcWidth = srect.right - srect.left;
  const LONG srcHeight = srect.bottom - srect.top;
  // Nothing to draw counts as success, but only after the checks above. It also keeps preWidth and
  // preHeight from being zero where they are divisors below.
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return DD_OK;

  // A blit within one surface reads from a copy, so overlapping rectangles come out right.
  std::vector<uint8_t> copy;
  const uint8_t* srcBase = source->Pixels();
  LONG srcPitch = source->pitch_;
  if (source == this && Intersect(srect, dest).right > Intersect(srect, dest).left &&
      Intersect(srect, dest).bottom > Intersect(srect, dest).top) {
    // The whole surface is copied rather than the rectangle, so the pitch and the row arithmetic
    // stay valid for the copy unchanged.
    copy.assign(source->Pixels(), source->Pixels() + static_cast<size_t>(pitch_) * height_);
    srcBase = copy.data();
  }
  // Same size and no effects: row copies (or a plain keyed loop), no sampling.
  const bool plain = !yuy2 && turns == 0 && !(effects & (DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN)) &&
                     width == srcWidth && height == srcHeight;
  if (plain) {
    const LONG count = visible.right - visible.left;
    for (LONG y = visible.top; y < visible.bottom; ++y) {
      // Rows and columns cut off by clipping are skipped in the source as well. With dest.left =
      // -10, visible.left = 0 and srect.left = 4, reading starts at source column 14.
      const uint8_t* from = srcBase + static_cast<ptrdiff_t>(srect.top + (y - dest.top)) * srcPitch +
                            static_cast<size_t>(srect.left + (visible.left - dest.left)) * bytes;
      uint8_t* to = Pixels() + static_cast<ptrdiff_t>(y) * pitch_ + static_cast<size_t>(visible.left) * bytes;
      if (!sourceKey && !destinationKey) {
        // Never overlapping: a blit within one surface reads from its copy above.
        std::memcpy(to, from, static_cast<size_t>(count) * bytes);
        continue;
      }
      switch (bytes) {
        case 1:
          KeyedRow<uint8_t>(from, to, count, sourceKey, destinationKey);
          break;
        case 2:
          KeyedRow<uint16_t>(from, to, count, sourceKey, destinationKey);
          break;
        case 4:
          KeyedRow<uint32_t>(from, to, count, sourceKey, destinationKey);
          break;
        default:
          // Sizes without a matching integer type, such as three bytes, go through Read and Write
          // with the same key rules as KeyedRow.
          for (LONG i = 0; i < count; ++i, from += bytes, to += bytes) {
            const uint32_t value = Read(from, bytes);
            if (sourceKey && InKey(value, *sourceKey)) continue;
            if (destinationKey && !InKey(Read(to, bytes), *destinationKey)) continue;
            Write(to, bytes, value);
          }
          break;
      }
    }
    return DD_OK;
  }
  // The size of the picture before it is turned. A quarter turn swaps the sides, so a result 2
  // wide and 3 high comes from a picture 3 wide and 2 high.
  const LONG preWidth = (turns & 1) ? height : width;
  const LONG preHeight = (turns & 1) ? width : height;
  for (LONG y = visible.top; y < visible.bottom; ++y) {
    uint8_t* row = Pixels() + static_cast<ptrdiff_t>(y) * pitch_;
    for (LONG x = visible.left; x < visible.right; ++x) {
      const LONG dx = x - dest.left;
      const LONG dy = y - dest.top;
      LONG px;
      LONG py;
      // Works backwards, from a result pixel to the place it came from, so that each visible pixel
      // is visited once and stretching leaves no holes. For a quarter turn to 2 by 3, result pixel
      // (0, 0) gives px = 2, py = 0: the top right corner moves to the top left.
      switch (turns) {
        case 1:  // a quarter turn counter-clockwise
          px = height - 1 - dy;
          py = dx;
          break;
        case 2:
          px = width - 1 - dx;
          py = height - 1 - dy;
          break;
        case 3:
          px = dy;
          py = width - 1 - dx;
          break;
        default:
          px = dx;
          py = dy;
          break;
      }
      // Mirroring is undone after the turn because the path runs backwards; seen forwards, the
      // mirror comes first.
      if (effects & DDBLTFX_MIRRORLEFTRIGHT) px = preWidth - 1 - px;
      if (effects & DDBLTFX_MIRRORUPDOWN) py = preHeight - 1 - py;
      // Samples at pixel centres. Widening 2 pixels to 4 gives source columns 0, 0, 1, 1;
      // narrowing 4 to 2 gives 1 and 3. The result stays below srcWidth because 2 * px + 1 is less
      // than 2 * preWidth. The 64-bit product avoids overflow.
      const LONG sx = srect.left + static_cast<LONG>((2 * static_cast<int64_t>(px) + 1) * srcWidth / (2 * preWidth));
      const LONG sy = srect.top + static_cast<LONG>((2 * static_cast<int64_t>(py) + 1) * srcHeight / (2 * preHeight));
      const uint32_t value = yuy2 ? FromYuy2(srcBase + static_cast<ptrdiff_t>(sy) * srcPitch, sx, format_)
                                  : Read(srcBase + static_cast<ptrdiff_t>(sy) * srcPitch + static_cast<size_t>(sx) * bytes, bytes);
      // For a YUY2 source the key is compared with the converted colour, not with the stored
      // bytes.
      if (sourceKey && InKey(value, *sourceKey)) continue;
      uint8_t* target = row + static_cast<size_t>(x) * bytes;
      if (destinationKey && !InKey(Read(target, bytes), *destinationKey)) continue;
      Write(target, bytes, value);
    }
  }
  return DD_OK;
}

namespace {

// The environment is read once, at first use; pacing is on unless WINAPI_VSYNC is exactly "0".
// PaceFlips can change it later.
std::atomic<bool>& FlipPacing() {
  static std::atomic<bool> on{[] {
    const char* text = std::getenv("WINAPI_VSYNC");
    return !(text && std::strcmp(text, "0") == 0);
  }()};
  return on;
}

// A flip shows at the display's next refresh, so a program that flips again sooner waits for it: without this a
// headless program draws as many pictures as its processor allows. The display refreshes on the wall clock, also
// where the stand-in's clock runs faster than it (tests speed the game up so): a game running four times as fast
// sees a quarter of the pictures a second, as on a machine too slow for its pace. The virtual clock's pictures take
// the time the test gives them instead.
void WaitForTheNextRefresh() {
  using Steady = std::chrono::steady_clock;
  static std::mutex lock;
  static Steady::time_point lastShown{};
  if (!FlipPacing().load() || clock::IsVirtual()) return;
  const auto period = std::chrono::microseconds(1000000 / RefreshRate());
  Steady::time_point due;
  {
    std::lock_guard guard(lock);
    const Steady::time_point now = Steady::now();
    // At 60 Hz the period is 16666 microseconds. A flip 5 ms after the last shown one is due at
    // 16.666 ms and waits; a second one arriving meanwhile is due a period later. A flip coming 40
    // ms after the last is not held, and the next period counts from it, so lost time is not made
    // up by a burst.
    due = lastShown + period;
    lastShown = std::max(now, due);
    if (now >= due) return;
  }
  // Sleeps after the mutex is released, so other threads can reserve their own refresh in the
  // meantime.
  std::this_thread::sleep_until(due);
}

}  // namespace

// Exchanges pixel memory between the surfaces while the surface objects, and the pointers a
// program has to them, stay as they are. Only the front of a chain can flip, and one lost or
// locked member stops the flip before anything has moved.
HRESULT Surface::Flip(LPDIRECTDRAWSURFACE target, DWORD) {
  if (HRESULT injected = Injected("Flip")) return injected;
  {
    std::lock_guard lock(ddraw::Lock());
    if (!chain || chain->members.front() != this) return DDERR_NOTFLIPPABLE;
    auto& members = chain->members;
    for (Surface* s : members)
      if (HRESULT r = s->CheckUsable(true)) return r;
    if (target) {
      Surface* other = AsSurface(target);
      // The search starts behind the front, so naming the front itself as target is refused. With
      // a valid target just those two swap memory; the other members keep theirs.
      auto it = std::find(members.begin() + 1, members.end(), other);
      if (!other || it == members.end()) return DDERR_INVALIDPARAMS;
      std::swap(memory_, other->memory_);
    } else {
      // Every member takes the memory of the next one and the last gets the front's: blocks A, B,
      // C become B, C, A.
      auto first = members.front()->memory_;
      for (size_t i = 0; i + 1 < members.size(); ++i) members[i]->memory_ = members[i + 1]->memory_;
      members.back()->memory_ = first;
    }
  }
  // The new picture is shown first and the wait follows, both outside the lock, so other threads
  // can use surfaces while this one sleeps.
  Changed();
  WaitForTheNextRefresh();
  return DD_OK;
}

// Blits and flips are finished when their calls return, so there is never one still pending to
// report.
HRESULT Surface::GetBltStatus(DWORD) { return DD_OK; }
HRESULT Surface::GetFlipStatus(DWORD) { return DD_OK; }

HRESULT Surface::GetCaps(LPDDSCAPS caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  caps->dwCaps = caps_;
  return DD_OK;
}

HRESULT Surface::GetClipper(LPDIRECTDRAWCLIPPER* clipper) { return Handed(clipper_, clipper, DDERR_NOCLIPPERATTACHED); }

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipper) {
  std::lock_guard lock(ddraw::Lock());
  // Only clippers made from this module's own class are accepted, since BltCommon needs its Window
  // method. Null detaches the current one.
  auto* ours = clipper ? dynamic_cast<Clipper*>(clipper) : nullptr;
  if (clipper && !ours) return DDERR_INVALIDOBJECT;
  Hold(clipper_, ours);
  return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, LPDDCOLORKEY key) {
  if (!key) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  // The source flag is looked at first, so a request with both flags gets the source key.
  if (flags & DDCKEY_SRCBLT) {
    if (!hasSourceKey) return DDERR_NOCOLORKEY;
    *key = sourceKey;
    return DD_OK;
  }
  if (flags & DDCKEY_DESTBLT) {
    if (!hasDestKey) return DDERR_NOCOLORKEY;
    *key = destKey;
    return DD_OK;
  }
  return DDERR_INVALIDPARAMS;
}

// A null key removes the stored one. Without DDCKEY_COLORSPACE the high value is ignored and the
// key is the single low value.
HRESULT Surface::SetColorKey(DWORD flags, LPDDCOLORKEY key) {
  std::lock_guard lock(ddraw::Lock());
  DDCOLORKEY value{};
  if (key) {
    value = *key;
    if (!(flags & DDCKEY_COLORSPACE)) value.dwColorSpaceHighValue = value.dwColorSpaceLowValue;
  }
  if (flags & DDCKEY_SRCBLT) {
    hasSourceKey = key != nullptr;
    sourceKey = value;
    return DD_OK;
  }
  if (flags & DDCKEY_DESTBLT) {
    hasDestKey = key != nullptr;
    destKey = value;
    return DD_OK;
  }
  return DDERR_INVALIDPARAMS;
}

HRESULT Surface::GetPalette(LPDIRECTDRAWPALETTE* palette) { return Handed(palette_, palette, DDERR_NOPALETTEATTACHED); }

HRESULT Surface::SetPalette(LPDIRECTDRAWPALETTE palette) {
  {
    std::lock_guard lock(ddraw::Lock());
    auto* ours = palette ? dynamic_cast<Palette*>(palette) : nullptr;
    if (palette && !ours) return DDERR_INVALIDOBJECT;
    // Detaching with null is allowed on any format; attaching needs a palettized one. The format
    // is checked before the lost state.
    if (ours && !format_.Palettized()) return DDERR_NOTPALETTIZED;
    if (lost_) return DDERR_SURFACELOST;
    Hold(palette_, ours);
  }
  // A new palette changes the colours on screen without touching a pixel, so the primary has to be
  // shown again.
  Changed();
  return DD_OK;
}

HRESULT Surface::GetPixelFormat(LPDDPIXELFORMAT format) {
  if (!format) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  format_.ToPixelFormat(format);
  if (format_.flags & DDPF_ZBUFFER) format->dwZBufferBitDepth = format_.bits;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC desc) {
  // The size must match exactly. It protects the memset below from writing beyond a smaller
  // structure, and dwSize is set again after being cleared.
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  std::memset(desc, 0, sizeof(*desc));
  desc->dwSize = sizeof(DDSURFACEDESC);
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
  desc->dwWidth = width_;
  desc->dwHeight = height_;
  desc->lPitch = pitch_;
  desc->lpSurface = Pixels();
  desc->ddsCaps.dwCaps = caps_;
  format_.ToPixelFormat(&desc->ddpfPixelFormat);
  // Only the front reports back buffers, and it does not count itself: a chain of three gives 2.
  if (chain && chain->members.front() == this) {
    desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwBackBufferCount = static_cast<DWORD>(chain->members.size() - 1);
  }
  if (format_.flags & DDPF_ZBUFFER) {
    desc->dwFlags |= DDSD_ZBUFFERBITDEPTH;
    desc->dwZBufferBitDepth = format_.bits;
  }
  if (hasSourceKey) {
    desc->dwFlags |= DDSD_CKSRCBLT;
    desc->ddckCKSrcBlt = sourceKey;
  }
  if (hasDestKey) {
    desc->dwFlags |= DDSD_CKDESTBLT;
    desc->ddckCKDestBlt = destKey;
  }
  return DD_OK;
}

HRESULT Surface::IsLost() {
  std::lock_guard lock(ddraw::Lock());
  // Notices the loss just as CheckUsable does, but a locked surface is not reported as busy here.
  if (ExclusiveInactive() && (video_ || IsPrimary())) lost_ = true;
  return lost_ ? DDERR_SURFACELOST : DD_OK;
}

HRESULT Surface::Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (HRESULT injected = Injected("Lock")) return injected;
  std::lock_guard lock(ddraw::Lock());
  // A second Lock before Unlock fails here with DDERR_SURFACEBUSY, also when the two rectangles do
  // not touch.
  if (HRESULT r = CheckUsable(true)) return r;
  RECT area{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  if (rect) {
    if (!Inside(*rect, width_, height_)) return DDERR_INVALIDRECT;
    area = *rect;
  }
  // Fills the description first, because it sets lpSurface to the start of the surface and the
  // line below replaces that with the rectangle's corner. Width, height and pitch still describe
  // the whole surface.
  GetSurfaceDesc(desc);
  TakeUpScreen(this);
  // With four-bit pixels the address can only name a byte: left = 5 gives byte 2, which holds
  // pixels 4 and 5.
  const size_t column = format_.bits == 4 ? static_cast<size_t>(area.left) / 2
                                          : static_cast<size_t>(area.left) * format_.BytesPerPixel();
  desc->lpSurface = Pixels() + static_cast<ptrdiff_t>(area.top) * pitch_ + column;
  locked_ = true;
  return DD_OK;
}

// What was drawn through the locked pointer reaches the screen now, not at Lock. The lost state is
// not checked, so a surface lost while locked can still be unlocked.
HRESULT Surface::Unlock(LPVOID) {
  {
    std::lock_guard lock(ddraw::Lock());
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
  }
  Changed();
  return DD_OK;
}

HRESULT Surface::Restore() {
  if (HRESULT injected = Injected("Restore")) return injected;
  std::lock_guard lock(ddraw::Lock());
  if (!lost_) return DD_OK;
  if (!owner_) return DDERR_INVALIDOBJECT;
  if (ExclusiveInactive()) return DDERR_NOEXCLUSIVEMODE;
  // The primary was made for the display depth noted in the constructor. After a depth change its
  // format no longer fits, so it cannot be restored.
  if (IsPrimary() && displayBits_ != ddraw::DisplayBits()) return DDERR_WRONGMODE;
  lost_ = false;
  // Restoring the front brings back the whole chain; another member restores only itself. This
  // clears flags and leaves pixels alone.
  if (chain && chain->members.front() == this)
    for (Surface* s : chain->members) s->lost_ = false;
  return DD_OK;
}

HRESULT Surface::UpdateOverlay(LPRECT sourceRect, LPDIRECTDRAWSURFACE dest, LPRECT destRect, DWORD flags,
                               LPDDOVERLAYFX fx) {
  {
    std::lock_guard lock(ddraw::Lock());
    if (!(caps_ & DDSCAPS_OVERLAY)) return DDERR_NOTAOVERLAYSURFACE;
    if (flags & DDOVER_HIDE) {
      // Hiding changes only this flag; the rectangles and key stay stored.
      overlay.shown = false;
    } else {
      Surface* target = AsSurface(dest);
      if (!target || !target->IsPrimary()) return DDERR_INVALIDPARAMS;
      if (HRESULT r = CheckUsable(false)) return r;
      const RECT source = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
      if (!Inside(source, width_, height_)) return DDERR_INVALIDRECT;
      const RECT to = destRect ? *destRect
                               : RECT{0, 0, static_cast<LONG>(target->width_), static_cast<LONG>(target->height_)};
      if (to.right < to.left || to.bottom < to.top) return DDERR_INVALIDRECT;
      // The new state is built aside and stored at the end, so an error on the way leaves the
      // overlay as it was.
      Overlay shown;
      // Without DDOVER_SHOW a call can move the overlay but not make it appear: a hidden one stays
      // hidden, a shown one stays shown.
      shown.shown = (flags & DDOVER_SHOW) != 0 || overlay.shown;
      shown.source = source;
      shown.dest = to;
      if ((flags & DDOVER_KEYDESTOVERRIDE) && fx) {
        shown.keyed = true;
        shown.key = fx->dckDestColorkey;
      } else if (flags & DDOVER_KEYDEST) {
        if (!target->hasDestKey) return DDERR_NOCOLORKEY;
        shown.keyed = true;
        // The key is copied, so a later SetColorKey on the primary takes effect here only with the
        // next UpdateOverlay.
        shown.key = target->destKey;
      }
      overlay = shown;
    }
  }
  ShowFrame();
  return DD_OK;
}

// Returns one pixel as 0xRRGGBB, whatever the surface's format. Coordinates are not checked, so
// the caller must keep them on the surface.
uint32_t Surface::ColourAt(LONG x, LONG y) {
  const uint8_t* row = Pixels() + static_cast<ptrdiff_t>(y) * pitch_;
  if (format_.flags & DDPF_FOURCC) {
    Format rgb;
    rgb.red = 0xFF0000;
    rgb.green = 0x00FF00;
    rgb.blue = 0x0000FF;
    return FromYuy2(row, x, rgb);
  }
  const DWORD bytes = format_.BytesPerPixel();
  const uint32_t value = Read(row + static_cast<size_t>(x) * bytes, bytes);
  if (format_.Palettized()) {
    const PALETTEENTRY* entries = palette_ ? palette_->Entries() : nullptr;
    // A palettized surface without a palette shows its indices as greys: value 100 becomes
    // 0x646464.
    const PALETTEENTRY e = entries ? entries[value & 0xFF] : PALETTEENTRY{BYTE(value), BYTE(value), BYTE(value), 0};
    return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
  }
  return (ExpandChannel(value, format_.red) << 16) | (ExpandChannel(value, format_.green) << 8) |
         ExpandChannel(value, format_.blue);
}

HRESULT Surface::GetDDInterface(LPVOID* directDraw) {
  if (!directDraw) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  if (!owner_) return DDERR_INVALIDOBJECT;
  // The caller receives its own reference to the owner and has to release it.
  owner_->AddRef();
  *directDraw = static_cast<IDirectDraw2*>(owner_);
  return DD_OK;
}

HRESULT Surface::PageLock(DWORD) { return DD_OK; }
HRESULT Surface::PageUnlock(DWORD) { return DD_OK; }

// Points the surface at pixel memory supplied by the caller, who keeps ownership and must keep it
// valid while the surface uses it. Video memory, primary and chain surfaces are refused. Fields
// not marked in dwFlags keep their present values, except the pitch.
HRESULT Surface::SetSurfaceDesc(LPDDSURFACEDESC desc, DWORD) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  if (!(desc->dwFlags & DDSD_LPSURFACE) || !desc->lpSurface) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  if (video_ || IsPrimary() || chain) return DDERR_INVALIDCAPS;
  if (locked_) return DDERR_SURFACEBUSY;
  DWORD width = (desc->dwFlags & DDSD_WIDTH) ? desc->dwWidth : width_;
  DWORD height = (desc->dwFlags & DDSD_HEIGHT) ? desc->dwHeight : height_;
  Format format = (desc->dwFlags & DDSD_PIXELFORMAT) ? Format::FromPixelFormat(desc->ddpfPixelFormat) : format_;
  if (!width || !height || width > 16384 || height > 16384 || !format.bits) return DDERR_INVALIDPARAMS;
  const LONG rowBytes = static_cast<LONG>(format.bits == 4 ? (width + 1) / 2 : width * format.BytesPerPixel());
  // A missing pitch means tightly packed rows, without the rounding to four bytes that the
  // constructor applies.
  LONG pitch = (desc->dwFlags & DDSD_PITCH) ? desc->lPitch : rowBytes;
  if (pitch < rowBytes) return DDERR_INVALIDPARAMS;
  // Everything has been checked by now, so a refused description leaves the surface unchanged.
  width_ = width;
  height_ = height;
  format_ = format;
  pitch_ = pitch;
  client_ = static_cast<uint8_t*>(desc->lpSurface);
  return DD_OK;
}

// ---- palettes ----------------------------------------------------------------------------------------------------

Palette::Palette(DWORD caps, const PALETTEENTRY* entries) : caps_(caps) {
  // Copies Size() entries, so the caller must supply at least that many; later changes to its
  // array have no effect here.
  std::memcpy(entries_, entries, sizeof(PALETTEENTRY) * Size());
}

HRESULT Palette::GetCaps(LPDWORD caps) {
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = caps_;
  return DD_OK;
}

HRESULT Palette::GetEntries(DWORD, DWORD base, DWORD count, LPPALETTEENTRY entries) {
  // Written as a subtraction so that a huge count cannot wrap round; the test of base before it
  // keeps the subtraction from going below zero. With 256 entries and base 250, a count of 6
  // passes and 7 fails.
  if (!entries || base >= Size() || count > Size() - base) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  std::memcpy(entries, entries_ + base, sizeof(PALETTEENTRY) * count);
  return DD_OK;
}

HRESULT Palette::SetEntries(DWORD, DWORD start, DWORD count, LPPALETTEENTRY entries) {
  if (!entries || start >= Size() || count > Size() - start) return DDERR_INVALIDPARAMS;
  bool shown;
  {
    std::lock_guard lock(ddraw::Lock());
    std::memcpy(entries_ + start, entries, sizeof(PALETTEENTRY) * count);
    // Decided under the lock together with the change, while the frame is drawn after it is
    // released. Changing entries of a shown palette recolours the picture at once, without a blit.
    shown = PaletteShown(this);
  }
  if (shown) ShowFrame();
  return DD_OK;
}

// ---- clippers ----------------------------------------------------------------------------------------------------

HRESULT Clipper::SetHWnd(DWORD, HWND window) {
  // Null is accepted and takes the window away; blits through this clipper then fail with
  // DDERR_NOCLIPLIST.
  if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  window_ = window;
  return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window) {
  if (!window) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(ddraw::Lock());
  *window = window_;
  return DD_OK;
}

}  // namespace winapi::ddraw

namespace winapi::testing {
// Overrides the choice made from the environment, for all flips that start afterwards.
void PaceFlips(bool on) { winapi::ddraw::FlipPacing().store(on); }
}  // namespace winapi::testing
