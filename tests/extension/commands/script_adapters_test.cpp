// Script routines as event handlers: the by-reference value the routine leaves is what the
// event's caller gets, cut to the event's type; names that are no routine are refused.
#include "extension/commands/reacommands.adapters.h"
#include "extension/commands/reacommands.bindings.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace qev::ext::testing {
namespace {

// Each test fetches adapters by routine name from one compiled script and calls them as the
// extension would call a native handler.
class ScriptAdapters : public ::testing::Test {
protected:
  void SetUp() override {
    engine.AddLibrary(FrameLibrary());
    // The routines differ in what they leave in the by-reference argument: untouched, changed
    // under a condition, or too large for the event's type.
    ASSERT_TRUE(engine.Compile(R"(
void keep(TObject s, bool &d) { }
void finish(TObject s, bool &d) { d = true; }
void format(TObject s, string &v) { v = "<" + v + ">"; }
void zero(TObject s, int &key, bool alt, bool shift, bool ctrl) { if (ctrl) key = 0; }
void wide(TObject s, int &key, bool down, bool alt, bool shift, bool ctrl) { key = key + 65536 * 3; }
void fail(TObject s) { RaiseException("from the script"); }
)")) << engine.ErrorMessage();
  }
  script::Engine engine;
};

TEST_F(ScriptAdapters, TheValueTheRoutineLeavesReachesTheCaller) {
  std::string text = "5 dB";
  FormattedValueAdapter(engine, "format")({}, text);
  EXPECT_EQ(text, "<5 dB>");

  std::uint16_t key = 70;
  KeyPressAdapter(engine, "zero")({}, key, false, false, false);
  EXPECT_EQ(key, 70);
  KeyPressAdapter(engine, "zero")({}, key, false, false, true);
  EXPECT_EQ(key, 0);
  // The script computes with wider integers: 65535 + 3 * 65536 = 262143, whose low 16 bits are
  // 65535 again, so the multiples of 65536 are cut off and not clamped or refused.
  key = 65535;
  KeyboardPreprocessorAdapter(engine, "wide")({}, key, true, false, false, false);
  EXPECT_EQ(key, 65535);

  // An exception raised in the script comes out of the adapter as a C++ exception, so the event's
  // caller has to expect one.
  EXPECT_THROW(NotifyAdapter(engine, "fail")({}), std::runtime_error);
}

TEST_F(ScriptAdapters, EmptyNamesGiveNoHandlerAndUnknownNamesAreRefused) {
  // An empty name and "0" both mean "no handler" and give an empty function, which callers must
  // test before calling. Any other unknown name throws when the adapter is made, not when the
  // event comes.
  EXPECT_FALSE(CommandExecuteAdapter(engine, ""));
  EXPECT_FALSE(FormattedValueAdapter(engine, "0"));
  try {
    (void)KeyPressAdapter(engine, "missing");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Method event not found: missing");
  }
  EXPECT_TRUE(CommandExecuteAdapter(engine, "finish"));
}

} // namespace
} // namespace qev::ext::testing
