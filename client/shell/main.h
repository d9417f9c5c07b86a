// The client's main window: the status bar and the main panel that holds the main interface. Its
// creation makes the client's globals and its close frees them; its message loop, run on the
// caller's thread, is the client's only loop and keeps serving the host's own messages.
#pragma once

#include "client/cross_controls/cc.menus.hotkeys.h"
#include "client/shell/mirel_form.h"
#include "platform/ui/statusbar.h"

#include <string>
#include <vector>

namespace qev::client {

class TConfigParam;
class TListView;

// The status bar: the control layer's, three panels of 50 pixels.
using TStatusBar = platform::ui::StatusBar;

class TMainForm final : public TMirelForm {
public:
  // The designed form; its creation handler runs at once (the globals are made).
  explicit TMainForm(TObject* aOwner = nullptr);
  ~TMainForm() override;
  std::u16string ClassName() const override { return u"TMainForm"; }

  platform::ui::Control* Container() override { return fMainPanel; }
  void BeginFormUpdate() override;
  void EndFormUpdate() override;
  void Realign() override;
  void FormClose(TCloseAction& action) override;
  void FormHide() override;
  void FormShow() override;

  void FormCreate();
  // Runs the message loop until the form's modal result is set.
  void RunAndShow();
  // Renews the caption: the interface's title, else the application title.
  void Localize();
  void statusBarClick(int x);

  // The menu commands' system-wide hot keys, registered for this window.
  THotKeyRouter& HotKeys() { return fHotKeys; }
  TStatusBar& statusBar() { return *fStatusBar; }
  platform::ui::Control& MainPanel() { return *fMainPanel; }
  bool Shown() const { return fShowing; }

  // The main interface's list controls.
  TListView* fFriendList = nullptr;
  TListView* fDialogList = nullptr;
  TListView* fNotificationList = nullptr;
  TListView* fGameList = nullptr;

  // The handlers of the application settings (RegisterAppConfig binds them by name).
  void doOfflineChanged(TConfigParam& param);
  void doLanguageChanged(TConfigParam& param);
  void doAudioOutChanged(TConfigParam& param);
  void doAudioInVolumeChanged(TConfigParam& param);
  void doNothing(TConfigParam& param);
  void doHostChanged(TConfigParam& param);
  void doBlindModeChanged(TConfigParam& param);
  void doSpeechModeChanged(TConfigParam& param);
  void doSpeechModeDisplay(TConfigParam& param, TObject& control);
  void doJfwHwndDisplay(TConfigParam& param, TObject& control);
  void doNothingDisplay(TConfigParam& param, TObject& control);
  void doDevelopmentPathChanged(TConfigParam& param);
  void doBetAllowedDisplay(TConfigParam& param, TObject& control);

private:
  TStatusBar* fStatusBar = nullptr;
  platform::ui::Control* fMainPanel = nullptr;
  // Outlives the globals that the destructor may still free, and with them every menu.
  THotKeyRouter fHotKeys{*this};
};

// The browser-emulation value of the host program under the current user's hive: the embedded
// browser renders in its newest mode. Errors are the caller's to ignore.
void SetBrowserEmulation();
inline constexpr uint32_t BrowserEmulationMode = 11001;

} // namespace qev::client
