// Feeds arbitrary text to the compiler (as program and as unit, with an include handler that
// offers more of the same text) and loads whatever compiles; programs that cannot loop (no
// backward jump, no call of a script routine) are also run. Nothing may crash or hang.
#include "fuzz/ext_script/fuzz_host.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace compile_fuzz {

using namespace qev::ext::script;

QEV_FUZZ_TARGET(fuzz_ext_script_compile, const uint8_t* data, size_t size) {
  if (size > 64 * 1024)
    return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto engine = fuzzing::MakeFuzzEngine();
  int includes = 0;
  engine->OnGetUnit = [&](Engine&, std::string& name, std::string& unitText) {
    // Every other include is compiled inline, the rest are bound at load.
    if (++includes % 2)
      unitText = name;
  };
  std::string code;
  if (engine->CompileProgram(text, code) && engine->Load(code) && fuzzing::RunsStraight(code))
    engine->Run();
  engine->CompileUnit(text, code, "unit");
  return 0;
}

} // namespace compile_fuzz
