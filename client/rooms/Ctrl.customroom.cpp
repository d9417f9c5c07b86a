// The room control's participants and requests: entering ("get"), leaving ("out"), steps of
// changes ("synch") checked and rolled back when refused, the room's information ("info"), the
// requests a room program serves, and where a room window's own requests go.
#include "client/rooms/Ctrl.customroom.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/shell/glob.session.h"
#include "client/services/userinfo.h"
#include "common/utf.h"
#include "platform/win.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qev::client {

namespace {

// A refusal of the serving side; its text becomes the reply after "err:".
class ERoomRequestError : public std::runtime_error {
public:
  // runtime_error holds narrow text, so the message is stored as UTF-8; RoomErrorText turns it
  // back into UTF-16 for the reply.
  explicit ERoomRequestError(const std::u16string& text)
      : std::runtime_error(common::Utf16ToUtf8(text)) {}
};

bool StartsWithErr(std::u16string_view reply) {
  return reply.starts_with(u"err:");
}

// Lends a kept snapshot to one step and keeps it again afterwards; a step served inside another
// (from one of its handlers) finds none kept and gets one of its own.
class TLentSnapshot {
public:
  explicit TLentSnapshot(std::unique_ptr<TRoomSnapshot>& kept)
      : fKept(kept), fLent(std::move(kept)) {
    if (!fLent)
      fLent = std::make_unique<TRoomSnapshot>();
  }
  // When loans are nested, the inner one stores its snapshot here first, and the end of the outer
  // one replaces and frees it. One snapshot is therefore kept between steps, however deep they
  // went.
  ~TLentSnapshot() { fKept = std::move(fLent); }
  TLentSnapshot(const TLentSnapshot&) = delete;
  TLentSnapshot& operator=(const TLentSnapshot&) = delete;
  TRoomSnapshot& operator*() const { return *fLent; }

private:
  std::unique_ptr<TRoomSnapshot>& fKept;
  std::unique_ptr<TRoomSnapshot> fLent;
};

// "*" marks a term that is deliberately not given, as in the "ruc" push of getRequest, so it
// counts as no text just as an empty string does.
bool HasText(const std::u16string& text) {
  return !text.empty() && text != u"*";
}

std::u16string ParamText(const std::vector<Variant>& params, size_t index) {
  return index < params.size() ? params[index].ToText() : std::u16string();
}

} // namespace

double RoomDateTimeNow(TRoomHost* host) {
  using namespace std::chrono;
  const platform::Clock& clock =
      host && host->RoomUi() ? host->RoomUi()->GetClock() : platform::Windows().GetClock();
  // The result is in days with a fraction, counted from 30 December 1899 as in a Delphi TDateTime;
  // 25569 is the day number of 1 January 1970. Noon of that day is 43200000 ms, so it gives 0.5 +
  // 25569 = 25569.5.
  const auto ms = duration_cast<milliseconds>(clock.WallNow().time_since_epoch()).count();
  return static_cast<double>(ms) / 86400000.0 + 25569.0;
}

uint64_t CustomStepId(const TConfigManager& room) {
  // A room without the section or the parameter reads as step 0, so a first step can be compared
  // like any later one.
  TConfigSection* custom = room.Find(u"c__");
  TConfigParam* id = custom ? custom->Find(u"id") : nullptr;
  return id ? id->GetValue().AsUInt64() : 0;
}

// Nothing is caught here: an error that leaves the handler travels on to requestProcessing or
// ServeOwnRequest, which make it an "err:" reply.
void RunScriptEventRaising(const TScriptEvent& event, TObject& sender) {
  TScriptFunc* func = event.Func();
  if (func && func->Owner)
    func->Owner->RunFunction(*func, {ObjectToVar(&sender)});
}

// ---------------------------------------------------------------------------------------------
// TRequestIntercept

TUser* TRequestIntercept::User() const {
  return dynamic_cast<TUser*>(ObjectOfHandle(fUser));
}

void TRequestIntercept::SetUser(TUser* u) {
  fUser = HandleOfObject(u);
}

void TUserEnumerator::GetCurrent(Variant& value) {
  value = ObjectToVar(fControl.getUser(fIndex));
}

// ---------------------------------------------------------------------------------------------
// Construction and lifetime

TCustomRoomCtrl::TCustomRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName,
                                 uint32_t aServerID, TCustomRoomConfig* aRoom)
    : fName(aName.size() > 5 ? aName.substr(5) : std::u16string_view()), fCRM(aCRM),
      fInterfIDStr(aName) {
  // Called from a constructor, this runs the Init of this class even when a derived control is
  // being built. Derived classes must therefore repeat their own settings in their constructors.
  Init(aName, aServerID, aRoom);
  // Without a configuration from outside, the control makes its own. fRoom points at the one in
  // use and fOwnRoom is set only for the owned one; Finalize compares the two to tell them apart.
  if (!fRoom) {
    fOwnRoom = std::make_unique<TCustomRoomConfig>(this, aName);
    fRoom = fOwnRoom.get();
  }
  fRoom->SetControl(this);
}

TCustomRoomCtrl::~TCustomRoomCtrl() {
  // An exception leaving a destructor would end the program. The derived part is already gone
  // here, so the virtual calls made by Finalize reach the versions of this class.
  try {
    Finalize();
  } catch (...) {
    // A participant's disconnection handler failed; the control goes all the same.
  }
}

