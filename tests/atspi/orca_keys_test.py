"""The keyboard alone, heard through Orca (run by with_display.sh): the client signed in to the test
community service, its user reaches every control and menu with the keys:

- the context-menu key on the main window's room list opens the list's own menu (what Enter
  does on a row), which Orca reads from its first item; Down, Up and Tab in that menu of one item
  say it once each; Escape goes back to the list;
- chess against the computer (offline), opened from the room list and started, its board walked
  with the arrows;
- F10 in the room walks its menu bar, as Alt does: Down on its first entry, a command (Close),
  says it and runs nothing; Right reaches every entry, an unavailable one too, each heard, the
  last leading back to the first; Escape leaves it; the context-menu key on the board opens the room's menu, and Escape goes back
  to the square;
- the rules chosen from the menu bar open in a window titled "Rules" whose focused text holds
  them, heard once, and Escape goes back to the board's square;
- the user moves a pawn from E2 to E4 with the arrows and Enter, hears the move, and the
  computer answers.

What Orca speaks is matched, step by step, against a golden transcript.

    python3 orca_keys_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                              GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_speech  # noqa: E402

check = reader.Checks()

# The room list's row of "Chess against the computer" (Down from its first).
OFFLINE_CHESS_ROW = 2
F10 = 0xFFC7


def press_keysym(keysym):
    reader.pyatspi.Registry.generateKeyboardEvent(keysym, None, reader.pyatspi.KEY_SYM)


def main():
    (qev_sim, extension, client, tolk, service_program, fixtures, packages, golden, scratch,
     artefacts) = sys.argv[1:11]
    update = "--update" in sys.argv
    os.makedirs(artefacts, exist_ok=True)
    if not orca_speech.installed(check):
        return check.summary()
    folder = os.path.join(scratch, "keys")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    service = online.Service(service_program, fixtures, packages,
                             os.path.join(artefacts, "orca_keys_service.txt"))
    debug_path = os.path.join(folder, "orca-debug.txt")
    orca, speech = None, orca_speech.OrcaSpeech(debug_path)
    steps = orca_speech.Steps(speech, golden, update, online.left_out)
    process = None
    try:
        orca, speech, ready = online.orca_on_service(check, service, steps, debug_path)
        if not ready:
            return check.summary()
        process, _ = online.start_client(qev_sim, extension, client, tolk, service, folder,
                                         os.path.join(artefacts, "orca_keys_qev_sim.txt"), 600000)
        app = reader.find_application("qev", seconds=120.0)
        if sign_in(steps):
            room_list_menu(steps, app)
            offline_chess(steps, app)
    finally:
        if process is not None:
            reader.end_process(process)
        service.end()
        orca_speech.end_orca(orca, debug_path, os.path.join(artefacts, "orca_keys_debug.txt"))
    steps.check_matches(check, os.path.join(artefacts, "orca_keys_transcript.txt"))
    return check.summary()


def sign_in(steps):
    steps.step("the sign-in screen", [], 0, until="Sign in with your phone number")
    steps.step("the number typed", act=lambda: reader.type_text(online.ALICE),
               until=lambda lines: lines.count(online.ALICE[-1]) >= 2)
    steps.step("Enter: the code step", ["Return"], until="confirmation code")
    steps.step("the code typed", act=lambda: reader.type_text(online.CODE),
               until="Next push button")
    said = steps.step("Enter: online", ["Return"], until="notification online")
    signed_in = any("online" in line for line in said)
    check(signed_in, "the user is online")
    return signed_in


def room_list_menu(steps, app):
    check(online.tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
          "Tab reaches the room list")
    # The list's own menu opens (what Enter does on a row), not the window's.
    said = steps.step("Menu: the list's menu", ["Menu"], until="Open")
    check(said == ["Open."], "Orca hears the list's menu's item: %r" % said)
    # Its only item: the keys that would move in it leave the user there, and each says it once.
    for key in ("Down", "Up", "Tab"):
        said = steps.step("%s: still on Open" % key, [key], quiet=1.0,
                          until=lambda lines: any("Open" in line for line in lines))
        check(len([line for line in said if "Open" in line]) == 1,
              "%s in a menu of one says its item once: %r" % (key, said))
    said = steps.step("Escape: back on the list", ["Escape"],
                      until=lambda lines: len(lines) > 0)
    check(online.focused(app)[2] == "Rooms", "the focus is back on the room list")


def offline_chess(steps, app):
    steps.step("Home (the list's first room)", ["Home"])
    for _ in range(OFFLINE_CHESS_ROW):
        steps.step("Down", ["Down"], until=lambda lines: len(lines) > 0)
    check(online.focused(app)[1] == "Chess against the computer",
          "the row of chess against the computer: %r" % (online.focused(app),))
    steps.step("Enter: chess against the computer", ["Return"], quiet=3.0, until="Done")
    steps.step("Enter: the settings passed", ["Return"], quiet=3.0, until="Start")
    said = steps.step("Enter: the game starts", ["Return"], quiet=3.0,
                      until=lambda lines: any("A8" in line for line in lines)
                      and any("White to move" in line for line in lines),
                      order=orca_speech.told_last)
    check(any("A8" in line for line in said), "the game starts on the board: %r" % said)
    check(any("White to move" in line for line in said), "white is to move: %r" % said)
    steps.step("Down (A7)", ["Down"], quiet=0.5, until="A7")
    said = steps.step("F10: the menu bar", act=lambda: press_keysym(F10),
                      until=lambda lines: len(lines) > 1)
    check(len(said) > 1, "F10 walks the room's menu bar: %r" % said)
    steps.step("Escape: the menu bar left", ["Escape"], until=lambda lines: len(lines) > 1)
    entries = walk_menu_bar(steps, app)
    rules_from_menu_bar(steps, app, entries)
    said = steps.step("Menu: the room's menu on the board", ["Menu"],
                      until=lambda lines: len(lines) > 0)
    check(len(said) > 0, "the context-menu key opens a menu: %r" % said)
    # The window is active again as the menu closes: Orca names it or not, as its events fall.
    said = steps.step("Escape: back on the board", ["Escape"],
                      until=lambda lines: any("A7" in line for line in lines),
                      order=lambda lines: [line for line in lines
                                           if not line.startswith("Chess offline")])
    check(any("A7" in line for line in said), "back on the board's A7: %r" % said)
    move_e2_e4(steps)


def bar_entries(app):
    """The names of the room's menu bar's entries, in order."""
    bar = reader.find(app, lambda n: n.getRoleName() == "menu bar"
                      and n.getState().contains(reader.pyatspi.STATE_SHOWING))
    if bar is None:
        return []
    return [entry.name for entry in (bar.getChildAtIndex(i) for i in range(bar.childCount))
            if entry is not None]


def walk_menu_bar(steps, app):
    """The room's bar walked with Right: every entry heard, the unavailable ones too, and the
    last leads back to the first."""
    steps.step("F10: the menu bar again", ["F10"], until="Close")
    # Down on a command of the bar opens nothing and runs nothing (a user exploring would leave
    # the room unawares): the user hears the command he is on.
    said = steps.step("Down on Close (a command)", ["Down"], until="Close")
    check(any("Close" in line for line in said), "Down on the bar's command says it: %r" % said)
    entries = bar_entries(app)
    check("Update" in entries, "the bar has Update: %r" % entries)
    for name in entries[1:] + entries[:1]:
        said = steps.step("Right (%s)" % name, ["Right"], until=name)
        check(any(name in line for line in said), "Right reaches %s: %r" % (name, said))
    steps.step("Escape: the menu bar left", ["Escape"], until="A7")
    return entries


def rules_from_menu_bar(steps, app, entries):
    steps.step("F10: the menu bar", ["F10"], until="Close")
    for name in entries[1:entries.index("Rules") + 1] if "Rules" in entries else []:
        steps.step("Right (%s)" % name, ["Right"], until=name)
    said = steps.step("Enter: the rules", ["Return"], quiet=3.0,
                      until=lambda lines: any("Rules" in line and "text" in line
                                              for line in lines))
    check(online.active_window(app) == "Rules", "the rules' window is titled: %r"
          % online.active_window(app))
    check(online.focused(app)[0] == "text", "the rules' text has the focus: %r"
          % (online.focused(app),))
    check(len([line for line in said if "Chess for two" in line]) == 1,
          "the rules are heard once: %r" % said)
    said = steps.step("Escape: the rules close", ["Escape"], quiet=3.0, until="A7")
    check(any("A7" in line for line in said), "back on the board's A7: %r" % said)


def move_e2_e4(steps):
    """The user, white, moves a pawn from E2 to E4 with the board's keys; the move and whose
    turn it is are heard, and the computer answers."""
    for _ in range(5):
        steps.step("Down", ["Down"], quiet=0.5, until=lambda lines: len(lines) > 0)
    for _ in range(4):
        steps.step("Right", ["Right"], quiet=0.5, until=lambda lines: len(lines) > 0)
    steps.step("Enter on E2", ["Return"], quiet=1.0, until="return")
    steps.step("Up", ["Up"], quiet=0.5, until="E3")
    steps.step("Up", ["Up"], quiet=0.5, until="E4")
    # The computer takes a name at random from the room's list of nicknames: the transcript
    # names it by its place.
    said = steps.step("Enter on E4: the move", ["Return"], quiet=3.0,
                      until=lambda lines: any("White to move" in line for line in lines),
                      order=lambda lines: [COMPUTER.sub("The computer's turn", line)
                                           for line in lines])
    check(any("white pawn from E2 to E4" in line for line in said),
          "Orca says the move: %r" % said)
    check(any("White to move" in line for line in said),
          "Orca says it is white's move again once the computer answered: %r" % said)


# "Knightly's turn": one of the chess room's nicknames (examples/packages/rgam/chess/language).
COMPUTER = re.compile(r"\b(Knightly|Rookie|Gambit)'s turn")


if __name__ == "__main__":
    sys.exit(main())
