#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads one window of the running program over AT-SPI, as a screen reader does.

Lists every object of the window (role, name, description, states), walks it with Tab and
Shift+Tab (keys typed with xdotool), and for the cleanup window ticks a row with Space and starts
a run with Return while listening to the events a screen reader listens to. Prints what it saw and
writes it to --artifact; ends with 1 when a check fails.

"watch" reads the cleanup window of the program --pid until it is ended, and keeps what it shows
in --out as JSON (replaced whole after each reading): what end-to-end tests look at from outside.
"read" reads any window of the program --pid once it shows, and writes its objects to --out.

Runs on the desktop of its environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS with org.a11y.Bus on it).
"""

import argparse
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

WAIT = 60  # seconds: an upper bound on a slow shared machine, never a measure of speed
WATCH_PERIOD = 0.2  # seconds between two readings of a watched window

lines = []
failures = []


def say(text=""):
    lines.append(text)
    print(text, flush=True)


def fail(text):
    failures.append(text)
    say("FAIL: " + text)


def pump_until(ready, seconds=WAIT):
    """Runs the event loop until ready() holds or `seconds` have passed; returns ready()."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if ready():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)


def quoted(text):
    return json.dumps(text or "", ensure_ascii=False)


def children(obj):
    try:
        return [obj.getChildAtIndex(i) for i in range(obj.childCount)]
    except GLib.Error:
        return []


def walk(obj, depth=0):
    yield depth, obj
    for child in children(obj):
        if child is not None:
            yield from walk(child, depth + 1)


def states(obj):
    try:
        return obj.getState()
    except GLib.Error:
        return None


def has(obj, state):
    s = states(obj)
    return s is not None and s.contains(state)


def key_of(obj):
    """Where an object sits in its application: its index path from the top."""
    path = []
    while obj is not None and obj.getRole() != pyatspi.ROLE_APPLICATION:
        path.append(obj.getIndexInParent())
        obj = obj.parent
    return tuple(reversed(path))


def labelled_by(obj):
    try:
        relations = obj.getRelationSet()
    except GLib.Error:
        return []
    names = []
    for relation in relations:
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def describe(obj):
    flags = []
    for name, state in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                        ("checked", pyatspi.STATE_CHECKED)):
        if has(obj, state):
            flags.append(name)
    if not has(obj, pyatspi.STATE_ENABLED):
        flags.append("disabled")
    if not has(obj, pyatspi.STATE_SHOWING):
        flags.append("not showing")
    text = "%s name=%s description=%s" % (obj.getRoleName(), quoted(obj.name), quoted(obj.description))
    label = labelled_by(obj)
    if label:
        text += " labelled-by=%s" % ", ".join(quoted(n) for n in label)
    return text + (" [%s]" % ", ".join(flags) if flags else "")


def find_window(name, roles):
    """The showing top-level object named `name` of any application on the bus."""
    found = []

    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if app is None:
                continue
            for top in children(app):
                if top is not None and top.name == name and top.getRoleName() in roles and has(
                        top, pyatspi.STATE_SHOWING):
                    try:
                        app.set_cache_mask(Atspi.Cache.NONE)  # every state read asks the program
                    except (AttributeError, GLib.Error):
                        pass
                    found.append(top)
                    return True
        return False

    if not pump_until(look):
        say("The top-level objects on the bus:")
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app is not None:
                say("  application %s" % quoted(app.name))
                for top in children(app):
                    if top is not None:
                        say("    " + describe(top))
    return found[0] if found else None


def listing(window):
    say("%s, every object (role, name, description, states):" % quoted(window.name))
    for depth, obj in walk(window):
        say("  " * (depth + 1) + describe(obj))
    say()


def controls_of(window):
    """What Tab must reach: every showing, enabled, focusable object."""
    return [obj for _, obj in walk(window) if has(obj, pyatspi.STATE_FOCUSABLE) and has(obj, pyatspi.STATE_SHOWING)
            and has(obj, pyatspi.STATE_ENABLED)]


def focused(window):
    for _, obj in walk(window):
        if has(obj, pyatspi.STATE_FOCUSED):
            return obj
    return None


def press(key):
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)


def press_until_focus_moves(window, key):
    before = focused(window)
    before_key = key_of(before) if before is not None else None
    press(key)
    moved = pump_until(lambda: (lambda now: now is not None and key_of(now) != before_key)(focused(window)))
    return focused(window) if moved else None


