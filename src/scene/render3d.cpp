/*
 * Brings up the 3D renderer and adapts its detail to the machine and to the frame rate.
 * StartRenderSystem runs the start: it scans for cards, settles on a back end, opens that back
 * end's module, sets the graphics mode, checks Direct3D's abilities and derives the automatic
 * detail levels. Its steps pass results on through gRenderStart, so their order matters, and a
 * failure on the way falls back to software rendering. Apart from the start,
 * AdaptDetailToFrameRate turns the frame statistics in gAdaptive into a zoom and two detail steps.
 */
#include "scene/render3d.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d.h"
#include "ddraw.h"
#include "framework/core/filetrouble.h"
#include "framework/core/bigfileio.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "platformlib/core/cpu.h"
#include "platformlib/display/displaymode.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/glide/glide.h"
#include "windows.h"

RenderStart gRenderStart;
// The frame rate sum, heading change and camera mode are what AdaptDetailToFrameRate reads; the
// zoom, the steps and their targets are what it writes.
AdaptiveDetail gAdaptive;

// Ids run from 1 to 6 and are clamped, so 0 reaches the first entry and 9 the sixth. The result is
// a reference into GraphicsPreferences: assigning to it changes the preference in that table,
// without a call to the preference service.
int32_t& GraphicsPref(int id) { return GraphicsPreferences[(id < 1 ? 1 : (id > 6 ? 6 : id)) - 1]; }

void ResetFrameStats() {
  // The sum stands for 30 frames, so 750 / 30 starts the average at 25 frames a second, which
  // AdaptDetailToFrameRate puts in its middle band.
  gAdaptive.frameRateSum = 750.0f;
  gAdaptive.headingChange = 0;
  gAdaptive.cameraMovedMode = 0;
}

void ClearRendererCounters() {
  // The whole steps are truncated copies of the float ones, so both pairs are cleared together.
  gAdaptive.step[0] = gAdaptive.step[1] = 0.0f;
  gAdaptive.stepWhole[0] = gAdaptive.stepWhole[1] = 0;
}

namespace {

int PrefGet(int id, int32_t* value) { return Svc().preferences->Get(id, value); }
int PrefSet(int id, int32_t value) { return Svc().preferences->Set(id, value); }

// An entry point of a module, as the function type the caller knows it by.
template <typename Fn>
Fn EntryPoint(HMODULE module, const char* name) {
  // A missing module and a missing entry point both end as a null function, so callers test just
  // the result.
  FARPROC p = module ? GetProcAddress(module, name) : nullptr;
  Fn fn = nullptr;
  // Copying the pointer's bytes avoids a cast between unrelated function pointer types.
  std::memcpy(&fn, &p, sizeof fn);
  return fn;
}

int32_t Word(const uint8_t* record, int offset) {
  int32_t v = 0;
  // Copying the bytes allows an offset that is not aligned for a 32-bit read.
  std::memcpy(&v, record + offset, 4);
  return v;
}

}  // namespace

// Asks for the DirectDraw 2 and then the Direct3D 2 interface and gives both back; the answer is
// 80 when both were there, else 0. Callers treat it as a flag.
uint8_t ProbeDirect3D() {
  LPDIRECTDRAW dd = nullptr;
  if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK || !dd) return 0;
  winapi::d3d::Install();
  bool ok = false;
  LPDIRECTDRAW2 dd2 = nullptr;
  if (dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&dd2)) == DD_OK && dd2) {
    // The second interface holds its own reference, so the first can go now; the null pointer
    // keeps the release at the end from giving it back twice.
    dd->Release();
    dd = nullptr;
    LPDIRECT3D2 d3d = nullptr;
    if (dd2->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&d3d)) == DD_OK && d3d) {
      d3d->Release();
      ok = true;
    }
    dd2->Release();
  }
  if (dd) dd->Release();
  return ok ? 80 : 0;
}

// ScanCardList cuts the closing "s" off this format and appends "255s", so the text has to go on
// ending in "%s".
const char kCardLineFormat[] = "%ld %ld\t%s";

