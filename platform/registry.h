// The current user's registry, as the client writes its URL scheme there: keys opened or made
// below the user's root, string values set and read. On Windows the system's registry (the
// current user's hive); elsewhere the layer's own store, one text file of the user's. The
// machine's hive is read through the same interface in either of its views, where the system
// has one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qev::platform {

class UserRegistry {
public:
  virtual ~UserRegistry() = default;
  // Opens the key, making it (and the keys above it) when missing. Key paths name keys below the
  // user's root with "\" between the names; a leading "\" is allowed.
  virtual bool OpenOrCreateKey(std::string_view key) = 0;
  // Sets a string value of a key that exists; the empty name is the key's default value.
  virtual bool WriteString(std::string_view key, std::string_view name, std::string_view value) = 0;
  // Nothing when the key or the value does not exist.
  virtual std::optional<std::string> ReadString(std::string_view key, std::string_view name) = 0;
  // A 32-bit number value (the system's REG_DWORD) of a key that exists; a string value of the
  // same name is no number.
  virtual bool WriteInteger(std::string_view key, std::string_view name, std::uint32_t value) = 0;
  virtual std::optional<std::uint32_t> ReadInteger(std::string_view key, std::string_view name) = 0;
  virtual bool KeyExists(std::string_view key) const = 0;
};

// A registry kept in one UTF-8 text file ("[key]" lines, then "name=value" lines, "@" for the
// default value; a number value reads "name=dword:" and eight hexadecimal digits, as the system's
// export files write it), written whole to a temporary name and renamed into place after every
// change, so that a failed write leaves the last good file. Key names compare without regard to
// case, as in the system's registry; a text holding a line break (which would forge another line),
// and a string that would read back as a number, are refused.
class FileRegistry final : public UserRegistry {
public:
  explicit FileRegistry(std::string path);
  bool OpenOrCreateKey(std::string_view key) override;
  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override;
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) override;
  bool WriteInteger(std::string_view key, std::string_view name, std::uint32_t value) override;
  std::optional<std::uint32_t> ReadInteger(std::string_view key, std::string_view name) override;
  bool KeyExists(std::string_view key) const override;

private:
  bool WriteValue(std::string_view key, std::string_view name, std::string value);
  std::optional<std::string> ReadValue(std::string_view key, std::string_view name) const;
  bool Flush() const;
  std::string fPath;
  std::map<std::string, std::map<std::string, std::string>> fKeys; // by lower-case key
};

// The process's registry: the one installed, else the build's own (the system's registry on
// Windows; a FileRegistry in the user's application-data folder, qev/registry.ini, elsewhere).
UserRegistry& SystemUserRegistry();
// Makes `registry` the process's registry and returns the previous one (null for the build's
// own). The caller keeps ownership and puts the previous one back before destroying it.
UserRegistry* InstallUserRegistry(UserRegistry* registry);
UserRegistry& DefaultUserRegistry();

// The views of the machine's hive on a 64-bit system; a 32-bit system has one, which both name.
enum class MachineRegistryView { Registry32, Registry64 };
// The machine's hive (HKEY_LOCAL_MACHINE) in a view, for reading what installers left there;
// writes need the rights an installer has. Null where the system has no registry.
UserRegistry* MachineRegistry(MachineRegistryView view);

} // namespace qev::platform
