// The package-driven window in virtual time over the scripted session: its way from a package to
// the shown window, replies, requests of a window that outlived its sign-in, replacement on the
// same form, an early death, and the services its script uses (message boxes, status history,
// shortcuts, formatting, checksynchronize and sleep).
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/media.script.h"
#include "client/cross_controls/text_manager.h"
#include "client/services/funcs.lookups.h"
#include "client/services/rating.h"
#include "client/services/request.reply.h"
#include "client/shell/Interf.gui.h"
#include "client/shell/glob.session.h"
#include "client/shell/mirel_form.h"
#include "platform/ui/edit.h"
#include "platform/ui/shortcuts.h"
#include "tests/client/shell/archive_fixture.h"
#include "tests/client/shell/interf_fixture.h"
#include "tests/client/shell/stand_in_exdata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using ::testing::ElementsAre;

// A dialog's window: a form with a host for its interface.
class TDialogForm : public TMirelForm {
public:
  // The 300 by 200 start size is an expected value too: the orientation test's case with an
  // unusable width in main.ini checks that the form keeps exactly these bounds and counts as
  // landscape.
  TDialogForm() {
    fHost = &AddControl(*this, platform::ui::ControlKind::HostLayout);
    fHost->SetBounds({0, 0, 300, 200});
    SetBounds({0, 0, 300, 200});
  }
  platform::ui::Control* Container() override { return fHost; }
  // The count goes up before the base class hides the form. A test takes the value before closing
  // a replaced window and compares it afterwards, which catches a hide followed by a show that a
  // check of visibility alone would miss.
  void FormHide() override {
    ++Hides;
    TMirelForm::FormHide();
  }
  int Hides = 0;

private:
  platform::ui::Control* fHost = nullptr;
};

// A window whose package the test writes, recording what it asks of the package code.
class TTestGui : public TGuiInterf {
public:
  // The trace is held by reference and written to from the destructor, so it must outlive the
  // window. Script notes go to the same list, which lets a test check the order of script output
  // and of the window's end.
  TTestGui(TMirelForm& form, std::u16string id, std::vector<std::string>& trace)
      : TGuiInterf(form, std::move(id)), fTrace(trace) {}
  ~TTestGui() override { fTrace.push_back("freed " + common::Utf16ToUtf8(InterfIDStr())); }

  // Puts a text of the package into the window's store.
  void Package(const std::u16string& name, const std::u16string& text) {
    // The prefix flag is off just for this write, so that the text is stored under the name as
    // given. It is set to true afterwards, not to the value it had before.
    Text().fDataPrefix = false;
    Text().items(name).SetText(text);
    Text().fDataPrefix = true;
  }

private:
  std::vector<std::string>& fTrace;
};

// The fixture for windows made by hand. A window is created with plain new and ends through Close
// and Drain, or with the globals in the destructor, while its form stays in the forms list until
// the test is over.
class GuiTest : public InterfTest {
protected:
  GuiTest() {
    // The test framework builds a new fixture for each test, but the script global outlives them.
    // The static initializer runs the registrations a single time per process, at the first
    // fixture, and the image class gets a painter source that returns null.
    static const bool registered = [] {
      RegisterRequestReplyScript(GetScriptGlobal());
      RegisterGuiInterfScript(GetScriptGlobal());
      RegisterAudioScript(GetScriptGlobal());
      RegisterImageScript(GetScriptGlobal(), []() -> TPainter* { return nullptr; });
      return true;
    }();
    (void)registered;
  }
  ~GuiTest() override {
    // The windows go with the globals, before the forms they are bound to.
    form.reset();
    // The forms list is a member, so it is destroyed after this body has run. Windows a test left
    // open are therefore freed while their forms still exist; moving this call out of the
    // destructor would lose that order.
    DoneGlobals();
    // The download hook is static, and the tests set it to lambdas that capture their local
    // variables by reference. Left in place, it would refer to variables of a finished test when a
    // window of the next one fetches an archive.
    TGuiInterf::SetArchiveDownload(nullptr);
  }

  // Makes a new form and a window on it, with the given text as its main.pas; nothing runs yet.
  // Afterwards forms.back() is this window's form. Once the window has been closed and the queue
  // drained, the returned reference is dead, and tests use just its address, for IsOpen.
  TTestGui& Dialog(std::u16string id, const std::u16string& mainScript) {
    forms.push_back(std::make_unique<TDialogForm>());
    auto* made = new TTestGui(*forms.back(), std::move(id), trace);
    made->Package(u"main.pas", mainScript);
    return *made;
  }
  // Takes the window from its package to icsDone.
  void RunPackage(TTestGui& interf) {
    interf.SetIWM(iwmOnline);
    interf.SetICS(icsDownloaded);
    Drain();
  }
  // Compares whole entries: "freed dlgs_x" must be given in full, and "freed" alone would count
  // nothing.
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), entry));
  }

  // A real user, the last one signed in: the windows' caches may be written.
  void SignIn() {
    session->SignedIn("79001112233");
    Library().LastLogin = u"79001112233";
  }
  static std::filesystem::path CacheFile(const std::u16string& name) {
    // The path is built anew at each call from the shell's client context, so tests that touch the
    // cache sign in first. With an empty name, the parent of the result serves as the user's cache
    // folder, for creating it or removing it.
    return ToFsPath(
        JoinPathU(JoinPathU(TDirs.Cache, UserCacheSubPath(ShellClientContext(), u"")), name));
  }
  static bool Exists(const std::filesystem::path& path) {
    // With an error code the lookup does not throw: a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  }
  static void PlantCache(const std::u16string& name, const std::u16string& text) {
    // The folder may not exist yet for a user who has just signed in, so it is created before the
    // write. A failed ASSERT leaves this helper alone, not the calling test, which goes on with
    // the failure recorded.
    std::filesystem::create_directories(CacheFile(u"").parent_path());
    ASSERT_EQ(WriteCacheFile(CacheFile(name), text), "");
  }

  // Holds the forms by pointer, so that their addresses stay the same when the vector grows:
  // windows and tests keep references to a form while later calls of Dialog add more.
  std::vector<std::unique_ptr<TDialogForm>> forms;
};

