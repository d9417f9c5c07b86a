// The label: construction, announcements through the speech queue or as its own live region, the
// caption naming its focus control, alignment, measuring once, and the label for scripts.
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/speech_manager.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "platform/ui/fontmetrics.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using Lines = std::vector<std::string>;
using platform::ui::ControlKind;

// Each test drives a real label inside a stub window. The tests read results from two records: the
// form's log holds the accessibility events raised by native controls, and Tolk holds what was
// sent to the screen reader. Time passes only through Window.RunFor, so the lifetimes and delays
// below are exact to the millisecond.
class LabelTest : public TSpeechTest {
protected:
  LabelTest() {
    // Labels and announcements are given the names on the left and must show the texts on the
    // right, so a label made as "title" reads "Welcome".
    Interf.Texts[u"title"] = u"Welcome";
    Interf.Texts[u"x"] = u"Your turn";
    Interf.Texts[u"y"] = u"Wait";
    SetClientSpeech(&Speech);
  }
  // This body runs before the members are destroyed, so the client's speech pointer is cleared
  // while Speech still exists and never dangles between tests.
  ~LabelTest() override { SetClientSpeech(nullptr); }
  // The mode has to be set before Init. Whatever starting up and the empty SpeechSpeak recorded is
  // then thrown away, so a test sees only what its own steps cause.
  void Start(int32_t mode) {
    Window.Activate();
    Settings.Mode = mode;
    Speech.Init();
    SpeechSpeak(u"", false);
    Tolk.Take();
    Window.Form.Log().Clear();
  }
  // Reading also empties the log, so each call returns only the events since the last one.
  Lines TakeEvents() {
    Lines lines = Window.Form.Log().Lines();
    Window.Form.Log().Clear();
    return lines;
  }
  TLabel& MakeLabel(const std::u16string& name = u"title", bool wordWrap = false) {
    return AddLabel(Interf, name, wordWrap);
  }

  // The order matters: Speech and Interf are built from Window, so it is declared before them and
  // destroyed after them.
  TFakeTolk Tolk;
  TStubShellWindow Window;
  TSpeech Speech{Window.Ui};
  TStubInterf Interf{Window};
};

TEST_F(LabelTest, ConstructionTranslatesTheNameCentresAndSetsMargins) {
  TLabel& label = MakeLabel();
  EXPECT_EQ(label.Caption(), u"Welcome");
  EXPECT_EQ(label.TextAlign(), taCenter);
  EXPECT_TRUE(label.GetAutosize());
  EXPECT_FALSE(label.WordWrap());
  // The label's autosize and the native control's AutoSize are separate settings: the first is on
  // here while the second stays off.
  EXPECT_FALSE(label.Static().AutoSize);
  EXPECT_EQ(label.Margin(TEdge::Top), 1);
  EXPECT_EQ(label.Margin(TEdge::Left), 1);
  EXPECT_EQ(label.Static().Parent(), Interf.Obj());
  EXPECT_EQ(Interf.find(u"title"), &label);

  TLabel& wrapped = MakeLabel(u"", true);
  EXPECT_FALSE(wrapped.GetAutosize());
  EXPECT_TRUE(wrapped.WordWrap());
  EXPECT_EQ(wrapped.Caption(), u"");

  // An owner without a windowed native control is refused.
  TStubWidget& image = AddWidget(Interf, u"picture", ControlKind::Image);
  // A widget of the wrong kind and a null owner must both be refused in the constructor with the
  // same message. ADD_FAILURE is reached only if nothing was thrown.
  for (TObject* owner : {static_cast<TObject*>(&image), static_cast<TObject*>(nullptr)}) {
    try {
      TLabel bad(owner, u"bad");
      ADD_FAILURE() << "no error";
    } catch (const ScriptException& e) {
      EXPECT_EQ(e.Message(), InvalidLabelOwnerError);
    }
  }
}

TEST_F(LabelTest, AlignmentMapsBothWaysAndUnknownValuesCentre) {
  TLabel& label = MakeLabel();
  for (const auto& [set, read] :
       {std::pair{0, taLeft}, std::pair{2, taRight}, std::pair{1, taCenter}, std::pair{9, taCenter},
        std::pair{-1, taCenter}}) {
    label.SetTextAlign(set);
    EXPECT_EQ(label.TextAlign(), read) << set;
  }
}

