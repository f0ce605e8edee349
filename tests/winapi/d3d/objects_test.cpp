// The Direct3D objects over DirectDraw: reaching them, creating devices, scenes, viewports, materials,
// textures and the errors callers rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "d3d.h"
#include "winapi/testing.h"

namespace {

// Checks the Direct3D objects from outside, by return codes and by pixels read back. Each test
// starts from freshly reset platform state, with the IDirect3D2 interface obtained by
// QueryInterface from the DirectDraw object. The usual path is to make a surface with Surface,
// create a device on it, draw or clear, then lock the surface and compare 16-bit values in 5-6-5
// layout: 0xF800 red, 0x07E0 green, 0x001F blue. Tests release what they create, while the fixture
// holds the two root interfaces until TearDown.
class D3dObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    winapi::testing::Reset();
    winapi::d3d::Install();
    LPDIRECTDRAW dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&ddraw_)), DD_OK);
    // QueryInterface gave ddraw_ a reference of its own, so the first interface can go without
    // ending the object.
    dd->Release();
    ASSERT_EQ(ddraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(ddraw_->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&d3d_)), DD_OK);
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT in SetUp has failed, so either pointer may still be null
    // here.
    if (d3d_) d3d_->Release();
    if (ddraw_) ddraw_->Release();
    winapi::testing::Reset();
  }
  // Creates a surface whose one reference the caller must release. With no format given,
  // DDSD_PIXELFORMAT stays out of the flags and DirectDraw chooses the format; tests that read
  // such a target back expect it to be 16 bits a pixel.
  LPDIRECTDRAWSURFACE Surface(DWORD w, DWORD h, DWORD caps, const DDPIXELFORMAT* format = nullptr) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = w, desc.dwHeight = h;
    desc.ddsCaps.dwCaps = caps;
    if (format) desc.dwFlags |= DDSD_PIXELFORMAT, desc.ddpfPixelFormat = *format;
    LPDIRECTDRAWSURFACE s = nullptr;
    // A fatal ASSERT needs a function returning void, so a failure is only recorded here and the
    // test carries on with whatever s holds.
    EXPECT_EQ(ddraw_->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }
  LPDIRECTDRAW2 ddraw_ = nullptr;
  LPDIRECT3D2 d3d_ = nullptr;
};

// The pixel a one-pixel target shows after a point drawn with the texture at (u, 0.5), decal.
uint16_t DrawTexel(LPDIRECT3DDEVICE2 device, LPDIRECTDRAWSURFACE target, D3DTEXTUREHANDLE handle, float u) {
    // The calls here go unchecked, so a failure shows up only as an unexpected pixel. Nothing
    // clears the target either: a draw that did nothing would return the pixel of the call before.
    device->BeginScene();
    device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle);
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL);
    // A transformed vertex at screen position (0, 0) with rhw 1. On a texture four texels wide, u
    // = 0.1 gives 0.4 and lands in texel 0, and u = 0.3 gives 1.2 and lands in texel 1. The white
    // vertex colour should not matter, as decal takes the texture's colour.
    D3DTLVERTEX p{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, u, 0.5f};
    device->DrawPrimitive(D3DPT_POINTLIST, D3DVT_TLVERTEX, &p, 1, 0);
    device->EndScene();
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
    const uint16_t pixel = static_cast<uint16_t*>(d.lpSurface)[0];
    target->Unlock(nullptr);
    return pixel;
}

