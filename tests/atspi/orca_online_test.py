"""The client online, heard through Orca (run by with_display.sh): the test community service
(qev-service: a real Prosody on loopback with the rooms of examples/packages) and Orca run on the
test's display and buses; qev-sim loads the extension, and F5 starts the client library pointed
at the service as a user's installation is (init.host, the service's authority trusted through
SSL_CERT_FILE). What Orca speaks is matched, step by step, against a golden transcript:

- the sign-in: Alice's number typed, the code step (its focus on the code edit, nowhere else in
  between), the code typed, and "online" with the focus on a control of the main window;
- a new chess room opened from the main window's room list: its window and focused control, the
  settings passed, the candidate screen;
- Bob, a second client driven headlessly (qev-client-driver, its own data folder, signed in with
  his saved key), joins the room by its number and gets ready; Alice invites him and starts;
- a move each: Alice's e2-e4, walked on the board with the keys as Orca reads it, is checked on
  Bob's client (what his screen reader was told and his board); Bob's e7-e5 is announced to
  Alice through Orca.

    python3 orca_online_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                                DRIVER DRIVER_TOLK GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_speech  # noqa: E402
import signin_atspi_test as signin  # noqa: E402

check = reader.Checks()

ALICE = "79001234567"
BOB, BOB_KEY = "79007654321", "1000000002"
CODE = "1234"  # what qev-service phones every number


class Service:
    """qev-service on loopback, and its lines as they come."""

    def __init__(self, program, fixtures, packages, log_path):
        self.process = subprocess.Popen([program, fixtures, packages], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=open(log_path, "w"),
                                        text=True, bufsize=1)
        self.lines = reader.ProgramLines(self.process.stdout)
        self.port = self.ca = None
        while True:
            line = self.lines.next(60.0)
            if line is None or line == "ready":
                break
            if line.startswith("xmpp port "):
                self.port = int(line[len("xmpp port "):])
            elif line.startswith("ca "):
                self.ca = line[3:]
        self.ready = line == "ready"

    def rooms(self):
        """The open rooms as (id, path)."""
        self.process.stdin.write("rooms\n")
        rooms = []
        while True:
            line = self.lines.next(20.0)
            if line is None or line == "rooms listed":
                return rooms
            if line.startswith("room "):
                words = line.split()
                rooms.append((words[1], words[2]))

    def end(self):
        if self.process.poll() is None:
            self.process.stdin.write("quit\n")
            self.process.stdin.flush()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class DrivenClient:
    """A client in qev-client-driver, steered over its input and output (docs/client-driver.md).
    The driver runs from a program folder of its own, beside the stand-in screen reader whose
    record `spoken` reads."""

    READS = ("tree", "spoken", "events")

    def __init__(self, driver, tolk, folder, port, ca, login, key):
        program = os.path.join(folder, "program")
        os.makedirs(program, exist_ok=True)
        for source in (driver, tolk):
            target = os.path.join(program, os.path.basename(source))
            if not os.path.exists(target):
                try:
                    os.link(source, target)
                except OSError:
                    shutil.copy(source, target)
        environment = dict(orca_speech.quiet_environment())
        environment.pop("QEV_UI_BACKEND", None)
        self.errors = open(os.path.join(folder, "driver-errors.txt"), "w")
        self.process = subprocess.Popen(
            [os.path.join(program, os.path.basename(driver)), "--data",
             os.path.join(folder, "data"), "--host", "127.0.0.1:%d" % port, "--ca", ca,
             "--login", login, "--key", key],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors, text=True,
            bufsize=1, env=environment)
        self.lines = reader.ProgramLines(self.process.stdout)
        self.ready = self.lines.next(90.0) == "ready"

    def command(self, line, seconds=120.0):
        """The answer's first line and the lines read (for a command that reads)."""
        self.process.stdin.write(line + "\n")
        answer = self.lines.next(seconds) or "error no answer"
        read = []
        if answer.startswith("ok") and line.split()[0] in self.READS:
            while True:
                got = self.lines.next(seconds)
                if got is None or got == ".":
                    break
                read.append(got[1:] if got.startswith("..") else got)
        return answer, read

    def ok(self, line, seconds=120.0):
        return self.command(line, seconds)[0].startswith("ok")

    def text(self, line):
        return "\n".join(self.command(line)[1])

    def quit(self):
        if self.process.poll() is None:
            self.command("quit", 60.0)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def installation(scratch, client, tolk, port):
    """REAPER's resources pointed at the service (the user agreed to the privacy terms at an
    earlier start, no number signed in yet) and its program folder."""
    resources, program = signin.installation(scratch, client, tolk)
    signin.write(os.path.join(resources, "Qev", "configurations", "app.ini"),
                 "[init]\r\nhost=127.0.0.1:%d\r\naccept_of_privacy=1\r\n" % port)
    return resources, program


