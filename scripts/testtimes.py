#!/usr/bin/env python3
"""Each test's processor time (user and system, its child processes included) and wall time.

The tests are started through `env` (the settings they run with): run ctest with PATH led by a folder in which
`env` is a link to this script, and each test's times are added to the file TEEBOX_TEST_TIMES names.

  scripts/testtimes.py shim DIR        makes DIR/env, the link
  scripts/testtimes.py report FILE [N] lists the N tests of most processor time (default 20), and the sums
"""
import os
import sys
import time


def real_env():
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = os.path.join(folder, "env")
        if os.path.abspath(folder) != here and os.access(candidate, os.X_OK):
            return candidate
    return "/usr/bin/env"


def test_name(args):
    # The program and its filter tell the ctest test: "program:Suite" for a suite's run, "Suite.Test" for one test.
    words = [a for a in args if "=" not in a or a.startswith("--")]
    program = next((os.path.basename(a) for a in words if not a.startswith("-")), "?")
    filters = [a.split("=", 1)[1] for a in words if a.startswith("--gtest_filter=")]
    if not filters:
        return " ".join([program] + [a for a in words if a.startswith("-")])
    if filters[0].endswith(".*"):
        return "%s:%s" % (program, filters[0][:-2])
    return filters[0]


def wrap(args):
    env = real_env()
    log = os.environ.get("TEEBOX_TEST_TIMES")
    # Only the test itself is measured: an `env` it runs in turn counts within it.
    if not log or os.environ.get("TEEBOX_TEST_TIMES_INNER"):
        os.execv(env, [env] + args)
    os.environ["TEEBOX_TEST_TIMES_INNER"] = "1"
    import signal
    began = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            # The test ends with this wrapper, should ctest kill it at the test's time limit.
            import ctypes
            ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
            os.execv(env, [env] + args)
        finally:
            os._exit(127)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda s, f: os.kill(pid, s))
    while True:
        try:
            _, status, usage = os.wait4(pid, 0)
            break
        except InterruptedError:
            continue
    wall = time.monotonic() - began
    with open(log, "a") as out:
        out.write("%.2f\t%.2f\t%s\n" % (usage.ru_utime + usage.ru_stime, wall, test_name(args)))
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


def report(path, count):
    rows = []
    with open(path) as lines:
        for line in lines:
            cpu, wall, name = line.rstrip("\n").split("\t", 2)
            rows.append((float(cpu), float(wall), name))
    rows.sort(reverse=True)
    print("   processor-s    wall-s  test")
    for cpu, wall, name in rows[:count]:
        print("   %11.1f %9.1f  %s" % (cpu, wall, name))
    print("   %11.1f %9.1f  all %d test runs" % (sum(r[0] for r in rows), sum(r[1] for r in rows), len(rows)))


def main():
    if os.path.basename(sys.argv[0]) == "env":
        wrap(sys.argv[1:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "shim":
        os.makedirs(sys.argv[2], exist_ok=True)
        link = os.path.join(sys.argv[2], "env")
        if not os.path.lexists(link):
            os.symlink(os.path.abspath(sys.argv[0]), link)
    elif len(sys.argv) >= 3 and sys.argv[1] == "report":
        report(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 20)
    else:
        sys.exit(__doc__)


main()
