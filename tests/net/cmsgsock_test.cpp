#include <atomic>
#include <cstring>
#include <functional>

#include "net_fixture.h"
#include "platformlib/core/byteorder.h"
#include "winapi/testing.h"

using namespace nettest;
namespace ws = winsock;

namespace {

std::vector<uint8_t> Frame(uint32_t type, const std::string& body, uint32_t announced = ~0u) {
  std::vector<uint8_t> f(8 + body.size());
  WriteLE32(f.data(), announced == ~0u ? static_cast<uint32_t>(body.size()) : announced);
  WriteLE32(f.data() + 4, type);
  std::memcpy(f.data() + 8, body.data(), body.size());
  return f;
}

struct Collected {
  std::vector<std::pair<uint32_t, std::string>> frames;
  static void Sink(void* self, uint32_t type, uint8_t* body, uint32_t length) {
    static_cast<Collected*>(self)->frames.emplace_back(type, std::string(reinterpret_cast<char*>(body), length));
    CommMessageFree(body);
  }
};

TEST(FrameReader, FramesSurviveAnyCutOfTheStream) {
  std::vector<uint8_t> stream;
  for (const auto& f : {Frame(1, "hello"), Frame(2, ""), Frame(7, std::string(300, 'x')), Frame(1, "end")})
    stream.insert(stream.end(), f.begin(), f.end());
  // Cuts: the header in two reads, a read holding the end of one frame and all of the next, byte by byte.
  for (size_t step : {size_t{1}, size_t{3}, size_t{7}, size_t{12}, size_t{500}, stream.size()}) {
    SCOPED_TRACE(step);
    net::FrameReader reader;
    Collected got;
    for (size_t at = 0; at < stream.size(); at += step)
      ASSERT_TRUE(reader.Feed(stream.data() + at, std::min(step, stream.size() - at), &Collected::Sink, &got));
    ASSERT_EQ(got.frames.size(), 4u);
    EXPECT_EQ(got.frames[0], std::make_pair(1u, std::string("hello")));
    EXPECT_EQ(got.frames[1], std::make_pair(2u, std::string()));
    EXPECT_EQ(got.frames[2].second.size(), 300u);
    EXPECT_EQ(got.frames[3], std::make_pair(1u, std::string("end")));
  }
}

TEST(FrameReader, AFrameLongerThanAnyGameMessageStopsTheReader) {
  const struct {
    uint32_t announced;
    bool accepted;
  } cases[] = {{net::kLargestFrameBody, true}, {net::kLargestFrameBody + 1, false}, {0xfffffff0u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    net::FrameReader reader;
    Collected got;
    const auto header = Frame(2, "", c.announced);
    EXPECT_EQ(reader.Feed(header.data(), header.size(), &Collected::Sink, &got), c.accepted);
    EXPECT_EQ(reader.failed(), !c.accepted);
    const uint8_t more[4] = {1, 2, 3, 4};
    EXPECT_EQ(reader.Feed(more, sizeof more, &Collected::Sink, &got), c.accepted);
    EXPECT_TRUE(got.frames.empty());
  }
}

class MsgSockTest : public NetTest {
 protected:
  // A new listener, a client connected to it and the socket it accepted (null when none came).
  struct Connection {
    Listener* listener;
    RecordingMsgSock* client;
    RecordingMsgSock* server;
  };
  Connection Connect() {
    ws::sockaddr_in address{};
    Connection c{Listen(&address), new RecordingMsgSock, nullptr};
    EXPECT_EQ(c.client->CreateStream(ws::AF_INET, 0), 1);
    EXPECT_EQ(c.client->Connect(&address), 1);
    c.server = c.listener->Wait(0);
    if (c.server && !WaitUntil([&] { return c.client->ConnectCount() == 1; })) c.server = nullptr;
    return c;
  }
};

TEST_F(MsgSockTest, FramesOfEverySizeArriveWholeAndInOrder) {
  const Connection connection = Connect();
  [[maybe_unused]] Listener* const listener = connection.listener;
  RecordingMsgSock* const client = connection.client;
  RecordingMsgSock* const server = connection.server;
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(client->connectErrors[0], 0);
  EXPECT_EQ(client->state(), net::kSockConnected);
  // Both ends send each frame at once: a small frame behind another does not wait for the peer's
  // acknowledgement.
  for (net::CStreamSock* end : {static_cast<net::CStreamSock*>(client), static_cast<net::CStreamSock*>(server)}) {
    int noDelay = 0, length = sizeof noDelay;
    ASSERT_EQ(end->GetOption(ws::IPPROTO_TCP, ws::TCP_NODELAY, &noDelay, &length), 1);
    EXPECT_EQ(noDelay, 1);
  }

  // Large bodies are received in place after a large frame; small ones behind them and in between are not.
  const uint32_t sizes[] = {0, 8, 16384, 16385, 100000, net::kLargestFrameBody, 3, 20000, 0, 2048, 2047, 9000, 5};
  std::vector<std::vector<uint8_t>> bodies;
  for (uint32_t size : sizes) {
    std::vector<uint8_t> body(size);
    for (uint32_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(i * 7 + size);
    EXPECT_EQ(client->SendMessage(2, size, body.data()), 1);
    bodies.push_back(std::move(body));
  }
  ASSERT_TRUE(WaitUntil([&] { return server->FrameCount() == std::size(sizes); }));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(server->frames[i].type, 2u);
    EXPECT_EQ(server->frames[i].body, bodies[i]);
  }
  EXPECT_EQ(server->CloseCount(), 0u);
  client->Release();
  ASSERT_TRUE(WaitUntil([&] { return server->CloseCount() == 1; }));
  EXPECT_EQ(server->closeErrors[0], ws::WSAECONNRESET);  // closing resets, it does not drain
  listener->Release();
}

// A large body is received in place together with what follows it: the next header whole, cut anywhere, or
// announcing too much. The stream goes out in two sends, cut at `cut` bytes past the large frame's end, the
// second only once the first frame is in.
TEST_F(MsgSockTest, WhatFollowsALargeBodyInTheSameReadIsTheNextFrame) {
  const struct {
    size_t cut;
    uint32_t announced;  // by the second frame; ~0u: its body's size
    bool closes;
  } cases[] = {{0, ~0u, false}, {3, ~0u, false}, {8, ~0u, false}, {8 + 5, ~0u, false}, {8 + 40, ~0u, false},
               {8, net::kLargestFrameBody + 1, true}, {5, net::kLargestFrameBody + 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    SCOPED_TRACE(c.announced);
    const Connection connection = Connect();
    [[maybe_unused]] Listener* const listener = connection.listener;
    RecordingMsgSock* const client = connection.client;
    RecordingMsgSock* const server = connection.server;
    ASSERT_NE(server, nullptr);
    // Two large frames first, so the third body is received in place; a small frame after the cut.
    std::vector<uint8_t> stream;
    std::vector<std::string> bodies;
    for (size_t size : {size_t{20000}, size_t{16384}, size_t{9000}, size_t{40}}) {
      std::string body(size, '\0');
      for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 13 + size);
      const bool last = size == 40;
      const auto f = Frame(3, body, last ? c.announced : ~0u);
      stream.insert(stream.end(), f.begin(), f.end());
      bodies.push_back(body);
    }
    const size_t first = (8 + 20000) + (8 + 16384) + (8 + 9000) + c.cut;
    client->Send(stream.data(), static_cast<int>(first));
    ASSERT_TRUE(WaitUntil([&] { return server->FrameCount() >= 3; }));
    client->Send(stream.data() + first, static_cast<int>(stream.size() - first));
    if (c.closes) {
      ASSERT_TRUE(WaitUntil([&] { return server->CloseCount() == 1; }));
      EXPECT_EQ(server->closeErrors[0], ws::WSAEMSGSIZE);
      EXPECT_EQ(server->FrameCount(), 3u);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return server->FrameCount() == 4; }));
      EXPECT_EQ(server->CloseCount(), 0u);
    }
    for (size_t i = 0; i < server->FrameCount(); ++i) {
      EXPECT_EQ(server->frames[i].type, 3u);
      EXPECT_EQ(server->frames[i].body, std::vector<uint8_t>(bodies[i].begin(), bodies[i].end()));
    }
    client->Release();
    listener->Release();
  }
}

