// Game data panels in a stand-in game window: keys in, speech out (the focus and announced names
// the window's screen reader hears, with the beeps between them), the blanks of repeated edges,
// leaving a panel, Enter and Space, entering a panel again, name labels of one width, and where
// pictures land in their items.
#include "client/games/exPanel.custom.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/services/config_manager.controls.h"
#include "common/utf.h"
#include "platform/ui/canvas.h"
#include "tests/client/games/game_window_stub.h"
#include "tests/client/rooms/chat_room_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;

// Appended as the container factories append what they make.
template <typename T> T& Appended(TContainer& owner, std::unique_ptr<T> made) {
  // The reference is taken while made still holds the object; after release() the pointer is null
  // and could not be dereferenced. An exception from addChild would still free the object.
  T& result = *made;
  owner.addChild(result);
  made.release(); // the container owns its children
  return result;
}

// Makes a panel without a data item. The last two constructor arguments are that item and whether
// the panel binds itself to it.
TCustomExPanel& AddExPanel(TContainer& owner, const std::u16string& name) {
  return Appended(owner, std::make_unique<TCustomExPanel>(&owner, name, nullptr, false));
}

// A card of a hand: its position among the panel's items, and what Space and Enter did to it.
class TCardItem : public TCustomExItem {
public:
  // acts belongs to the fixture, so what happens to different cards lands in one list, in the
  // order it happened.
  TCardItem(TCustomExPanel& panel, std::u16string caption, std::vector<std::string>& acts)
      : TCustomExItem(panel, caption), fActs(acts) {
    // Adding a card is itself heard, as "say: Ace", so a test that checks later speech first calls
    // Heard() to drop it.
    SetCaption(caption);
    // The caption is read when the click comes, not when the handler is set, so a renamed card
    // reports its new text.
    onClick.SetNative([this] { fActs.push_back("click " + common::Utf16ToUtf8(Caption())); });
  }
  // Worked out at each call from the card's present index, which counts from zero: the first of
  // three cards gives "1 of 3", and "1 of 2" once another card has left the panel.
  std::u16string getPositionText() override {
    const auto& panel = Panel();
    return common::Utf8ToUtf16(std::to_string(panel.indexOf(this) + 1) + " of " +
                               std::to_string(panel.Count()));
  }
  // Records the request instead of changing a selection, so a test sees which key asked for it
  // while the card's state stays as it was.
  void ToggleSelected() override { fActs.push_back("select " + common::Utf16ToUtf8(Caption())); }

private:
  std::vector<std::string>& fActs;
};

// Puts a panel between two plain widgets, so that leaving it upwards, downwards or by Tab has a
// known destination on each side.
class ExPanelTest : public ::testing::Test {
protected:
  ExPanelTest() {
    // The counter is a global that outlives a test. Without this reset, blanks counted by an
    // earlier test would show up in the names this one hears.
    RepeatCounter = 1;
    // The panel looks its name up among the window's texts: "hand" is the key, "Your hand" is what
    // is heard.
    fRoom.Texts[u"hand"] = u"Your hand";
    fRoom.Texts[u"no_cards"] = u"no cards";
    fBefore = &AddWidget(fRoom, u"before");
    fPanel = &AddExPanel(fRoom, u"hand");
    fAfter = &AddWidget(fRoom, u"after");
  }

  TCardItem& AddCard(const std::u16string& caption) {
    auto& item = Appended(*fPanel, std::make_unique<TCardItem>(*fPanel, caption, fActs));
    item.Obj()->SetBounds({0, 0, 20, 30});
    return item;
  }
  // A full press, down and up, sent to the form rather than to a control, so the key takes the
  // same way through the focus as a user's key.
  void Key(int key, int modifiers = 0) {
    fWindow.Form.Key(key, KeyPhase::Down, modifiers);
    fWindow.Form.Key(key, KeyPhase::Up, modifiers);
  }
  // Everything heard since the last call: focus moves ("focus: ..."), announced names ("say:
  // ...") and beeps, in order; blanks shown as "_".
  std::vector<std::string> Heard() { return fTranscript.Heard(); }
  // Reads what a screen reader would be given, which can differ from the caption: a panel's
  // accessible name is sometimes empty while its caption text stays the same.
  std::string Name(TControl& control) { return control.Obj()->Accessible().name; }

  // The order of these members matters: the room is built on the window and the transcript on
  // both, and destruction runs the other way round.
  TStubWindow fWindow;
  TGameWindowStub fRoom{fWindow};
  TStubWidget* fBefore = nullptr;
  // The tests and AddCard work through this pointer. The fixture for bound panels points it at its
  // own panel, so the same helpers then fill that one.
  TCustomExPanel* fPanel = nullptr;
  TStubWidget* fAfter = nullptr;
  std::vector<std::string> fActs;
  // Built before the constructor's body runs, so it already listens while the widgets and the
  // panel are added.
  TTranscript fTranscript{fWindow, fRoom};
};

