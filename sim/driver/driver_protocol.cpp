// The driver's line protocol: commands read, answers written.
#include "sim/driver/driver_protocol.h"

#include <charconv>

namespace qev::sim {

namespace {

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  // A blank or empty text has no first character to keep, and passing npos on to substr would
  // throw.
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

DriverCommand ParseDriverCommand(std::string_view line) {
  const std::string_view text = Trimmed(line);
  const std::size_t blank = text.find_first_of(" \t");
  // A lone word such as "tree" gets an empty Rest, and a blank line gives an empty Name too.
  if (blank == std::string_view::npos) {
    return {std::string(text), {}};
  }
  return {std::string(text.substr(0, blank)), std::string(Trimmed(text.substr(blank)))};
}

std::optional<std::chrono::milliseconds> ParseMilliseconds(std::string_view text,
                                                           std::chrono::milliseconds limit) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character that is no digit, so "50x" yields 50
  // and only the comparison of end refuses it. A minus sign parses, hence the check below zero; a
  // number too large for long long comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > limit.count()) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(value);
}

std::optional<DriverWait> ParseDriverWait(std::string_view rest, std::chrono::milliseconds limit) {
  // The command split serves again one level down: "5000 some text" gives "5000" as Name and "some
  // text" as Rest.
  const DriverCommand split = ParseDriverCommand(rest);
  const std::optional<std::chrono::milliseconds> bound = ParseMilliseconds(split.Name, limit);
  if (!bound || split.Rest.empty()) {
    return std::nullopt;
  }
  return DriverWait{*bound, split.Rest};
}

bool AnswersWithBlock(std::string_view commandName) {
  return commandName == "tree" || commandName == "spoken" || commandName == "events" ||
         commandName == "menus";
}

std::string BlockAnswer(std::string_view text) {
  std::string answer = "ok\n";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A last line without "\n" ends at the text's end; start then passes the size and the loop
      // stops.
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    // The extra dot keeps a text line "." from reading as the end line: "a\n.b" becomes
    // "ok\na\n..b\n.\n".
    answer += line.starts_with('.') ? "." : "";
    answer += line;
    answer += "\n";
    start = end + 1;
  }
  answer += BlockEnd;
  answer += "\n";
  return answer;
}

std::string UnstuffedLine(std::string_view line) {
  return std::string(line.starts_with("..") ? line.substr(1) : line);
}

} // namespace qev::sim
