// The builder of routine bodies' compiled form: a statement tree made instructions, slots and
// the jumps between them.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.routinecode.h"
#include "client/scripter/htscriptparse.statements.h"
#include "common/utf.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace qev::client {

// ---------------------------------------------------------------------------------------------
// Building

class TCodeBuilder {
public:
  // A routine's body, or the main program's (func nil: every variable is a global, which stays
  // in its variable object for the host, the hooks and the routines the program calls).
  TCodeBuilder(TScriptFunc* func, TRoutineCode& code) : fFunc(func), fCode(code) {
    if (func)
      for (int i = 0; i < func->LocalVars.Count(); ++i)
        fLocals[&func->LocalVars[i]] = i;
  }

  // Whether the body got any instruction of its own (else running it here gains nothing).
  bool Compile(TScriptStatement& body) {
    Statement(&body);
    Emit(Instr(TCodeOp::Return));
    return fNative > 0;
  }

  // The global variables the main program's instructions name, in the order they first appear:
  // the main program keeps them in its frame (see TGlobalsInFrame).
  std::vector<TExVariable*> Globals() const {
    std::vector<TExVariable*> globals;
    auto add = [&](TExVariable* v) {
      if (v && std::find(globals.begin(), globals.end(), v) == globals.end())
        globals.push_back(v);
    };
    for (const TCodeInstr& in : fCode.fCode) {
      add(in.A.Var);
      add(in.B.Var);
      add(in.TargetVar);
    }
    for (const TCodeOperand& o : fCode.fArgs)
      add(o.Var);
    return globals;
  }

private:
  friend class TRoutineCode; // places the code it built

  struct TLoop {
    std::vector<int> Breaks, Continues; // jumps and statements to point at the loop's ends
  };

  static TCodeInstr Instr(TCodeOp op) {
    TCodeInstr in;
    in.Op = op;
    return in;
  }
  int Here() const { return static_cast<int>(fCode.fCode.size()); }
  int Emit(TCodeInstr instr) {
    fCode.fCode.push_back(instr);
    return Here() - 1;
  }
  int Temp(int number) {
    fTempCount = std::max(fTempCount, number + 1);
    return number;
  }
  TCodeOperand VarOperand(TExVariable* v) const {
    TCodeOperand o;
    o.Abs = &v->FValue;
    o.Var = o.Named = v;
    auto it = fLocals.find(v);
    if (it != fLocals.end())
      o.Local = it->second;
    return o;
  }
  static TCodeOperand TempOperand(int number) {
    TCodeOperand o;
    o.Temp = number;
    o.IsTemp = true;
    return o;
  }

  // Binary and CompareJump become the instruction of their operator, when it has one.
  static void Specialize(TCodeInstr& in) {
    struct TForm {
      TCodeOp General;
      TExOperation Operation;
      TCodeOp Own;
    };
    static constexpr TForm forms[] = {
        {TCodeOp::Binary, eoPlus, TCodeOp::Add},
        {TCodeOp::Binary, eoMinus, TCodeOp::Subtract},
        {TCodeOp::Binary, eoMul, TCodeOp::Multiply},
        {TCodeOp::Binary, eoDiv, TCodeOp::Divide},
        {TCodeOp::Binary, eoEq, TCodeOp::IsEq},
        {TCodeOp::Binary, eoNotEQ, TCodeOp::IsNotEq},
        {TCodeOp::Binary, eoLess, TCodeOp::IsLess},
        {TCodeOp::Binary, eoLessEq, TCodeOp::IsLessEq},
        {TCodeOp::Binary, eoAbove, TCodeOp::IsAbove},
        {TCodeOp::Binary, eoAboveEq, TCodeOp::IsAboveEq},
        {TCodeOp::Binary, eoDivInt, TCodeOp::IntDiv},
        {TCodeOp::Binary, eoMod, TCodeOp::Mod},
        {TCodeOp::Binary, eoAnd, TCodeOp::BitAnd},
        {TCodeOp::Binary, eoOr, TCodeOp::BitOr},
        {TCodeOp::Binary, eoXor, TCodeOp::BitXor},
        {TCodeOp::CompareJump, eoEq, TCodeOp::JumpUnlessEq},
        {TCodeOp::CompareJump, eoNotEQ, TCodeOp::JumpUnlessNotEq},
        {TCodeOp::CompareJump, eoLess, TCodeOp::JumpUnlessLess},
        {TCodeOp::CompareJump, eoLessEq, TCodeOp::JumpUnlessLessEq},
        {TCodeOp::CompareJump, eoAbove, TCodeOp::JumpUnlessAbove},
        {TCodeOp::CompareJump, eoAboveEq, TCodeOp::JumpUnlessAboveEq},
    };
    for (const TForm& form : forms) {
      if (in.Op == form.General && in.Operation == form.Operation) {
        in.Op = form.Own;
        return;
      }
    }
  }

  // An operation of a frame value and an integer literal takes the literal as it is.
  static void UseImmediate(TCodeInstr& in) {
    const TCodeOperand& a = in.A;
    const TCodeOperand& b = in.B;
    if (a.Slot < 0 || a.Var || b.Slot >= 0 || b.Var || !b.Abs || b.Abs->Type() != varInteger)
      return;
    const TCodeOp ops[][2] = {
        {TCodeOp::Add, TCodeOp::AddImmediate},
        {TCodeOp::Subtract, TCodeOp::SubtractImmediate},
        {TCodeOp::Multiply, TCodeOp::MultiplyImmediate},
        {TCodeOp::AddTo, TCodeOp::AddImmediateTo},
        {TCodeOp::SubtractTo, TCodeOp::SubtractImmediateTo},
        {TCodeOp::MultiplyTo, TCodeOp::MultiplyImmediateTo},
        {TCodeOp::IntDiv, TCodeOp::IntDivImmediate},
        {TCodeOp::Mod, TCodeOp::ModImmediate},
        {TCodeOp::BitAnd, TCodeOp::BitAndImmediate},
        {TCodeOp::IntDivTo, TCodeOp::IntDivImmediateTo},
        {TCodeOp::ModTo, TCodeOp::ModImmediateTo},
        {TCodeOp::BitAndTo, TCodeOp::BitAndImmediateTo},
        {TCodeOp::JumpUnlessEq, TCodeOp::JumpUnlessEqImmediate},
        {TCodeOp::JumpUnlessNotEq, TCodeOp::JumpUnlessNotEqImmediate},
        {TCodeOp::JumpUnlessLess, TCodeOp::JumpUnlessLessImmediate},
        {TCodeOp::JumpUnlessLessEq, TCodeOp::JumpUnlessLessEqImmediate},
        {TCodeOp::JumpUnlessAbove, TCodeOp::JumpUnlessAboveImmediate},
        {TCodeOp::JumpUnlessAboveEq, TCodeOp::JumpUnlessAboveEqImmediate},
    };
    for (const auto& op : ops) {
      if (in.Op == op[0]) {
        in.Op = op[1];
        in.Immediate = static_cast<int32_t>(b.Abs->RawInt());
        return;
      }
    }
  }

  // An operation whose operands (and variable, for the "...To" forms) are in the frame takes its
  // form that reads them there: its "...Frame" form, or with B a literal its "...Literal" form.
  // A product whose left operand is a number literal takes it on the right: "*" gives the same
  // value and the same errors either way round.
  // An element written where the array and the index are slots of the frame and no hook can
  // see it: the run asks no operand where it is, and a literal value is known to be one an
  // element takes as it is (a number or a Boolean: never empty, an array or a text).
  static void UseStoreElementForm(TCodeInstr& in) {
    if (in.Op != TCodeOp::StoreElement || in.Hooked || in.TargetSlot < 0 || in.B.Slot < 0 ||
        in.B.Var)
      return;
    const TCodeOperand& a = in.A;
    if (a.Slot >= 0 && !a.Var) {
      in.Op = TCodeOp::StoreElementFrame;
    } else if (a.Slot < 0 && !a.Var && !a.Named && a.Abs && !a.Abs->HoldsCell() &&
               !a.Abs->IsEmpty() && !a.Abs->IsArray()) {
      in.Op = TCodeOp::StoreElementLiteral;
    }
  }

