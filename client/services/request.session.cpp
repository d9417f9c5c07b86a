// Session lines, request texts, the sign-in password and the saved login keys.
#include "client/services/request.h"

#include "client/cross_controls/funcs.system.h"
#include "client/services/xmpp.types.h"
#include "common/asciicase.h"
#include "common/digest.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/utf.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace qev::client {

namespace {

// Translates between the service's text formats and the client's values, and keeps login keys on
// disk. A reply is cut into lines, the known session lines go into TSessionValues and the rest
// returns to the caller. On the way out, ReadPackageValidator supplies the line that
// BuildRequestBody puts into a "get", and BuildPayload wraps the finished body. A "$sc$" value
// stored by SaveAuthKey comes back through ReadAuthKey as the key number for BuildPassword.
constexpr size_t MaxKeyFileBytes = 4096;
// A validator is a digest or a version; a larger file is not one.
constexpr size_t MaxValidatorBytes = 4096;

// CR, LF and CR LF each end one line, and empty lines are kept: "a\r\n\nb" gives "a", "" and "b".
// Empty text gives one empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(from, i - from));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') {
        ++i;
      }
      from = i + 1;
    }
  }
  return lines;
}

// Removes the first line named `key` (letters compared without regard to case) and returns its
// trimmed value; nothing when there is none.
bool TakeLine(std::vector<std::string>& lines, std::string_view key, std::string& value) {
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    size_t equals = line->find('=');
    if (equals == std::string::npos) {
      continue;
    }
    // `key` must be given in lower case, since only the line's name is lowered. The first "="
    // splits, so a value may itself contain one.
    if (common::LowerAscii(std::string_view(*line).substr(0, equals)) == key) {
      value = TrimText(std::string_view(*line).substr(equals + 1));
      lines.erase(line);
      return true;
    }
  }
  return false;
}

std::string Sha1(std::string_view text) {
  return common::Sha1Hex(text);
}

} // namespace

std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    // Empty parts are kept: "a||b" gives three, and empty text gives one empty part.
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) {
      return parts;
    }
    from = at + 1;
  }
}

int64_t SessionNumber(std::string_view text) {
  text = TrimText(text);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be the number: " 42 " reads as 42, while "42x", "+42" and a value
  // too large for 64 bits read as 0.
  if (error != std::errc() || end != text.data() + text.size()) {
    return 0;
  }
  return value;
}

std::string ParseSessionFields(std::string_view text, TSessionValues& values,
                               const std::function<void(const std::string&)>& saveKey) {
  std::vector<std::string> lines = SplitLines(text);
  std::string value;
  // TakeLine stands first in the condition, so the key line leaves the reply even when there is no
  // `saveKey` to receive it.
  if (TakeLine(lines, "$sc$", value) && saveKey && !value.empty()) {
    saveKey(value);
  }
  // A line that is absent leaves its field alone, so `values` gathers what successive replies have
  // brought.
  if (TakeLine(lines, "$ve$", value)) {
    values.UpdateVersion = value;
  }
  if (TakeLine(lines, "$uu$", value)) {
    values.UpdateAddress = value;
  }
  if (TakeLine(lines, "$ns$", value)) {
    values.UpdateSilent = value == "yes";
  }
  if (TakeLine(lines, "$us$", value)) {
    values.UpdateSize = SessionNumber(value);
  }
  // Worked out on every call from the gathered fields, so version, address and size may come in
  // different replies.
  values.UpdateAvailable = !values.UpdateAddress.empty() && !values.UpdateVersion.empty() &&
                           static_cast<uint64_t>(values.UpdateSize) > 0;
  if (TakeLine(lines, "$ug$", value)) {
    values.RoomsToOpen = value;
  }
  if (TakeLine(lines, "$cg$", value)) {
    values.ExtraList = SplitAt(value, '|');
  }
  if (TakeLine(lines, "$cn$", value)) {
    values.UnreadNotifications = static_cast<int>(SessionNumber(value));
  }
  if (TakeLine(lines, "$ts$", value)) {
    values.FriendStatus = static_cast<int>(SessionNumber(value));
  }
  if (TakeLine(lines, "$fr$", value)) {
    values.Frozen = value == "1";
  }
  if (TakeLine(lines, "$wl$", value)) {
    values.FlagWl = !value.empty();
  }
  // These lines are taken out unread, one of each name, so that they do not show up in the text
  // for the request's callback.
  for (std::string_view dropped : {"$nf$", "$np$", "$nc$", "$gf$", "$fr$", "$st$"}) {
    TakeLine(lines, dropped, value);
  }
  if (TakeLine(lines, "$ou$", value)) {
    // Only the low 16 bits are kept: 65537 becomes 1.
    values.ValueOu = static_cast<uint16_t>(SessionNumber(value) & 0xFFFF);
  }
  if (TakeLine(lines, "$sx$", value)) {
    values.Gender = static_cast<int>(SessionNumber(value));
    values.GenderSet = true;
  }
  if (TakeLine(lines, "$au$", value)) {
    values.SharedFriends = SplitAt(value, ',');
  }
  if (TakeLine(lines, "$aa$", value)) {
    values.FlagAa = SessionNumber(value) == 1;
  }
  if (TakeLine(lines, "$ip$", value)) {
    values.ClientAddress = value;
  }
  if (TakeLine(lines, "$ba$", value)) {
    values.BetsAllowed = value == "1";
  }
  if (TakeLine(lines, "$fg$", value)) {
    values.GameFee = SessionNumber(value);
  }
  if (TakeLine(lines, "$ud$", value)) {
    values.UserRecord = value;
    values.UserRecordSet = true;
  }
  std::string rest;
  for (size_t i = 0; i < lines.size(); ++i) {
    rest += i == 0 ? "" : "\r\n";
    rest += lines[i];
  }
  return std::string(TrimText(rest));
}

