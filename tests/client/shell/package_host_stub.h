// A GUI interface as the package operations see it: the cache and content folders below a
// root, a signed-in user, and a record of what the operations asked of the interface.
#pragma once

#include "client/cross_controls/funcs.h"
#include "client/cross_controls/text_manager.h"
#include "client/shell/Interf.gui.packages.h"
#include "common/utf.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qev::client {

// Answers the package operations' questions from public fields and keeps what they asked for, so a
// test sets the fields first, runs an operation and then reads the lists and counters. Some
// answers are constant: the host is online, has a session and its globals are up, and it is
// neither the main window nor a development run. The folder getters only build paths below the
// root and create nothing on the disk.
class TPackageHostStub : public TPackageHost {
public:
  explicit TPackageHostStub(std::filesystem::path root) : fRoot(std::move(root)) {}
  std::u16string InterfaceID() const override { return id; }
  // The key follows the ID with no separator. It starts empty, so both IDs are equal until a test
  // sets it.
  std::u16string UniqueID() const override { return id + key; }
  std::u16string ScriptName() const override { return script; }
  void SetScriptName(const std::u16string& name) override { script = name; }
  TTextManager& Texts() override { return store; }
  bool IsMainWindow() const override { return false; }
  bool IsDevelopment() const override { return false; }
  bool ServesItself() const override { return serving; }
  bool Initialized() const override { return initialized; }
  bool Online() const override { return true; }
  bool Live() const override { return live; }
  bool GlobalsUp() const override { return true; }
  bool HasSession() const override { return true; }
  std::u16string SessionLogin() const override { return login; }
  std::u16string LastLogin() const override { return lastLogin; }
  std::filesystem::path UserCacheFolder() const override { return fRoot / "cache" / "U" / "en"; }
  std::filesystem::path ContentRoot() const override { return fRoot / "content"; }
  // Only a leading "$ss$=1" is acted on: its six characters are cut and the rest goes through
  // TrimStr, so "$ss$=1 abc" becomes "abc". Other text stays as it came, and the flag is ignored.
  void ApplySessionLines(std::u16string& data, bool) override {
    if (data.starts_with(u"$ss$=1"))
      data = TrimStr(data.substr(6));
  }
  // Method and data join into one string in call order: "get" with "a=1" is kept as "get:a=1".
  void RequestReply(const std::u16string& method, const std::u16string& data) override {
    replies.push_back(method + u":" + data);
  }
  void SetCreationState(TInterfaceCreationState s, bool) override { states.push_back(s); }
  void PackageReceived() override { ++received; }
  void ClearApplicationUpdate() override {}
  bool SaveCacheDataHandler(TStringList&) override { return false; }
  void ClearMediaCaches() override { ++mediaCleared; }
  void RestartScript() override { ++restarts; }
  void RunScriptKeepingState() override { ++cachedRuns; }
  void Log(const std::u16string& text) override { log.push_back(common::Utf16ToUtf8(text)); }
  void Close() override { ++closed; }
  void Wait(int) override {}

  std::u16string id = u"dlgs_shop", key, script = u"main";
  // Both logins start equal; a test of a changed user has to alter one of them.
  std::u16string login = u"79001112233", lastLogin = u"79001112233";
  bool initialized = false, live = false, serving = false;
  TTextManager store;
  std::vector<std::u16string> replies;
  std::vector<TInterfaceCreationState> states;
  std::vector<std::string> log;
  int received = 0, cachedRuns = 0, mediaCleared = 0, restarts = 0, closed = 0;

private:
  std::filesystem::path fRoot;
};

} // namespace qev::client
