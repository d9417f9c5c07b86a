// The script system library that every engine starts with: type names, constants, the standard
// functions (conversions, formatting, dates, strings, mathematics) and the standard classes
// TStrings, TStringList and TList.
#pragma once

#include "extension/script/library.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::ext::script {

// Built once, never changed afterwards, shared by every engine.
std::shared_ptr<const Library> SystemLibrary();

void RegisterSystemFunctions(Library& library);
// A parameter as text without a copy: the parameter itself, made a text first when it is not one.
std::string_view TextParamConverted(Call& call, size_t index);
inline std::string_view TextParam(Call& call, size_t index) {
  const Value& v = call.params[index];
  return v.IsString() ? v.RawString() : TextParamConverted(call, index);
}
void RegisterStandardClasses(Library& library);
// The classes that RegisterStandardClasses registers, in upper case.
std::vector<std::string> StandardClassNames();

} // namespace qev::ext::script
