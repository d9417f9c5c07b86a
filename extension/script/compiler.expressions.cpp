// Expressions of the algorithm language: operators with C's precedence, calls of routines and
// host functions, members of host objects and classes, indexing and array literals. Values stay
// described (a local, a global, a member...) until an operator needs them in a slot.
#include "extension/script/compiler.h"

#include "extension/script/engine.h"

#include <climits>

namespace qev::ext::script {

namespace {

// Counts one level of nesting for as long as it lives. The destructor undoes the count on
// whichever way the scope is left, an exception included, so fDepth stays balanced. Assignment and
// Unary each hold one and call CheckDepth right after it.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

// Bool and Variant do not count as numbers here, so an operand of either type keeps an operator in
// its general form.
bool IsNumeric(TypeKind k) {
  return k == TypeKind::Int || k == TypeKind::Double;
}

// The instructions of an operator for operands that are both declared integers, and for declared
// numbers with a double among them; the operator itself where there is no such form.
struct TypedOps {
  Op general, integers, doubles;
};
// Mod has no form for doubles, so its last column repeats the general operator. An operator
// missing from the table, such as a shift, has no typed form at all.
constexpr TypedOps Typed[] = {{Op::Add, Op::AddII, Op::AddDD},
                              {Op::Sub, Op::SubII, Op::SubDD},
                              {Op::Mul, Op::MulII, Op::MulDD},
                              {Op::Div, Op::DivII, Op::DivDD},
                              {Op::Mod, Op::ModII, Op::Mod}};

// The typed instruction for an operator and the declared types of its operands; the operator
// itself when they have none.
Op TypedForm(Op op, TypeKind left, TypeKind right) {
  const bool numbers = IsNumeric(left) && IsNumeric(right);
  // The two declared types must both be numbers for a row to apply: Int with Int gives AddII, Int
  // with Double gives AddDD, and String with Int falls through to plain Add. For a mixed pair the
  // caller still has to convert the integer side with AsDoubleOperand.
  for (const TypedOps& t : Typed)
    if (t.general == op && numbers)
      return left == TypeKind::Int && right == TypeKind::Int ? t.integers : t.doubles;
  return op;
}

// The type of what a typed instruction gives; Variant for the others.
TypeKind ResultOf(Op op) {
  // The comparison with the general operator matters for Mod, which stands in its own doubles
  // column: without it a plain Mod would be reported as giving a Double, and callers would convert
  // its operands and result for nothing.
  for (const TypedOps& t : Typed) {
    if (op == t.integers && op != t.general)
      return TypeKind::Int;
    if (op == t.doubles && op != t.general)
      return TypeKind::Double;
  }
  return TypeKind::Variant;
}

// Instructions whose first operand is the slot they write, so that a following move of that slot
// into a local can write the local directly.
bool WritesFirstOperand(Op op) {
  // The first field of an instruction can also be a number that is not a slot, such as the global
  // in SetGlobal, and could equal a slot number by chance.
  if (InfoOf(op).a != Operand::Slot)
    return false;
  // These take a slot first but read it, or, like Conv, change it in place. An instruction that is
  // added with a first slot it only reads has to be listed here, or AssignLocalFrom would redirect
  // that operand to a variable.
  switch (op) {
  case Op::SetMember:
  case Op::SetIndex:
  case Op::Conv:
  case Op::Ret:
  case Op::JmpIf:
  case Op::JmpIfNot:
  case Op::Throw:
    return false;
  default:
    return true;
  }
}

// The row number is the precedence level, loosest first, and Binary relies on it: rows 0 and 1 are
// the short-circuit operators, 5 and 6 the comparisons, and the rest index its table of
// instructions. Short rows are padded with null pointers; the row of four has none, so a scan must
// also stop at 4.
const char* const Levels[][4] = {
    {"||"},       {"&&"},     {"|"},           {"^"}, {"&"}, {"==", "!="}, {"<", "<=", ">", ">="},
    {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"},
};
constexpr int LevelCount = 10;

} // namespace

Compiler::Expr Compiler::Expression() {
  return Assignment();
}

// Emits whatever is needed to have the value in a slot, and rewrites e as a temporary so that a
// second call emits nothing. A local gives its own slot without a copy, so a caller that wants to
// write to the result must check it against localTop or use ToTemp. Slots from localTop up are
// temporaries, handed out and freed like a stack.
uint32_t Compiler::Materialize(Expr& e) {
  switch (e.k) {
  case Expr::K::Temp:
  case Expr::K::Local:
    return e.slot;
  case Expr::K::Global: {
    uint32_t t = AllocTemp();
    Emit(Op::GetGlobal, t, e.aux);
    e = Expr{Expr::K::Temp, t, 0, 0, e.type};
    return t;
  }
  case Expr::K::Member: {
    // An object held in a temporary is no longer needed once its member is read, so the result
    // takes its slot; a variable must not be overwritten and gets a new one.
    uint32_t dest = e.slot >= fFn->localTop ? e.slot : AllocTemp();
    Emit(Op::GetMember, dest, e.slot, e.aux);
    e = Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Variant};
    FreeTo(dest + 1);
    return dest;
  }
  case Expr::K::MemberIdx:
    // The object sits in e.slot with its e.n indexes right behind it, and the result replaces the
    // object. For two indexes and a window at 5, slots 5 to 7 shrink to slot 5.
    Emit(Op::GetMemberIdx, e.aux, e.slot, e.n);
    FreeTo(e.slot + 1);
    e = Expr{Expr::K::Temp, e.slot, 0, 0, TypeKind::Variant};
    return e.slot;
  case Expr::K::Index: {
    // For an index into a global, e.slot is the number of the global and not a slot, so it must
    // not be compared with localTop or reused as the destination.
    const bool global = e.n == IndexOfGlobal;
    uint32_t dest = !global && e.slot >= fFn->localTop
                        ? e.slot
                        : (e.aux >= fFn->localTop ? e.aux : AllocTemp());
    Emit(global ? Op::GetIndexG : Op::GetIndex, dest, e.slot, e.aux);
    FreeTo(dest + 1);
    e = Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Variant};
    return dest;
  }
  // Compare left the instruction unwritten. An operand it had taken out of the code, an integer or
  // a double constant, is loaded again here into the destination, which then serves as both right
  // operand and result.
  case Expr::K::Compare: {
    uint32_t dest = AllocTemp();
    uint32_t right = e.aux;
    if (e.imm) {
      Emit(Op::LoadInt, dest, static_cast<uint32_t>(e.immValue));
      right = dest;
    } else if (e.constant) {
      Emit(Op::LoadK, dest, e.aux);
      right = dest;
    }
    // The codes 0 to 5 in e.n are added to Op::Eq, so the six comparison instructions must follow
    // each other in the order of the codes: ==, !=, <, <=, >, >=.
    Emit(static_cast<Op>(static_cast<int>(Op::Eq) + static_cast<int>(e.n)), dest, e.slot, right);
    FreeTo(dest + 1);
    e = Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Bool};
    return dest;
  }
  case Expr::K::Void:
    break;
  }
  Fail("Expression has no value");
}

