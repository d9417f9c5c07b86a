// Formatting and date arithmetic behind the library's Format, FormatFloat, FormatDateTime and the
// date functions. Numbers use "." and dates read and write as yyyy-mm-dd hh:nn:ss whatever the
// locale, so that scripts behave the same on every machine.
#pragma once

#include "extension/script/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace qev::ext::script {

// Format("%d items, %s", [3, "x"]): %d %u %x %s %f %e %g %n %m with flags, width and precision.
std::string FormatText(std::string_view format, const std::vector<Value>& args);
// FormatFloat("#,##0.00", 1234.5): 0 and # digit places, "," for thousands, "." for decimals.
std::string FormatFloatPattern(std::string_view pattern, double value);
// FormatDateTime("yyyy-mm-dd hh:nn", now): y m d h n s z tokens; m after h means minutes.
std::string FormatDateTimePattern(std::string_view pattern, double dateTime);
bool ParseDateTime(std::string_view text, bool wantDate, bool wantTime, double& out);
// Raises a ScriptError for a date that does not exist.
double EncodeDateValue(int64_t year, int64_t month, int64_t day);
void DecodeDateValue(double dateTime, int& year, int& month, int& day);

} // namespace qev::ext::script
