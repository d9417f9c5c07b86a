// Dialogs and rooms opened by name from the main window, the rooms the service asks to open,
// the offline games saved on this machine, and the registry of room kinds and constructors.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/request.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.h"
#include "client/shell/dialog.h"
#include "client/shell/glob.session.h"
#include "client/shell/interf.dialog.h"
#include "client/shell/mirel_form.h"
#include "common/filebytes.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace qev::client {

namespace {

// One constructor slot per room kind, indexed by the kind's numeric value, so the array size and
// the values of TRoomKind have to agree. An empty slot means that kind cannot be opened.
struct TRoomRegistry {
  std::array<TRoomConstructor, 4> Constructors;
  TRoomViewQuery Query;
};

// The registry is built on the first call, so a room layer may register at any point of start-up
// without depending on the order in which globals are constructed.
TRoomRegistry& Rooms() {
  static TRoomRegistry registry;
  return registry;
}

// Window ids are compared as text, so names are trimmed and lower-cased first: " Chess " and
// "chess" lead to the same window.
std::u16string NameKey(std::u16string_view name) {
  return LangLowerCase(TrimStr(name));
}

// The id is printed as unsigned, so a negative one gives a long number without a minus sign: -1
// becomes 18446744073709551615.
std::u16string IdText(int64_t id) {
  return common::Utf8ToUtf16(std::to_string(static_cast<uint64_t>(id)));
}

// The saved offline games: the room names of the user's offline folder's "rgam_*.dat" files,
// and whether the folder held any file at all.
std::vector<std::pair<std::u16string, std::filesystem::path>> OfflineGameFiles(bool& anyFile) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::u16string, fs::path>> games;
  anyFile = false;
  // Errors go to the code instead of being thrown: a missing or unreadable folder ends the loop at
  // once and gives an empty list.
  std::error_code ec;
  const fs::path folder = ToFsPath(OfflineDataPath(ShellClientContext()));
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec))
      continue;
    // Set before the name is tested, so a file that is no saved game counts here too.
    anyFile = true;
    const std::u16string file = FromFsPath(it->path().filename());
    // The prefix takes 5 characters and the ending 4, so more than 9 leaves at least one for the
    // name. "rgam_chess.dat" has 14, and substr(5, 5) gives "chess".
    if (file.size() > 9 && file.starts_with(u"rgam_") && file.ends_with(u".dat"))
      games.emplace_back(file.substr(5, file.size() - 9), it->path());
  }
  // Directory order is unspecified; sorting makes games start and be listed in the same order each
  // time.
  std::sort(games.begin(), games.end());
  return games;
}

// A saved game is a room's state; nothing near this size is one.
constexpr size_t OfflineGameFileLimit = size_t{64} << 20;

// Matches on the server id alone, whatever the room's kind or name. Since 0 stands for no id, the
// caller has to rule it out first.
bool RoomWithIdOpen(int64_t roomId) {
  for (TShellInterface* open : OpenInterfaces())
    if (TMainRoomView* room = RoomViewOf(*open); room != nullptr && room->ServerRoomId() == roomId)
      return true;
  return false;
}

} // namespace

void SetRoomConstructor(TRoomKind kind, TRoomConstructor constructor) {
  Rooms().Constructors[static_cast<size_t>(kind)] = std::move(constructor);
}

void SetRoomViewQuery(TRoomViewQuery query) {
  Rooms().Query = std::move(query);
}

// A registered query decides alone: when it returns nil, the cast is not tried as well.
TMainRoomView* RoomViewOf(TShellInterface& interf) {
  if (Rooms().Query)
    return Rooms().Query(interf);
  return dynamic_cast<TMainRoomView*>(&interf);
}

