// The guarded queues, the comm dispatcher's delivery table and the comm thread's pump.
#include "framework/core/commqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/services.h"
#include "support/queuewindow.h"
#include "winapi/testing.h"

namespace {

constexpr uintptr_t kTheMessage = ~uintptr_t{0};  // stands for the message's own address in the tables

// The arguments of one SessionSend call in order. `second` is checked only where a paused game
// answers 0x717: there the code is 0x716 and `second` is 0x72F.
struct Sent {
  uint32_t receiver, code, second;
};
bool gameExists = true;
// Atomic because the pump tests change it on the test thread while the comm thread is running and
// asking GamePaused.
std::atomic<bool> gamePaused{false};
// Has no lock, though the comm thread appends to it in the pump test that holds a send. That test
// reads it only after waiting for the thread to end.
std::vector<Sent> sent;
std::vector<std::vector<uint8_t>> voices;
// While set, a send does not return (a peer that does not read); `sendHeld` tells that one is held.
std::atomic<bool> holdSends{false}, sendHeld{false};

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Declared ahead because FakeGame calls both stubs, while the records they fill are defined
// further down, next to the test that reads them.
intptr_t StubMake(uint32_t id, uint32_t sender, const uint8_t* body, size_t bytes);
void StubRelease(void* argument);

// The game as the dispatcher sees it; once `makes` is set it makes the arguments of peers' messages.
class FakeGame : public GameProvider {
 public:
  bool makes = false;
  // Tested before `makes`, so a refused message leaves no entry in `made`; the counts in the maker
  // test rely on that.
  bool refuses = false;
  bool GameExists() override { return gameExists; }
  bool GamePaused() override { return gamePaused.load(); }
  // With both flags off it gives back `plain`, the argument the dispatcher worked out itself, so
  // the delivery table test sees the dispatcher's own values.
  intptr_t PeerArgument(uint32_t id, uint32_t sender, const uint8_t* body, size_t bytes, intptr_t plain) override {
    if (refuses) return kPeerRefused;
    return makes ? StubMake(id, sender, body, bytes) : plain;
  }
  // Without `makes` the argument is a plain number or the message's address, not something
  // StubMake allocated, so there is nothing to release.
  void ReleasePeerArgument(intptr_t argument) override {
    if (makes) StubRelease(reinterpret_cast<void*>(argument));
  }
};

// The session's sends and the voice messages stored.
class FakeNetwork : public NetworkProvider {
 public:
  // Runs on whichever thread dispatches. `sendHeld` is raised inside the loop, so a test that sees
  // it set knows the caller is stuck in here; the send is recorded only once `holdSends` is
  // cleared.
  void SessionSend(uint32_t r, uint32_t c, uint32_t s) override {
    while (holdSends) {
      sendHeld = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sendHeld = false;
    sent.push_back({r, c, s});
  }
  bool VoiceExists() override { return true; }
  // Copies the bytes, so a test can look at them after the dispatcher has finished with the
  // message.
  void VoiceStoreReceived(const uint8_t* m, uint32_t n, int32_t) override { voices.emplace_back(m, m + n); }
};

// Builds a message of little-endian words: sender at byte 0, a filler at 4, code at 8, argument A
// at 12 and argument B at 16. The caller owns the result until it is dispatched; after that it
// must be freed by the test only if the dispatcher handed it on.
uint8_t* Make(uint32_t sender, uint32_t code, uint32_t a = 0, uint32_t b = 0, uint32_t length = 20) {
  uint8_t* m = CommMessageAlloc(length);
  const uint32_t words[5] = {sender, 0x55, code, a, b};
  // Writes only words that fit whole. A length of 9 gets the first two words and no code, 12 ends
  // right after the code, and with 24 the last four bytes are not set here.
  for (uint32_t i = 0; i < 5 && i * 4 + 4 <= length; ++i)
    for (int k = 0; k < 4; ++k) m[i * 4 + k] = static_cast<uint8_t>(words[i] >> (8 * k));
  return m;
}

class CommTest : public ::testing::Test {
 protected:
  // Services go in before any dispatch, since the dispatcher asks them about the game and sends
  // through them. Each test starts with an empty window queue and user queue, the two places where
  // a delivery can appear.
  void SetUp() override {
    winapi::testing::Reset();
    gameExists = true;
    gamePaused = false;
    sent.clear();
    voices.clear();
    Services providers;
    providers.game = &game_;
    providers.network = &network_;
    InstallServices(providers);
    CommQueueWindow = MakeQueueWindow("CommTestQueue", Proc);
    ASSERT_NE(CommQueueWindow, nullptr);
    UserMessageQueue = GuardedQueueCreate(&queue_);
    CommVoiceCount = 0;
    // Throws away whatever the set-up logged, because several tests compare the debug output with
    // an empty string.
    winapi::testing::TakeDebugOutput();
  }
  // Both outlets are drained while they still exist: the queue before it is destroyed, the posts
  // before the window goes, as destroying a window discards the messages posted to it. CommState
  // returns to 0, the state that drops messages silently.
  void TearDown() override {
    for (MSG m = {}; GuardedQueuePop(UserMessageQueue, &m);) FreeIfMessage(m.wParam, m.lParam);
    GuardedQueueDestroy(UserMessageQueue);
    UserMessageQueue = nullptr;
    for (MSG m : Posts()) FreeIfMessage(m.wParam, m.lParam);
    DestroyWindow(CommQueueWindow);
    CommQueueWindow = nullptr;
    CommState = 0;
    ResetServices();
  }