// Walks the list and asks `present` about each card kind until the end line. The first card
// present decides the detected kind, while later ones can still set the Glide flag and raise the
// hardware level, which is not lowered. The caller sets the outputs to 0 and the level to -1
// beforehand.
void ScanCardList(const char* text, size_t size, int32_t (*present)(int32_t), uint8_t* detectedKind,
                  uint8_t* glideCardFound, int32_t* hardwareLevel) {
  const char* p = text;
  const char* end = text + size;
  while (p < end) {
    // One line at a time, bounded by the text's end: a last line without a newline still ends there.
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    std::string line(p, eol);
    p = eol < end ? eol + 1 : end;
    long cardKind = 0, backEnd = 0;
    char name[256] = {};
    // A line is "%ld %ld\t%s" (card kind, back end, card name); the name is read no further than its buffer holds.
    static const std::string format = std::string(kCardLineFormat, sizeof kCardLineFormat - 2) + "255s";
    // The card's name may be missing, as two numbers are enough; a blank line gives fewer and is
    // passed over.
    if (std::sscanf(line.c_str(), format.c_str(), &cardKind, &backEnd, name) < 2) continue;
    if (cardKind == 0) break;
    if (!present(static_cast<int32_t>(cardKind))) continue;
    gRenderStart.cardKind11 = cardKind == 11;
    if (cardKind == 2) gRenderStart.cardKind2 = true;
    if (backEnd == 1) {
      *glideCardFound = 1;
    } else if (backEnd == -1) {
      if (*hardwareLevel < 0) *hardwareLevel = 0;
    } else if (backEnd == 0) {
      if (*hardwareLevel < 1) *hardwareLevel = 1;
      // A detected kind of 0 means that nothing was found, so back end 0 is recorded as 4, the
      // kind StartRenderSystem uses for Direct3D.
      backEnd = 4;
    } else {
      *hardwareLevel = 2;
    }
    if (*detectedKind == 0) {
      *detectedKind = static_cast<uint8_t>(backEnd);
      if (gRenderStart.detectedCardKind == 0) gRenderStart.detectedCardKind = static_cast<uint8_t>(cardKind);
    }
  }
}

// Answers an empty string for a sound list, else the first problem met. Checking stops at the end
// line, so text after it is not looked at.
std::string CardListProblem(const char* text, size_t size) {
  if (!text || size == 0) return "it is empty";
  int number = 0;
  bool ended = false;
  for (const char* p = text; p < text + size && !ended;) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(text + size - p)));
    if (!eol) eol = text + size;
    const std::string line(p, eol);
    p = eol < text + size ? eol + 1 : text + size;
    ++number;
    // Tabs separate the fields and a carriage return may stand before the newline, so these two
    // control characters pass.
    for (const char c : line)
      if ((static_cast<uint8_t>(c) < 0x20 && c != '\t' && c != '\r') || static_cast<uint8_t>(c) >= 0x7F)
        return "line " + std::to_string(number) + ": holds a character that is not printable";
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    long cardKind = 0, backEnd = 0;
    if (std::sscanf(line.c_str(), "%ld %ld", &cardKind, &backEnd) < 2)
      return "line " + std::to_string(number) + ": not a card and its back end";
    ended = cardKind == 0;
  }
  return ended ? std::string() : "it has no end line (card kind 0): it is cut short";
}

// Sets all four outputs, whatever fails. Without the "detect" module the Direct3D probe still
// counts, but no card kind is detected and the level stays at -1.
void Scan3DCards(uint8_t* detectedKind, uint8_t* direct3DAvailable, uint8_t* glideCardFound, int32_t* hardwareLevel) {
  *detectedKind = 0;
  *direct3DAvailable = 0;
  *glideCardFound = 0;
  *hardwareLevel = -1;
  *direct3DAvailable = ProbeDirect3D();
  HMODULE module = LoadLibraryA("detect");
  if (module) {
    auto scan = EntryPoint<int32_t (*)(int32_t)>(module, "_Scan3DCard@4");
    PathRecord folder{};
    std::vector<uint8_t> text;
    char path[MAX_PATH] = {};
    const bool there = scan && PathSetToProgramDir(&folder) == 0 && PathJoin(&folder, "Cards.txt", path, sizeof path);
    const bool read = there && BigFileLoadBytes(&folder, "Cards.txt", text);
    // A list that is there but damaged is named; what of it reads is still looked through.
    const std::string problem = !there ? std::string()
                                : read ? CardListProblem(reinterpret_cast<const char*>(text.data()), text.size())
                                       : UnreadableFileReason(path);
    if (!problem.empty())
      NoteDamagedFile(std::string("The card list ") + path, problem,
                      "the cards it names are looked for as far as it reads");
    if (read)
      ScanCardList(reinterpret_cast<const char*>(text.data()), text.size(), scan, detectedKind, glideCardFound,
                   hardwareLevel);
    // The scan function lives in this module, so it can be unloaded only after the list has been
    // gone through.
    FreeLibrary(module);
  }
  // Level 0 means that a card listed with back end -1 was present and none raised the level
  // further; that overrules a successful probe. A level of -1 leaves the probe's answer standing.
  if (*hardwareLevel == 0) *direct3DAvailable = 0;
}