std::u16string_view RoomIdPrefix(TRoomKind kind) {
  switch (kind) {
  case TRoomKind::Custom:
    return u"rcus";
  case TRoomKind::User:
    return u"ruse";
  case TRoomKind::Chat:
    return u"rcha";
  case TRoomKind::Game:
    return u"rgam";
  }
  // Reached only by a value outside the enumeration, which is treated as a custom room.
  return u"rcus";
}

// --- The already-open rules -------------------------------------------------------------------

TGuiInterf* TMainInterf::OpenByID(const std::u16string& uniqueId, std::optional<TRoomKind> kind,
                                  const std::function<TGuiInterf*(TGuiInterf*)>& make) {
  TGuiInterf* open = FindInterface(uniqueId);
  // A window already being torn down counts as closed, so a fresh one is made without touching it.
  if (open != nullptr && (open->Destroyed() || open->Destroying()))
    open = nullptr;
  if (open == nullptr)
    return make(nullptr);
  if (!open->GetinterfInitialized()) {
    // Still loading: a second window of the same name would race the first.
    if (TSoundRef sound = Audio().Sounds(u"error.ogg"))
      sound->Play();
    Announcement(u"please_wait", 1000, false);
    return nullptr;
  }
  // Dialogs only: a fully loaded but hidden dialog is shown again with its state kept, and the
  // main window gives way to it. Nil tells the caller that nothing new was made, not that opening
  // failed.
  if (!kind && open->ICS() == icsDone && !open->formIsVisible()) {
    if (TMirelForm* form = open->Form())
      form->Show();
    Hide();
    return nullptr;
  }
  if (kind) {
    TMainRoomView* room = RoomViewOf(*open);
    // A room of the same kind that is past waiting is brought to the front and not restarted. One
    // still waiting falls through and is replaced.
    if (room != nullptr && room->RoomKind() == *kind && room->RoomMode() > rmWaiting) {
      if (TMirelForm* form = open->Form())
        form->Show();
      open->setFocus();
      return nullptr;
    }
  }
  // The old interface is marked before the new one is built, so it already knows its form is being
  // taken over while the constructor runs. If nothing was made the mark is taken back, as the old
  // window stays in use.
  open->SetReplacing(true);
  TGuiInterf* made = make(open);
  if (made == nullptr)
    open->SetReplacing(false);
  return made;
}

// --- Dialogs ----------------------------------------------------------------------------------

TGuiInterf* TMainInterf::startDialog(const std::u16string& aName, const TVariantDynArray& params,
                                     int count) {
  const std::u16string name = NameKey(aName);
  // The parameters are part of the id, so one dialog opened with two different sets of them gives
  // two windows.
  const std::u16string id = std::u16string(DialogIdPrefix) + name + BuildParamsKey(params, count);
  return OpenByID(id, std::nullopt, [&](TGuiInterf* replaced) -> TGuiInterf* {
    // A replaced dialog hands its form on, so the new content appears in the same window. A form
    // is created only when there is none of the right type.
    auto* form = replaced != nullptr ? dynamic_cast<TDialogForm*>(replaced->Form()) : nullptr;
    if (form == nullptr) {
      form = new TDialogForm();
      form->SetEscapeCloses(true);
    }
    return new TDialogInterf(name, replaced, count, params, nullptr, *form);
  });
}

TGuiInterf* TMainInterf::findDialog(const std::u16string& aName, const TVariantDynArray& params,
                                    int count) {
  // The id must be composed exactly as startDialog does it, or an open dialog would not be found.
  const std::u16string id =
      std::u16string(DialogIdPrefix) + NameKey(aName) + BuildParamsKey(params, count);
  TGuiInterf* open = FindInterface(id);
  return dynamic_cast<TDialogInterf*>(open);
}

