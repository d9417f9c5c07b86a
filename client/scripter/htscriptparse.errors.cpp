// Exception objects of the script language and the C++ exception that carries them.
#include "client/scripter/htscriptparse.errors.h"

#include "client/scripter/htscriptparse.variables.h"
#include "common/utf.h"

namespace qev::client {

// Lets script exception objects answer class tests by name, each class checking its own name
// before asking its base, and wraps a raised object so that C++ can throw it. The wrapper either
// shares ownership of the object or refers to it by handle, and its message and what() text are
// derived from that object.
bool Exception::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"Exception") || TObject::InheritsFrom(className);
}

bool EHtScriptException::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"EHtScriptException") || Exception::InheritsFrom(className);
}

bool ECustomException::InheritsFrom(std::u16string_view className) const {
  return SameText(className, u"ECustomException") || Exception::InheritsFrom(className);
}

ScriptException::ScriptException(std::shared_ptr<Exception> object)
    : fOwned(std::move(object)), fHandle(HandleOfObject(fOwned.get())) {
  Refresh();
}

ScriptException::ScriptException(uint32_t handle) : fHandle(handle) {
  Refresh();
}

// An owned object is returned directly. Without one the handle is looked up on every call, so
// callers must be ready for null.
TObject* ScriptException::Object() const {
  if (fOwned)
    return fOwned.get();
  return ObjectOfHandle(fHandle);
}

Exception* ScriptException::AsException() const {
  return dynamic_cast<Exception*>(Object());
}

EHtScriptException* ScriptException::AsScriptError() const {
  return dynamic_cast<EHtScriptException*>(Object());
}

std::u16string ScriptException::Message() const {
  if (auto* e = AsException())
    return e->Message;
  if (auto* o = Object())
    return o->ClassName();
  return u"Object is nul";
}

// what() returns this stored UTF-8 copy, so a later change to the object's Message shows there
// after another Refresh.
void ScriptException::Refresh() {
  fWhat = common::Utf16ToUtf8(Message());
}

void RaiseScriptError(std::u16string message, THtScriptParser* sender, int line, int sourcePos) {
  auto error = std::make_shared<EHtScriptException>(std::move(message));
  error->Sender = sender;
  error->Line = line;
  error->SourcePos = sourcePos;
  throw ScriptException(std::move(error));
}

} // namespace qev::client
