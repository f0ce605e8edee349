// The comm-message thread's stop: game data still queued for it, or posted once it is told to stop, is freed, so
// a comm layer that goes while a peer is sending leaves no message behind. Machines take turns at the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/commqueue.h"
#include "net/commbase.h"
#include "platformlib/core/byteorder.h"
#include "stub_comm.h"

namespace {

using LinklessComm = nettest::StubComm;  // only the base's posting and thread

TEST(CommThread, WhatIsQueuedAtTheStopOrPostedAfterItIsFreed) {
  const int32_t before = CommMessagesLive();
  const uint8_t word[4] = {0x2D, 0x07, 0, 0};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    LinklessComm comm;
    ASSERT_EQ(comm.Init(), 1);
    // The thread takes one message each 50 ms: most of these are still queued when it stops.
    for (int i = 0; i < 100; ++i) comm.PostGameData(i % 2 ? 7 : 0, word, sizeof word);
    EXPECT_GT(CommMessagesLive(), before);
    const DWORD thread = CommThreadId.load();
    comm.Shutdown();
    EXPECT_EQ(CommMessagesLive(), before);
    comm.PostGameData(7, word, sizeof word);
    comm.PostGameData(0, word, sizeof word);
    EXPECT_FALSE(net::PostCommMessage(thread, net::kGameDataFromPeer, 4, CommMessageAlloc(4)));
    EXPECT_EQ(CommMessagesLive(), before);
  }
}

// Messages from two machines are taken in the order they came. Then one machine floods this one with golf
// messages and the other's two come after the flood: the flood's messages go at every other turn, so the other's
// are held up by one of the flood's each, not by the whole flood (a message each 50 ms: five seconds), and each
// machine's messages keep their order.
TEST(CommThread, AFloodFromOneMachineHoldsUpAnotherByOneMessageNotByTheFlood) {
  const int32_t before = CommMessagesLive();
  GuardedQueue queue;
  GuardedQueueCreate(&queue);
  GuardedQueue* const previousQueue = UserMessageQueue;
  const int32_t previousState = CommState;
  UserMessageQueue = &queue;
  using Taken = std::vector<std::pair<uint32_t, uint32_t>>;  // sender, number
  Taken inOrder, flooded;
  {
    LinklessComm comm;
    ASSERT_EQ(comm.Init(), 1);
    CommState = 2;  // the set-up's queue mode: golf messages go to the comm queue in the order the thread takes them
    const auto post = [&](uint32_t sender, uint32_t number) {
      uint8_t m[8] = {0x03, 0x07};
      WriteLE32(m + 4, number);
      comm.PostGameData(sender, m, sizeof m);
    };
    // What the thread hands on until `last` comes (30 s at most).
    const auto takeUntil = [&](std::pair<uint32_t, uint32_t> last) {
      Taken taken;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while ((taken.empty() || taken.back() != last) && std::chrono::steady_clock::now() < deadline) {
        MSG m{};
        if (!GuardedQueuePop(&queue, &m)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        auto* message = reinterpret_cast<uint8_t*>(m.lParam);
        taken.emplace_back(ReadLE32(message), ReadLE32(message + kCommArgumentA));
        CommMessageFree(message);
      }
      return taken;
    };
    for (const auto& [sender, number] : Taken{{7, 1}, {9, 2}, {7, 3}, {7, 4}, {9, 5}}) post(sender, number);
    inOrder = takeUntil({9, 5});
    for (uint32_t i = 0; i < 100; ++i) post(7, i);
    post(9, 1000);
    post(9, 1001);
    flooded = takeUntil({9, 1001});
    comm.Shutdown();
  }
  for (MSG m{}; GuardedQueuePop(&queue, &m);) CommMessageFree(reinterpret_cast<uint8_t*>(m.lParam));
  GuardedQueueDestroy(&queue);
  UserMessageQueue = previousQueue;
  CommState = previousState;
  EXPECT_EQ(CommMessagesLive(), before);
  EXPECT_EQ(inOrder, (Taken{{7, 1}, {9, 2}, {7, 3}, {7, 4}, {9, 5}}));
  ASSERT_FALSE(flooded.empty());
  ASSERT_EQ(flooded.back(), std::make_pair(9u, 1001u));
  // However the thread's passes fell, the second machine waited for a few of the flood's messages at most.
  EXPECT_LE(flooded.size(), 12u);
  uint32_t next = 0;
  for (const auto& [sender, number] : flooded) {
    if (sender != 7) continue;
    EXPECT_EQ(number, next++);
  }
  EXPECT_EQ(std::count(flooded.begin(), flooded.end(), std::make_pair(9u, 1000u)), 1);
}
}  // namespace
