// The system's registry: keys below the current user's hive (HKEY_CURRENT_USER), string values
// as REG_SZ; and the machine's hive (HKEY_LOCAL_MACHINE) in its 32- and 64-bit views.
#include "platform/registry.h"

#include "platform/wide_text.h"

#include <windows.h>

namespace qev::platform {

namespace {

// Maps the registry interface onto the Windows registry API, with one class serving both the
// user's hive and the machine's hive. Each object pairs a root key with a view flag, and each
// operation opens the key, does its work and closes the handle again, so no key stays open between
// calls. Text is converted from UTF-8 on the way in and back on the way out. The accessors at the
// end hand out static objects that callers must not delete.
std::wstring SubKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\')
    key.remove_prefix(1);
  return WideFromUtf8(key);
}

// One hive seen through one view (`view` is 0 or a KEY_WOW64_ flag).
class TWindowsRegistry final : public UserRegistry {
public:
  TWindowsRegistry(HKEY root, REGSAM view) : fRoot(root), fView(view) {}

  // RegCreateKeyExW opens an existing key or makes it along with missing parents. Write access is
  // requested either way, so an existing key the user may not write to gives false.
  bool OpenOrCreateKey(std::string_view key) override {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(fRoot, SubKey(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | fView, nullptr, &handle, nullptr) != ERROR_SUCCESS)
      return false;
    RegCloseKey(handle);
    return true;
  }

  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override {
    const std::wstring wideValue = WideFromUtf8(value);
    // REG_SZ data is sized in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
    return SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(wideValue.c_str()),
                    static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
  }

  std::optional<std::string> ReadString(std::string_view key, std::string_view name) override {
    HKEY handle = Open(key, KEY_QUERY_VALUE);
    if (handle == nullptr)
      return std::nullopt;
    const std::wstring wideName = WideFromUtf8(name);
    const wchar_t* valueName = wideName.empty() ? nullptr : wideName.c_str();
    std::optional<std::string> result;
    DWORD bytes = 0;
    // The first call only asks for the size, the second fetches the text. If the value grows
    // beyond the buffer in between, the second call fails and the result is empty.
    if (RegGetValueW(handle, nullptr, valueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) ==
        ERROR_SUCCESS) {
      // One character more than reported: 8 bytes give 8 / 2 + 1 = 5 characters.
      std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
      bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
      if (RegGetValueW(handle, nullptr, valueName, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) ==
          ERROR_SUCCESS) {
        // The call has set bytes to what it stored, terminator included, so 8 bytes leave 4
        // characters and the loop trims "abc" back to 3.
        value.resize(bytes / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
          value.pop_back();
        result = Utf8FromWide(value);
      }
    }
    RegCloseKey(handle);
    return result;
  }

  bool WriteInteger(std::string_view key, std::string_view name, std::uint32_t value) override {
    const DWORD number = value;
    return SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }

  std::optional<std::uint32_t> ReadInteger(std::string_view key, std::string_view name) override {
    HKEY handle = Open(key, KEY_QUERY_VALUE);
    if (handle == nullptr)
      return std::nullopt;
    const std::wstring wideName = WideFromUtf8(name);
    DWORD number = 0;
    DWORD bytes = sizeof number;
    // The type filter makes a string value of this name fail instead of being read as a number.
    const LSTATUS status =
        RegGetValueW(handle, nullptr, wideName.empty() ? nullptr : wideName.c_str(),
                     RRF_RT_REG_DWORD, nullptr, &number, &bytes);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
      return std::nullopt;
    return number;
  }

  bool KeyExists(std::string_view key) const override {
    HKEY handle = Open(key, KEY_QUERY_VALUE);
    if (handle == nullptr)
      return false;
    RegCloseKey(handle);
    return true;
  }

private:
  // Returns null when the key is missing or access is denied; otherwise the caller must close the
  // handle. Adding fView here keeps reads and writes in the same view that OpenOrCreateKey uses.
  HKEY Open(std::string_view key, REGSAM access) const {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(fRoot, SubKey(key).c_str(), 0, access | fView, &handle) != ERROR_SUCCESS)
      return nullptr;
    return handle;
  }

  // Opens without creating, so writing to a key that doesn't exist fails. An empty name is passed
  // as null, which selects the key's default value.
  bool SetValue(std::string_view key, std::string_view name, DWORD type, const BYTE* data,
                DWORD size) {
    HKEY handle = Open(key, KEY_SET_VALUE);
    if (handle == nullptr)
      return false;
    const std::wstring wideName = WideFromUtf8(name);
    const LSTATUS status =
        RegSetValueExW(handle, wideName.empty() ? nullptr : wideName.c_str(), 0, type, data, size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
  }

  // A predefined root such as HKEY_CURRENT_USER, which needs no closing, so the class has no
  // destructor.
  HKEY fRoot;
  REGSAM fView;
};

} // namespace

UserRegistry& DefaultUserRegistry() {
  static TWindowsRegistry registry(HKEY_CURRENT_USER, 0);
  return registry;
}

UserRegistry* MachineRegistry(MachineRegistryView view) {
  static TWindowsRegistry view32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  static TWindowsRegistry view64(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
  return view == MachineRegistryView::Registry32 ? &view32 : &view64;
}

} // namespace qev::platform