// The two refusals differ in cause: first a valid device type on a surface lacking
// DDSCAPS_3DDEVICE, then a good surface with a GUID that names an interface and no device type.
// After that, one target serves all four types in turn, each device being released before the next
// is made.
TEST_F(D3dObjects, DevicesNeedA3dSurfaceAndAKnownType) {
  LPDIRECTDRAWSURFACE plain = Surface(16, 16, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  LPDIRECTDRAWSURFACE target = Surface(16, 16, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  LPDIRECT3DDEVICE2 device = nullptr;
  EXPECT_EQ(d3d_->CreateDevice(IID_IDirect3DRGBDevice, plain, &device), DDERR_INVALIDCAPS);
  EXPECT_EQ(d3d_->CreateDevice(IID_IDirectDraw2, target, &device), D3DERR_INVALID_DEVICE);
  for (const GUID* type : {&IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice, &IID_IDirect3DRampDevice, &IID_IDirect3DMMXDevice}) {
    ASSERT_EQ(d3d_->CreateDevice(*type, target, &device), D3D_OK);
    D3DDEVICEDESC hw{}, hel{};
    hw.dwSize = hel.dwSize = sizeof hw;
    EXPECT_EQ(device->GetCaps(&hw, &hel), D3D_OK);
    // A nonzero colour model marks the description that applies. The hardware device must fill
    // only hw and the three software ones only hel; both start zeroed, so one left alone reads as
    // 0.
    EXPECT_EQ(hw.dcmColorModel != 0, type == &IID_IDirect3DHALDevice);
    EXPECT_EQ(hel.dcmColorModel != 0, type != &IID_IDirect3DHALDevice);
    device->Release();
  }
  int devices = 0;
  // The lambda captures nothing, so it can convert to the plain callback pointer, and the counter
  // travels through the context argument. Returning D3DENUMRET_OK keeps the enumeration going; the
  // total must match the four types created above.
  d3d_->EnumDevices([](GUID*, LPSTR, LPSTR, LPD3DDEVICEDESC, LPD3DDEVICEDESC, LPVOID c) -> HRESULT {
    ++*static_cast<int*>(c);
    return D3DENUMRET_OK;
  }, &devices);
  EXPECT_EQ(devices, 4);
  plain->Release();
  target->Release();
}

// The target comes from the fixture's ordinary DirectDraw object and has the same capabilities the
// hardware device accepts in the test above. The refusal therefore depends on the d3d object,
// which was reached through the emulation-only driver.
TEST_F(D3dObjects, NoHardwareDeviceOnAnEmulationOnlyDriver) {
  LPDIRECTDRAW dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(DDCREATE_EMULATIONONLY, &dd, nullptr), DD_OK);
  LPDIRECT3D2 d3d = nullptr;
  ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&d3d)), DD_OK);
  LPDIRECTDRAWSURFACE target = Surface(8, 8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  LPDIRECT3DDEVICE2 device = nullptr;
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3DERR_INVALID_DEVICE);
  target->Release();
  d3d->Release();
  dd->Release();
}

TEST_F(D3dObjects, DrawingNeedsASceneAndValidInput) {
  LPDIRECTDRAWSURFACE target = Surface(8, 8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  LPDIRECT3DDEVICE2 device = nullptr;
  ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DRGBDevice, target, &device), D3D_OK);
  // White vertices at (0, 0), (8, 0) and (0, 8): the triangle covers the top left half of the
  // target, including the pixel read at the end.
  D3DTLVERTEX v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}, {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                      {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
  // Three vertices allow indices 0 to 2, so the last index is one past the end.
  WORD bad[3] = {0, 1, 3};
  // Outside a scene both drawing and EndScene must fail, so these checks come before BeginScene.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v, 3, 0), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  // The same memory is passed, only its declared type differs: the device must refuse
  // untransformed lit vertices by type before it draws.
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, v, 3, 0), D3DERR_INVALIDVERTEXTYPE);
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, 3, bad, 3, 0), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 12345), DDERR_INVALIDPARAMS);
  // Without culling the winding of the triangle cannot decide whether it appears.
  EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v, 3, 0), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // The valid strip is the one draw expected to succeed, so white here comes from it: 31 << 11 |
  // 63 << 5 | 31 = 0xFFFF.
  EXPECT_EQ(static_cast<uint16_t*>(desc.lpSurface)[0], 0xFFFF);
  target->Unlock(nullptr);
  device->Release();
  target->Release();
}

