// The main window's interface in a test: the shell in virtual time over the scripted session,
// the built-in screens as notes (the wait screen notes what it is told to announce too), the
// room kinds made as stand-in rooms, and a start from app.ini and a cached main package.
#pragma once

#include "client/cross_controls/audio_manager.h"
#include "client/resources/resstore.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.h"
#include "client/shell/dialog.h"
#include "tests/client/shell/interf_fixture.h"
#include "tests/client/shell/stand_in_room.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::client::testing {

// The built-in screens as notes, every other resource the library's own.
class TScreenResources final : public TResourceStore {
public:
  explicit TScreenResources(const TResourceStore& built) : fBuilt(built) {}
  std::optional<std::string_view> Find(std::string_view name) const override {
    static const std::map<std::string, std::string, std::less<>> screens = {
        {"LOGIN_PAS", "note('screen login');"},
        {"WAIT_PAS", "procedure announceInfo(s: string); begin note('announce ' + s); end;\n"
                     "note('screen wait');"},
        {"OFFLINE_PAS", "note('screen offline');"},
    };
    if (auto found = screens.find(name); found != screens.end())
      return std::string_view(found->second);
    return fBuilt.Find(name);
  }

private:
  const TResourceStore& fBuilt;
};

class MainInterfTest : public ShellTest {
protected:
  static constexpr const char* Login = "79001112233";

  MainInterfTest() : fScreens(Resources()), fOverride(fScreens) {
    static const bool registered = [] {
      THtScriptParser& engine = GetScriptGlobal();
      RegisterGuiTestScripts();
      if (HostClassOf(engine, typeid(TMainInterf)) == nullptr)
        RegisterMainInterfScript(engine);
      return true;
    }();
    (void)registered;
    NoteSink() = &notes;
    Library().MainInterfaceName = u"main";
    Library().LastLogin = common::Utf8ToUtf16(Login);
    GlobalsSetup().MakeMainInterface = [](TMainForm& made) { return MakeMainInterf(made); };
    for (TRoomKind kind : {TRoomKind::Custom, TRoomKind::User, TRoomKind::Chat, TRoomKind::Game})
      SetRoomConstructor(kind, [this, kind](const TRoomOpening& opening) -> TGuiInterf* {
        openings.push_back(opening);
        const std::u16string id = std::u16string(RoomIdPrefix(kind)) + u"_" + opening.Name;
        const std::u16string idText =
            opening.Mode == crmOffline ? std::u16string(u"0")
                                       : common::Utf8ToUtf16(std::to_string(opening.RoomId));
        TMirelForm* form = opening.Replaced != nullptr ? opening.Replaced->Form() : nullptr;
        if (form == nullptr) {
          roomForms.push_back(std::make_unique<client::TDialogForm>());
          form = roomForms.back().get();
        }
        auto* room = new TStandInRoom(*form, id, kind, idText);
        room->Id = opening.Mode == crmOffline ? 0 : opening.RoomId;
        return room;
      });
  }
  ~MainInterfTest() override {
    form.reset();
    DoneGlobals();
    for (TRoomKind kind : {TRoomKind::Custom, TRoomKind::User, TRoomKind::Chat, TRoomKind::Game})
      SetRoomConstructor(kind, nullptr);
    NoteSink() = nullptr;
  }

  // The window and the globals gone, as between two runs of the client.
  void CloseClient() {
    form.reset();
    DoneGlobals();
    notes.clear();
  }
  fs::path KeyFolder() const { return fTemp.Path() / "keys"; }
  void SaveKey(uint32_t key) {
    ASSERT_TRUE(client::SaveAuthKey(KeyFolder(), Login, 0, std::to_string(key)));
  }
  // The user cache folder is named after the language too, which is there only with the globals.
  static fs::path CacheFile(const std::u16string& name) {
    std::u16string folder = UserCacheSubPath(ShellClientContext(), u"");
    if (Globals().Lang == nullptr)
      folder = JoinPathU(folder, DefaultLanguageCode);
    return ToFsPath(JoinPathU(JoinPathU(TDirs.Cache, folder), name));
  }
  // A cached main package whose program notes its run, with its data as last received.
  static void CacheMain(const std::u16string& data,
                        const std::vector<std::u16string>& program = {u"note('main runs');"}) {
    fs::create_directories(CacheFile(u"x").parent_path());
    std::u16string text = u"main.pas=" + common::Utf8ToUtf16(std::to_string(program.size()));
    for (const std::u16string& line : program)
      text += u"\r\n" + line;
    ASSERT_EQ(WriteCacheFile(CacheFile(u"mwnd_main.cin"), text), "");
    ASSERT_EQ(WriteCacheFile(CacheFile(u"mwnd_main.cda"), data), "");
  }

  TMainInterf& Start(const std::string& ini = "") {
    // The version of this client: a start wipes the cache another version left.
    WriteAppIni("[init]\r\nversion=" + std::to_string(ClientVersionNumber) + "\r\nlastauth=" +
                std::string(Login) + "\r\n" + ini);
    MakeMainForm();
    return Main();
  }
  TMainInterf& Main() { return *dynamic_cast<TMainInterf*>(form->Interf()); }
  // Moves virtual time on in the steps the window system's timers see, running what comes due.
  void Pass(std::chrono::milliseconds span) {
    for (auto passed = std::chrono::milliseconds(0); passed < span; passed += SessionEndPoll) {
      sim.Clock().Advance(SessionEndPoll);
      ui.ProcessMessages();
      Drain();
    }
  }
  bool Noted(const std::string& text) const {
    return std::find(notes.begin(), notes.end(), text) != notes.end();
  }
  static bool Asked(TGuiInterf& interf, const std::u16string& sound) {
    const std::vector<std::u16string> keys = interf.Audio().Keys();
    return std::find(keys.begin(), keys.end(), LangUpperCase(sound)) != keys.end();
  }
  TStandInRoom* Room(TGuiInterf* interf) { return dynamic_cast<TStandInRoom*>(interf); }

  TScreenResources fScreens;
  TResourceStoreOverride fOverride;
  std::vector<std::string> notes;
  std::vector<TRoomOpening> openings;
  // The rooms' forms (the dialogs' own kind, whatever a test program of the same folder calls
  // its forms).
  std::vector<std::unique_ptr<client::TDialogForm>> roomForms;
};

} // namespace qev::client::testing