  FakeGame game_;
  FakeNetwork network_;

  // Addresses handed on by the dispatcher belong to the receiver: here, the test.
  void FreeIfMessage(uintptr_t a, intptr_t b) {
    // Compares both fields, since the address may have been carried in either; a plain number such
    // as a sender id matches no address and frees nothing.
    for (uint8_t* m : handed_)
      if (reinterpret_cast<uintptr_t>(m) == a || reinterpret_cast<intptr_t>(m) == b) CommMessageFree(m);
    handed_.clear();
  }
  // Takes the golf messages off the window's queue, oldest first, so a second call returns only
  // what was posted since. It must run on the thread that created the window, which in these tests
  // is the test thread.
  std::vector<MSG> Posts() {
    std::vector<MSG> out;
    for (MSG m; PeekMessageA(&m, CommQueueWindow, WM_GOLF, WM_GOLF, PM_REMOVE);) out.push_back(m);
    return out;
  }
  // Empties the user queue as it reads, so each check sees only the entries added since the
  // previous one.
  std::vector<MSG> Queued() {
    std::vector<MSG> out;
    for (MSG m; GuardedQueuePop(UserMessageQueue, &m);) out.push_back(m);
    return out;
  }
  GuardedQueue queue_{};
  std::vector<uint8_t*> handed_;
};

// One delivery case. For example {6, 4, 0x708, 1, 1, true, 0x708, 4, 0} says that in state 6 a
// message 0x708 from player 4 is posted under its own code with the sender's id as the argument.
struct Row {
  int32_t state;
  uint32_t sender, code, a, b;
  bool posted;                     // a golf message posted, else a comm-queue entry (or nothing)
  uintptr_t first, second, third;  // posted: id, argument; queued: the entry
};

// The same code can leave by a different outlet depending on the state: 0x140C with A = 7 becomes
// the pair 0x702 and 7, posted to the window in state 6 but put in the user queue in state 2.
TEST_F(CommTest, DeliveryTable) {
  const Row rows[] = {
      {6, 0, 3, 1, 2, false, 0x1404, 2, 0},
      {6, 0, 0x31, 0, 0, true, 0x701, 0, 0},
      {3, 0, 0x31, 0, 0, false, 0x701, 0, 0},
      {6, 0, 0x140B, 1, 9, false, 0x140B, 9, 0},
      {6, 0, 0x140C, 7, 9, true, 0x702, 7, 0},
      {2, 0, 0x140C, 7, 9, false, 0x702, 7, 0},
      {5, 0, 0x140D, 7, 9, false, 0x140D, 0, 0},
      {6, 4, 0x703, 0, 0, true, 0x703, kTheMessage, 0},
      {4, 4, 0x70F, 0, 0, false, 0x70F, kTheMessage, 0},
      {3, 4, 0x704, 0, 0, false, 0x704, kTheMessage, 0},
      {6, 4, 0x705, 1, 1, true, 0x705, 0, 0},
      {3, 4, 0x707, 1, 1, true, 0x707, 0, 0},
      {6, 4, 0x708, 1, 1, true, 0x708, 4, 0},
      {6, 4, 0x709, 1, 1, true, 0x702, 0, 0},
      {2, 9, 0x730, 1, 1, true, 0x730, 9, 0},
      {6, 9, 0x722, 1, 1, true, 0x722, kTheMessage, 0},
      {3, 9, 0x71A, 1, 1, false, 0x71A, 9, 0},
      {3, 9, 0x71B, 1, 1, false, 0x71B, kTheMessage, 0},
      {6, 9, 0x729, 31, 1, true, 0x729, 31, 0},
      {6, 9, 0x72A, 2, 1, true, 0x72A, 2, 0},
      {6, 9, 0x715, 1, 1, true, 0x715, 9, 0},
      {3, 9, 0x140A, 1, 1, false, 0x140A, kTheMessage, 0},
      {3, 9, 0x1411, 12, 1, false, 0x1411, 12, 0},
      {3, 9, 0x1412, 1, 1, false, 0x1412, kTheMessage, 0},
      {3, 9, 0x1413, 1, 1, false, 0x1413, 0, 0},
      {3, 9, 0x1415, 1, 1, false, 0, 0x1415, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "state " << r.state << " code 0x" << std::hex << r.code);
    CommState = r.state;
    uint8_t* m = Make(r.sender, r.code, r.a, r.b);
    handed_.push_back(m);
    DispatchCommMessage(20, m, 0);
    // By now the dispatcher may have freed the message, so its address is only compared as a
    // number and not read through.
    const uintptr_t self = reinterpret_cast<uintptr_t>(m);
    // Both outlets are emptied for each row, so a message sent to the wrong one is noticed and
    // cannot leak into the next row's result.
    std::vector<MSG> posts = Posts();
    std::vector<MSG> queued = Queued();
    if (r.posted) {
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_TRUE(queued.empty());
      EXPECT_EQ(posts[0].wParam, r.first);
      EXPECT_EQ(static_cast<uintptr_t>(posts[0].lParam), r.second == kTheMessage ? self : r.second);
    } else {
      EXPECT_TRUE(posts.empty());
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_EQ(queued[0].wParam, r.first);
      EXPECT_EQ(static_cast<uintptr_t>(queued[0].lParam), r.second == kTheMessage ? self : r.second);
      // Only a queue entry has a third value to compare; a posted message has WM_GOLF there, which
      // Posts already filters on. The row for 0x1415 uses all three: 0, 0x1415 and the sender 9.
      EXPECT_EQ(queued[0].message, r.third);
    }
    // Only the rows that hand the message on leave it alive; the sanitizer reports any other leak.
    if (r.second == kTheMessage) CommMessageFree(m);
    handed_.clear();
  }
  // Output piles up over the rows, so this one check proves that no row was logged as unexpected
  // or dropped.
  EXPECT_EQ(winapi::testing::TakeDebugOutput(), "");
}

// What the game's maker was asked for, and the arguments it made that are still alive.
struct Made {
  uint32_t id, sender;
  std::vector<uint8_t> body;
};
std::vector<Made> made;
// Each argument has its own heap block, so its address stays valid as the vector grows. That
// address is what gets posted and later compared.
std::vector<std::unique_ptr<uint32_t>> argumentsAlive;

intptr_t StubMake(uint32_t id, uint32_t sender, const uint8_t* body, size_t bytes) {
  // Copies the body, as the dispatcher frees the message once the argument is made.
  made.push_back({id, sender, std::vector<uint8_t>(body, body + bytes)});
  argumentsAlive.push_back(std::make_unique<uint32_t>(id));
  return reinterpret_cast<intptr_t>(argumentsAlive.back().get());
}
void StubRelease(void* argument) {
  // Finds the argument by address. An address that was not made here erases nothing.
  std::erase_if(argumentsAlive, [&](const std::unique_ptr<uint32_t>& a) { return a.get() == argument; });
}

TEST_F(CommTest, WithTheGamesMakerPeersGolfMessagesCarryItsArgumentAndTheMessageIsFreed) {
  // SetUp does not clear these two globals, and the counts below start from zero.
  made.clear();
  argumentsAlive.clear();
  game_.makes = true;
  CommState = 6;
  // The rows that hand over the message or the sender id; each message is freed here (the sanitizer checks).
  const uint32_t codes[] = {0x703, 0x70F, 0x716, 0x718, 0x722, 0x726, 0x705, 0x707, 0x708, 0x715, 0x729, 0x72A,
                            0x70A, 0x71C, 0x723, 0x70D, 0x711, 0x71D, 0x71E, 0x71F, 0x720, 0x724, 0x725, 0x72E, 0x730};
  // The 24 bytes are a 12-byte header and a 12-byte body. A = 0x1234 puts 0x34 in body byte 0, and
  // B = 0x5678 puts 0x78 in body byte 4.
  for (uint32_t code : codes) DispatchCommMessage(24, Make(9, code, 0x1234, 0x5678, 24), 0);
  std::vector<MSG> posts = Posts();
  ASSERT_EQ(posts.size(), std::size(codes));
  ASSERT_EQ(made.size(), std::size(codes));
  for (size_t i = 0; i < posts.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << codes[i]);
    EXPECT_EQ(posts[i].wParam, codes[i]);
    // Arguments are made and posted in the same order, so entry i of either list belongs to code
    // i.
    EXPECT_EQ(posts[i].lParam, reinterpret_cast<intptr_t>(argumentsAlive[i].get()));
    EXPECT_EQ(made[i].sender, 9u);
    // The body after the code: argument A first.
    ASSERT_EQ(made[i].body.size(), 12u);
    EXPECT_EQ(made[i].body[0], 0x34);
    EXPECT_EQ(made[i].body[4], 0x78);
  }
  // Queue mode still hands the message itself to the network screens; other rows are untouched.
  CommState = 3;
  // `makes` is still on, yet the maker must not be asked here. The count checked after the next
  // dispatch would be one too high if it were.
  uint8_t* m = Make(9, 0x703);
  DispatchCommMessage(20, m, 0);
  std::vector<MSG> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].lParam, reinterpret_cast<intptr_t>(m));
  CommMessageFree(m);
  CommState = 6;
  // A hole that failed to load on the peer: the game makes the sender's leaving of it.
  DispatchCommMessage(20, Make(9, 0x709, 31), 0);
  posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].wParam, 0x702u);
  ASSERT_EQ(made.size(), std::size(codes) + 1);
  // The maker is asked for 0x702, the id that is posted, and not for 0x709, the code that arrived.
  EXPECT_EQ(made.back().id, 0x702u);
  EXPECT_EQ(made.back().sender, 9u);
  // An argument the game refuses is not posted.
  game_.refuses = true;
  // The log gives the code in decimal: 0x716 is 7 * 256 + 22 = 1814.
  DispatchCommMessage(20, Make(9, 0x716, 0x70a), 0);
  EXPECT_TRUE(Posts().empty());
  EXPECT_NE(winapi::testing::TakeDebugOutput().find("Golf message refused: 1814"), std::string::npos);
  game_.refuses = false;
  // An argument that cannot be posted is given back.
  argumentsAlive.clear();
  // With the window gone the post fails after the argument has been made. `made` grows to 27
  // entries, 25 codes plus the two later ones, while no argument stays alive.
  DestroyWindow(CommQueueWindow);
  DispatchCommMessage(20, Make(9, 0x716, 0x70a), 0);
  EXPECT_EQ(made.size(), std::size(codes) + 2);
  EXPECT_TRUE(argumentsAlive.empty());
}

