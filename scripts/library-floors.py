#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a file includes what its folder's library does not link.

Static libraries are not linked on their own, so a widget used in cleanup/ would only show at the
program's link, which has every library. This reads the includes instead: each rule names a
folder, the folders whose headers its files may include, and the Qt modules it may use.

Usage: library-floors.py ROOT QT_HEADERS RULE...    or: library-floors.py --self-test QT_HEADERS
  RULE is FOLDER=FOLDER,FOLDER...:Module,Module... (folders relative to ROOT; a file obeys the rule
  of the deepest folder that holds it; "*" as the folders allows any of the project's).
  QT_HEADERS is the folder that holds QtCore/, QtGui/, ... ; a header is of the module whose
  folder holds it.
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'\s*#\s*include\s+([<"])([^>"]+)[>"]')


def parse_rule(text):
    folder, rest = text.split("=", 1)
    folders, modules = rest.split(":", 1)
    return folder.strip("/"), [f.strip("/") for f in folders.split(",") if f], set(m for m in modules.split(",") if m)


def qt_module(header, qt_headers, modules):
    """The Qt module of `header` (<QWidget> or <QtWidgets/QWidget>), or None when it is none of Qt's."""
    if "/" in header:
        top = header.split("/", 1)[0]
        return top if top in modules else None
    if not header.startswith("Q"):
        return None
    for module in modules:
        if os.path.isfile(os.path.join(qt_headers, module, header)):
            return module
    return None


def check_file(path, rule, root, qt_headers, modules, resolve):
    """What `path` includes beyond its rule, one line each."""
    own, allowed_folders, allowed_modules = rule
    failures = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = "%s:%d" % (os.path.relpath(path, root), number)
            module = qt_module(header, qt_headers, modules)
            if module is not None:
                if module not in allowed_modules:
                    failures.append("%s includes <%s> of %s, which %s/ does not link" % (where, header, module, own))
                continue
            target = resolve(header) if kind == '"' else None
            if target is None or "*" in allowed_folders:
                continue  # a system header, or generated (moc, resources)
            folder = os.path.relpath(os.path.dirname(target), root)
            if folder not in allowed_folders:
                failures.append('%s includes "%s" of %s/, which %s/ does not link' % (where, header, folder, own))
    return failures


def check(root, qt_headers, rules):
    """The failures of the files under the rules' folders, and how many files were read."""
    modules = sorted(m for m in os.listdir(qt_headers) if m.startswith("Qt") and os.path.isdir(
        os.path.join(qt_headers, m)))
    if "QtCore" not in modules:
        raise SystemExit("no QtCore/ in %s: not Qt's header folder" % qt_headers)
    # Where the build looks for "..." includes: the file's own folder, then every rule's folder.
    search = [os.path.join(root, folder) for folder, _, _ in rules]

    def rule_of(path):
        relative = os.path.relpath(path, root)
        best = None
        for rule in rules:
            if relative.startswith(rule[0] + os.sep) and (best is None or len(rule[0]) > len(best[0])):
                best = rule
        return best

    def resolver(path):
        def resolve(header):
            for folder in [os.path.dirname(path)] + search:
                candidate = os.path.normpath(os.path.join(folder, header))
                if os.path.isfile(candidate):
                    return candidate
            return None
        return resolve

    files = sorted({os.path.join(directory, name) for folder, _, _ in rules
                    for directory, _, names in os.walk(os.path.join(root, folder))
                    for name in names if name.endswith((".h", ".cpp"))})
    failures = []
    for path in files:
        rule = rule_of(path)
        if rule is not None:
            failures += check_file(path, rule, root, qt_headers, modules, resolver(path))
    return failures, len(files)


def self_test(qt_headers):
    """The check finds a widget and a ui/ header in a lower folder, and passes what is allowed."""
    rules = [parse_rule("low=low:QtCore"), parse_rule("low/ui=low,low/ui:QtCore,QtWidgets"),
             parse_rule("top=*:QtCore,QtWidgets")]
    sources = {
        "low/Core.h": "#include <QString>\n#include <QtCore/QObject>\n#include <vector>\n",
        "low/Core.cpp": '#include "Core.h"\n#include "Core.moc"\n',
        "low/Widget.cpp": '#include "Core.h"\n#include <QWidget>\n',
        "low/Qualified.cpp": "#include <QtWidgets/QLabel>\n",
        "low/Upward.cpp": '#include "ui/Spinner.h"\n',
        "low/ui/Spinner.h": '#include "Core.h"\n#include <QWidget>\n',
        "top/Window.cpp": '#include "ui/Spinner.h"\n#include "Core.h"\n#include <QLabel>\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in sources.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        failures, _ = check(root, qt_headers, rules)
    found = sorted(f.split(":")[0] for f in failures)
    expected = ["low/Qualified.cpp", "low/Upward.cpp", "low/Widget.cpp"]
    if found != expected:
        print("self-test: found %s, expected %s" % (failures, expected))
        return 1
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        return self_test(sys.argv[2])
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    root, qt_headers = sys.argv[1], sys.argv[2]
    failures, files = check(root, qt_headers, [parse_rule(r) for r in sys.argv[3:]])
    for failure in failures:
        print(failure)
    if not files:
        print("no files to check: wrong ROOT or rules")
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
