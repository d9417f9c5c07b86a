// The file-kept registry and the process's choice of registry.
#include "platform/registry.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qev::platform {

namespace {

// Keeps a registry in memory as a map of keys to named string values and mirrors it to one text
// file, and picks which registry the process uses. The constructor parses the file once; after
// that, lookups are served from the map alone. Writes change the map and then go through Flush,
// which rewrites the whole file. Numbers share the string storage and are told apart only by their
// text form. The pointer below holds the installed registry; null means the default one.
std::atomic<UserRegistry*> gInstalledRegistry{nullptr};

constexpr std::uintmax_t MaxRegistryFileSize = std::uintmax_t{16} << 20;

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Gives the one spelling under which a key is stored and looked up, so "\Software\Qev" and
// "software\qev" meet in the same entry. Only ASCII letters are folded; the bytes of other UTF-8
// characters pass through unchanged.
std::string KeyOf(std::string_view key) {
  while (!key.empty() && key.front() == '\\')
    key.remove_prefix(1);
  std::string lower(key);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A number value as the file keeps it: the prefix and eight hexadecimal digits.
constexpr std::string_view NumberPrefix = "dword:";

// Demands the exact length, 6 + 8 = 14 characters, so eight digits always fit the 32-bit result.
// "dword:0000001F" gives 1 * 16 + 15 = 31; either letter case is accepted.
std::optional<std::uint32_t> NumberOfText(std::string_view text) {
  if (text.size() != NumberPrefix.size() + 8 || text.substr(0, NumberPrefix.size()) != NumberPrefix)
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text.substr(NumberPrefix.size())) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0)
      return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Going through u8string tells the path that the bytes are UTF-8; a plain narrow string would be
// read in the platform's own encoding.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

FileRegistry::FileRegistry(std::string path) : fPath(std::move(path)) {
  std::error_code ec;
  const std::filesystem::path file = PathOf(fPath);
  // A missing file, or one over the size limit, leaves the map empty. file_size reports failure
  // through ec instead of throwing, and ec is tested after the call has set it.
  if (fPath.empty() || std::filesystem::file_size(file, ec) > MaxRegistryFileSize || ec)
    return;
  std::ifstream in(file, std::ios::binary);
  std::string key;
  for (std::string line; std::getline(in, line);) {
    // The file is opened in binary, so getline leaves the "\r" of each "\r\n" on the line.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      key = KeyOf(std::string_view(line).substr(1, line.size() - 2));
      // Makes the entry even when no values follow, so an empty key survives a reload.
      fKeys[key];
      continue;
    }
    // Splits at the first "=", so "a=b=c" is the name "a" with the value "b=c". Values before the
    // first key line are skipped.
    const size_t eq = line.find('=');
    if (eq != std::string::npos && !key.empty()) {
      const std::string name = line.substr(0, eq);
      fKeys[key][name == "@" ? "" : name] = line.substr(eq + 1);
    }
  }
}

bool FileRegistry::OpenOrCreateKey(std::string_view key) {
  const std::string lower = KeyOf(key);
  if (lower.empty() || HasLineBreak(lower))
    return false;
  // Only a newly made key needs a write. If that write fails the entry is taken out again, so the
  // map doesn't show a key the file lacks.
  auto [it, created] = fKeys.try_emplace(lower);
  if (!created)
    return true;
  if (Flush())
    return true;
  fKeys.erase(it);
  return false;
}

bool FileRegistry::WriteValue(std::string_view key, std::string_view name, std::string value) {
  auto keyIt = fKeys.find(KeyOf(key));
  // A name with "=" would be split in the wrong place on reload, and "@" would come back as the
  // default value's empty name.
  const bool unwritable = HasLineBreak(name) || HasLineBreak(value) ||
                          name.find('=') != std::string_view::npos || name == "@";
  if (keyIt == fKeys.end() || unwritable)
    return false;
  keyIt->second[std::string(name)] = std::move(value);
  return Flush();
}

bool FileRegistry::KeyExists(std::string_view key) const {
  return fKeys.contains(KeyOf(key));
}

std::optional<std::string> FileRegistry::ReadValue(std::string_view key,
                                                   std::string_view name) const {
  auto keyIt = fKeys.find(KeyOf(key));
  if (keyIt == fKeys.end())
    return std::nullopt;
  auto valueIt = keyIt->second.find(std::string(name));
  if (valueIt == keyIt->second.end())
    return std::nullopt;
  return valueIt->second;
}

bool FileRegistry::WriteString(std::string_view key, std::string_view name,
                               std::string_view value) {
  if (NumberOfText(value))
    return false;
  return WriteValue(key, name, std::string(value));
}

std::optional<std::string> FileRegistry::ReadString(std::string_view key, std::string_view name) {
  std::optional<std::string> value = ReadValue(key, name);
  if (!value || NumberOfText(*value))
    return std::nullopt;
  return value;
}

bool FileRegistry::WriteInteger(std::string_view key, std::string_view name, std::uint32_t value) {
  char text[16];
  // Eight digits and the terminator fit the 16 bytes; 31 becomes "0000001f". It calls WriteValue
  // directly because WriteString refuses text of this form.
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return WriteValue(key, name, std::string(NumberPrefix) + text);
}

std::optional<std::uint32_t> FileRegistry::ReadInteger(std::string_view key,
                                                       std::string_view name) {
  const std::optional<std::string> value = ReadValue(key, name);
  return value ? NumberOfText(*value) : std::nullopt;
}

bool FileRegistry::Flush() const {
  if (fPath.empty())
    return false;
  std::ostringstream text;
  for (const auto& [key, values] : fKeys) {
    text << '[' << key << "]\r\n";
    for (const auto& [name, value] : values)
      text << (name.empty() ? "@" : name) << '=' << value << "\r\n";
  }
  std::error_code ec;
  const std::filesystem::path file = PathOf(fPath);
  if (file.has_parent_path())
    std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path temporary = file;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string bytes = text.str();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
      return false;
  }
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

UserRegistry& SystemUserRegistry() {
  UserRegistry* installed = gInstalledRegistry.load();
  return installed != nullptr ? *installed : DefaultUserRegistry();
}

UserRegistry* InstallUserRegistry(UserRegistry* registry) {
  // The exchange swaps and fetches the previous pointer in one atomic step; passing null brings
  // the default registry back.
  return gInstalledRegistry.exchange(registry);
}

} // namespace qev::platform
