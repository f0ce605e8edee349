// The comm-message thread's stop: game data still queued for it, or posted once it is told to stop, is freed, so
// a comm layer that goes while a peer is sending leaves no message behind.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/core/commqueue.h"
#include "net/commbase.h"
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

}  // namespace
