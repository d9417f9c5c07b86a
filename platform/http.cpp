// HTTP(S) over libcurl on every system (OpenSSL here, Schannel in the Windows build). Each
// request is one easy handle of its own, so worker threads never share curl state.
#include "platform/http.h"

#include "platform/clock.h"
#include "platform/curl_api.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace qev::platform {

namespace fs = std::filesystem;

// Held by shared_ptr in both the waker and a running request, so it outlives whichever ends first.
// Lock guards both fields.
struct HttpWaker::State {
  std::mutex Lock;
  CURLM* Multi = nullptr; // the request running now
  // Wake sets it and nothing resets it, so a later request with the same waker also starts with
  // one early wake-up, which costs a single extra turn of the loop in Run.
  bool Pending = false;
};

namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// What the curl callbacks work on: one per request, living on the caller's stack until Perform
// returns. Exactly one of Memory and File is set, and Options must not be null.
struct Transfer {
  std::string* Memory = nullptr;
  std::ofstream* File = nullptr;
  const HttpOptions* Options = nullptr;
  bool Cancelled = false;
  std::uint64_t Received = 0;
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  transfer->Received += bytes;
  if (transfer->File != nullptr) {
    transfer->File->write(data, static_cast<std::streamsize>(bytes));
    // A count other than the one given makes curl end the transfer with a write error, so a full
    // disk stops the download at once.
    return transfer->File->good() ? bytes : 0;
  }
  transfer->Memory->append(data, bytes);
  return bytes;
}

int Progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->Options->OnProgress) {
    transfer->Options->OnProgress(total, received);
  }
  if (transfer->Options->StopRequested && transfer->Options->StopRequested()) {
    transfer->Cancelled = true;
    return 1; // aborts the transfer
  }
  return 0;
}

// A code of our own beside curl's: the stall clock ran out.
constexpr CURLcode Stalled = CURL_LAST;

// The transfer on a multi handle of its own, so that a waker can interrupt its wait for data.
CURLcode Run(const CurlApi& api, CURL* h, Transfer& transfer) {
  const HttpOptions& options = *transfer.Options;
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(api.MultiInit(), api.MultiCleanup);
  if (!multi || api.MultiAddHandle(multi.get(), h) != CURLM_OK) {
    return CURLE_OUT_OF_MEMORY;
  }
  // A copy of the pointer, so the state stays valid here even if the HttpWaker is destroyed while
  // the request runs.
  std::shared_ptr<HttpWaker::State> waker =
      options.Waker != nullptr ? options.Waker->Shared() : nullptr;
  if (waker) {
    std::lock_guard lock(waker->Lock);
    waker->Multi = multi.get();
    // Read under the same lock that publishes Multi: a Wake before this point left Pending set,
    // and one after it finds Multi, so no wake is lost between the two.
    if (waker->Pending) {
      api.MultiWakeup(multi.get());
    }
  }
  // A stall measured on a caller's clock is looked at between short waits, since that clock
  // may be a virtual one that moves without waking us.
  const int waitMs = options.StallClock != nullptr ? 50 : 1000;
  std::uint64_t seen = 0;
  TimePoint lastData = options.StallClock != nullptr ? options.StallClock->Now() : TimePoint{};
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (api.MultiPerform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
    // MultiPerform returns CURLM_OK even when the transfer itself failed; the transfer's own
    // result comes only with the DONE message.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = api.MultiInfoRead(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) {
          code = message->data.result;
        }
      }
      break;
    }
    // Asked here as well as in Progress, because a wake-up merely ends the wait below and need not
    // lead to a progress call.
    if (options.StopRequested && options.StopRequested()) {
      transfer.Cancelled = true;
      break;
    }
    if (options.StallClock != nullptr) {
      const TimePoint now = options.StallClock->Now();
      if (transfer.Received != seen) {
        seen = transfer.Received;
        // Only body bytes count as data, so connecting and waiting for the reply run on the same
        // clock. With a timeout of 60000 ms and the last data seen at 10000, a look at 69950 goes
        // on and one at 70000 ends the transfer.
        lastData = now;
      } else if (now - lastData >= options.StallTimeout) {
        code = Stalled;
        break;
      }
    }
    // Returns early on socket activity or a MultiWakeup, otherwise after waitMs, which bounds how
    // late a stop request without a waker is seen.
    if (api.MultiPoll(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
  }
  // Must come before the multi handle is freed on return. Wake holds the same lock during its
  // MultiWakeup call, so once Multi is null here no thread can still be using the handle.
  if (waker) {
    std::lock_guard lock(waker->Lock);
    waker->Multi = nullptr;
  }
  api.MultiRemoveHandle(multi.get(), h);
  return code;
}

