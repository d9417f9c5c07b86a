// The system's registry: keys below the current user's hive (HKEY_CURRENT_USER), string values
// as REG_SZ.
#include "platform/registry.h"

#include "platform/wide_text.h"

#include <windows.h>

namespace qev::platform {

namespace {

std::wstring SubKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\')
    key.remove_prefix(1);
  return WideFromUtf8(key);
}

class TWindowsUserRegistry final : public UserRegistry {
public:
  bool OpenOrCreateKey(std::string_view key) override {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SubKey(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
      return false;
    RegCloseKey(handle);
    return true;
  }

  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKey(key).c_str(), 0, KEY_SET_VALUE, &handle) !=
        ERROR_SUCCESS)
      return false;
    const std::wstring wideName = WideFromUtf8(name);
    const std::wstring wideValue = WideFromUtf8(value);
    const LSTATUS status =
        RegSetValueExW(handle, wideName.empty() ? nullptr : wideName.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(wideValue.c_str()),
                       static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
  }

  std::optional<std::string> ReadString(std::string_view key, std::string_view name) override {
    const std::wstring subKey = SubKey(key);
    const std::wstring wideName = WideFromUtf8(name);
    const wchar_t* valueName = wideName.empty() ? nullptr : wideName.c_str();
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName, RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS)
      return std::nullopt;
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName, RRF_RT_REG_SZ, nullptr,
                     value.data(), &bytes) != ERROR_SUCCESS)
      return std::nullopt;
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
      value.pop_back();
    return Utf8FromWide(value);
  }

  bool WriteInteger(std::string_view key, std::string_view name, std::uint32_t value) override {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SubKey(key).c_str(), 0, KEY_SET_VALUE, &handle) !=
        ERROR_SUCCESS)
      return false;
    const std::wstring wideName = WideFromUtf8(name);
    const DWORD number = value;
    const LSTATUS status =
        RegSetValueExW(handle, wideName.empty() ? nullptr : wideName.c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
  }

  std::optional<std::uint32_t> ReadInteger(std::string_view key, std::string_view name) override {
    const std::wstring wideName = WideFromUtf8(name);
    DWORD number = 0;
    DWORD bytes = sizeof number;
    if (RegGetValueW(HKEY_CURRENT_USER, SubKey(key).c_str(),
                     wideName.empty() ? nullptr : wideName.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &number, &bytes) != ERROR_SUCCESS)
      return std::nullopt;
    return number;
  }
};

} // namespace

UserRegistry& DefaultUserRegistry() {
  static TWindowsUserRegistry registry;
  return registry;
}

} // namespace qev::platform
