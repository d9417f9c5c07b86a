// The reply to a sign-in's first request: the session has applied its session lines (and kept a
// key it handed over); what is left is the main window's package and data, read as any "get"
// reply of a window is.
#include "client/shell/Interf.gui.packages.h"
#include "client/shell/Interf.main.h"
#include "common/utf.h"

namespace qev::client {

void TMainInterf::FirstReply(const std::string& reply) {
  if (Destroyed())
    return;
  std::u16string text = common::Utf8ToUtf16(reply);
  Packages().ParsePackage(text);
  DoRequestReply(rsSuccess, u"get", text);
}

} // namespace qev::client
