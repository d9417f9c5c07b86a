"""A second user's side of an Orca test, on a display of its own (run by a with_display.sh of its
own: another Xvfb, session bus and accessibility bus): that user's Orca, the client in a qev-sim
of its own, and the steps of the scenario that the test sends over the standard input, one a
line, fields apart by tabs. What this Orca speaks is matched against the user's own golden
transcript when the test says `quit`. TEST names the test (`orca_TEST_test.py`): what its
transcripts leave out, and its artefacts' names.

    python3 orca_peer.py QEV_SIM EXTENSION PROGRAM RESOURCES GOLDEN ARTEFACT_FOLDER NAME TEST
                         [--update]
    python3 orca_peer.py --try-client SCRIPT BUILD_FOLDER TRY_FOLDER GOLDEN ARTEFACT_FOLDER NAME
                         TEST [--update]
The second form starts the client as `make try-client-second` does (scripts/try-client.sh
--second, its installation in TRY_FOLDER), against the service of the first user's run there.

Commands (each answered by one line, `ok`, `ok ...` or `error ...`):
    type TEXT              the text typed, until Orca has echoed its last character and gone
                           idle, nothing recorded
    wait TEXT              until Orca has said a line holding TEXT since the last command
                           (60 s; for the first command, since Orca's start)
    tab-to TEXT            Tab until the focus (or its parent) is named TEXT, nothing recorded
    focus                  `ok` and the focused control's role, name and parent's name
    children NAME          `ok` and the names of what the control of that name in the active
                           window holds (the cards of a hand)
    press KEYS UNTIL       the keys (blank apart) pressed, waited for until a line holding UNTIL
                           (may be empty), nothing recorded
    step TITLE KEYS UNTIL [QUIET [told]]
                           a step of the transcript: the keys (blank apart) pressed and what Orca
                           says recorded, waited for until a line holding UNTIL (may be empty);
                           QUIET, how long Orca must be quiet to end an updated step (3 s);
                           `told`: only the window's announcements are recorded
    quit                   everything ended; `ok matches` or `error differs`
`press` and `step` answer `ok` followed by what Orca said meanwhile (a tab before each line), or
an error when nothing Orca said holds the text waited for.
"""

import importlib
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_speech  # noqa: E402


