// Script units (the texts an engine parsed, with their code marks, breakpoints and warnings), the
// console object of scripts and the debugger interface a development environment would attach.
#pragma once

#include "client/scripter/htscriptparse.values.h"
#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class THtScriptParser;
class TScriptFunc;
class TExVariable;
struct THtClassProperty;

struct THtBreakpoint {
  std::u16string ScriptID;
  std::u16string ScriptUnitName;
  int Line = 0;
  int PassCount = 0;
  int Counter = 0;
  std::u16string Condition;
  std::u16string LogMessage;
};

enum THtScriptWarningType { swtError, swtWarning, swtHint };

struct THtScriptWarning {
  std::u16string Message;
  int SourceLine = 0;
  int SourcePos = 0;
  int EndPos = 0;
  THtScriptWarningType WarningType = swtWarning;
};

class THtScriptUnit {
public:
  THtScriptUnit(std::u16string name, std::u16string text);
  // A text others keep too (the program's, with its engine and tokenizer).
  THtScriptUnit(std::u16string name, std::shared_ptr<const std::u16string> text);

  const std::u16string& ScriptUnitName() const { return fName; }
  const std::u16string& Key() const { return fKey; }
  void Rename(std::u16string name);
  const std::u16string& UnitText() const { return *fText; }
  void SetUnitText(std::u16string text);
  bool Processed = false;

  // Line of the text counted from 0 (CR LF, CR and LF each end a line); empty outside the text.
  std::u16string GetLine(int line) const;
  void MarkCodeLine(int line, uint8_t kind);
  bool HasCodeAt(int line) const;
  std::vector<uint8_t> GetLinesAttributes() const;

  THtBreakpoint* AddBreakPoint(int line, int passCount, std::u16string condition);
  void RemoveBreakpoint(int line);
  void ToggleBreakpoint(int line);
  bool HasBreakpointAt(int line) const;
  THtBreakpoint* GetBreakpointAt(int line);
  // By index, in the order of their lines; nil outside.
  THtBreakpoint* GetBreakpoint(int index);
  int BreakpointCount() const { return static_cast<int>(fBreakpoints.size()); }

  void AddWarning(std::u16string message, int sourceLine, int sourcePos, int endPos,
                  THtScriptWarningType type);
  const std::vector<THtScriptWarning>& Warnings() const { return fWarnings; }

private:
  std::u16string fName;
  std::u16string fKey;
  std::shared_ptr<const std::u16string> fText;
  std::vector<uint8_t> fCodeLines;
  std::map<int, THtBreakpoint> fBreakpoints;
  std::vector<THtScriptWarning> fWarnings;
};

enum THtConsoleMessageType { cmtNone, cmtLog, cmtInfo, cmtWarn, cmtError };

// One running routine as the debugger shows it: its name (with its unit's) and the line it is at.
struct THtDebugCall {
  TScriptFunc* Func = nullptr;
  std::u16string Name;
  int Line = -1;
};

// Observer of an engine; every hook does nothing unless a development environment overrides it.
// Its operations (htscriptparse.debugger.cpp) act on the engine through the engine's debugging
// operations of the same names; a development environment calls them, or overrides them.
class THtScriptDebugger {
public:
  virtual ~THtScriptDebugger() = default;
  virtual void OnCreate(THtScriptParser&) {}
  virtual void OnDestroy(THtScriptParser&) {}
  virtual void OnRun(THtScriptParser&) {}
  virtual void OnRunFunction(THtScriptParser&, TScriptFunc&) {}
  virtual void OnStop(THtScriptParser&) {}
  virtual void OnPause(THtScriptParser&) {}
  virtual void OnResume(THtScriptParser&) {}
  virtual void OnException(THtScriptParser&, const std::u16string& /*message*/) {}
  virtual void OnParsed(THtScriptParser&) {}
  // Called on the UI thread, over and over, while an engine is paused: a development
  // environment lets its windows work here, and ends the pause by an operation below.
  virtual void ProcessMessages() {}
  virtual void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string&) {}

  virtual bool Paused(THtScriptParser& engine);
  // The unit's code marks with 2 added on each line that holds a breakpoint.
  virtual std::vector<uint8_t> GetLinesAttributes(THtScriptParser& engine,
                                                  const std::u16string& unitName);
  virtual void ToggleBreakpoint(THtScriptParser& engine, const std::u16string& unitName, int line);
  virtual std::vector<THtBreakpoint> GetBreakpoints(THtScriptParser& engine,
                                                    const std::u16string& unitName);
  virtual THtBreakpoint* SetBreakpoint(THtScriptParser& engine, const std::u16string& unitName,
                                       int line, int passCount, const std::u16string& condition);
  virtual TExVariable* GetDebugVariable(THtScriptParser& engine, const std::u16string& name);
  // The object a visualizer's link names (by its handle); nil when it is gone.
  virtual TObject* GetDebugObject(uint32_t handle);
  virtual void ContinueExecution(THtScriptParser& engine);
  virtual void RuntoCursor(THtScriptParser& engine, const std::u16string& unitName, int line);
  virtual void RunUntilReturn(THtScriptParser& engine);
  virtual void StepOver(THtScriptParser& engine);
  virtual void TraceInto(THtScriptParser& engine);
  virtual Variant Evaluate(THtScriptParser& engine, const std::u16string& expression);
  virtual std::vector<THtDebugCall> GetStack(THtScriptParser& engine);
};

// The console object of scripts: log levels go to the debugger, named timers measure time on
// the process's clock (a manual one in tests).
class THtConsole : public TObject {
public:
  THtConsole();
  std::u16string ClassName() const override { return u"THtConsole"; }
  // Milliseconds of the console's clock.
  int64_t GetTicks() const;
  void SetClock(const platform::Clock& clock) { fClock = &clock; }
  std::map<std::u16string, int64_t> TimeList; // label -> start ticks

private:
  const platform::Clock* fClock;
};

// HTML fragments that show a variable, or a field of an object, in a debugger.
class THtScriptDebuggerVisualizer {
public:
  virtual ~THtScriptDebuggerVisualizer() = default;
  // `level` counts the ancestor classes above the object's own whose fields are shown.
  virtual std::u16string GetVariableValue(const TExVariable& variable, int level);
  // A field (a registered property without index) of the object.
  virtual std::u16string GetFieldValue(const THtClassProperty& field, TObject& object);

protected:
  // The field's value into the variable; false with the message its reading raised.
  static bool FieldAsVariable(const THtClassProperty& field, TObject& object, TExVariable& variable,
                              std::u16string& error);
};

// The registry of the whole library, keyed by lower-cased type name; "boolean" and "TColor" are
// registered from the start.
void RegisterVisualizer(const std::u16string& typeName,
                        std::unique_ptr<THtScriptDebuggerVisualizer> visualizer);
THtScriptDebuggerVisualizer* GetTypeVisualizer(const std::u16string& typeName);
// The visualizer for a variable: by the names of its object's class and then of each ancestor,
// else by the kind of its value.
THtScriptDebuggerVisualizer* GetVariableVisualizer(const TExVariable& variable);

// The text with &, <, > and " written as HTML entities.
std::u16string HtmlEncode(const std::u16string& s);

} // namespace qev::client