TEST_F(LabelTest, APoliteAnnouncementShowsForItsLifetimeAndTheCaptionComesBack) {
  Start(0);
  TLabel& label = MakeLabel();
  label.Announcement(u"x", 2000, false);
  EXPECT_EQ(label.Caption(), u"Your turn");
  EXPECT_EQ(label.Static().Accessible().live, platform::ui::LiveSetting::Polite);
  EXPECT_EQ(TakeEvents(), (Lines{"name Static: Your turn", "live Static: Your turn"}));
  // A second one within the lifetime keeps the caption saved by the first.
  Window.RunFor(1000);
  // This one starts at 1000 and lasts 2000, so it ends at 3000. The first would have ended at
  // 2000, inside the next run of 1999, and must not bring the caption back then: at 2999 it is
  // still "Wait", at 3000 "Welcome".
  label.Announcement(u"y", 2000, true);
  EXPECT_EQ(label.Static().Accessible().live, platform::ui::LiveSetting::Assertive);
  Window.RunFor(1999);
  EXPECT_EQ(label.Caption(), u"Wait");
  Window.RunFor(1);
  EXPECT_EQ(label.Caption(), u"Welcome");
  EXPECT_EQ(label.Static().Accessible().live, platform::ui::LiveSetting::Off);
  EXPECT_EQ(label.PendingAnnouncement(), u"");
  EXPECT_EQ(Tolk.Log(), "");
}

TEST_F(LabelTest, WhenAnnouncementsAreSpokenAndWhenTheLabelIsItsOwnLiveRegion) {
  struct Case {
    const char* name;
    int32_t mode;
    bool blind;
    bool deactivated;
    bool liveRegion;  // else through the queue
    const char* tolk; // what Tolk was given
  };
  // Only the first row reaches Tolk. With blind mode off, the label's own live region is used even
  // in mode 1, and a deactivated window uses neither way though the caption still changes.
  const Case cases[] = {
      {"Tolk mode", 1, true, false, false, "output \"Your turn\"\n"},
      {"blind mode off", 1, false, false, true, ""},
      {"a deactivated window shows but does not speak", 1, true, true, false, ""},
      {"live-region mode without a delay", 0, true, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.mode);
    Settings.Blind = c.blind;
    Interf.IsDeactivated = c.deactivated;
    TLabel& label = MakeLabel();
    label.Announcement(u"x", 0, false);
    EXPECT_EQ(label.Caption(), u"Your turn");
    EXPECT_EQ(label.Static().Accessible().live,
              c.liveRegion ? platform::ui::LiveSetting::Polite : platform::ui::LiveSetting::Off);
    EXPECT_EQ(Tolk.Take(), c.tolk);
    // The next round's Start runs before its row is applied, so both switches are put back first.
    Settings.Blind = true;
    Interf.IsDeactivated = false;
    // Delete only takes the label out of its owner; freeing it is a separate step. Without the
    // pair, the next round would add a second "title" beside this one.
    Interf.Delete(&label);
    delete &label;
  }
}

TEST_F(LabelTest, AnEmptyDelayedAnnouncementSpeaksTheCaptionLater) {
  Start(0);
  TLabel& label = MakeLabel();
  // The upper 16 bits carry the delay and the lower 16 the lifetime, so 1500 << 16 waits 1500 ms
  // with a lifetime of 0. Nothing may be heard at 1499.
  label.Announcement(u"", 1500 << 16, false);
  EXPECT_EQ(TakeEvents(), Lines{});
  Window.RunFor(1499);
  EXPECT_EQ(TakeEvents(), Lines{});
  Window.RunFor(1);
  // There is no "name" event, because the caption itself did not change.
  EXPECT_EQ(TakeEvents(), Lines{"live Static: Welcome"});
  EXPECT_EQ(Window.Polite.Text(), "Welcome");
  EXPECT_EQ(label.Caption(), u"Welcome");
  // A JAWS window also sends it through the queue, at once.
  TJawsStandIn jaws(Window.Ui);
  label.Announcement(u"y", 0, true);
  EXPECT_EQ(Window.Assertive.Text(), "Wait");
  EXPECT_EQ(label.Static().Accessible().live, platform::ui::LiveSetting::Off);
}