def answer(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def heard(lines, until):
    """The answer to a press or a step: "ok" and the lines, or an error when no line held
    `until`."""
    if until and not any(until in line for line in lines):
        return "error %r not heard: %r" % (until, lines)
    return "ok" + "".join("\t" + line.replace("\t", " ") for line in lines)


def start_second_user(script, build, folder, output_path):
    """scripts/try-client.sh --second in a session of its own, as a second terminal starts it."""
    environment = dict(os.environ, TRY_FOLDER=folder)
    # A user's terminal: the display's choices of window module and accessibility are left to
    # the programs.
    for variable in ("QEV_UI_BACKEND", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QEV_TOLK_ECHO"):
        environment.pop(variable, None)
    return subprocess.Popen([script, "--second", build, "15"], env=environment,
                            stdin=subprocess.PIPE, stdout=open(output_path, "w"),
                            stderr=subprocess.STDOUT, start_new_session=True)


def end_second_user(process):
    """Ctrl+C in its terminal, then whatever of its group is left."""
    for sent in (signal.SIGINT, signal.SIGKILL):
        try:
            os.killpg(process.pid, sent)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=30)
            break
        except subprocess.TimeoutExpired:
            continue


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--update"]
    try_client = arguments[0] == "--try-client"
    if try_client:
        arguments.pop(0)
        script, build, try_folder, golden, artefacts, name, stem = arguments[:7]
    else:
        qev_sim, extension, program, resources, golden, artefacts, name, stem = arguments[:8]
    update = "--update" in sys.argv
    test = importlib.import_module("orca_%s_test" % stem)
    prefix = os.path.join(artefacts, "orca_%s_%s_" % (stem, name))
    debug_path = prefix + "debug.txt"
    orca, speech = orca_speech.start_orca(debug_path)
    steps = orca_speech.Steps(speech, golden, update, test.left_out)
    # Moves that the transcript does not keep (the way to a control): waited for as steps are.
    unrecorded = orca_speech.Steps(speech, os.devnull, False)
    process = None
    try:
        if not speech.wait_for(lambda said: "Screen reader on." in said, 120.0):
            answer("error Orca did not start")
            return 1
        if try_client:
            process = start_second_user(script, build, try_folder, prefix + "try_client.txt")
        else:
            process = orca_speech.start_client(
                qev_sim, extension, program, resources,
                prefix + "qev_sim.txt", 900000)
        # The script builds nothing but starts REAPER only once its installation is made.
        app = reader.find_application("qev", seconds=180.0 if try_client else 60.0)
        # What Orca says from its start on counts for the first command.
        mark = 0
        answer("ready")
        for line in sys.stdin:
            words = line.rstrip("\n").split("\t")
            if words[0] == "type":
                # Orca echoes each key typed, then hears of the text put in the edit: handled
                # before the next key, that is the echoed typing; after it (a Return pressed
                # at once), Orca takes it for text the program wrote and says it again. So the
                # typing ends with the last key's echo (as many as the text holds) and Orca idle.
                text = words[1]
                reader.type_text(text)
                echoed = speech.wait_for(
                    lambda said: sum(line == text[-1] for line in said[mark:])
                    >= text.count(text[-1]), 60.0)
                speech.wait_idle()
                answer("ok" if echoed else "error no echo of %r: %r" % (text, speech.said[mark:]))
            elif words[0] == "wait":
                text = words[1]
                found = speech.wait_for(lambda said: any(text in line for line in said[mark:]),
                                        60.0)
                answer("ok" if found else "error not heard: %r" % speech.said[mark:])
            elif words[0] == "tab-to":
                text = words[1]
                there = online.tab_to(unrecorded, app,
                                      lambda role, name, parent: text in (name, parent))
                answer("ok" if there else "error the focus is on %r" % (online.focused(app),))
            elif words[0] == "focus":
                answer("ok\t%s\t%s\t%s" % online.focused(app))
            elif words[0] == "title":
                answer("ok\t%s" % online.active_window(app))
            elif words[0] == "children":
                answer("ok" + "".join("\t" + name for name in test.children(app, words[1])))
            elif words[0] == "press":
                keys, until = words[1:3]
                answer(heard(unrecorded.step("", keys.split(), until=until or None), until))
            elif words[0] == "step":
                title, keys, until = words[1:4]
                # A step that a second key must follow within a while (Escape's warning while a
                # game runs lasts three seconds) is taken as Orca goes quiet for less.
                quiet = float(words[4]) if len(words) > 4 and words[4] else 3.0
                order = {"told": orca_speech.told_only,
                         "told-last": orca_speech.told_last}.get((words[5:6] or [""])[0])
                answer(heard(steps.step(title, keys.split(), mark, quiet=quiet,
                                        until=until or None, order=order), until))
            elif words[0] == "quit":
                break
            else:
                answer("error unknown command %r" % words[0])
            speech.poll()
            mark = len(speech.said)
    finally:
        if process is not None:
            if try_client:
                end_second_user(process)
            else:
                reader.end_process(process)
        orca_speech.end_orca(orca)
    # In a test whose rooms' clock moves only when it says, a turn's time never runs out.
    timed_out = [line for line in speech.said if "ran out of time" in line
                 and getattr(test, "TURNS_NEVER_TIME_OUT", False)]
    matched = steps.matches(prefix + "transcript.txt")
    if timed_out:
        answer("error a turn timed out: %r" % timed_out)
        return 1
    answer("ok matches" if matched else "error differs")
    return 0 if matched else 1


if __name__ == "__main__":
    sys.exit(main())
