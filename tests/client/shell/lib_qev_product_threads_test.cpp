// The library started as the host starts it, with the product's own services: the start makes
// the main window's interface on the main form, and that interface picks its first screen.
#include "client/qevAr.services.h"
#include "client/shell/Interf.main.h"
#include "client/shell/lib_qev.h"
#include "client/shell/main.h"
#include "tests/client/shell/shell_fixture.h"

#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

class ProductStartTest : public ShellTest {
protected:
  ProductStartTest() {
    // The main interface comes from the library's services, as in the product.
    GlobalsSetup().MakeMainInterface = nullptr;
  }
  bool Initialise() {
    static const TClientLibraryServices services = MakeClientServices();
    const std::u16string root = FromFsPath(fTemp.Path() / "root");
    return ClientInitialize(services, nullptr, root.c_str(), JoinPathU(root, u"config").c_str(),
                            JoinPathU(root, u"logs").c_str(), JoinPathU(root, u"tmp").c_str());
  }
  void AtHostTimer(std::uintptr_t id, std::chrono::milliseconds after, std::function<void()> call) {
    sim.System().SetTimer(nullptr, id, after,
                          [this, id, call = std::move(call)](platform::Hwnd, std::uintptr_t) {
                            sim.System().KillTimer(nullptr, id);
                            call();
                          });
  }
};

TEST_F(ProductStartTest, TheStartMakesTheMainInterfaceWhichChoosesTheSignInScreen) {
  ASSERT_TRUE(Initialise());
  bool looked = false;
  AtHostTimer(801, std::chrono::milliseconds(50), [&] {
    looked = true;
    TMainForm* form = Library().MainForm;
    ASSERT_NE(form, nullptr);
    auto* main = dynamic_cast<TMainInterf*>(form->Interf());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Globals().MainInterface, &main->Link());
    EXPECT_EQ(main->InterfIDStr(), u"mwnd_main");
    // No saved key: the first screen is the sign-in.
    EXPECT_EQ(main->StartName(), u"login");
    EXPECT_EQ(main->IWM(), iwmOffline);
    EXPECT_TRUE(form->platform::ui::Form::Visible()) << "the screen shows the main window";
    form->Close();
  });
  EXPECT_TRUE(ClientStart(u"en", u"main", u""));
  EXPECT_TRUE(looked);
  EXPECT_FALSE(Library().GlobalsMade);
  EXPECT_EQ(Globals().MainInterface, nullptr);
}

} // namespace
} // namespace qev::client::testing