using Said = std::vector<std::string>;

// A picture's pixel as a canvas sees it.
uint32_t PixelOf(const TBitMapImage& picture, int x, int y) {
  // Copies the whole picture to a bitmap of its own size, so x and y must lie within the picture.
  // Comparing two results of this function keeps the tests free of how a colour is stored in a
  // pixel.
  platform::ui::Bitmap bitmap(picture.Width(), picture.Height());
  PictureToBitmap(picture.Obj(), bitmap);
  return bitmap.Pixel(x, y);
}

// Eight by four pixels: the left half `left`, the right half `right`.
TBitMapImageRef Halves(int32_t left, int32_t right) {
  // Columns 0 to 3 belong to the left half and 4 to 7 to the right, so the pixel at (4, 0) is the
  // first of the right colour.
  auto picture = std::make_shared<TBitMapImage>(DefaultMediaClock(), 8, 4);
  TPainter painter;
  picture->Modify(
      painter,
      [&](TPainter& p) {
        p.SetStyle(psFillAndStroke);
        p.SetColor(left);
        p.drawRectangle(0, 0, 4, 4);
        p.SetColor(right);
        p.drawRectangle(4, 0, 4, 4);
      },
      true, nullptr);
  return picture;
}

// Serves as the reference for one colour: its pixel at (0, 0) is what a canvas shows for that
// colour.
TBitMapImageRef Filled(int32_t color) {
  return Halves(color, color);
}

TEST_F(ExPanelTest, EdgesAddABlankEachTimeAndAMoveGoesBackToOne) {
  for (const char16_t* card : {u"Ace", u"King", u"Queen"})
    AddCard(card);
  // Also empties the transcript, so the next check starts with the panel getting the focus.
  EXPECT_EQ(Heard(), (Said{"say: Ace", "say: King", "say: Queen"}));
  fPanel->Obj()->SetFocus();
  EXPECT_EQ(Name(*fPanel), "Your hand");
  // The panel gets the focus first and hands it on to its current card, hence two entries; the
  // place is spoken with the card on entering.
  EXPECT_EQ(Heard(), (Said{"focus: Your_hand", "focus: Ace_1_of_3"}));

  Key(platform::ui::VkEnd);
  Key(platform::ui::VkRight);
  Key(platform::ui::VkRight);
  // End moves to the last card with one blank, the counter being 1. Each press of Right at the
  // edge raises the counter first and then speaks: 2 gives two blanks, 3 gives three.
  EXPECT_EQ(Heard(),
            (Said{"focus: _Queen", "beep", "say: __Queen_3_of_3", "beep", "say: ___Queen_3_of_3"}));
  EXPECT_EQ(RepeatCounter, 3);

  Key(platform::ui::VkLeft);
  // A move speaks with the blanks counted so far and only then sets the counter back to 1. That is
  // why King is heard below with three blanks and the following Queen with one.
  EXPECT_EQ(RepeatCounter, 1);
  Key(platform::ui::VkRight);
  Key(platform::ui::VkRight);
  EXPECT_EQ(Heard(), (Said{"focus: ___King", "focus: _Queen", "beep", "say: __Queen_3_of_3"}));

  // The last press against the edge left the counter at 2, so Ace is reached with two blanks. The
  // second Home has nowhere to go and counts as an edge just as Left does: 2, then 3.
  Key(platform::ui::VkHome);
  Key(platform::ui::VkHome);
  Key(platform::ui::VkLeft);
  EXPECT_EQ(Heard(),
            (Said{"focus: __Ace", "beep", "say: __Ace_1_of_3", "beep", "say: ___Ace_1_of_3"}));
  EXPECT_EQ(fPanel->CurrentItem(), fPanel->Item(0));
}

TEST_F(ExPanelTest, ModifiedArrowsAreNotThePanels) {
  AddCard(u"Ace");
  AddCard(u"King");
  fPanel->Obj()->SetFocus();
  Heard();
  Key(platform::ui::VkRight, platform::ui::ScShift);
  Key(platform::ui::VkEnd, platform::ui::ScCtrl);
  // Not even a beep: the panel does not take a modified key for a press against an edge.
  EXPECT_EQ(Heard(), Said{});
  EXPECT_EQ(fPanel->CurrentItem(), fPanel->Item(0));
}

