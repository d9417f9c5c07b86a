"""An evening of two users through the client's real windows, each heard by an Orca of his own
(run by with_display.sh): the test community service with the main window `make try-client`
serves (qev-service, a real Prosody with the rooms of examples/packages, its dice and cards seeded
so that every run deals the same) and Alice's client on the test's display; Bob's client in a
qev-sim of his own on a second display with his own buses and Orca (orca_peer.py), steered one
command a line. Each Orca is matched step by step against a golden transcript of its own:

- both sign in;
- the dice game (Thirty): Alice opens a room from the room list (each row heard by its name),
  Bob joins it by its number and gets ready, Alice chooses him and starts; each hears whose
  turn it is, and Bob's R out of turn is refused aloud; they roll in turn to the end, each roll
  (the faces and their sum) heard by the other player, who hears that it is his turn now, the
  winner by both; the game view that comes with the start is not named on its own ("Game");
- the card game (Match) the same way: each player Tabs through the table's groups and back, each
  group named as the focus enters it; every card laid or drawn heard by the other player with
  "Your turn", each hand walked a card at a time to the card laid, the focus staying at the card
  laid's place;
- a chess room: the start ("White to move") heard by both, each told the colour he plays; Bob's
  Enter out of turn refused aloud, Alice's pawn picked up on E2 and moved to E4, heard by Bob;
- every menu of the room's menu bar walked with the arrows: no raw language key, no tab heard;
- the room left with Escape: no message box, the focus back in the main window, no window of
  the room left behind among the client's windows; in the running
  chess game Bob answers the give-up warning at a user's pace, and Alice, the winner, hears that
  he gave up;
- each game's result heard before "Play again", where the focus goes at its end; after "Ready to
  play" Bob's focus stays by the button that went, on his chat's history.

Every key waits until Orca has said what it leads to before the next one, and no turn's time
runs out: the rooms' clock moves only when a test tells the service, and this one never does;
the clients keep a turn's time on their own clocks, for as long as the room's program says, and
the test's games say no turn runs out of time (a busy machine takes minutes over a turn).

    python3 orca_evening_test.py QEV_SIM EXTENSION CLIENT TOLK_FOLDER SERVICE FIXTURES PACKAGES
                                 GOLDEN BOB_GOLDEN SCRATCH_FOLDER ARTEFACT_FOLDER [--update]
"""

import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_speech  # noqa: E402


# The service's dice and cards: a seed whose games are short and whose card game has both
# players draw as well as lay.
SEED = "7"

# Bob's side checks that no turn's time ran out: the rooms' clock moves only when a test tells
# the service, and this one never does.
TURNS_NEVER_TIME_OUT = True

# The rows of the main window's room list (sim/service/fixtures/mwnd/main/data.txt) and what Orca
# names them.
CHESS = (1, "Chess, a new game")
MATCH = (3, "Match, a new card game")
THIRTY = (4, "Thirty, a new dice game")
# Where the main window takes the number of a room to join.
ROOM_NUMBER = "Number of a room to join"

check = reader.Checks()


def left_out(line):
    """What the transcripts leave out: whether Orca names a window again as its screens change
    depends on how the window's events fall (orca_online_test.py says more), and "Connecting"
    is heard only when the loopback connection was slower than the window's first look. Enter
    moves the focus at once (a card laid, a room opened or left): when the focus event reaches
    Orca before it has echoed the key, it drops the echo, so "return" is heard only now and
    then. A friend's new presence (Alice waiting again once the game she won is over) is told
    as the service passes it on, in whichever step it falls. The room list's count is read
    before or after the news of a room just opened or left reaches the list."""
    return (line.endswith(" frame.") or line == "notification Connecting."
            or line == "return" or FRIEND_PRESENCE.match(line) is not None
            or ROOM_COUNT.fullmatch(line) is not None)


