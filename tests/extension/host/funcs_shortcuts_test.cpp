// The key texts of a command (multi-press keys, REAPER's shortcuts, key chains) and the
// documentation's command and link blocks, escaped for HTML.
#include "extension/host/funcs.shortcuts.h"
#include "extension/host/language.h"
#include "tests/extension/host/command_doc_reference.h"
#include "tests/extension/host/command_views.h"
#include "tests/extension/host/host_test_folder.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext::testing {
namespace {

// The three forms in brackets are chosen by number, so 2 gives "2 presses". The other two texts
// are the ones the HTML blocks show for a command without keys and for an unknown command.
constexpr const char* KeyTexts = "[English]\n"
                                 "_app_of_presses=%d [press|presses|presses]\n"
                                 "_app_no_found_key=no key\n"
                                 "_app_no_found_action=no such action\n";

// Extends the command fixture with a key table, shortcuts and a small language file. The tests add
// their own shortcuts and chains to the MIDI editor section and compare the resulting lists or
// HTML.
class ShortcutsTest : public CommandNamesTest {
protected:
  // The base class is set up first because the lines below add to its sections. The language file
  // has to exist before LoadList, and the list has to be loaded before Init(0) can pick an entry
  // from it.
  void SetUp() override {
    CommandNamesTest::SetUp();
    Folder.Write("languages/en.lng", KeyTexts);
    lang = std::make_unique<TLang>();
    lang->LoadList();
    ASSERT_TRUE(lang->Init(0));

    // A multi-press key F5 in the MIDI editor: one press runs A, two run B.
    A = sim::RegisterNamedCommand("QEV_ME_A");
    B = sim::RegisterNamedCommand("QEV_ME_B");
    TTableCommand press;
    press.Id = sim::RegisterNamedCommand("QEV_ME_PRESSES");
    press.Key = "F5";
    // A position in the list stands for a number of presses: A is reached by one press, B by two
    // and also by three. The expected text for B is a single "F5 2 presses", so the first position
    // that holds the command counts.
    press.Variants = {A, B, B};
    Midi.CommandList.push_back(press);
    TTableCommand unbound = press;
    // A table entry with the same commands but no key must add no line; the expected lists hold
    // one F5 entry.
    unbound.Key.clear();
    Midi.CommandList.push_back(unbound);
    sim::SetActionText(sim::MidiEditorSectionId, B, "Select <next> & \"play\"");
    // The second shortcut is blank and must not appear among the keys of B.
    Shortcut(B, {"Ctrl+B", "   "});
  }
  // Undoes SetUp in reverse order: the texts go first, then what the base class made.
  void TearDown() override {
    lang.reset();
    CommandNamesTest::TearDown();
  }
  // Shortcuts are added in the order given, which matters to the tests: a later step of a chain
  // takes the first one that fits.
  static void Shortcut(int command, std::initializer_list<const char*> keys,
                       int section = sim::MidiEditorSectionId) {
    for (const char* key : keys) {
      sim::AddActionShortcut(section, command, key);
    }
  }
  // A key chain of the MIDI editor that runs `command`.
  void Chain(const std::string& text, int command, const TSectionView* section = nullptr) {
    // A null section stands for the MIDI editor. Passing Main puts a chain of another section into
    // this list, which the lookup has to skip.
    Midi.Chains.push_back({text, command, section != nullptr ? section : &Midi});
  }

