// HTTP(S) requests of the worker threads of the extension and the client: form and raw POSTs,
// GETs into memory or into a file. Certificates are always verified (against the system's
// authorities, or a file of authorities the caller names); a request ends at its timeouts or when
// the caller's stop request is seen, at once when the caller also wakes it. Blocking: call from
// worker threads only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qev::platform {

class Clock;

// Wakes a running request from another thread, so that it asks StopRequested at once instead of
// at the next byte or the next second; a wake before the request runs is kept for it.
class HttpWaker {
public:
  HttpWaker();
  ~HttpWaker();
  HttpWaker(const HttpWaker&) = delete;
  HttpWaker& operator=(const HttpWaker&) = delete;
  void Wake(); // any thread

  struct State;
  const std::shared_ptr<State>& Shared() const { return fState; }

private:
  std::shared_ptr<State> fState;
};

struct HttpOptions {
  // A PEM file of the authorities to trust instead of the system's; empty: the system's.
  std::string CaFile;
  std::chrono::milliseconds ConnectTimeout{30000};
  // A transfer that moves no byte for this long is abandoned; long downloads are not cut short.
  std::chrono::milliseconds StallTimeout{60000};
  // Asked while the request runs, at every progress step and every wake; true ends it as
  // cancelled.
  std::function<bool()> StopRequested;
  // Set: the stall is measured on this clock (also a test's virtual one) instead of the real
  // time, and a stalled transfer ends as Failed.
  Clock* StallClock = nullptr;
  HttpWaker* Waker = nullptr;
  // Told the size the server announced (0 when it gave none) and the bytes received so far, on
  // the requesting thread, whenever the transfer moves.
  std::function<void(std::int64_t total, std::int64_t received)> OnProgress;
  std::string UserAgent;  // empty: none is sent
  bool Tls12Only = false; // TLS 1.2 and nothing older or newer
  bool Http11Only = false;
};

enum class HttpOutcome { Ok, Failed, Cancelled };

struct HttpResult {
  HttpOutcome Outcome = HttpOutcome::Failed;
  int Status = 0;    // the server's HTTP status; 0 when none came
  std::string Body;  // the reply's bytes (empty for a GET into a file)
  std::string Error; // why it failed, for the log
  // Succeeded: the transfer completed and the server answered 2xx.
  bool Succeeded() const { return Outcome == HttpOutcome::Ok && Status >= 200 && Status < 300; }
};

struct FormField {
  std::string Name;
  std::string Value;
};

// The percent-encoding of a form value (application/x-www-form-urlencoded: unreserved bytes stay,
// a blank is "+", every other byte %XX).
std::string UrlEncode(std::string_view text);
// name=value pairs joined by "&", names and values encoded.
std::string EncodeForm(const std::vector<FormField>& fields);

// POSTs the body as it stands, with the content type given.
HttpResult HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
                    const HttpOptions& options = {});
// POSTs the fields as an encoded form.
HttpResult HttpPostForm(const std::string& url, const std::vector<FormField>& fields,
                        const HttpOptions& options = {});
// One part of a multipart form: a text field ("text/plain"), or a file's bytes under a file
// name ("application/octet-string").
struct MultipartField {
  std::string Name;
  std::string Value;
  std::string FileName; // empty: a text field
};
// The multipart/form-data body of the parts, in the form the update service reads: each part but
// the first preceded by CR LF, a file name on a line of its own after a tab, the closing boundary
// after the last part. Quotes inside names and file names are doubled.
std::string EncodeMultipart(const std::vector<MultipartField>& parts, std::string_view boundary);
HttpResult HttpPostMultipart(const std::string& url, const std::vector<MultipartField>& parts,
                             std::string_view boundary, const HttpOptions& options = {});

HttpResult HttpGet(const std::string& url, const HttpOptions& options = {});
// GETs into `path`: written under a temporary name beside it and renamed into place only when the
// whole reply came with a 2xx status, so a broken download never stands where a file is expected.
HttpResult HttpGetToFile(const std::string& url, const std::string& path,
                         const HttpOptions& options = {});
// GETs straight into `path`, which is created anew; a failed transfer leaves what arrived there
// for the caller to judge.
HttpResult HttpGetIntoFile(const std::string& url, const std::string& path,
                           const HttpOptions& options = {});

} // namespace qev::platform
