/*
 * Checks the language service from two sides: LangTest reads the tables built into the client,
 * while FixtureLangTest puts small tables of its own in their place. The tests make a TCustomLang
 * through Make or Selected and read texts from it directly, through a TLang view bound to a stub
 * interface, or through script expressions that ExpectScriptTexts runs. Two tests walk the source
 * tree named by QEV_SOURCE_DIR and hold the keys and value places found there against the shipped
 * tables. The start language, the current language and the default config folder are process-wide,
 * so SetUp puts the start language and the folder into a known state before a test body runs.
 */
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.library.classes.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/rating.h"
#include "common/utf.h"
#include "tests/client/services/lang_keys.h"
#include "tests/client/services/shell_stubs.h"
#include "tests/common/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace qev::client {
namespace {

namespace fs = std::filesystem;
using testing::TFixtureStore;
using testing::TStubInterface;

// Leads the LANGS resource and the text given to TLangTable below, so both are read with a byte
// order mark in front of their first line.
const std::string Bom = "\xEF\xBB\xBF";

// The odd lines each feed a test: `loop` and `_app_loop` refer to each other, `empty=` has no
// text, `ab=zz` has a key of two characters and `=q` has none. "de" is listed but has no table,
// and only "ru", "sr", "be" and "uk" have transliteration tables, with "х" mapped differently in
// the Russian and Serbian ones. Changing a line here changes the expected counts and texts further
// down.
std::map<std::string, std::string> FixtureResources() {
  return {
      {"LANGS", Bom + "en=English\r\nru=Русский\r\nsr=Српски\r\nar=العربية\r\nde=Deutsch\r\n"},
      {"LANG_EN", "[English]\r\n_app_title=Demo\r\n_app_close=Close\r\n_app_open=Open\r\n"
                  "_app_greet=Hello {s}\r\n_app_name=Ann\r\n_app_takes=[he|she|it] takes\r\n"
                  "_app_queen=^fqueen\r\n_app_loop={loop}\r\nloop={_app_loop}\r\n"
                  "_app_word=Хя\r\n  Spaced Key  =  spaced text  \r\nempty=\r\n"},
      {"LANG_EN_INI", "[main]\r\ndeclension=english\r\n"},
      {"LANG_RU", "[Русский]\r\n_app_word=Хя\r\n_app_close=Закрыть\r\n"},
      {"LANG_SR", "[Српски]\r\n_app_word=Хя\r\n"},
      {"LANG_AR", "[العربية]\r\n_app_takes=[he|she|it] takes\r\n_app_queen=^fqueen\r\n"},
      {"LANG_AR_INI", "[main]\r\ndirection=rtl\r\ndeclension=arabic\r\n"},
      {"LANG_RU_LAT", "х=kh\r\nя=ya\r\nab=zz\r\n=q\r\n"},
      {"LANG_SR_LAT", "х=h\r\nј=j\r\n"},
      {"LANG_BE_LAT", "ў=w\r\n"},
      {"LANG_UK_LAT", "ї=yi\r\n"},
  };
}

// Gives a test its own temporary folder as the config folder, and a "langs" path inside it that
// does not exist until WriteLangsFile is called.
class LangTest : public ::testing::Test {
protected:
  // Some tests change DefaultLanguageCode, and not all of them put it back, so it is set again
  // here. Both switches are added as false, which means a test has to ask for overlays and
  // language files or for transliteration through SetFlags; SetFlags looks the parameters up by
  // name and so relies on their being added here.
  void SetUp() override {
    TConfigManager::SetDefaultFolder(FromFsPath(fTemp.Path()));
    DefaultLanguageCode = u"en";
    fApp.get(u"development").addLocalParam(u"lang_overload", cpBool, false);
    fApp.get(u"init").addLocalParam(u"translit_symbols", cpBool, false);
  }
  // The folder belongs to this one test, so the process-wide setting must not go on pointing at
  // it.
  void TearDown() override { TConfigManager::SetDefaultFolder(u""); }
  // The tests call this before they make the language object.
  void SetFlags(bool overload, bool translit) {
    fApp.get(u"development").Get(u"lang_overload").SetValue(Variant(overload));
    fApp.get(u"init").Get(u"translit_symbols").SetValue(Variant(translit));
  }
  // The object is given the address of fApp, so it must not outlive the fixture. Each call makes a
  // new object, on which no language has been selected yet.
  std::unique_ptr<TCustomLang> Make() {
    return std::make_unique<TCustomLang>(TLangPlace{FromFsPath(fLangs), &fApp});
  }
  // Uses EXPECT because a function that returns a value cannot use ASSERT: after a failed
  // selection the failure is recorded and the caller still gets the object.
  std::unique_ptr<TCustomLang> Selected(std::u16string_view code) {
    auto lang = Make();
    EXPECT_TRUE(lang->SelectLanguage(lang->IndexOfCode(code)));
    return lang;
  }
  // Binary mode keeps the "\r\n" of the given text as it stands on every platform.
  void WriteLangsFile(const std::string& name, const std::string& text) {
    fs::create_directories(fLangs);
    std::ofstream(fLangs / name, std::ios::binary) << text;
  }

