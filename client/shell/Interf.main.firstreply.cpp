// A sign-in's first request names the main package the client holds; its reply: the session has
// applied its session lines (and kept a key it handed over); what is left is the main window's
// package and data, read as any "get" reply of a window is.
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.h"
#include "common/utf.h"

namespace qev::client {

std::string TMainInterf::FirstRequestValidator() {
  // Loading the cache names the script "main". While a built-in screen runs without a digest kept
  // (a sign-in from the login screen), a reply that left the package out would then find its
  // script already named and never turn the screen into the main window: the package is asked
  // for whole.
  if (PackageState().Digest.empty() && scriptName() != u"main")
    return {};
  return common::Utf16ToUtf8(Packages().LoadCachedPackage(u"main"));
}

void TMainInterf::FirstReply(const std::string& reply) {
  if (Destroyed())
    return;
  // A main window kept from the last start shows before its session signs in. When the key it
  // signed in with was refused, the session that answers is a keyless one: the window is shown
  // already, so the reply, not the window's show, takes the user on to the code step.
  const bool shown = scriptName() == u"main" && GetinterfInitialized() && ICS() == icsDone;
  std::u16string text = common::Utf8ToUtf16(reply);
  Packages().ParsePackage(text);
  DoRequestReply(rsSuccess, u"get", text);
  if (shown && NeedsSignedInUser()) {
    fReconnectWanted = true;
    reconnect();
  }
}

} // namespace qev::client
