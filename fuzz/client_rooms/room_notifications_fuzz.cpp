// Hands arbitrary reply text to a room control's notification reader: every line it buffers
// names its users and its push, neither empty nor holding a line break, and it buffers no more
// lines than the text has "~" in it.
#include "fuzz/fuzz_target.h"
#include "tests/client/rooms/room_host_stub.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace room_notifications_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_room_notifications, const uint8_t* data, size_t size) {
  static testing::TServedRoom room;
  static const bool started = (room.Start(), true);
  (void)started;
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  room.Control->FlushNotifications();
  room.Host.Pushes.clear();
  room.Control->ExtractNotifications(text);
  const auto& pushes = room.Control->PendingPushes();
  const auto breaks = [](const std::u16string& s) {
    return s.find_first_of(u"\r\n") != std::u16string::npos;
  };
  for (const TRoomPush& push : pushes)
    if (push.Users.empty() || push.Line.empty() || breaks(push.Users) || breaks(push.Line))
      abort();
  if (pushes.size() > static_cast<size_t>(std::count(text.begin(), text.end(), u'~')))
    abort();
  return 0;
}

} // namespace room_notifications_fuzz
