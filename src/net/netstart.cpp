/*
 * Carries out the handshake that brings a group of machines into the same round, for the host and
 * for a joining machine, and the greeting of a modem call. Incoming messages are popped from
 * UserMessageQueue, brought into one form and handed by WaitFor to the running step's lambda,
 * which ends the wait or lets it go on. Replies go out through RoundComm. The steps must run in
 * order, because a wait discards what it does not want and a later step cannot find it again. Both
 * sides record their progress in NetPlayStage and the current game.
 */
#include "net/netstart.h"

#include <cstring>

#include "framework/core/commqueue.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "golf/game.h"
#include "net/commlayer.h"
#include "net/netgolfer.h"
#include "net/modemmgr.h"
#include "net/sockcomm.h"
#include "platformlib/core/byteorder.h"

namespace net {
namespace {

constexpr uint32_t kPlayerInfoRequest = 0x71a, kPlayerInfo = 0x71b, kGameSetUp = 0x704, kCancel = 0x1413,
                   kStartRequest = 0x1414, kStartAck = 0x1415, kNoCourse = 0x1416, kHostGreeting = 0x1411,
                   kCallerGreeting = 0x1412, kLinkFailed = 0x701, kPlayerLost = 0x702;
// Sizes of the buffers the records are written into; only the part written is sent, with the
// second also the longest set-up ApplyGameSetUp accepts.
constexpr uint32_t kPlayerInfoBytes = 2000, kGameSetUpBytes = 7500;

// Waits for a set-up message `accept` takes; other messages are dropped. Every message that arrives gives the
// group the whole time again, so a slow but living group is not cut off. `accept` answers 1 done, 0 go on, -1 fail.
// `idle` runs on each pass that finds nothing.
template <class F, class I>
bool WaitFor(uint32_t timeoutMs, F accept, I idle) {
  DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round to zero.
  while (GetTickCount() - start < timeoutMs) {
    SetUpMessage m;
    if (!TakeSetUpMessage(&m)) {
      idle();
      Sleep(20);
      continue;
    }
    start = GetTickCount();
    // The message is released straight after this call, so `accept` must copy what it wants to
    // keep.
    const int verdict = accept(m);
    ReleaseSetUpMessage(&m);
    if (verdict != 0) return verdict > 0;
  }
  // Running out of time and a verdict of -1 both give false; callers tell them apart by a variable
  // their lambda sets.
  return false;
}
template <class F>
bool WaitFor(uint32_t timeoutMs, F accept) {
  return WaitFor(timeoutMs, accept, [] {});
}

// An online tournament's card starts empty on every machine: its first hole holds no strokes before it is played.
void ClearTournamentCard(TPlayer* p) {
  if (p) p->SetHoleStrokes(0, 0, 0, 0);
}

// The modes a group may play over the network.
bool IsNetMode(uint32_t mode) {
  // ApplyGameSetUp puts the mode it received through this list before any game is created from it.
  switch (mode) {
    case kModeStroke: case kModeTournament: case kModeSkins: case kModeShootout: case kModeNetTournament:
    case kModeMatchPlay: case kModeFourBall: case kModeFoursome:
      return true;
    default:
      return false;
  }
}

CCommBase* Comm() { return RoundComm; }

}  // namespace

// The queue delivers codes in several shapes, and which field holds the code, the sender or the
// value depends on wParam. A message taken here must go back through ReleaseSetUpMessage.
bool TakeSetUpMessage(SetUpMessage* out) {
  MSG msg{};
  if (!UserMessageQueue || !GuardedQueuePop(UserMessageQueue, &msg)) return false;
  *out = SetUpMessage{};
  // For these codes lParam is a pointer to a comm message that starts with its sender. For the
  // others it is a plain word and must not be read or freed as one.
  if (msg.wParam == kPlayerInfo || msg.wParam == kGameSetUp || msg.wParam == kCallerGreeting) {
    out->code = static_cast<uint32_t>(msg.wParam);
    out->message = reinterpret_cast<uint8_t*>(msg.lParam);
    out->sender = out->message ? ReadLE32(out->message) : 0;
  } else if (msg.wParam == kPlayerInfoRequest) {
    out->code = kPlayerInfoRequest;
    out->sender = static_cast<uint32_t>(msg.lParam);
  } else if (msg.wParam == kHostGreeting) {
    out->code = kHostGreeting;
    out->value = static_cast<uint32_t>(msg.lParam);
  } else if (msg.wParam == 0) {
    out->code = static_cast<uint32_t>(msg.lParam);  // 0x1414 to 0x1416
    out->sender = msg.message;
  } else {
    // The sender stays 0 here, so the player a 0x702 is about is found in `value`.
    out->code = static_cast<uint32_t>(msg.wParam);
    out->value = static_cast<uintptr_t>(msg.lParam);
  }
  return true;
}

void ReleaseSetUpMessage(SetUpMessage* m) {
  CommMessageFree(m->message);
  // A second release then cannot pass the same pointer again.
  m->message = nullptr;
}

// A player's position in `players` is also its slot in the game and its index in `ready`. That
// list is used twice, first for the golfer records and then for the start acknowledgements. A host
// alone in the group is ready at once and skips both waits.
StartOutcome HostStartNetGame(const std::vector<uint32_t>& players, uint32_t recordsMs, uint32_t acksMs,
                              uint32_t resendMs, const std::function<bool()>& prepare) {
  CCommBase* comm = Comm();
  TGame* game = CurrentGame();
  if (!comm || !game || players.empty() || players.size() > 4) return StartOutcome::kNoGame;
  NetPlayStage = 2;
  const uint32_t me = comm->GetLocalId();
  // Every machine must see the group the host sees.
  comm->BuildPlayerList(1);
  // Each machine sends its own count with its golfer, and the two must agree.
  const uint32_t expected = static_cast<uint32_t>(comm->GetPlayerCount());
  std::vector<bool> ready(players.size(), false);
  for (size_t i = 0; i < players.size(); ++i) {
    game->players->GetPlayer(static_cast<int>(i))->machineId = players[i];
    if (players[i] == me) {
      ready[i] = true;
      game->localPlayer = static_cast<uint32_t>(i);
    } else {
      comm->SendGameWords(players[i], kPlayerInfoRequest, 0);
    }
  }
  const auto slotOf = [&](uint32_t id) {
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i] == id) return static_cast<int>(i);
    return -1;
  };
  const auto allReady = [&] {
    for (bool r : ready)
      if (!r) return false;
    return true;
  };
  // A machine of the group that leaves ends the wait at once: its golfer will never come nor start.
  const auto leftGroup = [&](const SetUpMessage& m) {
    return m.code == kPlayerLost && m.value != me && slotOf(static_cast<uint32_t>(m.value)) >= 0;
  };
  // Every golfer's record from its machine.
  StartOutcome failure = StartOutcome::kNoAnswer;
  // `failure` keeps kNoAnswer unless the lambda names another cause, so that is what a timeout
  // reports.
  if (!allReady() && !WaitFor(recordsMs, [&](const SetUpMessage& m) {
        if (m.code == kLinkFailed) {
          failure = StartOutcome::kLinkLost;
          return -1;
        }
        if (leftGroup(m)) {
          failure = StartOutcome::kPlayerLeft;
          return -1;
        }
        if (m.code != kPlayerInfo) return 0;
        const int slot = slotOf(m.sender);
        if (slot < 0) {
          OutputDebugStringA("PLAYER_INFO msg received from unknown player");
          failure = StartOutcome::kUnknownPlayer;
          return -1;
        }
        // The message is {sender, length, code, player count, record}, and the length counts from
        // the code on. A length of 300 therefore leaves 292 bytes of record from offset 16.
        const uint32_t length = ReadLE32(m.message + 4);
        // Below 8 the subtraction for the record's size would wrap to a huge number.
        if (length < 8) return 0;
        if (ReadLE32(m.message + 12) != expected) {
          failure = StartOutcome::kMiscounted;
          return -1;
        }
        SerialTarget s = SerialTarget::OverMemory(m.message + 16, length - 8);
        TPlayer* p = game->players->GetPlayer(slot);
        if (game->mode == kModeNetTournament) ClearTournamentCard(p);
        // A record that does not read leaves its slot unready, and the wait goes on.
        if (!p->ReadFromStream(&s)) return 0;
        // Set after the read, so these hold whatever the record contained.
        p->machineId = m.sender;
        p->flags |= kGolferTakesPart;
        ready[static_cast<size_t>(slot)] = true;
        return allReady() ? 1 : 0;
      })) {
    if (failure == StartOutcome::kMiscounted) Sleep(500);
    return failure;
  }
  game->roundRunning = 1;
  game->SetNetworkGame(1);
  // The game for every other machine, each told its own golfer's index.
  std::vector<uint8_t> setUp(kGameSetUpBytes, 0);
  // These offsets are the ones ApplyGameSetUp reads from `d`, which points past the sender and
  // length in front of the received data.
  WriteLE32(setUp.data(), kGameSetUp);
  WriteLE32(setUp.data() + 8, 1);
  WriteLE32(setUp.data() + 12, me);
  WriteLE32(setUp.data() + 16, SharedGameWord.load());
  WriteLE32(setUp.data() + 24, game->mode);
  SerialTarget s = SerialTarget::OverMemory(setUp.data() + 32, setUp.size() - 32);
  if (!game->SaveToStream(&s)) return StartOutcome::kNoGame;
  // Counted from the start of the buffer: a game of 1200 bytes gives 1232.
  const uint32_t length = static_cast<uint32_t>(s.cursor - setUp.data());
  for (size_t i = 0; i < players.size(); ++i) {
    if (players[i] == me) continue;
    // The index is the only part that differs between machines, so one buffer serves them all.
    WriteLE32(setUp.data() + 28, static_cast<uint32_t>(i));
    comm->SendGameData(players[i], setUp.data(), length);
  }
  Sleep(100);
  const auto askToStart = [&] {
    for (size_t i = 0; i < players.size(); ++i)
      if (!ready[i]) comm->SendGameWords(players[i], kStartRequest, 0);
  };
  // From here `ready` means "has acknowledged the start". Without this reset everyone would still
  // count as ready from the first wait and askToStart would ask nobody.
  for (size_t i = 0; i < players.size(); ++i) ready[i] = players[i] == me;
  askToStart();
  // Over a line that may lose a word the request goes again until every machine has answered.
  DWORD askedAt = GetTickCount();
  const auto askAgain = [&] {
    // A resendMs of 0 turns repeats off. This runs only on passes that find the queue empty, and
    // askToStart leaves out machines that have already answered.
    if (resendMs == 0 || GetTickCount() - askedAt < resendMs) return;
    askedAt = GetTickCount();
    askToStart();
  };
  // 0 stands for no such machine, both in the choice of whom to tell and in the result.
  uint32_t withoutCourse = 0, left = 0;
  bool linkLost = false;
  if (!allReady() && !WaitFor(acksMs, [&](const SetUpMessage& m) {
        if (m.code == kLinkFailed) {
          linkLost = true;
          return -1;
        }
        if (leftGroup(m)) {
          left = static_cast<uint32_t>(m.value);
          return -1;
        }
        const int slot = slotOf(m.sender);
        // A late golfer record or a word from outside the group is passed over here and does not
        // end the wait.
        if (slot < 0 || (m.code != kStartAck && m.code != kNoCourse)) return 0;
        if (m.code == kNoCourse) {
          withoutCourse = m.sender;
          return -1;
        }
        ready[static_cast<size_t>(slot)] = true;
        return allReady() ? 1 : 0;
      }, askAgain)) {
    if (linkLost) return StartOutcome::kLinkLost;  // nobody is left to tell
    // The machine without the course has given up already, and one that left is gone; the others would wait for
    // a start that never comes.
    for (uint32_t id : players)
      if (id != me && id != withoutCourse && id != left) comm->SendGameWords(id, kCancel, 0);
    if (withoutCourse) return StartOutcome::kNoCourse;
    if (left) return StartOutcome::kLeftAfterSetUp;
    OutputDebugStringA("Timed out waiting for players to report ready");
    return StartOutcome::kNotReady;
  }
  // The last point at which the start can be called off, since the broadcast below starts the
  // hole.
  if (prepare && !prepare()) {
    for (uint32_t id : players)
      if (id != me) comm->SendGameWords(id, kCancel, 0);
    return StartOutcome::kNotPrepared;
  }
  NetPlayStage = 6;
  // The word sent along is the one each machine received at offset 16 of its set-up.
  comm->BroadcastGameWords(SharedGameWord.load(), 0x705, 0);
  return StartOutcome::kStarted;
}

