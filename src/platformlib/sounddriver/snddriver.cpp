// Start-up, shut-down and the driver module's binding.
#include "platformlib/sounddriver/snddriver.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platformlib/gfx/fixtrig.h"
#include "platformlib/display/mainwindow.h"
#include "platformlib/core/memclass.h"
#include "platformlib/sound/sndbank.h"
#include "platformlib/sound/sndmix.h"
#include "platformlib/sound/sndmodule.h"
#include "platformlib/sound/sndvoice.h"
#include "platformlib/core/timer.h"
#include "windows.h"

// Loads the sound driver DLL, hands it the library's callbacks, and starts, stops and releases the
// output device through it. Initial start and normal shut-down travel as numbered messages to the
// window thread, where `iSNDmessageinit` carries them out and answers through `requestStatus` and
// `requestDone`. `SNDinit` narrows the wanted mode to what the hardware offers before asking for
// the start, and `SNDrestore` undoes it in reverse. Once the device runs, the audio thread,
// `SNDtopup`, focus changes and device restarts all enter the module under `sndaudiolock`, so that
// lock must outlive the audio thread.
const char* sndmodulename = "tolvarsnd.dll";
// Milliseconds `windowrequest` waits before it withdraws a request.
int sndrequesttimeout = 10000;

namespace {

// Lies in the WM_APP range (0x8000 to 0xBFFF), so it cannot collide with a system message.
constexpr UINT kRequestMessage = 0x8200;

using namespace sndmodule;

// Entry points of the loaded DLL. `iSNDloaddll` either fills them all or unloads and clears them
// again, so once a load has succeeded none is null.
struct Module {
  VersionEntry* version;
  SetFunctionsEntry* setfunctions;
  CapsEntry* caps;
  StartEntry* start;
  StopEntry* stop;
  RecordStartEntry* recordstart;
  RecordPacketEntry* recordpacket;
  RecordStopEntry* recordstop;
  ServeEntry* serve;
  Create3dBufEntry* create3dbuf;
  RemoveBufEntry* removebuf;
  Play3dEntry* play3d;
  Pos3dEntry* pos3d;
  VolEntry* vol;
  RateEntry* rate;
  StopBufEntry* stopbuf;
};

HMODULE modulehandle = nullptr;
Module module{};
// The mode of the last start or reinit; focus changes and `SNDobtainhardware` restart the device
// with it.
int modeInForce = 0;
// Carries the mode from `iSNDinit` to the window thread; it must be written before the request is
// sent.
int requestedMode = 0;
uint16_t outputRate = 0;
// Written before `requestDone` is set, so a waiter that sees the flag reads the status belonging
// to its own request.
std::atomic<int> requestStatus{0};
std::atomic<int> requestDone{0};
// The window thread carries out the request it was sent only while it is still the one asked for: a caller that gave
// up on it has withdrawn it (the number moved on) and acted without it. Held while a request is carried out, so that
// giving up and carrying out never overlap.
std::mutex requestmutex;
LPARAM requestnumber = 0;
// Read by SNDtopup on the caller's thread while the window thread starts and stops the audio thread.
std::atomic<bool> threadstarted{false};
// `exitregistered` is not cleared at shut-down, so starting sound again does not register a second
// exit routine.
bool focusinstalled = false, exitregistered = false;
void (*serverCallback)() = nullptr;

// Cuts the text at 511 characters. It uses up `args`, so the caller may only `va_end` it
// afterwards.
std::string formatted(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

// The text is formatted first and then passed through "%s", so a percent sign in it is not read as
// a format a second time.
void abortmessagewrapper(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  iSNDreleaseaudiofully();
  abortfile = R"(win\sdriver)";
  abortfunction = "abortmessagewrapper";
  abortline = 0;
  abortmessage("%s", text.c_str());
}

void iSNDdlldebugprint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatted(format, args);
  va_end(args);
  debugmessage(nullptr, 0, "%s", text.c_str());
}

void iSNDdllprint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // Flushed at once so the module's text is not left in the buffer if the program ends abruptly.
  std::fflush(stdout);
}

// Looks a name up in `modulehandle`, which must already be set. The pointer's bits are copied
// because FARPROC and the slot have different function types; a missing name leaves the slot as it
// was.
template <typename F>
bool bind(const char* name, F* slot) {
  FARPROC p = GetProcAddress(modulehandle, name);
  if (!p) return false;
  std::memcpy(slot, &p, sizeof *slot);
  return true;
}

