// DirectDraw objects over the fake display driver: modes, capabilities, cooperative level and faults.
#include <algorithm>

#include "ddraw_fixture.h"

namespace {

using winapi::testing::FakeDisplay;
using winapi::testing::FakeDisplayMode;

class DisplayTest : public DDrawTest {};

// What a test keeps of one enumerated mode; the descriptor itself belongs to the enumeration.
struct Listed {
  DWORD width, height, bits, red, green, refresh, flags;
};

// Enumeration callback; the context must point to a vector of Listed. It cancels once three
// entries are stored, so a list that is used again has to be cleared first.
HRESULT Collect(LPDDSURFACEDESC desc, LPVOID context) {
  auto* list = static_cast<std::vector<Listed>*>(context);
  list->push_back({desc->dwWidth, desc->dwHeight, desc->ddpfPixelFormat.dwRGBBitCount,
                   desc->ddpfPixelFormat.dwRBitMask, desc->ddpfPixelFormat.dwGBitMask, desc->dwRefreshRate,
                   desc->ddpfPixelFormat.dwFlags});
  return list->size() < 3 ? DDENUMRET_OK : DDENUMRET_CANCEL;
}

TEST_F(DisplayTest, ModeListComesFromTheDriverInOrderWithPixelFormats) {
  FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  // Four modes with the callback stopping after three, so the last one must not arrive in the
  // first listing. The sizes, depths and rates differ enough to reveal a changed order.
  display.modes = {{320, 200, 8, 70}, {640, 480, 15, 60}, {640, 480, 16, 75}, {800, 600, 32, 0}};
  winapi::testing::SetFakeDisplay(display);
  Open();
  std::vector<Listed> list;
  ASSERT_EQ(dd_->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &list, Collect), DD_OK);
  ASSERT_EQ(list.size(), 3u);  // the callback cancels after three
  EXPECT_EQ(list[0].width, 320u);
  EXPECT_TRUE(list[0].flags & DDPF_PALETTEINDEXED8);
  EXPECT_EQ(list[0].refresh, 70u);
  EXPECT_EQ(list[1].bits, 16u);
  // The mode given to the driver as 15 bits is reported with 16 bits a pixel, so only the masks
  // tell it from 5-6-5: green has five bits here and six in the next entry.
  EXPECT_EQ(list[1].green, 0x03E0u);  // 5-5-5
  EXPECT_EQ(list[2].green, 0x07E0u);  // 5-6-5
  // A filter picks modes by size.
  DDSURFACEDESC filter = Desc(0);
  // Assigning the flags replaces those set by Desc, leaving the width as the only criterion.
  filter.dwFlags = DDSD_WIDTH;
  filter.dwWidth = 800;
  // Empties the list so that the callback's limit of three starts again.
  list.clear();
  dd_->EnumDisplayModes(0, &filter, &list, Collect);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].bits, 32u);
  EXPECT_EQ(list[0].refresh, 0u);  // refresh rates only when asked for
}

