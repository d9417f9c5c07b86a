// The compiled form of routine bodies: the builder that turns a statement tree into instructions
// and the loop that runs them.
#include "client/scripter/htscriptparse.routinecode.h"

#include "client/scripter/htscriptparse.hostcalls.h"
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
  form(prefix, Eq) form(prefix, NotEq) form(prefix, Less) form(prefix, LessEq)                     \
      form(prefix, Above) form(prefix, AboveEq)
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
      static constexpr TExOperation order[] = {eoEq,     eoNotEQ, eoLess,
                                               eoLessEq, eoAbove, eoAboveEq};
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
    }
    FuseConditions(code);
    UseDoubleForms(code, base + fTempCount);
    FuseDoublePairs(code);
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
    const bool made = Items(*s.Left, 0, count, 1, stack);
    fStatementCall = false;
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
    if (TExVariable* array = ElementTarget(*s.Left)) {
      const TExItem& index = s.Left->GetItem(1);
      TCodeInstr in = Instr(TCodeOp::StoreElement);
      in.A = value;
      if (index.ItemType == xtVar) {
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
  bool Items(TScriptExpression& e, int from, int to, size_t results,
             std::vector<TCodeOperand>& stack) {
    if (e.ItemsCount() == 0 || e.IsAssignTarget())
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
        in.Dest = Temp(fTempBase + static_cast<int>(stack.size()));
        in.Expr = &e;
        Emit(in);
        stack.push_back(TempOperand(in.Dest));
        break;
      }
      case xtFunction: {
        if (item.FuncType != ftFunction && !IsElement(item)) {
          TCodeInstr in = Instr(TCodeOp::CallMember);
          const size_t taken = Taken(item);
          in.Item = &item;
          in.Final = i == e.ItemsCount() - 1;
          in.ArgCount = static_cast<int32_t>(taken);
          in.ArgFirst = static_cast<int32_t>(fCode.fArgs.size());
          for (size_t k = stack.size() - taken; k < stack.size(); ++k)
            fCode.fArgs.push_back(stack[k]);
          stack.resize(stack.size() - taken);
          in.Dest = Temp(fTempBase + static_cast<int>(stack.size()));
          in.Expr = &e;
          in.Line = e.Line;
          Emit(in);
          stack.push_back(TempOperand(in.Dest));
          break;
        }
        if (IsElement(item)) {
          TCodeInstr in = Instr(TCodeOp::Element);
          in.B = stack.back();
          stack.pop_back();
          in.A = stack.back();
          stack.pop_back();
          in.Dest = Temp(fTempBase + static_cast<int>(stack.size()));
          in.Expr = &e;
          in.Item = &item;
          Emit(in);
          stack.push_back(TempOperand(in.Dest));
          break;
        }
        const bool host = item.Func->MagicFunc || item.Func->IsExternal;
        TCodeInstr in = Instr(host ? TCodeOp::CallHost : TCodeOp::Call);
        in.Final = i == e.ItemsCount() - 1;
        in.Func = item.Func;
        in.ArgCount = item.ParamCount;
        in.ArgFirst = static_cast<int>(fCode.fArgs.size());
        in.Params = item.Func->Params.data();
        in.ParamTotal = static_cast<int>(item.Func->Params.size());
        in.Line = e.Line;
        for (const TFuncParam& param : item.Func->Params)
          in.WritesBack = in.WritesBack || param.VarFlag;
        for (size_t k = stack.size() - item.ParamCount; k < stack.size(); ++k)
          fCode.fArgs.push_back(stack[k]);
        stack.resize(stack.size() - item.ParamCount);
        in.Dest = Temp(fTempBase + static_cast<int>(stack.size()));
        in.Expr = &e;
        Emit(in);
        stack.push_back(TempOperand(in.Dest));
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

void Link(std::vector<TCodeInstr>& instrs) {
  for (TCodeInstr& in : instrs)
    in.TargetPc = instrs.data() + in.Target;
}

} // namespace

std::unique_ptr<TRoutineCode> TRoutineCode::Build(THtScriptParser& parser, TScriptFunc* func,
                                                  TScriptStatement& body) {
  std::unique_ptr<TRoutineCode> code(new TRoutineCode(parser));
  TCodeBuilder builder(func, *code);
  if (!builder.Compile(body))
    return nullptr;
  if (func) {
    builder.Place(*code, {}, 0);
    Link(code->fCode);
    return code;
  }
  // The main program keeps the globals it names in its frame. The same code reading them in
  // their variables (for a run that meets the engine's hooks) is built when a run first needs
  // it: most programs never do, and two copies of a program's instructions were much of the
  // memory its first run touched.
  const std::vector<TExVariable*> globals = builder.Globals();
  const int slots = static_cast<int>(globals.size());
  builder.Place(*code, globals, slots);
  Link(code->fCode);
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
    Link(code->fCode);
    fInVariables = std::move(code);
  }
  return *fInVariables;
}

// ---------------------------------------------------------------------------------------------
// Running

void TGlobalsInFrame::GiveBackNow() {
  if (Out++ > 0 || Abandoned)
    return;
  Swap();
}

void TGlobalsInFrame::Swap() {
  // The globals are the frame's first slots, in the order of their variables.
  Variant* slot = Frame;
  for (Variant* home : Code->fGlobalHomes)
    home->SwapWith(*slot++);
}

void TGlobalsInFrame::TakeAgainNow() {
  if (--Out > 0 || Abandoned)
    return;
  // A hook set meanwhile wants every read and write of a global: they stay in their variables.
  const THtScriptParser& p = Code->fParser;
  if (p.OnGetVar || p.OnSetVar) {
    // The run goes on in the code that reads them there (RESUME_MAIN), made here rather than in
    // the run loop, whose every hand-over would pay for a call it may make.
    Code->InVariables();
    Abandoned = true;
    return;
  }
  Swap();
}

namespace {

// Code other than the compiled instructions runs (a statement or expression handed over, a host
// member, a routine called natively): the main program's globals are in their variables
// meanwhile.
struct THandOver {
  explicit THandOver(THtScriptParser& p) : Globals(p.GlobalsInFrame) { Globals.GiveBack(); }
  ~THandOver() { Globals.TakeAgain(); }
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;
  TGlobalsInFrame& Globals;
};

[[gnu::always_inline]] inline const Variant& Read(const TCodeOperand& o, const Variant* frame) {
  return o.Slot >= 0 ? frame[o.Slot] : *o.Abs;
}

// Whether a hook the instruction may meet is set now (see MarkHooks).
[[gnu::noinline]] bool LiveForeignHooks(const TCodeInstr& in, const TCodeOperand* args) {
  auto set = [](const THtGetSetVarEvent* hook) { return hook && *hook; };
  if ((in.A.Var && set(in.A.Var->fGetHook)) || (in.B.Var && set(in.B.Var->fGetHook)) ||
      (in.TargetVar && (set(in.TargetVar->fGetHook) || set(in.TargetVar->fSetHook))))
    return true;
  for (int i = 0; args && i < in.ArgCount; ++i)
    if (args[i].Var && set(args[i].Var->fGetHook))
      return true;
  return false;
}
[[gnu::always_inline]] inline bool LiveHooks(const THtScriptParser& p, const TCodeInstr& in,
                                             const TCodeOperand* args = nullptr) {
  if (!in.Hooked) [[likely]]
    return false;
  if (in.OwnHooks) [[likely]]
    return p.OnGetVar || p.OnSetVar;
  return LiveForeignHooks(in, args);
}

// Whether a text can grow where it stands in v by b: both texts, no hook to see the step, and v's
// declared type keeps a text as it is.
[[gnu::always_inline]] inline bool GrowsInPlace(const THtScriptParser& p, const TCodeInstr& in,
                                                const Variant& target, const Variant& b) {
  const TVarType declared = in.TargetVar->DataType;
  return !LiveHooks(p, in) && target.Type() == varUString && b.Type() == varUString &&
         (declared == varEmpty || declared == varVariant || declared == varUString);
}
// The same for a character of a text as b.
[[gnu::always_inline]] inline bool GrowsInPlace(const THtScriptParser& p, const TCodeInstr& in,
                                                const Variant& target) {
  return GrowsInPlace(p, in, target, target);
}

// Hands a value over into a slot of a frame; plain values are taken as they are.
[[gnu::always_inline]] inline void Move(Variant& to, Variant& from, Variant* frame) {
  if (!to.HoldsCell() && !from.HoldsCell()) [[likely]] {
    to.AssignPlain(from);
  } else {
    MarkCells(frame);
    to = std::move(from);
  }
}

[[noreturn, gnu::cold, gnu::noinline]] void FailIn(THtScriptParser& p, TScriptExpression* at,
                                                   const EVariantError& e) {
  p.CurrentExpression = at;
  p.RuntimeError(common::Utf8ToUtf16(e.what()));
}

// Appends b's text to target's, which grows where it stands (a text shared with another value is
// copied first); b may be target itself.
[[gnu::always_inline]] inline void AppendInPlace(THtScriptParser& p, const TCodeInstr& in,
                                                 Variant& target, const Variant& b) {
  if (target.RawString().size() + b.RawString().size() > MaxTextLength)
    FailIn(p, in.Expr, EVariantError("Text too long"));
  if (&b == &target) {
    std::u16string& text = target.MutableString();
    text.append(text);
  } else {
    target.MutableString().append(b.RawString());
  }
}

// The value of an expression that ends in a variable: its read hook runs, and an unassigned
// variable is an error.
[[gnu::noinline]] void CheckVariableRead(THtScriptParser& p, TScriptExpression* at,
                                         const TCodeOperand& o, const Variant* frame) {
  if (o.Var)
    o.Var->RunGetHook();
  if (o.Named && Read(o, frame).IsEmpty()) {
    p.CurrentExpression = at;
    p.RuntimeError(TScriptTokenizer::Format(u"Variable %s is not initialized", o.Named->Name));
  }
}
[[gnu::always_inline]] inline void CheckRead(THtScriptParser& p, TScriptExpression* at,
                                             const TCodeOperand& o, const Variant* frame) {
  if (o.Named) [[unlikely]]
    CheckVariableRead(p, at, o, frame);
}

// An operand placed in a slot as the operator rules and calls expect it: a variable that is
// its own storage is the variable, a temporary is handed over, anything else is copied.
void Load(TSlot& slot, const TCodeOperand& o, Variant* frame) {
  if (o.Var)
    slot.Var = o.Var;
  else if (o.IsTemp)
    slot.Tmp = std::move(frame[o.Slot]);
  else
    slot.Tmp = Read(o, frame);
}

[[gnu::noinline]] void GeneralOperation(THtScriptParser& p, const TCodeInstr& in, bool unary,
                                        Variant* frame) {
  TSlot left, right;
  Load(left, in.A, frame);
  if (!unary)
    Load(right, in.B, frame);
  p.CurrentExpression = in.Expr;
  try {
    ApplyOperator(p, in.Operation, left, unary ? nullptr : &right);
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  }
  MarkCells(frame);
  frame[in.Dest] = left.Var ? left.Var->FValue : std::move(left.Tmp);
}

// "x[i]" as the expression reads it: an array's element, a text's character, an object's
// default property, with its errors.
[[gnu::noinline]] void GeneralElement(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  TSlot slots[2];
  Load(slots[0], in.A, frame);
  Load(slots[1], in.B, frame);
  p.CurrentExpression = in.Expr;
  int sp = 2;
  try {
    THandOver handOver(p);
    CallHostMember(p, *in.Item, slots, sp);
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  }
  MarkCells(frame);
  frame[in.Dest] = slots[0].Var ? slots[0].Var->FValue : std::move(slots[0].Tmp);
}

[[gnu::noinline]] bool GeneralTruth(THtScriptParser& p, const TCodeInstr& in,
                                    const Variant& value) {
  p.CurrentExpression = in.Expr;
  if (value.Type() == varBoolean)
    return value.RawInt() != 0;
  try {
    return value.AsBoolean();
  } catch (const EVariantError& e) {
    FailIn(p, in.Expr, e);
  }
}

// Stores the value of operand a into the instruction's variable.
[[gnu::noinline]] void GeneralStore(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand& a,
                                    Variant* frame) {
  p.CurrentExpression = in.Expr;
  CheckRead(p, in.Expr, a, frame);
  MarkCells(frame);
  const Variant& v = Read(a, frame);
  TExVariable& target = *in.TargetVar;
  try {
    if (in.TargetSlot >= 0) {
      // A variable of the frame takes values as the variable itself would (it has no hooks).
      Variant& slot = frame[in.TargetSlot];
      if (!target.KeepsAsIs(v))
        slot = ConvertToDeclared(v, target.DataType);
      else if (a.IsTemp)
        slot = std::move(frame[a.Slot]);
      else
        slot = v;
    } else if (a.IsTemp) {
      target.SetValue(std::move(frame[a.Slot]));
    } else {
      target.SetValue(v);
    }
  } catch (const EVariantError& e) {
    FailIn(p, in.Left, e);
  }
}

// "v := a op b" when a or b is not a 32-bit integer: the general operation, then the store.
[[gnu::noinline]] void GeneralOperationTo(THtScriptParser& p, const TCodeInstr& in,
                                          Variant* frame) {
  GeneralOperation(p, in, false, frame);
  TCodeOperand result;
  result.Slot = in.Dest;
  result.IsTemp = true;
  GeneralStore(p, in, result, frame);
}

Variant& TargetOf(const TCodeInstr& in, Variant* frame) {
  return in.TargetSlot >= 0 ? frame[in.TargetSlot] : in.TargetVar->FValue;
}

// "v := a op b" into an int64 variable when a or b is an int64 and the other a whole number of 32
// or 64 bits: + - * with the 64-bit result the general path gives, stored as the variable takes
// it. False (nothing done) for any other kind, and when the result overflows.
template <TExOperation Op>
[[gnu::always_inline]] inline bool WideOperationTo(const Variant& a, const Variant& b,
                                                   Variant& target) {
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
[[gnu::always_inline]] inline bool AsDoubles(const Variant& a, const Variant& b, double& x,
                                             double& y) {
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

template <TExOperation Op> [[gnu::always_inline]] inline double Arithmetic(double x, double y) {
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
[[gnu::always_inline]] inline bool HoldDoubles(const Variant& a, const Variant& b,
                                               const Variant& out) {
  return ((a.Type() ^ varDouble) | (b.Type() ^ varDouble) |
          static_cast<unsigned>(out.HoldsCell())) == 0;
}

// A double into a value: one that holds a double (a variable of the loop) only takes the number.
[[gnu::always_inline]] inline void StoreDouble(Variant& target, double v) {
  if (target.Type() == varDouble) [[likely]] {
    target.SetRawDouble(v);
    return;
  }
  target.SetDouble(varDouble, v);
}

// "a op b" of numbers as doubles into `out`; false when the operands are not such numbers or a
// division has no divisor (whose error the general path raises).
template <TExOperation Op>
[[gnu::always_inline]] inline bool DoubleOperation(const Variant& a, const Variant& b,
                                                   Variant& out) {
  double x, y;
  if (!AsDoubles(a, b, x, y) || (Op == eoDiv && y == 0))
    return false;
  StoreDouble(out, Arithmetic<Op>(x, y));
  return true;
}

// Whether two operands are texts, which compare by their UTF-16 units as the general rules
// compare them.
[[gnu::always_inline]] inline bool Texts(const Variant& a, const Variant& b) {
  return a.IsString() && b.IsString();
}
[[gnu::always_inline]] inline int CompareTexts(const Variant& a, const Variant& b) {
  return a.RawString().compare(b.RawString());
}

// The comparison Op that the instruction after an ElementIs... (or ElementJumpUnless...) makes of
// its element, made where the element stands in the array (see FuseElementReads): 1 when it
// holds, 0 when not, -1 when the pair is not two texts or two 32-bit integers within bounds and
// out of the hooks' sight, which the two instructions then take their own ways.
template <TExOperation Op>
[[gnu::always_inline]] inline int CompareElementInPlace(const THtScriptParser& p,
                                                        const TCodeInstr& in,
                                                        const Variant* frame) {
  const TCodeInstr& next = (&in)[1];
  const Variant& a = Read(in.A, frame);
  const Variant& b = Read(in.B, frame);
  if (b.Type() != varInteger || !a.IsArray() || LiveHooks(p, in) || LiveHooks(p, next))
      [[unlikely]]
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

// "+" of two texts: a text of the expression's own that nothing else holds grows in place, any
// other pair is joined into a new text; false for operands that are not both texts.
[[gnu::noinline]] void JoinTextsInto(const TCodeInstr& in, const Variant& a, const Variant& b,
                                     Variant* frame) {
  if (in.A.IsTemp && frame[in.A.Slot].AppendToOwnText(b.RawString())) {
    if (in.A.Slot != in.Dest) {
      MarkCells(frame);
      frame[in.Dest] = std::move(frame[in.A.Slot]);
    }
    return;
  }
  Variant joined = Variant::OfJoinedTexts(a.RawString(), b.RawString());
  MarkCells(frame);
  frame[in.Dest] = std::move(joined);
}
[[gnu::always_inline]] inline bool JoinTexts(const TCodeInstr& in, const Variant& a,
                                             const Variant& b, Variant* frame) {
  if (a.Type() != varUString || b.Type() != varUString)
    return false;
  JoinTextsInto(in, a, b, frame);
  return true;
}

// A 32-bit result stored as the variable of a "...To" form takes it.
[[gnu::always_inline]] inline void StoreInteger(TStoreKind kind, Variant& target, int32_t v) {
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
[[gnu::always_inline]] inline bool NumbersTo(TStoreKind kind, const Variant& a, const Variant& b,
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

[[gnu::noinline]] void StoreLeft(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  if (in.A.Named)
    CheckRead(p, in.Expr, in.A, frame);
  p.CurrentExpression = in.Expr;
  auto& assignment = static_cast<TAssignStatement&>(*in.Stmt);
  Variant value = in.A.IsTemp ? std::move(frame[in.A.Slot]) : Read(in.A, frame);
  THandOver handOver(p);
  assignment.StoreIntoLeft(value);
}

// "v[i] := x" the way the assignment writes it. In a framed routine the statement works on the
// variable objects, which are lent the frame's values of the array and the index meanwhile.
[[gnu::noinline]] void StoreElementGeneral(THtScriptParser& p, const TCodeInstr& in,
                                           Variant* frame) {
  if (in.A.Named)
    CheckRead(p, in.Expr, in.A, frame);
  p.CurrentExpression = in.Expr;
  Variant value = in.A.IsTemp ? std::move(frame[in.A.Slot]) : Read(in.A, frame);
  auto& assignment = static_cast<TAssignStatement&>(*in.Stmt);
  TExVariable* index = in.B.Slot >= 0 ? in.B.Named : nullptr;
  // The main program's globals are back in their variables for the statement.
  if ((in.TargetSlot < 0 && !index) || frame == p.GlobalsInFrame.Frame) {
    THandOver handOver(p);
    assignment.StoreIntoLeft(value);
    return;
  }
  struct Lent {
    TExVariable& Array;
    Variant* Slot;
    TExVariable* Index;
    Variant Kept;
    Variant* Frame;
    ~Lent() {
      if (Slot)
        std::swap(Array.FValue, *Slot);
      if (Index)
        Index->FValue = std::move(Kept);
      MarkCells(Frame);
    }
  } lent{*in.TargetVar, in.TargetSlot >= 0 ? &frame[in.TargetSlot] : nullptr, index, {}, frame};
  MarkCells(frame);
  if (lent.Slot)
    std::swap(lent.Array.FValue, *lent.Slot);
  if (index) {
    lent.Kept = std::move(index->FValue);
    index->FValue = frame[in.B.Slot];
  }
  assignment.StoreIntoLeft(value);
}

// "v[i] := x" with x a variable or literal holding a number or Boolean: a copy of it goes where
// the statement writes an element in place. A value with a read hook, or none yet (whose error
// the general path raises), is left to the general path.
bool StoreCopyInPlace(const TCodeInstr& in, TAssignStatement& assignment, Variant* frame) {
  if (in.A.Var && in.A.Var->HasGetHook())
    return false;
  const Variant& v = Read(in.A, frame);
  const TVarType t = v.Type();
  if (t != varInteger && t != varDouble && t != varBoolean && t != varInt64)
    return false;
  Variant copy = v;
  return assignment.WriteElementInPlace(copy);
}

// A bound of a counting loop as a 32-bit integer, as the loop statement takes it.
int32_t BoundOf(THtScriptParser& p, const TCodeOperand& o, Variant* frame, TScriptExpression* e) {
  CheckRead(p, e, o, frame);
  const Variant& v = Read(o, frame);
  if (v.Type() == varInteger)
    return static_cast<int32_t>(v.RawInt());
  try {
    return v.AsInteger();
  } catch (const EVariantError& error) {
    FailIn(p, e, error);
  }
}

// Starts a counting loop; false when it has no pass.
[[gnu::noinline]] bool ForStart(THtScriptParser& p, const TCodeInstr& in, Variant* frame) {
  auto& loop = static_cast<TForStatement&>(*in.Stmt);
  const int32_t from =
      in.Flag ? BoundOf(p, in.A, frame, loop.FromValue.get()) : loop.ConstFromValue;
  const int32_t to = BoundOf(p, in.B, frame, loop.ToValue.get());
  if (to < from)
    return false;
  TargetOf(in, frame).SetInt(varInteger, from);
  frame[in.Dest].SetInt(varInt64, int64_t{to} - from + 1);
  return true;
}

// Whether the argument of var parameter i is a variable of the calling frame that moves into
// the call rather than being shared with it: an array (which a shared one would copy on the
// routine's first write into it) the parameter takes as it is, that no other argument names.
// Nothing else can read the caller's frame while the routine runs; its value comes back after.
[[gnu::noinline]] bool MovesIntoCall(const TCodeInstr& in, const TCodeOperand* operands,
                                     const Variant* frame, int i) {
  const TCodeOperand& o = operands[i];
  if (o.Var || o.IsTemp || o.Slot < 0 || o.Local < 0 || !frame[o.Slot].IsArray() ||
      !ParameterKeeps(frame[o.Slot], in.Params[i].ParamType))
    return false;
  for (int j = 0; j < in.ArgCount; ++j)
    if (j != i && !operands[j].Var && !operands[j].IsTemp && operands[j].Slot == o.Slot)
      return false;
  return true;
}

// The arguments of a call whose every argument goes to a number or Boolean parameter and no hook
// can see (PlainArguments, not Hooked), when each holds a value of its parameter's own type: each
// goes into its slot as it is. False at the first one that does not; PassArguments then passes
// them all, reading the same values again.
[[gnu::always_inline]] inline bool PassPlainArguments(const TCodeInstr& in,
                                                      const TCodeOperand* operands,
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

std::exception_ptr EndRoutineByError(THtScriptParser& p, std::exception_ptr error);

// An argument that cannot be passed fails the call as an error inside the routine does where it
// runs as statements: with the routine on the call stack, a fault of the value model made a
// script error there.
[[noreturn]] [[gnu::noinline]] void FailPassingArguments(THtScriptParser& p, const TCodeInstr& in,
                                                         std::exception_ptr error) {
  TCallFrame call(p, in.Func, in.Line);
  std::rethrow_exception(EndRoutineByError(p, error));
}

// The arguments of a call of a framed routine, straight into its fresh frame (converted as a
// call converts them). Plain values are taken as they are; the frame is marked when a slot may
// get a text or an array. Arguments that move into the call move last, when nothing can fail.
void PassArgumentsIntoFrame(const THtScriptParser& p, const TCodeInstr& in,
                            const TCodeOperand* operands, Variant* frame, Variant* slots) {
  auto convert = [&](int i) {
    const TFuncParam& param = in.Params[i];
    Variant& value = slots[i];
    if (value.Type() != param.ParamType || value.IsEmptyOrNull()) [[unlikely]] {
      MarkCells(slots);
      TScriptFunc::ConvertArgument(param, value);
    }
  };
  auto pass = [&](int i) {
    const TCodeOperand& o = operands[i];
    if (o.Var) [[unlikely]]
      o.Var->RunGetHook();
    const Variant& source = Read(o, frame);
    Variant& value = slots[i];
    if (!source.HoldsCell() && !value.HoldsCell()) [[likely]] {
      value.AssignPlain(source);
    } else {
      MarkCells(slots);
      if (o.IsTemp)
        value = std::move(frame[o.Slot]);
      else
        value = source;
    }
    convert(i);
  };
  if (in.PlainArguments && !LiveHooks(p, in, operands)) [[likely]] {
    // A number or Boolean of the parameter's own type holds no cell and needs no conversion.
    // Read once: the stores below may not be assumed to leave them as they were.
    const int count = in.ArgCount;
    const TFuncParam* params = in.Params;
    for (int i = 0; i < count; ++i) {
      const Variant& source = Read(operands[i], frame);
      Variant& value = slots[i];
      if (source.Type() == params[i].ParamType && !value.HoldsCell()) [[likely]]
        value.AssignPlain(source);
      else
        pass(i);
    }
    return;
  }
  uint32_t moving = 0;
  for (int i = 0; i < in.ArgCount; ++i) {
    if (in.WritesBack && in.Params[i].VarFlag && MovesIntoCall(in, operands, frame, i))
        [[unlikely]] {
      moving |= uint32_t{1} << i;
      continue;
    }
    pass(i);
  }
  // Parameters the call leaves out take their defaults.
  for (int i = in.ArgCount; i < in.ParamTotal; ++i) {
    MarkCells(slots);
    slots[i] = in.Params[i].DefaultValue;
    convert(i);
  }
  for (; moving; moving &= moving - 1) {
    const int i = std::countr_zero(moving);
    MarkCells(slots);
    slots[i] = std::move(frame[operands[i].Slot]);
  }
}

// The same, failing as FailPassingArguments says.
[[gnu::noinline]] void PassArguments(THtScriptParser& p, const TCodeInstr& in,
                                     const TCodeOperand* operands, Variant* frame, Variant* slots) {
  try {
    PassArgumentsIntoFrame(p, in, operands, frame, slots);
  } catch (...) {
    FailPassingArguments(p, in, std::current_exception());
  }
}

// A var parameter given a variable writes its last value back into it.
void PassBack(const TCodeInstr& in, const TCodeOperand* operands, Variant* frame, Variant* slots) {
  const TScriptFunc& f = *in.Func;
  const int params = static_cast<int>(f.Params.size());
  for (int i = 0; i < params && i < in.ArgCount; ++i) {
    if (!f.Params[i].VarFlag)
      continue;
    const TCodeOperand& o = operands[i];
    if (o.Var)
      o.Var->FValue = std::move(slots[i]);
    else if (o.Slot >= 0 && !o.IsTemp)
      frame[o.Slot] = std::move(slots[i]);
  }
}

// A call of a framed routine through a native call (the call depth is at its limit: the frame
// makes the error).
void CallFramed(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                Variant* frame, TRoutineCode& code) {
  TScriptFunc& f = *in.Func;
  TCodeFrame callee(code.FrameSize());
  Variant* slots = callee.Slots();
  PassArguments(p, in, operands, frame, slots);
  // A var parameter's writes reach the caller also when an error ends the routine.
  try {
    TCallFrame call(p, &f, in.Expr->Line);
    THandOver handOver(p);
    try {
      code.RunCall(f, slots, frame[in.Dest]);
    } catch (ScriptException& e) {
      p.CompleteError(e);
      throw;
    } catch (const EVariantError& e) {
      p.RuntimeError(common::Utf8ToUtf16(e.what()));
    }
  } catch (...) {
    PassBack(in, operands, frame, slots);
    throw;
  }
  PassBack(in, operands, frame, slots);
}

// A call of any other script routine, through the slots every caller passes.
void CallThroughSlots(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                      Variant* frame) {
  // The argument slots come from the engine's run stack, as an expression's call takes them.
  const int count = in.ArgCount;
  TSlotRun run(p.RunStack, count);
  TSlot* args = run.Base();
  const int params = static_cast<int>(in.Func->Params.size());
  auto givesBack = [&](int i) {
    const TCodeOperand& o = operands[i];
    return in.WritesBack && i < params && in.Func->Params[i].VarFlag && !o.Var && o.Slot >= 0 &&
           !o.IsTemp;
  };
  for (int i = 0; i < count; ++i) {
    args[i].Var = nullptr;
    // The routine takes over what it is given in a temporary (see TScriptFunc::RunScript).
    if (givesBack(i) && MovesIntoCall(in, operands, frame, i))
      args[i].Tmp = std::move(frame[operands[i].Slot]);
    else
      Load(args[i], operands[i], frame);
  }
  // A var parameter given a variable of this frame writes back into it, also when an error ends
  // the routine.
  auto passBack = [&] {
    if (!in.WritesBack) [[likely]]
      return;
    for (int i = 0; i < count; ++i)
      if (givesBack(i))
        frame[operands[i].Slot] = std::move(args[i].Tmp);
  };
  try {
    THandOver handOver(p);
    in.Func->Run(p, nullptr, args, count, frame[in.Dest]);
  } catch (...) {
    passBack();
    throw;
  }
  passBack();
}

// The arguments of a host routine that sees only them, in slots: a variable of the frame is lent
// to its variable object for the call (and given back after it, also when it fails), so the
// routine reads and writes it as the variable it is. Each is lent once, however many arguments
// name it (a routine that writes into a variable takes one of its first few arguments).
class TLentArguments {
public:
  TLentArguments(const TCodeOperand* operands, int count, TSlot* args, Variant* frame)
      : fOperands(operands), fFrame(frame) {
    for (int i = 0; i < count; ++i) {
      const TCodeOperand& o = operands[i];
      args[i].Var = nullptr;
      if (o.Slot < 0 || o.IsTemp || !o.Named || o.Var) {
        Load(args[i], o, frame);
        continue;
      }
      bool named = false;
      for (uint64_t m = fMask; m && !named; m &= m - 1)
        named = operands[std::countr_zero(m)].Named == o.Named;
      if (!named && i >= 64) {
        Load(args[i], o, frame);
        continue;
      }
      if (!named) {
        fMask |= uint64_t{1} << i;
        Swap(i);
      }
      args[i].Var = o.Named;
    }
  }
  ~TLentArguments() {
    for (uint64_t m = fMask; m; m &= m - 1)
      Swap(std::countr_zero(m));
    if (fMask)
      MarkCells(fFrame);
  }
  TLentArguments(const TLentArguments&) = delete;
  TLentArguments& operator=(const TLentArguments&) = delete;

private:
  void Swap(int i) const { fOperands[i].Named->FValue.SwapWith(fFrame[fOperands[i].Slot]); }
  const TCodeOperand* fOperands;
  Variant* fFrame;
  uint64_t fMask = 0;
};

// A call of a library routine through the slots every caller passes, its arguments lent.
[[gnu::noinline]] void CallHost(THtScriptParser& p, const TCodeInstr& in,
                                const TCodeOperand* operands, Variant* frame) {
  const int count = in.ArgCount;
  TSlotRun run(p.RunStack, std::max(count, 1));
  TSlot* args = run.Base();
  TLentArguments lent(operands, count, args, frame);
  Variant result;
  p.CurrentExpression = in.Expr;
  try {
    in.Func->Run(p, nullptr, args, count, result);
  } catch (...) {
    if (p.ExceptionLine == 0)
      p.ExceptionLine = in.Expr->Line;
    throw;
  }
  p.CurrentExpression = in.Expr;
  MarkCells(frame);
  // The arguments collapse into one value: the result, or else the first argument.
  if (!result.IsEmpty() || in.Func->ResultType != varEmpty) {
    frame[in.Dest] = std::move(result);
    return;
  }
  if (count == 0) {
    frame[in.Dest].Clear();
    return;
  }
  TSlot& first = args[0];
  if (!first.Var) {
    frame[in.Dest] = std::move(first.Tmp);
    return;
  }
  // A variable as the whole expression's value must hold one, as when the expression reads it.
  if (in.Final) {
    first.Var->RunGetHook();
    if (first.Var->FValue.IsEmpty())
      p.RuntimeError(TScriptTokenizer::Format(u"Variable %s is not initialized", first.Var->Name));
  }
  frame[in.Dest] = first.Var->FValue;
}

// Takes back what the chains of "+" growing texts in place above `base` added: they stopped
// midway, and their variables keep the values they had.
[[gnu::noinline]] void ShrinkGrowingTexts(THtScriptParser& p, size_t base) {
  auto& growing = p.GrowingTexts;
  while (growing.size() > base) {
    const THtScriptParser::TGrowingText g = growing.back();
    growing.pop_back();
    g.Text->MutableString().resize(g.Length);
  }
}

// A member of an object that went to a host routine last time, called straight when the object
// is of the same C++ type (what CallHostMember would find again); false leaves the call, nothing
// done, to CallHostMember. Either way the item's value ends in the target's slot.
bool CallHostMemberDirect(THtScriptParser& p, const TCodeInstr& in, TSlot* slots, int& sp) {
  const int n = in.Item->ParamCount;
  if (in.ArgCount != n + 1)
    return false;
  TSlot& target = slots[0];
  if (target.Var && target.Var->HasGetHook())
    return false;
  const Variant& value = target.Get();
  TObject* object = value.Type() == varObject ? value.AsObject() : nullptr;
  if (!object)
    return false;
  const std::type_info& type = typeid(*object);
  if (!in.MemberFunc || in.MemberType != &type) {
    // The site resolves the first call (which may free the object); the instruction keeps what
    // it found for the next ones.
    in.MemberFunc = nullptr;
    CallHostMember(p, *in.Item, slots, sp);
    if (THtHostFunc* f = DirectHostMember(p, *in.Item, type)) {
      in.MemberFunc = f;
      in.MemberType = &type;
    }
    return true;
  }
  Variant result;
  RunHostFunc(p, *in.MemberFunc, object, slots + 1, n, result);
  sp -= n;
  target.Set(std::move(result));
  return true;
}

// A host member that sees only its arguments, of an object of the type it was found for: called
// with its arguments lent, the main program's other globals left in the frame; false when the
// call is not one of those (nothing done).
bool CallMemberWithArguments(THtScriptParser& p, const TCodeInstr& in, const TCodeOperand* operands,
                             Variant* frame) {
  THtHostFunc* f = in.MemberFunc;
  const int count = in.ArgCount;
  if (!f || !f->SeesOnlyArguments || count != in.Item->ParamCount + 1 || LiveHooks(p, in, operands))
    return false;
  const TCodeOperand& t = operands[0];
  const Variant& value = t.Var ? t.Var->FValue : Read(t, frame);
  TObject* object = value.Type() == varObject ? value.AsObject() : nullptr;
  if (!object || &typeid(*object) != in.MemberType)
    return false;
  TSlotRun run(p.RunStack, count);
  TSlot* slots = run.Base();
  Variant result;
  p.CurrentExpression = in.Expr;
  {
    TLentArguments lent(operands, count, slots, frame);
    try {
      RunHostFunc(p, *f, object, slots + 1, count - 1, result);
    } catch (const EVariantError& e) {
      FailIn(p, in.Expr, e);
    } catch (...) {
      if (p.ExceptionLine == 0)
        p.ExceptionLine = in.Expr->Line;
      throw;
    }
  }
  p.CurrentExpression = in.Expr;
  MarkCells(frame);
  frame[in.Dest] = std::move(result);
  return true;
}

// A member of an object or a class, as the expression calls it (CallHostMember), with the main
// program's globals in their variables: a global the program keeps in its frame is passed as
// the variable it is.
[[gnu::noinline]] void CallMember(THtScriptParser& p, const TCodeInstr& in,
                                  const TCodeOperand* operands, Variant* frame) {
  if (CallMemberWithArguments(p, in, operands, frame))
    return;
  const int count = in.ArgCount;
  TSlotRun run(p.RunStack, std::max(count, 1));
  TSlot* slots = run.Base();
  p.CurrentExpression = in.Expr;
  int sp = count;
  {
    THandOver handOver(p);
    for (int i = 0; i < count; ++i) {
      const TCodeOperand& o = operands[i];
      slots[i].Var = nullptr;
      if (o.Named && !o.Var && !o.IsTemp && o.Slot >= 0 && o.Local < 0)
        slots[i].Var = o.Named;
      else
        Load(slots[i], o, frame);
    }
    try {
      if (!CallHostMemberDirect(p, in, slots, sp))
        CallHostMember(p, *in.Item, slots, sp);
    } catch (const EVariantError& e) {
      FailIn(p, in.Expr, e);
    } catch (...) {
      if (p.ExceptionLine == 0)
        p.ExceptionLine = in.Expr->Line;
      throw;
    }
    p.CurrentExpression = in.Expr;
    TSlot& out = slots[sp - 1];
    MarkCells(frame);
    if (!out.Var) {
      frame[in.Dest] = std::move(out.Tmp);
    } else {
      // A variable as the whole expression's value must hold one, as when the expression reads
      // it.
      if (in.Final) {
        out.Var->RunGetHook();
        if (out.Var->FValue.IsEmpty())
          p.RuntimeError(
              TScriptTokenizer::Format(u"Variable %s is not initialized", out.Var->Name));
      }
      frame[in.Dest] = out.Var->FValue;
    }
  }
}

TRoutineCode* CalleeOf(THtScriptParser& p, const TCodeInstr& in) {
  if (!in.CalleeKnown) {
    in.Callee = in.Func->Code(p);
    in.CalleeKnown = true;
    in.DirectCall = in.Callee && in.Callee->Framed() && in.Callee->Engine() == &p;
    in.CalleeReachesGlobals = !in.DirectCall || in.Callee->ReachesGlobals();
  }
  return in.Callee;
}

[[gnu::noinline]] void CallRoutine(THtScriptParser& p, const TCodeInstr& in,
                                   const TCodeOperand* operands, Variant* frame) {
  p.CurrentExpression = in.Expr;
  MarkCells(frame);
  try {
    TRoutineCode* code = CalleeOf(p, in);
    if (code && code->Framed())
      CallFramed(p, in, operands, frame, *code);
    else
      CallThroughSlots(p, in, operands, frame);
  } catch (...) {
    if (p.ExceptionLine == 0)
      p.ExceptionLine = in.Expr->Line;
    throw;
  }
  p.CurrentExpression = in.Expr;
}

// A statement or an expression handed over runs with the main program's globals in their
// variables.
[[gnu::noinline]] TScriptExitResult RunHandedOver(THtScriptParser& p, TScriptStatement& s) {
  THandOver handOver(p);
  return s.Run();
}
[[gnu::noinline]] void EvaluateHandedOver(THtScriptParser& p, TScriptExpression& e, Variant& into) {
  THandOver handOver(p);
  e.Calc(into);
}

// A frame for a routine called without a native call, from the engine's frame stack (see
// MarkCells). Its slots may hold values of an earlier frame there: every slot is written before
// it is read, and a write into a fresh slot lets go of what it held.
[[gnu::always_inline]] inline Variant* TakeFrame(THtScriptParser& p, int size) {
  Variant* frame = p.FrameStack.Reserve(size + 1) + 1;
  frame[-1].SetInt(varBoolean, 0);
  return frame;
}

// Gives a frame back, letting go of its texts and arrays when it may hold some.
[[gnu::always_inline]] inline void ReleaseFrame(THtScriptParser& p, Variant* frame, int size,
                                                bool surely = false) {
  if (MayHoldCells(frame) || surely) [[unlikely]]
    for (int i = 0; i < size; ++i)
      frame[i].Clear();
  p.FrameStack.Release(frame - 1);
}

// What a native call does with an error that ends the routine, for a routine that ends by it
// without one: the error is completed with the engine's position, a fault of the value model
// becomes a script error.
std::exception_ptr EndRoutineByError(THtScriptParser& p, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (ScriptException& e) {
    p.CompleteError(e);
  } catch (const EVariantError& e) {
    try {
      p.RuntimeError(common::Utf8ToUtf16(e.what()));
    } catch (...) {
      return std::current_exception();
    }
  } catch (...) {
  }
  return error;
}

} // namespace

// Dispatch through a table of labels where the compiler offers it (each instruction then jumps
// straight to the next one's code), through a switch elsewhere.
#if defined(__GNUC__) || defined(__clang__)
#define CODE_LABEL(name) &&L_##name,
#define DISPATCH_START                                                                             \
  static const void* const Labels[] = {QEV_CODE_OPS(CODE_LABEL)};                                  \
  if (!fThreaded) [[unlikely]]                                                                     \
    Thread(Labels);                                                                                \
  DISPATCH;
#define DISPATCH_END
#define CASE(name) L_##name:
#define DISPATCH goto* const_cast<void*>(pc->Handler)
// The current instruction run by the code of another op.
#define DISPATCH_AS(name) goto* Labels[static_cast<size_t>(TCodeOp::name)]
#define THREAD(routine)                                                                            \
  if (!(routine)->fThreaded) [[unlikely]]                                                          \
  (routine)->Thread(Labels)
#else
#define DISPATCH_START                                                                             \
  for (TCodeOp op = pc->Op;; op = pc->Op) {                                                        \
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
#define THREAD(routine)
#endif
// Blocks, not do-while loops: in the switch form DISPATCH is a continue of the outer loop.
#define NEXT                                                                                       \
  {                                                                                                \
    ++pc;                                                                                          \
    DISPATCH;                                                                                      \
  }
#define GO(target)                                                                                 \
  {                                                                                                \
    pc = code + (target);                                                                          \
    DISPATCH;                                                                                      \
  }
// A jump to the instruction's own Target.
#define GO_TARGET                                                                                  \
  {                                                                                                \
    pc = pc->TargetPc;                                                                             \
    DISPATCH;                                                                                      \
  }

// The inline paths, taken while no hook the instruction may meet is set ("plain"): 32-bit
// integers with wrap-around arithmetic, doubles, texts, Booleans. The operands and the variable
// written are read where the form says: OPERANDS and TARGET anywhere, FRAME_... in the frame,
// LITERAL_OPERANDS with B a literal, IMMEDIATE_OPERANDS with B the instruction's Immediate.
#define OPERANDS                                                                                   \
  const Variant& a = Read(pc->A, frame);                                                           \
  const Variant& b = Read(pc->B, frame);                                                           \
  const bool plain = !LiveHooks(p, *pc);                                                           \
  const bool integers = plain && a.Type() == varInteger && b.Type() == varInteger;                 \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(b.RawInt())
#define FRAME_OPERANDS                                                                             \
  const Variant& a = frame[pc->A.Slot];                                                            \
  const Variant& b = frame[pc->B.Slot];                                                            \
  [[maybe_unused]] constexpr bool plain = true;                                                    \
  const bool integers = a.Type() == varInteger && b.Type() == varInteger;                          \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(b.RawInt())
#define LITERAL_OPERANDS                                                                           \
  const Variant& a = frame[pc->A.Slot];                                                            \
  const Variant& b = *pc->B.Abs;                                                                   \
  [[maybe_unused]] constexpr bool plain = true;                                                    \
  const bool integers = a.Type() == varInteger && b.Type() == varInteger;                          \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(b.RawInt())
#define IMMEDIATE_OPERANDS                                                                         \
  const Variant& a = frame[pc->A.Slot];                                                            \
  [[maybe_unused]] const Variant& b = *pc->B.Abs;                                                  \
  [[maybe_unused]] constexpr bool plain = true;                                                    \
  const bool integers = a.Type() == varInteger;                                                    \
  const auto x = static_cast<uint32_t>(a.RawInt());                                                \
  const auto y = static_cast<uint32_t>(pc->Immediate)
#define TARGET TargetOf(*pc, frame)
#define FRAME_TARGET frame[pc->TargetSlot]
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
      frame[pc->Dest].SetInt(varInteger, static_cast<int32_t>(expr));                              \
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
      frame[pc->Dest].SetInt(varInteger, static_cast<int32_t>(expr));                              \
    else if (!(plain && (DoubleOperation<op>(a, b, frame[pc->Dest]) ||                             \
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
    if (!(plain && DoubleOperation<eoDiv>(a, b, frame[pc->Dest])))                                 \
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
      frame[pc->Dest].SetInt(varInteger, static_cast<int32_t>(expr));                              \
    else if (plain && a.Type() == varBoolean && b.Type() == varBoolean)                            \
      frame[pc->Dest].SetBool(truth);                                                              \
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
#define COMPARISON(expr)                                                                           \
  bool truth;                                                                                      \
  if (integers) [[likely]] {                                                                       \
    const auto i = static_cast<int32_t>(x), j = static_cast<int32_t>(y);                           \
    truth = (expr);                                                                                \
  } else if (double i, j; plain && AsDoubles(a, b, i, j)) {                                        \
    truth = (expr);                                                                                \
  } else if (plain && Texts(a, b)) {                                                               \
    const int i = CompareTexts(a, b), j = 0;                                                       \
    truth = (expr);                                                                                \
  } else {                                                                                         \
    GeneralOperation(p, *pc, false, frame);                                                        \
    truth = GeneralTruth(p, *pc, frame[pc->Dest]);                                                 \
  }
#define COMPARE(name, operands, expr)                                                              \
  CASE(name) {                                                                                     \
    operands;                                                                                      \
    COMPARISON(expr)                                                                               \
    frame[pc->Dest].SetBool(truth);                                                                \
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
#define DOUBLE_B_Double frame[pc->B.Slot]
#define DOUBLE_B_DoubleLiteral (*pc->B.Abs)
#define DOUBLE_FORMS(macro, name, ...)                                                             \
  macro(name##Double, name##Frame, DOUBLE_B_Double, __VA_ARGS__)                                   \
      macro(name##DoubleLiteral, name##Literal, DOUBLE_B_DoubleLiteral, __VA_ARGS__)
#define DOUBLE_OPERANDS(bvalue, out)                                                               \
  const Variant& a = frame[pc->A.Slot];                                                            \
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
    const Variant& a = frame[pc->A.Slot];                                                          \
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
  DOUBLE_PAIR(name##ThenAdd, first, eoPlus, frame[next.Dest], NEXT)                                \
  DOUBLE_PAIR(name##ThenSubtract, first, eoMinus, frame[next.Dest], NEXT)                          \
  DOUBLE_PAIR(name##ThenMultiply, first, eoMul, frame[next.Dest], NEXT)                            \
  DOUBLE_PAIR(name##ThenDivide, first, eoDiv, frame[next.Dest], NEXT)                              \
  DOUBLE_PAIR(name##ThenAddTo, first, eoPlus, frame[next.TargetSlot], NEXT_OR_RETURN)              \
  DOUBLE_PAIR(name##ThenSubtractTo, first, eoMinus, frame[next.TargetSlot], NEXT_OR_RETURN)        \
  DOUBLE_PAIR(name##ThenMultiplyTo, first, eoMul, frame[next.TargetSlot], NEXT_OR_RETURN)          \
  DOUBLE_PAIR(name##ThenDivideTo, first, eoDiv, frame[next.TargetSlot], NEXT_OR_RETURN)
#define DOUBLE_COMPARE(name, general, bvalue, expr)                                                \
  CASE(name) {                                                                                     \
    DOUBLE_OPERANDS(bvalue, frame[pc->Dest]);                                                      \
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
    const Variant& a = frame[pc->A.Slot];                                                          \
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
  if (routine->fInVariables && p.GlobalsInFrame.Abandoned) [[unlikely]] {                          \
    const TCodeInstr* kept = routine->fCode.data();                                                \
    routine = routine->fInVariables.get();                                                         \
    THREAD(routine);                                                                               \
    code = routine->fCode.data();                                                                  \
    pc = code + (pc - kept);                                                                       \
  }

TScriptExitResult TRoutineCode::Run(Variant* frame) {
  THtScriptParser& p = fParser;
  // A call of a framed routine of this engine switches to its code here, without a native call;
  // its entry on the call stack holds where the caller goes on.
  auto& calls = p.DebugStack;
  const size_t outermost = calls.size();
  const size_t growingBase = p.GrowingTexts.size();
  TRoutineCode* routine = this;
  const TCodeInstr* code = fCode.data();
  const TCodeInstr* pc = code;
  TScriptExitResult result = erNormal;
  try {
    DISPATCH_START
    CASE(Binary) {
      const Variant& a = Read(pc->A, frame);
      const Variant& b = Read(pc->B, frame);
      const bool plain = !LiveHooks(p, *pc);
      double x, y;
      if (plain && a.Type() == varInteger && b.Type() == varInteger) {
        if (!IntegerOperation(pc->Operation, static_cast<int32_t>(a.RawInt()),
                              static_cast<int32_t>(b.RawInt()), frame[pc->Dest]))
          GeneralOperation(p, *pc, false, frame);
      } else if (plain && pc->Operation >= eoEq && pc->Operation <= eoLessEq &&
                 AsDoubles(a, b, x, y)) {
        frame[pc->Dest].SetBool(CompareNumbers(pc->Operation, x, y));
      } else if (plain && pc->Operation >= eoEq && pc->Operation <= eoLessEq && Texts(a, b)) {
        frame[pc->Dest].SetBool(CompareNumbers(pc->Operation, CompareTexts(a, b), 0));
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
      const Variant& a = frame[pc->A.Slot];
      const Variant& b = frame[pc->B.Slot];
      const TVarType ta = a.Type(), tb = b.Type();
      int64_t sum = 0;
      // The running total and a 32-bit count first, the shape of most such loops.
      if (ta == varInt64 && tb == varInteger &&
          !__builtin_add_overflow(a.RawInt(), int64_t{static_cast<int32_t>(b.RawInt())}, &sum))
          [[likely]] {
        frame[pc->TargetSlot].SetInt(varInt64, sum);
        NEXT_OR_RETURN;
      }
      const bool wide = (ta == varInt64 && (tb == varInt64 || tb == varInteger)) ||
                        (tb == varInt64 && ta == varInteger);
      if (wide && !__builtin_add_overflow(
                      ta == varInt64 ? a.RawInt() : int64_t{static_cast<int32_t>(a.RawInt())},
                      tb == varInt64 ? b.RawInt() : int64_t{static_cast<int32_t>(b.RawInt())},
                      &sum)) [[likely]] {
        frame[pc->TargetSlot].SetInt(varInt64, sum);
      } else if (ta == varInteger && tb == varInteger) {
        frame[pc->TargetSlot].SetInt(varInt64,
                                     static_cast<int32_t>(static_cast<uint32_t>(a.RawInt()) +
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
        frame[pc->Dest] = std::move(sofar);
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
            Variant& dest = frame[pc->Dest];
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
            {
              Variant character = Variant::OfChar(s[at]);
              Move(frame[pc->Dest], character, frame);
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
      frame[pc[1].Dest].SetBool(truth != 0);                                                       \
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
      Variant& out = frame[pc->Dest];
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
            target = std::move(frame[pc->A.Slot]);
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
        if (!assignment.WriteElementInPlace(frame[pc->A.Slot]))
          StoreLeft(p, *pc, frame);
      } else if (!StoreCopyInPlace(*pc, assignment, frame)) {
        StoreLeft(p, *pc, frame);
      }
      RESUME_MAIN;
      NEXT;
    }
    CASE(StoreElement) {
      if (p.HaltFlag)
        LEAVE(erNormal);
      // An element the array's elements take as it is goes in place; the array becomes the
      // variable's own first, as the assignment makes it before it looks at the index.
      Variant& array = TargetOf(*pc, frame);
      const Variant& index = Read(pc->B, frame);
      const Variant& v = Read(pc->A, frame);
      if (array.IsArray() && index.Type() == varInteger && !v.IsEmpty() && !v.IsArray() &&
          !LiveHooks(p, *pc)) [[likely]] {
        VarArray& items = array.MutableArray();
        const auto at = static_cast<uint64_t>(index.RawInt() - int64_t{items.Low});
        if (at < items.Items.size() &&
            (items.ElementType == varVariant || items.ElementType == v.Type())) [[likely]] {
          p.CurrentExpression = pc->Left;
          Variant& element = items.Items[at];
          if (!v.HoldsCell() && !element.HoldsCell())
            element.AssignPlain(v);
          else if (pc->A.IsTemp)
            element = std::move(frame[pc->A.Slot]);
          else
            element = v;
          NEXT_OR_RETURN;
        }
      }
      StoreElementGeneral(p, *pc, frame);
      RESUME_MAIN;
      NEXT_OR_RETURN;
    }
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
      const Variant& a = frame[pc->A.Slot];
      const Variant& b = frame[pc->B.Slot];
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
      const Variant& a = frame[pc->A.Slot];
      const Variant& b = frame[pc->B.Slot];
      if (((a.Type() ^ varBoolean) | (b.Type() ^ varBoolean)) == 0) [[likely]] {
        if (int{TRUTH_A} | int{TRUTH_B}) {
          pc += 2;
          DISPATCH;
        }
        GO_TARGET;
      }
      DISPATCH_AS(JumpUnlessOr);
    }
    CASE(CompareJump) {
      GeneralOperation(p, *pc, false, frame);
      if (GeneralTruth(p, *pc, frame[pc->Dest]))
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
    CASE(Call) {
      const TCodeOperand* operands = routine->fArgs.data() + pc->ArgFirst;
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
        const Variant* initial = callee->fInitial.data();
        Variant* const end = slots + callee->fLocals;
        for (Variant* local = slots + callee->fParams; local != end; ++local, ++initial) {
          if (initial->HoldsCell() || local->HoldsCell()) [[unlikely]] {
            MarkCells(slots);
            *local = *initial;
          } else {
            local->AssignPlain(*initial);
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
      }
      routine = callee;
      code = callee->fCode.data();
      frame = slots;
      GO(0);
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
      EvaluateHandedOver(p, *pc->Expr, frame[pc->Dest]);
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
      Variant& passes = frame[pc->Dest];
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
      Variant& passes = frame[pc->Dest];
      const int64_t left = passes.RawInt() - 1;
      passes.SetRawInt(left);
      Variant& v = frame[pc->TargetSlot];
      if (v.Type() == varInteger) [[likely]]
        v.SetRawInt(static_cast<int32_t>(static_cast<uint32_t>(v.RawInt()) + 1u));
      else
        v.SetInt(varInteger, static_cast<int32_t>(
                                 static_cast<uint32_t>(static_cast<int32_t>(v.AsInt64())) + 1u));
      if (left <= 0)
        NEXT;
      GO_TARGET;
    }
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Add, eoPlus, frame[pc->Dest], NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Subtract, eoMinus, frame[pc->Dest], NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Multiply, eoMul, frame[pc->Dest], NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, Divide, eoDiv, frame[pc->Dest], NEXT)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, AddTo, eoPlus, frame[pc->TargetSlot], NEXT_OR_RETURN)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, SubtractTo, eoMinus, frame[pc->TargetSlot], NEXT_OR_RETURN)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, MultiplyTo, eoMul, frame[pc->TargetSlot], NEXT_OR_RETURN)
    DOUBLE_FORMS(DOUBLE_ARITHMETIC, DivideTo, eoDiv, frame[pc->TargetSlot], NEXT_OR_RETURN)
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
        if (call.CalleeReachesGlobals)
          p.GlobalsInFrame.TakeAgain();
        if (routine->fResultSlot >= 0)
          Move(callerFrame[call.Dest], frame[routine->fResultSlot], callerFrame);
        if (call.WritesBack) [[unlikely]] {
          MarkCells(callerFrame);
          PassBack(call, back.Routine->fArgs.data() + call.ArgFirst, callerFrame, frame);
        }
        ReleaseFrame(p, frame, routine->fFrameSize);
        routine = back.Routine;
        frame = callerFrame;
        pc = &call;
      }
      calls.pop_back();
      --p.CallDepth;
      code = routine->fCode.data();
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

TScriptExitResult TRoutineCode::RunMain() {
  THtScriptParser& p = fParser;
  TGlobalsInFrame& globals = p.GlobalsInFrame;
  // A run inside the main program's own run (the script runs its engine again) and one that meets
  // the engine's hooks read the globals in their variables.
  const bool keep = fMainTree && !globals.Code && !p.OnGetVar && !p.OnSetVar;
  TRoutineCode& code = keep || !fMainTree ? *this : InVariables();
  TCodeFrame frame(code.FrameSize());
  if (!keep)
    return code.Run(frame.Slots());
  globals = {this, frame.Slots(), 1, false};
  globals.TakeAgain();
  // However the run ends, the globals are in their variables afterwards.
  struct TEnd {
    TGlobalsInFrame& Globals;
    ~TEnd() {
      if (Globals.Out == 0)
        Globals.GiveBack();
      Globals = {};
    }
  } end{globals};
  return Run(frame.Slots());
}

bool TRoutineCode::ReachesGlobals() {
  switch (fReachesGlobals) {
  case TReach::No:
    return false;
  case TReach::Yes:
  case TReach::Checking: // routines calling each other: taken to reach them
    return true;
  case TReach::Unknown:
    break;
  }
  fReachesGlobals = TReach::Checking;
  bool reaches = !fFramed;
  for (const TCodeOperand& o : fArgs)
    reaches = reaches || o.Var;
  for (const TCodeInstr& in : fCode) {
    if (reaches)
      break;
    reaches = in.A.Var || in.B.Var || (in.TargetVar && in.TargetSlot < 0);
    if (!reaches && in.Op == TCodeOp::Call) {
      TRoutineCode* callee = in.Func->Code(fParser);
      reaches = callee != this && (!callee || !callee->Framed() || callee->ReachesGlobals());
    }
  }
  fReachesGlobals = reaches ? TReach::Yes : TReach::No;
  return reaches;
}

} // namespace qev::client
