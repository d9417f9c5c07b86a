// The say class. Calls from worker threads are handed to the UI thread before they reach the
// screen-reader output, which lives there.
#include "extension/host/speaker.h"

#include "extension/host/configuration.h"
#include "extension/host/funcs.timing.h"
#include "extension/host/language.h"
#include "extension/host/screenreader.h"

#include <functional>
#include <utility>

namespace qev::ext {

namespace {

// Speech counts as enabled unless the configuration says otherwise: no configuration yet, or no
// such parameter, gives true.
bool ScreenreaderEnabled() {
  const TConfigParam* enabled =
      conf ? conf->Sections("main").ParamByName("screenreader_enabled") : nullptr;
  return enabled == nullptr || ValueAsBool(enabled->Value());
}

// Before a language is loaded the identifier itself is spoken, so the caller still hears
// something.
std::string LanguageText(const std::string& ident, TGender gender) {
  return qev::ext::lang ? qev::ext::lang->get(ident, gender) : ident;
}

std::string LanguageNumText(const std::string& ident, TGender gender, std::int32_t number) {
  return qev::ext::lang ? qev::ext::lang->getNum(ident, gender, number) : ident;
}

// The text is taken by value and moved into the action, which therefore owns it. A worker thread's
// string may be gone by the time the UI thread runs the action.
void Speak(std::string text, bool flag) {
  RunOnUiThread([text = std::move(text), flag] { ScreenreaderSpeakDelayed(text, flag); });
}

// Texts made from REAPER's state, the language texts or the remembered parts of positions are
// made on the UI thread too, where those live.
void SpeakMade(std::function<std::string()> make, bool flag) {
  RunOnUiThread([make = std::move(make), flag] { ScreenreaderSpeakDelayed(make(), flag); });
}

} // namespace

void say::On() {
  RunOnUiThread([] {
    // The setting is read inside the action, on the UI thread. With speech disabled in the
    // configuration, On and Off both leave the muted state as it is.
    if (ScreenreaderEnabled()) {
      SetScreenreaderMuted(false);
    }
  });
}

void say::Off() {
  RunOnUiThread([] {
    if (ScreenreaderEnabled()) {
      SetScreenreaderMuted(true);
    }
  });
}

void say::Stop() {
  RunOnUiThread(&ScreenreaderStop);
}

void say::Muffle() {
  RunOnUiThread(&ScreenreaderMuffle);
}

void say::text(const std::string& str, bool flag) {
  Speak(str, flag);
}

void say::lang(const std::string& ident, TGender gender, bool flag) {
  // [=] copies the string behind the reference parameter too, so the closure doesn't depend on the
  // caller's `ident` staying alive.
  SpeakMade([=] { return LanguageText(ident, gender); }, flag);
}

void say::langNum(const std::string& ident, TGender gender, std::int32_t numdecl, bool flag) {
  SpeakMade([=] { return LanguageNumText(ident, gender, numdecl); }, flag);
}

void say::error(const std::string& ident, TGender gender, bool flag) {
  // The beep and the text are two separate requests, with the beep asked for first.
  RunOnUiThread(&Beep);
  lang(ident, gender, flag);
}

void say::errorNum(const std::string& ident, TGender gender, std::int32_t numdecl, bool flag) {
  RunOnUiThread(&Beep);
  langNum(ident, gender, numdecl, flag);
}

void say::command(const std::optional<std::string>& shortDesc, bool flag) {
  // No description means no request at all, so a pending text isn't disturbed.
  if (shortDesc) {
    Speak(*shortDesc, flag);
  }
}

void say::integer(std::int64_t num, bool flag) {
  Speak(std::to_string(num), flag);
}

void say::color(TColor clr, bool flag) {
  SpeakMade([=] { return LanguageText("_app_" + getColorName(clr), g_male); }, flag);
}

void say::extended(double num, std::uint8_t nchars, bool flag) {
  Speak(FormatFixed(num, nchars), flag);
}

void say::position(double pos, TTimeUnit timeunit, bool reset, bool flag) {
  // Formatting compares with the parts of the last position and updates them, so it has to run
  // inside the action, not while the caller waits. The null project is REAPER's active one.
  SpeakMade([=] { return FormatPosition(nullptr, timeunit, reset, pos); }, flag);
}

void say::length(double len, double offset, TTimeUnit timeunit, bool reset, bool selinfo,
                 bool flag) {
  // FormatLength takes the offset before the length, the reverse of this method's order.
  SpeakMade([=] { return FormatLength(nullptr, timeunit, reset, selinfo, offset, len); }, flag);
}

void say::volume(double vol, bool flag) {
  // False asks for the long form, with the unit in words.
  SpeakMade([=] { return FormatVolume(false, vol); }, flag);
}

void say::pan(double pan, bool flag) {
  SpeakMade([=] { return FormatPan(false, pan); }, flag);
}

void say::width(double width, bool flag) {
  SpeakMade([=] { return FormatWidth(false, width); }, flag);
}

} // namespace qev::ext
