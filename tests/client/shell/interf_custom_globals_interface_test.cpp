// The global functions that reach the interface whose script calls them: game data made once per
// name through the creator the rooms and games register (a stand-in here) and bound in the
// calling script, and open interfaces found by id text, by key or by room id.
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/qevcontrols.h"
#include "client/scripter/htscriptparse.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/glob.h"
#include "common/utf.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "tests/client/shell/script_globals.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

// Game data that records what it was made with.
class TStandInExData : public TInterfaceExData {
public:
  // The name is trimmed and lowered here, so ' Board ' is reported as "board". The bits are kept
  // just as the creator received them, for the tests to read the defaults filled in before it was
  // called.
  TStandInExData(std::u16string name, TExDataBits bits) : fName(LowerName(TrimStr(name))), Bits(bits) {}
  std::u16string ClassName() const override { return u"TStandInExData"; }
  TObject* Add(TConfigParam&, bool) override { return nullptr; }
  void RemoveItem(TObject*) override {}
  std::u16string Name() const override { return fName; }
  bool Changed() const override { return false; }
  void MarkChanged() override {}
  void UpdateData() override {}
  void Over() override {}
  void registerParams() override {}
  void Done() override {}
  void Clear() override {}
  bool StatusResetsAutomatically() const override { return false; }
  void SetStatus(const Variant&) override {}

  std::u16string fName;
  TExDataBits Bits;
};

class ScriptGlobalsInterfaceTest : public ::testing::Test {
protected:
  // The order matters: the open-interface list has to exist before AddOpenInterface enters the
  // interface in it, and the creators are set before a script can ask for data. Dice is left
  // without a creator on purpose; the failing addDiceExData case depends on that.
  ScriptGlobalsInterfaceTest() {
    testing::RegisterScriptGlobalsOnce();
    GlobalsSetup().Ui = &fUi;
    Globals().Interfaces = std::make_unique<TOpenInterfaceList>();
    for (TExDataKind kind : {TExDataKind::Custom, TExDataKind::Cards, TExDataKind::Board})
      SetExDataCreator(kind, [this, kind](TCustomInterf& owner, const std::u16string& name,
                                          const TExDataBits& bits) {
        // The creator must be handed the interface bound as the script's "self", not some other
        // open one.
        EXPECT_EQ(&owner, fInterf.get());
        Made.push_back(static_cast<int>(kind));
        return std::make_unique<TStandInExData>(name, bits);
      });
    fInterf = std::make_unique<TCustomInterf>(&fOwner, u"dlgs_test");
    AddOpenInterface(*fInterf);
  }
  ~ScriptGlobalsInterfaceTest() override {
    // The interface goes first, while the list and the UI runtime it was made with are still in
    // place. The creators capture this fixture, so they are reset before it is gone.
    fInterf.reset();
    for (TExDataKind kind :
         {TExDataKind::Custom, TExDataKind::Cards, TExDataKind::Board, TExDataKind::Dice})
      SetExDataCreator(kind, nullptr);
    Globals().Interfaces.reset();
    GlobalsSetup().Ui = nullptr;
  }

  // Runs the script as the interface's own; the console lines, or the error.
  std::vector<std::string> Run(const std::u16string& text) {
    // A run that succeeds gives one line for each of the two names bound to an object, and no line
    // for an unbound one. A run that throws gives the single error line instead. Console output is
    // not collected.
    std::vector<std::string> lines;
    THtScriptParser p(text);
    // The global functions learn which interface is calling from this binding; a script run
    // without it gets a ScriptException from addCustomExData.
    p.SetObj(u"self", fInterf.get());
    try {
      p.Run();
      for (const std::u16string name : {u"deck", u"Board"})
        if (TObject* bound = p.GetObj(name))
          lines.push_back(common::Utf16ToUtf8(name) + " bound to " +
                          common::Utf16ToUtf8(static_cast<TStandInExData*>(bound)->Name()));
    } catch (const std::exception& e) {
      lines.push_back(std::string("error: ") + e.what());
    }
    return lines;
  }
  // Items are indexed in the order they were made. The cast holds because the creators set by this
  // fixture make nothing but TStandInExData.
  TStandInExData& Data(size_t index) {
    return static_cast<TStandInExData&>(*fInterf->ExDataList().at(index));
  }

