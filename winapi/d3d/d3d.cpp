// The Direct3D objects of the stand-in: the Direct3D interface of a DirectDraw object, a software device on a
// 3D-capable surface, viewports, materials and textures. Drawing goes to the software rasteriser.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "d3d.h"
#include "winapi/d3d/raster.h"
#include "winapi/ddraw/ddraw_internal.h"
#include "winapi/testing.h"

namespace winapi::d3d {
namespace {

using ddraw::Lock;
using ddraw::Surface;

class Device;
class Texture;
class Material;

// Maps handles and surfaces to live objects without owning them: Texture and Material add
// themselves when built and erase themselves when destroyed. Lookups are made under Lock(), as an
// entry is a bare pointer. Textures and materials draw from one counter that starts at 1, so a
// handle names one object of either kind and 0 can mean none.
struct Registry {
  DWORD nextHandle = 1;
  std::map<DWORD, Texture*> textures;
  std::map<DWORD, Material*> materials;
  std::map<Surface*, Texture*> bySurface;
};
// Atomic because the test accessor at the end reads it without taking Lock().
std::atomic<uint32_t> gBatchFlushes{0};

// Never destroyed: the program's exit handlers release their Direct3D objects after static destructors have run.
Registry& R() {
  static Registry& r = *new Registry;
  return r;
}

// Gives each interface its reference count. The count starts at 1 for whoever called `new`, so a
// created object is handed out without a further AddRef().
template <typename Interface>
class Object : public Interface {
 public:
  virtual ~Object() = default;
  ULONG AddRef() override {
    std::lock_guard lock(Lock());
    return ++refs_;
  }
  // The new count is copied to a local under the lock, because after `delete this` the member can
  // no longer be read for the return value. The guard's scope ends before the delete, so the
  // destructor does not start inside it.
  ULONG Release() override {
    ULONG left;
    {
      std::lock_guard lock(Lock());
      left = --refs_;
    }
    if (!left) delete this;
    return left;
  }