// After a large frame the next header and a body of the same size are read together, the body into a message
// buffer of that size: each kind of frame that can follow is handed on whole, also when its header comes in
// two pieces. The frame that follows is sent once the large one is in, so that its read starts between frames.
TEST_F(MsgSockTest, WhateverFollowsALargeFrameIsReadWhole) {
  const struct {
    uint32_t size;     // of the frame after the 16,384-byte one
    size_t firstPart;  // bytes of it sent first; 0: all at once
    uint32_t announced;
    bool closes;
    int inPlace;  // bodies left where the scatter read put them: 1 at least one, 0 none, -1 as the reads fall
  } cases[] = {{16384, 0, ~0u, false, 1},   {16000, 0, ~0u, false, 1},  {9000, 0, ~0u, false, 1},
               {2048, 0, ~0u, false, 1},    {100, 0, ~0u, false, 0},    {0, 0, ~0u, false, 0},
               {16385, 0, ~0u, false, -1},  {40000, 0, ~0u, false, -1}, {16384, 3, ~0u, false, -1},
               {16384, 8, ~0u, false, 1},   {16384, 5000, ~0u, false, 1},
               {16384, 0, net::kLargestFrameBody + 1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.firstPart);
    const Connection connection = Connect();
    [[maybe_unused]] Listener* const listener = connection.listener;
    RecordingMsgSock* const client = connection.client;
    RecordingMsgSock* const server = connection.server;
    ASSERT_NE(server, nullptr);
    std::vector<std::string> bodies;
    for (uint32_t size : {16384u, c.size, 16384u, 40u}) {
      std::string body(size, '\0');
      for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 11 + size + bodies.size());
      bodies.push_back(body);
    }
    const auto first = Frame(4, bodies[0]);
    client->Send(first.data(), static_cast<int>(first.size()));
    ASSERT_TRUE(WaitUntil([&] { return server->FrameCount() == 1; }));
    std::vector<uint8_t> rest;
    for (size_t i = 1; i < bodies.size(); ++i) {
      const auto f = Frame(4, bodies[i], i == 1 ? c.announced : ~0u);
      rest.insert(rest.end(), f.begin(), f.end());
    }
    // Sent at once, the rest is read once it is all in, as on an idle machine.
    if (!c.firstPart) server->readWhenHolding = static_cast<uint32_t>(rest.size());
    if (c.firstPart) {
      client->Send(rest.data(), static_cast<int>(c.firstPart));
      Sleep(20);  // most likely read apart; the frames must come whole either way
    }
    client->Send(rest.data() + c.firstPart, static_cast<int>(rest.size() - c.firstPart));
    if (c.closes) {
      ASSERT_TRUE(WaitUntil([&] { return server->CloseCount() == 1; }));
      EXPECT_EQ(server->closeErrors[0], ws::WSAEMSGSIZE);
      EXPECT_EQ(server->FrameCount(), 1u);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return server->FrameCount() == bodies.size(); }));
      EXPECT_EQ(server->CloseCount(), 0u);
    }
    for (size_t i = 0; i < server->FrameCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(server->frames[i].type, 4u);
      EXPECT_EQ(server->frames[i].body, std::vector<uint8_t>(bodies[i].begin(), bodies[i].end()));
    }
    if (c.inPlace == 1) EXPECT_GE(server->BodiesReadWithTheirHeader(), 1u);
    if (c.inPlace == 0) EXPECT_EQ(server->BodiesReadWithTheirHeader(), 0u);
    client->Release();
    listener->Release();
  }
}