TEST_F(GuiTest, APackageRunsToTheShownWindowTakingItsOrientationFromMainIni) {
  struct Case {
    const char16_t* ini;
    TInterfaceOrientationMode orientation;
    int width, height;
  };
  // The orientation follows from the resulting size: 400 by 600 is portrait and 600 by 400
  // landscape. The text "wide" is no number, so the form stays at 300 by 200, which is wider than
  // high and thus landscape.
  for (const Case& c : {Case{u"[window]\r\nwidth=400\r\nheight=600", omPortrait, 400, 600},
                        Case{u"[window]\r\nwidth=600\r\nheight=400", omLandscape, 600, 400},
                        Case{u"[window]\r\nwidth=wide", omLandscape, 300, 200}}) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.ini));
    trace.clear();
    TTestGui& interf = Dialog(u"dlgs_x", u"note('run');");
    interf.Package(u"main.ini", c.ini);
    RunPackage(interf);
    EXPECT_EQ(interf.ICS(), icsDone);
    EXPECT_TRUE(interf.WindowPrepared());
    EXPECT_EQ(interf.Orientation(), c.orientation);
    EXPECT_EQ(forms.back()->Bounds().width, c.width);
    EXPECT_EQ(forms.back()->Bounds().height, c.height);
    EXPECT_EQ(Count("run"), 1);
    EXPECT_TRUE(forms.back()->platform::ui::Form::Visible());
    // One window at a time: showing a dialog hides the main window.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "main hide");
    interf.Close(true);
    Drain();
  }
}

TEST_F(GuiTest, DataReachesTheScriptOnceFromTheCacheAndOnEveryLaterReply) {
  TTestGui& interf =
      Dialog(u"dlgs_x", u"procedure D(Sender: TObject); begin note('data ' + self.Data); end;\n"
                        u"procedure I(Sender: TObject); begin note('initialized'); end;\n"
                        u"self.OnData := @D; self.OnInitialized := @I;");
  // The data is in place before the package runs, as when a cached copy is found. The main program
  // just assigns the two handlers, so what the trace shows comes from the events raised after it.
  interf.SetFromCache(true);
  interf.SetData(u"cached");
  RunPackage(interf);
  // OnInitialized comes first although data was already waiting, and the waiting data raises
  // OnData a single time, which counts as the first launch.
  EXPECT_THAT(trace, ElementsAre("initialized", "data cached"));
  EXPECT_EQ(interf.Launches(), 1u);

  // A reply of a window that is running raises OnData again; a failed one closes it.
  trace.clear();
  // The handler reads self.Data, so the new text has to be stored before the reply raises the
  // event. This second OnData brings the launch count from 1 to 2.
  interf.SetData(u"fresh");
  interf.DoRequestReply(rsSuccess, u"get", u"fresh");
  EXPECT_THAT(trace, ElementsAre("data fresh"));
  EXPECT_EQ(interf.Launches(), 2u);

  trace.clear();
  interf.DoRequestReply(rsFail, u"get", u"");
  Drain();
  EXPECT_FALSE(IsOpen(&interf));
  EXPECT_THAT(trace, ElementsAre("freed dlgs_x"));
}

TEST_F(GuiTest, APackageArrivingWhileTheWindowRunsIsCachedWhenOnlineAndTakenOver) {
  SignIn();
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online);
    TTestGui& interf = Dialog(u"dlgs_x", u"note('run');");
    RunPackage(interf);
    // RunPackage puts the window online, so the mode under test can be set only after it has
    // returned.
    interf.SetIWM(online ? iwmOnline : iwmOffline);
    trace.clear();
    // Removing the file first makes its presence at the end proof that this takeover wrote it, and
    // not the run before or the previous round.
    std::filesystem::remove(CacheFile(u"dlgs_x.cin"));
    // The number in a header is the count of lines that belong to the file: here main.pas has one
    // line, the note call.
    interf.PackageState().KeptText = u"main.pas=1\r\nnote('run');";
    interf.SetPackagePending(true);
    // The running window's first step sends it back to take the package over.
    interf.DoInitialized();
    Drain();
    EXPECT_EQ(Exists(CacheFile(u"dlgs_x.cin")), online);
    EXPECT_FALSE(interf.PackagePending());
    EXPECT_TRUE(interf.Prepared());
    // The window still counts as having a cache to save in both rounds, also offline, where no
    // file was written.
    EXPECT_TRUE(interf.CacheSaveNeeded());
    interf.Close(true);
    Drain();
  }
}

TEST_F(GuiTest, AWindowThatDiesBeforeItsFirstRunDeletesItsCachesUnlessReplacedOrPending) {
  SignIn();
  struct Case {
    bool replacing, pending;
    int deletes;
  };
  // Caches go only when the window is neither being replaced nor waiting for a package: the first
  // case loses the planted file, the other two keep it. The window's state is never moved on, so
  // its script does not run in any of them.
  for (const Case& c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.replacing << c.pending);
    trace.clear();
    // Planted anew for each case, because the first one deletes the file and the next two have to
    // show that theirs survives.
    PlantCache(u"dlgs_x.cin", u"main.pas=1\r\nnote('run');");
    TTestGui& interf = Dialog(u"dlgs_x", u"note('run');");
    interf.SetCacheSaveNeeded(true);
    interf.SetReplacing(c.replacing);
    interf.SetPackagePending(c.pending);
    interf.Close(true);
    Drain();
    EXPECT_EQ(Exists(CacheFile(u"dlgs_x.cin")), c.deletes == 0);
    EXPECT_EQ(Count("run"), 0);
  }
}

