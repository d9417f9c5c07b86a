// A participant's steps: a step opened, changed and sent to the serving side, its reply applied
// or rolled back, and the steps of the others and of the serving side applied as they arrive.
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.system.h"
#include "client/rooms/Interf.customroom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "common/utf.h"

#include <charconv>

namespace qev::client {

namespace {

// The value of a reply line named `name` ("c=..."); empty when there is none.
std::u16string LineValue(const std::vector<std::u16string>& lines, std::u16string_view name) {
  for (const std::u16string& line : lines)
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == u'=')
      return line.substr(name.size() + 1);
  return {};
}

// Applies a term the service sent. A term that does not read (a value of the wrong kind) is
// logged by the room's configuration and passed over: the reply's other lines still apply, and a
// bad reply never leaves the window's reply handling.
template <class TApply> void ApplyServiceTerm(TApply&& apply) {
  try {
    apply();
  } catch (const std::exception&) {
  }
}

} // namespace

bool TCustomRoomInterf::synchPrepare(bool resetchangeflag) {
  if (Destroyed() || !TGuiInterf::GetinterfInitialized() || !fRoom || !fControl)
    return false;
  if (fRoom->Updating()) {
    fRoom->SetUpdating(false);
    fRoom->SetUpdating(true);
  }
  if (resetchangeflag)
    fRoom->resetChanged();
  statusExDataReset();
  fRoom->resetAllowed();
  fRoom->SetChangingUser(fUser);
  fSynchSaved.Take(*fRoom);
  return !fSynchSaved.Empty();
}

bool TCustomRoomInterf::synchDone(bool synchd) {
  if (!fRoom || !fControl)
    return false;
  if (!fRoom->AllAllowed()) {
    std::u16string error = fRoom->LastError();
    if (error.empty())
      error = u"error_synchronize_data";
    RaiseScriptError(error);
  }
  TConfigSection& custom = fRoom->get(u"c__");
  if (synchd && shouldIncreaseID) {
    TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
    custom.Get(u"id").SetValue(Variant::OfInt(varUInt64, CustomStepId(*fRoom) + 1));
  }
  const std::u16string term = TrimStr(fRoom->Serialize(true, true, false, false, false));
  if (term.empty())
    return false;
  std::weak_ptr<bool> alive = fAlive;
  const bool sent = fControl->sendRequest(
      u"synch",
      {Variant(term), Variant(synchd ? u"synchd" : u"nosynchd"),
       Variant(common::Utf8ToUtf16(std::to_string(CustomStepId(*fRoom))))},
      [this, alive](const TRoomReply& reply) {
        if (!alive.expired() && !Destroyed())
          SynchReply(reply);
      },
      false, nullptr, nullptr, u"");
  if (onSynchDone.Assigned())
    onSynchDone.AsNotifyEvent(*this);
  return sent;
}

void TCustomRoomInterf::SynchReply(const TRoomReply& reply) {
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  TBatchScope batch(*fRoom);
  std::vector<std::u16string> lines = RoomTextLines(reply.Data);
  if (!lines.empty() && lines.front() == u"ok")
    lines.erase(lines.begin());
  ProcessReplyLines(lines, true);
  batch.End();
}

