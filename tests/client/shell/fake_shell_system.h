// A desktop for tests of the shell and the managers above it, installed for the object's life:
// registry hives kept in memory, where the machine's "SOFTWARE" seen from the 32-bit view lies
// under "SOFTWARE\WOW6432Node" of the 64-bit one, as on a 64-bit system; a work area the test
// sets; foreground switching between the client's windows; a folder dialog that answers what the
// test queued; the shell's opens and started programs recorded, not run; files that refuse to
// go.
#pragma once

#include "client/shell/glob.h"
#include "client/shell/glob.system.h"
#include "client/shell/mirel_form.h"
#include "platform/win.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qev::client::testing {

// One hive in memory: keys without regard to case; string and number values apart.
class TMemoryRegistry final : public platform::UserRegistry {
public:
  bool OpenOrCreateKey(std::string_view key) override {
    fKeys[Key(key)];
    return true;
  }
  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override {
    auto found = fKeys.find(Key(key));
    if (found == fKeys.end())
      return false;
    found->second.Numbers.erase(std::string(name));
    found->second.Strings[std::string(name)] = value;
    return true;
  }
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) override {
    auto found = fKeys.find(Key(key));
    if (found == fKeys.end())
      return std::nullopt;
    auto value = found->second.Strings.find(std::string(name));
    return value == found->second.Strings.end() ? std::nullopt : std::optional(value->second);
  }
  bool WriteInteger(std::string_view key, std::string_view name, uint32_t value) override {
    auto found = fKeys.find(Key(key));
    if (found == fKeys.end())
      return false;
    found->second.Strings.erase(std::string(name));
    found->second.Numbers[std::string(name)] = value;
    ++NumberWrites;
    return true;
  }
  std::optional<uint32_t> ReadInteger(std::string_view key, std::string_view name) override {
    auto found = fKeys.find(Key(key));
    if (found == fKeys.end())
      return std::nullopt;
    auto value = found->second.Numbers.find(std::string(name));
    return value == found->second.Numbers.end() ? std::nullopt : std::optional(value->second);
  }
  bool KeyExists(std::string_view key) const override { return fKeys.contains(Key(key)); }
  int NumberWrites = 0;

private:
  struct TValues {
    std::map<std::string, std::string> Strings;
    std::map<std::string, uint32_t> Numbers;
  };
  static std::string Key(std::string_view key) {
    while (!key.empty() && key.front() == '\\')
      key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
      key.remove_suffix(1);
    std::string lower(key);
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }
  std::map<std::string, TValues> fKeys;
};

// A view of the machine's hive: what the 32-bit view names "SOFTWARE\..." lies in the 64-bit
// hive under "SOFTWARE\WOW6432Node\...".
class TRedirectedView final : public platform::UserRegistry {
public:
  explicit TRedirectedView(platform::UserRegistry& hive) : fHive(hive) {}
  bool OpenOrCreateKey(std::string_view key) override { return fHive.OpenOrCreateKey(Map(key)); }
  bool WriteString(std::string_view key, std::string_view name, std::string_view value) override {
    return fHive.WriteString(Map(key), name, value);
  }
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) override {
    return fHive.ReadString(Map(key), name);
  }
  bool WriteInteger(std::string_view key, std::string_view name, uint32_t value) override {
    return fHive.WriteInteger(Map(key), name, value);
  }
  std::optional<uint32_t> ReadInteger(std::string_view key, std::string_view name) override {
    return fHive.ReadInteger(Map(key), name);
  }
  bool KeyExists(std::string_view key) const override { return fHive.KeyExists(Map(key)); }

private:
  static std::string Map(std::string_view key) {
    while (!key.empty() && key.front() == '\\')
      key.remove_prefix(1);
    std::string text(key);
    std::string lower = text;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "software" || lower.starts_with("software\\"))
      return "SOFTWARE\\WOW6432Node" + text.substr(8);
    return text;
  }
  platform::UserRegistry& fHive;
};

