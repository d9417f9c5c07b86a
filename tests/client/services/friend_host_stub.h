// The main window's side of the friend list for a test's session host: the list, filters, the
// client's lookups, the window's state, the user's role and presence, and what was announced and
// told.
#pragma once

#include "client/services/request.thread.h"
#include "common/utf.h"

#include <functional>
#include <string>
#include <vector>

namespace qev::client::testing {

template <class Base> struct FriendHostSide : Base {
  TClientContext* client = nullptr;
  TListView* list = nullptr;
  bool mainInterface = true;
  bool windowVisible = true;
  bool windowActive = true;
  bool packagePending = false;
  int filters = ffOffline | ffOnline;
  uint8_t role = 1;
  std::string userName;
  bool invisible = false;
  TXMPPPresence wanted = psChat;
  std::vector<std::u16string> announced;
  TClientContext* Client() override { return client; }
  TListView* FriendList() override { return list; }
  bool HasMainInterface() override { return mainInterface; }
  bool MainWindowVisible() override { return windowVisible; }
  bool MainWindowActive() override { return windowActive; }
  bool PackagePending() override { return packagePending; }
  int FriendFilters() override { return filters; }
  std::u16string MainTranslate(const std::u16string& key) override { return u"main:" + key; }
  void AnnounceFriend(const std::u16string& text, int32_t lifetime) override {
    announced.push_back(text + u" /" + common::Utf8ToUtf16(std::to_string(lifetime)));
  }
  // Friends' messages as "name: text".
  std::vector<std::u16string> messages;
  void FriendMessage(const std::u16string& from, const std::u16string& text) override {
    messages.push_back(from + u": " + text);
  }
  uint8_t UserRole() override { return role; }
  void SetUserRole(uint8_t value) override { role = value; }
  std::string UserName() override { return userName; }
  bool Invisible() override { return invisible; }
  TXMPPPresence WantedPresence() override { return wanted; }
  // The UI thread's deferred calls, run when the test says.
  struct Deferred {
    std::function<void()> call;
    const void* tag;
  };
  std::vector<Deferred> deferred;
  int titleRefreshes = 0;
  void Queue(std::function<void()> call, const void* tag) override {
    deferred.push_back({std::move(call), tag});
  }
  void RemoveQueued(const void* tag) override {
    std::erase_if(deferred, [tag](const Deferred& entry) { return entry.tag == tag; });
  }
  void RefreshTitle() override { ++titleRefreshes; }
  void RunDeferred() {
    while (!deferred.empty()) {
      Deferred next = std::move(deferred.front());
      deferred.erase(deferred.begin());
      next.call();
    }
  }
};

} // namespace qev::client::testing
