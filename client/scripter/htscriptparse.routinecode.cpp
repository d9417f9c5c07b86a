// The loop that runs the compiled form of routine bodies, with the inline paths of its
// instructions (the general ways they fall back to are in htscriptparse.routinegeneral.cpp).
#include "client/scripter/htscriptparse.routinecode.h"

#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.routinesteps.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace qev::client {

using namespace routine;

namespace {

// Whether a text can grow where it stands in v by b: both texts, no hook to see the step, and v's
// declared type keeps a text as it is.
QEV_LOOP_INLINE bool GrowsInPlace(const THtScriptParser& p, const TCodeInstr& in,
                                  const Variant& target, const Variant& b) {
  const TVarType declared = in.TargetVar->DataType;
  return !LiveHooks(p, in) && target.Type() == varUString && b.Type() == varUString &&
         (declared == varEmpty || declared == varVariant || declared == varUString);
}
// The same for a character of a text as b.
QEV_LOOP_INLINE bool GrowsInPlace(const THtScriptParser& p, const TCodeInstr& in,
                                  const Variant& target) {
  return GrowsInPlace(p, in, target, target);
}

// Hands a value over into a slot of a frame; plain values are taken as they are.
QEV_LOOP_INLINE void Move(Variant& to, Variant& from, Variant* frame) {
  if (!to.HoldsCell() && !from.HoldsCell()) [[likely]] {
    to.AssignPlain(from);
  } else {
    MarkCells(frame);
    to = std::move(from);
  }
}

// Appends b's text to target's, which grows where it stands (a text shared with another value is
// copied first); b may be target itself.
QEV_LOOP_INLINE void AppendInPlace(THtScriptParser& p, const TCodeInstr& in, Variant& target,
                                   const Variant& b) {
  if (target.RawString().size() + b.RawString().size() > MaxTextLength)
    FailIn(p, in.Expr, EVariantError("Text too long"));
  if (&b == &target) {
    std::u16string& text = target.MutableString();
    text.append(text);
  } else {
    target.MutableString().append(b.RawString());
  }
}

// "v := a op b" into an int64 variable when a or b is an int64 and the other a whole number of 32
// or 64 bits: + - * with the 64-bit result the general path gives, stored as the variable takes
// it. False (nothing done) for any other kind, and when the result overflows.
template <TExOperation Op>
QEV_LOOP_INLINE bool WideOperationTo(const Variant& a, const Variant& b, Variant& target) {
  auto whole = [](const Variant& v, int64_t& out) {
    if (v.Type() == varInt64)
      out = v.RawInt();
    else if (v.Type() == varInteger)
      out = static_cast<int32_t>(v.RawInt());
    else
      return false;
    return true;
  };
  int64_t x = 0, y = 0, r = 0;
  if (!whole(a, x) || !whole(b, y))
    return false;
  const bool overflow = Op == eoPlus    ? __builtin_add_overflow(x, y, &r)
                        : Op == eoMinus ? __builtin_sub_overflow(x, y, &r)
                                        : __builtin_mul_overflow(x, y, &r);
  if (overflow)
    return false;
  target.SetInt(varInt64, r);
  return true;
}

// Two operands as doubles when each is a 32-bit integer or a double: "+ - * /" of such a pair
// (one of them a double, or "/" of any) give the double the general rules give, and they
// compare as those doubles.
QEV_LOOP_INLINE bool AsDoubles(const Variant& a, const Variant& b, double& x, double& y) {
  auto one = [](const Variant& v, double& out) {
    if (v.Type() == varDouble) {
      out = v.RawDouble();
      return true;
    }
    if (v.Type() == varInteger) {
      out = static_cast<int32_t>(v.RawInt());
      return true;
    }
    return false;
  };
  return one(a, x) && one(b, y);
}

template <TExOperation Op> QEV_LOOP_INLINE double Arithmetic(double x, double y) {
  if constexpr (Op == eoPlus)
    return x + y;
  else if constexpr (Op == eoMinus)
    return x - y;
  else if constexpr (Op == eoMul)
    return x * y;
  else
    return x / y;
}

// Whether a and b hold doubles and `out` (which may be one of them) no text or array, so that a
// number is written into it without letting go of anything: the double forms' one test.
QEV_LOOP_INLINE bool HoldDoubles(const Variant& a, const Variant& b, const Variant& out) {
  return ((a.Type() ^ varDouble) | (b.Type() ^ varDouble) |
          static_cast<unsigned>(out.HoldsCell())) == 0;
}

// A double into a value: one that holds a double (a variable of the loop) only takes the number.
QEV_LOOP_INLINE void StoreDouble(Variant& target, double v) {
  if (target.Type() == varDouble) [[likely]] {
    target.SetRawDouble(v);
    return;
  }
  target.SetDouble(varDouble, v);
}

// "a op b" of numbers as doubles into `out`; false when the operands are not such numbers or a
// division has no divisor (whose error the general path raises).
template <TExOperation Op>
QEV_LOOP_INLINE bool DoubleOperation(const Variant& a, const Variant& b, Variant& out) {
  double x, y;
  if (!AsDoubles(a, b, x, y) || (Op == eoDiv && y == 0))
    return false;
  StoreDouble(out, Arithmetic<Op>(x, y));
  return true;
}

// Whether two operands are texts, which compare by their UTF-16 units as the general rules
// compare them.
QEV_LOOP_INLINE bool Texts(const Variant& a, const Variant& b) {
  return a.IsString() && b.IsString();
}
// A character against a character, what a scan of a text compares most, is told by their units
// without the general comparison's loop.
QEV_LOOP_INLINE int CompareTexts(const Variant& a, const Variant& b) {
  const std::u16string& s = a.RawString();
  const std::u16string& t = b.RawString();
  if (s.size() == 1 && t.size() == 1)
    return static_cast<int>(s[0]) - static_cast<int>(t[0]);
  return s.compare(t);
}

// The comparison Op that the instruction after an ElementIs... (or ElementJumpUnless...) makes of
// its element, made where the element stands in the array (see FuseElementReads): 1 when it
// holds, 0 when not, -1 when the pair is not two texts or two 32-bit integers within bounds and
// out of the hooks' sight, which the two instructions then take their own ways.
template <TExOperation Op>
QEV_LOOP_INLINE int CompareElementInPlace(const THtScriptParser& p, const TCodeInstr& in,
                                          const Variant* frame) {
  const TCodeInstr& next = (&in)[1];
  const Variant& a = Read(in.A, frame);
  const Variant& b = Read(in.B, frame);
  if (b.Type() != varInteger || !a.IsArray() || LiveHooks(p, in) || LiveHooks(p, next)) [[unlikely]]
    return -1;
  const VarArray& array = a.RawArray();
  const auto at = static_cast<uint64_t>(b.RawInt() - int64_t{array.Low});
  if (at >= array.Items.size()) [[unlikely]]
    return -1;
  const Variant& element = array.Items[at];
  const Variant& other = Read(in.Flag ? next.A : next.B, frame);
  const Variant& left = in.Flag ? other : element;
  const Variant& right = in.Flag ? element : other;
  if (left.Type() == varInteger && right.Type() == varInteger)
    return CompareIntegers(Op, static_cast<int32_t>(left.RawInt()),
                           static_cast<int32_t>(right.RawInt()));
  if (element.Type() == varUString && other.IsString())
    return CompareNumbers(Op, CompareTexts(left, right), 0);
  return -1;
}

// "+" of two texts (JoinTextsInto); false for operands that are not both texts.
QEV_LOOP_INLINE bool JoinTexts(const TCodeInstr& in, const Variant& a, const Variant& b,
                               Variant* frame) {
  if (a.Type() != varUString || b.Type() != varUString)
    return false;
  JoinTextsInto(in, a, b, frame);
  return true;
}

// A 32-bit result stored as the variable of a "...To" form takes it.
QEV_LOOP_INLINE void StoreInteger(TStoreKind kind, Variant& target, int32_t v) {
  // An integer variable that holds one (a counter, an index) only takes the new number.
  if (kind == TStoreKind::Integer && target.Type() == varInteger) [[likely]] {
    target.SetRawInt(v);
    return;
  }
  if (kind == TStoreKind::Real) [[unlikely]]
    target.SetDouble(varDouble, v);
  else
    target.SetInt(kind == TStoreKind::Wide ? varInt64 : varInteger, v);
}

// "v := a op b" of numbers as doubles, or of whole numbers into an int64 variable on their 64-bit
// path; false (nothing done) for other operands, and for a variable that converts a double.
template <TExOperation Op>
QEV_LOOP_INLINE bool NumbersTo(TStoreKind kind, const Variant& a, const Variant& b,
                               Variant& target) {
  double x, y;
  if (AsDoubles(a, b, x, y)) {
    // A double variable, the common case, is told by the first test.
    if ((kind != TStoreKind::Real && kind != TStoreKind::Any) || (Op == eoDiv && y == 0))
      return false;
    StoreDouble(target, Arithmetic<Op>(x, y));
    return true;
  }
  if constexpr (Op == eoDiv)
    return false;
  else
    return kind == TStoreKind::Wide && WideOperationTo<Op>(a, b, target);
}

// The arguments of a call whose every argument goes to a number or Boolean parameter and no hook
// can see (PlainArguments, not Hooked), when each holds a value of its parameter's own type: each
// goes into its slot as it is. False at the first one that does not; PassArguments then passes
// them all, reading the same values again.
QEV_LOOP_INLINE bool PassPlainArguments(const TCodeInstr& in, const TCodeOperand* operands,
                                        const Variant* frame, Variant* slots) {
  const TFuncParam* params = in.Params;
  const int count = in.ArgCount;
  for (int i = 0; i < count; ++i) {
    const Variant& source = Read(operands[i], frame);
    if (source.Type() != params[i].ParamType || slots[i].HoldsCell()) [[unlikely]]
      return false;
    slots[i].AssignPlain(source);
  }
  return true;
}

// A frame for a routine called without a native call, from the engine's frame stack (see
// MarkCells). Its slots may hold values of an earlier frame there: every slot is written before
// it is read, and a write into a fresh slot lets go of what it held.
QEV_LOOP_INLINE Variant* TakeFrame(THtScriptParser& p, int size) {
  Variant* frame = p.FrameStack.Reserve(size + 1) + 1;
  frame[-1].SetInt(varBoolean, 0);
  return frame;
}

// Gives a frame back, letting go of its texts and arrays when it may hold some.
QEV_LOOP_INLINE void ReleaseFrame(THtScriptParser& p, Variant* frame, int size,
                                  bool surely = false) {
  if (MayHoldCells(frame) || surely) [[unlikely]]
    for (int i = 0; i < size; ++i)
      frame[i].Clear();
  p.FrameStack.Release(frame - 1);
}

// A FastCall's arguments into the callee's fresh slots: each of its parameter's number or Boolean
// type, into a slot that holds no cell, is taken as it is. False at the first that is not (the
// ones before it taken); PassArguments then passes them all the general way.
QEV_LOOP_INLINE bool PassFastArguments(const TCodeInstr& in, int count, const Variant* frame,
                                       Variant* slots) {
  for (int i = 0; i < count; ++i) {
    const Variant& source =
        in.FastArgValue[i] ? *in.FastArgValue[i] : SlotAt(frame, in.FastArgSlot[i]);
    if (source.Type() != in.FastArgType[i] || slots[i].HoldsCell()) [[unlikely]]
      return false;
    slots[i].AssignPlain(source);
  }
  return true;
}

// A FastCall's variables after the parameters take their start values (none holds a cell), the
// first two (a function's result and one more, most often all there are) without a loop.
QEV_LOOP_INLINE void StartFastLocals(const TCodeInstr& in, Variant* slots) {
  const Variant* initial = in.CalleeInitial;
  Variant* local = slots + in.ArgCount;
  auto start = [](Variant& v, const Variant& value) {
    if (v.HoldsCell()) [[unlikely]]
      v.Clear();
    v.AssignPlain(value);
  };
  switch (const int n = in.CalleeLocals) {
  case 2:
    start(local[1], initial[1]);
    [[fallthrough]];
  case 1:
    start(local[0], initial[0]);
    [[fallthrough]];
  case 0:
    break;
  default:
    for (int i = 0; i < n; ++i)
      start(local[i], initial[i]);
  }
}

} // namespace

