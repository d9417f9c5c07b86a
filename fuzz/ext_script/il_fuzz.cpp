// Feeds arbitrary bytes to the loader of compiled code, both as they come and wrapped in a valid
// header (of each format it reads) and checksum so that the structural checks behind them are
// reached; code that passes them and cannot loop is run, so forged instructions meet the
// interpreter too. The reader of a file's included units alone must agree with the whole
// reader on every file that one accepts.
#include "extension/script/bytecode.h"
#include "fuzz/ext_script/fuzz_host.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace il_fuzz {

using namespace qev::ext::script;

namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_script_il, const uint8_t* data, size_t size) {
  if (size > 256 * 1024)
    return 0;
  std::string body(reinterpret_cast<const char*>(data), size);
  auto engine = fuzzing::MakeFuzzEngine();
  engine->OnGetILUnit = [&](Engine&, std::string&, std::string& code) { code = body; };
  engine->Load(body);
  // The current form and the fixed-width one before it, which files compiled earlier use.
  for (uint32_t version : {ModuleFormatVersion, OldestModuleFormatVersion}) {
    std::string wrapped = "QEVSCRIL";
    PutU32(wrapped, version);
    PutU32(wrapped, static_cast<uint32_t>(body.size()));
    wrapped += body;
    PutU32(wrapped, ModuleChecksum(body, version));
    ModuleCode whole;
    std::vector<std::string> units;
    std::string error;
    const bool unitsRead = ReadModuleUnits(wrapped, units, error);
    if (ReadModule(wrapped, whole, error) && (!unitsRead || units != whole.units))
      std::abort();
    if (engine->Load(wrapped) && fuzzing::RunsStraight(wrapped))
      engine->Run();
  }
  return 0;
}

} // namespace il_fuzz