TEST_F(ExPanelTest, AnEmptyPanelSaysNoCardsAndUpLeavesIt) {
  fPanel->Obj()->SetFocus();
  Heard();
  Key(platform::ui::VkLeft);
  Key(platform::ui::VkEnd);
  // With no card to move to, Left and End are both edges. The counter goes from 1 to 2 and then to
  // 3, and no place is spoken after the text.
  EXPECT_EQ(Heard(), (Said{"beep", "say: __no_cards", "beep", "say: ___no_cards"}));

  Key(platform::ui::VkUp);
  EXPECT_TRUE(fBefore->GetFocused());
  // The window keeps its own record of the focused control besides the widget's state, and both
  // have to follow.
  EXPECT_EQ(fRoom.Focus, fBefore);
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkDown);
  EXPECT_TRUE(fAfter->GetFocused());
}

TEST_F(ExPanelTest, UpAndDownLeaveAPanelWithCardsToo) {
  AddCard(u"Ace");
  fPanel->Obj()->SetFocus();
  // Down does not walk to another card here; it goes to the control after the panel.
  Key(platform::ui::VkDown);
  EXPECT_TRUE(fAfter->GetFocused());
}

TEST_F(ExPanelTest, TheWindowsTabOrderStopsAtThePanelNotAtItsCards) {
  AddCard(u"Ace");
  AddCard(u"King");
  fBefore->setFocus();
  fWindow.Form.FocusNext();
  // The form stops at the panel, which passes the focus on to its first card, although no card had
  // been focused before.
  EXPECT_EQ(fPanel->CurrentItem(), fPanel->Item(0));
  EXPECT_TRUE(fPanel->Item(0)->GetFocused());
  fAfter->setFocus();
  // From the last control the order wraps round to the first, and FocusNext(true) below goes the
  // same ring backwards.
  fWindow.Form.FocusNext();
  EXPECT_TRUE(fBefore->GetFocused());
  fWindow.Form.FocusNext(true);
  EXPECT_TRUE(fAfter->GetFocused());
  fWindow.Form.FocusNext(true);
  // Entered from behind, the panel still gives the focus to its current card, Ace, and not to the
  // last one.
  EXPECT_TRUE(fPanel->Item(0)->GetFocused());
}

// The panel has no data item and therefore no select mode, so Space does the same as Enter.
TEST_F(ExPanelTest, EnterAndSpaceClickTheCurrentCardWithoutSelectMode) {
  AddCard(u"Ace");
  AddCard(u"King");
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkReturn);
  Key(platform::ui::VkRight);
  Key(platform::ui::VkSpace);
  EXPECT_EQ(fActs, (std::vector<std::string>{"click Ace", "click King"}));
  // Right after entering, this name is "Your hand"; once the user has acted on the cards it is
  // empty.
  EXPECT_EQ(Name(*fPanel), "");
}

TEST_F(ExPanelTest, TabLeavesForTheActionButtonWhileItShowsAText) {
  AddCard(u"Ace");
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkTab);
  EXPECT_TRUE(fAfter->GetFocused());
  EXPECT_EQ(fRoom.Focus, fAfter);

  // The button is set to the control before the panel, so a Tab that followed the plain order
  // would end at fAfter and be noticed.
  fRoom.ActionButton = fBefore;
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkTab);
  EXPECT_TRUE(fBefore->GetFocused());
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkTab, platform::ui::ScShift);
  EXPECT_TRUE(fBefore->GetFocused());
}

TEST_F(ExPanelTest, EnteringAgainAfterTheCurrentCardWentFocusesTheFirst) {
  AddCard(u"Ace");
  AddCard(u"King");
  TCardItem& queen = AddCard(u"Queen");
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkEnd);
  // The focus leaves first, so the current card is removed while the panel is not focused.
  fAfter->setFocus();
  // Delete takes the card out of the panel without freeing it. From here the caller owns it and
  // has to delete it.
  fPanel->Delete(&queen);
  delete &queen; // NOLINT: the panel no longer owns it
  // No neighbour takes the place of the removed card; the current card is chosen when the panel is
  // entered again.
  EXPECT_EQ(fPanel->CurrentItem(), nullptr);
  Heard();

  fPanel->Obj()->SetFocus();
  EXPECT_EQ(Name(*fPanel), "Your hand");
  // The panel's name was still empty from the earlier End when the focus arrived, and is filled in
  // while entering. The place now counts two cards.
  EXPECT_EQ(Heard(), (Said{"focus: ", "focus: Ace_1_of_2"}));
  fPanel->fKeyboardNavigationMode = knm2D;
  fAfter->setFocus();
  fPanel->Obj()->SetFocus();
  // The transcript was last emptied before fAfter took the focus, so the first entry is that
  // widget's. The panel still has its name from the previous entering, and in this mode the card
  // is heard without its place.
  EXPECT_EQ(Heard(), (Said{"focus: ", "focus: Your_hand", "focus: Ace"}));
}

