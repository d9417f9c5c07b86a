"""What a screen reader reads of an application through AT-SPI: its tree as text (role, name,
description, states, value, text, selection, in tree order), the events it raises while keys are
pressed, and keys and clicks given as the X server's input (XTest, through the registry).

Run with the system's python3, which has pyatspi. Every wait is bounded and ends as soon as what
it waits for arrives.
"""

import queue
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

# States worth reading aloud; the rest (showing, visible, sensitive, enabled...) are noise in a
# transcript.
STATES = [
    ("focusable", pyatspi.STATE_FOCUSABLE),
    ("focused", pyatspi.STATE_FOCUSED),
    ("checkable", pyatspi.STATE_CHECKABLE),
    ("checked", pyatspi.STATE_CHECKED),
    ("selectable", pyatspi.STATE_SELECTABLE),
    ("selected", pyatspi.STATE_SELECTED),
    ("editable", pyatspi.STATE_EDITABLE),
    ("read-only", pyatspi.STATE_READ_ONLY),
    ("multi-line", pyatspi.STATE_MULTI_LINE),
    ("expandable", pyatspi.STATE_EXPANDABLE),
    ("expanded", pyatspi.STATE_EXPANDED),
    ("default", pyatspi.STATE_IS_DEFAULT),
    ("unavailable", None),  # not sensitive
    ("defunct", pyatspi.STATE_DEFUNCT),
]


def find_application(name, seconds=20.0):
    """The application registered on the accessibility bus under `name`, waited for."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        pump(0.02)
    desktop = pyatspi.Registry.getDesktop(0)
    seen = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    raise RuntimeError("the application %r did not appear on the accessibility bus (there: %r)"
                       % (name, [app.name for app in seen if app is not None]))


def pump(seconds):
    """Runs the event loop for at most `seconds`, handling what arrives."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not context.iteration(False):
            time.sleep(0.005)


def states_of(node):
    s = node.getState()
    words = []
    for word, state in STATES:
        if state is None:
            if not s.contains(pyatspi.STATE_SENSITIVE):
                words.append(word)
        elif s.contains(state):
            words.append(word)
    return words


def describe(node):
    """One line of what a reader says of a node."""
    parts = ["%s %r" % (node.getRoleName(), node.name)]
    if node.description:
        parts.append("desc=%r" % node.description)
    states = states_of(node)
    if states:
        parts.append("[%s]" % ",".join(states))
    try:
        value = node.queryValue()
        parts.append("value=%g of %g..%g" % (value.currentValue, value.minimumValue,
                                             value.maximumValue))
    except NotImplementedError:
        pass
    try:
        text = node.queryText()
        parts.append("text=%r" % text.getText(0, -1))
        if text.getNSelections() > 0:
            parts.append("selection=%r" % (text.getSelection(0),))
    except NotImplementedError:
        pass
    return " ".join(parts)


def transcript(root, depth=0):
    """The tree under `root` in tree order, one line per node, indented by depth."""
    lines = ["  " * depth + describe(root)]
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            lines.extend(transcript(child, depth + 1))
    return lines


def find(root, predicate):
    """The first node in tree order that the predicate accepts, or None."""
    if predicate(root):
        return root
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            found = find(child, predicate)
            if found is not None:
                return found
    return None


def walk(root):
    yield root
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


class EventLog:
    """Collects the events of some kinds while it listens."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.events = []
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._heard, kind)

    def _heard(self, event):
        try:
            name = event.source.name
            role = event.source.getRoleName()
        except Exception:  # the source went while the event travelled
            name, role = "?", "?"
        self.events.append((event.type, role, name, event.detail1, str(event.any_data)))

    def wait_for(self, predicate, seconds=5.0, start=0):
        """Waits until an event from the `start`th on that the predicate accepts has arrived;
        the event, or None."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for event in self.events[start:]:
                if predicate(event):
                    return event
            pump(0.01)
        return None

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._heard, kind)


KEYSYMS = {
    "Tab": 0xFF09, "Return": 0xFF0D, "Escape": 0xFF1B, "F1": 0xFFBE, "F2": 0xFFBF, "F5": 0xFFC2,
    "F8": 0xFFC5, "F9": 0xFFC6, "F10": 0xFFC7, "Up": 0xFF52, "Down": 0xFF54, "Left": 0xFF51,
    "Right": 0xFF53, "space": 0x20, "BackSpace": 0xFF08, "Home": 0xFF50, "End": 0xFF57, "Page_Up": 0xFF55,
    "Page_Down": 0xFF56, "Menu": 0xFF67,
}


# The X server's modifier masks, for keys pressed with modifiers ("Shift+Left").
MODIFIERS = {"Shift": 1 << 0, "Control": 1 << 2, "Alt": 1 << 3}


def press(keyname):
    """A key pressed and released on the X server (XTest), with the modifiers it names held
    ("Shift+Left", "Control+Home")."""
    *held, key = keyname.split("+") if keyname != "+" else ["+"]
    mask = 0
    for modifier in held:
        mask |= MODIFIERS[modifier]
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
    keysym = KEYSYMS[key] if key in KEYSYMS else ord(key)
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    if mask:
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)


def type_text(text):
    for ch in text:
        pyatspi.Registry.generateKeyboardEvent(ord(ch), None, pyatspi.KEY_SYM)


def click(x, y):
    pyatspi.Registry.generateMouseEvent(x, y, "b1c")


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


class ProgramLines:
    """A program's standard output, line by line as it comes, waited for while the reader's
    events are handled."""

    def __init__(self, stream):
        self._queue = queue.Queue()
        threading.Thread(target=lambda: [self._queue.put(text.strip()) for text in stream],
                         daemon=True).start()

    def next(self, seconds=10.0):
        """The next line, or None when none came within the time."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                return self._queue.get(timeout=0.02)
            except queue.Empty:
                pump(0.01)
        return None


def end_process(process, seconds=20):
    """Ends a program the script started, if it still runs."""
    if process.poll() is None:
        process.terminate()
        process.wait(timeout=seconds)


class Checks:
    """A script's checks: each printed as it is made, the failures counted for the exit status."""

    def __init__(self):
        self.passed = []
        self.failed = []

    def __call__(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        (self.passed if condition else self.failed).append(what)

    def summary(self):
        """Prints the counts; the process's exit status (1 when a check failed)."""
        print("%d passed, %d failed" % (len(self.passed), len(self.failed)))
        return 1 if self.failed else 0
