// The software render module: the 3D interface drawn by this platform's own rasteriser, with the texture model
// of the first-generation cards: 8-bit palette indices against one shared palette, alpha-intensity and
// index-alpha texels, and colour keying against the shared palette's colours. The display, the depth buffer and
// the triangle set-up are the Direct3D module's, loaded beside this one; what this module adds is the texel
// model: it keeps the game's texels as given and hands the Direct3D module 32-bit pictures of them, made again
// whenever the shared palette or the colour key they were made with changes.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platformlib/gfx/vortel.h"
#include "windows.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The Direct3D module's table, bound by name.
VortelDriver inner{};
VortelListsFn innerLists = nullptr;

template <typename Fn>
void Bind(Fn& slot, const char* name) {
  FARPROC p = GetProcAddress(inner.module, name);
  std::memcpy(&slot, &p, sizeof slot);
}

bool Bound() {
  if (inner.module) return true;
  inner.module = LoadLibraryA("drvd3d");
  if (!inner.module) return false;
  Bind(inner.about, "VORTEL_about");
  Bind(inner.is, "VORTEL_is");
  Bind(inner.init, "VORTEL_init");
  Bind(inner.restore, "VORTEL_restore");
  Bind(inner.selectdisplay, "VORTEL_selectdisplay");
  Bind(inner.setvideomode, "VORTEL_setvideomode");
  Bind(inner.talloc, "VORTEL_talloc");
  Bind(inner.tupdate, "VORTEL_tupdate");
  Bind(inner.treset, "VORTEL_treset");
  Bind(inner.window, "VORTEL_window");
  Bind(inner.clearwindow, "VORTEL_clearwindow");
  Bind(inner.flushwindow, "VORTEL_flushwindow");
  Bind(inner.pageflip, "VORTEL_pageflip");
  Bind(inner.sync, "VORTEL_sync");
  Bind(inner.clip, "VORTEL_clip");
  Bind(inner.setstate, "VORTEL_setstate");
  Bind(inner.settexture, "VORTEL_settexture");
  Bind(inner.lockwindow, "VORTEL_lockwindow");
  Bind(inner.unlockwindow, "VORTEL_unlockwindow");
  Bind(inner.readrect, "VORTEL_readrect");
  Bind(inner.writerect, "VORTEL_writerect");
  Bind(inner.drawquad, "VORTEL_drawquad");
  Bind(inner.drawquadmesh, "VORTEL_drawquadmesh");
  Bind(inner.drawtri, "VORTEL_drawtri");
  Bind(inner.drawtrimesh, "VORTEL_drawtrimesh");
  Bind(inner.drawtristrip, "VORTEL_drawtristrip");
  Bind(inner.drawtrifan, "VORTEL_drawtrifan");
  Bind(inner.drawline, "VORTEL_drawline");
  Bind(inner.drawlinemesh, "VORTEL_drawlinemesh");
  Bind(inner.drawlinestrip, "VORTEL_drawlinestrip");
  Bind(inner.drawpoint, "VORTEL_drawpoint");
  Bind(inner.drawpointstrip, "VORTEL_drawpointstrip");
  Bind(inner.drawpointmesh, "VORTEL_drawpointmesh");
  Bind(innerLists, "drvd3d_lists");
  return true;
}

// The capability record: the Direct3D module's (sizes, modes) under this module's tag, and its own format list.
uint8_t about[128];
constexpr int32_t kTag = ('S' << 24) | ('O' << 16) | ('F' << 8) | 'T';
// Formats 2 (8-bit palette), 3 (1-5-5-5), 4 (5-6-5), 7 (4-4-4-4), 8 (alpha-intensity 4-4) and 9 (index-alpha).
int32_t textureTypes[11] = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, -1};
constexpr int kInnerFormat = 6;  // 32-bit ARGB

// One texture: the game's texels as given, and the 32-bit picture of them the Direct3D module holds.
struct SoftTexture {
  int32_t width = 0, height = 0, format = 0;
  std::vector<uint8_t> texels;
  std::vector<uint32_t> picture;
  intptr_t inner = 0;
  bool filled = false, made = false;
  uint64_t paletteMade = 0;  // the digest of the shared palette the picture was made with
  bool keyedMade = false;
  uint32_t keyMade = 0;
  SoftTexture* next = nullptr;
};
SoftTexture* textures = nullptr;

// The palette the palettised textures are read through, one for all of them, and a digest of its entries: a
// picture made with the same entries stays good when the game sends a sprite's palette and then the course's again.
uint32_t palette[256];
uint64_t paletteDigest = 0;

uint64_t Digest(const uint32_t* entries) {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < 256; ++i) h = (h ^ entries[i]) * 1099511628211ull;
  return h;
}

