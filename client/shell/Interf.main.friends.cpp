// The friend list of the main window: its filter, the four friend requests and their replies,
// the questions scripts ask about the roster, the guest's sample list, and the presence the
// session publishes for the rooms the user has open.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/request.h"
#include "client/services/request.reply.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.h"
#include "client/shell/glob.session.h"
#include "client/shell/glob.system.h"
#include "client/shell/main.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <set>

namespace qev::client {

namespace {

// Splits at each slash and keeps empty parts, so "ok//bob" gives "ok", "" and "bob". A text
// without a slash, the empty one included, comes back as a single field, so the result always has
// a first element.
std::vector<std::u16string> Fields(const std::u16string& data) {
  std::vector<std::u16string> fields;
  size_t start = 0;
  while (true) {
    const size_t slash = data.find(u'/', start);
    fields.push_back(data.substr(start, slash == std::u16string::npos ? slash : slash - start));
    if (slash == std::u16string::npos)
      return fields;
    start = slash + 1;
  }
}

// The size is tested before the first field is read. Extra fields are accepted; callers pass as
// least the highest index they read plus one.
bool Ok(const std::vector<std::u16string>& fields, size_t least) {
  return fields.size() >= least && fields[0] == u"ok";
}

// The nickname texts, in the order the draw numbers them, and which one stands in for a text the
// language lacks.
constexpr std::u16string_view NicknameKeys[3] = {u"nicknames_male", u"nicknames_female",
                                                 u"nicknames_neuter"};
// Indexed by the text that is missing: the male and female texts fall back to the neuter one (2),
// the neuter text to the male one (0).
constexpr int NicknameFallback[3] = {2, 2, 0};

// Names are separated by slashes; blanks around them are trimmed and blank entries dropped, so the
// result can be empty even when the text exists.
std::vector<std::u16string> NamesOf(const std::u16string& text) {
  std::vector<std::u16string> names;
  for (const std::u16string& field : Fields(text))
    if (std::u16string name = TrimStr(field); !name.empty())
      names.push_back(std::move(name));
  return names;
}

} // namespace

// --- The filter -------------------------------------------------------------------------------

int64_t TMainInterf::friendFilters() const {
  // Filter i becomes bit i: with only filters 0 and 2 on, the value is 1 + 4 = 5. The shifted one
  // is 64 bits wide so that filters past the width of an int would still fit.
  int64_t value = 0;
  for (size_t i = 0; i < fFriendFilters.size(); ++i)
    if (fFriendFilters[i])
      value |= int64_t{1} << i;
  return value;
}

// Applies the filters to the list first and stores them afterwards, so the list changes even when
// there is no setting to keep them in.
void TMainInterf::SetfriendFilters(int64_t value) {
  for (size_t i = 0; i < fFriendFilters.size(); ++i)
    fFriendFilters[i] = (value & (int64_t{1} << i)) != 0;
  if (TShellSession* session = Globals().Session.get())
    session->RefreshFriendList();
  TConfigParam* setting = FindAppParam(u"init", u"friendfilters");
  if (setting == nullptr)
    return;
  int64_t stored = 0;
  // A setting that can't be read as a number counts as changed: the complement of value never
  // equals value, so the comparison below fails and the setting is rewritten.
  try {
    stored = setting->GetValue().AsInt64();
  } catch (...) {
    stored = ~value;
  }
  // An unchanged value returns here, which spares a save of the whole configuration.
  if (stored == value)
    return;
  // The setting keeps the value as given, bits beyond the filters too.
  setting->SetValue(Variant(value));
  if (TConfigManager* app = Globals().App.get())
    app->Save();
}

// --- The list ---------------------------------------------------------------------------------

TListView* TMainInterf::friendList(TListView* view) {
  // Swaps the view in three steps: the session clears its list while the old view is still in the
  // field, the field changes, then the new view is filled. Without a session the view is only
  // stored.
  TShellSession* session = Globals().Session.get();
  if (session != nullptr)
    session->ClearFriendList();
  fMainForm.fFriendList = view;
  if (session != nullptr) {
    // Only a guest with a view gets the sample names. A null view takes the session's path even
    // for a guest, because the sample fill works on a reference.
    if (view == nullptr || session->CurrentLogin() != GuestAccount)
      session->RefreshFriendList();
    else
      FillSampleFriends(*view);
  }
  return fMainForm.fFriendList;
}

// Draws random names with random presences until the view shows SampleFriendCount distinct names
// or the texts have no more to give.
void TMainInterf::FillSampleFriends(TListView& view) {
  std::array<std::optional<std::vector<std::u16string>>, 3> texts;
  std::set<std::u16string> reachable;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::u16string key(NicknameKeys[i]);
    // Translate is asked only for a key the language reports as existing. Otherwise the entry
    // stays without a value, which the draw treats differently from a text that holds no names.
    std::optional<std::u16string> text = LangText(key);
    if (!text && Globals().Lang != nullptr && Globals().Lang->Exists(key))
      text = Translate(key);
    if (!text)
      continue;
    texts[i] = NamesOf(*text);
    for (const std::u16string& name : *texts[i])
      reachable.insert(name);
  }
  // Rows already in the view count towards the target and their names aren't drawn again.
  std::set<std::u16string> shown;
  for (int32_t row = 0; row < view.Count(); ++row)
    shown.insert(view.items(row));
  // The draws stop once every name the texts hold is shown: with fewer than the list's size
  // the list would otherwise never fill.
  const auto missing = [&] {
    return std::any_of(reachable.begin(), reachable.end(),
                       [&](const std::u16string& name) { return !shown.contains(name); });
  };
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> textDraw(0, 2);
  // Both ends are included, so every value from psOffline to psXa can come up.
  std::uniform_int_distribution<int> presenceDraw(psOffline, psXa);
  while (static_cast<int>(shown.size()) < SampleFriendCount && missing()) {
    int chosen = textDraw(random);
    if (!texts[static_cast<size_t>(chosen)])
      chosen = NicknameFallback[chosen];
    // Reached when the fallback is missing as well: with only the female text present, a draw of 0
    // goes to 2 and then here to 1. Some text is present, since missing() holds only if at least
    // one gave a name.
    if (!texts[static_cast<size_t>(chosen)])
      for (int other = 0; other < 3; ++other)
        if (texts[static_cast<size_t>(other)])
          chosen = other;
    const std::vector<std::u16string>& names = *texts[static_cast<size_t>(chosen)];
    // An empty list must be skipped before the draw below, where size() - 1 would wrap round to a
    // huge bound. Another text still holds an unshown name, so drawing again gets there.
    if (names.empty())
      continue;
    std::uniform_int_distribution<size_t> nameDraw(0, names.size() - 1);
    const std::u16string& name = names[nameDraw(random)];
    if (shown.contains(name))
      continue;
    shown.insert(name);
    view.addValues({Variant(name), Variant(GetUserStatusText(ShellClientContext(),
                                                             presenceDraw(random)))},
                   nullptr);
  }
}

