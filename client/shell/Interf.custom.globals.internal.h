// The parts of the interfaces' global functions that live in files of their own: the array
// functions and those that reach the interface whose script calls them.
#pragma once

#include "client/scripter/htscriptparse.h"
#include "client/shell/Interf.custom.globals.h"

namespace qev::client {
enum class TExDataKind : uint8_t;
}

namespace qev::client::globals {

// An argument's value after its variable's read hook.
const Variant& Arg(TSlot* args, int index);
// "Parameter count mismatch for function " and the declaration without its leading word.
[[noreturn]] void CountMismatch(THtScriptParser& p, std::u16string_view declaration);
// Writes a value to the variable an argument names; nothing for an argument that names none.
void WriteBack(TSlot& slot, Variant value);

// The array functions, with the body signature of the registration's table.
using TGlobalBody = void(THtScriptParser& p, TSlot* args, int count, Variant& result,
                         const TGlobalFunctionInfo& info);
TGlobalBody ArrayAdd, ArrayInsert, ArrayChange, ArrayDelete, ArrayClear, ArrayShuffle;
int32_t ArrayIndexOf(THtScriptParser& p, TSlot* args, int count, const TGlobalFunctionInfo& info);

// The calling interface's language (the script global self's); nil without one.
Variant CallerLanguage(THtScriptParser& p);
// The calling interface's game data of the name the first argument gives, made when missing and
// bound in the calling script under its trimmed name.
Variant AddExData(THtScriptParser& p, TSlot* args, int count, TExDataKind kind);

} // namespace qev::client::globals
