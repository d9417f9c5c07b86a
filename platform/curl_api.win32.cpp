// The static libcurl of the Windows build, linked in.
#include "platform/curl_api.h"

namespace qev::platform {

namespace {

bool SetUp() {
  return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

} // namespace

const CurlApi* Curl(std::string* error) {
  static const CurlApi api{
      &curl_easy_init,     &curl_easy_cleanup,  &curl_easy_setopt,      &curl_easy_perform,
      &curl_easy_getinfo,  &curl_easy_strerror, &curl_slist_append,     &curl_slist_free_all,
      &curl_multi_init,    &curl_multi_cleanup, &curl_multi_add_handle, &curl_multi_remove_handle,
      &curl_multi_perform, &curl_multi_poll,    &curl_multi_wakeup,     &curl_multi_info_read};
  // The initialiser runs on the first call only, and threads that call meanwhile wait for it, so
  // curl_global_init is not repeated. Its outcome is kept: after a failure each later call returns
  // null and writes the error text again.
  static const bool ok = SetUp();
  if (!ok && error != nullptr)
    *error = "the HTTP client is not available: libcurl could not be set up";
  return ok ? &api : nullptr;
}

} // namespace qev::platform
