// Script units, the console object, the debugger interface and the visualizer registry.
#include "client/scripter/htscriptparse.units.h"

#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.variables.h"

#include <chrono>
#include <mutex>

namespace qev::client {

// Holds a script unit's text with its line marks, breakpoints and warnings, and renders variables
// and object fields as HTML for a debugger. MarkCodeLine fills the marks that HasCodeAt reads, and
// AddBreakPoint accepts just the lines HasCodeAt confirms, so a line must be marked before a
// breakpoint can be set on it. For display, GetVariableVisualizer turns a value into type names
// and looks them up through GetTypeVisualizer in one registry, which the process shares under a
// mutex. The visualizer found then builds the fragment, passing names and values through
// HtmlEncode where they are free text.
THtScriptUnit::THtScriptUnit(std::u16string name, std::u16string text)
    : THtScriptUnit(std::move(name), std::make_shared<const std::u16string>(std::move(text))) {}

THtScriptUnit::THtScriptUnit(std::u16string name, std::shared_ptr<const std::u16string> text)
    : fText(std::move(text)) {
  Rename(std::move(name));
}

void THtScriptUnit::Rename(std::u16string name) {
  fName = std::move(name);
  fKey = LowerName(fName);
}

// A new string replaces the pointer instead of editing the old text, which other holders may
// share. Marks, breakpoints and warnings stay as they were.
void THtScriptUnit::SetUnitText(std::u16string text) {
  fText = std::make_shared<const std::u16string>(std::move(text));
}

std::u16string THtScriptUnit::GetLine(int line) const {
  if (line < 0)
    return {};
  const std::u16string& text = *fText;
  int current = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    bool end = i == text.size();
    char16_t c = end ? 0 : text[i];
    if (end || c == u'\r' || c == u'\n') {
      if (current == line)
        return text.substr(start, i - start);
      if (end)
        break;
      // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      ++current;
      start = i + 1;
    }
  }
  return {};
}

void THtScriptUnit::MarkCodeLine(int line, uint8_t kind) {
  if (line < 0)
    return;
  if (static_cast<size_t>(line) >= fCodeLines.size())
    fCodeLines.resize(line + 100, 0);
  fCodeLines[line] = kind;
}

bool THtScriptUnit::HasCodeAt(int line) const {
  return line >= 0 && static_cast<size_t>(line) < fCodeLines.size() && fCodeLines[line] == 1;
}

std::vector<uint8_t> THtScriptUnit::GetLinesAttributes() const {
  // Works on a copy so the stored marks stay unchanged; a line of kind 1 with a breakpoint reads
  // 3.
  auto marks = fCodeLines;
  for (const auto& [line, bp] : fBreakpoints)
    if (line >= 0 && static_cast<size_t>(line) < marks.size())
      marks[line] += 2;
  return marks;
}

THtBreakpoint* THtScriptUnit::AddBreakPoint(int line, int passCount, std::u16string condition) {
  // An existing breakpoint keeps its pass count and condition, and the caller gets nil instead of
  // that breakpoint.
  if (fBreakpoints.count(line) || !HasCodeAt(line))
    return nullptr;
  auto& bp = fBreakpoints[line];
  bp.ScriptUnitName = fName;
  bp.Line = line;
  bp.PassCount = passCount;
  bp.Condition = std::move(condition);
  // Map nodes don't move, so this pointer stays valid while other lines gain or lose breakpoints,
  // until this one is erased.
  return &bp;
}

void THtScriptUnit::RemoveBreakpoint(int line) {
  fBreakpoints.erase(line);
}

void THtScriptUnit::ToggleBreakpoint(int line) {
  if (HasBreakpointAt(line))
    RemoveBreakpoint(line);
  else
    AddBreakPoint(line, 0, {});
}

bool THtScriptUnit::HasBreakpointAt(int line) const {
  return fBreakpoints.count(line) != 0;
}

