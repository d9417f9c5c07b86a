// Hands arbitrary push texts to the push dispatcher over stand-in rooms and a stand-in main
// window: the first byte chooses whether the rest is read as UTF-8 or as UTF-16 code units. No
// text may throw out of the dispatcher, and a push can only add what its lines asked for.
#include "client/shell/Interf.main.pushes.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/shell/push_stand_ins.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace pushes_fuzz {

using namespace qev::client;

namespace {

struct TPushWorld {
  testing::TStandInPushLanguage language;
  testing::TStandInPushTarget target{language.Get()};
  TPushDispatcher dispatcher{target};

  TPushWorld() {
    target.journal.Recording = false;
    target.me = testing::PushJournalledUser(target.journal, 2, true, u"me");
    target.AddRoom(0, TRoomKind::Custom, u"");
    const TRoomKind kinds[] = {TRoomKind::Custom, TRoomKind::User, TRoomKind::Chat,
                                   TRoomKind::Game};
    for (uint32_t id = 1; id <= 4; ++id) {
      testing::TStandInPushRoom* room =
          target.AddRoom(id % 3, kinds[id - 1], u"room" + UIntToText(id));
      room->AddUser(1);
      room->AddSignedInEntry(2);
      room->chatPanel = id != 3;
      room->intercepts = {{u"a", true}, {u"b", false}, {u"ratingchanged", true}};
    }
    target.rooms.back()->onIntercept = [] { throw std::runtime_error("the program failed"); };
  }
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_shell_pushes, const uint8_t* data, size_t size) {
  static TPushWorld world;
  if (size == 0)
    return 0;
  std::u16string text;
  if (data[0] & 1) {
    for (size_t i = 1; i + 1 < size; i += 2)
      text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    text = qev::common::Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  world.target.session = (data[0] & 2) != 0;
  world.target.generalConfigHandler = (data[0] & 4) != 0;
  try {
    world.dispatcher.ServerNotification(text);
  } catch (...) {
    abort();
  }
  // Each "ruc" line connects one user at most.
  size_t connected = 0;
  for (const auto& room : world.target.rooms)
    if (room) {
      connected += room->connected.size();
      room->connected.clear();
    }
  size_t lines = 0;
  for (size_t at = text.find(u"ruc="); at != std::u16string::npos; at = text.find(u"ruc=", at + 1))
    ++lines;
  if (connected > lines)
    abort();
  return 0;
}

} // namespace pushes_fuzz
