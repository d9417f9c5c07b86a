// The service of the room window's tests: one room served by a control on a stand-in host, and
// the participants' windows that its pushes reach.
#pragma once

#include "client/rooms/Ctrl.chatroom.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/Ctrl.gameroom.h"
#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.chat.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/Room.game.h"
#include "client/rooms/Room.user.h"
#include "client/shell/Interf.main.pushes.h"
#include "common/utf.h"
#include "tests/client/rooms/room_window_fixture.h"
#include "tests/client/shell/fake_session.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qev::client::testing {

// The service of the test: a room served by a control on a stand-in host, whose pushes reach each
// participant's window through a push dispatcher of its own (one main window per participant).
class TServiceDouble final : public TObject, public TRoomHost {
public:
  // A push dispatcher's view of one participant: its room window and nothing else.
  class TParticipant : public TPushTarget {
  public:
    explicit TParticipant(TCustomRoomInterf& window) : Window(window), Pushes(*this) {}
    size_t RoomCount() override { return 1; }
    TPushRoom* RoomAt(size_t) override { return dynamic_cast<TPushRoom*>(Window.RoomView()); }
    uint64_t RoomsGeneration() override { return 1; }
    TUser* Me() override { return nullptr; }
    void InvisibleChanged(TUser&) override {}
    TCustomLang& Language() override { throw std::runtime_error("no language"); }
    bool HasSession() override { return true; }
    void RenameFriend(const std::u16string&, const std::u16string&) override {}
    void RemoveFriend(const std::u16string&) override {}
    void ReloadRoster() override {}
    void PlaySound(std::u16string_view) override {}
    void Announcement(const std::u16string&, uint32_t) override {}
    void SetUnreadNotifications(uint32_t) override {}
    bool RunGeneralConfigChanged(const std::u16string&, const std::u16string&,
                                 const std::u16string&) override {
      return false;
    }
    void Beep() override {}
    void Log(const std::u16string& line) override { Logged.push_back(common::Utf16ToUtf8(line)); }

    TCustomRoomInterf& Window;
    TPushDispatcher Pushes;
    std::vector<std::string> Logged;
  };

  // `kind`: the room's kind code ("rcus", "ruse", "rcha" or "rgam"), which makes its data and
  // control.
  TServiceDouble(platform::ui::UiRuntime& ui, uint32_t roomId, std::u16string_view kind = u"rcus")
      : fUi(ui) {
    const std::u16string id = std::u16string(kind) + u"_table";
    if (kind == u"rgam") {
      Room = std::make_unique<TGameRoomConfig>(this, id);
      Control = std::make_unique<TGameRoomCtrl>(crmOffline, id, roomId, Room.get());
    } else if (kind == u"rcha") {
      Room = std::make_unique<TChatRoomConfig>(this, id);
      Control = std::make_unique<TChatRoomCtrl>(crmOffline, id, roomId, Room.get());
    } else if (kind == u"ruse") {
      Room = std::make_unique<TUserRoomConfig>(this, id);
      Control = std::make_unique<TUserRoomCtrl>(crmOffline, id, roomId, Room.get());
    } else {
      Room = std::make_unique<TCustomRoomConfig>(this, id);
      Control = std::make_unique<TCustomRoomCtrl>(crmOffline, id, roomId, Room.get());
    }
    Room->OnPrepareCustomParams.Clear();
    TChangeModeScope trusted(*Room, ChangeModeTrusted);
    Control->start();
    Room->get(u"c__").addGlobalParam(u"score", cpInt, int32_t{0});
    Room->DefaultQuery(Room->get(u"c__"), TCustomRoomConfig::TRoomQuery::allowChange);
    Room->get(u"i__").Get(u"done").SetValue(Variant(true));
    Room->SetManager(11);
  }
  std::u16string ClassName() const override { return u"TServiceDouble"; }

