// Runs a scenario in a child process of its own (a program that registers exit routines or leaves threads
// behind ends with it); its gtest failures are printed there, and its exit code says whether any.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include "support/loadlimit.h"
#include "support/spawnprogram.h"

// A child that ends before its scenario has (something in it ended the process, even with success) fails: the
// child tells the parent through a pipe that it reached the scenario's end.
inline void RunInChildProcess(const std::function<void()>& scenario, int limitMs = 240000) {
  int finished[2] = {-1, -1};
  ASSERT_EQ(pipe(finished), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(finished[0]);
    scenario();
    std::fflush(stdout);
    const char reached = ::testing::Test::HasFailure() ? 'F' : 'P';
    const bool told = write(finished[1], &reached, 1) == 1;
    _exit(told && reached == 'P' ? 0 : 1);
  }
  close(finished[1]);
  // A child that hangs is ended after a generous limit (of real time a loaded machine did not keep it waiting), so
  // the test fails instead of stalling the run. The parent sleeps until the child ends (its process descriptor
  // becomes readable) rather than waking to poll: on a busy machine each timed wake-up costs processor time that the
  // child's own work needs.
  int status = 0;
  pid_t done = 0;
  LoadLimit limit(limitMs, {child});
  const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (descriptor >= 0) {
    for (;;) {
      pollfd ended{descriptor, POLLIN, 0};
      const int ready = limit.Expired() ? 0 : poll(&ended, 1, std::max(limit.LeftMs(), 1));
      if (ready < 0 && errno == EINTR) continue;
      if (ready > 0) done = waitpid(child, &status, 0);
      if (ready != 0 || limit.Expired()) break;
    }
    close(descriptor);
  } else {
    while (!limit.Expired() && done == 0) {
      done = waitpid(child, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (done == 0) {
    // Where each of its threads stood: a slow scenario on a loaded machine is told apart from a hang.
    const std::string stacks = ThreadStacks(child);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the program did not end; its threads:\n" << stacks;
  }
  char reached = 0;
  const bool told = done != 0 && read(finished[0], &reached, 1) == 1;
  close(finished[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(told) << "the child ended before its scenario did";
}
