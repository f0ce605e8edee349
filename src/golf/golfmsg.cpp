// The golf message handler of the game object and the handshake that keeps networked machines in step.
#include "golf/golfmsg.h"

#include "golf/shotclock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "course/courseload.h"
#include "course/holedata.h"
#include "framework/core/commqueue.h"
#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "golf/peermsg.h"
#include "framework/core/services.h"
#include "platformlib/core/byteorder.h"

HandshakeSettings GolfHandshake;

bool StoodStillToBeGivenUp() {
  const uint32_t patience = std::min(GolfHandshake.retryLimit * GolfHandshake.periodMs,
                                     GolfHandshake.pollLimit * GolfHandshake.pollPeriodMs);
  return CommStoodStill(patience) >= patience / 2;
}
GolfHandlerState GolfState;
HWND GolfMainWindow = nullptr;

namespace {


// Blocks keep their byte count in front of the data.
struct BlockHeader {
  size_t bytes;
  size_t sender;  // the machine whose message it holds, 0 for this machine's own
};

void debugLine(const char* text) { OutputDebugStringA(text); }

void showMessage(const std::string& text, uint32_t ms) { Svc().round->ShowMessage(text, ms); }

void send(int machine, uint32_t id, uint32_t argument) { Svc().network->Send(machine, id, argument); }

bool blockCarrying(uint32_t id) { return GolfIdCarriesBlock(id); }

}  // namespace

bool GolfIdCarriesBlock(uint32_t id) {
  switch (id) {
    case kGolfShootoffSpot:
    case kGolfChat: case kGolfRemoteSettings: case kGolfRemoteReplay: case kGolfAck: case kGolfPassBlock:
    case kGolfPosition: case kGolfRemoteSetUp: case kGolfRemoteBall: case kGolfRemoteRest:
    case kGolfRemoteResult: case kGolfPassPoll: case kGolfPollAnswer:
      return true;
    default:
      return false;
  }
}

namespace {

// A golfer whose machine must acknowledge the synchronised steps.
bool inHandshake(const TPlayer* p) { return p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferGone); }

// The block as a record of T, or null when it is too short to hold one.
template <class T>
const T* blockAs(intptr_t arg) {
  void* b = reinterpret_cast<void*>(arg);
  return b && GolfBlockSize(b) >= sizeof(T) ? static_cast<const T*>(b) : nullptr;
}

void killHandshakeTimer() {
  if (GolfState.handshakeTimer && GolfMainWindow) KillTimer(GolfMainWindow, kHandshakeTimerId);
  GolfState.handshakeTimer = 0;
}

void killPollTimer() {
  if (GolfState.pollTimer && GolfMainWindow) KillTimer(GolfMainWindow, kPollTimerId);
  GolfState.pollTimer = 0;
  GolfState.polling = 0;
}

// Waits for the machine whose turn it is; what it sent before does not count as an answer.
void startWaiting(int turnMachine) {
  GolfState.polling = 1;
  GolfState.pollCount = 0;
  GolfState.waitTicks = 0;
  GolfState.pollHeard = CommHeardFrom(static_cast<uint32_t>(turnMachine));
}

void stopPolling() {
  GolfState.polling = 0;
  GolfState.pollCount = 0;
}

// Whether the machine has sent anything since `seen` was taken; `seen` becomes what it has sent now.
bool heardSince(uint32_t* seen, uint32_t machine) {
  const uint32_t now = CommHeardFrom(machine);
  return std::exchange(*seen, now) != now;
}

}  // namespace

uint32_t GetGolfStatus() { return GolfState.status; }

void ResetGolfHandler() {
  killHandshakeTimer();
  killPollTimer();
  GolfState = GolfHandlerState{};
}

void PostGolfMessage(uint32_t id, intptr_t argument) {
  if (GolfMainWindow) PostMessageA(GolfMainWindow, kGolfWindowMessage, id, argument);
  else GolfBlockFree(reinterpret_cast<void*>(argument));
}

void SendGolfMessage(uint32_t id, intptr_t argument) {
  if (TGame* g = CurrentGame()) g->HandleMessage(kGolfWindowMessage, id, argument);
  else GolfBlockFree(reinterpret_cast<void*>(argument));
}

namespace {

// What the round, and the menu after it, say of a golfer who left.
// A golfer's name as its record holds it (not always ended by a zero).
std::string nameOf(const TPlayer& p) { return std::string(p.name, strnlen(p.name, sizeof p.name)); }
std::string LeftTheGame(const TPlayer& p) { return nameOf(p) + " has left the game"; }
std::string WaitingForText(const std::string& names) { return "Waiting for " + names + "..."; }

// Live blocks. An argument that is not one (a golfer id, or memory of another owner) is never read or freed.
std::mutex g_blockMutex;
std::unordered_set<const void*>& liveBlocks() {
  static std::unordered_set<const void*> blocks;
  return blocks;
}

}  // namespace

void* GolfBlockAlloc(size_t bytes) {
  auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + bytes));
  if (!h) return nullptr;
  h->bytes = bytes;
  std::lock_guard lock(g_blockMutex);
  liveBlocks().insert(h + 1);
  return h + 1;
}

void GolfBlockFree(void* block) {
  if (!block) return;
  {
    std::lock_guard lock(g_blockMutex);
    if (liveBlocks().erase(block) == 0) return;
  }
  std::free(static_cast<BlockHeader*>(block) - 1);
}

size_t GolfBlockSize(const void* block) {
  if (!block) return 0;
  std::lock_guard lock(g_blockMutex);
  return liveBlocks().count(block) ? (static_cast<const BlockHeader*>(block) - 1)->bytes : 0;
}

uint32_t GolfBlockSender(const void* block) {
  if (!block) return 0;
  std::lock_guard lock(g_blockMutex);
  return liveBlocks().count(block) ? static_cast<uint32_t>((static_cast<const BlockHeader*>(block) - 1)->sender) : 0;
}

void GolfBlockSetSender(void* block, uint32_t sender) {
  if (!block) return;
  std::lock_guard lock(g_blockMutex);
  if (liveBlocks().count(block)) (static_cast<BlockHeader*>(block) - 1)->sender = sender;
}