// The buffer of a read after a large frame that the next frame did not fit is kept, and the next such read of
// that size receives into it: one buffer, not one allocated and freed each time the size changes.
TEST_F(MsgSockTest, AnUnusedLargeReadBufferServesTheNextLargeRead) {
  const Connection c = Connect();
  ASSERT_NE(c.server, nullptr);
  const int32_t before = CommMessagesLive();
  std::vector<std::string> bodies;
  for (uint32_t size : {16384u, 100u, 16384u, 16384u}) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 5 + size + bodies.size());
    bodies.push_back(body);
    const auto f = Frame(6, body);
    // The last frame must come in one read for its body to be received into the kept buffer.
    if (bodies.size() == 4) c.server->readWhenHolding = static_cast<uint32_t>(f.size());
    c.client->Send(f.data(), static_cast<int>(f.size()));
    ASSERT_TRUE(WaitUntil([&] { return c.server->FrameCount() == bodies.size(); }));
    // Kept from the read the 100-byte frame came in until the last frame is received into it.
    const int32_t kept = bodies.size() == 2 || bodies.size() == 3 ? 1 : 0;
    EXPECT_TRUE(WaitUntil([&] { return CommMessagesLive() - before == kept; })) << bodies.size();
  }
  EXPECT_EQ(c.server->BodiesReadWithTheirHeader(), 1u);
  // The last body is the one received into the kept buffer, and counted before it is handed on: the test goes on
  // as soon as the handler has it.
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.server->frames[i].body, std::vector<uint8_t>(bodies[i].begin(), bodies[i].end()));
    EXPECT_EQ(c.server->frames[i].readWithHeaderSoFar, i == 3 ? 1u : 0u);
  }
  c.client->Release();
  c.listener->Release();
}