void TCustomRoomCtrl::Init(std::u16string_view, uint32_t aServerID, TCustomRoomConfig* aRoom) {
  fRoom = aRoom;
  TRoomHost* host = Interf();
  lastSynch = RoomDateTimeNow(host);
  autoUpdateLastSynch = true;
  fNotifications.clear();
  fCommands.clear();
  fSendNotsTimer.reset();
  // Until start() sets this flag, userConnect only lists users and keeps their texts waiting.
  fInterfInitialized = false;
  fUsers.clear();
  fLang = host ? host->Language() : u"en";
  ClearScriptEvents();
  fServerID = aServerID;
  fRoomCrt = aRoom != nullptr;
  CloseWhenAllUsersLeave = true;
  relatedRooms.clear();
  fRequestList.clear();
}

void TCustomRoomCtrl::Finalize() {
  for (auto& [name, intercept] : fRequestList)
    intercept->ForgetControl();
  fRequestList.clear();
  // Cleared before the users go: deinitUserParams accepts a refusal from onUserDisconnect only
  // while this flag is set.
  fInterfInitialized = false;
  while (!fUsers.empty()) {
    const size_t before = fUsers.size();
    userDisconnect(fUsers.back().second.get());
    // A user that userDisconnect left in the list, for example one listed under an empty key, is
    // dropped outright. Each round thus shortens the list and the loop ends.
    if (fUsers.size() == before)
      fUsers.pop_back();
  }
  // A configuration from outside lives on and must forget this control; the owned one is simply
  // destroyed below.
  if (fRoom && fRoom != fOwnRoom.get())
    fRoom->ClearControl(this);
  fRoom = nullptr;
  fOwnRoom.reset();
  fSendNotsTimer.reset();
}

void TCustomRoomCtrl::RoomGone(const TCustomRoomConfig* room) {
  // A notice about a room that the control no longer uses must not detach it from its present one.
  if (fRoom == room)
    fRoom = nullptr;
}

void TCustomRoomCtrl::ClearScriptEvents() {
  for (TScriptEvent* event : {&onInitialized, &onDone, &onUserConnect, &onSynchronized,
                              &onUnserialized, &onUserDisconnect})
    event->Clear();
}

void TCustomRoomCtrl::Clear() {
  ClearScriptEvents();
  fInterfInitialized = false;
  // Unlike Finalize, this stops at the first user that userDestroy does not remove. The flag
  // cleared above already overrides a refusal by onUserDisconnect.
  while (!fUsers.empty() && userDestroy(fUsers.back().second.get())) {
  }
  for (auto& [name, intercept] : fRequestList)
    intercept->ForgetControl();
  fRequestList.clear();
  if (fRoom)
    fRoom->Clear();
}

void TCustomRoomCtrl::start() {
  if (!fRoom)
    return;
  TCustomRoomConfig& room = *fRoom;
  TRoomHost* host = Interf();
  // The parameters are rebuilt from nothing in a fixed order: registered first, then filled by the
  // server's own preparation or, for a participant, from the common configuration of the host.
  room.Clear();
  TBatchScope batch(room);
  if (host)
    host->RegisterGameDataParams();
  room.RegisterParams();
  if (room.isServer()) {
    room.prepareServerParams();
  } else if (host) {
    const std::u16string common = host->CommonConf();
    if (HasText(common))
      room.Unserialize(common, false);
  }
  // Written after the configuration has been read, so this control's id replaces any id that came
  // with it.
  room.get(u"i__").Get(u"id").SetValue(Variant::OfInt(varLongWord, fServerID));
  // A repeated start() rebuilds the parameters but neither raises onInitialized nor sets up the
  // users again, until Init, Finalize or Clear resets the flag.
  if (!fInterfInitialized) {
    fInterfInitialized = true;
    onInitialized.AsNotifyEvent(*this);
    // Users who connected early are set up now with the texts kept for them. The loop goes by
    // index because a handler may list another user, and a growing vector would invalidate
    // iterators.
    for (size_t i = 0; i < fUsers.size(); ++i) {
      TUser& u = *fUsers[i].second;
      initUserParams(u, u.fPrivateText, u.fPublicText);
    }
  }
  batch.End();
}

void TCustomRoomCtrl::Done(bool afterrestart, bool) {
  // After a restart the program's onDone is skipped, while the room's own Done still runs.
  if (!afterrestart)
    onDone.AsNotifyEvent(*this);
  if (fRoom)
    fRoom->Done();
}

void TCustomRoomCtrl::Prepare() {
  if (fRoom)
    fRoom->Prepare();
}

void TCustomRoomCtrl::setManager(uint32_t aValue) {
  if (fRoom)
    fRoom->SetManager(aValue);
}

void TCustomRoomCtrl::setServerID(uint32_t aValue) {
  // The id is kept even without a room; start() writes it into the parameters later.
  fServerID = aValue;
  if (fRoom)
    fRoom->get(u"i__").Get(u"id").SetValue(Variant::OfInt(varLongWord, aValue));
}

void TCustomRoomCtrl::updateLastSynch(bool aUpdate, bool aProhibit) {
  // aProhibit outweighs both other switches. Without it, either aUpdate or autoUpdateLastSynch is
  // enough to move the time.
  if (aProhibit || !(aUpdate || autoUpdateLastSynch))
    return;
  lastSynch = RoomDateTimeNow(Interf());
}

// ---------------------------------------------------------------------------------------------
// Participants

