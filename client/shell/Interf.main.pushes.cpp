// The push table: each name the service pushes, the fewest fields it needs and what it does to
// the open rooms, the signed-in user and the main window. Every line of a push is handled on its
// own, so that one bad line never costs the lines after it.
#include "client/shell/Interf.main.pushes.h"

#include "client/cross_controls/funcs.codec.h"
#include "client/cross_controls/funcs.h"
#include "client/services/lang.h"
#include "client/services/rating.h"
#include "client/services/userinfo.h"
#include "common/utf.h"

#include <stdexcept>

namespace qev::client {

namespace {

// A field that should hold a number and does not; the line it is in is skipped.
class EPushField : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Enough of a field or line to recognise it in the log.
constexpr size_t PushLoggedChars = 200;

// Text of up to 200 characters comes back whole; longer text becomes its first 200 characters plus
// "...", so a logged piece is at most 203 characters.
std::u16string PushClipped(std::u16string_view text) {
  if (text.size() <= PushLoggedChars)
    return std::u16string(text);
  return std::u16string(text.substr(0, PushLoggedChars)) + u"...";
}

// Never returns, so the readers below can use their value straight after the check. The message is
// UTF-8 because std::runtime_error holds bytes; ServerNotification converts it back to UTF-16 for
// the log. A room id of abc reads: the room id "abc" is not a number.
[[noreturn]] void PushBadNumber(const char* what, std::u16string_view text) {
  throw EPushField(std::string(what) + " \"" + common::Utf16ToUtf8(PushClipped(text)) +
                   "\" is not a number");
}

// The signed reader, for fields where a negative number must not cost the line by itself: the
// voice part, the rank and the growth.
int64_t PushIntField(std::u16string_view text, const char* what) {
  auto value = TryTextToInt64(text);
  if (!value)
    PushBadNumber(what, text);
  return *value;
}

// Room ids, user ids and counts are unsigned 32-bit.
uint32_t PushUIntField(std::u16string_view text, const char* what) {
  // Read at 64 bits first, so that an out-of-range number is refused instead of wrapping:
  // "4294967296" would become 0 in the cast alone, and "-1" would become 4294967295.
  auto value = TryTextToInt64(text);
  if (!value || *value < 0 || *value > UINT32_MAX)
    PushBadNumber(what, text);
  return static_cast<uint32_t>(*value);
}

// For trailing fields beyond the table's minimum, which must not be indexed unchecked. The room
// cannot tell a missing field from an empty one.
std::u16string PushFieldOrEmpty(std::span<const std::u16string_view> fields, size_t index) {
  return index < fields.size() ? std::u16string(fields[index]) : std::u16string();
}

void RaisePushRatingChanged(TUser& user) {
  if (!user.OnRatingChanged())
    return;
  // The handler may replace itself while it runs.
  auto handler = user.OnRatingChanged().fHandler;
  handler(user);
}

// Display time and speech delay of a rating announcement, both 1000 ms.
constexpr uint32_t RatingAnnouncementLifetime = 1000 + 65536u * 1000;

} // namespace

// MinFields is a promise to the handler: HandleLine checks it first, so a handler may index below
// it without a test of its own. A handler that starts reading a further field needs either a
// higher minimum here or its own size check.
struct TPushDispatcher::TPushEntry {
  std::u16string_view Name;
  size_t MinFields;
  void (TPushDispatcher::*Handler)(TFields);
};

const TPushDispatcher::TPushEntry* TPushDispatcher::FindEntry(std::u16string_view name) {
  // "ratingchanged" needs exactly nine fields: its handler refuses more.
  static constexpr TPushEntry Table[] = {
      {u"mngr", 2, &TPushDispatcher::Manager},
      {u"ruc", 2, &TPushDispatcher::UserConnect},
      {u"rud", 2, &TPushDispatcher::UserDisconnect},
      {u"synch", 4, &TPushDispatcher::Synch},
      {u"gamestart", 2, &TPushDispatcher::GameStart},
      {u"txt", 4, &TPushDispatcher::Text},
      {u"voice", 6, &TPushDispatcher::Voice},
      {u"downtime", 2, &TPushDispatcher::DowntimePush},
      {u"userratingchanged", 3, &TPushDispatcher::UserRating},
      {u"userrankchanged", 3, &TPushDispatcher::UserRank},
      {u"userreschanged", 3, &TPushDispatcher::UserResources},
      {u"capinv", 0, &TPushDispatcher::Invisible},
      {u"ratingchanged", 9, &TPushDispatcher::RatingChanged},
      {u"friendlistchanged", 0, &TPushDispatcher::FriendListChanged},
      {u"notification", 23, &TPushDispatcher::Notification},
  };
  // Names are compared exactly, case included. The returned pointer stays valid because the table
  // is static; nil sends the push on to General.
  for (const TPushEntry& entry : Table)
    if (entry.Name == name)
      return &entry;
  return nullptr;
}

// Cuts the text into lines, each line into name and value, and the value into fields. The pieces
// are views into the caller's text, so it must stay unchanged until the call returns. The field
// vector is shared by all lines to reuse its memory.
void TPushDispatcher::ServerNotification(std::u16string_view text) {
  std::vector<std::u16string_view> fields;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
      ++end;
    const std::u16string_view line = text.substr(pos, end - pos);
    // Steps over the line end; a "\r\n" pair takes one step more, or it would count as two ends.
    // After a last line without an end, pos is one past the size and the loop stops.
    pos = end + 1;
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
      ++pos;

    // Only the first "=" separates, so a value may hold more of them, as Base64 text can. A line
    // with no "=" or with nothing before it is dropped without a log entry.
    const size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos || eq == 0)
      continue;
    const std::u16string_view name = line.substr(0, eq);
    const std::u16string_view value = line.substr(eq + 1);
    fields.clear();
    // Every "|" separates, so a "|" at the end gives an empty last field; an empty value none.
    for (size_t start = 0; !value.empty() && fields.size() <= MaxFields;) {
      // "7|a|" gives "7", "a" and an empty field. The loop condition stops the split at 65537
      // fields, one more than allowed, which is enough for the check below to refuse the line
      // without storing the rest.
      const size_t bar = value.find(u'|', start);
      if (bar == std::u16string_view::npos) {
        fields.push_back(value.substr(start));
        break;
      }
      fields.push_back(value.substr(start, bar - start));
      start = bar + 1;
    }
    std::u16string reason;
    try {
      if (fields.size() > MaxFields)
        throw EPushField("it has more fields than a push may have");
      HandleLine(name, fields);
      // A line that went through leaves here; only the two catch blocks reach the log call below.
      continue;
    } catch (const std::exception& e) {
      reason = common::Utf8ToUtf16(e.what());
    } catch (...) {
      reason = u"an error without a message";
    }
    fTarget.Log(u"Push line skipped (" + reason + u"): " + PushClipped(line));
  }
}

