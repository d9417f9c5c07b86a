// Hands arbitrary reply texts to the main window's four friend requests, sent and answered over
// the scripted session as the window's tests do, with a signed-in user and two open rooms that
// keep their own copy of that user. The first byte picks the request and whether the session's
// roster calls succeed; the rest is the reply as the service's bytes. No reply may throw out of
// the window or crash it; a reply changes the roster once at most, and a blocked list only
// through a block or unblock reply, alike in the user and in every room's copy of it.
#include "client/cross_controls/funcs.h"
#include "client/cross_controls/funcs.iou.h"
#include "client/cross_controls/funcs.system.h"
#include "client/resources/resstore.h"
#include "client/services/config_manager.h"
#include "client/services/lang.h"
#include "client/services/userinfo.h"
#include "client/shell/Interf.main.h"
#include "client/shell/dialog.h"
#include "client/shell/glob.h"
#include "client/shell/main.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"
#include "tests/client/shell/fake_session.h"
#include "tests/client/shell/fake_shell_system.h"
#include "tests/client/shell/shell_state.h"
#include "tests/client/shell/stand_in_room.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace friend_replies_fuzz {

namespace fs = std::filesystem;
using namespace qev::client;

namespace {

// The built-in screens as empty programs: the window's first screen is no part of the replies.
class TEmptyScreens final : public TResourceStore {
public:
  explicit TEmptyScreens(const TResourceStore& built) : fBuilt(built) {}
  std::optional<std::string_view> Find(std::string_view name) const override {
    if (name.ends_with("_PAS"))
      return std::string_view();
    return fBuilt.Find(name);
  }

private:
  const TResourceStore& fBuilt;
};

constexpr const char* Login = "79001112233";
constexpr const char* Requests[4] = {"afriend", "rfriend", "bfriend", "ufriend"};

struct TFriendWorld {
  fs::path root = fs::temp_directory_path() / ("qev_fuzz_friends_" + std::to_string(getpid()));
  qev::platform::ScopedSimWindowSystem sim;
  qev::platform::ui::UiRuntime ui{sim.System()};
  testing::TFakeShellSystem desktop;
  TEmptyScreens screens{Resources()};
  TResourceStoreOverride screensInstalled{screens};
  testing::TFakeSession* session = nullptr;
  std::unique_ptr<TMainForm> form;
  TMainInterf* main = nullptr;
  std::vector<std::unique_ptr<TDialogForm>> roomForms;
  std::vector<std::unique_ptr<TUser>> roomMes;
  std::vector<testing::TStandInRoom*> rooms;

  TFriendWorld() {
    fs::remove_all(root);
    testing::StartShellState(root);
    SetLogClock(&sim.Clock());
    Library().MainInterfaceName = u"main";
    Library().LastLogin = qev::common::Utf8ToUtf16(Login);
    TGlobalsSetup& setup = GlobalsSetup();
    setup.Ui = &ui;
    setup.MakeSession = [this] {
      auto made = std::make_unique<testing::TFakeSession>(ui, ShellSessionHost());
      made->KeyFolder = root / "keys";
      session = made.get();
      return made;
    };
    setup.MakeMainInterface = [](TMainForm& made) { return MakeMainInterf(made); };
    SetRoomConstructor(TRoomKind::Chat, [this](const TRoomOpening& opening) -> TGuiInterf* {
      roomForms.push_back(std::make_unique<TDialogForm>());
      auto* room =
          new testing::TStandInRoom(*roomForms.back(), u"rcha_" + opening.Name, TRoomKind::Chat,
                                    UIntToText(static_cast<uint32_t>(opening.RoomId)));
      room->Id = opening.RoomId;
      return room;
    });
    form = std::make_unique<TMainForm>();
    main = dynamic_cast<TMainInterf*>(form->Interf());
    if (main == nullptr || session == nullptr || Globals().Me == nullptr)
      abort();
    Drain();
    session->SignedIn(Login);
    session->Roster = {TRosterInfo{"both@x", "Both", "", "", psChat, csBoth, false, 1}};
    Globals().Me->SetID(7001);
    for (int id : {3, 4}) {
      auto* room = dynamic_cast<testing::TStandInRoom*>(main->startChatRoom(u"lobby", id));
      if (room == nullptr)
        abort();
      roomMes.push_back(std::make_unique<TUser>(false));
      roomMes.back()->SetID(7001);
      room->Me = roomMes.back().get();
      rooms.push_back(room);
    }
  }

  ~TFriendWorld() {
    // The rooms and the main window go with the globals, before the forms they stand on.
    form.reset();
    DoneGlobals();
    SetRoomConstructor(TRoomKind::Chat, nullptr);
    GlobalsSetup() = TGlobalsSetup{};
    SetLogClock(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  void Drain() {
    for (int turn = 0; turn < 100 && ui.QueuedCount() > 0; ++turn)
      ui.ProcessMessages();
  }
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_shell_friend_replies, const uint8_t* data, size_t size) {
  static TFriendWorld world;
  if (size == 0)
    return 0;
  const int request = data[0] & 3;
  testing::TFakeSession& session = *world.session;
  session.FriendOperationsSucceed = (data[0] & 4) == 0;
  session.FriendCalls.clear();
  TUser& me = *Globals().Me;
  const std::vector<uint32_t> blockedBefore = me.BlockedIDs();

  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  session.Answer(Requests[request], reply);
  bool sent = false;
  try {
    TMainInterf& main = *world.main;
    switch (request) {
    case 0:
      sent = main.addToFriends(u"Nobody");
      break;
    case 1:
      sent = main.removeFromFriends(u"Both");
      break;
    case 2:
      sent = main.blockUser(u"Nobody");
      break;
    default:
      sent = main.unblockUser(u"Nobody");
      break;
    }
    world.Drain();
  } catch (...) {
    abort();
  }
  if (!sent || session.Waiting() != 0)
    abort();

  if (session.FriendCalls.size() > 1)
    abort();
  const bool blockReply = request >= 2 && reply.starts_with("ok/");
  if (!blockReply && me.BlockedIDs() != blockedBefore)
    abort();
  for (const std::unique_ptr<TUser>& copy : world.roomMes)
    if (copy->BlockedIDs() != me.BlockedIDs())
      abort();
  // The lists and the records start afresh: a run leaves nothing behind that the next one
  // would find (or that would count as a leak).
  session.ForgetRequests();
  for (TUser* user : {&me, world.roomMes[0].get(), world.roomMes[1].get()})
    for (uint32_t id : std::vector<uint32_t>(user->BlockedIDs()))
      user->RemoveBlocked(id);
  return 0;
}

} // namespace friend_replies_fuzz
