"""The main window's dialogs and quiet corners, keys only, heard through Orca by two users (run by
with_display.sh): the test community service as `make try-client` starts it (qev-service in real
time, with the main window, dialogs and example rooms it serves by default), Alice's client on the
test's display and Bob's in a qev-sim of his own on a second display with his own buses and Orca
(orca_peer.py). Each Orca is matched step by step against a golden transcript of its own:

- Bob reads the room list while Alice opens a room and leaves it: the list takes her room in and
  lets it go without moving his focus while he reads; the row he is on when it goes gives its
  place to its neighbour, said as the focus comes to it;
- Enter in an empty "Number of a room to join" says what it wants;
- "Your profile" from the dialog list: a window titled with its caption, fields read in words
  ("Nickname", "Rating: 1500"), and Save saying what it did and why it would not;
- the main window online offers no "Reconnect" (Tab goes from "Log out" to the room list), and an
  empty list is heard with its name and "0 items";
- "About the community": its text read in a window of its own that has the keyboard; Tab, which
  has nowhere else to go, says where the user still is; Escape back to the main window;
- "Forget me" on the sign-in screen after Log out says what it forgot and takes the user to the
  number he may type anew, not to "Cancel".

    python3 orca_dialogs_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                                 GOLDEN BOB_GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402

check = reader.Checks()

# The rows of the main window's room list (sim/service/fixtures/mwnd/main/data.txt).
CHESS = "Chess, a new game"
HANDS = "Raised hands, a new room"
ALICES_ROOM = "The meeting room number 1, with Alice"


def left_out(line):
    """What the transcripts leave out: "Connecting", heard only when the loopback connection was
    slower than the window's first look, the windows' names as a screen changes (whether Orca
    names them depends on how their events fall; a dialog's title is checked where it matters),
    the room list's count, read before or after the news of a room reaches the list, and Alice's
    presence as Bob hears it change with her room, in whichever step it falls."""
    return (line == "notification Connecting." or line.endswith(" frame.")
            or re.fullmatch(r"List with \d+ items\.", line) is not None
            or re.fullmatch(r"notification Alice [a-z ]+\.", line) is not None)


def children(app, name):
    """The rows of the list of that name in the active window (Bob's room list)."""
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or not window.getState().contains(reader.pyatspi.STATE_ACTIVE):
            continue
        found = reader.find(window, lambda n: n.name == name and n.getRoleName() in (
            "list", "list box", "table", "tree table"))
        if found is None:
            return []
        return [row.name for row in reader.walk(found)
                if row is not found and row.getRoleName() in ("list item", "table cell")]
    return []


def main():
    with online.CommunityTest(check, "dialogs", left_out) as run:
        if not run.start():
            return check.summary()
        online.alice_and_bob_sign_in(check, run.steps, run.bob)
        main_window_online(run.steps, run.app)
        room_list(run.steps, run.app, run.bob)
        alices_dialogs(run.steps, run.app)
        forget_me(run.steps, run.app)
    return run.finish()


def bob_rows(bob, wanted, seconds=20.0):
    """Bob's room list once `wanted` accepts it (a list refresh comes every few seconds)."""
    deadline = time.monotonic() + seconds
    rows = []
    while time.monotonic() < deadline:
        rows = (bob.ask("children", "Rooms") or [])
        if wanted(rows):
            break
        time.sleep(0.5)
    return rows


def main_window_online(steps, app):
    """The main window's controls as Tab walks them online: the empty notification list says so,
    and no Reconnect is offered while the client is connected."""
    check(online.tab_to(steps, app, lambda role, name, parent: "Dialogs" in (name, parent)),
          "Alice reaches the dialog list")
    said = steps.step("Tab: the empty notification list", ["Tab"],
                      until=lambda lines: any("Notifications" in line for line in lines))
    check(any("0 items" in line for line in said), "the empty list says so: %r" % said)
    steps.step("Tab: Log out", ["Tab"], until="Log out")
    said = steps.step("Tab from Log out", ["Tab"],
                      until=lambda lines: any(line != "tab" for line in lines))
    check(not any("Reconnect" in line for line in said),
          "no Reconnect is offered while online: %r" % said)
    check(any("Rooms" in line for line in said), "Tab from Log out reaches the rooms: %r" % said)


def room_list(steps, app, bob):
    """Bob reads the room list while Alice's room comes and goes."""
    check(bob.command("tab-to", "Rooms")
          and bob.command("step", "Down: Bob reads chess", "Down", CHESS),
          "Bob is on chess in his room list")

    def alice_opens_a_room():
        check(online.tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
              "Alice reaches the room list")
        steps.step("Enter: Alice's new meeting room", ["Return"], quiet=3.0, until="Done")
        check(online.tab_to(steps, app, lambda role, name, parent: name == "Done"),
              "Alice reaches Done")
        steps.step("Enter: the room opens", ["Return"], quiet=3.0, until="Message")

    alice_opens_a_room()
    rows = bob_rows(bob, lambda rows: ALICES_ROOM in rows)
    check(ALICES_ROOM in rows, "Alice's room comes into Bob's list: %r" % rows)
    # What Bob hears meanwhile, and after the list has been asked again: nothing.
    check(bob.command("step", "Alice's room listed while Bob reads", "", ""),
          "Bob's side records the step")
    focus = bob.ask("focus") or []
    check(focus[:2] == ["list item", CHESS] or CHESS in focus,
          "Bob's focus stays on chess as Alice's room is listed: %r" % focus)

    # Bob goes to her room's row; she leaves it, and its row goes under his keys.
    check(bob.command("step", "End: Bob on Alice's room", "End", "Alice"),
          "Bob reaches Alice's room")
    said = steps.step("Escape: Alice leaves her room", ["Escape"], quiet=3.0, until="Rooms")
    check(bob.command("step", "Alice's room gone from under Bob's focus", "", HANDS),
          "Bob hears where his focus went as the row went")
    rows = bob_rows(bob, lambda rows: ALICES_ROOM not in rows)
    check(ALICES_ROOM not in rows, "Alice's room leaves Bob's list: %r" % rows)
    focus = bob.ask("focus") or []
    check(HANDS in focus, "Bob's focus is on the neighbour row: %r" % focus)
    return said


def alices_dialogs(steps, app):
    """The empty room number, the profile and the about dialog."""
    check(online.tab_to(steps, app, lambda role, name, parent: name == "Number of a room to join"),
          "Alice reaches the room number")
    steps.step("Enter on the empty number", ["Return"], quiet=2.0, until="notification")

    check(online.tab_to(steps, app, lambda role, name, parent: "Dialogs" in (name, parent)),
          "Alice reaches the dialog list")
    steps.step("Down (the profile)", ["Down"], until="Your profile")
    steps.step("Enter: the profile", ["Return"], quiet=3.0, until="Alice")
    title = online.active_window(app)
    check(title == "Your profile", "the profile's window is titled with its caption: %r" % title)
    for _ in range(4):
        said = steps.step("Tab", ["Tab"], until=lambda lines: any(line != "tab" for line in lines))
        if any("Save" in line for line in said):
            break
    steps.step("Space on Save: the nickname unchanged", ["space"], quiet=2.0,
               until="notification")
    steps.step("Escape: the profile closes", ["Escape"], quiet=3.0, until="Your profile")

    steps.step("Down (about)", ["Down"], until="About the community")
    steps.step("Enter: about the community", ["Return"], quiet=3.0, until="musicians")
    title = online.active_window(app)
    check(title == "About the community", "the about window is active and titled: %r" % title)
    said = steps.step("Tab: the about text still", ["Tab"], quiet=1.0,
                      until=lambda lines: any(line != "tab" for line in lines))
    check(len([line for line in said if "About the community" in line]) == 1,
          "Tab on the window's only control says it once: %r" % said)
    steps.step("Escape: about closes", ["Escape"], quiet=3.0, until="About the community")
    check(online.active_window(app).startswith("qevAr"), "the main window is active again: %r"
          % online.active_window(app))


def forget_me(steps, app):
    """Log out, then Forget me on the sign-in screen."""
    steps.step("Shift+Escape: Alice logs out", ["Shift+Escape"], quiet=3.0,
               until="Sign in with your phone number")
    check(online.tab_to(steps, app, lambda role, name, parent: name == "Forget me"),
          "Alice reaches Forget me")
    said = steps.step("Space on Forget me", ["space"], quiet=3.0, until="notification")
    check(not any(line.startswith("Cancel") for line in said), "the focus stays off Cancel: %r"
          % said)
    check(online.focused(app)[:2] == ("text", "Phone number"),
          "the focus is on the number to type anew: %r" % (online.focused(app),))


if __name__ == "__main__":
    sys.exit(main())
