#!/usr/bin/env python3
"""How many tests to run at once: two a processor and four more, as many fewer as other work on the machine takes
of the processors this process may use.

  scripts/testjobs.py [JOBS]    prints the number (JOBS: the number on a machine of our own; default 2 a processor
                                and four more)

Most whole-program tests wait on the game's clock about half their time, so a free machine runs more of them than
it has processors. Where other work holds the processors, each test started would get a sliver of one and run past
the time limits that tell a hung program: one busy loop a processor beside the run made each of eight tests on two
processors twelve times slower than alone. The share of the processors that this session gets is measured for a
second and a half, with a loop on each processor, and the number scaled by it (never below one a processor).
"""
import os
import sys
import time


def spin(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pass


def share(seconds=1.5):
    count = len(os.sched_getaffinity(0))
    children = []
    for _ in range(count):
        pid = os.fork()
        if pid == 0:
            spin(seconds)
            os._exit(0)
        children.append(pid)
    began = time.monotonic()
    for pid in children:
        os.waitpid(pid, 0)
    wall = time.monotonic() - began
    used = os.times().children_user + os.times().children_system
    return count, min(1.0, used / (count * max(wall, seconds)))


def main():
    count, got = share()
    jobs = int(sys.argv[1]) if len(sys.argv) > 1 else count * 2 + 4
    print(max(count, min(jobs, round(jobs * got + 0.5))))
    print("testjobs: %d processors, %.0f %% of them ours for %.1f s" % (count, got * 100, 1.5), file=sys.stderr)


if __name__ == "__main__":
    main()
