// Dates as the user's locale writes them: the short date format of the user's locale in the date
// picker's notation ("d", "dd", "M", "MM", "yy", "yyyy"; other characters as they stand). The
// system's own pattern is read (nl_langinfo's D_FMT of the user's LC_TIME here, the locale's
// LOCALE_SSHORTDATE on Windows) and converted; names of months and days, which the picker does
// not show, become numbers or go.
#pragma once

#include <string>
#include <string_view>

namespace qev::platform::ui {

// The format where the system gives none.
inline constexpr std::string_view FallbackDateFormat = "dd.MM.yyyy";

std::string UserShortDateFormat();
// The same for a locale named as the system names them ("de_DE.UTF-8" here, "de-DE" on Windows);
// the fallback when the system does not know the locale.
std::string ShortDateFormatOf(const std::string& locale);

// The conversions, for both systems' patterns; empty when the pattern holds no day, month or
// year.
std::string DateFormatFromPosix(std::string_view pattern);
std::string DateFormatFromWindows(std::string_view pattern);

} // namespace qev::platform::ui
