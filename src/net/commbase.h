// The base of the comm objects: notifications to the front end (by default into the object's guarded queue),
// game data handed to the comm-message thread, and that thread's start and stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "framework/core/commqueue.h"
#include "windows.h"

namespace net {

// The stage of network play is the framework's comm state word; the shared game word is the round's origin of
// its broadcasts.
inline std::atomic<int32_t>& NetPlayStage = CommState;
extern std::atomic<uint32_t> SharedGameWord;

// Thread messages of game data: from a remote player, and made on this machine.
constexpr UINT kGameDataFromPeer = WM_COMM_MESSAGE;
constexpr UINT kGameDataLocal = WM_COMM_REDELIVER;

// What another machine may ask of this one that this one answers (a poll, the pause query, the ping): each member
// gets a few at once and then one every two seconds; the rest are dropped where they arrive, so that a flood never
// queues ahead of the others' messages at the comm-message thread, which takes one message each 50 ms.
class RequestLimiter {
 public:
  static constexpr uint32_t kBurst = 4, kRefillMs = 2000;
  // Whether game data from `sender` that begins with `code` may go on, at tick `now`.
  bool Admit(uint32_t sender, uint32_t code, uint32_t now);
  static bool IsRequest(uint32_t code) { return code == 0x72D || code == 0x717 || code == 0x1407; }

 private:
  struct Bucket {
    uint32_t tokens, last;
    bool told;  // the log has said this member's requests are being dropped
  };
  std::mutex mutex_;
  std::map<uint32_t, Bucket> buckets_;
};

class CCommBase {
 public:
  CCommBase();
  virtual ~CCommBase();
  CCommBase(const CCommBase&) = delete;
  CCommBase& operator=(const CCommBase&) = delete;

  virtual int Init();
  virtual int Shutdown();
  virtual void SendGameData(uint32_t destination, const void* data, uint32_t n) = 0;
  virtual void BroadcastGameData(uint32_t origin, const void* data, uint32_t n) = 0;
  virtual void SendGameWords(uint32_t destination, uint32_t a, uint32_t b) = 0;
  virtual void BroadcastGameWords(uint32_t origin, uint32_t a, uint32_t b) = 0;
  // Game data to every other player of the group, without the local copy.
  virtual void SendToOthers(const void* data, uint32_t n) = 0;
  virtual int SetLocalGolfer(const char* name) = 0;
  virtual uint32_t GetLocalId() = 0;
  virtual void BuildPlayerList(int includeSelf) = 0;
  virtual int GetPlayerCount() = 0;
  virtual const uint8_t* GetPlayerEntry(int n) = 0;  // {u32 player id; char name[52]}
  virtual void DropPlayer(uint32_t id) = 0;
  virtual void BeginGame() = 0;

  void SetNotifyQueue() { notifyMode_ = 0; }
  void SetNotifyWindow(HWND window, UINT message);
  void SetNotifyThread(DWORD thread, UINT message);
  // The comm-message thread, target of game data.
  void SetNotifyThreadId(DWORD thread) { notifyThread_ = thread; }
  // Queue mode: the value belongs to whoever takes the notification (buffers free with CommMessageFree); a value
  // that is a buffer goes with its length, which the taker checks its fields against.
  void Notify(uint32_t code, uintptr_t value, uint32_t length = 0);
  // A text notification, its terminator counted (no text: length 0).
  void NotifyText(uint32_t code, const void* text);
  // {sender, n, data} to the comm-message thread; sender 0 means made here.
  void PostGameData(uint32_t sender, const void* data, uint32_t n);
  void PostLinkFailure();
  // The oldest notification: 1, or 0 when none.
  int TakeNotification(uint32_t* code, uintptr_t* value, uint32_t* length);

  uint32_t hostFlag = 0;
  uint32_t gameStarted = 0;

 protected:
  // Game data from a peer that may go on to the comm-message thread (see RequestLimiter).
  bool AdmitFromPeer(uint32_t sender, const uint8_t* data, uint32_t n);

  DWORD notifyThread_ = 0;
  RequestLimiter requests_;
  uint8_t notifyMode_ = 0;
  GuardedQueue queue_{};
  HWND notifyWindow_ = nullptr;
  UINT notifyMessage_ = 0;
};

// Whether a notification's value is a buffer that now belongs to its taker (free with CommMessageFree). The
// session states, the list-complete and login notices and the peer object's ready and link notices carry a number;
// the network error's text is the comm layer's own. Every other value is a buffer, the server operator's text too.
bool CommMessageOwnsValue(uint32_t code);

// Hands `body` (a comm message) to `thread`; when it cannot go (no thread, or the comm-message thread has been
// told to stop) it is freed. True when posted.
bool PostCommMessage(DWORD thread, UINT message, uint32_t length, uint8_t* body);

int StartCommMsgThread(CCommBase* comm);
int StopCommMsgThread();
// A new link may report its failure once again.
void ResetLinkFailure();

}  // namespace net
