// The session with the service as the shell and the windows above it use it: requests with their
// replies on the UI thread, cancels, sign-in, saved keys, the connection's state and the session
// thread's start and end. The real session thread (TRequest) stands behind it in the product;
// tests put a scripted session in its place (tests/client/shell/fake_session.h).
#pragma once

#include "client/services/request.thread.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::client {

class TShellSession {
public:
  virtual ~TShellSession() = default;

  // Starts the session thread (InitGlobals).
  virtual void Start() = 0;
  // Ends the session and its thread, serving the thread's synchronous calls meanwhile; returns
  // once the thread has ended. Terminated() holds from the call on.
  virtual void Stop() = 0;
  virtual bool Terminated() const = 0;
  // The client closes: the user signs off (friends hear the user go offline, the service lets
  // the user's rooms go) before Stop ends the session. A reconnect or a sign-out does not.
  virtual void SignOff() {}

  // A request of an owner, answered on the UI thread (TRequest::SendRequest); false when it was
  // refused (offline).
  virtual bool SendRequest(const void* holdBack, uint64_t ownerId, TRequestEvent reply,
                           const std::string& path, const std::string& request,
                           const std::string& validatorExtra,
                           const std::vector<std::string>& params,
                           TGetInterfaceEvent preprocess) = 0;
  virtual void CancelRequests(uint64_t ownerId) = 0;
  // Sets the identity of the next connection and connects (key 0: the saved key).
  virtual void Login(const std::string& login, uint32_t key, const std::string& resource) = 0;
  // The saved sign-in key of the current login, 0 when there is none; writing one.
  virtual uint32_t ReadAuthKey() = 0;
  virtual bool SaveAuthKey(const std::string& keyText) = 0;
  // The device number the session signs in with, and the device file number that names its
  // saved keys.
  virtual uint32_t DeviceNumber() const = 0;
  virtual int32_t DeviceFileNumber() const = 0;

  virtual TXMPPReadyState GetReadyState() = 0;
  virtual bool IsAuthorized() = 0;
  virtual bool IsConnecting() = 0;
  virtual std::string CurrentLogin() = 0;
  virtual const TSessionValues& SessionValues() = 0;
  // A "get" reply reaches its pre-processor with its session lines: they are applied here and
  // the rest is returned. `save` keeps a sign-in key the lines hand over; a cached reply has none
  // to keep.
  virtual std::string ApplySessionLines(const std::string& text, bool save) = 0;

  // Asks for the user's presence to be sent again (it names the open rooms); a burst of asks
  // sends one presence.
  virtual void QueueUpdatePresence() = 0;

  // The folder of the saved sign-in keys.
  virtual std::filesystem::path AuthKeyFolder() const = 0;
  // The rooms the service asked to open ("name#id|..."), handed over once.
  virtual std::string TakeRoomsToOpen() = 0;
  // The connection's cluster letter, and the presence last set for the user.
  virtual std::string Cluster() = 0;
  virtual TXMPPPresence CurrentPresence() = 0;

  // The roster and the friend list view (TRequest's operations of the same names).
  virtual std::optional<TRosterInfo> FindRosterByName(const std::string& name) = 0;
  virtual std::optional<TRosterInfo> FindRosterByItem(int64_t item) = 0;
  virtual void RefreshFriendList() = 0;
  virtual void ClearFriendList() = 0;
  virtual bool RenameFriend(const std::string& jid, const std::string& name) = 0;
  virtual bool RemoveFriend(const std::string& jid) = 0;
  virtual bool BlockFriend(const std::string& jid) = 0;
  virtual bool UnblockFriend(const std::string& jid) = 0;
  // Asks the service for the roster and the blocking list again and sends the presence anew;
  // false without a signed-in connection.
  virtual bool ReloadRoster() = 0;
  // The user's friends (the mutual contacts that are not blocked), and a chat message to one of
  // them by the entry's address; false when it could not be sent.
  virtual std::vector<TRosterInfo> Friends() = 0;
  virtual bool SendChatMessage(const std::string& jid, const std::string& text) = 0;

  // The real session thread, for what only it has; nil for a stand-in.
  virtual TRequest* Request() { return nullptr; }
};

// The real session: a TRequest of the client's folders, clock and TLS transport and this device's
// numbers (ThisDevice), with the shell as its host (the push handler is the main interface's
// dispatcher).
std::unique_ptr<TShellSession> MakeSessionThread();
// The same session reaching the service as `connection` says (its transport, domain, host, port
// and device number): how a test points the client at a service of its own.
std::unique_ptr<TShellSession> MakeSessionThread(TRequestSetup connection);

// The shell as the session thread's host; the real session and tests of it use it.
TSessionHost& ShellSessionHost();
// The shell as the running client that the client's routines look up.
TClientContext& ShellClientContext();

} // namespace qev::client
