// The serving side of a room: its participants, the room requests ("get", "out", "synch",
// "info" and those the room program registers), every step of changes checked against the room
// data's change queries, and the pushes that keep each participant's copy in step, buffered and
// flushed every 100 ms as if the service had sent them. It also routes the requests of its room
// window: served here (offline, development) or sent to the service (internet).
#pragma once

#include "client/cross_controls/CC.control.timer.h"
#include "client/rooms/Room.custom.h"
#include "client/rooms/RoomHost.h"
#include "client/scripter/htscriptparse.registry.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::client {

class TCustomRoomCtrl;
class TUser;

// How often buffered pushes are handed on.
constexpr int PushFlushIntervalMs = 100;

// One request name that the room program serves.
class TRequestIntercept : public TObject {
public:
  explicit TRequestIntercept(TCustomRoomCtrl* aControl) : fControl(aControl) {}
  std::u16string ClassName() const override { return u"TRequestIntercept"; }

  TUser* User() const;
  void SetUser(TUser* u);
  const std::vector<Variant>& Params() const { return fParams; }
  void SetParams(std::vector<Variant> params) { fParams = std::move(params); }
  int countParams() const { return static_cast<int>(fParams.size()); }
  TCustomRoomCtrl* Control() const { return fControl; }
  void ForgetControl() { fControl = nullptr; }

  std::u16string Response;
  std::u16string Data;
  TScriptEvent onRequest;

private:
  uint32_t fUser = 0; // by handle: the user may leave the room while a program holds this
  std::vector<Variant> fParams;
  TCustomRoomCtrl* fControl;
};

// A buffered push line and the keys of the users it is for ("|"-separated).
struct TRoomPush {
  std::u16string Users;
  std::u16string Line;
};

class TCustomRoomCtrl : public TObject {
public:
  TCustomRoomCtrl(TControlRequestMode aCRM, std::u16string_view aName, uint32_t aServerID,
                  TCustomRoomConfig* aRoom);
  ~TCustomRoomCtrl() override;
  std::u16string ClassName() const override { return u"TCustomRoomCtrl"; }
  TCustomRoomCtrl(const TCustomRoomCtrl&) = delete;
  TCustomRoomCtrl& operator=(const TCustomRoomCtrl&) = delete;

  // Virtual operations.
  virtual void Done(bool afterrestart, bool started);
  virtual void initUserParams(TUser& u, const std::u16string& aPrivate,
                              const std::u16string& aPublic);
  virtual bool deinitUserParams(TUser& u);
  virtual std::u16string requestProcessing(const std::u16string& aLang, const std::u16string& aName,
                                           const std::vector<Variant>& aParams,
                                           const std::u16string& aUser,
                                           const std::u16string& aData);
  virtual void userDone(TUser& u);
  virtual TUser* UserSynchronized(const std::u16string& aUser, bool aProhibitUpdateLastSynch);
  virtual void doneSynchronized(bool /*aParam*/) {}
  virtual void Log(const std::u16string& /*s*/) {}
  virtual void updateLastSynch(bool aUpdate, bool aProhibit);
  virtual bool checkDowntime() { return false; }
  // The extra lines of the room state: the base writes the room program's pending timers, and
  // reads them (the first of `lines`, removed) starting them again inside the window's timer
  // hook.
  virtual void RestoreExtraState(std::vector<std::u16string>& lines);
  virtual std::u16string SaveExtraState();
  // The constructor runs this class's Init; a derived control runs its own from its constructor.
  virtual void Init(std::u16string_view aName, uint32_t aServerID, TCustomRoomConfig* aRoom);
  virtual void Finalize();
  virtual void synchRequest(const std::u16string& aUser, const std::vector<Variant>& aParams,
                            std::u16string& result);
  virtual std::u16string outRequestExtra(TUser& /*u*/, const std::vector<Variant>& /*aParams*/) {
    return {};
  }
  virtual std::u16string userExtraText(TUser& /*u*/, bool /*aOnlychanged*/) { return {}; }
  virtual uint32_t nextManager(TUser& /*u*/, bool /*flag*/) { return 0; }
  virtual void afterConfigNotification() {}
  virtual void userSynchd(const std::u16string& aUser);

  // The room's whole state as text (data, served side, extra lines, participants), and read
  // back: what a restart of the room program keeps, and what an offline save holds. Reading
  // reports nothing: a line or field it cannot use is logged and skipped.
  std::u16string serializeData();
  void unserializeData(const std::u16string& s);