// Transparency (state 10: 0 none, 1 colour key, 2 alpha) and the key colour (state 12).
int32_t transparency = 0;
uint32_t keyColour = 0xFF000000u;
SoftTexture* current = nullptr;
// What the Direct3D module was last given, so that unchanged states are not sent again.
intptr_t boundInner = -1;
int32_t sentBlend = -1, sentTest = -1;

int TexelBytes(int32_t format) { return format == 2 || format == 8 ? 1 : 2; }
bool ReadsPalette(int32_t format) { return format == 2 || format == 9; }

uint32_t Expand(uint32_t v, int bits) {
  return bits == 4 ? v * 17u : bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4);
}

// The picture of a texture: palette colours looked up, alpha from the format, and, while keying, texels whose
// colour is the key clear.
void MakePicture(SoftTexture& t, bool keyed) {
  const size_t count = static_cast<size_t>(t.width) * t.height;
  t.picture.resize(count);
  const uint32_t key = keyColour & 0xFFFFFFu;
  for (size_t k = 0; k < count; ++k) {
    uint32_t argb = 0;
    if (TexelBytes(t.format) == 1) {
      const uint8_t v = t.texels[k];
      if (t.format == 2) argb = 0xFF000000u | (palette[v] & 0xFFFFFFu);
      else argb = Expand(v >> 4, 4) << 24 | Expand(v & 15u, 4) * 0x010101u;
    } else {
      uint16_t v;
      std::memcpy(&v, t.texels.data() + 2 * k, 2);
      switch (t.format) {
        case 9: argb = static_cast<uint32_t>(v >> 8) << 24 | (palette[v & 255u] & 0xFFFFFFu); break;
        case 3:
          argb = ((v & 0x8000u) ? 0xFF000000u : 0u) | Expand(v >> 10 & 31u, 5) << 16 | Expand(v >> 5 & 31u, 5) << 8 |
                 Expand(v & 31u, 5);
          break;
        case 4: argb = 0xFF000000u | Expand(v >> 11, 5) << 16 | Expand(v >> 5 & 63u, 6) << 8 | Expand(v & 31u, 5); break;
        default:
          argb = Expand(v >> 12, 4) << 24 | Expand(v >> 8 & 15u, 4) << 16 | Expand(v >> 4 & 15u, 4) << 8 |
                 Expand(v & 15u, 4);
          break;
      }
    }
    if (keyed && (argb & 0xFFFFFFu) == key) argb = 0;
    t.picture[k] = argb;
  }
  t.made = true;
  t.paletteMade = paletteDigest;
  t.keyedMade = keyed;
  t.keyMade = keyColour;
}

// Brings the current texture's picture and the Direct3D module's states to what the next primitive needs.
void Prepare() {
  SoftTexture* t = current;
  const bool keyed = transparency == 1;
  if (t && t->filled) {
    const bool stale = !t->made || t->keyedMade != keyed || (keyed && t->keyMade != keyColour) ||
                       (ReadsPalette(t->format) && t->paletteMade != paletteDigest);
    if (stale) {
      MakePicture(*t, keyed);
      inner.tupdate(t->inner, t->picture.data(), nullptr);
      boundInner = -1;  // a load takes a new device handle
    }
  }
  const intptr_t want = t && t->filled ? t->inner : 0;
  if (want != boundInner) {
    inner.settexture(want);
    boundInner = want;
  }
  // Alpha-intensity texels blend by their alpha whatever the transparency, as those cards combine them.
  const bool alphaTexels = t && t->format == 8;
  const int32_t blend = transparency == 2 || alphaTexels ? 2 : 0;
  const int32_t test = transparency != 0 || alphaTexels ? 1 : 0;
  if (blend != sentBlend) inner.setstate(10, blend), sentBlend = blend;
  if (test != sentTest) inner.setstate(36, test), sentTest = test;
}

// What the Direct3D module was given is known only within its scene: a frame's end, a clear, a lock or a change of
// target may leave its device otherwise, so the next primitive sends the texture and states again.
void Forget() { boundInner = -1, sentBlend = sentTest = -1; }

void FreeTextures() {
  while (textures) {
    SoftTexture* next = textures->next;
    delete textures;
    textures = next;
  }
  current = nullptr;
  boundInner = -1;
}

}  // namespace

