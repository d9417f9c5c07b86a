// A "get" reply as the service might send it, damaged or hostile: the reply's split into data,
// package and update record, the package text's files in a store, the unit lookups and the
// language constants over what it placed. Nothing may crash; every text lands where it belongs,
// and the package text kept for the cache is its lines joined.
#include "client/cross_controls/text_manager.h"
#include "client/shell/Interf.gui.packages.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace packages_fuzz {

using namespace qev::client;

QEV_FUZZ_TARGET(fuzz_client_shell_packages, const uint8_t* data, size_t size) {
  const std::u16string reply =
      qev::common::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  TGetReply parsed = ParseGetReply(reply);
  if (ArchiveDue(parsed.Record) && ContentHash(parsed.Record).size() != 32)
    __builtin_trap();
  // The package's span, when its breaks are all CR LF, is kept for the cache in place of its
  // lines joined: the two must be the same text.
  if (parsed.PackageSpanJoined && !parsed.PackageLines.empty()) {
    std::u16string joined;
    for (size_t i = 0; i < parsed.PackageLines.size(); ++i)
      joined += (i > 0 ? u"\r\n" : u"") + parsed.PackageLines[i];
    if (joined != parsed.PackageSpan)
      __builtin_trap();
  }
  (void)TakeScriptNameLine(parsed.Data);
  // The reply's own lines are read as a package text too, so that package texts are fuzzed
  // without a marker in front of them.
  TTextManager store;
  UnpackPackageText(parsed.PackageLines, store);
  std::vector<std::u16string> whole;
  size_t start = 0;
  for (size_t i = 0; i <= reply.size(); ++i)
    if (i == reply.size() || reply[i] == u'\n') {
      whole.push_back(reply.substr(start, i - start));
      start = i + 1;
    }
  UnpackPackageText(whole, store);
  std::u16string text;
  for (const char16_t* unit : {u"glob_tools", u"game_cards_deck", u"main"})
    (void)GetScriptUnit(store, unit, text);
  for (const std::u16string& constant : LoadLanguageConstants(store))
    if (constant.find(u'=') == std::u16string::npos)
      __builtin_trap();
  return 0;
}

} // namespace packages_fuzz