TEST_F(ExPanelTest, CaptionChangesAreAnnouncedOnlyWhenTheyChangeAndNamesAreOn) {
  TCardItem& ace = AddCard(u"Ace");
  Heard();
  ace.SetCaption(u"Ace");
  ace.SetCaption(u"Two");
  // Turning names off silences the announcement alone; the accessible name still follows the
  // caption, as the check of "Three" shows.
  fPanel->fAnnounceNames = false;
  ace.SetCaption(u"Three");
  EXPECT_EQ(Heard(), (Said{"say: Two"}));
  EXPECT_EQ(Name(ace), "Three");
  EXPECT_EQ(ace.Obj()->Accessible().role, 34);
  EXPECT_EQ(fPanel->Obj()->Accessible().role, 20);
}

// The same window with the panel bound to a hand of game data.
class BoundExPanelTest : public ExPanelTest {
protected:
  // The base fixture has already made a panel of the same name without data; this adds another one
  // behind fAfter, bound to the hand.
  BoundExPanelTest() {
    fHand = fData.Add(fHandParam, false);
    // Mode and colour are set before the panel exists, so a test can tell that a new panel takes
    // them over from its item.
    fHand->SetdrawImageMode(dimRight);
    fHand->SetbackgroundColor(clrNavy);
    fBound = &Appended(fRoom, std::make_unique<TCustomExPanel>(&fRoom, u"hand", fHand, true));
    fPanel = fBound;
  }

  // The parameter outlives the data, as the settings model's parameters outlive the items they
  // carry.
  TConfigParam fHandParam{nullptr, u"hand", cpExData, Variant()};
  // Destroyed before the base fixture's room, so the data item goes while the panel bound to it is
  // still alive, and that panel has to let go of it.
  TCustomExData fData{nullptr, u"cards"};
  TCustomExDataItem* fHand = nullptr;
  TCustomExPanel* fBound = nullptr;
};

TEST_F(BoundExPanelTest, SpaceSelectsOnlyInSelectModeWithSelectionByClick) {
  struct TCase {
    bool SelectMode, SelectByClick;
    std::vector<std::string> Acts;
  } cases[] = {
      {true, true, {"select Ace", "click Ace"}},
      {true, false, {"click Ace", "click Ace"}},
      {false, true, {"click Ace", "click Ace"}},
  };
  AddCard(u"Ace");
  fPanel->Obj()->SetFocus();
  // Focus and panel stay the same for all cases: the two flags are read when the key arrives, so
  // changing them needs no new binding. Space acts first and Enter second; Enter clicks whatever
  // the flags say.
  for (const TCase& c : cases) {
    fActs.clear();
    fHand->selectMode = c.SelectMode;
    fHand->SelectByClick = c.SelectByClick;
    Key(platform::ui::VkSpace);
    Key(platform::ui::VkReturn);
    EXPECT_EQ(fActs, c.Acts) << c.SelectMode << c.SelectByClick;
  }
}

TEST_F(BoundExPanelTest, ThePanelFollowsItsDataItemAndLetsGoOfIt) {
  EXPECT_EQ(fHand->Panel(), fBound);
  EXPECT_EQ(fBound->fDrawImageMode, dimRight);
  EXPECT_EQ(fBound->GetbackgroundColor(), clrNavy);
  // A change made after the binding reaches the panel at once, without an Update.
  fHand->SetdrawImageMode(dimStretch);
  fHand->Setfocusablemode(fmDisableForPlayer);
  EXPECT_EQ(fBound->fDrawImageMode, dimStretch);
  EXPECT_EQ(fHand->focusablemode(), fmDisableForPlayer);

  // A second panel made for the same item takes it over; the first shows nothing from then on.
  auto& second = Appended(fRoom, std::make_unique<TCustomExPanel>(&fRoom, u"again", fHand, true));
  // An item points back to one panel at a time, the one bound last.
  EXPECT_EQ(fHand->Panel(), &second);
  EXPECT_EQ(fBound->DataItem(), nullptr);
  fRoom.Delete(&second);
  delete &second; // NOLINT: taken out of its container first
  // A bound panel that is destroyed clears the item's pointer. The item does not go back to the
  // panel it had before.
  EXPECT_EQ(fHand->Panel(), nullptr);

  // An unbound panel that shows the item is left alone by it.
  auto& unbound = Appended(fRoom, std::make_unique<TCustomExPanel>(&fRoom, u"view", fHand, false));
  // Without binding the link goes one way: the panel knows the item, but the item does not know
  // the panel and cannot tell it when it goes.
  EXPECT_EQ(fHand->Panel(), nullptr);
  EXPECT_EQ(unbound.DataItem(), fHand);
  fRoom.Delete(&unbound);
  delete &unbound; // NOLINT: an unbound panel goes before its item
  EXPECT_EQ(fHand->Panel(), nullptr);
}

