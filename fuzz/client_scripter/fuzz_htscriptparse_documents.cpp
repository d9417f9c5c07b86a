// Reads any text as the documents scripts load (JSON, XML, HTML, chosen by the first byte) and
// writes it back: bad input must be a clear error, never a crash or a runaway recursion.
#include "client/scripter/htscriptparse.library.documents.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace fuzz_htscriptparse_documents {

QEV_FUZZ_TARGET(fuzz_htscriptparse_documents, const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16)
    return 0;
  using namespace qev::client;
  const std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    switch (data[0] % 3) {
    case 0:
      ParseJsonDocument(text)->AsJSON();
      break;
    case 1:
      ParseXmlDocument(text)->AsXML();
      break;
    default:
      ParseHtmlDocument(text)->AsJSON();
      break;
    }
  } catch (const EVariantError&) {
  }
  return 0;
}

} // namespace fuzz_htscriptparse_documents
