/*
 * Runs a room window whose users arrive as text lines in the room's reply, and adds a script
 * procedure for the user's public section to the room program. ProcessReplyLines lets the base
 * class work first, then takes out the lines that carry public parameters or user records; the
 * records become TUser objects held by fControl. For the script, BuildProgramText fills markers in
 * the base program, and GetScriptUnit supplies the unit those insertions refer to. The last public
 * text received stays in fPublicConf until the next one or until start clears it.
 */
#include "client/rooms/Interf.userroom.h"

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/userroom.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/userinfo.h"
#include "common/asciicase.h"
#include "common/utf.h"

#include <stdexcept>

namespace qev::client {

namespace {

// UserRoomProgramText writes the same name into the program's unit list. If the two differ,
// GetScriptUnit passes the request to the base class instead of answering it.
constexpr std::u16string_view UserPublicUnit = u"user_public";

// Replaces the first "$1" of the text; false when none is left.
bool ReplaceFirstMarker(std::u16string& text, std::u16string_view by) {
  const size_t at = text.find(u"$1");
  if (at == std::u16string::npos)
    return false;
  text.replace(at, 2, by);
  return true;
}

} // namespace

// Joins the room texts into the body of one procedure. Without the main text the body stays empty
// and the other texts are not looked up, but the procedure is still declared, so a reference to it
// resolves; exists tells the two cases apart.
std::u16string UserPublicUnitText(const TRoomTextLookup& texts, bool served, bool& exists) {
  const std::optional<std::u16string> main = texts(u"user.public.pas");
  exists = main.has_value();
  std::u16string body;
  if (main) {
    body = TrimStr(*main);
    const auto append = [&](std::u16string_view name) {
      if (const std::optional<std::u16string> more = texts(name))
        body = TrimStr(body + u"\r\n" + *more);
    };
    if (served)
      append(u"user.public.server.pas");
    append(u"user.public.control.pas");
    append(u"user.public.interface.pas");
  }
  return u"procedure ___user_public(self: TConfigSection);\r\nbegin\r\n" + body + u"\r\nend;";
}

// The order of the calls matters: each one uses up the first marker left, so the unit name goes to
// the first "$1" and the assignment to the second. A marker that is not there is passed over
// silently.
std::u16string UserRoomProgramText(std::u16string programText) {
  ReplaceFirstMarker(programText, u"user_public, ");
  ReplaceFirstMarker(programText, u"room.OnPrepareUserPublicParams := @___user_public;\r\n");
  return programText;
}

TUserRoomInterf::TUserRoomInterf(TControlRequestMode aCRM, const std::u16string& aName,
                                 TMirelForm& aForm, TObject* aOwner, uint32_t aServerID,
                                 TGuiInterf* aDeferredDestruction)
    : TUserRoomInterf(TKindTag{}, u"ruse", aName, aForm, aOwner, aServerID) {
  // A user room takes no generic parameters.
  EnterRoom(aCRM, aName, aServerID, {}, -1, aDeferredDestruction);
}

bool TUserRoomInterf::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"TUserRoomInterf") || TCustomRoomInterf::InheritsFrom(className);
}

std::unique_ptr<TCustomRoomConfig> TUserRoomInterf::NewRoom(const std::u16string& aStrID) {
  return std::make_unique<TUserRoomConfig>(this, aStrID);
}

std::unique_ptr<TCustomRoomCtrl> TUserRoomInterf::NewControl(TControlRequestMode aCRM,
                                                             const std::u16string& aStrID,
                                                             uint32_t aServerID,
                                                             TCustomRoomConfig* aRoom) {
  return std::make_unique<TUserRoomCtrl>(aCRM, aStrID, aServerID, aRoom);
}

// The flag that GetScriptUnit sets is kept while the room is prepared and dropped otherwise.
void TUserRoomInterf::ClearEvents() {
  if (!Prepared())
    fUserPublicExists = false;
  TCustomRoomInterf::ClearEvents();
}

bool TUserRoomInterf::GetScriptUnit(const std::u16string& unitName, std::u16string& text) {
  if (!common::SameTextAscii(std::u16string_view(unitName), UserPublicUnit))
    return TCustomRoomInterf::GetScriptUnit(unitName, text);
  text = UserPublicUnitText(RoomTextsOf(TGuiInterf::Text()), ServedHere(), fUserPublicExists);
  return true;
}

std::u16string TUserRoomInterf::BuildProgramText() {
  return UserRoomProgramText(TCustomRoomInterf::BuildProgramText());
}

