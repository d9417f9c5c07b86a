// The member table behind the script global `platform`.
#include "client/cross_controls/uplatform.h"

#include "client/cross_controls/funcs.h"

namespace qev::client {

std::optional<bool> TPlatform::Member(std::u16string_view name) const {
  struct Fact {
    std::u16string_view name;
    bool (TPlatform::*read)() const;
  };
  static constexpr Fact Facts[] = {
      {u"ismultiwin", &TPlatform::isMultiWin},
      {u"islibrary", &TPlatform::isLibrary},
      {u"ismobile", &TPlatform::isMobile},
      {u"isandroid", &TPlatform::isAndroid},
      {u"isios", &TPlatform::isIOs},
      {u"isdesktop", &TPlatform::isDeskTop},
      {u"iswindows", &TPlatform::isWindows},
      {u"ismacos", &TPlatform::isMacOs},
      {u"ispaymentsprohibited", &TPlatform::isPaymentsProhibited},
  };
  const std::u16string lower = LowerAscii(name);
  for (const auto& fact : Facts)
    if (fact.name == lower)
      return (this->*fact.read)();
  return std::nullopt;
}

} // namespace qev::client
