"""A new user's first evening with the client, keys only, heard through Orca (run by
with_display.sh): the test community service as `make try-client` starts it (qev-service in real
time, with the main window, dialogs and example rooms it serves by default) and Orca run on the
test's display and buses; qev-sim loads the extension, and F5 starts the client library pointed at the service as a
user's installation is. What Orca speaks is matched, step by step, against a golden transcript:

- the sign-in of a user who has not yet agreed to the privacy terms: the number typed, Tab to the
  consent check box; Enter there, and Space on "Next", say why the sign-in cannot go on and take
  the user to the box; Space ticks it and Enter goes on to the code step with the box as it was
  (the consent stays saved); the code typed takes the focus to "Next", and Space there signs in,
  with "Please wait" said once;
- the main window online: its title no longer says that it is signing in; it offers no
  "Reconnect" while connected, and the Announce menu's status bar item reads the status bar;
- Escape hides the main window, which says so, and F5, the extension's command, brings it back
  with its focus;
- the profile dialog opened from the dialog list, and closed with Escape;
- a new chess room whose settings are left with Escape, then a second one whose settings are
  passed: it gets the number the first would have had; its rules window (F1) closes with Escape.

    python3 orca_signin_online_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES
                                       PACKAGES GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_speech  # noqa: E402
import signin_atspi_test as signin  # noqa: E402

check = reader.Checks()

ALICE = "79001234567"
CODE = "1234"  # what qev-service phones every number
F1 = 0xFFBE  # its key symbol


def left_out(line):
    """What the transcript leaves out: the windows' names (a dialog's window has none), which Orca
    says or not as the window's events fall when a screen changes, and "Connecting", heard only
    now and then on loopback."""
    return (line.endswith(" frame.") or line == "frame." or line == "notification Connecting.")


def main_frame(app):
    """The client's main window (its name begins with the application's title)."""
    return reader.find(app, lambda n: n.getRoleName() == "frame" and n.name.startswith("qevAr"))


def setting(path, section, name):
    """A value of the client's settings file, or None."""
    if not os.path.exists(path):
        return None
    current = None
    with open(path, errors="replace") as f:
        for line in f.read().splitlines():
            line = line.strip()
            if line.startswith("["):
                current = line.strip("[]")
            elif current == section and line.startswith(name + "="):
                return line[len(name) + 1:]
    return None


