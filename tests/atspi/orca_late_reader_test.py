"""The client's sign-in screen heard by an Orca that starts after the window opened, and by one
started again after the first ended (run by with_display.sh): each finds the active window and
its focused control, says them, and hears the keys that follow (a digit typed over the selected
number, the caret walked). What each Orca speaks is matched, step by step, against a golden
transcript (orca_speech.py: each step waits for its golden lines, --update writes them).

    python3 orca_late_reader_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER GOLDEN SCRATCH_FOLDER
                                     ARTEFACT_FOLDER [--update]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_speech  # noqa: E402
import signin_atspi_test as signin  # noqa: E402

check = reader.Checks()


def heard_by(speech, steps, title):
    """The steps a reader that came to the open window is heard at."""
    if not orca_speech.started(check, speech):
        return False
    # What Orca says of the window it found, until it names the focused edit.
    steps.step("%s: the window found" % title, [], 0, until="Phone number")
    steps.step("%s: Home" % title, ["Home"])
    steps.step("%s: End" % title, ["End"])
    steps.step("%s: 4 typed" % title, ["4"])
    steps.step("%s: BackSpace" % title, ["BackSpace"])
    return True


def main():
    if not orca_speech.installed(check):
        return check.summary()
    run = orca_speech.SigninRun(sys.argv, "orca-late", signin.installation)
    artefacts = run.artefacts
    process = orca = None
    steps = None
    try:
        process = run.start_client("orca_late_qev_sim.txt", 180000)
        app = reader.find_application("qev", seconds=60.0)
        frame = signin.client_frame(app)
        check(frame is not None, "the client shows its sign-in screen before any reader runs")
        check(signin.focused_edit(frame) is not None, "the phone edit has the focus")

        for title in ("a reader started late", "the reader started again"):
            debug_path = os.path.join(run.scratch, "orca-debug.txt")
            orca, speech = orca_speech.start_orca(debug_path)
            if steps is None:
                steps = orca_speech.Steps(speech, run.golden, run.update,
                                          lambda line: line == "Screen reader on.")
            steps.speech = speech
            heard = heard_by(speech, steps, title)
            kept = "orca_late_debug%d.txt" % (1 if title.startswith("a reader") else 2)
            orca_speech.end_orca(orca, debug_path, os.path.join(artefacts, kept))
            orca = None
            if not heard:
                return check.summary()
    finally:
        if orca is not None:
            orca_speech.end_orca(orca)
        if process is not None:
            reader.end_process(process)

    steps.check_matches(check, os.path.join(artefacts, "orca_late_reader_transcript.txt"))
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
