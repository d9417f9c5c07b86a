// The engine's intermediate code: instructions over the slots of a call frame, and the module that
// holds a compiled program or unit. Every name a module uses outside itself (routines, globals,
// members, classes) is kept as text and resolved when the module is loaded, so units compiled at
// different times bind late.
#pragma once

#include "extension/script/library.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qev::ext::script {

// Operand roles, used by the loader to check every instruction of a file it reads.
enum class Operand : uint8_t { None, Slot, Const, Imm, Target, Site, Global, ClassRef, Type };

#define QEV_SCRIPT_OPCODES(X)                                                                      \
  X(Nop, None, None, None)                                                                         \
  X(Move, Slot, Slot, None)                                                                        \
  X(LoadK, Slot, Const, None)                                                                      \
  X(LoadInt, Slot, Imm, None)                                                                      \
  X(LoadEmpty, Slot, None, None)                                                                   \
  X(LoadBool, Slot, Imm, None)                                                                     \
  X(GetGlobal, Slot, Global, None)                                                                 \
  X(SetGlobal, Global, Slot, None)                                                                 \
  X(Add, Slot, Slot, Slot)                                                                         \
  X(Sub, Slot, Slot, Slot)                                                                         \
  X(Mul, Slot, Slot, Slot)                                                                         \
  X(Div, Slot, Slot, Slot)                                                                         \
  X(Mod, Slot, Slot, Slot)                                                                         \
  X(BAnd, Slot, Slot, Slot)                                                                        \
  X(BOr, Slot, Slot, Slot)                                                                         \
  X(BXor, Slot, Slot, Slot)                                                                        \
  X(Shl, Slot, Slot, Slot)                                                                         \
  X(Shr, Slot, Slot, Slot)                                                                         \
  X(Eq, Slot, Slot, Slot)                                                                          \
  X(Ne, Slot, Slot, Slot)                                                                          \
  X(Lt, Slot, Slot, Slot)                                                                          \
  X(Le, Slot, Slot, Slot)                                                                          \
  X(Gt, Slot, Slot, Slot)                                                                          \
  X(Ge, Slot, Slot, Slot)                                                                          \
  X(AddII, Slot, Slot, Slot)                                                                       \
  X(SubII, Slot, Slot, Slot)                                                                       \
  X(MulII, Slot, Slot, Slot)                                                                       \
  X(DivII, Slot, Slot, Slot)                                                                       \
  X(ModII, Slot, Slot, Slot)                                                                       \
  X(AddIK, Slot, Slot, Imm)                                                                        \
  X(MulIK, Slot, Slot, Imm)                                                                        \
  X(DivIK, Slot, Slot, Imm)                                                                        \
  X(ModIK, Slot, Slot, Imm)                                                                        \
  X(BAndIK, Slot, Slot, Imm)                                                                       \
  X(Neg, Slot, Slot, None)                                                                         \
  X(Not, Slot, Slot, None)                                                                         \
  X(BNot, Slot, Slot, None)                                                                        \
  X(Conv, Slot, Type, None)                                                                        \
  X(Jmp, Target, None, None)                                                                       \
  X(JmpIf, Slot, Target, None)                                                                     \
  X(JmpIfNot, Slot, Target, None)                                                                  \
  X(JEq, Target, Slot, Slot)                                                                       \
  X(JNe, Target, Slot, Slot)                                                                       \
  X(JLt, Target, Slot, Slot)                                                                       \
  X(JLe, Target, Slot, Slot)                                                                       \
  X(JGt, Target, Slot, Slot)                                                                       \
  X(JGe, Target, Slot, Slot)                                                                       \
  X(JEqII, Target, Slot, Slot)                                                                     \
  X(JNeII, Target, Slot, Slot)                                                                     \
  X(JLtII, Target, Slot, Slot)                                                                     \
  X(JLeII, Target, Slot, Slot)                                                                     \
  X(JGtII, Target, Slot, Slot)                                                                     \
  X(JGeII, Target, Slot, Slot)                                                                     \
  X(JEqIK, Target, Slot, Imm)                                                                      \
  X(JNeIK, Target, Slot, Imm)                                                                      \
  X(JLtIK, Target, Slot, Imm)                                                                      \
  X(JLeIK, Target, Slot, Imm)                                                                      \
  X(JGtIK, Target, Slot, Imm)                                                                      \
  X(JGeIK, Target, Slot, Imm)                                                                      \
  X(IncJLtII, Target, Slot, Slot)                                                                  \
  X(IncJLeII, Target, Slot, Slot)                                                                  \
  X(IncJLtIK, Target, Slot, Imm)                                                                   \
  X(IncJLeIK, Target, Slot, Imm)                                                                   \
  X(Call, Site, Slot, Imm)                                                                         \
  X(LoadRoutine, Slot, Site, None)                                                                 \
  X(LoadClass, Slot, ClassRef, None)                                                               \
  X(GetMember, Slot, Slot, Site)                                                                   \
  X(SetMember, Slot, Site, Slot)                                                                   \
  X(CallMember, Site, Slot, Imm)                                                                   \
  X(GetMemberIdx, Site, Slot, Imm)                                                                 \
  X(SetMemberIdx, Site, Slot, Imm)                                                                 \
  X(GetIndex, Slot, Slot, Slot)                                                                    \
  X(SetIndex, Slot, Slot, Slot)                                                                    \
  X(NewArray, Slot, Slot, Imm)                                                                     \
  X(New, ClassRef, Slot, Imm)                                                                      \
  X(Ret, Slot, None, None)                                                                         \
  X(Ret0, None, None, None)                                                                        \
  X(Try, Target, Imm, None)                                                                        \
  X(EndTry, None, None, None)                                                                      \
  X(EnterFinally, None, None, None)                                                                \
  X(EndFinally, None, None, None)                                                                  \
  X(Leave, Target, Imm, None)                                                                      \
  X(Throw, Slot, None, None)                                                                       \
  X(GetIndexG, Slot, Global, Slot)                                                                 \
  X(SetIndexG, Global, Slot, Slot)                                                                 \
  X(AddDD, Slot, Slot, Slot)                                                                       \
  X(SubDD, Slot, Slot, Slot)                                                                       \
  X(MulDD, Slot, Slot, Slot)                                                                       \
  X(DivDD, Slot, Slot, Slot)                                                                       \
  X(JEqDD, Target, Slot, Slot)                                                                     \
  X(JNeDD, Target, Slot, Slot)                                                                     \
  X(JLtDD, Target, Slot, Slot)                                                                     \
  X(JLeDD, Target, Slot, Slot)                                                                     \
  X(JGtDD, Target, Slot, Slot)                                                                     \
  X(JGeDD, Target, Slot, Slot)                                                                     \
  X(AddDK, Slot, Slot, Const)                                                                      \
  X(SubDK, Slot, Slot, Const)                                                                      \
  X(MulDK, Slot, Slot, Const)                                                                      \
  X(DivDK, Slot, Slot, Const)                                                                      \
  X(JEqDK, Target, Slot, Const)                                                                    \
  X(JNeDK, Target, Slot, Const)                                                                    \
  X(JLtDK, Target, Slot, Const)                                                                    \
  X(JLeDK, Target, Slot, Const)                                                                    \
  X(JGtDK, Target, Slot, Const)                                                                    \
  X(JGeDK, Target, Slot, Const)                                                                    \
  X(AddToInt, Slot, Slot, Slot)                                                                    \
  X(SubToInt, Slot, Slot, Slot)                                                                    \
  X(MulToInt, Slot, Slot, Slot)                                                                    \
  X(GetIndexToInt, Slot, Slot, Slot)                                                               \
  X(GetIndexToString, Slot, Slot, Slot)                                                            \
  X(GetIndexAddToInt, Slot, Slot, Slot)                                                            \
  X(GetIndexJmpIf, Slot, Slot, Slot)                                                               \
  X(GetIndexJmpIfNot, Slot, Slot, Slot)                                                            \
  X(LoadBoolSetIndex, Slot, Imm, None)                                                             \
  X(AddIIJLtII, Slot, Slot, Slot)                                                                  \
  X(AddIIJLeII, Slot, Slot, Slot)                                                                  \
  X(AddIIJGtII, Slot, Slot, Slot)                                                                  \
  X(AddIIJGeII, Slot, Slot, Slot)                                                                  \
  X(AddIIJLtIK, Slot, Slot, Slot)                                                                  \
  X(AddIIJLeIK, Slot, Slot, Slot)                                                                  \
  X(AddIIJGtIK, Slot, Slot, Slot)                                                                  \
  X(AddIIJGeIK, Slot, Slot, Slot)                                                                  \
  X(AddIKJLtII, Slot, Slot, Imm)                                                                   \
  X(AddIKJLeII, Slot, Slot, Imm)                                                                   \
  X(AddIKJGtII, Slot, Slot, Imm)                                                                   \
  X(AddIKJGeII, Slot, Slot, Imm)                                                                   \
  X(AddIKJLtIK, Slot, Slot, Imm)                                                                   \
  X(AddIKJLeIK, Slot, Slot, Imm)                                                                   \
  X(AddIKJGtIK, Slot, Slot, Imm)                                                                   \
  X(AddIKJGeIK, Slot, Slot, Imm)                                                                   \
  QEV_SCRIPT_DOUBLE_PAIRS(X, AddDD, Slot)                                                          \
  QEV_SCRIPT_DOUBLE_PAIRS(X, SubDD, Slot)                                                          \
  QEV_SCRIPT_DOUBLE_PAIRS(X, MulDD, Slot)                                                          \
  QEV_SCRIPT_DOUBLE_PAIRS(X, AddDK, Const)                                                         \
  QEV_SCRIPT_DOUBLE_PAIRS(X, SubDK, Const)                                                         \
  QEV_SCRIPT_DOUBLE_PAIRS(X, MulDK, Const)

