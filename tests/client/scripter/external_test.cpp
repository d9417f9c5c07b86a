// Routines a script declares `external`: loaded by name on their first call, with the library
// errors at that call, and refused when a script from the service names a library by path.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qev::client {
namespace {

#ifdef __linux__

// Runs the script once and returns its error message as UTF-8, or "" on success. Either way
// `printed` receives the global `r`, so a caller can tell how far a failing script got.
std::string RunExternal(const std::u16string& text, TScriptOrigin origin, std::string& printed) {
  THtScriptParser parser(text);
  // Set before Run, because the choice between loading and refusing a library depends on it.
  HostStateOf(parser).Origin = origin;
  try {
    parser.Run();
  } catch (const ScriptException& e) {
    printed = common::Utf16ToUtf8(parser.GetVar(u"r").ToText());
    return common::Utf16ToUtf8(e.Message());
  }
  printed = common::Utf16ToUtf8(parser.GetVar(u"r").ToText());
  return "";
}

TEST(ExternalRoutines, LoadOnFirstCallAndRefusePathsFromTheService) {
  struct Case {
    const char16_t* Library;
    TScriptOrigin Origin;
    const char* Printed;
    const char* Error; // start of the message, "" for none
  };
  // The two /nonexistent rows differ only in origin: the local script gets as far as a failed
  // load, the service's is refused by name. The backslash row shows that this separator counts as
  // a path on Linux too.
  const Case cases[] = {
      {u"libc.so.6", TScriptOrigin::Service, "5", ""},
      {u"libc.so.6", TScriptOrigin::Local, "5", ""},
      {u"/nonexistent/libc.so.6", TScriptOrigin::Local, "before", "Can't load library"},
      {u"/nonexistent/libc.so.6", TScriptOrigin::Service, "before", "Library '/nonexistent"},
      {u"..\\libc.so.6", TScriptOrigin::Service, "before", "Library '..\\libc.so.6' is refused"},
      {u"qev-no-such-library.so", TScriptOrigin::Service, "before",
       "Can't load library 'qev-no-such-library.so' at line"},
  };
  for (const Case& c : cases) {
    // `r` is set first, so "before" in a failing case proves that the declaration passed and the
    // error came from the call.
    const std::u16string text = u"function labs(x: integer): integer; external '" +
                                std::u16string(c.Library) + u"';\nr := 'before';\nr := labs(-5);";
    std::string printed;
    const std::string error = RunExternal(text, c.Origin, printed);
    EXPECT_EQ(error.rfind(c.Error, 0), 0u) << common::Utf16ToUtf8(c.Library) << ": " << error;
    // An empty prefix matches every message, so this line is what catches an unexpected error in
    // the "" cases.
    EXPECT_EQ(error.empty(), std::string(c.Error).empty());
    EXPECT_EQ(printed, c.Printed);
  }
}

TEST(ExternalRoutines, AMissingRoutineIsNamedWithItsLibrary) {
  std::string printed;
  const std::string error =
      RunExternal(u"procedure qev_no_such_routine(); external 'libc.so.6';\nqev_no_such_routine();",
                  TScriptOrigin::Local, printed);
  EXPECT_EQ(error.rfind("Function 'qev_no_such_routine' not found in module 'libc.so.6'", 0), 0u)
      << error;
}

#endif

} // namespace
} // namespace qev::client