// Tells whether the name has a roster entry, whatever its subscription or block state; without a
// session the answer is false.
bool TMainInterf::friendExists(const std::u16string& name) {
  TShellSession* session = Globals().Session.get();
  return session != nullptr && session->FindRosterByName(common::Utf16ToUtf8(name)).has_value();
}

bool TMainInterf::isFriendBlocked(const std::u16string& name) {
  TShellSession* session = Globals().Session.get();
  if (session == nullptr)
    return false;
  const std::optional<TRosterInfo> entry = session->FindRosterByName(common::Utf16ToUtf8(name));
  return entry && entry->Blocked;
}

// Being on the roster doesn't rule a name out: an entry with subscription csNone, csFrom or
// csRemove can still be asked for. This is why addToFriends uses this test rather than
// friendExists.
bool TMainInterf::isItPossibleToAddFriends(const std::u16string& name) {
  TShellSession* session = Globals().Session.get();
  if (session == nullptr)
    return false;
  const std::optional<TRosterInfo> entry = session->FindRosterByName(common::Utf16ToUtf8(name));
  return !entry || entry->Subscribe == csNone || entry->Subscribe == csFrom ||
         entry->Subscribe == csRemove;
}

// Goes from the row to the item's uid and from there to the roster entry, so the name comes from
// the roster and not from the row's text. A row out of range or without an entry gives an empty
// string.
std::u16string TMainInterf::friendsNickname(int row) {
  TShellSession* session = Globals().Session.get();
  TListView* view = fMainForm.fFriendList;
  if (session == nullptr || view == nullptr || row < 0 || row >= view->Count())
    return {};
  const std::optional<TRosterInfo> entry = session->FindRosterByItem(view->uids(row));
  return entry ? common::Utf8ToUtf16(entry->Name) : std::u16string();
}