def check_keyboard(window):
    """Tab reaches every control once and comes back to the first; Shift+Tab goes back."""
    controls = controls_of(window)
    if not pump_until(lambda: focused(window) is not None):
        fail("no object of %s has the keyboard focus" % quoted(window.name))
        return
    start = focused(window)
    order = [start]
    say("Tab order:")
    say("  " + describe(start))
    for _ in range(len(controls)):
        now = press_until_focus_moves(window, "Tab")
        if now is None:
            fail("Tab does not move the focus on from %s" % describe(order[-1]))
            return
        order.append(now)
        say("  Tab -> " + describe(now))
    reached = {key_of(obj) for obj in order}
    for control in controls:
        if key_of(control) not in reached:
            fail("Tab never reaches %s" % describe(control))
        if not control.name:
            fail("a control has no accessible name: %s" % describe(control))
    if key_of(order[-1]) != key_of(start):
        fail("after %d presses of Tab the focus is not back on the first control" % len(controls))
    back = press_until_focus_moves(window, "shift+Tab")
    say("  Shift+Tab -> " + (describe(back) if back is not None else "(nothing)"))
    if back is None or key_of(back) != key_of(order[-2]):
        fail("Shift+Tab does not go back to the previous control")
    say()


class Recorder:
    """The events a screen reader listens to, as they arrive."""
    kinds = ["object:property-change:accessible-name", "object:property-change:accessible-description",
             "object:text-changed", "object:state-changed:checked", "object:state-changed:focused",
             "object:announcement", "window:activate", "window:deactivate"]

    def __init__(self):
        self.events = []
        self.started = time.monotonic()  # the window was activated before
        pyatspi.Registry.registerEventListener(self.on_event, *self.kinds)

    def on_event(self, event):
        # A name change carries no text: a reader asks the source for its name when the event comes.
        source = event.source
        try:
            self.events.append({"type": event.type, "role": source.getRoleName(), "name": source.name,
                                "data": event.any_data if isinstance(event.any_data, str) else "",
                                "key": key_of(source), "at": time.monotonic()})
        except GLib.Error:
            pass

    def settled(self, window, seconds):
        """Whether `window` has been active for `seconds`, as before a user's deliberate key."""
        activated = [e["at"] for e in self.events if e["type"] == "window:activate" and e["key"] == key_of(window)]
        return time.monotonic() - max(activated + [self.started]) >= seconds

    def wait_for(self, since, matches):
        return pump_until(lambda: any(matches(e) for e in self.events[since:]))

    def show(self, since, title):
        say(title)
        for e in self.events[since:]:
            say("  %s from %s, whose name then was %s%s" %
                (e["type"], e["role"], quoted(e["name"]), " (%s)" % quoted(e["data"]) if e["data"] else ""))
        say()


def cleanup_parts(window):
    """The cleanup window's parts by their roles and places: each row's check box, its size (the
    label beside it) and its detail (the label below), the total (the label beside the run button),
    the status line (the window's last label of its own) and the run button."""
    objects = [obj for _, obj in walk(window)]
    rows = []
    for box in [obj for obj in objects if obj.getRole() == pyatspi.ROLE_CHECK_BOX]:
        row = box.parent
        block = row.parent if row is not None else None
        size = [c for c in children(row) if c is not None and c.getRole() == pyatspi.ROLE_LABEL]
        detail = [c for c in children(block) if c is not None and c.getRole() == pyatspi.ROLE_LABEL]
        rows.append((box, size[0] if size else None, detail[0] if detail else None))
    buttons = [obj for obj in objects if obj.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    run = buttons[-1] if buttons else None
    total = [c for c in children(run.parent) if c is not None and c.getRole() == pyatspi.ROLE_LABEL] if run else []
    own = [c for c in children(window) if c is not None and c.getRole() == pyatspi.ROLE_LABEL]
    return {"rows": rows, "total": total[0] if total else None, "status": own[-1] if len(own) > 1 else None,
            "run": run}


def cleanup_texts(window, parts):
    """What the cleanup window shows, as the watch mode writes it."""
    rows = []
    for box, size, detail in parts["rows"]:
        shown = size.name if size is not None else ""
        name = box.name or ""
        suffix = ", " + shown
        rows.append({"title": name[:-len(suffix)] if shown and name.endswith(suffix) else name,
                     "name": name, "detail": box.description or "",
                     "detailLabel": detail.name if detail is not None else "", "size": shown,
                     "checked": has(box, pyatspi.STATE_CHECKED), "enabled": has(box, pyatspi.STATE_ENABLED)})
    run, status = parts["run"], parts["status"]
    extents = run.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) if run is not None else None
    return {"title": window.name, "rows": rows,
            "total": parts["total"].name if parts["total"] is not None else "",
            "status": status.name if status is not None else "",
            "runEnabled": run is not None and has(run, pyatspi.STATE_ENABLED),
            "runButton": [extents.x, extents.y, extents.width, extents.height] if extents is not None else [],
            "showing": has(window, pyatspi.STATE_SHOWING)}


