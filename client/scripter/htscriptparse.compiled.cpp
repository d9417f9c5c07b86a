// The compiled form of expressions: node classes and the builder that turns a postfix list into
// a tree. Each node keeps the observable behaviour of the run-stack evaluation: operands are
// evaluated left to right, a variable operand is the variable itself (read hooks, var arguments),
// and a call's result replaces its first argument exactly as on the run stack.
#include "client/scripter/htscriptparse.nodes.h"

namespace qev::client {

namespace {

class ConstNode final : public TExNode {
public:
  explicit ConstNode(Variant value) : fValue(std::move(value)) {}
  void Eval(TSlot& out) override {
    out.Var = nullptr;
    out.Tmp = fValue;
  }
  const Variant& Value() const { return fValue; }

private:
  Variant fValue;
};

class VarNode final : public TExNode {
public:
  explicit VarNode(TExVariable* variable) : fVariable(variable) {}
  void Eval(TSlot& out) override { out.Var = fVariable; }
  TExVariable* Variable() const { return fVariable; }

private:
  TExVariable* fVariable;
};

// How a binary node reaches an operand: a variable or a literal is read where it is when the
// operator applies (as the run stack reads a variable slot), anything else is evaluated into a
// slot first. Reading leaves in place saves a virtual call and a copy of each.
enum class TOperandKind : uint8_t { Var, Const, Node };

struct TOperand {
  TOperandKind Kind = TOperandKind::Node;
  TExVariable* Variable = nullptr;
  const Variant* Literal = nullptr;
  std::unique_ptr<TExNode> Node;
};

// The operand kinds are template arguments, so that each combination evaluates without asking.
template <TOperandKind L, TOperandKind R> class BinaryNode final : public TExNode {
public:
  BinaryNode(THtScriptParser& parser, TExOperation op, TOperand left, TOperand right)
      : fParser(parser), fOp(op), fLeft(std::move(left)), fRight(std::move(right)) {}
  void Eval(TSlot& out) override {
    // The left operand first, then the right one; variables are read after both ran.
    if constexpr (L == TOperandKind::Node)
      fLeft.Node->Eval(out);
    TSlot right;
    if constexpr (R == TOperandKind::Node)
      fRight.Node->Eval(right);
    const Variant& a = Peek<L>(fLeft, out);
    const Variant& b = Peek<R>(fRight, right);
    if (a.Type() == varInteger && b.Type() == varInteger && !HasHook<L>(fLeft, out) &&
        !HasHook<R>(fRight, right) &&
        IntegerOperation(fOp, static_cast<int32_t>(a.RawInt()), static_cast<int32_t>(b.RawInt()),
                         out.Tmp)) {
      out.Var = nullptr;
      return;
    }
    Materialize<L>(fLeft, out);
    Materialize<R>(fRight, right);
    ApplyOperator(fParser, fOp, out, &right);
  }

private:
  template <TOperandKind K> static const Variant& Peek(const TOperand& o, const TSlot& s) {
    if constexpr (K == TOperandKind::Var)
      return o.Variable->FValue;
    else if constexpr (K == TOperandKind::Const)
      return *o.Literal;
    else
      return s.Get();
  }
  template <TOperandKind K> static bool HasHook(const TOperand& o, const TSlot& s) {
    if constexpr (K == TOperandKind::Var)
      return o.Variable->HasGetHook();
    else if constexpr (K == TOperandKind::Const)
      return false;
    else
      return s.Var && s.Var->HasGetHook();
  }
  // Puts a leaf operand into its slot, as the general operator rules expect it.
  template <TOperandKind K> static void Materialize(const TOperand& o, TSlot& s) {
    if constexpr (K == TOperandKind::Var) {
      s.Var = o.Variable;
    } else if constexpr (K == TOperandKind::Const) {
      s.Var = nullptr;
      s.Tmp = *o.Literal;
    }
  }

  THtScriptParser& fParser;
  TExOperation fOp;
  TOperand fLeft, fRight;
};

template <TOperandKind L>
std::unique_ptr<TExNode> MakeBinary(THtScriptParser& parser, TExOperation op, TOperand left,
                                    TOperand right) {
  switch (right.Kind) {
  case TOperandKind::Var:
    return std::make_unique<BinaryNode<L, TOperandKind::Var>>(parser, op, std::move(left),
                                                              std::move(right));
  case TOperandKind::Const:
    return std::make_unique<BinaryNode<L, TOperandKind::Const>>(parser, op, std::move(left),
                                                                std::move(right));
  default:
    return std::make_unique<BinaryNode<L, TOperandKind::Node>>(parser, op, std::move(left),
                                                               std::move(right));
  }
}

std::unique_ptr<TExNode> MakeBinary(THtScriptParser& parser, TExOperation op, TOperand left,
                                    TOperand right) {
  switch (left.Kind) {
  case TOperandKind::Var:
    return MakeBinary<TOperandKind::Var>(parser, op, std::move(left), std::move(right));
  case TOperandKind::Const:
    return MakeBinary<TOperandKind::Const>(parser, op, std::move(left), std::move(right));
  default:
    return MakeBinary<TOperandKind::Node>(parser, op, std::move(left), std::move(right));
  }
}

class UnaryNode final : public TExNode {
public:
  UnaryNode(THtScriptParser& parser, TExOperation op, std::unique_ptr<TExNode> operand)
      : fParser(parser), fOp(op), fOperand(std::move(operand)) {}
  void Eval(TSlot& out) override {
    fOperand->Eval(out);
    ApplyOperator(fParser, fOp, out, nullptr);
  }

private:
  THtScriptParser& fParser;
  TExOperation fOp;
  std::unique_ptr<TExNode> fOperand;
};

class CallNode final : public TExNode {
public:
  CallNode(THtScriptParser& parser, TScriptExpression& owner, TScriptFunc& func,
           std::vector<std::unique_ptr<TExNode>> args)
      : fParser(parser), fOwner(owner), fFunc(func), fArgs(std::move(args)) {}
  void Eval(TSlot& out) override {
    const int n = static_cast<int>(fArgs.size());
    TSlotRun frame(fParser.RunStack, n);
    TSlot* args = frame.Base();
    for (int i = 0; i < n; ++i) {
      args[i].Var = nullptr;
      fArgs[i]->Eval(args[i]);
    }
    if (fFunc.ResultType != varEmpty && !fFunc.IsExternal && !fFunc.MagicFunc) {
      // A script function always leaves its result variable's value: it goes straight into the
      // slot instead of through a temporary.
      out.Var = nullptr;
      fFunc.Run(fParser, nullptr, args, n, out.Tmp);
      fParser.CurrentExpression = &fOwner;
      return;
    }
    Variant result;
    fFunc.Run(fParser, nullptr, args, n, result);
    fParser.CurrentExpression = &fOwner;
    if (!result.IsEmpty() || fFunc.ResultType != varEmpty) {
      out.Set(std::move(result));
    } else if (n > 0) {
      out.Var = args[0].Var;
      out.Tmp = std::move(args[0].Tmp);
    } else {
      out.Var = nullptr;
      out.Tmp.Clear();
    }
  }

private:
  THtScriptParser& fParser;
  TScriptExpression& fOwner;
  TScriptFunc& fFunc;
  std::vector<std::unique_ptr<TExNode>> fArgs;
};

} // namespace

namespace {

TOperand AsOperand(std::unique_ptr<TExNode> node) {
  TOperand o;
  if (auto* v = dynamic_cast<VarNode*>(node.get())) {
    o.Kind = TOperandKind::Var;
    o.Variable = v->Variable();
  } else if (auto* c = dynamic_cast<ConstNode*>(node.get())) {
    o.Kind = TOperandKind::Const;
    o.Node = std::move(node); // keeps the literal alive
    o.Literal = &c->Value();
  } else {
    o.Node = std::move(node);
  }
  return o;
}

} // namespace

std::unique_ptr<TExNode> TScriptExpression::BuildTree() {
  // Trees evaluate (and are freed) recursively: a deeper expression keeps the iterative
  // run-stack evaluation.
  constexpr size_t MaxTreeDepth = 64;
  std::vector<std::unique_ptr<TExNode>> stack;
  std::vector<size_t> depths; // depth of each node on the stack
  auto pop = [&]() {
    auto node = std::move(stack.back());
    stack.pop_back();
    return node;
  };
  for (const TExItem& item : fItems) {
    const size_t before = stack.size();
    size_t deepest = 0;
    auto consumed = [&](size_t count) {
      for (size_t k = 0; k < count && k < depths.size(); ++k)
        deepest = std::max(deepest, depths[depths.size() - 1 - k]);
    };
    switch (item.ItemType) {
    case xtString:
    case xtInteger:
    case xtInt64:
    case xtFloat:
    case xtBoolean:
      stack.push_back(std::make_unique<ConstNode>(item.Value));
      break;
    case xtVar:
      stack.push_back(std::make_unique<VarNode>(item.Variable));
      break;
    case xtOperation:
      if (item.Operation == eoNot || item.Operation == eoUnarMinus) {
        if (stack.empty())
          return nullptr;
        stack.push_back(std::make_unique<UnaryNode>(*fParser, item.Operation, pop()));
      } else if (item.Operation == eoRef || item.Operation == eoAddress) {
        if (stack.empty())
          return nullptr;
      } else {
        if (stack.size() < 2)
          return nullptr;
        auto right = AsOperand(pop());
        auto left = AsOperand(pop());
        stack.push_back(MakeBinary(*fParser, item.Operation, std::move(left), std::move(right)));
      }
      break;
    case xtFunction: {
      if (item.FuncType != ftFunction || !item.Func || item.ParamCount < 0 ||
          static_cast<size_t>(item.ParamCount) > stack.size())
        return nullptr;
      std::vector<std::unique_ptr<TExNode>> args(item.ParamCount);
      for (int i = item.ParamCount - 1; i >= 0; --i)
        args[i] = pop();
      stack.push_back(std::make_unique<CallNode>(*fParser, *this, *item.Func, std::move(args)));
      break;
    }
    default:
      return nullptr;
    }
    // The new node stands on the operands it took; its depth is one more than theirs.
    const size_t taken = before + 1 - stack.size();
    consumed(taken);
    depths.resize(depths.size() - std::min(taken, depths.size()));
    depths.resize(stack.size(), deepest + 1);
    if (deepest + 1 > MaxTreeDepth)
      return nullptr;
  }
  if (stack.size() != 1)
    return nullptr;
  return pop();
}

} // namespace qev::client
