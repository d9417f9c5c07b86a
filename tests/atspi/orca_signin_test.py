"""The client's sign-in screen heard through Orca (run by with_display.sh): Orca runs on the
test's display and buses, qev-sim loads the extension, F5 starts the client library with no saved
key, and what Orca speaks (the "SPEECH OUTPUT" lines of its debug output) is matched, step by
step, against a golden transcript: the window, the focused phone edit and the information
announced at start; a digit typed over the selected ones and deleted again; Tab to the consent
check box, toggled on and off with Space.

Each step waits for what the golden file says it speaks (bounded) before the next key, so the
transcript does not depend on how fast the machine is; with --update each step instead takes
what Orca says until it has been quiet for a while, and the golden file is written.

    python3 orca_signin_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER GOLDEN SCRATCH_FOLDER
                                ARTEFACT_FOLDER [--update]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_speech  # noqa: E402
import signin_atspi_test as signin  # noqa: E402

check = reader.Checks()


def main():
    if not orca_speech.installed(check):
        return check.summary()
    # A folder apart from the AT-SPI sign-in test's, which may run at the same time.
    run = orca_speech.SigninRun(sys.argv, "orca-signin", signin.installation)
    artefacts = run.artefacts
    debug_path = os.path.join(run.scratch, "orca-debug.txt")
    orca, speech = orca_speech.start_orca(debug_path)
    steps = orca_speech.Steps(speech, run.golden, run.update)
    process = None
    try:
        if not orca_speech.started(check, speech):
            return check.summary()
        at_start = len(speech.said)
        process = run.start_client("orca_signin_qev_sim.txt", 120000)
        app = reader.find_application("qev", seconds=60.0)
        check(signin.client_frame(app) is not None, "the client shows its sign-in screen")

        # What Orca said since the client started, until the information has been announced.
        steps.step("the sign-in screen at start", [], at_start)
        steps.step("4 typed over the selected digits", ["4"])
        steps.step("BackSpace", ["BackSpace"])
        # The caret walked and the text selected with the keys, as in any edit.
        steps.step("7, 9 and 5 typed", act=lambda: reader.type_text("795"))
        steps.step("Left", ["Left"])
        steps.step("Home", ["Home"])
        steps.step("Right", ["Right"])
        steps.step("End", ["End"])
        steps.step("Shift+Left", ["Shift+Left"])
        steps.step("Shift+Home", ["Shift+Home"])
        steps.step("Left", ["Left"])

        def click_edit_start():
            frame = reader.find(app, lambda n: n.getRoleName() == "frame"
                                and n.name.startswith("qevAr"))
            x, y, _, height = reader.extents(signin.focused_edit(frame))
            reader.click(x + 2, y + height // 2)

        steps.step("End", ["End"])
        steps.step("a click at the edit's start", act=click_edit_start)
        steps.step("Tab to the consent check box", ["Tab"])
        steps.step("Space", ["space"])
        steps.step("Space again", ["space"])
    finally:
        if process is not None:
            reader.end_process(process)
        orca_speech.end_orca(orca, debug_path, os.path.join(artefacts, "orca_signin_debug.txt"))

    steps.check_matches(check, os.path.join(artefacts, "orca_signin_transcript.txt"))
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