TEST_F(BoundExPanelTest, TheDataItemGoingLeavesThePanelWithoutOne) {
  AddCard(u"Ace");
  // Without its item the panel falls back to the behaviour of an unbound one, so Space below
  // clicks and Update has no batch to wait for.
  fData.Remove(fHand);
  EXPECT_EQ(fBound->DataItem(), nullptr);
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkSpace);
  fBound->Update(true);
  EXPECT_EQ(fActs, (std::vector<std::string>{"click Ace"}));
}

TEST_F(BoundExPanelTest, MovesTellTheDataItemAndUpdatesWaitForTheBatch) {
  AddCard(u"Ace");
  AddCard(u"King");
  int focusChanges = 0;
  fHand->onFocusChanged.SetNative([&] { ++focusChanges; });
  fPanel->Obj()->SetFocus();
  Key(platform::ui::VkRight);
  Key(platform::ui::VkRight);
  // Entering, the move to King and the press against the edge make one event between them; an edge
  // moves nothing and tells nothing.
  EXPECT_EQ(focusChanges, 1);
  // King is the current card already, yet giving it the focus directly tells the data item again.
  fBound->Item(1)->setFocus();
  EXPECT_EQ(focusChanges, 2);

  fRoom.Texts[u"hidden_card"] = u"face down";
  fData.Done();
  fData.beginUpdate();
  // Held back by the open batch, so the caption stays "Ace". The same call after endUpdate reads
  // the captions anew and gets the text for a hidden card.
  fBound->Update(true);
  EXPECT_EQ(fBound->Item(0)->Caption(), u"Ace");
  fData.endUpdate();
  fBound->Update(true);
  EXPECT_EQ(fBound->Item(0)->Caption(), u"face down");
  // Two calls of Update(true) lead to one start, because the one inside the batch did nothing.
  EXPECT_EQ(fRoom.AnimationStarts, 1);

  // Once the data is there, entering the panel makes it the window's first control.
  fAfter->setFocus();
  // Cleared by hand to give the window no current control, so that the check below sees the panel
  // put itself there.
  fRoom.Focus = nullptr;
  fPanel->Obj()->SetFocus();
  EXPECT_EQ(fRoom.Focus, fBound);
}

// The custom panels' maker is the program's before any test runs: the rooms' fixtures may
// register the factories first.
const bool CustomPanelsMade = [] {
  ProgramPanelMakers().CustomExPanel = &MakeCustomExPanel;
  return true;
}();

// The classes as room programs use them, registered once for the program.
void RegisterPanelScriptsOnce() {
  // A local static is initialized on the first call only, so every script test may call this
  // without registering the classes again in the global parser.
  static const bool done = [] {
    THtScriptParser& g = GetScriptGlobal();
    RegisterControlScript(g);
    RegisterContainerScript(g);
    RegisterPanelScript(g);
    RegisterMenuScript(g);
    RegisterContainerFactories(g, ProgramPanelMakers());
    RegisterCustomExDataScript(g);
    RegisterExPanelScript(g);
    return true;
  }();
  (void)done;
}

class ScriptExPanelTest : public BoundExPanelTest {
protected:
  ScriptExPanelTest() { RegisterPanelScriptsOnce(); }
  // Runs the script with the window as `main` and the hand as `hand`; "ok" or the error.
  std::string Run(const std::u16string& text) {
    // A new parser replaces the one before, so Var() sees the variables of the latest run. Panels
    // made by an earlier script live on, since their container owns them.
    fParser = std::make_unique<THtScriptParser>(text);
    fParser->SetObj(u"main", &fRoom);
    fParser->SetObj(u"hand", fHand);
    // Script errors become text to compare; any other exception passes through and fails the test.
    try {
      fParser->Run();
    } catch (const ScriptException& e) {
      return common::Utf16ToUtf8(e.Message());
    }
    return "ok";
  }
  TObject* Var(const char16_t* name) { return VarToObject(fParser->GetVar(name)); }

  std::unique_ptr<THtScriptParser> fParser;
};