size_t GolfBlocksLive() {
  std::lock_guard lock(g_blockMutex);
  return liveBlocks().size();
}

intptr_t MakeAckBlock(uint32_t golfer, uint32_t status) {
  auto* b = static_cast<AckBlock*>(GolfBlockAlloc(sizeof(AckBlock)));
  if (b) *b = AckBlock{golfer, status};
  return reinterpret_cast<intptr_t>(b);
}

intptr_t MakePositionBlock(uint32_t golfer, const Vector3& position, uint8_t holed) {
  auto* b = static_cast<PositionBlock*>(GolfBlockAlloc(sizeof(PositionBlock)));
  if (b) *b = PositionBlock{golfer, position, holed};
  return reinterpret_cast<intptr_t>(b);
}

void WriteChatRecord(const std::string& text, const std::string& sender, uint8_t out[kChatRecordBytes]) {
  std::memset(out, 0, kChatRecordBytes);
  std::memcpy(out, text.data(), std::min(text.size(), kChatTextBytes - 1));
  std::memcpy(out + kChatTextBytes, sender.data(), std::min(sender.size(), kChatSenderBytes - 1));
}

std::string ChatLineOf(const uint8_t* body, size_t bytes) {
  if (!body) return {};
  const auto* chars = reinterpret_cast<const char*>(body);
  if (bytes < kChatRecordBytes) return std::string(chars, strnlen(chars, std::min(bytes, kChatTextBytes)));
  const std::string text(chars, strnlen(chars, kChatTextBytes));
  const std::string sender(chars + kChatTextBytes, strnlen(chars + kChatTextBytes, kChatSenderBytes));
  return (sender + ": " + text).substr(0, kChatLineLimit);
}

intptr_t MakeTextBlock(const std::string& text) {
  auto* b = static_cast<char*>(GolfBlockAlloc(text.size() + 1));
  if (b) std::memcpy(b, text.c_str(), text.size() + 1);
  return reinterpret_cast<intptr_t>(b);
}

namespace {

// Reads a peer's body field by field; a read past the end marks it short and gives 0.
class BodyReader {
 public:
  BodyReader(const uint8_t* body, size_t bytes) : p_(body), left_(body ? bytes : 0) {}
  bool ok() const { return ok_; }
  size_t left() const { return left_; }
  uint8_t u8() {
    if (left_ < 1) return fail();
    --left_;
    return *p_++;
  }
  uint32_t u32() {
    if (left_ < 4) return fail();
    const uint32_t v = ReadLE32(p_);
    p_ += 4;
    left_ -= 4;
    return v;
  }
  float f32() {
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  Vector3 vec() {
    const float x = f32(), y = f32();
    return Vector3{x, y, f32()};
  }

 private:
  uint8_t fail() {
    ok_ = false;
    left_ = 0;
    return 0;
  }
  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
};

void putU32(uint8_t*& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) *out++ = static_cast<uint8_t>(v >> (8 * k));
}
void putF32(uint8_t*& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putU32(out, bits);
}
void putVec(uint8_t*& out, const Vector3& v) {
  putF32(out, v.x);
  putF32(out, v.y);
  putF32(out, v.z);
}

template <class T>
intptr_t blockOf(const T& record) {
  auto* b = static_cast<T*>(GolfBlockAlloc(sizeof(T)));
  if (b) *b = record;
  return reinterpret_cast<intptr_t>(b);
}

}  // namespace

void WriteShotSetUp(const ShotSetUpBlock& b, uint8_t out[kShotSetUpWireBytes]) {
  uint8_t* p = out;
  putU32(p, b.golfer);
  *p++ = b.wind;
  *p++ = b.fairway;
  *p++ = b.green;
  *p++ = b.club;
  putU32(p, b.shotType);
  putVec(p, b.position);
  putVec(p, b.direction);
  putVec(p, b.spin);
  putF32(p, b.power);
  putF32(p, b.curve);
  putF32(p, b.trajectory);
  putVec(p, b.aim);
  *p++ = b.windSpeed;
}

intptr_t GolfArgumentFromPeer(uint32_t id, uint32_t sender, const uint8_t* body, size_t bytes) {
  // Without a sender a record reads as this machine's own; a plain value would not be unwrapped.
  if (sender == 0 && !GolfIdCarriesBlock(id)) return kPeerArgumentRefused;
  BodyReader r(body, bytes);
  intptr_t block = 0;
  switch (id) {
    case kGolfAck: {
      // The golfer is the sender's, filled in when the message is admitted.
      const uint32_t status = r.u32();
      if (!r.ok()) return kPeerArgumentRefused;
      block = MakeAckBlock(TPlayerList::kSlots, status);
      break;
    }
    case kGolfPosition: {
      PositionBlock b{};
      b.golfer = r.u32();
      b.position = r.vec();
      b.holed = r.u8();
      if (!r.ok() || b.golfer >= TPlayerList::kSlots || !PeerPointOnCourse(b.position) || b.holed > 1)
        return kPeerArgumentRefused;
      block = blockOf(b);
      break;
    }
    case kGolfRemoteSettings: {
      ShotSetUpBlock b;
      b.golfer = r.u32();
      b.wind = r.u8();
      b.fairway = r.u8();
      b.green = r.u8();
      b.club = r.u8();
      b.shotType = r.u32();
      b.position = r.vec();
      b.direction = r.vec();
      b.spin = r.vec();
      b.power = r.f32();
      b.curve = r.f32();
      b.trajectory = r.f32();
      b.aim = r.vec();
      // A record of a machine that does not send the wind speed ends here.
      b.windSpeed = r.left() > 0 ? r.u8() : kNoWindSpeed;
      if (!r.ok() || !PeerShotSetUpInRange(b)) return kPeerArgumentRefused;
      block = blockOf(b);
      break;
    }
    case kGolfChat: block = MakeTextBlock(ChatLineOf(body, bytes)); break;
    case kGolfShootoffSpot: {
      const Vector3 spot = r.vec();
      if (!r.ok() || !PeerPointOnCourse(spot)) return kPeerArgumentRefused;
      block = blockOf(spot);
      break;
    }
    default:
      if (GolfIdCarriesBlock(id)) {
        void* copy = GolfBlockAlloc(bytes);
        if (copy && body && bytes) std::memcpy(copy, body, bytes);
        block = reinterpret_cast<intptr_t>(copy);
      } else {
        // The plain value rides in the block until the round admits the message.
        intptr_t value = sender;
        if (id == kGolfSeed || id == kGolfDropped) value = r.u32();
        // A violation without a golfer names the sender's own, found on admission.
        if (id == kGolfClockViolation) value = bytes >= 4 ? static_cast<intptr_t>(r.u32()) : kPeerArgumentRefused;
        if (!r.ok() || (id == kGolfSeed && value > 0xffff)) return kPeerArgumentRefused;
        block = blockOf(value);
      }
      break;
  }
  GolfBlockSetSender(reinterpret_cast<void*>(block), sender);
  return block;
}

