// Chat room windows of several users in one process, served by the test's service double, on the
// virtual clock: the windows record the pushed messages and the sounds they are asked to play,
// and the client's recorder can be given blocks as an audio input would.
#pragma once

#include "client/cross_controls/CC.chatpanel.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/audio_recorder.h"
#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Interf.chatroom.h"
#include "client/rooms/Interf.userroom.h"
#include "client/rooms/Room.chat.h"
#include "client/rooms/Room.user.h"
#include "client/rooms/chatroom.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "platform/audio_input.h"
#include "tests/client/rooms/room_service_double.h"
#include "tests/client/rooms/room_window_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// The makers the container factories get in this test program, registered once by whichever
// fixture comes first: the chat panel's, as the shell gives it, and those that the tests of a
// higher layer add before any test runs (the games' panels), so that the order the tests run in
// makes no difference.
inline TPanelMakers& ProgramPanelMakers() {
  static TPanelMakers makers = [] {
    TPanelMakers chat;
    chat.ChatPanel = &MakeChatPanel;
    return chat;
  }();
  return makers;
}

inline void RegisterChatRoomScripts() {
  static const bool registered = [] {
    RegisterRoomWindowScripts();
    THtScriptParser& engine = GetScriptGlobal();
    RegisterUserRoomConfigScript(engine);
    RegisterUserRoomCtrlScript(engine);
    RegisterUserRoomInterfScript(engine);
    RegisterChatRoomConfigScript(engine);
    RegisterChatRoomCtrlScript(engine);
    RegisterChatRoomInterfScript(engine);
    RegisterContainerFactories(engine, ProgramPanelMakers());
    return true;
  }();
  (void)registered;
}

// A chat room window that notes what reaches it from the dispatcher and the sounds it plays.
class TNotingChatRoom : public TChatRoomInterf {
public:
  using TChatRoomInterf::TChatRoomInterf;
  void ChatText(const std::u16string& sender, const std::u16string& recipient,
                const std::u16string& text) override {
    Texts.push_back(common::Utf16ToUtf8(sender + u">" + recipient + u":" + text));
    TChatRoomInterf::ChatText(sender, recipient, text);
  }
  void ChatVoice(const std::u16string& sender, const std::u16string& recipient, bool last,
                 bool isNew, const std::u16string& content) override {
    Voices.push_back(common::Utf16ToUtf8(sender + u">" + recipient) + (last ? " last" : "") +
                     (isNew ? " new" : ""));
    VoiceContents.push_back(content);
    TChatRoomInterf::ChatVoice(sender, recipient, last, isNew, content);
  }
  void PlaySound(std::u16string_view name, TChatSoundStore store) override {
    Sounds.push_back(common::Utf16ToUtf8(name));
    TChatRoomInterf::PlaySound(name, store);
  }
  size_t SoundCount(const std::string& name) const {
    return static_cast<size_t>(std::count(Sounds.begin(), Sounds.end(), name));
  }
  std::vector<std::string> Texts, Voices, Sounds;
  std::vector<std::u16string> VoiceContents;
};

// An audio input that records nothing by itself: the test hands its blocks over.
class TBlockInput final : public platform::AudioInput {
public:
  bool Open(const std::string&, int, float, BlockHandler onBlock) override {
    if (Refuse)
      return false;
    fOnBlock = std::move(onBlock);
    return true;
  }
  void Close() override { fOnBlock = nullptr; }
  // A block of `size` bytes, as the input's thread would deliver it; nothing while closed.
  void Deliver(size_t size, uint8_t fill = 0x5A) {
    if (!fOnBlock)
      return;
    const std::vector<uint8_t> block(size, fill);
    fOnBlock(block.data(), block.size());
  }
  bool Refuse = false;

private:
  BlockHandler fOnBlock;
};

// The chat room of the service double, entered by windows of several users.
class ChatRoomTest : public RoomParticipantsTest {
protected:
  ChatRoomTest() : RoomParticipantsTest(u"rcha") {
    RegisterChatRoomScripts();
    service.PublicParams = true;
    // The served program gives every user a chat switch, as the windows' program does.
    auto& served = static_cast<TUserRoomConfig&>(*service.Room);
    served.OnPrepareUserPublicParams.SetNative([&room = served] {
      for (int i = 0; i < room.SectionCount(); ++i)
        if (TConfigSection& section = room.Section(i);
            section.Name().starts_with(u"u__") && section.Find(u"chat") == nullptr)
          section.addGlobalParam(u"chat", cpBool, true);
    });
    // The running room's chat panel is built by the program's done routine.
    service.Package = "[INTERF_BEGIN]\r\nuser.public.pas=1\r\n"
                      "self.addglobalparam('chat', cpBool, true);\r\n"
                      "done.interface.pas=1\r\nself.addChatPanel('chat');\r\n[INTERF_END]\r\n";
    Globals().Recorder = std::make_unique<TAudioRecorder>(1.0f, &input);
  }
  ~ChatRoomTest() override {
    for (auto& participant : service.Participants)
      participant->Window.Close(true);
    Drain();
    Globals().Recorder.reset();
  }
  // The window of user `userId` entering the room under `name` ("table", "ta^ble", ...).
  TNotingChatRoom& Enter(uint32_t userId, const std::u16string& name = u"table") {
    Globals().Me->SetID(userId);
    chatForms.push_back(std::make_unique<TChatRoomForm>());
    auto* window = new TNotingChatRoom(crmInternet, name, *chatForms.back(), nullptr, 7, nullptr);
    service.Participants.push_back(std::make_unique<TServiceDouble::TParticipant>(*window));
    return *window;
  }
  // Moves virtual time on by `span`, running what falls due.
  void Pass(std::chrono::milliseconds span) {
    for (auto step = std::chrono::milliseconds(0); step < span;
         step += std::chrono::milliseconds(10)) {
      sim.Clock().Advance(std::chrono::milliseconds(10));
      ui.ProcessMessages();
    }
    Drain();
  }
  // The requests of that name the windows sent, in order.
  std::vector<TFakeSession::TRecordedRequest> Sent(const std::string& request) const {
    std::vector<TFakeSession::TRecordedRequest> found;
    for (const auto& r : session->Requests())
      if (r.Request == request)
        found.push_back(r);
    return found;
  }

  TBlockInput input;
  std::vector<std::unique_ptr<TChatRoomForm>> chatForms;
};

} // namespace qev::client::testing