// A name in the table goes to its handler alone. Any other name is tried as a general push, and is
// reported when its room is open but does not intercept it.
void TPushDispatcher::HandleLine(std::u16string_view name, TFields fields) {
  const TPushEntry* entry = FindEntry(name);
  if (!entry) {
    General(name, fields, true);
    return;
  }
  // A line with too few fields is dropped silently, unlike one with a bad number, which throws and
  // is logged.
  if (fields.size() < entry->MinFields)
    return;
  (this->*entry->Handler)(fields);
}

void TPushDispatcher::GeneralNotification(std::u16string_view name, TFields fields,
                                          bool reportUnknown) {
  // The guard for callers from outside. HandleLine calls General directly instead, so that
  // ServerNotification catches the failure and logs it with the line itself.
  try {
    General(name, fields, reportUnknown);
  } catch (const std::exception& e) {
    fTarget.Log(u"Push " + std::u16string(name) + u" not delivered: " +
                common::Utf8ToUtf16(e.what()));
  } catch (...) {
    fTarget.Log(u"Push " + std::u16string(name) + u" not delivered");
  }
}

void TPushDispatcher::General(std::u16string_view name, TFields f, bool reportUnknown) {
  // With fewer than three fields this name is treated like any other room push below, its first
  // field being read as a room id.
  if (name == u"change_general_config" && f.size() > 2) {
    if (!fTarget.RunGeneralConfigChanged(std::u16string(f[0]), std::u16string(f[1]),
                                         std::u16string(f[2])))
      fTarget.Beep();
    return;
  }
  // "mail" is ignored on purpose before its first field is read as a number. Without fields there
  // is no room id and so nobody to deliver to.
  if (name == u"mail" || f.empty())
    return;
  DeliverToRoom(name, PushUIntField(f[0], "the room id"), f, reportUnknown);
}

