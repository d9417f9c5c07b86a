// The loopback HTTPS server: one connection at a time on its own thread, OpenSSL for TLS.
#include "tests/common/loopback_https.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::testing {

namespace {

// Quotes a path for the shell, so blanks in a folder name do no harm. The path itself must not
// contain a single quote, which would end the quoting.
std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// True only if the command exits with 0. Its output is thrown away, so the caller has to word its
// own error.
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The character goes through unsigned char because tolower is undefined for negative values, which
// bytes above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

} // namespace

// Makes two separate authorities and one server certificate signed by the first, so a client that
// trusts only OtherCaFile has to refuse the server. The file names are set before anything can
// fail; a caller learns of a failure from Error.
TTestCertificates::TTestCertificates(const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string f = folder + "/";
  CaFile = f + "test-ca.pem";
  OtherCaFile = f + "other-ca.pem";
  CertFile = f + "server.pem";
  KeyFile = f + "server.key";
  // -nodes leaves the keys unencrypted, so nothing asks for a passphrase.
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string caExt = " -addext basicConstraints=critical,CA:TRUE"
                            " -addext keyUsage=critical,keyCertSign,cRLSign";
  {
    std::FILE* ext = std::fopen((f + "server.ext").c_str(), "w");
    if (ext == nullptr) {
      Error = "cannot write in " + folder;
      return;
    }
    // Both names are listed because clients check the host they connect to against them, and Url
    // uses the numeric address.
    std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n", ext);
    std::fclose(ext);
  }
  // The order matters: signing needs the authority's key and the server's request. The first
  // command that fails stops the rest.
  const bool made =
      Run("openssl req -x509" + key + " -keyout " + Quote(f + "test-ca.key") + " -out " +
          Quote(CaFile) + " -days 2 -subj '/CN=qev test authority'" + caExt) &&
      Run("openssl req -x509" + key + " -keyout " + Quote(f + "other-ca.key") + " -out " +
          Quote(OtherCaFile) + " -days 2 -subj '/CN=qev other authority'" + caExt) &&
      Run("openssl req" + key + " -keyout " + Quote(KeyFile) + " -out " + Quote(f + "server.csr") +
          " -subj /CN=localhost") &&
      Run("openssl x509 -req -in " + Quote(f + "server.csr") + " -CA " + Quote(CaFile) +
          " -CAkey " + Quote(f + "test-ca.key") + " -CAcreateserial -out " + Quote(CertFile) +
          " -days 2 -extfile " + Quote(f + "server.ext"));
  if (!made) {
    Error = "the openssl program could not make the test certificates (is it installed?)";
  }
}

// Owns the TLS context. The server's destructor joins its thread before members are destroyed, so
// the context outlives every connection that uses it.
struct TLoopbackHttpsServer::Tls {
  SSL_CTX* Context = nullptr;
  ~Tls() {
    if (Context != nullptr) {
      SSL_CTX_free(Context);
    }
  }
};