// --- The requests -----------------------------------------------------------------------------

bool TMainInterf::SendFriendRequest(const char16_t* request, const std::u16string& name,
                                    std::function<void(const std::u16string&)> reply) {
  if (Globals().Session == nullptr)
    return false;
  // The name is the request's only parameter. The answer's data is converted to UTF-16 before the
  // handler sees it, so the reply methods below all work on the same kind of text.
  return SendRequest(request, TVariantDynArray{Variant(name)}, false,
                     [reply = std::move(reply)](TRequestReply& answer) {
                       reply(common::Utf8ToUtf16(answer.Data()));
                     });
}

// A true result means the request was handed on, not that the friend was added; the roster changes
// only when AddFriendReply gets an "ok".
bool TMainInterf::addToFriends(const std::u16string& name) {
  return isItPossibleToAddFriends(name) &&
         SendFriendRequest(u"afriend", name,
                           [this](const std::u16string& data) { AddFriendReply(data); });
}

bool TMainInterf::removeFromFriends(const std::u16string& name) {
  return friendExists(name) &&
         SendFriendRequest(u"rfriend", name,
                           [this](const std::u16string& data) { RemoveFriendReply(data); });
}

// Unlike adding and removing, blocking doesn't look at the roster first, so a user who isn't a
// friend can be blocked too.
bool TMainInterf::blockUser(const std::u16string& name) {
  return SendFriendRequest(u"bfriend", name,
                           [this](const std::u16string& data) { BlockReply(data, true); });
}

bool TMainInterf::unblockUser(const std::u16string& name) {
  return SendFriendRequest(u"ufriend", name,
                           [this](const std::u16string& data) { BlockReply(data, false); });
}

// --- The replies ------------------------------------------------------------------------------

bool TMainInterf::FriendErrorReply(const std::u16string& data) {
  // Takes "err:" replies for all the reply methods: "err:Not found" is announced as "Not found".
  // True tells the caller that the reply is dealt with.
  if (!data.starts_with(u"err:"))
    return false;
  if (TSoundRef sound = Audio().Sounds(u"error.ogg"))
    sound->Play();
  Announcement(data.substr(4), 3000, false);
  return true;
}

void TMainInterf::OtherFriendReply(const std::u16string& data,
                                   std::initializer_list<std::u16string_view> refusals,
                                   bool told) {
  // A refusal must match the whole reply. It gets the error sound but no text, even when told is
  // set.
  if (std::find(refusals.begin(), refusals.end(), data) != refusals.end()) {
    if (TSoundRef sound = Audio().Sounds(u"error.ogg"))
      sound->Play();
    return;
  }
  if (!told)
    return;
  WriteLog(data);
  Announcement(data, 10000, false);
}

// Expects at least four fields, "ok", one that isn't read here, and the two names given to
// RenameFriend. An "ok" with fewer fields, or one that arrives without a session, drops to
// OtherFriendReply, which stays silent because told is false.
void TMainInterf::AddFriendReply(const std::u16string& data) {
  if (FriendErrorReply(data))
    return;
  const std::vector<std::u16string> fields = Fields(data);
  TShellSession* session = Globals().Session.get();
  if (Ok(fields, 4) && session != nullptr) {
    if (!session->RenameFriend(common::Utf16ToUtf8(fields[2]), common::Utf16ToUtf8(fields[3])))
      ShellSystem().Beep();
    return;
  }
  OtherFriendReply(data, {u"sr", u"ts"}, false);
}

