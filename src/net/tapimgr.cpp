/*
 * Drives one modem line and one call through TAPI and reduces the asynchronous call progress to a
 * result code and an event. Initialize comes first, then OpenLine, then Dial or, when answering, a
 * wait for Callback to take an offered call. Callback fetches the port of a connected call and
 * SetResult signals whoever waits; TakeCommHandle then passes the port on. Callback reaches the
 * line, call and port through file-level variables under gLock, not through a TapiMgr.
 */
#include "net/tapimgr.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "framework/core/registry.h"
#include "framework/core/services.h"

namespace net {
namespace {

// The high word is the major version and the low word the minor: 1.4. It is passed as both the
// lowest and the highest version, so a device that cannot speak 1.4 is refused.
constexpr DWORD kVersion = 0x10004;
constexpr const char* kDataModem = "comm/datamodem";

// The program's one line and call, shared with the status callback.
std::mutex gLock;
HLINE gLine = 0;
HCALL gCall = 0;
HANDLE gPort = nullptr;
// Set by ConfigureDevice and not cleared afterwards, so it also holds for a later TapiMgr in the
// same run.
bool gCapabilitiesKnown = false;
HANDLE gEvent = nullptr;
std::atomic<int> gResult{0};

void SetResult(int result) {
  gResult = result;  // written before the event is set, read after it is signalled
  if (gEvent) SetEvent(gEvent);
}

// The connected call's port; a too small answer is asked again with the room it needs.
HANDLE GetCommHandle() {
  std::vector<uint8_t> buffer(sizeof(VARSTRING) + 64);
  for (int tries = 0; tries < 2; ++tries) {
    auto* id = reinterpret_cast<VARSTRING*>(buffer.data());
    std::memset(id, 0, sizeof *id);
    id->dwTotalSize = static_cast<DWORD>(buffer.size());
    if (lineGetID(0, 0, gCall, LINECALLSELECT_CALL, id, kDataModem) != 0) return nullptr;
    if (id->dwNeededSize > id->dwTotalSize) {
      buffer.resize(id->dwNeededSize);
      continue;
    }
    if (id->dwStringSize < sizeof(HANDLE)) return nullptr;
    HANDLE port;
    // The variable part of the answer begins with the port handle. It is copied out because its
    // offset need not be aligned for a HANDLE.
    std::memcpy(&port, buffer.data() + id->dwStringOffset, sizeof port);
    return port;
  }
  return nullptr;
}

void Callback(DWORD device, DWORD message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR) {
  if (message == LINE_REPLY) {
    // In a reply p2 is zero or an error. Zero only ends the request, so it sets no result; the
    // call's outcome comes later as a LINE_CALLSTATE.
    if (p2 != 0) SetResult(TapiMgr::kRequestFailed);
    return;
  }
  if (message == LINE_LINEDEVSTATE) {
    LINEDEVSTATUS status{};
    status.dwTotalSize = sizeof status;
    std::lock_guard<std::mutex> hold(gLock);
    lineGetLineDevStatus(gLine, &status);
    return;
  }
  if (message != LINE_CALLSTATE) return;
  std::unique_lock<std::mutex> hold(gLock);
  switch (p1) {
    case LINECALLSTATE_IDLE:
      // Another call going idle must not clear the current one, but its handle is still given
      // back.
      if (device == gCall) gCall = 0;
      lineDeallocateCall(device);
      break;
    case LINECALLSTATE_OFFERING:
      // An incoming call is answered at once.
      gCall = device;
      lineAnswer(device, nullptr, 0);
      break;
    case LINECALLSTATE_BUSY:
      hold.unlock();
      SetResult(TapiMgr::kBusy);
      break;
    case LINECALLSTATE_CONNECTED:
      gCall = device;
      // The port is stored before kConnected is signalled, so a waiter can pick it up, and gLock
      // is released first so that the woken thread need not block on it. A repeated connected
      // state keeps the port already fetched.
      if (!gPort) gPort = GetCommHandle();
      hold.unlock();
      SetResult(TapiMgr::kConnected);
      break;
    case LINECALLSTATE_DISCONNECTED:
      hold.unlock();
      // A mode not named here becomes kDisconnected. gCall stays set until the idle state arrives.
      SetResult(p2 == LINEDISCONNECTMODE_PICKUP    ? TapiMgr::kPickedUp
                : p2 == LINEDISCONNECTMODE_BUSY    ? TapiMgr::kBusy
                : p2 == LINEDISCONNECTMODE_NOANSWER ? TapiMgr::kNoAnswer
                                                   : TapiMgr::kDisconnected);
      break;
    default:
      break;
  }
}

}  // namespace

TapiMgr::TapiMgr() = default;

TapiMgr::~TapiMgr() {
  {
    // The lock covers only this block: Callback takes gLock too, so it must be free while
    // lineShutdown runs.
    std::lock_guard<std::mutex> hold(gLock);
    if (gCall) lineDeallocateCall(gCall);
    gCall = 0;
  }
  // Shut-down first: no callback runs after it returns.
  if (app_) lineShutdown(app_);
  std::lock_guard<std::mutex> hold(gLock);
  gLine = 0;
  if (gPort) CloseHandle(gPort);
  gPort = nullptr;
  if (gEvent) CloseHandle(gEvent);
  gEvent = nullptr;
}

int TapiMgr::Initialize(HINSTANCE instance, bool answering) {
  answering_ = answering;
  {
    std::lock_guard<std::mutex> hold(gLock);
    // A manual-reset event: once signalled, it stays so until it is reset explicitly.
    if (!gEvent) gEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  if (lineInitialize(&app_, instance, Callback, nullptr, &deviceCount_) != 0) {
    // Zero marks telephony as not started: NegotiateVersions and OpenLine then return 0, and the
    // destructor skips lineShutdown.
    app_ = 0;
    return kNoTelephony;
  }
  if (deviceCount_ == 0) return kNoDevices;
  DWORD device = 0;
  if (!ReadSetting(kModemLineSetting, &device)) return kNoChosenDevice;
  chosen_ = device;
  return kStarted;
}

int TapiMgr::NegotiateVersions() {
  devices_.clear();
  if (!app_) return 0;
  std::vector<uint8_t> caps(240);
  for (DWORD device = 0; device < deviceCount_; ++device) {
    DWORD version = 0;
    if (lineNegotiateAPIVersion(app_, device, kVersion, kVersion, &version, nullptr) != 0) continue;
    auto* c = reinterpret_cast<LINEDEVCAPS*>(caps.data());
    std::memset(caps.data(), 0, caps.size());
    c->dwTotalSize = static_cast<DWORD>(caps.size());
    if (lineGetDevCaps(app_, device, version, 0, c) != 0) return 0;
    // TAPI reports the room a full answer needs. If 300 bytes are needed and 240 were given, the
    // buffer grows to 300 and the query is repeated; the larger buffer then serves the remaining
    // devices.
    if (c->dwNeededSize > c->dwTotalSize) {
      caps.resize(c->dwNeededSize);
      c = reinterpret_cast<LINEDEVCAPS*>(caps.data());
      std::memset(caps.data(), 0, caps.size());
      c->dwTotalSize = static_cast<DWORD>(caps.size());
      if (lineGetDevCaps(app_, device, version, 0, c) != 0) return 0;
    }
    if (!(c->dwMediaModes & LINEMEDIAMODE_DATAMODEM)) continue;
    if (devices_.size() >= kMaxDevices) break;
    std::string name;
    // A name that would reach past the buffer is left empty, but the device is still listed.
    // strnlen stops at the terminator or the stated size, whichever comes first.
    if (c->dwLineNameSize && c->dwLineNameOffset + c->dwLineNameSize <= caps.size())
      name.assign(reinterpret_cast<const char*>(caps.data() + c->dwLineNameOffset),
                  strnlen(reinterpret_cast<const char*>(caps.data() + c->dwLineNameOffset), c->dwLineNameSize));
    devices_.push_back(Device{device, name});
  }
  return static_cast<int>(devices_.size());
}

const TapiMgr::Device* TapiMgr::GetDevice(int n) const {
  return n >= 0 && n < static_cast<int>(devices_.size()) ? &devices_[static_cast<size_t>(n)] : nullptr;
}

int TapiMgr::OpenLine() {
  if (!app_ || chosen_ == 0xffffffffu) return 0;
  if (lineNegotiateAPIVersion(app_, chosen_, kVersion, kVersion, &version_, nullptr) != 0) return 0;
  HLINE line = 0;
  if (lineOpen(app_, chosen_, &line, version_, 0, 0,
               answering_ ? LINECALLPRIVILEGE_OWNER : LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM, nullptr) != 0)
    return 0;
  bool known;
  {
    std::lock_guard<std::mutex> hold(gLock);
    gLine = line;
    known = gCapabilitiesKnown;
  }
  if (known) {
    SetModemOptions();
    lineSetStatusMessages(line, LINEDEVSTATE_ALL, 0);
  }
  return 1;
}

int TapiMgr::ConfigureDevice() {
  HLINE line;
  {
    std::lock_guard<std::mutex> hold(gLock);
    line = gLine;
  }
  std::vector<uint8_t> buffer(8000);
  auto* id = reinterpret_cast<VARSTRING*>(buffer.data());
  id->dwTotalSize = static_cast<DWORD>(buffer.size());
  // Only the success of the query counts here. A line must already be open, so the options are
  // applied by a later OpenLine or a direct SetModemOptions.
  if (!line || lineGetID(line, 0, 0, LINECALLSELECT_LINE, id, kDataModem) != 0) return 0;
  std::lock_guard<std::mutex> hold(gLock);
  gCapabilitiesKnown = true;
  return 1;
}

int TapiMgr::SetModemOptions() {
  std::vector<uint8_t> buffer(8000);
  auto* config = reinterpret_cast<VARSTRING*>(buffer.data());
  config->dwTotalSize = static_cast<DWORD>(buffer.size());
  if (lineGetDevConfig(chosen_, config, kDataModem) != 0) {
    OutputDebugStringA("lineGetDevConfig failed");
    return 0;
  }
  if (config->dwNeededSize > config->dwTotalSize || config->dwStringSize < sizeof(MODEMSETTINGS)) {
    OutputDebugStringA("buffer not big enough to lineGetDevConfig\n");
    return 0;
  }
  MODEMSETTINGS settings;
  std::memcpy(&settings, buffer.data() + config->dwStringOffset, sizeof settings);
  const bool errorControl = (settings.dwPreferredModemOptions & MDM_ERROR_CONTROL) != 0;
  // Compression (1) and forced error control (4) go off while plain error control (2) keeps its
  // value: 7 becomes 2, and 5 becomes 0.
  settings.dwPreferredModemOptions &= ~static_cast<DWORD>(MDM_COMPRESSION | MDM_FORCED_EC);
  if (errorControl) settings.dwPreferredModemOptions |= MDM_ERROR_CONTROL;
  if (lineSetDevConfig(chosen_, &settings, sizeof settings, kDataModem) != 0) {
    OutputDebugStringA("lineSetDevConfig failed\n");
    return 0;
  }
  return 1;
}

int TapiMgr::Dial(const char* number) {
  HLINE line;
  {
    std::lock_guard<std::mutex> hold(gLock);
    line = gLine;
  }
  if (!number || !*number || !line) return 0;
  LINECALLPARAMS params{};
  params.dwTotalSize = 112;
  params.dwBearerMode = LINEBEARERMODE_VOICE;
  params.dwMediaMode = LINEMEDIAMODE_DATAMODEM;
  params.dwWaitForDialtone = 3000;
  HCALL call = 0;
  // lineMakeCall is asynchronous: a positive value identifies the request, a negative one is an
  // error. The failure is signalled as well as returned, so a thread waiting on the event wakes.
  if (lineMakeCall(line, &call, number, 0, &params) < 0) {
    SetResult(kRequestFailed);
    return 0;
  }
  std::lock_guard<std::mutex> hold(gLock);
  gCall = call;
  return 1;
}

void TapiMgr::Drop() {
  std::lock_guard<std::mutex> hold(gLock);
  // This only asks for the drop; Callback clears and deallocates the call when its idle state
  // arrives.
  if (gCall) lineDrop(gCall, nullptr, 0);
}

HANDLE TapiMgr::Event() {
  std::lock_guard<std::mutex> hold(gLock);
  return gEvent;
}

int TapiMgr::Result() { return gResult.load(); }

HANDLE TapiMgr::CommHandle() {
  std::lock_guard<std::mutex> hold(gLock);
  return gPort;
}

HANDLE TapiMgr::TakeCommHandle() {
  std::lock_guard<std::mutex> hold(gLock);
  HANDLE port = gPort;
  // Cleared so that neither the destructor nor a second caller closes the same port.
  gPort = nullptr;
  return port;
}

}  // namespace net
