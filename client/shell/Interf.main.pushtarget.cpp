// The main window as the push dispatcher sees it: the open rooms come from the open-interface
// list, the rest from the shell's globals, the session and the window itself.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "common/utf.h"

#include <stdexcept>

namespace qev::client {

// Keeps nothing but the main window. The list, the user, the language and the session are looked
// up in the globals on every call, so one replaced between two pushes is picked up without telling
// the dispatcher.
class TMainInterf::TPushLink final : public TPushTarget {
public:
  explicit TPushLink(TMainInterf& main) : fMain(main) {}

  // The first entry of the list is the main window itself.
  size_t RoomCount() override {
    const TOpenInterfaceList* list = Globals().Interfaces.get();
    // The emptiness test comes first because size() - 1 on an empty list would wrap to a huge
    // count. A list of four entries has three possible rooms.
    return list != nullptr && !list->empty() ? list->size() - 1 : 0;
  }
  TPushRoom* RoomAt(size_t index) override {
    const TOpenInterfaceList* list = Globals().Interfaces.get();
    // Index 0 means the second entry. The bound is checked again because the list may have shrunk
    // since RoomCount was asked.
    if (list == nullptr || index + 1 >= list->size())
      return nullptr;
    auto* open = static_cast<TShellInterface*>((*list)[index + 1].second);
    // The main window is recognised both by its link and as the interface itself, so it is never
    // handed out as a room, wherever it stands in the list.
    if (open == &fMain.Link() || dynamic_cast<TMainInterf*>(open) == &fMain)
      return nullptr;
    // A destroyed window can still have its entry in the list; it must not receive any more
    // pushes.
    if (const auto* gui = dynamic_cast<const TGuiInterf*>(open); gui != nullptr && gui->Destroyed())
      return nullptr;
    // A room window takes pushes when its layer made it one of the dispatcher's rooms too.
    return dynamic_cast<TPushRoom*>(RoomViewOf(*open));
  }
  uint64_t RoomsGeneration() override { return OpenInterfacesGeneration(); }

  TUser* Me() override { return Globals().Me.get(); }
  void InvisibleChanged(TUser& /*me*/) override { fMain.InvisibleChanged(); }
  TCustomLang& Language() override {
    if (TCustomLang* lang = Globals().Lang.get())
      return *lang;
    // The return type is a reference, so a missing language cannot be told with nil. During a push
    // the dispatcher catches this and logs the line as skipped.
    throw std::runtime_error("the client's language is not loaded");
  }

  bool HasSession() override {
    const TShellSession* session = Globals().Session.get();
    // A terminated session counts as none, so friend list pushes that arrive during or after
    // sign-out do nothing.
    return session != nullptr && !session->Terminated();
  }
  void RenameFriend(const std::u16string& aAddress, const std::u16string& aName) override {
    if (TShellSession* session = Globals().Session.get())
      session->RenameFriend(common::Utf16ToUtf8(aAddress), common::Utf16ToUtf8(aName));
  }
  void RemoveFriend(const std::u16string& aAddress) override {
    if (TShellSession* session = Globals().Session.get())
      session->RemoveFriend(common::Utf16ToUtf8(aAddress));
  }
  void ReloadRoster() override {
    if (TShellSession* session = Globals().Session.get())
      session->ReloadRoster();
  }

  void PlaySound(std::u16string_view aName) override {
    // A name without a sound is passed over, so a missing sound file does not stop the rest of the
    // push.
    if (TSoundRef sound = fMain.Audio().Sounds(aName))
      sound->Play();
  }
  void Announcement(const std::u16string& aText, uint32_t aLifetime) override {
    // The packed lifetime fits the signed type: 1000 in both halves makes 65,537,000.
    fMain.Announcement(aText, static_cast<int32_t>(aLifetime), false);
  }
  void SetUnreadNotifications(uint32_t aCount) override { fMain.SetunreadNotifications(aCount); }
  bool RunGeneralConfigChanged(const std::u16string& a, const std::u16string& b,
                               const std::u16string& c) override {
    // False tells the dispatcher that no script listens, and it beeps instead.
    if (!fMain.onGeneralConfigChanged.Assigned())
      return false;
    fMain.onGeneralConfigChanged.Call({Variant(a), Variant(b), Variant(c)});
    return true;
  }
  void Beep() override { ShellSystem().Beep(); }
  void Log(const std::u16string& aLine) override { WriteLog(aLine); }

private:
  TMainInterf& fMain;
};

void TMainInterf::Push(const std::string& /*from*/, const std::string& payload) {
  ServerNotification(common::Utf8ToUtf16(payload));
}

void TMainInterf::ServerNotification(const std::u16string& text) {
  // Made at the first push and then kept, because the dispatcher's room index is only worth having
  // across pushes. The target must come first: the dispatcher holds a reference to it.
  if (!fPushes) {
    fPushTarget = std::make_unique<TPushLink>(*this);
    fPushes = std::make_unique<TPushDispatcher>(*fPushTarget);
  }
  fPushes->ServerNotification(text);
}

} // namespace qev::client