bool AnswerPlayerInfoRequest(uint32_t requester) {
  CCommBase* comm = Comm();
  TGame* game = CurrentGame();
  if (!comm || !game) return false;
  // This machine's golfer, as the game keeps it in slot 0.
  TPlayer* p = game->players->GetPlayer(0);
  // Clearing the whole field first leaves nothing of a longer earlier name behind the new one.
  std::memset(p->name, 0, sizeof p->name);
  std::strncpy(p->name, NetGolferName, sizeof p->name - 1);
  std::vector<uint8_t> info(kPlayerInfoBytes, 0);
  WriteLE32(info.data(), kPlayerInfo);
  // Built with this machine included, as the host does, since the host refuses a count that
  // differs from its own.
  comm->BuildPlayerList(1);
  WriteLE32(info.data() + 4, static_cast<uint32_t>(comm->GetPlayerCount()));
  SerialTarget s = SerialTarget::OverMemory(info.data() + 8, info.size() - 8);
  if (!p->WriteToStream(&s)) return false;
  comm->SendGameData(requester, info.data(), static_cast<uint32_t>(s.cursor - info.data()) + 1);
  return true;
}

// Length, mode and golfer index are checked before CreateGame, so a set-up that fails there leaves
// the current game alone. A game that does not read is noticed only after the new one was made.
bool ApplyGameSetUp(const SetUpMessage& m) {
  if (m.code != kGameSetUp || !m.message) return false;
  const uint32_t length = ReadLE32(m.message + 4);
  // The game follows its format word and mode.
  if (length < 32 + 6 || length > kGameSetUpBytes) return false;
  const uint8_t* d = m.message + 8;
  const uint32_t mode = ReadLE32(d + 24), slot = ReadLE32(d + 28);
  // `slot` is unsigned, so the one upper bound covers every wrong index.
  if (!IsNetMode(mode) || slot >= static_cast<uint32_t>(TPlayerList::kSlots)) return false;
  if (!Svc().game->CreateGame(static_cast<int>(mode))) return false;
  TGame* game = CurrentGame();
  if (!game || game->mode != mode) return false;
  if (mode == kModeNetTournament)
    for (int p = 0; p < TPlayerList::kSlots; ++p) ClearTournamentCard(game->players->GetPlayer(p));
  // A set-up of 1232 bytes leaves 1194 for the game, after 32 bytes of set-up words and 6 before
  // the game's own data.
  SerialTarget s = SerialTarget::OverMemory(d + 32 + 6, length - 32 - 6);
  if (!game->LoadFromStream(&s)) return false;
  // Set after the load, so the index the host chose for this machine stands whatever the stream
  // held.
  game->localPlayer = slot;
  SharedGameWord = ReadLE32(d + 16);
  game->roundRunning = 1;
  game->SetNetworkGame(1);
  return true;
}

