// The client's own screens, driven as a user drives them: the sign-in's two steps, its other
// controls, the pages, offline, waiting and the update.
#include "platform/ui/fontmetrics.h"
#include "tests/client/shell/builtin_screens_fixture.h"

#include <algorithm>
#include <sstream>

namespace qev::client::testing {
namespace {

// --- The phone step ---------------------------------------------------------------------------

TEST_F(BuiltInScreensTest, TheFirstStartShowsThePhoneStepWithTheLastLoginSelectedAndSpeaksLater) {
  TMainInterf& main = Start();
  EXPECT_EQ(main.scriptName(), u"login");
  EXPECT_TRUE(Played(u"authorize.ogg"));
  EXPECT_EQ(Text(u"edit_phone"), u"+79001112233");
  auto& phone = Get<TTextEdit>(u"edit_phone");
  EXPECT_EQ(phone.selectionStart(), 1);
  EXPECT_EQ(phone.selectionLength(), 11);
  EXPECT_EQ(phone.maxLength(), 20);
  EXPECT_TRUE(HasFocus(u"edit_phone")) << Focused();
  // A library build offers neither the language nor the offline item.
  EXPECT_EQ(Find(u"languages"), nullptr);
  EXPECT_EQ(Find(u"content0"), nullptr);
  EXPECT_EQ(Get<TLabel>(u"info").Caption(), Said("desc"));
  EXPECT_EQ(Pending(), Said("desc"));
  EXPECT_EQ(Delay(), 1000);
  EXPECT_EQ(Get<TButton>(u"next").Caption(), u"  " + Said("next") + u"   ");
  EXPECT_TRUE(Get<TButton>(u"next").Default());
  EXPECT_EQ(Get<TButton>(u"vk_id").Caption(), u"VK ID");
  EXPECT_EQ(Get<TButton>(u"sber_id").Caption(), u"Sber ID");
  EXPECT_TRUE(Get<TButton>(u"cancel").Cancel());
  EXPECT_EQ(InitSetting(u"welcome"), u"0");
  EXPECT_EQ(InitSetting(u"attempts"), u"0");
  EXPECT_EQ(main.Title(), u"title");
}

TEST_F(BuiltInScreensTest, ThePhoneStepRefusesWhatItCannotSendAndSignsInWithTheDigits) {
  struct Case {
    const char* what;
    const char32_t* typed; // replaces the edit's text
    bool consent;
    const char* said;      // the key of what is spoken
    const char16_t* focus; // where the user is taken
  };
  const Case cases[] = {
      {"no consent", U"+79001112233", false, "error_accept_of_privacy", u"accept_of_privacy"},
      {"nothing typed", U"", true, "error_please_fill_field", u"edit_phone"},
      {"a plus alone", U"+", true, "error_please_fill_field", u"edit_phone"},
      {"six digits", U"+123456", true, "error_incorrect_phone_number", u"edit_phone"},
      {"seven digits", U"+1234567", true, "error_incorrect_phone_number", u"edit_phone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    DoneGlobals();
    Start(c.consent ? "init.accept_of_privacy=1" : "init.accept_of_privacy=0");
    Get<TTextEdit>(u"edit_phone").SetText(u"");
    Type(u"edit_phone", c.typed);
    (void)Sounds();
    Enter();
    EXPECT_TRUE(Played(u"error.ogg"));
    EXPECT_TRUE(HasFocus(c.focus)) << Focused();
    EXPECT_TRUE(SignIns().empty());
    if (std::string(c.said) == "error_please_fill_field") {
      EXPECT_EQ(Main().StatusText(1), u"Please fill in the field " + Said("phone_number"));
    } else {
      EXPECT_EQ(Main().StatusText(1), Said(c.said));
    }
  }
  // Eight digits go, as digits, and the screen waits.
  Get<TTextEdit>(u"edit_phone").SetText(u"");
  Type(u"edit_phone", U"+12345678");
  Click(u"next");
  EXPECT_EQ(SignIns(), std::vector<std::string>{"12345678/0/"});
  EXPECT_TRUE(Get<TTextEdit>(u"edit_phone").readOnly());
  EXPECT_FALSE(Get<TButton>(u"next").Enabled());
  EXPECT_EQ(Get<TButton>(u"next").Caption(), Said("please_wait"));
  EXPECT_FALSE(Get<TButton>(u"forget_me").Enabled());
}

// --- The code step ----------------------------------------------------------------------------

class CodeStepTest : public BuiltInScreensTest {
protected:
  // The screen as the session starts it when the service asks for the code.
  TMainInterf& StartCodeStep(int attemptsBefore = 0) {
    TMainInterf& main = Start();
    // The phone step has started the count again.
    AppParam(u"init", u"attempts").SetValue(Variant(attemptsBefore));
    Globals().App->Save();
    (void)Sounds();
    main.Start(u"login", TVariantDynArray{Variant(std::u16string(u"confirmation_code_info")),
                                          Variant(std::u16string(u"79001112233"))});
    Drain();
    return main;
  }
};

TEST_F(CodeStepTest, TheCodeStepShowsTheNumberFocusesTheCodeAndCountsTheAttempt) {
  StartCodeStep();
  EXPECT_TRUE(Played(u"phone_call.ogg"));
  EXPECT_EQ(Text(u"phone_edit"), u"+79001112233");
  EXPECT_TRUE(Get<TTextEdit>(u"phone_edit").readOnly());
  EXPECT_EQ(Get<TTextEdit>(u"code_edit").maxLength(), 4);
  EXPECT_TRUE(HasFocus(u"code_edit")) << Focused();
  EXPECT_EQ(Get<TLabel>(u"info").Caption(), Said("confirmation_code_info"));
  EXPECT_EQ(Pending(), Said("confirmation_code_info"));
  EXPECT_EQ(Delay(), 2000);
  EXPECT_EQ(Get<TButton>(u"next").Caption(), Said("resend"));
  EXPECT_EQ(Get<TButton>(u"forget_me").Caption(), Said("back"));
  EXPECT_EQ(InitSetting(u"attempts"), u"1");
  // Four digits make the button the next step and take the user there.
  Type(u"code_edit", U"123");
  EXPECT_EQ(Get<TButton>(u"next").Caption(), Said("resend"));
  Type(u"code_edit", U"4");
  EXPECT_EQ(Get<TButton>(u"next").Caption(), Said("next"));
  EXPECT_TRUE(HasFocus(u"next")) << Focused();
}

TEST_F(CodeStepTest, NextAsksForANewCodeOnlyAfterAMinuteAndSignsInWithFourDigits) {
  struct Case {
    const char* what;
    std::chrono::seconds after;
    const char32_t* code;
    const char* signIn;         // nil: nothing is sent
    const char16_t* statusLine; // what is shown and spoken instead
    int delay;                  // of the speech
  };
  const Case cases[] = {
      {"an empty code at 59 s", 59s, U"", nullptr, u"A new code can be sent in 1 second", 1000},
      {"an empty code at once", 0s, U"", nullptr, u"A new code can be sent in 60 seconds", 1000},
      {"an incomplete code at 30 s", 30s, U"12", nullptr, u"A new code can be sent in 30 seconds",
       1000},
      {"an incomplete code at 60 s", 60s, U"12", "79001112233/0/", nullptr, 0},
      {"an empty code at 61 s", 61s, U"", "79001112233/0/", nullptr, 0},
      {"four digits at once", 0s, U"0042", "79001112233/42/", nullptr, 0},
      {"four digits after the minute", 90s, U"1234", "79001112233/1234/", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.reset();
    DoneGlobals();
    TMainInterf& main = StartCodeStep();
    Type(u"code_edit", c.code);
    Pass(c.after);
    ClientSpeech()->Cancel();
    Click(u"next");
    if (c.signIn != nullptr) {
      EXPECT_EQ(SignIns(), std::vector<std::string>{c.signIn});
      EXPECT_EQ(main.scriptName(), u"wait");
      EXPECT_FALSE(Played(u"error.ogg"));
      continue;
    }
    EXPECT_TRUE(SignIns().empty());
    EXPECT_EQ(main.scriptName(), u"login");
    EXPECT_TRUE(Played(u"error.ogg"));
    EXPECT_EQ(main.StatusText(1), c.statusLine);
    EXPECT_EQ(Pending(), c.statusLine);
    EXPECT_EQ(Delay(), c.delay);
    EXPECT_TRUE(HasFocus(u"code_edit")) << Focused();
    // Shown for a second after the delay.
    Pass(2000ms);
    EXPECT_NE(main.StatusText(1), c.statusLine);
  }
}

// The keys a user of a screen reader presses: Space on the focused "Next", Enter on the consent
// check box. Each goes on to the sign-in, says "Please wait" once, leaves the focus off the way
// out and the consent as it was.
TEST_F(CodeStepTest, TheKeysOnNextAndOnTheConsentGoOnOnceAndLeaveTheConsentAndTheWayOut) {
  const auto spoken = [this](std::u16string_view text) {
    const std::vector<std::string> lines = form->Log().Lines();
    return std::count(lines.begin(), lines.end(),
                      "live Static: " + common::Utf16ToUtf8(std::u16string(text)));
  };
  {
    SCOPED_TRACE("Space on Next at the code step");
    TMainInterf& main = StartCodeStep();
    Type(u"code_edit", U"1234");
    ASSERT_TRUE(HasFocus(u"next")) << Focused();
    form->Log().Clear();
    platform::ui::TestDriver(*form).Press(platform::ui::VkSpace);
    Drain();
    EXPECT_EQ(SignIns(), std::vector<std::string>{"79001112233/1234/"});
    EXPECT_EQ(main.scriptName(), u"wait");
    EXPECT_EQ(spoken(Said("please_wait")), 1) << ::testing::PrintToString(form->Log().Lines());
  }
  form.reset();
  DoneGlobals();
  {
    SCOPED_TRACE("Space on Next at the phone step");
    Start("");
    Get<TCheckBox>(u"accept_of_privacy").SetChecked(true);
    Get<TButton>(u"next").Obj()->SetFocus();
    platform::ui::TestDriver(*form).Press(platform::ui::VkSpace);
    Drain();
    EXPECT_EQ(SignIns(), std::vector<std::string>{"79001112233/0/"});
    EXPECT_FALSE(HasFocus(u"cancel")) << Focused();
    EXPECT_TRUE(HasFocus(u"edit_phone")) << Focused();
  }
  form.reset();
  DoneGlobals();
  {
    SCOPED_TRACE("Enter on the consent check box, ticked with Space");
    Start("");
    auto& consent = Get<TCheckBox>(u"accept_of_privacy");
    consent.Obj()->SetFocus();
    platform::ui::TestDriver(*form).Press(platform::ui::VkSpace);
    Drain();
    ASSERT_TRUE(consent.Checked());
    Enter();
    EXPECT_EQ(SignIns(), std::vector<std::string>{"79001112233/0/"});
    EXPECT_TRUE(consent.Checked());
    EXPECT_TRUE(AppParam(u"init", u"accept_of_privacy").GetValue().AsBoolean());
  }
}

TEST_F(CodeStepTest, TheFourthAttemptInARowOffersOnlyTheButtonsAndTheWayBackStartsAgain) {
  TMainInterf& main = StartCodeStep(3);
  EXPECT_EQ(InitSetting(u"attempts"), u"4");
  EXPECT_TRUE(Played(u"error.ogg"));
  EXPECT_FALSE(Played(u"phone_call.ogg"));
  EXPECT_EQ(Get<TLabel>(u"info").Caption(), Said("confirmation_code_no_attempts"));
  EXPECT_EQ(Find(u"code_edit"), nullptr);
  EXPECT_EQ(Find(u"phone_edit"), nullptr);
  EXPECT_EQ(Find(u"forget_me"), nullptr);
  EXPECT_FALSE(Get<TButton>(u"next").Enabled());
  EXPECT_EQ(Get<TButton>(u"cancel").Caption(), Said("close"));
  EXPECT_TRUE(HasFocus(u"cancel")) << Focused();
  Click(u"next");
  EXPECT_TRUE(SignIns().empty());

  // Below the limit the way back is the phone step, which starts the count again.
  form.reset();
  DoneGlobals();
  StartCodeStep(1);
  EXPECT_EQ(InitSetting(u"attempts"), u"2");
  Click(u"forget_me");
  EXPECT_EQ(Main().scriptName(), u"login");
  EXPECT_NE(Find(u"edit_phone"), nullptr);
  EXPECT_EQ(InitSetting(u"attempts"), u"0");
  EXPECT_TRUE(HasFocus(u"edit_phone")) << Focused();
  (void)main;
}

// Between the two steps the number's session signs in without a key: the service answers it
// with its main window, which nobody signed in may use; the reconnect that follows is refused
// and brings the code step. Meanwhile no window shows until the code step's, and the focus goes
// nowhere between the phone edit and the code edit (the main window's friend list least of all).
TEST_F(BuiltInScreensTest, TheCodeStepFollowsThePhoneStepWithNothingFocusedInBetween) {
  TMainInterf& main = Start();
  Get<TTextEdit>(u"edit_phone").SetText(u"");
  Type(u"edit_phone", U"+79001112233");
  Enter();
  ASSERT_EQ(SignIns(), std::vector<std::string>{"79001112233/0/"});
  // Connected, not signed in: the session that only earns the number its code.
  session->HoldState(rsOnline);
  form->Log().Clear();
  // The reconnect's sign-in is refused.
  OnSessionMade = [this] { session->SignInSucceeds = false; };
  main.FirstReply("$sn$=main\r\n[INTERF_BEGIN]\r\nmain.pas=10\r\n"
                  "var\r\n"
                  "  friendView: TListView;\r\n"
                  "  logoutButton: TButton;\r\n"
                  "begin\r\n"
                  "friendView := TListView.Create(self, 'friends');\r\n"
                  "friendView.Caption := 'Friends';\r\n"
                  "self.friendList(friendView);\r\n"
                  "logoutButton := TButton.Create(self, 'logout');\r\n"
                  "logoutButton.Caption := 'Log out';\r\n"
                  "end;\r\n[INTERF_END]");
  Drain();
  EXPECT_EQ(main.scriptName(), u"main");
  EXPECT_TRUE(main.ReconnectWanted());
  // The phone step's window went with its screen; nothing shows it again for the main window.
  EXPECT_FALSE(form->platform::ui::Form::Visible());
  EXPECT_FALSE(HasFocus(u"friends")) << Focused();
  // The reconnect signs in as the number again; the service refuses it and asks for the code.
  Pass(1s);
  ASSERT_EQ(SignIns(), std::vector<std::string>{"79001112233/0/"});
  EXPECT_FALSE(form->platform::ui::Form::Visible());
  ShellSessionHost().StartWindow("login", {"confirmation_code_info", Login});
  Drain();
  EXPECT_TRUE(form->platform::ui::Form::Visible());
  EXPECT_TRUE(HasFocus(u"code_edit")) << Focused();
  std::vector<std::string> focused;
  for (const std::string& line : form->Log().Lines())
    if (line.starts_with("focus "))
      focused.push_back(line);
  ASSERT_FALSE(focused.empty());
  EXPECT_EQ(focused, std::vector<std::string>(focused.size(), focused.back()))
      << ::testing::PrintToString(focused);
  for (const std::string& line : form->Log().Lines())
    EXPECT_EQ(line.find("Friends"), std::string::npos) << line;
}

// --- The phone step's other controls -----------------------------------------------------------

TEST_F(BuiltInScreensTest, ForgetMeIsOfferedForANumberWithASavedKeyAndForgetsIt) {
  const fs::path keys = fTemp.Path() / "keys";
  ASSERT_TRUE(client::SaveAuthKey(keys, Login, 0, "1234"));
  Start();
  EXPECT_TRUE(Get<TButton>(u"forget_me").Enabled());
  Type(u"edit_phone", U"9");
  EXPECT_FALSE(Get<TButton>(u"forget_me").Enabled());
  Get<TTextEdit>(u"edit_phone").SetText(u"+");
  Type(u"edit_phone", U"79001112233");
  EXPECT_TRUE(Get<TButton>(u"forget_me").Enabled());
  Click(u"forget_me");
  EXPECT_EQ(client::ReadAuthKey(keys, Login, 0), 0u);
  // The button goes as it is pressed: the user is told what it did.
  EXPECT_EQ(Main().StatusText(1),
            u"+79001112233 is forgotten here: its next sign-in asks for a confirmation code");
  EXPECT_EQ(Text(u"edit_phone"), u"+");
  EXPECT_FALSE(Get<TButton>(u"forget_me").Enabled());
  EXPECT_EQ(InitSetting(u"lastauth"), u"");
  // Saved: the next start reads it.
  form.reset();
  DoneGlobals();
  WriteAppIni("");
  MakeMainForm();
  EXPECT_EQ(InitSetting(u"lastauth"), u"");
}

TEST_F(BuiltInScreensTest, TheOutsideAccountsNeedTheConsentFirst) {
  Start("init.accept_of_privacy=0");
  for (const char16_t* button : {u"vk_id", u"sber_id"}) {
    SCOPED_TRACE(common::Utf16ToUtf8(button));
    Get(u"edit_phone").setFocus();
    (void)Sounds();
    Click(button);
    EXPECT_TRUE(Played(u"error.ogg"));
    EXPECT_TRUE(HasFocus(u"accept_of_privacy")) << Focused();
    EXPECT_TRUE(Get<TButton>(button).Enabled());
  }
  // The consent is stored as it is given.
  Click<TCheckBox>(u"accept_of_privacy");
  EXPECT_EQ(InitSetting(u"accept_of_privacy"), u"True");
}

TEST_F(BuiltInScreensTest, TheTermsAndSupportOpenTheServicesOwnPages) {
  Start();
  Click(u"terms");
  Click(u"privacy");
  Choose(u"site");
  Choose(u"support_mail");
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://" + Host() + "/terms/terms",
                                                "https://" + Host() + "/terms/privacy-policy",
                                                "https://" + Host() + "/contact-us",
                                                "mailto:support@" + Host()}));
}

// The main window keeps the narrow size it is designed with: every control of the sign-in screen
// lies inside it, no smaller than its text needs, and a text that wraps has the lines it takes.
class SignInLayoutTest : public BuiltInScreensTest {
protected:
  // The control's native window in the form's client area.
  static platform::ui::Rect InForm(const platform::ui::Control& native) {
    platform::ui::Rect box = native.Bounds();
    for (const platform::ui::Control* up = native.Parent();
         up != nullptr && up->Parent() != nullptr; up = up->Parent()) {
      box.left += up->Bounds().left;
      box.top += up->Bounds().top;
    }
    return box;
  }
  // The lines a text takes when its words wrap at `width`, as the label draws it.
  static int WrappedLines(const std::string& text, int width, int fontSize) {
    const auto& metrics = platform::ui::DefaultFontMetrics();
    int lines = 1;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
      const std::string longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && metrics.TextWidth(longer, fontSize) > width) {
        ++lines;
        line = word;
      } else {
        line = longer;
      }
    }
    return lines;
  }
  // A minimum length in whole pixels, and at least one: an unset one reads as 1e21.
  static int AtLeast(double minimum) {
    return minimum < FlexUndefinedThreshold ? std::max(1, static_cast<int>(minimum)) : 1;
  }
  void ExpectInside(const TContainer& box, const platform::ui::Rect& area,
                    std::vector<std::string>& seen) {
    for (int i = 0; i < box.Count(); ++i) {
      auto* control = dynamic_cast<TControl*>(box.Child(i));
      if (control == nullptr || !control->Visible() || control->Obj() == nullptr)
        continue;
      const std::string name = common::Utf16ToUtf8(control->Name());
      SCOPED_TRACE(name);
      seen.push_back(name);
      const platform::ui::Rect at = InForm(*control->Obj());
      EXPECT_GE(at.left, area.left);
      EXPECT_LE(at.left + at.width, area.left + area.width);
      EXPECT_GE(at.top, area.top);
      EXPECT_LE(at.top + at.height, area.top + area.height);
      EXPECT_GE(at.width, AtLeast(control->MinWidth()));
      EXPECT_GE(at.height, AtLeast(control->MinHeight()));
      if (auto* label = dynamic_cast<TLabel*>(control); label && !label->GetAutosize()) {
        const int fontSize = label->Obj()->FontSize();
        const int lines = WrappedLines(common::Utf16ToUtf8(label->Caption()), at.width, fontSize);
        EXPECT_GE(at.height, lines * platform::ui::DefaultFontMetrics().TextHeight(fontSize))
            << lines << " lines";
      }
      if (const auto* inner = dynamic_cast<const TContainer*>(control))
        ExpectInside(*inner, area, seen);
    }
  }
};