  // Lifetime.
  void Clear();
  void ClearScriptEvents();
  void start();
  void Prepare();
  void setManager(uint32_t aValue);
  void setServerID(uint32_t aValue);
  // The configuration given to this control is going away.
  void RoomGone(const TCustomRoomConfig* room);

  // Participants. userConnect takes the user; the listed one is returned.
  TUser* userConnect(const std::u16string& n, std::unique_ptr<TUser> u,
                     const std::u16string& aPrivate, const std::u16string& aPublic, bool aControl);
  void userDisconnect(TUser* u);
  void userDisconnect(const std::u16string& key);
  bool userDestroy(TUser* u);
  TUser* getUser(int aIndex) const;
  TUser* findUserByID(uint32_t uid) const;
  TUser* findUserByName(std::u16string_view aName) const;
  TUser* getActiveUser() const { return findUserByName(fUser); }
  int indexOfUser(const TUser* aUser, bool skipInv) const;
  std::u16string getUserName(const TUser* u) const;
  int countUsers() const { return static_cast<int>(fUsers.size()); }
  int countVisibleUsers() const;
  std::u16string getAllUserNames(std::u16string_view exclude) const;

  // Requests.
  TRequestIntercept* requestIntercept(std::u16string_view aGet);
  TRequestIntercept* findIntercept(std::u16string_view aName) const;
  bool sendRequest(const std::u16string& aRequest, const std::vector<Variant>& aParams,
                   TRoomReplyProc aProc, bool aReplyOnFail, TRoomLocalReplyProc aReqProc,
                   TRoomPackageProc aGetProc, const std::u16string& aSha);
  std::u16string roomRequest(uint32_t /*aSid*/, const std::u16string& /*aReq*/,
                             const Variant& /*aParams*/, const Variant& /*aData*/) {
    return {};
  }
  std::u16string titleByLang(const Variant& aID);
  std::u16string descriptionByLang(const Variant& aID);
  void commandExecute(const std::u16string& aCmd);
  std::u16string userPropertiesChanged(const std::u16string& aUser, const Variant& aPoints,
                                       const Variant& aRank, const Variant& aName,
                                       const Variant& aResources);
  static bool Testing(std::u16string_view aIndex) { return aIndex == u"true"; }

  // Pushes.
  void sendNotification(const std::u16string& aUsers, const std::u16string& aNotification);
  void sendNotification(const std::u16string& aUsers, const std::u16string& aNotification,
                        const std::u16string& aRequest);
  void ExtractNotifications(std::u16string_view s);
  std::u16string sendRoomConfigNotification(TUser* aSender, bool aForAll, bool aOnlychanged);
  // Hands the buffered pushes to the host now (the flush timer's work).
  void FlushNotifications();
  const std::vector<TRoomPush>& PendingPushes() const { return fNotifications; }

  // The room program's include files.
  std::vector<std::u16string> getIncludeFiles(std::u16string_view aName) const;
  static int includeExists(std::u16string_view aFN, const std::vector<std::u16string>& files);

  // Properties.
  TControlRequestMode CRM() const { return fCRM; }
  TCustomRoomConfig* Room() const { return fRoom; }
  TRoomHost* Interf() const { return fRoom ? fRoom->Interf() : nullptr; }
  uint32_t serverID() const { return fServerID; }
  const std::u16string& Name() const { return fName; }
  const std::u16string& InterfIDStr() const { return fInterfIDStr; }
  const std::u16string& Lang() const { return fLang; }
  const std::u16string& CurrentUser() const { return fUser; }
  bool interfInitialized() const { return fInterfInitialized; }
  bool CloseWhenAllUsersLeave = true;
  std::vector<uint32_t> relatedRooms;
  bool autoUpdateLastSynch = true;
  // The last synchronisation step, in calendar time (TDateTime form for scripts).
  double lastSynch = 0;
  TObject* Thread() const { return fThread; }
  void setThread(TObject* aThread) { fThread = aThread; }
  bool FlushArmed() const { return fSendNotsTimer && fSendNotsTimer->Enabled(); }