// Messages that no state takes from another machine: the set-up exchange during a round, and the golf messages
// of this machine alone (ending the round, moving the turn, passing blocks on). Each is dropped, noted and freed.
TEST_F(CommTest, MessagesThatTheStateDoesNotTakeAreDropped) {
  const struct {
    int32_t state;
    uint32_t code;
  } rows[] = {{6, 0x704},  {6, 0x71A}, {6, 0x71B}, {6, 0x140A}, {6, 0x1411}, {6, 0x1412}, {6, 0x1413}, {6, 0x1414},
              {6, 0x701},  {6, 0x702}, {6, 0x70E}, {3, 0x712},  {6, 0x713},  {6, 0x714},  {6, 0x717},  {6, 0x72B},
              {6, 0x72C}, {6, 0x721}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "state " << r.state << " code 0x" << std::hex << r.code);
    CommState = r.state;
    DispatchCommMessage(20, Make(9, r.code, 1, 2), 0);
    EXPECT_TRUE(Posts().empty());
    EXPECT_TRUE(Queued().empty());
    // Taking the output also empties it, so every row has to produce a note of its own.
    EXPECT_NE(winapi::testing::TakeDebugOutput(), "");
  }
  // A poll is answered to its sender at once and goes no further.
  CommState = 6;
  DispatchCommMessage(20, Make(9, 0x72D), 0);
  EXPECT_TRUE(Posts().empty());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].receiver, 9u);
  EXPECT_EQ(sent[0].code, 0x72Eu);
}

