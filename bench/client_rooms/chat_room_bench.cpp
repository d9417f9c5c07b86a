// Chat rooms in the shell's virtual time, served by the test service in this process.
// Targets: a message typed in one window of ten, from its Enter to the history lines of the nine
// others, under 300 us of work (the service's 100 ms flush is not waited for); 32 voice parts of
// 16,000 bytes recorded, sent and joined in another window under 20 ms.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.textedit.h"
#include "tests/client/rooms/chat_room_fixture.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace qev::client;
using qev::client::testing::TNotingChatRoom;

class TChatWorld final : public qev::client::testing::ChatRoomTest {
public:
  explicit TChatWorld(int users) {
    for (int i = 0; i < users; ++i)
      Windows.push_back(&Enter(static_cast<uint32_t>(11 + i)));
    Settle();
  }
  void TestBody() override {}
  bool Started() const {
    for (TChatRoomInterf* window : Windows)
      if (window->roomState() != rsDone || !window->HasChatPanel())
        return false;
    return true;
  }
  // The requests served, the served room's buffered pushes handed on now, and what they queued
  // run.
  void Deliver() {
    Drain();
    service.Control->FlushNotifications();
    Drain();
  }
  int Lines(TChatRoomInterf& window) const { return window.ChatPanel()->History()->Count(); }
  void Block(size_t bytes) {
    input.Deliver(bytes);
    Globals().Recorder->RecordSynch();
  }
  std::vector<TNotingChatRoom*> Windows;
};

void BM_MessageToNineOthers(benchmark::State& state) {
  TChatWorld world(10);
  if (!world.Started()) {
    state.SkipWithError("the room did not start");
    return;
  }
  TChatPanel& panel = *world.Windows[0]->ChatPanel();
  std::vector<int> before;
  for (TChatRoomInterf* window : world.Windows)
    before.push_back(world.Lines(*window));
  int sent = 0;
  for (auto _ : state) {
    panel.Edit()->SetText(u"the next piece is in D minor");
    panel.SendClick();
    world.Deliver();
    ++sent;
  }
  for (size_t i = 1; i < world.Windows.size(); ++i)
    if (world.Lines(*world.Windows[i]) - before[i] != sent)
      state.SkipWithError("a window missed a message");
}
BENCHMARK(BM_MessageToNineOthers)->Unit(benchmark::kMicrosecond);

void BM_ThirtyTwoVoiceParts(benchmark::State& state) {
  TChatWorld world(2);
  if (!world.Started()) {
    state.SkipWithError("the room did not start");
    return;
  }
  TNotingChatRoom& speaker = *world.Windows[0];
  TNotingChatRoom& listener = *world.Windows[1];
  for (auto _ : state) {
    speaker.StartVoiceRecording(u"*");
    // Each block crosses the part size: the recording ends by itself after its 32nd part.
    while (speaker.Recording())
      world.Block(VoicePartBytes + 1);
    world.Deliver();
  }
  state.counters["parts_received"] = static_cast<double>(listener.Voices.size());
  if (listener.Voices.size() != 32 * static_cast<size_t>(state.iterations()))
    state.SkipWithError("the parts did not all arrive");
}
BENCHMARK(BM_ThirtyTwoVoiceParts)->Unit(benchmark::kMillisecond);

} // namespace
