// The sentences of envelopes, their automation items and their points.
#include "extension/host/speaker.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/speaker.describe.h"
#include "extension/model/speaker.describe.words.h"
#include "extension/model/ureaper.h"

namespace qev::ext::describe {

// A bypassed envelope is announced only as bypassed: hidden and armed are looked at in the else
// branch alone. No profile setting is read here. A hidden envelope with no items and 4 points
// gives the hidden word, the name and the count text for 4.
std::string EnvelopeText(TEnvelope& env, bool mininfo) {
  std::string s;
  if (env.byPass()) {
    s += StateWord("_app_by_pass");
  } else {
    if (!env.Visible()) {
      s += StateWord("_app_hidden");
    }
    if (env.recArmed()) {
      s += StateWord("_app_recarmed");
    }
  }
  s += env.Name();
  if (!mininfo) {
    if (const int items = env.Items().Count(); items > 0) {
      s += " " + CountText("_app_of_items", items);
    }
    if (const int points = env.Points().Count(); points > 0) {
      s += " " + CountText("_app_of_envelope_points", points, g_female);
    }
  }
  return s;
}

// Muted and looped are independent here, so an item that is both gets both words, unlike the
// either-or choice in ItemText.
std::string EnvelopeItemText(TEItem& itm, bool mininfo) {
  std::string s;
  if (reaper::multiselectMode() && itm.Selected()) {
    s += StateWord("_app_selected");
  }
  if (itm.Muted()) {
    s += StateWord("_app_muted");
  }
  if (itm.GetInfo(*TEItem::FindInfoProperty("Loop")) != 0) {
    s += StateWord("_app_loop");
  }
  s += itm.Name();
  if (!mininfo) {
    // An item without points says so too.
    s += " " + CountText("_app_of_envelope_points", itm.Points().Count());
  }
  return s;
}

std::string EnvelopePointText(const TEPoint& pt, bool mininfo) {
  constexpr std::string_view list = "point_list";
  std::string s;
  if (reaper::multiselectMode() && pt.Selected()) {
    s += StateWord("_app_selected");
  }
  // The number belongs to the full sentence only. The index starts at 0, so the first point is
  // spoken as 1.
  if (On(list, "speak_number") && !mininfo) {
    s += std::to_string(pt.Index() + 1) + " ";
  }
  // The value is the one part that no setting and no `mininfo` can remove, so a point always has
  // its value as the core of the sentence.
  s += pt.valueStr();
  if (!mininfo && On(list, "speak_shape")) {
    s += " " + pt.shapeStr();
  }
  return s;
}

// Envelopes and their parts are not described when missing, and say nothing about it.
void envelope(TObject* env, bool mininfo, bool flag) {
  if (auto* wrapper = dynamic_cast<TEnvelope*>(env); wrapper != nullptr) {
    say::text(EnvelopeText(*wrapper, mininfo), flag);
  }
}

void envelopeItem(TObject* itm, bool mininfo, bool flag) {
  if (auto* wrapper = dynamic_cast<TEItem*>(itm); wrapper != nullptr) {
    say::text(EnvelopeItemText(*wrapper, mininfo), flag);
  }
}

void envelopePoint(TObject* pt, bool mininfo, bool flag) {
  if (auto* wrapper = dynamic_cast<TEPoint*>(pt); wrapper != nullptr) {
    say::text(EnvelopePointText(*wrapper, mininfo), flag);
  }
}

} // namespace qev::ext::describe
