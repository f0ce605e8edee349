#!/usr/bin/env python3
"""Damages COUNT files of an installation chosen at random (SEED): each cut short, some bytes overwritten or a
stretch zeroed, as a failing disk or an interrupted copy leaves them. Prints how and which, one a line.
Usage: scripts/damage.py ROOT COUNT SEED"""
import os
import random
import sys

root, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs if not f.endswith(".exe"))
# Folders first, then a file of each, so the few saved games and players are as likely as the many sounds.
groups = {}
for path in files:
    groups.setdefault(os.path.dirname(path), []).append(path)
chosen = []
for folder in rng.sample(sorted(groups), min(count, len(groups))):
    chosen.append(rng.choice(groups[folder]))
for path in chosen:
    with open(path, "rb") as f:
        data = bytearray(f.read())
    how = rng.choice(["cut", "bytes", "zeros"]) if data else "bytes"
    if how == "cut":
        del data[rng.randrange(len(data)):]
    elif how == "bytes":
        for _ in range(rng.randint(1, 64)):
            if data:
                data[rng.randrange(len(data))] = rng.randrange(256)
    else:
        at = rng.randrange(len(data))
        n = min(len(data) - at, rng.randint(1, 4096))
        data[at:at + n] = bytes(n)
    with open(path, "wb") as f:
        f.write(data)
    print(how, os.path.relpath(path, root))
