/*
 * Checks how language files are found, grouped by language code, loaded and looked up, and how a
 * text is fitted to a number or gender. Tests write files into a temporary folder, call LoadList
 * to build the list, then Init to load one entry, and read texts with Translate or getNum. The
 * order matters, because Init takes an index into the list. The tests of plural forms work on the
 * given text and need no files, and the last test reads the shipped English file.
 */
#include "extension/host/colors.h"
#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "tests/extension/host/host_test_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qev::ext {
namespace {

using testing::TTestFolder;

class LanguageTest : public ::testing::Test {
protected:
  // Declared before the language object, so the folders already point into the test folder when
  // that object is built.
  TTestFolder fFolder;
  TLang fLang;

  // Makes the named keymap current. It is called before LoadList, which leaves out the files of
  // other keymaps.
  void Keymap(const std::string& name) {
    fFolder.Write("configurations/qev.ini", "[keymaps]\r\ncurrent=" + name + "\r\n");
  }
  void RussianWithKeymapFile() {
    fFolder.Write("languages/ru.lng", "[Русский]\r\n_app_yes=да\r\n_app_both=из ru\r\n");
    fFolder.Write("languages/keymap.advanced.ru.lng",
                  "[Русский (advanced)]\r\n_app_both=из keymap\r\n_app_only_keymap=k\r\n");
  }
};

TEST_F(LanguageTest, KeymapFilesLoadOnlyForTheirKeymap) {
  RussianWithKeymapFile();
  Keymap("advanced");
  fLang.LoadList();
  ASSERT_EQ(fLang.Items.size(), 1u);
  // An entry is the code, an equals sign and the files, each as caption and path divided by a bar,
  // with a quote mark between files.
  EXPECT_EQ(fLang.Items[0], "ru=Русский (advanced)|keymap.advanced.ru.lng\"Русский|ru.lng");
  ASSERT_TRUE(fLang.Init(0));
  EXPECT_EQ(fLang.ID, "ru");
  // Files load in the order found; the caption of the last one that differs from the code wins.
  EXPECT_EQ(fLang.Name, "Русский");
  EXPECT_EQ(fLang.Translate("_app_both"), "из keymap");
  EXPECT_EQ(fLang.Translate("_app_only_keymap"), "k");

  TLang basic;
  Keymap("basic");
  basic.LoadList();
  ASSERT_TRUE(basic.Init(0));
  EXPECT_EQ(basic.Translate("_app_both"), "из ru");
  // The file of the advanced keymap is not loaded now, so the key itself is shown without its
  // prefix and with spaces for underscores.
  EXPECT_EQ(basic.Translate("_app_only_keymap"), "only keymap");
}

TEST_F(LanguageTest, ListingIsSortedAndEntersOnlyTheCurrentKeymapsDotFolder) {
  fFolder.Write("languages/zz.lng", "_app_a=z\r\n");
  fFolder.Write("languages/commands.de.lng", "[Deutsch]\r\n");
  fFolder.Write("languages/de.lng", "no caption line\r\n");
  fFolder.Write("languages/.basic/extra.de.lng", "");
  // No keymap is configured in this test, and this folder is entered while .basic is not, so
  // "advanced" is the default.
  fFolder.Write("languages/.advanced/extra.de.lng", "");
  fFolder.Write("languages/sub/more.DE.LNG", "");
  fFolder.Write("languages/readme.txt", "");
  fLang.LoadList();
  // Codes compare without regard to case, so "DE" joins "de".
  EXPECT_EQ(fLang.Items, (std::vector<std::string>{"de=extra.de.lng|.advanced\\extra.de.lng"
                                                   "\"Deutsch|commands.de.lng\"de.lng|de.lng"
                                                   "\"more.DE.LNG|sub\\more.DE.LNG",
                                                   "zz=zz.lng|zz.lng"}));
  EXPECT_EQ(fLang.ID, "de"); // "en" is not installed: the first language becomes current
}

#ifndef _WIN32
// A FIFO named like a language file would hold REAPER's start-up if it were opened for reading.
TEST_F(LanguageTest, AFifoAmongTheLanguagesIsPassedOver) {
  fFolder.Write("languages/de.lng", "[Deutsch]\r\n_app_yes=ja\r\n");
  ASSERT_EQ(::mkfifo(fFolder.Path("languages/xx.lng").c_str(), 0600), 0);
  fLang.LoadList();
  EXPECT_EQ(fLang.Items, (std::vector<std::string>{"de=Deutsch|de.lng"}));
  ASSERT_TRUE(fLang.Init(0));
  EXPECT_EQ(fLang.Translate("_app_yes"), "ja");
}
#endif

TEST_F(LanguageTest, FilesOfAnyCaseAreListedInWindowsOrder) {
  fFolder.Write("languages/Fr.LNG", "[Fran\xC3\xA7"
                                    "ais]\r\n");
  fFolder.Write("languages/de.lng", "[Deutsch]\r\n");
  fFolder.Write("languages/EN.Lng", "[English]\r\n");
  fFolder.Write("languages/Commands.de.LNG", "");
  fLang.LoadList();
  // Byte order would put "Commands", "EN" and "Fr" before "de".
  EXPECT_EQ(fLang.Items, (std::vector<std::string>{
                             "de=Commands.de.LNG|Commands.de.LNG\"Deutsch|de.lng",
                             "EN=English|EN.Lng",
                             "Fr=Fran\xC3\xA7"
                             "ais|Fr.LNG",
                         }));
}

TEST_F(LanguageTest, LookupsFallBackToTheReadableKey) {
  // A tilde stands for a percent sign, and of two lines with the same key the first wins. A text
  // that is empty or equal to its key counts as missing, so the readable key is used for it.
  fFolder.Write("languages/en.lng",
                "_app_done=50~ done\r\n_APP_Mixed=case\r\n_app_self=_app_self\r\n_app_empty=\r\n"
                "_app_done=second\r\n");
  fLang.LoadList();
  ASSERT_TRUE(fLang.Init(0));
  // The "#" is short for the "_app_" prefix, and keys are found whatever their case. A name
  // without either is returned with its underscores, since it is not taken for a key.
  const std::pair<std::string, std::string> cases[] = {
      {"_app_done", "50% done"},      {"#done", "50% done"},
      {"_app_mixed", "case"},         {"_app_track_muted", "track muted"},
      {"track_muted", "track_muted"}, {"_app_self", "self"},
      {"_app_empty", "empty"},        {"x~y", "x%y"},
  };
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(fLang.Translate(key), text) << key;
  }
  EXPECT_TRUE(fLang.Exists("_app_done"));
  EXPECT_FALSE(fLang.Exists("_app_self"));
  EXPECT_FALSE(fLang.Exists("_app_empty"));
}

