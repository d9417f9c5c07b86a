// The parts of the built-in library that the global engine registers after the interpreter's own
// routines: plain functions, the routines on the raw argument stack, and the library's classes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qev::client {

class THtScriptParser;
class Variant;
struct VarArray;

// A file name as scripts give it, as a path of this system.
std::filesystem::path PathOf(const std::u16string& name);

// Bytes as the TBytes of scripts (an array of byte values) and back.
Variant BytesToArray(std::string_view bytes);
std::string ArrayToBytes(const Variant& value);

// A member of the string helper on a plain text beyond those the evaluator answers itself (the
// name lower-cased); false when the helper has no such member.
bool LibraryTextMember(const std::u16string& s, const std::u16string& name,
                       const std::vector<Variant>& args, Variant& result);

// The platform's Format of a text with the values of an array (failures raise EVariantError).
std::u16string FormatValues(const std::u16string& format, const VarArray& values);
// FloatToStrF as the platform's SysUtils writes it: format 0 general, 1 exponent, 2 fixed,
// 3 number (thousands separated by ","), 4 currency ("$" after the number); any other gives "".
std::u16string FloatToStrFText(double value, int32_t format, int32_t precision, int32_t digits);
// The platform's FormatFloat: "0" and "#" digit places, "." and ",", "E+0" exponents, quoted and
// other literal text, and up to three ";" sections for positive, negative and zero values.
std::u16string FormatFloatPattern(const std::u16string& pattern, double value);

// Days since 1899-12-30 of a day of the years 1 to 9999 ("Invalid argument to date encode"
// otherwise), and a date-time read by a pattern of d, m, y, h, n and s runs.
double EncodeDateValue(int32_t year, int32_t month, int32_t day);
double ParseDateByPattern(const std::u16string& text, const std::u16string& pattern);

// Each registers into the engine given (the global engine, while it is being built).
void RegisterLibraryFunctions(THtScriptParser& engine);
// The dates of the system utilities (the clock, conversions to and from texts, FormatDateTime) and
// the date utilities.
void RegisterDateFunctions(THtScriptParser& engine);
void RegisterDateParsing(THtScriptParser& engine);
void RegisterDateUtils(THtScriptParser& engine);
void RegisterLibraryMagic(THtScriptParser& engine);
void RegisterLibraryClasses(THtScriptParser& engine);
// THtScriptParser itself, the class of every engine's `scripter` (with the core: each engine
// looks it up when it is made).
void RegisterEngineClass(THtScriptParser& engine);
void RegisterLibraryFiles(THtScriptParser& engine);
void RegisterLibraryZip(THtScriptParser& engine);
// The object visualizer of the debugger interface (the registry is the whole library's).
void RegisterLibraryVisualizers();
// Documents, HTTP and ZIP files (none in the Windows build yet).
void RegisterDocumentClasses(THtScriptParser& engine);

} // namespace qev::client
