// The arguments a generic member handler of a host class receives, read the way the
// engine reads them (a variable's get hook runs first); a missing argument reads as unassigned.
#pragma once

#include "client/scripter/htscriptparse.variables.h"

namespace qev::client {

class TScriptArgs {
public:
  TScriptArgs(TSlot* args, int count) : fArgs(args), fCount(count) {}
  int Count() const { return fCount; }
  TSlot* Slots() const { return fArgs; }
  const Variant& operator[](int index) const {
    static const Variant none{};
    if (index < 0 || index >= fCount)
      return none;
    if (fArgs[index].Var)
      fArgs[index].Var->RunGetHook();
    return fArgs[index].Get();
  }
  const Variant& Last() const { return (*this)[fCount - 1]; }
  // The last `n` arguments only.
  TScriptArgs LastOnes(int n) const {
    return n < fCount ? TScriptArgs(fArgs + (fCount - n), n) : *this;
  }

private:
  TSlot* fArgs;
  int fCount;
};

} // namespace qev::client
