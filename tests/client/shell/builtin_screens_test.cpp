// The client's own screens as the product runs them: the main window of the shell, every unit's
// script names registered as the library registers them, the scripts read from the library's
// resources, the scripted session and the window system in virtual time. A user's keys and
// clicks go through the headless layer; what the window says goes to the speech queue and the
// screen reader's log.
#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.webbrowser.h"
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/qevAr.services.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.main.h"
#include "client/shell/lib_qev.h"
#include "platform/process.h"
#include "platform/ui/driver.h"
#include "platform/ui/edit.h"
#include "tests/client/shell/shell_fixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* Login = "79001112233";

class BuiltInScreensTest : public ShellTest {
protected:
  BuiltInScreensTest() {
    static const bool registered = [] {
      const bool units = RegisterUnits(MakeClientServices());
      // What the updater's buttons call, recorded: the update itself belongs to the client's
      // update, which the window's registration brings.
      TScriptClass* gui = HostClassOf(GetScriptGlobal(), typeid(TGuiInterf));
      if (gui != nullptr && FindMethodFor(*gui, u"applicationupdate", {}, false) == nullptr)
        RegisterScriptClass<TGuiInterf, TCustomInterf>(u"TGuiInterf", GetScriptGlobal())
            .Method(u"applicationUpdate()", [](TGuiInterf&) { ++ApplicationUpdates(); });
      return units;
    }();
    EXPECT_TRUE(registered);
    ApplicationUpdates() = 0;
    Library().MainInterfaceName = u"main";
    Library().LastLogin = common::Utf8ToUtf16(Login);
    GlobalsSetup().MakeMainInterface = [](TMainForm& made) { return MakeMainInterf(made); };
    fPreviousOpener = platform::InstallDesktopOpener(&fOpener);
  }
  ~BuiltInScreensTest() override {
    form.reset();
    DoneGlobals();
    platform::InstallDesktopOpener(fPreviousOpener);
  }

  static int& ApplicationUpdates() {
    static int count = 0;
    return count;
  }

  TMainInterf& Start(const std::string& ini = "init.accept_of_privacy=1") {
    std::string text = "[init]\r\nversion=" + std::to_string(ClientVersionNumber) +
                       "\r\nlastauth=" + Login + "\r\n";
    if (ini.starts_with("init.")) {
      text += ini.substr(5) + "\r\n";
    } else {
      text += ini;
    }
    WriteAppIni(text);
    MakeMainForm();
    Drain();
    return Main();
  }
  TMainInterf& Main() { return *dynamic_cast<TMainInterf*>(form->Interf()); }
  void Drain() {
    for (int turn = 0; turn < 100 && ui.QueuedCount() > 0; ++turn)
      ui.ProcessMessages();
  }
  void Pass(std::chrono::milliseconds span) {
    sim.System().RunFor(span);
    Drain();
  }

  // The control of that name anywhere in the window.
  template <typename T = TControl> T* Find(std::u16string_view name) {
    return dynamic_cast<T*>(FindIn(Main(), name));
  }
  static TControl* FindIn(const TContainer& box, std::u16string_view name) {
    if (TControl* found = box.find(name))
      return found;
    for (int i = 0; i < box.Count(); ++i)
      if (const auto* inner = dynamic_cast<const TContainer*>(box.Child(i)))
        if (TControl* found = FindIn(*inner, name))
          return found;
    return nullptr;
  }
  template <typename T = TControl> T& Get(std::u16string_view name) {
    T* found = Find<T>(name);
    if (found == nullptr)
      throw std::runtime_error("no control " + common::Utf16ToUtf8(std::u16string(name)));
    return *found;
  }
  bool HasFocus(std::u16string_view name) {
    TControl* control = Find(name);
    return control != nullptr && control->Obj() != nullptr && control->Obj()->Focused();
  }
  std::string Focused() {
    platform::ui::Control* focused = form->FocusedControl();
    return focused != nullptr ? focused->SpokenName() : "(nothing)";
  }
  void Click(std::u16string_view name) {
    platform::ui::TestDriver(*form).ClickOn(*Get(name).Obj());
    Drain();
  }
  // Typed into the edit as keys would type it.
  void Type(std::u16string_view name, std::u32string_view text) {
    auto& edit = Get<TTextEdit>(name);
    edit.EditObj().SetFocus();
    for (char32_t c : text)
      edit.EditObj().Char(c);
    Drain();
  }
  void Enter() {
    platform::ui::TestDriver(*form).Press(platform::ui::VkReturn);
    Drain();
  }
  std::u16string Text(std::u16string_view name) { return Get<TTextEdit>(name).Text(); }

  // The global sounds asked for since the last look.
  std::vector<std::u16string> Sounds() {
    std::vector<std::u16string> keys = Globals().Audio->Keys();
    Globals().Audio->Clear();
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  static std::u16string Sound(std::u16string_view file) { return LangUpperCase(file); }
  bool Played(std::u16string_view file) {
    const std::vector<std::u16string> keys = Sounds();
    return std::find(keys.begin(), keys.end(), Sound(file)) != keys.end();
  }
  std::u16string Pending() { return ClientSpeech()->Pending(); }
  int Delay() { return ClientSpeech()->Interval(); }
  std::u16string Said(std::string_view key) {
    return Globals().Lang->Get(common::Utf8ToUtf16(key), 0, false);
  }
  std::vector<std::string> SignIns() { return session->SignIns(); }
  std::u16string InitSetting(std::u16string_view name) {
    return AppParam(u"init", name).GetValue().ToText();
  }

  platform::RecordingDesktopOpener fOpener;
  platform::DesktopOpener* fPreviousOpener = nullptr;
};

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
    const char* said;       // the key of what is spoken; nil: the sign-in goes
    const char16_t* focus; // where the user is taken
  };
  const Case cases[] = {
      {"no consent", U"+79001112233", false, nullptr, u"accept_of_privacy"},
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
    if (c.said == nullptr) {
      EXPECT_EQ(Main().StatusText(1), u"");
    } else if (std::string(c.said) == "error_please_fill_field") {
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
    const char* signIn;        // nil: nothing is sent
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

} // namespace
} // namespace qev::client::testing