// `done`: the answer is in `requestStatus`. `unsent`: no message went out. `withdrawn`: the wait
// ran out, and the handler will ignore the message if it still arrives.
enum class Request { done, unsent, withdrawn };

// Sends the window thread a request (first 0: start the device, 1: stop it) and waits for it with a time-out instead
// of forever. A request the window thread has not come to in time is withdrawn: when the thread comes to it late it
// does nothing, so the caller may act in its place.
Request windowrequest(WPARAM first) {
  LPARAM number = 0;
  {
    std::lock_guard<std::mutex> hold(requestmutex);
    number = ++requestnumber;
    // Cleared under the same lock that moves the number on, so the answer to an earlier request
    // cannot end this wait.
    requestDone = 0;
  }
  // Sent with the lock released, because `iSNDmessageinit` takes it itself.
  if (!sendwinmessage(kRequestMessage, number, first, 0)) return Request::unsent;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(sndrequesttimeout);
  while (!requestDone.load() && std::chrono::steady_clock::now() <= until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // If the handler began just before the time-out it holds this lock, so taking it waits for the
  // handler to finish. The second look at `requestDone` then counts that request as done instead
  // of withdrawing it.
  std::lock_guard<std::mutex> hold(requestmutex);
  if (requestDone.load()) return Request::done;
  // If request 5 timed out, the number becomes 6, and a late message carrying 5 fails the
  // handler's comparison.
  ++requestnumber;
  debugmessage(nullptr, 0, "sound: the window thread did not come to request %d in %d ms: withdrawn\n",
               static_cast<int>(first), sndrequesttimeout);
  return Request::withdrawn;
}

// The audio thread's pass, installed by `iSNDmessageinit`. The lock keeps it apart from device
// stops and restarts made on other threads.
void iSNDserve() {
  if (!sndaudiolock || !module.serve) return;
  entercritical(sndaudiolock);
  module.serve();
  leavecritical(sndaudiolock);
}

// The two flags make a repeated call do nothing, so both the window thread and `iSNDrestore` may
// use it.
void stopthreadandfocus() {
  if (threadstarted) {
    setaudiomessagethread(nullptr);
    threadstarted = false;
  }
  if (focusinstalled) {
    setaudiofocushandler(nullptr);
    focusinstalled = false;
  }
}

// Harmless after an ordinary shut-down, since `SNDrestore` returns -10 when sound is not
// initialised.
void restoreatexit() { SNDrestore(); }

// Hardware 3D buffers live in the module; patches hold their 32-bit index in this table (plus one).
std::vector<void*> hwbuffers;

// Returns the table index plus one, so 0 can mean no buffer. Emptied slots are used again first:
// with slot 0 taken and slot 1 empty, the new buffer goes into slot 1 and 2 is returned.
uint32_t createhwbuffer(int channels, int representation, int rate, int32_t length, int32_t loopstart,
                        int32_t loopend, const uint8_t* data) {
  if (!module.create3dbuf) return 0;
  void* buffer = module.create3dbuf(channels, representation, rate, length, loopstart, loopend, data);
  if (!buffer) return 0;
  for (size_t i = 0; i < hwbuffers.size(); ++i)
    if (!hwbuffers[i]) {
      hwbuffers[i] = buffer;
      return static_cast<uint32_t>(i + 1);
    }
  hwbuffers.push_back(buffer);
  return static_cast<uint32_t>(hwbuffers.size());
}

// The slot is emptied rather than erased, because erasing would shift the indices other patches
// hold. A zero, out-of-range or already removed index does nothing.
void removehwbuffer(uint32_t index) {
  if (index == 0 || index > hwbuffers.size() || !hwbuffers[index - 1]) return;
  if (module.removebuf) module.removebuf(hwbuffers[index - 1]);
  hwbuffers[index - 1] = nullptr;
}

int play3d(uint32_t index, int channel, int looped, int rate, int volume, int azimuth, int elevation) {
  if (index == 0 || index > hwbuffers.size() || !hwbuffers[index - 1] || !module.play3d) return -1;
  return module.play3d(hwbuffers[index - 1], channel, looped, rate, volume, azimuth, elevation);
}

// The small functions here call through `module` without a null check, so `true` may be passed
// only once all entry points are bound.
void bindhardware(bool bound) {
  sndcreatehwbufferhook = bound ? createhwbuffer : nullptr;
  sndremovehwbufferhook = bound ? removehwbuffer : nullptr;
  sndhardware = bound ? SndHardware{play3d, [](int c, int v) { return module.vol(c, v); },
                                    [](int c, int r) { return module.rate(c, r); },
                                    [](int c) { return module.stopbuf(c); }}
                      : SndHardware{};
}

// Only the settings that name a room start the reverb; nothing in the game sets one, so it stays off.
int iSNDsetreverbpreset(int setting) {
  switch (setting) {
    case 10: case 20: case 30: case 40: case 50: case 100: case 110: case 120: iSNDfxinitreverb(outputRate); break;
    default: break;
  }
  return 0;
}

// Runs on the window thread: `first` 0 starts the device, any other value stops it. Every path
// that acts must set `requestStatus` and then `requestDone`, or the caller waits out the whole
// time-out.
int iSNDmessageinit(WinDisplay*, HWND window, UINT, WPARAM first, LPARAM number, LRESULT*) {
  std::lock_guard<std::mutex> hold(requestmutex);
  if (number != requestnumber) return 1;  // withdrawn by a caller that no longer waits for it
  if (first == 0) {
    if (!window) {
      requestStatus = sndfail(-16, "iSNDmessageinit", "iSNDmessageinit - MAIN WINDOW HANDLE IS INVALID.\n");
      requestDone = 1;
      return 1;
    }
    const int caps = module.caps(window);
    if (caps <= 0) {
      requestStatus = caps;
      requestDone = 1;
      return 1;
    }
    // Set before the reverb set-up below, which reads it.
    outputRate = static_cast<uint16_t>(moderate(requestedMode));
    if (outputRate == 0) {
      requestStatus = sndfail(-8, "iSNDmessageinit", "SNDinit - NO VALID RATE PASSED IN.\n");
      requestDone = 1;
      return 1;
    }
    modeInForce = requestedMode;
    if (!exitregistered) exitregistered = addexitroutine(restoreatexit) != 0;
    // The mixer is made ready before `module.start`, because the module already holds `iSNDdllmix`
    // and may ask for sound as soon as it runs.
    iSNDmixinit(modeInForce, iSNDfreechan);
    iSNDsetreverbpreset(sndreverblevel);
    const int r = module.start(modeInForce, window);
    requestStatus = r;
    if (r >= 0) {
      // The audio thread and focus handler are installed only after a successful start, and the
      // flags stop a repeated start from installing them twice.
      if (!threadstarted) {
        setaudiomessagethread(iSNDserve);
        threadstarted = true;
      }
      if (!focusinstalled) {
        setaudiofocushandler(audiofocushandler);
        focusinstalled = true;
      }
      // Positive results are folded into 0, so success has a single value.
      requestStatus = 0;
    }
    requestDone = 1;
    return 1;
  }
  // The focus handler has to go before the stop, since a focus change could otherwise start the
  // device again.
  stopthreadandfocus();
  if (module.stop) module.stop();
  requestStatus = 0;
  requestDone = 1;
  return 1;
}

}  // namespace

