// A room's whole shared state: a settings store of sections ("i__" base, "c__" common, "s__"
// served side only, "r__"/"u__" per participant) in which every change a participant sends, or a
// room program makes, is offered to a change query before it is committed. The serving side
// relies on these queries to referee every chat and game; change mode 2 marks trusted changes.
#pragma once

#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "client/shell/glob.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TCustomRoomConfig;
class TCustomRoomCtrl;
class TRoomHost;
class TUser;

// The change modes of a room's data.
constexpr uint8_t ChangeModeLocal = 0;
constexpr uint8_t ChangeModeRequest = 1;
constexpr uint8_t ChangeModeTrusted = 2;

// A refusal's text as room programs set it: one that is not blank refuses with it, a blank one
// clears it and allows.
void SetRefusalText(const std::u16string& text, std::u16string& error, bool& allow);

// One change offered to a parameter's change query; the configuration makes it for the query.
class TCustomRoomChanger : public TObject {
public:
  TCustomRoomChanger(TCustomRoomConfig* aConfig, TConfigParam* aParam)
      : fConfig(aConfig), fParam(aParam) {}
  std::u16string ClassName() const override { return u"TCustomRoomChanger"; }

  void SetUser(TUser* u) { fUser = u; }
  TConfigParam* GetParam() const { return fParam; }
  TUser* User() const { return fUser; }
  TCustomRoomConfig* Config() const { return fConfig; }

  // The parameter's current value and the one being set.
  Variant oldVal() const;
  Variant newVal() const;
  const std::u16string& Error() const { return fError; }
  // A text that is not blank refuses with that text; a blank one clears it and allows.
  void SetError(const std::u16string& text);

  virtual bool isOwner() const;
  bool isManager() const;
  bool isDeveloper() const;
  bool isControl() const { return false; }

  bool allow = false;

private:
  std::u16string fError;
  TCustomRoomConfig* fConfig;
  TConfigParam* fParam;
  TUser* fUser = nullptr;
};

class TCustomRoomConfig : public TConfigManager {
public:
  // The owner is the room window (a TRoomHost) or, for a configuration a control makes for
  // itself, that control; anything else is neither.
  TCustomRoomConfig(TObject* aOwner, std::u16string_view aStrID);
  ~TCustomRoomConfig() override;
  std::u16string ClassName() const override { return u"TCustomRoomConfig"; }

  void Log(std::u16string_view text) override;
  bool IsRoomStore() const override { return true; }
  int SynchRole() const override { return fChangeMode; }
  bool IsSignedInUser(TObject* user) const override;

  // Virtual operations.
  virtual void RegisterParams();
  virtual void prepareServerParams();
  virtual void resetToDefaultValues();
  virtual void ownerChangeQuery(TCustomRoomChanger& changer);
  virtual void modeChanged();
  virtual void registerBaseParams(bool aNoPrepare);
  virtual void registerCustomParams(bool aNoPrepare);
  virtual void ChangeQuery(TConfigParam& param, bool& allow);
  virtual void managerChangeQuery(TCustomRoomChanger& changer);
  virtual uint32_t GetManager() const;
  virtual bool isServer() const;

  // The change queries of the room data. Manager and owner are virtual operations.
  enum class TRoomQuery : uint8_t {
    idChange,
    baseParam,
    managerOnly,
    manager,
    userPrivate,
    owner,
    allowChange,
    serverParam,
    refuseChange
  };
  enum class TQueryLock : uint8_t { Open, Locked };
  // The query as a parameter's change query. A locked one can never be replaced afterwards.
  void SetQuery(TConfigParam& param, TRoomQuery query, TQueryLock lock = TQueryLock::Open);
  // Gives every parameter of the section that has no query this one.
  void DefaultQuery(TConfigSection& section, TRoomQuery query);
  // A change query that is handed the changer; `code` tells one query from another.
  static TParamNotifyEvent ChangerQuery(const void* code,
                                        std::function<void(TCustomRoomChanger&)> query);
  // The verdict of a fixed query (manager and owner ask the virtual operations).
  void RunQuery(TRoomQuery query, TCustomRoomChanger& changer);

  void SetControl(TObject* aControl);
  void ClearControl(const TCustomRoomCtrl* aControl);
  void SetChangeMode(uint8_t aMode) { fChangeMode = aMode; }
  void SetChangingUser(TUser* u) { fChangingUser = u; }
  void resetAllowed() { fAllAllowed = true; }