bool PeerPointOnCourse(const Vector3& v) {
  // Negated so that NaN fails too.
  for (float c : {v.x, v.y, v.z})
    if (!(std::fabs(c) <= kPeerCourseReach)) return false;
  return true;
}

bool PeerShotSetUpInRange(const ShotSetUpBlock& b) {
  auto within = [](float v, float limit) { return std::fabs(v) <= limit; };
  const bool vectors = PeerPointOnCourse(b.position) && PeerPointOnCourse(b.aim) &&
                       PeerPointOnCourse(b.direction) && PeerPointOnCourse(b.spin);
  return b.golfer < TPlayerList::kSlots && b.wind <= 2 && b.fairway <= 2 && b.green <= 2 && b.club < kClubCount &&
         b.shotType <= static_cast<uint32_t>(kShotTypePutt) && vectors && b.power >= 0.0f && b.power <= 4.0f &&
         within(b.curve, kPeerCourseReach) && within(b.trajectory, kPeerCourseReach) &&
         (b.windSpeed <= kMaxWindSpeed || b.windSpeed == kNoWindSpeed);
}

namespace {

// The handler proper; a friend-free helper over the game's public state.
class Handler {
 public:
  explicit Handler(TGame& g) : g_(g) {}

  void golf(uint32_t id, intptr_t arg);
  void timer(uintptr_t id);
  void markLeft(uint32_t slot);

 private:
  TGame& g_;

  bool net() const { return g_.networked != 0; }
  bool localTurn() const { return g_.IsLocalTurn(); }
  TPlayer* player(uint32_t slot) const { return g_.players ? g_.players->GetPlayer(static_cast<int>(slot)) : nullptr; }
  TPlayer* current() const { return player(g_.state.currentPlayer); }
  void setStatus(uint32_t id) { GolfState.status = id; }
  // The round's last hole has ended here: its final results are up, the round-over step posted or taken.
  bool roundOverHere() const { return GolfState.status == kGolfRoundOver || g_.finalResultsShown; }
  // The round's final results are up here and its round-over step (records kept, a match's last standing) still to
  // come: the others ending their round at its natural end does not cut this machine's short.
  bool finishingHere() const {
    return g_.roundRunning && g_.finalResultsShown && GolfState.status != kGolfRoundOver &&
           GolfState.status != kGolfEndGame;
  }
  int turnMachine() const {
    const TPlayer* p = current();
    return p ? static_cast<int>(p->machineId) : -1;
  }

  void syncStep(uint32_t id);
  void waitStep(uint32_t id);
  void acknowledge(intptr_t arg);
  void stepComplete(uint32_t id);
  bool allAcked() const;
  void handshakeTick();
  void pollTick();
  void positionCheck(intptr_t arg);
  void golferLeaves(uint32_t slot);
  void golferLost(uint32_t slot);
  void settleLoss(uint32_t slot);
  void dropHere(uint32_t slot);
  void dropForAll(uint32_t slot);
  void tellLosses();
  void droppedHere();
  void violation(uint32_t slot);
  void holeStart();
  void loadHole();
  void remote(uint32_t id, intptr_t arg, bool stopPoll, bool clearShot);
  void remoteSettings(intptr_t arg);
  void endOfGame(intptr_t arg);
  void lostCommunication(const char* text) {
    // What this machine's comm thread was doing tells a machine that went quiet from messages held up here.
    WriteLogLine(("Comm thread at a lost machine: " + CommThreadActivity()).c_str());
    showMessage(text, 5000);
  }
  // A step announced by another machine (its argument names the sender) counts only from the machine whose
  // golfer has the turn and is still in the game: a leaver's late message may arrive after the turn moved on.
  bool staleStep(intptr_t sender) const {
    if (!net() || sender <= 0) return false;
    const TPlayer* p = current();
    return !p || (p->flags & kGolferGone) || static_cast<uint32_t>(sender) != p->machineId;
  }
};

void Handler::syncStep(uint32_t id) {
  if (id == kGolfBeforeShot || id == kGolfBallStopped)
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (TPlayer* p = player(s)) p->ackStatus = 0;
  GolfState.awaited = id;
  GolfState.stepTicks = 0;
  if (TPlayer* me = player(g_.localPlayer)) me->ackStatus = id;
  send(-1, id, 0);
  GolfState.allAcknowledged = 0;
  // What each machine sent before the step does not count as an answer to it.
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = player(s); inHandshake(p)) p->retries = 0, GolfState.handshakeHeard[s] = CommHeardFrom(p->machineId);
  if (GolfMainWindow) GolfState.handshakeTimer = SetTimer(GolfMainWindow, kHandshakeTimerId, GolfHandshake.periodMs, nullptr);
  // Nobody else left to wait for.
  if (allAcked()) stepComplete(id);
}

void Handler::waitStep(uint32_t id) {
  startWaiting(turnMachine());
  // This machine takes the step: it tells the machine whose turn it is.
  if (TPlayer* me = player(g_.localPlayer)) me->ackStatus = id;
  send(turnMachine(), kGolfAck, id);
}

