// libxml2 opened on first use.
#include "client/scripter/htscriptparse.libxml.h"
#include "platform/lazy_library.h"

namespace qev::client {

namespace {

// libxml2's deallocator is a variable of the library that a program may set; read at each call.
xmlFreeFunc* CurrentFree = nullptr;

void FreeThroughLibXml(void* p) {
  (*CurrentFree)(p);
}

// Either Api is fully bound and Error is empty, or Api is all null and Error says why.
struct TLoadedLibXml {
  TLibXmlApi Api{};
  std::string Error;
};

TLoadedLibXml Load() {
  static platform::LazyLibrary library({"libxml2.so.2", "libxml2.so"});
  TLoadedLibXml loaded;
  TLibXmlApi& api = loaded.Api;
  const bool all = library.Bind(api.ReadMemory, "htmlReadMemory") &&
                   library.Bind(api.FreeDoc, "xmlFreeDoc") &&
                   library.Bind(api.DocGetRootElement, "xmlDocGetRootElement") &&
                   library.Bind(api.NodeListGetString, "xmlNodeListGetString") &&
                   library.Bind(CurrentFree, "xmlFree");
  if (!all) {
    loaded.Error = library.Error();
    if (loaded.Error.empty())
      loaded.Error = "libxml2 lacks a function this program needs";
    // Binding stops at the first function not found, so earlier members may already be set. The
    // reset makes Free null again, which is what `LibXml()` tests.
    api = TLibXmlApi{};
    return loaded;
  }
  api.Free = FreeThroughLibXml;
  return loaded;
}

} // namespace

const TLibXmlApi* LibXml(std::string& error) {
  // Initialised once, even when several threads make the first call. A failed load is kept too:
  // later calls report the same error without another attempt.
  static const TLoadedLibXml loaded = Load();
  if (loaded.Api.Free == nullptr) {
    error = "the HTML reader is not available: " + loaded.Error;
    return nullptr;
  }
  return &loaded.Api;
}

} // namespace qev::client