// Any failing step returns early and leaves the thread unstarted, which the destructor allows for
// by testing joinable.
TLoopbackHttpsServer::TLoopbackHttpsServer(const std::string& certFile, const std::string& keyFile)
    : fTls(std::make_unique<Tls>()) {
  // A client that goes away in the middle of a reply must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  fTls->Context = SSL_CTX_new(TLS_server_method());
  if (fTls->Context == nullptr ||
      SSL_CTX_use_certificate_file(fTls->Context, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(fTls->Context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return;
  }
  fListen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0; // the system picks a free port
  socklen_t length = sizeof address;
  if (fListen < 0 || bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fListen, 16) != 0 ||
      getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  // Set before the thread starts.
  fPort = ntohs(address.sin_port);
  fThread = std::thread([this] { Serve(); });
}

// The order is stop, join, close: the thread polls the listening socket until it ends, so the
// descriptor must stay open until then.
TLoopbackHttpsServer::~TLoopbackHttpsServer() {
  fStop = true;
  if (fThread.joinable()) {
    fThread.join();
  }
  if (fListen >= 0) {
    close(fListen);
  }
}

std::string TLoopbackHttpsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(fPort) + path;
}

void TLoopbackHttpsServer::Reply(const std::string& path, TScriptedReply reply) {
  ReplySequence(path, {std::move(reply)});
}

// Replaces whatever was still queued for the path, including the rest of a half-used sequence.
void TLoopbackHttpsServer::ReplySequence(const std::string& path,
                                         std::vector<TScriptedReply> replies) {
  std::lock_guard lock(fLock);
  fReplies[path] = std::deque<TScriptedReply>(std::make_move_iterator(replies.begin()),
                                              std::make_move_iterator(replies.end()));
}

// Under fLock.
TScriptedReply TLoopbackHttpsServer::NextReply(const std::string& path) {
  const auto found = fReplies.find(path);
  // An unscripted path and an empty sequence both answer 404.
  if (found == fReplies.end() || found->second.empty()) {
    TScriptedReply missing;
    missing.Status = 404;
    missing.Body = "not found";
    return missing;
  }
  TScriptedReply reply = found->second.front();
  // The last reply stays and repeats: a sequence of 500 and 200 answers 500, 200, 200 and so on.
  if (found->second.size() > 1) {
    found->second.pop_front();
  }
  return reply;
}

std::vector<TRecordedRequest> TLoopbackHttpsServer::Requests() const {
  std::lock_guard lock(fLock);
  return fRequests;
}

// Requests that came before the call count too, as the condition is tested before waiting. False
// means 20 seconds passed without enough of them.
bool TLoopbackHttpsServer::WaitForRequests(size_t count) const {
  std::unique_lock lock(fLock);
  return fArrived.wait_for(lock, std::chrono::seconds(20),
                           [&] { return fRequests.size() >= count; });
}

int TLoopbackHttpsServer::FailedHandshakes() const {
  std::lock_guard lock(fLock);
  return fFailedHandshakes;
}

bool TLoopbackHttpsServer::WaitForFailedHandshakes(int count) const {
  std::unique_lock lock(fLock);
  return fArrived.wait_for(lock, std::chrono::seconds(20),
                           [&] { return fFailedHandshakes >= count; });
}

void TLoopbackHttpsServer::Serve() {
  while (!fStop) {
    pollfd waiting{fListen, POLLIN, 0};
    // Waits at most 50 ms at a time, because a blocking accept would not notice fStop. A timeout
    // and an error both lead back to the test of the flag.
    if (poll(&waiting, 1, 50) <= 0) {
      continue;
    }
    const int connection = accept(fListen, nullptr, nullptr);
    if (connection < 0) {
      continue;
    }
    // The next connection is accepted only after this one is finished, so a stalled reply holds up
    // later clients, which wait in the listen queue.
    Handle(connection);
    close(connection);
  }
}

// Serves one request and ends the TLS session. The socket stays the caller's to close; SSL_free
// does not close a descriptor given through SSL_set_fd.
void TLoopbackHttpsServer::Handle(int socket) {
  SSL* ssl = SSL_new(fTls->Context);
  SSL_set_fd(ssl, socket);
  const auto finish = [&] {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  };
  if (SSL_accept(ssl) != 1) {
    {
      std::lock_guard lock(fLock);
      ++fFailedHandshakes;
    }
    fArrived.notify_all();
    // OpenSSL keeps its errors in a queue per thread, and leftovers could confuse the next
    // connection.
    ERR_clear_error();
    SSL_free(ssl);
    return;
  }
  std::string data;
  char buffer[16384];
  size_t headerEnd = std::string::npos;
  // Stays 0 without a Content-Length, so such a request ends at its blank line.
  size_t wanted = 0;
  while (!fStop) {
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) {
      break;
    }
    const int read = SSL_read(ssl, buffer, sizeof buffer);
    if (read <= 0) {
      finish();
      return;
    }
    data.append(buffer, static_cast<size_t>(read));
    // Searches the whole of the data so far, so a blank line split between two reads is still
    // found.
    if (headerEnd == std::string::npos &&
        (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
      const std::string head = Lower(data.substr(0, headerEnd));
      if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text, CRLF and colon included; strtoul skips the blanks
        // before the number.
        wanted = std::strtoul(head.c_str() + at + 17, nullptr, 10);
      }
    }
  }
  TRecordedRequest request;
  const std::string head = data.substr(0, headerEnd);
  const size_t firstLineEnd = head.find("\r\n");
  const std::string firstLine = head.substr(0, firstLineEnd);
  const size_t blank = firstLine.find(' ');
  request.Method = firstLine.substr(0, blank);
  // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so 6 - 3 - 1 = 2 characters are taken: "/a".
  request.Path = firstLine.substr(blank + 1, firstLine.find(' ', blank + 1) - blank - 1);
  size_t at = firstLineEnd;
  // `at` stands on the CRLF before the next header line, hence the + 2. A repeated header keeps
  // its last value.
  while (at != std::string::npos && at < head.size()) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string line =
        head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    if (const size_t colon = line.find(':'); colon != std::string::npos) {
      const size_t valueStart = line.find_first_not_of(' ', colon + 1);
      request.Headers[Lower(line.substr(0, colon))] =
          valueStart == std::string::npos ? "" : line.substr(valueStart);
    }
    at = next;
  }
  request.Body = data.substr(headerEnd + 4, wanted);
  request.Raw = data.substr(0, headerEnd + 4 + wanted);
  TScriptedReply reply;
  {
    std::lock_guard lock(fLock);
    // The reply is chosen under the same lock that records the request, so a test that has seen
    // the request can script the next reply without changing this one.
    reply = NextReply(request.Path);
    fRequests.push_back(request);
  }
  fArrived.notify_all();
  // Until the client goes away or the server stops.
  const auto stall = [&] {
    while (!fStop) {
      pollfd waiting{socket, POLLIN, 0};
      // The socket also turns readable when the peer closes, which is how a departing client ends
      // the stall.
      if (poll(&waiting, 1, 20) > 0) {
        break;
      }
    }
  };
  if (reply.Stall) {
    stall();
    finish();
    return;
  }
  const bool generated = reply.GeneratedSize > 0;
  const std::uint64_t size = generated ? reply.GeneratedSize : reply.Body.size();
  std::string answer = "HTTP/1.1 " + std::to_string(reply.Status) +
                       " Scripted\r\nContent-Type: application/octet-stream\r\n";
  // Without a size the client can tell the end of the body only from the close of the connection.
  if (!reply.OmitSize) {
    answer += "Content-Length: " + std::to_string(size) + "\r\n";
  }
  if (!reply.Location.empty()) {
    answer += "Location: " + reply.Location + "\r\n";
  }
  answer += "Connection: close\r\n\r\n";
  if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0) {
    finish();
    return;
  }
  // The generated bytes repeat every 256, so one buffer serves every piece.
  std::string pattern;
  if (generated) {
    // A piece starts at an offset of 0 to 255, so 256 spare bytes keep it inside the buffer. With
    // chunks of 1000, the second starts at 1000 & 0xFF = 232 and ends before 1232 of 1256.
    const std::size_t span = std::max<std::size_t>(reply.ChunkSize, 1) + 256;
    pattern.resize(span);
    for (std::size_t i = 0; i < span; ++i) {
      pattern[i] = GeneratedByte(i);
    }
  }
  // At least 1, or a chunk size of 0 would never advance the loop.
  const std::size_t chunk = std::max<std::size_t>(reply.ChunkSize, 1);
  std::uint64_t sent = 0;
  while (sent < size && !fStop) {
    std::uint64_t piece = std::min<std::uint64_t>(chunk, size - sent);
    // Cuts the piece so that `sent` lands exactly on a limit, which the equality tests below rely
    // on. With chunks of 1000 and DropAfter 1500, pieces of 1000 and 500 go out before the drop. A
    // negative limit means none.
    for (const std::int64_t limit : {reply.StallAfter, reply.DropAfter}) {
      if (limit >= 0 && sent < static_cast<std::uint64_t>(limit)) {
        piece = std::min<std::uint64_t>(piece, static_cast<std::uint64_t>(limit) - sent);
      }
    }
    if (reply.StallAfter >= 0 && sent == static_cast<std::uint64_t>(reply.StallAfter)) {
      stall();
      finish();
      return;
    }
    if (reply.DropAfter >= 0 && sent == static_cast<std::uint64_t>(reply.DropAfter)) {
      SSL_free(ssl); // no close_notify: the peer sees a broken connection
      return;
    }
    const char* from = generated ? pattern.data() + (sent & 0xFF) : reply.Body.data() + sent;
    if (SSL_write(ssl, from, static_cast<int>(piece)) <= 0) {
      break;
    }
    sent += piece;
    if (reply.ChunkDelay.count() > 0 && sent < size) {
      std::this_thread::sleep_for(reply.ChunkDelay); // a real peer that is slow, not a test wait
    }
  }
  finish();
}

} // namespace qev::testing