bool CheckDirect3DCaps() {
  if (!vortellive.about) return false;
  const auto* about = reinterpret_cast<const uint8_t*>(vortellive.about());
  if (!about) return false;
  // Two (smallest, largest) texture size pairs.
  for (int offset : {16, 28}) {
    // Each pair must reach from 8 or less up to 256 or more: 1 to 1024 passes, 16 to 256 fails.
    if (Word(about, offset) > 8 || Word(about, offset + 4) < 256) return false;
  }
  // The per-format flag words: an address does not fit the record's 32-bit word, so the module lists them.
  auto lists = EntryPoint<const void* (*)(int32_t)>(vortellive.module, "drvd3d_lists");
  const auto* formats = lists ? static_cast<const int32_t*>(lists(0)) : nullptr;
  if (!formats) return false;
  // Formats 3, 4 and 7 are required, while format 2 is optional and merely noted for later.
  for (int f : {3, 4, 7})
    if (!(formats[f] & 1)) return false;
  gRenderStart.format2Supported = (formats[2] & 1) != 0;
  return true;
}

// Picks the module but does not open it; StartRenderSystem does that with openhal. `second`
// matters for kind 1 alone, where 3 asks for "drvglide2".
void SelectBackEndModule(int kind, int second) {
  switch (kind) {
    case 1:
      // No module of the card's own: the platform library's built-in 3dfx back end (driver slot 1) serves it.
      if (!setvorteldriver(second == 3 ? "drvglide2" : "drvglide")) selectvorteldriver(1);
      break;
    case 3:
      setvorteldriver("drvati");
      setvorteldriver("drvd3d");
      break;
    case 7:
      setvorteldriver("drvsoft");
      if (vortellive.window) vortellive.window(0);
      break;
    default: setvorteldriver("drvd3d"); break;
  }
}

namespace {
// The environment setter as the Glide library expects it: an empty value means no variable, so it removes one when
// overwriting and otherwise leaves an existing value, or the absence of one, as it was.
void PutEnvironment(const char* name, const char* value, bool overwrite) {
  // setenv would create a variable with an empty value, which a program reading it can tell from
  // one that is not set.
  if (value[0] == '\0') {
    if (overwrite) unsetenv(name);
    return;
  }
  setenv(name, value, overwrite ? 1 : 0);
}
}  // namespace

void SetGlideEnvironment() {
  // Reads the back end kind, so StartRenderSystem stores that first, and calls this before the
  // module is selected and opened.
  if (gRenderStart.backEndKind != 1) return;
  struct Setting {
    const char* name;
    const char* value;
    bool overwrite;
  };
  static constexpr Setting kSettings[] = {
      {"SST_VIDEO_24BPP", "", false},  {"FX_GLIDE_SHAMELESS_PLUG", "", false}, {"FX_GLIDE_NO_SPLASH", "1", true},
      {"SST_RGAMMA", "1.0", true},     {"SST_GGAMMA", "1.0", true},            {"SST_BGAMMA", "1.0", true},
      {"SST_GAMMA", "1.0", true},      {"SSTV2_RGAMMA", "1.0", true},          {"SSTV2_GGAMMA", "1.0", true},
      {"SSTV2_BGAMMA", "1.0", true},   {"SSTV2_GAMMA", "1.0", true}};
  for (const Setting& s : kSettings) PutEnvironment(s.name, s.value, s.overwrite);
}

// The rate the window set-up measured or took from the registry; measured here only where nothing did (a second
// measurement would hold the start up by another second).
uint32_t ProcessorClock() { return cpuspeed ? cpuspeed : getcpuspeed(); }

