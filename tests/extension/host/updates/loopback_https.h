// A loopback HTTPS server for the tests of the update check and the upload: certificates made by
// the openssl program at test time (a test authority that signs the server's, and another that
// does not), replies scripted by path, and every request recorded as it arrived.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qev::testing {

// A test authority, a server certificate for 127.0.0.1 and localhost that it signed, and a
// second authority that signed nothing. Made in `folder` by the openssl program; Made() is false
// (with the reason in Error) when that fails.
struct TTestCertificates {
  explicit TTestCertificates(const std::string& folder);
  bool Made() const { return Error.empty(); }
  std::string CaFile;
  std::string OtherCaFile;
  std::string CertFile;
  std::string KeyFile;
  std::string Error;
};

struct TRecordedRequest {
  std::string Method;
  std::string Path;
  std::map<std::string, std::string> Headers; // names lower-cased
  std::string Body;
};

struct TScriptedReply {
  int Status = 200;
  std::string Body;
  bool Stall = false; // never answers, until the server stops
};

class TLoopbackHttpsServer {
public:
  TLoopbackHttpsServer(const std::string& certFile, const std::string& keyFile);
  ~TLoopbackHttpsServer();
  TLoopbackHttpsServer(const TLoopbackHttpsServer&) = delete;
  TLoopbackHttpsServer& operator=(const TLoopbackHttpsServer&) = delete;

  bool Started() const { return fPort != 0; }
  std::string Url(const std::string& path) const;
  // The reply to every request for `path`; paths with no reply get 404.
  void Reply(const std::string& path, TScriptedReply reply);
  std::vector<TRecordedRequest> Requests() const;
  // Connections whose handshake failed (a client that refused the certificate).
  int FailedHandshakes() const;
  // Waits, as WaitForRequests does, until `count` handshakes have failed: the client may learn
  // of the failure before this server's side of the handshake has ended.
  bool WaitForFailedHandshakes(int count) const;
  // Waits (without bound on virtual time, but at most a few seconds of real time, since the
  // server is a real peer) until `count` requests have arrived.
  bool WaitForRequests(size_t count) const;

private:
  void Serve();
  void Handle(int socket);

  struct Tls;
  std::unique_ptr<Tls> fTls;
  int fListen = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  mutable std::mutex fLock;
  mutable std::condition_variable fArrived;
  std::map<std::string, TScriptedReply> fReplies;
  std::vector<TRecordedRequest> fRequests;
  int fFailedHandshakes = 0;
  std::thread fThread;
};

} // namespace qev::testing