// Full-screen modes show in a window on the host's screen: those larger than the desktop in either direction are
// neither listed nor set.
TEST_F(DisplayTest, ModesLargerThanTheDesktopAreNeitherListedNorSet) {
  // The desktop sizes include one that is wide but low: 1024 by 768 fits into 1280 by 720 in
  // width, yet its height rules it out.
  const struct {
    uint32_t desktopWidth, desktopHeight;
    std::vector<DWORD> widths;  // the 16-bit modes listed
  } cases[] = {
      {1024, 768, {640, 800, 1024}},
      {1280, 1024, {640, 800, 1024, 1280}},
      {1600, 1200, {640, 800, 1024, 1280, 1600}},
      {1280, 720, {640, 800}},  // wide enough for 1024, not tall enough
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktopWidth);
    FakeDisplay display = winapi::testing::DefaultFakeDisplay();
    display.desktopWidth = c.desktopWidth;
    display.desktopHeight = c.desktopHeight;
    winapi::testing::SetFakeDisplay(display);
    Open();
    std::vector<DWORD> widths;
    // A lambda without captures converts to the plain callback pointer, so the result list travels
    // through the context argument. Counting 16-bit modes alone gives each size once.
    dd_->EnumDisplayModes(0, nullptr, &widths, [](LPDDSURFACEDESC desc, LPVOID context) -> HRESULT {
      if (desc->ddpfPixelFormat.dwRGBBitCount == 16) static_cast<std::vector<DWORD>*>(context)->push_back(desc->dwWidth);
      return DDENUMRET_OK;
    });
    EXPECT_EQ(widths, c.widths);
    ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // Goes through the driver's own modes, not the listed ones, so that those left out are also
    // requested and must be refused.
    for (const FakeDisplayMode& m : display.modes) {
      if (m.bits != 16) continue;
      const bool listed = std::find(c.widths.begin(), c.widths.end(), m.width) != c.widths.end();
      EXPECT_EQ(dd_->SetDisplayMode(m.width, m.height, 16, 0, 0), listed ? DD_OK : DDERR_INVALIDMODE) << m.width;
    }
    // The loop opens a new object each time. The old one has to give up exclusive mode first, and
    // the null keeps TearDown from releasing it again if a later step fails.
    dd_->RestoreDisplayMode();
    dd_->Release();
    dd_ = nullptr;
  }
}

TEST_F(DisplayTest, CapabilitiesOfTheDriverAndOfTheEmulation) {
  FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  display.halCaps = DDCAPS_BLT | DDCAPS_BANKSWITCHED;
  display.videoMemory = 3u << 20;
  winapi::testing::SetFakeDisplay(display);
  Open();
  DDCAPS hal{};
  DDCAPS hel{};
  // GetCaps receives structures whose size the caller must state, as usual in DirectDraw.
  hal.dwSize = hel.dwSize = sizeof(DDCAPS);
  ASSERT_EQ(dd_->GetCaps(&hal, &hel), DD_OK);
  // Chosen unlike the emulation's capabilities, so a mix-up of the two output structures would
  // show.
  EXPECT_EQ(hal.dwCaps, static_cast<DWORD>(DDCAPS_BLT | DDCAPS_BANKSWITCHED));
  EXPECT_EQ(hal.dwVidMemTotal, 3u << 20);
  EXPECT_EQ(hel.dwCaps, display.helCaps);
  EXPECT_TRUE(hal.ddsCaps.dwCaps & DDSCAPS_FLIP);
  // The emulation needs a new object, because the driver is chosen when the object is created.
  dd_->Release();
  dd_ = nullptr;
  Open(DDCREATE_EMULATIONONLY);
  ASSERT_EQ(dd_->GetCaps(&hal, nullptr), DD_OK);
  EXPECT_EQ(hal.dwCaps, static_cast<DWORD>(DDCAPS_NOHARDWARE));
  DDSCAPS caps{DDSCAPS_VIDEOMEMORY};
  DWORD total = 0;
  // An object that only emulates has no video memory to report, so the query fails instead of
  // returning zero.
  EXPECT_EQ(dd_->GetAvailableVidMem(&caps, &total, nullptr), DDERR_NODIRECTDRAWHW);
}

// Without hardware the default driver cannot be created, while the emulation still can.
TEST_F(DisplayTest, NoHardwareLeavesOnlyTheEmulation) {
  FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  display.hardware = false;
  winapi::testing::SetFakeDisplay(display);
  IDirectDraw* dd = nullptr;
  EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DDERR_NODIRECTDRAWHW);
  // A failed creation must leave no object pointer behind.
  EXPECT_EQ(dd, nullptr);
  ASSERT_EQ(DirectDrawCreate(DDCREATE_EMULATIONONLY, &dd, nullptr), DD_OK);
  dd->Release();
  // Makes the next DirectDrawCreate return this code, even for the emulation that has just
  // succeeded.
  winapi::testing::FailCall("DirectDrawCreate", static_cast<uint32_t>(DDERR_GENERIC));
  EXPECT_EQ(DirectDrawCreate(DDCREATE_EMULATIONONLY, &dd, nullptr), DDERR_GENERIC);
}

