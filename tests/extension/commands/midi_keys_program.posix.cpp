// The keyboard of the JACK test, as a program of its own: an RtMidi virtual port "keys" of the
// client "qevkeys" on the default JACK server, playing note 64 (velocity 100) every 20 ms until it
// is ended. Apart from the test program, so that JACK's ring buffer between the sender and the
// server's thread stays outside the process the test's thread checks.
#include <cstdio>
#include <rtmidi/rtmidi_c.h>
#include <unistd.h>

int main() {
  RtMidiOutPtr keys = rtmidi_out_create(RTMIDI_API_UNIX_JACK, "qevkeys");
  if (keys == nullptr || !keys->ok) {
    std::fprintf(stderr, "no JACK client: %s\n", keys != nullptr ? keys->msg : "");
    return 1;
  }
  rtmidi_open_virtual_port(keys, "keys");
  if (!keys->ok) {
    std::fprintf(stderr, "no virtual port: %s\n", keys->msg);
    return 1;
  }
  const unsigned char noteOn[] = {0x90, 64, 100};
  for (;;) {
    (void)rtmidi_out_send_message(keys, noteOn, 3);
    ::usleep(20000);
  }
}