  uint32_t ID() const;
  TRoomMode Mode() const;
  void SetMode(TRoomMode mode);
  uint32_t Manager() const { return GetManager(); }
  void SetManager(uint32_t id);
  bool isDone() const;
  bool isBeta() const;

  TRoomHost* Interf() const { return fInterf; }
  TCustomRoomCtrl* Control() const { return fControl; }
  uint8_t ChangeMode() const { return fChangeMode; }
  TUser* ChangingUser() const { return fChangingUser; }
  bool AllAllowed() const { return fAllAllowed; }
  const std::u16string& LastError() const { return fLastError; }

  // Set by the room program, each called with the section it may fill.
  TScriptEvent OnPrepareBaseParams, OnPrepareCustomParams, OnPrepareUserPrivateParams,
      OnPrepareServerParams;
  TScriptEvent onModeChanged;

protected:
  void prepareBaseParams();
  // The change query's work once a parameter with a query of its own is being changed, with the
  // changer of the room's kind.
  void QueryWithChanger(TConfigParam& param, bool& allow, TCustomRoomChanger& changer);
  void doneChanged(TConfigParam& param);
  void ManagerParamChanged(TConfigParam& param);

  uint8_t fChangeMode = ChangeModeLocal;
  TRoomHost* fInterf = nullptr;
  TCustomRoomCtrl* fControl = nullptr;
  TUser* fChangingUser = nullptr;
  bool fAllAllowed = true;
  std::u16string fLastError;
  bool fGameFlag = false; // kept for the game room's configuration
};

// Sets a room configuration's change mode (and changing user) for a scope and puts the previous
// ones back when it ends, also by an exception.
class TChangeModeScope {
public:
  TChangeModeScope(TCustomRoomConfig& room, uint8_t mode);
  TChangeModeScope(TCustomRoomConfig& room, uint8_t mode, TUser* user);
  ~TChangeModeScope();
  TChangeModeScope(const TChangeModeScope&) = delete;
  TChangeModeScope& operator=(const TChangeModeScope&) = delete;

private:
  TCustomRoomConfig& fRoom;
  uint8_t fMode;
  TUser* fUser;
  bool fRestoreUser;
};

// Opens a batch of changes unless one runs, and ends it when it opened one.
class TBatchScope {
public:
  explicit TBatchScope(TConfigManager& manager);
  // Ends the batch now (deferred changes go to their queries and may raise).
  void End();
  // Ends it without applying what it deferred: every changed mark is cleared first.
  ~TBatchScope();
  TBatchScope(const TBatchScope&) = delete;
  TBatchScope& operator=(const TBatchScope&) = delete;

private:
  TConfigManager& fManager;
  bool fOpened;
};

// The values of a room's parameters at one moment, to put back when a step is refused: what
// applying the room's term, taken then, would put back, without writing and reading the term (and
// so exactly: a value comes back as it was, not as its text reads). A parameter or section that
// went meanwhile is passed over. Taken again, a snapshot reuses its storage, so that a room's
// steps do not allocate and free the room's size each time.
class TRoomSnapshot {
public:
  // Which parameters are kept: those the room's synchronised term carries, or every one that is
  // not local, as the participant's own steps must put back.
  enum TScope { ssSynchronised, ssAll };
  explicit TRoomSnapshot(TScope scope = ssSynchronised) : fScope(scope) {}
  // Taken in change mode 2, as the term of all sections would be written.
  void Take(TCustomRoomConfig& room);
  // Puts the values back in change mode 2, as reading that term would.
  void Restore(TCustomRoomConfig& room) const;
  // Whether anything is kept: a room without a parameter to keep has no term either.
  bool Empty() const { return fEntries.empty(); }
  void Clear() { fEntries.clear(); }

private:
  struct TEntry {
    std::u16string SectionName, Name;
    Variant Value;
    uint32_t Step;
  };
  std::vector<TEntry> fEntries;
  TScope fScope;
};

class THtScriptParser;
// A member name the rooms' script handlers got for an assignment ("name__set") loses its suffix;
// false for a read or call.
bool RoomAssignedName(std::u16string& name);
// The script side of the room data: TRoomMode's constants, TCustomRoomConfig and
// TCustomRoomChanger. The settings and user classes must be registered before.
void RegisterCustomRoomConfigScript(THtScriptParser& engine);

} // namespace qev::client