bool TCustomRoomInterf::ProcessReplyLines(std::vector<std::u16string>& lines, bool aApply) {
  for (size_t i = 0; i < lines.size();) {
    const std::u16string& line = lines[i];
    if (line.starts_with(u"err:")) {
      const std::u16string message = line.substr(4);
      if (message.starts_with(u"incorrect_composition_of_game_players#")) {
        Close(false);
      } else {
        ReplyError(message, LineValue(lines, u"c"), LineValue(lines, u"t"),
                   LineValue(lines, u"p"));
      }
      return false;
    }
    if (line.starts_with(u"c=")) {
      fCommonConf = line.substr(2);
      if (aApply)
        ApplyServiceTerm([&] { fRoom->Unserialize(fCommonConf, false); });
    } else if (line.starts_with(u"h=")) {
      ApplyServiceTerm([&] { fRoom->Unserialize(line.substr(2), false); });
    } else if (line.starts_with(u"p=")) {
      fPrivateConf = line.substr(2);
      if (aApply)
        ApplyServiceTerm([&] { ApplyPrivate(fPrivateConf); });
    } else {
      ++i;
      continue;
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

void TCustomRoomInterf::ReplyError(const std::u16string& aMsg, const std::u16string& aConf,
                                   const std::u16string& /*aPlayer*/,
                                   const std::u16string& aPrivate) {
  if (!aMsg.empty())
    AnnounceError(aMsg);
  std::optional<TChangeModeScope> trusted;
  std::optional<TBatchScope> batch;
  if (fRoom->ChangeMode() != ChangeModeTrusted) {
    trusted.emplace(*fRoom, ChangeModeTrusted);
    batch.emplace(*fRoom);
  }
  if (MeaningfulTerm(aConf))
    ApplyServiceTerm([&] { fRoom->Unserialize(aConf, true); });
  if (MeaningfulTerm(aPrivate))
    ApplyServiceTerm([&] { ApplyPrivate(aPrivate); });
  if (batch)
    batch->End();
}

bool TCustomRoomInterf::synchCancel(bool showerror) {
  const bool saved = !fSynchSaved.Empty();
  if (saved) {
    fRoom->resetChanged();
    {
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      TBatchScope batch(*fRoom);
      fSynchSaved.Restore(*fRoom);
      batch.End();
    }
    fRoom->resetChanged();
    if (fRoomState == rsDone && fServerID != 0 && fUser != nullptr &&
        !UserFinished(*fUser)) {
      // Refused while still entering: the room cannot be joined as it is.
      if (LiveMainInterface() != nullptr)
        showMessageErr(Translate(fRoom->LastError()));
      else
        WriteLog(fInterfIDStr + u": " + Translate(fRoom->LastError()));
      Close(false);
    } else if (showerror) {
      AnnounceError(fRoom->LastError());
    }
  }
  RefreshExData(*this, false);
  return saved;
}

void TCustomRoomInterf::roomSynchronize(const std::u16string& aID, const std::u16string& aSender,
                                        const std::u16string& aConf,
                                        const std::u16string& aUserPrivate,
                                        const std::u16string& aPlayerPrivate, bool /*aInternal*/) {
  if (!fRoom || !fControl)
    return;
  const std::string digits = common::Utf16ToUtf8(aID);
  uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      id < CustomStepId(*fRoom)) {
    WriteLog(u"Error custom synchronize: " + aID + u"/" + aSender + u"/" + aConf + u"/" +
             aUserPrivate + u"/" + aPlayerPrivate);
    return;
  }
  TUser* sender = nullptr;
  bool wasDone = false;
  uint8_t mode = ChangeModeTrusted;
  if (aSender != u"*") {
    sender = fControl->findUserByName(aSender);
    if (sender == nullptr && fUserInvolved) {
      WriteLog(u"Error custom synchronize (user not found: " + aSender + u")");
      return;
    }
    // A window that is no participant of its own control (a custom room entered at the service)
    // never learns who else is there: the serving side has checked the step, which is applied as
    // one of its own, or this copy of the room would miss every other participant's change.
    if (sender != nullptr) {
      wasDone = UserFinished(*sender);
      mode = ChangeModeRequest;
    }
  }
  {
    TChangeModeScope scope(*fRoom, mode, sender);
    fRoom->resetAllowed();
    TBatchScope batch(*fRoom);
    if (aConf != u"*")
      fRoom->Unserialize(aConf, false);
    if (MeaningfulTerm(aUserPrivate))
      ApplyPrivate(aUserPrivate);
    batch.End();
    EndPanelBatch();
  }
  fRoom->SetChangingUser(fUser);
  if (sender != nullptr && !wasDone && UserFinished(*sender))
    fControl->userDone(*sender);
  if (aSender == u"*") {
    if (!ServedHere() && fControl->onSynchronized.Assigned()) {
      statusExDataReset();
      TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
      TBatchScope batch(*fRoom);
      fControl->onSynchronized.AsNotifyEvent(*fControl);
      batch.End();
    }
    if (onSynchronized.Assigned())
      onSynchronized.AsNotifyEvent(*this);
  }
}

// A window waiting on the settings panel keeps the panel's batch open, and a step applied in it
// was only deferred: the step ends that batch with its own, so that what it changed takes effect
// now. Above all the manager's "done", which starts the room of a user who entered while it was
// still being prepared; deferred, his window stayed on the panel, asking for settings that were
// not his to give.
void TCustomRoomInterf::EndPanelBatch() {
  if (fRoomState == rsPrepare && fRoom && fRoom->Updating())
    fRoom->SetUpdating(false);
}

void TCustomRoomInterf::roomSynchronize(uint64_t cid, const std::u16string& sender,
                                        const std::u16string& conf, const std::u16string& priv,
                                        const std::u16string& extra, bool local) {
  roomSynchronize(common::Utf8ToUtf16(std::to_string(cid)), sender, conf, priv, extra, local);
}

void TCustomRoomInterf::timeOutEvent(THtScriptParser& /*sender*/, bool before) {
  if (!fRoom || !fControl)
    return;
  ServedTimerStep(*fControl, before);
  if (!before)
    StartInterfaceAnimations(*this);
}

bool TCustomRoomInterf::ScriptSynchPrepare(bool resetchangeflag, bool updating) {
  const bool result = synchPrepare(resetchangeflag);
  if (result) {
    fRoom->SetUpdating(updating);
    fSyncing = true;
  }
  return result;
}

bool TCustomRoomInterf::ScriptSynchDone(bool synchd) {
  bool result = false;
  // A step that fails (its deferred changes refused as the batch ends, or refused before it is
  // sent) is no longer under way either.
  try {
    if (fRoom->Updating())
      fRoom->SetUpdating(false);
    result = synchDone(synchd);
  } catch (...) {
    fSyncing = false;
    throw;
  }
  fSyncing = false;
  StartInterfaceAnimations(*this);
  return result;
}

} // namespace qev::client