  TScriptEvent onInitialized, onDone, onUserConnect, onSynchronized, onUnserialized,
      onUserDisconnect;

protected:
  std::u16string getRequest(const std::u16string& aUser, const std::vector<Variant>& aParams);
  std::u16string outRequest(const std::u16string& aUser, const std::vector<Variant>& aParams);
  std::u16string infoRequest(const std::u16string& aUser);
  // The after-processing of a request the room program intercepts: its handler runs with the
  // request and its response, when not empty, joins the reply on a line of its own.
  void RunRequestIntercept(TRequestIntercept* intercept, const std::vector<Variant>& aParams,
                           const std::u16string& aUser, const std::u16string& aData,
                           std::u16string& reply);
  // A request a derived layer serves itself: the user and language noted, the reply of `serve`
  // followed by the program's intercept of that name, the pushes armed, a failure made "err:".
  std::u16string ServeOwnRequest(const std::u16string& aLang, const std::u16string& aName,
                                 const std::vector<Variant>& aParams, const std::u16string& aUser,
                                 const std::u16string& aData,
                                 const std::function<std::u16string()>& serve);
  void armNotifications();
  // The participant behind a request, else "user_not_found#<key>".
  TUser& ListedUser(const std::u16string& aUser) const;
  // The listed participant that is the window's own user; nil when none is.
  TUser* OwnParticipant() const;
  std::u16string OwnUserKey() const;
  // CR, key "#" record ["#" public term] of every finished participant but `except`.
  std::u16string OthersRecords(const TUser* except);
  bool LocalRequest(TCustomRoomCtrl& target, const std::u16string& aRequest,
                    const std::vector<Variant>& aParams, const TRoomReplyProc& aProc,
                    bool aReplyOnFail, const TRoomLocalReplyProc& aReqProc);
  bool PackageRequest(const std::vector<Variant>& aParams, TRoomReplyProc aProc, bool aReplyOnFail,
                      TRoomPackageProc aGetProc, const std::u16string& aSha);

  std::vector<TRoomPush> fNotifications;
  std::u16string fCommands;
  std::u16string fName;
  TControlRequestMode fCRM;
  std::vector<std::pair<std::u16string, std::unique_ptr<TUser>>> fUsers;
  TCustomRoomConfig* fRoom = nullptr;
  std::unique_ptr<TCustomRoomConfig> fOwnRoom;
  std::vector<std::pair<std::u16string, std::unique_ptr<TRequestIntercept>>> fRequestList;
  bool fRoomCrt = false;
  uint32_t fServerID = 0;
  std::u16string fLang;
  std::u16string fUser;
  TObject* fThread = nullptr;
  std::unique_ptr<TControlTimer> fSendNotsTimer;
  // The last step's snapshot, lent to the next so that its storage serves every step.
  std::unique_ptr<TRoomSnapshot> fStepBackup;
  bool fInterfInitialized = false;
  std::u16string fInterfIDStr;
};

// Walks a control's participants for "for u in control".
class TUserEnumerator : public THtScriptEnumerator {
public:
  explicit TUserEnumerator(TCustomRoomCtrl& control) : fControl(control) {}
  bool Next() override { return ++fIndex < fControl.countUsers(); }
  void GetCurrent(Variant& value) override;

private:
  TCustomRoomCtrl& fControl;
  int fIndex = -1;
};

// Now as a date-time (days since 1899-12-30), on the window's clock, else the process's.
double RoomDateTimeNow(TRoomHost* host);

// c__.id, the room's step counter; 0 while the room has none.
uint64_t CustomStepId(const TConfigManager& room);

// The text of an error of a room's data, control or program (a script error's own message).
std::u16string RoomErrorText(const std::exception& error);

// The lines of a room's text (a reply, a state); CR, LF and CR LF each end one, and a last empty
// line is none.
std::vector<std::u16string> RoomTextLines(std::u16string_view text);

// A received or saved term that says something: neither empty nor "*".
inline bool MeaningfulTerm(const std::u16string& term) {
  return !term.empty() && term != u"*";
}

// Runs a script event so that its errors reach the caller (a request's intercept: its failure
// is the request's error reply).
void RunScriptEventRaising(const TScriptEvent& event, TObject& sender);

// Around a script timer of a room served here (before: true, then false): the timer's procedure
// runs as a step of the serving side, every change allowed, and is counted and pushed after it.
void ServedTimerStep(TCustomRoomCtrl& control, bool before);

class THtScriptParser;
// Starts the timers of a timer list ("name/ms" items joined by "|") again, each running its
// procedure inside the host's timer hook and only while the host exists. A name the program
// does not declare is skipped.
void RestoreRoomTimers(THtScriptParser& engine, TObject& host, const std::u16string& list);
// The script side of the room control: TRequestIntercept, TCustomRoomCtrl with its enumerator,
// and the rooms' SetTimeout. The room data's classes must be registered before.
void RegisterCustomRoomCtrlScript(THtScriptParser& engine);

} // namespace qev::client
