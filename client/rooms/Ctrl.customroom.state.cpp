// The room-state text: a room that runs inside the client keeps it across a restart of its
// program and in its offline save. Lines: the room's data (ordinary sections) as its term, the
// served side's section, the control's extra lines (the program's pending timers first), then
// one line per participant: key "=" record "|" private term "|" public term.
#include "client/rooms/Ctrl.customroom.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.async.h"
#include "client/services/userinfo.h"

#include <memory>

namespace qev::client {

namespace {

// Section terms after the first line are written without the data's own escapes, so a "|" of a
// text value would split a participant's line: it travels as the entity the data's term uses.
constexpr std::u16string_view StateBar = u"&#124;";

std::u16string StateTerm(TConfigSection* section) {
  if (!section)
    return u"*";
  return ReplaceAll(section->SerializeErlang(false, true, true), u"|", StateBar);
}

std::u16string StateTermRead(std::u16string_view field) {
  return ReplaceAll(field, StateBar, u"|");
}

} // namespace

std::vector<std::u16string> RoomTextLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
      ++start;
  }
  if (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

std::u16string TCustomRoomCtrl::SaveExtraState() {
  TRoomHost* host = Interf();
  THtScriptParser* program = host ? host->RoomScript() : nullptr;
  return program ? AsyncQueueOf(*program).GetList() : u"*";
}

void TCustomRoomCtrl::RestoreExtraState(std::vector<std::u16string>& lines) {
  if (lines.empty())
    return;
  const std::u16string timers = std::move(lines.front());
  lines.erase(lines.begin());
  TRoomHost* host = Interf();
  THtScriptParser* program = host ? host->RoomScript() : nullptr;
  auto* window = dynamic_cast<TObject*>(host);
  if (program && window)
    RestoreRoomTimers(*program, *window, timers);
}

std::u16string TCustomRoomCtrl::serializeData() {
  if (!fRoom)
    return {};
  TChangeModeScope trusted(*fRoom, ChangeModeTrusted);
  std::u16string text = fRoom->Serialize(false, false, true, false, true);
  if (text.empty())
    text = u"*";
  text += u'\r';
  const std::u16string server = StateTerm(fRoom->Find(u"s__"));
  text += server.empty() ? u"*" : server;
  text += u'\r';
  text += SaveExtraState();
  for (const auto& [key, user] : fUsers) {
    text += u'\r';
    text += key;
    text += u'=';
    text += user->Serialize();
    text += u'|';
    text += StateTerm(user->PrivateSection());
    text += u'|';
    text += StateTerm(user->PublicSection());
  }
  return TrimStr(text);
}

void TCustomRoomCtrl::unserializeData(const std::u16string& s) {
  const std::u16string text = TrimStr(s);
  if (text.empty() || !fRoom)
    return;
  std::vector<std::u16string> lines = RoomTextLines(text);
  TCustomRoomConfig& room = *fRoom;
  // Each part is read on its own: one that fails is logged and the rest still comes back.
  const auto guarded = [&room](auto&& part) {
    try {
      part();
    } catch (const std::exception& error) {
      room.Log(RoomErrorText(error));
    }
  };
  {
    TChangeModeScope trusted(room, ChangeModeTrusted);
    TBatchScope batch(room);
    for (int part = 0; part < 2 && !lines.empty(); ++part) {
      const std::u16string line = TrimStr(lines.front());
      lines.erase(lines.begin());
      if (line == u"*")
        continue;
      guarded([&] {
        if (part == 0)
          room.Unserialize(line, true);
        else
          room.get(u"s__").UnserializeErlang(StateTermRead(line), true);
      });
    }
    guarded([&] { RestoreExtraState(lines); });
    for (const std::u16string& line : lines) {
      const size_t equals = line.find(u'=');
      const std::u16string key = TrimStr(line.substr(0, equals));
      if (key.empty() || equals == std::u16string::npos)
        continue;
      const StringArray fields = Explode(u"|", TrimStr(line.substr(equals + 1)));
      if (fields.size() != 3) {
        room.Log(u"room state: participant " + key + u" skipped");
        continue;
      }
      const std::u16string privateTerm = StateTermRead(fields[1]);
      const std::u16string publicTerm = StateTermRead(fields[2]);
      guarded([&] {
        auto user = std::make_unique<TUser>(false);
        user->Unserialize(fields[0]);
        // A participant is listed under its id: a record of another user would give it that
        // user's private section, or a listed participant another's identity.
        if (UIntToText(user->ID()) != key) {
          room.Log(u"room state: participant " + key + u" holds the record of user " +
                   UIntToText(user->ID()));
          return;
        }
        if (TUser* listed = findUserByName(key)) {
          listed->Unserialize(fields[0]);
          if (MeaningfulTerm(privateTerm) && listed->PrivateSection())
            listed->PrivateSection()->UnserializeErlang(privateTerm, true);
          if (MeaningfulTerm(publicTerm) && listed->PublicSection())
            listed->PublicSection()->UnserializeErlang(publicTerm, true);
          return;
        }
        userConnect(key, std::move(user), privateTerm, publicTerm, false);
      });
    }
    if (TRoomHost* host = Interf())
      guarded([&] { host->GameDataLoaded(); });
    guarded([&] { batch.End(); });
  }
  guarded([&] { onUnserialized.AsNotifyEvent(*this); });
}

} // namespace qev::client