TEST_F(GuiTest, ADueArchiveIsFetchedWithTheWindowsHiddenAndAFailureClosesTheWindow) {
  SignIn();
  struct Case {
    bool downloads, installs, windowOpen;
    bool stays;
  };
  // Four ways through one step. The first case fetches and installs, and the window goes on. The
  // second fails in the download, the third in unpacking, and in the fourth a download window is
  // already open, so the fetch is not even started; these three close the window.
  for (const Case& c : {Case{true, true, false, true}, Case{false, true, false, false},
                        Case{true, false, false, false}, Case{true, true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.downloads << c.installs << c.windowOpen);
    trace.clear();
    log.clear();
    PlantCache(u"dlgs_x.cin", u"main.pas=1\r\nnote('run');");
    // What the service sends: an archive as announced, or one whose entry leaves its folder.
    const std::filesystem::path made = ToFsPath(TDirs.Data) / "made.zip";
    std::filesystem::create_directories(made.parent_path());
    // The entry "../a.ogg" would land one level above the window's folder, at content/a.ogg. The
    // checks below look there as well as inside the folder to show that neither place received the
    // file.
    WriteZip(made, {{c.installs ? "snd/a.ogg" : "../a.ogg", "OggS"}});
    TTestGui& interf = Dialog(u"dlgs_x", u"");
    forms.back()->Show();
    // The record is taken from the real archive, so its size and checksums match what the download
    // delivers. The address is set afterwards, because assigning the record replaces it as a
    // whole.
    interf.PackageState().Record = RecordOfArchive(made);
    interf.PackageState().Record.url = "https://files.example/content/pack.zip?v=2";
    std::u16string fetchedTo;
    bool hiddenMeanwhile = false;
    TGuiInterf::SetArchiveDownload(
        [&](TGuiInterf&, const std::u16string& url, const std::u16string& target) {
          EXPECT_EQ(url, u"https://files.example/content/pack.zip?v=2");
          // The test set this flag to false for the rounds that get here, so finding it true shows
          // that the window itself raises it for the time of the fetch.
          EXPECT_TRUE(TGuiInterf::DownloadWindowOpen());
          // Sampled inside the download, since the hiding is temporary: after the Drain below the
          // form may be shown again, or the window may have closed.
          hiddenMeanwhile = !forms.back()->platform::ui::Form::Visible();
          fetchedTo = target;
          if (c.downloads)
            std::filesystem::copy_file(made, ToFsPath(target),
                                       std::filesystem::copy_options::overwrite_existing);
          return c.downloads;
        });
    TGuiInterf::SetDownloadWindowOpen(c.windowOpen);
    // Enters at the initialized state instead of the downloaded one RunPackage uses, because this
    // is where a due archive is looked at.
    interf.SetICS(icsInitialized);
    Drain();
    // The flag is static and would otherwise block the fetches of later windows, also those of
    // other tests.
    TGuiInterf::SetDownloadWindowOpen(false);
    EXPECT_EQ(IsOpen(&interf), c.stays);
    const std::filesystem::path content = ToFsPath(TDirs.Data) / "content" / "dlgs_x";
    EXPECT_EQ(Exists(content / "snd" / "a.ogg"), c.stays);
    EXPECT_FALSE(Exists(ToFsPath(TDirs.Data) / "content" / "a.ogg"));
    if (c.windowOpen) {
      EXPECT_TRUE(fetchedTo.empty());
    } else {
      // The target is the last part of the address without its query: "pack.zip?v=2" becomes
      // pack.zip in the temporary folder.
      EXPECT_EQ(fetchedTo, JoinPathU(TDirs.Temp, u"pack.zip"));
      EXPECT_TRUE(hiddenMeanwhile);
      EXPECT_THAT(log, ::testing::Contains("main hide"));
      // The downloaded file goes, installed or not.
      EXPECT_FALSE(Exists(ToFsPath(fetchedTo)) && c.downloads);
    }
    // A window that gives up before its first run takes its caches with it; one that goes on
    // keeps them.
    EXPECT_EQ(Exists(CacheFile(u"dlgs_x.cin")), c.stays);
    if (c.stays) {
      interf.Close(true);
      Drain();
    }
    // Clears what the successful case installed, so that the next round's check for snd/a.ogg
    // starts from an empty place.
    std::filesystem::remove_all(content);
  }
}

TEST_F(GuiTest, TheScriptNameChoosesTheProgramOfThePackage) {
  struct Case {
    const char16_t* name;
    const char* ran;
  };
  for (const Case& c : {Case{u"main", "main"}, Case{u"other", "other"}, Case{u"", "main"}}) {
    SCOPED_TRACE(common::Utf16ToUtf8(c.name));
    trace.clear();
    TTestGui& interf = Dialog(u"dlgs_x", u"note('main');");
    interf.Package(u"other.pas", u"note('other');");
    // The name picks the file with that name and the ending .pas: "other" runs other.pas, and
    // main.pas, although present in the package, leaves no note.
    interf.SetscriptName(c.name);
    RunPackage(interf);
    EXPECT_THAT(trace, ElementsAre(c.ran));
    interf.Close(true);
    Drain();
  }
}

TEST_F(GuiTest, ARequestOfAWindowThatOutlivedItsSignInClosesIt) {
  // Both windows are made under this first sign-in and belong to it. The second sign-in below
  // happens while they are open, without closing either of them by itself.
  session->SignedIn("79990001111");
  TTestGui& kept = Dialog(u"dlgs_kept", u"");
  TTestGui& stale = Dialog(u"dlgs_stale", u"");
  // Before the change both send; texts as the service reads them, an empty one as 0.
  EXPECT_TRUE(kept.SendRequest(u"look", {Variant(u"a"), Variant(u""), Variant(int32_t{7})}, false,
                               nullptr));
  ASSERT_EQ(session->Requests().size(), 1u);
  EXPECT_THAT(session->Requests()[0].Params, ElementsAre("a", "0", "7"));
  EXPECT_EQ(session->Requests()[0].OwnerId, kept.InterfIDNum());

  session->SignedIn("79990002222");
  // The outdated window is found out when it asks for something: the call returns false, nothing
  // reaches the session, and the close follows in the Drain. The other window sends nothing after
  // the change and so stays open.
  EXPECT_FALSE(stale.SendRequest(u"look", {}, false, nullptr));
  Drain();
  EXPECT_FALSE(IsOpen(&stale));
  EXPECT_EQ(Count("freed dlgs_stale"), 1);
  EXPECT_EQ(session->Requests().size(), 1u);
  EXPECT_TRUE(IsOpen(&kept));
}

TEST_F(GuiTest, TheScriptsRequestHandlerGetsTheReplyAndAFailureOnlyWhenAsked) {
  session->SignedIn("79990001111");
  const std::u16string script =
      u"procedure R(Sender: TObject); begin note('reply ' + IntToStr(Sender.status) + ' ' + "
      u"Sender.Data); end;\n"
      u"procedure Go; begin if self.sendrequest('ok', 5, @R) then note('sent'); "
      u"self.sendrequest('bad', [1, 2], @R); self.sendrequest('bad', [], @R, true); end;";
  TTestGui& interf = Dialog(u"dlgs_x", script);
  // Replies are prepared before the script asks. The two failures belong to the two "bad" requests
  // of Go: the first goes unheard, as it lacks the fourth argument, and the second, which passes
  // true, reaches the handler.
  session->Answer("ok", "fine");
  session->Fail("bad");
  session->Fail("bad");
  RunPackage(interf);
  trace.clear();
  interf.Call(u"Go", TVariantDynArray{});
  Drain();
  // "sent" comes first, so the handler runs after sendrequest has returned to the script. Status 1
  // is the success and 2 the failure, whose data is empty.
  EXPECT_THAT(trace, ElementsAre("sent", "reply 1 fine", "reply 2 "));
  // A non-array parameter is one parameter: its text.
  EXPECT_THAT(session->Requests()[0].Params, ElementsAre("5"));
  EXPECT_THAT(session->Requests()[1].Params, ElementsAre("1", "2"));
  // The request path is the id with "_" made "/".
  EXPECT_EQ(session->Requests()[0].Path, "dlgs/x");
}

TEST_F(GuiTest, AReplacedWindowClosesAfterTheNewOnesFirstRunLeavingItsForm) {
  TTestGui& old = Dialog(u"dlgs_x", u"note('old');");
  RunPackage(old);
  TDialogForm& shared = *forms.back();
  trace.clear();
  old.SetReplacing(true);
  // The second window goes on the same form without a new entry in the forms list. The old one is
  // marked as being replaced beforehand, so that its close knows to leave the form alone.
  auto* fresh = new TTestGui(shared, u"dlgs_x", trace);
  fresh->SetReplacedInterface(&old);
  fresh->Package(u"main.pas", u"note('new');");
  EXPECT_TRUE(IsOpen(&old));
  RunPackage(*fresh);
  EXPECT_FALSE(IsOpen(&old));
  // Both windows have the same id and would leave the same entry, so a count of one, together with
  // the old one no longer open, means that just the old window was freed.
  EXPECT_EQ(Count("freed dlgs_x"), 1);
  EXPECT_EQ(Count("delete caches"), 0);
  EXPECT_EQ(shared.Interf(), fresh);
  EXPECT_TRUE(shared.platform::ui::Form::Visible());
  // The old window's run came first; its close after the new one's.
  EXPECT_LT(std::find(trace.begin(), trace.end(), "new") - trace.begin(),
            std::find(trace.begin(), trace.end(), "freed dlgs_x") - trace.begin());
}

TEST_F(GuiTest, AWindowBeingReplacedLeavesItsFormShownAndBoundToTheNewOne) {
  TTestGui& old = Dialog(u"dlgs_x", u"");
  RunPackage(old);
  TDialogForm& shared = *forms.back();
  old.SetReplacing(true);
  auto* fresh = new TTestGui(shared, u"dlgs_x", trace);
  // Taken after the new window is bound to the form, so that the comparison covers the close of
  // the old one and nothing earlier.
  const int hides = shared.Hides;
  old.Close(false);
  Drain();
  EXPECT_FALSE(IsOpen(&old));
  EXPECT_EQ(shared.Hides, hides);
  EXPECT_TRUE(shared.platform::ui::Form::Visible());
  EXPECT_EQ(shared.Interf(), fresh);
  fresh->Close(true);
  Drain();
}

TEST_F(GuiTest, QuestionBoxesAnswerOneZeroOrMinusOneForAClosedBox) {
  struct Case {
    const char16_t* method;
    int answer;
    const char* noted;
  };
  // Cancel is where the two methods differ: with three buttons it is an answer of its own, -1,
  // while the two-button box has no third result and reports it as 0, the same as a No.
  for (const Case& c : {Case{u"showMessageYesNoCancel", platform::IdYes, "1"},
                        Case{u"showMessageYesNoCancel", platform::IdNo, "0"},
                        Case{u"showMessageYesNoCancel", platform::IdCancel, "-1"},
                        Case{u"showMessageYesNo", platform::IdYes, "1"},
                        Case{u"showMessageYesNo", platform::IdCancel, "0"}}) {
    SCOPED_TRACE(::testing::Message() << common::Utf16ToUtf8(c.method) << c.answer);
    TTestGui& interf = Dialog(u"dlgs_x", u"procedure A(r: integer); begin note(IntToStr(r)); end;\n"
                                         u"procedure Ask; begin self." +
                                             std::u16string(c.method) + u"('sure?', @A); end;");
    RunPackage(interf);
    trace.clear();
    // The answer must be queued before the script asks, since the box is answered within the call:
    // the trace is checked right after it, without a Drain.
    sim.System().QueueMessageBoxAnswer(c.answer);
    interf.Call(u"Ask", TVariantDynArray{});
    EXPECT_THAT(trace, ElementsAre(c.noted));
    const auto boxes = sim.System().MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "sure?");
    // The box belongs to the window's own form, not to the main window; its handle is read while
    // the window is still open.
    EXPECT_EQ(boxes.back().owner, forms.back()->WindowHandle());
    interf.Close(true);
    Drain();
  }
}

