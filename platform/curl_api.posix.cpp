// libcurl opened on first use: its dependencies (TLS, Kerberos, LDAP, ...) cost a program tens of
// milliseconds at start.
#include "platform/curl_api.h"

#include "platform/lazy_library.h"

namespace qev::platform {

namespace {

// Builds the table of libcurl functions on the first call of Curl and keeps the outcome for the
// process. Load binds each function by name, then runs curl's global setup, and Curl hands out the
// table only if both succeeded.
struct LoadedCurl {
  CurlApi Api{};
  bool Ok = false;
  std::string Error;
};

LoadedCurl Load() {
  LoadedCurl loaded;
  // Static, so that the library object outlives this call: the pointers bound from it are used
  // long afterwards.
  static LazyLibrary library({"libcurl.so.4", "libcurl.so"});
  CURLcode (*globalInit)(long) = nullptr;
  CurlApi& api = loaded.Api;
  // The chain stops at the first name that cannot be bound, so a partly filled table never counts
  // as usable.
  const bool all = library.Bind(globalInit, "curl_global_init") &&
                   library.Bind(api.EasyInit, "curl_easy_init") &&
                   library.Bind(api.EasyCleanup, "curl_easy_cleanup") &&
                   library.Bind(api.EasySetopt, "curl_easy_setopt") &&
                   library.Bind(api.EasyPerform, "curl_easy_perform") &&
                   library.Bind(api.EasyGetinfo, "curl_easy_getinfo") &&
                   library.Bind(api.EasyStrerror, "curl_easy_strerror") &&
                   library.Bind(api.SlistAppend, "curl_slist_append") &&
                   library.Bind(api.SlistFreeAll, "curl_slist_free_all") &&
                   library.Bind(api.MultiInit, "curl_multi_init") &&
                   library.Bind(api.MultiCleanup, "curl_multi_cleanup") &&
                   library.Bind(api.MultiAddHandle, "curl_multi_add_handle") &&
                   library.Bind(api.MultiRemoveHandle, "curl_multi_remove_handle") &&
                   library.Bind(api.MultiPerform, "curl_multi_perform") &&
                   library.Bind(api.MultiPoll, "curl_multi_poll") &&
                   library.Bind(api.MultiWakeup, "curl_multi_wakeup") &&
                   library.Bind(api.MultiInfoRead, "curl_multi_info_read");
  if (!all) {
    loaded.Error = library.Error();
    if (loaded.Error.empty())
      loaded.Error = "libcurl lacks a function this program needs";
    return loaded;
  }
  loaded.Ok = globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!loaded.Ok)
    loaded.Error = "libcurl could not be set up";
  return loaded;
}

} // namespace

const CurlApi* Curl(std::string* error) {
  // The language runs this initialisation once even when several threads arrive together; the
  // others wait for it. A failure is kept as well: later calls return null without another
  // attempt.
  static const LoadedCurl loaded = Load();
  if (!loaded.Ok && error != nullptr)
    *error = "the HTTP client is not available: " + loaded.Error;
  return loaded.Ok ? &loaded.Api : nullptr;
}

} // namespace qev::platform