def main():
    started = time.monotonic()
    with online.CommunityTest(check, "evening", left_out) as run:
        evening = signed_in(run)
        if evening is None:
            return check.summary()
        evening.dice_game()
        print("the dice game over at %.0f s" % (time.monotonic() - started))
        evening.card_game()
        print("the card game over at %.0f s" % (time.monotonic() - started))
        evening.chess_start()
        evening.walk_menus()
        evening.leave("Chess", CHESS, running=True)
        print("the chess room left at %.0f s" % (time.monotonic() - started))

    timed_out = [line for line in run.speech.said if "ran out of time" in line]
    check(not timed_out, "no turn's time ran out: %r" % timed_out)
    print("the evening took %.0f s" % (time.monotonic() - started))
    return run.finish()


def signed_in(run):
    """The service on the seeded, untimed games, Alice and Bob started and signed in: their
    evening, or None where they did not get so far."""
    if not run.start(options=("--seed", SEED), packages=untimed_games):
        return None
    evening = Evening(run.steps, run.app, run.bob, run.service)
    return evening if evening.sign_in() else None


def untimed_games(packages, folder):
    """A copy of the room packages whose games give a turn no time limit (their programs' turn
    time, "get.timeout.num", is 0), in `folder`: a client counts a turn's time on its own
    clock, which a loaded machine would run out while a player walks his cards; the rooms'
    clock, the service's, never moves here."""
    copy = os.path.join(folder, "packages")
    shutil.copytree(packages, copy)
    games = os.path.join(copy, "rgam")
    for game in sorted(os.listdir(games)):
        with open(os.path.join(games, game, "source", "get.timeout.num"), "w") as f:
            f.write("0\n")
    return copy