  // Members are built from top to bottom and destroyed in reverse: the simulated window system
  // must be there before the runtime and the form, and the interface must go before the panel that
  // owns it.
  platform::ScopedSimWindowSystem fSim;
  platform::ui::UiRuntime fUi{fSim.System()};
  platform::ui::Form fForm;
  TQevLayout& fHost{fForm.Add<TQevLayout>(fForm)};
  TPanel fOwner{fHost, u"owner", true};
  std::unique_ptr<TCustomInterf> fInterf;
  std::vector<int> Made;
};

TEST_F(ScriptGlobalsInterfaceTest, GameDataIsMadeOncePerNameAndBoundUnderItsTrimmedName) {
  // Five calls make three items. ' DECK ' trims and folds to the existing "deck", so its 1, 1, 1
  // is ignored and the first item keeps the defaults 6, 4, 2. 'small' gives only the index, hence
  // 5, 4, 2. The last call shows that a name with five numbers is an accepted count, though with
  // four it is not.
  const auto lines = Run(u"a := addCardsExData('deck'); b := addCardsExData(' DECK ', 1, 1, 1);"
                         u"c := addCardsExData('small', 5); d := addBoardExData(' Board ');"
                         u"e := addCardsExData('deck', 1, 2, 3, 4, 5);");
  ASSERT_EQ(fInterf->ExDataList().size(), 3u) << (lines.empty() ? "" : lines[0]);
  // The creator ran for "deck", "small" and "Board" only: Cards twice as 1, Board once as 2.
  EXPECT_EQ(Made, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(Data(0).Name(), u"deck");
  EXPECT_EQ(std::tuple(Data(0).Bits.Index, Data(0).Bits.Value, Data(0).Bits.Suit),
            std::tuple(6, 4, 2));
  EXPECT_EQ(std::tuple(Data(1).Bits.Index, Data(1).Bits.Value, Data(1).Bits.Suit),
            std::tuple(5, 4, 2));
  EXPECT_EQ(lines, (std::vector<std::string>{"deck bound to deck", "Board bound to board"}));
}

TEST_F(ScriptGlobalsInterfaceTest, GameDataThatCannotBeMadeIsAScriptError) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"addCardsExData('x', 1, 2, 3, 4)", "error: Invalid count params: addCardsExData"},
      {u"addCardsExData()", "error: Invalid count params: addCardsExData"},
      {u"addDiceExData('dice')", "error: Game data of class TDiceExData cannot be made here"},
  };
  // Only the start of the message is compared, so position details that follow it do not matter.
  for (const auto& [call, message] : cases) {
    const auto lines = Run(u"x := " + call + u";");
    ASSERT_EQ(lines.size(), 1u) << common::Utf16ToUtf8(call);
    EXPECT_EQ(lines[0].substr(0, message.size()), message) << common::Utf16ToUtf8(call);
  }
  // A call that fails must not leave a half-made item in the interface's list.
  EXPECT_TRUE(fInterf->ExDataList().empty());
  // A script of no interface gets an error, not a crash.
  THtScriptParser orphan(u"x := addCustomExData('x');");
  EXPECT_THROW(orphan.Run(), ScriptException);
}

TEST_F(ScriptGlobalsInterfaceTest, InterfacesAreFoundByIdTextByKeyAndRoomsByNumber) {
  // The key is read from the interface, not written out, since its number depends on how many
  // interfaces the process made earlier.
  const std::u16string key = fInterf->fullID();
  const auto lines = Run(u"console.log('x');"
                         u"a := findInterface('dlgs_test'); b := findInterface('" +
                         key + u"'); c := findInterface('none'); d := findInterface(7);"
                         u"e := lang('en');");
  // No lines means that no call threw, lang included, and that neither watched name was bound.
  EXPECT_EQ(lines, std::vector<std::string>{});
  // This second parser has no "self", so the lookups are shown to need no calling interface. It
  // also keeps the variables within reach, which Run does not.
  THtScriptParser p(u"a := findInterface('dlgs_test'); b := findInterface('" + key +
                    u"'); c := findInterface('none'); d := findInterface(7);");
  p.Run();
  EXPECT_EQ(p.GetObj(u"a"), fInterf.get());
  EXPECT_EQ(p.GetObj(u"b"), fInterf.get());
  EXPECT_EQ(p.GetObj(u"c"), nullptr);
  EXPECT_EQ(p.GetObj(u"d"), nullptr);
}

} // namespace
} // namespace qev::client