TEST_F(ScriptExPanelTest, PanelsMadeByScriptBindTheirDataAndOwnTheirItems) {
  ASSERT_EQ(Run(u"p := main.addCustomExPanel(hand, 'seat');\n"
                u"a := TCustomExItem.Create(p, 'a');\n"
                u"a.Caption := 'Ace';\n"
                u"p.keyboardNavigationMode := knm2D;\n"
                u"p.Description := 'two cards';\n"
                u"m := dimStretchAdaptive;\n"),
            "ok");
  auto* panel = dynamic_cast<TCustomExPanel*>(Var(u"p"));
  ASSERT_NE(panel, nullptr);
  // Binding from a script follows the same rule as in C++: the newest panel takes the hand over
  // and fBound is left without an item.
  EXPECT_EQ(fHand->Panel(), panel);
  EXPECT_EQ(fBound->DataItem(), nullptr);
  // The script never adds the item itself; creating it with p as its owner is enough to make it
  // the panel's child.
  EXPECT_EQ(panel->Count(), 1);
  EXPECT_EQ(panel->Item(0)->Caption(), u"Ace");
  EXPECT_EQ(panel->fKeyboardNavigationMode, knm2D);
  EXPECT_EQ(panel->Obj()->Accessible().value, "two cards");
  EXPECT_EQ(fParser->GetVar(u"m").AsInteger(), dimStretchAdaptive);

  ASSERT_EQ(Run(u"q := TCustomExPanel.Create(main, 'other', hand);"), "ok");
  EXPECT_EQ(fHand->Panel(), dynamic_cast<TCustomExPanel*>(Var(u"q")));
  // The first script's panel is still valid here although its parser is gone, and it has lost the
  // hand to q.
  EXPECT_EQ(panel->DataItem(), nullptr);
}

TEST_F(ScriptExPanelTest, CaptionsComeFromTheWindowsScriptWithTheShownParameter) {
  ASSERT_EQ(Run(u"function Cap(Sender: TObject): string;\n"
                u"begin\n  result := 'card of ' + Sender.ClassName;\nend;\n"
                u"p := main.addCustomExPanel(nil, 'seat');\n"
                u"a := TCustomExItem.Create(p, 'a');\n"
                u"a.onGetCaption := @Cap;\n"),
            "ok");
  // Handlers named by @ run in the window's script, so the window must know the parser that
  // defines Cap before Update asks for the caption.
  fRoom.Script = fParser.get();
  auto* panel = dynamic_cast<TCustomExPanel*>(Var(u"p"));
  ASSERT_NE(panel, nullptr);
  panel->Update(false);
  EXPECT_EQ(panel->Item(0)->Caption(), u"card of TCustomExItem");
  TConfigParam score(nullptr, u"score", cpStr, Variant(u""));
  // Once the item shows a parameter, the handler gets that parameter as Sender instead of the
  // item, which changes the class name in the caption.
  TParamControl::Bind(score, *panel->Item(0));
  panel->Update(false);
  EXPECT_EQ(panel->Item(0)->Caption(), u"card of TConfigParam");
}

TEST_F(ScriptExPanelTest, WrongOwnersAndDataAreScriptErrors) {
  // The window is a container but not a panel of this kind, so it is refused with the same message
  // as nil.
  EXPECT_EQ(Run(u"a := TCustomExItem.Create(main, 'a');"),
            "Invalid aOwner parameter for TCustomExItem constructor!");
  EXPECT_EQ(Run(u"a := TCustomExItem.Create(nil, 'a');"),
            "Invalid aOwner parameter for TCustomExItem constructor!");
  EXPECT_EQ(Run(u"p := main.addCustomExPanel(main, 'seat');"),
            "Invalid aData parameter for TCustomExPanel constructor!");
  // The owner is checked by the base class here, hence the name TPanel in the message.
  EXPECT_EQ(Run(u"p := TCustomExPanel.Create(nil, 'seat', hand);"),
            "Invalid aOwner parameter for TPanel constructor!");
  // A refused creation leaves the binding alone, even when the hand was passed along with the
  // wrong owner.
  EXPECT_EQ(fHand->Panel(), fBound);
}

TEST_F(ExPanelTest, AMenuMakesEveryCardListenToTheMouse) {
  TCardItem& ace = AddCard(u"Ace");
  // The constructor gave the card a click handler, which is a reason of its own to listen; without
  // it the hooks switch the mouse off.
  ace.onClick.Clear();
  ace.UpdateEventHooks();
  EXPECT_FALSE(ace.Layout().OnMouse);
  // Asking for the menu is what creates it, and that alone makes the existing card listen, with no
  // further call on the card.
  ASSERT_NE(fPanel->Menu(), nullptr);
  EXPECT_TRUE(fPanel->HasMenu());
  EXPECT_TRUE(ace.Layout().OnMouse);
  // A card added later listens as well once its handlers are set.
  TCardItem& king = AddCard(u"King");
  king.UpdateEventHooks();
  EXPECT_TRUE(king.Layout().OnMouse);
}

// A text item that shows a settings parameter, as a game shows a player's name.
class TTextItem : public TCustomExItem {
public:
  // The parameter decides how the item looks: one called "name" makes it a label, while "score"
  // leaves it a plain text.
  TTextItem(TCustomExPanel& panel, TConfigParam& param) : TCustomExItem(panel, u"text") {
    fTextItem = true;
    TParamControl::Bind(param, *this);
  }
};