// Dispatch through a table of labels where the compiler offers it (each instruction then jumps
// straight to the next one's code), through a switch elsewhere.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(QEV_LOOP_SWITCH)
#define CODE_LABEL(name) &&L_##name,
#define DISPATCH_START                                                                             \
  static const void* const Labels[] = {QEV_CODE_OPS(CODE_LABEL)};                                  \
  if (!fThreaded) [[unlikely]]                                                                     \
    Thread(Labels, &&L_Watch, p.StepChecks);                                                       \
  DISPATCH;
#define DISPATCH_END
#define CASE(name) L_##name:
#define DISPATCH goto* const_cast<void*>(pc->Handler)
// The current instruction run by the code of another op.
#define DISPATCH_AS(name) goto* Labels[static_cast<size_t>(TCodeOp::name)]
// The same with the op named at run time.
#define DISPATCH_OP(op) goto* Labels[static_cast<size_t>(op)]
#define THREAD(routine)                                                                            \
  if (!(routine)->fThreaded) [[unlikely]]                                                          \
  (routine)->Thread(Labels, &&L_Watch, p.StepChecks)
// A call's arguments, as threading found them.
#define CALL_ARGS pc->Args
// From now on the instruction runs as the op numbered `op`, made for what it has become (while
// the debugger watches, every instruction goes through its check instead).
#define SPECIALISE(in, op)                                                                         \
  if (!p.StepChecks)                                                                               \
  (in)->Handler = Labels[(op)]
// The debugger's check, where every instruction goes while it watches, and on to the op's code.
#define WATCH                                                                                      \
  L_Watch:                                                                                         \
  WatchStep(p, *pc, routine, frame, calls.size());                                                 \
  DISPATCH_OP(pc->Op);
#else
#define DISPATCH_START                                                                             \
  for (TCodeOp op = pc->Op;; op = pc->Op) {                                                        \
    if (p.StepChecks) [[unlikely]]                                                                 \
      WatchStep(p, *pc, routine, frame, calls.size());                                             \
  redispatch:                                                                                      \
    switch (op) {
#define DISPATCH_END                                                                               \
  }                                                                                                \
  }
#define CASE(name) case TCodeOp::name:
#define DISPATCH continue
#define DISPATCH_AS(name)                                                                          \
  {                                                                                                \
    op = TCodeOp::name;                                                                            \
    goto redispatch;                                                                               \
  }
#define DISPATCH_OP(named)                                                                         \
  {                                                                                                \
    op = (named);                                                                                  \
    goto redispatch;                                                                               \
  }
#define THREAD(routine)
#define CALL_ARGS routine->fArgs.data() + pc->ArgFirst
#define SPECIALISE(in, op)
#define WATCH
#endif
// Blocks, not do-while loops: in the switch form DISPATCH is a continue of the outer loop.
#define NEXT                                                                                       \
  {                                                                                                \
    ++pc;                                                                                          \
    DISPATCH;                                                                                      \
  }
#define GO(target)                                                                                 \
  {                                                                                                \
    pc = routine->fCode.data() + (target);                                                         \
    DISPATCH;                                                                                      \
  }
// A jump to the instruction's own Target.
#define GO_TARGET                                                                                  \
  {                                                                                                \
    pc = pc->TargetPc;                                                                             \
    DISPATCH;                                                                                      \
  }

// A FastCall goes in, its frame's header at `header` (taken from the frame stack) and its
// entry's place on the call stack at hand: the arguments (`count` of them), the variables' start
// values, the entry, and on at the callee's first instruction.
#define ENTER_FAST_CALL(count)                                                                     \
  {                                                                                                \
    Variant* const slots = header + 1;                                                             \
    header->SetInt(varBoolean, 0);                                                                 \
    p.CurrentExpression = pc->Expr;                                                                \
    if (!PassFastArguments(*pc, (count), frame, slots)) [[unlikely]] {                             \
      try {                                                                                        \
        PassArguments(p, *pc, CALL_ARGS, frame, slots);                                            \
      } catch (...) {                                                                              \
        ReleaseFrame(p, slots, pc->CalleeSlots - 1, true);                                         \
        throw;                                                                                     \
      }                                                                                            \
    }                                                                                              \
    GO_INTO_FAST_CALL;                                                                             \
  }
// The rest of going in, the arguments in the callee's slots.
#define GO_INTO_FAST_CALL                                                                          \
  {                                                                                                \
    StartFastLocals(*pc, slots);                                                                   \
    TRoutineCode* const callee = pc->Callee;                                                       \
    TCodeReturn& back = calls.PushInRoom(pc->Func, pc->Line).Return;                               \
    back.Routine = routine;                                                                        \
    back.Call = pc;                                                                                \
    back.Frame = frame;                                                                            \
    ++p.CallDepth;                                                                                 \
    routine = callee;                                                                              \
    frame = slots;                                                                                 \
    pc = pc->CalleeCode;                                                                           \
    DISPATCH;                                                                                      \
  }
// "t := a + k" (or "- k"), then a FastCall whose one argument, of an integer parameter, is t: the
// sum goes straight into the callee's slot (nothing else reads t). Anything else, as a value of a
// that is not a 32-bit integer, runs the two instructions as they are.
#define IMMEDIATE_THEN_CALL(name, alone, expr)                                                     \
  CASE(name) {                                                                                     \
    const Variant& a = SlotAt(frame, pc->A.At);                                                    \
    const TCodeInstr* const call = pc + 1;                                                         \
    if (a.Type() == varInteger && calls.HasRoom()) [[likely]] {                                    \
      if (Variant* const header = p.FrameStack.ReserveHere(call->CalleeSlots)) [[likely]] {        \
        const auto x = static_cast<uint32_t>(a.RawInt());                                          \
        const auto y = static_cast<uint32_t>(pc->Immediate);                                       \
        pc = call;                                                                                 \
        Variant* const slots = header + 1;                                                         \
        header->SetInt(varBoolean, 0);                                                             \
        p.CurrentExpression = pc->Expr;                                                            \
        slots[0].SetInt(varInteger, static_cast<int32_t>(expr));                                   \
        GO_INTO_FAST_CALL;                                                                         \
      }                                                                                            \
    }                                                                                              \
    DISPATCH_AS(alone);                                                                            \
  }