TEST_F(SignInLayoutTest, EveryControlOfTheSignInScreenShowsWholeInTheWindow) {
  struct Case {
    const char* step;
    int attemptsBefore; // -1: the phone step
  };
  const Case cases[] = {{"the phone step", -1}, {"the code step", 0}, {"no attempt left", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    form.reset();
    DoneGlobals();
    TMainInterf& main = Start();
    if (c.attemptsBefore >= 0) {
      AppParam(u"init", u"attempts").SetValue(Variant(c.attemptsBefore));
      Globals().App->Save();
      main.Start(u"login", TVariantDynArray{Variant(std::u16string(u"confirmation_code_info")),
                                            Variant(std::u16string(u"79001112233"))});
      Drain();
    }
    std::vector<std::string> seen;
    ExpectInside(Main(), InForm(*Main().Obj()), seen);
    for (const char* name : {"info", "footer", "next", "cancel", "altauth", "accept_of_terms"})
      EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
  }
}

class StandAloneScreensTest : public BuiltInScreensTest {
protected:
  TMainInterf& StartStandAlone() {
    WriteAppIni("[init]\r\nversion=" + std::to_string(ClientVersionNumber) +
                "\r\nlastauth=" + Login + "\r\naccept_of_privacy=1\r\n");
    MakeMainForm();
    Globals().Platform->SetLibraryForTesting(false);
    Main().Start(u"login", TVariantDynArray{});
    Drain();
    return Main();
  }
};

TEST_F(StandAloneScreensTest, ALanguageChangeRestartsOnTheListWithoutSpeakingTheInformation) {
  TMainInterf& main = StartStandAlone();
  auto& languages = Get<TComboBox>(u"languages");
  EXPECT_EQ(languages.Count(), Globals().Lang->Count());
  EXPECT_EQ(languages.ItemIndex(), AppParam(u"init", u"language").GetValue().AsInteger());
  EXPECT_NE(MenuItem(u"offline"), nullptr);
  EXPECT_TRUE(HasFocus(u"edit_phone")) << Focused();
  ClientSpeech()->Cancel();
  (void)Sounds();

  const int other = languages.ItemIndex() == 0 ? 1 : 0;
  languages.SetItemIndex(other);
  Drain();
  EXPECT_EQ(AppParam(u"init", u"language").GetValue().AsInteger(), other);
  EXPECT_EQ(main.scriptName(), u"login");
  EXPECT_EQ(Get<TComboBox>(u"languages").ItemIndex(), other);
  EXPECT_TRUE(HasFocus(u"languages")) << Focused();
  EXPECT_EQ(Pending(), u"");
  EXPECT_FALSE(Played(u"authorize.ogg"));
  EXPECT_EQ(Get<TLabel>(u"info").Caption(), Said("desc"));

  // The transliteration switch restarts on itself the same way.
  Click<TCheckBox>(u"translit_symbols");
  EXPECT_EQ(InitSetting(u"translit_symbols"), u"True");
  EXPECT_TRUE(HasFocus(u"translit_symbols")) << Focused();
  EXPECT_EQ(Pending(), u"");

  // The offline item turns the window offline.
  Choose(u"offline");
  EXPECT_EQ(main.scriptName(), u"offline");
}

// --- The pages --------------------------------------------------------------------------------

TEST_F(BuiltInScreensTest, ThePagesOpenTheServicesAddressesAndClosingOneReturnsToSignIn) {
  struct Case {
    const char16_t* script;
    std::string address;
    bool returns;
  };
  TMainInterf& main = Start();
  const std::string id = common::Utf16ToUtf8(Globals().Lang->fullID());
  const Case cases[] = {
      {u"contact_us_online", "https://" + Host() + "/contact-us?simplified&lang=" + id, true},
      {u"password_online", "https://" + Host() + "/forgot-password?simplified&resetauth&lang=" + id,
       true},
      {u"register_online", "https://" + Host() + "/register?simplified&resetauth&lang=" + id, true},
      {u"news_feed", "https://" + Host() + "/news-feed?simplified&lang=" + id, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.script));
    main.Start(c.script, TVariantDynArray{});
    Drain();
    auto& page = Get<TWebBrowser>(u"page");
    auto* document = dynamic_cast<platform::ui::HeadlessDocument*>(page.FallbackBrowser());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Navigations(), std::vector<std::string>{c.address});
    EXPECT_GT(document->FocusCount(), 0);
    (void)Sounds();
    main.Close(false);
    Drain();
    if (!c.returns) {
      EXPECT_NE(form->Interf(), &main);
      continue;
    }
    EXPECT_EQ(form->Interf(), &main);
    EXPECT_EQ(main.scriptName(), u"login");
    EXPECT_TRUE(HasFocus(u"edit_phone")) << Focused();
    // Its parameter names no text: the description is said, without the first start's sound.
    EXPECT_EQ(Get<TLabel>(u"info").Caption(), Said("desc"));
    EXPECT_FALSE(Played(u"authorize.ogg"));
  }
}

