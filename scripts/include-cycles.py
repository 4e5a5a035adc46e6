#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when the source has an include cycle between files (a .h and its .cpp are one node).

A cycle makes two files one unit in all but name: neither can be read, built or tested alone.
Usage: include-cycles.py ROOT FOLDER..."""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def graph(root, folders):
    files = [os.path.join(d, f) for top in folders for d, _, names in os.walk(os.path.join(root, top))
             for f in names if f.endswith((".h", ".cpp"))]
    by_name = collections.defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)
    edges = collections.defaultdict(set)
    for path in files:
        node = os.path.splitext(path)[0]
        with open(path, encoding="utf-8", errors="replace") as source:
            for line in source:
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                for target in by_name.get(os.path.basename(included), []):
                    if target.endswith(included) and os.path.splitext(target)[0] != node:
                        edges[node].add(os.path.splitext(target)[0])
    return edges


def cycles(edges):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, stack, on_stack, found, counter = {}, {}, [], set(), [], [0]
    for start in list(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    root, folders = sys.argv[1], sys.argv[2:]
    found = cycles(graph(root, folders))
    for component in found:
        print("include cycle: " + " <-> ".join(os.path.relpath(n, root) for n in component))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
