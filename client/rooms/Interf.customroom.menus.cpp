// The room window's menus, status bar and spoken announcements, the walk back through earlier
// status texts, the manager's hide/show toggle of the room and the service's downtime push.
#include "client/cross_controls/audio_manager.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/speech_manager.h"
#include "client/cross_controls/uplatform.h"
#include "client/rooms/Interf.customroom.h"
#include "client/rooms/customroom.h"
#include "client/shell/glob.session.h"
#include "common/utf.h"

#include <exception>

namespace qev::client {

namespace {

// The manager may switch the room's visibility once in this span.
constexpr std::chrono::seconds VisibilityToggleInterval{1};
// Lifetimes are in milliseconds and must stay at or below 65535, because Announcement reads the
// bits above the low 16 as a delay.
constexpr int32_t ModeAnnouncementMs = 1000;
constexpr int32_t HistoryAnnouncementMs = 3000;
// What a timed announcement's text may begin with to mark it; dropped when the text comes back.
constexpr char16_t RestoreMarker = u'`';

// An action's key runs the command after the key's own message, as a menu click does.
void RunOnKey(TCustomInterf& interf, TMenuItem* item, std::function<void()> run) {
  if (item == nullptr)
    return;
  if (platform::ui::Action* action = item->NativeAction())
    action->OnExecute = [&interf, run = std::move(run)](platform::ui::Action&) {
      interf.Ui().Queue(run, &interf);
    };
}

} // namespace

// --- Menus -------------------------------------------------------------------------------------

void TCustomRoomInterf::RunOnMenuKey(TMenuItem* item, std::function<void()> run) {
  RunOnKey(*this, item, std::move(run));
}

TMenuItemList* TCustomRoomInterf::Menu() {
  return &WindowMenu().Items();
}

// The pointers go back to null so that UpdateManageMenu, changeRoomMode and Downtime, which test
// for null, skip entries that are no longer in the menu.
void TCustomRoomInterf::ResetMenuItems() {
  fManageMenu = nullptr;
  fMenuHideShowRoom = nullptr;
  TGuiInterf::ResetMenuItems();
}

// The order matters: the menu is emptied, then the kept pointers are dropped, and then entries are
// added. Resetting after the builders had run would lose the pointers they just stored.
void TCustomRoomInterf::BuildMenus() {
  Menu()->Clear();
  ResetMenuItems();
  CreateAnnounceMenu();
  BuildManageMenu();
  AddDevelopmentMenu();
}

void TCustomRoomInterf::CreateAnnounceMenu() {
  // Once per announcement menu: the base makes it only once too.
  const bool existed = AnnounceMenu() != nullptr;
  TGuiInterf::CreateAnnounceMenu();
  TMenuItemList* announce = AnnounceMenu();
  if (announce == nullptr || existed)
    return;
  TMenuItem* current = announce->addItem(u"announce_statusbar", u"f2", true, false);
  RunOnKey(*this, current, [this] { AnnounceStatusBar(); });
  TMenuItem* previous = announce->addItem(u"announce_prev_statusbar", u"alt+f2", true, false);
  RunOnKey(*this, previous, [this] { AnnouncePrevStatusBar(); });
  // With a single stored status there is nothing earlier to walk back to, so the entry starts
  // hidden until the history holds two.
  previous->SetVisible(StatusHistory().size() > 1);
  SetHistoryItem(previous->NativeItem());
}

// An offline room gets no manager entries, and both pointers stay null. On a desktop the toggle
// sits in its own "manage" list; elsewhere it goes straight into the window's menu.
void TCustomRoomInterf::BuildManageMenu() {
  if (OfflineParam())
    return;
  const bool desktop = TPlatform().isDeskTop();
  if (desktop) {
    fManageMenu = Menu()->addList(u"manage");
    fManageMenu->SetVisible(fIsManager);
  } else {
    fManageMenu = Menu();
  }
  fMenuHideShowRoom = fManageMenu->addItem(u"room_hide_show", u"Alt+F5", true, false);
  RunOnKey(*this, fMenuHideShowRoom, [this] { ToggleRoomVisibility(); });
  // Here the pointer is the window's whole menu. Keeping it would let UpdateManageMenu hide that
  // menu from a non-manager and Downtime disable it.
  if (!desktop)
    fManageMenu = nullptr;
  // The new entry has no caption for the current mode yet; this call sets it, and also queues a
  // presence update and refreshes the title.
  changeRoomMode();
}

void TCustomRoomInterf::UpdateManageMenu() {
  if (fManageMenu != nullptr)
    fManageMenu->SetVisible(fIsManager);
  if (fMenuHideShowRoom != nullptr)
    fMenuHideShowRoom->SetVisible(fIsManager);
}

void TCustomRoomInterf::changeRoomMode() {
  if (fMenuHideShowRoom != nullptr && fRoom)
    fMenuHideShowRoom->SetCaption(
        Translate(fRoom->Mode() == rmHidden ? u"_app_show_room" : u"_app_hide_room"));
  if (TShellSession* session = Session())
    session->QueueUpdatePresence();
  titleUpdate();
}

void TCustomRoomInterf::changeManager() {
  // Without a room or a user the flag becomes false, so the manager entries are hidden.
  fIsManager = fRoom && fUser != nullptr && fRoom->Manager() == fUser->ID();
  UpdateManageMenu();
}

void TCustomRoomInterf::QueueChangeManager() {
  DeferAlive([this] { changeManager(); });
}

// --- The room's visibility ---------------------------------------------------------------------

void TCustomRoomInterf::ToggleRoomVisibility() {
  if (!fRoom)
    return;
  if (!fIsManager) {
    // Told as a refusal of the serving side is, whenever it comes: the command is not silently
    // lost, and nothing is asked of the room.
    RefuseVisibilityToggle();
    return;
  }
  const platform::TimePoint now = TCustomInterf::Ui().GetClock().Now();
  if (now - fLastRequest < VisibilityToggleInterval)
    return;
  try {
    if (!synchPrepare(true))
      return;
    {
      // The inner braces end this scope before synchDone runs, so the mode change alone is made as
      // the user's request.
      TChangeModeScope asUser(*fRoom, ChangeModeRequest, fUser);
      const TRoomMode mode = fRoom->Mode();
      // A hidden room goes to whatever GetShowMode gives, and a waiting or playing one is hidden.
      // In other modes nothing is set, yet the sound and announcement below still follow.
      if (mode == rmHidden)
        fRoom->SetMode(GetShowMode());
      else if (mode == rmWaiting || mode == rmPlaying)
        fRoom->SetMode(rmHidden);
    }
    // Set after the mode change went through, so an attempt that threw there does not start the
    // interval and can be repeated at once.
    fLastRequest = now;
    synchDone(false);
    const TRoomMode mode = fRoom->Mode();
    PlayMainSound(mode == rmHidden    ? u"friend_offline.ogg"
                  : mode == rmWaiting ? u"friend_wait.ogg"
                                      : u"friend_online.ogg");
    // A mode without a text gives an empty string, which makes Announcement repeat the kept status
    // instead of naming a mode.
    const std::optional<std::u16string> text = RoomModeToStr(static_cast<int>(mode));
    Announcement(text.value_or(u""), ModeAnnouncementMs, false);
    changeRoomMode();
  } catch (const std::exception&) {
    synchCancel(false);
    RefuseVisibilityToggle();
  }
}

void TCustomRoomInterf::RefuseVisibilityToggle() {
  if (TSoundRef sound = Audio().Sounds(u"error.ogg"))
    sound->Play();
  Announcement(u"_app_available_to_manager_only", HistoryAnnouncementMs, false);
}

// --- Announcements and the status bar ----------------------------------------------------------

std::u16string TCustomRoomInterf::GetstatusBar() const {
  auto* form = dynamic_cast<TDialogForm*>(fForm);
  return form != nullptr ? form->StatusText() : std::u16string();
}

void TCustomRoomInterf::SetStatusText(const std::u16string& aText) {
  auto* form = dynamic_cast<TDialogForm*>(fForm);
  if (form == nullptr)
    return;
  const bool visible = form->ShowStatusText(aText);
  // The list stays up for its other entries even when the status text is not visible; with one
  // entry or none it follows the status text.
  if (TMenuItemList* announce = AnnounceMenu(); announce != nullptr && TPlatform().isDeskTop())
    announce->SetVisible(visible || announce->Count() > 1);
}

std::u16string TCustomRoomInterf::clearStatusBar() {
  SetStatusText(u"");
  return {};
}

// The lifetime packs two numbers: the low 16 bits are how long the text stays, the high 16 the
// speech delay. 13108200 is 200 * 65536 + 1000, so speech waits 200 ms and the timer runs for 1200
// ms. A plain 3000 means no delay.
void TCustomRoomInterf::Announcement(const std::u16string& aText, int32_t aLifetime,
                                     bool aInterupt) {
  const auto packed = static_cast<uint32_t>(aLifetime);
  const auto shown = static_cast<int32_t>(packed & 0xFFFF);
  const auto delay = static_cast<int32_t>(packed >> 16);
  if (shown != 0) {
    // When timed announcements overlap, the status from before the first one is kept. Saving again
    // would store an announcement as the text to return to.
    if (!fStatusSaved) {
      SetPendingAnnouncement(GetstatusBar());
      fStatusSaved = true;
    }
    startAnnouncementTimer(shown + delay);
  }
  std::u16string text;
  if (!aText.empty()) {
    text = Translate(aText);
  } else if (fStatusSaved) {
    // Repeating the kept status puts it back on the bar already, so the flag is cleared and
    // clearAnnouncement will not restore it a second time.
    text = PendingAnnouncement();
    fStatusSaved = false;
  } else {
    text = GetstatusBar();
  }
  // A lifetime of zero makes the text permanent: the kept status is forgotten and the timer
  // stopped, or an older timer would replace the new text.
  if (shown == 0) {
    fStatusSaved = false;
    stopAnnouncementTimer();
  }
  if (text.empty())
    return;
  // Muting affects speech alone; the status bar is still updated below.
  if (!Muted())
    if (TSpeech* speech = ClientSpeech()) {
      speech->Cancel();
      speech->Text(text, aInterupt, delay);
    }
  SetStatusText(text);
}

void TCustomRoomInterf::clearAnnouncement() {
  if (fStatusSaved) {
    fStatusSaved = false;
    std::u16string text = PendingAnnouncement();
    if (!text.empty() && text.front() == RestoreMarker)
      text.erase(0, 1);
    SetStatusText(text);
    SetStatusHistoryIndex(-1);
  }
  TGuiInterf::clearAnnouncement();
}

// Empty text with lifetime zero speaks the kept status if a timed announcement covers it,
// otherwise the text now shown, and ends any running timer.
void TCustomRoomInterf::AnnounceStatusBar() {
  SetStatusHistoryIndex(-1);
  Announcement(u"", 0, true);
}

// Finds the shown text in the history and announces the entry before it. With A, B, C stored and C
// shown, successive calls give B, A, the "no more" text, then C again, as long as the history does
// not change meanwhile.
void TCustomRoomInterf::AnnouncePrevStatusBar() {
  const std::vector<std::u16string>& history = StatusHistory();
  if (history.empty()) {
    if (statusBarOnClick.Assigned())
      statusBarOnClick.Call({Variant(int32_t{0})});
    return;
  }
  const std::u16string current = GetstatusBar();
  const std::u16string noMore = Translate(u"no_more_saved_status_bars");
  if (current == noMore) {
    SetStatusHistoryIndex(-1);
    Announcement(history.back(), HistoryAnnouncementMs, false);
    return;
  }
  const int position = StatusHistoryIndex();
  for (int i = static_cast<int>(history.size()) - 1; i >= 0; --i) {
    // Entries at or after the last match are skipped, so repeated texts do not trap the walk. In
    // X, Y, X, Z the second visit to X matches index 0, not index 2, which would lead back to Y.
    if (position != -1 && i >= position)
      continue;
    if (history[static_cast<size_t>(i)] != current)
      continue;
    SetStatusHistoryIndex(i);
    Announcement(i == 0 ? noMore : history[static_cast<size_t>(i - 1)], HistoryAnnouncementMs,
                 false);
    return;
  }
  SetStatusHistoryIndex(-1);
  Announcement(history.front(), HistoryAnnouncementMs, false);
}

void TCustomRoomInterf::StatusBarMouseUp() {
  if (StatusLeftDown() && !StatusHistory().empty()) {
    AnnouncePrevStatusBar();
    return;
  }
  TGuiInterf::StatusBarMouseUp();
}

// --- The service's downtime --------------------------------------------------------------------

void TCustomRoomInterf::Downtime(const std::u16string& aParam) {
  clearAnnouncement();
  for (TCustomMenuItem* item : {static_cast<TCustomMenuItem*>(fManageMenu),
                                static_cast<TCustomMenuItem*>(fMenuHideShowRoom)})
    if (item != nullptr)
      item->SetEnabled(false);
  // A disabled entry's key would still reach its command.
  if (fMenuHideShowRoom != nullptr)
    if (platform::ui::Action* action = fMenuHideShowRoom->NativeAction())
      action->Enabled = false;
  // Lifetime zero keeps the closing message on the bar with no timer to remove it. A parameter
  // other than "admin", even an empty one, gives the downtime text.
  Announcement(aParam == u"admin" ? u"room_closed_by_admin" : u"room_closed_after_downtime", 0,
               false);
}

} // namespace qev::client
