// The text and script store: the data prefix, names folded to one entry, the built-in texts of
// the resource list (the real ones, and a store of the test's own for a text the resources
// lack), empty entries, and include-file names.
#include "client/cross_controls/text_manager.h"
#include "tests/client/cross_controls/media/media_fixtures.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

TEST(TextManagerTest, TheDataPrefixKeepsScriptsToDataFiles) {
  TTextManager texts;
  TStringList& rules = texts.items(u"Rules.TXT ");
  rules.Add(u"no cheating");
  EXPECT_EQ(&texts.items(u"rules.txt"), &rules);
  EXPECT_EQ(texts.Names(), std::vector<std::u16string>{u"dat/rules.txt"});
  texts.fDataPrefix = false;
  EXPECT_NE(&texts.items(u"rules.txt"), &rules);
  EXPECT_EQ(&texts.items(u"dat/rules.txt"), &rules);
}

TEST(TextManagerTest, NamesAreTrimmedLowerCasedAndDoubleDotsFolded) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a..b.pas", u"a.b.pas"},
      {u"a...b.pas", u"a..b.pas"},
      {u"a....b", u"a..b"},
      {u"\t Main.PAS\r\n", u"main.pas"},
      {u"..", u"."},
      {u"", u""},
  };
  TTextManager texts;
  texts.fDataPrefix = false;
  for (const auto& [name, stored] : cases)
    EXPECT_EQ(texts.NormalName(name), stored) << std::string(name.begin(), name.end());
  texts.fDataPrefix = true;
  EXPECT_EQ(texts.NormalName(u"x..y"), u"dat/x.y");
}

TEST(TextManagerTest, FindGivesWhatItemsWouldWithoutMakingAnEntry) {
  TTextManager texts;
  texts.fDataPrefix = false;
  TStringList& unit = texts.items(u"game/cards/deck.pas");
  // Names past the store's inline buffer take the same rules.
  const std::u16string longName = std::u16string(300, u'x') + u".pas";
  TStringList& longUnit = texts.items(longName);
  const std::pair<std::u16string, TStringList*> cases[] = {
      {u"game/cards/deck.pas", &unit},
      {u" Game/Cards/DECK..pas\r\n", &unit},
      {u"game/cards/deck.pa", nullptr},
      {u"X" + longName.substr(1), &longUnit},
      {u"", nullptr},
  };
  for (const auto& [name, list] : cases)
    EXPECT_EQ(texts.Find(name), list) << std::string(name.begin(), name.end()).substr(0, 40);
  EXPECT_EQ(texts.Names().size(), 2u);
  // The data prefix counts as it does for items.
  texts.fDataPrefix = true;
  EXPECT_EQ(texts.Find(u"game/cards/deck.pas"), nullptr);
  EXPECT_EQ(texts.Names().size(), 2u);
}

TEST(TextManagerTest, BuiltInPagesAreListedAndRead) {
  TTextManager texts;
  // Listed before anything is loaded, whatever the switch says.
  for (const char16_t* name : {u"login.pas", u"LOGIN-PAS", u"edge-runtime.en", u"wait.pas"})
    EXPECT_TRUE(texts.Exists(name));
  EXPECT_FALSE(texts.Exists(u"main.pas"));
  texts.fDataPrefix = false;
  const std::u16string page = texts.items(u"edge-runtime.ru").GetText();
  EXPECT_NE(page.find(u"Внимание! Внимание! Внимание!"), std::u16string::npos);
  EXPECT_NE(page.find(u"Отмена"), std::u16string::npos);
  const std::u16string english = texts.items(u"EDGE-RUNTIME.EN").GetText();
  EXPECT_NE(english.find(u"<title>Additional components need to be installed</title>"),
            std::u16string::npos);
  EXPECT_NE(english.find(u"function custom_close()"), std::u16string::npos);
  // The screen scripts are built in too.
  EXPECT_NE(texts.items(u"login.pas").GetText().find(u"accept_of_privacy"), std::u16string::npos);
  EXPECT_EQ(texts.LackedResource(u"wait.pas"), "");
  for (const char16_t* name : {u"edge-runtime.en", u"EDGE-RUNTIME.RU", u"nothing.txt"})
    EXPECT_EQ(texts.LackedResource(name), "") << common::Utf16ToUtf8(name);
}

TEST(TextManagerTest, AListedTextTheResourcesLackFailsToReadAndIsToldWithoutAThrow) {
  testing::TMapResources resources;
  resources.Items["INTERFS"] = "LOGIN_PAS\r\nWAIT_PAS\r\n";
  resources.Items["WAIT_PAS"] = "note('wait');";
  const TResourceStoreOverride use(resources);
  TTextManager texts;
  texts.fDataPrefix = false;
  // A read fails with the resource error and stores nothing.
  std::string thrown;
  try {
    texts.items(u"LOGIN-PAS");
  } catch (const ETextResourceError& error) {
    thrown = error.what();
  }
  EXPECT_EQ(thrown, "Resource LOGIN_PAS not found");
  EXPECT_TRUE(texts.Names().empty());
  // What that read throws can be asked without the throw; a text that is there, stored or not,
  // and one not listed have nothing to tell.
  EXPECT_EQ(texts.LackedResource(u"login.pas"), thrown);
  EXPECT_EQ(texts.LackedResource(u"wait.pas"), "");
  EXPECT_EQ(texts.LackedResource(u"nothing.txt"), "");
  texts.fDataPrefix = true;
  EXPECT_EQ(texts.LackedResource(u"login.pas"), "");
}