class Evening:
    """The two users' steps, Alice's heard by the test's Orca, Bob's by his."""

    def __init__(self, steps, app, bob, service):
        self.steps = steps
        self.app = app
        self.bob = bob
        self.service = service

    def dump(self, artefacts, name):
        """Alice's windows as a reader reads them, for whoever mends the test."""
        with open(os.path.join(artefacts, "orca_evening_%s.txt" % name), "w") as f:
            for i in range(self.app.childCount):
                window = self.app.getChildAtIndex(i)
                if window is not None:
                    f.write("\n".join(reader.transcript(window)) + "\n")

    def sign_in(self):
        steps, bob = self.steps, self.bob
        steps.step("Alice's sign-in screen", [], 0, until="Sign in with your phone number")
        steps.step("Alice's number typed", act=lambda: reader.type_text(online.ALICE),
                   until=lambda lines: lines.count(online.ALICE[-1]) >= 2)
        steps.step("Enter: the code step", ["Return"], until="confirmation code")
        steps.step("the code typed", act=lambda: reader.type_text(online.CODE),
                   until="Next push button")
        steps.step("Enter: online", ["Return"], until="notification online")
        online_bob = (bob.command("wait", "Sign in with your phone number")
                      and bob.command("type", online.BOB)
                      and bob.command("press", "Return", "confirmation code")
                      and bob.command("type", online.CODE)
                      and bob.command("press", "Return", "notification online"))
        check(online_bob, "Bob is online")
        return online_bob

    def open_room(self, room, title, path, settings_walked=False):
        """Alice opens a new room with Enter on its row of the room list (Down from its first),
        and passes its settings (walking them first when `settings_walked`); its number."""
        steps, app = self.steps, self.app
        row, caption = room
        check(online.tab_to(steps, app, lambda role, name, parent: parent == "Rooms"),
              "Alice's Tab reaches the room list")
        steps.step("Home (the list's first room)", ["Home"])
        for _ in range(row):
            steps.step("Down", ["Down"], until=lambda lines: len(lines) > 0)
        check(caption in (online.focused(app)[1] or ""),
              "the room's row is named %r: %r" % (caption, online.focused(app)))
        said = steps.step("Enter: a new %s room" % title, ["Return"], quiet=3.0,
                          until=lambda lines: len(lines) > 1)
        check(any(title in line for line in said), "Orca names the %s room as it opens" % title)
        if settings_walked:
            self.walk_bet_settings()
        steps.step("Enter: the settings passed", ["Return"], quiet=3.0, until="you check box")
        rooms = [room for room in self.service.rooms() if room[1] == path]
        check(len(rooms) == 1, "one %s room is open: %r" % (path, rooms))
        return rooms[0][0] if rooms else None

    def walk_bet_settings(self):
        """The room's settings, each control heard with its name: a bet typed enables the rank
        it is counted in, whose combo box is named for it beside the bet's edit; the bet set
        back to none."""
        steps = self.steps
        steps.step("1: a bet typed", act=lambda: reader.type_text("1"), until="1")
        said = steps.step("Tab: the bet's rank", ["Tab"], until="combo box")
        check(any(line.startswith("Rank combo box") for line in said),
              "the rank's combo box is heard with its name: %r" % said)
        said = steps.step("Shift+Tab: the bet", ["Shift+Tab"], until="Bet")
        steps.step("0: no bet", act=lambda: reader.type_text("0"), until="0")

    def bob_joins(self, title, room):
        """Bob enters the room by its number and gets ready; Alice chooses him."""
        steps, bob = self.steps, self.bob
        check(bob.command("tab-to", ROOM_NUMBER), "Bob reaches the room's number")

        def joins():
            # The edit keeps the number of the room he joined last: typed over.
            bob.command("press", "Control+a", "")
            bob.command("type", room)
            check(bob.command("step", "Enter: Bob joins the %s room" % title, "Return",
                              "Ready to play"), "Bob's window offers him to get ready")
            # A role changes once a second at most.
            time.sleep(1.1)
            check(bob.command("tab-to", "Ready to play")
                  and bob.command("step", "Space: Bob is ready", "space", "Waiting for Alice"),
                  "Bob gets ready")

        steps.step("Bob joins and gets ready", act=joins, quiet=3.0, until="wants to play")
        # Alice's role may change once a second since she came.
        time.sleep(1.1)
        steps.step("Down (Bob)", ["Down"], until="Bobby")
        steps.step("Space (Bob chosen)", ["space"], until="checked")

    def start(self, until, bob_until=None):
        """Alice starts the game; she hears `until`, Bob `bob_until` (`until` too by default).
        What both heard, Alice's first."""
        steps, app, bob = self.steps, self.app, self.bob
        check(online.tab_to(steps, app, lambda role, name, parent: name == "Start, 2 players"),
              "Alice reaches the start button")
        said = steps.step("Space: the game starts", ["space"], quiet=3.0, until=until)
        heard = bob.ask("step", "Alice starts the game", "", bob_until or until)
        check(heard is not None, "Bob hears the game start")
        return said + (heard or [])

    def dice_game(self):
        steps, bob = self.steps, self.bob
        room = self.open_room(THIRTY, "Thirty", "rgam/thirty", settings_walked=True)
        if room is None:
            return
        self.bob_joins("Thirty", room)
        # Nobody has rolled yet: the start tells each player whose turn it is, Alice her own, Bob
        # Alice's, and no bare name of the game view.
        said = self.start("Message", "Alice's turn")
        check(any("Your turn" in line for line in said), "Alice hears it is her turn: %r" % said)
        self.check_titles("Thirty")
        check("notification Game." not in said, "the start names no bare view: %r" % said)
        check(online.tab_to(steps, self.app, lambda role, name, parent: "Dice" in (name, parent)),
              "Alice's Tab reaches the dice")
        # The die the focus enters the group on says which group it is in: Orca names no group
        # of list items.
        check(any(line.startswith("Dice: ") for line in steps.steps[-1][1]),
              "Alice hears the dice named as her Tab reaches them: %r" % (steps.steps[-1],))
        check(bob.command("tab-to", "Dice"), "Bob's Tab reaches the dice")
        # R out of turn rolls nothing and tells Bob why.
        check(bob.command("step", "R: Bob rolls out of turn", "r", "It is not your turn"),
              "Bob hears it is not his turn")
        # Alice rolls first; the turn passes after each roll until the end is heard.
        alice_turn, ended = True, False
        points = {"Alice": 0, "Bobby": 0}
        for _ in range(24):
            if alice_turn:
                said = steps.step("R: Alice rolls", ["r"], quiet=3.0, until="rolled")
                heard = bob.ask("step", "Alice rolls", "", "Alice rolled")
            else:
                heard = None

                def bob_rolls():
                    nonlocal heard
                    heard = bob.ask("step", "R: Bob rolls", "r", "rolled")

                said = steps.step("Bob rolls", act=bob_rolls, quiet=3.0, until="Bobby rolled")
            print("Alice heard %r, Bob heard %r" % (said, heard))
            if any("win" in line for line in said):
                ended = True
                break
            check_turn_told(said, heard, alice_turn)
            check_points_told(said, heard, alice_turn, points)
            alice_turn = not alice_turn
        check(ended, "the dice game ends")
        self.leave("Thirty", THIRTY)

    def check_titles(self, game):
        """Both windows of the running game are titled alike: the game's name and, in the same
        letter case, what the user is there (the manager the room's mode, "Thirty playing"; the
        other player his role, "Thirty player")."""
        titles = [self.active_window(), (self.bob.ask("title") or [""])[0]]
        check(all(TITLE.fullmatch(title) and title.startswith(game + " ") for title in titles),
              "Alice's and Bob's windows are titled alike: %r" % titles)

    def leave(self, title, room, running=False):
        """Both leave the room with Escape, Bob first, each back in the main window with no
        message box on the way: Bob at the room's number, Alice at the room's row. While the
        game runs, the first Escape only warns that a second one gives the game up; Bob answers
        it once he has heard it out and Orca has been quiet a while, as a user would. His
        give-up ends the game, and Alice, the winner, hears it."""
        steps, bob = self.steps, self.bob

        def bob_leaves():
            warned = not running or bob.command(
                "step", "Escape: Bob is warned", "Escape", "Press Escape to give up")
            check(warned and bob.command("step", "Escape: Bob leaves the %s room" % title,
                                         "Escape", ROOM_NUMBER),
                  "Bob is back in the main window")

        said = steps.step("Bob leaves the %s room" % title, quiet=3.0, act=bob_leaves,
                          until=(lambda lines: any("Game over" in line for line in lines))
                          if running else None)
        if running:
            check(any("Bobby gives up" in line and "Game over" in line for line in said),
                  "Alice hears that Bob gave up and the game is over: %r" % said)
        row = room[1]
        said = steps.step("Escape: Alice leaves the %s room" % title, ["Escape"], quiet=1.0,
                          until=lambda lines: any(row in line or "Click again" in line
                                                  for line in lines))
        if any("Click again" in line for line in said):
            said += steps.step("Escape: Alice gives up and leaves", ["Escape"], quiet=3.0,
                               until=row)
        check(self.active_window().startswith("qevAr") and not any(
            "dialog" in line or "alert" in line for line in said),
            "Alice is back in the main window with no message box: %r" % said)
        # The room's window goes with the room: a window left behind, hidden, is one that a
        # reader lists and where the focus may land once another window closes.
        left = []
        for _ in range(50):
            left = [name for name in self.window_names() if name.startswith(title)]
            if not left:
                break
            time.sleep(0.1)
        check(not left, "no window of the %s room is left: %r" % (title, left))

    def window_names(self):
        return [window.name for window in (self.app.getChildAtIndex(i)
                                           for i in range(self.app.childCount))
                if window is not None]

    def active_window(self):
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and window.getState().contains(reader.pyatspi.STATE_ACTIVE):
                return window.name
        return ""

    def card_game(self):
        steps, bob = self.steps, self.bob
        room = self.open_room(MATCH, "Match", "rgam/match")
        if room is None:
            return
        self.bob_joins("Match", room)
        # The start tells the card on the table, and the focus goes to the hand's first card.
        self.start("On the table")
        # Alice lays first; each turn the player walks the hand from its first card to the first
        # that fits the table's and lays it with Enter, or draws with D when none fits.
        # Each player walks the table's groups in his first turn, within the turn's time.
        alice_turn, ended = True, False
        for turn in range(40):
            top = self.table_card()
            if alice_turn:
                if turn == 0:
                    self.alice_walks_card_groups()
                said = self.alice_card_turn(top)
                heard = bob.ask("step", "Alice's move", "", "Alice")
            else:
                heard = None

                def bob_moves():
                    nonlocal heard
                    if turn == 1:
                        self.bob_walks_card_groups()
                    heard = self.bob_card_turn(top)

                said = steps.step("Bob's move", act=bob_moves, quiet=3.0, until="Bobby")
            print("Alice heard %r, Bob heard %r" % (said, heard))
            if any("win" in line for line in said):
                ended = True
                break
            check_turn_told(said, heard, alice_turn)
            alice_turn = not alice_turn
        check(ended, "the card game ends")
        self.leave("Match", MATCH)

    # Each player leaves the hand for the other groups of the table and comes back, as a user
    # finds out what the table holds: each group is named as the focus enters it, a seat says how
    # many cards its player holds, and nothing is read as a placeholder.

    def alice_walks_card_groups(self):
        steps = self.steps
        heard = steps.step("Shift+Tab: the table", ["Shift+Tab"], until="On the table:")
        heard += steps.step("Shift+Tab: Bob's seat", ["Shift+Tab"], until="Bobby: 5 cards")
        heard += steps.step("Tab: the table", ["Tab"], until="On the table:")
        heard += steps.step("Tab: the hand", ["Tab"], until="My cards:")
        check(not [line for line in heard if "No data" in line],
              "no group of Alice's table is read as a placeholder: %r" % heard)
        self.alice_walks_hand_edges()

    def alice_walks_hand_edges(self):
        """At either end of the hand the arrow leading out of it goes nowhere: Left at the first
        card and Right at the last one each read the card again with its place, the same way;
        End and Home go to the last and the first card."""
        steps = self.steps
        hand = children(self.app, "My cards")
        count = len(hand)
        if count < 2:
            check(False, "Alice holds cards to walk: %r" % hand)
            return
        first, last = "%s 1 of %d" % (hand[0], count), "%s %d of %d" % (hand[-1], count, count)
        for title, key, until in [("Left at the first card", "Left", first),
                                  ("End: the last card", "End", hand[-1]),
                                  ("Right at the last card", "Right", last),
                                  ("Home: the first card", "Home", hand[0])]:
            said = steps.step(title, [key], until=until)
            check(any(until in line for line in said), "%s: Orca says %r: %r"
                  % (title, until, said))

    def bob_walks_card_groups(self):
        bob = self.bob
        heard = []
        for title, key, until in [("Shift+Tab: the table", "Shift+Tab", "On the table:"),
                                  ("Shift+Tab: his own seat", "Shift+Tab", "you: 5 cards"),
                                  ("Shift+Tab: Alice's seat", "Shift+Tab", "Alice: 4 cards"),
                                  ("Tab: his own seat", "Tab", "you: 5 cards"),
                                  ("Tab: the table", "Tab", "On the table:"),
                                  ("Tab: the hand", "Tab", "My cards:")]:
            heard += bob.ask("step", title, key, until) or []
        check(not [line for line in heard if "No data" in line]
              and any(line.startswith("Alice: 4 cards") for line in heard),
              "Bob hears each group named and how many cards Alice holds: %r" % heard)

    def table_card(self):
        """The card on the table as Alice's window shows it."""
        cards = children(self.app, "On the table")
        return cards[-1] if cards else None

    def alice_card_turn(self, top):
        steps = self.steps
        hand = children(self.app, "My cards")
        choice = playable(hand, top)
        if choice is None:
            return steps.step("D: Alice draws", ["d"], quiet=3.0, until="You draw")
        focused = plain_name(online.focused(self.app)[1] or "", "My cards")
        at = self.walk_hand(hand, choice, focused,
                            lambda title, key, card: steps.step(title, [key], until=card))
        return steps.step("Enter: Alice lays %s" % hand[at], ["Return"], quiet=3.0,
                          until="You lay", order=orca_speech.told_only)

    def bob_card_turn(self, top):
        bob = self.bob
        hand = bob.ask("children", "My cards") or []
        choice = playable(hand, top)
        if choice is None:
            return bob.ask("step", "D: Bob draws", "d", "You draw")
        focus = bob.ask("focus") or [None, None, None]
        at = self.walk_hand(hand, choice, plain_name(focus[1] or "", "My cards"),
                            lambda title, key, card: bob.ask("step", title, key, card))
        return bob.ask("step", "Enter: Bob lays %s" % hand[at], "Return", "You lay", "", "told")

    @staticmethod
    def walk_hand(hand, choice, focused, step):
        """Walks the hand a card at a time from the focused card (from its first when the focus
        is elsewhere) to the chosen one, each step waited for until Orca names the card; the
        index of the card the focus is on."""
        if focused not in hand:
            step("Home (the first card)", "Home", hand[0])
            focused = hand[0]
        at = hand.index(focused)
        while at != choice:
            key = "Right" if choice > at else "Left"
            at += 1 if key == "Right" else -1
            step(key, key, hand[at])
        return at

    def chess_start(self):
        room = self.open_room(CHESS, "Chess", "rgam/chess")
        if room is None:
            return
        self.bob_joins("Chess", room)
        # Each player hears the colour he plays.
        said = self.start("White to move")
        check(any("You play white" in line for line in said)
              and any("You play black" in line for line in said),
              "Alice hears she plays white, Bob black: %r" % said)
        # The side to move is named, and its player hears that the move is his.
        check(any(line.endswith("White to move. Your turn.") for line in said)
              and any(line.endswith("White to move. Alice's turn.") for line in said),
              "Alice hears it is her turn, Bob that it is Alice's: %r" % said)
        self.chess_first_move()

    def chess_first_move(self):
        """Bob's Enter on a square out of turn is refused aloud; Alice walks the board to E2,
        picks the pawn up with Enter (heard with its colour and square) and moves it to E4 with
        Enter there, which Bob hears."""
        steps, bob = self.steps, self.bob
        check(bob.command("tab-to", "board")
              and bob.command("step", "Enter: Bob picks a piece out of turn", "Return",
                              "It is not your turn"),
              "Bob hears it is not his turn")
        check(online.tab_to(steps, self.app, lambda role, name, parent: parent == "board"),
              "Alice's Tab reaches the board")
        for key, square in [("Down", "A7")] * 1 + [("Down", "A%d" % rank) for rank in
                                                    range(6, 1, -1)] + [
                ("Right", "%s2" % file) for file in "BCDE"]:
            steps.step(key, [key], until=square)
        said = steps.step("Enter: the pawn picked up", ["Return"], until="selected")
        check(any("white pawn E2 selected" in line for line in said),
              "Alice hears the pawn picked up: %r" % said)
        steps.step("Up", ["Up"], until="E3")
        steps.step("Up", ["Up"], until="E4")
        said = steps.step("Enter on E4: the move", ["Return"], quiet=3.0, until="Black to move")
        heard = bob.ask("step", "Alice moves e2-e4", "", "white pawn from E2 to E4")
        check(heard is not None, "Bob hears Alice's move")
        check_turn_told(said, heard, True)

    def walk_menus(self):
        """Alice walks every menu of the room's menu bar with Alt and the arrows, and leaves it
        with Escape: no raw language key and no tab character is heard."""
        steps = self.steps
        bar = self.menu_bar()
        if bar is None:
            check(False, "the room has a menu bar")
            return
        menus = [(item.name, [sub.name for sub in reader.walk(item)
                              if sub is not item and sub.getRoleName() == "menu item"])
                 for item in (bar.getChildAtIndex(i) for i in range(bar.childCount))
                 if item is not None]
        heard = []
        for index, (name, items) in enumerate(menus):
            if index == 0:
                heard += steps.step("Alt: the menu bar", act=lambda: press_keysym(ALT),
                                    until=name)
            else:
                heard += steps.step("Right", ["Right"], until=name)
            for item in items:
                heard += steps.step("Down", ["Down"], until=item)
            if items:
                heard += steps.step("Escape: the menu closes", ["Escape"], until=name)
        heard += steps.step("Escape: the menu bar left", ["Escape"],
                            until=lambda lines: len(lines) > 1)
        raw = [line for line in heard if RAW_KEY.search(line)]
        check(not raw, "no raw language key is heard in the menus: %r" % raw)
        tabs = [line for line in heard if "\t" in line]
        check(not tabs, "no tab character is heard in the menus: %r" % tabs)

    def menu_bar(self):
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and window.getState().contains(reader.pyatspi.STATE_ACTIVE):
                return reader.find(window, lambda n: n.getRoleName() == "menu bar")
        return None


