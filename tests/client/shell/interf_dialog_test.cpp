// Script dialogs in virtual time over the scripted session: the request for the package (also
// of a development dialog, named without its "@"), the program compiled once, the development
// package with its default program and language texts, the marker that keeps a dialog's data
// out of the cache, a dialog that can have no package, and the status line with its
// announcements, speech, F2 and muting.
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/media.script.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/text_manager.h"
#include "client/services/request.reply.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/dialog.h"
#include "client/shell/interf.dialog.h"
#include "platform/ui/driver.h"
#include "tests/client/shell/interf_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

// A package of one file of one line as the service sends it.
std::string PackageOf(const std::string& name, const std::string& line) {
  // The number after a file's name is the count of lines that follow for it, here 1, so a line
  // passed with a line break inside would no longer match the count.
  return "[INTERF_BEGIN]\r\n" + name + "=1\r\n" + line + "\r\n[INTERF_END]";
}

void WriteFile(const std::u16string& path, const std::string& text) {
  std::filesystem::create_directories(ToFsPath(path).parent_path());
  std::ofstream(ToFsPath(path), std::ios::binary) << text;
}

// The error_code overload turns a failed lookup into false instead of an exception, so an
// inaccessible path reads as absent.
bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The window is named in full: the GUI interface's tests have a stand-in of the same name.
class DialogTest : public InterfTest {
protected:
  // The script engine is global to the process, so its classes are registered through a static
  // once, while the sign-in below is repeated for each test's own session. The base constructor
  // has already made the main form and pointed note() at trace.
  DialogTest() {
    static const bool registered = [] {
      THtScriptParser& engine = GetScriptGlobal();
      RegisterGuiTestScripts();
      RegisterDevScript(engine);
      RegisterDialogInterfScript(engine);
      return true;
    }();
    (void)registered;
    session->SignedIn("79001112233");
    Library().LastLogin = u"79001112233";
  }
  // The base destructor makes the same two calls, but by then the member forms is already
  // destroyed. Making them here lets dialogs still open go while the windows they were given
  // exist; both calls must therefore bear being made twice.
  ~DialogTest() override {
    form.reset();
    DoneGlobals();
  }

  // The dialog is created with a bare new and nothing here deletes it. After a close and a Drain
  // the tests use the returned reference only for its address, to look it up with IsOpen.
  TDialogInterf& Open(const std::u16string& name, const TVariantDynArray& params = {}) {
    forms.push_back(std::make_unique<client::TDialogForm>());
    return *new TDialogInterf(name, nullptr, -1, params, nullptr, *forms.back());
  }
  // The cast is dereferenced unchecked, so the interface must have a TDialogForm as its form, as
  // those from Open do.
  client::TDialogForm& FormOf(const TDialogInterf& interf) {
    return *dynamic_cast<client::TDialogForm*>(interf.Form());
  }
  // Counts whole entries equal to the text, not entries that contain it.
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(trace.begin(), trace.end(), entry));
  }
  // With an empty name the tests use the result as the user's cache folder itself, to wipe or
  // create it.
  static std::filesystem::path CacheFile(const std::u16string& name) {
    return ToFsPath(
        JoinPathU(JoinPathU(TDirs.Cache, UserCacheSubPath(ShellClientContext(), u"")), name));
  }

  // Dialogs hold references to these windows, so they are kept behind pointers: the vector may
  // grow with each Open without moving a window.
  std::vector<std::unique_ptr<client::TDialogForm>> forms;
};