bool TMainInterf::cacheDialogExists(const std::u16string& aName, bool checkData, int count,
                                    const TVariantDynArray& params) {
  std::error_code ec;
  const std::u16string id = std::u16string(DialogIdPrefix) + aName;
  // The package is stored per dialog name, while the data below is stored per name and parameters.
  // A file system error counts as not cached.
  if (!std::filesystem::exists(Packages().CacheFile(id, u"cin"), ec))
    return false;
  if (!checkData)
    return true;
  const std::u16string unique = id + BuildParamsKey(params, count);
  // Either form of the cached data is enough.
  return std::filesystem::exists(Packages().CacheFile(unique, u"ncd"), ec) ||
         std::filesystem::exists(Packages().CacheFile(unique, u"cda"), ec);
}

bool TMainInterf::cacheGameRoomExists(const std::u16string& aName) {
  // Asked for games against the computer: the copy with the serving texts is the one they run.
  return Packages().CachedPackageFile(u"rgam_" + aName, true).has_value();
}

// --- Rooms ------------------------------------------------------------------------------------

TGuiInterf* TMainInterf::StartRoom(TRoomKind kind, const std::u16string& aName, int64_t roomId,
                                   int count, const TVariantDynArray& params) {
  const std::u16string name = NameKey(aName);
  // An offline game's window id ends in 0 in place of the reserved number, as in "rgam_chess_0";
  // the opening below still carries the real roomId. The number is special for games only.
  const bool offline = kind == TRoomKind::Game && roomId == ROOM_OFFLINE;
  const std::u16string id = std::u16string(RoomIdPrefix(kind)) + u"_" + name + u"_" +
                            (offline ? std::u16string(u"0") : IdText(roomId));
  // Capturing by reference is sound because OpenByID calls the lambda before it returns and does
  // not keep it.
  return OpenByID(id, kind, [&](TGuiInterf* replaced) -> TGuiInterf* {
    const TRoomConstructor& make = Rooms().Constructors[static_cast<size_t>(kind)];
    // Returning nil here also makes OpenByID release the window it was about to replace.
    if (!make) {
      WriteLog(id + u": this build opens no rooms of that kind.");
      return nullptr;
    }
    TRoomOpening opening;
    opening.Name = name;
    opening.RoomId = roomId;
    opening.Mode = offline ? crmOffline : crmInternet;
    opening.Params = params;
    opening.Count = count;
    opening.Replaced = replaced;
    return make(opening);
  });
}

TGuiInterf* TMainInterf::startGameRoom(const std::u16string& aName, int64_t roomId) {
  return StartRoom(TRoomKind::Game, aName, roomId, -1, {});
}

TGuiInterf* TMainInterf::startChatRoom(const std::u16string& aName, int64_t roomId) {
  return StartRoom(TRoomKind::Chat, aName, roomId, -1, {});
}

TGuiInterf* TMainInterf::startUserRoom(const std::u16string& aName, int64_t roomId) {
  return StartRoom(TRoomKind::User, aName, roomId, -1, {});
}

TGuiInterf* TMainInterf::startCustomRoom(const std::u16string& aName, int64_t roomId, int count,
                                         const TVariantDynArray& params) {
  return StartRoom(TRoomKind::Custom, aName, roomId, count, params);
}

TGuiInterf* TMainInterf::startAutoRoom(const std::u16string& kindAndName, int64_t roomId) {
  // The first underscore wins and a slash is looked for only without one, so "rgam_chess_960"
  // splits into "rgam" and "chess_960".
  size_t split = kindAndName.find(u'_');
  if (split == std::u16string::npos)
    split = kindAndName.find(u'/');
  if (split != std::u16string::npos) {
    const std::u16string_view kind = std::u16string_view(kindAndName).substr(0, split);
    const std::u16string name = kindAndName.substr(split + 1);
    // The prefix is compared exactly, case included; only the name part is normalised later, in
    // StartRoom.
    for (TRoomKind each : {TRoomKind::Custom, TRoomKind::User, TRoomKind::Chat, TRoomKind::Game})
      if (kind == RoomIdPrefix(each))
        return StartRoom(each, name, roomId, -1, {});
  }
  RaiseScriptError(kindAndName + u": invalid name and group of room.");
}