TEST_F(D3dObjects, ViewportClearsWithTheBackgroundMaterial) {
  LPDIRECTDRAWSURFACE target = Surface(8, 8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  // Built by hand because the Surface helper has no way to pass a depth in bits, which needs its
  // own flag, DDSD_ZBUFFERBITDEPTH.
  DDSURFACEDESC zdesc{};
  zdesc.dwSize = sizeof zdesc;
  zdesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  zdesc.dwWidth = zdesc.dwHeight = 8;
  zdesc.dwZBufferBitDepth = 16;
  zdesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
  LPDIRECTDRAWSURFACE z = nullptr;
  ASSERT_EQ(ddraw_->CreateSurface(&zdesc, &z, nullptr), DD_OK);
  // The depth buffer is attached before the device is created on the target, so the device finds
  // it in place.
  ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
  LPDIRECT3DDEVICE2 device = nullptr;
  ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DRGBDevice, target, &device), D3D_OK);
  LPDIRECT3DVIEWPORT2 viewport = nullptr;
  LPDIRECT3DMATERIAL2 material = nullptr;
  ASSERT_EQ(d3d_->CreateViewport(&viewport, nullptr), D3D_OK);
  D3DRECT all{0, 0, 8, 8};
  // Must run before AddViewport: a viewport has no surface to clear until it belongs to a device.
  EXPECT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), D3DERR_VIEWPORTHASNODEVICE);
  ASSERT_EQ(device->AddViewport(viewport), D3D_OK);
  ASSERT_EQ(device->SetCurrentViewport(viewport), D3D_OK);
  ASSERT_EQ(d3d_->CreateMaterial(&material, nullptr), D3D_OK);
  D3DMATERIAL m{};
  m.dwSize = sizeof m;
  // The background colour is taken from the diffuse part of the material; full red becomes 31 <<
  // 11 = 0xF800 in the target.
  m.diffuse = {1.0f, 0.0f, 0.0f, 0.0f};
  material->SetMaterial(&m);
  D3DMATERIALHANDLE handle = 0;
  ASSERT_EQ(material->GetHandle(device, &handle), D3D_OK);
  // A handle that no material gave out is refused. The real one is set next, so the clear below
  // uses a known background.
  EXPECT_EQ(viewport->SetBackground(99999), DDERR_INVALIDPARAMS);
  ASSERT_EQ(viewport->SetBackground(handle), D3D_OK);
  EXPECT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), D3D_OK);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // Index 9 is the second pixel of the second row when the pitch is exactly 8 pixels, so the check
  // looks beyond the first row.
  EXPECT_EQ(static_cast<uint16_t*>(desc.lpSurface)[9], 0xF800);
  target->Unlock(nullptr);
  ASSERT_EQ(z->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // The clear writes the farthest depth, 1.0, which is all ones in 16 bits.
  EXPECT_EQ(static_cast<uint16_t*>(desc.lpSurface)[9], 0xFFFF);
  z->Unlock(nullptr);
  material->Release();
  viewport->Release();
  device->Release();
  z->Release();
  target->Release();
}