bool Handler::allAcked() const {
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = player(s);
    if (inHandshake(p) && p->ackStatus != GolfState.awaited) return false;
  }
  return true;
}

void Handler::stepComplete(uint32_t id) {
  GolfState.allAcknowledged = 1;
  killHandshakeTimer();
  switch (id) {
    case kGolfLoadHole:
      send(-1, kGolfShotSetUp, 0);
      PostGolfMessage(kGolfShotSetUp);
      break;
    case kGolfBeforeShot: PostGolfMessage(kGolfReady); break;
    case kGolfBallStopped: PostGolfMessage(kGolfSendPosition); break;
    case kGolfAfterStatus:
      send(-1, kGolfContinue, 0);
      PostGolfMessage(kGolfContinue);
      break;
    default: break;
  }
}

void Handler::acknowledge(intptr_t arg) {
  const AckBlock* a = blockAs<AckBlock>(arg);
  if (a && !GolfState.allAcknowledged) {
    TPlayer* p = player(a->golfer);
    if (p && a->status != GolfState.awaited) {
      p->retries = 0;
    } else if (p) {
      p->ackStatus = a->status;
      if (allAcked()) stepComplete(GolfState.awaited);
    }
  }
  GolfBlockFree(reinterpret_cast<void*>(arg));
}

void Handler::handshakeTick() {
  if (GolfState.handshakesStopped) return;
  if (GolfState.allAcknowledged) {
    killHandshakeTimer();
    return;
  }
  std::vector<uint32_t> lost;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = player(s);
    if (!inHandshake(p) || p->ackStatus == GolfState.awaited) continue;
    // A machine that has sent anything since the last tick is there: its answer waits to be read.
    if (heardSince(&GolfState.handshakeHeard[s], p->machineId)) p->retries = 0;
    if (++p->retries < GolfHandshake.retryLimit) {
      send(static_cast<int>(p->machineId), GolfState.awaited, 0);
      // Its comm layer answers a ping at once, however long its game is busy (a hole loading on a slow machine):
      // the answer tells a machine that is there from one that has gone.
      Svc().network->SessionSend(p->machineId, kCommPing, 0);
      continue;
    }
    lost.push_back(static_cast<uint32_t>(s));
  }
  if (lost.empty()) {
    // Machines that answer but do not take the step: their people hold it (a question up); the person here is told
    // whom the round waits for.
    if (++GolfState.stepTicks == kWaitNoticeTicks) {
      std::string names;
      for (int s = 0; s < TPlayerList::kSlots; ++s)
        if (const TPlayer* p = player(s); inHandshake(p) && p->ackStatus != GolfState.awaited)
          names += (names.empty() ? "" : ", ") + nameOf(*p);
      if (!names.empty()) showMessage(WaitingForText(names), 5000);
    }
    return;
  }
  killHandshakeTimer();
  // The text counts the machines lost now, not those still in the round.
  lostCommunication(lost.size() > 1 ? "You have lost communication with your opponent(s)!"
                                    : "You have lost communication with your opponent!");
  for (const uint32_t s : lost) {
    // The other machines drop it at the same point of the round: else each would go on with its own idea of who
    // is still playing, and the round would end with a card of its own on each.
    send(-1, kGolfDropped, s);
    dropHere(s);
  }
}

void Handler::pollTick() {
  tellLosses();
  if (!net() || localTurn() || !GolfState.polling) return;
  // The turn machine's shot has been played here and its choice after it has not come for two polls: its person
  // holds the round (a question up). Aiming takes the time it takes.
  if (GolfState.status == kGolfRemoteSettings && ++GolfState.waitTicks == 2)
    if (const TPlayer* p = current()) showMessage(WaitingForText(nameOf(*p)), 5000);
  // The turn machine's answers may wait behind a dialog here; that they came is enough.
  if (heardSince(&GolfState.pollHeard, static_cast<uint32_t>(turnMachine()))) GolfState.pollCount = 0;
  if (++GolfState.pollCount >= GolfHandshake.pollLimit) {
    GolfState.polling = 0;
    lostCommunication("Communication with current player has been lost.");
    // The golfer with the turn leaves; the others go on without it (the round ends when too few are left). Its
    // machine, should it come back, hears that it was given up.
    const uint32_t slot = g_.state.currentPlayer;
    send(-1, kGolfDropped, slot);
    dropHere(slot);
    return;
  }
  send(turnMachine(), kGolfPassPoll, 0);
}

void Handler::positionCheck(intptr_t arg) {
  const PositionBlock* b = blockAs<PositionBlock>(arg);
  TPlayer* p = current();
  if (b && p && b->golfer != g_.localPlayer) {
    const Vector3& here = p->ball.position;
    const bool holed = p->ball.Flag(kBallFlagHoled) != 0;
    if (here.x != b->position.x || here.y != b->position.y || here.z != b->position.z ||
        holed != (b->holed != 0)) {
      setStatus(kGolfPosition);
      char line[256];
      std::snprintf(line, sizeof line,
                    "Position mismatch: Local: x: %f  y: %f  z: %f, Remote: x: %f  y: %f  z: %f\n",
                    static_cast<double>(here.x), static_cast<double>(here.y), static_cast<double>(here.z),
                    static_cast<double>(b->position.x), static_cast<double>(b->position.y),
                    static_cast<double>(b->position.z));
      debugLine(line);
      BallSetPosition(&p->ball, b->position);
      p->ball.Flag(kBallFlagHoled) = b->holed ? 1 : 0;
      p->holedOut = b->holed ? 1 : p->holedOut;
    }
  }
  GolfBlockFree(reinterpret_cast<void*>(arg));
  PostGolfMessage(kGolfShotFinished);
  stopPolling();
}