TEST_F(CommTest, DroppedAnsweredAndUnexpected) {
  CommState = 6;
  // Sender 0 marks a system message. These codes are known and ignored, so unlike 0x999 below they
  // leave no note.
  for (uint32_t code : {5u, 7u, 0x21u}) DispatchCommMessage(20, Make(0, code), 0);
  EXPECT_TRUE(Posts().empty());
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(winapi::testing::TakeDebugOutput(), "");

  DispatchCommMessage(20, Make(0, 0x999), 0);
  EXPECT_NE(winapi::testing::TakeDebugOutput().find("Unexpected system message: 2457"), std::string::npos);
  EXPECT_TRUE(Posts().empty());

  // The same unknown code from a player is reported in other words than from sender 0; 2457 is
  // 0x999 in decimal.
  DispatchCommMessage(20, Make(12, 0x999), 0);
  EXPECT_NE(winapi::testing::TakeDebugOutput().find("Unexpected user message: 2457"), std::string::npos);
  EXPECT_TRUE(Posts().empty());

  DispatchCommMessage(20, Make(12, 0x1407), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].receiver, 12u);
  EXPECT_EQ(sent[0].code, 0x1408u);
  // A ping's answer only shows the machine is there: nothing is posted, answered or logged.
  DispatchCommMessage(20, Make(12, 0x1408), 0);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(winapi::testing::TakeDebugOutput(), "");

  DispatchCommMessage(20, Make(12, 0x719, 0xAB), 0);
  DispatchCommMessage(20, Make(12, 0x719, 0xCD), 0);
  ASSERT_EQ(voices.size(), 2u);
  // Byte 12 is the first byte of argument A, so finding 0xCD there shows that the message was
  // stored whole, with its 12-byte header.
  EXPECT_EQ(voices[1][12], 0xCD);
  EXPECT_EQ(CommVoiceCount, 2);
}

