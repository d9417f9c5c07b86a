"""The client online, heard through Orca (run by with_display.sh): the test community service
(qev-service: a real Prosody on loopback with the rooms of examples/packages and the main window
`make try-client` serves) and Orca run on the test's display and buses; qev-sim loads the
extension, and F5 starts the client library pointed at the service as a user's installation is
(init.host, the service's authority trusted through SSL_CERT_FILE). What Orca speaks is matched,
step by step, against a golden transcript:

- the sign-in: Alice's number typed, the code step (its focus on the code edit, nowhere else in
  between), the code typed, and "online" with the focus on a control of the main window;
- a new chess room opened with Enter on its row of the main window's room list (the rows heard
  by their names): its window and focused control, the settings passed, the candidate screen;
- Bob, a second client in a qev-sim of his own on a second display (its own session and
  accessibility buses, its own Orca: orca_peer.py under another with_display.sh), signs in
  through his sign-in screen and joins the room by its number and gets ready: the focus stays by
  the button that went, on his chat's history, and Tab walks on to its edit;
- a sentence with spaces typed key by key in Alice's chat edit and sent: Bob, waiting for her,
  hears it whole through his Orca;
- before Bob joins, the invitation's button opened with Space: Alice's Orca speaks its pop-up
  menu's friend (Bobby), and again at Tab, which leaves her on him; Space on him sends the
  invitation, and Bob's Orca speaks it in his main
  window; once he is ready Alice starts, and both hear the start; both windows' titles say they
  play;
- Bob answers from his chat edit, where the start left him, and Alice hears his sentence;
- a move each: Alice's e2-e4, walked on the board with the keys as Orca reads it, is announced
  to Bob through his Orca ("notification Black to move."); Bob's e7-e5 is announced to Alice
  through hers and to him through his. Bob's Orca is matched against a golden transcript of
  its own.

    python3 orca_online_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                                GOLDEN BOB_GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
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

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_DISPLAY = os.path.join(HERE, "with_display.sh")
PEER = os.path.join(HERE, "orca_peer.py")

check = reader.Checks()

ALICE = "79001234567"
BOB = "79007654321"
CODE = "1234"  # what qev-service phones every number
# What each says in the room's chat (Alice's sentence the one that lost its words at its spaces).
ALICE_SAYS = "hello bob, how are you"
BOB_SAYS = "fine, and you"


class Service:
    """qev-service on loopback, and its lines as they come."""

    def __init__(self, program, fixtures, packages, log_path, options=()):
        self.process = subprocess.Popen([program, *options, fixtures, packages],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(log_path, "w"), text=True, bufsize=1)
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


class Peer:
    """Bob's side: his client in a qev-sim of its own on a display of its own, with its own
    session and accessibility buses and its own Orca (orca_peer.py under another
    with_display.sh), steered one command a line."""

    def __init__(self, qev_sim, extension, program, resources, golden, artefacts, environment,
                 update, test="online"):
        self.start([qev_sim, extension, program, resources, golden, artefacts, "bob", test]
                   + (["--update"] if update else []), environment)

    @classmethod
    def with_arguments(cls, arguments, environment):
        """Bob's side given orca_peer.py's arguments as they are (its other form among them)."""
        peer = cls.__new__(cls)
        peer.start(arguments, environment)
        return peer

    def start(self, arguments, environment):
        self.process = subprocess.Popen([WITH_DISPLAY, "/usr/bin/python3", PEER, *arguments],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=environment, text=True, bufsize=1)
        self.lines = reader.ProgramLines(self.process.stdout)
        # A peer that starts its client through try-client.sh waits for it longer.
        self.ready = self.lines.next(300.0) == "ready"

    def ask(self, *fields):
        """What the command answered after its "ok" (what Orca said at a press or a step, the
        focused control's role, name and parent), or None when the command failed."""
        self.process.stdin.write("\t".join(fields) + "\n")
        while True:
            line = self.lines.next(150.0)
            if line is None or line.startswith("ok") or line.startswith("error"):
                break
            # What Bob's side prints besides its answers (how his transcript differs).
            print("Bob's side | %s" % line)
        if line is None or not line.startswith("ok"):
            print("Bob's side: %s: %s" % (fields[0], line))
            return None
        return line.split("\t")[1:]

    def command(self, *fields):
        """Whether the command was done."""
        return self.ask(*fields) is not None

    def quit(self):
        """Whether Bob's Orca said what his golden transcript says."""
        if self.process.poll() is not None:
            return False
        matched = self.command("quit")
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return matched


def left_out(line):
    """What the transcripts leave out. The windows are hidden and shown again as their screens
    change (sign-in, code, online; a room's settings, candidates, game): whether Orca names a
    window again depends on how the window's events fall, so the windows' names are left out
    (the room's window is checked to be named as it opens). The status names the session's
    state when the window reads it: a connection made at once on loopback may be signing in
    already, so "Connecting" is heard only now and then. Whether a player's time for a move ran
    out before the move depends on how fast the machine walked the board. Back from a pop-up menu
    (the invitation's button's in a room, a list's in the main window), Orca names the window
    before the focused control (without its role) or not, as the window's events fall."""
    return (line.endswith(" frame.") or line == "notification Connecting."
            or line.endswith(" ran out of time.")
            or line in ("Chess waiting for players", "qevAr online"))


def orca_on_service(check, service, steps, debug_path):
    """Checks that the test's service runs, then starts the test's Orca, its speech recorded by
    `steps`: the Orca process (None where none started), its speech, and whether both are there."""
    check(service.ready and service.port is not None, "the community service runs")
    if not service.ready:
        return None, steps.speech, False
    orca, speech = orca_speech.start_orca(debug_path)
    steps.speech = speech
    return orca, speech, orca_speech.started(check, speech)


def client_environment(service, folder):
    """A user's REAPER on the service: quiet, the client's speech echoed, the service's authority
    trusted, the client's own files in the user's folder."""
    return dict(orca_speech.quiet_environment(), QEV_TOLK_ECHO="-", SSL_CERT_FILE=service.ca,
                XDG_CONFIG_HOME=os.path.join(folder, "config"))


def installation(scratch, client, tolk, port):
    """REAPER's resources pointed at the service (the user agreed to the privacy terms at an
    earlier start, no number signed in yet) and its program folder."""
    resources, program = signin.installation(scratch, client, tolk)
    signin.write(os.path.join(resources, "Qev", "configurations", "app.ini"),
                 "[init]\r\nhost=127.0.0.1:%d\r\naccept_of_privacy=1\r\n" % port)
    return resources, program


def start_client(qev_sim, extension, client, tolk, service, folder, log, run_ms):
    """Alice's REAPER with the client on the service, from her installation in `folder`: the
    process and the environment it runs in (Bob's peer starts from the same)."""
    resources, program = installation(folder, client, tolk, service.port)
    environment = client_environment(service, folder)
    process = orca_speech.start_client(qev_sim, extension, program, resources, log, run_ms,
                                       environment)
    return process, environment


def start_bob(qev_sim, extension, client, tolk, service, folder, environment, golden, artefacts,
              update, *name):
    """Bob, a second client heard by an Orca of his own, installed in `folder`'s "bob"."""
    resources, program = installation(os.path.join(folder, "bob"), client, tolk, service.port)
    return Peer(qev_sim, extension, program, resources, golden, artefacts,
                dict(environment, XDG_CONFIG_HOME=os.path.join(folder, "bob", "config")),
                update, *name)


def alice_and_bob_sign_in(check, steps, bob):
    """Alice signs in through her window, heard step by step, then Bob through his; what Alice
    heard as Bob came (her friend's coming told)."""
    steps.step("Alice's sign-in screen", [], 0, until="Sign in with your phone number")
    steps.step("Alice's number typed", act=lambda: reader.type_text(ALICE),
               until=lambda lines: lines.count(ALICE[-1]) >= 2)
    steps.step("Enter: the code step", ["Return"], until="confirmation code")
    steps.step("the code typed", act=lambda: reader.type_text(CODE), until="Next push button")
    steps.step("Enter: online", ["Return"], until="notification online")

    def bob_signs_in():
        check(bob.command("wait", "Sign in with your phone number")
              and bob.command("type", BOB)
              and bob.command("press", "Return", "confirmation code")
              and bob.command("type", CODE)
              and bob.command("press", "Return", "notification online"),
              "Bob is online")

    return steps.step("Bob signs in", act=bob_signs_in, quiet=4.0,
                      until="notification Bobby online.")


class CommunityTest:
    """The set-up the display tests of the community share: the test community service, Alice's
    Orca and client on the test's display, and Bob (start_bob) where the test has him. Used as
    `with CommunityTest(...) as run:`, whose end stops them whatever happened, in the reverse order
    (Bob first: his transcript is checked as he quits), and keeps Orca's debug output; `finish`
    then matches Alice's steps with her golden. The tests' arguments:

        QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES GOLDEN [BOB_GOLDEN]
        SCRATCH_FOLDER ARTEFACT_FOLDER [--update]

    `name` names the artefacts (orca_NAME_transcript.txt etc.) and Bob's side; `folder`, the test's
    scratch folder, where it differs."""

    def __init__(self, check, name, left_out, with_bob=True, folder=None):
        arguments = sys.argv[1:12] if with_bob else sys.argv[1:11]
        (self.qev_sim, self.extension, self.client, self.tolk, self.service_program,
         self.fixtures, self.packages, golden) = arguments[:8]
        self.bob_golden = arguments[8] if with_bob else None
        scratch, self.artefacts = arguments[-2:]
        self.check, self.name = check, name
        self.update = "--update" in sys.argv
        self.folder = os.path.join(scratch, folder or name)
        self.debug_path = os.path.join(self.folder, "orca-debug.txt")
        self.speech = orca_speech.OrcaSpeech(self.debug_path)
        self.steps = orca_speech.Steps(self.speech, golden, self.update, left_out)
        self.service = self.orca = self.process = self.environment = self.app = self.bob = None
        self.at_start = 0

    def artefact(self, what):
        return os.path.join(self.artefacts, "orca_%s_%s" % (self.name, what))

    def start_orca(self, options=("--real-time",), packages=None):
        """The service (its room packages from `packages(PACKAGES, folder)` where given) and
        Alice's Orca on it, in a scratch folder emptied of an earlier run: whether both are up
        (not when Orca is not installed: the check fails, nothing starts)."""
        os.makedirs(self.artefacts, exist_ok=True)
        if not orca_speech.installed(self.check):
            return False
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        served = packages(self.packages, self.folder) if packages else self.packages
        self.service = Service(self.service_program, self.fixtures, served,
                               self.artefact("service.txt"), options=options)
        self.orca, self.speech, ready = orca_on_service(self.check, self.service, self.steps,
                                                        self.debug_path)
        return ready

    def start_alice(self, run_ms=900000):
        """Alice's client; what her Orca said before it is left out from `at_start` on."""
        self.at_start = len(self.speech.said)
        self.process, self.environment = start_client(
            self.qev_sim, self.extension, self.client, self.tolk, self.service, self.folder,
            self.artefact("qev_sim.txt"), run_ms)
        self.app = reader.find_application("qev", seconds=60.0)

    def start_bob(self):
        """Bob's client under his Orca: whether it is up."""
        self.bob = start_bob(self.qev_sim, self.extension, self.client, self.tolk, self.service,
                             self.folder, self.environment, self.bob_golden, self.artefacts,
                             self.update, self.name)
        self.check(self.bob.ready, "Bob's client is up under his Orca")
        return self.bob.ready

    def start(self, **service):
        """The service, Alice's Orca and client, then Bob's: whether all are up."""
        if not self.start_orca(**service):
            return False
        self.start_alice()
        return self.start_bob()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.bob is not None:
            self.check(self.bob.quit(), "what Bob's Orca said matches %s"
                       % os.path.basename(self.bob_golden))
        if self.process is not None:
            reader.end_process(self.process)
        if self.service is not None:
            self.service.end()
            orca_speech.end_orca(self.orca, self.debug_path, self.artefact("debug.txt"))
        return False

    def finish(self):
        """Alice's steps matched with her golden, and the checks' summary."""
        self.steps.check_matches(self.check, self.artefact("transcript.txt"))
        return self.check.summary()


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


def active_window(app):
    """The name of the application's active window (its title)."""
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getState().contains(reader.pyatspi.STATE_ACTIVE):
            return window.name
    return ""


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
    with CommunityTest(check, "online", left_out) as run:
        if not run.start_orca(options=()):
            return check.summary()
        run.start_alice(600000)
        steps, speech, service, app = run.steps, run.speech, run.service, run.app

        # The sign-in, its code step and the main window online.
        steps.step("the sign-in screen at start", [], run.at_start)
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
        # edit: the frame is left out. A reader that registers for events is told where the focus
        # is, so the log may begin with the phone edit, which had the focus then.)
        focus_went = [(role, name) for kind, role, name, on, _ in focus_log.events
                      if kind.startswith(signin.FOCUSED) and on == 1 and role != "frame"]
        while focus_went and focus_went[0] == ("text", "Phone number"):
            focus_went.pop(0)
        check(focus_went and all(went == ("text", "Confirmation code") for went in focus_went),
              "from the phone step the focus goes to the code edit and nowhere else: %r"
              % (focus_went,))
        steps.step("the code typed", act=lambda: reader.type_text(CODE))
        said = steps.step("Enter: online", ["Return"], until="notification online")
        check("notification online" in said or any("online" in line for line in said),
              "Orca says the client is online")
        check(focused(app)[0] is not None, "a control of the main window has the focus: %r"
              % (focused(app),))

        # A new chess room from the room list: Tab to the list, Down to chess, Enter on its row.
        check(tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
              "Tab reaches the room list")
        steps.step("Down (chess)", ["Down"], until="Chess")
        said = steps.step("Enter: the new chess room", ["Return"], quiet=3.0, until="Bet")
        check("Chess Preparing frame." in said, "Orca names the room's window as it opens")
        steps.step("Enter: the settings passed", ["Return"], quiet=3.0, until="you checked")
        rooms = service.rooms()
        check(len(rooms) == 1 and rooms[0][1] == "rgam/chess", "one chess room is open: %r"
              % (rooms,))
        if len(rooms) != 1:
            return check.summary()
        room = rooms[0][0]

        # Bob, a second client heard by an Orca of his own, signs in as Alice did and joins the
        # room by its number.
        if not run.start_bob():
            return check.summary()
        bob = run.bob
        online = (bob.command("wait", "Sign in with your phone number")
                  and bob.command("type", BOB)
                  and bob.command("press", "Return", "confirmation code")
                  and bob.command("type", CODE)
                  and bob.command("press", "Return", "notification online"))
        check(online, "Bob is online")
        check(bob.command("tab-to", "Number of a room to join"), "Bob reaches the room's number")

        def bob_joins():
            bob.command("type", room)
            check(bob.command("step", "Enter: Bob joins the room", "Return", "Ready to play"),
                  "Bob's window offers him to get ready")
            # A role changes once a second at most.
            time.sleep(1.1)
            check(bob.command("tab-to", "Ready to play")
                  and bob.command("step", "Space: Bob is ready", "space", "Waiting for Alice"),
                  "Bob gets ready")
            # The button went: the focus stays by it, on his chat's history, and Tab walks on
            # through the chat's controls.
            check(bob.command("step", "Tab", "Tab", "Message"),
                  "Bob's Tab reaches his chat's edit after he got ready")

        # The invitation's button opened with Space, as a person opens it: its pop-up menu of
        # friends is heard with its first friend; Tab, which leaves her on him (her only friend),
        # says him again, and Space on him, as on a button, sends him the invitation, which his
        # Orca speaks in his main window (a friend in the room already is not offered).
        check(tab_to(steps, app, lambda role, name, parent: name == "Invite friends"),
              "Alice reaches the invitation's button")
        steps.step("Space: the friends' pop-up menu", ["space"], until="Bobby")
        said = steps.step("Tab: still on Bobby", ["Tab"], until="Bobby")
        check(any("Bobby" in line for line in said), "Tab in the pop-up says Bobby: %r" % said)
        steps.step("Space: Bob invited", ["space"], quiet=3.0, until="Invitation sent")
        check(bob.command("step", "Alice invites Bob", "", "invites you to play"),
              "Bob's Orca speaks Alice's invitation")

        steps.step("Bob joins and gets ready", act=bob_joins, quiet=3.0,
                   until="wants to play")
        # Alice's role may change once a second since she came.
        time.sleep(1.1)
        # Back to the player list from the invitation's button: Bob's row is checked as a player.
        check(tab_to(steps, app, lambda role, name, parent: "Players" in (name, parent)),
              "Alice reaches the player list")
        steps.step("Down (Bob)", ["Down"])
        steps.step("Space (Bob invited)", ["space"], quiet=3.0)
        # The player list's pop-up menu, opened with the context-menu key, walked and left with
        # Escape: its first item is heard as the menu opens, and the list's row again as it
        # closes.
        steps.step("Menu: the player list's pop-up menu", ["Menu"])
        steps.step("Down", ["Down"])
        steps.step("Escape: the menu closes", ["Escape"], until="Bob")

        # Alice says a sentence from her chat edit, typed key by key, spaces and all: Bob, who
        # waits for her with his chat out of sight, hears it whole through his Orca.
        check(tab_to(steps, app, lambda role, name, parent: name == "Message"),
              "Alice reaches her chat edit")
        # Until Orca has echoed the last key and gone idle: the text it hears of after Return
        # would be said again as text the program wrote.
        def alice_types():
            reader.type_text(ALICE_SAYS)
            speech.wait_for(lambda said: said[-1:] == [ALICE_SAYS[-1]], 60.0)
            speech.wait_idle()

        steps.step("Alice's sentence typed", act=alice_types,
                   until=lambda lines: lines[-1:] == [ALICE_SAYS[-1]])
        steps.step("Enter: Alice's sentence sent", ["Return"], until=ALICE_SAYS)
        check(bob.command("step", "Alice says her sentence", "", ALICE_SAYS),
              "Bob's Orca speaks Alice's sentence whole")

        check(tab_to(steps, app, lambda role, name, parent: name == "Start, 2 players"),
              "Alice reaches the start button")
        # The start's status races the focus it brings (her chat's edit): either may reach
        # Orca first.
        steps.step("Space: the game starts", ["space"], quiet=3.0, until="White to move",
                   order=orca_speech.told_last)
        check(bob.command("step", "Alice starts the game", "", "White to move"),
              "Bob hears the game start")
        for who, title in (("Alice", active_window(app)), ("Bob", (bob.ask("title") or [""])[0])):
            check("Chess" in title and "viewer" not in title,
                  "%s's window title says she or he plays: %r" % (who, title))

        # Bob answers from his chat edit, where the start left him; Alice hears his sentence.
        def bob_says():
            check(bob.command("type", BOB_SAYS) and bob.command("press", "Return", BOB_SAYS),
                  "Bob types his sentence and sends it")

        steps.step("Bob says his sentence", act=bob_says, until=BOB_SAYS)
        check(bob.command("tab-to", "board"), "Bob reaches his board")
        check(tab_to(steps, app, lambda role, name, parent: "board" in (name, parent)),
              "Alice reaches the board")

        # Alice moves e2-e4: she walks to each square from the board's bottom-left corner.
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
        check(bob.command("step", "Alice moves e2-e4", "", "Black to move"),
              "Bob's Orca tells him it is black's move")

        # Bob answers e7-e5 on his board (walked the same way, unheard); Alice hears whose move
        # it is.
        # Pressed without pauses, the keys of a walk leave Orca speaking whichever squares it
        # had time for (it skips a focus that has moved on): each walk waits until Orca has
        # named the square it ends on, so nothing of it falls in the next step.
        def bob_moves():
            for square, name in (("e7", "black pawn E7."), ("e5", "E5.")):
                keys = "Home Page_Down" + " Right" * (ord(square[0]) - ord("a")) + \
                    " Up" * (int(square[1]) - 1)
                bob.command("press", keys, name)
                if square == "e7":
                    bob.command("press", "Return", "return")
                else:
                    check(bob.command("step", "Enter: Bob moves e7-e5", "Return",
                                      "White to move"), "Bob's Orca hears his move made")

        said = steps.step("Bob moves e7-e5", act=bob_moves, quiet=3.0, until="White to move")
        check(any("White to move" in line for line in said), "Alice hears it is her move")
    return run.finish()


if __name__ == "__main__":
    sys.exit(main())
