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
  // A transfer runs on a multi handle of its own, so that another thread can wake its wait.
  CURLM* (*MultiInit)();
  CURLMcode (*MultiCleanup)(CURLM*);
  CURLMcode (*MultiAddHandle)(CURLM*, CURL*);
  CURLMcode (*MultiRemoveHandle)(CURLM*, CURL*);
  CURLMcode (*MultiPerform)(CURLM*, int*);
  CURLMcode (*MultiPoll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
  CURLMcode (*MultiWakeup)(CURLM*);
  CURLMsg* (*MultiInfoRead)(CURLM*, int*);
};

// The table with curl's global state set up, or null when libcurl cannot be loaded (`error`, when
// given, then says why). Thread-safe.
const CurlApi* Curl(std::string* error = nullptr);

} // namespace qev::platform
