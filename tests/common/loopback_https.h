// A loopback HTTPS server for the tests and benchmarks of the HTTP clients: certificates made by
// the openssl program at test time (a test authority that signs the server's, and another that
// does not), replies scripted by path and by request, and every request recorded byte for byte.
// A reply may leave out its size, come slowly, stall, break off or redirect.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
  std::string Raw; // the request line, the headers and the body as they arrived
};

struct TScriptedReply {
  TScriptedReply(int status = 200, std::string body = {}, bool stall = false)
      : Status(status), Body(std::move(body)), Stall(stall) {}
  int Status = 200;
  std::string Body;
  bool Stall = false; // never answers, until the client goes or the server stops
  // A body of this many bytes of GeneratedByte instead of Body (for large transfers).
  std::uint64_t GeneratedSize = 0;
  bool OmitSize = false; // no Content-Length: the body ends with the connection
  // After this many bytes of the body: stall (until the client goes) or break the connection
  // without a TLS close; negative: never.
  std::int64_t StallAfter = -1;
  std::int64_t DropAfter = -1;
  // A slow server: the body goes in pieces of ChunkSize with this real pause between them.
  std::chrono::milliseconds ChunkDelay{0};
  std::size_t ChunkSize = 65536;
  std::string Location; // sent as the Location header (with a 3xx Status, a redirect)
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
  // One reply per request for `path`, in order; the last one answers every later request.
  void ReplySequence(const std::string& path, std::vector<TScriptedReply> replies);
  // The bytes of a generated body, by position.
  static char GeneratedByte(std::uint64_t at) { return static_cast<char>((at * 7) & 0xFF); }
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
  TScriptedReply NextReply(const std::string& path);

  struct Tls;
  std::unique_ptr<Tls> fTls;
  int fListen = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  mutable std::mutex fLock;
  mutable std::condition_variable fArrived;
  std::map<std::string, std::deque<TScriptedReply>> fReplies;
  std::vector<TRecordedRequest> fRequests;
  int fFailedHandshakes = 0;
  std::thread fThread;
};

} // namespace qev::testing
