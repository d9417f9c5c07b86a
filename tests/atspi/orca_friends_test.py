"""Two friends' main windows heard through their own Orcas (run by with_display.sh): the test
community service as `make try-client` starts it (qev-service in real time, with the main window
it serves by default), Alice's client on the test's display and Bob's in a qev-sim of his own on a
second display with his own buses and Orca (orca_peer.py). Each Orca is matched step by step
against a golden transcript of its own:

- Alice signs in and waits in her main window: Bob's coming is told to her once;
- Bob opens a new meeting room: Alice hears that he is in a room, not that he is away, and her
  window's name is said once as the window comes back from his news;
- Bob leaves his room and quits with Ctrl+Q: he is told the client closes, and Alice hears him
  go offline;
- Alice's Escape hides her window, and she is told so.

    python3 orca_friends_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                                 GOLDEN BOB_GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402

check = reader.Checks()

def left_out(line):
    """What the transcripts leave out: "Connecting", heard only when the loopback connection was
    slower than the window's first look, the windows' names as a screen changes (the sign-in
    steps' windows are hidden and shown again; whether Orca names them depends on how their events
    fall; the main window's name heard again is checked where it matters), and the room list's
    count, read before or after the news of the room just left reaches the list."""
    return (line == "notification Connecting." or line.endswith(" frame.")
            or re.fullmatch(r"List with \d+ items\.", line) is not None)


def said_once(lines, text):
    """Whether the line was said exactly once."""
    return sum(line == text for line in lines) == 1


def main():
    with online.CommunityTest(check, "friends", left_out) as run:
        if not run.start():
            return check.summary()
        steps, bob = run.steps, run.bob
        said = online.alice_and_bob_sign_in(check, steps, bob)
        check(said_once(said, "notification Bobby online."), "Bob's coming is told once: %r"
              % said)

        bob_heard = []

        def bob_does(*command):
            """Whether Bob's command was done; what his Orca said meanwhile is kept."""
            answer = bob.ask(*command)
            bob_heard.extend(answer or [])
            return answer is not None

        def bob_opens_a_room():
            # The list's first row, the meeting room: its settings, then the room itself.
            check(bob.command("tab-to", "Rooms")
                  and bob_does("press", "Return", "meeting room")
                  and bob.command("tab-to", "Done")
                  and bob_does("press", "Return", "Chat history"),
                  "Bob opens a new meeting room")

        said = steps.step("Bob opens a new meeting room", act=bob_opens_a_room, quiet=4.0,
                          until="notification Bobby")
        check("notification Bobby in a room." in said, "Bob is heard in a room: %r" % said)
        del bob_heard[:]

        def bob_quits():
            check(bob_does("step", "Escape: Bob leaves his room", "Escape", "qevAr online")
                  and bob.command("step", "Ctrl+Q: Bob quits", "Control+q", "Closing"),
                  "Bob leaves his room and quits")

        steps.step("Bob leaves his room and quits", act=bob_quits, quiet=4.0,
                   until="notification Bobby offline.")
        check(bob_heard.count("qevAr online frame.") == 1,
              "Bob hears his main window named once as he comes back: %r" % bob_heard)
        steps.step("Escape: the window hides", ["Escape"], quiet=3.0, until="hidden")
    return run.finish()


if __name__ == "__main__":
    sys.exit(main())