// The code of a FastCall of `count` arguments; where the call stack or the frame stack's segment
// has no room, the call takes Call's way.
#define CALL_FAST(name, count)                                                                     \
  CASE(name) {                                                                                     \
    if (calls.HasRoom()) [[likely]] {                                                              \
      if (Variant* const header = p.FrameStack.ReserveHere(pc->CalleeSlots)) [[likely]]            \
        ENTER_FAST_CALL(count);                                                                    \
    }                                                                                              \
    DISPATCH_AS(Call);                                                                             \
  }

// The inline paths, taken while no hook the instruction may meet is set ("plain"): 32-bit
// integers with wrap-around arithmetic, doubles, texts, Booleans. The operands and the variable
// written are read where the form says: OPERANDS and TARGET anywhere, FRAME_... in the frame,
// LITERAL_OPERANDS with B a literal, IMMEDIATE_OPERANDS with B the instruction's Immediate.
// lastingB() is B's character when it is a lasting one-character text (a literal's is kept in
// the instruction), else -1.
#define OPERANDS                                                                                   \
  const Variant& a = Read(pc->A, frame);                                                           \
  const Variant& b = Read(pc->B, frame);                                                           \
  [[maybe_unused]] auto lastingB = [&b] { return b.LastingChar(); };                               \
  const bool plain = !LiveHooks(p, *pc);                                                           \
  const bool integers = plain && a.Type() == varInteger && b.Type() == varInteger;                 \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(b.RawInt())
#define FRAME_OPERANDS                                                                             \
  const Variant& a = SlotAt(frame, pc->A.At);                                                      \
  const Variant& b = SlotAt(frame, pc->B.At);                                                      \
  [[maybe_unused]] auto lastingB = [&b] { return b.LastingChar(); };                               \
  [[maybe_unused]] constexpr bool plain = true;                                                    \
  const bool integers = a.Type() == varInteger && b.Type() == varInteger;                          \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(b.RawInt())
#define LITERAL_OPERANDS                                                                           \
  const Variant& a = SlotAt(frame, pc->A.At);                                                      \
  const Variant& b = *pc->B.Abs;                                                                   \
  [[maybe_unused]] auto lastingB = [pc] { return static_cast<int>(pc->LiteralChar); };             \
  [[maybe_unused]] constexpr bool plain = true;                                                    \
  const bool integers = a.Type() == varInteger && b.Type() == varInteger;                          \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(b.RawInt())
#define IMMEDIATE_OPERANDS                                                                         \
  const Variant& a = SlotAt(frame, pc->A.At);                                                      \
  [[maybe_unused]] const Variant& b = *pc->B.Abs;                                                  \
  [[maybe_unused]] auto lastingB = [] { return -1; }; /* B is an integer */                        \
  [[maybe_unused]] constexpr bool plain = true;                                                    \
  const bool integers = a.Type() == varInteger;                                                    \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(pc->Immediate)
#define TARGET TargetOf(*pc, frame)
#define FRAME_TARGET SlotAt(frame, pc->TargetAt)
// The three forms of an operation and of its "...To" form.
#define FORMS(macro, name, ...)                                                                    \
  macro(name, OPERANDS, __VA_ARGS__) macro(name##Frame, FRAME_OPERANDS, __VA_ARGS__)               \
      macro(name##Literal, LITERAL_OPERANDS, __VA_ARGS__)
#define FORMS_TO(macro, name, ...)                                                                 \
  macro(name, OPERANDS, TARGET, __VA_ARGS__)                                                       \
      macro(name##Frame, FRAME_OPERANDS, FRAME_TARGET, __VA_ARGS__)                                \
          macro(name##Literal, LITERAL_OPERANDS, FRAME_TARGET, __VA_ARGS__)
// An instruction of each comparison, the operator's name after `prefix` and its truth in i and j
// (`forms` makes its forms, as FORMS does).
#define EACH_COMPARISON(forms, macro, prefix)                                                      \
  forms(macro, prefix##Eq, i == j) forms(macro, prefix##NotEq, i != j)                             \
      forms(macro, prefix##Less, i < j) forms(macro, prefix##LessEq, i <= j)                       \
          forms(macro, prefix##Above, i > j) forms(macro, prefix##AboveEq, i >= j)
#define IMMEDIATE_FORM(macro, name, ...) macro(name##Immediate, IMMEDIATE_OPERANDS, __VA_ARGS__)
// GUARDED forms take the integer path only while `guard` holds (div and mod: a divisor other than
// 0, whose error the general path raises, and -1, whose quotient may not fit).
#define GUARDED(name, operands, guard, expr)                                                       \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    if (integers && (guard)) [[likely]]                                                            \
      SlotAt(frame, pc->DestAt).SetInt(varInteger, static_cast<int32_t>(expr));                    \
    else                                                                                           \
      GeneralOperation(p, *pc, false, frame);                                                      \
    NEXT;                                                                                          \
  }
#define GUARDED_TO(name, operands, target, guard, expr)                                            \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    if (integers && (guard)) [[likely]]                                                            \
      StoreInteger(pc->Store, target, static_cast<int32_t>(expr));                                 \
    else                                                                                           \
      GeneralOperationTo(p, *pc, frame);                                                           \
    NEXT_OR_RETURN;                                                                                \
  }
// + - * of integers and doubles ("+" joins texts too, see JoinTexts).
#define ARITHMETIC(name, operands, expr, op)                                                       \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    if (integers) [[likely]]                                                                       \
      SlotAt(frame, pc->DestAt).SetInt(varInteger, static_cast<int32_t>(expr));                    \
    else if (!(plain && (DoubleOperation<op>(a, b, SlotAt(frame, pc->DestAt)) ||                   \
                         (op == eoPlus && JoinTexts(*pc, a, b, frame)))))                          \
      GeneralOperation(p, *pc, false, frame);                                                      \
    NEXT;                                                                                          \
  }
#define ARITHMETIC_TO(name, operands, target, expr, op)                                            \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    if (integers) [[likely]]                                                                       \
      StoreInteger(pc->Store, target, static_cast<int32_t>(expr));                                 \
    else if (!(plain && NumbersTo<op>(pc->Store, a, b, target)))                                   \
      GeneralOperationTo(p, *pc, frame);                                                           \
    NEXT_OR_RETURN;                                                                                \
  }
// "/": a double of two numbers, whatever their kinds, while there is a divisor.
#define DIVIDE(name, operands, ...)                                                                \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    (void)integers, (void)x, (void)y;                                                              \
    if (!(plain && DoubleOperation<eoDiv>(a, b, SlotAt(frame, pc->DestAt))))                       \
      GeneralOperation(p, *pc, false, frame);                                                      \
    NEXT;                                                                                          \
  }
#define DIVIDE_TO(name, operands, target, ...)                                                     \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    (void)integers, (void)x, (void)y;                                                              \
    if (!(plain && NumbersTo<eoDiv>(pc->Store, a, b, target)))                                     \
      GeneralOperationTo(p, *pc, frame);                                                           \
    NEXT_OR_RETURN;                                                                                \
  }
// and, or, xor: of integers bit by bit, of Booleans as truths.
#define LOGICAL(name, operands, expr, truth)                                                       \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    if (integers) [[likely]]                                                                       \
      SlotAt(frame, pc->DestAt).SetInt(varInteger, static_cast<int32_t>(expr));                    \
    else if (plain && a.Type() == varBoolean && b.Type() == varBoolean)                            \
      SlotAt(frame, pc->DestAt).SetBool(truth);                                                    \
    else                                                                                           \
      GeneralOperation(p, *pc, false, frame);                                                      \
    NEXT;                                                                                          \
  }
#define DIVISOR static_cast<int32_t>(y) != 0 && static_cast<int32_t>(y) != -1
#define QUOTIENT static_cast<int32_t>(x) / static_cast<int32_t>(y)
#define REMAINDER static_cast<int32_t>(x) % static_cast<int32_t>(y)
#define TRUTH_A (a.RawInt() != 0)
#define TRUTH_B (b.RawInt() != 0)
// A comparison of integers, doubles or texts: its truth, or the general operator's.
// Two characters, and two texts of the engine's own kind, what a scan of a text compares, are told
// before doubles.
#define COMPARISON(expr)                                                                           \
  bool truth;                                                                                      \
  if (integers) [[likely]] {                                                                       \
    const auto i = static_cast<int32_t>(x), j = static_cast<int32_t>(y);                           \
    truth = (expr);                                                                                \
  } else if (const int i = a.LastingChar(), j = lastingB(); plain && (i | j) >= 0) {               \
    truth = (expr);                                                                                \
  } else if (plain && a.Type() == varUString && b.Type() == varUString) {                          \
    const int i = CompareTexts(a, b), j = 0;                                                       \
    truth = (expr);                                                                                \
  } else if (double i, j; plain && AsDoubles(a, b, i, j)) {                                        \
    truth = (expr);                                                                                \
  } else if (plain && Texts(a, b)) {                                                               \
    const int i = CompareTexts(a, b), j = 0;                                                       \
    truth = (expr);                                                                                \
  } else {                                                                                         \
    GeneralOperation(p, *pc, false, frame);                                                        \
    truth = GeneralTruth(p, *pc, SlotAt(frame, pc->DestAt));                                       \
  }