TUser* TCustomRoomCtrl::userConnect(const std::u16string& n, std::unique_ptr<TUser> u,
                                    const std::u16string& aPrivate, const std::u16string& aPublic,
                                    bool aControl) {
  // Before start(), or without a room, the texts cannot be applied, so they wait on the user. An
  // empty text or "*" leaves one that is already waiting as it is.
  auto keepPending = [&](TUser& user) {
    if (HasText(aPrivate))
      user.fPrivateText = aPrivate;
    if (HasText(aPublic))
      user.fPublicText = aPublic;
  };
  TUser* listed = findUserByName(n);
  if (!listed) {
    if (!u)
      return nullptr;
    // The move hands over the pointer only; the TUser stays at its address, so this reference and
    // the returned pointer hold even when the list grows.
    TUser& added = *u;
    fUsers.emplace_back(n, std::move(u));
    if (!fInterfInitialized || !fRoom) {
      keepPending(added);
      return &added;
    }
    // The first terms of a new participant are applied in trusted mode. Those of a user already
    // listed go through request mode further down, under that user's name.
    std::optional<TChangeModeScope> trusted;
    if (aControl)
      trusted.emplace(*fRoom, ChangeModeTrusted, &added);
    try {
      initUserParams(added, aPrivate, aPublic);
    } catch (...) {
      added.fPrivateText.clear();
      added.fPublicText.clear();
      throw;
    }
    added.fPrivateText.clear();
    added.fPublicText.clear();
    return &added;
  }
  if (u) {
    // A user who connects again keeps the listed object, so pointers to it stay valid; the new
    // object only supplies its record and is then freed.
    listed->Unserialize(u->Serialize());
    u.reset();
  }
  if (!fInterfInitialized || !fRoom) {
    keepPending(*listed);
    return listed;
  }
  std::optional<TChangeModeScope> request;
  if (aControl)
    request.emplace(*fRoom, ChangeModeRequest, listed);
  if (HasText(aPrivate) && listed->PrivateSection())
    listed->PrivateSection()->UnserializeErlang(aPrivate, false);
  if (HasText(aPublic) && listed->PublicSection())
    listed->PublicSection()->UnserializeErlang(aPublic, false);
  return listed;
}

void TCustomRoomCtrl::initUserParams(TUser& u, const std::u16string& aPrivate,
                                     const std::u16string&) {
  TRoomHost* host = Interf();
  TUser* me = host ? host->RoomUser() : nullptr;
  const bool own = me && me->ID() == u.ID();
  // The serving side gives each user a private section, while a participant's window makes one
  // only for its own user. For the user with id 7 it is "r__7".
  if (fRoom && host && host->UserPrivateExists() && (own || fRoom->isServer())) {
    TConfigSection& section = fRoom->get(u"r__" + IntToText(u.ID()));
    u.SetPrivateSection(&section);
    fRoom->OnPrepareUserPrivateParams.AsNotifyEvent(section);
  }
  // Asked of the user again, so that a section bound in some other way is prepared too, even when
  // the block above was skipped.
  if (TConfigSection* section = fRoom ? u.PrivateSection() : nullptr) {
    section->Prepare();
    fRoom->DefaultQuery(*section, TCustomRoomConfig::TRoomQuery::userPrivate);
    if (HasText(aPrivate)) {
      // A text passed in wins over the host's private configuration, which is used for the
      // window's own user alone. `own` implies a host, so the branch below needs no null check.
      section->UnserializeErlang(aPrivate, true);
    } else if (own) {
      const std::u16string received = host->PrivateConf();
      if (HasText(received))
        section->UnserializeErlang(received, true);
    }
  }
  // This must come last: start() passes u.fPrivateText itself as aPrivate, and clearing it earlier
  // would empty the text before it is read.
  u.fPrivateText.clear();
}

bool TCustomRoomCtrl::deinitUserParams(TUser& u) {
  // The program may keep a user by refusing here, but only while the control is initialized;
  // during teardown the refusal is overridden.
  bool allowed = onUserDisconnect.AsCloseQueryEvent(u, true);
  if (!allowed && !fInterfInitialized)
    allowed = true;
  if (!allowed)
    return false;
  TConfigSection* privateSection = u.PrivateSection();
  TConfigSection* publicSection = u.PublicSection();
  // Both links are cut before the sections are deleted, so the user never points at a deleted one.
  // The local copies keep the pointers for release.
  u.SetPrivateSection(nullptr);
  u.SetPublicSection(nullptr);
  // A section another participant still holds stays (a program may bind one twice).
  auto release = [&](TConfigSection* section) {
    if (!section || !fRoom)
      return;
    for (const auto& [key, other] : fUsers)
      if (other.get() != &u &&
          (other->PrivateSection() == section || other->PublicSection() == section))
        return;
    fRoom->DeleteSection(section->Name());
  };
  release(privateSection);
  // One section may serve as both private and public; releasing it twice would read the name of a
  // section already deleted.
  if (publicSection != privateSection)
    release(publicSection);
  return true;
}

void TCustomRoomCtrl::userDone(TUser& u) {
  onUserConnect.AsNotifyEvent(u);
}

void TCustomRoomCtrl::userDisconnect(TUser* u) {
  // The user is looked up by address, so a pointer that is not in the list is ignored without
  // being read.
  if (u && !getUserName(u).empty())
    userDestroy(u);
}

void TCustomRoomCtrl::userDisconnect(const std::u16string& key) {
  userDisconnect(findUserByName(key));
}

