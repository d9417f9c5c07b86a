// HTTP(S) over libcurl on every system (OpenSSL here, Schannel in the Windows build). Each
// request is one easy handle of its own, so worker threads never share curl state.
#include "platform/http.h"

#include "platform/curl_api.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace qev::platform {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

struct Transfer {
  std::string* Memory = nullptr;
  std::ofstream* File = nullptr;
  const HttpOptions* Options = nullptr;
  bool Cancelled = false;
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->File != nullptr) {
    transfer->File->write(data, static_cast<std::streamsize>(bytes));
    return transfer->File->good() ? bytes : 0;
  }
  transfer->Memory->append(data, bytes);
  return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->Options->StopRequested && transfer->Options->StopRequested()) {
    transfer->Cancelled = true;
    return 1; // aborts the transfer
  }
  return 0;
}

struct Request {
  std::string Url;
  const std::string* Body = nullptr; // null: a GET
  std::string ContentType;
};

HttpResult Perform(const Request& request, Transfer& transfer) {
  HttpResult result;
  const CurlApi* api = Curl(&result.Error);
  if (api == nullptr)
    return result;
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
  api->EasySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api->EasySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api->EasySetopt(h, CURLOPT_MAXREDIRS, 5L);
  api->EasySetopt(h, CURLOPT_NOSIGNAL, 1L);
  // Verification is never switched off: a server that does not prove itself is a failure.
  api->EasySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api->EasySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.CaFile.empty()) {
    api->EasySetopt(h, CURLOPT_CAINFO, options.CaFile.c_str());
#ifdef _WIN32
    // Schannel cannot ask a test authority's revocation list.
    api->EasySetopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
#endif
  }
  api->EasySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
  api->EasySetopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api->EasySetopt(
      h, CURLOPT_LOW_SPEED_TIME,
      static_cast<long>(std::max<std::int64_t>(1, options.StallTimeout.count() / 1000)));
  api->EasySetopt(h, CURLOPT_WRITEFUNCTION, Receive);
  api->EasySetopt(h, CURLOPT_WRITEDATA, &transfer);
  api->EasySetopt(h, CURLOPT_NOPROGRESS, 0L);
  api->EasySetopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
  api->EasySetopt(h, CURLOPT_XFERINFODATA, &transfer);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, api->SlistFreeAll);
  if (request.Body != nullptr) {
    // No "Expect: 100-continue": the body goes at once, as the service expects.
    curl_slist* list = api->SlistAppend(nullptr, ("Content-Type: " + request.ContentType).c_str());
    list = api->SlistAppend(list, "Expect:");
    headers.reset(list);
    api->EasySetopt(h, CURLOPT_HTTPHEADER, headers.get());
    api->EasySetopt(h, CURLOPT_POST, 1L);
    api->EasySetopt(h, CURLOPT_POSTFIELDS, request.Body->data());
    api->EasySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body->size()));
  }
  const CURLcode code = api->EasyPerform(h);
  long status = 0;
  api->EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.Status = static_cast<int>(status);
  if (transfer.Cancelled) {
    result.Outcome = HttpOutcome::Cancelled;
    result.Error = "cancelled";
    return result;
  }
  if (code != CURLE_OK) {
    result.Error = api->EasyStrerror(code);
    return result;
  }
  result.Outcome = HttpOutcome::Ok;
  if (!result.Succeeded()) {
    result.Error = "HTTP status " + std::to_string(status);
  }
  return result;
}

HttpResult ToMemory(const Request& request, const HttpOptions& options) {
  std::string body;
  Transfer transfer{&body, nullptr, &options};
  HttpResult result = Perform(request, transfer);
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

std::string UrlEncode(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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
    if (!out.empty()) {
      out += '&';
    }
    out += UrlEncode(field.Name) + "=" + UrlEncode(field.Value);
  }
  return out;
}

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
  partial += ".part";
  HttpResult result;
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file) {
      result.Error = "cannot write " + path;
      return result;
    }
    Transfer transfer{nullptr, &file, &options};
    result = Perform(Request{url, nullptr, {}}, transfer);
    file.close();
    if (result.Succeeded() && !file) {
      result.Outcome = HttpOutcome::Failed;
      result.Error = "cannot write " + path;
    }
  }
  std::error_code ec;
  if (!result.Succeeded()) {
    fs::remove(partial, ec);
    return result;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    // Some systems rename onto no existing file.
    fs::remove(target, ec);
    fs::rename(partial, target, ec);
  }
  if (ec) {
    fs::remove(partial, ec);
    result.Outcome = HttpOutcome::Failed;
    result.Error = "cannot write " + path;
  }
  return result;
}

} // namespace qev::platform
