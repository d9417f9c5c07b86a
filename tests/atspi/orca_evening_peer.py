"""Bob's side of the evening test, on a display of its own (run by a with_display.sh of its own:
another Xvfb, session bus and accessibility bus): his Orca, his client in a qev-sim of its own,
and the steps the test sends over the standard input, one a line, fields apart by tabs. What his
Orca speaks is matched against his golden transcript when the test says `quit`.

    python3 orca_evening_peer.py QEV_SIM EXTENSION PROGRAM RESOURCES GOLDEN ARTEFACT_FOLDER NAME
                                 [--update]

The commands of orca_peer.py (type, wait, tab-to, press, step, quit), each answered by one line;
`press` and `step` answer "ok" followed by what Orca said meanwhile (a tab before each line), or
an error when nothing Orca said holds the text waited for; `step` takes how long Orca must be
quiet to end an updated step as a fifth field (3 s by default),
so that the test can tell which card Bob's focus is on; `focus` answers "ok" followed by the
focused control's role, name and parent's name, and `children NAME` by the names of what the
control of that name in the active window holds (the cards of a hand).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_evening_test as evening  # noqa: E402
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


def main():
    qev_sim, extension, program, resources, golden, artefacts, name = sys.argv[1:8]
    update = "--update" in sys.argv
    debug_path = os.path.join(artefacts, "orca_evening_%s_debug.txt" % name)
    orca, speech = orca_speech.start_orca(debug_path)
    steps = orca_speech.Steps(speech, golden, update, evening.left_out)
    # Moves that the transcript does not keep (the way to a control): waited for as steps are.
    unrecorded = orca_speech.Steps(speech, os.devnull, False)
    process = None
    try:
        if not speech.wait_for(lambda said: "Screen reader on." in said, 120.0):
            answer("error Orca did not start")
            return 1
        process = orca_speech.start_client(
            qev_sim, extension, program, resources,
            os.path.join(artefacts, "orca_evening_%s_qev_sim.txt" % name), 900000)
        app = reader.find_application("qev", seconds=60.0)
        # What Orca says from its start on counts for the first command.
        mark = 0
        answer("ready")
        for line in sys.stdin:
            words = line.rstrip("\n").split("\t")
            if words[0] == "type":
                # The typing ends with the last key's echo (as many as the text holds) and Orca
                # idle: a Return pressed before Orca heard of the text would make it say the text
                # again (orca_peer.py says why).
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
            elif words[0] == "children":
                answer("ok" + "".join("\t" + name for name in evening.children(app, words[1])))
            elif words[0] == "press":
                keys, until = words[1:3]
                answer(heard(unrecorded.step("", keys.split(), until=until or None), until))
            elif words[0] == "step":
                title, keys, until = words[1:4]
                # A step that a second key must follow within a while (Escape's warning while a
                # game runs lasts three seconds) is taken as Orca goes quiet for less.
                quiet = float(words[4]) if len(words) > 4 else 3.0
                answer(heard(steps.step(title, keys.split(), mark, quiet=quiet,
                                        until=until or None), until))
            elif words[0] == "quit":
                break
            else:
                answer("error unknown command %r" % words[0])
            speech.poll()
            mark = len(speech.said)
    finally:
        if process is not None:
            reader.end_process(process)
        orca_speech.end_orca(orca)
    # A time-out of a turn is never heard: the service's clock moves only when the test says.
    timed_out = [line for line in speech.said if "ran out of time" in line]
    matched = steps.matches(os.path.join(artefacts, "orca_evening_%s_transcript.txt" % name))
    if timed_out:
        answer("error a turn timed out: %r" % timed_out)
        return 1
    answer("ok matches" if matched else "error differs")
    return 0 if matched else 1


if __name__ == "__main__":
    sys.exit(main())
