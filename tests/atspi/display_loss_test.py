"""The display goes away under the running client (run by with_display.sh, whose buses it uses):
on an X server of the test's own, the client is open in qev-sim, either as the sign-in tests
start it (its sign-in screen, with its web engine started) or as `make try-client` starts it
(scripts/try-client.sh, the test service on loopback) with a new user signed in; then that X
server is killed, or ended as a session's end ends it. qev-sim must end by itself: with no crash
signal and no sanitizer's report, saying why it ended, with what it started (the web engine's
processes) ended too and the user's settings file keeping the login.

    python3 display_loss_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER TRY_CLIENT_SCRIPT
                                 BUILD_FOLDER SCRATCH_FOLDER ARTEFACT_FOLDER
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_speech  # noqa: E402
import signin_atspi_test as signin  # noqa: E402
from orca_try_client_test import wait_until  # noqa: E402

check = reader.Checks()

MESSAGE = "qev: the connection to the display is lost"
# What a crash or a sanitizer's finding prints; none may appear.
CRASH_SIGNS = ["AddressSanitizer", "LeakSanitizer", "runtime error:", "Segmentation fault",
               "DEADLYSIGNAL", "terminate called", "Aborted"]


def start_x_server(log_path):
    """A throwaway Xvfb and its display name, once it accepts connections."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
         "tcp", "-noreset"], pass_fds=[write_end], stdout=open(log_path, "w"),
        stderr=subprocess.STDOUT)
    os.close(write_end)
    with os.fdopen(read_end) as said:
        number = said.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start (see %s)" % log_path)
    return server, ":" + number


def live_processes_of_group(group):
    """The processes of a process group that still run (zombies are ended processes)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        state, process_group = fields[0], int(fields[2])
        if process_group == group and state != "Z":
            found.append(int(entry))
    return found


class SigninScreen:
    """qev-sim started as the sign-in tests start it: the client on its sign-in screen, with the
    last login in its settings."""

    def __init__(self, args, folder, environment, output):
        resources, program = signin.installation(folder, args.client, args.tolk)
        self.settings = os.path.join(resources, "Qev", "configurations", "app.ini")
        self.login = signin.LAST_LOGIN
        self.process = subprocess.Popen(
            [args.qev_sim, "--plugin", args.extension, "--exe-path", program, "--resource-path",
             resources, "--display", "--run-ms", "120000", "--keys",
             "wait-for:_QEV_COMMUNITY_CLIENT F5"],
            stdout=output, stderr=subprocess.STDOUT, start_new_session=True,
            env=dict(environment, QEV_TOLK_ECHO="-"))

    def ready(self, output_path):
        app = reader.find_application("qev", seconds=60.0)
        return signin.client_frame(app) is not None


class SignedIn:
    """`make try-client` as a user starts it (scripts/try-client.sh: the test service and the
    client in qev-sim), a new user signed in by the keys typed in REAPER's windows (the script's
    key file) as each screen has said it is there."""

    def __init__(self, args, folder, environment, output):
        self.keys = os.path.join(folder, "first", "keys")
        self.settings = os.path.join(folder, "first", "resources", "Qev", "configurations",
                                     "app.ini")
        self.login = "79001234567"
        self.process = subprocess.Popen(
            [args.script, args.build, "5"], stdin=subprocess.DEVNULL, stdout=output,
            stderr=subprocess.STDOUT, start_new_session=True,
            env=dict(environment, TRY_FOLDER=folder))

    def ready(self, output_path):
        def said(text, after=0):
            def found():
                with open(output_path, errors="replace") as f:
                    return f.read().find(text, after)
            return wait_until(lambda: found() >= 0, 120.0) and found() + len(text)

        def typed(keys):
            with open(self.keys, "a") as f:
                f.write(keys + "\n")

        at = said("Sign in with your phone number")
        if at:
            typed(" ".join(self.login) + " Tab Space Enter")
            at = said("speech: We have sent you a confirmation code", at)
        if at:
            typed("1 2 3 4 Enter")
            at = said("speech: online", at)
        # The main screen replaces the one that waited for the service.
        return bool(at and said("\" shown", at))


# How the client is on the display when its X server goes: each start, and how the server goes
# (killed at once, or ended the way a session's end ends it).
CASES = [("sign-in screen, killed", SigninScreen, signal.SIGKILL),
         ("sign-in screen, ended", SigninScreen, signal.SIGTERM),
         ("signed in, killed", SignedIn, signal.SIGKILL)]


def run_case(name, start, how, args):
    folder = os.path.join(args.scratch, name.replace(",", "").replace(" ", "-"))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    output_path = os.path.join(args.artefacts,
                               "display_loss_%s.txt" % os.path.basename(folder))
    server, display = start_x_server(os.path.join(folder, "xvfb.log"))
    # In a process group of its own, so that what it starts can be found after its end.
    run = start(args, folder, dict(orca_speech.quiet_environment(), DISPLAY=display),
                open(output_path, "w"))
    process = run.process
    try:
        shown = run.ready(output_path)
        check(shown, "%s: the client shows its screen on the display" % name)
        if not shown:
            return
        server.send_signal(how)
        server.wait(timeout=20)
        try:
            status = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            check(False, "%s: qev-sim ends once its display is gone" % name)
            return
        with open(output_path, errors="replace") as f:
            output = f.read()
        check(0 <= status < 128, "%s: qev-sim ends without a signal (status %d)" % (name, status))
        check(MESSAGE in output, "%s: qev-sim says the display's connection was lost" % name)
        signs = [sign for sign in CRASH_SIGNS if sign in output]
        check(not signs, "%s: no crash or sanitizer report (found: %s)" % (name, signs))
        check(wait_until(lambda: not live_processes_of_group(process.pid), 20.0),
              "%s: the processes qev-sim started end with it" % name)
        with open(run.settings, newline="") as f:
            kept = f.read()
        check("lastauth=%s\r\n" % run.login in kept,
              "%s: the user's settings file keeps the last login" % name)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        if server.poll() is None:
            server.kill()
            server.wait()


def main():
    args = argparse.Namespace()
    (args.qev_sim, args.extension, args.client, args.tolk, args.script, args.build, scratch,
     args.artefacts) = sys.argv[1:9]
    args.scratch = os.path.join(scratch, "display-loss")
    os.makedirs(args.scratch, exist_ok=True)
    os.makedirs(args.artefacts, exist_ok=True)
    for name, start, how in CASES:
        run_case(name, start, how, args)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
