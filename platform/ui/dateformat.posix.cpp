// The user's short date format from the C library's locale data: D_FMT of LC_TIME, as the
// environment (LC_ALL, LC_TIME, LANG) chooses the locale.
#include "platform/ui/dateformat.h"

#include <langinfo.h>
#include <locale.h>

namespace qev::platform::ui {

std::string ShortDateFormatOf(const std::string& locale) {
  const locale_t chosen = newlocale(LC_TIME_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
  if (chosen == static_cast<locale_t>(nullptr)) {
    return std::string(FallbackDateFormat);
  }
  const char* pattern = nl_langinfo_l(D_FMT, chosen);
  std::string format = pattern != nullptr ? DateFormatFromPosix(pattern) : std::string();
  freelocale(chosen);
  return format.empty() ? std::string(FallbackDateFormat) : format;
}

std::string UserShortDateFormat() {
  return ShortDateFormatOf("");
}

} // namespace qev::platform::ui