  // Serves a window's request: "get" with the window user's record in place of the entry text,
  // anything else without the room id in front.
  std::optional<std::string> Serve(const TFakeSession::TRecordedRequest& request) {
    TCustomRoomInterf* window = nullptr;
    for (TShellInterface* open : OpenInterfaces())
      if (auto* room = dynamic_cast<TCustomRoomInterf*>(open);
          room != nullptr && room->InterfIDNum() == request.OwnerId)
        window = room;
    // A request of no window (the leave, sent as its window goes) is the signed-in user's.
    const TUser* user = window != nullptr ? window->User() : Globals().Me.get();
    if (user == nullptr || (window == nullptr && request.Request == "get"))
      return std::nullopt;
    const std::u16string key = common::Utf8ToUtf16(std::to_string(user->ID()));
    std::vector<Variant> params;
    for (const std::string& param : request.Params)
      params.emplace_back(common::Utf8ToUtf16(param));
    if (request.Request == "get") {
      params[0] = Variant(window->User()->Serialize());
      params.resize(2);
      return Package +
             common::Utf16ToUtf8(Control->requestProcessing(u"en", u"get", params, key, u""));
    }
    params.erase(params.begin());
    return common::Utf16ToUtf8(
        Control->requestProcessing(u"en", common::Utf8ToUtf16(request.Request), params, key, u""));
  }

  void Push(const std::u16string& line, const std::u16string& users,
            const std::u16string&) override {
    for (auto& participant : Participants) {
      // A participant whose window went (he left) hears no more.
      const std::vector<TShellInterface*> open = OpenInterfaces();
      if (std::find(open.begin(), open.end(), &participant->Window) == open.end())
        continue;
      const std::u16string key =
          common::Utf8ToUtf16(std::to_string(participant->Window.User()->ID()));
      if ((u"|" + users + u"|").find(u"|" + key + u"|") == std::u16string::npos)
        continue;
      TParticipant* target = participant.get();
      fUi.Queue([target, line] { target->Pushes.ServerNotification(line); });
    }
  }
  platform::ui::UiRuntime* RoomUi() override { return &fUi; }
  // The served program defines its users' public parameters (user and chat rooms).
  bool UserPublicExists() override { return PublicParams; }
  bool PublicParams = false;

  std::string Package;
  std::unique_ptr<TCustomRoomConfig> Room;
  std::unique_ptr<TCustomRoomCtrl> Control;
  std::vector<std::unique_ptr<TParticipant>> Participants;

private:
  platform::ui::UiRuntime& fUi;
};

// Participants' windows in the room of the service double.
class RoomParticipantsTest : public RoomWindowTest {
protected:
  // `kind`: the kind code of the served room.
  explicit RoomParticipantsTest(std::u16string_view kind = u"rcus") : service(ui, 7, kind) {
    service.Package = "[INTERF_BEGIN]\r\nconfig.custom.pas=1\r\n"
                      "self.addglobalparam('score', cpInt, 0);\r\n[INTERF_END]\r\n";
    session->Responder = [this](const TFakeSession::TRecordedRequest& request) {
      return service.Serve(request);
    };
  }
  ~RoomParticipantsTest() override { session->Responder = nullptr; }
  TCustomRoomInterf& Enter(uint32_t userId) {
    Globals().Me->SetID(userId);
    TCustomRoomInterf& window = Open(u"table", 7);
    service.Participants.push_back(std::make_unique<TServiceDouble::TParticipant>(window));
    return window;
  }
  // The served room as its manager's settings panel has it: not yet done.
  void RoomBeingPrepared() {
    TChangeModeScope trusted(*service.Room, ChangeModeTrusted);
    service.Room->get(u"i__").Get(u"done").SetValue(Variant(false));
  }
  // Runs the queue and the service's push timer on.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      Drain();
      sim.Clock().Advance(std::chrono::milliseconds(PushFlushIntervalMs));
      ui.ProcessMessages();
    }
    Drain();
  }

  TServiceDouble service;
};

} // namespace qev::client::testing