 protected:
  // Answers a query for the object's single own interface. The out pointer is cleared before the
  // comparison, so a refused query leaves null there, and a granted one carries a new reference
  // the caller must release.
  HRESULT Self(REFIID iid, const GUID& own, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == own)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

constexpr GUID kMaterialIid{0x93281503, 0x8cf8, 0x11d0, {0x89, 0xab, 0x00, 0xa0, 0xc9, 0x05, 0x41, 0x29}};
constexpr GUID kViewportIid{0x93281500, 0x8cf8, 0x11d0, {0x89, 0xab, 0x00, 0xa0, 0xc9, 0x05, 0x41, 0x29}};
constexpr GUID kDeviceIid{0x93281501, 0x8cf8, 0x11d0, {0x89, 0xab, 0x00, 0xa0, 0xc9, 0x05, 0x41, 0x29}};

// Packs a colour as 0x00RRGGBB, clamping each channel to 0..1 and rounding to nearest. For example
// (1.0, 0.5, 0.0) gives 255, 128 and 0, that is 0xFF8000; values such as 1.7 or -0.2 become 255
// and 0 and cannot spill into the next channel.
uint32_t ColourOf(const D3DCOLORVALUE& c) {
  auto ch = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// A stored material known by its handle. Within this code only its diffuse colour has an effect,
// as the background colour of Viewport::Clear().
class Material final : public Object<IDirect3DMaterial2> {
 public:
  Material() {
    std::lock_guard lock(Lock());
    handle_ = R().nextHandle++;
    R().materials[handle_] = this;
    // Lets GetMaterial() return a structure with a valid size even before the first SetMaterial().
    material_.dwSize = sizeof material_;
  }
  ~Material() override {
    std::lock_guard lock(Lock());
    R().materials.erase(handle_);
  }
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override { return Self(iid, kMaterialIid, object); }
  HRESULT SetMaterial(LPD3DMATERIAL material) override {
    if (!material) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    material_ = *material;
    return D3D_OK;
  }
  HRESULT GetMaterial(LPD3DMATERIAL material) override {
    if (!material) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    *material = material_;
    return D3D_OK;
  }
  // The handle is given at construction and is the same for whichever device asks; the device is
  // only checked for null.
  HRESULT GetHandle(IDirect3DDevice2* device, D3DMATERIALHANDLE* handle) override {
    if (!device || !handle) return DDERR_INVALIDPARAMS;
    *handle = handle_;
    return D3D_OK;
  }
  uint32_t Colour() const { return ColourOf(material_.diffuse); }

 private:
  DWORD handle_;
  D3DMATERIAL material_{};
};

// Texels of a surface as 0xAARRGGBB; 4-bit indices take the high nibble first.
void Decode(Surface* s, TextureImage* out) {
  // Rewrites the whole image: size, alpha flag and texels. It takes no lock itself and reads the
  // surface's pixels and palette directly, so the caller has to keep both unchanged meanwhile.
  const ddraw::Format& f = s->PixelFormat();
  out->width = static_cast<int32_t>(s->Width());
  out->height = static_cast<int32_t>(s->Height());
  // A format that carries the alpha flag but an empty alpha mask counts as having no alpha, and
  // its texels come out opaque.
  out->hasAlpha = (f.flags & DDPF_ALPHAPIXELS) && f.alpha;
  out->texels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0xFF000000u);
  const uint8_t* pixels = s->Pixels();
  const ddraw::Palette* palette = s->AttachedPalette();
  // A missing palette or an index past its end gives opaque black, so short palettes are never
  // read beyond their size.
  auto fromPalette = [&](unsigned index) -> uint32_t {
    if (!palette || index >= palette->Size()) return 0xFF000000u;
    const PALETTEENTRY& e = palette->Entries()[index];
    return 0xFF000000u | (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
  };
  const DWORD bytes = f.BytesPerPixel();
  // Channels of at most 8 bits are expanded through small tables made once for the texture (the same values
  // ExpandChannel() gives): textures are decoded again at every load, so this is on the frame's path.
  struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint8_t value[256] = {};
  };
  Channel channels[4];
  // Palettized formats go to the slower loop at the end, as their values are indices and not
  // channels.
  bool tabled = !(f.flags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) && bytes >= 1 && bytes <= 4;
  const uint32_t masks[4] = {out->hasAlpha ? f.alpha : 0, f.red, f.green, f.blue};
  // Builds one table per channel. A green mask of 0x07E0 gives shift 5 and max 63, so 64 entries
  // are filled; the mask test before the shift loop matters, since an empty mask would never show
  // a set low bit and the loop would not end.
  for (int c = 0; c < 4 && tabled; ++c) {
    Channel& ch = channels[c];
    ch.mask = masks[c];
    if (!ch.mask) continue;
    while (!((ch.mask >> ch.shift) & 1)) ++ch.shift;
    const uint32_t max = ch.mask >> ch.shift;
    // A channel wider than 8 bits would overrun the 256 entries (a 10-bit mask reaches 1023), so
    // one such channel sends the whole surface to the general loop.
    if (max > 255) {
      tabled = false;
      break;
    }
    for (uint32_t v = 0; v <= max; ++v) ch.value[v] = static_cast<uint8_t>(ddraw::ExpandChannel(v << ch.shift, ch.mask));
  }
  if (tabled) {
    auto expand = [&](const Channel& ch, uint32_t p) -> uint32_t {
      // Masking before the shift keeps the index within the entries filled above; a channel the
      // format lacks reads as 0.
      return ch.mask ? ch.value[(p & ch.mask) >> ch.shift] : 0;
    };
    for (int32_t y = 0; y < out->height; ++y) {
      const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * s->Pitch();
      uint32_t* dst = &out->texels[static_cast<size_t>(y) * static_cast<size_t>(out->width)];
      for (int32_t x = 0; x < out->width; ++x) {
        uint32_t p = 0;
        // Two-byte pixels are put together directly; the other sizes go byte by byte, lowest byte
        // first. Both read single bytes, so rows need no alignment.
        if (bytes == 2) p = static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
        else
          for (DWORD b = 0; b < bytes; ++b) p |= static_cast<uint32_t>(row[x * bytes + b]) << (8 * b);
        const uint32_t a = out->hasAlpha ? expand(channels[0], p) : 255;
        dst[x] = (a << 24) | (expand(channels[1], p) << 16) | (expand(channels[2], p) << 8) | expand(channels[3], p);
      }
    }
    return;
  }
  for (int32_t y = 0; y < out->height; ++y) {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * s->Pitch();
    uint32_t* dst = &out->texels[static_cast<size_t>(y) * static_cast<size_t>(out->width)];
    for (int32_t x = 0; x < out->width; ++x) {
      if (f.flags & DDPF_PALETTEINDEXED8) {
        dst[x] = fromPalette(row[x]);
      } else if (f.flags & DDPF_PALETTEINDEXED4) {
        // Two texels share a byte: x = 4 and x = 5 both read row[2], the first its high nibble and
        // the second its low one.
        const uint8_t pair = row[x / 2];
        dst[x] = fromPalette((x & 1) ? (pair & 15) : (pair >> 4));
      } else {
        uint32_t p = 0;
        for (DWORD b = 0; b < bytes; ++b) p |= static_cast<uint32_t>(row[x * bytes + b]) << (8 * b);
        const uint32_t a = out->hasAlpha ? ddraw::ExpandChannel(p, f.alpha) : 255;
        dst[x] = (a << 24) | (ddraw::ExpandChannel(p, f.red) << 16) | (ddraw::ExpandChannel(p, f.green) << 8) |
                 ddraw::ExpandChannel(p, f.blue);
      }
    }
  }
}

// The texels of a system-memory source decoded last time: a program whose texture slots are fewer than the
// textures it draws loads the same few sources into them again and again, frame after frame, and decoding is the
// dear part of a load. An entry serves only while the source's bytes, format and palette are what they were.
class DecodedSources {
 public:
  // The decoded texels of `s` into `out`, from the entry of an unchanged source or decoded anew.
  void DecodeInto(Surface* s, TextureImage* out) {
    const ddraw::Format& f = s->PixelFormat();
    // Bytes that hold texels in one row, rounded up: 5 texels of 4 bits are 20 bits, so 3 bytes.
    // Rows are compared and copied at this length, so padding up to the pitch neither counts as a
    // change nor is stored.
    const size_t rowBytes = (static_cast<size_t>(s->Width()) * std::max<DWORD>(f.bits, 4) + 7) / 8;
    const ddraw::Palette* palette = f.Palettized() ? s->AttachedPalette() : nullptr;
    const size_t entries = palette ? palette->Size() : 0;
    // The cheap checks of size, format and palette length come first, and they also make the later
    // memory comparisons valid: the stored bytes and palette are known to be as long as what they
    // are compared with.
    const auto same = [&](const Entry& e) {
      if (e.width != s->Width() || e.height != s->Height() || std::memcmp(&e.format, &f, sizeof f) != 0 ||
          e.palette.size() != entries || e.bytes.size() != rowBytes * s->Height())
        return false;
      if (entries && std::memcmp(e.palette.data(), palette->Entries(), entries * sizeof(PALETTEENTRY)) != 0) return false;
      for (DWORD y = 0; y < s->Height(); ++y)
        if (std::memcmp(e.bytes.data() + y * rowBytes, s->Pixels() + static_cast<ptrdiff_t>(y) * s->Pitch(), rowBytes) != 0)
          return false;
      return true;
    };
    // The key is only the address of the pixels, which another surface may come to use later. That
    // does no harm, because an entry is served only after its full contents have matched.
    const uint8_t* key = s->Pixels();
    auto it = entries_.find(key);
    if (it != entries_.end() && same(it->second)) {
      *out = it->second.image;
      return;
    }
    // A changed source is decoded into `out` and then overwrites its own entry, so a source at one
    // address takes up one entry however often it changes.
    Decode(s, out);
    if (it == entries_.end()) {
      // Bounded: a program that streams ever new sources starts the memo again.
      if (entries_.size() >= kMostEntries) entries_.clear();
      // `it` was the end iterator and has to be set again here, as the lines below fill the entry
      // through it. Clearing beforehand means the new entry is not lost with the old ones.
      it = entries_.emplace(key, Entry{}).first;
    }
    Entry& e = it->second;
    e.width = s->Width(), e.height = s->Height(), e.format = f;
    // Without a palette the range is empty and so is the stored palette, which matches the
    // `entries` of 0 in the comparison.
    e.palette.assign(palette ? palette->Entries() : nullptr, palette ? palette->Entries() + entries : nullptr);
    e.bytes.resize(rowBytes * s->Height());
    for (DWORD y = 0; y < s->Height(); ++y)
      std::memcpy(e.bytes.data() + y * rowBytes, s->Pixels() + static_cast<ptrdiff_t>(y) * s->Pitch(), rowBytes);
    e.image = *out;
  }

