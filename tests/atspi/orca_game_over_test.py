"""The end of a game as two users hear it through the client's real windows, each heard by an
Orca of his own (run by with_display.sh): the test community service with the main window
`make try-client` serves, Alice's client on the test's display, Bob's in a qev-sim of his own on a
second display (orca_peer.py). In a dice game room (Thirty) that Alice opens:

- Bob joins and presses "Ready to play": the button goes, and his focus stays by it, on the
  chat's history above it (read out), not away in the chat's edit;
- Alice starts and then gives the game up herself (Escape, the warning, Escape): as her room's
  window goes she hears her own outcome, that she gives up, who wins and that the game is over;
- Bob hears that she gave up and that he wins; the room passes to him, and he is offered the
  next game (the action button, where his focus goes) as she would have been. His window says the game
  is over, and what he hears of its status (F2) says so too, not the manager's prompt to select
  the players to invite, which he hears once he takes the next game.

Each Orca is matched step by step against a golden transcript of its own.

    python3 orca_game_over_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                                   GOLDEN BOB_GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_evening_test as evening_test  # noqa: E402
from orca_evening_test import ROOM_NUMBER, THIRTY, children, signed_in  # noqa: E402,F401

# Bob's side checks that no turn's time ran out (orca_peer.py): the rooms' clock never moves here.
TURNS_NEVER_TIME_OUT = True

# The manager's prompt of the screen where he chooses the players.
CANDIDATES_PROMPT = "Select the players to invite"

# A friend's news that he is in a room, told by the main window as the service passes it on:
# it races the focus that comes back to the main window as the room's window goes.
IN_A_ROOM = re.compile(r"^notification (Alice|Bobby) in a room\.$")

check = reader.Checks()


def left_out(line):
    """What the evening's transcripts leave out, and a friend's news of being in a room."""
    return evening_test.left_out(line) or IN_A_ROOM.match(line) is not None


def main():
    with online.CommunityTest(check, "game_over", left_out) as run:
        evening = signed_in(run)
        if evening is None:
            return check.summary()
        alice_gives_up(evening)
    return run.finish()


def alice_gives_up(evening):
    steps, app, bob = evening.steps, evening.app, evening.bob
    room = evening.open_room(THIRTY, "Thirty", "rgam/thirty")
    if room is None:
        return
    bob_gets_ready(evening, room)
    time.sleep(1.1)
    steps.step("Down (Bob)", ["Down"], until="Bobby")
    steps.step("Space (Bob chosen)", ["space"], until="checked")
    evening.start("Message", "Alice's turn")

    said = steps.step("Escape: Alice is warned", ["Escape"], quiet=1.0, until="give up")
    check(any("Press Escape to give up" in line for line in said),
          "Alice is warned that a second Escape gives up: %r" % said)
    said = steps.step("Escape: Alice gives up and leaves", ["Escape"], quiet=3.0,
                      until=lambda lines: any("Game over" in line for line in lines)
                      and any(THIRTY[1] in line for line in lines))
    told = [line for line in said if line.startswith("notification ")]
    check(any("You give up" in line and "Bobby" in line and "Game over" in line
              for line in told),
          "Alice hears that she gave up, that Bob wins and that the game is over: %r" % said)

    # Alice was the room's manager: the room passes to Bob, who is offered the next game as she
    # would have been, the focus on the button ("Ready to play": the seats went with her).
    heard = bob.ask("step", "Alice gives up", "", "push button") or []
    check(any("Alice gives up" in line and "You win" in line and "Game over" in line
              for line in heard),
          "Bob hears that Alice gave up and that he wins: %r" % heard)
    check(not any(CANDIDATES_PROMPT in line for line in heard),
          "Bob is not prompted to select players while the game's result shows: %r" % heard)
    title = bob.ask("title") or [""]
    check("Game over" in title[0], "Bob's window says the game is over: %r" % title)
    heard = bob.ask("step", "F2: Bob's status", "F2", "") or []
    check(heard and not any(CANDIDATES_PROMPT in line for line in heard)
          and any("Game over" in line for line in heard),
          "what Bob hears of his status says the game is over: %r" % heard)
    # The next game taken, the players are his to choose: now the prompt applies.
    # Only what is told: where the focus lands as the screen is rebuilt is not the point here.
    check(bob.command("step", "Space: Bob takes the next game", "space", CANDIDATES_PROMPT,
                      "", "told"),
          "Bob, the manager now, is prompted to select the players once he takes the next game")
    # Left unrecorded: the candidate screen's focus may reach Orca before or after Escape.
    check(bob.command("press", "Escape", ROOM_NUMBER), "Bob is back in the main window")


def bob_gets_ready(evening, room):
    """Bob enters the room by its number and presses "Ready to play": the button goes and the
    focus stays by it, told by his Orca; Alice hears that he wants to play."""
    steps, bob = evening.steps, evening.bob
    check(bob.command("tab-to", ROOM_NUMBER), "Bob reaches the room's number")
    heard = []

    def joins():
        nonlocal heard
        bob.command("press", "Control+a", "")
        bob.command("type", room)
        check(bob.command("step", "Enter: Bob joins the Thirty room", "Return", "Ready to play"),
              "Bob's window offers him to get ready")
        # A role changes once a second at most.
        time.sleep(1.1)
        check(bob.command("tab-to", "Ready to play"), "Bob's focus is on Ready to play")
        heard = bob.ask("step", "Space: Bob is ready", "space", "Waiting for Alice") or []

    steps.step("Bob joins and gets ready", act=joins, quiet=3.0, until="wants to play")
    focus = bob.ask("focus") or ["", "", ""]
    check(focus[1] != "Message" and "Chat history" in (focus[1], focus[2]),
          "Bob's focus stays by the button he pressed, on the chat's history: %r" % focus)
    check(not any(line.startswith("Message") for line in heard)
          and any("Chat history" in line for line in heard),
          "Bob hears where his focus went, not the chat's edit: %r" % heard)


if __name__ == "__main__":
    sys.exit(main())
