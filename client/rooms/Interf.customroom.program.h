// The room program, assembled from the small texts a room package carries: a fixed program
// whose "uses" list names one unit per routine, and the text of each unit, built when the script
// engine asks for it. This is text work only, over a look-up of the package's texts, the script
// name and whether the room is served in this process, so that the room window and a room host
// without a window (the test service, serving with the serving-side texts) build the same
// program. Serving-side texts are never part of a participant's program. Nothing here throws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class TTextManager;

// A text of the room's package by name ("config.base.pas", "inc/cards.pas"); nothing when the
// package has no such text. The text may be untrimmed.
using TRoomTextLookup = std::function<std::optional<std::u16string>(std::u16string_view name)>;

// The texts of a window's store, read with the store's "dat/" prefix off. The store must outlive
// the look-up. A name the store cannot give reads as missing.
TRoomTextLookup RoomTextsOf(TTextManager& store);

// Which hooks of the program have their text in the package; a unit sets its flag when it is
// built.
struct TRoomHookFlags {
  bool TitleExists = false;
  bool DescriptionExists = false;
  bool VersionExists = false;
  bool ConfigExists = false;
  bool UserPrivateExists = false;
  bool UserDoneExists = false;
  bool GetServerStrExists = false;
};

// The names of the hooks the window runs on the assembled program.
inline constexpr std::u16string_view RoomHookGetTitle = u"___get_title";
inline constexpr std::u16string_view RoomHookGetDescription = u"___get_description";
inline constexpr std::u16string_view RoomHookGetVersion = u"___get_version";
inline constexpr std::u16string_view RoomHookGetConfig = u"___get_config";
inline constexpr std::u16string_view RoomHookGetUserDone = u"___get_user_done";
inline constexpr std::u16string_view RoomHookGetServerStr = u"___get_server_str";

// The version a room reports when its program gives none.
inline constexpr std::u16string_view NoRoomVersion = u"0.0.0.0";

// The include files (as the control's getIncludeFiles gives them) as the start of the "uses"
// list: each with "." as "_", joined by ", ", followed by ", " when there are any.
std::u16string RoomIncludeList(const std::vector<std::u16string>& includes);

// The program text, lines joined by CR LF, with "%" where the script name goes and the "$1$2"
// markers where derived rooms put their units and their handlers.
std::u16string BuildRoomProgramText(const std::vector<std::u16string>& includes);

// The source the engine compiles: the program text with every "%" replaced by the script name
// and the markers removed.
std::u16string RoomProgramSource(std::u16string_view programText, std::u16string_view scriptName);

// What the program asks of the package.
struct TRoomProgramTexts {
  TRoomTextLookup Texts;
  std::u16string ScriptName;
  bool Served = false;                  // the room is served in this process
  std::vector<std::u16string> Includes; // getIncludeFiles for the script name
};

// The text of a unit of the "uses" list. False for a name that is no unit of the room program
// (the caller answers it as it answers any other unit); true otherwise, also when the unit's
// text is empty (a hook whose text the package lacks). Sets the unit's hook flag in `flags`.
bool BuildRoomUnitText(const TRoomProgramTexts& program, std::u16string_view unitName,
                       std::u16string& text, TRoomHookFlags* flags = nullptr);

// The routine names that the program binds for a script name.
struct TRoomRoutineNames {
  std::u16string Control;               // ___<s>_control
  std::u16string Interface;             // ___<s>_interface
  std::u16string DoneControl;           // ___<s>_done_control
  std::u16string DoneInterface;         // ___<s>_done_interface
  std::u16string SynchronizedControl;   // ___<s>_synchronized_control
  std::u16string SynchronizedInterface; // ___<s>_synchronized_interface
};
TRoomRoutineNames RoomRoutineNames(std::u16string_view scriptName);

// `VersionStr` from what ___get_version gave (nothing when it could not run): the text trimmed,
// "0.0.0.0" when there is none.
std::u16string RoomVersionText(const std::optional<std::u16string>& hookResult);
// `Version`: a.b.c.d as a * 2^24 + b * 2^16 + c * 2^8 + d; 0 unless the text has exactly four
// numeric parts.
uint32_t RoomVersionNumber(std::u16string_view versionText);

} // namespace qev::client
