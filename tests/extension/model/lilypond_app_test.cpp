// LilyPond's side that needs no program: the take value that carries the notation, the source
// file written for a run, the error lines LilyPond prints and the version it tells.
#include "extension/host/glob.h"
#include "extension/model/lilypond.app.h"
#include "platform/win_sim.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::ext {
namespace {

// Feeds literal strings to the text side of a LilyPond run: notation is packed into a take value
// and unpacked again, wrapped into a source, and LilyPond's output is reduced to a message with
// its place or to a version. The tests do not depend on each other. The error table borrows the
// global log folder and puts it back. The posting test brings its own simulated windows, where an
// error travels from a unique_ptr through a message's LParam and back into a unique_ptr.
TEST(LilypondData, PackTrimsTheFieldsAndKeepsTheTextAsItIs) {
  // Header fields are trimmed and joined by bars, and one carriage return ends the header. The
  // notation after it keeps even its leading space and its closing CR LF.
  EXPECT_EQ(PackLilypondData(" 2.24.1.0 ", "english\t", " ab ", "2026-12-12", " 0:1 ", " c'\r\n"),
            "2.24.1.0|english|ab|2026-12-12|0:1\r c'\r\n");
}

TEST(LilypondData, OnlyAHeaderOfFiveFieldsIsNotation) {
  struct Case {
    std::string Value;
    bool Valid;
    std::string Caret, Text;
  };
  // Fields are counted up to the first carriage return: the third value has four there, and the
  // bars after it do not make up for the missing one. Without a carriage return the whole value is
  // header and the text is empty.
  const Case cases[] = {
      {"2.24|english|h|d|3:2\r  \\relative { c }  \r", true, "3:2", "\\relative { c }"},
      {" 2.24 | english |h|d| 0:1 ", true, "0:1", ""},
      {"2.24|english|h|d\r|x|y", false, "", ""},
      {"2.24|english|h|d|0:1|extra\rtext", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    TLilypondData data;
    // A marker that shows whether a refused value still wrote into the caller's data.
    data.Caret = "untouched";
    EXPECT_EQ(UnpackLilypondData(c.Value, data), c.Valid);
    EXPECT_EQ(data.Caret, c.Valid ? c.Caret : "untouched");
    if (c.Valid) {
      EXPECT_EQ(data.Text, c.Text);
      EXPECT_EQ(data.Version, "2.24");
    }
  }
}

TEST(LilypondSource, TheTemplateLinesAreSeparatedByLoneCarriageReturns) {
  // Only the template's own lines end in a lone \r. The score goes in unchanged, and placeholders
  // inside it stay literal, so inserted text is not expanded a second time.
  EXPECT_EQ(LilypondSource("2.24.1.0", "english", "\\relative {\r\nc' %score% %language%\n}"),
            "\\version \"2.24.1.0\"\r\\language \"english\"\r\\score {\r"
            "\\relative {\r\nc' %score% %language%\n}\r\\midi { }\r}");
}

TEST(LilypondErrors, TheFirstErrorLineWithNumbersGivesMessageLineAndColumn) {
  struct Case {
    std::string Output;
    std::string Message;
    int Line, Column;
  };
  // A line with numbers wins over an earlier error line without them, and the colon of a drive
  // letter is not mistaken for a separator. With no error line at all, the whole output becomes
  // the message at 0:0.
  const Case cases[] = {
      {"Processing `x.ly'\nx.ly:12:5: error: unknown escaped string: `\\foo'\n  \\foo\n",
       "unknown escaped string: `\\foo'", 12, 5},
      {"C:\\Users\\me\\x.ly:3:7: error: syntax error\r\n", "syntax error", 3, 7},
      {"x.ly: error: no numbers here\r\rx.ly:4:2: error: the real one\r", "the real one", 4, 2},
      {"GNU LilyPond\nfatal: nothing\n", "GNU LilyPond\nfatal: nothing\n", 0, 0},
      {"x.ly:a:b: error: not numbers\n", "not numbers", 0, 0},
      {": error: at the start\n", "at the start", 0, 0},
      {"", "", 0, 0},
  };
  // The lines whose numbers do not convert are logged.
  const std::string logs = TDirs.Logs;
  const common::testing::TTempFolder temp("qev-lily-logs-");
  const std::filesystem::path& folder = temp.Path();
  TDirs.Logs = folder.string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    const TLilyPondError error(nullptr, c.Output);
    EXPECT_EQ(error.Message(), c.Message);
    EXPECT_EQ(error.Line(), c.Line);
    EXPECT_EQ(error.Column(), c.Column);
  }
  // Put back before the log is read; a failed EXPECT does not leave the test, so this line is
  // still reached.
  TDirs.Logs = logs;
  std::ifstream log(folder / "qev.log");
  const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_NE(logged.find("x.ly:a:b: error: not numbers"), std::string::npos) << logged;
}

TEST(LilypondErrors, APostedErrorIsReceivedOnceAndAnUnknownOneNever) {
  platform::ScopedSimWindowSystem windows;
  const platform::Hwnd window = windows.System().CreateHiddenWindow(
      "main", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
        return platform::LResult{0};
      });
  auto error = std::make_unique<TLilyPondError>(nullptr, "x.ly:1:2: error: e");
  // The address is noted before ownership moves into Post, because it is the LParam that Receive
  // is asked for.
  const TLilyPondError* posted = error.get();
  ASSERT_TRUE(TLilyPondError::Post(window, std::move(error)));
  EXPECT_EQ(TLilyPondError::Receive(12345), nullptr);
  const auto received = TLilyPondError::Receive(reinterpret_cast<platform::LParam>(posted));
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->Message(), "e");
  // `received` still owns the object, so no other error can have this address by now.
  EXPECT_EQ(TLilyPondError::Receive(reinterpret_cast<platform::LParam>(posted)), nullptr);
  // One posted to no window is freed at once; one never received is freed at shutdown.
  const platform::Hwnd gone = windows.System().CreateHiddenWindow(
      "gone", [](platform::Hwnd, std::uint32_t, platform::WParam, platform::LParam) {
        return platform::LResult{0};
      });
  windows.System().DestroyWindow(gone);
  EXPECT_FALSE(TLilyPondError::Post(gone, std::make_unique<TLilyPondError>(nullptr, "")));
  ASSERT_TRUE(TLilyPondError::Post(window, std::make_unique<TLilyPondError>(nullptr, "")));
  TLilyPondError::FreeUnreceived();
}

TEST(LilypondVersion, TheVersionIsPaddedToFourNumbers) {
  // The first number found counts, not Guile's after it. Missing parts become 0, and a fifth part
  // is cut off.
  EXPECT_EQ(LilypondVersionOfText("GNU LilyPond 2.24.1 (running Guile 2.2)\n"), "2.24.1.0");
  EXPECT_EQ(LilypondVersionOfText("GNU LilyPond 2.25\n"), "2.25.0.0");
  EXPECT_EQ(LilypondVersionOfText("v1.2.3.4.5"), "1.2.3.4");
  EXPECT_EQ(LilypondVersionOfText("no version"), "0.0.0.0");
}

} // namespace
} // namespace qev::ext