// Where no window manager runs, nothing gives the keyboard back when a box closes. A box of a
// window that never showed (a room refused as it opened) gives it to the main window; a box of a
// window that shows, to that window.
TEST_F(GuiTest, AClosedErrorBoxGivesTheKeyboardBackToAWindowThatShows) {
  form->Show();
  TTestGui& interf =
      Dialog(u"dlgs_x", u"procedure Fail; begin self.showMessageErr('refused'); end;");
  RunPackage(interf);
  TDialogForm& own = *forms.back();
  // The form was shown by the run, so it is hidden again and then put in front: the keyboard
  // starts at a form that does not show, and the closing box has to move it to the main window.
  own.Hide();
  ShellSystem().BringToFront(own);
  interf.Call(u"Fail", TVariantDynArray{});
  ASSERT_FALSE(sim.System().MessageBoxes().empty());
  EXPECT_EQ(ShellSystem().ForegroundForm(), form.get());
  EXPECT_FALSE(own.platform::ui::Form::Visible());
  own.Show();
  // The main window gets the keyboard first, so that finding it at the dialog afterwards is the
  // work of the closing box.
  ShellSystem().BringToFront(*form);
  interf.Call(u"Fail", TVariantDynArray{});
  EXPECT_EQ(ShellSystem().ForegroundForm(), &own);
  interf.Close(true);
  Drain();
}

TEST_F(GuiTest, TheStatusHistoryKeepsTheLastTenAndSkipsARepeat) {
  TTestGui& interf = Dialog(u"dlgs_x", u"");
  interf.AddStatusHistory(u"");
  EXPECT_TRUE(interf.StatusHistory().empty());
  for (int i = 1; i <= 12; ++i) {
    interf.AddStatusHistory(u"line " + IntToText(i));
    interf.AddStatusHistory(u"line " + IntToText(i));
  }
  ASSERT_EQ(interf.StatusHistory().size(), 10u);
  EXPECT_EQ(interf.StatusHistory().front(), u"line 3");
  EXPECT_EQ(interf.StatusHistory().back(), u"line 12");
  // Only a repeat of the last entry is skipped.
  interf.AddStatusHistory(u"line 11");
  EXPECT_EQ(interf.StatusHistory().back(), u"line 11");
}