void Handler::golferLeaves(uint32_t slot) {
  if (!net()) {
    PostGolfMessage(kGolfEndGame, 0);
    return;
  }
  TPlayer* p = player(slot);
  if (!p || (p->flags & kGolferGone)) return;
  const bool wasCurrent = slot == g_.state.currentPlayer;
  markLeft(slot);
  // Its shot's after-shot stage here, open for a choice that will never come, ends before the turn is passed.
  if (wasCurrent && !localTurn() && Svc().round->CountsShots()) Svc().round->CloseLeaversShot();
  // After the round's last hole (its results up here) a machine that ends its own round first changes nothing of
  // this one's: ending the hole again would count it twice. A machine kept busy ends its last hole after the others
  // have ended theirs and left, before its round-over step is taken.
  if (roundOverHere()) return;
  int remaining = 0;
  for (int s = 0; s < TPlayerList::kSlots; ++s) remaining += inHandshake(player(s)) ? 1 : 0;
  if (remaining < g_.MinimumPlayers() || remaining < 1) {
    g_.endNotice = LeftTheGame(*p);
    GolfState.handshakesStopped = 1;
    SendGolfMessage(kGolfEndGame, 1);
    return;
  }
  showMessage(LeftTheGame(*p), 5000);
  if (localTurn() && !GolfState.allAcknowledged) {
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (TPlayer* q = player(s); inHandshake(q) && q->ackStatus != GolfState.awaited && s != static_cast<int>(g_.localPlayer))
        send(static_cast<int>(q->machineId), GolfState.awaited, 0);
    const uint32_t st = GolfState.status;
    if (st == kGolfBeforeShot || st == kGolfBallStopped || st == kGolfAfterStatus)
      PostGolfMessage(kGolfAck, MakeAckBlock(slot, st));
    // The leaver may have been the last one this step waited for, whatever the step.
    else if (allAcked())
      stepComplete(GolfState.awaited);
  }
  // The golfer who played last leaving while the hole's results are up (a dialog that serves the messages): the
  // hole is ended once, its card counted once.
  if (wasCurrent && !g_.holeEnding) {
    if (g_.IsHoleComplete() || !g_.ChooseNextPlayer()) g_.EndOfHole();
    else PostGolfMessage(kGolfNextShot);
  }
}

// The golfer is out of the round from here on. The holes it finished keep their scores; a hole it did not finish has
// none (its strokes so far would read as a score far under par), and the card marks where it left.
void Handler::markLeft(uint32_t slot) {
  TPlayer* p = player(slot);
  if (!p) return;
  p->flags |= kGolferGone;
  const bool finished = p->holedOut || g_.holeEnding || roundOverHere();
  g_.holeLeft[slot] = static_cast<int16_t>(g_.state.hole + (finished ? 1 : 0));
  if (!finished) p->SetHoleStrokes(g_.state.round, g_.state.hole, 0, 0);
  p->holedOut = 1;
}

// A golfer's machine is gone from here (its connection lost, or its hole failed to load there). A connection may
// break between two machines only: which golfer leaves is then for the machine with the turn to say, at one point
// of the round for every machine, else each would play on with its own idea of who is still in the round.
void Handler::golferLost(uint32_t slot) {
  // This machine's golfer has left for its own failed hole: the others going as they drop it changes nothing here.
  if (net() && g_.holeLoadFailed) return;
  const TPlayer* p = player(slot);
  // A machine that could give this one up (the turn machine, or any where this one has the turn) closes its
  // connection as it does: after a standstill that long the loss is that drop, whether or not its word came first.
  if (net() && !roundOverHere() && inHandshake(p) && (localTurn() || static_cast<int>(p->machineId) == turnMachine()) &&
      StoodStillToBeGivenUp()) {
    droppedHere();
    return;
  }
  if (!net() || roundOverHere() || !inHandshake(p)) {
    golferLeaves(slot);
    return;
  }
  const bool turnMachineLost = !localTurn() && static_cast<int>(p->machineId) == turnMachine();
  settleLoss(slot);
  // Losses told to the lost turn machine go to the machine that has the turn now.
  if (turnMachineLost) tellLosses();
}

// A lost golfer in the round: dropped for all at the machine with the turn; where the turn machine itself is the one
// lost, nobody here can hear what it decides and the turn goes on without it; elsewhere the loss is told to the turn
// machine and kept until it decides.
void Handler::settleLoss(uint32_t slot) {
  if (localTurn()) {
    dropForAll(slot);
  } else if (static_cast<int>(player(slot)->machineId) == turnMachine()) {
    GolfState.lostHere &= ~(1u << slot);
    golferLeaves(slot);
  } else {
    GolfState.lostHere |= 1u << slot;
    send(turnMachine(), kGolfDropped, slot);
  }
}

void Handler::dropHere(uint32_t slot) {
  GolfState.lostHere &= ~(1u << slot);
  if (TPlayer* p = player(slot)) Svc().network->DropPeer(p->machineId);
  golferLeaves(slot);
}

void Handler::dropForAll(uint32_t slot) {
  send(-1, kGolfDropped, slot);
  dropHere(slot);
}

// A loss told to a machine whose turn had passed is told again to the one that has it now, or taken over here.
void Handler::tellLosses() {
  for (uint32_t s = 0; s < TPlayerList::kSlots; ++s) {
    if (!(GolfState.lostHere & (1u << s))) continue;
    if (!net() || !inHandshake(player(s)))
      GolfState.lostHere &= ~(1u << s);
    else
      settleLoss(s);
  }
}

// Another machine gave this one up while it was out of touch (stopped, or its messages held up): the others play
// on without its golfer, so its own round ends here, its person told why, and nothing more is sent to them.
void Handler::droppedHere() {
  if (roundOverHere() || finishingHere()) return;
  // Its card is the one the others keep: its golfer left here, and the hole the others play on has no score of theirs
  // yet (their strokes so far are all this machine saw of it).
  markLeft(g_.localPlayer);
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = player(s); inHandshake(p) && !p->holedOut && !g_.holeEnding)
      p->SetHoleStrokes(g_.state.round, g_.state.hole, 0, 0);
  g_.endNotice = kOutOfTouchText;
  showMessage(kOutOfTouchText, 5000);
  GolfState.handshakesStopped = 1;
  endOfGame(1);
}