struct Request {
  std::string Url;
  const std::string* Body = nullptr; // null: a GET
  std::string ContentType;
};

// The result starts as Failed, so an early return only has to fill in Error. Cancelled and Ok are
// set explicitly.
HttpResult Perform(const Request& request, Transfer& transfer) {
  HttpResult result;
  const CurlApi* api = Curl(&result.Error);
  if (api == nullptr) {
    return result;
  }
  const HttpOptions& options = *transfer.Options;
  if (options.StopRequested && options.StopRequested()) {
    result.Outcome = HttpOutcome::Cancelled;
    result.Error = "cancelled";
    return result;
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(api->EasyInit(), api->EasyCleanup);
  if (!curl) {
    result.Error = "the HTTP client could not be set up";
    return result;
  }
  CURL* h = curl.get();
  api->EasySetopt(h, CURLOPT_URL, request.Url.c_str());
  api->EasySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A request may start on http, but a redirect is followed only to https.
  api->EasySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api->EasySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api->EasySetopt(h, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which would be unsafe with several threads.
  api->EasySetopt(h, CURLOPT_NOSIGNAL, 1L);
  // Verification is never switched off: a server that does not prove itself is a failure.
  api->EasySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate carries the host name of the URL.
  api->EasySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.CaFile.empty()) {
    api->EasySetopt(h, CURLOPT_CAINFO, options.CaFile.c_str());
#ifdef _WIN32
    // Schannel cannot ask a test authority's revocation list.
    api->EasySetopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
#endif
  }
  api->EasySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
  // Without a clock curl measures the stall itself, in whole seconds: 60000 ms gives 60, while 500
  // ms would give 0, which switches the limit off, and is therefore raised to 1.
  if (options.StallClock == nullptr) {
    api->EasySetopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->EasySetopt(
        h, CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::max<std::int64_t>(1, options.StallTimeout.count() / 1000)));
  }
  if (!options.UserAgent.empty()) {
    api->EasySetopt(h, CURLOPT_USERAGENT, options.UserAgent.c_str());
  }
  if (options.Tls12Only) {
    api->EasySetopt(h, CURLOPT_SSLVERSION,
                    static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                        static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  }
  if (options.Http11Only) {
    api->EasySetopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  }
  if (transfer.File != nullptr) {
    api->EasySetopt(h, CURLOPT_BUFFERSIZE, 256L * 1024); // fewer, larger writes
  }
  api->EasySetopt(h, CURLOPT_WRITEFUNCTION, Receive);
  api->EasySetopt(h, CURLOPT_WRITEDATA, &transfer);
  // Curl calls the progress function only when NOPROGRESS is off; without this neither OnProgress
  // nor the stop request would be served from there.
  api->EasySetopt(h, CURLOPT_NOPROGRESS, 0L);
  api->EasySetopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
  api->EasySetopt(h, CURLOPT_XFERINFODATA, &transfer);
  // Curl does not copy the header list, so its owner is declared at this level and lives until
  // after Run.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, api->SlistFreeAll);
  if (request.Body != nullptr) {
    // No "Expect: 100-continue": the body goes at once, as the service expects.
    curl_slist* list = api->SlistAppend(nullptr, ("Content-Type: " + request.ContentType).c_str());
    list = api->SlistAppend(list, "Expect:");
    headers.reset(list);
    api->EasySetopt(h, CURLOPT_HTTPHEADER, headers.get());
    api->EasySetopt(h, CURLOPT_POST, 1L);
    // Curl keeps the pointer without copying, so the body must outlive Run. The explicit size lets
    // it contain zero bytes.
    api->EasySetopt(h, CURLOPT_POSTFIELDS, request.Body->data());
    api->EasySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body->size()));
  }
  const CURLcode code = Run(*api, h, transfer);
  long status = 0;
  api->EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.Status = static_cast<int>(status);
  // Looked at before the code, since an abort from Progress also comes back as a curl error and
  // would otherwise be reported as a failure.
  if (transfer.Cancelled) {
    result.Outcome = HttpOutcome::Cancelled;
    result.Error = "cancelled";
    return result;
  }
  if (code == Stalled) {
    result.Error = "no data arrived for " + std::to_string(options.StallTimeout.count()) + " ms";
    return result;
  }
  if (code != CURLE_OK) {
    result.Error = api->EasyStrerror(code);
    return result;
  }
  result.Outcome = HttpOutcome::Ok;
  // A reply of 404 is a completed transfer: Outcome stays Ok, Status is 404 and Error is set, so
  // callers must ask Succeeded and not Outcome alone.
  if (!result.Succeeded()) {
    result.Error = "HTTP status " + std::to_string(status);
  }
  return result;
}

