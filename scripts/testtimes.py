#!/usr/bin/env python3
"""Each test's processor time (user and system, its child processes included) and wall time.

The tests are started through `env` (the settings they run with): run ctest with PATH led by a folder in which
`env` is the wrapper this script writes, and each test's times are added to the file TEEBOX_TEST_TIMES names.

  scripts/testtimes.py shim DIR        makes DIR/env, the wrapper
  scripts/testtimes.py report FILE [N] lists the N tests of most processor time (default 20), and the sums
"""
import os
import shlex
import sys


def real_env(shim_folder):
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = os.path.join(folder, "env")
        if os.path.abspath(folder) != os.path.abspath(shim_folder) and os.access(candidate, os.X_OK):
            return candidate
    return "/usr/bin/env"


def test_name(args):
    # The program and its filter tell the ctest test: "program" for a run of all its tests, "Suite.Test" for one
    # test ("program:Suite" for a suite's run by hand).
    words = [a for a in args if "=" not in a or a.startswith("--")]
    program = next((os.path.basename(a) for a in words if not a.startswith("-")), "?")
    filters = [a.split("=", 1)[1] for a in words if a.startswith("--gtest_filter=")]
    if not filters:
        return " ".join([program] + [a for a in words if a.startswith("-")])
    if filters[0].endswith(".*"):
        # A part of a program's suites: named by its first suite.
        suites = filters[0].split(":")
        more = " and %d more suites" % (len(suites) - 1) if len(suites) > 1 else ""
        return "%s:%s%s" % (program, suites[0][:-2], more)
    return filters[0]


# The wrapper is a shell script: it starts once a test, and an interpreter's start (a second of processor time where
# the interpreter is reached through a version manager's shims) would cost more than many tests. Only the test itself
# is measured: an `env` it runs in turn is the real one. The test ends with the wrapper, should ctest kill it at the
# test's time limit. Each line of the file: processor seconds, wall seconds, the test's words (unit separators between).
WRAPPER = r"""#!/bin/bash
real=%(env)s
if [ -z "${TEEBOX_TEST_TIMES:-}" ] || [ -n "${TEEBOX_TEST_TIMES_INNER:-}" ]; then exec "$real" "$@"; fi
export TEEBOX_TEST_TIMES_INNER=1
began=$EPOCHREALTIME
if command -v setpriv >/dev/null; then setpriv --pdeathsig KILL "$real" "$@" & else "$real" "$@" & fi
child=$!
trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
while :; do
  wait $child
  status=$?
  kill -0 $child 2>/dev/null || break
done
ended=$EPOCHREALTIME
# `times` in this shell: a subshell (a pipe, a command substitution) would not see the test's times.
noted=$TEEBOX_TEST_TIMES.$$
times >"$noted"
cpu=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%%.2f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$noted")
rm -f "$noted"
wall=$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%%.2f", b - a }')
words=$(IFS=$'\x1f'; printf '%%s' "$*")
printf '%%s\t%%s\t%%s\n' "$cpu" "$wall" "$words" >>"$TEEBOX_TEST_TIMES"
exit "$status"
"""


def shim(folder):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "env")
    with open(path, "w") as out:
        out.write(WRAPPER % {"env": shlex.quote(real_env(folder))})
    os.chmod(path, 0o755)


def report(path, count):
    rows = []
    with open(path) as lines:
        for line in lines:
            cpu, wall, name = line.rstrip("\n").split("\t", 2)
            if "\x1f" in name:
                name = test_name(name.split("\x1f"))
            rows.append((float(cpu), float(wall), name))
    rows.sort(reverse=True)
    print("   processor-s    wall-s  test")
    for cpu, wall, name in rows[:count]:
        print("   %11.1f %9.1f  %s" % (cpu, wall, name))
    print("   %11.1f %9.1f  all %d test runs" % (sum(r[0] for r in rows), sum(r[1] for r in rows), len(rows)))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "shim":
        shim(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "report":
        report(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 20)
    else:
        sys.exit(__doc__)


main()