bool TCustomRoomCtrl::userDestroy(TUser* u) {
  if (!u || !deinitUserParams(*u))
    return false;
  // The room must let go of the user before the list frees it, or it would keep a dangling
  // pointer.
  if (fRoom && fRoom->ChangingUser() == u)
    fRoom->SetChangingUser(nullptr);
  // Only a listed participant is ours to free; any other user belongs to whoever made it.
  auto it = std::find_if(fUsers.begin(), fUsers.end(),
                         [&](const auto& entry) { return entry.second.get() == u; });
  if (it != fUsers.end())
    fUsers.erase(it);
  return true;
}

TUser* TCustomRoomCtrl::getUser(int aIndex) const {
  if (aIndex < 0 || aIndex >= countUsers())
    return nullptr;
  return fUsers[static_cast<size_t>(aIndex)].second.get();
}

TUser* TCustomRoomCtrl::findUserByID(uint32_t uid) const {
  for (const auto& [key, u] : fUsers)
    if (u->ID() == uid)
      return u.get();
  return nullptr;
}

TUser* TCustomRoomCtrl::findUserByName(std::u16string_view aName) const {
  // "*" names no single user, so it is not matched even against the keys.
  if (aName == u"*")
    return nullptr;
  for (const auto& [key, u] : fUsers)
    if (SameText(key, aName))
      return u.get();
  return nullptr;
}

int TCustomRoomCtrl::indexOfUser(const TUser* aUser, bool skipInv) const {
  int index = 0;
  for (const auto& [key, u] : fUsers) {
    if (u.get() == aUser)
      return index;
    // With skipInv the result is the place among visible users. For A visible, B invisible and C
    // visible, C is at 2 normally and at 1 with skipInv. An unlisted user gives -1.
    if (!skipInv || !u->Invisible())
      ++index;
  }
  return -1;
}

std::u16string TCustomRoomCtrl::getUserName(const TUser* u) const {
  for (const auto& [key, listed] : fUsers)
    if (listed.get() == u)
      return key;
  return {};
}

int TCustomRoomCtrl::countVisibleUsers() const {
  return static_cast<int>(std::count_if(
      fUsers.begin(), fUsers.end(), [](const auto& entry) { return !entry.second->Invisible(); }));
}

std::u16string TCustomRoomCtrl::getAllUserNames(std::u16string_view exclude) const {
  if (!fRoom || !fRoom->isServer())
    return {};
  // The exclusions come separated by commas while the result is joined with "|". With 7, 8 and 9
  // done, excluding "8" gives "7|9". Users who are not done are left out, and a window that does
  // not serve the room gets an empty list.
  const StringArray excluded = Explode(u",", exclude);
  std::u16string names;
  for (const auto& [key, u] : fUsers) {
    if (!u->IsDone() || InArray(key, excluded))
      continue;
    if (!names.empty())
      names += u'|';
    names += key;
  }
  return names;
}

TUser& TCustomRoomCtrl::ListedUser(const std::u16string& aUser) const {
  TUser* u = findUserByName(aUser);
  if (!u)
    throw ERoomRequestError(u"user_not_found#" + aUser);
  return *u;
}

TUser* TCustomRoomCtrl::OwnParticipant() const {
  TRoomHost* host = Interf();
  TUser* me = host ? host->RoomUser() : nullptr;
  // Matched by id, because the host's user object need not be the one in the list.
  return me ? findUserByID(me->ID()) : nullptr;
}

std::u16string TCustomRoomCtrl::OwnUserKey() const {
  TRoomHost* host = Interf();
  TUser* me = host ? host->RoomUser() : nullptr;
  return me ? IntToText(me->ID()) : std::u16string();
}