template <typename Slot>
using Entry = std::remove_pointer_t<Slot>;
EXPORT Entry<decltype(VortelDriver::about)> VORTEL_about;
EXPORT Entry<decltype(VortelDriver::is)> VORTEL_is;
EXPORT Entry<decltype(VortelDriver::init)> VORTEL_init;
EXPORT Entry<decltype(VortelDriver::restore)> VORTEL_restore;
EXPORT Entry<decltype(VortelDriver::selectdisplay)> VORTEL_selectdisplay;
EXPORT Entry<decltype(VortelDriver::setvideomode)> VORTEL_setvideomode;
EXPORT Entry<decltype(VortelDriver::talloc)> VORTEL_talloc;
EXPORT Entry<decltype(VortelDriver::tupdate)> VORTEL_tupdate;
EXPORT Entry<decltype(VortelDriver::treset)> VORTEL_treset;
EXPORT Entry<decltype(VortelDriver::window)> VORTEL_window;
EXPORT Entry<decltype(VortelDriver::clearwindow)> VORTEL_clearwindow;
EXPORT Entry<decltype(VortelDriver::flushwindow)> VORTEL_flushwindow;
EXPORT Entry<decltype(VortelDriver::pageflip)> VORTEL_pageflip;
EXPORT Entry<decltype(VortelDriver::sync)> VORTEL_sync;
EXPORT Entry<decltype(VortelDriver::clip)> VORTEL_clip;
EXPORT Entry<decltype(VortelDriver::setstate)> VORTEL_setstate;
EXPORT Entry<decltype(VortelDriver::settexture)> VORTEL_settexture;
EXPORT Entry<decltype(VortelDriver::lockwindow)> VORTEL_lockwindow;
EXPORT Entry<decltype(VortelDriver::unlockwindow)> VORTEL_unlockwindow;
EXPORT Entry<decltype(VortelDriver::readrect)> VORTEL_readrect;
EXPORT Entry<decltype(VortelDriver::writerect)> VORTEL_writerect;
EXPORT Entry<decltype(VortelDriver::drawquad)> VORTEL_drawquad;
EXPORT Entry<decltype(VortelDriver::drawquadmesh)> VORTEL_drawquadmesh;
EXPORT Entry<decltype(VortelDriver::drawtri)> VORTEL_drawtri;
EXPORT Entry<decltype(VortelDriver::drawtrimesh)> VORTEL_drawtrimesh;
EXPORT Entry<decltype(VortelDriver::drawtristrip)> VORTEL_drawtristrip;
EXPORT Entry<decltype(VortelDriver::drawtrifan)> VORTEL_drawtrifan;
EXPORT Entry<decltype(VortelDriver::drawline)> VORTEL_drawline;
EXPORT Entry<decltype(VortelDriver::drawlinemesh)> VORTEL_drawlinemesh;
EXPORT Entry<decltype(VortelDriver::drawlinestrip)> VORTEL_drawlinestrip;
EXPORT Entry<decltype(VortelDriver::drawpoint)> VORTEL_drawpoint;
EXPORT Entry<decltype(VortelDriver::drawpointstrip)> VORTEL_drawpointstrip;
EXPORT Entry<decltype(VortelDriver::drawpointmesh)> VORTEL_drawpointmesh;
// The lists the capability record names (0 texture types, 1 palette types, 2 display modes), reached as the
// Direct3D module's are: a 64-bit address does not fit the record's words.
EXPORT Entry<VortelListsFn> drvd3d_lists;

EXPORT intptr_t VORTEL_about() {
  if (!Bound() || !inner.about) return 0;
  const auto* record = reinterpret_cast<const uint8_t*>(inner.about());
  if (!record) return 0;
  std::memcpy(about, record, sizeof about);
  std::memcpy(about, &kTag, 4);
  return reinterpret_cast<intptr_t>(about);
}

EXPORT const void* drvd3d_lists(int32_t which) {
  if (which == 0) return textureTypes;
  return Bound() && innerLists ? innerLists(which) : nullptr;
}

EXPORT intptr_t VORTEL_is() { return Bound() && inner.is ? inner.is() : 0; }
EXPORT intptr_t VORTEL_init() { return Bound() ? inner.init() : 0; }
EXPORT intptr_t VORTEL_restore() {
  FreeTextures();
  return Bound() ? inner.restore() : 0;
}
EXPORT int32_t VORTEL_selectdisplay(int32_t index) { return Bound() ? inner.selectdisplay(index) : 0; }
EXPORT int32_t VORTEL_setvideomode(int32_t mode, int32_t pages, int32_t third) {
  Forget();
  return Bound() ? inner.setvideomode(mode, pages, third) : 0;
}

EXPORT intptr_t VORTEL_talloc(int32_t width, int32_t height, int32_t format, intptr_t, intptr_t) {
  if (!Bound() || width <= 0 || height <= 0 || format < 0 || format > 9 || !textureTypes[format]) return 0;
  const intptr_t picture = inner.talloc(width, height, kInnerFormat, 0, 0);
  if (!picture) return 0;
  auto* t = new (std::nothrow) SoftTexture;
  if (!t) return 0;
  t->width = width, t->height = height, t->format = format, t->inner = picture;
  t->texels.assign(static_cast<size_t>(width) * height * TexelBytes(format), 0);
  t->next = textures;
  textures = t;
  return reinterpret_cast<intptr_t>(t);
}