def main():
    with online.CommunityTest(check, "signin_online", left_out, with_bob=False,
                         folder="signin-online") as run:
        if not run.start_orca():
            return check.summary()
        steps, speech, service, folder = run.steps, run.speech, run.service, run.folder
        # A new user's installation: pointed at the service, no number signed in, the privacy
        # terms not yet agreed to.
        resources, program = signin.installation(folder, run.client, run.tolk)
        settings = os.path.join(resources, "Qev", "configurations", "app.ini")
        signin.write(settings, "[init]\r\nhost=127.0.0.1:%d\r\n" % service.port)
        keys_file = os.path.join(folder, "keys")
        open(keys_file, "w").close()
        environment = online.client_environment(service, folder)
        at_start = len(speech.said)
        run.process = subprocess.Popen(
            [run.qev_sim, "--plugin", run.extension, "--exe-path", program, "--resource-path",
             resources, "--display", "--run-ms", "900000",
             "--keys", "wait-for:_QEV_COMMUNITY_CLIENT F5", "--keys-from", keys_file],
            stdout=open(run.artefact("qev_sim.txt"), "w"),
            stderr=subprocess.STDOUT, env=environment)
        app = reader.find_application("qev", seconds=60.0)

        # The phone step: the consent ticked with Space, and Enter on the box goes on.
        steps.step("the sign-in screen at start", [], at_start)
        steps.step("Alice's number typed", act=lambda: reader.type_text(ALICE))
        check(online.tab_to(steps, app, lambda role, name, parent: role == "check box"),
              "Tab reaches the consent check box")
        # Without the consent the user is told why nothing goes on, on the box and on Next.
        steps.step("Enter on the unticked box: why not", ["Return"], until="notification")
        check(online.tab_to(steps, app, lambda role, name, parent: name == "Next"),
              "Tab reaches Next")
        steps.step("Space on Next, the box unticked: why not", ["space"],
                   until=lambda lines: any("notification" in line for line in lines)
                   and any("check box" in line for line in lines))
        check(online.focused(app)[0] == "check box", "the focus is taken to the consent box: %r"
              % (online.focused(app),))
        steps.step("Space: the consent ticked", ["space"])
        # The code step shows the number, read only, above the code's edit: on a busy machine
        # Orca may read the number as the focus passes it on its way to the edit.
        steps.step("Enter on the check box: the code step", ["Return"],
                   until="confirmation code",
                   order=lambda lines: [line for line in lines
                                        if not line.startswith("Phone number read only")
                                        and line != "+" + ALICE + "."])
        check(setting(settings, "init", "accept_of_privacy") == "1",
              "the consent stays given after Enter on its box: %r"
              % setting(settings, "init", "accept_of_privacy"))

        # The code step: the code typed takes the focus to "Next", and Space presses it.
        steps.step("the code typed", act=lambda: reader.type_text(CODE))
        check(online.focused(app)[:2] == ("push button", "Next"),
              "the code typed, the focus is on Next: %r" % (online.focused(app),))
        said = steps.step("Space on Next: online", ["space"], until="notification online")
        # Not twice; a busy Orca may drop it for the "Signing in." on its heels.
        check(sum(line == "notification Please wait." for line in said) <= 1,
              "Please wait is said no more than once: %r" % said)
        check(not any(line.startswith("Cancel") for line in said),
              "nothing speaks of Cancel: %r" % said)
        check(online.focused(app)[0] is not None, "a control of the main window has the focus: %r"
              % (online.focused(app),))
        frame = main_frame(app)
        title = frame.name if frame is not None else None
        check(title is not None and "Signing in" not in title,
              "signed in, the window's title says so: %r" % title)

        # Connected, the window offers no reconnect, which would have nothing to do: Tab goes
        # from "Log out" to the rooms. F2 reads the status bar.
        check(online.tab_to(steps, app, lambda role, name, parent: name == "Log out"),
              "Tab reaches Log out")
        said = steps.step("Tab from Log out", ["Tab"],
                          until=lambda lines: any(line != "tab" for line in lines))
        check(not any("Reconnect" in line for line in said),
              "no Reconnect is offered while online: %r" % said)
        said = steps.step("F2: the status bar", ["F2"], quiet=2.0,
                          until=lambda lines: any(line != "F2" for line in lines))
        check(any(line.startswith("notification") for line in said),
              "F2 reads the status bar: %r" % said)

        # Escape hides the main window; F5 in REAPER brings it back, with its focus. What Orca
        # says of a window hidden and shown a moment later depends on when it takes the two: a
        # busy Orca takes both late and says the focus as the window hides, or not at all when
        # the focus comes back to what it still holds as its focus. The steps keep the
        # window's own notice; the window and its focus are read from the accessibility tree.
        steps.step("Shift+Tab: Log out", ["Shift+Tab"], until="Log out")
        steps.step("Escape: the window hides", ["Escape"], quiet=2.0, until="hidden",
                   order=orca_speech.told_only)
        with open(keys_file, "a") as f:
            f.write("F5\n")
        deadline = time.monotonic() + 30.0
        frame = main_frame(app)
        while time.monotonic() < deadline and not (
                frame is not None and frame.getState().contains(reader.pyatspi.STATE_ACTIVE)):
            reader.pump(0.1)
            frame = main_frame(app)
        check(frame is not None and frame.getState().contains(reader.pyatspi.STATE_ACTIVE),
              "F5 brings the main window back in front")
        deadline = time.monotonic() + 10.0
        while time.monotonic() < deadline and online.focused(app)[:2] != ("push button", "Log out"):
            reader.pump(0.1)
        check(online.focused(app)[:2] == ("push button", "Log out"),
              "the main window comes back with its focus on Log out: %r" % (online.focused(app),))
        # What Orca says of the window's return (by chance, above) is let pass before the next step.
        steps.speech.wait_for(lambda said: False, 2.0)
        steps.step("F5 in REAPER: the window again", quiet=2.0, order=lambda lines: [])

        # The profile dialog from the dialog list, and Escape out of it.
        check(online.tab_to(steps, app, lambda role, name, parent: "Dialogs" in (name, parent)),
              "Tab reaches the dialog list")
        steps.step("Down (the profile)", ["Down"], until="Your profile")
        steps.step("Enter: the profile", ["Return"], quiet=3.0, until="Alice")
        steps.step("Escape: the profile closes", ["Escape"], quiet=3.0, until="Your profile")
        frame = main_frame(app)
        check(frame is not None and frame.getState().contains(reader.pyatspi.STATE_ACTIVE),
              "Escape closes the profile: the main window is in front again")

        # A new chess room left at its settings with Escape, then one whose settings are passed.
        check(online.tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
              "Tab reaches the room list")
        steps.step("Down (chess)", ["Down"], until="Chess")
        steps.step("Enter: a new chess room", ["Return"], quiet=3.0, until="Bet")
        # The list is read as the window comes back, before or after the service's news that the
        # room closed: its count is left out of the step (the check below asks the service).
        steps.step("Escape: its settings left", ["Escape"], quiet=3.0, until="Chess",
                   order=lambda lines: [line for line in lines
                                        if re.fullmatch(r"List with \d+ items\.", line) is None])
        check(service.rooms() == [], "the room left at its settings is closed: %r"
              % service.rooms())
        check(online.tab_to(steps, app, lambda role, name, parent: name == "Chess, a new game"),
              "the room list again, on chess")
        steps.step("Enter: another new chess room", ["Return"], quiet=3.0, until="Bet")
        steps.step("Enter: the settings passed", ["Return"], quiet=3.0, until="you checked")
        rooms = service.rooms()
        check(rooms == [("1", "rgam/chess")],
              "the room is number 1, the number the room left at its settings gave back: %r"
              % (rooms,))
        steps.step("F1: the rules", act=lambda: reader.pyatspi.Registry.generateKeyboardEvent(
            F1, None, reader.pyatspi.KEY_SYM), quiet=3.0, until="notification")
        steps.step("Escape: the rules close", ["Escape"], quiet=3.0)
        check(reader.find(app, lambda n: n.getRoleName() == "frame" and "ules" in n.name
                          and n.getState().contains(reader.pyatspi.STATE_SHOWING)) is None,
              "Escape closes the rules")
    return run.finish()


if __name__ == "__main__":
    sys.exit(main())