TEST_F(MsgSockTest, AnOverlongFrameClosesTheConnection) {
  const Connection connection = Connect();
  [[maybe_unused]] Listener* const listener = connection.listener;
  RecordingMsgSock* const client = connection.client;
  RecordingMsgSock* const server = connection.server;
  ASSERT_NE(server, nullptr);
  const auto good = Frame(1, "ok");
  const auto bad = Frame(2, "", net::kLargestFrameBody + 1);
  client->Send(good.data(), static_cast<int>(good.size()));
  client->Send(bad.data(), static_cast<int>(bad.size()));
  // The close handler records the error and then closes the socket, on the socket's thread.
  ASSERT_TRUE(WaitUntil([&] { return server->CloseCount() == 1 && server->state() == net::kSockClosed; }));
  EXPECT_EQ(server->closeErrors[0], ws::WSAEMSGSIZE);
  EXPECT_EQ(server->FrameCount(), 1u);
  EXPECT_EQ(server->socket(), ws::INVALID_SOCKET);
  ASSERT_TRUE(WaitUntil([&] { return client->CloseCount() == 1; }));
  client->Release();
  listener->Release();
}

// A peer that stays connected but stops reading (a stopped machine): the accepted end of the connection, taken
// off the socket window so that nothing reads it, with a small receive buffer.
class StoppedPeerTest : public MsgSockTest {
 protected:
  void SetUp() override {
    MsgSockTest::SetUp();
    const Connection c = Connect();
    listener_ = c.listener;
    sender_ = c.client;
    peer_ = c.server;
    ASSERT_NE(peer_, nullptr);
    net::UnregisterSocket(peer_->socket());
    const int small = 4096;
    ASSERT_EQ(peer_->SetOption(ws::SOL_SOCKET, ws::SO_RCVBUF, &small, sizeof small), 1);
  }
  void TearDown() override {
    if (sender_) sender_->Release();
    if (listener_) listener_->Release();
    MsgSockTest::TearDown();
  }
  // Large frames until one has to wait for the peer (at most `most`); their bodies. Every send returns at once.
  std::vector<std::vector<uint8_t>> SendUntilOneWaits(int most = 64) {
    std::vector<std::vector<uint8_t>> bodies;
    while (sender_->Queued() == 0 && static_cast<int>(bodies.size()) < most) {
      std::vector<uint8_t> body(100000);
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 13 + bodies.size());
      EXPECT_EQ(sender_->SendMessage(3, static_cast<uint32_t>(body.size()), body.data()), 1);
      bodies.push_back(std::move(body));
    }
    return bodies;
  }
  // Reads the peer's stream until `count` frames came (or nothing came for ten seconds).
  Collected ReadFrames(size_t count) {
    net::FrameReader reader;
    Collected got;
    static uint8_t buffer[65536];
    while (got.frames.size() < count) {
      ws::fd_set readers{};
      readers.fd_count = 1;
      readers.fd_array[0] = peer_->socket();
      ws::timeval limit{10, 0};
      if (ws::select(0, &readers, nullptr, nullptr, &limit) != 1) break;
      const int n = ws::recv(peer_->socket(), reinterpret_cast<char*>(buffer), sizeof buffer, 0);
      if (n <= 0) break;
      EXPECT_TRUE(reader.Feed(buffer, static_cast<size_t>(n), &Collected::Sink, &got));
    }
    return got;
  }
  Listener* listener_ = nullptr;
  RecordingMsgSock* sender_ = nullptr;
  RecordingMsgSock* peer_ = nullptr;
};