// For callers that go on to write to the slot: a variable is copied first, so that changing the
// result does not change the variable.
uint32_t Compiler::ToTemp(Expr& e) {
  uint32_t s = Materialize(e);
  if (s >= fFn->localTop)
    return s;
  uint32_t t = AllocTemp();
  Emit(Op::Move, t, s);
  e = Expr{Expr::K::Temp, t, 0, 0, e.type};
  return t;
}

// The slot is reserved by the caller before the expression is compiled, so the temporaries of the
// expression lie above it and are all dropped at the end, leaving the slot as the topmost one in
// use.
void Compiler::CompileInto(uint32_t slot) {
  Expr e = Expression();
  uint32_t s = Materialize(e);
  if (s != slot)
    Emit(Op::Move, slot, s);
  FreeTo(slot + 1);
}

void Compiler::AssignLocalFrom(const Local& local, Expr value) {
  uint32_t s = Materialize(value);
  FunctionCode& f = Fn();
  if (s != local.slot) {
    // Saves a move by letting the last instruction write the variable itself: for x = a + b, "Add
    // t, a, b" and "Move x, t" become "Add x, a, b". This holds only if no jump lands behind that
    // instruction, since a value arriving by another path would still be in t. The test on
    // localTop is needed too, because an assignment can hand back a variable's slot described as a
    // temporary.
    if (value.k == Expr::K::Temp && s >= fFn->localTop && !f.code.empty() &&
        fFn->lastLabel < f.code.size() && f.code.back().a == s &&
        WritesFirstOperand(f.code.back().op))
      f.code.back().a = local.slot;
    else
      Emit(Op::Move, local.slot, s);
  }
  // The type is read after Materialize, which may have changed it, as a comparison becomes Bool
  // only there. A Variant variable takes the value as it is; any other is converted unless the
  // types already agree.
  if (local.kind != TypeKind::Variant && value.type != local.kind)
    Emit(Op::Conv, local.slot, static_cast<uint32_t>(local.kind));
}

// The current value of an assignable expression, into a fresh slot (keeping its object slot).
void Compiler::LoadCurrent(const Expr& target, uint32_t into) {
  // Unlike Materialize, this leaves the object and index slots as they are, because StoreTo needs
  // them again for the same target. An indexed property is not handled, and a local is dealt with
  // by the callers before they get here.
  switch (target.k) {
  case Expr::K::Global:
    Emit(Op::GetGlobal, into, target.aux);
    return;
  case Expr::K::Member:
    Emit(Op::GetMember, into, target.slot, target.aux);
    return;
  case Expr::K::Index:
    Emit(target.n == IndexOfGlobal ? Op::GetIndexG : Op::GetIndex, into, target.slot, target.aux);
    return;
  default:
    Fail("Cannot assign to this expression");
  }
}

void Compiler::StoreTo(const Expr& target, uint32_t valueSlot, TypeKind) {
  switch (target.k) {
  case Expr::K::Global:
    // IdentifierExpr sets n to 1 for host constants and objects. Only replacing the global itself
    // is refused; a member of a host object arrives as a Member and passes.
    if (target.n == 1)
      Fail("Cannot assign to a constant");
    Emit(Op::SetGlobal, target.aux, valueSlot);
    return;
  case Expr::K::Member:
    Emit(Op::SetMember, target.slot, target.aux, valueSlot);
    return;
  case Expr::K::Index:
    Emit(target.n == IndexOfGlobal ? Op::SetIndexG : Op::SetIndex, target.slot, target.aux,
         valueSlot);
    return;
  case Expr::K::MemberIdx: {
    // SetMemberIdx finds the value directly behind the last index. With the object in 5 and two
    // indexes in 6 and 7, the value belongs in 8, which is also the next free slot after Postfix,
    // so a computed value usually lands there by itself.
    uint32_t at = target.slot + 1 + target.n;
    if (valueSlot != at)
      Emit(Op::Move, at, valueSlot);
    Emit(Op::SetMemberIdx, target.aux, target.slot, target.n);
    return;
  }
  default:
    Fail("Cannot assign to this expression");
  }
}