TEST_F(CommTest, StateZeroDropsSilentlyAndOtherStatesComplain) {
  CommState = 0;
  DispatchCommMessage(20, Make(3, 0x705), 0);
  DispatchCommMessage(20, Make(0, 0x999), 0);
  EXPECT_EQ(winapi::testing::TakeDebugOutput(), "");
  EXPECT_TRUE(Posts().empty());
  // These lie outside the states 2 to 6 used in the delivery table. The note is compared in full,
  // so exactly one must be written per message.
  for (int32_t state : {1, 7, -1}) {
    CommState = state;
    DispatchCommMessage(20, Make(3, 0x705), 0);
    EXPECT_EQ(winapi::testing::TakeDebugOutput(), "Unexpected communications message arrived.");
  }
  EXPECT_TRUE(Posts().empty());
}

TEST_F(CommTest, ShortMessagesAreNeverReadPastTheirEnd) {
  CommState = 6;
  // Too short for its code: dropped.
  DispatchCommMessage(9, Make(3, 0x705, 0, 0, 9), 0);
  EXPECT_TRUE(Posts().empty());
  EXPECT_NE(winapi::testing::TakeDebugOutput(), "");
  // Arguments beyond the end read as 0.
  DispatchCommMessage(12, Make(3, 0x729, 0, 0, 12), 0);
  DispatchCommMessage(12, Make(0, 3, 0, 0, 12), 0);
  std::vector<MSG> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].lParam, 0);
  std::vector<MSG> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].lParam, 0);
  // A null message of length 0 must simply return; the test passes if this does not crash.
  DispatchCommMessage(0, nullptr, 0);
}

