// The MIDI editor's event filter of a take, kept by REAPER as the EVTFILTER line of the item's
// state chunk: read, changed value by value, and written back only when something changed.
#include "extension/host/speaker.format.h"
#include "extension/model/midieditor.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reatakes.h"
#include "extension/model/ureaper.h"

#include <algorithm>
#include <charconv>

namespace qev::ext {

namespace {

// Moves the filter values between the item's state chunk and an array of doubles. The Fields table
// drives the conversions: a row's place gives the array slot and, one higher, the position on the
// line, while its Real flag picks the text format. Load refills the array and clears the changed
// flag, Set raises it, and Save rewrites the chunk only while it is raised.
constexpr std::string_view LineKey = "EVTFILTER";

// An optional sign and decimal digits, nothing else.
double StrictInteger(const std::string& text, std::string_view field) {
  std::int32_t value = 0;
  // std::from_chars takes a minus but no leading plus, so the plus is stepped over here.
  const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(first, last, value);
  // Parsing must reach last, so "12a" fails at the letter, and a number beyond 32 bits is an error
  // instead of wrapping.
  if (text.empty() || error != std::errc() || ptr != last) {
    throw EModelError("'" + text + "' is not a valid integer value (EVTFILTER " +
                      std::string(field) + ")");
  }
  return value;
}

// Five decimals with "." whatever the system's separator, and -1 as "-1".
std::string RealText(double value) {
  std::string text = FloatToStrDigits(5, value);
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

std::string DefaultText(const TMidiFilter::TFieldInfo& field) {
  return field.Real ? RealText(field.Default) : std::to_string(static_cast<int>(field.Default));
}

} // namespace

// Rows must stay in the order of TField, whose enumerators index both this table and fValues.
const TMidiFilter::TFieldInfo TMidiFilter::Fields[FieldCount] = {
    {"Channels", false, -1}, {"EventType", false, -1}, {"Key", false, -1},
    {"ValLo", false, -1},    {"ValHi", false, -1},     {"Param6", false, 0},
    {"State", false, 0},     {"Val", false, 0},        {"Len", false, 0},
    {"LenLo", true, -1},     {"LenHi", true, -1},      {"PosLo", true, -1},
    {"PosHi", true, -1},     {"Pos", false, 0},        {"PosRepeat", true, -1},
    {"Param", false, 0},     {"ParamLo", false, -1},   {"ParamHi", false, -1},
};

int TMidiFilter::FieldByName(std::string_view name) {
  for (int i = 0; i < FieldCount; ++i) {
    if (Fields[i].Name == name) {
      return i;
    }
  }
  return -1;
}

void TMidiFilter::Set(TField field, double value) {
  const double current = fValues[field];
  const bool differs = Fields[field].Real ? !(current == value) : current != value;
  fValues[field] = value;
  // The flag only accumulates: going from -1 to 60 and back to -1 leaves it raised.
  fChanged = fChanged || differs;
}

std::string TMidiFilter::eventTypeStr() const {
  // The cases are MIDI status bytes without a channel, 144 being 0x90; the default -1 and unlisted
  // values give the "all" text.
  switch (static_cast<int>(fValues[fEventType])) {
  case 144:
    return LangText("_app_notes");
  case 160:
    return LangText("_app_poly_aftertouch");
  case 176:
    return LangText("_app_ccs");
  case 192:
    return LangText("_app_program_change");
  case 208:
    return LangText("_app_channel_pressure");
  case 224:
    return LangText("_app_pitch_bend");
  case 240:
    return LangText("_app_sys_ex");
  default:
    return LangText("_app_all");
  }
}

void TMidiFilter::Load() {
  fChanged = false;
  const std::string chunk = fOwner.Owner().Owner().GetStateChunk();
  for (int n = 1; n <= FieldCount; ++n) {
    const TFieldInfo& field = Fields[n - 1];
    const std::string text = reaper::GetChunkValue(chunk, LineKey, n, DefaultText(field));
    // A bad integer throws here, so later fields keep their previous values while fChanged is
    // already false.
    fValues[n - 1] = field.Real ? StrToFloatAnySep(text) : StrictInteger(text, field.Name);
  }
}

void TMidiFilter::Reset() {
  for (int i = 0; i < FieldCount; ++i) {
    fValues[i] = Fields[i].Default;
  }
}

void TMidiFilter::Save() {
  if (!fChanged) {
    return;
  }
  const bool inlineEditor = MidiEditor::isInline();
  fOwner.ClearActiveEvent();
  TItem& item = fOwner.Owner().Owner();
  // Fetched anew rather than kept from Load, so other changes made to the item in between survive.
  std::string chunk = item.GetStateChunk();
  for (int n = 1; n <= FieldCount; ++n) {
    const double value = fValues[n - 1];
    // Integer fields are cut toward zero: 60.7 in fKey is written as 60.
    const std::string text =
        Fields[n - 1].Real ? RealText(value) : std::to_string(static_cast<std::int64_t>(value));
    chunk = reaper::SetChunkValue(chunk, LineKey, n, text, 1);
  }
  item.SetStateChunk(chunk, false);
  if (inlineEditor) {
    RunMainAction(CmdRefreshInlineEditor);
  }
}

} // namespace qev::ext