// An instruction on doubles followed by an addition, subtraction or multiplication of doubles
// (loaded forms, see FirstLoadedOp): the first's operands, its last a slot or a constant.
#define QEV_SCRIPT_DOUBLE_PAIRS(X, first, last)                                                    \
  X(first##AddDD, Slot, Slot, last)                                                                \
  X(first##SubDD, Slot, Slot, last)                                                                \
  X(first##MulDD, Slot, Slot, last)

enum class Op : uint8_t {
#define QEV_OP_ENUM(name, a, b, c) name,
  QEV_SCRIPT_OPCODES(QEV_OP_ENUM)
#undef QEV_OP_ENUM
      Count
};

// The instructions from here on are never written to a file nor read from one: loading puts them
// in place of an instruction whose result the next one uses at once (converts to an integer or a
// text, adds to an integer, tests, stores into an array, compares with a limit), so that the
// common case runs both in one dispatch. The next instruction stays where it was, for jumps that
// land on it and for the cases that take the general way; the pair's own operands are those of
// the first, the second's are read where it lies.
inline constexpr Op FirstLoadedOp = Op::AddToInt;

struct OpInfo {
  const char* name;
  Operand a, b, c;
};
const OpInfo& InfoOf(Op op);

struct Instr {
  Op op = Op::Nop;
  uint32_t a = 0, b = 0, c = 0;
};

// Where an argument came from, so that var parameters can be written back after a call, and the
// type the compiler knows it to have (a variable written back keeps its declared type, and a call
// whose arguments already have the types of the routine's parameters converts none of them).
struct ArgRef {
  enum class Kind : uint8_t { None, Local, Global };
  Kind kind = Kind::None;
  uint32_t index = 0;
  TypeKind type = TypeKind::Variant;
};

struct SiteDef {
  std::string name; // upper case; empty at a constructor site means the class's first one
  std::vector<ArgRef> args;
};

struct ParamInfo {
  std::string name;
  TypeKind kind = TypeKind::Variant;
  bool byRef = false;
};

struct FunctionCode {
  std::string name;
  std::vector<ParamInfo> params;
  TypeKind result = TypeKind::Variant;
  bool returnsValue = false;
  uint32_t slots = 0;
  std::vector<Instr> code;
  std::vector<uint32_t> lines;
};

struct GlobalDef {
  std::string name;
  TypeKind kind = TypeKind::Variant;
};

struct DefineDef {
  std::string name;
  Literal value;
};

// A compiled program or unit; functions[0] runs its top-level statements and main block.
struct ModuleCode {
  std::string unitName;
  bool isProgram = false;
  std::vector<std::string> units; // separately compiled units it includes, in order
  std::vector<DefineDef> defines;
  std::vector<GlobalDef> globals;
  std::vector<Literal> consts;
  std::vector<SiteDef> sites;
  std::vector<std::string> globalRefs; // upper-case names
  std::vector<std::string> classRefs;  // upper-case names
  std::vector<FunctionCode> functions;
};

// The versioned file form: a stale or foreign file gives a clear error, never a misread. The
// version changes whenever the instructions or their encoding do. Version 2 stored every number
// at a fixed width; version 4 added instructions (global arrays indexed in place, arithmetic and
// comparisons of doubles, whose operands the compiler makes doubles first) after the others, so
// files of versions 2 and 3 still load; version 5 added those of a double with a constant one (a
// double in the module's constants) in the same way.
inline constexpr uint32_t ModuleFormatVersion = 5;
inline constexpr uint32_t OldestModuleFormatVersion = 2;
std::string WriteModule(const ModuleCode& module);
// The checksum of a file's body in the given format version.
uint32_t ModuleChecksum(std::string_view body, uint32_t version);
bool ReadModule(std::string_view data, ModuleCode& out, std::string& error);
// Only the names of the units a file includes, read without the rest of its code.
bool ReadModuleUnits(std::string_view data, std::vector<std::string>& units, std::string& error);

} // namespace qev::ext::script