// s = s + a + b ...: the additions go straight into s, so that building a text in a loop does not
// copy it each time. Used only when nothing else in the statement reads s.
bool Compiler::AppendChainAssignment() {
  // Looks at the tokens only, so a false result has consumed and emitted nothing and the caller
  // can compile the statement the normal way. On success the closing semicolon is left for the
  // caller.
  const Token& name = Peek();
  if (name.kind != Tok::Ident || !IsPunct("=", 1) || Peek(2).kind != Tok::Ident ||
      Peek(2).upper != name.upper || !IsPunct("+", 3))
    return false;
  const Local* local = FindLocal(name.upper);
  if (!local || (local->kind != TypeKind::String && local->kind != TypeKind::Variant))
    return false;
  int depth = 0;
  // The scan starts behind the first plus and must reach a semicolon outside brackets. Outside
  // brackets just the listed operators may occur, because a looser one would change the grouping:
  // s = s + a - b means (s + a) - b, and s = s + a == b is a comparison. Inside brackets any
  // operator is fine, but the variable's name is refused everywhere, since it would be read after
  // part of the sum had been added.
  for (size_t i = fPos + 4; i < fTokens.size(); ++i) {
    const Token& t = fTokens[i];
    if (t.kind == Tok::End)
      return false;
    if (t.kind == Tok::Ident && t.upper == name.upper)
      return false;
    if (t.kind != Tok::Punct)
      continue;
    if (t.text == "(" || t.text == "[") {
      ++depth;
      continue;
    }
    if (t.text == ")" || t.text == "]") {
      if (--depth < 0)
        return false;
      continue;
    }
    if (depth > 0)
      continue;
    if (t.text == ";")
      break;
    if (t.text != "+" && t.text != "*" && t.text != "/" && t.text != "%" && t.text != "." &&
        t.text != "!" && t.text != "~")
      return false;
  }
  Local target = *local;
  // Skips the name, the equals sign and the name again, so the loop begins at the first plus. Each
  // term is parsed at the level of multiplication, which leaves the next plus to this loop.
  fPos += 3;
  while (Accept("+")) {
    Expr term = Binary(LevelCount - 1);
    uint32_t r = Materialize(term);
    Emit(Op::Add, target.slot, target.slot, r);
    // Drops every temporary after each term, so this can only be called at the start of a
    // statement, when none are in use.
    FreeTo(fFn->localTop);
  }
  return true;
}

Compiler::Expr Compiler::Assignment() {
  DepthGuard guard(fDepth);
  CheckDepth();
  const Token& start = Peek();
  // The left side is parsed like any other expression and checked afterwards. That works because a
  // variable, member or indexed element is still just a description at this point, while a
  // computed value such as a + b is a temporary and is refused below.
  Expr lhs = Ternary();
  static const char* const Compound[] = {
      "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
  static const Op CompoundOps[] = {Op::Add,  Op::Sub, Op::Mul,  Op::Div, Op::Mod,
                                   Op::BAnd, Op::BOr, Op::BXor, Op::Shl, Op::Shr};
  if (IsPunct("=")) {
    Next();
    if (lhs.k == Expr::K::Local) {
      const Local* local = nullptr;
      // Searches from the newest local back, so that the latest declaration holding this slot
      // supplies the type. A copy is taken before the right side is compiled.
      for (auto it = fFn->locals.rbegin(); it != fFn->locals.rend(); ++it)
        if (it->slot == lhs.slot) {
          local = &*it;
          break;
        }
      Local copy = *local;
      // The recursion makes assignment group to the right: a = b = 1 assigns b first. The result
      // is the local itself, so a outer assignment sees the value after its conversion.
      Expr value = Assignment();
      AssignLocalFrom(copy, value);
      return Expr{Expr::K::Local, copy.slot, 0, 0, copy.kind};
    }
    if (lhs.k != Expr::K::Global && lhs.k != Expr::K::Member && lhs.k != Expr::K::Index &&
        lhs.k != Expr::K::MemberIdx)
      FailAt(start, "Cannot assign to this expression");
    // Object and index slots of the target stay reserved while the right side is compiled. The
    // result is the slot of the value that was stored; the target is not read back.
    Expr value = Assignment();
    uint32_t s = Materialize(value);
    StoreTo(lhs, s, value.type);
    return Expr{Expr::K::Temp, s, 0, 0, value.type};
  }
  for (size_t i = 0; i < std::size(Compound); ++i) {
    if (!IsPunct(Compound[i]))
      continue;
    Next();
    if (lhs.k == Expr::K::Local) {
      TypeKind kind = lhs.type;
      Expr value = Assignment();
      uint32_t r = Materialize(value);
      // The result goes straight into the variable. With an Int variable n, n += 0.5 copies n to a
      // temporary as a double, runs AddDD into n, and then converts n back to Int. An operator
      // without a typed form counts as Variant, so it is followed by the conversion for any
      // declared type.
      Op op = TypedForm(CompoundOps[i], kind, value.type);
      uint32_t l = lhs.slot;
      if (ResultOf(op) == TypeKind::Double) {
        if (kind == TypeKind::Int)
          l = AsDoubleOperand(l);
        if (value.type == TypeKind::Int)
          r = AsDoubleOperand(r);
      }
      Emit(op, lhs.slot, l, r);
      if (kind != TypeKind::Variant && ResultOf(op) != kind)
        Emit(Op::Conv, lhs.slot, static_cast<uint32_t>(kind));
      FreeTo(fFn->localTop > lhs.slot ? fFn->nextSlot : lhs.slot + 1);
      return lhs;
    }
    if (lhs.k == Expr::K::MemberIdx)
      FailAt(start, "Compound assignment to an indexed property is not supported");
    if (lhs.k != Expr::K::Global && lhs.k != Expr::K::Member && lhs.k != Expr::K::Index)
      FailAt(start, "Cannot assign to this expression");
    uint32_t t = AllocTemp();
    // Read before the right side is compiled, so in g += f() the sum uses the value g had before
    // the call.
    LoadCurrent(lhs, t);
    Expr value = Assignment();
    uint32_t r = Materialize(value);
    const Op op = TypedForm(CompoundOps[i], lhs.type, value.type);
    if (ResultOf(op) == TypeKind::Double) {
      // The returned slot can be ignored because t is a temporary, which AsDoubleOperand converts
      // where it is.
      if (lhs.type == TypeKind::Int)
        AsDoubleOperand(t);
      if (value.type == TypeKind::Int)
        r = AsDoubleOperand(r);
    }
    Emit(op, t, t, r);
    StoreTo(lhs, t, TypeKind::Variant);
    return Expr{Expr::K::Temp, t, 0, 0, ResultOf(op)};
  }
  return lhs;
}

// dest = from + 1 (or - 1): in one instruction for a declared integer.
void Compiler::StepBy(bool up, uint32_t dest, uint32_t from, TypeKind type) {
  if (type == TypeKind::Int) {
    Emit(Op::AddIK, dest, from, static_cast<uint32_t>(up ? 1 : -1));
    return;
  }
  // The 1 needs a slot above dest and from, so both must already be reserved. Doubles and untyped
  // values take this path.
  uint32_t one = AllocTemp();
  Emit(Op::LoadInt, one, 1);
  Emit(up ? Op::Add : Op::Sub, dest, from, one);
  FreeTo(one);
}

Compiler::Expr Compiler::Ternary() {
  Expr cond = Binary(0);
  if (!IsPunct("?"))
    return cond;
  Next();
  // Both branches have to leave their value in one slot, so it is reserved before either is
  // compiled, and the temporaries are cut back to it after each. Only one branch runs, which is
  // why the result has a definite type only when both types agree.
  uint32_t dest = AllocTemp();
  uint32_t c = Materialize(cond);
  size_t skip = Emit(Op::JmpIfNot, c, 0);
  Expr a = Assignment();
  uint32_t sa = Materialize(a);
  if (sa != dest)
    Emit(Op::Move, dest, sa);
  FreeTo(dest + 1);
  size_t over = Emit(Op::Jmp);
  Expect(":");
  // Patched after the jump over the second branch has been written, so that a false condition
  // enters behind that jump and not on it.
  PatchHere(skip);
  Expr b = Assignment();
  uint32_t sb = Materialize(b);
  if (sb != dest)
    Emit(Op::Move, dest, sb);
  FreeTo(dest + 1);
  PatchHere(over);
  return Expr{Expr::K::Temp, dest, 0, 0, a.type == b.type ? a.type : TypeKind::Variant};
}

// Parses one precedence level: operands come from the next tighter level, and the loop folds them
// to the left, so a - b - c becomes (a - b) - c.
Compiler::Expr Compiler::Binary(int level) {
  if (level >= LevelCount)
    return Unary();
  Expr left = Binary(level + 1);
  for (;;) {
    int which = -1;
    for (int i = 0; i < 4 && Levels[level][i]; ++i)
      if (IsPunct(Levels[level][i])) {
        which = i;
        break;
      }
    if (which < 0)
      return left;
    Next();
    // The left value needs a slot of its own because the right one is moved into it. The jump
    // lands on the conversion and not behind it, so the result is a Boolean whether or not the
    // right side ran.
    if (level <= 1) {
      // && and || stop at the first operand that decides, and give a Boolean.
      uint32_t dest = ToTemp(left);
      size_t skip = Emit(level == 1 ? Op::JmpIfNot : Op::JmpIf, dest, 0);
      Expr right = Binary(level + 1);
      uint32_t r = Materialize(right);
      Emit(Op::Move, dest, r);
      PatchHere(skip);
      Emit(Op::Conv, dest, static_cast<uint32_t>(TypeKind::Bool));
      FreeTo(dest + 1);
      left = Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Bool};
      continue;
    }
    // Emitted before the right side is parsed, which keeps evaluation from left to right. It also
    // leaves the load of a constant right operand as the last instruction, where Arith and Compare
    // look for it.
    Materialize(left);
    Expr right = Binary(level + 1);
    if (level == 5 || level == 6) {
      static const int Codes[2][4] = {{0, 1}, {2, 3, 4, 5}};
      left = Compare(Codes[level - 5][which], left, right);
      continue;
    }
    // Indexed by level like Levels. The empty rows belong to levels that have been handled above
    // and never get here.
    static const Op Ops[][3] = {
        {}, {}, {Op::BOr},          {Op::BXor},         {Op::BAnd},
        {}, {}, {Op::Shl, Op::Shr}, {Op::Add, Op::Sub}, {Op::Mul, Op::Div, Op::Mod}};
    left = Arith(Ops[level][which], left, right);
  }
}