// --- Rooms that open by themselves ------------------------------------------------------------

bool TMainInterf::StartPendingRooms() {
  TShellSession* session = Globals().Session.get();
  if (session == nullptr || session->CurrentLogin() == GuestAccount ||
      session->SessionValues().RoomsToOpen.empty())
    return false;
  const std::string value = session->TakeRoomsToOpen();
  bool started = false;
  // Entries have the form kind_name#id: "rgam_chess#42|rcha_main#7" asks for a game room and a
  // chat room.
  for (const std::string& entry : SplitAt(value, '|')) {
    const size_t hash = entry.find('#');
    if (hash == std::string::npos || hash == 0)
      continue;
    const std::u16string name = TrimStr(common::Utf8ToUtf16(entry.substr(0, hash)));
    const std::string number = entry.substr(hash + 1);
    int64_t id = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
    // The whole text must be a number: "42x", an empty text or an overflowing value becomes 0, and
    // the entry is dropped below.
    if (error != std::errc{} || end != number.data() + number.size())
      id = 0;
    if (name.empty() || id == 0 || RoomWithIdOpen(id))
      continue;
    try {
      // The call stands left of the || so that it runs for each entry; the other way round, the
      // first success would stop the rest from opening. A room merely brought to the front returns
      // nil and does not count as started.
      started = startAutoRoom(name, id) != nullptr || started;
    } catch (...) {
      // A room the service named wrongly is left out; the others still open.
    }
  }
  return started;
}

bool TMainInterf::StartOfflineGames() {
  if (!AppSetting(u"games", u"autostart_offline_games", false))
    return false;
  bool anyFile = false;
  const auto games = OfflineGameFiles(anyFile);
  TShellSession* session = Globals().Session.get();
  const bool online = session != nullptr && session->GetReadyState() == rsOnline;
  for (const auto& [name, path] : games) {
    // Without a connection the package cannot be fetched, so only games whose package is already
    // cached are started.
    if (!online && !cacheGameRoomExists(name))
      continue;
    fAutostart = false;
    startGameRoom(name, ROOM_OFFLINE);
  }
  // True even when no game was started, for instance when none of the packages was cached.
  return anyFile;
}

std::u16string TMainInterf::getofflinegames() {
  bool anyFile = false;
  std::u16string result;
  for (const auto& [name, path] : OfflineGameFiles(anyFile)) {
    // Games that are already open are left out of the list.
    if (FindInterfaceByName(ShellClientContext(), u"rgam_" + name, true) != nullptr)
      continue;
    const std::optional<std::string> bytes = common::ReadFileBytes(path, OfflineGameFileLimit);
    if (!bytes)
      continue;
    const std::u16string text = common::Utf8ToUtf16(*bytes);
    // Only the text before the first carriage return is listed; a file with none, or with nothing
    // before it, is skipped.
    const size_t cr = text.find(u'\r');
    if (cr == std::u16string::npos || cr == 0)
      continue;
    if (!result.empty())
      result += u'|';
    // Names and first lines alternate in one flat list: two games give "chess|line|go|line".
    result += name + u"|" + text.substr(0, cr);
  }
  return result;
}

bool TMainInterf::anyuserroomvisible() {
  for (TShellInterface* open : OpenInterfaces()) {
    TMainRoomView* room = RoomViewOf(*open);
    // Custom rooms, rooms in development and rooms with the offline parameter do not reveal the
    // user's presence here.
    if (room == nullptr || room->RoomKind() == TRoomKind::Custom || room->Development() ||
        room->OfflineParam())
      continue;
    // The room's own record of the user goes before the session's, as invisibility may differ
    // between them. When neither exists the user counts as visible.
    const TUser* me = room->RoomMe();
    if (me == nullptr)
      me = Globals().Me.get();
    if (me == nullptr || !me->Invisible())
      return true;
  }
  return false;
}

} // namespace qev::client
