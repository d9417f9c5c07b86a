// Hands arbitrary texts to a room window as the reply of its entry request, over the scripted
// session in the shell's virtual time: to a window entering the service's room, opening a new
// one or entering offline, with the room program's package in front of the reply or without one,
// and then once more to the window that took the first. The first byte picks these; the rest is
// the reply as the service's bytes (a package of its own is no part of it: that would be the
// fuzzer's program). Nothing may escape the window, and a window that is still open is back in
// its own change mode.
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "common/utf.h"
#include "fuzz/client_rooms/room_fuzz_input.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace room_entry_replies_fuzz {

using namespace qev::client;

namespace {

const std::string Package = "[INTERF_BEGIN]\r\nconfig.custom.pas=1\r\n"
                            "self.addglobalparam('score', cpInt, 0);\r\n[INTERF_END]\r\n";

class TEntryWorld final : public qev::client::testing::RoomWindowTest {
public:
  void TestBody() override {}

  void Run(uint8_t pick, std::string reply) {
    // The reply's own "[INTERF_" marks would bring a package of the input's making.
    for (size_t at = reply.find("[INTERF_"); at != std::string::npos;
         at = reply.find("[INTERF_", at))
      reply[++at] = 'i';
    const TControlRequestMode modes[] = {crmInternet, crmInternet, crmOffline};
    const TControlRequestMode mode = modes[pick % 3];
    const uint32_t id = pick % 3 == 0 ? 5 : 0;
    session->Answer("get", (pick & 4) != 0 ? Package + reply : reply);
    fForm = std::make_unique<TCustomRoomForm>();
    auto* room = new TCustomRoomInterf(mode, u"table", *fForm, nullptr, id, {}, -1, nullptr);
    Drain();
    Check(room, "the first reply");
    if ((pick & 8) != 0 && IsOpen(room)) {
      room->DoRequestReply(rsSuccess, u"get", qev::common::Utf8ToUtf16(reply));
      Drain();
      Check(room, "a later reply");
    }
    if (IsOpen(room))
      room->Close(true);
    Drain();
    if (IsOpen(room))
      Fail("a closed window stayed open");
    fForm.reset();
    session->ForgetRequests();
  }

private:
  void Check(TCustomRoomInterf* room, const char* when) {
    if (!IsOpen(room))
      return;
    if (room->Room() == nullptr || room->Room()->ChangeMode() != ChangeModeLocal)
      Fail(std::string(when) + " left the room in another change mode");
  }
  [[noreturn]] static void Fail(const std::string& what) {
    fprintf(stderr, "%s\n", what.c_str());
    abort();
  }

  std::unique_ptr<TCustomRoomForm> fForm;
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_room_entry_replies, const uint8_t* data, size_t size) {
  static TEntryWorld world;
  if (size == 0 || size > 16 * 1024)
    return 0;
  fuzzing::RunWithoutEscape(
      [&] { world.Run(data[0], std::string(reinterpret_cast<const char*>(data + 1), size - 1)); });
  return 0;
}

} // namespace room_entry_replies_fuzz