// --- Offline, waiting, the update --------------------------------------------------------------

TEST_F(BuiltInScreensTest, OfflineTheDialogsWithoutACachedPackageCannotBeOpened) {
  TMainInterf& main = Start("[init]\r\noffline=1\r\n[development]\r\nenabled=1\r\n");
  EXPECT_EQ(main.scriptName(), u"offline");
  EXPECT_EQ(main.GetSubtitle(), Said("offline"));
  for (const char16_t* button : {u"games", u"development", u"radio", u"change_history"}) {
    SCOPED_TRACE(common::Utf16ToUtf8(button));
    EXPECT_FALSE(Get<TButton>(button).Enabled());
  }
  EXPECT_NE(MenuItem(u"hide"), nullptr);
  EXPECT_NE(MenuItem(u"quit"), nullptr);
  // Back online: the sign-in.
  Choose(u"online");
  EXPECT_EQ(InitSetting(u"offline"), u"False");
  EXPECT_EQ(main.scriptName(), u"login");

  // Without development the button is not there at all.
  form.reset();
  DoneGlobals();
  Start("[init]\r\noffline=1\r\n");
  EXPECT_EQ(Find(u"development"), nullptr);
  EXPECT_NE(Find(u"games"), nullptr);
}

TEST_F(BuiltInScreensTest, TheWaitScreenAnnouncesWhatItIsToldAndRepeatsItsLabelForNothing) {
  TMainInterf& main = Start();
  main.Start(u"wait", TVariantDynArray{Variant(std::u16string(u"altauth_wait"))});
  Drain();
  EXPECT_EQ(main.GetSubtitle(), Said("authorize"));
  EXPECT_EQ(Get<TLabel>(u"please_wait").Caption(), Said("altauth_wait"));
  EXPECT_TRUE(HasFocus(u"cancel")) << Focused();
  form->Log().Clear();
  EXPECT_TRUE(main.Call(u"announceInfo", TVariantDynArray{Variant(std::u16string())}).AsBoolean());
  const std::vector<std::string> told = form->Log().Lines();
  EXPECT_NE(std::find(told.begin(), told.end(),
                      "live Static: " + common::Utf16ToUtf8(Said("altauth_wait"))),
            told.end())
      << ::testing::PrintToString(told);
  main.Call(u"announceInfo", TVariantDynArray{Variant(std::u16string(u"please_wait"))});
  EXPECT_EQ(Get<TLabel>(u"please_wait").Caption(), Said("please_wait"));
}