THtBreakpoint* THtScriptUnit::GetBreakpointAt(int line) {
  auto it = fBreakpoints.find(line);
  return it == fBreakpoints.end() ? nullptr : &it->second;
}

THtBreakpoint* THtScriptUnit::GetBreakpoint(int index) {
  if (index < 0 || index >= BreakpointCount())
    return nullptr;
  // Walks the map from its start, so the cost grows with the index, and an index shifts when a
  // breakpoint on an earlier line comes or goes.
  return &std::next(fBreakpoints.begin(), index)->second;
}

void THtScriptUnit::AddWarning(std::u16string message, int sourceLine, int sourcePos, int endPos,
                               THtScriptWarningType type) {
  fWarnings.push_back({std::move(message), sourceLine, sourcePos, endPos, type});
}

THtConsole::THtConsole() {
  // One real clock serves every console. The console doesn't own its clock, so one given to
  // SetClock must outlive its use here.
  static const platform::RealClock realClock;
  fClock = &realClock;
}

int64_t THtConsole::GetTicks() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(fClock->Now().time_since_epoch()).count();
}

std::u16string HtmlEncode(const std::u16string& s) {
  std::u16string out;
  // A single pass over the source keeps the ampersands of the entities written here from being
  // encoded again.
  for (char16_t c : s) {
    switch (c) {
    case u'<':
      out += u"&lt;";
      break;
    case u'>':
      out += u"&gt;";
      break;
    case u'&':
      out += u"&amp;";
      break;
    case u'"':
      out += u"&quot;";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// A visualizer that shows a field as it shows a variable of the same value.
class TValueVisualizer : public THtScriptDebuggerVisualizer {
public:
  std::u16string GetFieldValue(const THtClassProperty& field, TObject& object) override {
    TExVariable variable(field.Name);
    std::u16string error;
    if (!FieldAsVariable(field, object, variable, error))
      return HtmlEncode(error);
    // A virtual call, so a derived class that overrides only GetVariableValue also decides how
    // fields look.
    return GetVariableValue(variable, 0);
  }
};

class BooleanVisualizer final : public TValueVisualizer {
public:
  std::u16string GetVariableValue(const TExVariable& variable, int) override {
    bool on = false;
    try {
      // A value that can't be converted leaves the box unchecked instead of raising into the
      // debugger.
      on = variable.FValue.AsBoolean();
    } catch (const EVariantError&) {
    }
    return on ? u"<input type=\"checkbox\" onclick=\"return false\" checked>"
              : u"<input type=\"checkbox\" onclick=\"return false\">";
  }
};

// A colour value is blue-green-red in its low three bytes; HTML wants red-green-blue.
class ColorVisualizer final : public TValueVisualizer {
public:
  std::u16string GetVariableValue(const TExVariable& variable, int) override {
    uint32_t bgr = 0;
    try {
      bgr = static_cast<uint32_t>(variable.FValue.AsInt64());
    } catch (const EVariantError&) {
    }
    // Swaps the outer bytes and drops anything above the low three: $112233 becomes $332211.
    const uint32_t rgb = ((bgr & 0xff) << 16) | (bgr & 0xff00) | ((bgr >> 16) & 0xff);
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string hex;
    // Always writes six digits, leading zeros included, as the HTML colour needs.
    for (int shift = 20; shift >= 0; shift -= 4)
      hex.push_back(digits[(rgb >> shift) & 0xf]);
    return u"<span style=\"display:inline-block;width:10px;height:11px;border:1px solid gray;"
           u"background-color:#" +
           hex + u"\"></span> $" + hex;
  }
};

} // namespace

std::u16string THtScriptDebuggerVisualizer::GetVariableValue(const TExVariable& variable, int) {
  const auto& encode = HtmlEncode;
  // Arrays are shown by name alone, since ToText raises for them.
  std::u16string value = variable.FValue.IsEmptyOrNull() || variable.FValue.IsArray()
                             ? std::u16string()
                             : variable.FValue.ToText();
  // Cut before encoding, so that an entity is never split; the encoded text may exceed 200
  // characters.
  if (value.size() > 200)
    value.resize(200);
  return u"<b>" + encode(variable.Name) + u"</b>: " + encode(value);
}

bool THtScriptDebuggerVisualizer::FieldAsVariable(const THtClassProperty& field, TObject& object,
                                                  TExVariable& variable, std::u16string& error) {
  return ReadPropertyValue(field, object, variable.FValue, error);
}

std::u16string THtScriptDebuggerVisualizer::GetFieldValue(const THtClassProperty& field,
                                                          TObject& object) {
  TExVariable variable(field.Name);
  std::u16string error;
  if (!FieldAsVariable(field, object, variable, error))
    return u"<b>" + HtmlEncode(field.Name) + u"</b>: " + HtmlEncode(error);
  // The qualified call bypasses overrides: a visualizer derived directly from this class must
  // override GetFieldValue too if its fields are to look different.
  return THtScriptDebuggerVisualizer::GetVariableValue(variable, 0);
}

namespace {

struct VisualizerRegistry {
  std::mutex Lock;
  std::map<std::u16string, std::unique_ptr<THtScriptDebuggerVisualizer>> Items;
};

VisualizerRegistry& Visualizers() {
  static VisualizerRegistry* registry = [] {
    auto* r = new VisualizerRegistry; // lives as long as the library
    // Keys are written in lower case here because these entries bypass RegisterVisualizer. No lock
    // is needed, as other threads wait for the static's initialization.
    r->Items[u"boolean"] = std::make_unique<BooleanVisualizer>();
    r->Items[u"tcolor"] = std::make_unique<ColorVisualizer>();
    return r;
  }();
  return *registry;
}

} // namespace

void RegisterVisualizer(const std::u16string& typeName,
                        std::unique_ptr<THtScriptDebuggerVisualizer> visualizer) {
  auto& r = Visualizers();
  std::lock_guard guard(r.Lock);
  // Registering a name again destroys its earlier visualizer, so pointers GetTypeVisualizer
  // returned for it must no longer be used.
  r.Items[LowerName(typeName)] = std::move(visualizer);
}

THtScriptDebuggerVisualizer* GetTypeVisualizer(const std::u16string& typeName) {
  auto& r = Visualizers();
  std::lock_guard guard(r.Lock);
  auto it = r.Items.find(LowerName(typeName));
  return it == r.Items.end() ? nullptr : it->second.get();
}

THtScriptDebuggerVisualizer* GetVariableVisualizer(const TExVariable& variable) {
  const Variant& v = variable.FValue;
  // The type is tested first because AsObject also reads integers as handles, and a plain number
  // must not be shown as an object.
  if (v.Type() == varObject) {
    TObject* object = v.AsObject();
    if (!object)
      return nullptr;
    // Goes from the object's own class up to its ancestors, so the nearest registered one wins.
    for (const TScriptClass* c = GetScriptGlobal().ClassOfObject(*object); c; c = c->Parent)
      if (auto* found = GetTypeVisualizer(c->Name))
        return found;
    if (auto* own = GetTypeVisualizer(object->ClassName()))
      return own;
    return GetTypeVisualizer(u"TObject");
  }
  // Kinds are grouped under one name each, and an unlisted kind or unregistered name gives nil. An
  // integer holding a colour asks for "integer"; "tcolor" is reached by type name.
  switch (v.Type()) {
  case varSmallint:
  case varInteger:
  case varWord:
  case varLongWord:
    return GetTypeVisualizer(u"integer");
  case varSingle:
  case varDouble:
  case varCurrency:
    return GetTypeVisualizer(u"single");
  case varDate:
    return GetTypeVisualizer(u"tdatetime");
  case varBoolean:
    return GetTypeVisualizer(u"boolean");
  case varOleStr:
  case varString:
  case varUString:
    return GetTypeVisualizer(u"string");
  default:
    return nullptr;
  }
}

} // namespace qev::client
