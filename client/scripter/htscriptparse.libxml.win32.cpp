// The static libxml2 of the Windows build, linked in.
#include "client/scripter/htscriptparse.libxml.h"

namespace qev::client {

namespace {

void FreeThroughLibXml(void* p) {
  xmlFree(p);
}

} // namespace

const TLibXmlApi* LibXml(std::string&) {
  static const TLibXmlApi api{&htmlReadMemory, &xmlFreeDoc, &xmlDocGetRootElement,
                              &xmlNodeListGetString, &FreeThroughLibXml};
  return &api;
}

} // namespace qev::client