std::string BuildRequestBody(std::string_view path, std::string_view request,
                             std::string_view validator, std::string_view validatorExtra,
                             const std::vector<std::string>& params) {
  std::string body =
      std::string(path) + "\r" + std::string(ClientVersionTag) + "\r" + std::string(request);
  if (request == "get") {
    std::string line(TrimText(validator));
    // "*" stands in for a missing validator, so the line is always present in a "get" and the
    // parameters keep their place. With the extra "7" it becomes "*#7".
    if (line.empty()) {
      line = "*";
    }
    if (!validatorExtra.empty() && validatorExtra != "*") {
      line += "#" + std::string(validatorExtra);
    }
    body += "\r" + line;
  }
  for (const std::string& param : params) {
    body += "\r";
    body += param;
  }
  return body;
}

std::string ReadPackageValidator(const std::filesystem::path& dataFolder, std::string_view path) {
  std::string folder(path);
  // "a/b" becomes the single folder name "a_b", so a slash in the path never descends into a
  // subfolder.
  std::replace(folder.begin(), folder.end(), '/', '_');
  // The path comes from a script or the service: it names one folder of the cache, no other.
  if (dataFolder.empty() || folder.empty() || folder == "." || folder == ".." ||
      folder.find_first_of(std::string_view("\\:\0", 3)) != std::string::npos) {
    return {};
  }
  std::optional<std::string> text = common::ReadFileBytes(
      dataFolder / "content" / common::PathFromUtf8(folder) / ".hsh", MaxValidatorBytes);
  if (!text) {
    return {};
  }
  // The installer writes the hash as text with a byte-order mark: it is no part of the hash.
  std::string_view hash(*text);
  if (hash.starts_with("\xEF\xBB\xBF")) {
    hash.remove_prefix(3);
  }
  return std::string(TrimText(hash));
}

std::string BuildPayload(std::string_view languageCode, std::string_view body) {
  std::string text = std::string(languageCode) + "\rinterf\r" + std::string(body);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i] == '\n' ? '\r' : text[i];
    // The following character is translated as well, so CR LF counts as a pair and leaves one CR.
    // At the end of the text 0 matches nothing.
    char next = i + 1 < text.size() ? (text[i + 1] == '\n' ? '\r' : text[i + 1]) : 0;
    out += c;
    if (c == '\r' && next == '\r') {
      ++i; // one left-to-right pass: a pair becomes one, so three become two
    }
  }
  return std::string(TrimText(out));
}

std::string LoginDigits(std::string_view login) {
  std::string digits;
  for (char c : login) {
    if (c >= '0' && c <= '9') {
      digits += c;
    }
  }
  return digits;
}

std::string BuildPassword(std::string_view login, std::string_view resource, uint32_t deviceNumber,
                          uint32_t keyNumber) {
  // Only a guest sign-in under a resource other than "lib" is keyless. TRequest::Login makes one
  // when it has no key: the user's digits become the resource, and so take the key number's place
  // here.
  bool keyed = login != GuestAccount || resource == "lib";
  std::string fields = std::string(OsTag) + "/" + std::to_string(deviceNumber) + "/" +
                       (keyed ? std::to_string(keyNumber) : std::string(resource));
  // For login "123", device 5 and key 9 the password is "wind/5/9/" and the SHA-1 of
  // "wind/5/9/123" with the salt directly behind it.
  return fields + "/" + Sha1(fields + "/" + std::string(login) + std::string(PasswordSalt));
}

// Saving and reading both take the name from here: a change to the hashed text, such as "123/5",
// would leave existing key files unfound.
std::string KeyFileName(std::string_view login, int32_t deviceFileNumber) {
  return Sha1(std::string(login) + "/" + std::to_string(deviceFileNumber)) + ".key";
}

bool SaveAuthKey(const std::filesystem::path& folder, std::string_view login,
                 int32_t deviceFileNumber, std::string_view keyText) {
  namespace fs = std::filesystem;
  std::error_code error;
  // With an error code this does not throw, and an existing folder is fine. A folder that could
  // not be made shows up as a failed write below.
  fs::create_directories(folder, error);
  // Only the owner may enter the folder, so the key is never readable by others, not even in
  // the moment between the write and the narrowing of the file's own rights.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  fs::path file = folder / KeyFileName(login, deviceFileNumber);
  common::TWriteResult written = common::WriteFileReplacing(file, keyText);
  if (!written) {
    WriteLog(common::Utf8ToUtf16("SaveAuthKey\r" + written.Error));
    return false;
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                  error);
  return true;
}

uint32_t ReadAuthKey(const std::filesystem::path& folder, std::string_view login,
                     int32_t deviceFileNumber) {
  std::optional<std::string> bytes =
      common::ReadFileBytes(folder / KeyFileName(login, deviceFileNumber), MaxKeyFileBytes);
  if (!bytes) {
    return 0;
  }
  int64_t number = SessionNumber(*bytes);
  // The range is checked in 64 bits, so 4294967296 gives 0 instead of wrapping. TRequest::Login
  // takes 0 as having no key and signs in as the guest.
  return number < 0 || number > UINT32_MAX ? 0 : static_cast<uint32_t>(number);
}

} // namespace qev::client
