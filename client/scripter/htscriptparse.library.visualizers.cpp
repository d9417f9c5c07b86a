// The object visualizer of the debugger interface: an object's fields (its registered properties
// without index) class level by class level, each shown by the visualizer of its type.
#include "client/scripter/htscriptparse.h"

#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"

#include <algorithm>

namespace qev::client {

namespace {

using std::u16string;

// A link a debugger window follows to show an object (by its handle) from a class level on.
u16string ObjectLink(const TObject& object, int level, const u16string& inner) {
  return u"<a href=\"" + IntToText(static_cast<int64_t>(HandleOfObject(&object))) + u"\" level=\"" +
         IntToText(level) + u"\">" + inner + u"</a>";
}

std::vector<const THtClassProperty*> FieldsOf(const TScriptClass& cls) {
  std::vector<const THtClassProperty*> fields;
  EnsureHostMembers(cls);
  for (const auto& [key, prop] : cls.Properties)
    if (!prop->Indexed() && prop->Getter)
      fields.push_back(prop.get());
  std::sort(fields.begin(), fields.end(),
            [](const auto* a, const auto* b) { return a->LName < b->LName; });
  return fields;
}

class ObjectVisualizer final : public THtScriptDebuggerVisualizer {
public:
  std::u16string GetVariableValue(const TExVariable& variable, int level) override {
    TObject* object = variable.FValue.Type() == varObject ? variable.FValue.AsObject() : nullptr;
    if (!object)
      return u"nil";
    // The class `level` steps above the object's own; levels without fields are passed by.
    const TScriptClass* cls = GetScriptGlobal().ClassOfObject(*object);
    for (int i = 0; i < level && cls && cls->Parent; ++i)
      cls = cls->Parent;
    while (cls && cls->Parent && FieldsOf(*cls).empty()) {
      cls = cls->Parent;
      ++level;
    }
    if (!cls)
      return u"nil";
    u16string html = u"<table>";
    if (cls->Parent)
      html += u"<tr><td>" + HtmlEncode(cls->Name) + u"</td><td>" +
              ObjectLink(*object, level + 1,
                         u"<i class=\"fa fa-plus-square-o\"></i> <b>" +
                             HtmlEncode(cls->Parent->Name) + u"</b>") +
              u"</td></tr>";
    for (const THtClassProperty* field : FieldsOf(*cls))
      html += u"<tr><td>" + HtmlEncode(field->Name) + u"</td><td>" +
              GetFieldValue(*field, *object) + u"</td></tr>";
    return html + u"</table>";
  }

  std::u16string GetFieldValue(const THtClassProperty& field, TObject& object) override {
    TExVariable variable(field.Name);
    std::u16string error;
    if (!FieldAsVariable(field, object, variable, error))
      return HtmlEncode(error);
    const Variant& value = variable.FValue;
    if (value.IsArray())
      return u"(array)";
    if (value.Type() == varObject || field.ResultType == varObject) {
      TObject* inner = value.IsEmptyOrNull() ? nullptr : VarToObject(value);
      if (!inner)
        return u"nil";
      return ObjectLink(*inner, 0, u"(" + HtmlEncode(inner->ClassName()) + u")");
    }
    const u16string type = PropertyTypeName(field);
    if (auto* typed = type.empty() ? nullptr : GetTypeVisualizer(type); typed && typed != this)
      return typed->GetFieldValue(field, object);
    u16string text = value.IsEmptyOrNull() ? u16string() : value.ToText();
    if (text.size() > 100)
      text.resize(100);
    return HtmlEncode(text);
  }
};

} // namespace

void RegisterLibraryVisualizers() {
  RegisterVisualizer(u"TObject", std::make_unique<ObjectVisualizer>());
}

} // namespace qev::client
