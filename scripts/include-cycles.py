#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when the source has an include cycle between files (a .h and its .cpp are one node), or
when a sealed folder is reached other than through its one entry.

A cycle makes two files one unit in all but name: neither can be read, built or tested alone.
A sealed folder (--sealed FOLDER ENTRY INCLUDER, paths relative to ROOT) is kept apart: of the
files outside it only INCLUDER includes anything in it, and only ENTRY; nothing in it includes
INCLUDER or its header back.
Usage: include-cycles.py ROOT FOLDER... [--sealed FOLDER ENTRY INCLUDER]..."""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def includes(root, folders):
    """(including file, included file) for every include of a file in `folders`, by path."""
    files = [os.path.join(d, f) for top in folders for d, _, names in os.walk(os.path.join(root, top))
             for f in names if f.endswith((".h", ".cpp"))]
    by_name = collections.defaultdict(list)
    for path in files:
        by_name[os.path.basename(path)].append(path)
    found = []
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            for line in source:
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                for target in by_name.get(os.path.basename(included), []):
                    if target.endswith(included) and target != path:
                        found.append((path, target))
    return found


def graph(pairs):
    edges = collections.defaultdict(set)
    for path, target in pairs:
        node, other = os.path.splitext(path)[0], os.path.splitext(target)[0]
        if other != node:
            edges[node].add(other)
    return edges


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def breaches(root, pairs, sealed):
    """The includes that reach a sealed folder other than through its entry, or leave it for its includer."""
    found = []
    for folder, entry, includer in sealed:
        folder, entry, includer = (os.path.join(root, p) for p in (folder, entry, includer))
        includer_node = os.path.splitext(includer)[0]
        for path, target in pairs:
            if not inside(path, folder) and inside(target, folder) and (path != includer or target != entry):
                found.append((path, target))
            if inside(path, folder) and os.path.splitext(target)[0] == includer_node:
                found.append((path, target))
    return found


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
    root, folders, sealed = sys.argv[1], [], []
    rest = sys.argv[2:]
    while rest:
        if rest[0] == "--sealed":
            sealed.append(tuple(rest[1:4]))
            rest = rest[4:]
        else:
            folders.append(rest[0])
            rest = rest[1:]
    pairs = includes(root, folders)
    found = cycles(graph(pairs))
    for component in found:
        print("include cycle: " + " <-> ".join(os.path.relpath(n, root) for n in component))
    crossings = breaches(root, pairs, sealed)
    for path, target in crossings:
        print("sealed folder crossed: %s includes %s" % (os.path.relpath(path, root), os.path.relpath(target, root)))
    return 1 if found or crossings else 0


if __name__ == "__main__":
    sys.exit(main())