void TPushDispatcher::DeliverToRoom(std::u16string_view name, uint32_t roomId, TFields fields,
                                    bool reportUnknown) {
  TPushRoom* room = FindRoom(roomId, TRoomKind::Custom);
  // A push for a room that is not open is normal and ends without a log line, whatever
  // reportUnknown says.
  if (!room)
    return;
  // A registered intercept claims the push even while its handler is unset, so nothing is reported
  // then. The handler gets the fields after the room id: "7|a|b" arrives as "a" and "b".
  if (room->HasIntercept(name)) {
    if (room->InterceptHandlerSet(name))
      room->RunIntercept(name, fields.subspan(1));
    return;
  }
  if (reportUnknown)
    fTarget.Log(u"Unknown command: " + std::u16string(name) + u" for server #" +
                UIntToText(roomId) + u"#" + room->InterfaceID());
}

// Kinds compare by their order in TRoomKind: a lookup for Chat accepts Chat and Game but passes
// over User and Custom. Several rooms can share an id, so the first one in list order with a
// fitting kind wins.
TPushRoom* TPushDispatcher::FindRoom(uint32_t id, TRoomKind kind) {
  // The index holds plain pointers to rooms. Comparing generations before every use keeps a closed
  // room's pointer from being followed, which relies on the target changing the counter with each
  // change of the list.
  if (!fIndexBuilt || fTarget.RoomsGeneration() != fIndexGeneration)
    RebuildIndex();
  auto it = fIndex.find(id);
  if (it == fIndex.end())
    return nullptr;
  for (TPushRoom* room : it->second) {
    // A room whose id changed without the target saying so: look again over a fresh index.
    if (room->ServerID() != id) {
      // This clears the map and with it the vector being walked, so every path from here must
      // return and never go on with the outer loop.
      RebuildIndex();
      auto again = fIndex.find(id);
      if (again == fIndex.end())
        return nullptr;
      for (TPushRoom* r : again->second)
        if (r->Kind() >= kind)
          return r;
      return nullptr;
    }
    if (room->Kind() >= kind)
      return room;
  }
  return nullptr;
}

void TPushDispatcher::RebuildIndex() {
  fIndex.clear();
  // Taken before the rooms are walked: if the list changed during the walk, the stored value would
  // already be old and the next lookup would build the index again.
  fIndexGeneration = fTarget.RoomsGeneration();
  fIndexBuilt = true;
  const size_t count = fTarget.RoomCount();
  for (size_t i = 0; i < count; ++i)
    if (TPushRoom* room = fTarget.RoomAt(i))
      fIndex[room->ServerID()].push_back(room);
}

void TPushDispatcher::Manager(TFields f) {
  const uint32_t roomId = PushUIntField(f[0], "the room id");
  // Both numbers are read before the lookup, so a bad manager id is logged even when the room is
  // not open.
  const uint32_t manager = PushUIntField(f[1], "the manager id");
  if (TPushRoom* room = FindRoom(roomId, TRoomKind::Custom))
    room->managerChanged(manager);
}

void TPushDispatcher::UserConnect(TFields f) {
  TPushRoom* room = FindRoom(PushUIntField(f[0], "the room id"), TRoomKind::Custom);
  if (!room)
    return;
  auto user = std::make_unique<TUser>(false);
  // A record that cannot be read throws here, before the room has been touched; the unique_ptr
  // then frees the half-made user.
  user->Unserialize(f[1]);
  // The room knows its participants by the decimal text of the id, taken from the record just read
  // and not from a field of the push.
  const std::u16string key = UIntToText(user->ID());
  // Three fields carry the public parameters alone.
  std::u16string priv, pub;
  // Two fields leave both texts empty, three fill only the public one, and four or more give the
  // private one first and then the public one. Fields after the fourth are ignored.
  if (f.size() == 3) {
    pub = f[2];
  } else if (f.size() > 3) {
    priv = f[2];
    pub = f[3];
  }
  room->userConnect(key, std::move(user), priv, pub, true);
}

void TPushDispatcher::UserDisconnect(TFields f) {
  // The second field is already the user's key as text, so it is handed on without being parsed.
  if (TPushRoom* room = FindRoom(PushUIntField(f[0], "the room id"), TRoomKind::Custom))
    room->userDisconnect(std::u16string(f[1]));
}