TEST_F(ExPanelTest, NameLabelsOfTheInterfaceShareTheWidestWidth) {
  TConfigParam shortName(nullptr, u"name", cpStr, Variant(u""));
  TConfigParam longName(nullptr, u"name", cpStr, Variant(u""));
  TConfigParam score(nullptr, u"score", cpStr, Variant(u""));
  auto& second = AddExPanel(fRoom, u"seat2");
  auto& third = AddExPanel(fRoom, u"seat3");
  auto& wide = Appended(*fPanel, std::make_unique<TTextItem>(*fPanel, longName));
  auto& narrow = Appended(second, std::make_unique<TTextItem>(second, shortName));
  auto& other = Appended(third, std::make_unique<TTextItem>(third, score));

  wide.SetCaption(u"Alexandra Montgomery");
  narrow.SetCaption(u"Bo");
  other.SetCaption(u"12");
  // The colon is added to labels alone, and it becomes part of the caption.
  EXPECT_EQ(wide.Caption(), u"Alexandra Montgomery:");
  EXPECT_EQ(narrow.Caption(), u"Bo:");
  EXPECT_EQ(other.Caption(), u"12");
  EXPECT_GT(wide.MinWidth(), other.MinWidth());
  // The labels sit in different panels and still share one width. Minimum and maximum are both set
  // to it, so a short name cannot shrink its label.
  EXPECT_EQ(narrow.MinWidth(), wide.MinWidth());
  EXPECT_EQ(narrow.MaxWidth(), wide.MinWidth());
  ASSERT_NE(wide.Picture(), nullptr);
  EXPECT_EQ(wide.Picture()->Width(), static_cast<int>(wide.MinWidth()));

  // A longer name that comes later widens the labels before it.
  TConfigParam longest(nullptr, u"name", cpStr, Variant(u""));
  auto& fourth = AddExPanel(fRoom, u"seat4");
  auto& widest = Appended(fourth, std::make_unique<TTextItem>(fourth, longest));
  widest.SetCaption(u"Bartholomew Fitzgerald-Smythe");
  // The picture of the earlier label still has the old width here, so it serves as the record of
  // what the width was; the minimum width alone has grown.
  EXPECT_GT(widest.MinWidth(), wide.Picture()->Width());
  EXPECT_EQ(wide.MinWidth(), widest.MinWidth());
  EXPECT_EQ(narrow.MaxWidth(), widest.MinWidth());

  // An empty name gets no colon.
  TConfigParam emptyName(nullptr, u"name", cpStr, Variant(u""));
  auto& empty = Appended(third, std::make_unique<TTextItem>(third, emptyName));
  empty.SetCaption(u"");
  EXPECT_EQ(empty.Caption(), u"");
}

TEST_F(ExPanelTest, ALabelIsWhiteWithGrayBorderAndOtherTextsTakeTheBackground) {
  TConfigParam name(nullptr, u"name", cpStr, Variant(u""));
  TConfigParam score(nullptr, u"score", cpStr, Variant(u""));
  auto& label = Appended(*fPanel, std::make_unique<TTextItem>(*fPanel, name));
  auto& text = Appended(*fPanel, std::make_unique<TTextItem>(*fPanel, score));
  fPanel->SetbackgroundColor(clrNavy);
  label.SetbackgroundColor(clrNavy);
  text.SetbackgroundColor(clrNavy);
  label.SetCaption(u"Ann");
  text.SetCaption(u"7");
  // The pixel one step in from the corner is the label's inside and the corner itself its border.
  // The label stays white although both it and its panel were given another background.
  EXPECT_EQ(PixelOf(*label.Picture(), 1, 1), PixelOf(*Filled(clrWhite), 0, 0));
  EXPECT_NE(PixelOf(*label.Picture(), 0, 0), PixelOf(*Filled(clrWhite), 0, 0));
  // Read in the far corner, where the background is expected rather than a letter.
  EXPECT_EQ(PixelOf(*text.Picture(), text.Picture()->Width() - 1, text.Picture()->Height() - 1),
            PixelOf(*Filled(clrNavy), 0, 0));
}

// --- Pictures ---------------------------------------------------------------------------------

struct TFitCase {
  const char* Name;
  TDrawImageMode Mode;
  // W and H are the size of the item, Iw and Ih the size of the picture.
  int W, H, Iw, Ih;
  // First the part taken from the picture (x, y, width, height), then in the inner braces the
  // rectangle it fills in the item.
  TPictureFit Expected;
};