int sndmodeinforce() { return modeInForce; }
int sndoutputrate() { return outputRate; }

// ---- callbacks ------------------------------------------------------------------------------------------------------

void iSNDdllfreechan(int channel) { iSNDfreechan(channel); }
void iSNDdllserve() {
  if (serverCallback) serverCallback();
}

// Turns two 16-bit angles into three direction components. The elevation is masked and divided by
// 64, giving 0 to 1023: -64 becomes 65472, then 1023, so the table is asked for entry 1.
void iSNDdllposition(int azimuth, int elevation, float* out) {
  int32_t s1, c1, s2, c2;
  sincostable(1024 - (elevation & 0xFFFF) / 64, &s1, &c1);
  fixsincos(azimuth & 0xFFFF, &s2, &c2);
  // The product is formed in 64 bits because two values scaled by 65536 can exceed 32 bits; the
  // division takes one of the two scale factors off again.
  out[0] = static_cast<float>(static_cast<int64_t>(c1) * s2 / 65536);
  out[1] = static_cast<float>(-s1);
  out[2] = static_cast<float>(static_cast<int64_t>(c1) * c2 / 65536);
}

// Decodes the whole source to floats, widens it to two channels, trims it to the wanted range and
// writes 16-bit mono. Every unsupported format is turned down before anything is written to
// `destination`.
int iSNDconvertsample(const void* source, int sourcerep, int sourcechannels, int first, int last, int count,
                      void* destination, int destinationrep, int destinationchannels) {
  const char* f = "iSNDconvertsample";
  if (sourcechannels > 2 || sourcechannels < 1)
    return sndfail(-15, f, "iSNDconvertsample - CAN'T CONVERT XA WITH %i CHANNELS.\n", sourcechannels);
  if (destinationchannels != 1)
    return sndfail(-15, f, "iSNDconvertsample - CAN'T HANDLE dstnumchan %i\n", destinationchannels);
  if (count < 0) count = 0;
  // Floats, two a frame (a mono source is widened), as the plain converter reads them.
  std::vector<float> work(static_cast<size_t>(count) * 2 + 16);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  const size_t samples = static_cast<size_t>(count) * sourcechannels;
  if (sourcerep == 0) {
    // Low byte first; the cast restores the sign, so bytes FF FF give -1.
    for (size_t i = 0; i < samples; ++i) work[i] = static_cast<float>(static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8)));
  } else if (sourcerep == 2) {
    // Brings 8-bit samples to the 16-bit scale: -128 becomes -32768.
    for (size_t i = 0; i < samples; ++i) work[i] = static_cast<float>(static_cast<int8_t>(in[i])) * 256.0f;
  } else if (sourcerep == 3) {
    // The decoder's history runs on from block to block, so decoding has to begin at the first
    // block even when only a later range is wanted. That is why trimming comes afterwards.
    Adpcm7Channel history[2] = {};
    float block[ADPCM7FRAMES * 2];
    const size_t blockbytes = sourcechannels == 2 ? 30 : 15;
    for (size_t done = 0; done < static_cast<size_t>(count); done += ADPCM7FRAMES) {
      adpcm7blockfloat(in + done / ADPCM7FRAMES * blockbytes, sourcechannels, history, block);
      // The last block may be only partly wanted. It is decoded whole into `block` and just its
      // first `n` frames are copied, which keeps the write within `work`.
      const size_t n = std::min<size_t>(ADPCM7FRAMES, static_cast<size_t>(count) - done);
      std::memcpy(&work[done * sourcechannels], block, n * sourcechannels * sizeof(float));
    }
  } else {
    return sndfail(-15, f, "iSNDconvertsample - CAN'T HANDLE srcsamplerep %i\n", sourcerep);
  }
  // Widening runs backwards because it happens in place: going forwards, frame 0 would overwrite
  // sample 1 before it was read.
  if (sourcechannels == 1)
    for (int i = count - 1; i >= 0; --i) work[2 * i] = work[2 * i + 1] = work[i];
  int start = 0;
  // The range includes both ends: `first` 100 and `last` 299 of 1000 frames give start 100 and
  // count 200. A range that is empty or does not fit inside `count` is ignored and everything is
  // converted.
  if (last > 0 && first >= 0 && first <= last && last < count) {
    start = first;
    count = last - first + 1;
  }
  if (destinationrep != 0)
    return sndfail(-15, f, "iSNDconvertsample - CAN'T HANDLE dstsamplerep %i\n", destinationrep);
  // `work` holds two floats a frame, hence the doubled start.
  plainpath::mixoutm16(count, work.data() + 2 * start, destination);
  return 0;
}

