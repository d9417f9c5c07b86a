// The compiled form of a script routine's body: a flat list of instructions that read and write
// the routine's frame, its variables and literals. Assignments, conditions, loops and calls of
// script routines made of simple operands run here; any other statement or expression is run by
// its own statement or expression object from an instruction that hands it over, so every
// observable behaviour stays that of the statement tree.
//
// Temporaries live in a frame of their own for each run of the routine. When nothing but these
// instructions can reach the routine's variables while it runs (no statement or expression is
// handed over), the variables live in that frame too ("framed"), and a call neither sets the
// values of a running activation aside nor touches the variable objects. Otherwise the variables
// keep their fixed places and recursion sets them aside (TScriptFunc's activations).
#pragma once

#include "client/scripter/htscriptparse.expressions.h"

#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <vector>

namespace qev::client {

class THtHostFunc;
class TScriptStatement;

// A frame slot's byte offset, which the run loop adds to the frame without scaling (SlotAt); no
// slot (-1) gives -1.
constexpr int32_t SlotOffset(int32_t slot) {
  return slot >= 0 ? slot * static_cast<int32_t>(sizeof(Variant)) : -1;
}

// Where an instruction reads a value.
struct TCodeOperand {
  const Variant* Abs = nullptr; // the value, when it is not in the frame
  int32_t Slot = -1;            // its place in the frame (-1: at Abs)
  TExVariable* Var = nullptr;   // a variable that is its own storage (read hooks, var arguments)
  TExVariable* Named = nullptr; // the variable read, wherever it lives (messages)
  bool IsTemp = false;          // a temporary: its reader takes the value over
  int32_t At = 0;               // Slot's byte offset in the frame (set with the code's links)
  // While building: the routine's variable or the temporary it stands for.
  int32_t Local = -1;
  int32_t Temp = -1;
};

// The instructions. The ones named after an operator are what the builder makes of Binary and
// CompareJump for that operator: the same work with the paths of 32-bit integers, doubles, texts
// and Booleans inline; the "...To" forms write an assignment's variable directly.
// An operation in three forms: its operands anywhere, both in the frame ("...Frame"), A in the
// frame and B a literal ("...Literal"); the last two, chosen where the operands and the target
// are in the frame, read them without asking where they are and meet no hooks.
#define QEV_CODE_FORMS(X, name) X(name) X(name##Frame) X(name##Literal)
// The "...Frame" and "...Literal" forms again for operands declared double (and, for the "...To"
// forms, a double variable): one test that every value holds a double takes the whole path, and
// anything else goes to the form they were made from.
#define QEV_DOUBLE_FORMS(X, name) X(name##Double) X(name##DoubleLiteral)
// A double form whose value the next instruction, a double "+ - * /" (or its "...To" form), takes
// at once: both in one, and the next instruction is passed over (see FuseDoublePairs).
#define QEV_DOUBLE_PAIRS(X, first)                                                                 \
  X(first##ThenAdd)                                                                                \
  X(first##ThenSubtract)                                                                           \
  X(first##ThenMultiply)                                                                           \
  X(first##ThenDivide)                                                                             \
  X(first##ThenAddTo) X(first##ThenSubtractTo) X(first##ThenMultiplyTo) X(first##ThenDivideTo)
#define QEV_ELEMENT_COMPARISONS(X, prefix)                                                         \
  X(prefix##Eq)                                                                                    \
  X(prefix##NotEq) X(prefix##Less) X(prefix##LessEq) X(prefix##Above) X(prefix##AboveEq)
#define QEV_DOUBLE_CONDITIONS(X, join)                                                             \
  X(DoubleEqThen##join)                                                                            \
  X(DoubleNotEqThen##join)                                                                         \
  X(DoubleAboveThen##join)                                                                         \
  X(DoubleAboveEqThen##join) X(DoubleLessThen##join) X(DoubleLessEqThen##join)
#define QEV_CODE_OPS(X)                                                                            \
  X(Binary) /* Dest := A op B */                                                                   \
  QEV_CODE_FORMS(X, Add)                                                                           \
  QEV_CODE_FORMS(X, Subtract)                                                                      \
  QEV_CODE_FORMS(X, Multiply)                                                                      \
  QEV_CODE_FORMS(X, Divide)                                                                        \
  QEV_CODE_FORMS(X, IsEq) /* Dest := (A = B), a Boolean; and so on */                              \
  QEV_CODE_FORMS(X, IsNotEq)                                                                       \
  QEV_CODE_FORMS(X, IsLess)                                                                        \
  QEV_CODE_FORMS(X, IsLessEq)                                                                      \
  QEV_CODE_FORMS(X, IsAbove)                                                                       \
  QEV_CODE_FORMS(X, IsAboveEq)                                                                     \
  QEV_CODE_FORMS(X, AddTo) /* TargetVar := A + B, as an assignment stores */                       \
  QEV_CODE_FORMS(X, SubtractTo)                                                                    \
  QEV_CODE_FORMS(X, MultiplyTo)                                                                    \
  QEV_CODE_FORMS(X, DivideTo)                                                                      \
  X(AddToWide)    /* AddTo into an int64 variable, A, B and the variable all in the frame */       \
  X(AppendTo)     /* TargetVar := TargetVar (A) + B, a text grown in place */                      \
  X(ChainStart)   /* TargetVar := TargetVar (A) + B + ...: the first "+" (Dest: the value, */      \
                  /* Dest + 1: how far the text grew in place) */                                  \
  X(ChainStep)    /* the next "+ B" */                                                             \
  X(ChainEnd)     /* the chain's value stored */                                                   \
  X(AddImmediate) /* A in the frame and B the integer Immediate */                                 \
  X(SubtractImmediate)                                                                             \
  X(MultiplyImmediate)                                                                             \
  X(AddImmediateTo)                                                                                \
  X(AddImmediateToFrame) /* AddImmediateTo into a variable in the frame (a loop's counter) */      \
  X(SubtractImmediateTo)                                                                           \
  X(MultiplyImmediateTo)                                                                           \
  /* div, mod, and, or, xor: two 32-bit integers inline, and/or/xor two Booleans */                \
  QEV_CODE_FORMS(X, IntDiv)                                                                        \
  QEV_CODE_FORMS(X, Mod)                                                                           \
  QEV_CODE_FORMS(X, BitAnd)                                                                        \
  QEV_CODE_FORMS(X, BitOr)                                                                         \
  QEV_CODE_FORMS(X, BitXor)                                                                        \
  QEV_CODE_FORMS(X, IntDivTo)                                                                      \
  QEV_CODE_FORMS(X, ModTo)                                                                         \
  QEV_CODE_FORMS(X, BitAndTo)                                                                      \
  QEV_CODE_FORMS(X, BitOrTo)                                                                       \
  QEV_CODE_FORMS(X, BitXorTo)                                                                      \
  X(IntDivImmediate)                                                                               \
  X(ModImmediate)                                                                                  \
  X(BitAndImmediate)                                                                               \
  X(IntDivImmediateTo)                                                                             \
  X(ModImmediateTo)                                                                                \
  X(BitAndImmediateTo)                                                                             \
  X(Element) /* Dest := A[B], an element of an array or a character of a text */                   \
  /* an Element the next instruction only compares by the operator named (see FuseElementReads) */ \
  QEV_ELEMENT_COMPARISONS(X, ElementIs)                                                            \
  /* the same where the next one jumps on the comparison */                                        \
  QEV_ELEMENT_COMPARISONS(X, ElementJumpUnless)                                                    \
  X(ElementAppendTo) /* an Element of a text the next instruction, an AppendTo, appends */         \
  X(Unary)           /* Dest := op A */                                                            \
  X(Store)           /* TargetVar := A, as an assignment stores */                                 \
  X(StoreLeft)       /* the left side (an element, a member) of assignment Stmt := A */            \
  X(StoreElement)    /* TargetVar[B] := A, B a variable or an integer literal */                   \
  /* the same with the array and the index in the frame, no hook, and A in the frame (...Frame) */ \
  /* or a literal number or Boolean (...Literal) */                                                \
  X(StoreElementFrame)                                                                             \
  X(StoreElementLiteral)                                                                           \
  X(Truth)         /* jump to Target when A is false */                                            \
  X(JumpUnlessAnd) /* BitAnd and the Truth after it at once: to Target unless A and B */           \
  X(JumpUnlessOr)                                                                                  \
  X(JumpUnlessAndFrame) /* the same of two operands in the frame */                                \
  X(JumpUnlessOrFrame)                                                                             \
  /* a double comparison (A in the frame, B in the frame or a literal) whose truth only the */     \
  /* JumpUnlessAndFrame after it reads, as its B: both at once (see FuseConditionComparisons) */   \
  X(DoubleCompareThenAnd)                                                                          \
  X(DoubleCompareThenOr)                                                                           \
  /* the same with the comparison's operator in the op (Operation one of eoEq .. eoLessEq) */      \
  QEV_DOUBLE_CONDITIONS(X, And)                                                                    \
  QEV_DOUBLE_CONDITIONS(X, Or)                                                                     \
  /* the same of a comparison with a literal (...Literal) */                                       \
  X(CompareThenAnd)                                                                                \
  X(CompareThenOr)                                                                                 \
  /* the same where the and/or is a BitAndFrame (BitOrFrame), its value written into its Dest */   \
  X(CompareThenAndInto)                                                                            \
  X(CompareThenOrInto)                                                                             \
  X(CompareJump) /* jump to Target when (A op B) is false */                                       \
  QEV_CODE_FORMS(X, JumpUnlessEq)                                                                  \
  QEV_CODE_FORMS(X, JumpUnlessNotEq)                                                               \
  QEV_CODE_FORMS(X, JumpUnlessLess)                                                                \
  QEV_CODE_FORMS(X, JumpUnlessLessEq)                                                              \
  QEV_CODE_FORMS(X, JumpUnlessAbove)                                                               \
  QEV_CODE_FORMS(X, JumpUnlessAboveEq)                                                             \
  X(JumpUnlessEqImmediate)                                                                         \
  X(JumpUnlessNotEqImmediate)                                                                      \
  X(JumpUnlessLessImmediate)                                                                       \
  X(JumpUnlessLessEqImmediate)                                                                     \
  X(JumpUnlessAboveImmediate)                                                                      \
  X(JumpUnlessAboveEqImmediate)                                                                    \
  X(Jump) /* to Target; a jump backwards, or with Flag, stops a halted script */                   \
  X(Call) /* Dest := Func(arguments) */                                                            \
  /* a Call that became a FastCall of 0 to 4 arguments (only where instructions are threaded) */   \
  X(CallFast0) X(CallFast1) X(CallFast2) X(CallFast3) X(CallFast4)                                 \
  /* an AddImmediate (SubtractImmediate) whose value is the one argument of the FastCall after */ \
  /* it: both at once (only where instructions are threaded) */                                    \
  X(AddImmediateThenCall) X(SubtractImmediateThenCall)                                             \
  X(CallHost)       /* Dest := Func(arguments), a routine of the library */                        \
  X(CallMember)     /* Dest := a member of an object or class (Item), with arguments */            \
  X(CheckAssigned)  /* A, a variable a call statement leaves as its value, must hold one */        \
  X(Evaluate)       /* Dest := Expr, evaluated by the expression itself */                         \
  X(Statement)      /* runs Stmt; an end other than normal leaves or goes to a loop's end */       \
  X(ForStart)       /* a counting loop's bounds; to Target when it has no pass */                  \
  X(ForNext)        /* the next pass of a counting loop, at Target */                              \
  X(ForNextInFrame) /* the same with the loop's variable in the frame */                           \
  X(Return)         /* leaves the body with Result */                                              \
  QEV_DOUBLE_FORMS(X, Add)                                                                         \
  QEV_DOUBLE_FORMS(X, Subtract)                                                                    \
  QEV_DOUBLE_FORMS(X, Multiply)                                                                    \
  QEV_DOUBLE_FORMS(X, Divide)                                                                      \
  QEV_DOUBLE_FORMS(X, AddTo)                                                                       \
  QEV_DOUBLE_FORMS(X, SubtractTo)                                                                  \
  QEV_DOUBLE_FORMS(X, MultiplyTo)                                                                  \
  QEV_DOUBLE_FORMS(X, DivideTo)                                                                    \
  QEV_DOUBLE_FORMS(X, IsEq)                                                                        \
  QEV_DOUBLE_FORMS(X, IsNotEq)                                                                     \
  QEV_DOUBLE_FORMS(X, IsLess)                                                                      \
  QEV_DOUBLE_FORMS(X, IsLessEq)                                                                    \
  QEV_DOUBLE_FORMS(X, IsAbove)                                                                     \
  QEV_DOUBLE_FORMS(X, IsAboveEq)                                                                   \
  QEV_DOUBLE_FORMS(X, JumpUnlessEq)                                                                \
  QEV_DOUBLE_FORMS(X, JumpUnlessNotEq)                                                             \
  QEV_DOUBLE_FORMS(X, JumpUnlessLess)                                                              \
  QEV_DOUBLE_FORMS(X, JumpUnlessLessEq)                                                            \
  QEV_DOUBLE_FORMS(X, JumpUnlessAbove)                                                             \
  QEV_DOUBLE_FORMS(X, JumpUnlessAboveEq)                                                           \
  QEV_DOUBLE_PAIRS(X, AddDouble)                                                                   \
  QEV_DOUBLE_PAIRS(X, SubtractDouble)                                                              \
  QEV_DOUBLE_PAIRS(X, MultiplyDouble)                                                              \
  QEV_DOUBLE_PAIRS(X, DivideDouble)

// How a "...To" form stores its result: by the variable's declared type.
enum class TStoreKind : uint8_t {
  Integer, // integer: a 32-bit result as it is, anything else converted
  Any,     // untyped or variant: every result as it is
  Wide,    // int64: 32-bit results widened
  Real,    // double: integer results converted
};

enum class TCodeOp : uint8_t {
#define QEV_CODE_ENUM(name) name,
  QEV_CODE_OPS(QEV_CODE_ENUM)
#undef QEV_CODE_ENUM
};

struct TCodeInstr {
  // Where the run loop's code for Op is, once the routine has run (a compiler with computed jumps
  // goes from one instruction straight to the next one's code through it).
  mutable const void* Handler = nullptr;
  const TCodeInstr* TargetPc = nullptr; // the instruction at Target, once the body is complete
  TCodeOp Op = TCodeOp::Return;
  TExOperation Operation = eoNone;
  // Jump: look for a halt (every jump backwards, and some forwards); ForStart: the loop has a
  // lower bound to work out (A), else it starts at the statement's constant; ElementIs... and
  // ElementJumpUnless...: the element is the comparison's right operand (B), not its left.
  bool Flag = false;
  // An operand, argument or the target has read or write hooks (OwnHooks: only the engine's, so
  // whether they are set is a question for the engine).
  bool Hooked = false;
  bool OwnHooks = false;
  // Call: the routine has var parameters, which write back into the arguments.
  bool WritesBack = false;
  // Call: every argument is for a parameter of a plain type (a number or a Boolean), with none
  // left out: while no read hook is set, an argument of that very type is taken as it is.
  bool PlainArguments = false;
  // CallHost: the call is the expression's last item, whose value, when it is a variable's,
  // must be assigned.
  bool Final = false;
  // CallHost, CallMember: the last item of a call statement, whose value nothing reads.
  bool Discarded = false;
  // The first instruction of an expression's evaluation (where the statement tree would check
  // for the debugger), other than one that hands the expression over to check itself.
  bool StepPoint = false;
  // Store and the "...To" forms: the next instruction returns, or jumps back to Target (a loop's
  // next pass), and this one does it for it.
  enum class TThen : uint8_t { Next, Return, JumpBack };
  TThen Then = TThen::Next;
  // The "...To" forms: how the variable takes the result (an int64 also takes + - * of int64
  // operands on their 64-bit path).
  TStoreKind Store = TStoreKind::Integer;
  // Store: the number or Boolean type the variable is declared with, whose values it takes as
  // they are (NoKeptType for any other declaration).
  static constexpr TVarType NoKeptType = 0xffff;
  TVarType KeptType = NoKeptType;
  TScriptExitResult Result = erNormal;
  int32_t Target = 0;    // jump target
  int32_t Immediate = 0; // the "...Immediate" forms: B's value
  // B a literal: its character when it is a lasting one-character text, else -1 (a comparison of
  // one character with another reads it here instead of in the literal's text).
  int32_t LiteralChar = -1;
  // CompareThen...: the comparison's own op, for values their path does not take.
  TCodeOp Unfused = TCodeOp::Return;
  int32_t Dest = -1;       // the frame slot written (a temporary)
  int32_t TargetSlot = -1; // Store and counting loops: the variable's frame slot (-1: its own)
  // Dest's and TargetSlot's byte offsets in the frame, as TCodeOperand::At: the run loop reads a
  // slot it knows to be in the frame without scaling its number.
  int32_t DestAt = 0;
  int32_t TargetAt = 0;
  int32_t ArgFirst = 0; // Call: the arguments in TRoutineCode::fArgs
  int32_t ArgCount = 0;
  // Call: where ArgFirst points, once the routine has run (its arguments are complete then).
  mutable const TCodeOperand* Args = nullptr;
  int32_t BreakTarget = -1; // Statement: where a break and a continue inside it go (-1: leave)
  int32_t ContinueTarget = -1;
  TCodeOperand A, B;
  TExVariable* TargetVar = nullptr;  // Store and counting loops: the variable written
  TScriptExpression* Expr = nullptr; // the expression the instruction belongs to
  TScriptExpression* Left = nullptr; // Store: the assignment's left side (errors while storing)
  TScriptStatement* Stmt = nullptr;
  const TExItem* Item = nullptr; // Element: the index item, for the general path
  TScriptFunc* Func = nullptr;
  const TFuncParam* Params = nullptr; // Call: Func's parameters, and how many
  int32_t ParamTotal = 0;
  int32_t Line = 0; // Call: the line called from
  // Call: Func's compiled body once its first call built it, and whether it is framed code of
  // this engine (called without a native call).
  mutable TRoutineCode* Callee = nullptr;
  mutable bool CalleeKnown = false;
  mutable bool DirectCall = false;
  mutable bool CalleeReachesGlobals = true;
  // Call: a direct call that has run once (its callee's code is ready), with PlainArguments and
  // no hooks: its arguments take the plain way first.
  mutable bool PlainCall = false;
  // Call: a direct call whose return neither takes globals again nor passes var parameters back
  // (set with PlainCall, before the callee first runs).
  mutable bool PlainReturn = false;
  mutable const TCodeInstr* CalleeCode = nullptr; // Call: Callee's first instruction
  // Call: a PlainCall and PlainReturn whose arguments are all in the frame or literals, to a
  // callee that leaves the globals where they are and whose start values hold no text or array:
  // the call takes one test of this flag, the depth and the frame stack's room before it goes in.
  mutable bool FastCall = false;
  // A FastCall's arguments (at most FastArgsMax): the slot of this frame each is read from (its
  // byte offset) or the value held aside it reads (a literal), and its parameter's type; the
  // callee's frame size with its header, its variables after the parameters and their start
  // values, all read here rather than through the callee.
  static constexpr int FastArgsMax = 4;
  mutable int32_t FastArgSlot[FastArgsMax] = {};
  mutable const Variant* FastArgValue[FastArgsMax] = {};
  mutable TVarType FastArgType[FastArgsMax] = {};
  mutable int32_t CalleeSlots = 0;
  mutable int32_t CalleeLocals = 0;
  mutable const Variant* CalleeInitial = nullptr;
  // With PlainReturn: the byte offset of the callee's result slot (-1: none).
  mutable int32_t CalleeResult = -1;
  // CallMember: the host routine the member went to for objects of this C++ type, called straight
  // while the object is of it (DirectHostMember). CallHost: Func, when it is a host routine
  // (called without its generic entry).
  mutable const std::type_info* MemberType = nullptr;
  mutable THtHostFunc* MemberFunc = nullptr;
};

// The compiled code of one engine, each piece listed while it lives.
struct TCompiledCodes {
  std::mutex Lock;
  std::vector<TRoutineCode*> Codes;
};

class TRoutineCode {
public:
  ~TRoutineCode();
  TRoutineCode(const TRoutineCode&) = delete;
  TRoutineCode& operator=(const TRoutineCode&) = delete;
  // The compiled body of a script routine, or nil when it has nothing this form runs faster.
  static std::unique_ptr<TRoutineCode> Build(THtScriptParser& parser, TScriptFunc& func);
  // Statements of the main program (one of its loops) compiled the same way; its variables are
  // the globals.
  static std::unique_ptr<TRoutineCode> BuildMain(THtScriptParser& parser, TScriptStatement& tree);
  TScriptExitResult Run(Variant* frame);
  // A call of a framed routine: the frame's first slots hold its arguments (converted); its
  // other variables start from their initial values, and the result is moved out.
  void RunCall(TScriptFunc& func, Variant* frame, Variant& result) {
    for (int i = fParams; i < fLocals; ++i)
      frame[i] = fInitial[i - fParams];
    struct Outer {
      THtScriptParser& P;
      TScriptFunc* Func;
      ~Outer() { P.LocalFunc = Func; }
    } outer{fParser, fParser.LocalFunc};
    fParser.LocalFunc = &func;
    Run(frame);
    if (fResultSlot >= 0)
      result = std::move(frame[fResultSlot]);
  }
  bool Framed() const { return fFramed; }
  // The routine this is the body of (nil: statements of the main program).
  TScriptFunc* Func() const { return fFunc; }
  // Points every instruction at the code the run loop has for its op, or, while the debugger
  // watches, at the check that then goes on to it (htscriptparse.routinewatch.cpp). Code that has
  // not run yet is threaded when it first does.
  void Rethread(bool watch);
  const THtScriptParser* Engine() const { return &fParser; }
  int FrameSize() const { return fFrameSize; }
  // The main program's statements: runs them with their globals kept in the frame where it may
  // (see TGlobalsInFrame), else as the same code reading them in their variables; gives how
  // they ended (an exit leaves the program).
  TScriptExitResult RunMain();
  // Whether running this routine's code (and the routines it calls) reads or writes a global
  // variable where it is, or hands statements over that may: a call of it from the main program
  // then gives the globals back to their variables first.
  bool ReachesGlobals();

private:
  explicit TRoutineCode(THtScriptParser& parser);
  static std::unique_ptr<TRoutineCode> Build(THtScriptParser& parser, TScriptFunc* func,
                                             TScriptStatement& body);
  // `watch`: the run loop's code of the debugger's check, which every instruction goes through
  // while `watching`.
  void Thread(const void* const* handlers, const void* watch, bool watching);
  friend class TCodeBuilder;
  friend struct TGlobalsInFrame;
  THtScriptParser& fParser;
  std::shared_ptr<TCompiledCodes> fListedIn;
  TScriptFunc* fFunc = nullptr;
  std::vector<TCodeInstr> fCode;
  std::vector<TCodeOperand> fArgs;
  bool fFramed = false;
  bool fThreaded = false; // each instruction knows its Handler
  int fFrameSize = 0;
  int fParams = 0;
  int fLocals = 0;
  int fResultSlot = -1;
  std::vector<Variant> fInitial; // start values of the variables after the parameters
  bool fInitialPlain = true;     // no start value holds a text or an array
  // The main program: where the globals kept in the frame's first slots live otherwise, slot by
  // slot; the statements it was built from (nil: no global to keep) and the same code with every
  // global in its variable, built by InVariables when a run first needs it.
  std::vector<Variant*> fGlobalHomes;
  TScriptStatement* fMainTree = nullptr;
  int fGlobalSlots = 0;
  std::unique_ptr<TRoutineCode> fInVariables;
  TRoutineCode& InVariables();
  enum class TReach : uint8_t { Unknown, Checking, No, Yes };
  TReach fReachesGlobals = TReach::Unknown;
};

// Every frame has a header slot before its first one. It says whether a slot of the frame may
// have been given a text or an array, which the frame then lets go of when its run ends (a slot
// it misses keeps its value until the slot is written again, which lets go of it then).
inline void MarkCells(Variant* frame) {
  frame[-1].SetInt(varBoolean, 1);
}
inline bool MayHoldCells(const Variant* frame) {
  return frame[-1].RawInt() != 0;
}

// The frame of one run of a compiled routine entered by a native call: small ones on the native
// stack.
class TCodeFrame {
public:
  explicit TCodeFrame(int size) : fSize(size + 1) {
    fBase = fSize <= Inline ? reinterpret_cast<Variant*>(fInline)
                            : static_cast<Variant*>(::operator new(sizeof(Variant) * fSize));
    for (int i = 0; i < fSize; ++i)
      new (fBase + i) Variant();
  }
  ~TCodeFrame() {
    for (int i = 0; i < fSize; ++i)
      fBase[i].~Variant();
    if (fSize > Inline)
      ::operator delete(fBase);
  }
  TCodeFrame(const TCodeFrame&) = delete;
  TCodeFrame& operator=(const TCodeFrame&) = delete;
  Variant* Slots() const { return fBase + 1; }

private:
  static constexpr int Inline = 9;
  alignas(Variant) unsigned char fInline[Inline * sizeof(Variant)];
  Variant* fBase; // the header, then the slots
  int fSize;
};

} // namespace qev::client