# A game room's window title: the game's name and a word in lower case of what the user is there.
TITLE = re.compile(r"[A-Z][a-z]+ [a-z]+")
# A friend's presence as the main window tells it.
FRIEND_PRESENCE = re.compile(r"^notification (Alice|Bobby) (waiting|playing|online)\.$")
# A language key that reached the speech as it is ("chat_on_off", "_app_user_timeout").
RAW_KEY = re.compile(r"\b[a-z]+_[a-z_]+\b")
# The room list's count as Orca reads it when the focus enters the list: the list holds the
# seven example rooms and the open ones, and so never fewer than seven rows (a room's chat
# history, whose count is kept, holds fewer here).
ROOM_COUNT = re.compile(r"List with ([7-9]|[1-9][0-9]+) items\.")
# Alt pressed and released alone (Qt's windows here walk the menu bar with it; F10 does not).
ALT = 0xFFE9


def check_turn_told(alice_heard, bob_heard, alice_moved):
    """After a move, the player who moves next hears "Your turn", the one who moved whose turn it
    is."""
    mover, waiter = (alice_heard, bob_heard or []) if alice_moved else (bob_heard or [], alice_heard)
    next_name = "Bobby" if alice_moved else "Alice"
    check(any(line.endswith("Your turn.") for line in waiter)
          and any(line.endswith("%s's turn." % next_name) for line in mover),
          "each hears whose turn it is now: %r, %r" % (alice_heard, bob_heard))


