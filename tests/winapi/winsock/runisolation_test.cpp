// The folders and ports that keep tests side by side apart (support/runisolation.h).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/runisolation.h"

namespace {

namespace fs = std::filesystem;

// A folder named after the process id, as an earlier run of a process with this id left it (with its gates open),
// does not reach this run: the run's folder is a new, empty one.
TEST(RunIsolation, ARunsFolderIsNewAndEmptyWhateverAnEarlierProcessOfTheSameIdLeft) {
  const fs::path left = fs::temp_directory_path() / ("netplay_program_" + std::to_string(getpid()));
  fs::create_directories(left);
  std::ofstream(left / "end") << "open\n";
  const fs::path first = MakeRunFolder("netplay_program");
  const fs::path second = MakeRunFolder("netplay_program");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, left);
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::is_empty(first));
  EXPECT_FALSE(fs::exists(first / "end"));
  fs::remove_all(first);
  fs::remove_all(second);
  fs::remove_all(left);
}

// The first and last port the system hands out to sockets bound to port 0.
std::pair<int, int> EphemeralPorts() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 32768, high = 60999;
  in >> low >> high;
  return {low, high};
}

// Two holders never share a port (here two in one process and one in a child process while both hold theirs), no
// leased port is one the system may give a socket of its own choice, and a lease is free again once its process
// ends, however it ends.
TEST(RunIsolation, LeasedPortsAreNoOneElsesAndOutsideTheSystemsOwnChoices) {
  const PortLease a(2), b(2);
  ASSERT_NE(a.base(), 0);
  ASSERT_NE(b.base(), 0);
  EXPECT_GE(b.base() > a.base() ? b.base() - a.base() : a.base() - b.base(), 2);
  const auto [low, high] = EphemeralPorts();
  for (const PortLease* l : {&a, &b}) {
    EXPECT_TRUE(l->base() + 1 < low || l->base() > high) << l->base();
  }

  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed while it holds its lease: nothing of it may be left behind.
    const PortLease c(2);
    const uint16_t base = c.base();
    (void)!write(pipes[1], &base, sizeof base);
    for (;;) pause();
  }
  close(pipes[1]);
  uint16_t childBase = 0;
  ASSERT_EQ(read(pipes[0], &childBase, sizeof childBase), static_cast<ssize_t>(sizeof childBase));
  close(pipes[0]);
  EXPECT_NE(childBase, 0);
  EXPECT_NE(childBase, a.base());
  EXPECT_NE(childBase, b.base());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Its lock went with it: the child's ports can be leased again (a lease tries every place, so holding all the
  // others would be needed to land on it; here its lock file is simply taken directly).
  const std::string path = PortLease::LockPath(childBase);
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

}  // namespace