Compiler::Expr Compiler::Arith(Op op, Expr left, Expr right) {
  uint32_t l = Materialize(left);
  bool ints = left.type == TypeKind::Int && right.type == TypeKind::Int;
  FunctionCode& f = Fn();
  bool immediate = false;
  int32_t imm = 0;
  // A constant right operand goes into the instruction; dividing by 0 or -1 keeps the checked
  // form, so that the error and the overflow rule stay in one place.
  bool immOp = op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::BAnd ||
               ((op == Op::Div || op == Op::Mod) && right.immValue != 0 && right.immValue != -1);
  // The constant was already loaded by Primary or Unary, so its load is taken back: it must be the
  // last instruction and no jump may land behind it. Subtraction is turned into adding the negated
  // number, n - 5 becoming AddIK with -5, which is why INT32_MIN, whose negation does not fit, is
  // left out.
  if (right.k == Expr::K::Temp && right.imm && ints && immOp && right.immValue != INT32_MIN &&
      !f.code.empty() && f.code.back().op == Op::LoadInt && f.code.back().a == right.slot &&
      fFn->lastLabel < f.code.size()) {
    // The code and its line numbers run in parallel and have to lose their last entry together.
    f.code.pop_back();
    f.lines.pop_back();
    FreeTo(right.slot);
    immediate = true;
    imm = op == Op::Sub ? -right.immValue : right.immValue;
  }
  uint32_t r = immediate ? 0 : Materialize(right);
  // The result reuses a temporary of an operand, the left one first, and takes a new slot only
  // when both are variables or the right one went into the instruction.
  uint32_t dest = l >= fFn->localTop ? l : (!immediate && r >= fFn->localTop ? r : AllocTemp());
  TypeKind type = TypeKind::Variant;
  switch (op) {
  case Op::Add:
    type = (left.type == TypeKind::String || right.type == TypeKind::String) ? TypeKind::String
           : ints                                                            ? TypeKind::Int
           : IsNumeric(left.type) && IsNumeric(right.type)                   ? TypeKind::Double
                                                                             : TypeKind::Variant;
    break;
  case Op::Sub:
  case Op::Mul:
  case Op::Div:
    type = ints                                            ? TypeKind::Int
           : IsNumeric(left.type) && IsNumeric(right.type) ? TypeKind::Double
                                                           : TypeKind::Variant;
    break;
  case Op::Mod:
    type = ints ? TypeKind::Int : TypeKind::Variant;
    break;
  default:
    // The operators left over are the bitwise ones and the shifts, which count as integers
    // whatever their operands are.
    type = TypeKind::Int;
    break;
  }
  if (immediate)
    Emit(op == Op::Mul    ? Op::MulIK
         : op == Op::Div  ? Op::DivIK
         : op == Op::Mod  ? Op::ModIK
         : op == Op::BAnd ? Op::BAndIK
                          : Op::AddIK,
         dest, l, static_cast<uint32_t>(imm));
  else {
    Op typed = TypedForm(op, left.type, right.type);
    if (ResultOf(typed) == TypeKind::Double) {
      // Converting a variable copies it to a new temporary, so the destination moves along with
      // the left operand.
      if (left.type == TypeKind::Int)
        dest = l = AsDoubleOperand(l);
      if (right.type == TypeKind::Int)
        r = AsDoubleOperand(r);
      // A constant operand goes into the instruction: the right one, or the left one of an
      // addition or a multiplication, whose operands give the same result either way round.
      const auto withConstant = [&typed](uint32_t k) {
        // Relies on the instructions with a constant standing in the same order as those on
        // doubles, both starting with addition. Mod cannot get here, as it has no form for
        // doubles.
        typed = static_cast<Op>(static_cast<int>(typed) - static_cast<int>(Op::AddDD) +
                                static_cast<int>(Op::AddDK));
        return k;
      };
      if (const std::optional<uint32_t> k = TakeDoubleConstant(r)) {
        r = withConstant(*k);
      } else if (typed == Op::AddDD || typed == Op::MulDD) {
        // For 2 * d with a Double variable d, the 2 is first turned into the constant 2.0, then
        // its load is removed and the operands are swapped, giving MulDK with d and the constant.
        // Subtraction and division depend on the order and keep the load.
        if (const std::optional<uint32_t> kl = TakeDoubleConstant(l)) {
          l = r;
          r = withConstant(*kl);
        }
      }
    }
    Emit(typed, dest, l, r);
  }
  FreeTo(dest + 1);
  return Expr{Expr::K::Temp, dest, 0, 0, type};
}