def focused(app):
    """What has the focus in the application's active window: its role, name and parent's
    name."""
    node = None
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getState().contains(reader.pyatspi.STATE_ACTIVE):
            node = reader.find(window, lambda n: n is not window
                               and n.getState().contains(reader.pyatspi.STATE_FOCUSED))
            break
    if node is None:
        return (None, None, None)
    return (node.getRoleName(), node.name, node.parent.name if node.parent else None)


def tab_to(steps, app, predicate, stops=12):
    """Tab until the focus is on what the predicate accepts, each Tab a step; whether it got
    there."""
    for _ in range(stops):
        if predicate(*focused(app)):
            return True
        # Until Orca has said where the focus went, not only the key.
        steps.step("Tab", ["Tab"], until=lambda lines: any(line != "tab" for line in lines))
    return predicate(*focused(app))


def main():
    (qev_sim, extension, client, tolk, service_program, fixtures, packages, driver, driver_tolk,
     golden, scratch, artefacts) = sys.argv[1:13]
    update = "--update" in sys.argv
    os.makedirs(artefacts, exist_ok=True)
    if shutil.which("orca") is None:
        check(False, "Orca is installed (scripts/install-deps.sh installs it)")
        return check.summary()
    folder = os.path.join(scratch, "online")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    service = Service(service_program, fixtures, packages, os.path.join(artefacts,
                                                                        "orca_online_service.txt"))
    debug_path = os.path.join(folder, "orca-debug.txt")
    orca, speech = None, orca_speech.OrcaSpeech(debug_path)
    # The windows are hidden and shown again as their screens change (sign-in, code, online; a
    # room's settings, candidates, game): whether Orca names a window again depends on how the
    # window's events fall, so the windows' names are left out of the transcript (the room's
    # window is checked to be named as it opens). The status names the session's state when the
    # window reads it: a connection made at once on loopback may be signing in already, so
    # "Connecting" is heard only now and then.
    steps = orca_speech.Steps(speech, golden, update,
                              lambda line: line.endswith(" frame.")
                              or line == "notification Connecting.")
    process = bob = None
    try:
        check(service.ready and service.port is not None, "the community service runs")
        if not service.ready:
            return check.summary()
        orca, speech = orca_speech.start_orca(debug_path)
        steps.speech = speech
        started = speech.wait_for(lambda said: "Screen reader on." in said, 60.0)
        check(started, "Orca starts on the test's display")
        if not started:
            return check.summary()
        resources, program = installation(folder, client, tolk, service.port)
        environment = dict(orca_speech.quiet_environment(), QEV_TOLK_ECHO="-",
                           SSL_CERT_FILE=service.ca,
                           XDG_CONFIG_HOME=os.path.join(folder, "config"))
        at_start = len(speech.said)
        sim_output = open(os.path.join(artefacts, "orca_online_qev_sim.txt"), "w")
        process = subprocess.Popen(
            [qev_sim, "--plugin", extension, "--exe-path", program, "--resource-path",
             resources, "--display", "--run-ms", "600000",
             "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5"],
            stdout=sim_output, stderr=subprocess.STDOUT, env=environment)
        app = reader.find_application("qev", seconds=60.0)

        # The sign-in, its code step and the main window online.
        steps.step("the sign-in screen at start", [], at_start)
        steps.step("Alice's number typed", act=lambda: reader.type_text(ALICE))
        # Every control that takes the focus from Enter until the code step is up: between the
        # two steps the number's session has no window of its own to show.
        focus_log = reader.EventLog(signin.FOCUSED)
        try:
            steps.step("Enter: the code step", ["Return"], until="confirmation code")
            reader.pump(0.5)
        finally:
            focus_log.close()
        check(focused(app)[:2] == ("text", "Confirmation code"),
              "the code step's focus is on its edit: %r" % (focused(app),))
        # (The window itself, shown again for the code step, takes the focus on its way to the
        # edit: the frame is left out.)
        focus_went = [(role, name) for kind, role, name, on, _ in focus_log.events
                      if kind.startswith(signin.FOCUSED) and on == 1 and role != "frame"]
        check(focus_went and all(went == ("text", "Confirmation code") for went in focus_went),
              "from the phone step the focus goes to the code edit and nowhere else: %r"
              % (focus_went,))
        steps.step("the code typed", act=lambda: reader.type_text(CODE))
        said = steps.step("Enter: online", ["Return"], until="notification online")
        check("notification online" in said or any("online" in line for line in said),
              "Orca says the client is online")
        check(focused(app)[0] is not None, "a control of the main window has the focus: %r"
              % (focused(app),))

        # A new chess room from the room list: Tab to the list, Down to chess, Tab to the room's
        # number (none: a new room), Enter.
        check(tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
              "Tab reaches the room list")
        steps.step("Down (chess)", ["Down"], until="Chess")
        steps.step("Tab (the room's number)", ["Tab"])
        said = steps.step("Enter: the new chess room", ["Return"], quiet=3.0, until="Bet")
        check("Chess Preparing frame." in said, "Orca names the room's window as it opens")
        steps.step("Enter: the settings passed", ["Return"], quiet=3.0, until="you checked")
        rooms = service.rooms()
        check(len(rooms) == 1 and rooms[0][1] == "rgam/chess", "one chess room is open: %r"
              % (rooms,))
        if len(rooms) != 1:
            return check.summary()
        room = rooms[0][0]

        # Bob, a second client, signs in with his saved key and joins the room by its number.
        bob = DrivenClient(driver, driver_tolk, os.path.join(folder, "bob"), service.port,
                           service.ca, BOB, BOB_KEY)
        check(bob.ready, "Bob's client is up")
        online = False
        for _ in range(10):
            bob.ok("advance 200")
            if bob.ok("until-spoken 3000 online"):
                online = True
                break
        check(online and bob.ok("until-tree 30000 \"Rooms\""), "Bob is online")
        bob.command("spoken")

        def bob_joins():
            bob.ok("keys Tab Tab Tab Down Tab " + " ".join(room) + " Enter")
            check(bob.ok("until-tree 20000 Button role=43 \"Ready to play\""),
                  "Bob's window offers him to get ready")
            # A role changes once a second at most.
            bob.ok("advance 1100")
            bob.ok("keys Tab Space")

        steps.step("Bob joins and gets ready", act=bob_joins, quiet=3.0,
                   until="Unset viewer only")
        # Alice's role may change once a second since she came.
        time.sleep(1.1)
        steps.step("Down (Bob)", ["Down"])
        steps.step("Space (Bob invited)", ["space"], quiet=3.0)
        check(tab_to(steps, app, lambda role, name, parent: name == "Start [2]"),
              "Alice reaches the start button")
        steps.step("Space: the game starts", ["space"], quiet=3.0, until="White to move")
        check(bob.ok("until-tree 20000 \"white rook A1\""), "Bob's board shows")
        check(tab_to(steps, app, lambda role, name, parent: "board" in (name, parent)),
              "Alice reaches the board")

        # Alice moves e2-e4: she walks to each square from the board's bottom-left corner.
        bob.command("spoken")
        steps.step("Home", ["Home"])
        steps.step("Page_Down", ["Page_Down"])
        for _ in range(4):
            steps.step("Right", ["Right"])
        steps.step("Up", ["Up"])
        steps.step("Enter (e2 chosen)", ["Return"])
        steps.step("Home", ["Home"])
        steps.step("Page_Down", ["Page_Down"])
        for _ in range(4):
            steps.step("Right", ["Right"])
        for _ in range(3):
            steps.step("Up", ["Up"])
        steps.step("Enter (e4 chosen)", ["Return"], quiet=3.0)
        check(bob.ok("until-spoken 20000 Black to move"), "Bob is told it is black's move")
        check(bob.ok("until-tree 20000 \"white pawn E4\""), "Bob's board has the pawn on e4")

        # Bob answers e7-e5 on his board; Alice hears whose move it is.
        def bob_moves():
            bob.command("events")
            reached = False
            for _ in range(8):
                bob.ok("keys Tab")
                if "focus TQevLayout: board" in bob.text("events"):
                    reached = True
                    break
            check(reached, "Bob reaches his board")
            for square in ("e7", "e5"):
                keys = "Home 0x22" + " Right" * (ord(square[0]) - ord("a")) + \
                    " Up" * (int(square[1]) - 1)
                bob.ok("keys " + keys + " Enter")
            check(bob.ok("until-tree 20000 \"black pawn E5\""), "Bob's board has his pawn on e5")

        said = steps.step("Bob moves e7-e5", act=bob_moves, quiet=3.0, until="White to move")
        check(any("White to move" in line for line in said), "Alice hears it is her move")
    finally:
        if bob is not None:
            bob.quit()
        if process is not None:
            reader.end_process(process)
        orca_speech.end_orca(orca)
        service.end()
        if os.path.exists(debug_path):
            shutil.copy(debug_path, os.path.join(artefacts, "orca_online_debug.txt"))
        if bob is not None:
            bob.errors.close()
            shutil.copy(bob.errors.name, os.path.join(artefacts, "orca_online_bob_errors.txt"))

    check(steps.matches(os.path.join(artefacts, "orca_online_transcript.txt")),
          "what Orca said matches %s" % os.path.basename(golden))
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
