/*
 * Drives the socket calls through real loopback connections and checks return values, last errors
 * and the notifications posted to a window. Most tests bind to port 0, read back the port chosen
 * and connect to it from the same thread. The broadcast tests need a second machine: they start
 * this same program again with another address in its environment, wait for a ready file, exchange
 * one datagram and check the exit status. Both processes share one port map, which is set up
 * before any test runs.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/runisolation.h"
#include "winapi_modules.h"
#include "winsock_fixture.h"

using namespace winsock;
using wstest::Collect;
using wstest::Count;
using wstest::Loopback;
using wstest::Note;
using wstest::Sa;

extern char** environ;

namespace {

// The game's fixed port and IPX socket, remapped to ports of this test run so parallel runs do not meet.
constexpr uint16_t kGamePort = 53139;
// 20225 in decimal, which is how the port map below spells it.
constexpr uint16_t kIpxSocket = 0x4f01;
// Leased by the test program for its life (its child machine is given the map); never the same as another test's.
const PortLease* const g_lease = std::getenv("WINAPI_WINSOCK_CHILD") ? nullptr : new PortLease(2);
// The first real port of the lease: the game port maps to it and the IPX socket to the one after.
// In the child there is no lease, so this is 0.
uint16_t RealBase() { return g_lease ? g_lease->base() : 0; }
// Runs while the program's globals are set up, after g_lease because that is defined above it, so
// the variable is there before the first test. With a base of 40000 the map reads
// "53139=40000,20225=40001". The child takes no lease and keeps the map it was started with.
const bool g_portMap = [] {
  if (g_lease && g_lease->base() != 0) {
    const std::string map = std::to_string(kGamePort) + "=" + std::to_string(RealBase()) + "," +
                            std::to_string(kIpxSocket) + "=" + std::to_string(RealBase() + 1);
    setenv("WINAPI_PORT_MAP", map.c_str(), 1);
  }
  return true;
}();

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class Sockets : public wstest::WinsockTest {};

// The answer of an asynchronous look-up (about five seconds at most).
std::vector<MSG> LookUpReplies(HWND window) {
  // Stops at the first reply and returns an empty list when none came, so callers check the size
  // before they use an entry.
  std::vector<MSG> replies;
  for (int i = 0; i < 5000 && replies.empty(); ++i) {
    MSG msg;
    if (PeekMessageA(&msg, window, wstest::kSocketMessage, wstest::kSocketMessage, PM_REMOVE))
      replies.push_back(msg);
    else
      Sleep(1);
  }
  return replies;
}

// Waits up to ten seconds for a datagram.
bool Readable(SOCKET s) {
  // The set is filled by hand with its one socket. Winsock ignores the first argument of select,
  // so 0 will do. A timeout and an error both come out as false.
  winsock::fd_set readers{};
  readers.fd_count = 1;
  readers.fd_array[0] = s;
  winsock::timeval wait{10, 0};
  return select(0, &readers, nullptr, nullptr, &wait) == 1;
}

bool Has(const std::vector<Note>& notes, SOCKET s, long event) { return Count(notes, s, event) > 0; }

// Tells which port the system chose after a bind to port 0, in host byte order, ready to be passed
// to Loopback.
uint16_t BoundPort(SOCKET s) {
  sockaddr_in a{};
  int length = sizeof a;
  EXPECT_EQ(getsockname(s, Sa(&a), &length), 0);
  return ntohs(a.sin_port);
}

TEST_F(Sockets, StreamNotificationsReArmAsWinsockDoes) {
  SOCKET listener = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = Loopback(0, 0);
  ASSERT_EQ(bind(listener, Sa(&any), sizeof any), 0);
  ASSERT_EQ(WSAAsyncSelect(listener, window_, wstest::kSocketMessage, FD_ACCEPT), 0);
  ASSERT_EQ(listen(listener, 5), 0);
  const uint16_t port = BoundPort(listener);
  ASSERT_NE(port, 0);

  SOCKET client = Keep(socket(AF_INET, SOCK_STREAM, 0));
  // Selecting events also makes the socket non-blocking, which is why the connect below reports
  // WSAEWOULDBLOCK and its outcome arrives later as FD_CONNECT.
  ASSERT_EQ(WSAAsyncSelect(client, window_, wstest::kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
  sockaddr_in to = Loopback(port);
  EXPECT_EQ(connect(client, Sa(&to), sizeof to), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // The two sockets' notifications come in no fixed order, so this waits for both. The client
  // becomes writable only once it is connected, so its FD_CONNECT has come by then too.
  auto notes = Collect(window_, [&](auto& n) { return Has(n, listener, FD_ACCEPT) && Has(n, client, FD_WRITE); });
  ASSERT_EQ(Count(notes, listener, FD_ACCEPT), 1);
  ASSERT_EQ(Count(notes, client, FD_CONNECT), 1);
  EXPECT_EQ(notes[0].error, 0);
  sockaddr_in peer{};
  int peerLength = sizeof peer;
  SOCKET server = Keep(accept(listener, Sa(&peer), &peerLength));
  EXPECT_EQ(ntohl(peer.sin_addr.s_addr), 0x7f000001u);  // the client bound this machine's address

  // Two sends, one notification until the program reads; a partial read brings the next one.
  ASSERT_EQ(send(server, "abcd", 4, 0), 4);
  ASSERT_EQ(send(server, "efgh", 4, 0), 4);
  notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_READ); });
  Collect(window_, [](auto&) { return false; }, 30);
  EXPECT_EQ(Count(notes, client, FD_READ), 1);
  char buffer[16];
  // Takes 3 of the 8 bytes. The read re-arms FD_READ, and since 5 bytes are still there the next
  // notification comes without another send.
  ASSERT_EQ(recv(client, buffer, 3, 0), 3);
  notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_READ); });
  EXPECT_EQ(Count(notes, client, FD_READ), 1);
  // Asks for 16 and gets the 5 that are left, which shows that the two sends run together as one
  // stream.
  ASSERT_EQ(recv(client, buffer, sizeof buffer, 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "defgh");

  // An orderly close: one FD_CLOSE without error, and nothing after it.
  closesocket(server);
  Forget(server);
  notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_CLOSE); });
  Collect(window_, [](auto&) { return false; }, 30);
  ASSERT_EQ(Count(notes, client, FD_CLOSE), 1);
  EXPECT_EQ(notes.back().error, 0);
  // A receive of 0 bytes is how a stream reports that the peer closed in an orderly way.
  EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 0);
}

// Data and the peer's close arriving together: the read notification first, the close once the data is read.
TEST_F(Sockets, ACloseBehindDataComesOnceTheDataIsRead) {
  SOCKET listener = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = Loopback(0, 0);
  ASSERT_EQ(bind(listener, Sa(&any), sizeof any), 0);
  ASSERT_EQ(listen(listener, 5), 0);
  SOCKET client = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in to = Loopback(BoundPort(listener));
  // No events are selected on these sockets, so the calls block. The connection completes in the
  // listener's backlog, so one thread can connect first and accept afterwards.
  ASSERT_EQ(connect(client, Sa(&to), sizeof to), 0);
  SOCKET server = Keep(accept(listener, nullptr, nullptr));
  ASSERT_EQ(send(server, "last words", 10, 0), 10);
  closesocket(server);
  Forget(server);
  // Selected only now: both are there already.
  ASSERT_EQ(WSAAsyncSelect(client, window_, wstest::kSocketMessage, FD_READ | FD_CLOSE), 0);
  auto notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_READ); });
  Collect(window_, [](auto&) { return false; }, 30);
  // Exactly one note, though the close is already there as well: it is held back as long as data
  // is unread.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].event, FD_READ);
  char buffer[4];
  ASSERT_EQ(recv(client, buffer, sizeof buffer, 0), 4);  // more is left: another read notification
  notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_READ); });
  ASSERT_EQ(Count(notes, client, FD_READ), 1);
  // 6 of the 10 bytes are still unread, so the close must not have been told yet.
  EXPECT_EQ(Count(notes, client, FD_CLOSE), 0);
  char rest[16];
  // Takes the last 6 bytes. With nothing left to read, the next notification is the close instead
  // of another FD_READ.
  ASSERT_EQ(recv(client, rest, sizeof rest, 0), 6);
  notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_CLOSE); });
  Collect(window_, [](auto&) { return false; }, 30);
  EXPECT_EQ(Count(notes, client, FD_READ), 0);
  ASSERT_EQ(Count(notes, client, FD_CLOSE), 1);
  EXPECT_EQ(notes.back().error, 0);
}

// A window thread asleep in GetMessageA is woken by its socket itself and posts the notification to its own
// queue: no other thread carries it, and the stand-in's poller thread is never needed.
TEST_F(Sockets, AWindowThreadWaitsOnItsOwnSockets) {
  // What the test and the window's thread share. The window is written before ready is set and
  // read after the wait for it; words is counted up by the thread and polled by the test.
  struct Shared {
    HWND window = nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> words{0};
    std::string received;  // read once the thread has ended
  } shared;
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto& sh = *static_cast<Shared*>(p);
        // Messages go to the queue of the thread that made the window, so the window must be made
        // here for this thread's GetMessageA to receive them.
        sh.window = wstest::MakeWindow();
        SetEvent(sh.ready);
        MSG msg;
        // The count is tested before the wait, so the thread leaves after the third word instead
        // of sleeping for a message that need not come.
        while (sh.words.load() < 3 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
          if (msg.message != wstest::kSocketMessage || WSAGETSELECTEVENT(msg.lParam) != FD_READ) continue;
          char buffer[64];
          const int n = recv(static_cast<SOCKET>(msg.wParam), buffer, sizeof buffer, 0);
          if (n <= 0) continue;
          // The text is stored before the count goes up, so a word that is counted is already in
          // received.
          sh.received.append(buffer, static_cast<size_t>(n));
          sh.words.fetch_add(1);
        }
        DestroyWindow(sh.window);
        return 0;
      },
      &shared, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(shared.ready, 10000), WAIT_OBJECT_0);

  SOCKET listener = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = Loopback(0, 0);
  ASSERT_EQ(bind(listener, Sa(&any), sizeof any), 0);
  ASSERT_EQ(listen(listener, 5), 0);
  SOCKET client = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in to = Loopback(BoundPort(listener));
  ASSERT_EQ(connect(client, Sa(&to), sizeof to), 0);
  SOCKET server = Keep(accept(listener, nullptr, nullptr));
  ASSERT_NE(server, INVALID_SOCKET);
  // Selected from this thread while the window's thread already waits.
  ASSERT_EQ(WSAAsyncSelect(server, shared.window, wstest::kSocketMessage, FD_READ | FD_CLOSE), 0);
  int sent = 0;
  for (const char* word : {"one", "two", "three"}) {
    ASSERT_EQ(send(client, word, static_cast<int>(std::strlen(word)), 0), static_cast<int>(std::strlen(word)));
    ++sent;
    // Each word taken before the next goes, so that none run together.
    for (int i = 0; i < 10000 && shared.words.load() < sent; ++i) Sleep(1);
    // Stops the test at the first word that did not arrive within the wait, about ten seconds.
    ASSERT_EQ(shared.words.load(), sent);
  }
  // The string has no lock of its own; only the thread's end makes it right to read it below.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(shared.ready);
  EXPECT_EQ(shared.received, "onetwothree");
  // The words could also have arrived through the poller thread, so its absence is checked on its
  // own.
  EXPECT_FALSE(winapi::winsock::PollerThreadRunning());
}

TEST_F(Sockets, ResetAndRefusedConnectionsCarryTheirErrors) {
  SOCKET listener = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = Loopback(0, 0);
  ASSERT_EQ(bind(listener, Sa(&any), sizeof any), 0);
  ASSERT_EQ(listen(listener, 5), 0);
  const uint16_t port = BoundPort(listener);

  SOCKET client = Keep(socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(WSAAsyncSelect(client, window_, wstest::kSocketMessage, FD_READ | FD_CONNECT | FD_CLOSE), 0);
  sockaddr_in to = Loopback(port);
  // The result is not checked: the client is non-blocking, so the call returns before the
  // connection is made. The accept below waits for it.
  connect(client, Sa(&to), sizeof to);
  SOCKET server = Keep(accept(listener, nullptr, nullptr));
  // Lingering switched on with a time of zero makes closesocket reset the connection instead of
  // ending it in order, so the client's FD_CLOSE carries WSAECONNRESET.
  linger abort{1, 0};
  ASSERT_EQ(setsockopt(server, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abort), sizeof abort), 0);
  closesocket(server);
  Forget(server);
  auto notes = Collect(window_, [&](auto& n) { return Has(n, client, FD_CLOSE); });
  ASSERT_EQ(Count(notes, client, FD_CLOSE), 1);
  EXPECT_EQ(notes.back().error, WSAECONNRESET);

  // Nobody listens on the listener's port once it is closed.
  closesocket(listener);
  Forget(listener);
  SOCKET late = Keep(socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(WSAAsyncSelect(late, window_, wstest::kSocketMessage, FD_CONNECT), 0);
  // The address still names the port of the listener closed above. The refusal comes as the error
  // of FD_CONNECT, not as the result of this call.
  connect(late, Sa(&to), sizeof to);
  notes = Collect(window_, [&](auto& n) { return Has(n, late, FD_CONNECT); });
  ASSERT_EQ(Count(notes, late, FD_CONNECT), 1);
  EXPECT_EQ(notes.back().error, WSAECONNREFUSED);
}

// Gather sends and scatter receives keep the bytes in the order of their buffers, however the buffers cut
// them; a receive that fills every buffer leaves the rest for a new read notification, as recv does.
TEST_F(Sockets, GatherSendsAndScatterReceivesKeepTheOrderOfTheirBuffers) {
  SOCKET listener = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = Loopback(0, 0);
  ASSERT_EQ(bind(listener, Sa(&any), sizeof any), 0);
  ASSERT_EQ(listen(listener, 5), 0);
  SOCKET client = Keep(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in to = Loopback(BoundPort(listener));
  ASSERT_EQ(connect(client, Sa(&to), sizeof to), 0);
  SOCKET server = Keep(accept(listener, nullptr, nullptr));
  ASSERT_NE(server, INVALID_SOCKET);
  ASSERT_EQ(WSAAsyncSelect(server, window_, wstest::kSocketMessage, FD_READ), 0);

  char head[] = "head", empty[1] = {}, body[] = "the body of it";
  // The empty buffer in the middle must neither end the gathering nor add a byte: 4 + 0 + 14 = 18.
  WSABUF out[] = {{4, head}, {0, empty}, {14, body}};
  DWORD sent = 0;
  ASSERT_EQ(WSASend(client, out, 3, &sent, 0, nullptr, nullptr), 0);
  EXPECT_EQ(sent, 18u);
  auto notes = Collect(window_, [&](auto& n) { return Has(n, server, FD_READ); });
  ASSERT_EQ(Count(notes, server, FD_READ), 1);

  char a[6] = {}, b[5] = {};
  // Cuts the stream elsewhere than the sends did: 6 bytes "headth" go to a and 5 bytes "e bod" to
  // b. That leaves 18 - 11 = 7 bytes unread.
  WSABUF in[] = {{6, a}, {5, b}};
  DWORD received = 0, flags = 0;
  ASSERT_EQ(WSARecv(server, in, 2, &received, &flags, nullptr, nullptr), 0);
  EXPECT_EQ(received, 11u);
  EXPECT_EQ(std::string(a, 6) + std::string(b, 5), "headthe bod");
  notes = Collect(window_, [&](auto& n) { return Has(n, server, FD_READ); });
  EXPECT_EQ(Count(notes, server, FD_READ), 1);
  ASSERT_EQ(WSARecv(server, in, 2, &received, &flags, nullptr, nullptr), 0);
  EXPECT_EQ(received, 7u);
  // The last 7 bytes fill a with "y of i" and put "t" into b. The rest of b still holds bytes of
  // the first receive, so only one of its bytes is compared.
  EXPECT_EQ(std::string(a, 6) + std::string(b, 1), "y of it");

  // What the calls refuse: overlapped operation, no buffers, too many, a missing buffer with a length.
  WSABUF many[17];
  // Each entry points at the same single byte. Seventeen entries are one too many; the first
  // sixteen are sent further down and make 16 bytes.
  for (WSABUF& m : many) m = {1, body};
  WSABUF missing[] = {{3, nullptr}};
  // Body is far smaller than the lengths claim, so the calls must refuse the total before they
  // touch any byte.
  WSABUF huge[] = {{0x40000000u, body}, {0x40000000u, body}};  // 2 GiB together: more than a count can say
  int overlapped = 0;
  const struct {
    // The calls are kept as functions and made one by one in the loop, so the error read after
    // each one is its own.
    const char* what;
    std::function<int()> call;
    int error;
  } cases[] = {
      {"overlapped send", [&] { return WSASend(client, out, 3, &sent, 0, &overlapped, nullptr); }, WSAEINVAL},
      {"overlapped receive", [&] { return WSARecv(server, in, 2, &received, &flags, &overlapped, nullptr); },
       WSAEINVAL},
      {"no buffers", [&] { return WSASend(client, nullptr, 1, &sent, 0, nullptr, nullptr); }, WSAEFAULT},
      {"none counted", [&] { return WSARecv(server, in, 0, &received, &flags, nullptr, nullptr); }, WSAEFAULT},
      {"seventeen", [&] { return WSASend(client, many, 17, &sent, 0, nullptr, nullptr); }, WSAEFAULT},
      {"a buffer missing", [&] { return WSARecv(server, missing, 1, &received, &flags, nullptr, nullptr); },
       WSAEFAULT},
      {"sends over 2 GiB", [&] { return WSASend(client, huge, 2, &sent, 0, nullptr, nullptr); }, WSAEINVAL},
      {"receives over 2 GiB", [&] { return WSARecv(server, huge, 2, &received, &flags, nullptr, nullptr); },
       WSAEINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared first, so that an error left by the row before cannot pass for this one's.
    WSASetLastError(0);
    EXPECT_EQ(c.call(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error);
  }
  EXPECT_EQ(WSASend(client, many, 16, &sent, 0, nullptr, nullptr), 0);
  EXPECT_EQ(sent, 16u);
  // The same refusal as in the table, but now after 16 bytes were sent to this socket: waiting
  // data does not change the answer.
  EXPECT_EQ(WSARecv(server, missing, 1, &received, &flags, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(Sockets, FailingCallsSetWinsockErrors) {
  SOCKET s = Keep(socket(AF_INET, SOCK_STREAM, 0));
  struct Case {
    const char* what;
    int result;
    int error;
  };
  sockaddr_in other = Loopback(0, 0x7f000009u);
  sockaddr_in to = Loopback(kGamePort);
  char byte = 0;
  SOCKET udp = Keep(socket(AF_INET, SOCK_DGRAM, 0));
  sockaddr_in broadcast = Loopback(kGamePort, 0x7fffffffu);
  // All these calls run while the array is being filled, and each failure replaces the last error.
  // The loop can therefore compare only the results; the errors are checked by repeating the calls
  // one at a time below.
  const Case cases[] = {
      {"send unconnected", send(s, "x", 1, 0), WSAENOTCONN},
      {"bind another machine's address", bind(s, Sa(&other), sizeof other), WSAEADDRNOTAVAIL},
      {"broadcast without the option", sendto(udp, &byte, 1, 0, Sa(&to), 0), WSAEFAULT},
      {"broadcast without the option", sendto(udp, &byte, 1, 0, Sa(&broadcast), sizeof broadcast), WSAEACCES},
      {"no such family", static_cast<int>(socket(5, SOCK_STREAM, 0) == INVALID_SOCKET ? -1 : 0), WSAEAFNOSUPPORT},
      {"closed socket", closesocket(static_cast<SOCKET>(100000)), WSAENOTSOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, SOCKET_ERROR);
  }
  // Each error, checked right after its call.
  EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(bind(s, Sa(&other), sizeof other), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
  EXPECT_EQ(sendto(udp, &byte, 1, 0, Sa(&broadcast), sizeof broadcast), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  EXPECT_EQ(socket(5, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(closesocket(static_cast<SOCKET>(100000)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  sockaddr_in outside = Loopback(kGamePort, 0x0a000001u);
  EXPECT_EQ(sendto(udp, &byte, 1, 0, Sa(&outside), sizeof outside), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH);
}

// Uses no fixture, because the fixture's SetUp would already have called WSAStartup. It relies on
// other tests having matched each start with a clean-up.
TEST(WinsockStart, CallsBeforeStartUpFail) {
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  WSADATA data;
  // The major version is in the low byte, so 0x0001 asks for 1.0 and is refused, while 0x0101 asks
  // for 1.1.
  EXPECT_EQ(WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(Sockets, HostNamesAndLookUps) {
  char name[64];
  ASSERT_EQ(winsock::gethostname(name, sizeof name), 0);
  EXPECT_STREQ(name, "teebox-1");
  // A name teebox-N stands for 127.0.0.N, in upper or lower case. 300 does not fit the last byte,
  // and an address outside the loopback network is not found even when written as numbers.
  const struct {
    const char* name;
    uint32_t address;  // 0: not found
  } cases[] = {{"teebox-1", 0x7f000001u}, {"TEEBOX-5", 0x7f000005u}, {"localhost", 0x7f000001u},
               {"127.0.0.3", 0x7f000003u}, {"teebox-300", 0}, {"golf.example", 0}, {"10.1.1.1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hostent* h = gethostbyname(c.name);
    if (!c.address) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
      continue;
    }
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->h_addr_list[0], nullptr);
    winsock::u_long a;
    // The list holds char pointers, so the four bytes are copied out rather than read through a
    // cast. They are in network order until ntohl turns them.
    std::memcpy(&a, h->h_addr_list[0], 4);
    EXPECT_EQ(ntohl(a), c.address);
    EXPECT_EQ(h->h_addr_list[1], nullptr);
  }
  EXPECT_EQ(inet_addr("127.0.0.1"), htonl(0x7f000001u));
  // Exactly four parts are taken, each no larger than 255; the short form with three parts is
  // refused too.
  EXPECT_EQ(inet_addr("1.2.3"), INADDR_NONE);
  EXPECT_EQ(inet_addr("1.2.3.256"), INADDR_NONE);

  // The look-up writes a hostent at the start of this buffer, hence the alignment. The buffer must
  // stay in place until the reply has come.
  alignas(hostent) char buffer[MAXGETHOSTSTRUCT];
  HANDLE known = WSAAsyncGetHostByName(window_, wstest::kSocketMessage, "teebox-4", buffer, sizeof buffer);
  ASSERT_NE(known, nullptr);
  std::vector<MSG> replies = LookUpReplies(window_);
  ASSERT_EQ(replies.size(), 1u);
  // The handle returned by the request comes back in wParam, which is how a program tells which
  // look-up a reply belongs to.
  EXPECT_EQ(reinterpret_cast<HANDLE>(replies[0].wParam), known);
  EXPECT_EQ(WSAGETASYNCERROR(replies[0].lParam), 0);
  auto* h = reinterpret_cast<hostent*>(buffer);
  winsock::u_long a;
  std::memcpy(&a, h->h_addr_list[0], 4);
  EXPECT_EQ(ntohl(a), 0x7f000004u);

  // The buffer can be used again because the first reply has arrived and its address was copied
  // out. An unknown name still yields a handle; the failure comes only with the reply.
  HANDLE unknown = WSAAsyncGetHostByName(window_, wstest::kSocketMessage, "nowhere", buffer, sizeof buffer);
  replies = LookUpReplies(window_);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HANDLE>(replies[0].wParam), unknown);
  EXPECT_EQ(WSAGETASYNCERROR(replies[0].lParam), WSAHOST_NOT_FOUND);
}

TEST(WinsockIcmp, AnswersLoopbackEchoesOnly) {
  HMODULE icmp = LoadLibraryA("ICMP.DLL");
  ASSERT_NE(icmp, nullptr);
  auto create = reinterpret_cast<PFN_IcmpCreateFile>(reinterpret_cast<void*>(GetProcAddress(icmp, "IcmpCreateFile")));
  auto close = reinterpret_cast<PFN_IcmpCloseHandle>(reinterpret_cast<void*>(GetProcAddress(icmp, "IcmpCloseHandle")));
  auto echo = reinterpret_cast<PFN_IcmpSendEcho>(reinterpret_cast<void*>(GetProcAddress(icmp, "IcmpSendEcho")));
  ASSERT_TRUE(create && close && echo);
  HANDLE h = create();
  char data[32];
  std::memcpy(data, "abcdefghijklmnopqrstuvwabcdefghi", 32);
  // Room for the reply record, the 32 echoed bytes and 8 more.
  char reply[sizeof(ICMP_ECHO_REPLY) + 32 + 8];
  EXPECT_EQ(echo(h, htonl(0x7f000002u), data, 32, nullptr, reply, sizeof reply, 2000), 1u);
  EXPECT_EQ(reinterpret_cast<ICMP_ECHO_REPLY*>(reply)->Status, IP_SUCCESS);
  EXPECT_EQ(std::memcmp(reinterpret_cast<ICMP_ECHO_REPLY*>(reply)->Data, data, 32), 0);
  // An address outside loopback counts no replies, yet the record is still filled in, so its
  // status can be read.
  EXPECT_EQ(echo(h, htonl(0x0a000001u), data, 32, nullptr, reply, sizeof reply, 2000), 0u);
  EXPECT_EQ(reinterpret_cast<ICMP_ECHO_REPLY*>(reply)->Status, IP_REQ_TIMED_OUT);
  EXPECT_TRUE(close(h));
  FreeLibrary(icmp);
}

// ---- a second machine: this program started again as 127.0.0.2 ----------------------------------------------

// Runs in the child only: answers one datagram on the game port (UDP) or the IPX socket with "re:" and the
// text, to its sender, and one SPX connection with the same echo.
TEST(WinsockChild, Echo) {
  // The role is set only by SecondMachine::Start. In an ordinary run the variable is missing and
  // the test skips itself.
  const char* role = std::getenv("WINAPI_WINSOCK_CHILD");
  if (!role) GTEST_SKIP() << "runs as the second machine only";
  WSADATA data;
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  const bool ipx = std::strcmp(role, "ipx") == 0;
  SOCKET s = socket(ipx ? AF_IPX : AF_INET, SOCK_DGRAM, ipx ? NSPROTO_IPX : 0);
  char bound[16] = {};
  // An IPX address is 14 bytes long and an internet one 16. The buffer holds either, and the
  // length says which part counts.
  int boundLength = ipx ? 14 : 16;
  if (ipx) {
    sockaddr_ipx a{};
    a.sa_family = AF_IPX;
    a.sa_socket = htons(kIpxSocket);
    std::memcpy(bound, &a, 14);
  } else {
    // Bound to every address, so that a datagram sent to the broadcast address arrives as well.
    sockaddr_in a = Loopback(kGamePort, 0);
    std::memcpy(bound, &a, 16);
  }
  ASSERT_EQ(bind(s, Sa(bound), boundLength), 0);
  // Tell the parent we listen: a file it waits for.
  const char* ready = std::getenv("WINAPI_WINSOCK_READY");
  // The file is made only after the bind, so whatever the parent sends once it sees the file is
  // already kept by the socket.
  if (FILE* f = std::fopen(ready, "w")) std::fclose(f);
  // The wait is bounded, so a child that hears nothing fails and exits instead of leaving the
  // parent stuck in Finish.
  ASSERT_TRUE(Readable(s));
  char buffer[64];
  char from[16];
  int fromLength = sizeof from;
  // Received 3 bytes into the buffer, which leaves room to put "re:" in front without moving the
  // text: 5 bytes of "hello" go back as 8.
  const int n = recvfrom(s, buffer + 3, sizeof buffer - 3, 0, Sa(from), &fromLength);
  ASSERT_GT(n, 0);
  std::memcpy(buffer, "re:", 3);
  ASSERT_EQ(sendto(s, buffer, n + 3, 0, Sa(from), fromLength), n + 3);
  closesocket(s);
  WSACleanup();
}

// Runs the child side of a test: Start launches it and returns once it is bound, Finish waits for
// its end and must be called to reap it.
class SecondMachine : public wstest::WinsockTest {
 protected:
  // Starts this program as machine 127.0.0.2 in `role`; waits until it listens.
  void Start(const char* role) {
    // The process id and the role keep the file apart from those of parallel runs and of the other
    // role.
    readyFile_ = "/tmp/winsock-child-" + std::to_string(getpid()) + "-" + role;
    // A file left from before would end the wait below before the child is bound.
    std::remove(readyFile_.c_str());
    // The child gets its own address and role but the parent's port map, so that both turn the
    // game's ports into the same real ones.
    std::vector<std::string> env = {"WINAPI_NET_ADDRESS=127.0.0.2", std::string("WINAPI_WINSOCK_CHILD=") + role,
                                    "WINAPI_WINSOCK_READY=" + readyFile_,
                                    std::string("WINAPI_PORT_MAP=") + std::getenv("WINAPI_PORT_MAP")};
    // The parent's own WINAPI_ variables are left out, so none can stand beside the child's values
    // set above; the rest is passed on.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "WINAPI_", 7) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must not change from here until the spawn.
    // The list ends with a null pointer.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The path names the running program itself, and the filter makes the copy run the echo test
    // alone.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=WinsockChild.Echo";
    char* argv[] = {self.data(), filter.data(), nullptr};
    ASSERT_EQ(posix_spawn(&child_, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    for (int i = 0; i < 10000 && access(readyFile_.c_str(), F_OK) != 0; ++i) Sleep(1);
    ASSERT_EQ(access(readyFile_.c_str(), F_OK), 0);
  }
  // Returns the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS. A failed check
  // in the child gives a non-zero exit code, so the parent's test fails too. If the wait itself
  // fails, the -1 does not count as a normal exit.
  int Finish() {
    int status = -1;
    waitpid(child_, &status, 0);
    std::remove(readyFile_.c_str());
    return status;
  }
  pid_t child_ = 0;
  std::string readyFile_;
};

TEST_F(SecondMachine, ClassfulBroadcastReachesTheOtherMachineThroughThePortMap) {
  Start("udp");
  SOCKET s = Keep(socket(AF_INET, SOCK_DGRAM, 0));
  // Without this option the broadcast below would fail with WSAEACCES.
  const BOOL on = TRUE;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on), 0);
  sockaddr_in any = Loopback(0, 0);
  // Bound to a port of the system's choice, to which the child sends its answer.
  ASSERT_EQ(bind(s, Sa(&any), sizeof any), 0);
  sockaddr_in broadcast = Loopback(kGamePort, 0x7fffffffu);
  ASSERT_EQ(sendto(s, "hello", 5, 0, Sa(&broadcast), sizeof broadcast), 5);
  ASSERT_TRUE(Readable(s));
  char buffer[64];
  sockaddr_in from{};
  int fromLength = sizeof from;
  const int n = recvfrom(s, buffer, sizeof buffer, 0, Sa(&from), &fromLength);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "re:hello");
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), 0x7f000002u);
  EXPECT_EQ(ntohs(from.sin_port), kGamePort);  // the game's port, not the real one
  // The map is at work underneath: the game port stands for the leased real port, although the
  // sender's address above shows only the game's.
  EXPECT_EQ(winapi::winsock::MappedPort(kGamePort), RealBase());
  const int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SecondMachine, IpxBroadcastAndAddresses) {
  Start("ipx");
  SOCKET s = Keep(socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX));
  sockaddr_ipx any{};
  any.sa_family = AF_IPX;
  // The socket number is left at 0, so one is chosen. The address length is 14, not 16.
  ASSERT_EQ(bind(s, Sa(&any), 14), 0);
  char record[24];
  int length = sizeof record;
  ASSERT_EQ(getsockopt(s, NSPROTO_IPX, IPX_ADDRESS, record, &length), 0);
  // The node address sits at byte 8 of the record: two zero bytes and then the four of 127.0.0.1.
  const unsigned char node[6] = {0, 0, 0x7f, 0, 0, 1};
  EXPECT_EQ(std::memcmp(record + 8, node, 6), 0);
  sockaddr_ipx broadcast{};
  broadcast.sa_family = AF_IPX;
  // A node number of all 0xff bytes means every machine; the network number stays zero.
  std::memset(broadcast.sa_nodenum, 0xff, 6);
  broadcast.sa_socket = htons(kIpxSocket);
  ASSERT_EQ(sendto(s, "ipx", 3, 0, Sa(&broadcast), 14), 3);
  ASSERT_TRUE(Readable(s));
  char buffer[64];
  sockaddr_ipx from{};
  int fromLength = sizeof from;
  const int n = recvfrom(s, buffer, sizeof buffer, 0, Sa(&from), &fromLength);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "re:ipx");
  EXPECT_EQ(fromLength, 14);
  // The same layout for the child: the last four bytes are its address, 127.0.0.2.
  const unsigned char other[6] = {0, 0, 0x7f, 0, 0, 2};
  EXPECT_EQ(std::memcmp(from.sa_nodenum, other, 6), 0);
  // The sender shows the IPX socket number 0x4f01 and not the real port, RealBase() + 1, that
  // carries it.
  EXPECT_EQ(ntohs(from.sa_socket), kIpxSocket);
  const int status = Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Sockets, SpxStreamsConnectByIpxAddress) {
  SOCKET listener = Keep(socket(AF_IPX, SOCK_STREAM, NSPROTO_SPX));
  sockaddr_ipx any{};
  any.sa_family = AF_IPX;
  ASSERT_EQ(bind(listener, Sa(&any), 14), 0);
  ASSERT_EQ(listen(listener, 5), 0);
  sockaddr_ipx bound{};
  int length = 14;
  // Yields this machine's node address as well as the socket number chosen by the bind, so the
  // client can connect to the result as it stands.
  ASSERT_EQ(getsockname(listener, Sa(&bound), &length), 0);
  EXPECT_EQ(length, 14);
  EXPECT_NE(bound.sa_socket, 0);
  SOCKET client = Keep(socket(AF_IPX, SOCK_STREAM, NSPROTO_SPX));
  ASSERT_EQ(connect(client, Sa(&bound), 14), 0);
  sockaddr_ipx peer{};
  length = 14;
  SOCKET server = Keep(accept(listener, Sa(&peer), &length));
  // The client's node ends in the last byte of 127.0.0.1.
  EXPECT_EQ(static_cast<unsigned char>(peer.sa_nodenum[5]), 1);
  ASSERT_EQ(send(client, "spx", 3, 0), 3);
  char buffer[8];
  EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), 3);
}

}  // namespace
