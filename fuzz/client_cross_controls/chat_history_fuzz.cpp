// The chat history fed as the network and scripts feed it: text and voice messages of any bytes
// (voice parts packed or not, new or joining a line), joins, leaves, chat and invisibility lines
// of users that block and hide, and a script pointing rows at other rows' lines and deleting
// them. No line holds more voice than its bound, a row never reaches a freed line, and nothing
// aborts, leaks or touches freed memory.
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/funcs.codec.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace chat_history_fuzz {

namespace {

using namespace qev::client;
using namespace qev::client::testing;

class Player : public TVoicePlayer {
public:
  bool Load(std::string_view data, bool) override {
    fHeld += data;
    return true;
  }
  void Play() override { fPlaying = true; }
  void Stop() override { fPlaying = false; }
  void Reset() override { fHeld.clear(); }
  bool Playing() const override { return fPlaying; }

private:
  std::string fHeld;
  bool fPlaying = false;
};

class Room : public TStubInterf, public TChatHost {
public:
  explicit Room(TStubWindow& window) : TStubInterf(window) {
    for (uint32_t id = 1; id <= 4; ++id) {
      Users[id].ID = id;
      Users[id].Name = u"user";
    }
  }
  TChatRoomKind ChatRoomKind() override { return Kind; }
  uint32_t OwnUserID() override { return 1; }
  std::optional<TChatUser> FindUser(uint32_t id) override {
    const auto it = Users.find(id);
    return it == Users.end() ? std::nullopt : std::optional<TChatUser>(it->second);
  }
  bool IsUserBlocked(uint32_t id) override { return Blocked.contains(id); }
  std::vector<uint32_t> VisibleUserIDs() override { return {1, 2, 3, 4}; }
  TVoicePlayer* VoicePlayer(uint32_t id) override { return &Players[id]; }
  bool SendText(const std::u16string&, const std::u16string&) override { return true; }

  TChatRoomKind Kind = TChatRoomKind::Chat;
  std::map<uint32_t, TChatUser> Users;
  std::set<uint32_t> Blocked;
  std::map<uint32_t, Player> Players;
};

class Input {
public:
  Input(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool Empty() const { return fPos >= fSize; }
  uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
  std::string Bytes() {
    const size_t n = std::min<size_t>(Byte(), fSize - std::min(fPos, fSize));
    std::string bytes(reinterpret_cast<const char*>(fData + fPos), n);
    fPos += n;
    return bytes;
  }

private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

void Check(bool condition) {
  if (!condition)
    std::abort();
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_chat_history, const uint8_t* data, size_t size) {
  Input in(data, size);
  TStubWindow window;
  Room room(window);
  auto made = MakeChatPanel(room, u"chat");
  auto& panel = static_cast<TChatPanel&>(*made);
  room.addChild(panel);
  made.release(); // the container owns its children
  TListView& list = *panel.History();
  for (int steps = 0; !in.Empty() && steps < 64; ++steps) {
    const uint8_t op = in.Byte();
    const uint32_t user = 1 + in.Byte() % 5; // 5 is not in the room
    const bool flag = (op & 0x80) != 0;
    switch (op % 10) {
    case 0:
      panel.AddTextMessage(user, 0, flag, qev::common::Utf8ToUtf16(in.Bytes()));
      break;
    case 1:
    case 2:
      panel.AddVoiceMessage(user, 0, flag, (op & 0x40) != 0, op % 10 == 1,
                            qev::common::Utf8ToUtf16(in.Bytes()));
      break;
    case 3:
      panel.AddVoiceMessage(user, 0, flag, (op & 0x40) != 0, (op & 0x20) != 0,
                            CompressStreamToBase64(in.Bytes()));
      break;
    case 4:
      panel.AddChatStateItem(user, flag);
      break;
    case 5:
      if (room.Users.contains(user))
        room.Users[user].Invisible = !room.Users[user].Invisible;
      panel.AddInvisibleItem(user, flag);
      break;
    case 6:
      if (flag)
        panel.AddLeaveItem(user, true);
      else
        panel.AddJoinItem(user, true);
      break;
    case 7:
      if (!room.Blocked.erase(user))
        room.Blocked.insert(user);
      panel.AddPresenceItem(user, room.Blocked.contains(user));
      break;
    case 8: { // a script's hands on the rows
      const int count = list.Count();
      if (count == 0)
        break;
      const int a = in.Byte() % count, b = in.Byte() % count;
      if (flag)
        list.deleteRow(a);
      else
        list.Setobjects(a, list.objects(b));
      break;
    }
    default:
      room.Kind = room.Kind == TChatRoomKind::Game ? TChatRoomKind::Chat : TChatRoomKind::Game;
      if (list.Count() > 0) {
        list.SetItemIndex(in.Byte() % list.Count());
        panel.HistoryClick();
      }
      break;
    }
    for (int row = 0; row < list.Count(); ++row)
      if (THistoryItem* item = panel.Item(row)) {
        Check(item->Voice().size() <= MaxVoiceMessageBytes);
        item->GetText();
      }
    panel.HasItemSinceLeave(user);
  }
  return 0;
}

} // namespace chat_history_fuzz