// The body written into `file` as it arrives (`shown` names it in errors); a write that fails
// fails the result.
HttpResult FetchInto(const std::string& url, const fs::path& file, const std::string& shown,
                     const HttpOptions& options) {
  HttpResult result;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) {
    result.Error = "cannot write " + shown;
    return result;
  }
  Transfer transfer{nullptr, &out, &options};
  result = Perform(Request{url, nullptr, {}}, transfer);
  // Closing flushes what is still buffered, so a write error may show only now. It replaces an Ok
  // outcome only; a cancellation or an earlier error keeps its own text.
  out.close();
  if (result.Outcome == HttpOutcome::Ok && !out) {
    result.Outcome = HttpOutcome::Failed;
    result.Error = "cannot write " + shown;
  }
  return result;
}

HttpResult ToMemory(const Request& request, const HttpOptions& options) {
  std::string body;
  Transfer transfer{&body, nullptr, &options};
  HttpResult result = Perform(request, transfer);
  // Handed over whatever the outcome, so the body of an error reply, or the part that came before
  // a failure, reaches the caller.
  result.Body = std::move(body);
  return result;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') {
      out += '"';
    }
  }
  return out + "\"";
}

} // namespace

HttpWaker::HttpWaker() : fState(std::make_shared<State>()) {}
HttpWaker::~HttpWaker() = default;

void HttpWaker::Wake() {
  std::lock_guard lock(fState->Lock);
  fState->Pending = true;
  if (fState->Multi != nullptr) {
    // A transfer is running, so the library is loaded.
    Curl()->MultiWakeup(fState->Multi);
  }
}

std::string UrlEncode(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be signed; a byte such as 0xC3 would then be negative and index outside
    // Hex. As unsigned it gives 12 and 3, hence "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    }
  }
  return out;
}

std::string EncodeForm(const std::vector<FormField>& fields) {
  std::string out;
  for (const FormField& field : fields) {
    // Even a field with empty name and value adds "=", so an empty text here means the first
    // field. The pairs a, 1 and b, "x y" give "a=1&b=x+y".
    if (!out.empty()) {
      out += '&';
    }
    out += UrlEncode(field.Name) + "=" + UrlEncode(field.Value);
  }
  return out;
}

// Values are copied in unescaped and unchecked, so the caller must choose a boundary that occurs
// in none of them.
std::string EncodeMultipart(const std::vector<MultipartField>& parts, std::string_view boundary) {
  const std::string b(boundary);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const MultipartField& part = parts[i];
    if (i > 0) {
      out += "\r\n";
    }
    out += "--" + b + "\r\nContent-Disposition: form-data; name=" + Quoted(part.Name);
    if (part.FileName.empty()) {
      out += "\r\nContent-Type: text/plain\r\n\r\n";
    } else {
      out += ";\r\n\tfilename=" + Quoted(part.FileName) +
             "\r\nContent-Type: application/octet-string\r\n\r\n";
    }
    out += part.Value;
  }
  out += "\r\n--" + b + "--\r\n";
  return out;
}

HttpResult HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
                    const HttpOptions& options) {
  return ToMemory(Request{url, &body, contentType}, options);
}

HttpResult HttpPostForm(const std::string& url, const std::vector<FormField>& fields,
                        const HttpOptions& options) {
  return HttpPost(url, "application/x-www-form-urlencoded", EncodeForm(fields), options);
}

HttpResult HttpPostMultipart(const std::string& url, const std::vector<MultipartField>& parts,
                             std::string_view boundary, const HttpOptions& options) {
  return HttpPost(url, "multipart/form-data; boundary=" + std::string(boundary),
                  EncodeMultipart(parts, boundary), options);
}

HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
  return ToMemory(Request{url, nullptr, {}}, options);
}

HttpResult HttpGetToFile(const std::string& url, const std::string& path,
                         const HttpOptions& options) {
  const fs::path target = PathOf(path);
  fs::path partial = target;
  // For "a.zip" this is "a.zip.part" in the same folder, which keeps the rename within one volume.
  partial += ".part";
  HttpResult result = FetchInto(url, partial, path, options);
  std::error_code ec;
  if (!result.Succeeded()) {
    fs::remove(partial, ec);
    return result;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    // Some systems rename onto no existing file.
    fs::remove(target, ec);
    // This call sets ec afresh, so the check below judges the second rename and not the removal
    // before it.
    fs::rename(partial, target, ec);
  }
  if (ec) {
    fs::remove(partial, ec);
    result.Outcome = HttpOutcome::Failed;
    result.Error = "cannot write " + path;
  }
  return result;
}

HttpResult HttpGetIntoFile(const std::string& url, const std::string& path,
                           const HttpOptions& options) {
  // No status check is made on the file: the page sent with a 404 ends up in it as well.
  return FetchInto(url, PathOf(path), path, options);
}

} // namespace qev::platform
