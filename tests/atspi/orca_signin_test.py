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
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import signin_atspi_test as signin  # noqa: E402

check = reader.Checks()

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(voice=\w+)?\s*\{.*\}\s*$")
LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orca_launcher.py")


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

    def wait_for(self, predicate, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.poll()
            if predicate(self.said):
                return True
            reader.pump(0.05)
        self.poll()
        return predicate(self.said)


def end_orca(orca):
    """Ends the test's Orca; one that does not end when asked is killed."""
    orca.terminate()
    try:
        orca.wait(timeout=10)
    except subprocess.TimeoutExpired:
        orca.kill()
        orca.wait()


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


def main():
    qev_sim, extension, client, tolk, golden, scratch, artefacts = sys.argv[1:8]
    update = "--update" in sys.argv
    os.makedirs(artefacts, exist_ok=True)
    if shutil.which("orca") is None:
        check(False, "Orca is installed (scripts/install-deps.sh installs it)")
        return check.summary()
    resources, program = signin.installation(scratch, client, tolk)
    expected = dict(golden_steps(golden))
    # Orca speaks into its debug output only: no speech server is asked for or started.
    quiet = dict(os.environ, SPEECHD_ADDRESS="unix_socket:/nonexistent/qev-orca.sock")
    debug_path = os.path.join(scratch, "orca-debug.txt")
    if os.path.exists(debug_path):
        os.remove(debug_path)
    orca = subprocess.Popen(["/usr/bin/python3", LAUNCHER, debug_path], env=quiet,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    speech = OrcaSpeech(debug_path)
    process = None
    steps = []
    try:
        started = speech.wait_for(lambda said: "Screen reader on." in said, 60.0)
        check(started, "Orca starts on the test's display")
        if not started:
            return check.summary()
        environment = dict(quiet, QEV_TOLK_ECHO="-")
        at_start = len(speech.said)
        sim_output = open(os.path.join(artefacts, "orca_signin_qev_sim.txt"), "w")
        process = subprocess.Popen(
            [qev_sim, "--plugin", extension, "--exe-path", program, "--resource-path",
             resources, "--display", "--run-ms", "120000",
             "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5"],
            stdout=sim_output, stderr=subprocess.STDOUT, env=environment)
        app = reader.find_application("qev", seconds=60.0)
        check(signin.client_frame(app) is not None, "the client shows its sign-in screen")

        def step(title, keys, start=None):
            start = len(speech.said) if start is None else start
            for key in keys:
                reader.press(key)
            if update:
                # Until Orca has said nothing new for two seconds (bounded).
                count, since = -1, time.monotonic()
                deadline = since + 20.0
                while time.monotonic() < deadline and time.monotonic() - since < 2.0:
                    speech.poll()
                    if len(speech.said) != count:
                        count, since = len(speech.said), time.monotonic()
                    reader.pump(0.05)
            else:
                want = expected.get(title, [])
                speech.wait_for(lambda said: said[start:] == want or len(said) - start > len(want),
                                20.0)
            steps.append((title, speech.said[start:]))

        # What Orca said since the client started, until the information has been announced.
        step("the sign-in screen at start", [], at_start)
        step("4 typed over the selected digits", ["4"])
        step("BackSpace", ["BackSpace"])
        step("Tab to the consent check box", ["Tab"])
        step("Space", ["space"])
        step("Space again", ["space"])
    finally:
        if process is not None:
            reader.end_process(process)
        end_orca(orca)
        if os.path.exists(debug_path):
            shutil.copy(debug_path, os.path.join(artefacts, "orca_signin_debug.txt"))

    transcript = "".join("# %s\n%s" % (title, "".join(line + "\n" for line in lines))
                         for title, lines in steps)
    with open(os.path.join(artefacts, "orca_signin_transcript.txt"), "w") as f:
        f.write(transcript)
    if update:
        with open(golden, "w") as f:
            f.write(transcript)
    with open(golden) as f:
        wanted = f.read()
    check(transcript == wanted, "what Orca said matches %s" % os.path.basename(golden))
    if transcript != wanted:
        print(transcript)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
