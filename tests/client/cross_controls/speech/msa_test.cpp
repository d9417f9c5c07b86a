// The speech output by mode, with stand-ins of Tolk, the NVDA controller client, the JAWS window
// and the live-region texts of a window; and the accessible properties and their events.
#include "client/cross_controls/msa.h"
#include "tests/client/cross_controls/speech/speech_fixture.h"
#include "tests/client/cross_controls/toolkit_stubs.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using Lines = std::vector<std::string>;

class MsaTest : public TSpeechTest {
protected:
  Lines TakeEvents() {
    Lines lines = Window.Form.Log().Lines();
    Window.Form.Log().Clear();
    return lines;
  }
  TStubShellWindow Window;
};

TEST_F(MsaTest, TheSettingChoosesTheModeAndOnlyItsLibraryIsLoaded) {
  TFakeTolk tolk;
  TFakeNvda nvda;
  struct Case {
    int32_t setting;
    TSpeechMode mode;
    bool tolkLoaded, nvdaLoaded;
  };
  for (const Case& c :
       {Case{0, TSpeechMode::LiveRegions, false, false}, Case{1, TSpeechMode::Tolk, true, false},
        Case{2, TSpeechMode::NvdaOrJaws, false, true},
        Case{7, TSpeechMode::LiveRegions, false, false},
        Case{-1, TSpeechMode::LiveRegions, false, false}}) {
    SCOPED_TRACE(c.setting);
    Settings.Mode = c.setting;
    SpeechSetMode(c.setting);
    EXPECT_EQ(SpeechMode(), c.mode);
    EXPECT_EQ(TolkLibraryLoaded(), c.tolkLoaded);
    EXPECT_EQ(NvdaLibraryLoaded(), c.nvdaLoaded);
  }
}

TEST_F(MsaTest, TolkSpeaksInterruptsAfterAStopAndSendsNothingForBlankTexts) {
  TFakeTolk tolk;
  Settings.Mode = 1;
  SpeechInit();
  EXPECT_EQ(tolk.Take(), "load\ntry SAPI yes\nprefer SAPI no\nsilence\n");
  EXPECT_TRUE(SpeechActive());

  SpeechSpeak(u"  Hello  ", false); // the stop of SpeechInit makes this one interrupt
  SpeechSpeak(u"Again", false);
  SpeechSpeak(u" \t ", true); // blank: nothing sent, still active
  EXPECT_TRUE(SpeechActive());
  SpeechSpeak(u"Now", true);
  EXPECT_EQ(tolk.Take(), "output \"  Hello  \" interrupting\noutput \"Again\"\n"
                         "output \"Now\" interrupting\n");

  // A screen reader without speech: nothing goes out and the request did not reach it.
  tolk.SetSpeech(false);
  SpeechSpeak(u"Lost", false);
  SpeechStop();
  EXPECT_FALSE(SpeechActive());
  EXPECT_EQ(tolk.Log(), "");

  SpeechDone();
  EXPECT_EQ(tolk.Take(), "unload\n");
  EXPECT_FALSE(TolkLibraryLoaded());
}

TEST_F(MsaTest, ATolkLibraryLackingAnEntryPointIsUnloadedAndTheModeStaysSilent) {
  struct Case {
    const char* folder;
    const char* log; // what the library saw
  };
  // Without Tolk_Load nothing else is bound; without another one Tolk_Unload is still called.
  for (const Case& c : {Case{"partial", "unload\n"}, Case{"noload", ""}}) {
    SCOPED_TRACE(c.folder);
    TFakeTolk tolk(c.folder);
    Settings.Mode = 1;
    Settings.Folder = std::string(QEV_FAKE_READERS) + "/" + c.folder;
    SpeechSetMode(1);
    EXPECT_FALSE(TolkLibraryLoaded());
    SpeechSpeak(u"Dropped", false);
    EXPECT_FALSE(SpeechActive());
    EXPECT_EQ(tolk.Log(), c.log);
  }
  // No library at all: the same silence, and nothing raised.
  Settings.Folder = std::string(QEV_FAKE_READERS) + "/none";
  SpeechSetMode(1);
  SpeechSpeak(u"Dropped", false);
  EXPECT_FALSE(SpeechActive());
}

TEST_F(MsaTest, NvdaCancelsOnceAfterAStopAndBlankTextsOnlyTestIt) {
  TFakeNvda nvda;
  Settings.Mode = 2;
  SpeechInit();
  EXPECT_EQ(nvda.Take(), "test\ntest\ncancel\n"); // kept because NVDA runs; then the stop
  SpeechStop();
  SpeechSpeak(u"One", false);
  SpeechSpeak(u"Two", false);
  SpeechSpeak(u"  ", true);
  EXPECT_TRUE(SpeechActive());
  EXPECT_EQ(nvda.Take(), "test\ncancel\ntest\ncancel\nspeak \"One\"\ntest\nspeak \"Two\"\ntest\n");
}

