"""The widget window heard through Orca (run by with_display.sh): a combo box and a list, walked to
with Tab, their items chosen with the arrows; what Orca speaks is matched, step by step, against a
golden transcript (orca_speech.py: each step waits for its golden lines, --update writes them).

    python3 orca_widgets_test.py PROGRAM GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_speech  # noqa: E402
import widgets_atspi_test as widgets  # noqa: E402

check = reader.Checks()


def focused(app):
    node = reader.find(app, lambda n: n.getState().contains(reader.pyatspi.STATE_FOCUSED)
                       and n.getRoleName() != "frame")
    return node


def main():
    program, golden, scratch, artefacts = sys.argv[1:5]
    update = "--update" in sys.argv
    os.makedirs(artefacts, exist_ok=True)
    os.makedirs(scratch, exist_ok=True)
    if not orca_speech.installed(check):
        return check.summary()
    debug_path = os.path.join(scratch, "orca-widgets-debug.txt")
    orca, speech = orca_speech.start_orca(debug_path)
    # Whether Orca names the window as it opens depends on how the window's activation and its
    # first focus fall: the window's name is left out.
    steps = orca_speech.Steps(speech, golden, update, lambda line: line.endswith(" frame."))
    process = None
    try:
        if not orca_speech.started(check, speech):
            return check.summary()
        at_start = len(speech.said)
        process = widgets.start(program, artefacts)
        app = reader.find_application("qev", seconds=60.0)
        steps.step("the window at start", [], at_start)

        def tab_to(predicate):
            for _ in range(12):
                node = focused(app)
                if node is not None and predicate(node):
                    return True
                steps.step("Tab", ["Tab"])
            return False

        check(tab_to(lambda n: n.getRoleName() == "combo box" and n.childCount == 2),
              "Tab reaches the status box")
        steps.step("Up (online)", ["Up"])
        steps.step("Down (away)", ["Down"])
        check(tab_to(lambda n: n.getRoleName() == "list item" and n.name == "ann"),
              "Tab reaches the list of friends")
        steps.step("Down (bob)", ["Down"])
        steps.step("Up (ann)", ["Up"])
    finally:
        if process is not None:
            reader.end_process(process)
        orca_speech.end_orca(orca, debug_path, os.path.join(artefacts, "orca_widgets_debug.txt"))

    steps.check_matches(check, os.path.join(artefacts, "orca_widgets_transcript.txt"))
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
