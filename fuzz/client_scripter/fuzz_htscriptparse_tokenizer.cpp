// Feeds any text to the script tokenizer: it must end with tokens or a parse error, never crash.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace fuzz_htscriptparse_tokenizer {

QEV_FUZZ_TARGET(fuzz_htscriptparse_tokenizer, const uint8_t* data, size_t size) {
  if (size > 1 << 16)
    return 0;
  using namespace qev::client;
  std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  TScriptTokenizer tokenizer(text, nullptr);
  // Every other run goes on past errors, as a tolerant engine does.
  if (size % 2)
    tokenizer.OnError = [](const std::u16string&) { return true; };
  try {
    while (tokenizer.NextToken()) {
    }
  } catch (const ScriptException&) {
  }
  return 0;
}

} // namespace fuzz_htscriptparse_tokenizer