// The sends to it return without waiting for it: what the socket cannot take waits, in order, and the frames
// sent after it wait behind it. Once the peer reads, everything arrives whole and in order, and nothing is left.
TEST_F(StoppedPeerTest, SendsReturnAtOnceAndArriveWholeAndInOrderOnceThePeerReads) {
  std::vector<std::vector<uint8_t>> bodies = SendUntilOneWaits();
  ASSERT_GT(sender_->Queued(), 0u) << "the peer's socket took " << bodies.size() << " large frames";
  for (const std::string small : {"a", "bc", ""}) {
    const size_t before = sender_->Queued();
    EXPECT_EQ(sender_->SendMessage(4, static_cast<uint32_t>(small.size()), small.data()), 1);
    EXPECT_EQ(sender_->Queued(), before + 8 + small.size()) << "a small frame went ahead of those waiting";
    bodies.emplace_back(small.begin(), small.end());
  }
  EXPECT_EQ(sender_->CloseCount(), 0u);
  const Collected got = ReadFrames(bodies.size());
  ASSERT_EQ(got.frames.size(), bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.frames[i].first, i + 3 < bodies.size() ? 3u : 4u);
    EXPECT_TRUE(got.frames[i].second == std::string(bodies[i].begin(), bodies[i].end()));
  }
  EXPECT_TRUE(WaitUntil([&] { return sender_->Queued() == 0; }));
  EXPECT_EQ(sender_->CloseCount(), 0u);
}

// A peer that lets more pile up than the socket keeps for it reads nothing any more: the send that would go past
// the limit sends nothing and closes the connection; every send before it was taken.
TEST_F(StoppedPeerTest, ASendPastTheQueuesLimitClosesTheConnection) {
  ASSERT_FALSE(SendUntilOneWaits().empty());
  ASSERT_GT(sender_->Queued(), 0u);
  const std::vector<uint8_t> block(100000, 7);
  const net::CStreamSock::Part part{block.data(), static_cast<int>(block.size())};
  while (sender_->Queued() + block.size() <= net::CStreamSock::kMostQueued) {
    const size_t before = sender_->Queued();
    ASSERT_EQ(sender_->SendParts(&part, 1), 1);
    ASSERT_EQ(sender_->Queued(), before + block.size());
  }
  EXPECT_EQ(sender_->CloseCount(), 0u);
  EXPECT_EQ(sender_->SendParts(&part, 1), 0);
  ASSERT_EQ(sender_->CloseCount(), 1u);
  EXPECT_EQ(sender_->closeErrors[0], ws::WSAENOBUFS);
  EXPECT_EQ(sender_->state(), net::kSockClosed);
}

// A socket that answers each frame it receives, on the socket window's thread, with `replies` frames of 100000
// bytes; `answered` once they were all handed on.
class AnsweringMsgSock : public RecordingMsgSock {
 public:
  void OnMessage(uint32_t type, uint8_t* body, uint32_t length) override {
    RecordingMsgSock::OnMessage(type, body, length);
    const std::vector<uint8_t> reply(100000, 9);
    for (int i = 0; i < replies; ++i) SendMessage(6, static_cast<uint32_t>(reply.size()), reply.data());
    answered = true;
  }
  int replies = 40;
  std::atomic<bool> answered{false};
};