  common::testing::TTempFolder fTemp{"qev_lang_"};
  // Computed from fTemp, so fTemp has to stay declared above it. Several tests check that this
  // folder is absent at the end, which is why it is not created up front.
  const fs::path fLangs = fTemp.Path() / "langs";
  TConfigManager fApp{u"app"};
};

class FixtureLangTest : public LangTest {
protected:
  // As a member it is in place before SetUp and lasts until after TearDown, so every language
  // object made in the test body finds these resources.
  TFixtureStore fStore{FixtureResources()};
};

// --- Script members
// -------------------------------------------------------------------------------

const bool LangScriptRegistered = [] {
  // Runs once for the process, during static initialisation. The tests that run scripts assert the
  // constant before they do so.
  RegisterLangScript(GetScriptGlobal());
  return true;
}();

// The expression is pasted between "r := " and ";", so it may carry whole statements as long as
// the last one sets r. "0; Lang.addconst('Deal', 'Deal it'); r := Lang.deal" first puts 0 into r,
// then adds the text, and finally leaves that text in r, which is what is read back.
std::u16string RunWithLang(TCustomLang& lang, const std::u16string& expression) {
  THtScriptParser parser(u"r := " + expression + u";");
  RegisterObject(parser, u"Lang", &lang);
  parser.Run();
  return parser.GetVar(u"r").ToText();
}

// `text` is the result after ToText, so a number is expected as "2" and a boolean as "True".
struct TScriptCase {
  const char16_t* expression;
  const char16_t* text;
};

// Runs each expression with a view of the language bound as Lang.
void ExpectScriptTexts(TCustomLang& lang, std::initializer_list<TScriptCase> cases) {
  // One view serves the whole list, so what a case adds stays for those after it: a case that
  // expects 'deal' to be missing has to come before the one that calls addconst for it.
  TStubInterface intf(u"main_x");
  TLang view(lang, intf);
  for (const auto& c : cases)
    EXPECT_EQ(RunWithLang(view, c.expression), c.text) << common::Utf16ToUtf8(c.expression);
}

TEST_F(LangTest, EnglishTableHoldsEveryKeyTheClientLooksUp) {
  auto lang = Selected(u"en");
  size_t count = 0;
  for (const char16_t* key : testing::RequiredLangKeys) {
    ++count;
    EXPECT_TRUE(lang->Exists(key)) << common::Utf16ToUtf8(key);
    // A key without a text comes back as itself, so a text equal to its key would sound the same
    // as a missing one.
    EXPECT_NE(lang->GetSrc(key), key) << common::Utf16ToUtf8(key);
  }
  // These numbers pin the shipped resources: adding or removing a key or a language means changing
  // them along with it.
  EXPECT_EQ(count, 478u);
  EXPECT_EQ(lang->Table()->size(), 482u);
  EXPECT_EQ(lang->Get(u"_app_downloader", 0, false), u"Downloading updates");
  EXPECT_EQ(lang->Count(), 98);
  EXPECT_EQ(lang->LanguageName(u"c0"), u"Bisayâ");
  EXPECT_EQ(lang->LanguageName(u"u1"), u"ўзбекча");
}

// A file that cannot be opened gives an empty string, in which the callers find no keys.
std::string SourceText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys a text names by the first group of any of `patterns`; a key the code goes on to join
// with more text ("team_name" + a number) is left to the code's own tests.
void CollectKeys(const std::string& text, const std::vector<std::regex>& patterns,
                 std::set<std::string>& keys) {
  for (const std::regex& pattern : patterns) {
    for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at) {
      // Position just behind the match, from where the next sign decides whether the literal is
      // the whole key. In `LangText(u"close")` it is ")" and "close" is kept; in
      // `LangText(u"team_name" + n)` it is "+" and the key is left out. Only blanks and tabs are
      // passed over, so the "+" has to stand on the same line.
      const std::size_t after = static_cast<std::size_t>(at->position(0) + at->length(0));
      const std::size_t next = text.find_first_not_of(" \t", after);
      if (next != std::string::npos && text[next] == '+') {
        continue;
      }
      // Group 1 must be the key in every pattern passed in, so their other groups have to be
      // non-capturing ones, "(?:...)".
      keys.insert((*at)[1].str());
    }
  }
}

// The keys of a package's own language file ("key=text // note" lines).
std::set<std::string> PackageKeys(const fs::path& file) {
  std::set<std::string> keys;
  std::istringstream lines(SourceText(file));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find('=');
    // Leaves out lines without "=" and lines that begin with it. The key is taken as written, with
    // neither blanks nor capitals changed.
    if (eq != std::string::npos && eq > 0) {
      keys.insert(line.substr(0, eq));
    }
  }
  return keys;
}