def check_cleanup(window, args, recorder):
    parts = cleanup_parts(window)
    texts = cleanup_texts(window, parts)
    boxes = [box for box, _, _ in parts["rows"]]
    if not boxes:
        fail("no check boxes")
        return
    # The rows in order: the title with the size beside it, the detail below it as description.
    for (box, size, detail), row in zip(parts["rows"], texts["rows"]):
        if size is None or not row["name"].endswith(", " + row["size"]) or not row["size"]:
            fail("the check box %s is not named by its title and the size beside it (%s)" %
                 (quoted(row["name"]), quoted(row["size"])))
        if detail is None or row["detail"] != row["detailLabel"]:
            fail("the check box of %s is described as %s, not by its detail %s" %
                 (quoted(row["title"]), quoted(row["detail"]), quoted(row["detailLabel"])))
    total = parts["total"]
    if total is None or not total.name.startswith(args.total_prefix):
        fail("no label beside the run button reads the total (%s)" % quoted(texts["total"]))
        return
    buttons = [obj for _, obj in walk(window) if obj.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    if not buttons or not all(b.name for b in buttons):
        fail("a button without a name")

    check_keyboard(window)

    # Space on the first row changes the total: its label must say so.
    first = boxes[:1]
    while key_of(focused(window)) != key_of(first[0]):
        if press_until_focus_moves(window, "Tab") is None:
            fail("Tab does not reach the first row")
            return
    before = total.name
    since = len(recorder.events)
    press("space")
    announced = recorder.wait_for(since, lambda e: e["key"] == key_of(total) and e["type"].startswith(
        "object:property-change:accessible-name") and e["name"] != before)
    recorder.show(since, "Events after Space on %s:" % quoted(first[0].name))
    if not announced:
        fail("unticking a row changes the total (%s now) without a name-change event from its label" %
             quoted(total.name))
    press("space")
    pump_until(lambda: total.name == before)

    # Return runs the ticked rows: the status line names the run, then its report.
    status = [parts["status"]] if parts["status"] is not None and not parts["status"].name else []
    # The window ignores Return until it has held the focus for a second.
    pump_until(lambda: recorder.settled(window, 1.5))
    since = len(recorder.events)
    press("Return")
    changes = lambda: [e for e in recorder.events[since:] if e["type"].startswith(
        "object:property-change:accessible-name") and status and e["key"] == key_of(status[0])]
    reported = pump_until(lambda: len(changes()) >= 2 and status[0].name.startswith(args.report_prefix))
    recorder.show(since, "Events after Return (the run):")
    say("Activations of the window while this ran: %d" % len(
        [e for e in recorder.events if e["type"] == "window:activate" and e["key"] == key_of(window)]))
    if not status:
        fail("no empty label of the window's own holds the status line (%s)" % quoted(texts["status"]))
    elif not reported:
        fail("the status line (%s now) sent %d name-change events, not one for %s and one for the report" %
             (quoted(status[0].name), len(changes()), quoted(args.busy_text)))
    if not pump_until(lambda: focused(window) is not None):
        fail("after the run no control has the keyboard focus")
    else:
        say("After the run the focus is on " + describe(focused(window)))


def check_dialog(window, args):
    objects = [obj for _, obj in walk(window)]
    fields = [obj for obj in objects if obj.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
    labels = [obj.name for obj in objects if obj.getRole() == pyatspi.ROLE_LABEL]
    if len(fields) != len(args.field):
        fail("%d text fields, expected %d" % (len(fields), len(args.field)))
    for field, caption in zip(fields, args.field):
        if not field.name.endswith(caption) or field.name not in labels:
            fail("the field %s is not named by its row %s" % (describe(field), quoted(caption)))
    buttons = [obj.name for obj in objects if obj.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    for button in args.button:
        if button not in buttons:
            fail("no button named %s" % quoted(button))
    if fields and key_of(focused(window) or window) != key_of(fields[0]):
        fail("the first field does not have the focus when the dialog opens")
    check_keyboard(window)


def showing_window(pid, name):
    """The showing top-level object named `name` of the program `pid`, or None."""
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        for top in children(app):
            if top is not None and top.name == name and has(top, pyatspi.STATE_SHOWING):
                try:
                    app.set_cache_mask(Atspi.Cache.NONE)  # every read asks the program
                except (AttributeError, GLib.Error):
                    pass
                return top
    return None


def read(args):
    """Waits for the window named --window of the program --pid to show, and writes each of its
    objects (role, name, description), in the order of the tree, to --out as JSON."""
    window = None

    def shown():
        nonlocal window
        window = showing_window(args.pid, args.window)
        return window is not None

    if not pump_until(shown):
        fail("no showing window named %s of process %d" % (quoted(args.window), args.pid))
        return 1
    objects = [{"role": obj.getRoleName(), "name": obj.name or "", "description": obj.description or ""}
               for _, obj in walk(window)]
    for item in objects:
        say("%s name=%s description=%s" % (item["role"], quoted(item["name"]), quoted(item["description"])))
    with open(args.out, "w", encoding="utf-8") as out:
        json.dump(objects, out, ensure_ascii=False)
    return 0


def watch(args):
    """Reads the window named --window of the program --pid every WATCH_PERIOD and writes what it
    shows to --out, until ended. The status line's name changes are counted as they come: each
    run sets it twice (its busy text, then its report), also when a run is too short to be read."""
    state = {"window": None, "parts": None, "changes": 0}

    def same(a, b):
        return a is not None and b is not None and a.path == b.path and a.get_process_id() == b.get_process_id()

    def on_name_change(event):
        try:
            if state["parts"] is not None and same(event.source, state["parts"]["status"]):
                state["changes"] += 1
        except GLib.Error:
            pass

    pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

    while os.getppid() != 1:
        pump_until(lambda: False, WATCH_PERIOD)
        try:
            if state["window"] is None or not has(state["window"], pyatspi.STATE_SHOWING):
                shown = showing_window(args.pid, args.window)
                if shown is not None and not same(shown, state["window"]):
                    # A new window (the last one went once closed): its own count.
                    state.update(window=shown, parts=None, changes=0)
            if state["window"] is None:
                continue
            # Found anew each time: a window read while it was being built may have lacked parts.
            state["parts"] = cleanup_parts(state["window"])
            texts = cleanup_texts(state["window"], state["parts"])
        except (GLib.Error, NotImplementedError):
            # The window went (its controls answer no more): wait for the next one.
            state.update(window=None, parts=None, changes=0)
            continue
        # The reads' replies came after the events sent before them: count those too.
        pump_until(lambda: True, 0)
        texts["busy"] = texts["status"] == args.busy_text
        texts["runsStarted"] = (state["changes"] + 1) // 2
        with open(args.out + ".new", "w", encoding="utf-8") as out:
            json.dump(texts, out, ensure_ascii=False)
        os.replace(args.out + ".new", args.out)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["cleanup", "dialog", "watch", "read"])
    parser.add_argument("--window", required=True, help="the window's accessible name")
    parser.add_argument("--artifact", help="cleanup, dialog: where the listing goes")
    parser.add_argument("--pid", type=int, help="watch, read: the program's process id")
    parser.add_argument("--out", help="watch, read: the file that holds what the window shows")
    parser.add_argument("--total-prefix", default="", help="cleanup: how the total begins")
    parser.add_argument("--report-prefix", default="")
    parser.add_argument("--busy-text", default="")
    parser.add_argument("--field", action="append", default=[], help="dialog: a field's row text, in order")
    parser.add_argument("--button", action="append", default=[], help="dialog: a button's name")
    args = parser.parse_args()
    if args.mode == "watch":
        return watch(args)
    if args.mode == "read":
        return read(args)

    recorder = Recorder()
    window = find_window(args.window, ("frame", "dialog", "window"))
    if window is None:
        fail("no showing window named %s on the accessibility bus" % quoted(args.window))
    else:
        listing(window)
        if args.mode == "cleanup":
            check_cleanup(window, args, recorder)
        else:
            check_dialog(window, args)
    say("%d failure(s)" % len(failures))
    with open(args.artifact, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
