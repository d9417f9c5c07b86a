// Qt's key codes as the platform's virtual keys, and its modifiers as the shortcut flags. Letters
// and digits share their codes; the punctuation keys are found by the key symbol X sent, plain
// or shifted, so that a key means the same whatever Shift does to its symbol.
#include "platform/ui/qt/qt_backend.h"

#include "platform/ui/shortcuts.h"

#include <Qt>
#include <string_view>

namespace qev::platform::ui::qt {

namespace {

struct KeyPair {
  int qt;
  int vk;
};

constexpr KeyPair NamedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},       {Qt::Key_Backtab, 0x09},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},       {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},  {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},      {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},
};

// Key symbols (X11) of the punctuation keys, plain and shifted, by the platform's key.
struct SymbolPair {
  quint32 symbol;
  int vk;
};

constexpr SymbolPair PunctuationKeys[] = {
    {';', 0xBA}, {':', 0xBA}, {'=', 0xBB},  {'+', 0xBB}, {',', 0xBC}, {'<', 0xBC},
    {'-', 0xBD}, {'_', 0xBD}, {'.', 0xBE},  {'>', 0xBE}, {'/', 0xBF}, {'?', 0xBF},
    {'`', 0xC0}, {'~', 0xC0}, {'[', 0xDB},  {'{', 0xDB}, {'\\', 0xDC}, {'|', 0xDC},
    {']', 0xDD}, {'}', 0xDD}, {'\'', 0xDE}, {'"', 0xDE}, {'!', '1'},  {'@', '2'},
    {'#', '3'},  {'$', '4'},  {'%', '5'},   {'^', '6'},  {'&', '7'},  {'*', '8'},
    {'(', '9'},  {')', '0'},
};

// Where the layout's symbol names no key of the platform's (a Cyrillic letter, say), the key's
// place on the keyboard does, as the platform's own layouts keep the US layout's virtual keys for
// the letter block: X's key codes (evdev) of the main block, in rows.
struct PlaceRow {
  quint32 first;
  const char* keys;
};

constexpr PlaceRow KeyPlaces[] = {
    {10, "1234567890\xBD\xBB"},
    {24, "QWERTYUIOP\xDB\xDD"},
    {38, "ASDFGHJKL\xBA\xDE\xC0"},
    {51, "\xDCZXCVBNM\xBC\xBE\xBF"},
};

int VirtualKeyOfPlace(quint32 scanCode) {
  for (const PlaceRow& row : KeyPlaces) {
    const std::string_view keys(row.keys);
    if (scanCode >= row.first && scanCode < row.first + keys.size()) {
      return static_cast<unsigned char>(keys[scanCode - row.first]);
    }
  }
  return 0;
}

// The key symbols of the number pad's keys.
constexpr quint32 KeypadFirst = 0xFFB0; // XK_KP_0
constexpr quint32 KeypadLast = 0xFFB9;  // XK_KP_9

} // namespace

int VirtualKeyOf(int qtKey, quint32 nativeKeySym, quint32 nativeScanCode) {
  if (nativeKeySym >= KeypadFirst && nativeKeySym <= KeypadLast) {
    return 0x60 + static_cast<int>(nativeKeySym - KeypadFirst);
  }
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return qtKey;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    return 0x70 + (qtKey - Qt::Key_F1);
  }
  for (const KeyPair& pair : NamedKeys) {
    if (pair.qt == qtKey) {
      return pair.vk;
    }
  }
  for (const SymbolPair& pair : PunctuationKeys) {
    if (pair.symbol == nativeKeySym || static_cast<int>(pair.symbol) == qtKey) {
      return pair.vk;
    }
  }
  return VirtualKeyOfPlace(nativeScanCode);
}

quint32 ScanCodeOfPlace(int virtualKey) {
  for (const PlaceRow& row : KeyPlaces) {
    const std::string_view keys(row.keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (static_cast<unsigned char>(keys[i]) == virtualKey) {
        return row.first + static_cast<quint32>(i);
      }
    }
  }
  return 0;
}

QtKey QtKeyOf(int virtualKey, bool shift) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
    const quint32 symbol = virtualKey >= 'A' && virtualKey <= 'Z' && !shift
                               ? static_cast<quint32>(virtualKey - 'A' + 'a')
                               : static_cast<quint32>(virtualKey);
    return {virtualKey, symbol};
  }
  if (virtualKey >= 0x60 && virtualKey <= 0x69) {
    return {Qt::Key_0 + (virtualKey - 0x60), KeypadFirst + static_cast<quint32>(virtualKey - 0x60)};
  }
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    return {Qt::Key_F1 + (virtualKey - 0x70), 0xFFBE + static_cast<quint32>(virtualKey - 0x70)};
  }
  if (virtualKey == 0x09) {
    return {shift ? Qt::Key_Backtab : Qt::Key_Tab, 0xFF09};
  }
  for (const KeyPair& pair : NamedKeys) {
    if (pair.vk == virtualKey) {
      return {pair.qt, 0};
    }
  }
  // The first symbol listed for a punctuation key is its plain one, the second its shifted one.
  for (std::size_t i = 0; i < std::size(PunctuationKeys); ++i) {
    if (PunctuationKeys[i].vk == virtualKey) {
      const SymbolPair& pair = PunctuationKeys[shift && i + 1 < std::size(PunctuationKeys) &&
                                                       PunctuationKeys[i + 1].vk == virtualKey
                                                   ? i + 1
                                                   : i];
      return {static_cast<int>(pair.symbol), pair.symbol};
    }
  }
  return {0, 0};
}

int ModifiersOf(Qt::KeyboardModifiers modifiers) {
  int flags = 0;
  if (modifiers & Qt::ShiftModifier) {
    flags |= ScShift;
  }
  if (modifiers & Qt::ControlModifier) {
    flags |= ScCtrl;
  }
  if (modifiers & Qt::AltModifier) {
    flags |= ScAlt;
  }
  return flags;
}

} // namespace qev::platform::ui::qt
