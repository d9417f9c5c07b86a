"""A web page in a client window read as a screen reader reads it (run by with_display.sh): the
display backend's web engine shows the page inside the form's host control, and the page's
heading, paragraph and button are read through AT-SPI below that window.

    python3 web_atspi_test.py DISPLAY_WINDOW web
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402

check = reader.Checks()


def texts(node):
    """The node's name and, when it has one, its text."""
    found = [node.name or ""]
    try:
        text = node.queryText()
        found.append(text.getText(0, -1))
    except NotImplementedError:
        pass
    return found


def wait_for_node(root, predicate, seconds=30.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = reader.find(root, predicate)
        if found is not None:
            return found
        reader.pump(0.1)
    return None


def main():
    # What the engine says of itself goes to the test's log; the program's own word is "ready".
    process = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, text=True)
    lines = reader.ProgramLines(process.stdout)
    try:
        line = lines.next(60)
        check(line == "ready", "the page loaded in the window: %r" % line)
        if line != "ready":
            return check.summary()
        app = reader.find_application("qev")
        frame = wait_for_node(app, lambda n: n.getRoleName() == "frame" and n.name == "Web page")
        check(frame is not None, "the window is on the accessibility bus")
        if frame is None:
            return check.summary()
        document = wait_for_node(frame, lambda n: n.getRoleName() == "document web")
        check(document is not None, "the page is a web document inside the window")
        if document is None:
            print("\n".join(reader.transcript(frame)))
            return check.summary()
        heading = wait_for_node(document, lambda n: n.getRoleName() == "heading" and
                                any("Club news" in t for t in texts(n)))
        check(heading is not None, "its heading is read")
        paragraph = wait_for_node(document, lambda n: any(
            "The chess room opens at eight." in t for t in texts(n)))
        check(paragraph is not None, "its paragraph is read")
        button = wait_for_node(document, lambda n: n.getRoleName() == "push button" and
                               any("Join" in t for t in texts(n)))
        check(button is not None, "its button is read as a button")
        if heading is None or paragraph is None or button is None:
            print("\n".join(reader.transcript(document)))
        reader.press("F5")
        heard = lines.next()
        check(heard == "page key 116", "a key in the page reaches the window's host: %r" % heard)
    finally:
        reader.end_process(process)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
