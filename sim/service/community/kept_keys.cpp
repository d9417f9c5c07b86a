// The users' keys of a test service, kept from one run to the next.
#include "sim/service/community/kept_keys.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

namespace qev::sim {

namespace {

// Merges stored keys into a user table and writes the table's keys out again. TakeKeptKeys checks
// each line in full, with AllDigits refusing an empty number, before it touches the table; a later
// line for the same number replaces the key of an earlier one. KeepKeys works through a second
// file beside the target.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void TakeKeptKeys(const std::filesystem::path& file, std::vector<ServiceUser>& users) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string number = line.substr(0, equals);
    const std::string_view text = std::string_view(line).substr(equals + 1);
    uint32_t key = 0;
    // Parsing stops at the first character that is no digit, so end must be the end of the text:
    // "12x" is refused, and so is 4294967296, which does not fit 32 bits.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
    if (!AllDigits(number) || error != std::errc{} || end != text.data() + text.size() ||
        key == 0) {
      continue;
    }
    auto known = std::find_if(users.begin(), users.end(),
                              [&](const ServiceUser& user) { return user.Number == number; });
    if (known == users.end()) {
      ServiceUser user;
      user.Number = number;
      users.push_back(std::move(user));
      // push_back may move the vector's storage, so the iterator is taken anew.
      known = users.end() - 1;
    }
    known->Key = key;
  }
}

void KeepKeys(const std::filesystem::path& file, const std::vector<ServiceUser>& users) {
  std::filesystem::path written = file;
  written += ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    for (const ServiceUser& user : users) {
      if (user.Key != 0) {
        out << user.Number << "=" << user.Key << "\n";
      }
    }
    if (!out) {
      return;
    }
  }
  std::error_code ignored;
  // The stream was closed at the end of the block above, so its buffered text is written out
  // before the file takes its final name.
  std::filesystem::rename(written, file, ignored);
}

} // namespace qev::sim
