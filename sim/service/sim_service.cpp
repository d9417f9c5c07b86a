// The scripted peer: a loopback listener, blocking reads with a time-out, and OpenSSL's server
// side for STARTTLS.
#include "sim/service/sim_service.h"

#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::sim {

namespace {

// Plays the server end of loopback connections for a test script, in clear or under TLS.
// ScriptedPeer listens from its constructor on; Serve and ServeEach start a thread that accepts a
// client, wraps its socket in a connection object and hands that to the script. The connection
// collects incoming bytes in one buffer and goes from plain socket calls to OpenSSL once StartTls
// has succeeded. The certificates come from an authority built in memory and travel as PEM text.
// The thread uses the peer's fields, so it is joined before they go.
constexpr int ReadTimeoutMs = 5000;

std::string ToPem(X509* cert) {
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(out, &data);
  // The bytes still belong to the BIO, so they are copied before it is freed.
  std::string text(data, static_cast<size_t>(size));
  BIO_free(out);
  return text;
}

std::string ToPem(EVP_PKEY* key) {
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(out, &data);
  std::string text(data, static_cast<size_t>(size));
  BIO_free(out);
  return text;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // The certificate takes a copy of the extension, so this one is still ours to free.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Without an issuer the certificate names itself as issuer and is marked as an authority; with one
// it is an end certificate under that issuer. In both cases issuerKey signs, so a self-signed one
// needs its own key passed there.
X509* MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
               long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 version 3, which extensions need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour back keeps the certificate valid for a clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  AddExtension(cert, issuer != nullptr ? issuer : cert, NID_basic_constraints,
               issuer != nullptr ? "CA:FALSE" : "critical,CA:TRUE");
  X509_sign(cert, issuerKey, EVP_sha256());
  return cert;
}

class SocketPeerConnection final : public PeerConnection {
public:
  SocketPeerConnection(int socket, const TestCertificates& certificates)
      : fSocket(socket), fCertificates(certificates) {}
  ~SocketPeerConnection() override { Close(); }

  // With "<a/>\r\n<b" pending and the marker "\r\n", this returns "<a/>\r\n" and keeps "<b". When
  // a read fails, the result is empty but the partial text stays pending.
  std::string ReadUntil(std::string_view marker) override {
    for (;;) {
      size_t at = fPending.find(marker);
      if (at != std::string::npos) {
        std::string result = fPending.substr(0, at + marker.size());
        fPending.erase(0, at + marker.size());
        return result;
      }
      if (!ReadSome()) {
        return {};
      }
    }
  }