  static void UseFrameForm(TCodeInstr& in) {
    if ((in.Op == TCodeOp::Multiply || in.Op == TCodeOp::MultiplyTo) && !in.A.Var &&
        in.A.Slot < 0 && in.A.Abs &&
        (in.A.Abs->Type() == varInteger || in.A.Abs->Type() == varDouble))
      std::swap(in.A, in.B);
#define QEV_FORM_ROW(name) {TCodeOp::name, TCodeOp::name##Frame, TCodeOp::name##Literal},
    static constexpr TCodeOp forms[][3] = {
        QEV_FORM_ROW(Add) QEV_FORM_ROW(Subtract) QEV_FORM_ROW(Multiply) QEV_FORM_ROW(Divide)
            QEV_FORM_ROW(IsEq) QEV_FORM_ROW(IsNotEq) QEV_FORM_ROW(IsLess) QEV_FORM_ROW(IsLessEq)
                QEV_FORM_ROW(IsAbove) QEV_FORM_ROW(IsAboveEq) QEV_FORM_ROW(IntDiv) QEV_FORM_ROW(Mod)
                    QEV_FORM_ROW(BitAnd) QEV_FORM_ROW(BitOr) QEV_FORM_ROW(BitXor)
                        QEV_FORM_ROW(JumpUnlessEq) QEV_FORM_ROW(JumpUnlessNotEq)
                            QEV_FORM_ROW(JumpUnlessLess) QEV_FORM_ROW(JumpUnlessLessEq)
                                QEV_FORM_ROW(JumpUnlessAbove) QEV_FORM_ROW(JumpUnlessAboveEq)};
    static constexpr TCodeOp storing[][3] = {
        QEV_FORM_ROW(AddTo) QEV_FORM_ROW(SubtractTo) QEV_FORM_ROW(MultiplyTo) QEV_FORM_ROW(DivideTo)
            QEV_FORM_ROW(IntDivTo) QEV_FORM_ROW(ModTo) QEV_FORM_ROW(BitAndTo) QEV_FORM_ROW(BitOrTo)
                QEV_FORM_ROW(BitXorTo)};
#undef QEV_FORM_ROW
    const TCodeOperand& a = in.A;
    const TCodeOperand& b = in.B;
    if (in.Hooked || a.Slot < 0 || a.Var)
      return;
    const bool frameB = b.Slot >= 0 && !b.Var;
    const bool literalB = b.Slot < 0 && !b.Var && b.Abs;
    if (!frameB && !literalB)
      return;
    auto choose = [&](const auto& table) {
      for (const auto& row : table) {
        if (in.Op == row[0]) {
          in.Op = frameB ? row[1] : row[2];
          return;
        }
      }
    };
    choose(forms);
    if (in.TargetSlot >= 0)
      choose(storing);
    if (in.Op == TCodeOp::AddImmediateTo && in.TargetSlot >= 0 && !in.Hooked)
      in.Op = TCodeOp::AddImmediateToFrame;
  }