def check_points_told(alice_heard, bob_heard, alice_moved, points):
    """After a roll both players hear the roller's points so far, the sum of every roll of his
    heard until now: the roller as "You: 12 points.", the other under the roller's name."""
    mover, waiter = (alice_heard, bob_heard or []) if alice_moved else (bob_heard or [], alice_heard)
    name = "Alice" if alice_moved else "Bobby"
    rolled = [int(m.group(1)) for m in (ROLL_SUM.search(line) for line in mover) if m]
    if rolled:
        points[name] += rolled[0]
    total = points[name]
    # Bob's window names Alice "Alice", hers names him "Bobby".
    check(any(("You: %d points." % total) in line for line in mover)
          and any(("%s: %d points." % (name, total)) in line for line in waiter),
          "both hear %s's %d points: %r, %r" % (name, total, alice_heard, bob_heard))


# The sum of a roll as its roller hears it ("You rolled one and two: 3.").
ROLL_SUM = re.compile(r"You rolled \w+ and \w+: ([0-9]+)\.")


def press_keysym(keysym):
    reader.pyatspi.Registry.generateKeyboardEvent(keysym, None, reader.pyatspi.KEY_SYM)


def children(app, name):
    """The names of what the control named `name` in the application's active window holds."""
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getState().contains(reader.pyatspi.STATE_ACTIVE):
            node = reader.find(window, lambda n: n.name == name and n.childCount > 0)
            if node is None:
                return []
            return [plain_name(child.name, name) for child in (node.getChildAtIndex(k)
                                                               for k in range(node.childCount))
                    if child is not None]
    return []


def plain_name(text, group):
    """A card's name as its group reads it, without what the element the focus entered the group
    on says besides: the group's name before it and the place after it ("My cards: two of hearts,
    1 of 5" is "two of hearts"), and without the blanks of a card read again."""
    text = text.strip()
    if text.startswith(group + ": "):
        text = text[len(group) + 2:]
    return PLACE.sub("", text)


# The place a group's element says after its name ("two of hearts 1 of 5").
PLACE = re.compile(r" [0-9]+ of [0-9]+$")


# A card's value and suit as the table names them ("queen of hearts").
def card_parts(card):
    value, _, suit = card.partition(" of ")
    return value, suit


def playable(hand, top):
    """The index of the hand's first card that may be laid on `top`; None when none fits."""
    if top is None:
        return 0 if hand else None
    value, suit = card_parts(top)
    for index, card in enumerate(hand):
        if card_parts(card)[0] == value or card_parts(card)[1] == suit:
            return index
    return None

if __name__ == "__main__":
    sys.exit(main())