class TFakeShellSystem final : public TShellSystem {
public:
  TFakeShellSystem() : fPrevious(InstallShellSystem(this)) {}
  ~TFakeShellSystem() override { InstallShellSystem(fPrevious); }
  TFakeShellSystem(const TFakeShellSystem&) = delete;
  TFakeShellSystem& operator=(const TFakeShellSystem&) = delete;

  // --- What the test sets and reads ---
  TMemoryRegistry CurrentUser;
  TMemoryRegistry Machine; // the 64-bit hive
  // Whether the system is a 64-bit one: a 32-bit system has one view, the default.
  bool System64 = true;
  platform::ui::Rect Area{0, 0, 1024, 728};
  // The system's drive; empty: the one the user's folder names.
  std::u16string Drive;
  std::deque<std::optional<std::u16string>> FolderAnswers;
  std::vector<std::u16string> FolderDialogs; // "title|initial"
  std::vector<std::u16string> Opened;        // "file params"
  std::vector<std::u16string> Started;       // "folder> program arg..."
  std::set<std::u16string> Undeletable;
  int DeleteAttempts = 0;
  int Beeps = 0;
  std::vector<TMirelForm*> Fronts; // every window brought to the front, in order
  // What the system names this machine by; empty: nothing.
  std::string MachineId = "a test machine";

  // --- TShellSystem ---
  platform::UserRegistry* Registry(TRegistryHive hive, TRegistryView view) override {
    if (hive == TRegistryHive::CurrentUser)
      return &CurrentUser;
    // A 32-bit program sees the 32-bit view by default.
    const bool redirected = System64 && view != TRegistryView::Registry64;
    return redirected ? static_cast<platform::UserRegistry*>(&fMachine32) : &Machine;
  }
  std::u16string SystemDrive() override {
    return Drive.empty() ? SystemDriveOf(TDirs.Auth) : Drive;
  }
  platform::ui::Rect WorkArea() override { return Area; }
  // The window in front takes the keyboard focus of the window system, as on the desktop.
  void BringToFront(TMirelForm& form) override {
    fForeground = &form;
    Fronts.push_back(&form);
    if (form.WindowHandle() != nullptr)
      platform::Windows().SetFocus(form.WindowHandle());
  }
  TMirelForm* ForegroundForm() override { return fForeground; }
  void FormGone(TMirelForm& form) override {
    if (fForeground == &form)
      fForeground = nullptr;
    std::erase(Fronts, &form);
  }
  std::optional<std::u16string> SelectFolder(const std::u16string& title,
                                             const std::u16string& initial) override {
    FolderDialogs.push_back(title + u"|" + initial);
    if (FolderAnswers.empty())
      return std::nullopt;
    std::optional<std::u16string> answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
  }
  bool ShellOpen(const std::u16string& file, const std::u16string& params) override {
    Opened.push_back(params.empty() ? file : file + u" " + params);
    return true;
  }
  bool StartProcess(const std::u16string& program, const std::vector<std::u16string>& args,
                    const std::u16string& folder) override {
    std::u16string line = folder + u"> " + program;
    for (const std::u16string& arg : args)
      line += u" " + arg;
    Started.push_back(line);
    return true;
  }
  void Beep() override { ++Beeps; }
  bool FileExists(const std::u16string& path) override {
    return std::filesystem::exists(ToPath(path));
  }
  std::string MachineIdentity() override { return MachineId; }
  bool DeleteFile(const std::u16string& path) override {
    ++DeleteAttempts;
    if (Undeletable.contains(path))
      return false;
    std::error_code error;
    return std::filesystem::remove(ToPath(path), error);
  }

private:
  static std::filesystem::path ToPath(const std::u16string& path) {
    return std::filesystem::path(path);
  }
  TShellSystem* fPrevious;
  TMirelForm* fForeground = nullptr;
  TRedirectedView fMachine32{Machine};
};

} // namespace qev::client::testing