void TPushDispatcher::Synch(TFields f) {
  if (TPushRoom* room = FindRoom(PushUIntField(f[0], "the room id"), TRoomKind::Custom))
    room->roomSynchronize(std::u16string(f[1]), std::u16string(f[2]), std::u16string(f[3]),
                          PushFieldOrEmpty(f, 4), PushFieldOrEmpty(f, 5), false);
}

void TPushDispatcher::GameStart(TFields f) {
  // Only a game room is accepted, since GameStarted belongs to that kind; a chat room with the
  // same id is passed over.
  if (TPushRoom* room = FindRoom(PushUIntField(f[0], "the room id"), TRoomKind::Game))
    room->GameStarted(std::u16string(f[1]), PushFieldOrEmpty(f, 2));
}

void TPushDispatcher::Text(TFields f) {
  TPushRoom* room = FindRoom(PushUIntField(f[0], "the room id"), TRoomKind::Chat);
  // The room's program decides whether there is a chat panel, so even a room of the right kind may
  // have none. The text is decoded from Base64 only once there is a panel to take it.
  if (!room || !room->HasChatPanel())
    return;
  room->ChatText(std::u16string(f[1]), std::u16string(f[2]), DecodeBase64Line(f[3]));
}

void TPushDispatcher::Voice(TFields f) {
  const uint32_t roomId = PushUIntField(f[0], "the room id");
  // Part 0 starts a new voice message and any other number continues the sender's last one. It is
  // parsed before the lookup, so a bad part is logged and never taken for a continuation. The
  // last-part flag is set by the exact text "true" alone.
  const int64_t part = PushIntField(f[4], "the voice part");
  TPushRoom* room = FindRoom(roomId, TRoomKind::Chat);
  if (!room || !room->HasChatPanel())
    return;
  room->ChatVoice(std::u16string(f[1]), std::u16string(f[2]), f[3] == u"true", part == 0,
                  std::u16string(f[5]));
}

void TPushDispatcher::DowntimePush(TFields f) {
  if (TPushRoom* room = FindRoom(PushUIntField(f[0], "the room id"), TRoomKind::Custom))
    room->Downtime(std::u16string(f[1]));
}

void TPushDispatcher::UserRating(TFields f) {
  const uint32_t userId = PushUIntField(f[1], "the user id");
  TRating rating;
  rating.SetFromText(f[2]);
  // Change handlers run inside this loop and may open or close windows, so the count is asked
  // again on each pass and a nil room is skipped.
  for (size_t i = 0; i < fTarget.RoomCount(); ++i) {
    TPushRoom* room = fTarget.RoomAt(i);
    TUser* user = room ? room->UserByID(userId) : nullptr;
    if (!user)
      continue;
    user->AssignRating(rating);
    RaisePushRatingChanged(*user);
  }
}

void TPushDispatcher::UserRank(TFields f) {
  const uint32_t userId = PushUIntField(f[1], "the user id");
  const int64_t rank = PushIntField(f[2], "the rank");
  const int64_t growth = f.size() > 3 ? PushIntField(f[3], "the growth") : 0;
  // PushIntField accepts any 64-bit number, so the upper limit is checked here, before the cast to
  // 32 bits in apply. Zero and negative growth pass, but apply then leaves the user's growth rate
  // alone.
  if (growth > UINT32_MAX)
    PushBadNumber("the growth", f[3]);
  // A rank outside 0 to 10 drops the whole push silently, its growth included. It also makes the
  // 16-bit cast below exact.
  if (rank < 0 || rank > 10)
    return;
  auto apply = [&](TUser& user) {
    if (growth > 0)
      user.SetGrowthRate(static_cast<uint32_t>(growth));
    user.SetRank(static_cast<uint16_t>(rank));
  };
  // The signed-in user and the rooms' users can be separate objects, so each one found has to be
  // updated for all windows to agree.
  if (TUser* me = fTarget.Me(); me && me->ID() == userId)
    apply(*me);
  for (size_t i = 0; i < fTarget.RoomCount(); ++i)
    if (TPushRoom* room = fTarget.RoomAt(i))
      if (TUser* user = room->UserByID(userId))
        apply(*user);
}

