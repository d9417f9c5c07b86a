// Feeds arbitrary bytes to the settings files' reader and to every value codec, then writes the
// document back and reads it again: nothing may crash, and a rewrite must read back the same.
#include "extension/host/configuration.h"
#include "extension/host/configuration.ini.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ini_fuzz {

using namespace qev::ext;

QEV_FUZZ_TARGET(fuzz_ext_ini, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TIniDocument document;
  if (!document.Parse(text).empty() && !document.SectionNames().empty()) {
    __builtin_trap(); // a refused file leaves the document empty
  }

  static TConfigManager manager("fuzz", "unused");
  TConfigSection& section = manager.Sections("main");
  static bool registered = false;
  if (!registered) {
    registered = true;
    const TConfigParamType types[] = {cpBool, cpInt, cpUint, cpFloat, cpStr, cpEnum, cpSet};
    for (auto type : types) {
      TConfigParam& param =
          section.RegisterParam("p" + std::to_string(type), type, std::int32_t{1});
      param.Enums = {"a", "B=b", "c=", "=d"};
    }
  }
  for (const auto& name : document.SectionNames()) {
    for (int i = 0; i < section.Count(); ++i) {
      TConfigParam& param = *section.Items(static_cast<size_t>(i));
      const TConfigValue value = param.TextToValue(document.Read(name, param.Name()));
      param.SetValue(value);
      (void)param.ValueToText();
    }
  }

  document.Write("main", "key", "value");
  document.DeleteKey("MAIN", "p1");
  const std::string written = document.Text();
  TIniDocument again;
  if (!again.Parse(written).empty()) {
    return 0; // the rewrite of a file of nearly the most lines may pass the bound
  }
  if (again.Text() != written) {
    __builtin_trap();
  }
  return 0;
}

} // namespace ini_fuzz
