"""The client's sign-in screen as a screen reader gets it (run by with_display.sh): qev-sim loads
the extension on the display, F5 starts the client library from REAPER's program folder, and with
no saved key the client opens on its sign-in screen. The reader's transcript is matched against a
golden file: the window and its tree (the caption as the window's name, the information, the phone
edit focused with "+" and the last login with its digits selected, the consent check box, "next"
as the default button, `forget_me` unavailable), the information announced as the window's
notification once its delay has passed, digits typed (XTest) over the selected ones, and a Tab
walk's focus events until the walk is back on the phone edit, which meets the controls in the
tree's order. A screenshot goes to the artefact folder.

    python3 signin_atspi_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SCREENSHOT_PROGRAM GOLDEN
                                 SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402

check = reader.Checks()

LAST_LOGIN = "79001112233"
FOCUSED = "object:state-changed:focused"
NAMED = "object:property-change:accessible-name"
INSERTED = "object:text-changed:insert"
SHOWN = "object:state-changed:showing"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(text)


def installation(scratch, client, tolk):
    """REAPER's resources (F5 bound to the client's command, the user's last login, a host that
    answers nothing: the screen asks for no service) and its program folder (the screen-reader
    library and the client library beside REAPER's program)."""
    folder = os.path.join(scratch, "signin")
    shutil.rmtree(folder, ignore_errors=True)
    resources = os.path.join(folder, "resources")
    write(os.path.join(resources, "Qev", "algorithms", "version.qev"), "1.0.0.0\n")
    write(os.path.join(resources, "reaper-kb.ini"), "KEY 1 116 _QEV_COMMUNITY_CLIENT 0\n")
    write(os.path.join(resources, "Qev", "configurations", "app.ini"),
          "[init]\r\nhost=127.0.0.1:9\r\nlastauth=%s\r\n" % LAST_LOGIN)
    program = os.path.join(folder, "program")
    os.makedirs(program)
    for library in [client] + [os.path.join(tolk, name) for name in os.listdir(tolk)
                               if name.endswith(".so")]:
        os.symlink(library, os.path.join(program, os.path.basename(library)))
    return resources, program


def client_frame(app, seconds=30.0):
    """The client's window once it shows its sign-in screen (its phone edit is in the tree)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        frame = reader.find(app, lambda n: n.getRoleName() == "frame"
                            and n.name.startswith("qevAr"))
        if frame is not None and reader.find(
                frame, lambda n: n.getRoleName() == "text"
                and n.queryText().getText(0, -1).endswith(LAST_LOGIN)) is not None:
            return frame
        reader.pump(0.05)
    return None


def event_line(event):
    kind, role, name, detail, data = event
    if kind.startswith(FOCUSED):
        return "focus %s %r" % (role, name)
    if kind == NAMED:
        return "name of %s: %r" % (role, name)
    if kind == SHOWN:
        return "%s shown: %r" % (role, name)
    return "text put into %s %r: %r" % (role, name, data)


def focused_edit(frame):
    return reader.find(frame, lambda n: n.getRoleName() == "text"
                       and n.getState().contains(reader.pyatspi.STATE_FOCUSED))


def main():
    qev_sim, extension, client, tolk, screenshot, golden, scratch, artefacts = sys.argv[1:9]
    update = "--update" in sys.argv
    os.makedirs(artefacts, exist_ok=True)
    resources, program = installation(scratch, client, tolk)
    environment = dict(os.environ, QEV_TOLK_ECHO="-",
                       SPEECHD_ADDRESS="unix_socket:/nonexistent/qev-atspi.sock")
    # The listeners come first: the information is heard a second after the screen starts.
    log = reader.EventLog(FOCUSED, NAMED, INSERTED, SHOWN)
    process = subprocess.Popen(
        ["stdbuf", "-oL", qev_sim, "--plugin", extension, "--exe-path", program,
         "--resource-path", resources, "--display", "--run-ms", "120000",
         "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
    output = reader.ProgramLines(process.stdout)
    lines = []
    frame = None
    try:
        app = reader.find_application("qev", seconds=60.0)
        frame = client_frame(app)
        check(frame is not None, "the client shows its sign-in screen")
        if frame is not None:
            shown = len(log.events)

            lines.append("# the window")
            lines.extend(reader.transcript(frame))
            edit = focused_edit(frame)
            text = edit.queryText() if edit is not None else None
            check(text is not None and text.getText(0, -1) == "+" + LAST_LOGIN
                  and text.getSelection(0) == (1, 1 + len(LAST_LOGIN)),
                  "the phone edit is focused with \"+\" and the last login, its digits selected")
            result = subprocess.run([screenshot, os.path.join(artefacts, "signin.png")])
            check(result.returncode == 0
                  and os.path.getsize(os.path.join(artefacts, "signin.png")) > 1000,
                  "the screenshot was kept")

            # The information, announced as a notification of the window once its delay is over.
            info = reader.find(frame, lambda n: n.getRoleName() == "label" and n.name)
            heard = log.wait_for(lambda e: e[0] == SHOWN and e[1] == "notification"
                                 and info is not None and e[2] == info.name, seconds=10.0)
            check(heard is not None, "the information is announced as a notification")
            lines.append("# heard after the delay")
            # The notification's own events count from the start: on a busy machine its delay
            # can pass before the window is found (the check above found it, the lines did not).
            lines.extend(event_line(e) for i, e in enumerate(log.events)
                         if e[0] in (NAMED, INSERTED, SHOWN) and e[4] != ""
                         and (i >= shown or e[1] == "notification"))

            # Digits typed over the selected ones.
            lines.append("# typed 4 2")
            reader.type_text("42")
            deadline = time.monotonic() + 5
            while (time.monotonic() < deadline and text is not None
                   and text.getText(0, -1) != "+42"):
                reader.pump(0.02)
            lines.append(reader.describe(focused_edit(frame) or frame))

            # Tab from control to control until the phone edit has the focus again (bounded).
            lines.append("# Tab walk")
            tabbed = []
            for _ in range(20):
                before = len(log.events)
                reader.press("Tab")
                event = log.wait_for(lambda e: e[0].startswith(FOCUSED) and e[3] == 1,
                                     start=before)
                lines.append(event_line(event) if event is not None else "no focus event")
                if event is not None:
                    tabbed.append((event[1], event[2]))
                if event is None or (event[1] == "text" and focused_edit(frame) is not None
                                     and focused_edit(frame).queryText().getText(0, -1) == "+42"):
                    break

            # The reading order is the Tab order: the controls that take the focus, met as a
            # reader walks the tree, are the ones the Tab walk met, in turn from the phone edit.
            read = [(n.getRoleName(), n.name) for n in reader.walk(frame)
                    if n is not frame and n.getRoleName() != "menu item"
                    and n.getState().contains(reader.pyatspi.STATE_FOCUSABLE)
                    and n.getState().contains(reader.pyatspi.STATE_SENSITIVE)]
            check(read and tabbed == read[1:] + read[:1],
                  "the tree's order is the Tab order: %r against %r" % (read, tabbed))
    finally:
        reader.end_process(process)
        said = []
        while True:
            line = output.next(seconds=2.0)
            if line is None:
                break
            said.append(line)
    if frame is None:
        print("qev-sim said:\n" + "\n".join(said[-30:]))
        return check.summary()

    transcript = "\n".join(lines) + "\n"
    with open(os.path.join(artefacts, "signin_transcript.txt"), "w") as f:
        f.write(transcript)
    if update:
        write(golden, transcript)
    with open(golden) as f:
        expected = f.read()
    check(transcript == expected, "the transcript matches %s" % os.path.basename(golden))
    if transcript != expected:
        print(transcript)
    if check.failed:
        print("qev-sim said:\n" + "\n".join(said[-30:]))
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
