/*
 * Keeps the one set of providers through which the framework reaches the game, scene, sound and
 * other roles, and supplies null providers for roles nobody fills. Svc() hands out the installed
 * set; InstallServices replaces it and puts the shared null provider wherever a pointer is null,
 * so callers need no null checks. ScopedServices swaps a set in and restores the former one when
 * it ends. Calls noted through NoteNullCall gather in a locked list, once per method and kind of
 * provider until the next reset, and can be written to the log file.
 */
#include "framework/core/services.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/core/bigfileio.h"
#include "framework/core/filetrouble.h"
#include "framework/core/errors.h"
#include "framework/core/objectimage.h"
#include "framework/core/preferencevalues.h"
#include "framework/core/registry.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

// Reads a file whole through the one loader: the current archive's entry, else the disk file by its Windows path
// (drive letters and case-blind names apply).
MemHandle LoadDiskFile(const char* folder, const char* name) {
  // Without a name there is nothing to load, and the handle is 0. A null folder leaves the name to
  // stand as the whole path.
  if (!name || !*name) return 0;
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return BigFileLoadToHandle(nullptr, path.c_str(), 0);
}

// Stand-in pointer: a small white arrow with a black edge, its tip at the position.
class BuiltInArrow : public ShellAnim {
 public:
  void Start() override { running_ = true; }
  void Stop(int) override { running_ = false; }
  void SetPosition(int32_t x, int32_t y) override {
    x_ = x;
    // A y of -1 keeps the present row, so only x moves.
    if (y != -1) y_ = y;
  }
  void Draw() override {
    const uint32_t white = rgbpixel(0xFFFFFFFF), black = rgbpixel(0xFF000000);
    for (int32_t row = 0; row < 12; ++row) {
      // Row 0 is 1 pixel wide and row 11 is 6. White starts one pixel in and first shows in row 4;
      // in row 10 it covers 4 of the 6 pixels, which leaves one black pixel at each side. Row 11
      // stays black as the lower edge.
      fillrect(x_, y_ + row, row / 2 + 1, 1, black);
      if (row > 1 && row < 11) fillrect(x_ + 1, y_ + row, row / 2 - 1 > 0 ? row / 2 - 1 : 0, 1, white);
    }
  }

 private:
  bool running_ = false;
  int32_t x_ = 0, y_ = 0;
};

// The null providers, shared so that their state (the random seed, the busy and suppression flags) is the
// framework's own; made on first use, so that no start-up order matters.
struct NullProviders {
  GameProvider game;
  SceneProvider scene;
  RoundInterfaceProvider round;
  FrontEndProvider frontEnd;
  SoundProvider sound;
  NetworkProvider network;
  PreferencesProvider preferences;
  CourseCatalogueProvider catalogue;
};
NullProviders& Nulls() {
  static NullProviders nulls;
  return nulls;
}

// The null methods called: each method's mark holds the generation it was noted in (above the two low bits) and
// which kinds of provider it was noted for, so a reset only has to start a new generation.
struct NullCallLog {
  // Guards the list and every change of a mark or the generation. NoteNullCall also reads the
  // generation without it, hence the atomic.
  std::mutex lock;
  std::vector<NullServiceCall> calls;
  // Starts at 1 so that a mark of 0 belongs to no current generation and counts as not yet noted.
  std::atomic<uint32_t> generation{1};
};
NullCallLog& NullCalls() {
  static NullCallLog log;
  return log;
}

}  // namespace

int GameProvider::CreateGame(int) { return 1; }

intptr_t GameProvider::PeerArgument(uint32_t, uint32_t, const uint8_t*, size_t, intptr_t plain) { return plain; }

MemHandle SceneProvider::LoadShapeFile(PathRecord* folder, const char* name) { return LoadPictureFile(folder, name); }

ObjectImage* SceneProvider::CreateObjectImage(int32_t width, int32_t height, int32_t depth) {
  return NewObjectImage(width, height, depth);
}

void SceneProvider::FreeObjectImage(ObjectImage* image) { DeleteObjectImage(image); }

// A linear congruential step with unsigned wrap-around. The result comes from bits 16 to 30
// because the low bits of such a generator repeat quickly. A state of 1 becomes 1103527590 and
// gives 16838; the range is 0 to 32767.
int SceneProvider::Random15() {
  random_ = random_ * 1103515245u + 12345u;
  return static_cast<int>((random_ >> 16) & 0x7FFF);
}