TEST_F(DialogTest, AServiceDialogAsksForItsPackageAndCompilesItOnce) {
  // The text after [INTERF_END] is the dialog's data, sent in the same reply as the package.
  session->Answer("get", PackageOf("main.pas", "note('run');") + "\r\nx=1");
  TDialogInterf& interf = Open(u"shop", {Variant(int32_t{5})});
  // The request is made while the dialog is constructed, so it is checked before Drain. The
  // program runs only once Drain has let the reply through.
  ASSERT_EQ(session->Requests().size(), 1u);
  const auto& request = session->Requests().back();
  EXPECT_EQ(request.Path, "dlgs/shop");
  EXPECT_EQ(request.Request, "get");
  EXPECT_EQ(request.Params, std::vector<std::string>{"5"});
  EXPECT_EQ(interf.IWM(), iwmOnline);
  Drain();
  EXPECT_EQ(interf.ICS(), icsDone);
  EXPECT_EQ(Count("run"), 1);
  EXPECT_TRUE(FormOf(interf).platform::ui::Form::Visible());
  interf.Close(true);
  Drain();
}

// The package's own texts are what its program's Lang finds; other keys go to the client's.
TEST_F(DialogTest, APackagesLanguageConstantsAreItsProgramsTexts) {
  // lng=2 takes the next two lines as texts, and main.pas=1 the one after them. The expected
  // record shows three rules: the "// said first" remark is not part of the value, 'Farewell'
  // finds the key farewell whatever its case, and a key found nowhere comes back as itself.
  session->Answer("get", "[INTERF_BEGIN]\r\nlng=2\r\ngreeting=Hello there // said first\r\n"
                         "farewell=Bye\r\nmain.pas=1\r\n"
                         "note(Lang.Get('greeting') + '/' + Lang.Get('Farewell') + '/' + "
                         "Lang.Get('missing'));\r\n[INTERF_END]");
  TDialogInterf& interf = Open(u"texts");
  Drain();
  EXPECT_EQ(trace, std::vector<std::string>{"Hello there/Bye/missing"});
  interf.Close(true);
  Drain();
}

TEST_F(DialogTest, ADevelopmentDialogRunsItsFolderOrTheDefaultProgramAndAsksWithoutTheAt) {
  struct Case {
    const char* what;
    const char* program; // nil: the package has none
  };
  for (const Case& c : {Case{"its own program", "note('own');"},
                        Case{"the default program", nullptr}}) {
    SCOPED_TRACE(c.what);
    trace.clear();
    const std::u16string root = JoinPathU(JoinPathU(TDirs.Dev, u"dlgs"), u"tool");
    // The folder is emptied for each case; otherwise the second would find the main.pas written by
    // the first and never reach the default program.
    std::filesystem::remove_all(ToFsPath(root));
    if (c.program != nullptr)
      WriteFile(JoinPathU(root, u"source/main.pas"), c.program);
    WriteFile(JoinPathU(root, u"language/en.lng"), "tool=Tool window");
    WriteFile(JoinPathU(root, u"language/de.lng"), "tool=Werkzeug");
    // The session's record grows over both cases, so the check below is for one request more than
    // this count.
    const size_t requests = session->Requests().size();
    TDialogInterf& interf = Open(u"@tool");
    interf.SetLangText(u"tool", u"Tool window");
    // The "@" stays in the dialog's own id and is dropped only from the path asked of the service.
    EXPECT_EQ(interf.InterfIDStr(), u"dlgs_@tool");
    ASSERT_NE(interf.DevPackage(), nullptr);
    EXPECT_EQ(interf.ContentFolder(), JoinPathU(root, u"content"));
    EXPECT_FALSE(interf.dataCacheEnabled());
    ASSERT_EQ(session->Requests().size(), requests + 1);
    EXPECT_EQ(session->Requests().back().Path, "dlgs/tool");
    EXPECT_EQ(session->Requests().back().ValidatorExtra, "");
    Drain();
    EXPECT_EQ(interf.ICS(), icsDone) << common::Utf16ToUtf8(interf.Error());
    // The texts of the interface's language only.
    interf.Text().fDataPrefix = false;
    // With the prefix off, lng names the package's item rather than one of the data. The file was
    // written without a line end, yet the text has one, and the line from de.lng is absent.
    EXPECT_EQ(interf.Text().items(u"lng").GetText(), u"tool=Tool window\r\n");
    interf.Text().fDataPrefix = true;
    if (c.program != nullptr) {
      EXPECT_EQ(trace, std::vector<std::string>({"own"}));
      interf.Close(true);
    } else {
      EXPECT_EQ(interf.Title(), u"Tool window");
      // Its menu's "close" (Esc) closes it.
      TMenuItem* close = nullptr;
      for (int i = 0; i < interf.Menu()->Count(); ++i)
        if (auto* item = dynamic_cast<TMenuItem*>(interf.Menu()->items(i));
            item != nullptr && item->Name() == u"close")
          close = item;
      ASSERT_NE(close, nullptr);
      ASSERT_NE(close->NativeAction(), nullptr);
      EXPECT_EQ(close->NativeAction()->ShortCut, platform::ui::VkEscape);
      // The action is run directly, without a key press; the shortcut itself is covered by the
      // check before it.
      close->NativeAction()->OnExecute(*close->NativeAction());
    }
    Drain();
    EXPECT_FALSE(IsOpen(&interf));
  }
}