TEST_F(DisplayTest, InterfacesShareOneCount) {
  IDirectDraw* first = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
  IDirectDraw2* second = nullptr;
  ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&second)), DD_OK);
  // Release returns the references that remain. One is left for the second interface, which shows
  // that both interfaces count on the same object.
  EXPECT_EQ(first->Release(), 1u);
  // Starts from a non-null value so that the check below proves the failed query cleared the
  // pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(second->QueryInterface(IID_IDirectDrawSurface, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(second->Release(), 0u);
  int calls = 0;
  DirectDrawEnumerateA(
      [](GUID* guid, LPSTR description, LPSTR, LPVOID context) -> BOOL {
        // The counter is reached through the context, since a lambda with captures could not serve
        // as the callback.
        ++*static_cast<int*>(context);
        // The primary driver is announced with a null GUID, the same value that DirectDrawCreate
        // takes for it.
        EXPECT_EQ(guid, nullptr);
        EXPECT_STRNE(description, "");
        return TRUE;
      },
      &calls);
  EXPECT_EQ(calls, 1);
}

TEST_F(DisplayTest, CooperativeLevelsAndTheShownWindow) {
  Open();
  // Exclusive is valid only together with full screen, and full screen needs a window. Both
  // refusals come before any level has been granted.
  EXPECT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
  EXPECT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_NOHWND);
  EXPECT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_NORMAL), DD_OK);
  EXPECT_EQ(winapi::testing::HostWindow(), window_);
  // Going from the normal to the exclusive level on the same object is allowed; it holds the
  // display from here on.
  EXPECT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWMODEX), DD_OK);
  // A second program cannot take the display meanwhile.
  IDirectDraw* other = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &other, nullptr), DD_OK);
  EXPECT_EQ(other->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_EXCLUSIVEMODEALREADYSET);
  // The second object was denied exclusive mode, so it may not set a mode either. This is the
  // first interface, whose SetDisplayMode takes three arguments instead of five.
  EXPECT_EQ(other->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
  other->Release();
}