std::u16string TCustomRoomCtrl::OthersRecords(const TUser* except) {
  std::u16string lines;
  // The caller must have checked fRoom. Each user adds a "\r", its key, "#" and its record, then
  // "#" and the public term if it has a public section. Private terms are left out.
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  for (const auto& [key, u] : fUsers) {
    if (u.get() == except || !u->IsDone())
      continue;
    lines += u"\r" + key + u"#" + u->Serialize();
    if (TConfigSection* section = u->PublicSection())
      lines += u"#" + section->SerializeErlang(false, false, false);
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Requests

TRequestIntercept* TCustomRoomCtrl::requestIntercept(std::u16string_view aGet) {
  std::u16string key = ConfigKey(aGet);
  // A window that does not serve its room keeps its program's intercepts out of reach.
  if (!fRoom || !fRoom->isServer())
    key += u'*';
  for (auto& [name, intercept] : fRequestList)
    if (name == key)
      return intercept.get();
  // Created on first request, so the program can assign a handler at once. Each intercept is held
  // by its own pointer and keeps its address when the list grows.
  fRequestList.emplace_back(key, std::make_unique<TRequestIntercept>(this));
  return fRequestList.back().second.get();
}

TRequestIntercept* TCustomRoomCtrl::findIntercept(std::u16string_view aName) const {
  const std::u16string key = ConfigKey(aName);
  // Keys ending in "*" are the ones put out of reach by requestIntercept; without this test a
  // request could name one directly.
  if (key.empty() || key.back() == u'*')
    return nullptr;
  for (const auto& [name, intercept] : fRequestList)
    if (name == key)
      return intercept.get();
  return nullptr;
}

std::u16string TCustomRoomCtrl::requestProcessing(const std::u16string& aLang,
                                                  const std::u16string& aName,
                                                  const std::vector<Variant>& aParams,
                                                  const std::u16string& aUser,
                                                  const std::u16string& aData) {
  fCommands.clear();
  fLang = aLang;
  fUser = aUser;
  // Looked up before serving, because for a name that is not built in, the presence of an
  // intercept decides whether the request is valid at all.
  TRequestIntercept* intercept = findIntercept(aName);
  try {
    std::u16string reply;
    if (aName == u"get") {
      reply = getRequest(aUser, aParams);
    } else if (aName == u"out") {
      reply = outRequest(aUser, aParams);
    } else if (aName == u"synch") {
      // synchRequest reports a refused step as an "err:" text in `reply`, not as an exception, so
      // the text has to be examined before userSynchd may count the step.
      synchRequest(aUser, aParams, reply);
      // A step needs its changes, its end mark and the sender's c__.id; anything shorter is no
      // step and changes nothing.
      if (!StartsWithErr(reply) && aParams.size() >= 3 && ParamText(aParams, 1) == u"synchd")
        userSynchd(aUser);
    } else if (aName == u"info") {
      reply = infoRequest(aUser);
    } else if (!intercept) {
      reply = u"err:invalid_request";
    }
    // The program adds to an accepted reply only; a refused request does not reach its handler.
    if (!StartsWithErr(reply))
      RunRequestIntercept(intercept, aParams, aUser, aData, reply);
    armNotifications();
    return reply;
  } catch (const std::exception& error) {
    return u"err:" + RoomErrorText(error);
  }
}

void TCustomRoomCtrl::RunRequestIntercept(TRequestIntercept* intercept,
                                          const std::vector<Variant>& aParams,
                                          const std::u16string& aUser, const std::u16string& aData,
                                          std::u16string& reply) {
  if (!intercept || !intercept->onRequest.Assigned() || !fRoom)
    return;
  intercept->SetParams(aParams);
  intercept->Data = aData;
  intercept->SetUser(findUserByName(aUser));
  // The object is reused between requests, so an answer left from the last one must not be taken
  // for this one.
  intercept->Response.clear();
  // The program may drop its intercepts while one runs (Clear): then it has no answer.
  const uint32_t running = intercept->Handle();
  {
    // The handler's changes count as the requesting user's, not as trusted ones. The block ends
    // that mode before the answer is read.
    TChangeModeScope request(*fRoom, ChangeModeRequest, intercept->User());
    RunScriptEventRaising(intercept->onRequest, *intercept);
  }
  if (ObjectOfHandle(running) && !TrimStr(intercept->Response).empty())
    reply = TrimStr(reply + u"\r" + TrimStr(intercept->Response));
}

std::u16string TCustomRoomCtrl::ServeOwnRequest(const std::u16string& aLang,
                                                const std::u16string& aName,
                                                const std::vector<Variant>& aParams,
                                                const std::u16string& aUser,
                                                const std::u16string& aData,
                                                const std::function<std::u16string()>& serve) {
  // Gives requests served by derived controls the same frame as requestProcessing: shared state
  // first, then serving, the program's intercept and the notifications, with exceptions turned
  // into "err:" replies.
  fCommands.clear();
  fLang = aLang;
  fUser = aUser;
  try {
    std::u16string reply = serve();
    if (!StartsWithErr(reply))
      RunRequestIntercept(findIntercept(aName), aParams, aUser, aData, reply);
    armNotifications();
    return reply;
  } catch (const std::exception& error) {
    return u"err:" + RoomErrorText(error);
  }
}

std::u16string TCustomRoomCtrl::getRequest(const std::u16string& aUser,
                                           const std::vector<Variant>& aParams) {
  // Only the serving side answers "get", and not to its own user.
  if (!fRoom || !fRoom->isServer() || aUser == OwnUserKey())
    return u"%ignore%";
  if (aParams.size() < 2 || TrimStr(ParamText(aParams, 0)).empty())
    return u"err:invalid_request";
  TCustomRoomConfig& room = *fRoom;
  TRoomHost* host = Interf();
  const std::u16string recordText = ParamText(aParams, 0);
  const std::u16string kind = ParamText(aParams, 1);
  const std::u16string options = ParamText(aParams, 2);
  const bool hasOptions = aParams.size() > 2;

  // The key is the participant's identity; a record of another user is no record of it (it
  // would make the two share one private section).
  auto readable = [&](TUser& user) {
    try {
      return user.Unserialize(recordText) && IntToText(user.ID()) == aUser;
    } catch (const std::exception&) {
      return false;
    }
  };
  TUser* u = findUserByName(aUser);
  std::unique_ptr<TUser> joining;
  if (u) {
    // The record is tried on a scratch user first, so an unreadable one, or one with another id,
    // leaves the listed user untouched. A listed user then goes on with the old record, while a
    // new one is refused below.
    TUser scratch(false);
    if (readable(scratch))
      u->Unserialize(recordText);
  } else {
    joining = std::make_unique<TUser>(false);
    joining->SetRoomInterf(host ? host->UserRoom() : nullptr);
    if (!readable(*joining))
      return u"err:invalid_user";
    u = joining.get();
  }

  std::u16string reply;
  std::u16string record = recordText;
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    if (kind == u"open") {
      // Each "open" decides this afresh: the user becomes invisible only with the "/ri" option and
      // a monthlyCaps above 0, and visible otherwise. The record is then written again so that the
      // reply and the push carry the new state.
      u->SetInvisible(hasOptions && options.find(u"/ri") != std::u16string::npos &&
                      u->Resources().monthlyCaps() > 0);
      record = u->Serialize();
    } else if (u->Invisible() && kind == u"new" &&
               (fInterfIDStr.starts_with(u"rgam_") || fInterfIDStr.starts_with(u"rcha_"))) {
      u->SetInvisible(false);
      record = u->Serialize();
    }
    updateLastSynch(false, true);
    // Serialized before the new user is connected, so this part shows the room without the
    // additions of the join; the user's own terms follow as "u=" and "p=".
    reply = room.Serialize(false, false, true, false, false);
  }
  reply += u"\r" + record;
  const bool packageTexts =
      host && host->HasDevelopmentPackage() && fInterfIDStr.starts_with(u"rgam");
  const std::u16string title = host ? (packageTexts ? host->PackageTitle() : host->Title()) : u"";
  const std::u16string description =
      host ? (packageTexts ? host->PackageDescription() : host->Description()) : u"";
  // The reply so far is the configuration, the user's record and "title|description", each after a
  // "\r". The optional "u=", "p=" and "t=" parts come next, then the records of the others.
  reply += u"\r" + title + u"|" + description;
  // userConnect takes over the object, so `u` is set anew to the user that is now listed.
  if (joining)
    u = userConnect(aUser, std::move(joining), u"", u"", true);

  std::u16string privateTerm, publicTerm, extra;
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    if (TConfigSection* section = u->PublicSection()) {
      // "/cd" turns the chat parameter off before the public term is built, so both the reply and
      // the push to the others show it off.
      if (kind != u"new" && hasOptions && options.find(u"/cd") != std::u16string::npos)
        if (TConfigParam* chat = section->Find(u"chat"))
          chat->SetValue(Variant(false));
      publicTerm = section->SerializeErlang(false, false, false);
      reply += u"\ru=" + publicTerm;
    }
    if (TConfigSection* section = u->PrivateSection()) {
      privateTerm = section->SerializeErlang(false, false, false);
      reply += u"\rp=" + privateTerm;
    }
    extra = userExtraText(*u, false);
  }
  if (!extra.empty())
    reply += u"\rt=" + extra;
  // The user of a "new" request becomes the manager, and the reply ends without a push or a list
  // of others.
  if (kind == u"new") {
    setManager(u->ID());
    return reply;
  }
  if ((kind != u"open" && kind != u"upd") || fInterfIDStr.starts_with(u"rcus"))
    return reply;
  // A user who is not done yet is not announced here; synchRequest does it when a later step makes
  // the user done.
  if (u->IsDone())
    // The other participants get the joining user's record and public term; its private term
    // is its own, so its field carries "*".
    sendNotification(getAllUserNames(aUser), u"ruc", record + u"|*|" + publicTerm);
  return reply + OthersRecords(u);
}

