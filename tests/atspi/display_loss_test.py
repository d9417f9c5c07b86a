"""The display goes away under the running client (run by with_display.sh, whose buses it uses):
qev-sim loads the extension on an X server of the test's own, F5 starts the client from REAPER's
program folder and it shows its sign-in screen (with its web engine started); then that X server
is killed, or ended as a session's end ends it. qev-sim must end by itself: with no crash signal
and no sanitizer's report, saying why it ended, with its children (the web engine's processes)
ended too and the user's settings file as it was.

    python3 display_loss_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SCRATCH_FOLDER
                                 ARTEFACT_FOLDER
"""

import os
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
# How the X server goes: killed at once, or ended the way a session's end ends it.
CASES = [("killed", signal.SIGKILL), ("ended", signal.SIGTERM)]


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


def run_case(name, how, qev_sim, extension, client, tolk, scratch, artefacts):
    resources, program = signin.installation(os.path.join(scratch, name), client, tolk)
    settings = os.path.join(resources, "Qev", "configurations", "app.ini")
    output_path = os.path.join(artefacts, "display_loss_%s_qev_sim.txt" % name)
    server, display = start_x_server(os.path.join(scratch, "xvfb-%s.log" % name))
    # In a process group of its own, so that what it starts can be found after its end.
    process = subprocess.Popen(
        [qev_sim, "--plugin", extension, "--exe-path", program, "--resource-path", resources,
         "--display", "--run-ms", "120000", "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5"],
        stdout=open(output_path, "w"), stderr=subprocess.STDOUT, start_new_session=True,
        env=dict(orca_speech.quiet_environment(), QEV_TOLK_ECHO="-", DISPLAY=display))
    try:
        app = reader.find_application("qev", seconds=60.0)
        shown = signin.client_frame(app) is not None
        check(shown, "%s: the client shows its sign-in screen on the display" % name)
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
        check(status >= 0, "%s: qev-sim ends without a signal (status %d)" % (name, status))
        check(MESSAGE in output, "%s: qev-sim says the display's connection was lost" % name)
        signs = [sign for sign in CRASH_SIGNS if sign in output]
        check(not signs, "%s: no crash or sanitizer report (found: %s)" % (name, signs))
        check(wait_until(lambda: not live_processes_of_group(process.pid), 20.0),
              "%s: the processes qev-sim started end with it" % name)
        with open(settings, newline="") as f:
            kept = f.read()
        check("lastauth=%s\r\n" % signin.LAST_LOGIN in kept,
              "%s: the user's settings file keeps the last login" % name)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        if server.poll() is None:
            server.kill()
            server.wait()


def main():
    qev_sim, extension, client, tolk, scratch, artefacts = sys.argv[1:7]
    scratch = os.path.join(scratch, "display-loss")
    os.makedirs(scratch, exist_ok=True)
    os.makedirs(artefacts, exist_ok=True)
    for name, how in CASES:
        run_case(name, how, qev_sim, extension, client, tolk, scratch, artefacts)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
