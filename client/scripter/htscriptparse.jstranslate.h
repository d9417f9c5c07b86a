// Renders a parsed script as JavaScript: expressions from their postfix items, statements,
// routines and a whole program. Constructs JavaScript cannot express (pointer references,
// addresses of variables, inline case) stop the translation with a script exception.
#pragma once

#include "client/scripter/htscriptparse.h"

#include <string>

namespace qev::client {

class TScriptExpression;
class TScriptStatement;

// `assignExp`, when not empty, becomes the last argument of the expression's final call (the
// value written through an indexed property's setter).
std::u16string ExpressionAsJScript(const TScriptExpression& expression,
                                   const std::u16string& offset,
                                   const std::u16string& assignExp = {});
// `returnVar` is what a bare exit returns.
std::u16string StatementAsJScript(const TScriptStatement& statement, const std::u16string& offset,
                                  const std::u16string& returnVar);
enum class TJsBody : uint8_t { WithHeading, BodyOnly };
std::u16string FunctionAsJScript(const TScriptFunc& func, TJsBody body = TJsBody::WithHeading);
// The script's own routines (in declaration order) followed by its main statements.
std::u16string ProgramAsJScript(THtScriptParser& parser);

} // namespace qev::client
