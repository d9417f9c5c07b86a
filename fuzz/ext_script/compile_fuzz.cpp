// Feeds arbitrary text to the compiler (as program and as unit, with an include handler that
// offers more of the same text) and loads whatever compiles; programs that cannot loop (no
// backward jump, no call of a script routine) are also run. Nothing may crash or hang.
#include "extension/script/bytecode.h"
#include "fuzz/ext_script/fuzz_host.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace qev::ext::script;

namespace {

// True when every jump goes forward and no script routine is called: such code ends quickly.
bool RunsStraight(const std::string& code) {
  ModuleCode m;
  std::string error;
  if (!ReadModule(code, m, error) || !m.units.empty())
    return false;
  for (const FunctionCode& f : m.functions)
    for (size_t pc = 0; pc < f.code.size(); ++pc) {
      const Instr& in = f.code[pc];
      const OpInfo& info = InfoOf(in.op);
      uint32_t target = info.a == Operand::Target ? in.a : info.b == Operand::Target ? in.b : ~0u;
      if (target != ~0u && target <= pc)
        return false;
      if (in.op == Op::Call || in.op == Op::LoadRoutine)
        for (const FunctionCode& g : m.functions)
          if (UpperName(g.name) == m.sites[info.a == Operand::Site ? in.a : in.b].name)
            return false;
    }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  if (engine->CompileProgram(text, code) && engine->Load(code) && RunsStraight(code))
    engine->Run();
  engine->CompileUnit(text, code, "unit");
  return 0;
}