TEST_F(LabelTest, TheCaptionNamesTheFocusControlByItsClass) {
  TLabel& label = MakeLabel();
  struct Case {
    ControlKind kind;
    const char* name;
    const char* description;
    Lines events;
  };
  const Case cases[] = {
      {ControlKind::Edit, "Welcome", "", {}},
      {ControlKind::ComboBox, "Welcome", "", {}},
      {ControlKind::TrackBar, "Welcome", "", {}},
      {ControlKind::PushButton, "", "Welcome", {}},
      {ControlKind::CheckBox, "", "Welcome", {}},
      {ControlKind::DatePicker, "", "Welcome", {"description SysDateTimePick32: Welcome"}},
      {ControlKind::ListBox, "", "", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    TStubWidget& target = AddWidget(Interf, u"w" + std::u16string(1, u'a' + n++), c.kind);
    // Making the widget may log events of its own; clearing here leaves only those of
    // SetFocusControl.
    Window.Form.Log().Clear();
    label.SetFocusControl(&target);
    EXPECT_EQ(label.FocusControl(), &target);
    EXPECT_EQ(target.Obj()->Accessible().name, c.name);
    EXPECT_EQ(target.Obj()->Accessible().description, c.description);
    EXPECT_EQ(TakeEvents(), c.events);
  }
  // The focus control goes: the label forgets it.
  TStubWidget& gone = AddWidget(Interf, u"gone", ControlKind::Edit);
  label.SetFocusControl(&gone);
  // Once the widget is removed and freed, both the label's link and the native control's must be
  // null, or a later click would follow a dead pointer.
  Interf.Delete(&gone);
  delete &gone;
  EXPECT_EQ(label.FocusControl(), nullptr);
  EXPECT_EQ(label.Static().FocusControl(), nullptr);
}

TEST_F(LabelTest, AClickFocusesTheFocusControlUnlessTheLabelHasItsOwnClick) {
  TLabel& label = MakeLabel();
  TStubWidget& edit = AddWidget(Interf, u"edit", ControlKind::Edit);
  label.SetFocusControl(&edit);
  // A click is a press and a release at the same point; the label has no click handler here, so
  // the focus moves to the edit.
  label.Static().Mouse({platform::ui::MouseAction::Down, 1, 1});
  label.Static().Mouse({platform::ui::MouseAction::Up, 1, 1});
  EXPECT_TRUE(edit.Obj()->Focused());
}

TEST_F(LabelTest, TheSizeIsMeasuredOnceAndWordWrapLeavesTheHeightFree) {
  TLabel& label = MakeLabel();
  label.UpdateSize();
  EXPECT_TRUE(label.Sized());
  const double width = label.MinWidth();
  // The caption in the client's font at 9 pt and 16 more; a line of that font and 2 more.
  const auto& metrics = platform::ui::DefaultFontMetrics();
  EXPECT_EQ(width, metrics.TextWidth("Welcome", 9) + 16);
  EXPECT_EQ(label.MinHeight(), metrics.TextHeight(9) + 2);
  EXPECT_EQ(label.MaxHeight(), label.MinHeight());
  // The longer caption must not widen the label, because the first UpdateSize already marked it as
  // sized.
  label.SetCaption(u"A much longer caption");
  label.UpdateSize();
  EXPECT_EQ(label.MinWidth(), width);

  TLabel& wrapped = MakeLabel(u"title", true);
  wrapped.UpdateSize();
  EXPECT_FALSE(wrapped.Sized());
  // A free limit may be NaN or a huge number. NaN needs its own check, since comparing it with >=
  // is false.
  EXPECT_TRUE(std::isnan(wrapped.MinWidth()) || wrapped.MinWidth() >= 1e20);
  EXPECT_TRUE(std::isnan(wrapped.MaxHeight()) || wrapped.MaxHeight() >= 1e20);
}

TEST_F(LabelTest, ScriptsMakeAndAnnounceLabels) {
  // The script global outlives a single test, so the static makes registration happen once per
  // process even if the test is repeated.
  static const bool registered = [] {
    THtScriptParser& g = GetScriptGlobal();
    RegisterControlScript(g);
    RegisterContainerScript(g);
    RegisterPanelScript(g);
    RegisterMenuScript(g);
    RegisterCommonScript(g);
    RegisterLabelScript(g);
    RegisterContainerFactories(g, {});
    return true;
  }();
  (void)registered;
  Start(1);
  THtScriptParser script(u"l := main.addLabel('title');\n"
                         u"l.textAlign := taRight;\n"
                         u"l.Announcement('x');\n"
                         u"w := main.addLabel('', true);\n"
                         u"r := l.Caption + '|' + IntToStr(l.textAlign);\n"
                         u"if w.wordWrap then r := r + '|wraps';\n"
                         u"if not w.autoSize then r := r + '|fixed';\n");
  script.SetObj(u"main", &Interf);
  script.Run();
  // The caption is the announced "Your turn", not "Welcome", because the script reads it after
  // Announcement; 2 is taRight. The last two parts come from the wrapped label, which has autosize
  // off.
  EXPECT_EQ(script.GetVar(u"r").ToText(), u"Your turn|2|wraps|fixed");
  EXPECT_EQ(Tolk.Take(), "output \"Your turn\"\n");
}

} // namespace
} // namespace qev::client::testing
