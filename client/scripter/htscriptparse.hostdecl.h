// What a host routine's declaration says after its name (parameters and result), and the two ways
// of reading it: the scanner that reads the plain forms every registration uses, and the script
// compiler's own declaration parser, which reads everything else and gives every error.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <optional>
#include <string_view>

namespace qev::client {

struct THostSignature {
  std::vector<TFuncParam> Params;
  int ParamCount = 0;
  int MinParamCount = 0;
  TVarType ResultType = varEmpty;
  TScriptClass* ResultClass = nullptr;
};

// `rest` is the declaration from its parameter list on ("(a, b: integer; var s: string): TFoo").
// Class names resolve through `reader` as the compiler's parser resolves them. Nothing when the
// text is not one of the plain forms (a default value, "array of", a comment, a reserved word
// where a name belongs...): the compiler's parser reads it then, so it alone decides what such a
// text means and which error it gives.
std::optional<THostSignature> ScanHostSignature(const THtScriptParser& reader,
                                                std::u16string_view rest);
// The same text read by the compiler's parser in an engine of its own (errors raise as there).
THostSignature ParseHostSignature(THtScriptParser& engine, std::u16string_view rest);

} // namespace qev::client
