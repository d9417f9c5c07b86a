"""Two users of `make try-client` on one machine, each heard by an Orca of his own (run by
with_display.sh): Alice runs scripts/try-client.sh on the build folder from a terminal of the
test's display, which starts the test service and her REAPER; Bob runs `make try-client-second`'s
script (try-client.sh --second) from a terminal of a second display with its own buses and Orca
(orca_peer.py --try-client):

- the first evening both sign in as new users of the keyboard do (the number, the consent
  ticked, the code); the next evening, each run started again in the installation the first
  one left, their clients sign in by themselves;
- each evening Alice hears Bob come online, then quits with Ctrl+Q: she is told that the
  client closes, and Bob hears her go offline.
Alice's Orca is matched against the golden transcript; Bob's Orca is checked to say that Alice
went offline.

    python3 orca_try_client_friends_test.py SCRIPT BUILD_FOLDER GOLDEN SCRATCH_FOLDER
                                            ARTEFACT_FOLDER [--update]
"""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_reader as reader  # noqa: E402
import orca_online_test as online  # noqa: E402
import orca_speech  # noqa: E402
import orca_try_client_test as try_client  # noqa: E402

check = reader.Checks()


def left_out(line):
    """What the transcripts leave out: "Connecting", heard only when the loopback connection was
    slower than the window's first look, and the windows' names as the sign-in's screens change
    (whether Orca names them depends on how their events fall)."""
    return line == "notification Connecting." or line.endswith(" frame.")


def sign_in_steps(steps, number):
    """A new user's sign-in in the steps of Alice's transcript."""
    steps.step("the sign-in screen", [], 0, until="Sign in with your phone number")
    steps.step("the number typed", act=lambda: reader.type_text(number),
               until=lambda lines: lines.count(number[-1]) >= 2)
    steps.step("Tab: the consent", ["Tab"], until="check box")
    steps.step("Space: the consent ticked", ["space"], until="checked")
    steps.step("Enter: the code step", ["Return"], until="confirmation code")
    steps.step("the code typed", act=lambda: reader.type_text(online.CODE), until="Next")
    steps.step("Enter: online", ["Return"], until="notification online")


def main():
    script, build, golden, scratch, artefacts = sys.argv[1:6]
    update = "--update" in sys.argv
    # As a terminal's programs, the script's take Ctrl+C (a runner in the background may have
    # passed an ignored SIGINT on).
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if not orca_speech.installed(check):
        return check.summary()
    os.makedirs(artefacts, exist_ok=True)
    scratch = try_client.fresh_scratch(scratch, "orca-try-client-friends")
    folder = os.path.join(scratch, "try")
    debug_path = os.path.join(scratch, "orca-debug.txt")
    orca, speech = orca_speech.start_orca(debug_path)
    steps = orca_speech.Steps(speech, golden, update, left_out)
    try:
        if not orca_speech.started(check, speech):
            return check.summary()
        for evening in ("first", "next"):
            if not an_evening(steps, script, build, folder, artefacts, evening):
                break
    finally:
        orca_speech.end_orca(orca, debug_path,
                             os.path.join(artefacts, "orca_try_client_friends_debug.txt"))
    steps.check_matches(check, os.path.join(artefacts, "orca_try_client_friends_transcript.txt"))
    return check.summary()


def an_evening(steps, script, build, folder, artefacts, evening):
    """Alice's and Bob's runs of try-client: on the first evening both sign in as new users; on
    the next their installations are kept from the first, and their clients sign in by
    themselves. Alice quits with Ctrl+Q and Bob hears her go offline. Whether the evening got as
    far as that."""
    speech = steps.speech
    first = evening == "first"
    alice = bob = None
    try:
        speech.poll()
        start = len(speech.said)
        # The speech-dispatcher of the session is none: the client, seeing Orca, announces
        # through it.
        alice = try_client.TryClient(
            script, build, folder, Quiet(),
            os.path.join(artefacts, "orca_try_client_friends_alice_%s.txt" % evening))
        if first:
            heard = speech.wait_for(
                lambda said: any(try_client.ANNOUNCEMENT in line for line in said[start:]),
                try_client.START_SECONDS)
            check(heard, "Alice's client opens: %r" % speech.said[start:])
            if not heard:
                return False
            sign_in_steps(steps, online.ALICE)
        else:
            # Whether the window's first look comes before the session is signing in depends on
            # how fast the loopback connection is.
            said = steps.step("the next evening: Alice's client signs in by itself", [], start,
                              until="notification online.",
                              order=lambda lines: [line for line in lines
                                                   if line != "notification Signing in."])
            check("notification online." in said, "Alice is online: %r" % said)
        # Bob's Orca says nothing that his transcript would keep: what he hears is checked here.
        # On the next evening his client signs in by itself as it starts, so Alice may hear him
        # come before his start is done: what she hears is taken from before he starts.
        speech.poll()
        bob_start = len(speech.said)
        bob = online.Peer.with_arguments(
            ["--try-client", script, build, folder, os.devnull, artefacts, "bob_%s" % evening,
             "try_client_friends"], dict(os.environ))
        check(bob.ready, "Bob's client is up under his Orca")
        if not bob.ready:
            return False

        def bob_signs_in():
            if first:
                online_bob = (bob.command("wait", try_client.ANNOUNCEMENT)
                              and bob.command("type", online.BOB)
                              and bob.command("press", "Tab", "check box")
                              and bob.command("press", "space", "checked")
                              and bob.command("press", "Return", "confirmation code")
                              and bob.command("type", online.CODE)
                              and bob.command("press", "Return", "notification online"))
            else:
                online_bob = bob.command("wait", "notification online")
            check(online_bob, "Bob is online")

        steps.step("Bob comes online", start=bob_start, act=bob_signs_in, quiet=4.0,
                   until="notification Bobby online.")
        said = steps.step("Ctrl+Q: Alice quits", ["Control+q"], quiet=3.0, until="Closing")
        check(any("Closing the client" in line for line in said),
              "Alice is told that the client closes: %r" % said)
        # Since Bob's last command, while Alice quit.
        heard = bob.command("wait", "notification Alice offline.")
        check(heard, "Bob hears Alice go offline (%s evening)" % evening)
        return heard
    finally:
        if bob is not None:
            check(bob.quit(), "Bob's side ends")
        if alice is not None:
            check(alice.interrupt() == 130, "Ctrl+C ends Alice's run, its service and REAPER")
            alice.end()


class Quiet:
    """The address of a speech-dispatcher that is not there: with Orca running, the client sends
    it nothing."""
    address = orca_speech.QUIET


if __name__ == "__main__":
    sys.exit(main())