  // Operations on doubles take their double forms: where A and B are declared double (a double
  // variable, a double literal, or a temporary a double form wrote last) and a "...To" form's
  // variable is a double. A guess made here only costs speed when it is wrong: the double form
  // tests what the values hold and goes to the general form for anything else.
  static void UseDoubleForms(TRoutineCode& code, int frameSize) {
#define QEV_DOUBLE_ROW(name)                                                                       \
  {TCodeOp::name##Frame, TCodeOp::name##Double},                                                   \
      {TCodeOp::name##Literal, TCodeOp::name##DoubleLiteral},
    static constexpr TCodeOp forms[][2] = {
        QEV_DOUBLE_ROW(Add) QEV_DOUBLE_ROW(Subtract) QEV_DOUBLE_ROW(Multiply) QEV_DOUBLE_ROW(Divide)
            QEV_DOUBLE_ROW(IsEq) QEV_DOUBLE_ROW(IsNotEq) QEV_DOUBLE_ROW(IsLess)
                QEV_DOUBLE_ROW(IsLessEq) QEV_DOUBLE_ROW(IsAbove) QEV_DOUBLE_ROW(IsAboveEq)
                    QEV_DOUBLE_ROW(JumpUnlessEq) QEV_DOUBLE_ROW(JumpUnlessNotEq)
                        QEV_DOUBLE_ROW(JumpUnlessLess) QEV_DOUBLE_ROW(JumpUnlessLessEq)
                            QEV_DOUBLE_ROW(JumpUnlessAbove) QEV_DOUBLE_ROW(JumpUnlessAboveEq)};
    static constexpr TCodeOp storing[][2] = {QEV_DOUBLE_ROW(AddTo) QEV_DOUBLE_ROW(
        SubtractTo) QEV_DOUBLE_ROW(MultiplyTo) QEV_DOUBLE_ROW(DivideTo)};
#undef QEV_DOUBLE_ROW
    // Temporaries by slot: whether a double form wrote the one there last.
    std::vector<bool> doubleTemps(static_cast<size_t>(frameSize), false);
    auto isDouble = [&](const TCodeOperand& o) {
      if (o.Slot < 0)
        return !o.Var && o.Abs && o.Abs->Type() == varDouble;
      if (o.IsTemp)
        return static_cast<bool>(doubleTemps[static_cast<size_t>(o.Slot)]);
      return o.Named && o.Named->DataType == varDouble;
    };
    for (TCodeInstr& in : code.fCode) {
      bool chosen = false;
      auto choose = [&](const auto& table) {
        for (const auto& row : table) {
          if (in.Op == row[0]) {
            in.Op = row[1];
            chosen = true;
            return;
          }
        }
      };
      if (isDouble(in.A) && isDouble(in.B)) {
        choose(forms);
        if (in.TargetVar && in.TargetSlot >= 0 && in.Store == TStoreKind::Real)
          choose(storing);
      }
      if (in.Dest >= 0 && in.Dest < frameSize)
        doubleTemps[static_cast<size_t>(in.Dest)] =
            chosen && in.Op >= TCodeOp::AddDouble && in.Op <= TCodeOp::DivideDoubleLiteral;
    }
  }

  // A double operation whose value goes straight into the next one's A ("v := a * b + c") runs
  // with it as one instruction: the value stays in a register instead of going through the frame,
  // which a loop of doubles waits on at every step. The second instruction stays where it is
  // (every place in the code keeps its number) and runs alone when the pair's values are not all
  // doubles. Pairs are taken from the end, so that of three in a row the last two, which write
  // the variable, go together.
  static void FuseDoublePairs(TRoutineCode& code) {
#define QEV_PAIR_ROW(name)                                                                         \
  {TCodeOp::name##Double, TCodeOp::name##DoubleThenAdd},                                           \
      {TCodeOp::name##DoubleLiteral, TCodeOp::name##DoubleThenAdd},
    static constexpr TCodeOp firsts[][2] = {QEV_PAIR_ROW(Add) QEV_PAIR_ROW(Subtract)
                                                QEV_PAIR_ROW(Multiply) QEV_PAIR_ROW(Divide)};
#undef QEV_PAIR_ROW
    // The second's op, and how far from the pair's "...ThenAdd" its code is.
    static constexpr std::pair<TCodeOp, int> seconds[] = {
        {TCodeOp::AddDouble, 0},        {TCodeOp::AddDoubleLiteral, 0},
        {TCodeOp::SubtractDouble, 1},   {TCodeOp::SubtractDoubleLiteral, 1},
        {TCodeOp::MultiplyDouble, 2},   {TCodeOp::MultiplyDoubleLiteral, 2},
        {TCodeOp::DivideDouble, 3},     {TCodeOp::DivideDoubleLiteral, 3},
        {TCodeOp::AddToDouble, 4},      {TCodeOp::AddToDoubleLiteral, 4},
        {TCodeOp::SubtractToDouble, 5}, {TCodeOp::SubtractToDoubleLiteral, 5},
        {TCodeOp::MultiplyToDouble, 6}, {TCodeOp::MultiplyToDoubleLiteral, 6},
        {TCodeOp::DivideToDouble, 7},   {TCodeOp::DivideToDoubleLiteral, 7}};
    auto& list = code.fCode;
    const std::vector<bool> entered = Entered(code);
    for (size_t i = list.size() - 1; i-- > 0;) {
      TCodeInstr& first = list[i];
      const TCodeInstr& second = list[i + 1];
      if (entered[i + 1] || !second.A.IsTemp || second.A.Slot != first.Dest ||
          second.B.Slot == first.Dest)
        continue;
      const auto* pair = std::find_if(std::begin(firsts), std::end(firsts),
                                      [&](const auto& row) { return row[0] == first.Op; });
      const auto* then = std::find_if(std::begin(seconds), std::end(seconds),
                                      [&](const auto& row) { return row.first == second.Op; });
      if (pair == std::end(firsts) || then == std::end(seconds))
        continue;
      first.Op = static_cast<TCodeOp>(static_cast<int>((*pair)[1]) + then->second);
    }
  }

  // A condition "x and (a < b)" ("or") where the comparison is of doubles, or of a value and a
  // literal: its truth, which only the JumpUnlessAndFrame (...OrFrame) after it reads, goes
  // straight into the jump; a comparison with a literal that a BitAndFrame (BitOrFrame) of
  // Booleans takes as its B, to hand its value on along a chain of and/or, goes into that value.
  // The operands are all evaluated as before; the condition takes one dispatch and no write of a
  // Boolean less (a mandelbrot loop's, a character scan's). Values the fused path does not take
  // leave the pair to the comparison's own way and the jump's own instruction. A comparison of an
  // element the instruction before reads for it is left to FuseElementReads.
  static void FuseConditionComparisons(TRoutineCode& code) {
    static constexpr TCodeOp comparisons[] = {
        TCodeOp::IsEqDouble,      TCodeOp::IsEqDoubleLiteral,
        TCodeOp::IsNotEqDouble,   TCodeOp::IsNotEqDoubleLiteral,
        TCodeOp::IsLessDouble,    TCodeOp::IsLessDoubleLiteral,
        TCodeOp::IsLessEqDouble,  TCodeOp::IsLessEqDoubleLiteral,
        TCodeOp::IsAboveDouble,   TCodeOp::IsAboveDoubleLiteral,
        TCodeOp::IsAboveEqDouble, TCodeOp::IsAboveEqDoubleLiteral};
    static constexpr TCodeOp literals[] = {TCodeOp::IsEqLiteral,    TCodeOp::IsNotEqLiteral,
                                           TCodeOp::IsLessLiteral,  TCodeOp::IsLessEqLiteral,
                                           TCodeOp::IsAboveLiteral, TCodeOp::IsAboveEqLiteral};
    auto among = [](const auto& ops, TCodeOp op) {
      return std::find(std::begin(ops), std::end(ops), op) != std::end(ops);
    };
    auto& list = code.fCode;
    const std::vector<bool> entered = Entered(code);
    for (size_t i = 0; i + 2 < list.size(); ++i) {
      TCodeInstr& in = list[i];
      const TCodeInstr& jump = list[i + 1];
      const bool both = jump.Op == TCodeOp::JumpUnlessAndFrame;
      const bool joins = jump.Op == TCodeOp::BitAndFrame || jump.Op == TCodeOp::BitOrFrame;
      if (!(both || joins || jump.Op == TCodeOp::JumpUnlessOrFrame) || entered[i + 1] ||
          entered[i + 2] || !jump.B.IsTemp || jump.B.Slot != in.Dest || jump.A.Slot == in.Dest)
        continue;
      const bool elementRead = i > 0 && list[i - 1].Op == TCodeOp::Element && in.A.IsTemp &&
                               in.A.Slot == list[i - 1].Dest;
      if (joins) {
        if (among(literals, in.Op) && !elementRead) {
          in.Unfused = in.Op;
          in.Op = jump.Op == TCodeOp::BitAndFrame ? TCodeOp::CompareThenAndInto
                                                  : TCodeOp::CompareThenOrInto;
        }
      } else if (among(comparisons, in.Op)) {
        // The operator in the op: the comparison is made without a look at it.
        static constexpr TCodeOp ands[] = {
            TCodeOp::DoubleEqThenAnd,    TCodeOp::DoubleNotEqThenAnd,
            TCodeOp::DoubleAboveThenAnd, TCodeOp::DoubleAboveEqThenAnd,
            TCodeOp::DoubleLessThenAnd,  TCodeOp::DoubleLessEqThenAnd};
        static constexpr TCodeOp ors[] = {TCodeOp::DoubleEqThenOr,    TCodeOp::DoubleNotEqThenOr,
                                          TCodeOp::DoubleAboveThenOr, TCodeOp::DoubleAboveEqThenOr,
                                          TCodeOp::DoubleLessThenOr,  TCodeOp::DoubleLessEqThenOr};
        const int k = static_cast<int>(in.Operation) - static_cast<int>(eoEq);
        if (k >= 0 && k < 6)
          in.Op = both ? ands[k] : ors[k];
        else
          in.Op = both ? TCodeOp::DoubleCompareThenAnd : TCodeOp::DoubleCompareThenOr;
      } else if (among(literals, in.Op) && !elementRead) {
        in.Unfused = in.Op;
        in.Op = both ? TCodeOp::CompareThenAnd : TCodeOp::CompareThenOr;
      }
    }
  }

  // What an instruction does with the comparison "A op B" (op its Operation): writes its truth
  // into Dest (Value) or jumps to Target unless it holds (Jump); None for anything else.
  enum class TComparing : uint8_t { None, Value, Jump };
  static TComparing Comparing(const TCodeInstr& in) {
    const bool comparison = in.Operation >= eoEq && in.Operation <= eoLessEq;
    switch (in.Op) {
#define QEV_COMPARING(prefix, name)                                                                \
  case TCodeOp::prefix##name:                                                                      \
  case TCodeOp::prefix##name##Frame:                                                               \
  case TCodeOp::prefix##name##Literal:                                                             \
  case TCodeOp::prefix##name##Double:                                                              \
  case TCodeOp::prefix##name##DoubleLiteral:
#define QEV_EACH_COMPARING(prefix, form)                                                           \
  form(prefix, Eq) form(prefix, NotEq) form(prefix, Less) form(prefix, LessEq) form(prefix, Above) \
      form(prefix, AboveEq)
#define QEV_COMPARING_IMMEDIATE(prefix, name) case TCodeOp::prefix##name##Immediate:
      QEV_EACH_COMPARING(Is, QEV_COMPARING)
      return comparison ? TComparing::Value : TComparing::None;
      QEV_EACH_COMPARING(JumpUnless, QEV_COMPARING)
      QEV_EACH_COMPARING(JumpUnless, QEV_COMPARING_IMMEDIATE)
      return comparison ? TComparing::Jump : TComparing::None;
#undef QEV_COMPARING_IMMEDIATE
#undef QEV_EACH_COMPARING
#undef QEV_COMPARING
    case TCodeOp::Binary:
      return comparison ? TComparing::Value : TComparing::None;
    case TCodeOp::CompareJump:
      return comparison ? TComparing::Jump : TComparing::None;
    default:
      return TComparing::None;
    }
  }

  // An element read only to be compared ("a[i] < p", "a[j] = 0", "s < a[k]") is compared where
  // it is, in the array: copying a text out of an array takes and gives back a share of it, two
  // atomic writes to storage that a sort or search over many texts finds out of the cache. A
  // character of a text read only to be appended ("w := w + s[i]") is appended as it stands,
  // without a one-character text shared (and counted) for it. The Element keeps its place and its
  // value's reader stays after it, which runs alone (after the Element's own way) whenever the
  // pair's values are not what the pair takes.
  static void FuseElementReads(TRoutineCode& code) {
    auto& list = code.fCode;
    const std::vector<bool> entered = Entered(code);
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      TCodeInstr& in = list[i];
      const TCodeInstr& next = list[i + 1];
      if (in.Op != TCodeOp::Element || entered[i + 1] || in.Dest < 0)
        continue;
      const bool left = next.A.IsTemp && next.A.Slot == in.Dest;
      const bool right = next.B.IsTemp && next.B.Slot == in.Dest;
      if (next.Op == TCodeOp::AppendTo && right) {
        in.Op = TCodeOp::ElementAppendTo;
        continue;
      }
      const TComparing comparing = Comparing(next);
      if (left == right || comparing == TComparing::None)
        continue;
      // One op for each operator: its code compares and branches in a place of its own, which
      // the processor predicts apart from the other operators' (a sort's "<" and ">" loops).
      static constexpr TExOperation order[] = {eoEq, eoNotEQ, eoLess, eoLessEq, eoAbove, eoAboveEq};
      const auto* at = std::find(std::begin(order), std::end(order), next.Operation);
      if (at == std::end(order))
        continue;
      const TCodeOp first =
          comparing == TComparing::Value ? TCodeOp::ElementIsEq : TCodeOp::ElementJumpUnlessEq;
      in.Op = static_cast<TCodeOp>(static_cast<int>(first) + (at - std::begin(order)));
      in.Flag = right;
    }
  }

  // Which instructions a jump, a break or a continue may go to (one past the last: the end).
  static std::vector<bool> Entered(const TRoutineCode& code) {
    std::vector<bool> entered(code.fCode.size() + 1, false);
    for (const TCodeInstr& in : code.fCode) {
      entered[static_cast<size_t>(in.Target)] = true;
      if (in.BreakTarget >= 0)
        entered[static_cast<size_t>(in.BreakTarget)] = true;
      if (in.ContinueTarget >= 0)
        entered[static_cast<size_t>(in.ContinueTarget)] = true;
    }
    return entered;
  }

  // A condition "a and b" ("a or b") ends with the operation and its truth's jump: the two run as
  // one while both operands are Booleans (the jump's instruction then runs only on the general
  // path, which leaves the operation's value for it).
  static void FuseConditions(TRoutineCode& code) {
    auto& list = code.fCode;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      TCodeInstr& in = list[i];
      const TCodeInstr& truth = list[i + 1];
      const bool both = in.Operation == eoAnd, either = in.Operation == eoOr;
      if (!(both || either) || truth.Op != TCodeOp::Truth || !truth.A.IsTemp ||
          truth.A.Slot != in.Dest || in.Op == TCodeOp::Binary)
        continue;
      const TCodeOp op = in.Op;
      const bool logical = op == TCodeOp::BitAnd || op == TCodeOp::BitAndFrame ||
                           op == TCodeOp::BitAndLiteral || op == TCodeOp::BitOr ||
                           op == TCodeOp::BitOrFrame || op == TCodeOp::BitOrLiteral;
      if (!logical)
        continue;
      const bool inFrame = op == TCodeOp::BitAndFrame || op == TCodeOp::BitOrFrame;
      in.Op = both ? (inFrame ? TCodeOp::JumpUnlessAndFrame : TCodeOp::JumpUnlessAnd)
                   : (inFrame ? TCodeOp::JumpUnlessOrFrame : TCodeOp::JumpUnlessOr);
      in.Target = truth.Target;
    }
  }

  // Gives every operand of `code` (what Compile made, or a copy of it) its final place: a
  // routine's variables go into the frame when nothing else can reach them while it runs; the
  // main program's globals named in `globals` go to its frame's first slots (the rest of them
  // stay in their variables); temporaries follow.
  void Place(TRoutineCode& code, const std::vector<TExVariable*>& globals, int globalSlots) {
    bool framed = fFunc != nullptr;
    for (const TCodeInstr& in : code.fCode)
      if (in.Op == TCodeOp::Statement || in.Op == TCodeOp::Evaluate ||
          in.Op == TCodeOp::StoreLeft || in.Op == TCodeOp::CallMember)
        framed = false;
    const int base = framed ? fFunc->LocalVars.Count() : globalSlots;
    auto slotOf = [&](const TExVariable* v) -> int32_t {
      if (framed) {
        auto it = fLocals.find(v);
        return it != fLocals.end() ? it->second : -1;
      }
      auto it = std::find(globals.begin(), globals.end(), v);
      return it != globals.end() ? static_cast<int32_t>(it - globals.begin()) : -1;
    };
    auto place = [&](TCodeOperand& o) {
      if (o.Temp >= 0) {
        o.Slot = base + o.Temp;
      } else if (const int32_t slot = o.Var ? slotOf(o.Var) : -1; slot >= 0) {
        o.Slot = slot;
        o.Abs = nullptr;
        o.Var = nullptr;
      }
    };
    // A jump to the end of the body ends it where it stands.
    for (TCodeInstr& in : code.fCode)
      if (in.Op == TCodeOp::Jump && !in.Flag && code.fCode[in.Target].Op == TCodeOp::Return)
        in = code.fCode[in.Target];
    // A jump backwards (a loop's next pass) looks for a halt.
    for (size_t i = 0; i < code.fCode.size(); ++i)
      if (TCodeInstr& in = code.fCode[i]; in.Op == TCodeOp::Jump)
        in.Flag = in.Flag || in.Target <= static_cast<int32_t>(i);
    for (size_t i = 0; i + 1 < code.fCode.size(); ++i) {
      TCodeInstr& in = code.fCode[i];
      const TCodeInstr& next = code.fCode[i + 1];
      const bool storing = (in.Op == TCodeOp::Store || in.TargetVar) &&
                           in.Op != TCodeOp::ForStart && in.Op != TCodeOp::ForNext;
      if (!storing)
        continue;
      if (next.Op == TCodeOp::Return && next.Result == erNormal) {
        in.Then = TCodeInstr::TThen::Return;
      } else if (next.Op == TCodeOp::Jump && next.Target <= static_cast<int32_t>(i)) {
        in.Then = TCodeInstr::TThen::JumpBack;
        in.Target = next.Target;
      }
    }
    for (TCodeOperand& o : code.fArgs)
      place(o);
    for (TCodeInstr& in : code.fCode) {
      Specialize(in);
      place(in.A);
      place(in.B);
      if (in.Dest >= 0)
        in.Dest += base;
      if (in.TargetVar)
        in.TargetSlot = slotOf(in.TargetVar);
      MarkHooks(code, in);
      if (in.Op == TCodeOp::Store && in.TargetVar && !in.Hooked)
        in.KeptType = KeptType(in.TargetVar->DataType);
      if (in.Op == TCodeOp::ForNext && in.TargetSlot >= 0)
        in.Op = TCodeOp::ForNextInFrame;
    }
    for (TCodeInstr& in : code.fCode)
      if (in.Op == TCodeOp::Call)
        in.PlainArguments = PlainArguments(code, in);
    for (TCodeInstr& in : code.fCode) {
      UseImmediate(in);
      // The running total of an int64 in the frame: every place known to be a slot.
      if (in.Op == TCodeOp::AddTo && in.Store == TStoreKind::Wide && in.TargetSlot >= 0 &&
          in.A.Slot >= 0 && !in.A.Var && in.B.Slot >= 0 && !in.B.Var)
        in.Op = TCodeOp::AddToWide;
      UseFrameForm(in);
      UseStoreElementForm(in);
      // Only a literal: a constant's value may be set by the host while the program runs.
      if (in.B.Slot < 0 && !in.B.Var && !in.B.Named && in.B.Abs)
        in.LiteralChar = in.B.Abs->LastingChar();
    }
    FuseConditions(code);
    UseDoubleForms(code, base + fTempCount);
    FuseDoublePairs(code);
    FuseConditionComparisons(code);
    FuseElementReads(code);
    code.fFramed = framed;
    code.fFrameSize = base + fTempCount;
    for (TExVariable* v : globals)
      code.fGlobalHomes.push_back(&v->FValue);
    if (framed) {
      const int params = static_cast<int>(fFunc->Params.size());
      const std::vector<Variant>& initial = fFunc->InitialValues();
      code.fParams = params;
      code.fLocals = base;
      code.fInitial.assign(initial.begin() + params, initial.end());
      for (const Variant& v : code.fInitial)
        code.fInitialPlain = code.fInitialPlain && !v.HoldsCell();
      if (fFunc->ResultType != varEmpty && params < base)
        code.fResultSlot = params;
    }
  }

  // Whether the instruction may meet a read or write hook, and whose. Every global variable has a
  // place for its engine's hooks, which are mostly empty and may be set or cleared while the
  // script runs: the run asks the engine.
  static void MarkHooks(const TRoutineCode& code, TCodeInstr& in) {
    const THtScriptParser& p = code.fParser;
    bool hooked = false, own = true;
    // Every hook is looked at: whether all are the engine's own.
    auto hook = [&](const THtGetSetVarEvent* h) {
      if (!h)
        return;
      hooked = true;
      own = own && (h == &p.OnGetVar || h == &p.OnSetVar);
    };
    auto reads = [&](const TCodeOperand& o) {
      if (o.Var)
        hook(o.Var->fGetHook);
    };
    reads(in.A);
    reads(in.B);
    if (in.TargetVar && in.TargetSlot < 0 && in.Op != TCodeOp::ForStart &&
        in.Op != TCodeOp::ForNext) {
      hook(in.TargetVar->fGetHook);
      hook(in.TargetVar->fSetHook);
    }
    if (in.Op == TCodeOp::Call || in.Op == TCodeOp::CallHost || in.Op == TCodeOp::CallMember)
      for (int i = 0; i < in.ArgCount; ++i)
        reads(code.fArgs[in.ArgFirst + i]);
    in.Hooked = hooked;
    in.OwnHooks = own;
  }

  void Statement(TScriptStatement* s) {
    if (!s)
      return;
    if (auto* seq = dynamic_cast<TScriptStatementSequence*>(s)) {
      for (auto& item : seq->List)
        Statement(item.get());
    } else if (auto* assign = dynamic_cast<TAssignStatement*>(s)) {
      if (!(assign->Right ? Assign(*assign) : CallStatement(*assign)))
        Fallback(s);
    } else if (auto* cond = dynamic_cast<TIfStatement*>(s)) {
      If(*cond);
    } else if (auto* loop = dynamic_cast<TForStatement*>(s)) {
      if (loop->IsIn || loop->IsParallel || loop->IsDownto || !loop->ToValue)
        Fallback(s);
      else
        For(*loop);
    } else if (auto* loop = dynamic_cast<TWhileStatement*>(s)) {
      While(*loop);
    } else if (auto* loop = dynamic_cast<TRepeatStatement*>(s)) {
      Repeat(*loop);
    } else if (auto* flow = dynamic_cast<TFlowControlStatement*>(s); flow && !flow->ExitExp) {
      Flow(flow->Kind);
    } else {
      Fallback(s);
    }
  }

  // A statement run by itself; a break or continue that leaves it goes to the loop around it.
  void Fallback(TScriptStatement* s) {
    TCodeInstr in = Instr(TCodeOp::Statement);
    in.Stmt = s;
    const int at = Emit(in);
    if (!fLoops.empty()) {
      fLoops.back().Breaks.push_back(at);
      fLoops.back().Continues.push_back(at);
    }
  }

  void Flow(TScriptExitResult kind) {
    TCodeInstr in = Instr(TCodeOp::Return);
    in.Result = kind;
    if ((kind == erBreak || kind == erContinue) && !fLoops.empty()) {
      in.Op = TCodeOp::Jump;
      const int at = Emit(in);
      (kind == erBreak ? fLoops.back().Breaks : fLoops.back().Continues).push_back(at);
      return;
    }
    Emit(in);
  }

  // Points the loop's breaks and continues at its ends.
  void CloseLoop(int continueAt, int breakAt) {
    TLoop loop = std::move(fLoops.back());
    fLoops.pop_back();
    for (int at : loop.Breaks) {
      TCodeInstr& in = fCode.fCode[at];
      (in.Op == TCodeOp::Statement ? in.BreakTarget : in.Target) = breakAt;
    }
    for (int at : loop.Continues) {
      TCodeInstr& in = fCode.fCode[at];
      (in.Op == TCodeOp::Statement ? in.ContinueTarget : in.Target) = continueAt;
    }
  }

  static void Ready(TScriptExpression& e) {
    if (!e.IsCompiled())
      e.Compile();
  }

  bool Assign(TAssignStatement& s) {
    if (!s.Right || s.Operation != eoNone)
      return false;
    Ready(*s.Right);
    if (s.Left->ItemsCount() != 1)
      return AssignLeft(s);
    TExVariable* target = s.Left->LastVariable();
    if (!target)
      return false;
    if (s.Right->AppendsTo(*target) && MayHoldText(target->DataType))
      return Append(s, *target);
    if (MayHoldText(target->DataType) && Chain(s, *target))
      return true;
    TCodeOperand value;
    if (!Expression(*s.Right, value))
      return false;
    // "v := a op b" computes straight into v when v is declared a number or nothing (a temporary
    // value is the last instruction's).
    TStoreKind kind = TStoreKind::Integer;
    bool direct = true;
    switch (target->DataType) {
    case varInteger:
      kind = TStoreKind::Integer;
      break;
    case varEmpty:
    case varVariant:
      kind = TStoreKind::Any;
      break;
    case varInt64:
      kind = TStoreKind::Wide;
      break;
    case varDouble:
      kind = TStoreKind::Real;
      break;
    default:
      direct = false;
    }
    static constexpr std::pair<TExOperation, TCodeOp> storing[] = {
        {eoPlus, TCodeOp::AddTo},   {eoMinus, TCodeOp::SubtractTo}, {eoMul, TCodeOp::MultiplyTo},
        {eoDiv, TCodeOp::DivideTo}, {eoDivInt, TCodeOp::IntDivTo},  {eoMod, TCodeOp::ModTo},
        {eoAnd, TCodeOp::BitAndTo}, {eoOr, TCodeOp::BitOrTo},       {eoXor, TCodeOp::BitXorTo},
    };
    TCodeInstr* made = value.IsTemp ? &fCode.fCode.back() : nullptr;
    const auto form = made ? std::find_if(std::begin(storing), std::end(storing),
                                          [&](const auto& f) { return f.first == made->Operation; })
                           : std::end(storing);
    if (made && direct && made->Op == TCodeOp::Binary && made->Dest == value.Temp &&
        form != std::end(storing)) {
      TCodeInstr& last = *made;
      last.Op = form->second;
      last.Store = kind;
      last.TargetVar = target;
      last.Left = s.Left.get();
      ++fNative;
      return true;
    }
    TCodeInstr in = Writing(TCodeOp::Store, s, *target);
    in.A = value;
    in.Store = target->DataType == varDouble ? TStoreKind::Real : TStoreKind::Integer;
    Emit(in);
    ++fNative;
    return true;
  }

  // An instruction of assignment s that writes its variable.
  static TCodeInstr Writing(TCodeOp op, TAssignStatement& s, TExVariable& target) {
    TCodeInstr in = Instr(op);
    in.TargetVar = &target;
    in.Expr = s.Right.get();
    in.Left = s.Left.get();
    return in;
  }

  // "v := v + x" on a variable that may hold a text: a text grows in place.
  bool Append(TAssignStatement& s, TExVariable& target) {
    TScriptExpression& e = *s.Right;
    std::vector<TCodeOperand> stack;
    if (!Items(e, 1, e.ItemsCount() - 1, 1, stack))
      return false;
    TCodeInstr in = Writing(TCodeOp::AppendTo, s, target);
    in.Operation = eoPlus;
    in.A = VarOperand(&target);
    in.B = stack[0];
    in.Dest = Temp(fTempBase);
    Emit(in);
    ++fNative;
    return true;
  }

  // "v := v + x1 + ... + xn" on a variable that may hold a text: the texts grow v in place, and
  // the place it grew by is taken back when the chain stops midway (an error, a halt). No xi
  // names v, so v is read only by the chain; where other code could read v meanwhile (a global),
  // no xi calls a script routine or reads an element (a host's member).
  bool Chain(TAssignStatement& s, TExVariable& target) {
    TScriptExpression& e = *s.Right;
    const int count = e.ItemsCount();
    if (count < 5 || e.GetItem(0).ItemType != xtVar || e.GetItem(0).Variable != &target)
      return false;
    const bool local = fLocals.count(&target) != 0;
    // Where each xi ends: a "+" that takes the chain and xi.
    std::vector<int> ends;
    size_t depth = 1;
    for (int i = 1; i < count; ++i) {
      const TExItem& item = e.GetItem(i);
      if (item.ItemType == xtVar && item.Variable == &target)
        return false;
      if (item.ItemType == xtFunction && !local &&
          !(item.FuncType == ftFunction && item.Func && item.Func->SeesOnlyArguments))
        return false;
      const size_t taken = Taken(item);
      if (taken >= depth) {
        // It takes the chain: only "+ xi" may.
        if (!(item.ItemType == xtOperation && item.Operation == eoPlus && depth == 2))
          return false;
        ends.push_back(i);
      }
      if (depth < taken)
        return false;
      depth = depth - taken + 1;
    }
    if (ends.size() < 2 || ends.back() != count - 1)
      return false;
    const size_t codeSize = fCode.fCode.size(), argsSize = fCode.fArgs.size();
    const int value = Temp(fTempBase);
    Temp(fTempBase + 1); // how far the text grew in place
    fTempBase += 2;
    int from = 1;
    for (size_t k = 0; k < ends.size(); ++k) {
      std::vector<TCodeOperand> stack;
      if (!Items(e, from, ends[k], 1, stack)) {
        fCode.fCode.resize(codeSize);
        fCode.fArgs.resize(argsSize);
        fTempBase -= 2;
        return false;
      }
      TCodeInstr in = Writing(k == 0 ? TCodeOp::ChainStart : TCodeOp::ChainStep, s, target);
      in.Operation = eoPlus;
      in.A = k == 0 ? VarOperand(&target) : TempOperand(value);
      in.B = stack[0];
      in.Dest = value;
      Emit(in);
      from = ends[k] + 1;
    }
    fTempBase -= 2;
    TCodeInstr end = Writing(TCodeOp::ChainEnd, s, target);
    end.A = TempOperand(value);
    end.Dest = value;
    Emit(end);
    ++fNative;
    return true;
  }

  // A routine called for what it does ("Sort(a, 0, n)"): a call whose result is let go.
  bool CallStatement(TAssignStatement& s) {
    if (!s.Left || s.Operation != eoNone)
      return false;
    Ready(*s.Left);
    const int count = s.Left->ItemsCount();
    if (count == 0 || s.Left->GetItem(count - 1).ItemType != xtFunction ||
        IsElement(s.Left->GetItem(count - 1)))
      return false;
    std::vector<TCodeOperand> stack;
    fStatementCall = true;
    fStatementExpr = s.Left.get();
    const bool made = Items(*s.Left, 0, count, 1, stack);
    fStatementCall = false;
    fStatementExpr = nullptr;
    if (!made)
      return false;
    // A procedure leaves its first argument as the statement's value: a variable there must
    // hold one when the call is over.
    const TCodeInstr& call = fCode.fCode.back();
    if (call.Op == TCodeOp::Call && call.Func->ResultType == varEmpty && call.ArgCount > 0) {
      const TCodeOperand& first = fCode.fArgs[call.ArgFirst];
      if (first.Named && !first.IsTemp) {
        TCodeInstr check = Instr(TCodeOp::CheckAssigned);
        check.A = first;
        check.Expr = call.Expr;
        Emit(check);
      }
    }
    ++fNative;
    return true;
  }

  // "x[i] := v", "o.m := v": the value is worked out here, the statement writes it.
  bool AssignLeft(TAssignStatement& s) {
    TCodeOperand value;
    if (!Expression(*s.Right, value))
      return false;
    TCodeOperand worked;
    TExVariable* array = ElementTarget(*s.Left);
    if (!array && ComputedIndex(*s.Left, value, worked))
      array = s.Left->GetItem(0).Variable;
    if (array) {
      const TExItem& index = s.Left->GetItem(1);
      TCodeInstr in = Instr(TCodeOp::StoreElement);
      in.A = value;
      if (worked.IsTemp) {
        in.B = worked;
        in.Item = &s.Left->GetItem(s.Left->ItemsCount() - 1);
      } else if (index.ItemType == xtVar) {
        in.B = VarOperand(index.Variable);
      } else {
        in.B.Abs = &index.Value;
      }
      in.TargetVar = array;
      in.Expr = s.Right.get();
      in.Left = s.Left.get();
      in.Stmt = &s;
      Emit(in);
      ++fNative;
      return true;
    }
    TCodeInstr in = Instr(TCodeOp::StoreLeft);
    in.A = value;
    in.Expr = s.Right.get();
    in.Stmt = &s;
    Emit(in);
    ++fNative;
    return true;
  }

  // "v[e] := x" with e an expression of its own ("a[i + 1]"): e's code, after x's, leaves the
  // index in a temporary (`index`); false, with nothing emitted, for any other left side or an e
  // this code does not take.
  bool ComputedIndex(TScriptExpression& left, const TCodeOperand& value, TCodeOperand& index) {
    const int count = left.ItemsCount();
    if (count < 4 || left.GetItem(0).ItemType != xtVar || !IsElement(left.GetItem(count - 1)))
      return false;
    const size_t codeSize = fCode.fCode.size(), argsSize = fCode.fArgs.size();
    // x's temporary stays below the index's.
    const int base = fTempBase;
    if (value.IsTemp)
      fTempBase = value.Temp + 1;
    std::vector<TCodeOperand> stack;
    const bool made = Items(left, 1, count - 1, 1, stack, true) && stack[0].IsTemp;
    fTempBase = base;
    if (!made) {
      fCode.fCode.resize(codeSize);
      fCode.fArgs.resize(argsSize);
      return false;
    }
    index = stack[0];
    return true;
  }

  // Code that jumps to the returned instruction's target when the condition is false.
  int Condition(TScriptExpression& e) {
    Ready(e);
    const int count = e.ItemsCount();
    if (count >= 3) {
      const TExItem& last = e.GetItem(count - 1);
      if (last.ItemType == xtOperation && last.Operation >= eoEq && last.Operation <= eoLessEq) {
        // Both operands compiled, then one instruction compares and jumps.
        TCodeOperand a, b;
        if (Operands(e, count - 1, a, b)) {
          TCodeInstr in = Instr(TCodeOp::CompareJump);
          in.Operation = last.Operation;
          in.A = a;
          in.B = b;
          in.Dest = Temp(fTempBase);
          in.Expr = &e;
          ++fNative;
          return Emit(in);
        }
      }
    }
    TCodeInstr in = Instr(TCodeOp::Truth);
    in.A = Value(e);
    in.Expr = &e;
    return Emit(in);
  }

  void If(TIfStatement& s) {
    const int toElse = Condition(*s.Condition);
    Statement(s.StThen.get());
    if (s.StElse) {
      const int toEnd = Emit(Instr(TCodeOp::Jump));
      fCode.fCode[toElse].Target = Here();
      Statement(s.StElse.get());
      fCode.fCode[toEnd].Target = Here();
    } else {
      fCode.fCode[toElse].Target = Here();
    }
  }

  void For(TForStatement& s) {
    // The pass counter lives in a temporary of its own for the whole loop; the bounds are
    // worked out above it (the lower one kept while the upper one is).
    TCodeInstr start = Instr(TCodeOp::ForStart);
    start.Stmt = &s;
    start.TargetVar = s.LoopVar;
    start.Dest = Temp(fTempBase++);
    if (s.FromValue) {
      start.Flag = true;
      start.A = Value(*s.FromValue);
    }
    if (start.A.IsTemp)
      ++fTempBase;
    start.B = Value(*s.ToValue);
    if (start.A.IsTemp)
      --fTempBase;
    const int startAt = Emit(start);
    const int body = Here();
    fLoops.emplace_back();
    Statement(s.Loop.get());
    TCodeInstr next = Instr(TCodeOp::ForNext);
    next.TargetVar = s.LoopVar;
    next.Dest = start.Dest;
    next.Target = body;
    const int nextAt = Emit(next);
    --fTempBase;
    fCode.fCode[startAt].Target = Here();
    CloseLoop(nextAt, Here());
    ++fNative;
  }

  // The value of an expression: compiled, or else evaluated by the expression into a temporary.
  TCodeOperand Value(TScriptExpression& e) {
    Ready(e);
    TCodeOperand value;
    if (Expression(e, value))
      return value;
    TCodeInstr eval = Instr(TCodeOp::Evaluate);
    eval.Expr = &e;
    eval.Dest = Temp(fTempBase);
    Emit(eval);
    return TempOperand(eval.Dest);
  }

  void While(TWhileStatement& s) {
    const int top = Here();
    const int exit = Condition(*s.Condition);
    fLoops.emplace_back();
    Statement(s.Loop.get());
    TCodeInstr back = Instr(TCodeOp::Jump);
    back.Target = top;
    Emit(back);
    fCode.fCode[exit].Target = Here();
    CloseLoop(top, Here());
  }

  void Repeat(TRepeatStatement& s) {
    const int top = Here();
    fLoops.emplace_back();
    Statement(s.Loop.get());
    const int check = Here();
    // A pass ends with the halt check the loop makes before its condition.
    TCodeInstr halt = Instr(TCodeOp::Jump);
    halt.Target = check + 1;
    halt.Flag = true;
    Emit(halt);
    const int again = Condition(*s.Condition);
    fCode.fCode[again].Target = top;
    CloseLoop(check, Here());
  }

  // The operands of the binary operator at item `end` of e, each compiled onto the operand
  // stack; false when the items before it are not exactly its two operands.
  bool Operands(TScriptExpression& e, int end, TCodeOperand& a, TCodeOperand& b) {
    std::vector<TCodeOperand> stack;
    if (!Items(e, 0, end, 2, stack))
      return false;
    a = stack[0];
    b = stack[1];
    return true;
  }

  // An expression made only of literals, variables, operators and calls of script functions.
  bool Expression(TScriptExpression& e, TCodeOperand& out) {
    std::vector<TCodeOperand> stack;
    if (!Items(e, 0, e.ItemsCount(), 1, stack))
      return false;
    out = stack[0];
    return true;
  }

  // How many values on the stack an item takes (it leaves one, or none for a literal or a
  // variable).
  static size_t Taken(const TExItem& item) {
    if (item.ItemType == xtOperation)
      return IsUnary(item.Operation) ? 1 : 2;
    if (item.ItemType != xtFunction)
      return 0;
    if (IsElement(item))
      return 2;
    const auto params = static_cast<size_t>(std::max(item.ParamCount, 0));
    // A member of an object takes the object too; one of a class does not.
    return item.FuncType == ftFunction || item.ScriptClass ? params : params + 1;
  }

  bool Compilable(const TExItem& item, bool last) const {
    if (item.ItemType >= xtString && item.ItemType <= xtBoolean)
      return true; // a literal
    switch (item.ItemType) {
    case xtVar:
      return true;
    case xtOperation:
      return item.Operation != eoRef && item.Operation != eoAddress;
    case xtFunction: {
      if (IsElement(item))
        return true;
      const TScriptFunc* f = item.Func;
      if (item.FuncType == ftFunction && f && f->SeesOnlyArguments && item.ParamCount >= 0)
        return true;
      if (item.FuncType != ftFunction && item.ParamCount >= 0)
        return true; // a member
      return item.FuncType == ftFunction && f && !f->IsExternal && !f->MagicFunc &&
             (f->ResultType != varEmpty || (last && fStatementCall)) && item.ParamCount >= 0 &&
             item.ParamCount <= static_cast<int>(f->Params.size());
    }
    default:
      return false;
    }
  }

  // Compiles items [from, to) of e, which must leave `results` values: they are then on the
  // stack. Nothing is emitted when an item can't be compiled or the count differs.
  // `inTarget`: the items are the index of an assignment's left side, which writes only by its
  // last item.
  bool Items(TScriptExpression& e, int from, int to, size_t results,
             std::vector<TCodeOperand>& stack, bool inTarget = false) {
    if (e.ItemsCount() == 0 || (e.IsAssignTarget() && !inTarget))
      return false;
    size_t depth = 0;
    for (int i = from; i < to; ++i) {
      const TExItem& item = e.GetItem(i);
      if (!Compilable(item, i == to - 1))
        return false;
      const size_t taken = Taken(item);
      if (depth < taken)
        return false;
      depth = depth - taken + 1;
    }
    if (depth != results)
      return false;
    // A call's arguments, the top `count` values, go to the code's argument list.
    const auto takeArguments = [&](TCodeInstr& in, size_t count) {
      in.ArgFirst = static_cast<int32_t>(fCode.fArgs.size());
      fCode.fArgs.insert(fCode.fArgs.end(), stack.end() - static_cast<ptrdiff_t>(count),
                         stack.end());
      stack.resize(stack.size() - count);
    };
    // The instruction's result is the new top of the stack, in that position's temporary.
    const auto emitOnTop = [&](TCodeInstr& in) {
      in.Dest = Temp(fTempBase + static_cast<int>(stack.size()));
      in.Expr = &e;
      Emit(in);
      stack.push_back(TempOperand(in.Dest));
    };
    // A stack position k keeps its value in temporary fTempBase + k when it needs one.
    for (int i = from; i < to; ++i) {
      const TExItem& item = e.GetItem(i);
      switch (item.ItemType) {
      case xtVar:
        stack.push_back(VarOperand(item.Variable));
        break;
      case xtOperation: {
        const bool unary = IsUnary(item.Operation);
        TCodeInstr in = Instr(unary ? TCodeOp::Unary : TCodeOp::Binary);
        in.Operation = item.Operation;
        if (!unary) {
          in.B = stack.back();
          stack.pop_back();
        }
        in.A = stack.back();
        stack.pop_back();
        emitOnTop(in);
        break;
      }
      case xtFunction: {
        if (item.FuncType != ftFunction && !IsElement(item)) {
          TCodeInstr in = Instr(TCodeOp::CallMember);
          const size_t taken = Taken(item);
          in.Item = &item;
          in.Final = i == e.ItemsCount() - 1;
          in.Discarded = in.Final && &e == fStatementExpr;
          in.ArgCount = static_cast<int32_t>(taken);
          takeArguments(in, taken);
          in.Line = e.Line;
          emitOnTop(in);
          break;
        }
        if (IsElement(item)) {
          TCodeInstr in = Instr(TCodeOp::Element);
          in.B = stack.back();
          stack.pop_back();
          in.A = stack.back();
          stack.pop_back();
          in.Item = &item;
          emitOnTop(in);
          break;
        }
        const bool host = item.Func->MagicFunc || item.Func->IsExternal;
        TCodeInstr in = Instr(host ? TCodeOp::CallHost : TCodeOp::Call);
        in.Final = i == e.ItemsCount() - 1;
        in.Discarded = in.Final && &e == fStatementExpr;
        in.Func = item.Func;
        if (host)
          in.MemberFunc = dynamic_cast<THtHostFunc*>(item.Func);
        in.ArgCount = item.ParamCount;
        in.Params = item.Func->Params.data();
        in.ParamTotal = static_cast<int>(item.Func->Params.size());
        in.Line = e.Line;
        for (const TFuncParam& param : item.Func->Params)
          in.WritesBack = in.WritesBack || param.VarFlag;
        takeArguments(in, static_cast<size_t>(item.ParamCount));
        emitOnTop(in);
        break;
      }
      default: { // a literal
        TCodeOperand o;
        o.Abs = &item.Value;
        stack.push_back(o);
        break;
      }
      }
    }
    return true;
  }

  // The array variable of a left side "v[i]" whose index is another variable or an integer
  // literal (nil for any other left side).
  static TExVariable* ElementTarget(TScriptExpression& left) {
    if (left.ItemsCount() != 3)
      return nullptr;
    const TExItem& array = left.GetItem(0);
    const TExItem& index = left.GetItem(1);
    if (array.ItemType != xtVar || !IsElement(left.GetItem(2)))
      return nullptr;
    if (index.ItemType == xtVar ? index.Variable == array.Variable
                                : index.ItemType != xtInteger || index.Value.Type() != varInteger)
      return nullptr;
    return array.Variable;
  }

  static bool MayHoldText(TVarType declared) {
    return declared == varEmpty || declared == varVariant || declared == varUString ||
           declared == varString || declared == varOleStr;
  }
  static bool IsUnary(TExOperation op) {
    return op == eoNot || op == eoUnarMinus;
  }
  static TVarType KeptType(TVarType declared) {
    const bool plain = declared == varInteger || declared == varInt64 || declared == varDouble ||
                       declared == varBoolean;
    return plain ? declared : TCodeInstr::NoKeptType;
  }
  static bool PlainArguments(const TRoutineCode& code, const TCodeInstr& in) {
    (void)code;
    if (in.WritesBack || in.ArgCount != in.ParamTotal)
      return false;
    for (int i = 0; i < in.ArgCount; ++i) {
      const TVarType t = in.Params[i].ParamType;
      if (!(t == varInteger || t == varInt64 || t == varDouble || t == varBoolean))
        return false;
    }
    return true;
  }
  // "x[i]" with one index.
  static bool IsElement(const TExItem& item) {
    return item.ItemType == xtFunction && item.FuncType == ftMethod && !item.ScriptClass &&
           item.ParamCount == 1 && item.MethodName == u"[";
  }

  TScriptFunc* fFunc;
  TRoutineCode& fCode;
  std::unordered_map<const TExVariable*, int> fLocals; // the routine's variables by place
  std::vector<TLoop> fLoops;
  int fTempCount = 0;
  int fTempBase = 0; // temporaries below this one hold the counters of the loops around
  int fNative = 0;
  bool fStatementCall = false; // compiling a call statement: its routine need give no value
  const TScriptExpression* fStatementExpr = nullptr; // that statement's expression
};

std::unique_ptr<TRoutineCode> TRoutineCode::Build(THtScriptParser& parser, TScriptFunc& func) {
  if (!func.Body)
    return nullptr;
  return Build(parser, &func, *func.Body);
}

std::unique_ptr<TRoutineCode> TRoutineCode::BuildMain(THtScriptParser& parser,
                                                      TScriptStatement& tree) {
  return Build(parser, nullptr, tree);
}

namespace {

// The jumps' instructions and the byte offsets of the slots in the frame.
void Link(std::vector<TCodeInstr>& instrs, std::vector<TCodeOperand>& args) {
  // A slot that is not in the frame is never read by its offset: 0 stands for it.
  auto at = [](int32_t slot) { return slot >= 0 ? SlotOffset(slot) : 0; };
  auto offset = [&at](TCodeOperand& o) { o.At = at(o.Slot); };
  for (TCodeInstr& in : instrs) {
    in.TargetPc = instrs.data() + in.Target;
    offset(in.A);
    offset(in.B);
    in.DestAt = at(in.Dest);
    in.TargetAt = at(in.TargetSlot);
  }
  for (TCodeOperand& o : args)
    offset(o);
  // An expression's evaluation starts where its first instruction stands, and again wherever a
  // jump enters it (a loop's next pass); an expression handed over checks for itself.
  std::vector<bool> entered(instrs.size() + 1, false);
  for (const TCodeInstr& in : instrs) {
    entered[static_cast<size_t>(in.Target)] = true;
    for (const int32_t to : {in.BreakTarget, in.ContinueTarget})
      if (to >= 0)
        entered[static_cast<size_t>(to)] = true;
  }
  for (size_t i = 0; i < instrs.size(); ++i) {
    TCodeInstr& in = instrs[i];
    in.StepPoint = in.Expr && in.Op != TCodeOp::Evaluate &&
                   (i == 0 || entered[i] || instrs[i - 1].Expr != in.Expr);
  }
}

} // namespace

std::unique_ptr<TRoutineCode> TRoutineCode::Build(THtScriptParser& parser, TScriptFunc* func,
                                                  TScriptStatement& body) {
  std::unique_ptr<TRoutineCode> code(new TRoutineCode(parser));
  code->fFunc = func;
  TCodeBuilder builder(func, *code);
  if (!builder.Compile(body))
    return nullptr;
  if (func) {
    builder.Place(*code, {}, 0);
    Link(code->fCode, code->fArgs);
    return code;
  }
  // The main program keeps the globals it names in its frame. The same code reading them in
  // their variables (for a run that meets the engine's hooks) is built when a run first needs
  // it: most programs never do, and two copies of a program's instructions were much of the
  // memory its first run touched.
  const std::vector<TExVariable*> globals = builder.Globals();
  const int slots = static_cast<int>(globals.size());
  builder.Place(*code, globals, slots);
  Link(code->fCode, code->fArgs);
  if (!globals.empty()) {
    code->fMainTree = &body;
    code->fGlobalSlots = slots;
  }
  return code;
}

TRoutineCode& TRoutineCode::InVariables() {
  if (!fInVariables) {
    // Building is a function of the statement tree alone (its expressions were made ready by the
    // first build), so this code is alike instruction for instruction and slot for slot, and a
    // run can go on in it at the place it stands.
    std::unique_ptr<TRoutineCode> code(new TRoutineCode(fParser));
    TCodeBuilder builder(nullptr, *code);
    builder.Compile(*fMainTree);
    builder.Place(*code, {}, fGlobalSlots);
    Link(code->fCode, code->fArgs);
    fInVariables = std::move(code);
  }
  return *fInVariables;
}

} // namespace qev::client
