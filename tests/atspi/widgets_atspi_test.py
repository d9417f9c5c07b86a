"""The client's widget window read from outside as a screen reader reads it (run by
with_display.sh): the tree matches its transcript (the first control focused as the window opens),
Tab walks the controls in creation order with a focus event each, typed keys reach the edit, the
live region's text is announced as the window's notification, a list's new row is told selected
(the row left unselected), a combo box's item chosen takes the focus
and the selection, every control is drawn inside the extents the reader is told, a control freed
while the reader holds it answers as gone, and random keys and clicks for a bounded time leave a
consistent tree.

    python3 widgets_atspi_test.py PROGRAM GOLDEN ARTEFACT_FOLDER [--update]
"""

import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402

check = reader.Checks()


def start(program, artefacts):
    process = subprocess.Popen([program, "--report", artefacts], stdout=subprocess.PIPE,
                               text=True)
    line = process.stdout.readline().strip()
    if line != "ready":
        process.kill()
        raise RuntimeError("the window program did not start (%r)" % line)
    return process


def frame_of(app):
    return reader.find(app, lambda n: n.getRoleName() == "frame")


def focused_name(events):
    return [e[2] for e in events if e[0].startswith("object:state-changed:focused") and e[3] == 1]


def test_transcript(app, golden, update):
    lines = reader.transcript(frame_of(app))
    text = "\n".join(lines) + "\n"
    if update:
        with open(golden, "w") as f:
            f.write(text)
    with open(golden) as f:
        expected = f.read()
    check(text == expected, "the tree matches %s" % os.path.basename(golden))
    if text != expected:
        print(text)


def test_tab_walk(log):
    names = []
    for _ in range(4):
        before = len(log.events)
        reader.press("Tab")
        event = log.wait_for(lambda e: e[0].startswith("object:state-changed:focused")
                             and e[3] == 1, start=before)
        names.append(event[2] if event else None)
    check(names == ["Sound", "Nickname", "", ""],
          "Tab walks from OK to Sound, Nickname, the shortcut edit and the drop-down list with a "
          "focus event each: %r" % names)


def test_typing(app, log):
    edit = reader.find(app, lambda n: n.getRoleName() == "text" and n.name == "Nickname")
    check(edit is not None, "the edit is in the tree")
    if edit is None:
        return
    before = len(log.events)
    edit.queryAction().doAction(edit.queryAction().nActions - 1)  # SetFocus
    log.wait_for(lambda e: e[2] == "Nickname" and e[3] == 1, start=before)
    reader.type_text("hello")
    deadline = time.monotonic() + 5
    text = ""
    while time.monotonic() < deadline and text != "hello":
        reader.pump(0.02)
        text = edit.queryText().getText(0, -1)
    check(text == "hello", "typed keys reach the edit: %r" % text)


def test_list_selection(app, log):
    friends = reader.find(app, lambda n: n.getRoleName() == "list" and n.name == "Friends")
    check(friends is not None, "the list is in the tree")
    if friends is None:
        return
    before = len(log.events)
    friends.queryAction().doAction(friends.queryAction().nActions - 1)  # SetFocus
    log.wait_for(lambda e: e[0].startswith("object:state-changed:focused") and e[3] == 1,
                 start=before)
    before = len(log.events)
    reader.press("Down")
    selected = log.wait_for(lambda e: e[0].startswith("object:state-changed:selected")
                            and e[2] == "bob" and e[3] == 1, start=before)
    check(selected is not None, "the row moved to is told selected: %r" % (selected,))
    left = log.wait_for(lambda e: e[0].startswith("object:state-changed:selected")
                        and e[2] == "ann" and e[3] == 0, start=before)
    check(left is not None, "the row left is told unselected: %r" % (left,))


def test_combo_box_selection(app, log):
    """The status box's items are its children, the chosen one its text; Up chooses the item
    before, which takes the focus and the selection from the one left."""
    combo = reader.find(app, lambda n: n.getRoleName() == "combo box" and n.childCount == 2)
    check(combo is not None, "the combo box is in the tree")
    if combo is None:
        return
    items = [combo.getChildAtIndex(i).name for i in range(combo.childCount)]
    check(items == ["online", "away"] and combo.queryText().getText(0, -1) == "away",
          "the combo box's items are its children and its text the chosen one: %r" % items)
    before = len(log.events)
    combo.queryAction().doAction(combo.queryAction().nActions - 1)  # SetFocus
    log.wait_for(lambda e: e[0].startswith("object:state-changed:focused") and e[3] == 1,
                 start=before)
    before = len(log.events)
    reader.press("Up")
    focused = log.wait_for(lambda e: e[0].startswith("object:state-changed:focused")
                           and e[1] == "list item" and e[2] == "online" and e[3] == 1,
                           start=before)
    check(focused is not None, "the item chosen takes the focus: %r" % (focused,))
    chosen = log.wait_for(lambda e: e[0].startswith("object:state-changed:selected")
                          and e[2] == "online" and e[3] == 1, start=before)
    left = log.wait_for(lambda e: e[0].startswith("object:state-changed:selected")
                        and e[2] == "away" and e[3] == 0, start=before)
    check(chosen is not None and left is not None,
          "the item chosen is told selected, the one left unselected: %r"
          % [(e[2], e[3]) for e in log.events[before:]
             if e[0].startswith("object:state-changed:selected")])
    check(combo.queryText().getText(0, -1) == "online", "its text is the item chosen")


