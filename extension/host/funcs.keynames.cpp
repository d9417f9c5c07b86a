// The key-name table: every virtual-key code that has a name in key texts.
#include "extension/host/funcs.h"

#include "extension/host/funcs.keys.h"

#include <array>
#include <cstdio>

namespace qev::ext {
namespace {

// One entry of the fixed table. Code is used directly as an index into the 256-slot name table, so
// it must stay within 0 to 255, and Name must not be null because a std::string is assigned from
// it.
struct TKeyName {
  int Code;
  const char* Name;
};

// Single names; the runs (digits, letters, keypad digits, function keys, vendor keys) are added
// by BuildKeyNames.
constexpr TKeyName FixedKeyNames[] = {
    {1, "LButton"},
    {2, "RButton"},
    {3, "Cancel"},
    {4, "MButton"},
    {5, "XButton1"},
    {6, "XButton2"},
    {8, "BkSp"},
    {9, "Tab"},
    {12, "NumClear"},
    {13, "Enter"},
    {19, "Break"},
    {20, "CapsLock"},
    {21, "Kana"},
    {22, "ImeOn"},
    {23, "Junja"},
    {24, "Final"},
    {25, "Kanji"},
    {26, "ImeOff"},
    {27, "Esc"},
    {28, "Convert"},
    {29, "NonConvert"},
    {30, "Accept"},
    {31, "ModeChange"},
    {32, "Space"},
    {33, "PgUp"},
    {34, "PgDn"},
    {35, "End"},
    {36, "Home"},
    {37, "Left"},
    {38, "Up"},
    {39, "Right"},
    {40, "Down"},
    {41, "Select"},
    {42, "Print"},
    {43, "Execute"},
    {44, "PrintScreen"},
    {45, "Ins"},
    {46, "Del"},
    {47, "Help"},
    {93, "PopUp"},
    {95, "Sleep"},
    {106, "NumMul"},
    {107, "NumPlus"},
    {108, "NumSepar"},
    {109, "NumMinus"},
    {110, "NumDot"},
    {111, "NumDiv"},
    {144, "NumLock"},
    {145, "ScrollLock"},
    {160, "LShift"},
    {161, "RShift"},
    {162, "LCtrl"},
    {163, "RCtrl"},
    {164, "LAlt"},
    {165, "RAlt"},
    {166, "BrowserBack"},
    {167, "BrowserForward"},
    {168, "BrowserRefresh"},
    {169, "BrowserStop"},
    {170, "BrowserSearch"},
    {171, "BrowserFavorites"},
    {172, "BrowserHome"},
    {173, "VolumeMute"},
    {174, "VolumeDown"},
    {175, "VolumeUp"},
    {176, "MediaNextTrack"},
    {177, "MediaPrevTrack"},
    {178, "MediaStop"},
    {179, "MediaPlayPause"},
    {180, "LaunchMail"},
    {181, "LaunchMediaSelect"},
    {182, "LaunchApp1"},
    {183, "LaunchApp2"},
    {186, ";"},
    {187, "="},
    {188, ","},
    {189, "-"},
    {190, "."},
    {191, "/"},
    {192, "`"},
    {219, "["},
    {220, "\\"},
    {221, "]"},
    {222, "'"},
    {229, "ProcessKey"},
    {231, "Packet"},
    {246, "Attn"},
    {247, "CrSel"},
    {248, "ExSel"},
    {249, "EraseEof"},
    {250, "Play"},
    {251, "Zoom"},
    {253, "PA1"},
    {254, "OEM_Clear"},
};

// Vendor keys without a name of their own are named by their code.
constexpr std::array<std::pair<int, int>, 5> VendorRuns = {
    {{146, 159}, {184, 185}, {223, 228}, {230, 230}, {232, 245}}};

using TNameTable = std::array<std::string, 256>;

// Fills the table by code. A code that no step below touches, such as 7, keeps an empty string,
// which the lookups treat as having no name. A later step would overwrite an earlier one, so a new
// fixed name must stay out of the runs.
TNameTable BuildKeyNames() {
  TNameTable names;
  for (const auto& entry : FixedKeyNames) {
    names[entry.Code] = entry.Name;
  }
  // Digit 7 gives code 55 "7" and code 103 "Num7".
  for (int i = 0; i <= 9; ++i) {
    names[48 + i] = std::to_string(i);
    names[96 + i] = "Num" + std::to_string(i);
  }
  for (int i = 0; i < 26; ++i) {
    names[65 + i] = std::string(1, static_cast<char>('A' + i));
  }
  // Counting from 1 puts F1 at 112 and F24 at 135; 111 itself stays "NumDiv".
  for (int i = 1; i <= 24; ++i) {
    names[111 + i] = "F" + std::to_string(i);
  }
  // Both ends of a run are included, so {230, 230} names one code.
  for (const auto& [first, last] : VendorRuns) {
    for (int code = first; code <= last; ++code) {
      char text[16];
      // Two uppercase hex digits: 146 becomes "OEM_0x92".
      std::snprintf(text, sizeof text, "OEM_0x%02X", code);
      names[code] = text;
    }
  }
  return names;
}

// The table is built on the first call and then kept until the program exits, so views into its
// strings stay valid after a lookup returns.
const TNameTable& KeyNames() {
  static const TNameTable names = BuildKeyNames();
  return names;
}

} // namespace

// Compares the whole name without regard to ASCII case, from the lowest code up. 0 means not
// found, which ParseKeyText takes as a failed parse; that is why the search starts at 1.
int KeyCodeOfName(std::string_view name) {
  if (name.empty()) {
    return 0;
  }
  const TNameTable& names = KeyNames();
  for (int code = 1; code < 256; ++code) {
    if (!names[code].empty() && SameTextAscii(names[code], name)) {
      return code;
    }
  }
  return 0;
}

// Gives an empty view both for a code outside 1 to 255 and for one without a name.
std::string_view KeyNameOfCode(int code) {
  return code > 0 && code < 256 ? std::string_view(KeyNames()[code]) : std::string_view();
}

} // namespace qev::ext