void Handler::violation(uint32_t slot) {
  TPlayer* p = player(slot);
  if (!p) return;
  const int count = g_.CountViolation(static_cast<int>(slot));
  if (count < 1 || count > kShotClockDisqualifies) return;
  if (const int strokes = ShotClockPenaltyStrokes(count)) p->AddHoleScore(g_.state.round, g_.state.hole, strokes, 0);
  showMessage(nameOf(*p) + ShotClockInfractionText(count), 10000);
}

void Handler::holeStart() {
  setStatus(kGolfHoleStart);
  // The hole's first golfer was chosen as the last one's results closed; one whose leave was read only after that (it
  // waited behind the results) has no machine to start the hole, and every other machine would wait for it.
  if (net() && current() && (current()->flags & kGolferGone)) g_.AdvanceHole();
  g_.holeEnding = 0;
  ++g_.holesStarted;
  g_.commentaryRestricted = 0;
  if (net()) Svc().network->SetCourseName(g_.courseName);
  GolfState.dropMarker = 0;
  GolfState.handshakesStopped = 0;
  g_.holeLoadFailed = 0;
  // A game saved in the middle of this hole keeps the hole's seed: its wind and scene come back as they were.
  const TGame::HeldBalls& held = g_.heldBalls;
  const bool kept = held.held && held.seeded && held.round == g_.state.round && held.hole == g_.state.hole;
  const auto seed = [&] { return kept ? held.seed : static_cast<uint32_t>(Svc().scene->Random15() % 65536); };
  if (!net()) {
    g_.view->seed = seed();
  } else if (localTurn()) {
    g_.view->seed = seed();
    send(-1, kGolfSeed, g_.view->seed);
  }
  if (TPlayer* me = player(g_.localPlayer)) me->machineId = Svc().network->LocalMachineId();
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = player(s)) p->ClearHoleState();
  g_.holeWord = 0;
  if (net() && GolfMainWindow) GolfState.pollTimer = SetTimer(GolfMainWindow, kPollTimerId, GolfHandshake.pollPeriodMs, nullptr);
  PostGolfMessage(kGolfPlayersSetUp);
}

void Handler::loadHole() {
  setStatus(kGolfLoadHole);
  GolfState.busy = 1;
  Svc().frontEnd->SetRoundScreen();
  if (g_.mode == kModeNetTournament) {
    uint32_t sum = 0;
    for (unsigned char c : g_.courseName) sum += c;
    g_.state.teeSet = static_cast<uint16_t>(sum % 4);
  }
  const uint32_t me = Svc().network->LocalMachineId();
  const int loaded = g_.LoadHole();
  if (loaded == 0) {
    GolfState.holeSceneDue = 1;
    Svc().round->SetHoleScreen(g_.mode);
    g_.SetUpRound();
    // Files refused while the hole and its interface were made (the interface's pictures) are told before play.
    TellNotedFiles();
    if (const TPlayer* p = current()) Svc().sound->StartRoundSounds(p->windCondition);
    if (!net()) PostGolfMessage(kGolfShotSetUp);
    else if (localTurn()) syncStep(kGolfLoadHole);
    else waitStep(kGolfLoadHole);
  } else {
    // The other machines hear it before the notice waits for the player here: they are not held meanwhile, and a
    // load step they send again while it is up does not load the hole a second time.
    g_.holeLoadFailed = 1;
    if (net()) send(-1, kGolfLoadFailed, me);
    // Where others play on, its golfer leaves the round here as they hear it: the drop they answer with, or their
    // connection going, is that leave, not another machine's.
    bool others = false;
    for (int s = 0; s < TPlayerList::kSlots; ++s) others |= s != static_cast<int>(g_.localPlayer) && inHandshake(player(s));
    if (net() && others) markLeft(g_.localPlayer);
    // The player hears which file of which course stopped the round.
    const std::string& refusal = HoleRefusal();
    // The log keeps why, for a refusal that names no file too.
    WriteLogLine(("Hole not loaded (" + std::to_string(loaded) + "): " + (refusal.empty() ? std::string("no file") : refusal)).c_str());
    const size_t colon = refusal.rfind(": ");
    const CourseRecord& course = CurrentCourse().record;
    const std::string title(course.title, strcspn(course.title, "^"));
    if (colon != std::string::npos)
      TellDamagedFile("The hole file " + refusal.substr(0, colon) + " of the course \"" + title + "\"",
                      refusal.substr(colon + 2), "the round cannot go on", true);
    PostGolfMessage(kGolfLoadFailed, me);
  }
}

void Handler::remote(uint32_t id, intptr_t arg, bool stopPoll, bool clearShot) {
  if (stopPoll) stopPolling();
  Svc().round->RemoteMessage(id, reinterpret_cast<void*>(arg));
  GolfBlockFree(reinterpret_cast<void*>(arg));
  if (clearShot) GolfState.shotInProgress = 0;
}

void Handler::remoteSettings(intptr_t arg) {
  const ShotSetUpBlock* b = blockAs<ShotSetUpBlock>(arg);
  if (b && !localTurn()) {
    setStatus(kGolfRemoteSettings);
    ReplayRemoteShot(*b);
    startWaiting(turnMachine());
  }
  GolfBlockFree(reinterpret_cast<void*>(arg));
}

void Handler::endOfGame(intptr_t arg) {
  GolfState.busy = 0;
  ActiveGolferRecord = nullptr;
  if (GolfState.endGuard) return;
  GolfState.endGuard = 1;
  setStatus(kGolfEndGame);
  killHandshakeTimer();
  Svc().sound->StopRoundSounds();
  const bool running = g_.roundRunning != 0;
  if (running) {
    WriteLogLine(("Round card: " + g_.CardText(g_.state.firstHole, g_.state.holeCount)).c_str());
    // The peers are told; this machine does not wait for them, so a silent peer cannot hold it.
    if (arg == 0 && net()) {
      Svc().frontEnd->SetBusy(true);
      send(-1, kGolfEndGame, 1);
    }
    g_.ReleaseHole();
    Svc().network->CloseComm();
    if (GolfMainWindow) {
      MSG m;
      while (PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_REMOVE))
        GolfBlockFree(reinterpret_cast<void*>(m.lParam));
    }
  }
  killPollTimer();
  GolfState.endGuard = 0;
  if (running) {
    g_.roundRunning = 0;
    Svc().frontEnd->ReturnToFrontEnd();
  }
}

