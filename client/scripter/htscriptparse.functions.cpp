// Routines: the single entry every call goes through, and the execution of script routines
// (arguments, defaults, locals, recursion by saving the locals aside, results, var parameters).
#include "client/scripter/htscriptparse.h"

#include "client/scripter/htscriptparse.expressions.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// The native stack is measured per thread, not per engine: a script may run another engine inside
// one of its calls (THtScriptParser.Run), which runs a third, and all of them share this stack.
thread_local uintptr_t tStackBase = 0; // native stack address of the thread's outermost call
thread_local int tRunningCalls = 0;

} // namespace

TCallFrame::TCallFrame(THtScriptParser& p, TScriptFunc* f) : P(p) {
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (tRunningCalls == 0)
    tStackBase = here;
  if (p.CallDepth >= MaxCallDepth || (tStackBase > here && tStackBase - here > MaxCallStackBytes))
    p.RuntimeError(u"Stack overflow: routine calls nested too deeply");
  ++p.CallDepth;
  ++tRunningCalls;
  p.DebugStack.push_back({f, p.CurrentExpression ? p.CurrentExpression->Line : -1});
}

TCallFrame::~TCallFrame() {
  --tRunningCalls;
  --P.CallDepth;
  P.DebugStack.pop_back();
}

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
  TCallFrame frame(sender, this);
  try {
    if (MagicFunc) {
      MagicFunc(sender, args, count, result);
      return;
    }
    if (!IsExternal) {
      RunScript(sender, args, count, result);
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

void TScriptFunc::RunScript(THtScriptParser& p, TSlot* args, int count, Variant& result) {
  const int localCount = LocalVars.Count();
  const size_t savedBase = fSaved.size();
  // The values of the running activation are copied aside, not moved: until the parameters
  // take their new values, an argument that names one of these variables reads its value.
  if (RecursionDepth > 0)
    for (int i = 0; i < localCount; ++i)
      fSaved.push_back(LocalVars[i].FValue);
  ++RecursionDepth;
  TScriptFunc* outer = p.LocalFunc;
  p.LocalFunc = this;
  struct Restore {
    TScriptFunc& F;
    THtScriptParser& P;
    TScriptFunc* Outer;
    size_t SavedBase;
    int LocalCount;
    ~Restore() {
      P.LocalFunc = Outer;
      if (--F.RecursionDepth > 0 && F.fSaved.size() >= SavedBase + LocalCount) {
        for (int i = 0; i < LocalCount; ++i)
          F.LocalVars[i].FValue = std::move(F.fSaved[SavedBase + i]);
        F.fSaved.resize(SavedBase);
      }
    }
  } restore{*this, p, outer, savedBase, localCount};

  const int params = static_cast<int>(Params.size());
  for (int i = 0; i < params; ++i) {
    const TFuncParam& param = Params[i];
    TExVariable& local = LocalVars[i];
    if (i < count) {
      if (args[i].Var)
        args[i].Var->RunGetHook();
      local.FValue = args[i].Get();
    } else {
      local.FValue = param.DefaultValue;
    }
    if (local.FValue.IsEmptyOrNull())
      local.FValue = ZeroOfType(param.ParamType, true);
    else if (local.FValue.Type() != param.ParamType)
      local.FValue = ConvertForParameter(local.FValue, param.ParamType);
  }
  if (fInitial.size() != static_cast<size_t>(localCount)) {
    // The value every local starts a call with, worked out once.
    fInitial.resize(localCount);
    for (int i = params; i < localCount; ++i) {
      if (static_cast<size_t>(i) < LocalVarsValues.size() && !LocalVarsValues[i].IsEmptyOrNull())
        fInitial[i] = LocalVarsValues[i];
      else
        fInitial[i] = ZeroOfType(LocalVars[i].DataType, false);
    }
  }
  for (int i = params; i < localCount; ++i)
    LocalVars[i].FValue = fInitial[i];
  if (Body) {
    // A body of one statement runs it directly: its sequence would only pass its end on.
    auto& list = static_cast<TScriptStatementSequence*>(Body.get())->List;
    if (list.size() == 1)
      list[0]->Run();
    else
      Body->Run();
  }
  if (ResultType != varEmpty && params < localCount)
    result = LocalVars[params].FValue;
  for (int i = 0; i < params && i < count; ++i) {
    if (!Params[i].VarFlag)
      continue;
    if (args[i].Var)
      args[i].Var->FValue = LocalVars[i].FValue;
    else
      args[i].Tmp = LocalVars[i].FValue;
  }
}

TScriptFunc* TScriptClass::FindMethod(std::u16string_view lowerName) const {
  auto it = Methods.find(std::u16string(lowerName));
  return it == Methods.end() ? nullptr : it->second.get();
}

TScriptFunc* TScriptClass::AddMethod(std::u16string name, int paramCount, TMagicFunc body) {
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