StartWait AwaitStartRequest(uint32_t host, uint32_t timeoutMs) {
  CCommBase* comm = Comm();
  if (!comm) return StartWait::kLinkLost;
  // A lost line or host ends the wait at once: nobody is left to ask for the start.
  StartWait ended = StartWait::kTimedOut;
  // `ended` keeps kTimedOut unless one of the cases below ends the wait for another reason.
  const bool requested = WaitFor(timeoutMs, [&](const SetUpMessage& m) {
    switch (m.code) {
      case kCancel: ended = StartWait::kCalledOff; return -1;
      case kLinkFailed: ended = StartWait::kLinkLost; return -1;
      case kPlayerLost:
        // Another player's leaving does not end the wait.
        if (m.value != host) return 0;
        ended = StartWait::kHostGone;
        return -1;
      case kStartRequest:
        if (m.sender != host) return 0;
        // Set before the answer goes out, because the host may start the hole as soon as it has
        // the last acknowledgement.
        NetPlayStage = 6;
        comm->SendGameWords(host, kStartAck, 0);
        return 1;
      default: return 0;
    }
  });
  return requested ? StartWait::kRequested : ended;
}

// The time applies to each of the two waits separately, and every message that arrives extends it.
bool JoinNetGame(uint32_t timeoutMs) {
  if (!Comm()) return false;
  NetPlayStage = 3;
  uint32_t host = 0;
  const bool set = WaitFor(timeoutMs, [&](const SetUpMessage& m) {
    if (m.code == kPlayerInfoRequest) {
      AnswerPlayerInfoRequest(m.sender);
      // The wait goes on, so a host that asks again gets the golfer again.
      return 0;
    }
    if (m.code == kCancel) return -1;
    if (m.code != kGameSetUp) return 0;
    // Only this sender's start request is accepted afterwards.
    host = m.sender;
    return ApplyGameSetUp(m) ? 1 : -1;
  });
  // The start is awaited only once the game has been applied; a failed set-up is never
  // acknowledged.
  return set && AwaitStartRequest(host, timeoutMs) == StartWait::kRequested;
}

