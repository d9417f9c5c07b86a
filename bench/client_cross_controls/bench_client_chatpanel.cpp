// The chat history at its scale: a line added to a history of 10,000 lines, as a message arrives
// (its filters, its text in the sender's form, the row, the sound and the announcement), and the
// walk of the chat change rule back through the history to the newest leave. Target: a line
// under 20 µs.
#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.listview.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

using namespace qev::client;
using namespace qev::client::testing;

constexpr int Lines = 10000;
constexpr uint32_t Users = 10;

// A chat room of ten users, with texts as keys and sounds counted.
class Room : public TStubInterf, public TChatHost {
public:
  explicit Room(TStubWindow& window) : TStubInterf(window) {
    for (uint32_t id = 1; id <= Users; ++id) {
      TChatUser& user = fUsers[id];
      user.ID = id;
      user.Name = u"user " + std::u16string(1, static_cast<char16_t>(u'0' + id % 10));
      user.Gender = static_cast<uint8_t>(id % 3);
      user.Chat = true;
    }
  }
  TChatRoomKind ChatRoomKind() override { return TChatRoomKind::Chat; }
  uint32_t OwnUserID() override { return 1; }
  std::optional<TChatUser> FindUser(uint32_t id) override {
    const auto it = fUsers.find(id);
    return it == fUsers.end() ? std::nullopt : std::optional<TChatUser>(it->second);
  }
  std::u16string LangText(TChatLangSource, std::u16string_view key, int) override {
    return std::u16string(key);
  }
  void PlaySound(std::u16string_view, TChatSoundStore) override { ++Sounds; }
  int Sounds = 0;

private:
  std::map<uint32_t, TChatUser> fUsers;
};

struct Window {
  TStubWindow window;
  Room room{window};
  TChatPanel& panel = Make();

  TChatPanel& Make() {
    auto made = std::make_unique<TChatPanel>(&room, u"chat");
    TChatPanel& made_panel = *made;
    room.addChild(made_panel);
    made.release(); // the container owns its children
    return made_panel;
  }
  // The history as a long chat leaves it: user 2 joined first, then the others talked.
  void Fill() {
    panel.ClearHistory();
    panel.AddJoinItem(2, false);
    for (int i = 1; i < Lines; ++i)
      panel.AddTextMessage(3 + static_cast<uint32_t>(i) % (Users - 2), 0, false,
                           u"a message of an ordinary length, some forty characters");
    room.Announced.clear();
  }
};

void ChatPanelAddTextLineTo10000(benchmark::State& state) {
  Window w;
  w.Fill();
  for (auto _ : state) {
    if (w.panel.History()->Count() >= Lines + 1000) {
      state.PauseTiming();
      w.Fill();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(w.panel.AddTextMessage(4, 0, true, u"hello, everybody"));
  }
}
BENCHMARK(ChatPanelAddTextLineTo10000)->Unit(benchmark::kMicrosecond);

// The chat change rule's walk at its longest: user 2's one line is the first of 10,000 and
// nobody left since.
void ChatPanelChatRuleWalks10000Lines(benchmark::State& state) {
  Window w;
  w.Fill();
  for (auto _ : state)
    benchmark::DoNotOptimize(w.panel.HasItemSinceLeave(2));
}
BENCHMARK(ChatPanelChatRuleWalks10000Lines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
