// The script side of the outside-account sign-in: scripts start it through the main interface's
// `altauth` and read the sender's Reply and Error in their handlers.
#include "client/services/alterauth.h"

#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/utf.h"

namespace qev::client {

void RegisterAltAuthScript(THtScriptParser& engine) {
  RegisterEnum(engine, {u"amVKId", u"amSberId"});
  RegisterScriptClass<TAltAuth>(u"TAltAuth", engine)
      .Constructor(u"Create(aOwner: TObject)",
                   [](TObject*) -> std::unique_ptr<TAltAuth> {
                     // A sign-in needs its mode and handlers, which only `altauth` gives.
                     RaiseScriptError(u"TAltAuth is started through altauth");
                   })
      .Property(u"Reply", u"string",
                [](TAltAuth& self) { return common::Utf8ToUtf16(self.Reply()); })
      .Property(u"Error", u"string",
                [](TAltAuth& self) { return common::Utf8ToUtf16(self.Error()); })
      .Handler([](THtScriptParser&, TObject*, const std::u16string&, TSlot*, int, Variant&) {
        return false;
      });
}

} // namespace qev::client
