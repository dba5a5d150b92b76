#!/usr/bin/python3
# A minimal screen reader for the end-to-end tests: it listens on the accessibility bus (AT-SPI,
# through pyatspi) as Orca does, records what the application tells it, and answers questions about
# the accessible tree. One command a line on standard input, one JSON line of answer on standard
# output:
#   app NAME SECONDS         wait until an application of that name is on the bus
#   mark                     forget the events recorded so far
#   events                   the events since the last mark (after the bus is drained)
#   wait-focus ROLE SECONDS  wait until a focus event on an object of that role arrives
#   find ROLE [NAME]         describe the first object of the role (and name) in the application
#   focused                  describe the object that last received focus
#   cell ROW COLUMN          describe the cell at ROW, COLUMN of the application's first table
# Each event: type, detail1, and the source's role, name, description, states and (for a table
# cell) row and column; text-changed events carry their text.

import json
import select
import sys
import time

import pyatspi
from gi.repository import GLib

EVENT_TYPES = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:text-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "window:activate",
    "window:deactivate",
]

app = None
events = []
last_focus = None
context = GLib.MainContext.default()


def pump(seconds=0.0):
    """Dispatches what the bus brought, for at least `seconds`."""
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        left = end - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.01))


def states(acc):
    try:
        return sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())
    except Exception:
        return []


def cell_place(acc):
    """Row and column of a table cell, from its table (headers are not counted)."""
    try:
        parent = acc.parent
        table = parent.queryTable()
        index = acc.getIndexInParent()
        return table.getRowAtIndex(index), table.getColumnAtIndex(index)
    except Exception:
        return None, None


def describe(acc):
    if acc is None:
        return None
    try:
        info = {
            "role": acc.getRoleName(),
            "name": acc.name,
            "description": acc.description,
            "states": states(acc),
            "children": acc.childCount,
        }
    except Exception as e:  # the object went away
        return {"role": "gone", "error": str(e)}
    if info["role"] == "table cell":
        info["row"], info["column"] = cell_place(acc)
    try:
        table = acc.queryTable()
        info["rows"] = table.nRows
        info["columns"] = table.nColumns
    except Exception:
        pass
    try:
        text = acc.queryText()
        info["text"] = text.getText(0, -1)
    except Exception:
        pass
    return info


def on_event(event):
    global last_focus
    try:
        if app is not None and event.host_application is not None and event.host_application.name != app.name:
            return
    except Exception:
        pass
    record = {"type": event.type, "detail1": event.detail1}
    record.update(describe(event.source) or {})
    if event.type.startswith("object:text-changed"):
        record["changed"] = str(event.any_data)
    events.append(record)
    if event.type == "focus:" or (event.type == "object:state-changed:focused" and event.detail1 == 1):
        last_focus = event.source


def find(acc, role, name, depth=0):
    if acc is None or depth > 40:
        return None
    try:
        if acc.getRoleName() == role and (name is None or acc.name == name):
            return acc
        for i in range(acc.childCount):
            found = find(acc.getChildAtIndex(i), role, name, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def drain():
    """Lets the application answer one call (so that it has sent what it had to send before),
    then dispatches what arrived."""
    pump(0.05)
    try:
        if app is not None:
            app.childCount
            for i in range(app.childCount):
                app.getChildAtIndex(i).name
    except Exception:
        pass
    pump(0.05)


def command(words):
    global app, events
    if words[0] == "app":
        deadline = time.monotonic() + float(words[2])
        while time.monotonic() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(i)
                if candidate is not None and candidate.name == words[1] and candidate.childCount > 0:
                    app = candidate
                    return {"ok": True}
            pump(0.2)
        return {"ok": False}
    if words[0] == "mark":
        drain()
        events = []
        return {"ok": True}
    if words[0] == "events":
        drain()
        return {"ok": True, "events": events}
    if words[0] == "wait-focus":
        deadline = time.monotonic() + float(words[2])
        while time.monotonic() < deadline:
            for e in events:
                if e["type"] == "focus:" and e.get("role") == words[1].replace("_", " "):
                    return {"ok": True}
            pump(0.02)
        return {"ok": False}
    if words[0] == "find":
        drain()
        name = " ".join(words[2:]) if len(words) > 2 else None
        found = find(app, words[1].replace("_", " "), name)
        return {"ok": found is not None, "object": describe(found)}
    if words[0] == "cell":
        drain()
        table = find(app, "table", None)
        cell = table.queryTable().getAccessibleAt(int(words[1]), int(words[2])) if table is not None else None
        return {"ok": cell is not None, "object": describe(cell)}
    if words[0] == "focused":
        drain()
        return {"ok": last_focus is not None, "object": describe(last_focus)}
    return {"ok": False, "error": "unknown command"}


def main():
    pyatspi.Registry.registerEventListener(on_event, *EVENT_TYPES)
    print(json.dumps({"ok": True, "ready": True}), flush=True)
    while True:
        pump()
        ready, _, _ = select.select([sys.stdin], [], [], 0.02)
        if not ready:
            continue
        line = sys.stdin.readline()
        if not line:
            return
        words = line.split()
        if not words:
            continue
        try:
            answer = command(words)
        except Exception as e:
            answer = {"ok": False, "error": repr(e)}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
