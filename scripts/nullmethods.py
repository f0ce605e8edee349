#!/usr/bin/env python3
"""Lists the null methods of the service seam that a real provider does not override.

Every interface of src/framework/core/services.h has null methods (their body is NULL_CALL()); a real provider
(a class of src/ derived from one) that does not override one does nothing when it is called. This script reads
the interfaces and every provider class of src/ and prints, for each one, the null methods it leaves as they are. Exit code 0; with --max N, 1 when more
than N are left.

    scripts/nullmethods.py [--max N] [ROOT]
"""
import pathlib
import re
import sys


def class_bodies(text):
    """(name, bases, body) of every class definition in the text."""
    out = []
    for m in re.finditer(r'\bclass\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{', text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {'{': 1, '}': -1}.get(text[i], 0)
            i += 1
        bases = [b.split()[-1].split('::')[-1] for b in m.group(2).split(',')]
        out.append((m.group(1), bases, text[m.end():i - 1]))
    return out


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def null_methods(body):
    """Names of the virtual methods of an interface body whose inline body is the null call."""
    names = []
    parts = re.split(r'\bvirtual\b', body)[1:]
    for part in parts:
        m = re.search(r'(\w+)\s*\(', part)
        if m and 'NULL_CALL' in part.split('virtual')[0]:
            names.append(m.group(1))
    return names


def overrides(body):
    return set(re.findall(r'(\w+)\s*\([^;{]*?\)\s*(?:const\s*)?override\b', body))


def main():
    args = sys.argv[1:]
    limit = None
    if len(args) >= 2 and args[0] == '--max':
        limit = int(args[1])
        args = args[2:]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    seam = strip_comments((root / 'src/framework/core/services.h').read_text())
    interfaces = {}
    for name, bases, body in class_bodies(seam):
        if 'Provider' in bases:
            interfaces[name] = null_methods(body)
    classes = {}
    for path in sorted((root / 'src').rglob('*')):
        if path.suffix not in ('.h', '.cpp') or path.name == 'services.h':
            continue
        for name, bases, body in class_bodies(strip_comments(path.read_text(errors='replace'))):
            classes.setdefault(name, (bases, overrides(body), path.relative_to(root)))

    def interface_of(name, seen=()):
        if name in interfaces:
            return name
        if name in classes and name not in seen:
            for b in classes[name][0]:
                found = interface_of(b, seen + (name,))
                if found:
                    return found
        return None

    def overridden(name):
        done = set()
        while name in classes:
            bases, own, _ = classes[name]
            done |= own
            name = next((b for b in bases if interface_of(b)), None)
        return done

    # Every provider class: a program may install a base provider alone (netpeer installs the network layer's
    # without the online service's).
    providers = sorted(n for n in classes if interface_of(n) and n not in interfaces)
    left_over = set()
    for name in providers:
        role = interface_of(name)
        left = [m for m in interfaces[role] if m not in overridden(name)]
        left_over |= {f'{role}::{m}' for m in left}
        print(f'{name} ({role}, {classes[name][2]}): {len(left)} null method(s) left')
        for m in left:
            print(f'    {role}::{m}')
    covered = {interface_of(n) for n in providers}
    for role in sorted(set(interfaces) - covered):
        print(f'{role}: no real provider; its {len(interfaces[role])} null methods do nothing')
    print(f'{len(left_over)} null method(s) of real providers not overridden')
    return 1 if limit is not None and len(left_over) > limit else 0


if __name__ == '__main__':
    sys.exit(main())