// ---- the module -------------------------------------------------------------------------------------------------------

int iSNDloaddll() {
  // `SNDcaps` and `iSNDinit` both call this, so a second call with the module loaded must change
  // nothing.
  if (modulehandle) return 0;
  HMODULE handle = LoadLibraryA(sndmodulename);
  // Values below 32 were the error codes of 16-bit Windows; the null that Win32 returns on failure
  // falls under the same test.
  if (reinterpret_cast<uintptr_t>(handle) < 32) {
    return sndfail(-1, "iSNDloaddll",
                   "iSNDloaddll - COULDN'T LOAD/FIND TOLVARSND.DLL. THIS SHOULD BE IN THE SAME DIRECTORY AS THE "
                   "GAME.\n");
  }
  // Set before the first `bind`, which reads it.
  modulehandle = handle;
  module = Module{};
  // Lets the module go and passes `code` on to the failure's report (whose format stays a literal to be checked).
  auto unload = [](int code) {
    FreeLibrary(modulehandle);
    modulehandle = nullptr;
    module = Module{};
    return code;
  };
  // The names carry 32-bit stdcall decoration, where the number after @ is the size of the
  // arguments in bytes: eight pointers make @32 for the set-functions entry. A changed signature
  // therefore needs a changed name here.
  if (!bind("_iSNDdllversion@0", &module.version))
    return sndfail(unload(-1), "iSNDloaddll", "iSNDloaddll - COULDN'T FIND iSNDdllversion.\n");
  // Checked before any other entry is called, so a module with a different interface is dropped
  // first. The high 16 bits are the major number and the low 16 the minor: 0x00100001 reads as
  // 16.1.
  const int version = module.version();
  if (version != SNDMODULEVERSION)
    return sndfail(unload(-11), "iSNDloaddll", "iSNDloaddll - TOLVARSND.DLL VERSION MISMATCH. REQUIRED %i.%i, FOUND %i.%i.\n", 16, 1,
                version >> 16, version & 0xFFFF);
  if (!bind("_iSNDdirectsetfunctions@32", &module.setfunctions))
    return sndfail(unload(-1), "iSNDloaddll", "iSNDloaddll - COULDN'T FIND setfunctions.\n");
  // The callbacks are handed over before the caps and start entries can be called, as those may
  // already need to report or mix.
  module.setfunctions(iSNDdllmix, iSNDdllfreechan, abortmessagewrapper, iSNDdlldebugprint, iSNDdllserve,
                      iSNDdllprint, iSNDdllposition, iSNDconvertsample);
  // Stops at the first missing name; `unload` then clears the entries already filled.
  const bool all = bind("_iSNDdirectcaps@4", &module.caps) && bind("_iSNDdirectstart@8", &module.start) &&
                   bind("_iSNDdirectstop@0", &module.stop) &&
                   bind("_iSNDdirectrecordstart@16", &module.recordstart) &&
                   bind("_iSNDdirectrecordpacket@4", &module.recordpacket) &&
                   bind("_iSNDdirectrecordstop@0", &module.recordstop) && bind("_iSNDdirectserve@0", &module.serve) &&
                   bind("_iSNDdirectcreate3dbuf@28", &module.create3dbuf) &&
                   bind("_iSNDdirectremovebuf@4", &module.removebuf) && bind("_iSNDdirectplay3d@28", &module.play3d) &&
                   bind("_iSNDdirectpos3d@12", &module.pos3d) && bind("_iSNDdirectvol@8", &module.vol) &&
                   bind("_iSNDdirectrate@8", &module.rate) && bind("_iSNDdirectstopbuf@4", &module.stopbuf);
  if (!all) return sndfail(unload(-1), "iSNDloaddll", "iSNDloaddll - COULDN'T FIND NEEDED FUNCTION.\n");
  bindhardware(true);
  return 0;
}

