// Drives the chat room windows of three users in one process, served by the test service, with
// what the input makes: "txt" and "voice" pushes for a window (voice data packed or not), the
// requests "msgtxt" and "msgvc" of listed and unlisted users to the served room, and the user
// lines of a room's reply. After each: nothing escaped, and every push the served room buffered
// is one line with the fields of its kind.
#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/chat_room_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace chat_room_fuzz {

using namespace qev::client;

namespace {

class TChatWorld final : public qev::client::testing::ChatRoomTest {
public:
  TChatWorld() {
    A = &Enter(11);
    B = &Enter(12);
    Settle();
  }
  void TestBody() override {}
  // Hands the served room's pushes on without waiting for its flush, and runs what they queued.
  void Run() {
    service.Control->FlushNotifications();
    Drain();
  }
  TCustomRoomCtrl& Served() { return *service.Control; }
  // The push dispatcher of the second user's window.
  TPushDispatcher& Pushes() { return service.Participants[1]->Pushes; }
  qev::client::testing::TNotingChatRoom* A = nullptr;
  qev::client::testing::TNotingChatRoom* B = nullptr;
};

TChatWorld& World() {
  static TChatWorld* world = new TChatWorld();
  return *world;
}

const char16_t* const Users[] = {u"11", u"12", u"13", u"0", u"*", u"x", u"", u"4294967296"};

// A pushed line is whole: one line, as many fields as its kind has.
void CheckPushes(TCustomRoomCtrl& served) {
  for (const TRoomPush& push : served.PendingPushes()) {
    const std::u16string& line = push.Line;
    if (line.find_first_of(u"\r\n") != std::u16string::npos)
      std::abort();
    const size_t fields = static_cast<size_t>(std::count(line.begin(), line.end(), u'|')) + 1;
    if ((line.starts_with(u"txt=") && fields != 4) || (line.starts_with(u"voice=") && fields != 6))
      std::abort();
  }
}

std::vector<Variant> Params(const std::u16string& text) {
  std::vector<Variant> params;
  for (const std::u16string& part : Explode(u"\x1F", text))
    params.emplace_back(part);
  return params;
}

} // namespace

// The shell's world draws text through cairo, which keeps fontconfig's configuration for the
// life of the process (as the tests' suppressions say).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

QEV_FUZZ_TARGET(fuzz_client_chat_room, const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  TChatWorld& world = World();
  // The histories grow by a line an input or so: they start again now and then, so that a long run
  // measures the windows and not the size of their lists.
  static int inputs = 0;
  if (++inputs % 1000 == 0)
    for (TChatRoomInterf* window : {world.A, world.B})
      window->ChatPanel()->ClearHistory();
  const uint8_t action = data[0] % 5;
  const std::u16string user = Users[data[1] % std::size(Users)];
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  try {
    switch (action) {
    case 0:
      world.B->ChatText(user, u"*", text);
      break;
    case 1:
      // Voice data as a window gets it: packed, or anything at all.
      world.B->ChatVoice(
          user, u"*", (data[1] & 0x80) != 0, (data[1] & 0x40) != 0,
          (data[1] & 0x20) != 0 ? CompressStreamToBase64(qev::common::Utf16ToUtf8(text)) : text);
      break;
    case 2: {
      // A whole push text, as the service sends it.
      world.Pushes().ServerNotification(((data[1] & 1) != 0 ? u"txt=7|" : u"voice=7|") + text);
      break;
    }
    case 3: {
      world.Served().requestProcessing(u"en", (data[1] & 1) != 0 ? u"msgtxt" : u"msgvc",
                                       Params(text), user, u"");
      CheckPushes(world.Served());
      world.Run();
      break;
    }
    case 4: {
      // The lines the user room reads itself: its own user's and the other users'.
      std::vector<std::u16string> lines;
      for (const std::u16string& line : Explode(u"\n", text))
        if (line.starts_with(u"u=") ||
            (line.find(u'#') != std::u16string::npos && !line.starts_with(u"c=") &&
             !line.starts_with(u"h=") && !line.starts_with(u"p=") && !line.starts_with(u"err:")))
          lines.push_back(line);
      world.A->ProcessReplyLines(lines, (data[1] & 1) != 0);
      break;
    }
    }
  } catch (...) {
    // The windows and the served room catch what their input throws; nothing may reach here.
    std::abort();
  }
  return 0;
}

} // namespace chat_room_fuzz