EXPORT intptr_t VORTEL_tupdate(intptr_t handle, const void* pixels, const void* colours) {
  // A palette goes to the one table every palettised texture reads; only a change makes their pictures stale.
  if (colours && std::memcmp(palette, colours, sizeof palette) != 0) {
    std::memcpy(palette, colours, sizeof palette);
    paletteDigest = Digest(palette);
  }
  auto* t = reinterpret_cast<SoftTexture*>(handle);
  if (!t) return 0;
  if (pixels) {
    std::memcpy(t->texels.data(), pixels, t->texels.size());
    t->filled = true;
    t->made = false;
  }
  return handle;
}

EXPORT intptr_t VORTEL_treset() {
  FreeTextures();
  return Bound() ? inner.treset() : 0;
}

EXPORT int32_t VORTEL_window(int32_t index) {
  Forget();
  return Bound() ? inner.window(index) : 0;
}
EXPORT intptr_t VORTEL_clearwindow() {
  Forget();
  return inner.clearwindow();
}
EXPORT intptr_t VORTEL_flushwindow() {
  Forget();
  return inner.flushwindow();
}
EXPORT intptr_t VORTEL_pageflip() {
  Forget();
  return inner.pageflip();
}
EXPORT int32_t VORTEL_sync(int32_t n) { return inner.sync(n); }
EXPORT int32_t VORTEL_clip(int32_t x, int32_t y, int32_t w, int32_t h) { return inner.clip(x, y, w, h); }

EXPORT int32_t VORTEL_settexture(intptr_t handle) {
  current = reinterpret_cast<SoftTexture*>(handle);
  return 1;
}

EXPORT intptr_t VORTEL_setstate(int32_t state, intptr_t value) {
  switch (state) {
    case 1: return VORTEL_settexture(value);
    case 10:
      if (value < 0 || value > 2) return 0;
      transparency = static_cast<int32_t>(value);
      return 1;
    case 12: keyColour = static_cast<uint32_t>(value); return 1;
    case 108: return 0;  // the Glide modules' window state
  }
  if (!Bound()) return 0;
  Forget();
  return inner.setstate(state, value);
}

EXPORT VortelLock* VORTEL_lockwindow() {
  Forget();
  return inner.lockwindow();
}
EXPORT int32_t VORTEL_unlockwindow(VortelLock* lock) { return inner.unlockwindow(lock); }
EXPORT int32_t VORTEL_readrect(int32_t x, int32_t y, int32_t w, int32_t h, void* buffer) {
  Forget();
  return inner.readrect(x, y, w, h, buffer);
}
EXPORT int32_t VORTEL_writerect(int32_t x, int32_t y, int32_t w, int32_t h, void* buffer) {
  Forget();
  return inner.writerect(x, y, w, h, buffer);
}

EXPORT int32_t VORTEL_drawquad(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c,
                               const VortelVertex* d) {
  Prepare();
  return inner.drawquad(a, b, c, d);
}
EXPORT int32_t VORTEL_drawquadmesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  Prepare();
  return inner.drawquadmesh(count, v, idx);
}
EXPORT int32_t VORTEL_drawtri(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c) {
  Prepare();
  return inner.drawtri(a, b, c);
}
EXPORT int32_t VORTEL_drawtrimesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  Prepare();
  return inner.drawtrimesh(count, v, idx);
}
EXPORT int32_t VORTEL_drawtristrip(int32_t count, const VortelVertex* v) {
  Prepare();
  return inner.drawtristrip(count, v);
}
EXPORT int32_t VORTEL_drawtrifan(int32_t count, const VortelVertex* v) {
  Prepare();
  return inner.drawtrifan(count, v);
}
EXPORT int32_t VORTEL_drawline(const VortelVertex* a, const VortelVertex* b) {
  Prepare();
  return inner.drawline(a, b);
}
EXPORT int32_t VORTEL_drawlinemesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  Prepare();
  return inner.drawlinemesh(count, v, idx);
}
EXPORT int32_t VORTEL_drawlinestrip(int32_t count, const VortelVertex* v) {
  Prepare();
  return inner.drawlinestrip(count, v);
}
EXPORT int32_t VORTEL_drawpoint(const VortelVertex* a) {
  Prepare();
  return inner.drawpoint(a);
}
EXPORT int32_t VORTEL_drawpointstrip(int32_t count, const VortelVertex* v) {
  Prepare();
  return inner.drawpointstrip(count, v);
}
EXPORT int32_t VORTEL_drawpointmesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  Prepare();
  return inner.drawpointmesh(count, v, idx);
}