void Handler::timer(uintptr_t id) {
  if (id == kHandshakeTimerId) handshakeTick();
  else if (id == kPollTimerId) pollTick();
}

void Handler::golf(uint32_t id, intptr_t arg) {
  switch (id) {
    case kGolfEndRequest:
      GolfState.busy = 0;
      if (GolfState.replacingGame || finishingHere()) return;
      if (net()) showMessage("The game has been ended.", 5000);
      endOfGame(0);
      return;
    case kGolfLeave: golferLost(static_cast<uint32_t>(arg)); return;
    case kGolfChat: {
      void* b = reinterpret_cast<void*>(arg);
      if (b) {
        const size_t n = GolfBlockSize(b);
        Svc().round->ChatLine(std::string(static_cast<const char*>(b), strnlen(static_cast<const char*>(b), n)));
      }
      GolfBlockFree(b);
      return;
    }
    case kGolfHoleStart: holeStart(); return;
    case kGolfPlayersSetUp:
      setStatus(id);
      g_.AfterPlayersSetUp();
      PostGolfMessage(kGolfLoadHole);
      return;
    case kGolfLoadHole:
      // This round's hole could not be loaded here: it is ending.
      if (g_.holeLoadFailed) return;
      loadHole();
      return;
    case kGolfShotSetUp: {
      setStatus(id);
      g_.PlaceGolferAtBall();
      g_.SetUpView(false, false);
      bool untouched = true;  // nobody has played the hole yet
      for (int s = 0; untouched && s < TPlayerList::kSlots; ++s) {
        TPlayer* p = player(s);
        uint32_t strokes = 0;
        if (p && (p->flags & kGolferTakesPart) && p->GetHoleScore(g_.state.round, g_.state.hole, &strokes, nullptr) == kRecordOk && strokes)
          untouched = false;
      }
      // A game resumed mid-hole has strokes on the hole, but its scene is made only now.
      if (untouched || GolfState.holeSceneDue) Svc().scene->PrepareHole(g_.view->seed);
      GolfState.holeSceneDue = 0;
      Svc().round->ShotClockBackdrop();
      const bool fresh = untouched && g_.state.round == 0 && g_.state.hole == g_.state.firstHole;
      if (fresh && GolfState.firstShotOfGame) {
        GolfState.firstShotOfGame = 0;
        g_.ShowHoleStatus();
      } else {
        PostGolfMessage(kGolfShowGolfer);
      }
      return;
    }
    case kGolfLoadFailed:
      setStatus(id);
      g_.ReleaseHole();
      // Without a hole the round cannot go on.
      g_.holeLoadFailed = 1;
      endOfGame(1);
      return;
    case kGolfBeforeShot:
      if (staleStep(arg)) return;
      setStatus(id);
      if (!net()) PostGolfMessage(kGolfReady);
      else if (localTurn()) syncStep(id);
      else waitStep(id);
      return;
    case kGolfShowGolfer:
      setStatus(id);
      Svc().round->UpdateInterface();
      PostGolfMessage(kGolfBeforeShot);
      return;
    case kGolfReady: setStatus(id); PostGolfMessage(kGolfShotBegins); return;
    case kGolfShotBegins: {
      setStatus(id);
      // A mulligan's shot is restrained until the next shot begins.
      if (g_.commentaryRestricted) --g_.commentaryRestricted;
      Svc().round->RestartShotClock();
      TPlayer* p = current();
      if (!p || !localTurn()) return;
      // A person who left the round leaves a computer golfer no shot; one who has the settings open has it wait.
      if (p->IsComputer() && (g_.endedByUser || Svc().round->HoldComputerTurn())) return;
      GolfState.shotInProgress = 1;
      g_.UpdateWind();
      Svc().sound->PreShotCommentary();
      if (p->IsComputer()) p->TakeTurn();
      else Svc().round->PersonShot();
      return;
    }
    case kGolfQuit: PostGolfMessage(kGolfEndGame, 0); return;
    case kGolfRemoteSettings: remoteSettings(arg); return;
    case kGolfStatusLine: {
      char line[64];
      std::snprintf(line, sizeof line, "Current Status: %d\n", static_cast<int>(GolfState.status));
      debugLine(line);
      return;
    }
    case kGolfRemoteReplay: remote(id, arg, true, true); return;
    case kGolfShotFinished:
      if (Svc().round->CountsShots()) Svc().round->AfterShotCheck();
      if (!Svc().round->AdvanceToNextPlayer()) g_.ContinueAfterShot();
      return;
    case kGolfNextShot:
      setStatus(id);
      if (GolfState.awaited == kGolfPosition && !GolfState.allAcknowledged) {
        GolfState.allAcknowledged = 1;
        killHandshakeTimer();
      }
      PostGolfMessage(kGolfShotSetUp);
      return;
    case kGolfRoundOver:
      setStatus(id);
      g_.KeepRoundRecords();
      if (!g_.ShowClosingStanding()) PostGolfMessage(kGolfEndGame, 1);
      return;
    case kGolfEndGame:
      if (arg != 0 && finishingHere()) return;
      endOfGame(arg);
      return;
    case kGolfAck: acknowledge(arg); return;
    case kGolfPassBlock:
    case kGolfPassPoll: {
      void* b = reinterpret_cast<void*>(arg);
      if (b) {
        const int to = id == kGolfPassBlock && g_.players->CountActivePlayers() > 1 ? turnMachine() : -1;
        Svc().network->SendBlock(to, id, b, GolfBlockSize(b));
      }
      GolfBlockFree(b);
      return;
    }
    case kGolfPosition: positionCheck(arg); return;
    case kGolfBallStopped:
      if (staleStep(arg)) return;
      setStatus(id);
      if (!net()) {
        GolfState.shotInProgress = 0;
        PostGolfMessage(kGolfShotFinished);
      } else if (localTurn()) {
        syncStep(id);
      } else {
        waitStep(id);
      }
      return;
    case kGolfRemoteSetUp: remote(id, arg, false, false); return;
    case kGolfRemoteBall: remote(id, arg, true, false); return;
    case kGolfRemoteRest: remote(id, arg, true, true); return;
    case kGolfRemoteResult:
      remote(id, arg, true, true);
      Svc().round->ShowTip();
      return;
    case kGolfSendPosition:
      setStatus(id);
      if (localTurn()) {
        if (TPlayer* p = current(); p && net())
          Svc().network->SendPosition(-1, PositionBlock{g_.state.currentPlayer, p->ball.position,
                                                    static_cast<uint8_t>(p->ball.Flag(kBallFlagHoled) ? 1 : 0)});
        PostGolfMessage(kGolfShotFinished);
      }
      return;
    case kGolfClockViolation: violation(static_cast<uint32_t>(arg)); return;
    case kGolfAfterStatus:
      if (staleStep(arg)) return;
      setStatus(id);
      if (!net()) PostGolfMessage(kGolfContinue);
      else if (localTurn()) syncStep(id);
      else waitStep(id);
      return;
    case kGolfContinue: g_.ContinuePlay(); return;
    case kGolfSeed: g_.view->seed = static_cast<uint32_t>(arg); return;
    case kGolfDropped: {
      const uint32_t slot = static_cast<uint32_t>(arg);
      if (net() && slot == g_.localPlayer) {
        droppedHere();
        return;
      }
      // At the machine with the turn it is another machine's lost connection: the golfer leaves on every machine.
      if (net() && localTurn() && inHandshake(player(slot))) dropForAll(slot);
      else dropHere(slot);
      return;
    }
    case kGolfLeaveHole: {
      setStatus(id);
      TPlayer* p = current();
      if (p) p->holedOut = 1;  // the strokes so far stand
      // A game the player ended (End game) does not go on: no hole results, no card; the round ends here.
      if (g_.players->HasNoActivePlayer() || g_.endedByUser) {
        g_.ReleaseHole();
        g_.roundRunning = 0;
        Svc().frontEnd->ReturnToFrontEnd();
      } else if (g_.IsHoleComplete() || !g_.ChooseNextPlayer()) {
        g_.EndOfHole();
      } else {
        PostGolfMessage(kGolfNextShot);
      }
      return;
    }
    case kGolfPollAnswer:
      GolfState.pollCount = 0;
      GolfBlockFree(reinterpret_cast<void*>(arg));
      return;
    case kGolfConceded: {
      stopPolling();
      const uint32_t slot = static_cast<uint32_t>(arg);
      auto* match = dynamic_cast<TMatchPlayGame*>(&g_);
      if (TPlayer* p = player(slot)) {
        const std::string who = nameOf(*p);
        const bool team = g_.mode == kModeFoursome && match;
        TPlayer* partner = team ? player(match->PartnerOf(static_cast<int>(slot))) : nullptr;
        char notice[160];
        if (partner)
          std::snprintf(notice, sizeof notice, "%s & %s %s", who.c_str(),
                        nameOf(*partner).c_str(), "have conceded.");
        else
          std::snprintf(notice, sizeof notice, "%s %s", who.c_str(), "has conceded.");
        // The conceding machine's person knows: only the others are told.
        if (!localTurn()) showMessage(notice, 5000);
        // In the match modes the golfer's side gives the hole up.
        if (match) match->ConcedeHole(match->SideOf(static_cast<int>(slot)));
      }
      Svc().round->RemoteMessage(id, nullptr);
      return;
    }
    default: {
      char line[64];
      std::snprintf(line, sizeof line, "Unknown Golf Message: %d\n", static_cast<int>(id));
      debugLine(line);
      if (blockCarrying(id)) GolfBlockFree(reinterpret_cast<void*>(arg));
      return;
    }
  }
}

}  // namespace