// The hardware hooks are taken away first, so no voice or bank call can reach the cleared
// `module`. Calling it with nothing loaded is harmless.
int iSNDunloaddll() {
  bindhardware(false);
  hwbuffers.clear();
  if (modulehandle) FreeLibrary(modulehandle);
  modulehandle = nullptr;
  module = Module{};
  return 0;
}

// ---- start-up and shut-down -----------------------------------------------------------------------------------------

int SNDcaps(int) {
  // Also set here because this may run before `SNDinit`, and loading gives the module a callback
  // that goes through it.
  if (!serverCallback) serverCallback = iSNDaudioserver;
  const int loaded = iSNDloaddll();
  if (loaded < 0) return loaded;
  HWND window = getmainwindowhandle();
  if (!window) return sndfail(-16, "SNDcaps", "SNDcaps - MAIN WINDOW HANDLE IS INVALID.\n");
  const int r = module.caps(window);
  // Only a positive result gets the extra bit; zero and negative codes pass unchanged, so callers
  // can still test the sign.
  return r < 1 ? r : r | 0x10000;
}

// Narrows a mode to one format bit and one rate bit that the hardware has; -1 means anything it
// offers. With both supported, 0x1402 keeps format 0x02 and, as 0x1000 is tried before 0x400,
// gives 0x1002. `SNDinit` turns a result of 0 into -8.
int iSNDverifymode(int mode) {
  const int caps = SNDcaps(0);
  if (caps < 0) return caps;  // the module is missing: already said so
  const int m = (mode == -1 ? caps : mode) & caps;
  if (!(m & 0xFF))
    return sndfail(0, "SNDinit", "SNDinit - NO FORMAT FLAG WAS SET, OR FORMAT IS NOT SUPPORTED BY HARDWARE.\n");
  if (!(m & 0xFF00))
    return sndfail(0, "SNDinit", "SNDinit - NO RATE FLAG WAS SET, OR RATE IS NOT SUPPORTED BY HARDWARE.\n");
  // The order of the tests is the order of preference, not of size: 0x08, 0x02, 0x04, then 0x01.
  // The rate list below works the same way, with 0x100 as the last resort.
  const int format = m & 0x08 ? 0x08 : m & 0x02 ? 0x02 : m & 0x04 ? 0x04 : 0x01;
  int rate = 0x100;
  for (int bit : {0x800, 0x1000, 0x400, 0x2000, 0x200})
    if (m & bit) {
      rate = bit;
      break;
    }
  // Bit 0x20000 is kept only when the caller named it and the hardware has it; -1 never switches
  // it on.
  return format | rate | (mode != -1 && (m & 0x20000) ? 0x20000 : 0);
}

