// The line protocol between a test and `qev-client-driver`: one command a line on the driver's
// input, one answer for each on its output. An answer is a line that starts with "ok" or
// "error "; a command that reads something answers "ok", the lines read, and a line holding only
// "." (a line of the text that starts with "." gets one more in front, as mail does).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

inline constexpr std::string_view BlockEnd = ".";
inline constexpr std::string_view ErrorPrefix = "error ";

// A command's name and the rest of its line, blanks around both taken off.
struct DriverCommand {
  std::string Name;
  std::string Rest;
};
DriverCommand ParseDriverCommand(std::string_view line);

// "until-spoken 5000 some text": how long to wait at most and the text waited for.
struct DriverWait {
  std::chrono::milliseconds Bound{0};
  std::string Text;
};
// Nothing for a bound that is not a whole number from 0 to `limit`, or for an empty text.
std::optional<DriverWait> ParseDriverWait(std::string_view rest, std::chrono::milliseconds limit);
// A whole number of milliseconds from 0 to `limit`.
std::optional<std::chrono::milliseconds> ParseMilliseconds(std::string_view text,
                                                           std::chrono::milliseconds limit);

// Whether the command reads something and so answers with a block ("tree", "spoken", "events",
// "menus").
bool AnswersWithBlock(std::string_view commandName);
// The answer to a reading command: "ok", the text's lines stuffed, the end line; each line ends
// in "\n".
std::string BlockAnswer(std::string_view text);
// A line of a block as it was before stuffing.
std::string UnstuffedLine(std::string_view line);

} // namespace qev::sim
