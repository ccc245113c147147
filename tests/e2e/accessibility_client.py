# SPDX-License-Identifier: GPL-3.0-or-later
"""A screen reader's side of a text area: listens on the accessibility bus (AT-SPI, through
pyatspi) to a program holding a text area, types keys into it with xdotool one step at a time,
and checks what each step told: text-changed:insert and :delete with their place (detail1),
length (detail2) and text (any_data), text-selection-changed with the selection then read back
through the text interface, and the caret's place.

Run by accessibility_test.sh inside a D-Bus session of its own, on $DISPLAY.
Usage: accessibility_client.py <accessible_area> <log file>. Exits 1 at the first difference.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# The longest anything may take to be heard, under any load: a bound on waiting for an event,
# never a pause.
PATIENCE = 90

NAME = "Área acessível"
TEXT_EVENTS = ("object:text-changed:insert", "object:text-changed:delete", "object:text-selection-changed")

program_path, log_path = sys.argv[1], sys.argv[2]
heard = []  # (type, detail1, detail2, any_data, source) of every event since the step began
program = None


def fail(why):
    print("FAIL: " + why, file=sys.stderr)
    for event in heard:
        print("  heard: %s %d %d %r" % event[:4], file=sys.stderr)
    sys.exit(1)


def listen(event):
    data = event.any_data if isinstance(event.any_data, (str, int)) else None
    heard.append((event.type, event.detail1, event.detail2, data, event.source))


def wait_for(what, found):
    """Runs the bus's events until found() holds, or fails after PATIENCE seconds."""
    deadline = time.monotonic() + PATIENCE
    context = GLib.MainContext.default()
    while not found():
        if program.poll() is not None:
            fail("the program ended (status %d) while waiting for %s" % (program.returncode, what))
        if time.monotonic() > deadline:
            fail("waited %ds for %s" % (PATIENCE, what))
        context.iteration(True)  # woken at the latest by the tick below


def describe(event):
    kind, detail1, detail2, data = event[:4]
    if kind == "object:text-selection-changed":
        return "selection"
    return "%s %d %d %r" % (kind.rsplit(":", 1)[1], detail1, detail2, data)


def step(keys, caret, told, selection=None):
    """Types `keys` (xdotool's names) and waits for the caret to be told at `caret`; the text
    and selection events heard on the way must be `told`, and the selection read back
    `selection` (start, end), or none."""
    del heard[:]
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + keys.split(), check=True)
    wait_for("the caret at %d after %s" % (caret, keys),
             lambda: any(e[0] == "object:text-caret-moved" and e[1] == caret for e in heard))
    got = [describe(e) for e in heard if e[0] in TEXT_EVENTS]
    if got != told:
        fail("after %s: told %s, not %s" % (keys, got, told))
    text = area.queryText()
    if selection is None:
        if text.getNSelections() != 0:
            fail("after %s: a selection %s is left" % (keys, text.getSelection(0)))
    elif text.getNSelections() != 1 or tuple(text.getSelection(0)) != selection:
        fail("after %s: the selection read is %s, not %s" % (
            keys, text.getSelection(0) if text.getNSelections() else "none", selection))
    if text.caretOffset != caret:
        fail("after %s: the caret read is at %d, not %d" % (keys, text.caretOffset, caret))
    print("%-16s %s" % (keys, ", ".join(got) or "(only the caret)"))


# Listening before the program starts: Qt asks the registry at its start which events anyone
# listens to, and sends only those.
pyatspi.Registry.registerEventListener(
    listen, "object:text-changed:insert", "object:text-changed:delete", "object:text-selection-changed",
    "object:text-caret-moved", "object:state-changed:focused")
GLib.timeout_add(100, lambda: True)  # the tick that lets wait_for look at its deadline

with open(log_path, "w") as log:
    program = subprocess.Popen([program_path, "abcdef"], stdout=log, stderr=subprocess.STDOUT)
try:
    # The area told focused: the program is up, its bridge knows what is listened to, and the
    # window has the keyboard.
    def focused_area():
        for kind, detail1, _, _, source in heard:
            if kind == "object:state-changed:focused" and detail1 == 1 and source.name == NAME:
                return source
        return None
    wait_for("the text area to take the focus", lambda: focused_area() is not None)
    area = focused_area()
    if area.getRole() != pyatspi.ROLE_TEXT or area.queryText().getText(0, -1) != "abcdef":
        fail("the focused object is %s holding %r" % (area.getRoleName(), area.queryText().getText(0, -1)))

    step("x", 7, ["insert 6 1 'x'"])
    step("BackSpace", 6, ["delete 6 1 'x'"])
    step("Home", 0, [])
    step("Delete", 0, ["delete 0 1 'a'"])                        # bcdef
    step("shift+Right", 1, ["selection"], (0, 1))
    step("shift+Right", 2, ["selection"], (0, 2))
    step("ctrl+x", 0, ["delete 0 2 'bc'", "selection"])          # def, "bc" on the clipboard
    step("End", 3, [])
    step("shift+Left", 2, ["selection"], (2, 3))
    step("ctrl+v", 4, ["delete 2 1 'f'", "insert 2 2 'bc'", "selection"])  # debc
    step("shift+Home", 0, ["selection"], (0, 4))
    step("z", 1, ["delete 0 4 'debc'", "insert 0 1 'z'", "selection"])     # typed over it
    step("ctrl+z", 4, ["delete 0 1 'z'", "insert 0 4 'debc'", "selection"], (0, 4))
    step("Right", 4, ["selection"])
    if area.queryText().getText(0, -1) != "debc":
        fail("the text read at the end is %r, not 'debc'" % area.queryText().getText(0, -1))
finally:
    program.terminate()
    program.wait()