bool GreetModemCaller(uint32_t level, uint32_t timeoutMs) {
  auto* modem = dynamic_cast<ModemMgr*>(Comm());
  // The cast also gives null when there is no comm layer, so either case ends here.
  if (!modem) return false;
  const uint32_t caller = modem->GetLocalId() == 1 ? 2 : 1;
  // Must go out before the wait, as the caller sends its name only after it has the level.
  modem->SendGameWords(caller, kHostGreeting, level);
  return WaitFor(timeoutMs, [&](const SetUpMessage& m) {
    if (m.code != kCallerGreeting || m.sender != caller) return 0;
    // {sender, length, code, name}: the name is kept only as far as it came, terminated.
    const uint32_t length = ReadLE32(m.message + 4);
    // The length covers the code and the name. "BOB" comes as 8 bytes, so at most 4 are searched
    // for the terminator and 3 are kept; under 4, `length - 4` would wrap.
    if (length < 4) return -1;
    modem->SetRemoteGolfer(std::string(reinterpret_cast<const char*>(m.message + 12),
                                       strnlen(reinterpret_cast<const char*>(m.message + 12), length - 4))
                               .c_str());
    return 1;
  });
}

int AnswerModemGreeting(const char* golferFile, uint32_t timeoutMs) {
  CCommBase* comm = Comm();
  if (!comm || !golferFile) return -1;
  int level = -1;
  uint32_t host = 0;
  if (!WaitFor(timeoutMs, [&](const SetUpMessage& m) {
        if (m.code != kHostGreeting) return 0;
        level = static_cast<int>(m.value);
        return 1;
      }))
    return -1;
  // A host greeting reaches the queue without its sender, so the host is worked out as the other
  // of the two ids.
  host = comm->GetLocalId() == 1 ? 2 : 1;
  // The code, the name and its terminator, which the copy below takes along.
  std::vector<uint8_t> greeting(4 + std::strlen(golferFile) + 1, 0);
  WriteLE32(greeting.data(), kCallerGreeting);
  std::memcpy(greeting.data() + 4, golferFile, greeting.size() - 4);
  comm->SendGameData(host, greeting.data(), static_cast<uint32_t>(greeting.size()));
  return level;
}

}  // namespace net