  void Send(std::string_view bytes) override {
    if (fSsl != nullptr) {
      SSL_write(fSsl, bytes.data(), static_cast<int>(bytes.size()));
      return;
    }
    while (!bytes.empty() && fSocket >= 0) {
      ssize_t put = ::send(fSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (put <= 0) {
        return;
      }
      bytes.remove_prefix(static_cast<size_t>(put));
    }
  }

  bool StartTls(PeerTls version) override {
    fContext = SSL_CTX_new(TLS_server_method());
    // Only the lowest version is set: Tls12 still lets both sides agree on TLS 1.3, while
    // Tls13Only fails the handshake of a client that stops at 1.2.
    SSL_CTX_set_min_proto_version(fContext,
                                  version == PeerTls::Tls13Only ? TLS1_3_VERSION : TLS1_2_VERSION);
    BIO* certIn = BIO_new_mem_buf(fCertificates.CertPem.data(),
                                  static_cast<int>(fCertificates.CertPem.size()));
    X509* cert = PEM_read_bio_X509(certIn, nullptr, nullptr, nullptr);
    BIO_free(certIn);
    BIO* keyIn =
        BIO_new_mem_buf(fCertificates.KeyPem.data(), static_cast<int>(fCertificates.KeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyIn, nullptr, nullptr, nullptr);
    BIO_free(keyIn);
    SSL_CTX_use_certificate(fContext, cert);
    SSL_CTX_use_PrivateKey(fContext, key);
    // The context holds its own references to both, so these can be released.
    X509_free(cert);
    EVP_PKEY_free(key);
    fSsl = SSL_new(fContext);
    SSL_set_fd(fSsl, fSocket);
    // Under TLS, OpenSSL reads the socket itself, without the poll in ReadSome, so the limit is
    // set on the socket. It covers the handshake and each later SSL_read.
    timeval timeout{ReadTimeoutMs / 1000, 0};
    ::setsockopt(fSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool accepted = SSL_accept(fSsl) == 1;
    ERR_clear_error();
    if (!accepted) {
      SSL_free(fSsl);
      fSsl = nullptr;
    }
    return accepted;
  }

  // The TLS shutdown still writes to the socket, so it comes before the close. Each field is reset
  // once released, which lets a script call Close itself and the destructor call it again.
  void Close() override {
    if (fSsl != nullptr) {
      SSL_shutdown(fSsl);
      SSL_free(fSsl);
      fSsl = nullptr;
    }
    if (fContext != nullptr) {
      SSL_CTX_free(fContext);
      fContext = nullptr;
    }
    if (fSocket >= 0) {
      ::close(fSocket);
      fSocket = -1;
    }
  }

private:
  bool ReadSome() {
    if (fSocket < 0) {
      return false;
    }
    char buffer[4096];
    if (fSsl != nullptr) {
      int got = SSL_read(fSsl, buffer, sizeof buffer);
      if (got <= 0) {
        // OpenSSL's error queue belongs to the thread; entries left in it could be taken for the
        // failure of a later call.
        ERR_clear_error();
        return false;
      }
      fPending.append(buffer, static_cast<size_t>(got));
      return true;
    }
    pollfd entry{fSocket, POLLIN, 0};
    if (::poll(&entry, 1, ReadTimeoutMs) <= 0) {
      return false;
    }
    ssize_t got = ::recv(fSocket, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return false;
    }
    fPending.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int fSocket;
  // A reference to the peer's own certificates: the connection must not outlive the ScriptedPeer.
  const TestCertificates& fCertificates;
  SSL_CTX* fContext = nullptr;
  SSL* fSsl = nullptr;
  // Bytes received, decrypted when under TLS, that ReadUntil has not returned yet.
  std::string fPending;
};

} // namespace

int ListenOnLoopback(uint16_t& port) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind picks a free one, and getsockname reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) {
      ::close(listener);
    }
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(address.sin_port);
  return listener;
}

TestCertificates MakeTestCertificates(std::string_view dnsName, std::string_view alsoNamed) {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  X509* ca = MakeCert(caKey, "qev test authority", nullptr, caKey, 1);
  X509* server = MakeCert(serverKey, std::string(dnsName).c_str(), ca, caKey, 2);
  std::string san = "DNS:" + std::string(dnsName);
  if (!alsoNamed.empty()) {
    san += ",DNS:" + std::string(alsoNamed);
  }
  AddExtension(server, ca, NID_subject_alt_name, san.c_str());
  // Adding the names changed the signed content, so the signature from MakeCert no longer fits and
  // the certificate is signed again.
  X509_sign(server, caKey, EVP_sha256());
  TestCertificates result{ToPem(ca), ToPem(server), ToPem(serverKey)};
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(serverKey);
  EVP_PKEY_free(caKey);
  return result;
}

ScriptedPeer::ScriptedPeer(TestCertificates certificates) : fCertificates(std::move(certificates)) {
  // The peer writes TLS records to clients that may have gone: a test process must not die of
  // it.
  std::signal(SIGPIPE, SIG_IGN);
  // Listening starts here, so a client may connect before Serve is called; it waits in the
  // backlog.
  fListener = ListenOnLoopback(fPort);
}

ScriptedPeer::~ScriptedPeer() {
  // Set before the join, because the loop of ServeEach ends only on this flag.
  fStop = true;
  Wait();
  if (fListener >= 0) {
    ::close(fListener);
  }
}

void ScriptedPeer::Serve(std::function<void(PeerConnection&)> script) {
  // Assigning to a thread that is still joinable would terminate the process, so the earlier
  // script is waited for.
  Wait();
  fThread = std::thread([this, script = std::move(script)] {
    pollfd entry{fListener, POLLIN, 0};
    if (::poll(&entry, 1, ReadTimeoutMs) <= 0) {
      return;
    }
    int socket = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      return;
    }
    SocketPeerConnection connection(socket, fCertificates);
    script(connection);
  });
}

void ScriptedPeer::ServeEach(std::function<void(PeerConnection&, int)> script) {
  Wait();
  fThread = std::thread([this, script = std::move(script)] {
    for (int index = 0; !fStop;) {
      pollfd entry{fListener, POLLIN, 0};
      // A short wait, so that the loop sees fStop within about 50 ms while no client comes.
      if (::poll(&entry, 1, 50) <= 0) {
        continue;
      }
      int socket = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) {
        continue;
      }
      SocketPeerConnection connection(socket, fCertificates);
      script(connection, index++);
    }
  });
}

// After ServeEach this returns only once fStop is set, which the destructor does; after Serve,
// when the script ends or no client came in time.
void ScriptedPeer::Wait() {
  if (fThread.joinable()) {
    fThread.join();
  }
}

} // namespace qev::sim