std::u16string TCustomRoomCtrl::outRequest(const std::u16string& aUser,
                                           const std::vector<Variant>& aParams) {
  TUser& u = ListedUser(aUser);
  // Built before the disconnection, which may free `u`; from there on only the key aUser is used.
  const std::u16string reply = TrimStr(u"ok\r" + outRequestExtra(u, aParams));
  userDisconnect(&u);
  // Where the room is served here, nobody else tells the others: they hear of the leave as they
  // heard of the joining ("ruc" of "get"), unless the room program kept the user.
  if (!fInterfIDStr.starts_with(u"rcus") && findUserByName(aUser) == nullptr)
    sendNotification(getAllUserNames(aUser), u"rud", aUser);
  return reply;
}

std::u16string TCustomRoomCtrl::infoRequest(const std::u16string&) {
  TRoomHost* host = Interf();
  if (!host)
    return u"||0";
  // A "|" inside the texts would shift the fields, so it becomes a space: title "A|B", description
  // "C" and version 3 give "A B|C|3".
  return ReplaceAll(host->Title(), u"|", u" ") + u"|" +
         ReplaceAll(host->Description(), u"|", u" ") + u"|" + UIntToText(host->ConfigVersion());
}

void TCustomRoomCtrl::synchRequest(const std::u16string& aUser, const std::vector<Variant>& aParams,
                                   std::u16string& result) {
  TUser& u = ListedUser(aUser);
  result.clear();
  // Remembered before the step, since only the change from not done to done is announced.
  const bool wasDone = u.IsDone();
  if (aParams.size() < 3 || !fRoom)
    return;
  TCustomRoomConfig& room = *fRoom;
  TLentSnapshot lent(fStepBackup);
  TRoomSnapshot& backup = *lent;
  {
    TChangeModeScope trusted(room, ChangeModeTrusted, &u);
    // The snapshot is taken before anything is read, so a refused step can be undone completely in
    // the handler below.
    backup.Take(room);
  }
  try {
    TChangeModeScope request(room, ChangeModeRequest, &u);
    // Refusals are counted from here, so AllAllowed speaks of this step and not of earlier ones.
    room.resetAllowed();
    TBatchScope batch(room);
    const uint64_t before = CustomStepId(room);
    // A term that cannot be read (another room's, cut off, garbage) is no step: it must not pass
    // as an empty one that raises c__.id.
    if (!room.Unserialize(ParamText(aParams, 0), false))
      throw ERoomRequestError(u"error_synchronize_data");
    doneSynchronized(true);
    batch.End();
    // The id may stay or grow but not fall. With the room at 42, a step still carrying 41 is
    // refused as out of date, while 42 passes and userSynchd then raises it.
    if (before > CustomStepId(room))
      throw ERoomRequestError(u"error_invalid_custom_id");
    // One refused change fails the whole step; its accepted changes are rolled back too.
    if (!room.AllAllowed())
      throw ERoomRequestError(room.LastError().empty() ? u"error_synchronize_data"
                                                       : u"Synch: " + room.LastError());
    result = u"ok";
    if (!room.isServer())
      return;
    // The step has just made the sender a full participant: the others get its record and public
    // term, and its reply gets theirs.
    if (u.IsDone() && !wasDone) {
      std::u16string payload = u.Serialize();
      if (TConfigSection* section = u.PublicSection()) {
        TChangeModeScope trusted(room, ChangeModeTrusted);
        payload += u"|" + section->SerializeErlang(false, false, false);
      }
      sendNotification(getAllUserNames(aUser), u"ruc", payload);
      result += OthersRecords(&u);
    }
    result = TrimStr(result + u"\r" + sendRoomConfigNotification(&u, true, true));
  } catch (const std::exception& error) {
    // The batch and the request mode ended when the exception left the try block, so the restore
    // runs outside both.
    const std::u16string message = RoomErrorText(error);
    {
      // The change marks are reset on both sides of the restore, so that neither the refused
      // values nor the restored ones count as changes of the room.
      room.resetChanged();
      backup.Restore(room);
      room.resetChanged();
    }
    // The refused sender gets the room's state along with the error, so that its window can return
    // to it.
    result = u"err:" + message + u"\r" + sendRoomConfigNotification(&u, false, false);
    room.Log(message);
  }
}

