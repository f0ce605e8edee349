// Blits of the DirectDraw stand-in at 640 x 480, turning a shown frame into host pixels, and the program's display
// taking up a render module's page.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ddraw.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

struct Display {
  IDirectDraw2* dd = nullptr;
  IDirectDrawSurface* source = nullptr;
  IDirectDrawSurface* dest = nullptr;

  explicit Display(DWORD bits) {
    IDirectDraw* first = nullptr;
    DirectDrawCreate(nullptr, &first, nullptr);
    first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd));
    first->Release();
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = 640;
    desc.dwHeight = 480;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (bits == 8 ? DDPF_PALETTEINDEXED8 : 0);
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    desc.ddpfPixelFormat.dwRBitMask = bits == 16 ? 0xF800 : 0;
    desc.ddpfPixelFormat.dwGBitMask = bits == 16 ? 0x07E0 : 0;
    desc.ddpfPixelFormat.dwBBitMask = bits == 16 ? 0x001F : 0;
    dd->CreateSurface(&desc, &source, nullptr);
    dd->CreateSurface(&desc, &dest, nullptr);
    DDCOLORKEY key{0, 0};
    source->SetColorKey(DDCKEY_SRCBLT, &key);
  }
  ~Display() {
    source->Release();
    dest->Release();
    dd->Release();
  }
};

void BM_BltCopy(benchmark::State& state) {
  Display display(static_cast<DWORD>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(display.dest->Blt(nullptr, display.source, nullptr, DDBLT_WAIT, nullptr));
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_BltCopy)->Arg(8)->Arg(16);

void BM_BltColourKey(benchmark::State& state) {
  Display display(16);
  for (auto _ : state)
    benchmark::DoNotOptimize(display.dest->Blt(nullptr, display.source, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr));
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_BltColourKey);

void BM_BltStretchHalf(benchmark::State& state) {
  Display display(16);
  RECT half{0, 0, 320, 240};
  for (auto _ : state) benchmark::DoNotOptimize(display.dest->Blt(&half, display.source, nullptr, DDBLT_WAIT, nullptr));
  state.SetItemsProcessed(state.iterations() * 320 * 240);
}
BENCHMARK(BM_BltStretchHalf);

// A full-screen display of `width` x `height` at `bits` with a flipping primary, as a render module makes it.
struct FullScreen {
  HWND window = nullptr;
  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* front = nullptr;

  FullScreen(DWORD width, DWORD height, DWORD bits) {
    winapi::testing::Reset();
    WNDCLASSA cls{};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "BenchClass";
    RegisterClassA(&cls);
    window = CreateWindowExA(0, "BenchClass", "bench", WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int>(width),
                             static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
    DirectDrawCreate(nullptr, &dd, nullptr);
    dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    dd->SetDisplayMode(width, height, bits);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    dd->CreateSurface(&desc, &front, nullptr);
  }
  ~FullScreen() {
    front->Release();
    dd->Release();
    DestroyWindow(window);
  }
};

void BM_FlipAndCapture(benchmark::State& state) {
  FullScreen screen(640, 480, static_cast<DWORD>(state.range(0)));
  winapi::testing::HostFrameData frame;
  for (auto _ : state) {
    screen.front->Flip(nullptr, DDFLIP_WAIT);
    benchmark::DoNotOptimize(winapi::testing::HostFrame(&frame));
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_FlipAndCapture)->Arg(8)->Arg(16)->Arg(32);

// A round's pass on the hardware back end at 800 x 600 x 16: the module flips its page, then the program copies its
// 25 x 25 pointer area onto its own display, which first takes up the page on the screen (Arg 1). Arg 0 copies onto
// an off-screen surface of the same size instead: the same pass without taking anything up, for comparison.
void BM_PointerOverModulePage(benchmark::State& state) {
  FullScreen screen(800, 600, 16);
  IDirectDraw* program = nullptr;
  DirectDrawCreate(nullptr, &program, nullptr);
  program->SetCooperativeLevel(screen.window, DDSCL_NORMAL);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* own = nullptr;
  program->CreateSurface(&desc, &own, nullptr);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = desc.dwHeight = 25;
  IDirectDrawSurface* pointer = nullptr;
  program->CreateSurface(&desc, &pointer, nullptr);
  desc.dwWidth = 800;
  desc.dwHeight = 600;
  IDirectDrawSurface* offscreen = nullptr;
  program->CreateSurface(&desc, &offscreen, nullptr);
  IDirectDrawSurface* target = state.range(0) ? own : offscreen;
  for (auto _ : state) {
    screen.front->Flip(nullptr, DDFLIP_WAIT);
    benchmark::DoNotOptimize(target->BltFast(0, 0, pointer, nullptr, DDBLTFAST_WAIT));
  }
  offscreen->Release();
  pointer->Release();
  own->Release();
  program->Release();
}
BENCHMARK(BM_PointerOverModulePage)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