// Every key the client's code, its built-in screens and the packages it is tried with look a
// text up by has an English text (of the package's own language file, for a package), so that
// no user hears a bare key.
TEST_F(LangTest, EveryKeyLookedUpInCodeOrScriptsHasAnEnglishText) {
  const char* source = std::getenv("QEV_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QEV_SOURCE_DIR names the source tree";
  const fs::path root = source;
  auto lang = Selected(u"en");
  // The patterns catch keys both with and without the "_app_" prefix, so a key counts as spoken
  // when the English table has it as written or behind that prefix.
  const auto spoken = [&](const std::string& key) {
    const std::u16string wide = common::Utf8ToUtf16(key);
    return lang->Exists(wide) || lang->Exists(u"_app_" + wide);
  };
  const std::string key = "([A-Za-z][A-Za-z0-9_]*)";
  // The first pattern allows one argument ahead of the key, as in `LangText(intf, u"close")`,
  // provided that argument holds no comma or parenthesis of its own. The second takes only keys
  // that begin with "_app_", since Get is also how settings are read by name, as SetFlags does.
  const std::vector<std::regex> codeLookups = {
      std::regex("\\b(?:Lang|MainLang|Translate|LangText|TableText)\\((?:[^,()]*,\\s*)?u\"" + key +
                 "\""),
      std::regex("\\bGet(?:Num)?\\(u\"(_app_[A-Za-z0-9_]*)\""),
  };
  // A built-in screen's menu items take their captions from the language, as its title and
  // subtitle do (its buttons and labels may be given theirs).
  const std::vector<std::regex> scriptLookups = {
      std::regex("\\blang\\.get\\('" + key + "'", std::regex::icase),
  };
  // A copy, because the packages below are searched with scriptLookups alone, without the two
  // patterns added here.
  std::vector<std::regex> screenLookups = scriptLookups;
  screenLookups.push_back(std::regex("\\.addItem\\('" + key + "'", std::regex::icase));
  screenLookups.push_back(std::regex("\\b(?:Title|Subtitle)\\s*:=\\s*'" + key + "'"));

  // Maps a key to the files that look it up, so a missing text is reported once with all its
  // places instead of once per file.
  std::map<std::string, std::set<std::string>> unspoken;
  std::size_t walked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "client")) {
    const fs::path& file = entry.path();
    const bool code = file.extension() == ".cpp";
    const bool screen = file.extension() == ".pas";
    if (!entry.is_regular_file() || (!code && !screen)) {
      continue;
    }
    ++walked;
    std::set<std::string> keys;
    CollectKeys(SourceText(file), code ? codeLookups : screenLookups, keys);
    for (const std::string& k : keys) {
      if (!spoken(k)) {
        unspoken[k].insert(fs::relative(file, root).string());
      }
    }
  }
  // The service's packages of the test service and the example rooms, each with its own texts.
  for (const fs::path& packages :
       {root / "sim" / "service" / "fixtures", root / "examples" / "packages"}) {
    for (const auto& entry : fs::recursive_directory_iterator(packages)) {
      const fs::path& file = entry.path();
      if (!entry.is_regular_file() || file.extension() != ".pas") {
        continue;
      }
      ++walked;
      fs::path package = file.parent_path();
      // Climbs from the script's folder to the nearest one that has language files. For
      // "cards/parts/deal.pas" with "cards/lng" it goes from "parts" up to "cards". It stops at
      // the packages root at the latest, and a script without such files is then held against the
      // client's English table alone.
      while (package != packages && !fs::exists(package / "lng") &&
             !fs::exists(package / "language")) {
        package = package.parent_path();
      }
      std::set<std::string> own;
      // A "lng" file directly in the package is preferred; "language/en.lng" is read only when
      // there is none. With neither, `own` stays empty.
      if (fs::exists(package / "lng")) {
        own = PackageKeys(package / "lng");
      } else if (fs::exists(package / "language" / "en.lng")) {
        own = PackageKeys(package / "language" / "en.lng");
      }
      std::set<std::string> keys;
      CollectKeys(SourceText(file), scriptLookups, keys);
      for (const std::string& k : keys) {
        // Packages may also use the client's own texts, so a key is missing only when both places
        // lack it.
        if (!own.contains(k) && !spoken(k)) {
          unspoken[k].insert(fs::relative(file, root).string());
        }
      }
    }
  }
  // Without this, a wrong root that yields hardly any files would pass, since no files means no
  // missing keys.
  EXPECT_GT(walked, 100u) << "the walk found the sources";
  for (const auto& [k, files] : unspoken) {
    ADD_FAILURE() << "no English text for \"" << k << "\", looked up in "
                  << ::testing::PrintToString(files);
  }
}

// What a text of the shipped language tables must hold for the values the client puts into it:
// the number of values it is formatted with, or the number that counts its forms and is spoken.
struct TFormattedText {
  // Written without "_app_": the test strips that prefix both from the keys it finds in calls and
  // from the keys of the table lines before it looks here.
  const char* Key;
  int Values;  // formatted with this many values ({s}, {d} or their Format forms)
  bool Number; // the count chosen among its forms is spoken too ({d})
};
// A key found in one of the formatting calls must be listed here or the test fails. An entry with
// 0 and false, like the last one, asks nothing of the text but still makes its key known to that
// check.
constexpr TFormattedText FormattedTexts[] = {
    {"out_of", 2, false},
    {"invitation_message", 3, false},
    {"invitation_sent", 1, false},
    {"invitation_not_sent", 1, false},
    {"friend_message", 2, false},
    {"player_wait", 1, false},
    {"count_players_requires_etc", 1, false},
    {"count_players_requires_from_x_to_y", 2, false},
    {"this_game_is_fee", 1, false},
    {"user_timeout", 1, false},
    {"user_timeout_again", 1, false},
    {"user_timeout_anyway", 1, false},
    {"user_defeat", 1, false},
    {"user_giveup", 1, false},
    {"user_prepares_game", 1, false},
    {"winning_player", 1, false},
    {"user_accept_draw", 1, false},
    {"user_offer_draw_of", 1, false},
    {"draw_details_", 1, false},
    {"error_please_fill_field", 1, false},
    {"count_players_chosen", 1, true},
    {"num_of_cards", 0, true},
    {"hurry_warning", 0, true},
    {"error_resend", 0, true},
    {"time_minute_ago", 0, true},
    {"time_hours_ago", 0, true},
    {"time_a_days_ago", 0, true},
    {"time_months_ago", 0, true},
    {"time_years_ago", 0, true},
    // The rating's unit: its number is written before it, the count only chooses its form.
    {"runits", 0, false},
};

