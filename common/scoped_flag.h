// A flag set for a scope and put back to its old value at the scope's end, however the scope is
// left (an exception of a script handler included): for the "already inside" guards of handlers
// that may come back into themselves.
#pragma once

namespace qev::common {

class ScopedFlag {
public:
  ScopedFlag(bool& flag, bool value) : fFlag(flag), fWas(flag) { flag = value; }
  ~ScopedFlag() { fFlag = fWas; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
  bool& fFlag;
  bool fWas;
};

} // namespace qev::common
