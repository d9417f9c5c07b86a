// The published speech functions as other extensions call them: their definition records, both
// forms, and bad arguments that must not reach the screen reader or crash REAPER.
#include "extension/host/reaper_qev.api.h"
#include "tests/extension/host/speech_test_support.h"

namespace qev::ext::testing {
namespace {

using PublishedFunctions = TSpeechTest;

// Turns a definition record into readable text. The record is four zero-terminated strings laid
// end to end: return type, argument types, argument names and help. A record with fewer would be
// read past its end.
std::string Definition(const TApiFunction& function) {
  std::string text;
  const char* field = function.Definition;
  for (int i = 0; i < 4; ++i) {
    const std::string part(field);
    text += (i > 0 ? "|" : "") + part;
    // The extra 1 steps over the terminating zero: after "void", 4 characters long, the next field
    // begins at offset 5. An empty field takes up its zero alone, which gives the "void|||" of
    // functions without arguments.
    field += part.size() + 1;
  }
  return text;
}

TEST_F(PublishedFunctions, AreRegisteredInOrderWithTheirDefinitionRecords) {
  const std::vector<TApiFunction> functions = PublishedApiFunctions();
  ASSERT_EQ(functions.size(), 4u);
  EXPECT_EQ(functions[0].Name, "osara_outputMessage");
  EXPECT_EQ(Definition(functions[0]),
            "void|const char*|message|Output a message to screen readers.");
  EXPECT_EQ(functions[1].Name, "qev_say_text");
  EXPECT_EQ(Definition(functions[1]), "void|const char*|text|Output a text to screen readers.");
  EXPECT_EQ(functions[2].Name, "qev_say_stop");
  EXPECT_EQ(Definition(functions[2]),
            "void|||Stop the information being spoken by screen readers.");
  EXPECT_EQ(functions[3].Name, "qev_say_muffle");
  EXPECT_EQ(Definition(functions[3]),
            "void|||If you quickly run qev_say_muffle & qev_say_text many times, only the most "
            "recent text will be spoken. It is used to announce the values of a changing "
            "slider, for example.");
}

TEST_F(PublishedFunctions, DirectAndVarargFormsSpeakAlikeAndIgnoreBadArguments) {
  UseTolk();
  const std::vector<TApiFunction> functions = PublishedApiFunctions();
  using TDirect = void (*)(const char*);
  using TVararg = void* (*)(void**, int);
  // The two forms are taken from different functions on purpose, since both must give the same
  // output line.
  const auto direct = reinterpret_cast<TDirect>(functions[1].Direct);
  const auto vararg = reinterpret_cast<TVararg>(functions[0].Vararg);
  direct("Track 1");
  // The vararg form gets an array of pointers and a count. A text argument is its character
  // pointer itself, not a pointer to that pointer.
  void* arguments[] = {const_cast<char*>("Track 1")};
  EXPECT_EQ(vararg(arguments, 1), nullptr);
  direct(nullptr);
  // A null array with a count of 1 and a good array with a count of 0 both return null and speak
  // nothing. The log below therefore holds just the two good calls and the stop.
  EXPECT_EQ(vararg(nullptr, 1), nullptr);
  EXPECT_EQ(vararg(arguments, 0), nullptr);
  EXPECT_EQ(reinterpret_cast<TVararg>(functions[2].Vararg)(nullptr, 0), nullptr);
  EXPECT_EQ(TolkLog(), "output \"Track 1\"\noutput \"Track 1\"\nsilence\n");
}

} // namespace
} // namespace qev::ext::testing