// The name to remove is the third field, so "ok/x/bob" removes bob. Replies that are neither
// errors, usable "ok" replies nor "sr" are logged and announced.
void TMainInterf::RemoveFriendReply(const std::u16string& data) {
  if (FriendErrorReply(data))
    return;
  const std::vector<std::u16string> fields = Fields(data);
  TShellSession* session = Globals().Session.get();
  if (Ok(fields, 3) && session != nullptr) {
    if (!session->RemoveFriend(common::Utf16ToUtf8(fields[2])))
      ShellSystem().Beep();
    return;
  }
  OtherFriendReply(data, {u"sr"}, true);
}

// Serves both blocking and unblocking. The second field names the roster entry; an optional third
// one is the user's number, which updates the blocked lists kept on the user objects.
void TMainInterf::BlockReply(const std::u16string& data, bool block) {
  if (FriendErrorReply(data))
    return;
  const std::vector<std::u16string> fields = Fields(data);
  TShellSession* session = Globals().Session.get();
  if (Ok(fields, 2) && session != nullptr) {
    if (block)
      session->BlockFriend(common::Utf16ToUtf8(fields[1]));
    else
      session->UnblockFriend(common::Utf16ToUtf8(fields[1]));
    // Without a number only the roster changes, and that isn't treated as an error.
    if (fields.size() < 3)
      return;
    const std::string number = common::Utf16ToUtf8(TrimStr(fields[2]));
    uint32_t id = 0;
    // The whole field must be a number that fits 32 bits: "17" passes, while "17a", "-1", an empty
    // field and 4294967296 end in the log line. The roster change above stands even then.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
    if (error != std::errc{} || end != number.data() + number.size()) {
      WriteLog(u"The block reply names no user: " + data);
      return;
    }
    const auto change = [block, id](TUser& user) {
      if (block)
        user.AddBlocked(id);
      else
        user.RemoveBlocked(id);
    };
    if (TUser* me = Globals().Me.get())
      change(*me);
    // An open room may hold a user object of its own for the signed-in user, and its blocked list
    // must follow too. Rooms that share the global object are passed over, since it was changed
    // just above.
    for (TShellInterface* open : OpenInterfaces()) {
      auto* gui = dynamic_cast<TGuiInterf*>(open);
      TMainRoomView* room = gui != nullptr && !gui->Destroyed() ? RoomViewOf(*open) : nullptr;
      if (room != nullptr && room->RoomMe() != nullptr && room->RoomMe() != Globals().Me.get())
        change(*room->RoomMe());
    }
    return;
  }
  OtherFriendReply(data, {u"bl", u"sr", u"ts"}, true);
}

// --- The presence -----------------------------------------------------------------------------

TXMPPPresence TMainInterf::GetPresence() {
  // Starts from psChat, which stays the answer when no open room counts.
  if (Globals().Interfaces == nullptr)
    return psChat;
  TXMPPPresence presence = psChat;
  std::vector<TShellInterface*> open = OpenInterfaces();
  // The list comes last first; a later room overrides an earlier one.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    // Windows without a room view, rooms whose base parameters aren't in yet and hidden rooms have
    // no say in the presence.
    TMainRoomView* room = RoomViewOf(**it);
    if (room == nullptr || !room->BaseParamsDone() || room->RoomMode() == rmHidden)
      continue;
    if (room->RoomKind() == TRoomKind::Chat) {
      presence = psAway;
      continue;
    }
    // Rooms of other kinds and offline games leave the presence found so far as it is.
    if (room->RoomKind() != TRoomKind::Game || room->OfflineGame())
      continue;
    // Playing in a started game gives psXa, but a chat room later in the walk turns it into
    // psAway. Managing a game that hasn't started returns at once, so psDnd is the one result no
    // later room can override.
    if (room->GameStarted() && room->MePlaying())
      presence = psXa;
    else if (!room->GameStarted() && room->MeManager())
      return psDnd;
    else
      presence = psAway;
  }
  return presence;
}

} // namespace qev::client
