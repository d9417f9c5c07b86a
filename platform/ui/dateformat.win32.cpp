// The user's short date format from the system's locale data: LOCALE_SSHORTDATE of the user's
// default locale (or of a named one).
#include "platform/ui/dateformat.h"

#include "platform/wide_text.h"

#include <windows.h>

namespace qev::platform::ui {

namespace {

std::string FormatOf(const wchar_t* locale) {
  wchar_t pattern[LOCALE_NAME_MAX_LENGTH * 4] = {};
  if (GetLocaleInfoEx(locale, LOCALE_SSHORTDATE, pattern,
                      static_cast<int>(sizeof pattern / sizeof pattern[0])) == 0) {
    return std::string(FallbackDateFormat);
  }
  const std::string format = DateFormatFromWindows(Utf8FromWide(pattern));
  return format.empty() ? std::string(FallbackDateFormat) : format;
}

} // namespace

std::string ShortDateFormatOf(const std::string& locale) {
  return FormatOf(WideFromUtf8(locale).c_str());
}

std::string UserShortDateFormat() {
  return FormatOf(LOCALE_NAME_USER_DEFAULT);
}

} // namespace qev::platform::ui