TEST_F(D3dObjects, TexturesLoadFromTheirSourceAndFollowPaletteChanges) {
  DDPIXELFORMAT pal4{};
  pal4.dwSize = sizeof pal4;
  pal4.dwFlags = DDPF_PALETTEINDEXED4 | DDPF_RGB;
  pal4.dwRGBBitCount = 4;
  LPDIRECTDRAWSURFACE src = Surface(4, 1, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &pal4);
  LPDIRECTDRAWSURFACE dst = Surface(4, 1, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &pal4);
  // Entry fields run red, green, blue, flags, so index 1 is red and index 2 blue; the rest are
  // black.
  PALETTEENTRY entries[16] = {};
  entries[1] = {255, 0, 0, 0};
  entries[2] = {0, 0, 255, 0};
  LPDIRECTDRAWPALETTE palette = nullptr;
  ASSERT_EQ(ddraw_->CreatePalette(DDPCAPS_4BIT, entries, &palette, nullptr), DD_OK);
  // Source and destination share one palette object, so a single SetEntries further down reaches
  // both.
  src->SetPalette(palette);
  dst->SetPalette(palette);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  ASSERT_EQ(src->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  static_cast<uint8_t*>(desc.lpSurface)[0] = 0x12;  // texel 0 index 1, texel 1 index 2
  src->Unlock(nullptr);
  LPDIRECT3DTEXTURE2 from = nullptr, to = nullptr, again = nullptr;
  ASSERT_EQ(src->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&from)), DD_OK);
  ASSERT_EQ(dst->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&to)), DD_OK);
  ASSERT_EQ(dst->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&again)), DD_OK);
  EXPECT_EQ(to, again);  // one texture object a surface
  // Asking for the interface again added a reference even though the pointer is the same, so it
  // needs its own Release.
  again->Release();
  ASSERT_EQ(to->Load(from), D3D_OK);
  // Draw texel 0, then change the palette entry and see the change after PaletteChanged.
  LPDIRECTDRAWSURFACE target = Surface(1, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  LPDIRECT3DDEVICE2 device = nullptr;
  ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DRGBDevice, target, &device), D3D_OK);
  D3DTEXTUREHANDLE handle = 0;
  ASSERT_EQ(to->GetHandle(device, &handle), D3D_OK);
  EXPECT_EQ(DrawTexel(device, target, handle, 0.1f), 0xF800);
  EXPECT_EQ(DrawTexel(device, target, handle, 0.3f), 0x001F);
  entries[1] = {0, 255, 0, 0};
  palette->SetEntries(0, 0, 16, entries);
  // The draw before left blue in the target, so red proves that this draw took place and that it
  // still used the colours from before SetEntries.
  EXPECT_EQ(DrawTexel(device, target, handle, 0.1f), 0xF800);  // not yet told
  EXPECT_EQ(to->PaletteChanged(0, 16), D3D_OK);
  // PaletteChanged alone is enough to bring in the new colour, with no second Load: full green is
  // 63 << 5 = 0x07E0.
  EXPECT_EQ(DrawTexel(device, target, handle, 0.1f), 0x07E0);
  // A source of another size is refused.
  LPDIRECTDRAWSURFACE other = Surface(8, 1, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &pal4);
  LPDIRECT3DTEXTURE2 otherTex = nullptr;
  ASSERT_EQ(other->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&otherTex)), DD_OK);
  // Eight texels wide against four: the sizes must match, as Load does not scale.
  EXPECT_EQ(to->Load(otherTex), D3DERR_TEXTURE_LOAD_FAILED);
  otherTex->Release();
  other->Release();
  device->Release();
  target->Release();
  from->Release();
  to->Release();
  palette->Release();
  src->Release();
  dst->Release();
}

