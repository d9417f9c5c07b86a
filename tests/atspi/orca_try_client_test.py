"""`make try-client` as a user runs it from a terminal of a desktop session (run by
with_display.sh: the session's display, session bus and accessibility bus), with a
speech-dispatcher of the test's own that writes what it is asked to say into a file, and the
client's first announcement ("Sign in with your phone number") followed on both roads:
- a new user with Orca running: the client announces it to Orca (Orca says it as the window's
  notification), and speech-dispatcher is sent nothing of the client's: a user of Orca hears one
  voice, Orca's, and has the text in braille;
- Orca ended, the same installation started again: the client speaks through
  speech-dispatcher;
- Orca again: the user signs in with the keys (the consent ticked with Space, Enter on it goes
  on), hides the main window with Escape, and brings it back with Enter in the terminal, which
  is F5 in the simulated REAPER that has no window of its own.
The script runs as it ships (scripts/try-client.sh on the build folder), in a session of its own
ended with Ctrl+C as a terminal ends it; the window module is the one the program chooses.

    python3 orca_try_client_test.py SCRIPT BUILD_FOLDER SCRATCH_FOLDER ARTEFACT_FOLDER
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_speech  # noqa: E402

check = reader.Checks()

ANNOUNCEMENT = "Sign in with your phone number"
ALICE = "79001234567"
CODE = "1234"  # what the test service phones every number
# Bounds on what the programs do in real time, not measures.
START_SECONDS = 180.0
END_SECONDS = 60.0


class Speechd:
    """A speech-dispatcher of the test's own, on a socket of its own: its only output module
    writes each message it is asked to say into spoken.log."""

    def __init__(self, folder):
        self.folder = folder
        shutil.rmtree(folder, ignore_errors=True)
        config = os.path.join(folder, "config")
        shutil.copytree("/etc/speech-dispatcher/clients", os.path.join(config, "clients"))
        self.log = os.path.join(folder, "spoken.log")
        write(os.path.join(config, "speechd.conf"),
              'LogLevel 3\nLogDir "%s"\nAudioOutputMethod "libao"\n'
              'AddModule "logger" "sd_generic" "logger.conf"\nDefaultModule logger\n'
              'DefaultLanguage "en"\nInclude "clients/*.conf"\n' % os.path.join(folder, "log"))
        write(os.path.join(config, "modules", "logger.conf"),
              "GenericExecuteSynth \"printf '%%s\\\\n' '$DATA' >> %s\"\n"
              'GenericCmdDependency "printf"\nAddVoice "en" "MALE1" "en"\n'
              'GenericLanguage "en" "en" "utf-8"\n' % self.log)
        write(os.path.join(folder, "home", ".libao"), "default_driver=null\n")
        os.makedirs(os.path.join(folder, "log"))
        socket = os.path.join(folder, "speechd.sock")
        self.address = "unix_socket:" + socket
        self.process = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
             "--communication-method", "unix_socket", "--socket-path", socket,
             "--pid-file", os.path.join(folder, "speechd.pid")],
            env=dict(os.environ, HOME=os.path.join(folder, "home")),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def say(self, text):
        """Says `text` through the daemon and waits until it has been said: what was sent to the
        daemon before it has been said too."""
        return subprocess.run(
            ["spd-say", "--wait", "--priority", "message", text],
            env=dict(os.environ, SPEECHD_ADDRESS=self.address), timeout=60,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def spoken(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def end(self):
        reader.end_process(self.process)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class TryClient:
    """scripts/try-client.sh in a session of its own, as a terminal starts it; its output is
    kept in `output_path`."""

    def __init__(self, script, build, folder, speechd, output_path):
        environment = dict(os.environ, TRY_FOLDER=folder, SPEECHD_ADDRESS=speechd.address)
        # A user's terminal: the test display's choices of window module and accessibility are
        # left to the programs.
        for name in ("QEV_UI_BACKEND", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QEV_TOLK_ECHO"):
            environment.pop(name, None)
        self.output_path = output_path
        self.process = subprocess.Popen([script, build, "3"], env=environment,
                                        stdin=subprocess.PIPE, stdout=open(output_path, "w"),
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def enter(self):
        """Enter in its terminal."""
        self.process.stdin.write(b"\n")
        self.process.stdin.flush()

    def output(self):
        with open(self.output_path, errors="replace") as f:
            return f.read()

    def interrupt(self):
        """Ctrl+C in its terminal; its exit status, or None when it or a program it started (the
        service, REAPER) is still there after the bound."""
        try:
            os.killpg(self.process.pid, signal.SIGINT)
            status = self.process.wait(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            self.end()
            return None
        if not wait_until(lambda: not self.group_left(), END_SECONDS):
            self.end()
            return None
        return status

    def group_left(self):
        try:
            os.killpg(self.process.pid, 0)
            return True
        except ProcessLookupError:
            return False

    def end(self):
        """Nothing of a run the test did not end is left behind."""
        if self.group_left():
            os.killpg(self.process.pid, signal.SIGKILL)
        if self.process.poll() is None:
            self.process.wait()


def sign_in(speech):
    """Alice signs in as a new user of the keyboard does (her number, Tab to the consent, Space,
    Enter; the code, Enter), each key waited for until Orca has heard what it brings; whether
    the client said that it is online and its main screen has come up. "online" is said while
    the window still shows the screen that waits for the service's main window, which replaces
    it a moment later (the window hidden and shown again as its program restarts): a key
    pressed before the focus is in the main screen's friend list may fall on the screen that
    goes."""
    def after(keys, heard, seconds=60.0):
        start = len(speech.said)
        for key in keys:
            if len(key) == 1:
                reader.type_text(key)
            else:
                reader.press(key)
        return speech.wait_for(lambda said: any(heard in line for line in said[start:]), seconds)

    if not (after(list(ALICE), ALICE[-1]) and after(["Tab"], "check box")
            and after(["space"], "checked") and after(["Return"], "confirmation code")
            and after(list(CODE), "Next")):
        return False
    at_return = len(speech.said)
    return (after(["Return"], "notification online.")
            and speech.wait_for(lambda said: "Friends." in said[at_return:], 60.0))


def window_gone():
    """Whether the client shows no window (its application has no showing frame)."""
    try:
        app = reader.find_application("qev", seconds=1.0)
    except Exception:
        return True
    if app is None:
        return True
    return reader.find(app, lambda n: n.getRoleName() == "frame"
                       and n.getState().contains(reader.pyatspi.STATE_SHOWING)) is None


def fresh_scratch(scratch, name):
    """The test's own folder `name` in the scratch folder, without what an earlier run left."""
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def wait_until(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        reader.pump(0.1)
    return predicate()


def main():
    script, build, scratch, artefacts = sys.argv[1:5]
    # As a terminal's programs, the script's take Ctrl+C: a test runner started in the background
    # may have passed this one an ignored SIGINT, which its children would inherit.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if not orca_speech.installed(check):
        return check.summary()
    for program in ("speech-dispatcher", "spd-say"):
        if shutil.which(program) is None:
            check(False, "%s is installed (scripts/install-deps.sh installs it)" % program)
            return check.summary()
    os.makedirs(artefacts, exist_ok=True)
    scratch = fresh_scratch(scratch, "orca-try-client")
    folder = os.path.join(scratch, "try")
    speechd = Speechd(os.path.join(scratch, "speechd"))
    orca = None
    debug_path = os.path.join(scratch, "orca-debug.txt")
    runs = []
    try:
        check(speechd.say("ready") and speechd.spoken() == ["ready"],
              "the test's speech-dispatcher speaks into its file")

        # A new user with Orca running: the announcement is Orca's.
        orca, speech = orca_speech.start_orca(debug_path)
        if not orca_speech.started(check, speech):
            return check.summary()
        at_start = len(speech.said)
        with_orca = TryClient(script, build, folder, speechd,
                              os.path.join(artefacts, "orca_try_client_with_orca.txt"))
        runs.append(with_orca)
        notification = "notification %s." % ANNOUNCEMENT
        heard = speech.wait_for(lambda said: notification in said[at_start:], START_SECONDS)
        check(heard, "Orca says %r: %r" % (notification, speech.said[at_start:]))
        check("a screen reader runs" in with_orca.output(), "the script says a screen reader runs")
        # Whatever had been sent to speech-dispatcher has been said before this.
        check(speechd.say("flushed") and not any(ANNOUNCEMENT in line
                                                 for line in speechd.spoken()),
              "speech-dispatcher is sent nothing of the client's while Orca runs: %r"
              % speechd.spoken())
        check(ANNOUNCEMENT not in with_orca.output(),
              "the client's screen-reader library is not used while Orca runs")
        check(with_orca.interrupt() == 130, "Ctrl+C ends the run with Orca, its service and REAPER")
        orca_speech.end_orca(orca, debug_path,
                             os.path.join(artefacts, "orca_try_client_debug.txt"))
        orca = None

        # Orca has ended: the same installation, started again, speaks through
        # speech-dispatcher.
        alone = TryClient(script, build, folder, speechd,
                          os.path.join(artefacts, "orca_try_client_alone.txt"))
        runs.append(alone)
        spoken = wait_until(lambda: any(ANNOUNCEMENT in line for line in speechd.spoken()),
                            START_SECONDS)
        check(spoken, "without a screen reader, speech-dispatcher says %r: %r"
              % (ANNOUNCEMENT, speechd.spoken()))
        check("no screen reader runs" in alone.output(),
              "the script says no screen reader runs")
        check(alone.interrupt() == 130, "Ctrl+C ends the run without a screen reader, all of it")

        # With Orca again, the user signs in; Escape hides the main window, and Enter in the
        # terminal, F5 in REAPER, brings it back with its focus.
        orca, speech = orca_speech.start_orca(debug_path)
        if not orca_speech.started(check, speech):
            return check.summary()
        at_start = len(speech.said)
        again = TryClient(script, build, folder, speechd,
                          os.path.join(artefacts, "orca_try_client_again.txt"))
        runs.append(again)
        signed_in = (speech.wait_for(lambda said: notification in said[at_start:], START_SECONDS)
                     and sign_in(speech))
        check(signed_in, "the user signs in: %r"
              % speech.said[at_start:])
        if signed_in:
            hidden = len(speech.said)
            reader.press("Escape")
            check(speech.wait_for(lambda said: "notification The window is hidden." in
                                  said[hidden:], 30.0)
                  and wait_until(window_gone, 30.0),
                  "Escape hides the main window and says so: %r" % speech.said[hidden:])
            back = len(speech.said)
            again.enter()
            check(speech.wait_for(lambda said: "Friends." in said[back:], 60.0),
                  "Enter in the terminal brings the main window back with its focus: %r"
                  % speech.said[hidden:])
        check(again.interrupt() == 130, "Ctrl+C ends the run signed in")
        orca_speech.end_orca(orca, debug_path,
                             os.path.join(artefacts, "orca_try_client_again_debug.txt"))
        orca = None
    finally:
        for run in runs:
            run.end()
        if orca is not None:
            orca_speech.end_orca(orca, debug_path,
                                 os.path.join(artefacts, "orca_try_client_debug.txt"))
        speechd.end()
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
