// The comm layer's message path beside a plain TCP connection in C carrying the same frames (bench/net/tcp_pair.c:
// blocking sockets, Nagle's delay off, a buffered reader), in alternating rounds: frames of 20 bytes, 1 KiB and 16 KiB one way through two message sockets on loopback
// (socket window included), and the round trip of each answered by the other side, with the median and the 99th
// percentile of the trips; the round trips also beside both C ends on one thread that waits with epoll, the socket
// window's model without our layers. Then the frame reader alone in memory, the modem CRC and the voice coding. Closes with
// the ratio table of bench/support/versus.h and a table of the round trips' 99th percentiles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "framework/core/commqueue.h"
#include "net/modempacket.h"
#include "net/cmsgsock.h"
#include "net/voice.h"
#include "net/sockwindow.h"
#include "platformlib/core/byteorder.h"
#include "tcp_pair.h"
#include "versus.h"

namespace {
namespace ws = winsock;

// Counts frames and bytes; answers each frame with one of its own when asked to.
class CountingSock : public net::CMsgSock {
 public:
  void OnMessage(uint32_t type, uint8_t* body, uint32_t length) override {
    if (echo) SendMessage(type, length, body);
    CommMessageFree(body);
    bytes.fetch_add(length);
    frames.fetch_add(1);
    frames.notify_all();
  }
  void OnClose(int) override { Close(); }
  std::atomic<uint64_t> frames{0}, bytes{0};
  bool echo = false;
};

class OneListener : public net::CStreamSock {
 public:
  void OnAccept(int error) override {
    if (error || accepted.load()) return;
    auto* s = new CountingSock;
    s->echo = echo;
    if (Accept(s, nullptr))
      accepted = s;
    else
      s->Release();
  }
  std::atomic<CountingSock*> accepted{nullptr};
  bool echo = false;
};

// A connected pair: the client here, the server on the socket window's side.
struct Pair {
  OneListener* listener = new OneListener;
  CountingSock* client = new CountingSock;
  CountingSock* server = nullptr;
  explicit Pair(bool echo) {
    net::StartSocketWindow();
    listener->echo = echo;
    listener->CreateStream(ws::AF_INET, 0);
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    listener->Bind(&address);
    listener->Listen(5);
    listener->GetLocalAddress(&address);
    client->CreateStream(ws::AF_INET, 0);
    client->Connect(&address);
    for (int i = 0; i < 5000 && (!listener->accepted.load() || client->state() != net::kSockConnected); ++i) Sleep(1);
    server = listener->accepted.load();
  }
  ~Pair() {
    client->Release();
    if (server) server->Release();
    listener->Release();
    net::StopSocketWindow();
  }
};

// Spins for a batch's last frames, as the plain peer's sender does.
void WaitFor(const std::atomic<uint64_t>& counter, uint64_t target) {
  while (counter.load() < target) std::this_thread::yield();
}

// Sleeps until the answer is in, as the plain peer's blocking read does.
void SleepFor(const std::atomic<uint64_t>& counter, uint64_t target) {
  for (uint64_t now = counter.load(); now < target; now = counter.load()) counter.wait(now);
}

// The bodies of the one-way and round-trip workloads: game words (the 8-byte message in its 20-byte game-data
// body), a kilobyte and the largest frame the socket window takes in one read.
std::vector<uint8_t> Body(size_t size) {
  std::vector<uint8_t> body(size, 0x5a);
  if (size >= 12) {
    WriteLE32(body.data(), 0);
    WriteLE32(body.data() + 4, 8);
    WriteLE32(body.data() + 8, 0x703);
  }
  return body;
}

// Frames sent between two looks at the far end's count: enough that the pipe stays full.
int Batch(size_t size) { return size >= 16384 ? 8 : size >= 1024 ? 32 : 64; }

void Rate(benchmark::State& state, uint64_t frames, size_t size) {
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(frames * size));
}

// The median and the 99th percentile of the trips, in microseconds.
void Trips(benchmark::State& state, std::vector<double>& trips) {
  if (trips.empty()) return;
  std::sort(trips.begin(), trips.end());
  state.counters["median_us"] = trips[trips.size() / 2];
  state.counters["p99_us"] = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Frames one way, from the client's send to the far end's OnMessage.
void OursOneWay(benchmark::State& state, size_t size) {
  Pair pair(false);
  if (!pair.server) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<uint8_t> body = Body(size);
  const int batch = Batch(size);
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) pair.client->SendMessage(2, static_cast<uint32_t>(size), body.data());
    sent += static_cast<uint64_t>(batch);
    WaitFor(pair.server->frames, sent);
  }
  Rate(state, sent, size);
}