TEST_F(GuiTest, AStatusLineClickRunsItsHandlerOnlyAfterTheLeftButtonWentDown) {
  TTestGui& interf = Dialog(u"dlgs_x", u"procedure C(n: integer); begin note('click ' + "
                                       u"IntToStr(n)); end;\nself.statusBarOnClick := @C;");
  RunPackage(interf);
  trace.clear();
  // The release carries no button, so the window has to remember which one went down. The first
  // pair is not a left click and leaves no entry; the second one gives the single "click 0".
  interf.StatusBarMouseDown(false);
  interf.StatusBarMouseUp();
  interf.StatusBarMouseDown(true);
  interf.StatusBarMouseUp();
  EXPECT_THAT(trace, ElementsAre("click 0"));
}

TEST_F(GuiTest, FormatPointsAndFormatRatingAreOneMemberChosenByItsArguments) {
  TTestGui& interf = Dialog(u"dlgs_x", u"procedure F(a: variant; b: variant; n: integer);\n"
                                       u"begin if n = 1 then note(self.formatrating(a)) else "
                                       u"note(self.formatpoints(a, b)); end;");
  RunPackage(interf);
  TCustomLang& lang = *interf.Lang();
  TRating rating;
  rating.SetFromText(u"1234567");
  struct Case {
    Variant a, b;
    int n;
    std::u16string expected;
  };
  // The unit's word is looked up for the full 12345, although the figure shown in front of it is
  // 345: its grammatical form follows the whole number, not the digits displayed.
  const std::u16string units = LangLowerCase(lang.GetNum(u"runits", 0, 12345));
  for (const Case& c : {Case{Variant(int32_t{0}), Variant(int32_t{12345}), 2, u"345 " + units},
                        Case{Variant(u"1234567"), Variant(), 1, rating.FormattedValue(lang)},
                        Case{Variant(int32_t{-1}), Variant(int32_t{999}), 2,
                             u"999 " + LangLowerCase(lang.GetNum(u"runits", 0, 999))}}) {
    trace.clear();
    const std::u16string method = c.n == 1 ? u"formatrating" : u"formatpoints";
    interf.Call(u"F", TVariantDynArray{c.a, c.b, Variant(int32_t{c.n})});
    EXPECT_THAT(trace, ElementsAre(common::Utf16ToUtf8(c.expected)));
  }
  // The names are one member: formatpoints with one argument formats a rating.
  EXPECT_EQ(interf.FormatRating(u"1234567"), rating.FormattedValue(lang));
}

TEST_F(GuiTest, TheLanguageConstantsItemIsLeftOutForTheAppAndLanguageDialogs) {
  session->SignedIn("79990001111");
  AppParam(u"development", u"lang_overload").SetValue(Variant(true));
  struct Case {
    TVariantDynArray params;
    bool item;
  };
  for (const Case& c :
       {Case{{}, true}, Case{{Variant(u"app")}, false}, Case{{Variant(u"dlgs_languages")}, false},
        Case{{Variant(u"other")}, true}}) {
    TTestGui& interf = Dialog(u"dlgs_x", u"");
    trace.clear();
    // RunPackage passes no parameters, so the steps are written out here: the parameters have to
    // be with the window before its package runs, because the item is decided from them.
    interf.Start(u"main", c.params);
    Drain();
    interf.SetIWM(iwmOnline);
    interf.SetICS(icsDownloaded);
    Drain();
    EXPECT_EQ(interf.LanguageConstantsItem() != nullptr, c.item);
    interf.Close(true);
    Drain();
  }
}

// Shift+Ctrl+L opens the window's language constants: the item is hidden (a desktop shows several
// windows, and the item works by its key alone), and a hidden item's key still clicks it.
TEST_F(GuiTest, ShiftCtrlLOpensTheLanguageConstantsThroughTheHiddenItem) {
  session->SignedIn("79990001111");
  AppParam(u"development", u"lang_overload").SetValue(Variant(true));
  std::vector<TVariantDynArray> opened;
  // The opener is shared by all windows and captures the local list, so it is reset as soon as the
  // key has been handled, before the ASSERTs below can leave the test.
  TGuiInterf::LanguagesDialogOpener() = [&](const TVariantDynArray& params) {
    opened.push_back(params);
  };
  TTestGui& interf = Dialog(u"dlgs_x", u"");
  RunPackage(interf);
  ASSERT_NE(interf.LanguageConstantsItem(), nullptr);
  EXPECT_FALSE(interf.LanguageConstantsItem()->Visible);
  // The key goes to the form, not to the item, which tests the whole way from the keyboard through
  // the menu's shortcut to the opener. The dialog gets one parameter, the id of the window it was
  // called from.
  forms.back()->Key('L', platform::ui::KeyPhase::Down, platform::ui::ScShift | platform::ui::ScCtrl,
                    platform::ui::KeyText::Translated);
  Drain();
  TGuiInterf::LanguagesDialogOpener() = nullptr;
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(opened[0].size(), 1u);
  EXPECT_EQ(opened[0][0].ToText(), u"dlgs_x");
}

TEST_F(GuiTest, TheShortcutHandlerDecidesWithTheKeysText) {
  TTestGui& interf = Dialog(
      u"dlgs_x", u"function K(code: integer; text: string): variant;\n"
                 u"begin note(text); if text = 'Ctrl+K' then result := true else result := null; "
                 u"end;\nself.onShortCut := @K;");
  RunPackage(interf);
  trace.clear();
  // A shortcut is one number: the key's code with the modifier flags set in its upper bits.
  const int ctrlK = platform::ui::ScCtrl | 'K';
  const std::u16string text = common::Utf8ToUtf16(platform::ui::ShortCutToText(ctrlK));
  EXPECT_TRUE(interf.HandleShortCut(ctrlK, text));
  // The handler is asked about J as well, as the trace shows; its null result counts as not
  // handled, which leaves the key to others.
  EXPECT_FALSE(interf.HandleShortCut('J', u"J"));
  EXPECT_THAT(trace, ElementsAre("Ctrl+K", "J"));
}