 private:
  static constexpr size_t kMostEntries = 512;
  struct Entry {
    DWORD width = 0, height = 0;
    ddraw::Format format;
    std::vector<PALETTEENTRY> palette;
    std::vector<uint8_t> bytes;
    TextureImage image;
  };
  std::map<const uint8_t*, Entry> entries_;
};

// Never destroyed, as the registry: a program ended by exit() from another thread may still be drawing.
DecodedSources& Decoded() {
  static DecodedSources& memo = *new DecodedSources;
  return memo;
}

// The texture view of a surface: it keeps a reference to the surface and a decoded copy of its
// texels, which is what drawing reads. There is one per surface while it lives, found again
// through the registry.
class Texture final : public Object<IDirect3DTexture2> {
 public:
  // Writes to the registry without locking, so the caller must hold Lock(), as SurfaceInterfaces()
  // does.
  explicit Texture(Surface* surface) : surface_(surface) {
    surface_->AddRef();
    handle_ = R().nextHandle++;
    R().textures[handle_] = this;
    R().bySurface[surface_] = this;
    Decode(surface_, &image_);
  }
  // The registry entries go before the surface reference does. In the other order the surface
  // could be destroyed while `bySurface` still held its address as a key.
  ~Texture() override {
    {
      std::lock_guard lock(Lock());
      R().textures.erase(handle_);
      R().bySurface.erase(surface_);
    }
    surface_->Release();
  }
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override {
    // Queries for other interfaces go to the surface, so the texture and its surface lead to each
    // other.
    if (iid == IID_IDirect3DTexture2) return Self(iid, IID_IDirect3DTexture2, object);
    return surface_->QueryInterface(iid, object);
  }
  HRESULT GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) override {
    if (!device || !handle) return DDERR_INVALIDPARAMS;
    *handle = handle_;
    return D3D_OK;
  }
  // The changed range is ignored and all texels are decoded again, since the image holds finished
  // colours and does not record which index each came from.
  HRESULT PaletteChanged(DWORD, DWORD) override {
    std::lock_guard lock(Lock());
    if (surface_->Lost()) return DDERR_SURFACELOST;
    Decode(surface_, &image_);
    return D3D_OK;
  }
  HRESULT Load(IDirect3DTexture2* source) override;
  const TextureImage& Image() const { return image_; }
  Surface* Surf() const { return surface_; }

