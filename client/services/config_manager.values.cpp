// Parameter values as scripts and users see them: stored positions of the game types turned into
// the objects they name and back, and the display text of a value.
#include "client/services/config_manager.h"

#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.rooms.h"
#include "client/services/scriptargs.h"
#include "common/utf.h"

namespace qev::client {

// Converts parameter values between their stored form and what scripts and users get. ScriptView
// turns a stored number into the object it names, and the extracted methods apply it to the
// current, old and raw values. compressValue goes the other way: it converts what a script gives,
// hands the result to SetValue and then advances the synchronisation step. formattedValue produces
// display text, from a script's handler if one is set, otherwise from PlainDisplayText.
// SettingsShell is the shared access to the application and starts null, so the code here tests it
// before use.
TSettingsShell* SettingsShell = nullptr;

// A missing shell, settings object, section or parameter gives false, and so does a value whose
// conversion throws. A caller therefore cannot tell an absent setting from one that is off.
bool AppSettingBool(std::u16string_view section, std::u16string_view name) {
  TConfigManager* app = SettingsShell ? SettingsShell->AppSettings() : nullptr;
  TConfigSection* s = app ? app->Find(section) : nullptr;
  TConfigParam* p = s ? s->Find(name) : nullptr;
  try {
    return p && p->GetValue().AsBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

bool IsElementType(TConfigParamType type) {
  return type == cpCard || type == cpSquare || type == cpDice;
}

// The stored position (1-based, 0 for none) as a count-checked index.
bool PositionIn(const Variant& stored, int count, int& index) {
  if (stored.IsEmptyOrNull() || stored.IsArray())
    return false;
  const int64_t v = stored.AsInt64();
  if (v <= 0 || v > count)
    return false;
  // With a count of 52, a stored 1 gives index 0 and 52 gives 51, while 0 and 53 are refused and
  // leave index untouched.
  index = static_cast<int>(v - 1);
  return true;
}

// The conversion error of a value that names no object of the parameter's kind.
[[noreturn]] void RaiseNotOfKind(const TConfigParam& param, std::u16string_view given) {
  throw EVariantError("Could not convert " + common::Utf16ToUtf8(given) + " to the value of " +
                      common::Utf16ToUtf8(param.Name()));
}

} // namespace

Variant TConfigParam::ScriptView(const Variant& stored) const {
  if (IsElementType(fType)) {
    auto* data = dynamic_cast<TSettingsExData*>(fObject);
    int index = 0;
    // A parameter without its data object, or with a position out of range, shows scripts a null
    // object instead of raising an error.
    if (!data || !PositionIn(stored, data->Count(), index))
      return ObjectToVar(nullptr);
    return ObjectToVar(data->Element(index));
  }
  if (fType == cpPlayer) {
    TConfigManager* manager = Manager();
    // Outside a game room store no player list is consulted, and the script gets the stored number
    // itself.
    if (!manager || !manager->IsGameRoomStore())
      return stored;
    int index = 0;
    if (!PositionIn(stored, manager->countPlayers(), index))
      return ObjectToVar(nullptr);
    return ObjectToVar(manager->PlayerAt(index));
  }
  return stored;
}

Variant TConfigParam::extractedValue(TSlot* args, int count) const {
  // The arguments pick one element: one index for dice or cards, two for a board. If their number
  // does not suit the item's kind, the whole object is returned.
  if (fType == cpExData) {
    auto* item = dynamic_cast<TSettingsExDataItem*>(fObject);
    TScriptArgs a(args, count);
    if (item && count == 1 &&
        (item->ItemKind() == TSettingsExDataItem::TKind::Dice ||
         item->ItemKind() == TSettingsExDataItem::TKind::Cards))
      return ObjectToVar(item->GetAt(a[0].AsInteger()));
    if (item && count == 2 && item->ItemKind() == TSettingsExDataItem::TKind::Board)
      return ObjectToVar(item->GetAt(a[0].AsInteger(), a[1].AsInteger()));
    return ObjectToVar(fObject);
  }
  return ScriptView(GetValue());
}

Variant TConfigParam::extractedOldValue() const {
  // An cpExData value is not a position, so it bypasses ScriptView.
  return fType == cpExData ? fOldVal : ScriptView(fOldVal);
}

Variant TConfigParam::extractedRealValue() const {
  return fType == cpExData ? fValue : ScriptView(fValue);
}

// Conversion comes first and may throw; SetValue and the step increment follow only when it
// succeeds, so a refused value changes neither.
void TConfigParam::compressValue(const Variant& res) {
  Variant stored;
  switch (fType) {
  case cpBool:
    stored = Variant(res.AsBoolean());
    break;
  case cpInt:
  case cpEnum:
  case cpSet:
    stored = Variant(res.AsInteger());
    break;
  case cpUint:
    // Read as 64 bits first, so that 3000000000, too large for a signed 32-bit integer, still gets
    // through.
    stored = Variant::OfInt(varLongWord, static_cast<uint32_t>(res.AsInt64()));
    break;
  case cpInt64:
    stored = Variant(res.AsInt64());
    break;
  case cpUInt64:
    stored = Variant::OfInt(varUInt64, static_cast<int64_t>(res.AsUInt64()));
    break;
  case cpFloat:
    stored = Variant(res.AsDouble());
    break;
  case cpStr:
  case cpUStr:
    stored = Variant(res.AsString());
    break;
  case cpDynArr:
    stored = res;
    break;
  case cpPlayer:
  case cpCard:
  case cpSquare:
  case cpDice: {
    // Only an object, or empty or null for none, is accepted here; a script cannot assign a bare
    // position number.
    if (!res.IsEmptyOrNull() && !res.IsObject())
      RaiseNotOfKind(*this, res.ToText());
    TObject* given = res.IsEmptyOrNull() ? nullptr : res.AsObject();
    int32_t position = 0;
    if (given && fType == cpPlayer) {
      auto* player = dynamic_cast<TSettingsPlayer*>(given);
      if (!player)
        RaiseNotOfKind(*this, given->ClassName());
      // Adding 1 mirrors the subtraction in PositionIn: index 0 is stored as 1, which keeps 0 free
      // for "none".
      position = player->realIndex() + 1;
    } else if (given) {
      auto* element = dynamic_cast<TExDataElement*>(given);
      // The element must also be of this parameter's own kind: a die given to a card parameter is
      // refused although both are TExDataElement.
      if (!element || element->ElementType() != fType)
        RaiseNotOfKind(*this, given->ClassName());
      position = element->globalIndex() + 1;
    }
    stored = Variant(position);
    break;
  }
  case cpExData:
    // The given value is not used and SetValue is not called; only the step advances.
    stepSynchIncrement();
    return;
  }
  SetValue(stored);
  stepSynchIncrement();
}

std::u16string TConfigParam::PlainDisplayText() {
  TConfigManager* manager = Manager();
  // In a game room a team is shown as its members: the players whose public "team" value equals
  // this one. Two matches read "Ann, Bob." with a closing full stop, a single match just "Ann",
  // and no match gives an empty text.
  if (fName == u"team" && manager && manager->IsGameRoomStore()) {
    TSettingsRoom* room = manager->RoomInterf();
    std::u16string names;
    int joined = 0;
    for (int i = 0; i < manager->countPlayers(); ++i) {
      TSettingsPlayer* player = manager->PlayerAt(i);
      TConfigSection* section = player ? player->PublicSection() : nullptr;
      TConfigParam* team = section ? section->Find(u"team") : nullptr;
      if (!team || !VarEquals(team->GetValue(), fValue))
        continue;
      const std::u16string name = player->PlayerName();
      if (joined++ > 0)
        names += u", ";
      names += room ? room->Translit(name) : name;
    }
    if (joined >= 2)
      names += u".";
    return names;
  }
  switch (fType) {
  case cpEnum: {
    const int64_t index = GetValue().AsInt64();
    // An index outside the list gives an empty text; with three names, 0 to 2 are valid.
    return index >= 0 && index < static_cast<int64_t>(fEnums.size())
               ? fEnums[static_cast<size_t>(index)]
               : std::u16string();
  }
  case cpSet:
    return SetToText(GetValue().AsInt64());
  case cpExData: {
    auto* item = dynamic_cast<TSettingsExDataItem*>(fObject);
    if (item && item->ItemKind() == TSettingsExDataItem::TKind::Cards) {
      // formattedValue catches this, logs it and returns an empty text.
      if (!SettingsShell)
        throw EConfigError("no client language to count the cards in");
      return SettingsShell->GetNum(u"num_of_cards", 1, item->CountCards());
    }
    return fValue.ToText();
  }
  default:
    return fValue.ToText();
  }
}

std::u16string TConfigParam::formattedValue(int16_t aMode, bool aInit) {
  TConfigManager* manager = Manager();
  try {
    // A script handler takes precedence whatever aMode is, and receives the parameter, the mode
    // and aInit. Without one, only a negative aMode yields text.
    if (TScriptFunc* format = onFormatValue.Func()) {
      THtScriptParser* engine = nullptr;
      // A room store uses its room's script engine and does not fall back to the main script: with
      // no room or no engine the text is empty.
      if (manager && manager->IsRoomStore()) {
        TSettingsRoom* room = manager->RoomInterf();
        engine = room ? room->Script() : nullptr;
      } else if (SettingsShell) {
        engine = SettingsShell->MainScript();
      }
      if (!engine)
        return {};
      Variant text = engine->RunFunction(
          *format, {ObjectToVar(this), Variant::OfInt(varSmallint, aMode), Variant(aInit)});
      return text.ToText();
    }
    if (aMode < 0)
      return PlainDisplayText();
  } catch (const std::exception& error) {
    // A failing handler or conversion must not break the display, so the error goes to the
    // manager's log, if there is a manager, and the caller gets an empty text.
    const std::u16string section = fOwner ? fOwner->Name() : u"";
    if (manager)
      manager->Log(section + u"." + fName + u": " + common::Utf8ToUtf16(error.what()));
  }
  return {};
}

} // namespace qev::client