  // As a member it is built before SetUp runs, so the languages folder already points into the
  // test folder when the list is loaded, and it is removed after TearDown.
  TTestFolder Folder;
  int A = 0;
  int B = 0;
};

TEST_F(ShortcutsTest, KeysComeFromPressesShortcutsAndChainsInThatOrder) {
  const int first = sim::RegisterNamedCommand("QEV_ME_FIRST");
  const int second = sim::RegisterNamedCommand("QEV_ME_SECOND");
  const int silent = sim::RegisterNamedCommand("QEV_ME_SILENT");
  Shortcut(first, {"Ctrl+K", "Shift+K", "K"});
  // Ctrl+K needs a partner with Ctrl and takes Ctrl+1; K has no modifier and takes 2. This gives
  // the lines "Ctrl+K Ctrl+1" and "K 2".
  Shortcut(second, {"Ctrl+1", "2"});
  // Each shortcut of the first step starts one line; the later step takes its first shortcut
  // with the same modifier words, and Shift+K finds none.
  Chain("^_QEV_ME_FIRST+_QEV_ME_SECOND", B);
  // A first step without a shortcut, a chain of another command or another section: no line.
  Chain("_QEV_ME_SILENT+_QEV_ME_SECOND", B);
  Chain("_QEV_ME_FIRST", A);
  Chain("_QEV_ME_FIRST", B, &Main);
  Chain("", B);
  (void)silent;

  EXPECT_EQ(CommandShortcutsText(&Midi, B),
            (TStringList{"F5 2 presses", "Ctrl+B", "Ctrl+K Ctrl+1", "K 2"}));
  // A chain of one step needs no partner, so all three shortcuts of the first command become
  // lines, Shift+K among them. One press is written as the bare key, without a count.
  EXPECT_EQ(CommandShortcutsText(&Midi, A), (TStringList{"F5", "Ctrl+K", "Shift+K", "K"}));
  EXPECT_EQ(CommandShortcutsText(&Main, B), TStringList{});
  // A command without keys gives an empty list here; the text "no key" is added when the HTML
  // block is built.
  EXPECT_EQ(CommandShortcutsText(&Midi, 40001), TStringList{});
}

TEST_F(ShortcutsTest, ModifierWordsMustAgreeWhateverTheirCase) {
  const int first = sim::RegisterNamedCommand("QEV_ME_FIRST");
  const int second = sim::RegisterNamedCommand("QEV_ME_SECOND");
  Shortcut(first, {"CTRL+ALT+X", "Win+X"});
  Shortcut(second, {"ctrl+Y", "Alt+Ctrl+Y", "win+y"});
  // CTRL+ALT+X passes over ctrl+Y, which lacks Alt, and takes Alt+Ctrl+Y, since the order of the
  // words does not matter. The third step is matched in the same way, and the keys keep their own
  // spelling in the result.
  Chain("_QEV_ME_FIRST+_QEV_ME_SECOND+_QEV_ME_SECOND", A);
  EXPECT_EQ(CommandShortcutsText(&Midi, A),
            (TStringList{"F5", "CTRL+ALT+X Alt+Ctrl+Y Alt+Ctrl+Y", "Win+X win+y win+y"}));
}

// With keys present the name is hidden and the key list is shown. The action name appears escaped,
// as it comes from outside the documentation text.
const std::string FoundBlock =
    "<div class=\"reaqev doc cmd_block\"><span role=\"link\" class=\"reaqev doc cmd_name\" "
    "onClick=\"cmdNameClick($(this))\" style=\"display:none\">Select &lt;next&gt; &amp; "
    "&quot;play&quot;</span><ul class=\"reaqev doc cmd_keys\" "
    "onClick=\"cmdKeyClick($(this))\"><li role=\"link\">F5 2 presses</li><li "
    "role=\"link\">Ctrl+B</li></ul></div>";
// Without keys the two parts change roles: the name is shown, and the hidden list holds one item
// with the "no key" text.
const std::string NoKeyBlock =
    "<div class=\"reaqev doc cmd_block\"><span role=\"link\" class=\"reaqev doc cmd_name\" "
    "onClick=\"cmdNameClick($(this))\">Track: Insert new track</span><ul class=\"reaqev doc "
    "cmd_keys\" onClick=\"cmdKeyClick($(this))\" style=\"display:none\"><li role=\"link\">no "
    "key</li></ul></div>";
// An unknown command gives the bare message, with neither a name nor a key list to click.
const std::string NotFoundBlock = "<div class=\"reaqev doc cmd_block\">no such action</div>";

TEST_F(ShortcutsTest, CommandMarkersBecomeFoundNoKeyAndNotFoundBlocks) {
  struct Case {
    std::string Text;
    std::string Html;
  };
  // Spaces around the section and the command name are ignored, and markers may stand side by
  // side. Text outside the markers is copied as it is, and a marker without its closing brace is
  // left as written.
  const Case cases[] = {
      {"Keys: {$a= MidiEditor|_QEV_ME_B }.", "Keys: " + FoundBlock + "."},
      {"{$a=40001}", NoKeyBlock},
      {"<p>{$a=_QEV_MISSING} and {$a=40001}</p>",
       "<p>" + NotFoundBlock + " and " + NoKeyBlock + "</p>"},
      {"{$a=40001}{$a=40001}", NoKeyBlock + NoKeyBlock},
      // The main section is the default: B is not one of its commands.
      {"{$a=_QEV_ME_B}", "<div class=\"reaqev doc cmd_block\"><span role=\"link\" class=\"reaqev "
                         "doc cmd_name\" onClick=\"cmdNameClick($(this))\"></span><ul "
                         "class=\"reaqev doc cmd_keys\" onClick=\"cmdKeyClick($(this))\" "
                         "style=\"display:none\"><li role=\"link\">no key</li></ul></div>"},
      {"Plain <b>text</b> & \"quotes\" stay as written.",
       "Plain <b>text</b> & \"quotes\" stay as written."},
      {"{$a=40001} then {$a=40001 without end", NoKeyBlock + " then {$a=40001 without end"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CommandDocHtml(c.Text, "advanced", &Set), c.Html);
  }
}

TEST_F(ShortcutsTest, LinkMarkersPointIntoTheKeymapsHelpPages) {
  struct Case {
    const char* Text;
    const char* Html;
  };
  // The first bar divides page from caption, so "a|b|c" links to page a with the caption "b|c";
  // without a bar the page name serves as both. Quotes in the page name are escaped, because a
  // bare one would end the href attribute early.
  const Case cases[] = {
      {"See {$l=tracks}.", "See <a href=\"/reaqev/help/advanced/tracks\">tracks</a>."},
      {"{$l= tracks | The tracks }", "<a href=\"/reaqev/help/advanced/tracks\">The tracks</a>"},
      {"{$l=a|b|c}", "<a href=\"/reaqev/help/advanced/a\">b|c</a>"},
      {"{$l=x\" onmouseover=\"y|<i>}",
       "<a href=\"/reaqev/help/advanced/x&quot; onmouseover=&quot;y\">&lt;i&gt;</a>"},
      {"{$l=open", "{$l=open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CommandDocHtml(c.Text, "advanced", &Set), c.Html);
  }
}

TEST_F(ShortcutsTest, InsertedTextsAreNeverReadAsMarkers) {
  // An action text holding markers of both kinds would expand forever if the search went back
  // over what was inserted.
  sim::SetActionText(sim::MainSectionId, 40001, "{$a=40001}{$l=x}");
  // The command marker brings in the action text with its two markers, while the link marker
  // beside it belongs to the document and must still expand.
  const std::string html = CommandDocHtml("{$a=40001}{$l=page}", "basic", &Set);
  // The opening braces of the inserted text are written as character references, so a later search
  // for markers does not find them; the reader still sees a brace.
  EXPECT_NE(html.find(">&#123;$a=40001}&#123;$l=x}</span>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"/reaqev/help/basic/page\">page</a>"), std::string::npos) << html;
  EXPECT_EQ(html.find("help/basic/x"), std::string::npos) << html;
}

TEST_F(ShortcutsTest, MarkersAreReadAsIfTheLinksWereSoughtInTheTextWithItsCommandBlocks) {
  // Action and key texts holding "}" let a link marker end inside a command block.
  sim::SetActionText(sim::MainSectionId, 40001, "{$a=40001}{$l=x}");
  sim::AddActionShortcut(sim::MainSectionId, 40001, "Ctrl+}");
  // Complete marker heads are mixed with fragments of them, so markers also arise from pieces,
  // such as "{", "$" and "l=" in a row, and many remain broken or unclosed.
  const std::vector<std::string> tokens = {"{$a=", "{$l=", "}",  "40001", "_QEV_ME_A", "page|Cap",
                                           "{",    "$",    "l=", "a=",    " ",         "<&>\"\n"};
  // The seed is fixed, so every run builds the same 3000 texts of 0 to 13 tokens and a failure can
  // be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 14);
    for (int i = 0; i < count; ++i) {
      text += tokens[random() % tokens.size()];
    }
    // The first text whose result differs from the reference ends the test and is printed.
    ASSERT_EQ(CommandDocHtml(text, "basic", &Set), TwoPassDocReference(text, "basic", Set)) << text;
  }
}

} // namespace
} // namespace qev::ext::testing
