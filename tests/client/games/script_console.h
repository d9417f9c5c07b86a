// The lines a script writes with console.log, collected for a test to compare.
#pragma once

#include "client/scripter/htscriptparse.h"
#include "common/utf.h"

#include <string>
#include <vector>

namespace qev::client::testing {

class TScriptConsoleLines : public THtScriptDebugger {
public:
  void OnConsoleLog(THtScriptParser&, THtConsoleMessageType, const std::u16string& text) override {
    Lines.push_back(common::Utf16ToUtf8(text));
  }
  std::vector<std::string> Lines;
};

} // namespace qev::client::testing