uint32_t SceneProvider::Random31() {
  // Three separate statements fix the order of the draws; within one expression the order would be
  // unspecified and the same seed could give other numbers. Each call moves the state on by three
  // steps.
  const uint32_t hi = static_cast<uint32_t>(Random15());
  const uint32_t mid = static_cast<uint32_t>(Random15());
  const uint32_t lo = static_cast<uint32_t>(Random15());
  return ((hi << 16) ^ (mid << 1) ^ lo) & 0x7FFFFFFFu;
}

int FrontEndProvider::StartFrontEnd(int) {
  // The front end marks a start that got through.
  Svc().preferences->Set(kPrefLaunching, 0);
  return 0;
}

int FrontEndProvider::ShowMessageDialog(const char* text, int twoButtons) {
  const int answer = MessageBoxA(Facts().queueWindow, text, kProductTitle, twoButtons ? MB_OKCANCEL : MB_OK);
  // Only Cancel gives 27. OK gives 0, and so does a box that could not be shown.
  return answer == IDCANCEL ? 27 : 0;
}

int FrontEndProvider::ShowNotice(const std::string& text) {
  // Suppressed notices are dropped without a trace; the result is 1 in both cases.
  if (DialogsSuppressed()) return 1;
  std::fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

MemHandle FrontEndProvider::LoadFileToHandle(const char* folder, const char* name, uint32_t) {
  return LoadDiskFile(folder, name);
}

ShellAnim* FrontEndProvider::MakeShellAnim(const char*, ShellAnim*, int, int, int, int) { return new BuiltInArrow; }

// The frame lies outside `rect`, and the result is the rectangle including it. With 10, 10, 50, 30
// and a width of 2, the top bar starts at 8, 8 and is 44 wide, and the result is 8, 8, 52, 32.
MARect FrontEndProvider::DrawShadowFrame(const MARect& rect, int32_t width, WindowDesc* target) {
  if (!target) return MARect{0, 0, 0, 0};
  WindowDesc saved;
  // Drawing goes to the current window, so the caller's is saved here and restored below even when
  // the target cannot be set.
  savecurrentwindow(&saved);
  if (setwindow(target)) {
    const uint32_t black = rgbpixel(0xFF000000);
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    fillrect(rect.left - width, rect.top - width, w + 2 * width, width, black);
    fillrect(rect.left - width, rect.bottom, w + 2 * width, width, black);
    fillrect(rect.left - width, rect.top, width, h, black);
    fillrect(rect.right, rect.top, width, h, black);
  }
  restorecurrentwindow(&saved);
  return MARect{rect.left - width, rect.top - width, rect.right + width, rect.bottom + width};
}

// The start-up's own preferences live in the registry until the preference store takes over.
int PreferencesProvider::Get(int id, int32_t* value) { return GetPreference(id, value); }
int PreferencesProvider::Set(int id, int32_t value) { return SetPreference(id, value); }

// Every role starts at its null provider, so a caller building a set assigns only the roles it
// has.
Services::Services()
    : game(&Nulls().game),
      scene(&Nulls().scene),
      round(&Nulls().round),
      frontEnd(&Nulls().frontEnd),
      sound(&Nulls().sound),
      network(&Nulls().network),
      preferences(&Nulls().preferences),
      catalogue(&Nulls().catalogue) {}

Services& Svc() {
  static Services installed;
  return installed;
}

// Only pointers are copied, so the providers must outlive their time in the installed set.
void InstallServices(const Services& providers) {
  const Services nulls;
  Services& installed = Svc();
  installed.game = providers.game ? providers.game : nulls.game;
  installed.scene = providers.scene ? providers.scene : nulls.scene;
  installed.round = providers.round ? providers.round : nulls.round;
  installed.frontEnd = providers.frontEnd ? providers.frontEnd : nulls.frontEnd;
  installed.sound = providers.sound ? providers.sound : nulls.sound;
  installed.network = providers.network ? providers.network : nulls.network;
  installed.preferences = providers.preferences ? providers.preferences : nulls.preferences;
  installed.catalogue = providers.catalogue ? providers.catalogue : nulls.catalogue;
}

void ResetServices() {
  InstallServices(Services{});
  // The null providers are shared and outlive a reset, so their flags are cleared by hand. The
  // random state of the null scene provider is not reset.
  Nulls().frontEnd.SuppressDialogs(false);
  Nulls().frontEnd.SetBusy(false);
  ResetFileTrouble();  // a new run tells every damaged file again
}

// The former set is saved before the new one goes in. Nested scopes must end in reverse order, or
// an inner set comes back after the outer one has ended.
ScopedServices::ScopedServices(const Services& providers) : saved_(Svc()) { InstallServices(providers); }
ScopedServices::~ScopedServices() { InstallServices(saved_); }

void LogServices() {
  const Services& s = Svc();
  const struct {
    const char* role;
    const Provider* provider;
  } rows[] = {
      {"game", s.game},   {"scene", s.scene},     {"round interface", s.round},   {"front end", s.frontEnd},
      {"sound", s.sound}, {"network", s.network}, {"preferences", s.preferences}, {"course catalogue", s.catalogue},
  };
  for (const auto& row : rows) {
    char line[96];
    std::snprintf(line, sizeof line, "Service %s: %s", row.role, row.provider->Name());
    WriteLogLine(line);
  }
}

SharedFacts& Facts() {
  static SharedFacts facts;
  return facts;
}

// The mark holds the generation above two bits for the kind: 1 for a null provider, 2 for a real
// one that reached the null method. In generation 1 a null provider's call makes the mark 5 and a
// real one's then makes it 7. After a reset to generation 2 the old mark is stale, and a null
// provider's call makes it 9.
void NoteNullCall(const Provider* provider, const char* role, const char* method, std::atomic<uint32_t>* seen) {
  NullCallLog& log = NullCalls();
  const bool real = std::strcmp(provider->Name(), "null") != 0;
  const uint32_t kind = real ? 2u : 1u;
  const uint32_t generation = log.generation.load(std::memory_order_acquire);
  uint32_t mark = seen->load(std::memory_order_acquire);
  // Repeated calls leave here without taking the lock.
  if ((mark >> 2) == (generation & 0x3FFFFFFFu) && (mark & kind)) return;
  std::lock_guard<std::mutex> hold(log.lock);
  // Looked at again under the lock, since another thread may have noted the same call, or a reset
  // may have begun a new generation, after the first look.
  mark = seen->load(std::memory_order_relaxed);
  const uint32_t current = log.generation.load(std::memory_order_relaxed) & 0x3FFFFFFFu;
  if ((mark >> 2) != current) mark = current << 2;
  if (mark & kind) return;
  seen->store(mark | kind, std::memory_order_release);
  log.calls.push_back(NullServiceCall{std::string(role) + "::" + method, real});
}

// Gives a copy, so the caller can walk it while other threads go on noting calls.
std::vector<NullServiceCall> NullServiceCalls() {
  NullCallLog& log = NullCalls();
  std::lock_guard<std::mutex> hold(log.lock);
  return log.calls;
}

void ResetNullServiceCalls() {
  NullCallLog& log = NullCalls();
  // The list is cleared and the generation raised under one lock, so no call can be listed between
  // the two steps and then forgotten or doubled.
  std::lock_guard<std::mutex> hold(log.lock);
  log.calls.clear();
  log.generation.fetch_add(1, std::memory_order_acq_rel);
}

void LogNullServiceCalls() {
  const std::vector<NullServiceCall> calls = NullServiceCalls();
  const std::string head = "Null service calls:";
  if (calls.empty()) {
    WriteLogLine((head + " none").c_str());
    return;
  }
  // A log line holds about a thousand characters: a long list goes on over further lines.
  std::string line = head;
  for (const NullServiceCall& call : calls) {
    const std::string name = call.method + (call.realProvider ? "" : " (no provider)");
    // With 880 characters in the line and a name of 30, the sum of 910 is over the limit: the line
    // is written and the name starts a new one under the same heading.
    if (line.size() + name.size() > 900) {
      WriteLogLine(line.c_str());
      line = head;
    }
    line += " " + name;
  }
  // The last line holds at least one name, since a name is added after each line written in the
  // loop.
  WriteLogLine(line.c_str());
}