TEST_F(MsaTest, NvdaStartedAfterInitIsNotUsedBeforeTheNextInit) {
  TFakeNvda nvda;
  nvda.SetRunning(false);
  Settings.Mode = 2;
  SpeechInit();
  EXPECT_FALSE(NvdaLibraryLoaded());
  nvda.SetRunning(true);
  SpeechSpeak(u"Nowhere", false); // no JAWS window either: dropped
  EXPECT_FALSE(SpeechActive());
  {
    TJawsStandIn jaws(Window.Ui);
    SpeechSpeak(u"To JAWS", false);
    EXPECT_TRUE(SpeechActive());
    EXPECT_EQ(jaws.Take(), Lines{"1050 To JAWS\\0 (8 bytes)"});
  }
  nvda.Take();
  SpeechSetMode(2);
  SpeechSpeak(u"To NVDA", false);
  EXPECT_EQ(nvda.Take(), "test\ntest\ncancel\ntest\ncancel\nspeak \"To NVDA\"\n");
}

TEST_F(MsaTest, JawsGetsTheTrimmedAnsiTextWithOneNulAndItsByteCount) {
  Settings.Mode = 2; // no NVDA library in this folder's sense: it is not running
  TFakeNvda nvda;
  nvda.SetRunning(false);
  TJawsStandIn jaws(Window.Ui);
  SpeechInit();
  EXPECT_EQ(jaws.Take(), Lines{"message 1049"});
  struct Case {
    std::u16string text;
    bool interrupt;
    std::string received; // empty: nothing sent
  };
  const Case cases[] = {
      {u"  Gr\u00fc\u00dfe  ", false,
       "1051 Gr\xfc\xdf"
       "e\\0 (6 bytes)"}, // after the stop
      {u"\u20ac 5", false, "1050 \x80 5\\0 (4 bytes)"},
      {u"\u0416 x", true, "1051 ? x\\0 (4 bytes)"}, // not in the code page
      {u" \r\n ", false, ""},
  };
  for (const Case& c : cases) {
    SpeechSpeak(c.text, c.interrupt);
    EXPECT_TRUE(SpeechActive());
    EXPECT_EQ(jaws.Take(), c.received.empty() ? Lines{} : Lines{c.received});
  }
  SpeechStop();
  EXPECT_EQ(jaws.Take(), Lines{"message 1049"});
  EXPECT_TRUE(SpeechActive());
}

TEST_F(MsaTest, LiveRegionsTakeTheTextByTheArgumentAndJawsWhenAsked) {
  Window.Activate();
  Settings.Mode = 0;
  SpeechInit();
  EXPECT_EQ(TakeEvents(), Lines{"live Static: "}); // the stop empties the assertive region
  EXPECT_FALSE(SpeechActive());

  SpeechSpeak(u"Polite after a stop", false);
  SpeechSpeak(u"Urgent", true);
  SpeechSpeak(u"", false); // also an empty text is written
  EXPECT_EQ(TakeEvents(),
            (Lines{"live Static: Polite after a stop", "live Static: Urgent", "live Static: "}));
  EXPECT_EQ(Window.Assertive.Text(), "Urgent");

  // jfw_hwnd without a JAWS window: still the live region.
  Settings.JawsWindow = true;
  SpeechSpeak(u"Region", false);
  EXPECT_EQ(TakeEvents(), Lines{"live Static: Region"});
  // With one: JAWS alone, with 1051 after a stop although the polite region would be chosen.
  TJawsStandIn jaws(Window.Ui);
  SpeechStop();
  SpeechSpeak(u"Reader", false);
  EXPECT_TRUE(SpeechActive());
  EXPECT_EQ(jaws.Take(), (Lines{"message 1049", "1051 Reader\\0 (7 bytes)"}));
  EXPECT_EQ(TakeEvents(), Lines{});
}

TEST_F(MsaTest, WithoutLiveRegionsTheTextIsDropped) {
  Settings.Mode = 0;
  SpeechInit();
  SpeechSpeak(u"Nowhere", true);
  EXPECT_FALSE(SpeechActive());
  Window.Activate();
  ForgetLiveRegions(&Window.Polite); // the window goes
  SpeechSpeak(u"Nowhere", false);
  EXPECT_EQ(TakeEvents(), Lines{});
}

TEST_F(MsaTest, PropertiesRaiseTheirEventsOnlyWhenAskedExceptTheValue) {
  platform::ui::Control& c = Window.Form.AddControl(Window.Host, platform::ui::ControlKind::Edit);
  SetAccName(c, u"quiet name", false);
  SetAccDescription(c, u"quiet description", false);
  SetAccRole(c, ROLE_SYSTEM_LISTITEM);
  SetLiveSetting(c, 2);
  EXPECT_EQ(TakeEvents(), Lines{});
  EXPECT_EQ(c.Accessible().name, "quiet name");
  EXPECT_EQ(c.Accessible().description, "quiet description");
  EXPECT_EQ(c.Accessible().role, 34);
  EXPECT_EQ(c.Accessible().live, platform::ui::LiveSetting::Assertive);

  SetAccName(c, u"name", true);
  SetAccDescription(c, u"description", true);
  SetAccValue(c, u"value");
  NotifyFocus(c);
  NotifyNameAndLiveRegion(c);
  EXPECT_EQ(TakeEvents(),
            (Lines{"name Edit: name", "description Edit: description", "value Edit: value",
                   "focus Edit: name", "name Edit: name", "live Edit: name"}));
  SetLiveSetting(c, 7);
  EXPECT_EQ(c.Accessible().live, platform::ui::LiveSetting::Off);
  EXPECT_EQ(Window.Polite.Accessible().live, platform::ui::LiveSetting::Polite);
  EXPECT_EQ(Window.Assertive.Accessible().live, platform::ui::LiveSetting::Assertive);
}

} // namespace
} // namespace qev::client::testing