// An integer operand of an instruction on doubles, as a double: a literal becomes a double
// constant, a temporary is converted where it is, a variable is copied first.
uint32_t Compiler::AsDoubleOperand(uint32_t slot) {
  if (slot < fFn->localTop) {
    const uint32_t copy = AllocTemp();
    Emit(Op::Move, copy, slot);
    slot = copy;
  } else if (const FunctionCode& f = Fn(); !f.code.empty() && fFn->lastLabel < f.code.size() &&
                                           f.code.back().op == Op::LoadInt &&
                                           f.code.back().a == slot) {
    Literal number;
    number.kind = Literal::Kind::Double;
    // The instruction holds the integer as unsigned bits, so it is cast back to signed first: -3
    // is stored as 4294967293 and would otherwise become that large double.
    number.d = static_cast<double>(static_cast<int32_t>(f.code.back().b));
    const uint32_t index = Const(std::move(number));
    // The load is replaced in place, so the number of instructions, and with it the parallel list
    // of lines, does not change.
    Fn().code.back() = Instr{Op::LoadK, slot, index, 0};
    return slot;
  }
  Emit(Op::Conv, slot, static_cast<uint32_t>(TypeKind::Double));
  return slot;
}

// Writes no comparison yet, only its operands; Materialize writes it once a value is needed. Until
// then e.type is the type in which the operands are compared, and it becomes Bool when the
// comparison is materialized.
Compiler::Expr Compiler::Compare(int op, Expr left, Expr right) {
  uint32_t l = Materialize(left);
  bool ints = left.type == TypeKind::Int && right.type == TypeKind::Int;
  bool numbers = IsNumeric(left.type) && IsNumeric(right.type);
  Expr e{Expr::K::Compare, l, 0, static_cast<uint32_t>(op),
         ints      ? TypeKind::Int
         : numbers ? TypeKind::Double
                   : TypeKind::Variant};
  FunctionCode& f = Fn();
  // In n < 10 with an Int variable n, the load of 10 is removed from the code and the number is
  // kept in the description. As in Arith, that load must be the last instruction with no jump
  // landing behind it.
  if (right.k == Expr::K::Temp && right.imm && left.type == TypeKind::Int && !f.code.empty() &&
      f.code.back().op == Op::LoadInt && f.code.back().a == right.slot &&
      fFn->lastLabel < f.code.size()) {
    f.code.pop_back();
    f.lines.pop_back();
    FreeTo(right.slot);
    e.imm = true;
    e.immValue = right.immValue;
    e.type = TypeKind::Int;
    return e;
  }
  e.aux = Materialize(right);
  if (e.type == TypeKind::Double) {
    if (left.type == TypeKind::Int)
      e.slot = AsDoubleOperand(e.slot);
    if (right.type == TypeKind::Int)
      e.aux = AsDoubleOperand(e.aux);
    const uint32_t temp = e.aux;
    // From here on e.aux is the number of a constant and not a slot, which e.constant tells
    // Materialize.
    if (const std::optional<uint32_t> k = TakeDoubleConstant(temp)) {
      FreeTo(temp);
      e.aux = *k;
      e.constant = true;
    }
  }
  return e;
}

// If the slot was filled by a load of a double constant that is still the last instruction,
// removes that load and gives the constant's number; otherwise changes nothing. After a success
// the slot holds no value, so the caller must use the constant instead.
std::optional<uint32_t> Compiler::TakeDoubleConstant(uint32_t slot) {
  FunctionCode& f = Fn();
  if (slot < fFn->localTop || f.code.empty() || fFn->lastLabel >= f.code.size())
    return std::nullopt;
  const Instr& last = f.code.back();
  if (last.op != Op::LoadK || last.a != slot ||
      fModule.consts[last.b].kind != Literal::Kind::Double)
    return std::nullopt;
  // Copied before the removal, because last refers to the instruction that is about to go.
  const uint32_t index = last.b;
  f.code.pop_back();
  f.lines.pop_back();
  return index;
}