TEST_F(LanguageTest, InitOfTheCurrentLanguageReadsNothing) {
  fFolder.Write("languages/en.lng", "_app_a=one\r\n");
  fLang.LoadList();
  ASSERT_TRUE(fLang.Init(0));
  fFolder.Write("languages/en.lng", "_app_a=two\r\n");
  // The same index is already loaded, so this succeeds without reading the changed file and the
  // old text remains.
  EXPECT_TRUE(fLang.Init(0));
  EXPECT_EQ(fLang.Translate("_app_a"), "one");
  // A file written since the list was made (a first compile writes the algorithms' texts) is
  // read too.
  fFolder.Write("languages/algorithms/en.lng", "_app_b=three\r\n");
  // Reads the files again and also finds new ones, unlike the repeated Init above.
  fLang.Reload();
  EXPECT_EQ(fLang.Translate("_app_a"), "two");
  EXPECT_EQ(fLang.Translate("_app_b"), "three");
  // An index outside the list stands for English.
  EXPECT_TRUE(fLang.Init(5));
  TLang empty;
  EXPECT_FALSE(empty.Init(0));
}

TEST_F(LanguageTest, NextWritesTheFollowingIndexIntoTheSetting) {
  fFolder.Write("languages/de.lng", "");
  fFolder.Write("languages/en.lng", "");
  fLang.LoadList();
  conf = std::make_unique<TConfigManager>("qev");
  // Next stores the new index in this setting, so it has to be registered first.
  TConfigParam& language = conf->Sections("main").RegisterParam("language", cpEnum, 0);
  fLang.ID = "de";
  fLang.Next();
  EXPECT_EQ(ValueAsInt(language.Value()), 1);
  // English is the last of the two entries, so the next index wraps from 1 to 0.
  fLang.ID = "en";
  fLang.Next();
  EXPECT_EQ(ValueAsInt(language.Value()), 0);
  conf.reset();
}

