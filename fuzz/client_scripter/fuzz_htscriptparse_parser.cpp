// Parses and compiles any text as a script (without running it, which may rightly never end):
// the engine must report bad input as a script error and never crash.
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>

namespace fuzz_htscriptparse_parser {

QEV_FUZZ_TARGET(fuzz_htscriptparse_parser, const uint8_t* data, size_t size) {
  if (size > 1 << 14)
    return 0;
  using namespace qev::client;
  std::u16string text =
      qev::common::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  THtScriptParser parser(text);
  parser.OnGetUnit = [](THtScriptParser&, const std::u16string& name, std::u16string& unit) {
    unit = u"unit " + name +
           u"; interface uses a, b; function f(x): integer; implementation "
           u"function f(x): integer; begin result := x; end; end.";
    return name.size() < 4;
  };
  try {
    parser.Parse();
    parser.Compile();
  } catch (const ScriptException&) {
  } catch (const EVariantError&) {
  }
  return 0;
}

} // namespace fuzz_htscriptparse_parser
