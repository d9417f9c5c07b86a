"""The room's own commands (its menu bar's entries, pressed by their keys) heard through Orca by
the two users who give them, each heard by an Orca of his own (run by with_display.sh), on the
test community service with the main window `make try-client` serves; Bob's client in a qev-sim
of his own on a second display (orca_peer.py). Each command says what it did, or why it cannot:

- in the meeting room that Alice opens and Bob joins: Alice's F2 (Announce the status bar) says
  the status bar, or what the room is when the status bar is empty; Bob's Alt+F5 (Hide the room)
  tells him that only the manager can; Alice's Ctrl+F5 (Disable chat) tells her the chat is off,
  and the chat's entry is read as words, not with a marker;
- in a card game room (Match): the start button tells how many players are chosen in words;
  Shift+F2 (Announce the description) says the room's description, not its status text; F5
  (Update) asks the room again and says the room's state once the answer is in, the window not
  named again; Ctrl+F5 tells Alice her chat is off, and the chat's entry of the menu bar says it
  in words, not with a marker.

Each Orca is matched step by step against a golden transcript of its own.

    python3 orca_room_commands_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES
                                       PACKAGES GOLDEN BOB_GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER
                                       [--update]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_speech  # noqa: E402
from orca_evening_test import (MATCH, ROOM_NUMBER, children,  # noqa: E402,F401
                               left_out, signed_in)

# Bob's side checks that no turn's time ran out (orca_peer.py): the rooms' clock never moves here.
TURNS_NEVER_TIME_OUT = True

# The room list's first row (sim/service/fixtures/mwnd/main/data.txt).
MEETING = (0, "The meeting room, a new one")

check = reader.Checks()


def main():
    with online.CommunityTest(check, "room_commands", left_out) as run:
        evening = signed_in(run)
        if evening is None:
            return check.summary()
        meeting_room(evening)
        card_room(evening)
    return run.finish()


def any_line(lines):
    return len(lines) > 0


def meeting_room(evening):
    steps, app, bob = evening.steps, evening.app, evening.bob
    check(online.tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
          "Alice's Tab reaches the room list")
    # The list's first row, where the focus is already.
    steps.step("Home (the meeting room)", ["Home"])
    said = steps.step("Enter: a new meeting room", ["Return"], quiet=3.0, until="check box")
    check(any("meeting room" in line for line in said), "Orca names the meeting room: %r" % said)
    steps.step("Enter: the settings passed", ["Return"], quiet=3.0, until="Chat history")
    rooms = [room for room in evening.service.rooms() if room[1] == "rcha/meeting"]
    check(len(rooms) == 1, "one meeting room is open: %r" % rooms)
    if not rooms:
        return

    def bob_joins():
        check(bob.command("tab-to", ROOM_NUMBER), "Bob reaches the room's number")
        bob.command("press", "Control+a", "")
        bob.command("type", rooms[0][0])
        check(bob.command("step", "Enter: Bob joins the meeting room", "Return", "Chat history"),
              "Bob is in the meeting room at its chat")

    steps.step("Bob joins", act=bob_joins, quiet=3.0, until="joins")
    said = steps.step("F2: the status bar", ["F2"], quiet=3.0, until=any_line)
    check(said != [] and said != ["F2"], "F2 says something: %r" % said)
    # The room's manager is Alice: Bob's Alt+F5 is refused aloud.
    heard = bob.ask("step", "Alt+F5: Bob would hide the room", "Alt+F5", "Only the manager")
    check(heard is not None, "Bob hears that only the manager may hide the room")
    said = steps.step("Ctrl+F5: Alice's chat off", ["Control+F5"], quiet=3.0, until="chat off")
    check(any("chat off" in line for line in said), "Alice hears her chat is off: %r" % said)
    said = steps.step("Ctrl+F5: Alice's chat on", ["Control+F5"], quiet=3.0, until="chat on")
    check(any("chat on" in line for line in said), "Alice hears her chat is on: %r" % said)

    def bob_leaves():
        check(bob.command("step", "Escape: Bob leaves the meeting room", "Escape", ROOM_NUMBER),
              "Bob is back in the main window")

    steps.step("Bob leaves the meeting room", act=bob_leaves, quiet=3.0, until="leaves")
    steps.step("Escape: Alice leaves the meeting room", ["Escape"], quiet=3.0,
               until=MEETING[1])


def card_room(evening):
    steps, app, bob = evening.steps, evening.app, evening.bob
    room = evening.open_room(MATCH, "Match", "rgam/match")
    if room is None:
        return
    evening.bob_joins("Match", room)
    check(online.tab_to(steps, app, lambda role, name, parent: name.startswith("Start")),
          "Alice reaches the start button")
    name = online.focused(app)[1] or ""
    check("[" not in name and "2 players" in name,
          "the start button tells how many players in words: %r" % name)
    said = steps.step("Space: the game starts", ["space"], quiet=3.0, until="On the table",
                      order=orca_speech.told_last)
    bob.command("step", "Alice starts the game", "", "On the table", "", "told-last")
    said = steps.step("Shift+F2: the description", ["Shift+F2"], quiet=3.0, until=any_line)
    check(any("whoever has no card left wins" in line for line in said),
          "Shift+F2 says the room's description: %r" % said)
    time.sleep(1.1)
    said = steps.step("F5: the room asked again", ["F5"], quiet=3.0, until="On the table")
    frames = [line for line in said if line.endswith(" frame.")]
    check(len(frames) <= 1, "the room's window is named once at most: %r" % frames)
    # Alice's chat off: the chat's entry of the menu bar tells it in words.
    time.sleep(1.1)
    steps.step("Ctrl+F5: Alice's chat off", ["Control+F5"], quiet=3.0, until="chat off")
    said = steps.step("Alt: the menu bar", act=lambda: reader.pyatspi.Registry.generateKeyboardEvent(
        0xFFE9, None, reader.pyatspi.KEY_SYM), until=any_line)
    check(not any("*" in line for line in said), "no marker is heard on the menu bar: %r" % said)
    steps.step("Escape: the menu bar left", ["Escape"], until=any_line)
    evening.leave("Match", MATCH, running=True)


if __name__ == "__main__":
    sys.exit(main())
