"""What the Orca tests share: the system's Orca started on the test's display and buses (through
orca_launcher.py), what it speaks read from its debug output as it grows, and the steps of a
scenario matched against a golden transcript.

A step presses keys (or does something else) and then waits for what the golden file says Orca
speaks for it (bounded) before the next step, so the transcript does not depend on how fast the
machine is; with --update each step instead takes what Orca says until it has been quiet for a
while, and the golden file is written.
"""

import difflib
import os
import re
import shutil
import subprocess
import time

import atspi_reader as reader

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(voice=\w+)?\s*\{.*\}\s*$")
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_launcher.py")
# Orca speaks into its debug output only: no speech server is asked for or started.
QUIET = "unix_socket:/nonexistent/qev-orca.sock"


class OrcaSpeech:
    """What Orca has spoken so far, read from its debug file as it grows."""

    def __init__(self, path):
        self.path = path
        self.said = []
        self._read = 0

    def poll(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, errors="replace") as f:
            f.seek(self._read)
            chunk = f.read()
        # Only whole lines: Orca may be writing the last one.
        end = chunk.rfind("\n") + 1
        self._read += len(chunk[:end].encode("utf-8", errors="replace"))
        for line in chunk[:end].splitlines():
            found = SPOKEN.search(line)
            if found:
                self.said.append(found.group(1).rstrip() +
                                 (" (%s)" % found.group(2) if found.group(2) else ""))

    def wait_idle(self, quiet=0.5, seconds=10.0):
        """Until Orca's debug output has not grown for `quiet` seconds, so that Orca has handled
        the events it had (at most `seconds`); whether it went quiet."""
        deadline = time.monotonic() + seconds
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            now = os.path.getsize(self.path) if os.path.exists(self.path) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return True
            reader.pump(0.05)
        return False

    def wait_for(self, predicate, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.poll()
            if predicate(self.said):
                return True
            reader.pump(0.05)
        self.poll()
        return predicate(self.said)


def quiet_environment():
    return dict(os.environ, SPEECHD_ADDRESS=QUIET)


def installed(check):
    """Whether Orca is installed; a test fails, never skips, where it is not."""
    found = shutil.which("orca") is not None
    if not found:
        check(False, "Orca is installed (scripts/install-deps.sh installs it)")
    return found


def started(check, speech):
    """Whether the test's Orca has come up on the display (two minutes at most: on a machine
    loaded past thirty Orca's start took longer than one)."""
    up = speech.wait_for(lambda said: "Screen reader on." in said, 120.0)
    check(up, "Orca starts on the test's display")
    return up


class SigninRun:
    """What a test of the client's sign-in screen under Orca is given on its command line
    (QEV_SIM EXTENSION CLIENT TOLK_FOLDER GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]) and
    the installation it makes in a scratch folder of its own (`folder`), apart from other tests
    that may run at the same time."""

    def __init__(self, argv, folder, installation):
        (self.qev_sim, self.extension, client, tolk, self.golden, scratch,
         self.artefacts) = argv[1:8]
        self.update = "--update" in argv
        os.makedirs(self.artefacts, exist_ok=True)
        self.scratch = os.path.join(scratch, folder)
        os.makedirs(self.scratch, exist_ok=True)
        self.resources, self.program = installation(self.scratch, client, tolk)

    def start_client(self, output_name, run_ms):
        return start_client(self.qev_sim, self.extension, self.program, self.resources,
                            os.path.join(self.artefacts, output_name), run_ms)


def start_client(qev_sim, extension, program, resources, output_path, run_ms, environment=None):
    """qev-sim with the extension on the test's display, the client started as a user starts it
    (F5 once the extension's start is done) from REAPER's program folder `program`; what qev-sim
    prints goes to `output_path`. Screen-reader libraries and speech are kept quiet."""
    environment = environment or dict(quiet_environment(), QEV_TOLK_ECHO="-")
    return subprocess.Popen(
        [qev_sim, "--plugin", extension, "--exe-path", program, "--resource-path", resources,
         "--display", "--run-ms", str(run_ms), "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5"],
        stdout=open(output_path, "w"), stderr=subprocess.STDOUT, env=environment)


def start_orca(debug_path):
    """The test's Orca and what it speaks; None for the process when Orca is not installed."""
    if os.path.exists(debug_path):
        os.remove(debug_path)
    if shutil.which("orca") is None:
        return None, OrcaSpeech(debug_path)
    orca = subprocess.Popen(["/usr/bin/python3", LAUNCHER, debug_path], env=quiet_environment(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return orca, OrcaSpeech(debug_path)


def end_orca(orca, debug_path=None, kept=None):
    """Ends the test's Orca; one that does not end when asked is killed. Its debug output, where
    it wrote one, is kept as `kept` for the artefacts."""
    if orca is not None:
        orca.terminate()
        try:
            orca.wait(timeout=10)
        except subprocess.TimeoutExpired:
            orca.kill()
            orca.wait()
    if kept is not None and os.path.exists(debug_path):
        shutil.copy(debug_path, kept)


def golden_steps(path):
    """The golden transcript as (step title, lines) in order."""
    steps = []
    if not os.path.exists(path):
        return steps
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("# "):
                steps.append((line[2:], []))
            elif steps:
                steps[-1][1].append(line)
    return steps


# Lines a step's transcript matches its golden lines with or without: Orca's echo of a named
# key, which it leaves out now and then (a Return that closes a screen: the next screen's focus
# reaches it first), and the sign-in's passing states and the code step's focus, which a busy
# Orca drops when the next announcement comes on their heels (it reads the newest text).
KEY_ECHO = re.compile(r"^(tab|return|space|escape|backspace|page up|page down|left alt|F\d+)$")
PASSING = {"notification Please wait.", "notification Signing in.", "Confirmation code text."}


def without_chance_lines(lines):
    return [line for line in lines if not KEY_ECHO.match(line) and line not in PASSING]


def told_only(lines):
    """A step's announcements alone, for a step where the focus moves as the window announces
    (a card laid: the focus goes to the card that takes its place): Orca drops the focus event
    now and then when the announcement reaches it first, so the step checks what is told."""
    return [line for line in lines if line.startswith("notification ")]


def told_last(lines):
    """A step's lines with its announcements after the rest, for a step whose announcement (a
    game's start status, told a moment after the start) races the focus it brings: under load
    either reaches Orca first."""
    return ([line for line in lines if not line.startswith("notification ")] +
            [line for line in lines if line.startswith("notification ")])


class Steps:
    """A scenario's steps and what Orca said at each."""

    def __init__(self, speech, golden, update, leave_out=None):
        self.speech = speech
        self.golden = golden
        self.update = update
        # Lines that the transcript leaves out (said or not by chance).
        self.leave_out = leave_out or (lambda line: False)
        self.expected = golden_steps(golden)
        self.steps = []

    def step(self, title, keys=(), start=None, act=None, quiet=2.0, until=None, order=None):
        """Presses the keys (then runs `act`) and records what Orca says for it, from the
        `start`th line spoken on (by default what was spoken before is left out); with `until`,
        not before Orca has said a line holding that text, or lines that `until` accepts (a
        minute at most), whatever the golden file says: what comes a while after the key (a screen that the service's answer
        brings) is heard in its step. `order` puts the step's lines in an order of its own, or leaves
        some out, for a step whose lines come from two sources that race (the network's answers
        and the focus)."""
        kept = self.kept if order is None else (lambda lines: order(self.kept(lines)))
        speech = self.speech
        speech.poll()
        start = len(speech.said) if start is None else start
        for key in keys:
            reader.press(key)
        if act is not None:
            act()
        if isinstance(until, str):
            text = until
            until = lambda lines: any(text in line for line in lines)  # noqa: E731
        if until is not None:
            speech.wait_for(lambda said: until(kept(said[start:])), 60.0)
        if self.update:
            # Until Orca has said nothing new for a while (bounded).
            count, since = -1, time.monotonic()
            deadline = since + 30.0
            while time.monotonic() < deadline and time.monotonic() - since < quiet:
                speech.poll()
                if len(speech.said) != count:
                    count, since = len(speech.said), time.monotonic()
                reader.pump(0.05)
        else:
            # The golden step in the same place, when it is the same step.
            at = len(self.steps)
            want = (self.expected[at][1] if at < len(self.expected)
                    and self.expected[at][0] == title else [])
            speech.wait_for(lambda said: kept(said[start:]) == want
                            or len(kept(said[start:])) > len(want)
                            or without_chance_lines(kept(said[start:])) == without_chance_lines(want),
                            30.0)
        self.steps.append((title, kept(speech.said[start:])))
        return speech.said[start:]

    def kept(self, lines):
        return [line for line in lines if not self.leave_out(line)]

    def transcript(self):
        return "".join("# %s\n%s" % (title, "".join(line + "\n" for line in lines))
                       for title, lines in self.steps)

    def check_matches(self, check, artefact):
        """Checks that the transcript, kept as `artefact`, is the golden one."""
        check(self.matches(artefact),
              "what Orca said matches %s" % os.path.basename(self.golden))

    def matches(self, artefact):
        """Keeps the transcript as an artefact (and as the golden file with --update); whether it
        is the golden one."""
        transcript = self.transcript()
        with open(artefact, "w") as f:
            f.write(transcript)
        if self.update:
            with open(self.golden, "w") as f:
                f.write(transcript)
        with open(self.golden) as f:
            wanted = f.read()
        if transcript == wanted:
            return True
        print("".join(difflib.unified_diff(wanted.splitlines(True), transcript.splitlines(True),
                                           os.path.basename(self.golden), "heard")))
        heard = [(title, without_chance_lines(lines)) for title, lines in self.steps]
        golden = [(title, without_chance_lines(lines)) for title, lines in golden_steps(self.golden)]
        if heard == golden:
            print("(only lines Orca says or drops by chance differ: matches)")
        return heard == golden