TEST_F(DialogTest, ADevelopmentDialogWhoseNameLeadsOutOfTheDevelopmentFolderClosesUnread) {
  // Programs the names below would reach from the dialogs' folder.
  WriteFile(JoinPathU(TDirs.Dev, u"outside/source/main.pas"), "note('outside');");
  // The two programs note different words, so the record tells which folder was read:
  // "@../outside" taken literally from dlgs would reach the first, the plain "@outside" reaches
  // this one.
  WriteFile(JoinPathU(TDirs.Dev, u"dlgs/outside/source/main.pas"), "note('inside');");
  for (const char16_t* name :
       {u"@../outside", u"@..", u"@x/../../outside", u"@..\\outside", u"@c:outside"}) {
    SCOPED_TRACE(common::Utf16ToUtf8(name));
    const size_t requests = session->Requests().size();
    TDialogInterf& interf = Open(name);
    // Refusal happens within the constructor: no request is made and the dialog is off the open
    // list before the queue runs. Drain then shows that nothing was left queued to run a program.
    EXPECT_EQ(session->Requests().size(), requests);
    EXPECT_FALSE(IsOpen(&interf));
    Drain();
  }
  EXPECT_TRUE(trace.empty()) << ::testing::PrintToString(trace);
  // The plain name runs, and its window has the development submenu.
  TDialogInterf& interf = Open(u"@outside");
  Drain();
  // This also proves that the programs were in place, so the empty record above comes from the
  // names and not from missing files.
  EXPECT_EQ(trace, std::vector<std::string>{"inside"});
  EXPECT_TRUE(interf.HasDevelopmentPackage());
  EXPECT_NE(interf.DevelopmentMenu(), nullptr);
  EXPECT_EQ(interf.DevPackage()->Menu(), interf.DevelopmentMenu());
  interf.Close(true);
  Drain();
}

TEST_F(DialogTest, ADialogThatCanHaveNoPackageClosesAndOneWithACacheRunsIt) {
  // No session: nothing is asked for. Only a usable cache (package and data) can run.
  std::unique_ptr<TShellSession> gone = std::move(Globals().Session);
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    trace.clear();
    // Wiping the user's whole cache folder makes the first round truly uncached, and leaves the
    // second with just the two files written below.
    std::filesystem::remove_all(CacheFile(u""));
    if (cached) {
      std::filesystem::create_directories(CacheFile(u""));
      // WriteCacheFile returns an error text, empty on success.
      ASSERT_EQ(WriteCacheFile(CacheFile(u"dlgs_shop.cin"),
                               u"main.pas=1\r\nnote('run from cache');"),
                "");
      ASSERT_EQ(WriteCacheFile(CacheFile(u"dlgs_shop.cda"), u"x=1"), "");
    }
    TDialogInterf& interf = Open(u"shop");
    Drain();
    EXPECT_EQ(IsOpen(&interf), cached);
    EXPECT_EQ(Count("run from cache"), cached ? 1 : 0);
    if (cached) {
      interf.Close(true);
      Drain();
    }
  }
  // The session goes back before the fixture is torn down.
  Globals().Session = std::move(gone);
}

