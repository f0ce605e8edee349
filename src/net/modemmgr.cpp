#include "net/modemmgr.h"

#include <cstdio>
#include <cstring>

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "golf/golfmsg.h"
#include "platformlib/core/byteorder.h"
#include "winapi_comm.h"

namespace net {

SerialPort::~SerialPort() {
  if (port_) CloseHandle(port_);
}

uint32_t SerialPort::Waiting() {
  COMSTAT status{};
  DWORD errors = 0;
  return ClearCommError(port_, &errors, &status) ? status.cbInQue : 0;
}

uint32_t SerialPort::Read(uint8_t* into, uint32_t n) {
  DWORD got = 0;
  if (ReadFile(port_, into, n, &got, nullptr)) return got;
  char text[48];
  std::snprintf(text, sizeof text, "Comm Read Error: %d\n", static_cast<int>(GetLastError()));
  OutputDebugStringA(text);
  return 0;
}

bool SerialPort::Write(const uint8_t* data, uint32_t n) {
  DWORD put = 0;
  lastError_ = 0;
  if (!WriteFile(port_, data, n, &put, nullptr)) {
    lastError_ = GetLastError();
    return false;
  }
  return put == n;
}

bool SerialPort::Carrier() {
  DWORD status = 0;
  if (!GetCommModemStatus(port_, &status)) {
    char text[48];
    std::snprintf(text, sizeof text, "Error getting modem status - %d\n", static_cast<int>(GetLastError()));
    WriteLogLine(text);
    return false;
  }
  return (status & MS_RLSD_ON) != 0;
}

bool SerialPort::AwaitEvent() {
  DWORD event = 0;
  if (WaitCommEvent(port_, &event, nullptr)) return true;
  // The link's stop wakes the wait by clearing the mask: no failure.
  if (const DWORD error = GetLastError(); error != ERROR_OPERATION_ABORTED) {
    char text[48];
    std::snprintf(text, sizeof text, "Error in WaitCommEvent - %d\n", static_cast<int>(error));
    OutputDebugStringA(text);
  }
  return false;
}

void SerialPort::PurgeInput() { PurgeComm(port_, PURGE_RXCLEAR); }

uint32_t SerialPort::LineErrors() {
  DWORD errors = 0;
  if (!ClearCommError(port_, &errors, nullptr)) return 0;
  if (errors) {
    char text[48];
    std::snprintf(text, sizeof text, "Communications read error: %d\n", static_cast<int>(errors));
    OutputDebugStringA(text);
  }
  return errors;
}

namespace {

// Counts a wait for the call in progress, for the tear-down to wait for.
struct Waiting {
  explicit Waiting(std::atomic<int>& n) : n_(n) { ++n_; }
  ~Waiting() { --n_; }
  std::atomic<int>& n_;
};

// Steps of 100 ms with the busy pointer kept up.
void PauseBusy(int steps) {
  for (int i = 0; i < steps; ++i) {
    Svc().frontEnd->SetBusy(true);
    Sleep(100);
  }
}

// The line manager set up as far as an open line: 1; -1 when the line functions themselves cannot start (nothing to
// tell); 0 when there is no modem or its line would not open (the player told which).
int OpenModemLine(TapiMgr& tapi, bool answering) {
  if (tapi.Initialize(nullptr, answering) == TapiMgr::kNoTelephony) return -1;
  if (tapi.NegotiateVersions() == 0) {
    Svc().frontEnd->ShowMessageDialog("No installed modems found by Windows.", 0);
    return 0;
  }
  if (!tapi.OpenLine()) {
    Svc().frontEnd->ShowMessageDialog("Error initializing modem.", 0);
    return 0;
  }
  return 1;
}

}  // namespace

ModemMgr::ModemMgr(bool answering) {
  SetAnswering(answering);
  ResetLinkFailure();
  GolfHandshake = HandshakeSettings{3000, 30, 15000, 6};
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

void ModemMgr::SetAnswering(bool answering) {
  hostFlag = answering ? 1 : 0;
  localId_ = answering ? 1 : 2;
  remoteId_ = answering ? 2 : 1;
  WriteLE32(players_[0], localId_);
  WriteLE32(players_[1], remoteId_);
}

ModemMgr::~ModemMgr() {
  Close();
  CloseHandle(stop_);
}

void ModemMgr::Close() {
  // A wait for the call still running on another thread is woken, and ends before anything it uses goes.
  SetEvent(stop_);
  if (call_.joinable()) call_.join();
  while (waiting_.load() > 0) Sleep(10);
  StopLink();
  tapi_.reset();
}

void ModemMgr::StopLink() {
  // The link's threads end before the port they use is closed, and the call is dropped after them.
  if (port_) SetCommMask(port_->handle(), 0);
  if (link_) link_->Stop();
  link_.reset();
  port_.reset();
  up_ = false;
  if (tapi_) tapi_->Drop();
}

int ModemMgr::Init() {
  Svc().frontEnd->SetBusy(true);
  // The comm-message thread runs before the line is asked for.
  if (!CCommBase::Init()) {
    Svc().frontEnd->SetBusy(false);
    return 0;
  }
  // A modem line is slower to answer than a LAN.
  GolfHandshake.periodMs = 4000;
  tapi_ = std::make_unique<TapiMgr>();
  int opened = OpenModemLine(*tapi_, hostFlag != 0);
  if (opened == 1) {
    // The modem's capabilities are learnt from the line, and a second start sets its options with them once the
    // first has let the device go.
    tapi_->ConfigureDevice();
    tapi_.reset();
    PauseBusy(5);
    tapi_ = std::make_unique<TapiMgr>();
    opened = OpenModemLine(*tapi_, hostFlag != 0);
  }
  // A modem that cannot be had leaves nothing running: its manager and the comm-message thread go at once.
  if (opened != 1) {
    tapi_.reset();
    CCommBase::Shutdown();
  }
  SetLocalGolfer("GOLFER");
  Svc().frontEnd->SetBusy(false);
  return opened == 1 ? 1 : 0;
}

int ModemMgr::Shutdown() {
  Svc().frontEnd->SetBusy(true);
  // The line is given a second to settle before its manager lets the device go.
  if (tapi_) PauseBusy(10);
  Close();
  const int stopped = CCommBase::Shutdown();
  Svc().frontEnd->SetBusy(false);
  return stopped;
}

int ModemMgr::SetLocalGolfer(const char* name) {
  std::memset(players_[0] + 4, 0, 52);
  if (name) std::strncpy(reinterpret_cast<char*>(players_[0] + 4), name, 51);
  return 1;
}

void ModemMgr::SetRemoteGolfer(const char* name) {
  std::memset(players_[1] + 4, 0, 52);
  if (name) std::strncpy(reinterpret_cast<char*>(players_[1] + 4), name, 51);
}

int ModemMgr::GetPlayerCount() { return (linkUp() ? 1 : 0) + (includeSelf_ ? 1 : 0); }

const uint8_t* ModemMgr::GetPlayerEntry(int n) {
  if (!includeSelf_) return players_[1];
  return n == 0 ? players_[0] : players_[1];
}

int ModemMgr::Dial(const char* number) {
  if (hostFlag || !tapi_) return 0;
  return tapi_->Dial(number);
}

bool ModemMgr::RunCall(std::function<void()> call) {
  if (call_.joinable()) {
    if (!callEnded_) return false;
    call_.join();
  }
  callEnded_ = false;
  call_ = std::thread([this, call = std::move(call)] {
    call();
    callEnded_ = true;
  });
  return true;
}

int ModemMgr::WaitForConnection() {
  Waiting waiting(waiting_);
  HANDLE call = TapiMgr::Event();
  if (!call || !tapi_) return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0 ? kStopped : TapiMgr::kRequestFailed;
  const HANDLE both[2] = {stop_, call};
  if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return kStopped;
  const int result = TapiMgr::Result();
  char said[64];
  std::snprintf(said, sizeof said, "Modem call: %s (%d)", result == TapiMgr::kConnected ? "connected" : "not connected",
                result);
  WriteLogLine(said);
  if (result != TapiMgr::kConnected) {
    // The next call's outcome is awaited afresh.
    ResetEvent(call);
    return result;
  }
  HANDLE handle = TapiMgr::TakeCommHandle();
  if (!handle) return TapiMgr::kRequestFailed;
  auto port = std::make_unique<SerialPort>(handle);
  DCB state{};
  state.DCBlength = sizeof state;
  const uint32_t baud = GetCommState(handle, &state) ? state.BaudRate : 14400;
  if (!SetupComm(handle, 8192, 8192)) {
    char text[48];
    std::snprintf(text, sizeof text, "Error Setting Buffer Sizes: %d", static_cast<int>(GetLastError()));
    OutputDebugStringA(text);
  }
  // Reads do not wait; a write may take 20 ms a byte and 5 s more.
  COMMTIMEOUTS timeouts{0xffffffffu, 0, 0, 20, 5000};
  SetCommTimeouts(handle, &timeouts);
  PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  SetCommMask(handle, EV_RXCHAR | EV_RLSD);
  if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return kStopped;
  ModemLink::Events events;
  events.deliver = [this](uint32_t, std::vector<uint8_t>&& m) {
    if (AdmitFromPeer(remoteId_, m.data(), static_cast<uint32_t>(m.size())))
      PostGameData(remoteId_, m.data(), static_cast<uint32_t>(m.size()));
  };
  events.linkFailure = [this] { PostLinkFailure(); };
  port_ = std::move(port);
  link_ = std::make_unique<ModemLink>(port_.get(), baud, localId_, std::move(events));
  up_ = true;
  link_->Start();
  // The far end's side of the call comes up a moment later, and purges its port as it does: a little time
  // for it before the first message keeps that message off a line nobody reads yet.
  if (WaitForSingleObject(stop_, 2000) == WAIT_OBJECT_0) return kStopped;
  return kLinkUp;
}

void ModemMgr::SendGameData(uint32_t destination, const void* data, uint32_t n) {
  if (n == 0 || destination == localId_) return;
  // A destination beyond the two players reaches this game too, as from that id.
  if (destination > 2) PostGameData(destination, data, n);
  if (link_ && !link_->Send(data, n)) OutputDebugStringA("Out of Memory in Send");
}

void ModemMgr::BroadcastGameData(uint32_t, const void* data, uint32_t n) {
  if (n == 0) return;
  PostGameData(localId_, data, n);
  SendGameData(remoteId_, data, n);
}

void ModemMgr::SendGameWords(uint32_t destination, uint32_t a, uint32_t b) {
  uint8_t words[8];
  WriteLE32(words, a);
  WriteLE32(words + 4, b);
  SendGameData(destination, words, 8);
}

void ModemMgr::BroadcastGameWords(uint32_t, uint32_t a, uint32_t b) {
  uint8_t words[8];
  WriteLE32(words, a);
  WriteLE32(words + 4, b);
  BroadcastGameData(localId_, words, 8);
}

}  // namespace net