#define COMPARE(name, operands, expr)                                                              \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    COMPARISON(expr)                                                                               \
    SlotAt(frame, pc->DestAt).SetBool(truth);                                                      \
    NEXT;                                                                                          \
  }
// Two integers branch at once: a truth value kept for the other paths' join would be set and
// tested again.
#define COMPARE_JUMP(name, operands, expr)                                                         \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    if (integers) [[likely]] {                                                                     \
      const auto i = static_cast<int32_t>(x), j = static_cast<int32_t>(y);                         \
      if (expr)                                                                                    \
        NEXT;                                                                                      \
      GO_TARGET;                                                                                   \
    }                                                                                              \
    COMPARISON(expr)                                                                               \
    if (truth)                                                                                     \
      NEXT;                                                                                        \
    GO_TARGET;                                                                                     \
  }

// The double forms: A in the frame, B in the frame or a literal; one test of what the values
// hold (see HoldDoubles), and anything else is left to the form the instruction was made from.
#define DOUBLE_B_Double SlotAt(frame, pc->B.At)
#define DOUBLE_B_DoubleLiteral (*pc->B.Abs)
#define DOUBLE_FORMS(macro, name, ...)                                                             \
  macro(name##Double, name##Frame, DOUBLE_B_Double, __VA_ARGS__)                                   \
      macro(name##DoubleLiteral, name##Literal, DOUBLE_B_DoubleLiteral, __VA_ARGS__)
#define DOUBLE_OPERANDS(bvalue, out)                                                               \
  const Variant& a = SlotAt(frame, pc->A.At);                                                      \
  const Variant& b = bvalue;                                                                       \
  Variant& target = out;                                                                           \
  const bool doubles = HoldDoubles(a, b, target)
// The value goes to `out` (a temporary, or the variable of a "...To" form), and `then` goes on.
#define DOUBLE_ARITHMETIC(name, general, bvalue, operation, out, then)                             \
  CASE(name) {                                                                                     \
    DOUBLE_OPERANDS(bvalue, out);                                                                  \
    if (doubles && (operation != eoDiv || b.RawDouble() != 0)) [[likely]] {                        \
      const double v = Arithmetic<operation>(a.RawDouble(), b.RawDouble());                        \
      target.Retype(varDouble);                                                                    \
      target.SetRawDouble(v);                                                                      \
      then;                                                                                        \
    }                                                                                              \
    DISPATCH_AS(general);                                                                          \
  }
// A pair (FuseDoublePairs): this instruction's "a op b" goes into the next one's A, whose value
// goes to its `out`; `then` goes on from the next one. With any value not a double (or a zero
// divisor) this one runs alone by the general way, and the next one after it.
#define DOUBLE_PAIR(name, first, second, out, then)                                                \
  CASE(name) {                                                                                     \
    const TCodeInstr& next = pc[1];                                                                \
    const Variant& a = SlotAt(frame, pc->A.At);                                                    \
    const Variant& b = Read(pc->B, frame);                                                         \
    const Variant& c = Read(next.B, frame);                                                        \
    Variant& target = out;                                                                         \
    if (HoldDoubles(a, b, target) && c.Type() == varDouble &&                                      \
        (first != eoDiv || b.RawDouble() != 0) && (second != eoDiv || c.RawDouble() != 0))         \
        [[likely]] {                                                                               \
      const double v =                                                                             \
          Arithmetic<second>(Arithmetic<first>(a.RawDouble(), b.RawDouble()), c.RawDouble());      \
      target.Retype(varDouble);                                                                    \
      target.SetRawDouble(v);                                                                      \
      ++pc;                                                                                        \
      then;                                                                                        \
    }                                                                                              \
    GeneralOperation(p, *pc, false, frame);                                                        \
    NEXT;                                                                                          \
  }
#define DOUBLE_PAIRS(name, first)                                                                  \
  DOUBLE_PAIR(name##ThenAdd, first, eoPlus, SlotAt(frame, next.DestAt), NEXT)                      \
  DOUBLE_PAIR(name##ThenSubtract, first, eoMinus, SlotAt(frame, next.DestAt), NEXT)                \
  DOUBLE_PAIR(name##ThenMultiply, first, eoMul, SlotAt(frame, next.DestAt), NEXT)                  \
  DOUBLE_PAIR(name##ThenDivide, first, eoDiv, SlotAt(frame, next.DestAt), NEXT)                    \
  DOUBLE_PAIR(name##ThenAddTo, first, eoPlus, SlotAt(frame, next.TargetAt), NEXT_OR_RETURN)        \
  DOUBLE_PAIR(name##ThenSubtractTo, first, eoMinus, SlotAt(frame, next.TargetAt), NEXT_OR_RETURN)  \
  DOUBLE_PAIR(name##ThenMultiplyTo, first, eoMul, SlotAt(frame, next.TargetAt), NEXT_OR_RETURN)    \
  DOUBLE_PAIR(name##ThenDivideTo, first, eoDiv, SlotAt(frame, next.TargetAt), NEXT_OR_RETURN)
#define DOUBLE_COMPARE(name, general, bvalue, expr)                                                \
  CASE(name) {                                                                                     \
    DOUBLE_OPERANDS(bvalue, SlotAt(frame, pc->DestAt));                                            \
    if (doubles) [[likely]] {                                                                      \
      const double i = a.RawDouble(), j = b.RawDouble();                                           \
      const bool truth = (expr);                                                                   \
      target.Retype(varBoolean);                                                                   \
      target.SetRawInt(truth ? 1 : 0);                                                             \
      NEXT;                                                                                        \
    }                                                                                              \
    DISPATCH_AS(general);                                                                          \
  }
#define DOUBLE_COMPARE_JUMP(name, general, bvalue, expr)                                           \
  CASE(name) {                                                                                     \
    const Variant& a = SlotAt(frame, pc->A.At);                                                    \
    const Variant& b = bvalue;                                                                     \
    if (HoldDoubles(a, b, a)) [[likely]] {                                                         \
      const double i = a.RawDouble(), j = b.RawDouble();                                           \
      if (expr)                                                                                    \
        NEXT;                                                                                      \
      GO_TARGET;                                                                                   \
    }                                                                                              \
    DISPATCH_AS(general);                                                                          \
  }

#define NEXT_OR_RETURN                                                                             \
  {                                                                                                \
    if (pc->Then != TCodeInstr::TThen::Next) [[unlikely]] {                                        \
      if (pc->Then == TCodeInstr::TThen::Return || p.HaltFlag)                                     \
        LEAVE(erNormal);                                                                           \
      GO_TARGET;                                                                                   \
    }                                                                                              \
    NEXT;                                                                                          \
  }
#define LEAVE(r)                                                                                   \
  {                                                                                                \
    result = (r);                                                                                  \
    goto leave;                                                                                    \
  }
// After code handed over: a main program whose globals had to stay in their variables (see
// TGlobalsInFrame) goes on at the same place in the code that reads them there.
#define RESUME_MAIN                                                                                \
  if (p.GlobalsInFrame.Abandoned && routine->fInVariables) [[unlikely]] {                          \
    const TCodeInstr* kept = routine->fCode.data();                                                \
    routine = routine->fInVariables.get();                                                         \
    THREAD(routine);                                                                               \
    pc = routine->fCode.data() + (pc - kept);                                                      \
  }

// "a[i] := v": an element the array's elements take as it is goes in place; the array becomes
// the variable's own first, as the assignment makes it before it looks at the index. PLAIN says
// v is such a value and no hook is set; a typed array's own type is asked first, the common case.
#define STORE_ELEMENT(name, ARRAY, INDEX, VALUE, PLAIN)                                            \
  CASE(name) {                                                                                     \
    if (p.HaltFlag)                                                                                \
      LEAVE(erNormal);                                                                             \
    Variant& array = ARRAY;                                                                        \
    const Variant& index = INDEX;                                                                  \
    const Variant& v = VALUE;                                                                      \
    if (array.IsArray() && index.Type() == varInteger && (PLAIN)) [[likely]] {                     \
      VarArray& items = array.MutableArray();                                                      \
      const auto at = static_cast<uint64_t>(index.RawInt() - int64_t{items.Low});                  \
      if (at < items.Items.size() &&                                                               \
          (items.ElementType == v.Type() || items.ElementType == varVariant)) [[likely]] {         \
        p.CurrentExpression = pc->Left;                                                            \
        Variant& element = items.Items[at];                                                        \
        if (!v.HoldsCell() && !element.HoldsCell()) [[likely]]                                     \
          element.AssignPlain(v);                                                                  \
        else if (pc->A.IsTemp)                                                                     \
          element = std::move(SlotAt(frame, pc->A.At));                                            \
        else                                                                                       \
          element = v;                                                                             \
        NEXT_OR_RETURN;                                                                            \
      }                                                                                            \
    }                                                                                              \
    StoreElementGeneral(p, *pc, frame);                                                            \
    RESUME_MAIN;                                                                                   \
    NEXT_OR_RETURN;                                                                                \
  }

TScriptExitResult TRoutineCode::Run(Variant* frame) {
  THtScriptParser& p = fParser;
  // A call of a framed routine of this engine switches to its code here, without a native call;
  // its entry on the call stack holds where the caller goes on.
  auto& calls = p.DebugStack;
  const size_t outermost = calls.size();
  const size_t growingBase = p.GrowingTexts.size();
  TRoutineCode* routine = this;
  const TCodeInstr* pc = fCode.data();
  TScriptExitResult result = erNormal;
  try {
    DISPATCH_START
    WATCH
    CASE(Binary) {
      const Variant& a = Read(pc->A, frame);
      const Variant& b = Read(pc->B, frame);
      const bool plain = !LiveHooks(p, *pc);
      double x, y;
      if (plain && a.Type() == varInteger && b.Type() == varInteger) {
        if (!IntegerOperation(pc->Operation, static_cast<int32_t>(a.RawInt()),
                              static_cast<int32_t>(b.RawInt()), SlotAt(frame, pc->DestAt)))
          GeneralOperation(p, *pc, false, frame);
      } else if (plain && pc->Operation >= eoEq && pc->Operation <= eoLessEq &&
                 AsDoubles(a, b, x, y)) {
        SlotAt(frame, pc->DestAt).SetBool(CompareNumbers(pc->Operation, x, y));
      } else if (plain && pc->Operation >= eoEq && pc->Operation <= eoLessEq && Texts(a, b)) {
        SlotAt(frame, pc->DestAt).SetBool(CompareNumbers(pc->Operation, CompareTexts(a, b), 0));
      } else {
        GeneralOperation(p, *pc, false, frame);
      }
      NEXT;
    }
    FORMS(ARITHMETIC, Add, x + y, eoPlus)
    FORMS(ARITHMETIC, Subtract, x - y, eoMinus)
    FORMS(ARITHMETIC, Multiply, x * y, eoMul)
    FORMS(DIVIDE, Divide)
    EACH_COMPARISON(FORMS, COMPARE, Is)
    FORMS_TO(ARITHMETIC_TO, AddTo, x + y, eoPlus)
    FORMS_TO(ARITHMETIC_TO, SubtractTo, x - y, eoMinus)
    FORMS_TO(ARITHMETIC_TO, MultiplyTo, x * y, eoMul)
    FORMS_TO(DIVIDE_TO, DivideTo)
    CASE(AddToWide) {
      // A whole number of 64 bits and one of 32 or 64 added without overflow: the 64-bit sum,
      // as the general path gives it. Two 32-bit integers wrap around first, as AddTo does;
      // anything else takes AddTo's way.
      const Variant& a = SlotAt(frame, pc->A.At);
      const Variant& b = SlotAt(frame, pc->B.At);
      const TVarType ta = a.Type(), tb = b.Type();
      int64_t sum = 0;
      // The running total and a 32-bit count first, the shape of most such loops.
      if (ta == varInt64 && tb == varInteger &&
          !__builtin_add_overflow(a.RawInt(), int64_t{static_cast<int32_t>(b.RawInt())}, &sum))
          [[likely]] {
        SlotAt(frame, pc->TargetAt).SetInt(varInt64, sum);
        NEXT_OR_RETURN;
      }
      const bool wide = (ta == varInt64 && (tb == varInt64 || tb == varInteger)) ||
                        (tb == varInt64 && ta == varInteger);
      if (wide && !__builtin_add_overflow(
                      ta == varInt64 ? a.RawInt() : int64_t{static_cast<int32_t>(a.RawInt())},
                      tb == varInt64 ? b.RawInt() : int64_t{static_cast<int32_t>(b.RawInt())},
                      &sum)) [[likely]] {
        SlotAt(frame, pc->TargetAt).SetInt(varInt64, sum);
      } else if (ta == varInteger && tb == varInteger) {
        SlotAt(frame, pc->TargetAt)
            .SetInt(varInt64, static_cast<int32_t>(static_cast<uint32_t>(a.RawInt()) +
                                                   static_cast<uint32_t>(b.RawInt())));
      } else {
        GeneralOperationTo(p, *pc, frame);
      }
      NEXT_OR_RETURN;
    }
    CASE(AppendTo) {
      // The text grows where it is instead of being copied into a new one (a text shared with
      // another value is copied first); any other pair takes the general rules and the store.
      Variant& target = TargetOf(*pc, frame);
      const Variant& b = Read(pc->B, frame);
      if (GrowsInPlace(p, *pc, target, b)) [[likely]] {
        AppendInPlace(p, *pc, target, b);
      } else {
        GeneralOperationTo(p, *pc, frame);
      }
      NEXT_OR_RETURN;
    }
    CASE(ChainStart) {
      // Two texts into a variable that takes them: v grows in place for the whole chain (see
      // ShrinkGrowingTexts); anything else makes the chain's value by the general rules.
      Variant& target = TargetOf(*pc, frame);
      const Variant& b = Read(pc->B, frame);
      if (GrowsInPlace(p, *pc, target, b)) [[likely]] {
        const size_t length = target.RawString().size();
        AppendInPlace(p, *pc, target, b);
        p.GrowingTexts.push_back({&target, length});
        frame[pc->Dest + 1].SetInt(varInt64, static_cast<int64_t>(length));
      } else {
        frame[pc->Dest + 1].Clear();
        GeneralOperation(p, *pc, false, frame);
      }
      NEXT;
    }
    CASE(ChainStep) {
      const Variant& b = Read(pc->B, frame);
      Variant& grown = frame[pc->Dest + 1];
      if (grown.Type() == varInt64) [[likely]] {
        Variant& target = TargetOf(*pc, frame);
        if (!LiveHooks(p, *pc) && b.Type() == varUString) [[likely]] {
          AppendInPlace(p, *pc, target, b);
          NEXT;
        }
        // The chain goes on by the general rules from its text so far, and v has its own back.
        Variant sofar(target.RawString());
        MarkCells(frame);
        SlotAt(frame, pc->DestAt) = std::move(sofar);
        ShrinkGrowingTexts(p, p.GrowingTexts.size() - 1);
        grown.Clear();
      }
      GeneralOperation(p, *pc, false, frame);
      NEXT;
    }
    CASE(ChainEnd) {
      Variant& grown = frame[pc->Dest + 1];
      if (grown.Type() == varInt64) [[likely]] {
        p.GrowingTexts.pop_back();
        grown.Clear();
        if (pc->Hooked)
          pc->TargetVar->RunSetHook();
      } else {
        GeneralStore(p, *pc, pc->A, frame);
      }
      NEXT_OR_RETURN;
    }
    ARITHMETIC(AddImmediate, IMMEDIATE_OPERANDS, x + y, eoPlus)
    ARITHMETIC(SubtractImmediate, IMMEDIATE_OPERANDS, x - y, eoMinus)
    IMMEDIATE_THEN_CALL(AddImmediateThenCall, AddImmediate, x + y)
    IMMEDIATE_THEN_CALL(SubtractImmediateThenCall, SubtractImmediate, x - y)
    ARITHMETIC(MultiplyImmediate, IMMEDIATE_OPERANDS, x * y, eoMul)
    ARITHMETIC_TO(AddImmediateTo, IMMEDIATE_OPERANDS, TARGET, x + y, eoPlus)
    ARITHMETIC_TO(AddImmediateToFrame, IMMEDIATE_OPERANDS, FRAME_TARGET, x + y, eoPlus)
    ARITHMETIC_TO(SubtractImmediateTo, IMMEDIATE_OPERANDS, TARGET, x - y, eoMinus)
    ARITHMETIC_TO(MultiplyImmediateTo, IMMEDIATE_OPERANDS, TARGET, x * y, eoMul)
    FORMS(GUARDED, IntDiv, DIVISOR, QUOTIENT)
    FORMS(GUARDED, Mod, DIVISOR, REMAINDER)
    FORMS(LOGICAL, BitAnd, x & y, TRUTH_A && TRUTH_B)
    FORMS(LOGICAL, BitOr, x | y, TRUTH_A || TRUTH_B)
    FORMS(LOGICAL, BitXor, x ^ y, TRUTH_A != TRUTH_B)
    FORMS_TO(GUARDED_TO, IntDivTo, DIVISOR, QUOTIENT)
    FORMS_TO(GUARDED_TO, ModTo, DIVISOR, REMAINDER)
    FORMS_TO(GUARDED_TO, BitAndTo, true, x & y)
    FORMS_TO(GUARDED_TO, BitOrTo, true, x | y)
    FORMS_TO(GUARDED_TO, BitXorTo, true, x ^ y)
    GUARDED(IntDivImmediate, IMMEDIATE_OPERANDS, DIVISOR, QUOTIENT)
    GUARDED(ModImmediate, IMMEDIATE_OPERANDS, DIVISOR, REMAINDER)
    GUARDED(BitAndImmediate, IMMEDIATE_OPERANDS, true, x & y)
    GUARDED_TO(IntDivImmediateTo, IMMEDIATE_OPERANDS, TARGET, DIVISOR, QUOTIENT)
    GUARDED_TO(ModImmediateTo, IMMEDIATE_OPERANDS, TARGET, DIVISOR, REMAINDER)
    GUARDED_TO(BitAndImmediateTo, IMMEDIATE_OPERANDS, TARGET, true, x & y)
    CASE(Element) {
      // An element of an array within its bounds is shared here (a text or an array is not
      // copied), a character of a text is a one-character text; anything else (other kinds of
      // index, objects, indexes out of range) takes the general path.
      const Variant& a = Read(pc->A, frame);
      const Variant& b = Read(pc->B, frame);
      if (!LiveHooks(p, *pc) && b.Type() == varInteger) [[likely]] {
        if (a.IsArray()) {
          const VarArray& array = a.RawArray();
          const auto at = static_cast<uint64_t>(b.RawInt() - int64_t{array.Low});
          if (at < array.Items.size() && array.Items[at].Type() != varOleStr) [[likely]] {
            const Variant& item = array.Items[at];
            Variant& dest = SlotAt(frame, pc->DestAt);
            if (!item.HoldsCell() && !dest.HoldsCell()) [[likely]] {
              dest.AssignPlain(item);
              NEXT;
            }
            {
              // Taken before the slot is written: the slot may hold the array itself.
              Variant element = item;
              Move(dest, element, frame);
            }
            NEXT;
          }
        } else if (a.IsString()) {
          const std::u16string& s = a.RawString();
          const auto at = static_cast<uint64_t>(b.RawInt() - 1);
          if (at < s.size()) {
            if (Variant& dest = SlotAt(frame, pc->DestAt); dest.TakeLastingChar(s[at])) [[likely]] {
              MarkCells(frame);
              NEXT;
            }
            {
              Variant character = Variant::OfChar(s[at]);
              Move(SlotAt(frame, pc->DestAt), character, frame);
            }
            NEXT;
          }
        }
      }
      GeneralElement(p, *pc, frame);
      RESUME_MAIN;
      NEXT;
    }
#define ELEMENT_COMPARISON(name, op)                                                               \
  CASE(ElementIs##name) {                                                                          \
    if (const int truth = CompareElementInPlace<op>(p, *pc, frame); truth >= 0) [[likely]] {       \
      SlotAt(frame, pc[1].DestAt).SetBool(truth != 0);                                             \
      pc += 2;                                                                                     \
      DISPATCH;                                                                                    \
    }                                                                                              \
    DISPATCH_AS(Element);                                                                          \
  }                                                                                                \
  CASE(ElementJumpUnless##name) {                                                                  \
    const int truth = CompareElementInPlace<op>(p, *pc, frame);                                    \
    if (truth > 0) {                                                                               \
      pc += 2;                                                                                     \
      DISPATCH;                                                                                    \
    }                                                                                              \
    if (truth == 0) {                                                                              \
      pc = pc[1].TargetPc;                                                                         \
      DISPATCH;                                                                                    \
    }                                                                                              \
    DISPATCH_AS(Element);                                                                          \
  }
    ELEMENT_COMPARISON(Eq, eoEq)
    ELEMENT_COMPARISON(NotEq, eoNotEQ)
    ELEMENT_COMPARISON(Less, eoLess)
    ELEMENT_COMPARISON(LessEq, eoLessEq)
    ELEMENT_COMPARISON(Above, eoAbove)
    ELEMENT_COMPARISON(AboveEq, eoAboveEq)
#undef ELEMENT_COMPARISON
    CASE(ElementAppendTo) {
      const TCodeInstr& next = pc[1];
      const Variant& a = Read(pc->A, frame);
      const Variant& b = Read(pc->B, frame);
      if (b.Type() == varInteger && a.IsString() && !LiveHooks(p, *pc)) [[likely]] {
        const std::u16string& s = a.RawString();
        const auto at = static_cast<uint64_t>(b.RawInt() - 1);
        Variant& target = TargetOf(next, frame);
        if (at < s.size() && GrowsInPlace(p, next, target) &&
            target.RawString().size() < MaxTextLength) [[likely]] {
          const char16_t c = s[at]; // before the text grows: it may be the text read
          target.MutableString().push_back(c);
          ++pc;
          NEXT_OR_RETURN;
        }
      }
      DISPATCH_AS(Element);
    }
    CASE(Unary) {
      // The sign of a 32-bit integer other than the smallest (whose negation widens) or of a
      // double, "not" of a Boolean or of a 32-bit integer.
      const Variant& a = Read(pc->A, frame);
      Variant& out = SlotAt(frame, pc->DestAt);
      const TVarType t = a.Type();
      if (LiveHooks(p, *pc)) [[unlikely]]
        GeneralOperation(p, *pc, true, frame);
      else if (pc->Operation == eoUnarMinus && t == varInteger &&
               static_cast<int32_t>(a.RawInt()) != INT32_MIN)
        out.SetInt(varInteger, -static_cast<int32_t>(a.RawInt()));
      else if (pc->Operation == eoUnarMinus && t == varDouble)
        out.SetDouble(varDouble, -a.RawDouble());
      else if (pc->Operation == eoNot && t == varBoolean)
        out.SetBool(a.RawInt() == 0);
      else if (pc->Operation == eoNot && t == varInteger)
        out.SetInt(varInteger, ~static_cast<int32_t>(a.RawInt()));
      else
        GeneralOperation(p, *pc, true, frame);
      NEXT;
    }
    CASE(Store) {
      const Variant& v = Read(pc->A, frame);
      if (v.Type() == pc->KeptType) [[likely]] {
        // A number or Boolean of the declared type (no hook can see the store): as it is.
        Variant& target = TargetOf(*pc, frame);
        if (!target.HoldsCell()) [[likely]] {
          target.AssignPlain(v);
          NEXT_OR_RETURN;
        }
      }
      const bool plain = !LiveHooks(p, *pc);
      if (plain && pc->Store == TStoreKind::Real && v.Type() == varInteger) {
        // An integer into a double, as the declared type converts it.
        TargetOf(*pc, frame).SetDouble(varDouble, static_cast<int32_t>(v.RawInt()));
      } else if (plain && !v.IsEmpty() && pc->TargetVar->KeepsAsIs(v)) {
        Variant& target = TargetOf(*pc, frame);
        if (!v.HoldsCell() && !target.HoldsCell()) [[likely]] {
          target.AssignPlain(v);
        } else {
          MarkCells(frame);
          if (pc->A.IsTemp)
            target = std::move(SlotAt(frame, pc->A.At));
          else
            target = v;
        }
      } else {
        GeneralStore(p, *pc, pc->A, frame);
      }
      NEXT_OR_RETURN;
    }
    CASE(StoreLeft) {
      if (p.HaltFlag)
        LEAVE(erNormal);
      auto& assignment = static_cast<TAssignStatement&>(*pc->Stmt);
      if (pc->A.IsTemp) {
        if (!assignment.WriteElementInPlace(SlotAt(frame, pc->A.At)))
          StoreLeft(p, *pc, frame);
      } else if (!StoreCopyInPlace(*pc, assignment, frame)) {
        StoreLeft(p, *pc, frame);
      }
      RESUME_MAIN;
      NEXT;
    }
    STORE_ELEMENT(StoreElement, TargetOf(*pc, frame), Read(pc->B, frame), Read(pc->A, frame),
                  !v.IsEmpty() && !v.IsArray() && !LiveHooks(p, *pc))
    STORE_ELEMENT(StoreElementFrame, SlotAt(frame, pc->TargetAt), SlotAt(frame, pc->B.At),
                  SlotAt(frame, pc->A.At), !v.IsEmpty() && !v.IsArray())
    STORE_ELEMENT(StoreElementLiteral, SlotAt(frame, pc->TargetAt), SlotAt(frame, pc->B.At),
                  *pc->A.Abs, true)
    CASE(Truth) {
      CheckRead(p, pc->Expr, pc->A, frame);
      const Variant& v = Read(pc->A, frame);
      if (v.Type() == varBoolean ? v.RawInt() != 0 : GeneralTruth(p, *pc, v))
        NEXT;
      GO_TARGET;
    }
    CASE(JumpUnlessAnd) {
      OPERANDS;
      (void)integers, (void)x, (void)y;
      if (plain && a.Type() == varBoolean && b.Type() == varBoolean) [[likely]] {
        if (TRUTH_A && TRUTH_B) {
          pc += 2;
          DISPATCH;
        }
        GO_TARGET;
      }
      GeneralOperation(p, *pc, false, frame);
      NEXT;
    }
    CASE(JumpUnlessOr) {
      OPERANDS;
      (void)integers, (void)x, (void)y;
      if (plain && a.Type() == varBoolean && b.Type() == varBoolean) [[likely]] {
        if (TRUTH_A || TRUTH_B) {
          pc += 2;
          DISPATCH;
        }
        GO_TARGET;
      }
      GeneralOperation(p, *pc, false, frame);
      NEXT;
    }
    CASE(JumpUnlessAndFrame) {
      // Two Booleans (told by one test) go on or jump on their truths, anything else as above.
      const Variant& a = SlotAt(frame, pc->A.At);
      const Variant& b = SlotAt(frame, pc->B.At);
      if (((a.Type() ^ varBoolean) | (b.Type() ^ varBoolean)) == 0) [[likely]] {
        if (int{TRUTH_A} & int{TRUTH_B}) {
          pc += 2;
          DISPATCH;
        }
        GO_TARGET;
      }
      DISPATCH_AS(JumpUnlessAnd);
    }
    CASE(JumpUnlessOrFrame) {
      const Variant& a = SlotAt(frame, pc->A.At);
      const Variant& b = SlotAt(frame, pc->B.At);
      if (((a.Type() ^ varBoolean) | (b.Type() ^ varBoolean)) == 0) [[likely]] {
        if (int{TRUTH_A} | int{TRUTH_B}) {
          pc += 2;
          DISPATCH;
        }
        GO_TARGET;
      }
      DISPATCH_AS(JumpUnlessOr);
    }
    // The comparison's truth goes into the and (or) of the jump after it, which is passed over
    // with the Truth after that; anything but two doubles and a Boolean left operand of the jump
    // takes the general comparison, and the jump then runs itself.
// The truth joined with the jump's left operand (`left`, a Boolean): on past the jump and its
// Truth, or to the jump's target.
#define JOIN_CONDITION(combine, truth)                                                             \
  if (combine(left.RawInt() != 0, (truth))) {                                                      \
    pc += 3;                                                                                       \
    DISPATCH;                                                                                      \
  }                                                                                                \
  pc = jump.TargetPc;                                                                              \
  DISPATCH;
#define DOUBLE_CONDITION(name, combine, operation)                                                 \
  CASE(name) {                                                                                     \
    const TCodeInstr& jump = pc[1];                                                                \
    const Variant& a = SlotAt(frame, pc->A.At);                                                    \
    const Variant& b = Read(pc->B, frame);                                                         \
    const Variant& left = SlotAt(frame, jump.A.At);                                                \
    if (((a.Type() ^ varDouble) | (b.Type() ^ varDouble) | (left.Type() ^ varBoolean)) == 0)       \
        [[likely]] {                                                                               \
      JOIN_CONDITION(combine, CompareNumbers(operation, a.RawDouble(), b.RawDouble()));            \
    }                                                                                              \
    GeneralOperation(p, *pc, false, frame);                                                        \
    NEXT;                                                                                          \
  }
#define BOTH(x, y) ((x) && (y))
#define EITHER(x, y) ((x) || (y))
#define DOUBLE_CONDITIONS(join, combine)                                                           \
  DOUBLE_CONDITION(DoubleEqThen##join, combine, eoEq)                                              \
  DOUBLE_CONDITION(DoubleNotEqThen##join, combine, eoNotEQ)                                        \
  DOUBLE_CONDITION(DoubleAboveThen##join, combine, eoAbove)                                        \
  DOUBLE_CONDITION(DoubleAboveEqThen##join, combine, eoAboveEq)                                    \
  DOUBLE_CONDITION(DoubleLessThen##join, combine, eoLess)                                          \
  DOUBLE_CONDITION(DoubleLessEqThen##join, combine, eoLessEq)
    DOUBLE_CONDITION(DoubleCompareThenAnd, BOTH, pc->Operation)
    DOUBLE_CONDITION(DoubleCompareThenOr, EITHER, pc->Operation)
    DOUBLE_CONDITIONS(And, BOTH)
    DOUBLE_CONDITIONS(Or, EITHER)
    // The same for a comparison with a literal (...Literal) of two 32-bit integers or two lasting
    // one-character texts; anything else runs the comparison's own instruction (Unfused). The
    // "...Into" forms take the place of an and/or (BitAndFrame, BitOrFrame) whose value goes on
    // to the next one of a chain ("(c = 'a') or (c = 'e') or ...").
#define LITERAL_OPERANDS_OF(next)                                                                  \
  const TCodeInstr& next = pc[1];                                                                  \
  const Variant& a = SlotAt(frame, pc->A.At);                                                      \
  const Variant& b = *pc->B.Abs;                                                                   \
  const Variant& left = SlotAt(frame, next.A.At);                                                  \
  if (left.Type() != varBoolean) [[unlikely]]                                                      \
    DISPATCH_OP(pc->Unfused);                                                                      \
  int i = a.LastingChar(), j = pc->LiteralChar;                                                    \
  if (a.Type() == varInteger && b.Type() == varInteger) {                                          \
    i = static_cast<int32_t>(a.RawInt());                                                          \
    j = static_cast<int32_t>(b.RawInt());                                                          \
  } else if ((i | j) < 0) {                                                                        \
    DISPATCH_OP(pc->Unfused);                                                                      \
  }
#define LITERAL_CONDITION(name, combine)                                                           \
  CASE(name) {                                                                                     \
    LITERAL_OPERANDS_OF(jump)                                                                      \
    JOIN_CONDITION(combine, CompareNumbers(pc->Operation, i, j));                                  \
  }
#define LITERAL_INTO(name, combine)                                                                \
  CASE(name) {                                                                                     \
    LITERAL_OPERANDS_OF(join)                                                                      \
    SlotAt(frame, join.DestAt)                                                                     \
        .SetBool(combine(left.RawInt() != 0, CompareNumbers(pc->Operation, i, j)));                \
    pc += 2;                                                                                       \
    DISPATCH;                                                                                      \
  }
    LITERAL_CONDITION(CompareThenAnd, BOTH)
    LITERAL_CONDITION(CompareThenOr, EITHER)
    LITERAL_INTO(CompareThenAndInto, BOTH)
    LITERAL_INTO(CompareThenOrInto, EITHER)
    CASE(CompareJump) {
      GeneralOperation(p, *pc, false, frame);
      if (GeneralTruth(p, *pc, SlotAt(frame, pc->DestAt)))
        NEXT;
      GO_TARGET;
    }
    EACH_COMPARISON(FORMS, COMPARE_JUMP, JumpUnless)
    EACH_COMPARISON(IMMEDIATE_FORM, COMPARE_JUMP, JumpUnless)
    CASE(Jump) {
      if (pc->Flag && p.HaltFlag)
        LEAVE(erNormal);
      GO_TARGET;
    }
    // A FastCall: the threaded form goes to the code made for its number of arguments.
    CALL_FAST(CallFast0, 0)
    CALL_FAST(CallFast1, 1)
    CALL_FAST(CallFast2, 2)
    CALL_FAST(CallFast3, 3)
    CALL_FAST(CallFast4, 4)
    CASE(Call) {
      if (pc->FastCall && calls.HasRoom()) [[likely]] {
        if (Variant* const header = p.FrameStack.ReserveHere(pc->CalleeSlots)) [[likely]] {
          ENTER_FAST_CALL(pc->ArgCount);
        }
      }
      const TCodeOperand* operands = CALL_ARGS;
      if (!pc->DirectCall || p.CallDepth >= MaxCallDepth) [[unlikely]] {
        CallRoutine(p, *pc, operands, frame);
        if (p.HaltFlag)
          LEAVE(erNormal);
        RESUME_MAIN;
        NEXT;
      }
      // The callee's frame comes from the engine's frame stack.
      TRoutineCode* callee = pc->Callee;
      p.CurrentExpression = pc->Expr;
      Variant* slots = TakeFrame(p, callee->fFrameSize);
      if (!pc->PlainCall || !PassPlainArguments(*pc, operands, frame, slots)) [[unlikely]] {
        try {
          PassArguments(p, *pc, operands, frame, slots);
        } catch (...) {
          ReleaseFrame(p, slots, callee->fFrameSize, true);
          throw;
        }
      }
      {
        // Read through pointers held here: a write into a slot could otherwise be taken to
        // change the routine's own fields, which would then be read again for every variable.
        // Start values that hold no text or array (most) are only asked of the slot.
        const Variant* initial = callee->fInitial.data();
        Variant* const end = slots + callee->fLocals;
        Variant* local = slots + callee->fParams;
        if (callee->fInitialPlain) [[likely]] {
          for (; local != end; ++local, ++initial) {
            if (local->HoldsCell()) [[unlikely]]
              local->Clear();
            local->AssignPlain(*initial);
          }
        } else {
          for (; local != end; ++local, ++initial) {
            if (initial->HoldsCell() || local->HoldsCell()) {
              MarkCells(slots);
              *local = *initial;
            } else {
              local->AssignPlain(*initial);
            }
          }
        }
      }
      // Where the caller goes on is written field by field into the entry: handed over as one
      // value it would be read back, whole, from stores not yet landed.
      TCodeReturn& back = calls.Push(pc->Func, pc->Line).Return;
      back.Routine = routine;
      back.Call = pc;
      back.Frame = frame;
      ++p.CallDepth;
      if (pc->CalleeReachesGlobals)
        p.GlobalsInFrame.GiveBack();
      if (!pc->PlainCall) [[unlikely]] {
        THREAD(callee);
        // From now on the callee's code is ready to run; the rest holds for the call's life.
        pc->PlainCall = pc->PlainArguments && !pc->Hooked;
        pc->PlainReturn = !pc->CalleeReachesGlobals && !pc->WritesBack;
        pc->CalleeCode = callee->fCode.data();
        // Each argument a slot of this frame or a value held aside (a literal, a constant).
        bool inFrame = true;
        for (int i = 0; i < pc->ArgCount; ++i)
          inFrame = inFrame && !operands[i].Var && (operands[i].Slot >= 0 || operands[i].Abs);
        pc->FastCall = pc->PlainCall && pc->PlainReturn && inFrame && callee->fInitialPlain &&
                       pc->ArgCount <= TCodeInstr::FastArgsMax && pc->ArgCount == callee->fParams;
        for (int i = 0; pc->FastCall && i < pc->ArgCount; ++i) {
          pc->FastArgSlot[i] = operands[i].At;
          pc->FastArgValue[i] = operands[i].Slot >= 0 ? nullptr : operands[i].Abs;
          pc->FastArgType[i] = pc->Params[i].ParamType;
        }
        pc->CalleeSlots = callee->fFrameSize + 1;
        pc->CalleeLocals = callee->fLocals - callee->fParams;
        pc->CalleeInitial = callee->fInitial.data();
        pc->CalleeResult = SlotOffset(callee->fResultSlot);
        static_assert(static_cast<int>(TCodeOp::CallFast4) - static_cast<int>(TCodeOp::CallFast0) ==
                      TCodeInstr::FastArgsMax);
        if (pc->FastCall)
          SPECIALISE(pc, static_cast<int>(TCodeOp::CallFast0) + pc->ArgCount);
        // Its one argument made by the instruction before it (see IMMEDIATE_THEN_CALL).
        if (pc->FastCall && pc->ArgCount == 1 && pc->FastArgType[0] == varInteger &&
            pc > routine->fCode.data()) {
          const TCodeInstr& before = pc[-1];
          const TCodeOperand& argument = operands[0];
          if ((before.Op == TCodeOp::AddImmediate || before.Op == TCodeOp::SubtractImmediate) &&
              argument.IsTemp && argument.Slot == before.Dest)
            SPECIALISE(&before, static_cast<int>(before.Op == TCodeOp::AddImmediate
                                                     ? TCodeOp::AddImmediateThenCall
                                                     : TCodeOp::SubtractImmediateThenCall));
        }
      }
      routine = callee;
      frame = slots;
      // Kept in the instruction: the callee's first operands are read one load sooner.
      pc = pc->CalleeCode;
      DISPATCH;
    }
    CASE(CallHost) {
      CallHost(p, *pc, routine->fArgs.data() + pc->ArgFirst, frame);
      if (p.HaltFlag)
        LEAVE(erNormal);
      NEXT;
    }
    CASE(CallMember) {
      CallMember(p, *pc, routine->fArgs.data() + pc->ArgFirst, frame);
      if (p.HaltFlag)
        LEAVE(erNormal);
      RESUME_MAIN;
      NEXT;
    }
    CASE(CheckAssigned) {
      CheckRead(p, pc->Expr, pc->A, frame);
      NEXT;
    }
    CASE(Evaluate) {
      MarkCells(frame);
      EvaluateHandedOver(p, *pc->Expr, SlotAt(frame, pc->DestAt));
      if (p.HaltFlag)
        LEAVE(erNormal);
      RESUME_MAIN;
      NEXT;
    }
    CASE(Statement) {
      const TScriptExitResult r = RunHandedOver(p, *pc->Stmt);
      RESUME_MAIN;
      if (r == erNormal) {
        if (p.HaltFlag)
          LEAVE(erNormal);
        NEXT;
      }
      if (r == erBreak && pc->BreakTarget >= 0)
        GO(pc->BreakTarget);
      if (r == erContinue && pc->ContinueTarget >= 0) {
        if (p.HaltFlag)
          LEAVE(erNormal);
        GO(pc->ContinueTarget);
      }
      LEAVE(r);
    }
    CASE(ForStart) {
      if (ForStart(p, *pc, frame))
        NEXT;
      GO_TARGET;
    }
    CASE(ForNext) {
      if (p.HaltFlag)
        LEAVE(erNormal);
      // The loop variable moves on in place, so a body that changes it moves the next values.
      // An integer holds no cell, nor does the count of passes left (an int64 of the frame only
      // ForStart and this instruction write): both take their new values as they are.
      Variant& v = TargetOf(*pc, frame);
      Variant& passes = SlotAt(frame, pc->DestAt);
      const int64_t left = passes.RawInt() - 1;
      if (v.Type() == varInteger) [[likely]]
        v.AssignPlain(Variant(static_cast<int32_t>(static_cast<uint32_t>(v.RawInt()) + 1u)));
      else
        v.SetInt(varInteger, static_cast<int32_t>(
                                 static_cast<uint32_t>(static_cast<int32_t>(v.AsInt64())) + 1u));
      if (left <= 0)
        NEXT;
      passes.AssignPlain(Variant(left));
      GO_TARGET;
    }
    CASE(ForNextInFrame) {
      // ForNext's work where every place is a slot of the frame; the count of passes left keeps
      // its type, only its number moves.
      if (p.HaltFlag)
        LEAVE(erNormal);
      // The count is written first, also on the last pass (nothing reads it then): nothing but
      // the number left stays live while the variable moves on.
      Variant& passes = SlotAt(frame, pc->DestAt);
      const int64_t left = passes.RawInt() - 1;
      passes.SetRawInt(left);
      Variant& v = SlotAt(frame, pc->TargetAt);
      if (v.Type() == varInteger) [[likely]]
        v.SetRawInt(static_cast<int32_t>(static_cast<uint32_t>(v.RawInt()) + 1u));
      else
        v.SetInt(varInteger, static_cast<int32_t>(
                                 static_cast<uint32_t>(static_cast<int32_t>(v.AsInt64())) + 1u));
      if (left <= 0)
        NEXT;
      GO_TARGET;
    }
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Add, eoPlus, SlotAt(frame, pc->DestAt), NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Subtract, eoMinus, SlotAt(frame, pc->DestAt), NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Multiply, eoMul, SlotAt(frame, pc->DestAt), NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Divide, eoDiv, SlotAt(frame, pc->DestAt), NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, AddTo, eoPlus, SlotAt(frame, pc->TargetAt), NEXT_OR_RETURN)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, SubtractTo, eoMinus, SlotAt(frame, pc->TargetAt),
                 NEXT_OR_RETURN)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, MultiplyTo, eoMul, SlotAt(frame, pc->TargetAt), NEXT_OR_RETURN)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, DivideTo, eoDiv, SlotAt(frame, pc->TargetAt), NEXT_OR_RETURN)
    DOUBLE_PAIRS(AddDouble, eoPlus)
    DOUBLE_PAIRS(SubtractDouble, eoMinus)
    DOUBLE_PAIRS(MultiplyDouble, eoMul)
    DOUBLE_PAIRS(DivideDouble, eoDiv)
    EACH_COMPARISON(DOUBLE_FORMS, DOUBLE_COMPARE, Is)
    EACH_COMPARISON(DOUBLE_FORMS, DOUBLE_COMPARE_JUMP, JumpUnless)
    CASE(Return) {
      result = pc->Result;
    leave:
      if (calls.size() == outermost) [[unlikely]] {
        // A halt abandons the chains of "+" of every call made here at once.
        if (p.HaltFlag && p.GrowingTexts.size() > growingBase)
          ShrinkGrowingTexts(p, growingBase);
        return result;
      }
      // The end of a call made here: its result and var parameters go to the caller.
      {
        const TCodeReturn& back = calls.back().Return;
        const TCodeInstr& call = *back.Call;
        Variant* callerFrame = back.Frame;
        if (call.PlainReturn) [[likely]] {
          if (call.CalleeResult >= 0)
            Move(SlotAt(callerFrame, call.DestAt), SlotAt(frame, call.CalleeResult), callerFrame);
        } else {
          if (call.CalleeReachesGlobals)
            p.GlobalsInFrame.TakeAgain();
          if (routine->fResultSlot >= 0)
            Move(callerFrame[call.Dest], frame[routine->fResultSlot], callerFrame);
          if (call.WritesBack) {
            MarkCells(callerFrame);
            PassBack(call, back.Routine->fArgs.data() + call.ArgFirst, callerFrame, frame);
          }
        }
        ReleaseFrame(p, frame, routine->fFrameSize);
        routine = back.Routine;
        frame = callerFrame;
        pc = &call;
      }
      calls.pop_back();
      --p.CallDepth;
      p.CurrentExpression = pc->Expr;
      if (p.HaltFlag)
        LEAVE(erNormal);
      RESUME_MAIN;
      NEXT;
    }
    DISPATCH_END
  } catch (...) {
    // Each call made here ends by the error as a native call would: the error is completed,
    // the routine's frame and place on the call stack go, the caller's line is recorded.
    std::exception_ptr error = std::current_exception();
    ShrinkGrowingTexts(p, growingBase);
    while (calls.size() > outermost) {
      const TCodeReturn back = calls.back().Return;
      if (back.Call->CalleeReachesGlobals)
        p.GlobalsInFrame.TakeAgain();
      // A var parameter's writes reach the caller also when an error ends the routine.
      if (back.Call->WritesBack) {
        MarkCells(back.Frame);
        PassBack(*back.Call, back.Routine->fArgs.data() + back.Call->ArgFirst, back.Frame, frame);
      }
      error = EndRoutineByError(p, error);
      calls.pop_back();
      --p.CallDepth;
      ReleaseFrame(p, frame, routine->fFrameSize, true);
      if (p.ExceptionLine == 0)
        p.ExceptionLine = back.Call->Expr->Line;
      routine = back.Routine;
      frame = back.Frame;
    }
    std::rethrow_exception(error);
  }
}

} // namespace qev::client