Compiler::Expr Compiler::Unary() {
  DepthGuard guard(fDepth);
  CheckDepth();
  const Token& t = Peek();
  if (t.kind == Tok::Punct) {
    if (t.text == "!" || t.text == "~") {
      bool isNot = t.text == "!";
      Next();
      Expr e = Unary();
      uint32_t s = Materialize(e);
      uint32_t dest = s >= fFn->localTop ? s : AllocTemp();
      Emit(isNot ? Op::Not : Op::BNot, dest, s);
      return Expr{Expr::K::Temp, dest, 0, 0, isNot ? TypeKind::Bool : TypeKind::Int};
    }
    if (t.text == "-") {
      Next();
      // A negated literal is loaded directly and stays usable as an immediate operand. 2147483648
      // is above the limit, so its negation takes the general path below. A following dot or
      // bracket also goes there, since it binds tighter than the sign.
      if (Peek().kind == Tok::Int && Peek().i >= INT32_MIN + 1 && Peek().i <= INT32_MAX &&
          !IsPunct(".", 1) && !IsPunct("[", 1)) {
        int64_t v = -Next().i;
        uint32_t dest = AllocTemp();
        Emit(Op::LoadInt, dest, static_cast<uint32_t>(static_cast<int32_t>(v)));
        Expr e{Expr::K::Temp, dest, 0, 0, TypeKind::Int};
        e.imm = true;
        e.immValue = static_cast<int32_t>(v);
        return e;
      }
      Expr e = Unary();
      uint32_t s = Materialize(e);
      uint32_t dest = s >= fFn->localTop ? s : AllocTemp();
      Emit(Op::Neg, dest, s);
      return Expr{Expr::K::Temp, dest, 0, 0, IsNumeric(e.type) ? e.type : TypeKind::Variant};
    }
    // Emits nothing, so a leading plus neither converts nor checks its operand.
    if (t.text == "+") {
      Next();
      return Unary();
    }
    if (t.text == "++" || t.text == "--") {
      bool inc = t.text == "++";
      Next();
      const Token& at = Peek();
      Expr target = Postfix(Primary());
      if (target.k == Expr::K::Local) {
        if (target.type == TypeKind::Int) {
          Emit(Op::AddIK, target.slot, target.slot, static_cast<uint32_t>(inc ? 1 : -1));
          return target;
        }
        uint32_t one = AllocTemp();
        Emit(Op::LoadInt, one, 1);
        Emit(inc ? Op::Add : Op::Sub, target.slot, target.slot, one);
        // The general addition need not give the declared type, so the variable is converted back
        // to it.
        if (target.type != TypeKind::Variant)
          Emit(Op::Conv, target.slot, static_cast<uint32_t>(target.type));
        FreeTo(one);
        return target;
      }
      if (target.k != Expr::K::Global && target.k != Expr::K::Member && target.k != Expr::K::Index)
        FailAt(at, "Cannot increment this expression");
      uint32_t v = AllocTemp();
      LoadCurrent(target, v);
      StepBy(inc, v, v, target.type);
      StoreTo(target, v, TypeKind::Variant);
      FreeTo(v + 1);
      return Expr{Expr::K::Temp, v, 0, 0, TypeKind::Variant};
    }
    if (t.text == "&") {
      Next();
      const Token& nameTok = Peek();
      std::string upper = UpperName(ExpectIdent());
      auto sym = fSymbols.find(upper);
      // A routine may be named before it is declared. Such a name is noted with its position and
      // unit, and the load is emitted either way.
      if (sym == fSymbols.end() || sym->second.kind != SymKind::Function)
        fPendingRoutines.push_back(PendingName{upper, nameTok.line, nameTok.col, fUnit});
      uint32_t dest = AllocTemp();
      Emit(Op::LoadRoutine, dest, Site(upper));
      return Expr{Expr::K::Temp, dest, 0, 0, TypeKind::String};
    }
  }
  return Postfix(Primary());
}

Compiler::Expr Compiler::LoadLiteral(Literal l, TypeKind type) {
  uint32_t dest = AllocTemp();
  Emit(Op::LoadK, dest, Const(std::move(l)));
  return Expr{Expr::K::Temp, dest, 0, 0, type};
}

Compiler::Expr Compiler::Primary() {
  const Token& t = Peek();
  switch (t.kind) {
  case Tok::Int: {
    Next();
    uint32_t dest = AllocTemp();
    Expr e{Expr::K::Temp, dest, 0, 0, TypeKind::Int};
    // An integer outside 32 bits does not fit the instruction and becomes a constant. It has the
    // type Int but is not marked as immediate, so Arith and Compare leave its load alone.
    if (t.i >= INT32_MIN && t.i <= INT32_MAX) {
      Emit(Op::LoadInt, dest, static_cast<uint32_t>(static_cast<int32_t>(t.i)));
      e.imm = true;
      e.immValue = static_cast<int32_t>(t.i);
    } else {
      Literal l;
      l.kind = Literal::Kind::Int;
      l.i = t.i;
      Emit(Op::LoadK, dest, Const(l));
    }
    return e;
  }
  case Tok::Double: {
    Next();
    Literal l;
    l.kind = Literal::Kind::Double;
    l.d = t.d;
    return LoadLiteral(std::move(l), TypeKind::Double);
  }
  case Tok::String: {
    Next();
    Literal l;
    l.kind = Literal::Kind::String;
    l.s = t.text;
    return LoadLiteral(std::move(l), TypeKind::String);
  }
  case Tok::Punct:
    if (t.text == "(") {
      Next();
      // The description passes through the parentheses unchanged, so (x) can still be assigned to.
      Expr e = Expression();
      Expect(")");
      return e;
    }
    if (t.text == "[") {
      Next();
      // The elements must lie in consecutive slots from first on. CompileInto frees everything
      // above each one, so with first at 5, [a, b] fills 5 and 6, and the array then replaces its
      // first element in 5. An empty literal has reserved nothing and needs a slot for the result.
      uint32_t first = fFn->nextSlot;
      uint32_t count = 0;
      if (!IsPunct("]")) {
        do {
          uint32_t slot = AllocTemp();
          CompileInto(slot);
          ++count;
        } while (Accept(","));
      }
      Expect("]");
      if (count == 0)
        first = AllocTemp();
      Emit(Op::NewArray, first, first, count);
      FreeTo(first + 1);
      return Expr{Expr::K::Temp, first, 0, 0, TypeKind::Variant};
    }
    break;
  case Tok::Ident:
    Next();
    return IdentifierExpr(t);
  default:
    break;
  }
  Fail(t.kind == Tok::End ? "Unexpected end of text"
                          : "Unexpected \"" + std::string(t.text) + "\"");
}