TEST_F(DialogTest, ThePackageSettingKeepsTheDataOutOfTheCacheByAMarkerNamedAfterTheUniqueId) {
  session->Answer("get", PackageOf("main.pas", "note('run');"));
  TDialogInterf& interf = Open(u"shop", {Variant(u"a")});
  Drain();
  const std::filesystem::path marker = interf.DataCacheMarker();
  EXPECT_EQ(marker, CacheFile(interf.uniqueID() + u".ncd"));
  // The two ids differ for this dialog opened with a parameter, so the marker check above could
  // not pass with the plain id.
  EXPECT_NE(interf.uniqueID(), interf.InterfIDStr());
  // Replaces the package's main.ini with the given cachedata setting and has the window prepared
  // again, which is when the setting is applied.
  const auto prepare = [&](const char16_t* setting) {
    interf.Text().fDataPrefix = false;
    interf.Text().items(u"main.ini").SetText(std::u16string(u"[interface]\r\ncachedata=") +
                                             setting);
    interf.Text().fDataPrefix = true;
    interf.PrepareWindow();
  };
  prepare(u"0");
  EXPECT_TRUE(Exists(marker));
  EXPECT_FALSE(interf.dataCacheEnabled());
  // Made once: while the data stays uncached, a marker gone meanwhile is not made again.
  std::filesystem::remove(marker);
  prepare(u"0");
  EXPECT_FALSE(Exists(marker));
  prepare(u"0");
  // The marker is put back by hand, since the dialog will not make it again, so that switching to
  // 1 has a file to remove.
  std::filesystem::create_directories(marker.parent_path());
  std::ofstream(marker).close();
  prepare(u"1");
  EXPECT_FALSE(Exists(marker));
  EXPECT_TRUE(interf.dataCacheEnabled());
  interf.Close(true);
  Drain();
}

TEST_F(DialogTest, AClickOnTheStatusLineRunsTheScriptsHandler) {
  session->Answer("get", PackageOf("main.pas",
                                   "procedure C(n: integer); begin note('click ' + IntToStr(n)); "
                                   "end; self.statusBarOnClick := @C;"));
  TDialogInterf& interf = Open(u"shop");
  Drain();
  // The status line is hidden while empty; the announcement shows it so that there is something to
  // click.
  interf.Announcement(u"text", 0, false);
  platform::ui::TestDriver(FormOf(interf)).ClickOn(FormOf(interf).statusBar());
  EXPECT_EQ(trace, std::vector<std::string>({"click 0"}));
  interf.Close(true);
  Drain();
}

TEST_F(DialogTest, APackageWithoutItsProgramClosesTheDialog) {
  // The reply is a well-formed package, but without main.pas there is no program to run, and its
  // other file is not run instead.
  session->Answer("get", PackageOf("other.pas", "note('run');"));
  TDialogInterf& interf = Open(u"shop");
  Drain();
  EXPECT_FALSE(IsOpen(&interf));
  EXPECT_EQ(Count("run"), 0);
}

class DialogStatusTest : public DialogTest {
protected:
  // The dialog is opened and drained here, so each test starts with its program already run and an
  // empty status line.
  DialogStatusTest() {
    session->Answer("get", PackageOf("main.pas", "note('run');"));
    dialog = &Open(u"shop");
    Drain();
    dialog->SetLangText(u"text_key", u"Saved");
    dialog->SetLangText(u"ready", u"Ready");
  }
  ~DialogStatusTest() override {
    dialog->Close(true);
    Drain();
  }
  platform::ui::StatusBar& Bar() { return FormOf(*dialog).statusBar(); }
  TSpeech& Speech() { return *ClientSpeech(); }

  TDialogInterf* dialog = nullptr;
};