void TUserRoomInterf::start(TControlRequestMode aCRM, const std::u16string& aKind,
                            int aCntGenParams, const TVariantDynArray& aParams, uint32_t aServerID,
                            const std::u16string& aName) {
  TCustomRoomInterf::start(aCRM, aKind, aCntGenParams, aParams, aServerID, aName);
  fPublicConf.clear();
}

// Handled lines are removed even when the base class reports failure, but then they have no
// effect. The other lines stay in their order for the caller.
bool TUserRoomInterf::ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) {
  const bool result = TCustomRoomInterf::ProcessReplyLines(lines, aApply);
  // What the room's reply says of its users is the serving side's word, not a change to ask for.
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  // The index moves only past lines that are kept, since an erase brings the next line to the same
  // place. From "u=a", "x", "b#c" only "x" remains.
  for (size_t i = 0; i < lines.size();) {
    // A copy, because the erase below destroys the element while its text is still needed.
    const std::u16string line = lines[i];
    // Tested before the "#" check, so public parameters that contain "#" are not read as a user
    // record.
    if (line.starts_with(u"u=")) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      if (!result)
        continue;
      fPublicConf = line.substr(2);
      if (fUser == nullptr)
        continue;
      // With a section in place and aApply unset, the text is only remembered in fPublicConf.
      if (TConfigSection* section = fUser->PublicSection()) {
        if (aApply)
          ApplyPublic(*section);
      } else if (MeaningfulTerm(fPublicConf)) {
        // The room has not started yet: the user's section takes it when it is made.
        fUser->fPublicText = fPublicConf;
      }
    } else if (line.find(u'#') != std::u16string::npos) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      if (result)
        ConnectUserLine(line);
    } else {
      ++i;
    }
  }
  return result;
}

// A failure ends here in the log, so one unreadable text does not stop the reply's remaining
// lines.
void TUserRoomInterf::ApplyPublic(TConfigSection& section) {
  try {
    section.UnserializeErlang(fPublicConf, false);
  } catch (const std::exception& error) {
    WriteLog(TCustomInterf::InterfIDStr() + u": the user's public parameters were not read: " +
             common::Utf8ToUtf16(error.what()));
  }
}

void TUserRoomInterf::ConnectUserLine(const std::u16string& line) {
  const StringArray parts = Explode(u"#", line);
  if (parts.size() < 2)
    return;
  // A line that cannot be read leaves that user out; the room goes on with the others.
  try {
    auto user = std::make_unique<TUser>(false);
    if (!user->Unserialize(parts[1]))
      throw std::runtime_error("no user record");
    user->SetRoomInterf(UserRoom());
    std::u16string privateText, publicText;
    // Three parts mean that the private text was left out: "7#rec#pub" gives pub as the public
    // text, while "7#rec#priv#pub" gives both. Parts after the fourth are ignored.
    if (parts.size() >= 4) {
      privateText = parts[2];
      publicText = parts[3];
    } else if (parts.size() == 3) {
      publicText = parts[2];
    }
    // Ownership of the user passes to the control, under the key in the first part.
    fControl->userConnect(parts[0], std::move(user), privateText, publicText, false);
  } catch (const std::exception& error) {
    WriteLog(TCustomInterf::InterfIDStr() + u": the user line of " + parts[0] + u" was not read: " +
             common::Utf8ToUtf16(error.what()));
  }
}

TUser* TUserRoomInterf::Users(int aIndex) const {
  return fControl ? fControl->getUser(aIndex) : nullptr;
}

int TUserRoomInterf::countUsers() const {
  return fControl ? fControl->countUsers() : 0;
}

void RegisterUserRoomInterfScript(THtScriptParser& engine) {
  using R = TUserRoomInterf;
  // Scripts can use an existing room but not create one: the constructor always raises an error.
  RegisterScriptClass<R, TCustomRoomInterf>(u"TUserRoomInterf", engine)
      .Constructor(u"Create()",
                   []() -> std::unique_ptr<R> {
                     RaiseScriptError(u"TUserRoomInterf: rooms are opened by the main window");
                   })
      .Method(u"Users(aIndex: Integer): TUser",
              [](R& r, int32_t index) -> TObject* { return r.Users(index); })
      .Property(u"countUsers", u"integer", [](R& r) { return int32_t{r.countUsers()}; });
  RegisterUserRoomConstructor();
}

void RegisterUserRoomConstructor() {
  SetRoomKindConstructor<TUserRoomInterf, TUserRoomForm>(TRoomKind::User);
}

} // namespace qev::client