void TCustomRoomCtrl::userSynchd(const std::u16string& aUser) {
  if (!fRoom || !fRoom->isServer())
    return;
  {
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    TBatchScope batch(*fRoom);
    // The id is raised before onSynchronized, so the program's handler already sees the new step
    // number.
    UserSynchronized(aUser, false);
    if (TRoomHost* host = Interf())
      host->ResetGameDataStatus();
    onSynchronized.AsNotifyEvent(*this);
    doneSynchronized(true);
    batch.End();
  }
  // Sent after the batch has ended, so the changes made by the handler are included.
  sendRoomConfigNotification(nullptr, true, true);
}

TUser* TCustomRoomCtrl::UserSynchronized(const std::u16string& aUser,
                                         bool aProhibitUpdateLastSynch) {
  TUser* u = findUserByName(aUser);
  if (fRoom) {
    TConfigParam& id = fRoom->get(u"c__").Get(u"id");
    // Moves the step number on by one, such as from 41 to 42; steps still carrying the old number
    // are then refused by synchRequest.
    id.SetValue(Variant::OfInt(varUInt64, static_cast<int64_t>(id.GetValue().AsUInt64() + 1)));
  }
  updateLastSynch(false, aProhibitUpdateLastSynch);
  return u;
}

std::u16string TCustomRoomCtrl::titleByLang(const Variant&) {
  TRoomHost* host = Interf();
  return host ? host->Title() : std::u16string();
}

std::u16string TCustomRoomCtrl::descriptionByLang(const Variant&) {
  TRoomHost* host = Interf();
  try {
    return host ? host->Description() : std::u16string();
  } catch (const std::exception& error) {
    // A description that cannot be produced is replaced by the text of its error, so the caller
    // still has something to show.
    return RoomErrorText(error);
  }
}

void TCustomRoomCtrl::commandExecute(const std::u16string& aCmd) {
  if (TRoomHost* host = Interf())
    host->CommandExecute(aCmd);
}

std::u16string TCustomRoomCtrl::userPropertiesChanged(const std::u16string& aUser, const Variant&,
                                                      const Variant&, const Variant&,
                                                      const Variant&) {
  return getAllUserNames(aUser);
}

// ---------------------------------------------------------------------------------------------
// Routing of the window's requests

bool TCustomRoomCtrl::LocalRequest(TCustomRoomCtrl& target, const std::u16string& aRequest,
                                   const std::vector<Variant>& aParams, const TRoomReplyProc& aProc,
                                   bool, const TRoomLocalReplyProc& aReqProc) {
  // The request is served at once, in the target's language and under this window's own user, and
  // the callback runs before the return. An "err:" reply also arrives as rsSuccess, so callers
  // must look at the text.
  const std::u16string reply =
      target.requestProcessing(target.fLang, aRequest, aParams, OwnUserKey(), u"");
  // aReqProc takes precedence, and aProc is then not called. Otherwise the reply id is built from
  // the window's name: "rcha_5" and "info" give "rcha/5/info".
  if (aReqProc) {
    aReqProc(true, aRequest, reply);
    return true;
  }
  if (aProc)
    aProc(TRoomReply{rsSuccess, ReplaceAll(fInterfIDStr, u"_", u"/") + u"/" + aRequest, reply});
  return true;
}

