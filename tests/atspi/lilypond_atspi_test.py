"""The extension's LilyPond editor as a real window (run by with_display.sh): qev-sim loads the
extension in real time, keys bound in REAPER's key bindings select a track, make a LilyPond item
and open its editor; a screen reader reads the editor's text through AT-SPI, F5 plays (REAPER runs
its play command) and Escape closes the window.

    python3 lilypond_atspi_test.py QEV_SIM EXTENSION TOLK_FOLDER SCRATCH_FOLDER
"""

import os
import queue
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402

check = reader.Checks()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(text)


def resources(folder):
    shutil.rmtree(folder, ignore_errors=True)
    # F5 selects the next track, F6 makes a LilyPond item on it, F7 opens its editor; LilyPond is
    # Debian's (scripts/install-deps.sh). The keys wait until the extension's start has made its
    # commands: before that REAPER knows no command the keys are bound to, and a loaded machine
    # may take seconds for it.
    write(os.path.join(folder, "reaper-kb.ini"),
          "KEY 1 116 40285 0\nKEY 1 117 _QEV_CREATE_ITEM_LILYPOND 0\n"
          "KEY 1 118 _QEV_LILYPOND_EDITOR 0\n")
    write(os.path.join(folder, "Qev", "configurations", "qev.ini"),
          "[lilypond]\nlibrary_path=/usr/bin\n")
    write(os.path.join(folder, "Qev", "algorithms", "version.qev"), "1.0.0.0\n")
    write(os.path.join(folder, "Qev", "languages", "en.lng"),
          "[English]\n_app_please_wait=Please wait\n_app_close=Close\n_app_play=Play\n"
          "_app_noname=Untitled\n")
    project = os.path.join(folder, "song.RPP")
    write(project, "<REAPER_PROJECT 0.1 \"7.0/test\" 0\n  CURSOR 0\n"
                   "  <TRACK\n    NAME Piano\n  >\n>\n")
    return project


class Output:
    """qev-sim's standard output, read line by line as it comes."""

    def __init__(self, stream):
        self.lines = []
        self._queue = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self._queue.put(line.rstrip("\n"))
        self._queue.put(None)

    def wait_for(self, text, seconds=20.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self._queue.get(timeout=0.02)
            except queue.Empty:
                reader.pump(0.01)
                continue
            if line is None:  # the program ended
                return None
            self.lines.append(line)
            if text in line:
                return line
        return None


def editor_frame(app):
    return reader.find(app, lambda n: n.getRoleName() == "frame" and "LilyPond" in n.name)


def showing(node):
    try:
        return node.getState().contains(reader.pyatspi.STATE_SHOWING)
    except Exception:
        return False


def main():
    qev_sim, extension, tolk, scratch = sys.argv[1:5]
    folder = os.path.join(scratch, "lilypond-resources")
    project = resources(folder)
    environment = dict(os.environ, QEV_TOLK_ECHO="-",
                       SPEECHD_ADDRESS="unix_socket:/nonexistent/qev-atspi.sock")
    process = subprocess.Popen(
        ["stdbuf", "-oL", qev_sim, "--plugin", extension, "--exe-path", tolk,
         "--resource-path", folder, "--project", project, "--display", "--run-ms", "120000",
         "--keys", "wait-for:_QEV_LILYPOND_EDITOR F5 F6 F7"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
    output = Output(process.stdout)
    try:
        check(output.wait_for("key F7") is not None, "the keys that open the editor were pressed")
        app = reader.find_application("qev")
        frame = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and (frame is None or not showing(frame)):
            reader.pump(0.05)
            frame = editor_frame(app)
        check(frame is not None and showing(frame),
              "the editor is a window on the screen: %r" % (frame.name if frame else None))
        if frame is None:
            return check.summary()
        memo = reader.find(frame, lambda n: n.getRoleName() == "text")
        text = memo.queryText().getText(0, -1) if memo is not None else None
        check(text == "\\relative {\n\n}", "its notation is read through AT-SPI: %r" % text)
        state = memo.getState() if memo is not None else None
        check(state is not None and state.contains(reader.pyatspi.STATE_MULTI_LINE),
              "as a multi-line text")

        reader.press("F5")
        check(output.wait_for("REAPER ran action 40044") is not None,
              "F5 with the notation unchanged plays (REAPER's play command)")

        reader.press("Escape")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and showing(frame):
            reader.pump(0.05)
        check(not showing(frame), "Escape closes the window")
    finally:
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=20)
        output.wait_for("\0", seconds=5)  # what it said until its end
        print("\n".join(output.lines[-12:]))
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
