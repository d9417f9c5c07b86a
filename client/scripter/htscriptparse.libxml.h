// The few libxml2 functions the HTML reader uses, as a table reached through `LibXml()`. On Linux
// the library is opened when a script first reads HTML, so an engine that reads none never loads
// it (nor ICU and the compressors it pulls in); the Windows build links its static libxml2.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <string>

namespace qev::client {

struct TLibXmlApi {
  htmlDocPtr (*ReadMemory)(const char*, int, const char*, const char*, int);
  void (*FreeDoc)(xmlDocPtr);
  xmlNodePtr (*DocGetRootElement)(const xmlDoc*);
  xmlChar* (*NodeListGetString)(xmlDocPtr, const xmlNode*, int);
  // libxml2's own deallocator, for what the functions above hand out.
  void (*Free)(void*);
};

// The table, or null when libxml2 cannot be loaded (`error` then says why). Thread-safe.
const TLibXmlApi* LibXml(std::string& error);

} // namespace qev::client