TEST_F(CommTest, PausedGameAnswersHandshakesAndKeepsOrder) {
  GuardedQueue deferred{};
  // The pump thread normally creates this queue. No pump runs here, so the test supplies one for
  // the dispatcher to defer into.
  CommDeferredQueue = GuardedQueueCreate(&deferred);
  CommState = 6;
  gamePaused = true;
  uint8_t* first = Make(7, 0x717);
  uint8_t* second = Make(7, 0x72D);
  uint8_t* again = Make(7, 0x705);
  DispatchCommMessage(20, first, 0);
  DispatchCommMessage(20, second, 0);
  // The first two are appended in turn and this one goes in front of them, giving again, first,
  // second. It needs no answer, so only two sends are recorded.
  DispatchCommMessage(20, again, 1);  // redelivered: back to the front
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].receiver, 7u);
  EXPECT_EQ(sent[0].code, 0x716u);
  EXPECT_EQ(sent[0].second, 0x72Fu);
  EXPECT_EQ(sent[1].code, 0x72Eu);
  EXPECT_TRUE(Posts().empty());
  MSG m{};
  const uint8_t* order[] = {again, first, second};
  for (const uint8_t* expected : order) {
    ASSERT_EQ(GuardedQueuePop(CommDeferredQueue, &m), 1);
    // A deferred entry has the form of a thread message: kind, length in wParam, address in
    // lParam. Even the redelivered one is stored with the ordinary kind.
    EXPECT_EQ(m.message, WM_COMM_MESSAGE);
    EXPECT_EQ(m.wParam, 20u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(m.lParam), expected);
    // Deferring keeps the message alive, and whoever pops it takes over the duty to free it.
    CommMessageFree(reinterpret_cast<uint8_t*>(m.lParam));
  }
  EXPECT_EQ(GuardedQueuePop(CommDeferredQueue, &m), 0);
  // A ping is answered at once too, and has nothing to deliver later.
  DispatchCommMessage(20, Make(7, 0x1407), 0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].receiver, 7u);
  EXPECT_EQ(sent[2].code, 0x1408u);
  EXPECT_EQ(GuardedQueuePop(CommDeferredQueue, &m), 0);
  GuardedQueueDestroy(CommDeferredQueue);
  // The pump tests wait for this pointer to become non-null, so a stale one would end their wait
  // before the pump had made its own queue.
  CommDeferredQueue = nullptr;
}

TEST(GuardedQueue, PushFrontOnEmptyIsHeadAndTail) {
  GuardedQueue q{};
  GuardedQueueCreate(&q);
  ASSERT_TRUE(GuardedQueuePushFront(&q, 1, 2, 3));
  EXPECT_EQ(q.head, q.tail);
  // Goes in behind the entry pushed to the front. If that push had not set the tail as well, this
  // entry would be lost or out of place.
  GuardedQueuePush(&q, 4, 5, 6);
  GuardedQueuePushFront(&q, 7, 8, 9);
  MSG m{};
  const uintptr_t expected[][3] = {{7, 8, 9}, {1, 2, 3}, {4, 5, 6}};
  for (const auto& e : expected) {
    ASSERT_EQ(GuardedQueuePop(&q, &m), 1);
    EXPECT_EQ(m.wParam, e[0]);
    EXPECT_EQ(static_cast<uintptr_t>(m.lParam), e[1]);
    EXPECT_EQ(m.message, e[2]);
  }
  // Popping the last entry must reset both ends; the pushes that follow start again from an empty
  // queue.
  EXPECT_EQ(q.head, nullptr);
  EXPECT_EQ(q.tail, nullptr);
  GuardedQueuePush(&q, 1, 1, 1);
  GuardedQueuePush(&q, 2, 2, 2);
  GuardedQueueClear(&q);
  EXPECT_EQ(GuardedQueuePop(&q, &m), 0);
  GuardedQueueDestroy(&q);
}

