// Routines: the single entry every call goes through, and the execution of script routines
// (arguments, defaults, locals, recursion by saving the locals aside, results, var parameters).
#include "client/scripter/htscriptparse.h"

#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

#include <optional>

namespace qev::client {

TScriptFunc::TScriptFunc(bool isExternal) : IsExternal(isExternal) {}

TScriptFunc::~TScriptFunc() = default;

void TScriptFunc::SetName(std::u16string name) {
  Name = std::move(name);
  FunName = LowerName(Name);
}

void TScriptFunc::Compile() {
  if (Body)
    Body->Compile();
}

void TScriptFunc::Run(THtScriptParser& sender, TObject* instance, TSlot* args, int count,
                      Variant& result) {
  TCallFrame frame(sender, this, sender.CurrentLine());
  try {
    if (MagicFunc) {
      MagicFunc(sender, args, count, result);
      return;
    }
    if (!IsExternal) {
      // The caller's expression is the current one again when the routine is over (compiled
      // code sets it only where it may fail), so what runs next, a host's event say, is placed
      // at the caller's line in either form.
      TScriptExpression* const caller = sender.CurrentExpression;
      RunScript(sender, args, count, result);
      sender.CurrentExpression = caller;
      return;
    }
    (void)instance;
    if (!DllName.empty())
      sender.RuntimeError(u"Can't load library '" + DllName + u"'");
    sender.RuntimeError(TScriptTokenizer::Format(u"Incorrect function result type", FunName));
  } catch (ScriptException& e) {
    sender.CompleteError(e);
    throw;
  } catch (const EVariantError& e) {
    sender.RuntimeError(common::Utf8ToUtf16(e.what()));
  }
}

TRoutineCode* TScriptFunc::Code(THtScriptParser& p) {
  if (!p.CompileRoutines)
    return nullptr;
  if (!fCodeBuilt) {
    fCodeBuilt = true;
    fCode = TRoutineCode::Build(p, *this);
  }
  return fCode.get();
}

void TScriptFunc::ConvertArgument(const TFuncParam& param, Variant& value) {
  if (value.IsEmptyOrNull())
    value = ZeroOfType(param.ParamType, true);
  else if (value.Type() != param.ParamType)
    value = ConvertForParameter(value, param.ParamType);
}

const std::vector<Variant>& TScriptFunc::InitialValues() {
  const int localCount = LocalVars.Count();
  if (fInitial.size() != static_cast<size_t>(localCount)) {
    // The value every local after the parameters starts a call with, worked out once.
    fInitial.resize(localCount);
    for (int i = static_cast<int>(Params.size()); i < localCount; ++i) {
      if (static_cast<size_t>(i) < LocalVarsValues.size() && !LocalVarsValues[i].IsEmptyOrNull())
        fInitial[i] = LocalVarsValues[i];
      else
        fInitial[i] = ZeroOfType(LocalVars[i].DataType, false);
    }
  }
  return fInitial;
}

namespace {

// Whether the argument of a var parameter moves into the call rather than being shared with the
// caller for its length: a temporary, or a variable of the calling routine that no other
// argument names. Nothing else can read either while the routine runs, and a shared array
// would be copied on the routine's first write into it.
bool MovesIntoCall(const THtScriptParser& p, const TSlot* args, int count, int i) {
  const TExVariable* v = args[i].Var;
  if (!v)
    return true;
  const TScriptFunc* caller = p.LocalFunc;
  if (!caller || caller == p.MainLocalFunc || v->HasGetHook())
    return false;
  for (int j = 0; j < count; ++j)
    if (j != i && args[j].Var == v)
      return false;
  for (int k = 0; k < caller->LocalVars.Count(); ++k)
    if (&caller->LocalVars[k] == v)
      return true;
  return false;
}

} // namespace

void TScriptFunc::RunScript(THtScriptParser& p, TSlot* args, int count, Variant& result) {
  TRoutineCode* code = Code(p);
  const int params = static_cast<int>(Params.size());
  uint64_t moved = 0; // the arguments taken out of the caller's places, by parameter
  auto argument = [&](int i, Variant& value) {
    if (i < count) {
      if (args[i].Var)
        args[i].Var->RunGetHook();
      if (Params[i].VarFlag && i < 64 && MovesIntoCall(p, args, count, i)) {
        value = std::move(args[i].Var ? args[i].Var->FValue : args[i].Tmp);
        moved |= uint64_t{1} << i;
      } else {
        value = args[i].Get();
      }
    } else {
      value = Params[i].DefaultValue;
    }
    ConvertArgument(Params[i], value);
  };
  // Arguments are read before the routine runs; when one fails, those taken go back.
  auto arguments = [&](Variant* values) {
    int i = 0;
    try {
      for (; i < params; ++i)
        argument(i, values[i]);
    } catch (...) {
      for (int j = 0; j <= i && j < params; ++j)
        if (moved & (uint64_t{1} << j))
          (args[j].Var ? args[j].Var->FValue : args[j].Tmp) = std::move(values[j]);
      throw;
    }
  };
  auto writeBack = [&](Variant* values) {
    for (int i = 0; i < params && i < count; ++i) {
      if (!Params[i].VarFlag)
        continue;
      if (args[i].Var)
        args[i].Var->FValue = std::move(values[i]);
      else
        args[i].Tmp = std::move(values[i]);
    }
  };
  // A var parameter's writes reach the caller also when an error ends the routine.
  if (code && code->Framed()) {
    TCodeFrame frame(code->FrameSize());
    arguments(frame.Slots());
    try {
      code->RunCall(*this, frame.Slots(), result);
    } catch (...) {
      writeBack(frame.Slots());
      throw;
    }
    writeBack(frame.Slots());
    return;
  }
  const int localCount = LocalVars.Count();
  // The arguments are read before anything of this routine changes: an argument may name a
  // variable of the running activation.
  constexpr int InlineParams = 4;
  Variant inlineValues[InlineParams];
  std::unique_ptr<Variant[]> moreValues;
  Variant* values = inlineValues;
  if (params > InlineParams) {
    moreValues = std::make_unique<Variant[]>(params);
    values = moreValues.get();
  }
  arguments(values);
  Variant out;
  auto collect = [&] {
    for (int i = 0; i < params && i < count; ++i)
      if (Params[i].VarFlag)
        values[i] = std::move(LocalVars[i].FValue);
  };
  try {
    TActivation activation(*this, p);
    for (int i = 0; i < params; ++i)
      LocalVars[i].FValue = std::move(values[i]);
    try {
      const std::vector<Variant>& initial = InitialValues();
      for (int i = params; i < localCount; ++i)
        LocalVars[i].FValue = initial[i];
      if (code) {
        TCodeFrame temporaries(code->FrameSize());
        code->Run(temporaries.Slots());
      } else if (Body) {
        // A body of one statement runs it directly: its sequence would only pass its end on.
        auto& list = static_cast<TScriptStatementSequence*>(Body.get())->List;
        if (list.size() == 1)
          list[0]->Run();
        else
          Body->Run();
      }
    } catch (...) {
      // Taken before the outer activation gets its values back.
      collect();
      throw;
    }
    if (ResultType != varEmpty && params < localCount)
      out = std::move(LocalVars[params].FValue);
    collect();
  } catch (...) {
    writeBack(values);
    throw;
  }
  // Results and var parameters are handed over once the outer activation has its values back:
  // the place they go to may be one of them.
  if (ResultType != varEmpty && params < localCount)
    result = std::move(out);
  writeBack(values);
}

TScriptFunc::TActivation::TActivation(TScriptFunc& f, THtScriptParser& p)
    : F(f), P(p), Outer(p.LocalFunc), SavedBase(f.fSaved.size()) {
  if (F.RecursionDepth > 0) {
    // The running activation's values are set aside: this one starts from its own.
    const int locals = F.LocalVars.Count();
    for (int i = 0; i < locals; ++i)
      F.fSaved.push_back(std::move(F.LocalVars[i].FValue));
  }
  ++F.RecursionDepth;
  P.LocalFunc = &F;
}

TScriptFunc::TActivation::~TActivation() {
  P.LocalFunc = Outer;
  if (--F.RecursionDepth == 0)
    return;
  const int locals = F.LocalVars.Count();
  if (F.fSaved.size() < SavedBase + locals)
    return;
  Variant* saved = F.fSaved.data() + SavedBase;
  for (int i = 0; i < locals; ++i)
    F.LocalVars[i].FValue = std::move(saved[i]);
  F.fSaved.resize(SavedBase);
}

TScriptFunc* TScriptClass::FindMethod(std::u16string_view lowerName) const {
  // The class's own methods only: the walk stops at it, found or not.
  return FindInHostClasses(*this, lowerName,
                           [&](const TScriptClass& c) -> std::optional<TScriptFunc*> {
                             auto it = c.Methods.find(lowerName);
                             return it == c.Methods.end() ? nullptr : it->second.get();
                           })
      .value_or(nullptr);
}

TScriptFunc* TScriptClass::AddMethod(std::u16string name, int paramCount, TMagicFunc body) {
  EnsureHostMembers(*this); // after the members registered before it
  auto f = std::make_unique<TScriptFunc>(true);
  f->SetName(std::move(name));
  f->ParamCount = paramCount;
  f->MagicFunc = std::move(body);
  f->IsMethod = true;
  f->ClassPtr = this;
  auto* raw = f.get();
  Methods[raw->FunName] = std::move(f);
  return raw;
}

} // namespace qev::client
