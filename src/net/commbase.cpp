/*
 * Carries notifications from the comm objects to whoever listens, carries game data to the
 * comm-message thread, and runs that thread's life. A notification goes to the guarded queue, a
 * window or a thread, as notifyMode_ says. Game data is packed as {sender, length, data} and
 * handed to PostCommMessage, which owns the buffer from the call on. StartCommMsgThread has to
 * come before game data, since it sets the target thread; StopCommMsgThread bars further posts
 * under g_postLock before it signals the stop.
 */
#include "net/commbase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/core/registry.h"
#include "net/sessmgr.h"
#include "net/sockcomm.h"
#include "platformlib/core/byteorder.h"

namespace net {

std::atomic<uint32_t> SharedGameWord{0};

namespace {
HANDLE g_thread = nullptr;
std::atomic<bool> g_stopping{false};
std::atomic<bool> g_linkFailurePosted{false};
// Posts and the stop are ordered by this lock: once the comm-message thread is told to stop nothing more reaches
// its queue, and what is there it frees as it ends.
std::mutex g_postLock;
DWORD g_threadId = 0, g_stoppedThread = 0;
}  // namespace

bool PostCommMessage(DWORD thread, UINT message, uint32_t length, uint8_t* body) {
  {
    std::lock_guard<std::mutex> lock(g_postLock);
    // No thread, the stopped thread and a failed post all end in the free below, so a caller must
    // not touch the body after this call, whatever it returns.
    if (thread && thread != g_stoppedThread &&
        PostThreadMessageA(thread, message, length, reinterpret_cast<LPARAM>(body))) {
      CommNotePosted();
      return true;
    }
  }
  CommMessageFree(body);
  return false;
}

bool CommMessageOwnsValue(uint32_t code) {
  switch (code) {
    case NotifySessionListComplete: case NotifyLoginAccepted: case NotifySessionStatus:
    case NotifyGroupConnected: case NotifyHostLinkLost: case NotifyPlayerReady: case NotifyPlayerNotReady:
    case NotifyNetworkError:
      return false;
    // A code not listed counts as a buffer: a new notification that carries a number must be added
    // above, or its number is freed as a pointer.
    default:
      return true;
  }
}

CCommBase::CCommBase() { GuardedQueueCreate(&queue_); }

CCommBase::~CCommBase() {
  // Buffers that nobody took go with the queue: a program that ends in the lobby leaves the last ones there.
  uint32_t code;
  uintptr_t value;
  uint32_t length;
  while (TakeNotification(&code, &value, &length))
    if (CommMessageOwnsValue(code)) CommMessageFree(reinterpret_cast<uint8_t*>(value));
  GuardedQueueDestroy(&queue_);
}

int CCommBase::Init() { return StartCommMsgThread(this); }
int CCommBase::Shutdown() { return StopCommMsgThread(); }

void CCommBase::SetNotifyWindow(HWND window, UINT message) {
  notifyMode_ = 1;
  notifyWindow_ = window;
  notifyMessage_ = message;
}

void CCommBase::SetNotifyThread(DWORD thread, UINT message) {
  notifyMode_ = 2;
  notifyThread_ = thread;
  notifyMessage_ = message;
}

void CCommBase::Notify(uint32_t code, uintptr_t value, uint32_t length) {
  switch (notifyMode_) {
    case 1:
      // Only the queue carries the length; a window or thread receives just the code and the
      // value.
      PostMessageA(notifyWindow_, notifyMessage_, code, static_cast<LPARAM>(value));
      break;
    case 2:
      PostThreadMessageA(notifyThread_, notifyMessage_, code, static_cast<LPARAM>(value));
      break;
    default:
      GuardedQueuePush(&queue_, value, length, code);
      break;
  }
}

void CCommBase::NotifyText(uint32_t code, const void* text) {
  const uint32_t length = text ? static_cast<uint32_t>(std::strlen(static_cast<const char*>(text))) + 1 : 0;
  Notify(code, reinterpret_cast<uintptr_t>(text), length);
}

int CCommBase::TakeNotification(uint32_t* code, uintptr_t* value, uint32_t* length) {
  MSG msg{};
  if (!GuardedQueuePop(&queue_, &msg)) return 0;
  *code = msg.message;
  *value = msg.wParam;
  *length = static_cast<uint32_t>(msg.lParam);
  return 1;
}

bool RequestLimiter::Admit(uint32_t sender, uint32_t code, uint32_t now) {
  if (!IsRequest(code)) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  // Starting afresh keeps the map at 65 entries or fewer, at the price of giving every sender a
  // full bucket again.
  if (buckets_.size() > 64 && !buckets_.count(sender)) buckets_.clear();  // a group has at most a few members
  auto [it, fresh] = buckets_.try_emplace(sender, Bucket{kBurst, now, false});
  Bucket& b = it->second;
  // The unsigned difference stays right when the tick count wraps. With last 1000 and now 5500,
  // 4500 / 2000 earns 2 tokens and last moves to 5000, so the odd 500 ms still count towards the
  // next one.
  const uint32_t earned = (now - b.last) / kRefillMs;
  if (earned) {
    b.tokens = std::min(kBurst, b.tokens + earned);
    b.last += earned * kRefillMs;
  }
  // A full bucket saves up no time: the first token taken from it needs the whole 2000 ms to come
  // back.
  if (b.tokens == kBurst) b.last = now;
  if (b.tokens) {
    --b.tokens;
    b.told = false;
    return true;
  }
  // One log line for each run of drops; the next admitted request clears the mark.
  if (!b.told) {
    char line[80];
    std::snprintf(line, sizeof line, "Requests from player %u dropped: too many", sender);
    WriteLogLine(line);
    b.told = true;
  }
  return false;
}

bool CCommBase::AdmitFromPeer(uint32_t sender, const uint8_t* data, uint32_t n) {
  // Data too short to hold a code passes without using a token.
  return n < 4 || requests_.Admit(sender, ReadLE32(data), GetTickCount());
}

void CCommBase::PostGameData(uint32_t sender, const void* data, uint32_t n) {
  uint8_t* buffer = CommMessageAlloc(n + 12);
  if (!buffer) return;
  WriteLE32(buffer, sender);
  WriteLE32(buffer + 4, n);
  if (n) std::memcpy(buffer + 8, data, n);
  // The posted length counts the two header words: 4 bytes of data give 12.
  PostCommMessage(notifyThread_, sender ? kGameDataFromPeer : kGameDataLocal, n + 8, buffer);
}

void CCommBase::PostLinkFailure() {
  // Only the first caller posts until ResetLinkFailure clears the flag, however many threads
  // notice the failure.
  if (g_linkFailurePosted.exchange(true)) return;
  uint8_t word[4];
  WriteLE32(word, 0x31);
  PostGameData(0, word, 4);
}

void ResetLinkFailure() { g_linkFailurePosted = false; }

int StartCommMsgThread(CCommBase* comm) {
  if (UserMessageQueue) GuardedQueueClear(UserMessageQueue);
  CommStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  g_thread = CreateThread(nullptr, 0, CommMessagePumpThread, nullptr, 0, &id);
  if (!g_thread) {
    CloseHandle(CommStopEvent);
    CommStopEvent = nullptr;
    return 0;
  }
  // Posts to the thread need its queue, which it makes first thing.
  for (int i = 0; i < 5000 && CommThreadId.load() != id; ++i) Sleep(1);
  g_threadId = id;
  NetPlayStage = 0;
  SharedGameWord = 0;
  comm->SetNotifyThreadId(id);
  return 1;
}

int StopCommMsgThread() {
  // A call made while another stop is running returns at once, without waiting for the thread to
  // end.
  if (g_stopping.exchange(true)) return 1;
  if (g_thread) {
    {
      std::lock_guard<std::mutex> lock(g_postLock);
      g_stoppedThread = g_threadId;
    }
    SetEvent(CommStopEvent);
    // Nothing the thread uses is freed before it has ended.
    while (WaitForSingleObject(g_thread, 3000) == WAIT_TIMEOUT)
      WriteLogLine(("Comm message thread still running: " + CommThreadActivity()).c_str());
    CloseHandle(g_thread);
    g_thread = nullptr;
    CloseHandle(CommStopEvent);
    CommStopEvent = nullptr;
  }
  NetPlayStage = 0;
  g_stopping = false;
  return 1;
}

}  // namespace net