void TcpOneWay(benchmark::State& state, size_t size, int buffer, int buffered) {
  tcp_pair* pair = tcp_pair_open(0, buffer, buffered);
  if (!pair) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<uint8_t> body = Body(size);
  const int batch = Batch(size);
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) tcp_pair_send(pair, 2, body.data(), static_cast<uint32_t>(size));
    sent += static_cast<uint64_t>(batch);
    while (tcp_pair_received(pair) < sent) std::this_thread::yield();
  }
  Rate(state, sent, size);
  tcp_pair_close(pair);
}

// One frame out and the far end's answer back; with `before`, each timed trip follows a trip of that many
// bytes (game words before a large frame), which is in the iteration's time but not in the trips' figures.
void OursRoundTrip(benchmark::State& state, size_t size, size_t before) {
  Pair pair(true);
  if (!pair.server) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<uint8_t> body = Body(size), first = Body(before);
  std::vector<double> trips;
  uint64_t expected = 0;
  for (auto _ : state) {
    if (before) {
      pair.client->SendMessage(2, static_cast<uint32_t>(before), first.data());
      SleepFor(pair.client->frames, ++expected);
    }
    const auto start = std::chrono::steady_clock::now();
    pair.client->SendMessage(2, static_cast<uint32_t>(size), body.data());
    SleepFor(pair.client->frames, ++expected);
    trips.push_back(Since(start));
  }
  Trips(state, trips);
}

void TcpRoundTrip(benchmark::State& state, size_t size, size_t before, int buffer, int buffered) {
  tcp_pair* pair = tcp_pair_open(1, buffer, buffered);
  if (!pair) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<uint8_t> body = Body(size), first = Body(before);
  std::vector<uint8_t> reply(size);
  std::vector<double> trips;
  for (auto _ : state) {
    if (before) {
      tcp_pair_send(pair, 2, first.data(), static_cast<uint32_t>(before));
      if (tcp_pair_read_reply(pair, reply.data(), static_cast<uint32_t>(reply.size())) != static_cast<int>(before))
        state.SkipWithError("no reply");
    }
    const auto start = std::chrono::steady_clock::now();
    tcp_pair_send(pair, 2, body.data(), static_cast<uint32_t>(size));
    if (tcp_pair_read_reply(pair, reply.data(), static_cast<uint32_t>(reply.size())) != static_cast<int>(size))
      state.SkipWithError("no reply");
    trips.push_back(Since(start));
  }
  Trips(state, trips);
  tcp_pair_close(pair);
}

// The round trip with both ends on one thread that waits for either socket with epoll and then reads it (the model
// of the socket window, in plain C): what that model costs without our layers. The answers are counted and waited
// for as ours are.
void TcpLoopRoundTrip(benchmark::State& state, size_t size, size_t before) {
  std::atomic<uint64_t> replies{0};
  tcp_pair* pair = tcp_pair_open_loop(
      0,
      [](void* context) {
        auto* count = static_cast<std::atomic<uint64_t>*>(context);
        count->fetch_add(1);
        count->notify_all();
      },
      &replies);
  if (!pair) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<uint8_t> body = Body(size), first = Body(before);
  std::vector<double> trips;
  uint64_t expected = 0;
  for (auto _ : state) {
    if (before) {
      tcp_pair_send(pair, 2, first.data(), static_cast<uint32_t>(before));
      SleepFor(replies, ++expected);
    }
    const auto start = std::chrono::steady_clock::now();
    tcp_pair_send(pair, 2, body.data(), static_cast<uint32_t>(size));
    SleepFor(replies, ++expected);
    trips.push_back(Since(start));
  }
  Trips(state, trips);
  tcp_pair_close(pair);
}