// In "right wide" a picture 60 wide loses 60 - 40 = 20 columns on the left and sits at y (30 - 10)
// / 2 = 10. In "adapt both" 80 x 90 shrinks by the smaller ratio, 30 / 90, and 26.7 is rounded to
// 27. In "center odd rest" half of 21 is cut down to 10.
TEST(FitPicture, PlacesCutsAndScalesInEachMode) {
  // Items of 40 x 30; pictures smaller (20 x 10), larger (60 x 50) or mixed.
  const TFitCase cases[] = {
      {"start small", dimStart, 40, 30, 20, 10, {0, 0, 20, 10, {0, 0, 20, 10}}},
      {"start large", dimStart, 40, 30, 60, 50, {0, 0, 40, 30, {0, 0, 40, 30}}},
      {"left small", dimLeft, 40, 30, 20, 10, {0, 0, 20, 10, {0, 10, 20, 10}}},
      {"top small", dimTop, 40, 30, 20, 10, {0, 0, 20, 10, {10, 0, 20, 10}}},
      {"right small", dimRight, 40, 30, 20, 10, {0, 0, 20, 10, {20, 10, 20, 10}}},
      {"right wide", dimRight, 40, 30, 60, 10, {20, 0, 40, 10, {0, 10, 40, 10}}},
      {"bottom small", dimBottom, 40, 30, 20, 10, {0, 0, 20, 10, {10, 20, 20, 10}}},
      {"right tall", dimRight, 40, 30, 20, 50, {0, 0, 20, 30, {20, 0, 20, 30}}},
      {"bottom wide", dimBottom, 40, 30, 60, 10, {0, 0, 40, 10, {0, 20, 40, 10}}},
      {"bottom tall", dimBottom, 40, 30, 20, 50, {0, 20, 20, 30, {10, 0, 20, 30}}},
      {"center small", dimCenter, 40, 30, 20, 10, {0, 0, 20, 10, {10, 10, 20, 10}}},
      {"center large", dimCenter, 40, 30, 60, 50, {0, 0, 40, 30, {0, 0, 40, 30}}},
      {"float middle", dimCenterFloat, 40, 30, 60, 50, {10, 10, 40, 30, {0, 0, 40, 30}}},
      {"center odd rest", dimCenter, 41, 31, 20, 10, {0, 0, 20, 10, {10, 10, 20, 10}}},
      {"stretch", dimStretch, 40, 30, 60, 50, {0, 0, 60, 50, {0, 0, 40, 30}}},
      {"adapt same", dimStretchAdaptive, 40, 30, 40, 30, {0, 0, 40, 30, {0, 0, 40, 30}}},
      {"adapt grow", dimStretchAdaptive, 40, 30, 20, 10, {0, 0, 20, 10, {0, 0, 40, 20}}},
      {"adapt wide", dimStretchAdaptive, 40, 30, 80, 20, {0, 0, 80, 20, {0, 0, 40, 10}}},
      {"adapt tall", dimStretchAdaptive, 40, 30, 20, 60, {0, 0, 20, 60, {0, 0, 10, 30}}},
      {"adapt both", dimStretchAdaptive, 40, 30, 80, 90, {0, 0, 80, 90, {0, 0, 27, 30}}},
      {"no pixels", dimCenter, 40, 30, 0, 10, {}},
  };
  for (const TFitCase& c : cases)
    EXPECT_EQ(FitPicture(c.Mode, c.W, c.H, c.Iw, c.Ih), c.Expected) << c.Name;
}

TEST_F(ExPanelTest, DrawingKeepsTheRectangleAndShowsTheRightPartOfAWidePicture) {
  TCardItem& card = AddCard(u"Ace");
  card.Obj()->SetBounds({0, 0, 4, 4});
  fPanel->fDrawImageMode = dimRight;
  auto picture = Halves(clrRed, clrLime);
  card.SetPicture(picture);
  // The rectangle is worked out while painting; until then its width is the largest 32-bit integer
  // and not a usable size.
  EXPECT_EQ(card.PictureRect().width, 2147483647);

  platform::ui::Bitmap target(4, 4);
  platform::ui::Canvas canvas(target);
  card.Paint(canvas);
  // The picture is 8 wide and the item 4, so the mode skips the first 8 - 4 = 4 columns, and the
  // item's pixel (0, 0) comes from the picture's (4, 0).
  EXPECT_EQ(card.PictureRect(), (platform::ui::Rect{0, 0, 4, 4}));
  EXPECT_EQ(target.Pixel(0, 0), PixelOf(*picture, 4, 0));
  EXPECT_NE(target.Pixel(0, 0), PixelOf(*picture, 0, 0));

  // A moving item measures but draws nothing but its background.
  card.SetMoving(true);
  // A fresh bitmap is needed, as the first one still holds the picture and could not show that
  // nothing was drawn.
  platform::ui::Bitmap blank(4, 4);
  platform::ui::Canvas blankCanvas(blank);
  card.Paint(blankCanvas);
  EXPECT_NE(blank.Pixel(0, 0), PixelOf(*picture, 4, 0));
  // A card on the move cannot take the focus either.
  EXPECT_FALSE(card.GetFocusable());
}

} // namespace
} // namespace qev::client
