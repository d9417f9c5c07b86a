// The timers of an interface's script on their worker threads, in virtual time: the timer-list
// text that rooms save and restore starts them again on the interface's parser, they run on the
// UI thread, and an interface's close ends its timers with its script: none fires afterwards.
#include "client/scripter/htscriptparse.async.h"
#include "tests/client/shell/interf_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qev::client::testing {
namespace {

using ::testing::ElementsAre;

class InterfTimersTest : public InterfTest {
protected:
  InterfTimersTest() { BindScriptAsync(ui); }
  ~InterfTimersTest() override {
    form.reset();
    DoneGlobals();
    StopScriptAsync();
  }
};

TEST_F(InterfTimersTest, TheTimerListRestartsTimersOnTheInterfacesParserAndTheCloseEndsThem) {
  scripts[u"main"] = u"procedure tick; begin note('tick'); end;\n"
                     u"procedure tock; begin note('tock'); end;\n";
  TScriptedInterf& interf = Make(u"dlgs_timers");
  interf.Start(u"main", TVariantDynArray{});
  Drain();
  trace.clear();

  THtAsyncQueue& timers = AsyncQueueOf(*interf.Scripter());
  timers.SetList(u"tick/100|gone/5|tock/later");
  EXPECT_EQ(common::Utf16ToUtf8(timers.GetList()), "tick/100|tock/1000");
  sim.System().RunFor(std::chrono::milliseconds(150));
  Drain();
  EXPECT_THAT(trace, ElementsAre("tick"));

  interf.Close(true);
  Drain();
  sim.System().RunFor(std::chrono::milliseconds(2000));
  Drain();
  EXPECT_THAT(trace, ElementsAre("tick", "freed"));
}

} // namespace
} // namespace qev::client::testing