// Whole megahertz, rounded down: 299,999,999 Hz becomes 299.
void SetSpeedInfo(uint32_t clockHz) { gRenderStart.processorSpeed = static_cast<int32_t>(clockHz / 1000000u); }

// Acts only while the driver preference is 3, the automatic choice, and replaces it with 0 or 1,
// so a second call changes nothing. The processor speed must have been set before.
void ChooseAutoDetailLevels() {
  if (GraphicsPref(kPrefDriverEnumeration) != 3) return;
  const int32_t speed = gRenderStart.processorSpeed;
  // Keeps a slow processor from getting a negative level: a speed of 0 would otherwise give -200 /
  // 150 = -1.
  auto atLeast0 = [](int32_t v) { return v < 0 ? 0 : v; };
  if (gRenderStart.detectedKind == 1) {
    GraphicsPref(kPrefDriverEnumeration) = 0;
    GraphicsPref(kPrefObjectTextureDepth) = 1;
    // A speed of 350 gives 150 / 150 = 1, and from 500 on the level is 2.
    GraphicsPref(kPrefObjectDetail) = std::min(2, atLeast0(speed - 200) / 150);
    GraphicsPref(kPrefTerrainDetail) = std::min(1, speed / 200) + (gRenderStart.cardKind2 ? 1 : 0);
  } else {
    GraphicsPref(kPrefDriverEnumeration) = 1;
    if (gRenderStart.detectedCardKind == 9) {
      GraphicsPref(kPrefObjectTextureDepth) = 1;
      GraphicsPref(kPrefObjectDetail) = 0;
      GraphicsPref(kPrefTerrainDetail) = 0;
    } else {
      // A speed of 450 gives 150 / 100 = 1; below 400 the level is 0, from 500 on it is 2.
      const int32_t level = std::min(2, atLeast0(speed - 300) / 100);
      GraphicsPref(kPrefObjectDetail) = level;
      GraphicsPref(kPrefTerrainDetail) = level;
      GraphicsPref(kPrefObjectTextureDepth) = 0;
    }
  }
  GraphicsPref(kPrefFogDensity) = 0;
  GraphicsPref(kPrefAnimateWater) = 0;
}

// Picks targets from the average frame rate and the turn of the view, then moves the zoom and
// steps towards them. With the camera still, no notable turn and no force, everything keeps its
// value.
void AdaptDetailToFrameRate(bool forced) {
  AdaptiveDetail& a = gAdaptive;
  const int32_t change = a.headingChange < 0 ? -a.headingChange : a.headingChange;
  const bool turning = change > 50;
  if (a.cameraMovedMode == 0 && !forced && !turning) return;
  float fps = a.frameRateSum / 30.0f;
  if (fps <= 1.0f) fps = 1.0f;
  if (fps >= 100.0f) fps = 100.0f;
  const int32_t t = GraphicsPref(kPrefTerrainDetail);
  if (forced || (!turning && fps >= 35.0f)) {
    a.stepTarget[0] = a.stepTarget[1] = 1.0f;
    // The exact comparison works because the rate was clamped to 100 just above; only a rate at
    // that limit earns the larger zoom.
    a.zoomTarget = fps == 100.0f && !forced ? 1.5f : 1.0f;
  } else if (turning || fps < 25.0f) {
    a.zoomTarget = 0.5f;
    // Steps shrink as the terrain preference rises: 0 gives 5 and 10, 2 gives 3 and 6.
    a.stepTarget[0] = static_cast<float>(5 - t);
    a.stepTarget[1] = static_cast<float>(10 - 2 * t);
  } else {
    a.zoomTarget = 0.8f;
    // The halving is a whole-number division, so preferences 0 and 1 both give 3 here, and 2 gives
    // 2.
    a.stepTarget[0] = static_cast<float>(3 - t / 2);
    a.stepTarget[1] = static_cast<float>(6 - t);
  }
  auto toward = [](float& v, float target, float step) {
    // The last move lands on the target instead of passing it, so the value does not swing around
    // it.
    if (v < target) v = v + step > target ? target : v + step;
    else if (v > target) v = v - step < target ? target : v - step;
  };
  if (forced || a.cameraMovedMode == 2) {
    // A forced call or camera mode 2 jumps straight to the targets. Otherwise the change is
    // gradual: a zoom going from 1.0 to 0.8 needs about 40 calls.
    a.zoom = a.zoomTarget;
    a.step[0] = static_cast<float>(static_cast<int32_t>(a.stepTarget[0]));
    a.step[1] = static_cast<float>(static_cast<int32_t>(a.stepTarget[1]));
  } else {
    toward(a.zoom, a.zoomTarget, 0.005f);
    toward(a.step[0], a.stepTarget[0], 0.3f);
    toward(a.step[1], a.stepTarget[1], 0.3f);
  }
  a.stepWhole[0] = static_cast<int32_t>(a.step[0]);
  a.stepWhole[1] = static_cast<int32_t>(a.step[1]);
}

