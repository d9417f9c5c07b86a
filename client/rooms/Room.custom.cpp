// The room data: its built-in sections and parameters, the change queries that decide every
// change a participant sends or a program makes, and what happens when the base parameters
// change (the room done, its manager or mode changed).
#include "client/rooms/Room.custom.h"

#include "client/cross_controls/funcs.h"
#include "client/rooms/Ctrl.customroom.h"
#include "client/rooms/RoomHost.h"
#include "client/shell/glob.session.h"
#include "client/services/userinfo.h"
#include "common/utf.h"

#include <array>

namespace qev::client {

namespace {

// Tags that tell the fixed queries and handlers apart, so that assigning one again is
// recognised as the same.
constexpr std::array<char, 9> RoomQueryTags{};
// Slots 0, 1 and 2 stand for the handlers of done, mode and manager. Their addresses are the
// identity; the contents are never read.
constexpr std::array<char, 3> BaseHandlerTags{};

// The texts i__.mode shows its value by, by position.
constexpr std::array<const char16_t*, 6> RoomModeTexts{u"new",       u"hidden",  u"waiting",
                                                       u"replacing", u"playing", u"closed"};

// Null when the section or the parameter is missing, so each getter below picks its own fallback.
TConfigParam* FindRoomParam(const TConfigManager& room, std::u16string_view section,
                            std::u16string_view name) {
  TConfigSection* s = room.Find(section);
  return s ? s->Find(name) : nullptr;
}

TParamNotifyEvent RoomChangeHandler(const void* code, std::function<void(TConfigParam&)> handler) {
  return {std::move(handler), code, {}};
}

// A change query is given to a parameter that had none also when its queries are locked: the
// lock keeps a query from being replaced, and there is none to replace.
void GiveRoomQuery(TConfigParam& param, TParamNotifyEvent event) {
  if (!param.OnChangeQuery() && !param.availableChangeQueryEvent()) {
    // The lock is lifted for this one assignment and put back at once, so a parameter that came
    // locked stays locked, now with a query.
    param.setAvailableChangeQueryEvent(true);
    param.SetOnChangeQuery(std::move(event));
    param.setAvailableChangeQueryEvent(false);
    return;
  }
  param.SetOnChangeQuery(std::move(event));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCustomRoomChanger

Variant TCustomRoomChanger::oldVal() const {
  return fParam ? fParam->realValue() : Variant();
}

Variant TCustomRoomChanger::newVal() const {
  return fParam ? fParam->newValue() : Variant();
}

// Blankness is judged on the trimmed text, but a refusal keeps the text as given. Both outputs are
// set on either path, so a later call overrules an earlier one.
void SetRefusalText(const std::u16string& text, std::u16string& error, bool& allow) {
  if (TrimStr(text).empty()) {
    error.clear();
    allow = true;
    return;
  }
  error = text;
  allow = false;
}

void TCustomRoomChanger::SetError(const std::u16string& text) {
  SetRefusalText(text, fError, allow);
}

// Ownership is decided by the identity of the section, not by its name: the parameter must sit in
// the changing user's own private or public section. Without a user the answer is no.
bool TCustomRoomChanger::isOwner() const {
  if (!fUser || !fParam || !fParam->Owner())
    return false;
  const TConfigSection* section = fParam->Owner();
  return section == fUser->PrivateSection() || section == fUser->PublicSection();
}

bool TCustomRoomChanger::isManager() const {
  return fUser && fConfig && fConfig->Manager() == fUser->ID();
}

// Strictly above ROLE_ADMIN: a user with exactly that role is not a developer.
bool TCustomRoomChanger::isDeveloper() const {
  return fUser && fUser->Role() > ROLE_ADMIN;
}

// ---------------------------------------------------------------------------------------------
// Scopes

TChangeModeScope::TChangeModeScope(TCustomRoomConfig& room, uint8_t mode)
    : fRoom(room), fMode(room.ChangeMode()), fUser(room.ChangingUser()), fRestoreUser(false) {
  // The initialisers have already read the previous mode, so nested scopes unwind to the right one
  // each time.
  fRoom.SetChangeMode(mode);
}

TChangeModeScope::TChangeModeScope(TCustomRoomConfig& room, uint8_t mode, TUser* user)
    : fRoom(room), fMode(room.ChangeMode()), fUser(room.ChangingUser()), fRestoreUser(true) {
  fRoom.SetChangeMode(mode);
  fRoom.SetChangingUser(user);
}

TChangeModeScope::~TChangeModeScope() {
  fRoom.SetChangeMode(fMode);
  // A scope opened without a user leaves the changing user alone, so one set while it ran stays
  // set.
  if (fRestoreUser)
    fRoom.SetChangingUser(fUser);
}

TBatchScope::TBatchScope(TConfigManager& manager)
    : fManager(manager), fOpened(!manager.Updating()) {
  // Inside a running batch nothing is opened, and End and the destructor then do nothing: the
  // outer batch decides when the changes are committed.
  if (fOpened)
    fManager.SetUpdating(true);
}

void TBatchScope::End() {
  if (!fOpened)
    return;
  // Cleared before the batch ends, because ending it may raise; the destructor then does not try
  // to end it a second time.
  fOpened = false;
  fManager.SetUpdating(false);
}

TBatchScope::~TBatchScope() {
  if (!fOpened)
    return;
  // Left by an error: what the batch deferred is dropped, so that no stale change is committed
  // when a later batch ends.
  fManager.resetChanged();
  // This may run while another exception unwinds, and a second one leaving a destructor would
  // terminate the program.
  try {
    fManager.SetUpdating(false);
  } catch (...) {
    // Nothing was deferred any more; a change handler's failure is not ours to report here.
  }
}

// ---------------------------------------------------------------------------------------------
// TCustomRoomConfig

TCustomRoomConfig::TCustomRoomConfig(TObject* aOwner, std::u16string_view aStrID)
    : TConfigManager(aStrID) {
  if (auto* host = dynamic_cast<TRoomHost*>(aOwner))
    fInterf = host;
  else
    fControl = dynamic_cast<TCustomRoomCtrl*>(aOwner);
  // Calls the virtual ChangeQuery, so a derived room brings in its own changer by overriding it
  // and need not set this hook again.
  OnParamChangeQuery = [this](TConfigParam& param, bool& allow) { ChangeQuery(param, allow); };
}

// The control is told while this object still exists, and the hook that captured `this` is cleared
// before the base destructor runs.
TCustomRoomConfig::~TCustomRoomConfig() {
  if (fControl)
    fControl->RoomGone(this);
  OnParamChangeQuery = nullptr;
}

void TCustomRoomConfig::Log(std::u16string_view text) {
  if (fInterf) {
    fInterf->ReportScriptError(ClassName(), std::u16string(text));
    return;
  }
  TConfigManager::Log(text);
}

// Two user objects with the same ID count as the same person. A configuration without a window has
// no signed-in user, so the answer is then false.
bool TCustomRoomConfig::IsSignedInUser(TObject* user) const {
  auto* u = dynamic_cast<TUser*>(user);
  TUser* me = fInterf ? fInterf->RoomUser() : nullptr;
  return u && me && (u == me || u->ID() == me->ID());
}

void TCustomRoomConfig::SetControl(TObject* aControl) {
  auto* control = dynamic_cast<TCustomRoomCtrl*>(aControl);
  // Null fails the cast too and raises, leaving the current control in place; detaching goes
  // through ClearControl.
  if (!control)
    throw EConfigError("Invalid type qevAr control");
  fControl = control;
}

// Compared first, so that a control already replaced cannot detach its successor.
void TCustomRoomConfig::ClearControl(const TCustomRoomCtrl* aControl) {
  if (fControl == aControl)
    fControl = nullptr;
}

TParamNotifyEvent TCustomRoomConfig::ChangerQuery(const void* code,
                                                  std::function<void(TCustomRoomChanger&)> query) {
  TParamNotifyEvent event;
  // The plain handler does nothing. The verdict is made in fWithSender, which receives the changer
  // as its sender and ignores a sender of another type, leaving the change refused.
  event.fHandler = [](TConfigParam&) {};
  event.fCode = code;
  event.fWithSender = [query = std::move(query)](TObject& sender) {
    if (auto* changer = dynamic_cast<TCustomRoomChanger*>(&sender))
      query(*changer);
  };
  return event;
}

void TCustomRoomConfig::RunQuery(TRoomQuery query, TCustomRoomChanger& changer) {
  switch (query) {
  case TRoomQuery::idChange:
    // The id can be set once: from 0 to 57 is allowed, from 57 to 58 is refused, whoever asks.
    changer.allow = changer.oldVal().AsInt64() == 0;
    return;
  case TRoomQuery::baseParam:
    // Differs from managerOnly in that a finished room refuses even its manager.
    changer.allow = changer.isManager() && !isDone();
    return;
  case TRoomQuery::managerOnly:
    changer.allow = changer.isManager();
    return;
  case TRoomQuery::manager:
    managerChangeQuery(changer);
    return;
  case TRoomQuery::userPrivate:
    changer.allow = changer.isOwner() && !isDone();
    return;
  case TRoomQuery::owner:
    ownerChangeQuery(changer);
    return;
  case TRoomQuery::allowChange:
  case TRoomQuery::serverParam:
    changer.allow = true;
    return;
  case TRoomQuery::refuseChange:
    changer.allow = false;
    return;
  }
}

void TCustomRoomConfig::SetQuery(TConfigParam& param, TRoomQuery query, TQueryLock lock) {
  // The tag's address identifies the query, so RoomQueryTags needs a slot for each TRoomQuery
  // value. The lock comes after the query, since it bars replacing it.
  GiveRoomQuery(param, ChangerQuery(&RoomQueryTags[static_cast<size_t>(query)],
                                    [this, query](TCustomRoomChanger& c) { RunQuery(query, c); }));
  if (lock == TQueryLock::Locked)
    param.setAvailableChangeQueryEvent(false);
}

// Run after the room program's prepare event, so that queries the program set itself are kept and
// only the gaps are filled.
void TCustomRoomConfig::DefaultQuery(TConfigSection& section, TRoomQuery query) {
  for (int i = 0; i < section.Count(); ++i)
    if (!section.Param(i).OnChangeQuery())
      SetQuery(section.Param(i), query);
}

void TCustomRoomConfig::ownerChangeQuery(TCustomRoomChanger& changer) {
  changer.allow = changer.isOwner();
}

// While the manager is 0 anyone may set it; afterwards only the present manager can pass it on.
// With 12 as manager, a change to 30 is allowed to user 12 alone.
void TCustomRoomConfig::managerChangeQuery(TCustomRoomChanger& changer) {
  changer.allow = changer.oldVal().AsInt64() == 0 || changer.isManager();
}

// False for aNoPrepare means that the program's prepare events and the default queries do run.
void TCustomRoomConfig::RegisterParams() {
  registerBaseParams(false);
  registerCustomParams(false);
}

void TCustomRoomConfig::registerBaseParams(bool aNoPrepare) {
  TConfigSection& base = get(u"i__");
  SetQuery(base.addGlobalParam(u"id", cpUint, uint32_t{0}), TRoomQuery::idChange);
  // done, view and eternal get no query here. They receive baseParam in prepareBaseParams, unless
  // the program gives them one, and stay without any when aNoPrepare is set.
  base.addGlobalParam(u"done", cpBool, false).OnChanged =
      RoomChangeHandler(&BaseHandlerTags[0], [this](TConfigParam& p) { doneChanged(p); });
  base.addGlobalParam(u"view", cpStr, u"main");
  TConfigParam& mode = base.addGlobalParam(u"mode", cpEnum, int32_t{0});
  // The order of the texts gives the numbers: "new" is 0 and "closed" is 5.
  for (const char16_t* text : RoomModeTexts)
    mode.addEnum(text);
  SetQuery(mode, TRoomQuery::managerOnly, TQueryLock::Locked);
  mode.OnChanged = RoomChangeHandler(&BaseHandlerTags[1], [this](TConfigParam&) { modeChanged(); });
  base.addGlobalParam(u"eternal", cpBool, false);
  TConfigParam& manager = base.addGlobalParam(u"manager", cpUint, uint32_t{0});
  SetQuery(manager, TRoomQuery::manager, TQueryLock::Locked);
  manager.OnChanged =
      RoomChangeHandler(&BaseHandlerTags[2], [this](TConfigParam& p) { ManagerParamChanged(p); });
  if (!aNoPrepare)
    prepareBaseParams();
}

void TCustomRoomConfig::prepareBaseParams() {
  TConfigSection& base = get(u"i__");
  OnPrepareBaseParams.AsNotifyEvent(base);
  DefaultQuery(base, TRoomQuery::baseParam);
  // Game rooms keep these three last, in this order, in their term and settings panel.
  for (const char16_t* name : {u"bet", u"rank", u"bank"})
    base.MoveToEnd(name);
}

void TCustomRoomConfig::registerCustomParams(bool aNoPrepare) {
  TConfigSection& custom = get(u"c__");
  // Skipped when the id is already there, so a repeated registration neither adds it again nor
  // touches its locked query.
  if (!custom.paramExists(u"id"))
    SetQuery(custom.addGlobalParam(u"id", cpUInt64, uint64_t{0}), TRoomQuery::allowChange,
             TQueryLock::Locked);
  if (aNoPrepare)
    return;
  OnPrepareCustomParams.AsNotifyEvent(custom);
  DefaultQuery(custom, TRoomQuery::managerOnly);
}

// RegisterParams does not call this; the s__ section has to be prepared separately.
void TCustomRoomConfig::prepareServerParams() {
  TConfigSection& server = get(u"s__");
  OnPrepareServerParams.AsNotifyEvent(server);
  DefaultQuery(server, TRoomQuery::serverParam);
}

void TCustomRoomConfig::ChangeQuery(TConfigParam& param, bool& allow) {
  // Trusted changes ask no query and leave fAllAllowed and fLastError as they were.
  if (fChangeMode == ChangeModeTrusted) {
    allow = true;
    return;
  }
  // Without a query `allow` keeps the value the caller passed in.
  if (!param.OnChangeQuery())
    return;
  TCustomRoomChanger changer(this, &param);
  QueryWithChanger(param, allow, changer);
}

void TCustomRoomConfig::QueryWithChanger(TConfigParam& param, bool& allow,
                                         TCustomRoomChanger& changer) {
  const TParamNotifyEvent& query = param.OnChangeQuery();
  changer.SetUser(fChangingUser);
  // A query that cannot be handed the change decides nothing: the change stays refused.
  if (query.fWithSender)
    query.fWithSender(changer);
  const bool verdict = changer.allow;
  // A refusal with a text leaves by exception, before fAllAllowed and `allow` are written; the
  // text stays readable in fLastError.
  if (!verdict && !changer.Error().empty()) {
    fLastError = changer.Error();
    throw EConfigError(common::Utf16ToUtf8(fLastError));
  }
  // A refusal without a text names the parameter instead: for the mode,
  // "error_synchronize_data#i__.mode".
  if (!verdict)
    fLastError = u"error_synchronize_data#" + (param.Owner() ? param.Owner()->Name() : u"") + u"." +
                 param.Name();
  // One refusal keeps this false through later allowed changes, until resetAllowed is called.
  fAllAllowed = fAllAllowed && verdict;
  allow = verdict;
}

void TCustomRoomConfig::doneChanged(TConfigParam& param) {
  if (!fInterf)
    return;
  TUser* me = fInterf->RoomUser();
  // The room must be done and the window's user too; otherwise, also when done goes back to false,
  // the room is prepared instead.
  const bool finished = param.GetValue().AsBoolean() && me && me->IsDone();
  if (!finished) {
    fInterf->QueuePrepare();
    return;
  }
  if (!fInterf->RestoredFromSave() && fControl) {
    // Trusted, because the room already counts as done here and the baseParam and userPrivate
    // queries would refuse whatever Done changes. A room restored from a save skips this call but
    // still queues its done step.
    TChangeModeScope trusted(*this, ChangeModeTrusted);
    fControl->Done(false, false);
  }
  fInterf->QueueDone();
}

void TCustomRoomConfig::ManagerParamChanged(TConfigParam&) {
  if (fInterf)
    fInterf->QueueChangeManager();
}

void TCustomRoomConfig::modeChanged() {
  if (fInterf) {
    if (TShellSession* session = fInterf->Session())
      session->QueueUpdatePresence();
    fInterf->changeRoomMode();
  }
  // Raised last, after the window has switched, and also for a configuration without a window.
  onModeChanged.AsNotifyEvent(*this);
}

void TCustomRoomConfig::resetToDefaultValues() {
  const bool wasUpdating = Updating();
  SetUpdating(true);
  SetChangeMode(ChangeModeTrusted);
  setEventsEnabled(false);
  // Shared by the normal and the failing path. The batch ends while changes are still trusted, and
  // events come back on only after the changed marks are cleared, so the reset is not announced as
  // a series of changes.
  auto finish = [&] {
    SetUpdating(wasUpdating);
    SetChangeMode(ChangeModeLocal);
    resetChanged();
    setEventsEnabled(true);
  };
  try {
    stepSynchReset();
    if (fInterf)
      fInterf->ClearGameData();
    if (TConfigSection* custom = Find(u"c__"))
      custom->ResetToDefaultValues({Variant(u"id")});
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// A missing parameter reads as 0, the same as a room nobody manages yet.
uint32_t TCustomRoomConfig::GetManager() const {
  TConfigParam* manager = FindRoomParam(*this, u"i__", u"manager");
  return manager ? static_cast<uint32_t>(manager->GetValue().AsInt64()) : 0;
}

void TCustomRoomConfig::SetManager(uint32_t id) {
  get(u"i__").Get(u"manager").SetValue(Variant::OfInt(varLongWord, id));
}

// An offline control always serves; a crmDevel one serves only while the window reports its user
// as manager. Without a control the answer is false.
bool TCustomRoomConfig::isServer() const {
  if (!fControl)
    return false;
  const TControlRequestMode crm = fControl->CRM();
  return crm == crmOffline || (crm == crmDevel && fInterf && fInterf->IsManager());
}

uint32_t TCustomRoomConfig::ID() const {
  TConfigParam* id = FindRoomParam(*this, u"i__", u"id");
  return id ? static_cast<uint32_t>(id->GetValue().AsInt64()) : 0;
}

TRoomMode TCustomRoomConfig::Mode() const {
  TConfigParam* mode = FindRoomParam(*this, u"i__", u"mode");
  // Only the low byte is kept, so 260 would read as 4; a room without the parameter counts as new.
  return mode ? static_cast<TRoomMode>(mode->GetValue().AsInt64() & 0xFF) : rmNew;
}

// An ordinary assignment: outside trusted mode the managerOnly query still decides. Without the
// parameter nothing happens.
void TCustomRoomConfig::SetMode(TRoomMode mode) {
  if (TConfigParam* param = FindRoomParam(*this, u"i__", u"mode"))
    param->SetValue(Variant(int32_t{mode}));
}

bool TCustomRoomConfig::isDone() const {
  TConfigParam* done = FindRoomParam(*this, u"i__", u"done");
  return done && done->GetValue().AsBoolean();
}

bool TCustomRoomConfig::isBeta() const {
  return fInterf && fInterf->TextExists(u".beta");
}

// ---------------------------------------------------------------------------------------------
// TRoomSnapshot

void TRoomSnapshot::Take(TCustomRoomConfig& room) {
  TChangeModeScope trusted(room, ChangeModeTrusted);
  size_t kept = 0;
  for (int s = 0; s < room.SectionCount(); ++s) {
    TConfigSection& section = room.Section(s);
    for (int i = 0; i < section.Count(); ++i) {
      TConfigParam& param = section.Param(i);
      if (param.isLocal())
        continue;
      // What the synchronised term would hold: the developer's parameters only while the
      // room's whole state is being transferred, which change mode 2 says.
      const TParamSynchModes modes = param.paramSynchModes();
      if (fScope == ssSynchronised && !(modes.Has(hsSerialize) || modes.Has(hsDeveloper)))
        continue;
      // Assigned over the last snapshot's entries: their texts keep their storage.
      if (kept == fEntries.size())
        fEntries.emplace_back();
      // `kept` is both the next slot to fill and the number filled so far.
      TEntry& entry = fEntries[kept++];
      entry.SectionName = section.Name();
      entry.Name = param.Name();
      entry.Value = param.GetValue();
      entry.Step = param.stepCounter();
    }
  }
  // Cuts off what a larger earlier snapshot left: after 10 entries, a take of 7 overwrites the
  // first 7 and drops 3.
  fEntries.resize(kept);
}

void TRoomSnapshot::Restore(TCustomRoomConfig& room) const {
  // Trusted, so that no query can refuse to put an old value back.
  TChangeModeScope trusted(room, ChangeModeTrusted);
  for (const TEntry& entry : fEntries) {
    // By name: a handler of the step may have removed a section or parameter.
    TConfigSection* section = room.Find(entry.SectionName);
    TConfigParam* param = section ? section->Find(entry.Name) : nullptr;
    if (!param || (fScope == ssSynchronised && !param->paramSynchModes().Has(hsUnserialize)))
      continue;
    // A counter older than the parameter's leaves the newer value, as a term's would; a value
    // taken without a counter has none in the term either and is put back as it is.
    if (entry.Step != 0 && param->isStepSynch() &&
        !param->StripStepPrefix(UIntToText(entry.Step) + u"/"))
      continue;
    param->SetValue(entry.Value);
  }
  // Called once for the whole restore, even if no entry was put back, and still in trusted mode.
  // Inside a batch it is left out.
  if (!room.Updating() && room.OnConfigChanged)
    room.OnConfigChanged(room);
}

} // namespace qev::client
