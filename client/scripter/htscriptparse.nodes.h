// The compiled form of an expression: a tree of nodes built once from the postfix list, which
// evaluates operands and calls directly instead of walking the list on the run stack. Only lists
// made of literals, variables, operators and resolved routine calls get a tree; the others keep
// the run-stack evaluation.
#pragma once

#include "client/scripter/htscriptparse.expressions.h"

namespace qev::client {

class TExNode {
public:
  virtual ~TExNode() = default;
  // Leaves the node's value in the slot: a variable itself or a temporary.
  virtual void Eval(TSlot& out) = 0;
};

} // namespace qev::client