// Names are looked up in a fixed order: reserved words, locals, symbols of the script, then names
// of the host. A local therefore hides a global, and a name declared in the script hides one of
// the host.
Compiler::Expr Compiler::IdentifierExpr(const Token& t) {
  const std::string upper(t.upper);
  if (upper == "TRUE" || upper == "FALSE") {
    uint32_t dest = AllocTemp();
    Emit(Op::LoadBool, dest, upper == "TRUE");
    return Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Bool};
  }
  if (upper == "NIL") {
    uint32_t dest = AllocTemp();
    // Loaded as the integer 0 but typed Variant and not marked immediate, so arithmetic and
    // comparisons with it use the general forms.
    Emit(Op::LoadInt, dest, 0);
    return Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Variant};
  }
  if (upper == "NULL") {
    Literal l;
    l.kind = Literal::Kind::Null;
    return LoadLiteral(std::move(l), TypeKind::Variant);
  }
  if (upper == "NEW") {
    const Token& cls = Peek();
    std::string className = UpperName(ExpectIdent());
    if (fEngine.FindHost(className).kind != GlobalKind::Class)
      FailAt(cls, "Unknown class: " + std::string(cls.text));
    // The slot in front of the arguments is reserved for the new object. The parentheses are
    // optional, and without them the count stays 0.
    uint32_t window = AllocTemp();
    uint32_t count = 0;
    std::vector<ArgRef> refs;
    if (Accept("("))
      refs = Arguments(window, count, ")");
    Emit(Op::New, ClassRef(className), window, count);
    FreeTo(window + 1);
    return Expr{Expr::K::Temp, window, 0, 0, TypeKind::Object};
  }
  if (const Local* local = FindLocal(upper))
    return Expr{Expr::K::Local, local->slot, 0, 0, local->kind};
  auto sym = fSymbols.find(upper);
  if (sym != fSymbols.end()) {
    switch (sym->second.kind) {
    case SymKind::Global:
      // Stores convert to the declared type (SetGlobal), so the global always holds it.
      return Expr{Expr::K::Global, 0, GlobalRef(upper), 0, sym->second.type};
    case SymKind::Define:
      return LoadLiteral(fModule.defines[sym->second.index].value, sym->second.type);
    case SymKind::Function:
      return CallExpr(upper, sym->second.type);
    }
  }
  auto host = fEngine.FindHost(upper);
  switch (host.kind) {
  // Here as for the script's own functions, the name alone is already a call; CallExpr accepts it
  // without parentheses.
  case GlobalKind::HostFunction:
    return CallExpr(upper, host.function->sig.isFunction ? host.function->sig.resultKind
                                                         : TypeKind::Variant);
  case GlobalKind::Variable:
    return Expr{Expr::K::Global, 0, GlobalRef(upper), 0, TypeKind::Variant};
  case GlobalKind::Constant:
  case GlobalKind::Object:
    // The 1 marks the global as not assignable, which StoreTo checks.
    return Expr{Expr::K::Global, 0, GlobalRef(upper), 1, TypeKind::Variant};
  case GlobalKind::Class: {
    uint32_t dest = AllocTemp();
    Emit(Op::LoadClass, dest, ClassRef(upper));
    return Expr{Expr::K::Temp, dest, 0, 0, TypeKind::Object};
  }
  default:
    break;
  }
  // A call of an unknown name is accepted for now, because the routine may be declared further on.
  // Its position is kept, and its result is untyped.
  if (IsPunct("(")) {
    fPendingRoutines.push_back(PendingName{upper, t.line, t.col, fUnit});
    return CallExpr(upper, TypeKind::Variant);
  }
  // With external units the name may belong to one of them, so it is treated as an untyped global
  // that can be assigned; without them it is an error here.
  if (fHasExternalUnits)
    return Expr{Expr::K::Global, 0, GlobalRef(upper), 0, TypeKind::Variant};
  FailAt(t, "Unknown identifier: " + std::string(t.text));
}

// Places the arguments in the slots right behind the window: with the window at 5, f(x, 2) fills 6
// and 7. The window must be the topmost temporary, since everything above it is freed. The
// returned list tells for each argument which variable it came from and its type.
std::vector<ArgRef> Compiler::Arguments(uint32_t window, uint32_t& count, const char* close) {
  std::vector<ArgRef> refs;
  bool any = false;
  count = 0;
  if (!Accept(close)) {
    do {
      // The argument's own temporaries start at its slot, so its value usually lands there.
      uint32_t slot = window + 1 + count;
      FreeTo(slot);
      Expr a = Expression();
      // The variable has to be noted before Materialize, which turns a global into a plain
      // temporary. The type is read afterwards, because a comparison becomes Bool only then.
      ArgRef r;
      if (a.k == Expr::K::Local)
        r = ArgRef{ArgRef::Kind::Local, a.slot};
      else if (a.k == Expr::K::Global)
        r = ArgRef{ArgRef::Kind::Global, a.aux};
      uint32_t s = Materialize(a);
      r.type = a.type;
      any = any || r.kind != ArgRef::Kind::None || r.type != TypeKind::Variant;
      refs.push_back(r);
      // A variable passed as an argument takes up no temporary, so its slot in the window may
      // still have to be reserved before the move.
      while (fFn->nextSlot <= slot)
        AllocTemp();
      if (s != slot)
        Emit(Op::Move, slot, s);
      ++count;
      FreeTo(slot + 1);
    } while (Accept(","));
    Expect(close);
  }
  // If no argument is a variable or has a known type, the list says nothing and is dropped.
  if (!any)
    refs.clear();
  return refs;
}

