// The application settings "app" (app.ini): the schema, the value lists and the handlers bound
// to them, as data.
#include "client/shell/glob.h"

#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/main.h"

#include <span>

namespace qev::client {

namespace {

// What a parameter starts with: a fixed value, or one only the running client knows.
enum class TAppDefault : uint8_t { Value, LanguageIndex, DevelopmentFolder };

// One row of AppSchema. The rows are filled by position, so a field that is added or moved here
// shifts the meaning of the values in the table; a new field belongs at the end, with a default.
struct TAppParamSpec {
  std::u16string_view Section;
  std::u16string_view Name;
  TConfigParamType Type;
  // One double serves every numeric type, and AddParam casts it to the type of the parameter.
  // Whole numbers are exact up to 2 to the power of 53, so a larger cpInt64 default would lose
  // digits.
  double Number = 0; // cpBool, cpInt, cpUint, cpInt64, cpFloat, cpEnum
  std::u16string_view Text = {};
  bool SettingsUi = false;
  // The names of an enum in index order. The span only points at the arrays below, which are
  // static. It stays empty for the language, whose titles RegisterAppConfig takes from the
  // language object.
  std::span<const std::u16string_view> Values = {};
  TAppDefault Default = TAppDefault::Value;
};

// The position in the list is the number behind the setting: default 0 is "live_regions", and
// speech reads the mode as that integer. Reordering the names would change what a number selects.
constexpr std::u16string_view SpeechModes[] = {u"live_regions", u"libTolk", u"oldapi"};

// The bullet is the one of the ANSI code pages (byte 149) the service's languages are written
// in.
constexpr std::u16string_view WaitingRoomPrefixes[] = {
    u"no", u"+", u"&",      u"*",      u"@",      u"^",         u"w",
    u"x",  u"o", u"\u2022", u"\u2714", u"\u270C", u"\U0001F49A"};

// The default in AppSchema is a position in this list, counted from 0, so 9 selects
// "svm_left_right_shift". An entry inserted before it would silently move the default to another
// method.
constexpr std::u16string_view VoiceMethods[] = {u"disabled",
                                                u"svm_right_alt",
                                                u"svm_left_alt",
                                                u"svm_right_control",
                                                u"svm_left_control",
                                                u"svm_any_alt",
                                                u"svm_any_control",
                                                u"svm_left_right_alt",
                                                u"svm_left_right_control",
                                                u"svm_left_right_shift",
                                                u"svm_right_alt_control",
                                                u"svm_left_alt_control",
                                                u"svm_any_alt_control",
                                                u"svm_right_alt_shift",
                                                u"svm_left_alt_shift",
                                                u"svm_any_alt_shift",
                                                u"svm_right_shift_control",
                                                u"svm_left_shift_control",
                                                u"svm_any_shift_control",
                                                u"svm_right_alt_shift_control",
                                                u"svm_left_alt_shift_control",
                                                u"svm_any_alt_shift_control",
                                                u"svm_statusbar"};

// The names are sorted, so a new set usually lands in the middle and shifts those after it. The
// default 44 in AppSchema is "tournament_metal" and has to be raised by one when a name is
// inserted before it.
constexpr std::u16string_view ChessPieces[] = {
    u"adventurer",     u"alpha",        u"berlin",   u"cardinal",   u"cases",
    u"cheq",           u"chess_samara", u"chess7",   u"chess24",    u"chesscom",
    u"chessnut",       u"companion",    u"condal",   u"dash",       u"dilena",
    u"dubrovny",       u"fantasy",      u"fresca",   u"glass",      u"graffiti",
    u"graffiti_light", u"kingdom",      u"kosal",    u"leipzig",    u"letter",
    u"lucena",         u"maestro",      u"magnetic", u"marble",     u"maya",
    u"mediaeval",      u"merida",       u"metro",    u"pirouetti",  u"pixel",
    u"reilly",         u"riohacha",     u"shapes",   u"spatial",    u"staunty",
    u"symbol",         u"symmetric",    u"tatiana",  u"tournament", u"tournament_metal",
    u"uscf",           u"wikipedia"};

// Default 5 in AppSchema is "port", the sixth name.
constexpr std::u16string_view CardDecks[] = {u"bonded", u"fortune", u"french",  u"luck",
                                             u"nox",    u"port",    u"standard"};

// Rows are registered from top to bottom, each in the section it names. Trailing fields that are
// left out keep the defaults of TAppParamSpec: a row that ends after its number has no text, no
// values and SettingsUi false. An enum default has to be a valid position in the list named in the
// same row.
const TAppParamSpec AppSchema[] = {
    {u"init", u"init", cpInt, 0},
    {u"init", u"friendfilters", cpInt64, 14},
    {u"init", u"offline", cpBool, 0},
    {u"init", u"language", cpEnum, 0, {}, true, {}, TAppDefault::LanguageIndex},
    {u"init", u"translit_symbols", cpBool, 0, {}, true},
    {u"init", u"audiodevice_out", cpEnum, 0, {}, true},
    {u"init", u"audiodevice_out_volume", cpFloat, 0.1, {}, true},
    {u"init", u"audiodevice_in", cpEnum, 0, {}, true},
    {u"init", u"audiochannel_in", cpEnum, 0, {}, true},
    {u"init", u"audiodevice_in_volume", cpFloat, 1.0, {}, true},
    {u"init", u"lastauth", cpStr},
    {u"init", u"accept_of_privacy", cpBool, 0},
    {u"init", u"debug", cpBool, 0},
    {u"init", u"close_on_back", cpBool, 1, {}, true},
    {u"init", u"auto_centering_windows", cpBool, 1, {}, true},
    {u"init", u"host", cpStr},
    {u"init", u"invisible", cpBool, 0},
    {u"init", u"deletefile", cpStr},
    {u"init", u"version", cpUint, 0},
    {u"accessibility", u"blind_mode", cpBool, 1, {}, true},
    {u"accessibility", u"prohibit_animation", cpBool, 0, {}, true},
    {u"accessibility", u"speech_mode", cpEnum, 0, {}, true, SpeechModes},
    {u"accessibility", u"jfw_hwnd", cpBool, 0, {}, true},
    {u"development", u"enabled", cpBool, 0, {}, true},
    {u"development", u"path", cpStr, 0, {}, true, {}, TAppDefault::DevelopmentFolder},
    {u"development", u"lang_overload", cpBool, 0, {}, true},
    {u"games", u"default_room_private", cpBool, 0, {}, true},
    {u"games", u"default_chat_enabled", cpBool, 1, {}, true},
    {u"games", u"bet_allowed", cpBool, 0},
    {u"games", u"prefix_waiting_room", cpEnum, 0, {}, true, WaitingRoomPrefixes},
    {u"games", u"limit_focused_areas", cpBool, 1, {}, true},
    {u"games", u"autofocus_after_dropping_card", cpBool, 0, {}, true},
    {u"games", u"use_punctuation_marks_for_params", cpBool, 1, {}, true},
    {u"games", u"send_voice_method", cpEnum, 9, {}, true, VoiceMethods},
    {u"games", u"distribute_voice_pan", cpBool, 1, {}, true},
    {u"games", u"autostart_offline_games", cpBool, 0, {}, true},
    {u"games", u"set_of_chess_pieces", cpEnum, 44, {}, true, ChessPieces},
    {u"games", u"set_of_cards_in_deck", cpEnum, 5, {}, true, CardDecks},
    // The service account whose game windows offer the administrator's entries (0: none).
    {u"games", u"administrator_id", cpUint, 0},
    {u"privacy", u"hide_blocked", cpBool, 1, {}, true},
};

using TChangeHandler = void (TMainForm::*)(TConfigParam&);
using TDisplayHandler = void (TMainForm::*)(TConfigParam&, TObject&);

// Binds methods of the main form to one parameter. A null pointer means that nothing is bound for
// that event, which differs from doNothing, where a handler is bound. Section and name must match
// a row of AppSchema, since the parameter is fetched by them after the schema has been registered.
struct TAppHandlerSpec {
  std::u16string_view Section;
  std::u16string_view Name;
  TChangeHandler Change = nullptr;
  TDisplayHandler Display = nullptr;
};

// init.language gets its change handler from InitGlobals, once the language is applied.
const TAppHandlerSpec AppHandlers[] = {
    {u"init", u"offline", &TMainForm::doOfflineChanged},
    {u"init", u"audiodevice_out", &TMainForm::doAudioOutChanged},
    {u"init", u"audiodevice_out_volume", &TMainForm::doAudioOutChanged},
    {u"init", u"audiodevice_in", &TMainForm::doNothing},
    {u"init", u"audiochannel_in", &TMainForm::doNothing},
    {u"init", u"audiodevice_in_volume", &TMainForm::doAudioInVolumeChanged},
    {u"init", u"host", &TMainForm::doHostChanged},
    {u"accessibility", u"blind_mode", &TMainForm::doBlindModeChanged},
    {u"accessibility", u"prohibit_animation", &TMainForm::doNothing, &TMainForm::doNothingDisplay},
    {u"accessibility", u"speech_mode", &TMainForm::doSpeechModeChanged,
     &TMainForm::doSpeechModeDisplay},
    {u"accessibility", u"jfw_hwnd", nullptr, &TMainForm::doJfwHwndDisplay},
    {u"development", u"path", &TMainForm::doDevelopmentPathChanged},
    {u"games", u"bet_allowed", nullptr, &TMainForm::doBetAllowedDisplay},
};

// Adds one parameter with its default converted to the C++ type that belongs to the parameter's
// type. The casts matter because the value's static type is what addLocalParam receives: without
// them every number would arrive as a double.
TConfigParam& AddParam(TConfigSection& section, const TAppParamSpec& spec, TCustomLang& lang) {
  switch (spec.Type) {
  case cpBool:
    // Any number other than 0 counts as true.
    return section.addLocalParam(spec.Name, cpBool, spec.Number != 0, spec.SettingsUi);
  case cpInt:
    return section.addLocalParam(spec.Name, cpInt, static_cast<int32_t>(spec.Number),
                                 spec.SettingsUi);
  case cpInt64:
    return section.addLocalParam(spec.Name, cpInt64, static_cast<int64_t>(spec.Number),
                                 spec.SettingsUi);
  case cpUint:
    return section.addLocalParam(spec.Name, cpUint, static_cast<uint32_t>(spec.Number),
                                 spec.SettingsUi);
  case cpFloat:
    return section.addLocalParam(spec.Name, cpFloat, spec.Number, spec.SettingsUi);
  case cpEnum: {
    int32_t index = static_cast<int32_t>(spec.Number);
    if (spec.Default == TAppDefault::LanguageIndex) {
      // A negative index, as for a code that is not in the list, becomes 0, so that the setting
      // starts on the first language instead of outside the enum.
      index = std::max(0, lang.IndexOfCode(DefaultLanguageCode));
    }
    return section.addLocalParam(spec.Name, cpEnum, index, spec.SettingsUi);
  }
  default:
    // Text parameters end up here. The development folder is read from TDirs at the moment of
    // registration, so TDirs.Dev has to be filled in before RegisterAppConfig runs; a later change
    // does not reach this default.
    return section.addLocalParam(
        spec.Name, spec.Type,
        spec.Default == TAppDefault::DevelopmentFolder ? TDirs.Dev : std::u16string(spec.Text),
        spec.SettingsUi);
  }
}

TParamNotifyEvent ChangeEvent(const TAppHandlerSpec& spec) {
  // The handler identifies itself by its table entry, so that binding it again is no change.
  return TParamNotifyEvent(
      [handler = spec.Change](TConfigParam& param) {
        // The form is looked up when the event fires, not when it is bound. The settings can
        // therefore be registered while there is no form, and a change made then is passed over.
        if (TMainForm* form = Library().MainForm) {
          (form->*handler)(param);
        }
      },
      &spec);
}

} // namespace

// Works in two passes: first all parameters with their enum names, then the handlers, which look
// up parameters that must already exist. The language object has to know its languages by now,
// because both the default index and the titles come from it. InitGlobals calls this before it
// loads the stored settings, so loading finds the parameters in place.
bool RegisterAppConfig(TConfigManager& conf, TCustomLang& lang) {
  for (const TAppParamSpec& spec : AppSchema) {
    TConfigParam& param = AddParam(conf.get(spec.Section), spec, lang);
    if (spec.Default == TAppDefault::LanguageIndex) {
      // The titles are added in the language object's own index order, so number i in the setting
      // is language i, the same number AddParam chose as default and InitGlobals later hands to
      // SelectLanguage.
      for (int i = 0; i < lang.Count(); ++i) {
        param.addEnum(lang.TitleFromIndex(i));
      }
    }
    for (const std::u16string_view value : spec.Values) {
      param.addEnum(value);
    }
  }
  for (const TAppHandlerSpec& spec : AppHandlers) {
    TConfigParam& param = conf.get(spec.Section).Get(spec.Name);
    // The check belongs here and not in the event: ChangeEvent calls the method pointer without
    // testing it, and calling through a null one is undefined.
    if (spec.Change != nullptr) {
      param.OnChanged = ChangeEvent(spec);
    }
    if (spec.Display != nullptr) {
      // The method pointer is copied into the closure, so the event does not depend on the loop
      // variable.
      param.OnVisualization = [handler = spec.Display](TConfigParam& shown, TObject& control) {
        if (TMainForm* form = Library().MainForm) {
          (form->*handler)(shown, control);
        }
      };
    }
  }
  return true;
}

} // namespace qev::client
