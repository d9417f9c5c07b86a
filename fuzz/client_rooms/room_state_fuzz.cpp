// Reads arbitrary text as a room's state into a served room whose participant 2 is listed:
// nothing escapes, the room's change mode and batch are what they were, every participant is
// listed under its own id with a private section of its own, and the state the room writes
// afterwards reads into a fresh room as the same state.
#include "client/cross_controls/funcs.h"
#include "client/services/userinfo.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_host_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

namespace room_state_fuzz {

using namespace qev::client;

namespace {

std::unique_ptr<testing::TServedRoom> Table() {
  auto room = std::make_unique<testing::TServedRoom>();
  room->Host.PrivateHook = true;
  room->Room->OnCustom = [](TConfigSection& c) { c.addGlobalParam(u"note", cpStr, u""); };
  room->Room->OnServer = [](TConfigSection& s) { s.addGlobalParam(u"seed", cpStr, u""); };
  room->Start();
  room->Enter(2, u"new");
  room->Flushed();
  return room;
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_room_state, const uint8_t* data, size_t size) {
  if (size > 64 * 1024)
    return 0;
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  auto room = Table();
  room->Control->unserializeData(text);
  if (room->Room->ChangeMode() != ChangeModeLocal || room->Room->Updating())
    abort();
  std::set<const TConfigSection*> sections;
  for (int i = 0; i < room->Control->countUsers(); ++i) {
    TUser* user = room->Control->getUser(i);
    if (!user || room->Control->findUserByName(IntToText(user->ID())) != user)
      abort();
    if (TConfigSection* own = user->PrivateSection())
      if (own->Name() != u"r__" + IntToText(user->ID()) || !sections.insert(own).second)
        abort();
  }
  const std::u16string state = room->Control->serializeData();
  auto again = Table();
  again->Control->unserializeData(state);
  if (again->Control->serializeData() != state)
    abort();
  return 0;
}

} // namespace room_state_fuzz