// A program with fewer texture slots than textures loads one source into one slot after another, frame after
// frame: every load shows the source as it is at that load, its texels rewritten in place or its palette changed
// in between, and a slot loaded from another source and back shows each in turn.
TEST_F(D3dObjects, EachLoadShowsTheSourceAsItIsThenWhateverWasLoadedBefore) {
  DDPIXELFORMAT pal4{};
  pal4.dwSize = sizeof pal4;
  pal4.dwFlags = DDPF_PALETTEINDEXED4 | DDPF_RGB;
  pal4.dwRGBBitCount = 4;
  PALETTEENTRY entries[16] = {};
  entries[1] = {255, 0, 0, 0};
  entries[2] = {0, 0, 255, 0};
  LPDIRECTDRAWPALETTE palette = nullptr;
  ASSERT_EQ(ddraw_->CreatePalette(DDPCAPS_4BIT, entries, &palette, nullptr), DD_OK);
  // Sources sit in system memory and slots in video memory, all four with the same format and
  // size, so any source can load into any slot.
  LPDIRECTDRAWSURFACE sources[2] = {Surface(4, 1, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &pal4),
                                    Surface(4, 1, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &pal4)};
  LPDIRECTDRAWSURFACE slots[2] = {Surface(4, 1, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &pal4),
                                  Surface(4, 1, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &pal4)};
  LPDIRECT3DTEXTURE2 from[2] = {}, to[2] = {};
  for (int i = 0; i < 2; ++i) {
    sources[i]->SetPalette(palette);
    slots[i]->SetPalette(palette);
    ASSERT_EQ(sources[i]->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&from[i])), DD_OK);
    ASSERT_EQ(slots[i]->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&to[i])), DD_OK);
  }
  // Puts two texels into the first byte, high four bits first. The lambda returns void, so ASSERT
  // is allowed, but a failure leaves only the lambda and not the test.
  const auto write = [](LPDIRECTDRAWSURFACE s, uint8_t firstPair) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<uint8_t*>(desc.lpSurface)[0] = firstPair;
    s->Unlock(nullptr);
  };
  write(sources[0], 0x10);  // texel 0: index 1
  write(sources[1], 0x20);  // texel 0: index 2
  LPDIRECTDRAWSURFACE target = Surface(1, 1, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
  LPDIRECT3DDEVICE2 device = nullptr;
  ASSERT_EQ(d3d_->CreateDevice(IID_IDirect3DRGBDevice, target, &device), D3D_OK);
  // Texel 0 of the slot `slot` as drawn.
  const auto shown = [&](int slot) {
    // The handle is asked for on each call, so the check holds even if a Load were to change it.
    D3DTEXTUREHANDLE handle = 0;
    EXPECT_EQ(to[slot]->GetHandle(device, &handle), D3D_OK);
    return DrawTexel(device, target, handle, 0.1f);
  };
  // One load and what it must show. Steps build on each other: texels, palette and slot contents
  // carry over from one row to the next.
  struct Step {
    const char* what;
    int slot, source;
    uint8_t rewrite;     // the source's first byte written before the load (0: left)
    uint8_t green;       // palette entry 1 made green before the load
    uint16_t expected;   // texel 0 drawn from the slot after the load
  };
  // Source 0 starts red and source 1 blue. The fifth and sixth rows load source 0 into slot 1,
  // which already came from source 0, so remembering only which source was loaded would show stale
  // texels. The last row goes further: source 0 again holds the byte slot 0 was loaded with, and
  // only the palette differs. Reordering rows changes the expected colours.
  const Step steps[] = {
      {"first load", 0, 0, 0, 0, 0xF800},
      {"the same source into the other slot", 1, 0, 0, 0, 0xF800},
      {"another source into the first slot", 0, 1, 0, 0, 0x001F},
      {"the first source back", 0, 0, 0, 0, 0xF800},
      {"its texels rewritten in place", 1, 0, 0x20, 0, 0x001F},
      {"and back again", 1, 0, 0x10, 0, 0xF800},
      {"its palette entry changed", 0, 0, 0, 1, 0x07E0},
  };
  for (const Step& step : steps) {
    // Zero means no rewrite, so a step cannot ask for a first byte of 0x00.
    if (step.rewrite) write(sources[step.source], step.rewrite);
    // The green entry is never turned back to red, so a row added after this step must expect
    // green wherever texel 0 has index 1.
    if (step.green) {
      entries[1] = {0, 255, 0, 0};
      palette->SetEntries(0, 0, 16, entries);
    }
    // No PaletteChanged is called in this test: Load by itself must pick up the palette as it
    // stands.
    ASSERT_EQ(to[step.slot]->Load(from[step.source]), D3D_OK) << step.what;
    EXPECT_EQ(shown(step.slot), step.expected) << step.what;
  }
  device->Release();
  target->Release();
  for (int i = 0; i < 2; ++i) {
    from[i]->Release();
    to[i]->Release();
    sources[i]->Release();
    slots[i]->Release();
  }
  palette->Release();
}

}  // namespace