Compiler::Expr Compiler::CallExpr(const std::string& upper, TypeKind result) {
  // The window slot lies in front of the arguments and receives the result, so after the call it
  // is the only one of them still in use.
  uint32_t window = AllocTemp();
  uint32_t count = 0;
  std::vector<ArgRef> refs;
  if (Accept("("))
    refs = Arguments(window, count, ")");
  Emit(Op::Call, Site(upper, std::move(refs)), window, count);
  FreeTo(window + 1);
  return Expr{Expr::K::Temp, window, 0, 0, result};
}

Compiler::Expr Compiler::MemberCall(Expr object, const std::string& upper, bool) {
  uint32_t s = Materialize(object);
  uint32_t window;
  // The arguments must follow the object directly. Its slot can serve as the window only if it is
  // a temporary with nothing above it; a variable or a buried temporary is copied to the top.
  if (s >= fFn->localTop && s + 1 == fFn->nextSlot) {
    window = s;
  } else {
    window = AllocTemp();
    Emit(Op::Move, window, s);
  }
  Expect("(");
  uint32_t count = 0;
  std::vector<ArgRef> refs = Arguments(window, count, ")");
  Emit(Op::CallMember, Site(upper, std::move(refs)), window, count);
  FreeTo(window + 1);
  return Expr{Expr::K::Temp, window, 0, 0, TypeKind::Variant};
}

// Applies suffixes from left to right. The last one stays a description, so that it can still be
// assigned to: in a.b.c, the value of a.b is loaded, while c waits to be read or written.
Compiler::Expr Compiler::Postfix(Expr e) {
  for (;;) {
    if (Accept(".")) {
      const Token& nameTok = Peek();
      std::string upper = UpperName(ExpectIdent());
      (void)nameTok;
      if (IsPunct("(")) {
        e = MemberCall(e, upper, false);
        continue;
      }
      uint32_t obj = Materialize(e);
      e = Expr{Expr::K::Member, obj, Site(upper), 0, TypeKind::Variant};
      continue;
    }
    if (IsPunct("[")) {
      Next();
      bool member = e.k == Expr::K::Member;
      bool global = e.k == Expr::K::Global;
      uint32_t site = member ? e.aux : 0;
      // A global is not loaded yet, because a single index can work on it directly. For a member,
      // the object is kept and the property is not read, since the indexes go to the property
      // itself.
      uint32_t obj = member ? e.slot : global ? 0 : Materialize(e);
      // Look ahead for a second index: obj[i, j] goes to the default property.
      size_t save = fPos;
      int depth = 0;
      bool several = false;
      for (size_t i = fPos; i < fTokens.size() && fTokens[i].kind != Tok::End; ++i) {
        const Token& t = fTokens[i];
        if (t.kind != Tok::Punct)
          continue;
        // Only a comma at the outer level counts: a[f(1, 2)] has one index, a[1, 2] has two. The
        // scan ends at the bracket that closes this index.
        if (t.text == "(" || t.text == "[")
          ++depth;
        else if (t.text == ")" || t.text == "]") {
          if (depth-- == 0)
            break;
        } else if (t.text == "," && depth == 0) {
          several = true;
          break;
        }
      }
      fPos = save;
      if (!member && !several) {
        Expr index = Expression();
        uint32_t idx = Materialize(index);
        Expect("]");
        e = global ? Expr{Expr::K::Index, e.aux, idx, IndexOfGlobal, TypeKind::Variant}
                   : Expr{Expr::K::Index, obj, idx, 0, TypeKind::Variant};
        continue;
      }
      // The direct form for globals takes one index only, so with several the global has to be
      // loaded after all, before the indexes are compiled.
      if (global)
        obj = Materialize(e);
      if (!member)
        site = Site("");
      uint32_t window;
      if (obj >= fFn->localTop && obj + 1 == fFn->nextSlot) {
        window = obj;
      } else {
        window = AllocTemp();
        Emit(Op::Move, window, obj);
      }
      uint32_t count = 0;
      Arguments(window, count, "]");
      if (count == 0)
        Fail("Index expected");
      // Keeps the object and its indexes reserved until the read or write is emitted, and makes
      // the slot behind them the next free one, where StoreTo wants the value.
      FreeTo(window + 1 + count);
      e = Expr{Expr::K::MemberIdx, window, site, count, TypeKind::Variant};
      continue;
    }
    if (IsPunct("++") || IsPunct("--")) {
      bool inc = Next().text == "++";
      if (e.k == Expr::K::Local) {
        // The old value is copied out before the variable changes, and that copy is the result:
        // with n at 4, n++ gives 4 and leaves 5 in n.
        uint32_t old = AllocTemp();
        Emit(Op::Move, old, e.slot);
        if (e.type == TypeKind::Int) {
          Emit(Op::AddIK, e.slot, e.slot, static_cast<uint32_t>(inc ? 1 : -1));
        } else {
          uint32_t one = AllocTemp();
          Emit(Op::LoadInt, one, 1);
          Emit(inc ? Op::Add : Op::Sub, e.slot, e.slot, one);
          if (e.type != TypeKind::Variant)
            Emit(Op::Conv, e.slot, static_cast<uint32_t>(e.type));
          FreeTo(old + 1);
        }
        e = Expr{Expr::K::Temp, old, 0, 0, e.type};
        continue;
      }
      if (e.k != Expr::K::Global && e.k != Expr::K::Member && e.k != Expr::K::Index)
        Fail("Cannot increment this expression");
      Expr target = e;
      uint32_t old = AllocTemp();
      LoadCurrent(target, old);
      // A second slot is needed because the old value must survive as the result while the new one
      // is stored.
      uint32_t v = AllocTemp();
      StepBy(inc, v, old, target.type);
      StoreTo(target, v, TypeKind::Variant);
      FreeTo(old + 1);
      e = Expr{Expr::K::Temp, old, 0, 0, target.type};
      continue;
    }
    // Calls by name and by member have consumed their parenthesis by now, so one that is left
    // follows a value, as in a[0](1).
    if (IsPunct("(") && e.k != Expr::K::Void && e.k != Expr::K::Member)
      Fail("This expression cannot be called");
    return e;
  }
}

} // namespace qev::ext::script
