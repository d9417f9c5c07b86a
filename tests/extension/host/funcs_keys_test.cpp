/*
 * Turns key names into REAPER's key codes and modifier flags and back, and names single
 * characters. Parsing is tried on fixed examples, on refused texts and on the name of each code
 * from 1 to 255. The last two tests replace the global ReaperApi entry and lang, and put them back
 * or clear them at the end.
 */
#include "extension/host/funcs.keys.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"

#include <gtest/gtest.h>

namespace qev::ext {
namespace {

TEST(FuncsKeys, ParseKeyNameGivesREapersCodesAndFlags) {
  struct Case {
    std::string text;
    std::uint16_t key, mods;
  };
  // The flags are a sum: 1 is in every result, Shift adds 4, Ctrl 8, Alt 16 and Win 32, so
  // Ctrl+Shift is 1 + 4 + 8 = 13. Meta adds nothing. Home has 0x8000 added to its code, numpad
  // Home does not.
  const Case cases[] = {
      {"Ctrl+Shift+A", 65, 13},
      {"ctrl + shift + a", 65, 13},
      {"SHIFT +CTRL+ a", 65, 13},
      {"^A", 65, 9},
      {"Win+Ctrl+num 5", 101, 41},
      {"Numpad 7", 103, 1},
      {"Home", 0x8024, 1},
      {"numpad Home", 0x0024, 1},
      {"Numpad Enter", 0x800D, 1},
      {"num enter", 0x800D, 1},
      {"Enter", 0x000D, 1},
      {"Delete", 0x802E, 1},
      {"num del", 110, 1},
      {"num +", 107, 1},
      {"Ctrl+Num +", 107, 9},
      {"Alt+num *", 106, 17},
      {"pause", 144, 1},
      {"backspace", 8, 1},
      {"caps lock", 20, 1},
      {"Page Down", 0x8022, 1},
      {"<00>", 0x802C, 1},
      {"Meta+F5", 116, 1},
      {"F24", 135, 1},
      {"Shift+`", 192, 5},
      {"Ctrl+\\", 220, 9},
      {"VolumeMute", 173, 1},
      {"OEM_0x92", 146, 1},
  };
  for (const auto& c : cases) {
    std::uint16_t key = 0, mods = 0;
    ASSERT_TRUE(ParseKeyName(c.text, key, mods)) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(mods, c.mods) << c.text;
  }
}

TEST(FuncsKeys, TextsWithoutExactlyOneKeyAreRefusedAndLeaveTheOutputs) {
  for (const std::string text : {"", "Ctrl+", "A B", "Ctrl+A+B", "Shift", "NoSuchKey", "^"}) {
    // Values no parse has set, so a refused text that still wrote to an output would show.
    std::uint16_t key = 7, mods = 9;
    EXPECT_FALSE(ParseKeyName(text, key, mods)) << text;
    EXPECT_EQ(key, 7);
    EXPECT_EQ(mods, 9);
  }
}

TEST(FuncsKeys, EveryKeyNameParsesBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    const std::string name(KeyNameOfCode(code));
    // "pause" inside a name is read as REAPER's name of NumLock.
    if (name.empty() || name == "MediaPlayPause") {
      continue;
    }
    std::uint16_t key = 0, mods = 0;
    ASSERT_TRUE(ParseKeyName(name, key, mods)) << name;
    // The mask drops the 0x8000 that some names add to their code.
    EXPECT_EQ(key & 0xFF, code) << name;
  }
}

// REAPER's formatter, as the simulated one would write it.
void FakeFormatKeyName(TAccel* accel, char* text) {
  std::snprintf(text, 1024, "  flags %u key %u\r\n", accel->fVirt, accel->key);
}

TEST(FuncsKeys, FormatKeyNameTrimsREapersText) {
  void* const saved = ReaperApi.kbd_formatKeyName;
  ReaperApi.kbd_formatKeyName = reinterpret_cast<void*>(&FakeFormatKeyName);
  // fVirt is one byte, so 0x010D arrives as 0x0D = 13; the key 0x8024 is 32804.
  EXPECT_EQ(FormatKeyName(0x8024, 0x010D), "flags 13 key 32804");
  ReaperApi.kbd_formatKeyName = saved;
}

TEST(FuncsKeys, KeyCharNameNamesOnlyTheTwoApostrophes) {
  lang = std::make_unique<TLang>();
  EXPECT_EQ(KeyCharName("`"), "back apostrophe");
  EXPECT_EQ(KeyCharName("'"), "apostrophe");
  EXPECT_EQ(KeyCharName("a"), "a");
  EXPECT_EQ(KeyCharName("''"), "''");
  lang.reset();
}

} // namespace
} // namespace qev::ext