TEST(GuardedQueue, ManyThreadsLoseNothingAndKeepEachProducersOrder) {
  GuardedQueue q{};
  GuardedQueueCreate(&q);
  constexpr int kProducers = 4, kEach = 2000;
  std::atomic<int> taken{0};
  // One list per consumer, so the consumers need no lock between them; the lists are read after
  // all threads are joined.
  std::vector<std::vector<uintptr_t>> seen(2);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 3 == 0)
          GuardedQueuePush(&q, static_cast<uintptr_t>(p), static_cast<uintptr_t>(i), 1);
        else
          GuardedQueuePush(&q, static_cast<uintptr_t>(p), static_cast<uintptr_t>(i), 2);
      }
    });
  for (int c = 0; c < 2; ++c)
    threads.emplace_back([&, c] {
      MSG m{};
      // An empty queue does not mean the end, as producers may still be pushing. A consumer stops
      // only when all 8000 entries have been taken by the two together.
      while (taken.load() < kProducers * kEach) {
        if (GuardedQueuePop(&q, &m)) {
          // Packs producer and index into one number: producer 2, index 57 becomes 200057. Indexes
          // stay below 2000, so they cannot spill into the producer part.
          seen[c].push_back(m.wParam * 100000 + static_cast<uintptr_t>(m.lParam));
          ++taken;
        } else {
          std::this_thread::yield();
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), kProducers * kEach);
  // Each consumer sees each producer's entries in the order they were pushed.
  std::vector<int> all(kProducers * kEach, 0);
  for (const auto& list : seen) {
    // Starts at -1 so that index 0 passes. Order is checked within one consumer's list only, since
    // nothing fixes how the two consumers interleave.
    std::vector<intptr_t> last(kProducers, -1);
    for (uintptr_t v : list) {
      const int p = static_cast<int>(v / 100000), i = static_cast<int>(v % 100000);
      EXPECT_GT(i, last[p]);
      last[p] = i;
      // Producer 2, index 57 counts in slot 2 * 2000 + 57 = 4057. A final 0 would mean a lost
      // entry and a 2 one delivered twice.
      ++all[p * kEach + i];
    }
  }
  for (int n : all) EXPECT_EQ(n, 1);
  EXPECT_EQ(GuardedQueueCount(&q), 0);
  GuardedQueueDestroy(&q);
}

TEST_F(CommTest, PumpDefersWhilePausedAndDeliversInOrderOnResume) {
  CommState = 6;
  gamePaused = true;
  // Made before the thread starts, because the pump is given no argument and learns of the stop
  // through this global.
  CommStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, CommMessagePumpThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (!CommThreadRunning || !CommDeferredQueue) Sleep(1);
  // Read after the wait, since posting to a thread fails until that thread has a message queue.
  const DWORD id = CommThreadId;
  for (uint32_t i = 0; i < 5; ++i) {
    // Code 0x708 is posted with the sender's id as its argument, so senders 40 to 44 show the
    // order of arrival.
    uint8_t* m = Make(40 + i, 0x708);
    ASSERT_TRUE(PostThreadMessageA(id, WM_COMM_MESSAGE, 20, reinterpret_cast<LPARAM>(m)));
  }
  while (GuardedQueueCount(CommDeferredQueue) < 5) Sleep(1);
  EXPECT_TRUE(Posts().empty());
  // Nothing is posted to wake the thread: the pump has to notice by itself that the game goes on.
  gamePaused = false;
  std::vector<MSG> posts;
  // Deliveries may come in several batches, so they are gathered until all are there. There is no
  // time limit, so a lost message shows up as a hang.
  while (posts.size() < 5) {
    for (MSG m : Posts()) posts.push_back(m);
    Sleep(1);
  }
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(posts[i].wParam, 0x708u);
    EXPECT_EQ(posts[i].lParam, static_cast<LPARAM>(40 + i));
  }
  SetEvent(CommStopEvent);
  // The event and the pump's globals are in use until the thread ends, so closing and checking
  // them must wait for this.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(CommStopEvent);
  CommStopEvent = nullptr;
  EXPECT_EQ(CommThreadRunning, 0);
  EXPECT_EQ(CommDeferredQueue, nullptr);
}