void TPushDispatcher::UserResources(TFields f) {
  const uint32_t userId = PushUIntField(f[1], "the user id");
  const bool hasRoom = f.size() > 3;
  // Read before any SetResources call, so a bad room id skips the line with no user changed.
  const uint32_t roomId = hasRoom ? PushUIntField(f[3], "the room id") : 0;
  if (TUser* me = fTarget.Me(); me && me->ID() == userId)
    me->SetResources(f[2]);
  for (size_t i = 0; i < fTarget.RoomCount(); ++i)
    if (TPushRoom* room = fTarget.RoomAt(i))
      if (TUser* user = room->UserByID(userId))
        user->SetResources(f[2]);
  if (!hasRoom)
    return;
  // Only a push with a fourth field reaches this: besides the new resources, it lifts the quota
  // for the signed-in user in that one room.
  if (TPushRoom* room = FindRoom(roomId, TRoomKind::Custom))
    room->AllowPlayWhateverQuota();
}

void TPushDispatcher::Invisible(TFields f) {
  const bool invisible = !f.empty() && f[0] == u"1";
  TUser* me = fTarget.Me();
  // A push that repeats the current state stops here, so the sound and the presence that follow
  // InvisibleChanged are not sent twice. Anything but "1", an empty push included, means visible.
  if (!me || me->Invisible() == invisible)
    return;
  me->SetInvisible(invisible);
  fTarget.InvisibleChanged(*me);
}

void TPushDispatcher::RatingChanged(TFields f) {
  if (f.size() != 9)
    return;
  // Everything the line needs is read before it changes anything.
  const uint32_t roomId = PushUIntField(f[0], "the room id");
  TRating rating;
  rating.SetFromText(f[6]);
  // Only the exact text "plus" makes a gain; any other word gives the amount a minus sign. An
  // amount of "12" with "minus" is read as "-12".
  const bool plus = f[7] == u"plus";
  TRating change;
  change.SetFromText(plus ? std::u16string(f[5]) : u"-" + std::u16string(f[5]));

  // The room's intercept runs first, and also when nobody is signed in. The user is fetched after
  // it, because the intercept runs the room program's code.
  DeliverToRoom(u"ratingchanged", roomId, f, false);
  TUser* me = fTarget.Me();
  if (!me)
    return;
  me->AssignRating(rating);
  // A zero change counts as a gain with "plus" and as nothing to tell without it.
  const bool gain = !change.Negative();
  if (gain || !change.Zero()) {
    TCustomLang& lang = fTarget.Language();
    fTarget.PlaySound(gain ? u"ruplus5.ogg" : u"ruminus2.ogg");
    fTarget.Announcement((gain ? u"+" : u"-") + change.FormattedValue(lang) + u" " +
                             lang.Get(u"and_that", 0, false) + u" " +
                             me->Rating().FormattedValue(lang),
                         RatingAnnouncementLifetime);
  }
  RaisePushRatingChanged(*me);
  for (size_t i = 0; i < fTarget.RoomCount(); ++i) {
    TPushRoom* room = fTarget.RoomAt(i);
    TUser* entry = room ? room->SignedInUser() : nullptr;
    if (!entry)
      continue;
    // Takes the rating from the signed-in user's object, after its own change handler has run, so
    // the rooms end up with the same value.
    entry->AssignRating(me->Rating());
    RaisePushRatingChanged(*entry);
  }
}

void TPushDispatcher::FriendListChanged(TFields f) {
  if (!fTarget.HasSession())
    return;
  // The number of fields chooses the action: two or more rename an entry, one removes it, and
  // none, as in "friendlistchanged=", reloads the roster.
  if (f.size() >= 2)
    fTarget.RenameFriend(std::u16string(f[0]), std::u16string(f[1]));
  else if (f.size() == 1)
    fTarget.RemoveFriend(std::u16string(f[0]));
  else
    fTarget.ReloadRoster();
}

void TPushDispatcher::Notification(TFields f) {
  const uint32_t roomId = PushUIntField(f[0], "the room id");
  // Both numbers are read before the sound and the counter, so a bad line has no effect but its
  // log entry.
  const uint32_t unread = PushUIntField(f[21], "the unread count");
  fTarget.PlaySound(u"notification.ogg");
  fTarget.SetUnreadNotifications(unread);
  DeliverToRoom(u"notification", roomId, f, false);
}

} // namespace qev::client