// The places for values in a text: "{s}", "{d}" and Format's conversions ("%s", "%1:d").
int ValuePlaces(const std::string& text) {
  // Counts matches, not different places: "{s} of {d}" gives 2 and "%1:d" gives 1, while the "%"
  // in "100% sure" is followed by a blank and does not count. The expression is static so that it
  // is compiled once and not for each line checked.
  static const std::regex place(
      "\\{[sdSD]\\}|%(?:[0-9]+:)?-?[0-9]*(?:\\.[0-9]+)?[sdufegnmpxSDUFEGNMPX]");
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), place), std::sregex_iterator()));
}

// Every text that a shipped language table has for a key the client formats with values holds a
// place for each of them, and one that a count chooses the form of says the count: "one out of."
// is what a die was read as when its position text had no numbers.
TEST_F(LangTest, EveryShippedTextTheClientPutsValuesIntoHoldsAPlaceForEach) {
  const char* source = std::getenv("QEV_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "QEV_SOURCE_DIR names the source tree";
  const fs::path root = source;
  std::map<std::string, const TFormattedText*> formatted;
  for (const TFormattedText& text : FormattedTexts)
    formatted[text.Key] = &text;

  // The code's calls that put values into a text looked up by a literal key: each key is one of
  // the table's, so that a new one is checked too.
  const std::string key = "u\"([A-Za-z][A-Za-z0-9_]*)\"";
  // The last pattern needs a static_cast among the arguments after the key, as in
  // `GetNum(u"num_of_cards", static_cast<int>(n))`; a count passed without a cast is not
  // collected. CollectKeys applies its rule about joined keys here as well.
  const std::vector<std::regex> calls = {
      std::regex("FormatValues\\(LangText\\((?:\\w+,\\s*)?" + key),
      std::regex("FormatText\\((?:Translate|GameText|GameNumText)\\(" + key),
      std::regex("GameFormat\\(" + key),
      std::regex("(?:GameNumText|GetNum|NumText)\\((?:[^,()]*,\\s*)?" + key +
                 ",[^)]*\\bstatic_cast"),
  };
  std::set<std::string> called;
  for (const auto& entry : fs::recursive_directory_iterator(root / "client")) {
    if (entry.is_regular_file() && entry.path().extension() == ".cpp")
      CollectKeys(SourceText(entry.path()), calls, called);
  }
  // Checked in one direction only: a table entry that no call uses any more does not fail.
  for (const std::string& k : called) {
    // 5 is the length of "_app_".
    const std::string bare = k.starts_with("_app_") ? k.substr(5) : k;
    EXPECT_TRUE(formatted.contains(bare)) << "\"" << k << "\" is formatted with values: the table "
                                          << "of formatted texts names what it needs";
  }

  // Every shipped table (the transliteration tables and settings hold no texts).
  size_t tables = 0;
  for (const auto& entry : fs::directory_iterator(root / "client" / "resources" / "lang")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("LANG_") || name.ends_with("_LAT.txt") ||
        entry.path().extension() != ".txt")
      continue;
    ++tables;
    std::istringstream lines(SourceText(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      const size_t eq = line.find('=');
      if (eq == std::string::npos)
        continue;
      std::string k = line.substr(0, eq);
      if (k.starts_with("_app_"))
        k = k.substr(5);
      const auto found = formatted.find(k);
      if (found == formatted.end())
        continue;
      const std::string text = line.substr(eq + 1);
      SCOPED_TRACE(name + ": " + line);
      // More places than values are accepted, fewer are not. A line whose key is not in the table
      // of formatted texts never gets this far.
      EXPECT_GE(ValuePlaces(text), found->second->Values);
      if (found->second->Number) {
        // Only the literal "{d}" will do here, although ValuePlaces would also count "%d" as a
        // place.
        EXPECT_NE(text.find("{d}"), std::string::npos) << "the count is said";
      }
    }
  }
  EXPECT_GT(tables, 0u) << "the walk found the shipped tables";
}

TEST_F(LangTest, ALanguageWithoutItsOwnTableSpeaksEnglish) {
  ASSERT_TRUE(LangScriptRegistered);
  auto lang = Selected(u"de");
  // The language keeps its own code even though its texts are the English ones.
  EXPECT_EQ(lang->ID(), u"de");
  EXPECT_EQ(CurrentLanguageCode, u"de");
  EXPECT_EQ(lang->Get(u"close", 0, false), u"Close");
  EXPECT_EQ(lang->SecondsAgo(21 * 60), u"21 minutes ago") << "English grammar comes along";
  // The script's -1 arrives as the largest unsigned 32-bit number, 4294967295 seconds; divided by
  // 31536000 seconds in 365 days that is 136 whole years.
  ExpectScriptTexts(*lang, {{u"Lang.secondsago(-1)", u"136 years ago"}});
}

// Every start shares the built-in tables, read once per process (also ahead of the first start);
// a store that takes the built-in one's place is read as it is, and never kept for it.
TEST_F(LangTest, BuiltInTablesAreReadOnceAndStoresPutInTheirPlaceEachTime) {
  PrepareBuiltInLanguageTables();
  const auto english = Selected(u"en");
  // This compares which table is held, not what is in it: two language objects share one table,
  // and "de", which has none of its own, shares the English one.
  EXPECT_EQ(Selected(u"en")->Table(), english->Table());
  EXPECT_EQ(Selected(u"de")->Table(), english->Table());
  const std::u16string title = english->Get(u"title", 0, false);
  // If the shipped title were also "Demo", the check inside the block could not tell the two
  // stores apart.
  ASSERT_NE(title, u"Demo");
  {
    // The store is in place only within this block; after it the built-in tables must be found
    // again.
    TFixtureStore store{FixtureResources()};
    const auto fixture = Selected(u"en");
    EXPECT_NE(fixture->Table(), english->Table());
    EXPECT_EQ(fixture->Get(u"title", 0, false), u"Demo");
  }
  EXPECT_EQ(Selected(u"en")->Get(u"title", 0, false), title);
}

TEST_F(LangTest, ScriptsPutNumbersIntoEnglishTexts) {
  ASSERT_TRUE(LangScriptRegistered);
  auto lang = Selected(u"en");
  // A text called as a member takes the arguments that `get` takes after the key: in
  // `num_of_cards(0, 1)` the 1 is the count, just as 21 is in `get('num_of_points', 0, 21)`.
  ExpectScriptTexts(*lang, {
                               {u"Lang.num_of_cards(0, 1)", u"1 card"},
                               {u"Lang.num_of_cards(0, 0)", u"0 cards"},
                               {u"Lang.get('num_of_points', 0, 21)", u"21 points"},
                               {u"Lang.personal_pronoun(5)", u"you"},
                               {u"Lang.personal_pronoun(1)", u"she"},
                               {u"Lang.Title", u"qevAr"},
                           });
}

TEST_F(LangTest, RatingsAreSpokenWithRankUnits) {
  auto lang = Selected(u"en");
  TRating r;
  const struct {
    const char16_t* value;
    // Values are scaled by thousands and spoken with three digits at most: 1234 is 1.234 thousand
    // and becomes "1.23", while 12500 becomes "12.5" without a closing zero. The last value is far
    // beyond a 64-bit integer, so it can only be given as text.
    const char16_t* text;
  } cases[] = {{u"1234", u"1.23 kilohertz"},
               {u"56", u"56 hertz"},
               {u"2000000", u"2 megahertz"},
               {u"12500", u"12.5 kilohertz"},
               {u"999000000000000000000000000000000", u"999 quettahertz"}};
  for (const auto& c : cases) {
    r.SetFromText(c.value);
    EXPECT_EQ(r.FormattedValue(*lang), c.text) << common::Utf16ToUtf8(c.value);
  }
}

TEST_F(LangTest, FullIDNamesTheLanguageFamily) {
  const struct {
    const char16_t* code;
    // No language is selected here, so the family follows from the start code alone. The exact
    // code matters: "by" and "ua" give russian where "be" and "uk" give english, and "fa" gives
    // arabic where "ar" gives english.
    const char16_t* family;
  } cases[] = {{u"ru", u"russian"}, {u"by", u"russian"}, {u"ua", u"russian"},
               {u"be", u"english"}, {u"uk", u"english"}, {u"tr", u"turkish"},
               {u"fa", u"arabic"},  {u"ar", u"english"}, {u"en", u"english"}};
  for (const auto& c : cases) {
    DefaultLanguageCode = c.code;
    EXPECT_EQ(Make()->fullID(), c.family) << common::Utf16ToUtf8(c.code);
  }
  DefaultLanguageCode = u"en";
}

TEST_F(LangTest, TheStartCodeLeadsTheList) {
  DefaultLanguageCode = u"ru";
  auto lang = Make();
  // The start code stands in front of the list, and "af" comes right after it.
  EXPECT_EQ(lang->NameFromIndex(0), u"ru");
  EXPECT_EQ(lang->NameFromIndex(1), u"af");
  EXPECT_EQ(lang->fullID(), u"russian");
}

TEST_F(LangTest, SecondsAgoBoundaries) {
  auto lang = Selected(u"en");
  const uint32_t h = 3600, d = 86400;
  // Pairs on either side of a limit fix where the wording changes. Minutes, hours, months and
  // years are cut to whole units: 2699 s is 44.98 minutes and gives 44, and 45 days is one and a
  // half months and gives 1. Days are rounded, with halves going to the even number: 42 h is 1.75
  // days and gives 2, 60 h is 2.5 and also gives 2, 84 h is 3.5 and gives 4.
  const struct {
    uint32_t seconds;
    const char16_t* text;
  } cases[] = {
      {44, u"just now"},
      {45, u"about a minute ago"},
      {89, u"about a minute ago"},
      {90, u"1 minute ago"},
      {2699, u"44 minutes ago"},
      {2700, u"about an hour ago"},
      {5399, u"about an hour ago"},
      {5400, u"1 hour ago"},
      {23 * h, u"23 hours ago"},
      {24 * h, u"a day ago"},
      {41 * h, u"a day ago"},
      {42 * h, u"2 days ago"},
      {60 * h, u"2 days ago"},
      {84 * h, u"4 days ago"},
      {29 * d, u"29 days ago"},
      {30 * d, u"about a month ago"},
      {44 * d, u"about a month ago"},
      {45 * d, u"1 month ago"},
      {364 * d, u"12 months ago"},
      {365 * d, u"about a year ago"},
      {499 * d, u"about a year ago"},
      {500 * d, u"1 year ago"},
      {0xFFFFFFFFu, u"136 years ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lang->SecondsAgo(c.seconds), c.text) << c.seconds;
}

TEST_F(FixtureLangTest, KeysResolveThroughThePrefixAndMissingKeysYieldThemselves) {
  auto lang = Selected(u"en");
  EXPECT_EQ(lang->Get(u"title", 0, false), u"Demo");
  // Blanks around the key and capitals do not matter for the lookup, yet a key that is not found
  // comes back exactly as it was given, as "Nothing Here" does below.
  EXPECT_EQ(lang->Get(u" TITLE ", 0, false), u"Demo");
  EXPECT_EQ(lang->Get(u"_app_nothing", 0, false), u"_app_nothing");
  EXPECT_EQ(lang->Get(u"Nothing Here", 0, false), u"Nothing Here");
  EXPECT_EQ(lang->Get(u"spaced key", 0, false), u"spaced text");
  // A key with an empty text counts as missing, so the key itself is returned.
  EXPECT_EQ(lang->Get(u"empty", 0, false), u"empty");
  EXPECT_EQ(lang->Get(u"queen", 0, false), u"queen") << "the gender mark is not spoken";
  // `loop` refers to `_app_loop`, which refers back to it. What counts is that the call returns
  // with some text, not which text that is.
  EXPECT_FALSE(lang->Get(u"loop", 0, false).empty()) << "texts referring in a ring end";
}

// A table file as the reading makes it: every line end, blanks and capitals around keys, later
// lines winning, and an "_app_" key found by the rest of it unless a key of its own is that rest,
// whichever comes first in the file.
TEST(LangTableTest, ReadsKeysAndTextsAsTheLookupsFindThem) {
  const TLangTable table(Bom + "[Name]\r\n  Spaced KEY \t= spaced text \r\n"
                               "_app_close=Close\nclose=Own close\r"
                               "own=Own\r\n_app_own=Prefixed\r\n"
                               "_app_twice=First\r\n_APP_TWICE=Second\r\n"
                               "no equals sign\r\n=no key\r\nno text=  \r\n\r\n"
                               "a=b=c\r\nКЛЮЧ=Текст\r\n_app_=bare\r\n_app__app_deep=Deep\r\n"
                               "_app_last=no line end");
  const struct {
    const char16_t* Key;
    // Own is the result for exactly this key, Found the one when "_app_" plus the key is tried
    // after it. Neither lookup changes the key it is given: the table holds "spaced key" in small
    // letters, so asking for "Spaced KEY" finds nothing. Only Latin capitals are lowered on
    // reading, which is why "КЛЮЧ" is found in capitals and not as "ключ".
    std::optional<std::u16string_view> Own, Found;
  } cases[] = {
      {u"spaced key", u"spaced text", u"spaced text"},
      {u"Spaced KEY", std::nullopt, std::nullopt},
      {u"close", u"Own close", u"Own close"},
      {u"_app_close", u"Close", u"Close"},
      {u"own", u"Own", u"Own"},
      {u"twice", std::nullopt, u"Second"},
      {u"_app_twice", u"Second", u"Second"},
      {u"no equals sign", std::nullopt, std::nullopt},
      {u"", std::nullopt, u"bare"},
      {u"no text", std::nullopt, std::nullopt},
      {u"[name]", std::nullopt, std::nullopt},
      {u"a", u"b=c", u"b=c"},
      {u"КЛЮЧ", u"Текст", u"Текст"},
      {u"ключ", std::nullopt, std::nullopt},
      {u"last", std::nullopt, u"no line end"},
      {u"_app__app_deep", u"Deep", u"Deep"},
      {u"_app_deep", std::nullopt, u"Deep"},
      {u"deep", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.Key));
    EXPECT_EQ(table.Find(c.Key), c.Own);
    EXPECT_EQ(table.FindOrApp(c.Key), c.Found);
  }
  // The eleven are `spaced key`, `_app_close`, `close`, `own`, `_app_own`, `_app_twice`, `a`,
  // `КЛЮЧ`, `_app_`, `_app__app_deep` and `_app_last`. The title, the line without "=", the one
  // without a key and the one without a text are not kept, and the repeated `_app_twice` counts
  // once.
  EXPECT_EQ(table.size(), 11u);
  EXPECT_EQ(TLangTable().FindOrApp(u"close"), std::nullopt);
}

TEST_F(FixtureLangTest, CompoundKeysJoinTheirParts) {
  auto lang = Selected(u"en");
  // What follows a "#" fills the place in the text before it, or is added after a blank when there
  // is none: "greet#name" puts Ann into "Hello {s}", and "close#name" gives "Close Ann". A part
  // without a text stands for itself, an empty one for nothing, and a place left without a value
  // shows as "%s".
  const struct {
    const char16_t* key;
    const char16_t* text;
  } cases[] = {
      {u"greet#name", u"Hello Ann"},
      {u"close#name", u"Close Ann"},
      {u"close#greet#name", u"Close Hello Ann"},
      {u"greet#unknown", u"Hello unknown"},
      {u"greet#greet#name", u"Hello Hello Ann"},
      {u"#close", u" Close"},
      {u"close#greet", u"Close Hello %s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lang->Get(c.key, 0, false), c.text) << common::Utf16ToUtf8(c.key);
  // 200000 signs separate 200001 empty parts, and joining those leaves one blank for each sign.
  const std::u16string many(200000, u'#');
  EXPECT_EQ(lang->Get(many, 0, false), std::u16string(many.size(), u' '))
      << "any number of parts, without a depth of calls";
}

TEST_F(FixtureLangTest, OverlaysOverrideForTheClientOrForOneInterface) {
  SetFlags(true, false);
  // The part before the dot says who sees the text: "app" is the client with all its views, while
  // "main_test" is only the view whose interface has that name. The keys stand without "_app_".
  WriteLangsFile("en.ovl", "app.close=Shut\r\nmain_test.open=Here\r\n");
  auto lang = Selected(u"en");
  TStubInterface mine(u"main_test"), other(u"main_other");
  TLang myView(*lang, mine), otherView(*lang, other);
  EXPECT_EQ(lang->Get(u"close", 0, false), u"Shut");
  EXPECT_EQ(myView.Get(u"close", 0, false), u"Shut");
  EXPECT_EQ(otherView.Get(u"close", 0, false), u"Shut");
  EXPECT_EQ(myView.Get(u"open", 0, false), u"Here");
  EXPECT_EQ(otherView.Get(u"open", 0, false), u"Open");
  EXPECT_EQ(lang->Get(u"open", 0, false), u"Open");

  // Saving an emptied overlay removes the file written above, and then the folder, as nothing else
  // is in it.
  lang->GetOverload()->Clear();
  lang->SaveOverload();
  EXPECT_FALSE(fs::exists(fLangs)) << "an empty overlay leaves no file and no folder";
}

TEST_F(FixtureLangTest, AViewAddsItsInterfaceTextsAndTheRoomTitle) {
  auto lang = Selected(u"en");
  TStubInterface room(u"room_cards");
  room.fRoom = true;
  room.fControlName = u"Tablename";
  room.fTitle = u"Table of Ann";
  TLang view(*lang, room);
  // The view trims the key and the text and ignores capitals in the key. The text belongs to this
  // view; the language beneath it does not learn of it.
  view.AddConst(u" Deal ", u" Deal the cards ");
  EXPECT_EQ(view.Get(u"DEAL", 0, false), u"Deal the cards");
  EXPECT_TRUE(view.Exists(u"deal"));
  EXPECT_TRUE(view.Exists(u"close"));
  EXPECT_FALSE(lang->Exists(u"deal"));
  // For a room, the key that matches its control name, capitals aside, gives the room's current
  // title. The language itself knows nothing of rooms and returns the key.
  EXPECT_EQ(view.Get(u"tablename", 0, false), u"Table of Ann");
  EXPECT_EQ(lang->Get(u"tablename", 0, false), u"tablename");
  EXPECT_EQ(view.ID(), u"en");
}

TEST_F(FixtureLangTest, TransliterationRunsTheTablesInTheLanguagesOrder) {
  SetFlags(false, true);
  auto russian = Selected(u"ru");
  // The capital "Х" becomes "Kh", with only its first letter raised, and "я" becomes "ya".
  EXPECT_EQ(russian->Get(u"word", 0, false), u"Khya");
  EXPECT_EQ(russian->Translit(u"ab"), u"ab") << "a two-character key is ignored";
  // Neither letter is in the Russian table: "ў" is found in the Belarusian one and "ї" in the
  // Ukrainian one, so the other tables still run after the language's own.
  EXPECT_EQ(russian->Translit(u"ўї"), u"wyi");
  EXPECT_TRUE(russian->TranslitExists());
  auto serbian = Selected(u"sr");
  EXPECT_EQ(serbian->Get(u"word", 0, false), u"Hya");
  auto english = Selected(u"en");
  // "х" is taken from the Serbian table as "h", and "Я", which that table lacks, from the Russian
  // one as "Ya".
  EXPECT_EQ(english->Translit(u"хЯ"), u"hYa") << "Serbian comes before Russian";
  // Translit works for English all the same; TranslitExists tells whether the selected language
  // has a table of its own, as Russian does above.
  EXPECT_FALSE(english->TranslitExists());
}

TEST_F(FixtureLangTest, LangFilesJoinTheListAndTheBuiltInLinesWin) {
  SetFlags(true, false);
  WriteLangsFile("xx.lng", "; made here\r\n[Xish]\r\n_app_close=Xclose\r\n");
  WriteLangsFile("ru.lng", "[Mine]\r\n_app_close=Moyo\r\n");
  WriteLangsFile("yy.lng", "no title\r\n");
  auto lang = Make();
  // Five listed languages plus "xx" and "yy"; "ru.lng" adds no second entry for "ru". That entry
  // keeps its built-in name, while its texts come from the file, as the last check shows. A file
  // without a title line is listed under its file name.
  EXPECT_EQ(lang->Count(), 7);
  EXPECT_EQ(lang->NameFromIndex(0), u"en");
  EXPECT_EQ(lang->LanguageName(u"xx"), u"Xish");
  EXPECT_EQ(lang->LanguageName(u"yy"), u"yy.lng");
  EXPECT_EQ(lang->LanguageName(u"ru"), u"Русский");
  ASSERT_TRUE(lang->SelectLanguage(lang->IndexOfCode(u"xx")));
  EXPECT_EQ(lang->Get(u"close", 0, false), u"Xclose");
  ASSERT_TRUE(lang->SelectLanguage(lang->IndexOfCode(u"ru")));
  EXPECT_EQ(lang->Get(u"close", 0, false), u"Moyo");
}

TEST_F(FixtureLangTest, ALanguageWithoutAnyTableFailsAndKeysYieldThemselves) {
  WriteLangsFile("xx.lng", "[Xish]\r\n_app_close=Xclose\r\n");
  auto lang = Selected(u"en");
  // The overload flag is off here, unlike in the test above, where a language known only by its
  // file can be selected. The failed selection leaves the code at "en" but not the English texts:
  // "close" now comes back as the bare key.
  EXPECT_THROW(lang->SelectLanguage(lang->IndexOfCode(u"xx")), ELangError);
  EXPECT_EQ(lang->ID(), u"en");
  EXPECT_EQ(CurrentLanguageCode, u"en");
  EXPECT_EQ(lang->Get(u"close", 0, false), u"close");
  // An index outside the list is refused with false, not with an exception.
  EXPECT_FALSE(lang->SelectLanguage(99));
}

TEST_F(LangTest, WithoutTheLanguageListThereIsNoLanguageObject) {
  // With no resources at all there is no LANGS to read, and this already fails when the object is
  // made, before a language is selected.
  TFixtureStore empty({});
  EXPECT_THROW(Make(), ELangError);
}

TEST_F(FixtureLangTest, CompareGlobalConstsKeepsOnlyAChangedTable) {
  auto lang = Selected(u"en");
  WriteLangsFile("en.lng", "[English]\r\nold\r\n");
  TStringList list;
  list.Add(u"_app_close=Close");
  list.Add(u"open=Open");
  // Both entries agree with the table, "open" through its "_app_" key. Keys that the table has and
  // the list lacks do not count as a change.
  EXPECT_TRUE(lang->CompareGlobalConsts(list));
  EXPECT_FALSE(fs::exists(fLangs)) << "the stale file and the empty folder are gone";

  // The table has "Ann" for this key, so the comparison fails here and does not reach the next
  // entry, yet the file written afterwards holds the whole list.
  list.Add(u"name=Bob");
  list.Add(u"close=Other");
  // The logs folder is process-wide, so it is set for this one call only and cleared again before
  // the log is read.
  SetLogsFolder(FromFsPath(fTemp.Path() / "logs"));
  EXPECT_FALSE(lang->CompareGlobalConsts(list));
  SetLogsFolder(u"");
  const std::string log = common::testing::ReadWholeFile(fTemp.Path() / "logs" / "qev.log");
  EXPECT_NE(log.find("name\rAnn\rBob"), std::string::npos) << log;
  EXPECT_EQ(log.find("Other"), std::string::npos) << "the first difference ends the comparison";
  EXPECT_EQ(common::testing::ReadWholeFile(fLangs / "en.lng"),
            "_app_close=Close\r\nopen=Open\r\nname=Bob\r\nclose=Other\r\n");
  EXPECT_EQ(GetFiles(FromFsPath(fLangs), false), std::vector<std::u16string>{u"en.lng"})
      << "written through a temporary name, nothing else is left";

  TStubInterface intf(u"main_x");
  TLang view(*lang, intf);
  EXPECT_FALSE(view.CompareGlobalConsts(list));
}

TEST_F(FixtureLangTest, ScriptsGetTextsByMemberAndWithASubject) {
  ASSERT_TRUE(LangScriptRegistered);
  auto lang = Selected(u"en");
  // Genders count 0, 1, 2 for he, she and it and choose among the forms in "[he|she|it]". A
  // subject given as text brings its own: "queen" is stored as "^fqueen", so "she" is chosen and
  // the name is added without its mark. A number only chooses the form.
  ExpectScriptTexts(*lang, {
                               {u"Lang.close", u"Close"},
                               {u"Lang.get('takes', 'queen')", u"she takes queen"},
                               {u"Lang.get('takes', 1)", u"she takes"},
                               {u"Lang.get('takes', 0, false)", u"he takes"},
                               {u"Lang.get('greet#name')", u"Hello Ann"},
                               {u"Lang.ID", u"en"},
                               {u"Lang.getsrc('queen')", u"^fqueen"},
                               {u"Lang.checkgender('^nthing')", u"2"},
                               {u"Lang.titlefromindex(1)", u"Русский"},
                               {u"Lang.namefromindex(2)", u"sr"},
                               {u"Lang.items.count", u"5"},
                               {u"Lang.exists('CLOSE')", u"True"},
                               {u"Lang.exists('deal')", u"False"},
                               {u"0; Lang.addconst('Deal', 'Deal it'); r := Lang.deal", u"Deal it"},
                               {u"Lang.parseconsts('{close} now')", u"Close now"},
                               {u"Lang.translitexists", u"False"},
                               {u"Lang.reinit", u"True"},
                               {u"Lang.init(1)", u"False"},
                           });
  // The template is the same as in the English table, but the Arabic settings name another
  // declension, and the subject comes first.
  ExpectScriptTexts(*Selected(u"ar"), {{u"Lang.get('takes', 'queen')", u"queen she takes"}});
}

} // namespace
} // namespace qev::client