// Wall-clock time: the work is shared by the threads of each side. The plain peer keeps the system's socket
// buffers: with the 16,000 bytes the game's sockets ask for, its blocking sends of 16 KiB stall for hundreds of
// milliseconds a frame, which would flatter us. It reads what the socket holds into a buffer, several small
// frames a read, as the comm layer does (a reader of each header and body apart makes twice the reads and
// would flatter us too: tcp_pair_open's `buffered` 0, left out here).
const bool kVersus = [] {
  const std::pair<const char*, size_t> sizes[] = {{"20B", 20}, {"1K", 1024}, {"16K", 16384}};
  for (const auto& [label, size] : sizes) {
    const std::string oneway = std::string("oneway_") + label, roundtrip = std::string("roundtrip_") + label;
    benchmark::RegisterBenchmark((oneway + "/ours").c_str(), OursOneWay, size)->UseRealTime();
    benchmark::RegisterBenchmark((oneway + "/tcp_c_buffered").c_str(), TcpOneWay, size, 0, 1)->UseRealTime();
    benchmark::RegisterBenchmark((roundtrip + "/ours").c_str(), OursRoundTrip, size, 0)->UseRealTime();
    benchmark::RegisterBenchmark((roundtrip + "/tcp_c_buffered").c_str(), TcpRoundTrip, size, 0, 0, 1)
        ->UseRealTime();
    benchmark::RegisterBenchmark((roundtrip + "/tcp_c_epoll").c_str(), TcpLoopRoundTrip, size, 0)->UseRealTime();
  }
  // A large frame after game words, where the read that guesses a large frame's size is not made.
  const char* const mixed = "roundtrip_16K_after_20B";
  benchmark::RegisterBenchmark((std::string(mixed) + "/ours").c_str(), OursRoundTrip, 16384, 20)->UseRealTime();
  benchmark::RegisterBenchmark((std::string(mixed) + "/tcp_c_buffered").c_str(), TcpRoundTrip, 16384, 20, 0, 1)
      ->UseRealTime();
  benchmark::RegisterBenchmark((std::string(mixed) + "/tcp_c_epoll").c_str(), TcpLoopRoundTrip, 16384, 20)
      ->UseRealTime();
  return true;
}();

void Drop(void* count, uint32_t, uint8_t* body, uint32_t) {
  CommMessageFree(body);
  ++*static_cast<uint64_t*>(count);
}

void BM_FrameReader16K(benchmark::State& state) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < 64; ++i) {
    uint8_t header[8];
    WriteLE32(header, 16384);
    WriteLE32(header + 4, 2);
    stream.insert(stream.end(), header, header + 8);
    stream.insert(stream.end(), 16384, static_cast<uint8_t>(i));
  }
  net::FrameReader reader;
  uint64_t frames = 0;
  for (auto _ : state) {
    // Fed as the socket reads it: 4096 bytes at a time.
    for (size_t at = 0; at < stream.size(); at += 4096)
      reader.Feed(stream.data() + at, std::min<size_t>(4096, stream.size() - at), &Drop, &frames);
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_FrameReader16K);

// The modem packets' CRC-32 over 64 KB.
void BM_ModemCrc(benchmark::State& state) {
  std::vector<uint8_t> data(64 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  uint32_t crc = 0;
  for (auto _ : state) crc ^= net::ModemCrc(data.data(), data.size());
  benchmark::DoNotOptimize(crc);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ModemCrc);

// A seven-second modem recording (16-bit, 8000 Hz) shaped and coded into its voice payload.
void BM_VoiceShapeAndCode7s(benchmark::State& state) {
  std::vector<uint8_t> pcm(112000);
  for (uint32_t i = 0; i < 56000; ++i)
    WriteLE16(pcm.data() + 2 * i, static_cast<uint16_t>(static_cast<int16_t>((i * 37 % 2000) * 3 - 3000)));
  size_t bytes = 0;
  for (auto _ : state) bytes += net::ShapeVoiceRecording(1, pcm.data(), static_cast<uint32_t>(pcm.size())).size();
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_VoiceShapeAndCode7s)->Unit(benchmark::kMillisecond);

// The tail of the round trips beside the ratio table: each side's 99th percentile (the median of its
// repetitions) and the peer's over ours, above 1 where ours is the shorter.
void TailTable(const benchversus::Times&) {
  const auto found = benchversus::CounterValues().find("p99_us");
  if (found == benchversus::CounterValues().end()) return;
  const benchversus::Times& p99 = found->second;
  std::printf("\n%-40s %-14s %12s %12s %9s\n", "round trip, 99th percentile", "peer", "ours us", "peer us", "peer/ours");
  for (const auto& [name, ours] : p99) {
    const size_t slash = name.rfind('/');
    if (name.compare(slash + 1, std::string::npos, "ours") != 0) continue;
    const std::string workload = name.substr(0, slash);
    for (const auto& [other, peer] : p99) {
      if (other == name || other.compare(0, workload.size() + 1, workload + "/") != 0) continue;
      const double a = benchversus::Median(ours), b = benchversus::Median(peer);
      std::printf("%-40s %-14s %12.1f %12.1f %9.2f\n", workload.c_str(), other.substr(workload.size() + 1).c_str(), a,
                  b, b / a);
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return benchversus::Main(argc, argv, TailTable); }