bool TCustomRoomCtrl::PackageRequest(const std::vector<Variant>& aParams, TRoomReplyProc aProc,
                                     bool aReplyOnFail, TRoomPackageProc aGetProc,
                                     const std::u16string& aSha) {
  TRoomHost* host = Interf();
  TShellSession* session = host ? host->Session() : nullptr;
  if (!session)
    return false;
  std::vector<std::string> params;
  for (const Variant& param : aParams)
    params.push_back(common::Utf16ToUtf8(VarToParamStr(param, false)));
  TRequestEvent reply = [aProc = std::move(aProc), aReplyOnFail](
                            TRequestStatus status, const std::string& id, const std::string& text) {
    // Waiting notices are dropped, and a failure is passed on only if the caller asked for it.
    if (status == rsWait || (status == rsFail && !aReplyOnFail) || !aProc)
      return;
    aProc(TRoomReply{status, common::Utf8ToUtf16(id), common::Utf8ToUtf16(text)});
  };
  return session->SendRequest(this, host->InterfaceNumber(), std::move(reply),
                              common::Utf16ToUtf8(ReplaceAll(host->InterfIDStr(), u"_", u"/")),
                              "get", common::Utf16ToUtf8(aSha), params, std::move(aGetProc));
}

bool TCustomRoomCtrl::sendRequest(const std::u16string& aRequest,
                                  const std::vector<Variant>& aParams, TRoomReplyProc aProc,
                                  bool aReplyOnFail, TRoomLocalReplyProc aReqProc,
                                  TRoomPackageProc aGetProc, const std::u16string& aSha) {
  TRoomHost* host = Interf();
  auto texts = [&] {
    std::vector<std::u16string> out;
    for (const Variant& param : aParams)
      out.push_back(VarToParamStr(param, false));
    return out;
  };
  switch (fCRM) {
  case crmOffline:
    // Offline, the control answers everything itself except "get", which goes out through the
    // session or the host.
    if (aRequest != u"get")
      return LocalRequest(*this, aRequest, aParams, aProc, aReplyOnFail, aReqProc);
    if (aGetProc)
      PackageRequest(aParams, std::move(aProc), aReplyOnFail, std::move(aGetProc), aSha);
    else if (host)
      host->SendRequest(aRequest, texts(), std::move(aProc), aReplyOnFail);
    return true;
  case crmDevel:
    if (host && host->HasDevelopmentPackage()) {
      // With a development package, the serving window's control answers; without one, the
      // manager's window answers for itself. In any other window nothing is called, and the
      // request still counts as handled.
      if (TCustomRoomCtrl* serving = host->ServingControl())
        LocalRequest(*serving, aRequest, aParams, aProc, aReplyOnFail, aReqProc);
      else if (host->IsManager())
        LocalRequest(*this, aRequest, aParams, aProc, aReplyOnFail, aReqProc);
      return true;
    }
    return LocalRequest(*this, aRequest, aParams, aProc, aReplyOnFail, aReqProc);
  case crmInternet: {
    TShellSession* session = host ? host->Session() : nullptr;
    if (!session || !fRoom)
      return false;
    // A different sign-in has taken over the session: this window belongs to the one before.
    if (session->CurrentLogin() != host->OpenedLogin()) {
      host->Close(true);
      return false;
    }
    // The local callback gets this control's own answer first, and the request then goes out as
    // well. aProc is held back here because it belongs to the reply from outside.
    if (aReqProc)
      LocalRequest(*this, aRequest, aParams, nullptr, aReplyOnFail, aReqProc);
    if (aGetProc)
      return PackageRequest(aParams, std::move(aProc), aReplyOnFail, std::move(aGetProc), aSha);
    return host->SendRequest(aRequest, texts(), std::move(aProc), aReplyOnFail);
  }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The room program's include files

std::vector<std::u16string> TCustomRoomCtrl::getIncludeFiles(std::u16string_view aName) const {
  TRoomHost* host = Interf();
  if (!host)
    return {};
  const std::u16string name(aName);
  const bool served = fRoom && fRoom->isServer();
  auto contains = [](const std::u16string& file, const std::u16string& part) {
    return file.find(part) != std::u16string::npos;
  };
  std::vector<std::u16string> files;
  for (const std::u16string& file : host->TextNamesStartingWith(u"inc/")) {
    // For the name "chat", "lib.chat.pas" and "lib.chat.control.pas" are taken everywhere, but
    // "lib.chat.server.pas" only where the room is served.
    const bool inSet = contains(file, u"." + name + u".pas") ||
                       contains(file, u"." + name + u".control.pas") ||
                       contains(file, u"." + name + u".interface.pas") ||
                       (served && contains(file, u"." + name + u".server.pas"));
    // Serving-side includes stay out of a participant's program, as its serving-side texts do.
    const bool named = file == name + u".pas" || file == name + u".control.pas" ||
                       file == u"control.pas" || file == name + u".interface.pas" ||
                       file == u"interface.pas" ||
                       (served && (file == name + u".server.pas" || file == u"server.pas"));
    if (inSet || named)
      files.push_back(file);
  }
  // Sorting makes the order independent of how the host lists its texts.
  std::sort(files.begin(), files.end());
  return files;
}

std::u16string RoomErrorText(const std::exception& error) {
  // A script error carries its own UTF-16 message; the text of any other exception is read as
  // UTF-8.
  if (auto* script = dynamic_cast<const ScriptException*>(&error))
    return script->Message();
  return common::Utf8ToUtf16(error.what());
}

int TCustomRoomCtrl::includeExists(std::u16string_view aFN,
                                   const std::vector<std::u16string>& files) {
  // Underscores stand for dots in the wanted name, so "chat_control_pas" finds "chat.control.pas".
  // The result is a position in `files`, or -1 when there is no match.
  const std::u16string wanted = ReplaceAll(aFN, u"_", u".");
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i] == wanted)
      return static_cast<int>(i);
  return -1;
}

} // namespace qev::client