// A notification that sends more to a stopped peer than its socket holds does not hold up the socket window's
// thread: the answer is handed on while the peer still reads nothing, and the window stops at once (the program's
// exit waits for its thread).
TEST_F(MsgSockTest, AnAnswerToAStoppedPeerDoesNotHoldTheSocketWindow) {
  ws::sockaddr_in address{};
  Listener* listener = Listen(&address);
  auto* answering = new AnsweringMsgSock;
  ASSERT_EQ(answering->CreateStream(ws::AF_INET, 0), 1);
  ASSERT_EQ(answering->Connect(&address), 1);
  RecordingMsgSock* stopped = listener->Wait(0);
  ASSERT_NE(stopped, nullptr);
  net::UnregisterSocket(stopped->socket());
  const int small = 4096;
  ASSERT_EQ(stopped->SetOption(ws::SOL_SOCKET, ws::SO_RCVBUF, &small, sizeof small), 1);
  ASSERT_TRUE(WaitUntil([&] { return answering->ConnectCount() == 1; }));
  // The stopped end's last words before it stops reading.
  const auto question = Frame(5, "?");
  ASSERT_EQ(ws::send(stopped->socket(), reinterpret_cast<const char*>(question.data()), static_cast<int>(question.size()), 0),
            static_cast<int>(question.size()));
  EXPECT_TRUE(WaitUntil([&] { return answering->answered.load(); })) << "the socket window's thread is held";
  EXPECT_GT(answering->Queued(), 0u);
  EXPECT_EQ(answering->CloseCount(), 0u);
  EXPECT_EQ(net::StopSocketWindow(), 1);
  EXPECT_FALSE(net::SocketWindowRunning());
  ASSERT_EQ(net::StartSocketWindow(), 1);  // for the fixture's own stop
  answering->Release();
  listener->Release();
}

TEST_F(MsgSockTest, UnconnectedSocketsNeitherSendNorReceive) {
  auto* s = new RecordingMsgSock;
  char byte = 0;
  EXPECT_EQ(s->Send(&byte, 1), 0);
  EXPECT_EQ(s->Receive(&byte, 1), 0);
  ASSERT_EQ(s->CreateStream(ws::AF_INET, 0), 1);
  EXPECT_EQ(s->Send(&byte, 1), 0);
  EXPECT_EQ(s->Receive(&byte, 1), 0);
  EXPECT_EQ(s->Close(), 1);
  EXPECT_EQ(s->state(), net::kSockClosed);
  s->Release();
}

// Sends whose counts or lengths cannot be right send nothing: the peer gets only the good frame after them
// and stays connected.
TEST_F(MsgSockTest, SendsOfImpossibleCountsOrLengthsSendNothing) {
  const Connection c = Connect();
  ASSERT_NE(c.server, nullptr);
  RecordingMsgSock* const client = c.client;
  const std::vector<uint8_t> bytes(net::kLargestFrameBody + 1, 0x5a);
  using Part = net::CStreamSock::Part;
  const Part five[] = {{bytes.data(), 1}, {bytes.data(), 1}, {bytes.data(), 1}, {bytes.data(), 1}, {bytes.data(), 1}};
  const Part negative[] = {{bytes.data(), 8}, {bytes.data(), -1}};
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"no parts", [&] { return client->SendParts(five, 0); }},
      {"a negative count", [&] { return client->SendParts(five, -1); }},
      {"more parts than it takes", [&] { return client->SendParts(five, 5); }},
      {"a negative part", [&] { return client->SendParts(negative, 2); }},
      {"a negative length", [&] { return client->Send(bytes.data(), -1); }},
      {"a body over the largest", [&] { return client->SendMessage(1, net::kLargestFrameBody + 1, bytes.data()); }},
      {"a body past INT_MAX", [&] { return client->SendMessage(1, 0x80000000u, bytes.data()); }},
      {"a body of 4 GiB less one", [&] { return client->SendMessage(1, 0xffffffffu, bytes.data()); }},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    EXPECT_EQ(one.call(), 0);
    EXPECT_EQ(client->state(), net::kSockConnected);
  }
  // The largest body still goes.
  ASSERT_EQ(client->SendMessage(7, net::kLargestFrameBody, bytes.data()), 1);
  ASSERT_TRUE(WaitUntil([&] { return c.server->FrameCount() == 1; }));
  EXPECT_EQ(c.server->frames[0].type, 7u);
  // Anything sent before it would have come first, or cut the stream out of its frames.
  EXPECT_EQ(c.server->frames[0].body, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_EQ(c.server->CloseCount(), 0u);
  client->Release();
  c.listener->Release();
}