int iSNDinit(int mode) {
  requestedMode = mode;
  const int loaded = iSNDloaddll();
  if (loaded < 0) return loaded;
  if (!timerrunning)
    return sndfail(-16, "iSNDinit", "SNDinit - TOLVAR TIMER MUST BE INITIALIZED BEFORE SNDINIT.\n");
  if (!getmainwindowhandle())
    return sndfail(-16, "iSNDinit",
                   "SNDinit - MAIN WINDOW MUST BE PRESENT BEFORE SNDINIT AND FOR DURATION OF ALL AUDIO USE.\n");
  // The handler must be in place before the request goes out, or nothing would answer it.
  setmessagehandler(kRequestMessage, iSNDmessageinit);
  if (windowrequest(0) != Request::done) return -16;
  return requestStatus;
}

// Asks the window thread to stop the device and does the work itself if that fails. The module is
// unloaded last on every path, since all the steps before it may still call into it.
int iSNDrestore() {
  const Request asked = modulehandle ? windowrequest(1) : Request::unsent;
  int status = requestStatus.load();
  if (asked != Request::done) {
    // The audio thread runs the module's code: it ends before the module goes, whether or not the window thread
    // came to the request. One that did not has left the device open too.
    stopthreadandfocus();
    if (asked == Request::withdrawn && module.stop) module.stop();
    status = asked == Request::withdrawn ? -16 : 0;
    requestStatus = 0;
  }
  iSNDunloaddll();
  return status;
}

int SNDinit(int mode, int) {
  if (sndinitialised) return 0;
  // A voice count set before start-up is kept; only 0 becomes 16.
  if (voiceCount == 0) voiceCount = 16;
  if (!serverCallback) serverCallback = iSNDaudioserver;
  // The lock comes before the module starts, because `iSNDserve` does nothing without it.
  sndaudiolock = getcriticalsection();
  if (!sndaudiolock) return -9;
  serverTicks = 0;
  sndmastervolume = 127;
  iSNDresetvoices();
  int status = iSNDverifymode(mode);
  if (status > 0) status = iSNDinit(status);
  else if (status == 0) status = -8;
  if (status < 0) {
    // Must run before the lock is freed: a start that got far enough left an audio thread that
    // takes this lock.
    iSNDrestore();
    // The lock goes back to the pool with the failed start.
    freecriticalsection(sndaudiolock);
    sndaudiolock = nullptr;
    return status;
  }
  // Set last, so the functions that test it refuse to work until the device is up.
  sndinitialised = 1;
  return 0;
}

// Runs one extra module pass on the caller's thread. Returns 1 if the pass ran, and 0 if sound is
// not running, the clock is virtual or the call is nested in another sound call.
int SNDtopup() {
  // On the virtual clock the timer waits for the audio thread's pass, so the thread never falls behind there, and
  // the output keeps the pace of that thread alone.
  if (!sndinitialised || !threadstarted.load() || !sndaudiolock || !module.serve || winapi::ClockIsVirtual()) return 0;
  entercritical(sndaudiolock);
  // Inside a sound call of this very thread (the lock is re-entrant) the voices may be half changed.
  const bool nested = sndaudiolock->recursion > 1;
  if (!nested) module.serve();
  leavecritical(sndaudiolock);
  return nested ? 0 : 1;
}