TEST_F(DialogStatusTest, AnAnnouncementShowsForItsLifetimeIsSpokenAfterItsDelayThenRestored) {
  ASSERT_NE(ClientSpeech(), nullptr);
  EXPECT_FALSE(Bar().Visible());
  dialog->Announcement(u"ready", 0, false);
  EXPECT_EQ(dialog->statusBar(), u"Ready");
  EXPECT_TRUE(Bar().Visible());
  // Drops the speech of the first announcement, so the pending text checked next can only be the
  // second's.
  Speech().Cancel();

  // The low 16 bits are the lifetime and the high 16 the delay before speaking, both in
  // milliseconds: 2000 and 500. The lifetime counts from the end of the delay: after 500 + 1999 =
  // 2499 the text still stands, and at 2500 the earlier one returns.
  dialog->Announcement(u"text_key", 2000 + (500 << 16), false);
  EXPECT_EQ(dialog->statusBar(), u"Saved");
  EXPECT_EQ(Speech().Pending(), u"Saved");
  EXPECT_EQ(Speech().Interval(), 500);
  sim.System().RunFor(std::chrono::milliseconds(500));
  EXPECT_EQ(Speech().Pending(), u"");
  sim.System().RunFor(std::chrono::milliseconds(1999));
  EXPECT_EQ(dialog->statusBar(), u"Saved");
  sim.System().RunFor(std::chrono::milliseconds(1));
  EXPECT_EQ(dialog->statusBar(), u"Ready");
  EXPECT_TRUE(Bar().Visible());
}

TEST_F(DialogStatusTest, AnAnnouncementOverAnEmptyStatusLineLeavesItEmptyAgain) {
  dialog->Announcement(u"text_key", 1000, false);
  EXPECT_TRUE(Bar().Visible());
  sim.System().RunFor(std::chrono::milliseconds(1000));
  EXPECT_EQ(dialog->statusBar(), u"");
  EXPECT_FALSE(Bar().Visible());
  // Nothing to say and nothing shown: nothing changes.
  dialog->Announcement(u"", 0, false);
  EXPECT_EQ(Speech().Pending(), u"");
  EXPECT_FALSE(Bar().Visible());
}

TEST_F(DialogStatusTest, AMutedDialogShowsAnnouncementsWithoutSpeakingThem) {
  dialog->Deactivate();
  ASSERT_TRUE(dialog->Muted());
  // The lifetime is 0, so the text stays, and the delay is 500. Unmuted, that delay would leave
  // "Saved" pending, which is what the empty check rules out.
  dialog->Announcement(u"text_key", 500 << 16, false);
  EXPECT_EQ(dialog->statusBar(), u"Saved");
  EXPECT_EQ(Speech().Pending(), u"");
}

TEST_F(DialogStatusTest, F2InTheAnnounceMenuSpeaksTheStatusLine) {
  AppParam(u"accessibility", u"blind_mode").SetValue(Variant(true));
  // The dialog was opened before the setting was changed, so it is restarted to run with it.
  dialog->Restart(TVariantDynArray{});
  Drain();
  TMenuItemList* announce = dialog->AnnounceMenu();
  ASSERT_NE(announce, nullptr);
  ASSERT_EQ(announce->Count(), 1);
  auto* item = dynamic_cast<TMenuItem*>(announce->items(0));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Name(), u"announce_statusbar");
  ASSERT_NE(item->NativeAction(), nullptr);
  EXPECT_EQ(item->NativeAction()->ShortCut, 0x71); // F2
  EXPECT_EQ(item->Atom(), 0);                        // an action, not a global key
  dialog->Announcement(u"text_key", 0, false);
  // Clears what the announcement itself queued, so the speech found below comes from the menu
  // item.
  Speech().Cancel();
  item->NativeAction()->OnExecute(*item->NativeAction());
  EXPECT_EQ(Speech().Pending(), u"");
  Drain();
  EXPECT_EQ(dialog->statusBar(), u"Saved");
  // Spoken at once: released to the window's live region.
  EXPECT_EQ(FormOf(*dialog).accessibilityPolite().Text(), "Saved");
}

} // namespace
} // namespace qev::client::testing