TEST_F(MsgSockTest, ConnectByNameResolvesMachinesAndReportsUnknownHosts) {
  ws::sockaddr_in address{};
  Listener* listener = Listen(&address);
  auto* known = new RecordingMsgSock;
  ASSERT_EQ(known->CreateStream(ws::AF_INET, 0), 1);
  ASSERT_EQ(known->ConnectByName("teebox-1", ws::ntohs(address.sin_port)), 1);
  auto* unknown = new RecordingMsgSock;
  ASSERT_EQ(unknown->CreateStream(ws::AF_INET, 0), 1);
  ASSERT_EQ(unknown->ConnectByName("golf.server.invalid", 7653), 1);
  ASSERT_TRUE(WaitUntil([&] { return known->ConnectCount() == 1 && unknown->ConnectCount() == 1; }));
  EXPECT_EQ(known->connectErrors[0], 0);
  EXPECT_EQ(unknown->connectErrors[0], ws::WSAHOST_NOT_FOUND);
  EXPECT_NE(listener->Wait(0), nullptr);
  known->Release();
  unknown->Release();
  listener->Release();
}

TEST_F(MsgSockTest, TheNinetySeventhSocketGetsNoEvents) {
  std::vector<RecordingMsgSock*> sockets;
  for (int i = 0; i < net::kSocketTableSize + 1; ++i) {
    auto* s = new RecordingMsgSock;
    EXPECT_EQ(s->CreateStream(ws::AF_INET, 0), 1);
    sockets.push_back(s);
  }
  for (int i = 0; i < net::kSocketTableSize; ++i) EXPECT_EQ(sockets[i]->SelectEvents(net::kEventRead), 1);
  EXPECT_EQ(sockets.back()->SelectEvents(net::kEventRead), 0);
  EXPECT_EQ(net::RegisteredSocketCount(), net::kSocketTableSize);
  // A freed entry is taken again.
  sockets[0]->Close();
  EXPECT_EQ(sockets.back()->SelectEvents(net::kEventRead), 1);
  for (auto* s : sockets) s->Release();
  EXPECT_EQ(net::RegisteredSocketCount(), 0);
}

TEST(WinsockErrorText, NamesTheErrorOrSaysItIsUnknown) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {10061, "A Windows networking error occurred: CONNREFUSED"},
      {10013, "A Windows networking error occurred: CCES"},
      {10101, "A Windows networking error occurred: DISCON"},
      {11004, "A Windows networking error occurred: NO_DATA"},
      {12345, "Unknown Winsock error"},
      {0, "Unknown Winsock error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(net::WinsockErrorText(c.code), c.text);
}

TEST(SocketWindow, ASecondStartMakesNoSecondThread) {
  ASSERT_EQ(net::StartSocketWindow(), 1);
  EXPECT_TRUE(net::SocketWindowRunning());
  EXPECT_EQ(net::StartSocketWindow(), 1);
  EXPECT_EQ(net::StopSocketWindow(), 1);
  EXPECT_FALSE(net::SocketWindowRunning());
  EXPECT_EQ(net::StopSocketWindow(), 1);
}

// On the virtual clock without a grace a timed wait gives up at once, as a long one does on a loaded machine that
// lets the new thread run only late: the start still waits for the thread's window.
TEST(SocketWindow, AStartWaitsForAThreadThatRunsLate) {
  winapi::testing::UseVirtualClock(true);
  winapi::testing::SetVirtualWaitGrace(0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(net::StartSocketWindow(), 1) << i;
    EXPECT_TRUE(net::SocketWindowRunning()) << i;
    winapi::testing::UseVirtualClock(false);
    EXPECT_EQ(net::StopSocketWindow(), 1) << i;
    winapi::testing::UseVirtualClock(true);
  }
  winapi::testing::UseVirtualClock(false);
  winapi::testing::SetVirtualWaitGrace(200);
}

}  // namespace
