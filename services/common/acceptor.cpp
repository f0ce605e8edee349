#include "acceptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace services {

namespace {
constexpr auto kRest = std::chrono::milliseconds(100);
int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
}  // namespace

Acceptor::Acceptor(int listener) : listener_(listener), spare_(OpenSpare()) {
  // Taken until none is left waiting, without ever blocking the loop.
  ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
}

Acceptor::~Acceptor() {
  if (spare_ >= 0) ::close(spare_);
}

int Acceptor::Accept(const std::function<bool()>& makeRoom) {
  int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) return fd;
  if (errno != EMFILE && errno != ENFILE) return -1;
  // The system looks for a free descriptor before it looks at the queue: with none waiting there is nobody to
  // make room for.
  const int full = errno;
  pollfd waiting{listener_, POLLIN, 0};
  if (::poll(&waiting, 1, 0) <= 0 || !(waiting.revents & POLLIN)) return -1;
  errno = full;
  why_ = errno == EMFILE ? "the process's descriptors are all taken" : "the system's descriptors are all taken";
  if (makeRoom) {
    if (makeRoom() && (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) return fd;
    // Nothing to give up: the newcomer waits in the queue until a connection ends.
    ++waited_;
    restUntil_ = std::chrono::steady_clock::now() + kRest;
    return -1;
  }
  ++refused_;
  if (spare_ >= 0) {
    ::close(spare_);
    spare_ = -1;
    const int turned = ::accept(listener_, nullptr, nullptr);
    if (turned >= 0) ::close(turned);
    spare_ = OpenSpare();
  }
  if (spare_ < 0) restUntil_ = std::chrono::steady_clock::now() + kRest;
  return -1;
}

bool Acceptor::Listening() const { return std::chrono::steady_clock::now() >= restUntil_; }

int Acceptor::RestMs() const {
  const auto left = restUntil_ - std::chrono::steady_clock::now();
  return left.count() <= 0 ? 0 : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
}

bool SendSome(int fd, const char* bytes, size_t size, size_t* sent) {
  while (*sent < size) {
    const ssize_t n = ::send(fd, bytes + *sent, size - *sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      *sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

}  // namespace services
