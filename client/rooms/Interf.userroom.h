// The window of a user room: the room program's public-parameters hook (the unit user_public),
// the window user's public parameters and the other users as the room's reply gives them, and
// the program's view of the room's users.
#pragma once

#include "client/rooms/Ctrl.userroom.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/Room.user.h"

#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TUserRoomInterf : public TCustomRoomInterf {
public:
  TUserRoomInterf(TControlRequestMode aCRM, const std::u16string& aName, TMirelForm& aForm,
                  TObject* aOwner, uint32_t aServerID, TGuiInterf* aDeferredDestruction);
  std::u16string ClassName() const override { return u"TUserRoomInterf"; }
  bool InheritsFrom(std::u16string_view className) const override;

  TRoomKind RoomKind() const override { return TRoomKind::User; }
  bool UserPublicExists() override { return fUserPublicExists; }
  void ClearEvents() override;
  bool GetScriptUnit(const std::u16string& unitName, std::u16string& text) override;
  std::u16string BuildProgramText() override;
  void start(TControlRequestMode aCRM, const std::u16string& aKind, int aCntGenParams,
             const TVariantDynArray& aParams, uint32_t aServerID,
             const std::u16string& aName) override;
  bool ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) override;

  // The control's user at that index (nil out of range) and their number.
  TUser* Users(int aIndex) const;
  int countUsers() const;
  const std::u16string& PublicConf() const { return fPublicConf; }

protected:
  TUserRoomInterf(TKindTag tag, std::u16string_view aKind, const std::u16string& aName,
                  TMirelForm& aForm, TObject* aOwner, uint32_t aServerID)
      : TCustomRoomInterf(tag, aKind, aName, aForm, aOwner, aServerID) {}
  std::unique_ptr<TCustomRoomConfig> NewRoom(const std::u16string& aStrID) override;
  std::unique_ptr<TCustomRoomCtrl> NewControl(TControlRequestMode aCRM,
                                              const std::u16string& aStrID, uint32_t aServerID,
                                              TCustomRoomConfig* aRoom) override;
  // A user line of the room's reply ("id#record[#private]#public"): the user joins the control.
  void ConnectUserLine(const std::u16string& line);
  // The window user's public parameters as last received; a term that cannot be read is logged.
  void ApplyPublic(TConfigSection& section);

  bool fUserPublicExists = false;
  std::u16string fPublicConf;
};

// The unit user_public of a room program: the package's user.public.pas with the texts of the
// serving side (only when served here), the control and the interface after it, as the body of
// ___user_public; an empty body without user.public.pas. `exists` tells whether it was there.
std::u16string UserPublicUnitText(const TRoomTextLookup& texts, bool served, bool& exists);
// The room program of a user room: the custom room's with the user_public unit and its handler
// in place of the first two "$1" markers.
std::u16string UserRoomProgramText(std::u16string programText);

// Makes the main window open rooms of `kind` as `TInterf` windows, on a new `TForm` or on the form
// of the window they replace.
template <typename TInterf, typename TForm> void SetRoomKindConstructor(TRoomKind kind) {
  SetRoomConstructor(kind, [](const TRoomOpening& opening) -> TGuiInterf* {
    TMirelForm* form = opening.Replaced != nullptr ? opening.Replaced->Form() : nullptr;
    if (form == nullptr)
      form = new TForm();
    auto* room = new TInterf(opening.Mode, opening.Name, *form, nullptr,
                             static_cast<uint32_t>(opening.RoomId), opening.Replaced);
    room->OwnForm();
    return room;
  });
}

// The script side (TUserRoomInterf); the main window opens user rooms from then on.
void RegisterUserRoomInterfScript(THtScriptParser& engine);
void RegisterUserRoomConstructor();

} // namespace qev::client