TEST_F(BuiltInScreensTest, TheUpdaterOffersTheUpdateLaterAndTheWayOut) {
  TMainInterf& main = Start();
  main.Start(u"updater", TVariantDynArray{});
  Drain();
  EXPECT_TRUE(Asked(main, u"updater.ogg"));
  EXPECT_EQ(Pending(), Said("update_exists"));
  EXPECT_EQ(Delay(), 1500);
  EXPECT_TRUE(Get<TButton>(u"later").Cancel());
  // The service's answer arriving: a sign-in again with the last login.
  main.OnData.AsNotifyEvent(main);
  EXPECT_EQ(SignIns(), std::vector<std::string>{std::string(Login) + "/0/"});
  // The way out of the account: a new session, and the sign-in.
  Choose(u"logout");
  Pass(1000ms);
  EXPECT_EQ(main.scriptName(), u"login");
}

// The update button fetches the announced installer and hands the client over to it.
TEST_F(BuiltInScreensTest, TheUpdateButtonFetchesAndStartsTheInstaller) {
  TMainInterf& main = Start();
  main.Start(u"updater", TVariantDynArray{});
  Drain();
  // As a "get" reply of the service announces it (leaving the sign-in screen cleared the last).
  main.Updater() = {true, false, u"1.1.5.0", u"https://up.example/get/setup.exe", 4096};
  Click(u"update");
  Drain();
  EXPECT_EQ(downloads, std::vector<std::string>{"https://up.example/get/setup.exe"});
  ASSERT_EQ(desktop.Opened.size(), 1u);
  EXPECT_NE(desktop.Opened[0].find(u"setup.exe /DIR="), std::u16string::npos);
  EXPECT_TRUE(Library().MainInterfaceClosing);
}

} // namespace
} // namespace qev::client::testing
