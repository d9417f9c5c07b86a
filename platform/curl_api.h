// libcurl's functions as a table, reached through `Curl()`. On Linux the library is opened on the
// first request, so programs that make none (the script runner, most tests) never load it and the
// dozens of libraries it pulls in; the Windows build links its static libcurl and fills the table
// with those functions.
#pragma once

#include <curl/curl.h>
#include <string>

namespace qev::platform {

struct CurlApi {
  CURL* (*EasyInit)();
  void (*EasyCleanup)(CURL*);
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...);
  CURLcode (*EasyPerform)(CURL*);
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*EasyStrerror)(CURLcode);
  curl_slist* (*SlistAppend)(curl_slist*, const char*);
  void (*SlistFreeAll)(curl_slist*);
};

// The table with curl's global state set up, or null when libcurl cannot be loaded (`error`, when
// given, then says why). Thread-safe.
const CurlApi* Curl(std::string* error = nullptr);

} // namespace qev::platform