void FixResolutionForCard(bool resolutionStored, bool cardKind11, int32_t* index, int32_t* notice) {
  // Without a stored choice the index falls to 0, so the notice below can concern only a
  // resolution that was stored.
  if (!resolutionStored) *index = 0;
  if (cardKind11 && *index == 2) {
    *index = 1;
    *notice = 1;
  }
}

// Returns 1 when hardware runs or software was asked for, and 0 when software is the fallback;
// hardwareActive tells the two successes apart.
int StartRenderSystem(int software, int direct3D) {
  RenderStart& s = gRenderStart;
  // Driver slot 1 holds the built-in 3dfx back end from the start.
  installglidedriver();
  // Cleared first, so that each early return leaves the hardware marked as off.
  s.hardwareActive = 0;
  s.secondHardwareFlag = 0;
  ResetFrameStats();
  SetPreferenceAccess(PrefGet, PrefSet);
  Scan3DCards(&s.detectedKind, &s.direct3DAvailable, &s.glideCardFound, &s.hardwareLevel);
  int32_t stored = 0;
  if (Svc().preferences->Get(0, &stored) == 0 && !software && !s.direct3DAvailable && !s.glideCardFound)
    Facts().videoSettingsNotice = 1;
  LoadGraphicsPreferences();
  const int32_t enumeration = GraphicsPref(kPrefDriverEnumeration);
  // The scan's kind is the default. A stored driver choice replaces it only if its card was found,
  // and the `direct3D` argument overrules both.
  int kind = s.detectedKind;
  if (enumeration == 0 && s.glideCardFound) kind = 1;
  else if (enumeration == 1 && s.direct3DAvailable) kind = 4;
  if (direct3D) kind = 4;
  s.backEndKind = static_cast<uint8_t>(kind);
  if (software) {
    SetSpeedInfo(ProcessorClock());
    WriteLogLine("Render back end: software (asked for)");
    return 1;
  }
  if (kind == 0) {
    WriteLogLine("Render back end: software (no 3D card)");
    return 0;
  }
  SetGlideEnvironment();
  SelectBackEndModule(kind, 0);
  // A module that cannot be opened leaves the game in software, not hardware without a back end.
  if (!vortellive.about || !openhal(0)) {
    s.backEndKind = 0;
    WriteLogLine("Render back end: software (the module did not open)");
    return 0;
  }
  inithal();
  // The module sets its mode on the display it was given: choose the display before the mode.
  if (vortellive.selectdisplay) vortellive.selectdisplay(0);
  fxinitgraphics(Facts().screenWidth, Facts().screenHeight, 16);
  if (kind == 4 && !CheckDirect3DCaps()) {
    // The abilities can be checked only with the module open, so a refusal undoes the graphics
    // mode, the initialisation and the opening, in reverse order.
    fxclosegraphics();
    restorehal();
    closehal(0);
    s.direct3DAvailable = 0;
    s.backEndKind = 0;
    Svc().preferences->Set(0, 0);
    WriteLogLine("Render back end: software (Direct3D cannot serve the game)");
    return 0;
  }
  SetSpeedInfo(ProcessorClock());
  ChooseAutoDetailLevels();
  s.hardwareActive = 1;
  int32_t resolution = 0;
  // Only whether a resolution is stored counts here; the value read is not used.
  FixResolutionForCard(Svc().preferences->Get(kPrefResolution, &resolution) == 0, s.cardKind11,
                       &Facts().resolutionIndex, &Facts().videoSettingsNotice);
  char line[64];
  std::snprintf(line, sizeof line, "Render back end: hardware, kind %d", kind);
  WriteLogLine(line);
  return 1;
}