TEST(LanguageVariants, PluralClassesChooseTheForm) {
  TLang lang;
  // The last digits decide: 21 takes the form of 1, while 11 and 112 do not follow their last
  // digit. The few and many forms are spelled alike here, so these rows do not tell them apart.
  // The smallest 32-bit number is included because its positive counterpart does not fit into the
  // same type.
  const std::pair<std::int32_t, std::string> cases[] = {
      {1, "1 file"},      {3, "3 files"},
      {11, "11 files"},   {21, "21 file"},
      {112, "112 files"}, {-2, "-2 files"},
      {0, "0 files"},     {-2147483647 - 1, "-2147483648 files"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(lang.getNum("%d [file|files|files]", g_female, number), text) << number;
    EXPECT_EQ(lang.getNum("%d [file|files|files]", g_male, number), text) << number;
  }
  // With two placeholders the number is not filled in, but the group is still resolved.
  EXPECT_EQ(lang.getNum("%d %d [x]", g_male, 5), "%d %d x");
}

TEST(LanguageVariants, GroupsByGenderAndNumber) {
  struct Case {
    std::string text;
    std::int64_t index;
    bool numeric;
    std::string expected;
  };
  // Without the numeric flag the index is a gender: three forms are male, female and neuter in
  // that order, two forms are male and the rest, and a lone form is added for all but male. With
  // the flag, -2 selects one, -3 few and -1 many; a form that the group lacks becomes empty text.
  // A group ends at the first closing bracket, so an inner opening bracket belongs to the form.
  const Case cases[] = {
      {"[open|opened]", g_neuter, false, "opened"},
      {"[open|opened]", g_male, false, "open"},
      {"[open|opened]", g_female, false, "opened"},
      {"[a|b|c]", g_male, false, "a"},
      {"[a|b|c]", g_female, false, "b"},
      {"[a|b|c]", g_neuter, false, "c"},
      {"x[e]", g_male, false, "x"},
      {"x[e]", g_female, false, "xe"},
      {"[x|y] [x|y]", 1, true, "x x"}, // male, few: every copy of the group goes
      {"[x|y]", 0, true, ""},
      {"[x|y]", 2, true, "y"},
      {"[x|y]", -2, true, "x"}, // other genders: one
      {"[x|y]", -3, true, "y"}, // few
      {"[x|y]", -1, true, ""},  // many
      {"[x]", 0, true, ""},
      {"[x]", -1, true, ""},
      {"[x]", -3, true, "x"},
      {"[]", 1, false, ""},
      {"no group ]", 1, false, "no group ]"},
      {"[a[b|c]", 0, false, "a[b"},
      {"[a|b]", lang_no_numeric, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TLang::SelectVariant(c.text, c.index, c.numeric), c.expected)
        << c.text << " " << c.index;
  }
}

TEST_F(LanguageTest, NumericTextsThatAreKeysAreLookedUpAgain) {
  fFolder.Write("languages/en.lng",
                "_app_tracks=#tracks_form\r\n_app_tracks_form=[track|tracks|tracks]\r\n"
                "_app_items=%d [item|items|items]\r\n");
  fLang.LoadList();
  ASSERT_TRUE(fLang.Init(0));
  // The first text found is "#tracks_form", itself a key, so it is looked up again before the
  // number 2 chooses "tracks".
  EXPECT_EQ(fLang.getNum("_app_tracks", g_male, 2), "tracks");
  EXPECT_EQ(fLang.ScriptGet("items", g_male, 21), "21 item");
  // Without a number the placeholder stays for the caller to fill, and the first form is used.
  EXPECT_EQ(fLang.ScriptGet("items"), "%d item");
}

} // namespace
} // namespace qev::ext

namespace qev::ext {
namespace {

TEST(LanguageShipped, EnglishNamesEveryColourAndKey) {
  const char* source = std::getenv("QEV_SOURCE_DIR");
  // Stops the test here, because building a string from a null pointer below would be undefined.
  ASSERT_NE(source, nullptr) << "QEV_SOURCE_DIR is not set: run the tests through ctest";
  const std::optional<std::string> text =
      ReadFileToString(std::string(source) + "/extension/resources/languages/en.lng");
  ASSERT_TRUE(text);
  EXPECT_EQ(LanguageCaption(*text, ""), "English");
  const TLanguageTexts texts = ParseLanguageText(*text);
  // A colour added to the list without an English text fails here and is named in the output.
  for (const auto& key : allColors()) {
    EXPECT_TRUE(texts.count("_app_" + key)) << key;
  }
  EXPECT_EQ(texts.at("_app_back_apostrophe"), "back apostrophe");
  // The caption of the extension's menu in REAPER's menu bar and the title of its message boxes.
  EXPECT_EQ(texts.at("_app_title"), "QEV");
}

} // namespace
} // namespace qev::ext