// A letter typed into an edit (a chat's message) goes into the edit, not to the window's
// shortcut handler, which would take it (a game's R rolls the dice); with Ctrl, or typed where
// the focus is on a button, the handler has it.
TEST_F(GuiTest, ALetterTypedIntoAnEditIsTheEditsNotTheShortcutHandlers) {
  TTestGui& interf = Dialog(u"dlgs_x", u"function K(code: integer; text: string): variant;\n"
                                       u"begin note('key ' + text); result := true; end;\n"
                                       u"self.onShortCut := @K;");
  RunPackage(interf);
  TDialogForm& window = *forms.back();
  auto& edit = window.Add<platform::ui::Edit>(window);
  auto& button = window.Add<platform::ui::PushButton>(window);
  struct Case {
    platform::ui::Control* focus;
    int modifiers;
    std::vector<std::string> heard;
    std::string typed;
  };
  // The same key press ends in two forms: the edit receives the character "r", as Shift is not
  // held, while the handler hears the key's name, "R" or "Ctrl+R". What one of them takes, the
  // other must not see.
  for (const Case& c :
       {Case{&edit, 0, {}, "r"}, Case{&edit, platform::ui::ScCtrl, {"key Ctrl+R"}, ""},
        Case{&button, 0, {"key R"}, ""}}) {
    edit.SetText("");
    c.focus->SetFocus();
    trace.clear();
    window.Key('R', platform::ui::KeyPhase::Down, c.modifiers, platform::ui::KeyText::Translated);
    Drain();
    EXPECT_EQ(trace, c.heard) << c.modifiers;
    EXPECT_EQ(edit.Text(), c.typed) << c.modifiers;
  }
}

TEST_F(GuiTest, CheckSynchronizeInAHandlerLeavesItsOwnWindowUntilTheScriptReturns) {
  TTestGui& interf =
      Dialog(u"dlgs_x", u"procedure Go; begin self.Close(); checksynchronize(50); "
                        u"if self.destroyed then note('gone') else note('still here'); "
                        u"checksynchronize('soon'); note('after'); end;");
  RunPackage(interf);
  trace.clear();
  interf.Call(u"Go", TVariantDynArray{});
  // Checked before the Drain, while the close asked for by the script is still waiting. The text
  // 'soon' is no number of milliseconds, yet the call returns and the script goes on to its last
  // note.
  EXPECT_THAT(trace, ElementsAre("still here", "after"));
  Drain();
  EXPECT_EQ(Count("freed dlgs_x"), 1);
}

TEST_F(GuiTest, SleepHoldsTheUiThreadOnTheClockAndANonNumberIsNoWait) {
  TTestGui& interf = Dialog(u"dlgs_x", u"procedure S(v: variant); begin sleep(v); end;");
  RunPackage(interf);
  struct Case {
    Variant value;
    int64_t ms;
  };
  for (const Case& c : {Case{Variant(int32_t{500}), 500}, Case{Variant(u"abc"), 0},
                        Case{Variant(int32_t{-5}), 0}}) {
    // The clock is the virtual one, so the difference can be compared exactly and the test does
    // not really wait: 500 moves it by 500 ms, while a text and a negative number do not move it
    // at all.
    const platform::TimePoint before = sim.Clock().Now();
    interf.Call(u"S", TVariantDynArray{c.value});
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::milliseconds>(sim.Clock().Now() - before).count(),
        c.ms);
  }
}

// --- Packages from the service and the user cache ---------------------------------------------

// A package text as the service sends it: each file's header, then its lines.
std::string PackageText(const std::vector<std::pair<std::string, std::string>>& files) {
  // The header needs the number of lines, so the content is split first and written afterwards.
  // The script below has four line feeds and thus five lines, which gives "main.pas=5" followed by
  // those five.
  std::string text;
  for (const auto& [name, content] : files) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = content.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(content.substr(at, end - at));
    // The rest after the last line feed counts as a line even when it is empty, so a content
    // without a line feed gives one line and one that ends with a line feed gets an additional
    // empty line.
    lines.push_back(content.substr(at));
    text += name + "=" + std::to_string(lines.size()) + "\r\n";
    for (const std::string& line : lines)
      text += line + "\r\n";
  }
  return text;
}

// One script serves all package tests, since it notes the sound and the picture only if the sound
// file exists. Without an installed archive its trace starts with "run main"; with one, "sound"
// and the picture's width come before it.
const std::string MainScript =
    "procedure D(Sender: TObject); begin note('data ' + self.Data); end;\n"
    "self.OnData := @D;\n"
    "if Audio.Exists('click.ogg') then begin note('sound');\n"
    "  note('picture ' + IntToStr(Image.items('bg.bmp').Width)); end;\n"
    "note('run main');";

// A window running a package from the user's disk: it records the menu it is handed.
class TDevelopmentGui : public TTestGui {
public:
  using TTestGui::TTestGui;
  bool HasDevelopmentPackage() const override { return true; }
  // Keeps every call, including those with null, so that a test can tell how often the menu was
  // given and whether it was taken back last.
  void SetDevelopmentMenu(TMenuItemList* menu) override { Menus.push_back(menu); }
  std::vector<TMenuItemList*> Menus;
};

TEST_F(GuiTest, ADevelopmentPackageGetsItsSubmenuOnceAndItsRepliesRaiseNoData) {
  forms.push_back(std::make_unique<TDialogForm>());
  auto* interf = new TDevelopmentGui(*forms.back(), u"dlgs_@tool", trace);
  interf->Package(u"main.pas",
                  u"procedure D(Sender: TObject); begin note('data'); end;\nself.OnData := @D;");
  interf->SetFromCache(true);
  RunPackage(*interf);
  // Only the window's first run hands the package a submenu; every reset takes it back.
  ASSERT_NE(interf->DevelopmentMenu(), nullptr);
  EXPECT_EQ(interf->DevelopmentMenu()->Name(), u"development");
  EXPECT_EQ(std::count(interf->Menus.begin(), interf->Menus.end(), interf->DevelopmentMenu()), 1);
  EXPECT_EQ(interf->Menus.back(), interf->DevelopmentMenu());
  // The package's data comes from the disk: a reply does not raise OnData (the first run did).
  EXPECT_EQ(Count("data"), 1);
  // The same successful reply that raises OnData in an ordinary window leaves the count here at 1.
  interf->DoRequestReply(rsSuccess, u"get", u"x=1");
  EXPECT_EQ(Count("data"), 1);
  // The reset works in both directions: the package is handed a null menu, and the window drops
  // its own.
  interf->ClearEvents();
  EXPECT_EQ(interf->Menus.back(), nullptr);
  EXPECT_EQ(interf->DevelopmentMenu(), nullptr);
  interf->Close(true);
  Drain();
}

TEST_F(GuiTest, AFreedWindowHasThePresenceSentAgainUnlessTheClientCloses) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing);
    TTestGui& interf = Dialog(u"dlgs_x", u"");
    RunPackage(interf);
    // Taken after the window has run, so that updates sent while it opened do not count towards
    // the one expected from its end.
    const int before = session->PresenceUpdates();
    Library().Closing = closing;
    interf.Close(true);
    Drain();
    // The flag belongs to the whole client, so it is put back before the checks and does not reach
    // the next round or another test.
    Library().Closing = false;
    EXPECT_FALSE(IsOpen(&interf));
    EXPECT_EQ(session->PresenceUpdates() - before, closing ? 0 : 1);
  }
}