def test_live_region(log):
    # The application hears of new listeners a little after they are registered: F9 is pressed
    # until the first event comes, which shows that the listeners work for the tests after it.
    event = None
    for _ in range(10):
        before = len(log.events)
        reader.press("F9")
        event = log.wait_for(lambda e: e[0] == "object:property-change:accessible-name"
                             and e[2] == "Saved", seconds=1.0, start=before)
        if event is not None:
            break
    shown = log.wait_for(lambda e: e[0] == "object:state-changed:showing" and e[3] == 1
                         and e[1] == "notification" and e[2] == "Saved")
    check(event is not None and event[1] == "notification",
          "the live region's text is the name of the window's notification: %r" % (event,))
    check(shown is not None, "which shows, as screen readers speak it: %r" % (shown,))


def test_painted_inside_extents(app, artefacts):
    frame = frame_of(app)
    fx, fy, _, _ = reader.extents(frame)
    painted = {}
    with open(os.path.join(artefacts, "painted.txt")) as f:
        for line in f:
            name, rect = line.rstrip("\n").split("\t")
            painted[name] = [int(v) for v in rect.split()]
    checked = 0
    for node in reader.walk(frame):
        key = node.name or node.description
        if node is frame or key not in painted:
            continue
        if node.getRoleName() in ("list item",):
            continue
        x, y, w, h = reader.extents(node)
        px, py, pw, ph = painted[key]
        inside = (px + fx >= x and py + fy >= y and px + fx + pw <= x + w and py + fy + ph <= y + h)
        check(inside, "%s %r drawn at %r inside its extents %r" % (
            node.getRoleName(), key, (px + fx, py + fy, pw, ph), (x, y, w, h)))
        checked += 1
    check(checked >= 7, "the drawn areas of %d controls were checked" % checked)
    check(os.path.getsize(os.path.join(artefacts, "screenshot.png")) > 1000,
          "the screenshot was kept")


def test_freed_control_is_gone(app):
    label = reader.find(app, lambda n: n.name == "Doomed")
    check(label is not None, "the label to free is in the tree")
    if label is None:
        return
    reader.press("F8")
    deadline = time.monotonic() + 5
    gone = False
    while time.monotonic() < deadline and not gone:
        reader.pump(0.02)
        try:
            state = label.getState()
            gone = state.contains(reader.pyatspi.STATE_DEFUNCT) or label.getRoleName() in (
                "invalid", "unknown")
        except Exception:
            gone = True
    check(gone, "a freed control asked about answers as gone")
    check(reader.find(app, lambda n: n.name == "Doomed") is None,
          "and is no longer in the tree")


def consistent(node, parent=None, depth=0):
    """Every child names its parent, and no node in the tree is defunct."""
    if depth > 20:
        return False
    if node.getState().contains(reader.pyatspi.STATE_DEFUNCT):
        return False
    if parent is not None and node.parent != parent:
        return False
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None or not consistent(child, node, depth + 1):
            return False
    return True


def test_random_input(app, process, seconds=8.0):
    frame = frame_of(app)
    fx, fy, fw, fh = reader.extents(frame)
    rng = random.Random(57)
    keys = ["Tab", "Return", "space", "Up", "Down", "Left", "Right", "Home", "End",
            "BackSpace", "a", "z", "5", "Escape"]
    deadline = time.monotonic() + seconds
    actions = 0
    while time.monotonic() < deadline:
        if rng.random() < 0.7:
            reader.press(rng.choice(keys))
        else:
            reader.click(fx + rng.randrange(fw), fy + rng.randrange(fh))
        actions += 1
        reader.pump(0.005)
    reader.pump(0.5)
    check(process.poll() is None, "%d random keys and clicks: the program still runs" % actions)
    check(consistent(frame_of(app)), "and its tree is consistent")


def main():
    program, golden, artefacts = sys.argv[1:4]
    update = "--update" in sys.argv
    os.makedirs(artefacts, exist_ok=True)
    process = start(program, artefacts)
    try:
        app = reader.find_application("qev")
        log = reader.EventLog("object:state-changed:focused",
                              "object:property-change:accessible-name",
                              "object:text-changed:insert",
                              "object:state-changed:showing",
                              "object:state-changed:selected",
                              "object:selection-changed")
        test_transcript(app, golden, update)
        test_painted_inside_extents(app, artefacts)
        test_live_region(log)
        test_tab_walk(log)
        test_typing(app, log)
        test_list_selection(app, log)
        test_combo_box_selection(app, log)
        test_freed_control_is_gone(app)
        test_random_input(app, process)
    finally:
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
