// The check box and the button: the native change undone before the click detector decides,
// silent writes of the state, captions from names, measuring, Up on a button, the default and
// cancel flags, the owner messages and the container's factories.
#include "platform/ui/fontmetrics.h"
#include "tests/client/cross_controls/widgets/widget_fixture.h"

#include <functional>
#include <vector>

namespace qev::client {
namespace {

using namespace qev::client::testing;
using platform::ui::KeyPhase;
using platform::ui::MouseAction;

// Drives check boxes and buttons with simulated mouse and key input on the fixture's form, then
// compares the control's state with the words its handlers left in the log. MouseClick presses and
// releases at (5, 5), so a control must have bounds holding that point first; MakeBox sets them,
// and boxes made by a script need them set by hand. Input alone does not settle a click: the tests
// let the form run through Process or RunFor before they look at state or log.
class CheckBoxTest : public WidgetTest {
protected:
  TCheckBox& MakeBox(const std::u16string& name = u"box", bool checked = false) {
    TCheckBox& box = Make<TCheckBox>(name, checked);
    box.Obj()->SetBounds({0, 0, 100, 20});
    return box;
  }
  void MouseClick(TControl& control) {
    control.Obj()->Mouse({MouseAction::Down, 5, 5});
    control.Obj()->Mouse({MouseAction::Up, 5, 5});
  }
};

// Each case builds a new box, attaches handlers, acts and compares both the final state and the
// exact log, so a missing, repeated or extra handler call fails as surely as a wrong state.
TEST_F(CheckBoxTest, ClicksByHandlers) {
  struct Case {
    const char* name;
    std::function<void(TCheckBox&)> handlers;
    std::function<void(TCheckBox&)> action;
    bool checkedAfter;
    std::string log;
  } cases[] = {
      {"no handlers, mouse", [](TCheckBox&) {}, [this](TCheckBox& b) { MouseClick(b); }, true, ""},
      {"onClick, mouse", [this](TCheckBox& b) { b.SetonClick(Event(u"Clicked")); },
       [this](TCheckBox& b) { MouseClick(b); }, true, "click "},
      {"onClick, Space",
       [this](TCheckBox& b) {
         b.SetonClick(Event(u"Clicked"));
         b.Obj()->SetFocus();
       },
       [this](TCheckBox&) {
         fWindow.Form.Key(platform::ui::VkSpace, KeyPhase::Down);
         fWindow.Form.Key(platform::ui::VkSpace, KeyPhase::Up);
       },
       true, "click "},
      {"onDoubleClick, double click",
       [this](TCheckBox& b) {
         b.SetonClick(Event(u"Clicked"));
         b.SetonDoubleClick(Event(u"Doubled"));
       },
       [this](TCheckBox& b) {
         MouseClick(b);
         // The second click comes after a run of only 50, close enough to pair with the first. The
         // expected result is one "double " with no "click ", and the box stays unchecked.
         fWindow.RunFor(50);
         MouseClick(b);
         fWindow.RunFor(400);
       },
       false, "double "},
      {"onDoubleClick, single click",
       [this](TCheckBox& b) {
         b.SetonClick(Event(u"Clicked"));
         b.SetonDoubleClick(Event(u"Doubled"));
       },
       [this](TCheckBox& b) {
         MouseClick(b);
         // With a double-click handler present, a lone click is held until no second one can
         // follow. The run of 400 lets that wait end; only then are the check mark and "click "
         // expected.
         fWindow.RunFor(400);
       },
       true, "click "},
      {"onClick, disabled Click", [this](TCheckBox& b) { b.SetonClick(Event(u"Clicked")); },
       [](TCheckBox& b) {
         // Click called from code still toggles a disabled box, but onClick stays silent, hence
         // true with an empty log.
         b.SetEnabled(false);
         b.Click();
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCheckBox& box = MakeBox();
    c.handlers(box);
    // Cleared after the handlers are attached, so that nothing logged during set-up, such as by
    // SetFocus, counts towards the case.
    ClearLog();
    c.action(box);
    fWindow.Process();
    EXPECT_EQ(box.Checked(), c.checkedAfter);
    EXPECT_EQ(Log(), c.log);
    // Empties the interface so the next case can reuse the name "box"; the reference taken above
    // must not be used past this point.
    fInterf.Clear();
  }
}

TEST_F(CheckBoxTest, CheckedWritesAreSilent) {
  // The writes cover a change, a repeat of the same value and a change back. They leave the box
  // unchecked, so the user's click further down must end in true.
  Run(u"procedure Clicked(Sender: TObject);\nbegin\n  log := log + 'click ';\nend;\n"
      u"log := '';\nc := main.addCheckBox('c');\nc.onClick := @Clicked;\n"
      u"c.checked := true; a := c.checked; c.checked := true; c.checked := false;\n"
      u"b := c.checked;\n");
  EXPECT_TRUE(fParser->GetVar(u"a").AsBoolean());
  EXPECT_FALSE(fParser->GetVar(u"b").AsBoolean());
  EXPECT_EQ(fParser->GetVar(u"log").ToText(), u"");
  // A following user click is a click, not swallowed by the writes.
  auto* box = dynamic_cast<TCheckBox*>(fParser->GetVar(u"c").AsObject());
  ASSERT_NE(box, nullptr);
  box->Obj()->SetBounds({0, 0, 100, 20});
  MouseClick(*box);
  fWindow.Process();
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(fParser->GetVar(u"log").ToText(), u"click ");
}

TEST_F(CheckBoxTest, CaptionsFromNamesAndMeasuring) {
  fInterf.Texts[u"agree"] = u"I agree";
  struct Case {
    std::u16string name;
    std::u16string caption;
  } cases[] = {{u"", u""}, {u"agree", u"I agree"}, {u"other", u"other"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MakeBox(c.name).Caption(), c.caption);
    EXPECT_EQ(Make<TButton>(c.name).Caption(), c.caption);
  }
  TCheckBox& box = MakeBox(u"agree", true);
  EXPECT_TRUE(box.Checked());
  box.UpdateSize();
  const auto& metrics = platform::ui::DefaultFontMetrics();
  const int fontSize = box.GetfontSize();
  // The expected width is that of the caption with two more characters, plus 4; a button below
  // gets no extra characters but 8 instead.
  EXPECT_EQ(box.MinWidth(), metrics.TextWidth("I agree**", fontSize) + 4);
  EXPECT_EQ(box.MinHeight(), metrics.TextHeight(fontSize) + 8);
  EXPECT_EQ(box.MaxHeight(), box.MinHeight());
  box.SetAutosize(false);
  // With autosize off, UpdateSize keeps the height set by hand, and the maximum follows it to 40.
  box.SetMinHeight(40);
  box.UpdateSize();
  EXPECT_EQ(box.MaxHeight(), 40);
  TButton& button = Make<TButton>(u"agree");
  button.UpdateSize();
  EXPECT_EQ(button.MinWidth(), metrics.TextWidth("I agree", fontSize) + 8);
  EXPECT_EQ(button.MaxHeight(), button.MinHeight());
}

TEST_F(CheckBoxTest, UpOnAButtonMovesTheFocus) {
  TButton& first = Make<TButton>(u"first");
  TButton& second = Make<TButton>(u"second");
  // Both buttons get the same bounds, so their places on the form give no hint as to which one
  // comes before the other.
  for (TButton* b : {&first, &second})
    b->Obj()->SetBounds({0, 0, 60, 20});
  second.SetonClick(Event(u"Clicked"));
  second.Obj()->SetFocus();
  fWindow.Form.Key(platform::ui::VkUp, KeyPhase::Down);
  fWindow.Form.Key(platform::ui::VkUp, KeyPhase::Up);
  fWindow.Process();
  EXPECT_TRUE(first.Obj()->Focused());
  // The Up key must only move the focus; an empty log shows that the handler on the second button
  // did not run.
  EXPECT_EQ(Log(), "");
}

TEST_F(CheckBoxTest, DefaultAndCancelButtonsAnswerEnterAndEscape) {
  TButton& ok = Make<TButton>(u"ok");
  TButton& cancel = Make<TButton>(u"cancel");
  ok.SetDefault(true);
  cancel.SetCancel(true);
  EXPECT_TRUE(ok.Default());
  EXPECT_TRUE(cancel.Cancel());
  ok.SetonClick(Event(u"Clicked"));
  cancel.SetonClick(Event(u"Doubled")); // any other routine
  TCheckBox& box = MakeBox();
  // The focus sits on a third control, so the buttons can only be reached through their default
  // and cancel flags. Enter is sent first, which fixes the log order as "click double ".
  box.Obj()->SetFocus();
  for (int key : {platform::ui::VkReturn, platform::ui::VkEscape}) {
    fWindow.Form.Key(key, KeyPhase::Down);
    fWindow.Form.Key(key, KeyPhase::Up);
    fWindow.Process();
  }
  EXPECT_EQ(Log(), "click double ");
}

TEST_F(CheckBoxTest, OwnerMessagesAndFactories) {
  TStubWidget& image = AddWidget(fInterf, u"img", platform::ui::ControlKind::Image);
  // An image cannot own other controls, so both constructors must fail with a message naming their
  // own class; the script's nil owner gives the same text.
  EXPECT_EQ(HostError([&] { TCheckBox box(&image, u"x", false); }),
            "Invalid aOwner parameter for TCheckBox constructor!");
  EXPECT_EQ(HostError([&] { TButton button(&image, u"x"); }),
            "Invalid aOwner parameter for TButton constructor!");
  EXPECT_EQ(RunError(u"b := TButton.Create(nil, 'x');"),
            "Invalid aOwner parameter for TButton constructor!");
  // The second argument differs by factory: for a button it is the enabled state, for a check box
  // the checked state.
  Run(u"b := main.addButton('b', false); c := main.addCheckBox('c', true);\n"
      u"e := b.enabled; k := c.checked; r := main.Count;\n");
  EXPECT_FALSE(fParser->GetVar(u"e").AsBoolean());
  EXPECT_TRUE(fParser->GetVar(u"k").AsBoolean());
  // Three is the image plus b and c, so the refused constructors added nothing.
  EXPECT_EQ(fParser->GetVar(u"r").AsInteger(), 3);
}

} // namespace
} // namespace qev::client

namespace qev::client {
namespace {

using namespace qev::client::testing;

class ScreenReaderTest : public WidgetTest {
protected:
  // Counts the events of one kind raised for one control, matched by its platform object, so
  // events from other controls on the form do not disturb the numbers.
  int Events(const TControl& control, platform::ui::AccEventKind kind) {
    int n = 0;
    for (const auto& e : fWindow.Form.Log().Events())
      if (e.kind == kind && e.control == control.Obj())
        ++n;
    return n;
  }
};

TEST_F(ScreenReaderTest, WhatScreenReadersAreGiven) {
  using platform::ui::AccEventKind;
  TButton& button = Make<TButton>(u"b");
  TListView& list = Make<TListView>(u"l");
  // Drops whatever creating the two controls logged, leaving only events caused by the setters
  // below.
  fWindow.Form.Log().Clear();
  button.SetaccessibilityCaption(u"Send");
  button.SetDescription(u"Sends the message");
  list.SetCaption(u"Friends");
  EXPECT_EQ(list.Obj()->Accessible().name, "Friends");
  // On a list the description replaces the accessible name and the description field stays empty,
  // whereas the button keeps the two apart.
  list.SetDescription(u"Friends online");
  EXPECT_EQ(button.Obj()->Accessible().name, "Send");
  EXPECT_EQ(button.Obj()->Accessible().description, "Sends the message");
  EXPECT_EQ(list.Obj()->Accessible().name, "Friends online");
  EXPECT_TRUE(list.Obj()->Accessible().description.empty());
  EXPECT_EQ(Events(button, AccEventKind::NameChange), 1);
  EXPECT_EQ(Events(button, AccEventKind::DescriptionChange), 1);
  EXPECT_EQ(Events(list, AccEventKind::NameChange), 1); // the description's, not the caption's
}

} // namespace
} // namespace qev::client