// Walks through the failures in turn and then sets the same 640 by 480 mode successfully, so none
// of them may leave a lasting effect.
TEST_F(DisplayTest, SettingAModeAndItsFaults) {
  Open();
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(dd_->SetCooperativeLevel(window_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  // A mode the driver does not list is invalid, while a listed one that the driver turns down, as
  // below, is unsupported.
  EXPECT_EQ(dd_->SetDisplayMode(641, 480, 16, 0, 0), DDERR_INVALIDMODE);
  winapi::testing::RefuseDisplayMode(800, 600, 16);
  EXPECT_EQ(dd_->SetDisplayMode(800, 600, 16, 0, 0), DDERR_UNSUPPORTEDMODE);
  // Imitates exclusive mode being taken away although the cooperative level was granted; it stays
  // so until switched off again.
  winapi::testing::SetNoExclusiveMode(true);
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  winapi::testing::SetNoExclusiveMode(false);
  // The injected failure is used up by one call: the same request succeeds right after it.
  winapi::testing::FailCall("SetDisplayMode", static_cast<uint32_t>(DDERR_GENERIC));
  EXPECT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DDERR_GENERIC);
  ASSERT_EQ(dd_->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  DDSURFACEDESC mode = Desc(0);
  ASSERT_EQ(dd_->GetDisplayMode(&mode), DD_OK);
  EXPECT_EQ(mode.dwWidth, 640u);
  EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
  // The system metrics follow the display mode, so code that asks for the screen size sees the new
  // one.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  // Some drivers set a larger mode than asked.
  winapi::testing::SubstituteDisplayMode(640, 480, 8, 800, 600);
  // The call succeeds even though the driver chose 800 by 600, so a caller learns the real size
  // only by asking for the mode.
  ASSERT_EQ(dd_->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
  dd_->GetDisplayMode(&mode);
  EXPECT_EQ(mode.dwWidth, 800u);
  EXPECT_EQ(mode.dwHeight, 600u);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  ASSERT_EQ(dd_->RestoreDisplayMode(), DD_OK);
  // Back at the width of the default desktop.
  EXPECT_EQ(winapi::testing::CurrentDisplayMode().width, 1024u);
}

TEST_F(DisplayTest, ReleasingTheExclusiveObjectGivesTheDesktopBack) {
  Open();
  FullScreen(800, 600, 16);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  // Released without restoring the mode first; the last release has to do it.
  dd_->Release();
  dd_ = nullptr;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

TEST_F(DisplayTest, AModeChangeOrAnotherProgramLosesVideoSurfaces) {
  Open();
  FullScreen(640, 480, 16);
  IDirectDrawSurface* primary = nullptr;
  DDSURFACEDESC desc = Desc(DDSCAPS_PRIMARYSURFACE);
  ASSERT_EQ(dd_->CreateSurface(&desc, &primary, nullptr), DD_OK);
  // Handing the surface to the fixture right after its creation gets it released even if a later
  // assertion ends the test.
  surfaces_.push_back(primary);
  IDirectDrawSurface* video = nullptr;
  IDirectDrawSurface* system = nullptr;
  desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 16, 16);
  ASSERT_EQ(dd_->CreateSurface(&desc, &video, nullptr), DD_OK);
  surfaces_.push_back(video);
  desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 16, 16);
  ASSERT_EQ(dd_->CreateSurface(&desc, &system, nullptr), DD_OK);
  surfaces_.push_back(system);

  // Surfaces in video memory and the primary are lost; the one in system memory keeps its contents
  // and can still be locked.
  winapi::testing::LoseDisplaySurfaces();
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(system->IsLost(), DD_OK);
  DDSURFACEDESC lock{};
  lock.dwSize = sizeof lock;
  // A lost surface cannot be locked until it is restored, after which the same descriptor works
  // again.
  EXPECT_EQ(video->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(video->Restore(), DD_OK);
  ASSERT_EQ(video->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  video->Unlock(nullptr);

  // The user switches away from the full-screen program: its surfaces are lost and stay lost until it is
  // back in front; display changes wait too.
  winapi::testing::HostSetActive(false);
  // The surface had been restored just before, so this loss comes from the switch away.
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(video->Restore(), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(dd_->SetDisplayMode(800, 600, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
  // System memory does not depend on who owns the display, so this lock works even in the
  // background.
  EXPECT_EQ(system->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
  system->Unlock(nullptr);
  winapi::testing::HostSetActive(true);
  EXPECT_EQ(video->Restore(), DD_OK);
  // Both surfaces must be valid again here, or the loss checked below could not be put down to the
  // mode change.
  EXPECT_EQ(primary->Restore(), DD_OK);

  // After a change of depth the old primary can no longer be restored.
  ASSERT_EQ(dd_->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  // The primary was made for 16 bits and the display now has 8, so it has to be created anew. The
  // off-screen surface can still be restored.
  EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
  EXPECT_EQ(video->Restore(), DD_OK);
}

TEST_F(DisplayTest, VideoMemoryIsCountedAndRunsOut) {
  FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  // Room for exactly three 64 by 64 surfaces of two bytes a pixel, 24576 bytes.
  display.videoMemory = 64 * 64 * 2 * 3;
  winapi::testing::SetFakeDisplay(display);
  Open();
  DDSCAPS caps{DDSCAPS_VIDEOMEMORY};
  DWORD total = 0;
  DWORD free = 0;
  ASSERT_EQ(dd_->GetAvailableVidMem(&caps, &total, &free), DD_OK);
  EXPECT_EQ(total, display.videoMemory);
  EXPECT_EQ(free, total);
  // 64 by 128 pixels take two of the three parts, 16384 bytes, and leave 8192.
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 64, 64 * 2);
  IDirectDrawSurface* big = nullptr;
  ASSERT_EQ(dd_->CreateSurface(&desc, &big, nullptr), DD_OK);
  dd_->GetAvailableVidMem(&caps, &total, &free);
  EXPECT_EQ(free, 64u * 64 * 2);
  IDirectDrawSurface* more = nullptr;
  // A second surface of 16384 bytes does not fit into the remaining 8192. Video memory was asked
  // for explicitly, so there is no fallback to system memory.
  EXPECT_EQ(dd_->CreateSurface(&desc, &more, nullptr), DDERR_OUTOFVIDEOMEMORY);
  // Without a memory kind the surface goes to system memory when video memory is full.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  ASSERT_EQ(dd_->CreateSurface(&desc, &more, nullptr), DD_OK);
  DDSCAPS got{};
  more->GetCaps(&got);
  EXPECT_TRUE(got.dwCaps & DDSCAPS_SYSTEMMEMORY);
  more->Release();
  big->Release();
  dd_->GetAvailableVidMem(&caps, &total, &free);
  // Releasing gives the memory back in full, so nothing is lost from the count.
  EXPECT_EQ(free, total);
}

// Each request has one thing wrong with it, and the descriptor is built anew for each, so that a
// refusal can be traced to that one cause.
TEST_F(DisplayTest, BadSurfaceRequestsAreRefused) {
  Open();
  IDirectDrawSurface* surface = nullptr;
  DDSURFACEDESC desc = Desc(DDSCAPS_OFFSCREENPLAIN, 8, 8);
  // The size field identifies the structure, so a wrong value is refused although everything else
  // is valid.
  desc.dwSize = 12;
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
  desc = Desc(DDSCAPS_OFFSCREENPLAIN);  // no size
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
  desc = Desc(DDSCAPS_OFFSCREENPLAIN, 100000, 8);
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
  // Video and system memory exclude each other.
  desc = Desc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY, 8, 8);
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDCAPS);
  desc = Desc(DDSCAPS_OFFSCREENPLAIN, 8, 8);
  desc.dwFlags |= DDSD_PIXELFORMAT;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
  // The format is otherwise complete, so the depth of 12 bits is what is refused.
  desc.ddpfPixelFormat.dwRGBBitCount = 12;
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPIXELFORMAT);
  desc = Desc(DDSCAPS_ZBUFFER, 8, 8);
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPIXELFORMAT);  // no depth
  // The request that follows is valid in itself; the error comes from the injected failure.
  winapi::testing::FailCall("CreateSurface", static_cast<uint32_t>(DDERR_OUTOFMEMORY));
  desc = Desc(DDSCAPS_OFFSCREENPLAIN, 8, 8);
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_OUTOFMEMORY);
  // Still null after all the refusals: none of them stored a pointer.
  EXPECT_EQ(surface, nullptr);
  // A flipping primary needs exclusive mode, and one primary per object.
  desc = FlipChainDesc(1);
  // The test has set no cooperative level. A plain primary can be made all the same, as the next
  // request shows.
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_NOEXCLUSIVEMODE);
  desc = Desc(DDSCAPS_PRIMARYSURFACE);
  ASSERT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DD_OK);
  IDirectDrawSurface* second = nullptr;
  EXPECT_EQ(dd_->CreateSurface(&desc, &second, nullptr), DDERR_INVALIDCAPS);
  surface->Release();
}

TEST_F(DisplayTest, WithoutFlippingHardwareNoFlipChainIsMade) {
  FakeDisplay display = winapi::testing::DefaultFakeDisplay();
  // Flipping is removed from the driver and from the emulation, so neither can offer it.
  display.halSurfaceCaps &= ~DDSCAPS_FLIP;
  display.helSurfaceCaps &= ~DDSCAPS_FLIP;
  winapi::testing::SetFakeDisplay(display);
  Open();
  FullScreen(640, 480, 16);
  DDSURFACEDESC desc = FlipChainDesc(1);
  IDirectDrawSurface* surface = nullptr;
  // Exclusive mode has been granted here, so the missing flip capability is the only reason left
  // for the refusal.
  EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DDERR_NOFLIPHW);
  desc = Desc(DDSCAPS_PRIMARYSURFACE);
  ASSERT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DD_OK);
  // A primary without back buffers has nothing to flip to, which is a different error from lacking
  // the hardware.
  EXPECT_EQ(surface->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
  surface->Release();
}

}  // namespace