void TGame::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const uint32_t id = static_cast<uint32_t>(wParam);
  if (message == kGolfWindowMessage) {
    const bool allowed = ending ? id == kGolfRemoteResult : roundRunning != 0;
    if (!allowed) {
      // A message that is not handled still gives its block back (another machine's carries one whatever its id).
      GolfBlockFree(reinterpret_cast<void*>(lParam));
      return;
    }
    const PeerAdmission admitted = AdmitPeerMessage(*this, id, &lParam);
    if (admitted == PeerAdmission::kRefused) return;
    // Another machine quit the round: its golfer leaves it, and the round goes on without it while enough are left;
    // else ours ends with it, and its person is told whose end it was.
    if (admitted == PeerAdmission::kPeer && id == kGolfEndGame && !ending && !finalResultsShown)
      for (int s = 0; s < TPlayerList::kSlots; ++s)
        if (const TPlayer* p = players ? players->GetPlayer(s) : nullptr;
            p && (p->flags & kGolferTakesPart) && p->machineId == static_cast<uint32_t>(lParam)) {
          int others = 0;
          for (int o = 0; o < TPlayerList::kSlots; ++o)
            if (const TPlayer* q = players->GetPlayer(o);
                o != s && q && (q->flags & kGolferTakesPart) && !(q->flags & kGolferGone))
              ++others;
          if (!(p->flags & kGolferGone) && others >= std::max(1, MinimumPlayers())) {
            Handler(*this).golf(kGolfLeave, s);
            return;
          }
          // Its round ends here too, its golfer's card marked where it left, as when its machine is lost.
          if (!(p->flags & kGolferGone)) Handler(*this).markLeft(static_cast<uint32_t>(s));
          endNotice = LeftTheGame(*p);
          break;
        }
    if (ending) {
      GolfBlockFree(reinterpret_cast<void*>(lParam));
      ReleaseHole();
      roundRunning = 0;
      DeleteCurrentGame();  // this object is gone now
      return;
    }
    Handler(*this).golf(id, lParam);
  } else if (message == WM_TIMER) {
    if (ending || !roundRunning) return;
    Handler(*this).timer(wParam);
  }
}
