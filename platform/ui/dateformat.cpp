// The conversion of the systems' date patterns into the picker's notation.
#include "platform/ui/dateformat.h"

#include <algorithm>

namespace qev::platform::ui {

namespace {

bool IsField(char c) {
  return c == 'd' || c == 'M' || c == 'y';
}

// A literal piece of a pattern: the field letters would read as fields, so they go.
void AppendLiteral(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (!IsField(c)) {
      out += c;
    }
  }
}

// The pattern without the blanks and commas that stood between a day name that went and the
// fields; nothing when no field is left.
std::string Trimmed(const std::string& format) {
  if (std::none_of(format.begin(), format.end(), IsField)) {
    return {};
  }
  const std::size_t first = format.find_first_not_of(" ,");
  const std::size_t last = format.find_last_not_of(" ,");
  return format.substr(first, last - first + 1);
}

} // namespace

std::string DateFormatFromPosix(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      AppendLiteral(out, pattern.substr(i, 1));
      continue;
    }
    ++i;
    // Flags and the alternative forms change nothing the picker shows, but "-" drops the zero.
    bool unpadded = false;
    while (i < pattern.size() &&
           (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0' || pattern[i] == '^' ||
            pattern[i] == '#' || pattern[i] == 'E' || pattern[i] == 'O')) {
      unpadded = unpadded || pattern[i] == '-' || pattern[i] == '_';
      ++i;
    }
    if (i == pattern.size()) {
      break;
    }
    switch (pattern[i]) {
    case 'd':
      out += unpadded ? "d" : "dd";
      break;
    case 'e':
      out += "d";
      break;
    case 'm':
      out += unpadded ? "M" : "MM";
      break;
    case 'b':
    case 'h':
    case 'B':
      out += "MM";
      break;
    case 'y':
      out += "yy";
      break;
    case 'Y':
    case 'G':
      out += "yyyy";
      break;
    case 'D':
      out += "MM/dd/yy";
      break;
    case 'F':
      out += "yyyy-MM-dd";
      break;
    case '%':
      out += '%';
      break;
    case 'n':
    case 't':
      out += ' ';
      break;
    default:
      break; // day names, centuries, times: the picker shows none
    }
  }
  return Trimmed(out);
}

std::string DateFormatFromWindows(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      const std::size_t end = pattern.find('\'', i + 1);
      const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
      // Two quotes in a row stand for one.
      AppendLiteral(out,
                    stop == i + 1 ? std::string_view("'") : pattern.substr(i + 1, stop - i - 1));
      i = stop == pattern.size() ? stop : stop + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) {
      ++run;
    }
    switch (c) {
    case 'd':
      out += run == 1 ? "d" : run == 2 ? "dd" : "";
      break; // ddd, dddd: day names
    case 'M':
      out += run == 1 ? "M" : "MM";
      break; // MMM, MMMM: month names
    case 'y':
      out += run <= 2 ? "yy" : "yyyy";
      break;
    case 'g':
      break; // the era
    default:
      out.append(run, c);
      break;
    }
    i += run;
  }
  return Trimmed(out);
}

} // namespace qev::platform::ui
