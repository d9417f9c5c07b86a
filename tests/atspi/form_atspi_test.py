"""A form's own parts read as a screen reader reads them (run by with_display.sh): its client size
as the window's extents, and its status bar's panels as texts of the bar, each clicked with the X
server's pointer; a click right of the last panel reports the last one; a right-to-left reading
order (F2 in the window) gives its texts the direction "rtl".

    python3 form_atspi_test.py DISPLAY_WINDOW form
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402

check = reader.Checks()


def main():
    process = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, text=True)
    lines = reader.ProgramLines(process.stdout)
    try:
        check(lines.next(20) == "ready", "the window is shown")
        app = reader.find_application("qev")
        frame = None
        deadline = time.monotonic() + 20
        while frame is None and time.monotonic() < deadline:
            reader.pump(0.05)
            frame = reader.find(app, lambda n: n.getRoleName() == "frame" and n.name == "Status")
        check(frame is not None, "the window is on the accessibility bus")
        if frame is None:
            return check.summary()
        x, y, width, height = reader.extents(frame)
        check((width, height) == (300, 200), "its size is the form's client size: %dx%d"
              % (width, height))
        bar = reader.find(frame, lambda n: n.getRoleName() == "status bar")
        check(bar is not None, "the status bar is read as one")
        if bar is None:
            print("\n".join(reader.transcript(frame)))
            return check.summary()
        panels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
        check([(p.getRoleName(), p.name) for p in panels] ==
              [("label", "Online"), ("label", "3 friends"), ("label", "No games")],
              "its panels are its texts, in order: %r"
              % [(p.getRoleName(), p.name) for p in panels])
        for index, panel in enumerate(panels):
            px, py, pw, ph = reader.extents(panel)
            reader.click(px + pw // 2, py + ph // 2)
            heard = lines.next()
            check(heard == "clicked panel %d" % index, "a click on panel %d: %r" % (index, heard))
        bx, by, bw, bh = reader.extents(bar)
        reader.click(bx + bw - 5, by + bh // 2)
        heard = lines.next()
        check(heard == "clicked panel 2", "a click right of the last panel reports it: %r" % heard)

        label = reader.find(frame, lambda n: n.getRoleName() == "label" and n.name == "Welcome")
        check(label is not None, "the label is read")
        if label is None:
            return check.summary()

        def direction():
            # pyatspi gives the attributes as "name:value; ..." with the run they cover.
            attributes = label.queryText().getAttributes(0)[0]
            return "rtl" if "direction:rtl" in attributes.replace(" ", "") else "ltr"

        check(direction() == "ltr", "its text reads left to right")
        reader.press("F2")
        heard = lines.next()
        check(heard == "right to left", "the window's reading order turned: %r" % heard)
        check(direction() == "rtl", "its text reads right to left")
        reader.press("F2")
        check(lines.next() == "left to right" and direction() == "ltr", "and back")
    finally:
        reader.end_process(process)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