TEST(TextManagerTest, ALoginScriptIsReadOnlyWithTheSwitchOff) {
  testing::TMapResources resources;
  resources.Items["INTERFS"] = "LOGIN_PAS\r\nWAIT_PAS\r\n";
  resources.Items["LOGIN_PAS"] = "\xEF\xBB\xBFprocedure Main;\r\nbegin\r\nend;\r\n";
  TResourceStoreOverride use(resources);
  TTextManager texts;
  TStringList& scriptSide = texts.items(u"login.pas");
  EXPECT_EQ(scriptSide.Count(), 0);
  texts.fDataPrefix = false;
  TStringList& hostSide = texts.items(u"login.pas");
  ASSERT_EQ(hostSide.Count(), 3);
  EXPECT_EQ(hostSide.Get(0), u"procedure Main;");
  EXPECT_EQ(texts.Names(), (std::vector<std::u16string>{u"dat/login.pas", u"login.pas"}));
}

TEST(TextManagerTest, ATextIsReadAsItsListGivesItWithoutStoringAListedResource) {
  testing::TMapResources resources;
  resources.Items["INTERFS"] = "LOGIN_PAS\r\nWAIT_PAS\r\nMAIN_PAS\r\nLF_PAS\r\nBREAKS_PAS\r\n";
  resources.Items["LOGIN_PAS"] = "\xEF\xBB\xBFprocedure Main;\nbegin\r\n\r// caf\xC3\xA9\r\nend;";
  resources.Items["WAIT_PAS"] = "";
  resources.Items["LF_PAS"] = "a\nb\n\n// caf\xC3\xA9";
  // Line breaks alone (each takes two units for one byte), a character of four bytes and one cut
  // short by the line's end.
  resources.Items["BREAKS_PAS"] = "\n\r\n\r\r\n\n\xF0\x9F\x8E\xB5\xC3\n";
  const TResourceStoreOverride use(resources);
  TTextManager texts;
  texts.fDataPrefix = false;
  const std::u16string read = texts.Text(u"Login.pas");
  EXPECT_EQ(read, u"procedure Main;\r\nbegin\r\n\r\n// caf\u00E9\r\nend;\r\n");
  EXPECT_EQ(texts.Text(u"wait.pas"), u"");
  const std::u16string lf = texts.Text(u"lf.pas");
  EXPECT_EQ(lf, u"a\r\nb\r\n\r\n// caf\u00E9\r\n");
  EXPECT_TRUE(texts.Names().empty());
  EXPECT_EQ(texts.items(u"lf.pas").GetText(), lf);
  const std::u16string breaks = texts.Text(u"breaks.pas");
  EXPECT_EQ(breaks, u"\r\n\r\n\r\n\r\n\r\n\U0001F3B5\uFFFD\r\n");
  EXPECT_EQ(texts.items(u"breaks.pas").GetText(), breaks);
  // The lines are read when asked for, and give the same text.
  EXPECT_EQ(texts.items(u"login.pas").GetText(), read);
  // A stored text is read as it stands now.
  texts.items(u"login.pas").Add(u"// changed");
  EXPECT_EQ(texts.Text(u"login.pas"), read + u"// changed\r\n");
  // A listed text the resources lack fails as items does, and one neither stored nor listed is
  // an empty entry, as items makes it.
  EXPECT_THROW(texts.Text(u"main.pas"), ETextResourceError);
  EXPECT_EQ(texts.Text(u"other.pas"), u"");
  EXPECT_EQ(texts.Names(),
            (std::vector<std::u16string>{u"lf.pas", u"breaks.pas", u"login.pas", u"other.pas"}));
}

TEST(TextManagerTest, UnknownNamesBecomeEmptyEntriesAndIncludesAreListed) {
  TTextManager texts;
  EXPECT_FALSE(texts.Exists(u"dat/nothing.txt"));
  EXPECT_EQ(texts.items(u"nothing.txt").Count(), 0);
  EXPECT_TRUE(texts.Exists(u" DAT/Nothing.txt"));
  texts.fDataPrefix = false;
  texts.items(u"inc/cards.pas");
  texts.items(u"inc\\deep\\dice.pas");
  texts.items(u"main.pas");
  EXPECT_EQ(texts.NamesStartingWith(u"inc/"), (std::vector<std::u16string>{u"cards.pas"}));
  EXPECT_EQ(texts.NamesStartingWith(u"inc"),
            (std::vector<std::u16string>{u"cards.pas", u"dice.pas"}));
  EXPECT_TRUE(texts.NamesStartingWith(u"INC/").empty());
  texts.Clear();
  EXPECT_TRUE(texts.Names().empty());
}

} // namespace
} // namespace qev::client