TEST_F(CommTest, PumpPutsRedeliveredMessagesFirst) {
  CommState = 6;
  gamePaused = true;
  CommStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, CommMessagePumpThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (!CommThreadRunning || !CommDeferredQueue) Sleep(1);
  const DWORD id = CommThreadId;
  const UINT kinds[] = {WM_COMM_MESSAGE, WM_COMM_MESSAGE, WM_COMM_REDELIVER};
  for (uint32_t i = 0; i < 3; ++i) {
    // Waiting for each message to be deferred before posting the next fixes the order: 60, then 60
    // and 61, then 62 in front of both.
    ASSERT_TRUE(PostThreadMessageA(id, kinds[i], 20, reinterpret_cast<LPARAM>(Make(60 + i, 0x708))));
    while (GuardedQueueCount(CommDeferredQueue) < static_cast<int>(i + 1)) Sleep(1);
  }
  gamePaused = false;
  std::vector<MSG> posts;
  while (posts.size() < 3) {
    for (MSG m : Posts()) posts.push_back(m);
    Sleep(1);
  }
  EXPECT_EQ(posts[0].lParam, 62);
  EXPECT_EQ(posts[1].lParam, 60);
  EXPECT_EQ(posts[2].lParam, 61);
  SetEvent(CommStopEvent);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(CommStopEvent);
  CommStopEvent = nullptr;
}

TEST_F(CommTest, PumpFreesWhatIsStillDeferredWhenItStops) {
  CommState = 6;
  gamePaused = true;
  CommStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, CommMessagePumpThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (!CommThreadRunning || !CommDeferredQueue) Sleep(1);
  // The game stays paused to the end, so this message can only be deferred, and the pump is
  // stopped while still holding it.
  ASSERT_TRUE(PostThreadMessageA(CommThreadId, WM_COMM_MESSAGE, 20, reinterpret_cast<LPARAM>(Make(5, 0x705))));
  while (GuardedQueueCount(CommDeferredQueue) < 1) Sleep(1);
  SetEvent(CommStopEvent);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(CommStopEvent);
  CommStopEvent = nullptr;
  EXPECT_EQ(CommDeferredQueue, nullptr);
  EXPECT_TRUE(Posts().empty());  // the sanitizer's leak check shows the message was freed
}

// A comm thread held up in one message (here its answer to a ping, whose send does not return) says which, from
// whom and for how long, and counts what it took: the log of a round that gives a machine up shows it.
TEST_F(CommTest, ThePumpTellsWhichMessageHoldsItUpAndWhatItTook) {
  CommState = 6;
  // Reads the running total at the end of the activity text. The test compares totals by
  // difference, so messages taken by earlier tests do not matter.
  const auto taken = [](const std::string& activity) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(activity, m, std::regex("; [0-9]+ posted to it, ([0-9]+) taken$"))) << activity;
    return m.empty() ? 0ul : std::stoul(m[1]);
  };
  const std::string before = CommThreadActivity();
  EXPECT_EQ(before.rfind("not running; ", 0), 0u) << before;
  // Set before the ping is posted; otherwise the answer could go out before anyone looked.
  holdSends = true;
  CommStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, CommMessagePumpThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (!CommThreadRunning) Sleep(1);
  ASSERT_TRUE(PostThreadMessageA(CommThreadId, WM_COMM_MESSAGE, 20, reinterpret_cast<LPARAM>(Make(3, kCommPing))));
  while (!sendHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Gives the reported time a known lower bound, checked below as at least 40 ms.
  Sleep(40);
  const std::string held = CommThreadActivity();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(held, m, std::regex("^handling message 0x1407 of player 3 for ([0-9]+) ms; "))) << held;
  EXPECT_GE(std::stoul(m[1]), 40u) << held;
  // The message still being handled already counts as taken.
  EXPECT_EQ(taken(held), taken(before) + 1);
  // Must come before the stop: while the send is held, the comm thread cannot get back to its loop
  // to see the event.
  holdSends = false;
  while (CommThreadActivity().rfind("handling", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SetEvent(CommStopEvent);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(CommStopEvent);
  CommStopEvent = nullptr;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].receiver, 3u);
  EXPECT_EQ(sent[0].code, kCommPingAnswer);
  EXPECT_EQ(CommThreadActivity().rfind("not running; ", 0), 0u);
}

}  // namespace