int SNDrestore() {
  if (!sndinitialised) return -10;
  // Streams are destroyed first, then the remaining voices stopped, and only then is the driver
  // taken down, while the lock still exists.
  if (sndstreamshutdownhook) sndstreamshutdownhook();
  for (int c = 0; c < MIXCHANNELS; ++c) {
    const VoiceView v = sndvoiceview(c);
    if (v.state && v.handle >= 0) SNDstop(v.handle);
  }
  if (sndbankhook) sndbankhook(-1);
  const int status = iSNDrestore();
  sndinitialised = 0;
  // By now `iSNDrestore` has taken the audio thread down, so the thread no longer needs the lock.
  freecriticalsection(sndaudiolock);
  sndaudiolock = nullptr;
  return status;
}

// Starts the device again in the mode in force, as the counterpart of `SNDreleasehardware`.
int SNDobtainhardware() {
  if (!sndinitialised) return -14;
  entercritical(sndaudiolock);
  HWND window = getmainwindowhandle();
  if (!window) {
    leavecritical(sndaudiolock);
    return sndfail(-14, "SNDobtainhardware", "SNDobtainhardware - MAIN WINDOW HANDLE IS INVALID.\n");
  }
  module.start(modeInForce, window);
  leavecritical(sndaudiolock);
  return 0;
}

// Stops the device only; the module stays loaded and the audio thread and focus handler stay
// installed.
int SNDreleasehardware() {
  if (!sndinitialised) return -14;
  entercritical(sndaudiolock);
  module.stop();
  leavecritical(sndaudiolock);
  return 0;
}

// Changes mode with the device stopped: the rate and mixer are switched, then the voices, and only
// then does output resume.
int iSNDplatformreinit(int mode) {
  const int r = SNDreleasehardware();
  if (r < 0) return r;
  const int rate = moderate(mode);
  if (!rate) return sndfail(-8, "iSNDplatformreinit", "SNDreinit - NO VALID RATE PASSED IN.\n");
  // Must be set before `SNDobtainhardware`, which starts the device with it.
  modeInForce = mode;
  outputRate = static_cast<uint16_t>(rate);
  const int m = iSNDmixreconfig(mode);
  if (m < 0) return m;
  // Each playing voice's step depends on the output rate, so without this the voices would play at
  // the wrong pitch.
  iSNDredetunevoices();
  return SNDobtainhardware();
}

namespace {
// The length given to the last record start, kept for the packet size.
int recordlength = 0;
}

// Accepts only representation 0. The module takes its arguments in another order, with `third`
// ahead of `second` and a fixed 16 between them.
int iSNDplatformrecordstart(int length, int second, int third, int representation) {
  if (representation != 0)
    return sndfail(-15, "iSNDplatformrecordstart",
                   "iSNDplatformrecordstart - UNSUPPORTED SAMPLE REPRESENTATION TYPE.\n");
  if (!module.recordstart) return -1;
  recordlength = length;
  return module.recordstart(length, third, 16, second);
}

// On success returns twice the length set at the start, so a length of 512 gives 1024.
int iSNDplatformrecordpacket(void* buffer) {
  if (!module.recordpacket || module.recordpacket(buffer) < 0) return -1;
  return 2 * recordlength;
}

int iSNDplatformrecordstop() { return module.recordstop ? module.recordstop() : -1; }

// Losing focus stops the device and regaining it restarts it in the same mode. Holding the lock
// keeps `iSNDserve` and `SNDtopup` out of the module meanwhile; a null lock means sound is not up.
void audiofocushandler(int active) {
  if (!sndaudiolock) return;
  entercritical(sndaudiolock);
  if (!active) {
    module.stop();
  } else if (HWND window = getmainwindowhandle()) {
    module.start(modeInForce, window);
  } else {
    // This path returns early, so it has to leave the lock itself, and does so before reporting.
    leavecritical(sndaudiolock);
    sndfail(0, "audiofocushandler", "audiofocushandler - MAIN WINDOW HANDLE IS INVALID.\n");
    return;
  }
  leavecritical(sndaudiolock);
}