 private:
  Surface* surface_;
  DWORD handle_;
  // A snapshot: it is renewed on construction, by PaletteChanged() and by Load(). Pixels written
  // to the surface in between do not show in drawing until one of these runs.
  TextureImage image_;
};

// Copies the source's pixels into this texture's surface and renews the decoded image. The
// surfaces must agree in size, bit depth and format flags, as rows are copied byte for byte
// without conversion. A null source fails the cast and is refused before anything is touched.
HRESULT Texture::Load(IDirect3DTexture2* source) {
  auto* from = dynamic_cast<Texture*>(source);
  if (!from) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  Surface* src = from->surface_;
  Surface* dst = surface_;
  if (src->Lost() || dst->Lost()) return DDERR_SURFACELOST;
  const ddraw::Format &sf = src->PixelFormat(), &df = dst->PixelFormat();
  if (src->Width() != dst->Width() || src->Height() != dst->Height() || sf.bits != df.bits || sf.flags != df.flags)
    return D3DERR_TEXTURE_LOAD_FAILED;
  // Only the texel bytes of a row are copied, and each side steps by its own pitch, so surfaces
  // with different row padding can be loaded into each other.
  const size_t rowBytes = (static_cast<size_t>(src->Width()) * std::max<DWORD>(sf.bits, 4) + 7) / 8;
  if (src != dst)
    for (DWORD y = 0; y < src->Height(); ++y)
      std::memcpy(dst->Pixels() + static_cast<ptrdiff_t>(y) * dst->Pitch(),
                  src->Pixels() + static_cast<ptrdiff_t>(y) * src->Pitch(), rowBytes);
  // The destination's palette is the one its texels are read through.
  if (src != dst && dst->AttachedPalette() != src->AttachedPalette()) Decode(dst, &image_);
  else Decoded().DecodeInto(src, &image_);
  return D3D_OK;
}

// A viewport can belong to one device at a time. `device_` is a plain back pointer set and cleared
// by the device; the device holds the reference, so the two do not keep each other alive.
class Viewport final : public Object<IDirect3DViewport2> {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override { return Self(iid, kViewportIid, object); }
  HRESULT SetViewport2(LPD3DVIEWPORT2 viewport) override {
    if (!viewport) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    if (!device_) return D3DERR_VIEWPORTHASNODEVICE;
    view_ = *viewport;
    return D3D_OK;
  }
  HRESULT GetViewport2(LPD3DVIEWPORT2 viewport) override {
    if (!viewport) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    *viewport = view_;
    return D3D_OK;
  }
  HRESULT SetBackground(D3DMATERIALHANDLE material) override {
    std::lock_guard lock(Lock());
    // Handle 0 is accepted and means no background material, for which Clear() uses black.
    if (material && !R().materials.count(material)) return DDERR_INVALIDPARAMS;
    background_ = material;
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags) override;
  Device* device_ = nullptr;
  D3DVIEWPORT2 view_{};
  D3DMATERIALHANDLE background_ = 0;
};

// Fills in the drawing target and returns false for formats the rasteriser is not given. The two
// 16-bit layouts are told apart by green alone: 0x07E0 is six bits (5-6-5), 0x03E0 five (5-5-5).
bool TargetOf(Surface* s, RasterTarget* t) {
  const ddraw::Format& f = s->PixelFormat();
  t->pixels = s->Pixels();
  t->pitch = s->Pitch();
  t->width = static_cast<int32_t>(s->Width());
  t->height = static_cast<int32_t>(s->Height());
  if (f.bits == 16 && f.green == 0x07E0) t->format = TargetFormat::Rgb565;
  else if (f.bits == 16 && f.green == 0x03E0) t->format = TargetFormat::Rgb555;
  else if (f.bits == 32) t->format = TargetFormat::Xrgb8888;
  else return false;
  return true;
}

// Returns a borrowed pointer, or null without a depth buffer. GetAttachedSurface() adds a
// reference that is dropped at once, so the result must not be released and lasts only while it
// stays attached to the target.
Surface* ZOf(Surface* target) {
  DDSCAPS caps{DDSCAPS_ZBUFFER};
  LPDIRECTDRAWSURFACE z = nullptr;
  if (target->GetAttachedSurface(&caps, &z) != DD_OK || !z) return nullptr;
  z->Release();  // the target keeps it
  return ddraw::AsSurface(z);
}

// Holds the render states and turns them into rasteriser settings at each draw. Control runs from
// BeginScene() through state changes and draw calls to EndScene(); drawing outside a scene is
// refused.
class Device final : public Object<IDirect3DDevice2> {
 public:
  Device(Surface* target, bool hardware, bool ramp) : target_(target), hardware_(hardware), ramp_(ramp) {
    target_->AddRef();
    // Depth testing starts on only if a depth buffer is attached at this moment. One attached
    // later is not used until the program sets ZENABLE itself.
    state_[D3DRENDERSTATE_ZENABLE] = ZOf(target) ? 1 : 0;
    state_[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    state_[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    state_[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    state_[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    state_[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    state_[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    state_[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
    state_[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    state_[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    state_[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    state_[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    state_[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    state_[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
  }
  ~Device() override {
    // Viewports can outlive the device through the program's own references, so each is detached
    // first and then answers with D3DERR_VIEWPORTHASNODEVICE.
    for (Viewport* v : viewports_) {
      v->device_ = nullptr;
      v->Release();
    }
    target_->Release();
  }
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override { return Self(iid, kDeviceIid, object); }
  HRESULT GetCaps(LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC emulation) override;
  HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) override;
  HRESULT AddViewport(IDirect3DViewport2* viewport) override {
    auto* v = dynamic_cast<Viewport*>(viewport);
    if (!v) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    // A viewport already attached, even to this same device, is refused, so the list holds no
    // duplicates and one removal is enough.
    if (v->device_) return DDERR_INVALIDPARAMS;
    v->AddRef();
    v->device_ = this;
    viewports_.push_back(v);
    return D3D_OK;
  }
  HRESULT DeleteViewport(IDirect3DViewport2* viewport) override {
    auto* v = dynamic_cast<Viewport*>(viewport);
    std::lock_guard lock(Lock());
    // A null or foreign viewport casts to null, which AddViewport() never stores, so it is simply
    // not found.
    auto it = std::find(viewports_.begin(), viewports_.end(), v);
    if (it == viewports_.end()) return DDERR_INVALIDPARAMS;
    viewports_.erase(it);
    if (current_ == v) current_ = nullptr;
    v->device_ = nullptr;
    v->Release();
    return D3D_OK;
  }
  HRESULT SetCurrentViewport(IDirect3DViewport2* viewport) override {
    auto* v = dynamic_cast<Viewport*>(viewport);
    std::lock_guard lock(Lock());
    if (!v || v->device_ != this) return DDERR_INVALIDPARAMS;
    current_ = v;
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    std::lock_guard lock(Lock());
    if (inScene_) return D3DERR_SCENE_IN_SCENE;
    if (target_->Lost()) return DDERR_SURFACELOST;
    inScene_ = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    std::lock_guard lock(Lock());
    if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    return D3D_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    // Keeps the index inside `state_`: 1 to 63 are accepted. Values are stored unchecked except
    // for texture handles, which must name a live texture or be 0.
    if (state <= 0 || state >= kStates) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    if (state == D3DRENDERSTATE_TEXTUREHANDLE && value && !R().textures.count(value)) return DDERR_INVALIDPARAMS;
    // Primitives are drawn as they come: a flush has nothing left to draw; it is counted for the tests.
    if (state == D3DRENDERSTATE_FLUSHBATCH) {
      // Returns before the store, so GetRenderState() goes on giving 0 for this state.
      ++gBatchFlushes;
      return D3D_OK;
    }
    state_[state] = value;
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override {
    if (state <= 0 || state >= kStates || !value) return DDERR_INVALIDPARAMS;
    std::lock_guard lock(Lock());
    *value = state_[state];
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices, DWORD count,
                        DWORD flags) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices, DWORD vertexCount,
                               LPWORD indices, DWORD indexCount, DWORD flags) override;

  Surface* Target() const { return target_; }

 private:
  static constexpr int kStates = 64;
  HRESULT Prepare(RasterTarget* t, RasterDepth* d, RasterState* s);
  Surface* target_;
  bool hardware_;
  bool ramp_;
  bool inScene_ = false;
  DWORD state_[kStates] = {};
  std::vector<Viewport*> viewports_;
  Viewport* current_ = nullptr;
};

D3DPRIMCAPS FullCaps() {
  D3DPRIMCAPS c{};
  c.dwSize = sizeof c;
  c.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX;
  c.dwZCmpCaps = D3DPCMPCAPS_ALL;
  c.dwAlphaCmpCaps = D3DPCMPCAPS_ALL;
  c.dwSrcBlendCaps = c.dwDestBlendCaps = 0x3FF;
  c.dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
  c.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
  c.dwTextureFilterCaps = D3DPTEXTUREFILTERCAPS_NEAREST | D3DPTEXTUREFILTERCAPS_LINEAR;
  c.dwTextureBlendCaps = D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_DECALALPHA |
                         D3DPTBLENDCAPS_MODULATEALPHA;
  c.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
  return c;
}

void Describe(LPD3DDEVICEDESC d, bool applies, bool ramp) {
  if (!d) return;
  // The caller's dwSize limits what is written: a caller passing 100 gets the first 100 bytes and
  // a dwSize of 100, and nothing past its structure is touched. A size of 0 is taken as the full
  // structure.
  const DWORD size = d->dwSize ? std::min<DWORD>(d->dwSize, sizeof *d) : sizeof *d;
  D3DDEVICEDESC out{};
  out.dwSize = size;
  // When the description does not apply, the caller still gets a valid size and zeros elsewhere,
  // so empty flags tell it that this kind of device is absent.
  if (applies) {
    out.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
                  D3DDD_DEVICEZBUFFERBITDEPTH;
    out.dcmColorModel = ramp ? D3DCOLOR_MONO : D3DCOLOR_RGB;
    out.dpcLineCaps = out.dpcTriCaps = FullCaps();
    out.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    out.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    out.dwMaxVertexCount = 65535;
    out.dwMinTextureWidth = out.dwMinTextureHeight = 1;
    out.dwMaxTextureWidth = out.dwMaxTextureHeight = 2048;
  }
  std::memcpy(d, &out, size);
}

HRESULT Device::GetCaps(LPD3DDEVICEDESC hardware, LPD3DDEVICEDESC emulation) {
  // One of the two descriptions is filled and the other zeroed, according to the kind the device
  // was created as.
  Describe(hardware, hardware_, false);
  Describe(emulation, !hardware_, ramp_);
  return D3D_OK;
}

HRESULT Device::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, LPVOID context) {
  if (!callback) return DDERR_INVALIDPARAMS;
  struct Entry {
    DWORD flags, bits, r, g, b, a;
  };
  static const Entry kFormats[] = {
      {DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0, 0},
      {DDPF_PALETTEINDEXED4 | DDPF_RGB, 4, 0, 0, 0, 0},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
      {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
      {DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
  };
  // Formats are offered in table order until the callback cancels, which still counts as success.
  // The description is built anew each time, so changes a callback makes to it do not reach the
  // next one.
  for (const Entry& e : kFormats) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = e.flags;
    desc.ddpfPixelFormat.dwRGBBitCount = e.bits;
    desc.ddpfPixelFormat.dwRBitMask = e.r;
    desc.ddpfPixelFormat.dwGBitMask = e.g;
    desc.ddpfPixelFormat.dwBBitMask = e.b;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = e.a;
    if (callback(&desc, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

// Checks that drawing is possible now and translates the render states. The caller must hold
// Lock() until drawing ends, because the results point into surfaces and into a texture's image.
HRESULT Device::Prepare(RasterTarget* t, RasterDepth* d, RasterState* s) {
  if (!inScene_) return D3DERR_SCENE_NOT_IN_SCENE;
  if (target_->Lost()) return DDERR_SURFACELOST;
  if (!TargetOf(target_, t)) return DDERR_INVALIDPIXELFORMAT;
  // A depth buffer smaller than the target is left out, since pixels near the target's right or
  // bottom edge would fall outside it. `d` then stays as the caller made it.
  if (Surface* z = ZOf(target_); z && !z->Lost() && z->Width() >= target_->Width() && z->Height() >= target_->Height()) {
    d->pixels = z->Pixels();
    d->pitch = z->Pitch();
    d->bits = static_cast<int32_t>(z->PixelFormat().bits);
  }
  const DWORD* st = state_;
  s->zTest = st[D3DRENDERSTATE_ZENABLE] != 0;
  // Depth writing needs both states: with ZENABLE 0 nothing is written even though ZWRITEENABLE
  // starts at 1.
  s->zWrite = st[D3DRENDERSTATE_ZENABLE] && st[D3DRENDERSTATE_ZWRITEENABLE];
  s->zFunc = static_cast<int>(st[D3DRENDERSTATE_ZFUNC]);
  s->gouraud = st[D3DRENDERSTATE_SHADEMODE] != D3DSHADE_FLAT;
  s->perspective = st[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
  s->bilinear = st[D3DRENDERSTATE_TEXTUREMAG] == D3DFILTER_LINEAR;
  s->wrap = st[D3DRENDERSTATE_TEXTUREADDRESS] != D3DTADDRESS_CLAMP;
  s->textureBlend = static_cast<int>(st[D3DRENDERSTATE_TEXTUREMAPBLEND]);
  s->texture = nullptr;
  // The handle is looked up at each draw because the texture may have been destroyed since the
  // state was set; drawing then goes on untextured.
  if (DWORD h = st[D3DRENDERSTATE_TEXTUREHANDLE]) {
    auto it = R().textures.find(h);
    if (it != R().textures.end() && !it->second->Image().texels.empty()) s->texture = &it->second->Image();
  }
  s->alphaBlend = st[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  s->srcBlend = static_cast<int>(st[D3DRENDERSTATE_SRCBLEND]);
  s->destBlend = static_cast<int>(st[D3DRENDERSTATE_DESTBLEND]);
  s->alphaTest = st[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
  s->alphaFunc = static_cast<int>(st[D3DRENDERSTATE_ALPHAFUNC]);
  s->alphaRef = st[D3DRENDERSTATE_ALPHAREF];
  s->fog = st[D3DRENDERSTATE_FOGENABLE] != 0;
  s->fogColour = st[D3DRENDERSTATE_FOGCOLOR] & 0xFFFFFF;
  s->specular = st[D3DRENDERSTATE_SPECULARENABLE] != 0;
  s->cull = static_cast<int>(st[D3DRENDERSTATE_CULLMODE]);
  s->fill = static_cast<int>(st[D3DRENDERSTATE_FILLMODE]);
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices, DWORD count, DWORD) {
  if (vertexType != D3DVT_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  if (!vertices && count) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  RasterTarget t;
  RasterDepth d;
  RasterState s;
  if (HRESULT r = Prepare(&t, &d, &s); r != D3D_OK) return r;
  const auto* v = static_cast<const D3DTLVERTEX*>(vertices);
  switch (type) {
    case D3DPT_TRIANGLESTRIP:
      // Five vertices give (0,1,2), (2,1,3) and (2,3,4). The bound is written `i + 2 < count`
      // because the count is unsigned: `count - 2` would wrap to a huge number for 0 or 1
      // vertices.
      for (DWORD i = 0; i + 2 < count; ++i) {
        // Every other triangle is reversed so that the strip keeps one winding.
        if (i & 1) DrawTriangle(t, d, s, v[i + 1], v[i], v[i + 2]);
        else DrawTriangle(t, d, s, v[i], v[i + 1], v[i + 2]);
      }
      return D3D_OK;
    case D3DPT_TRIANGLELIST:
      // Vertices left over after the last full triangle are ignored: 7 vertices draw two
      // triangles.
      for (DWORD i = 0; i + 2 < count; i += 3) DrawTriangle(t, d, s, v[i], v[i + 1], v[i + 2]);
      return D3D_OK;
    case D3DPT_TRIANGLEFAN:
      for (DWORD i = 1; i + 1 < count; ++i) DrawTriangle(t, d, s, v[0], v[i], v[i + 1]);
      return D3D_OK;
    case D3DPT_LINESTRIP:
      for (DWORD i = 0; i + 1 < count; ++i) DrawLine(t, d, s, v[i], v[i + 1]);
      return D3D_OK;
    case D3DPT_LINELIST:
      for (DWORD i = 0; i + 1 < count; i += 2) DrawLine(t, d, s, v[i], v[i + 1]);
      return D3D_OK;
    case D3DPT_POINTLIST:
      for (DWORD i = 0; i < count; ++i) DrawPoint(t, d, s, v[i]);
      return D3D_OK;
  }
  return D3DERR_INVALIDPRIMITIVETYPE;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, LPVOID vertices,
                                     DWORD vertexCount, LPWORD indices, DWORD indexCount, DWORD) {
  if (vertexType != D3DVT_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  if (type != D3DPT_TRIANGLELIST) return D3DERR_INVALIDPRIMITIVETYPE;
  if ((!vertices && vertexCount) || (!indices && indexCount)) return DDERR_INVALIDPARAMS;
  // All indices are checked before the first triangle, so a bad one fails the call with nothing
  // drawn. Leftover indices that would not form a triangle are checked too.
  for (DWORD i = 0; i < indexCount; ++i)
    if (indices[i] >= vertexCount) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  RasterTarget t;
  RasterDepth d;
  RasterState s;
  if (HRESULT r = Prepare(&t, &d, &s); r != D3D_OK) return r;
  const auto* v = static_cast<const D3DTLVERTEX*>(vertices);
  for (DWORD i = 0; i + 2 < indexCount; i += 3) DrawTriangle(t, d, s, v[indices[i]], v[indices[i + 1]], v[indices[i + 2]]);
  return D3D_OK;
}

// Clears the given rectangles to the background colour, to the far depth 1.0, or both. It needs an
// attached device but no open scene, and a count of 0 clears nothing.
HRESULT Viewport::Clear(DWORD count, LPD3DRECT rects, DWORD flags) {
  if (count && !rects) return DDERR_INVALIDPARAMS;
  std::lock_guard lock(Lock());
  if (!device_) return D3DERR_VIEWPORTHASNODEVICE;
  Surface* target = device_->Target();
  if (target->Lost()) return DDERR_SURFACELOST;
  RasterTarget t;
  if (!TargetOf(target, &t)) return DDERR_INVALIDPIXELFORMAT;
  // Without D3DCLEAR_TARGET the colour pixels are withheld, while the target's size is still
  // passed on.
  if (!(flags & D3DCLEAR_TARGET)) t.pixels = nullptr;
  RasterDepth d;
  if (flags & D3DCLEAR_ZBUFFER)
    if (Surface* z = ZOf(target); z && !z->Lost() && z->Width() >= target->Width() && z->Height() >= target->Height()) {
      d.pixels = z->Pixels();
      d.pitch = z->Pitch();
      d.bits = static_cast<int32_t>(z->PixelFormat().bits);
    }
  uint32_t colour = 0;
  // The background material is found by handle at each clear, so a later SetMaterial() takes
  // effect, and a material destroyed meanwhile gives black.
  if (auto it = R().materials.find(background_); it != R().materials.end()) colour = it->second->Colour();
  for (DWORD i = 0; i < count; ++i)
    ClearRect(t, &d, rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2, colour, 1.0f);
  return D3D_OK;
}

// Creates devices, viewports and materials for a DirectDraw object, which it keeps alive by a
// reference. Queries for other interfaces are passed to that object.
class Direct3D final : public Object<IDirect3D2> {
 public:
  explicit Direct3D(ddraw::DirectDraw* ddraw) : ddraw_(ddraw) { ddraw_->AddRef(); }
  ~Direct3D() override { ddraw_->Release(); }
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override {
    if (iid == IID_IDirect3D2) return Self(iid, IID_IDirect3D2, object);
    return ddraw_->QueryInterface(iid, object);
  }
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    struct Kind {
      const GUID* guid;
      const char* description;
      const char* name;
      bool hardware, ramp;
    };
    const Kind kinds[] = {{&IID_IDirect3DHALDevice, "Software rasteriser as hardware", "HAL", true, false},
                          {&IID_IDirect3DRGBDevice, "RGB emulation", "RGB Emulation", false, false},
                          {&IID_IDirect3DRampDevice, "Ramp emulation", "Ramp Emulation", false, true},
                          {&IID_IDirect3DMMXDevice, "MMX emulation", "MMX Emulation", false, false}};
    // The callback gets copies of the GUID and the texts, since it receives them through writable
    // pointers. The hardware kind is passed over when CreateDevice() would refuse it as well.
    for (const Kind& k : kinds) {
      if (k.hardware && !HardwareAllowed()) continue;
      D3DDEVICEDESC hw{}, hel{};
      hw.dwSize = hel.dwSize = sizeof(D3DDEVICEDESC);
      Describe(&hw, k.hardware, false);
      Describe(&hel, !k.hardware, k.ramp);
      GUID guid = *k.guid;
      std::string description = k.description, name = k.name;
      if (callback(&guid, description.data(), name.data(), &hw, &hel, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }
  HRESULT CreateMaterial(IDirect3DMaterial2** material, IUnknown* outer) override {
    if (!material || outer) return DDERR_INVALIDPARAMS;
    *material = new Material;
    return D3D_OK;
  }
  HRESULT CreateViewport(IDirect3DViewport2** viewport, IUnknown* outer) override {
    if (!viewport || outer) return DDERR_INVALIDPARAMS;
    *viewport = new Viewport;
    return D3D_OK;
  }
  HRESULT CreateDevice(REFCLSID type, LPDIRECTDRAWSURFACE target, IDirect3DDevice2** device) override {
    if (!device) return DDERR_INVALIDPARAMS;
    *device = nullptr;
    Surface* surface = target ? ddraw::AsSurface(target) : nullptr;
    // The surface must have been made with DDSCAPS_3DDEVICE; a null target gives the same error.
    if (!surface || !(surface->Caps() & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    const bool hardware = type == IID_IDirect3DHALDevice;
    const bool ramp = type == IID_IDirect3DRampDevice;
    if (!hardware && !ramp && !(type == IID_IDirect3DRGBDevice) && !(type == IID_IDirect3DMMXDevice))
      return D3DERR_INVALID_DEVICE;
    if (hardware && !HardwareAllowed()) return D3DERR_INVALID_DEVICE;
    RasterTarget probe;
    // The target is filled in only to learn whether its format can be drawn to, so an unsuitable
    // surface fails here and not at the first draw.
    if (!TargetOf(surface, &probe)) return DDERR_INVALIDPIXELFORMAT;
    std::lock_guard lock(Lock());
    *device = new Device(surface, hardware, ramp);
    return D3D_OK;
  }

 private:
  // Hardware is offered only if the DirectDraw object is not limited to emulation and itself
  // reports 3D support.
  bool HardwareAllowed() {
    if (ddraw_->EmulationOnly()) return false;
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    return ddraw_->GetCaps(&caps, nullptr) == DD_OK && (caps.dwCaps & DDCAPS_3D);
  }
  ddraw::DirectDraw* ddraw_;
};

// Serves DirectDraw's queries for IDirect3D2. Each successful call makes a new object whose first
// reference belongs to the caller.
HRESULT DirectDrawInterfaces(IUnknown* object, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(iid == IID_IDirect3D2)) return E_NOINTERFACE;
  auto* ddraw = dynamic_cast<ddraw::DirectDraw*>(object);
  if (!ddraw) return E_NOINTERFACE;
  *out = static_cast<IDirect3D2*>(new Direct3D(ddraw));
  return S_OK;
}

HRESULT SurfaceInterfaces(IUnknown* object, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(iid == IID_IDirect3DTexture2)) return E_NOINTERFACE;
  auto* surface = dynamic_cast<Surface*>(object);
  if (!surface || !(surface->Caps() & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
  std::lock_guard lock(Lock());
  // A surface that already has a texture gets the same one again with another reference, so its
  // handle stays the same across queries. The lock is already held when AddRef() takes it, so
  // Lock() has to be a recursive mutex.
  if (auto it = R().bySurface.find(surface); it != R().bySurface.end()) {
    it->second->AddRef();
    *out = static_cast<IDirect3DTexture2*>(it->second);
    return S_OK;
  }
  *out = static_cast<IDirect3DTexture2*>(new Texture(surface));
  return S_OK;
}

}  // namespace

// Registers the two query functions with DirectDraw, which is how programs reach this code:
// Direct3D from a DirectDraw object, textures from a surface.
void Install() {
  ddraw::SetDirectDrawExtension(DirectDrawInterfaces);
  ddraw::SetSurfaceExtension(SurfaceInterfaces);
}

}  // namespace winapi::d3d

namespace winapi::testing {
uint32_t Direct3DBatchFlushes() { return winapi::d3d::gBatchFlushes.load(); }
}  // namespace winapi::testing