// A data panel of a room: records each repaint and whether the window's sounds were on then.
class TRecordingDataPanel : public TPanel, public TGameDataPanel {
public:
  // Writes into the same list as the data item, so that one comparison shows both that the item
  // was updated and that the repaint came after it.
  TRecordingDataPanel(TGuiInterf& owner, std::vector<std::string>& log)
      : TPanel(&owner, u"cards", true), fOwner(owner), fLog(log) {}
  TControlKind Kind() const override { return TControlKind::GameDataPanel; }
  void Update(bool) override {
    // The sounds are sampled at the repaint itself, because a silent realign has already switched
    // them back by the time it returns.
    fLog.push_back(fOwner.Audio().fActive ? "repaint, sounds on" : "repaint, sounds off");
  }

private:
  TGuiInterf& fOwner;
  std::vector<std::string>& fLog;
};

TEST_F(GuiTest, GameDataIsRepaintedOnlyWhenChangedAndASilentRealignMutesTheWindowMeanwhile) {
  TTestGui& interf = Dialog(u"rgam_x", u"");
  RunPackage(interf);
  // The item and the panel write into this local list, so the window is closed and drained at the
  // end of the test, while the list still exists.
  std::vector<std::string> data;
  auto& deck = static_cast<TStandInExData&>(
      interf.AddExData(std::make_unique<TStandInExData>(u"deck", data, false)));
  auto* panel = new TRecordingDataPanel(interf, data);
  interf.addChild(*panel);

  struct Case {
    const char* what;
    bool changed, reset;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"nothing changed", false, false, {"deck update"}},
      {"an item changed", true, false, {"deck update", "repaint, sounds on"}},
      {"every item counted as changed", false, true, {"deck update", "repaint, sounds on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data.clear();
    deck.fChanged = c.changed;
    // Updating and repainting are separate: the item is updated in all three cases, but the panel
    // is repainted only if the item reports a change or the reset counts it as changed.
    TGuiInterf::RefreshExData(interf, c.reset);
    EXPECT_EQ(data, c.log);
  }

  data.clear();
  // No "deck update" appears this time: a realign repaints the panel from the data it has, without
  // updating the items first.
  interf.RealignSilently();
  EXPECT_THAT(data, ElementsAre("repaint, sounds off"));
  EXPECT_TRUE(interf.Audio().fActive);
  // A window the user muted stays muted.
  interf.Deactivate();
  // The realign restores the earlier state instead of simply switching the sounds on, which would
  // undo the mute.
  interf.RealignSilently();
  EXPECT_FALSE(interf.Audio().fActive);
  interf.Close(true);
  Drain();
}

TEST_F(GuiTest, TheRosterClassGivesScriptsAFriendsFields) {
  // The script creates the object and frees it itself. A new one has empty texts and presence 0,
  // so the note consists of the separators and the zero.
  TTestGui& interf = Dialog(
      u"dlgs_x", u"r := TRoster.Create; note('[' + r.Name + '|' + r.JID + '|' + r.Status + '|' +"
                 u" IntToStr(r.Presence) + ']'); r.Free;");
  RunPackage(interf);
  EXPECT_THAT(trace, ElementsAre("[|||0]"));
  interf.Close(true);
  Drain();
}

// What the toolkit's controls ask of the window they belong to.
TEST_F(GuiTest, TheWindowAnswersItsControlsAsTheToolkitAsks) {
  TTestGui& interf = Dialog(u"dlgs_x", u"");
  // The calls go through the base type on purpose, since the controls know their window only by
  // this interface.
  TControlInterf& contract = interf;
  EXPECT_FALSE(contract.interfInitialized());
  RunPackage(interf);
  EXPECT_TRUE(contract.interfInitialized());
  EXPECT_EQ(&contract.Ui(), &ui);
  EXPECT_EQ(contract.InterfForm(), forms.back().get());
  EXPECT_EQ(contract.FormContainer(), forms.back()->Container());
  EXPECT_EQ(contract.InterfTexts(), &interf.Text());
  EXPECT_FALSE(contract.Destroyed());

  // The focus control is set without moving the keyboard focus.
  auto* panel = new TPanel(&interf, u"p", true);
  interf.addChild(*panel);
  contract.SetSoftFocusControl(panel);
  EXPECT_EQ(contract.FocusControl(), panel);

  // A muted window's labels keep quiet until it is activated again.
  EXPECT_FALSE(contract.Deactivated());
  interf.Deactivate();
  EXPECT_TRUE(contract.Deactivated());
  interf.Activate();
  EXPECT_FALSE(contract.Deactivated());

  // The close query: asked when the script set one, and a refusal keeps the window.
  bool canClose = true;
  // The return value says whether a handler was asked, and the argument takes its answer. Without
  // a handler the result is false and canClose keeps its value.
  EXPECT_FALSE(contract.CloseQuery(canClose));
  interf.SetOnCloseQuery([](TObject*, bool& answer) { answer = false; });
  EXPECT_TRUE(contract.CloseQuery(canClose));
  EXPECT_FALSE(canClose);
  contract.Close(false);
  Drain();
  EXPECT_TRUE(IsOpen(&interf));
  EXPECT_FALSE(contract.ClientClosing());
  Library().Closing = true;
  EXPECT_TRUE(contract.ClientClosing());
  Library().Closing = false;
  // Even a forced close asks the query (it only marks the close as forced, for the rooms).
  contract.Close(true);
  Drain();
  // The refusal keeps the window open, but the mark of the forced close stays set.
  EXPECT_TRUE(interf.BeSureToClose());
  EXPECT_TRUE(IsOpen(&interf));
  // Removing the handler is what lets the test end the window, since the query would refuse this
  // close as well.
  interf.SetOnCloseQuery(nullptr);
  contract.Close(true);
  Drain();
  EXPECT_FALSE(IsOpen(&interf));
}

class GuiPackageTest : public GuiTest {
protected:
  // Signs in before any test body runs, because the cache files planted and read by these tests
  // lie in the signed-in user's folder.
  GuiPackageTest() { SignIn(); }

  // A window opened as the service's windows are: the cache asked first, then "get" with the
  // cached package's digest.
  TTestGui& Open(const std::u16string& id) {
    forms.push_back(std::make_unique<TDialogForm>());
    auto* made = new TTestGui(*forms.back(), id, trace);
    // The digest goes into a member so that a test can compare it with what the request carried.
    // The cache is read before the request is sent, which is why a package has to be planted
    // before Open is called.
    digest = made->Packages().LoadCachedPackage(u"main");
    made->SetIWM(iwmOnline);
    EXPECT_TRUE(made->SendPackageRequest({}, digest));
    return *made;
  }
  // The package goes into the .cin file and the data into the .cda file beside it. Without data no
  // .cda file is written, as for a window whose data was not kept.
  static void PlantPackage(const std::string& data) {
    PlantCache(u"dlgs_shop.cin", common::Utf8ToUtf16(PackageText({{"main.pas", MainScript}})));
    if (!data.empty())
      PlantCache(u"dlgs_shop.cda", common::Utf8ToUtf16(data));
  }

  std::u16string digest;
};

TEST_F(GuiPackageTest, AWindowRunsItsPackageFromTheCacheOrTheReplyOnceWithItsData) {
  const std::string fresh =
      "[INTERF_BEGIN]\r\n" + PackageText({{"main.pas", MainScript}}) + "[INTERF_END]\r\nitem=3";
  struct Case {
    const char* what;
    bool cached;
    std::string reply;
    std::vector<std::string> runs;
    std::u16string dataCache;
  };
  // The expected data cache shows what is kept of a reply: the text behind a package block without
  // the block, but the "$sn$" line together with the data, because it is part of the received
  // text.
  const Case cases[] = {
      {"a reply without package runs the cache",
       true,
       "item=2",
       {"run main", "data item=2"},
       u"item=2"},
      {"\"$sn$\" naming the running script brings nothing new",
       true,
       "$sn$=main\r\nitem=2",
       {"run main", "data item=2"},
       u"$sn$=main\r\nitem=2"},
      {"a package in the reply runs and is cached",
       false,
       fresh,
       {"run main", "data item=3"},
       u"item=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole folder goes, so that the case without a cache does not find the package left by
    // the case before it.
    std::filesystem::remove_all(CacheFile(u"").parent_path());
    if (c.cached)
      PlantPackage("item=1");
    trace.clear();
    // Queued before Open, which sends the "get" itself.
    session->Answer("get", c.reply);
    TTestGui& interf = Open(u"dlgs_shop");
    Drain();
    EXPECT_EQ(interf.ICS(), icsDone);
    // The cached item=1 does not reach the script: the window waits for the reply and raises
    // OnData once, with the newer data. The single launch below confirms it.
    EXPECT_EQ(trace, c.runs);
    EXPECT_EQ(interf.Launches(), 1u);
    const auto& sent = session->Requests().back();
    EXPECT_EQ(sent.Path, "dlgs/shop");
    EXPECT_EQ(sent.Request, "get");
    EXPECT_TRUE(sent.Preprocessed);
    // A window with a cached package sends its digest, by which the service can tell whether the
    // package is current.
    EXPECT_EQ(sent.ValidatorExtra, c.cached ? common::Utf16ToUtf8(digest) : "");
    // The package stays cached, and the data as last received is kept at the window's close.
    EXPECT_EQ(ReadCacheFile(CacheFile(u"dlgs_shop.cin")),
              TrimStr(common::Utf8ToUtf16(PackageText({{"main.pas", MainScript}}))));
    interf.Close(true);
    Drain();
    EXPECT_FALSE(IsOpen(&interf));
    // Read after the close, since that is when the data file is written; until then the old item=1
    // may still be in it.
    EXPECT_EQ(ReadCacheFile(CacheFile(u"dlgs_shop.cda")), c.dataCache);
  }
}

TEST_F(GuiPackageTest, AFailedGetClosesTheWindowBeforeItRunsAndTakesItsCacheAlong) {
  PlantPackage("item=1");
  // The cached package alone would be enough to run, but the window waits for the reply. As that
  // one fails, the trace has no "run main", and the planted file is deleted with the window.
  session->Fail("get");
  TTestGui& interf = Open(u"dlgs_shop");
  Drain();
  EXPECT_FALSE(IsOpen(&interf));
  EXPECT_THAT(trace, ElementsAre("freed dlgs_shop"));
  EXPECT_FALSE(Exists(CacheFile(u"dlgs_shop.cin")));
}

TEST_F(GuiPackageTest,
       ACompleteRecordWithoutPackageFetchesTheArchiveKeepsTheCacheAndFeedsTheScript) {
  PlantPackage("");
  const std::filesystem::path made = ToFsPath(TDirs.Data) / "made.zip";
  // The archive holds the two files the script looks for. The picture is one pixel wide, hence the
  // "picture 1" in the trace.
  WriteZip(made, {{"snd/click.ogg", "OggS"}, {"img/bg.bmp", OnePixelBitmap()}});
  THSH record = RecordOfArchive(made);
  // The record travels as lines in front of the data. The checksum is written as a signed 32-bit
  // number, so one with its top bit set appears negative: 0xFFFFFFFF would be sent as -1.
  const std::string recordLines =
      "[CONQEV_BEGIN]\r\nu=https://files.example/a.zip\r\ns=" + std::to_string(record.size) +
      "\r\nc=" + std::to_string(static_cast<int32_t>(record.crc32)) + "\r\nm=" + record.md5 +
      "\r\n[CONQEV_END]\r\nitem=5";
  int downloads = 0;
  TGuiInterf::SetArchiveDownload(
      [&](TGuiInterf&, const std::u16string& url, const std::u16string& target) {
        ++downloads;
        EXPECT_EQ(url, u"https://files.example/a.zip");
        std::filesystem::copy_file(made, ToFsPath(target));
        return true;
      });
  session->Answer("get", recordLines);
  // Read before the window opens, to compare the file afterwards: a reply with an archive record
  // but no package must leave the cached package as it was.
  const std::u16string cachedPackage = ReadCacheFile(CacheFile(u"dlgs_shop.cin"));
  TTestGui& interf = Open(u"dlgs_shop");
  Drain();
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(interf.ICS(), icsDone);
  // The order proves that the archive was installed before the script started: its first statement
  // already finds the sound, and the data of the same reply arrives after the main program has
  // ended.
  EXPECT_THAT(trace, ElementsAre("sound", "picture 1", "run main", "data item=5"));
  EXPECT_EQ(ReadCacheFile(CacheFile(u"dlgs_shop.cin")), cachedPackage);
  // The next "get" names the installed archive.
  EXPECT_EQ(ReadPackageValidator(ToFsPath(TDirs.Data), "dlgs/shop"),
            common::Utf16ToUtf8(ContentHash(interf.PackageState().Record)));
  interf.Close(true);
  Drain();
}

} // namespace
} // namespace qev::client::testing
