// The file form of compiled modules. The header carries a magic text and a format version, the
// body a checksum; the reader checks every count, index and jump before anything runs, so a
// stale, foreign or damaged file is refused with a message instead of being misread.
#include "extension/script/bytecode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace qev::ext::script {

namespace {

constexpr char Magic[8] = {'Q', 'E', 'V', 'S', 'C', 'R', 'I', 'L'};
constexpr uint32_t MaxSlots = 65536;

const OpInfo OpTable[] = {
#define QEV_OP_INFO(name, a, b, c) {#name, Operand::a, Operand::b, Operand::c},
    QEV_SCRIPT_OPCODES(QEV_OP_INFO)
#undef QEV_OP_INFO
};

} // namespace

uint32_t ModuleChecksum(std::string_view body, uint32_t version) {
  if (version < 3) {
    uint32_t h = 2166136261u;
    for (unsigned char c : body) {
      h ^= c;
      h *= 16777619u;
    }
    return h;
  }
  // Eight bytes a step: the byte-wise sum was a tenth of a program's load.
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  for (; i + 8 <= body.size(); i += 8) {
    // The eight bytes read as a little-endian number, in one load where the machine is one.
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, body.data() + i, 8);
    } else {
      for (int k = 7; k >= 0; --k)
        word = (word << 8) | static_cast<unsigned char>(body[i + static_cast<size_t>(k)]);
    }
    h = (h ^ word) * 1099511628211ull;
  }
  for (; i < body.size(); ++i)
    h = (h ^ static_cast<unsigned char>(body[i])) * 1099511628211ull;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

namespace {

// Writes the current format: counts, indexes and operands as variable-length numbers (7 bits a
// byte, low first), line numbers as the signed step from the routine's previous instruction.
// Most of them are small, so the code is a third of its fixed-width size, and packing it at the
// highest level stays quick: long runs of zero bytes made the packer search its longest chains.
class Writer {
public:
  std::string out;
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) { Var(v); }
  void Var(uint64_t v) {
    while (v >= 0x80) {
      U8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    U8(static_cast<uint8_t>(v));
  }
  void Signed(int64_t v) { Var((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void Fixed32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out += s;
  }
  void Lit(const Literal& l) {
    U8(static_cast<uint8_t>(l.kind));
    switch (l.kind) {
    case Literal::Kind::Bool:
    case Literal::Kind::Int:
      Signed(l.i);
      break;
    case Literal::Kind::Double: {
      uint64_t bits;
      std::memcpy(&bits, &l.d, 8);
      Fixed32(static_cast<uint32_t>(bits));
      Fixed32(static_cast<uint32_t>(bits >> 32));
      break;
    }
    case Literal::Kind::String:
      Str(l.s);
      break;
    default:
      break;
    }
  }
};

// Reads the current format and the fixed-width one before it, which files compiled earlier use.
class Reader {
public:
  Reader(std::string_view d, bool compact) : data(d), compact(compact) {}
  std::string_view data;
  bool compact;
  size_t pos = 0;
  bool ok = true;

  uint8_t U8() {
    if (pos >= data.size()) {
      ok = false;
      return 0;
    }
    return static_cast<uint8_t>(data[pos++]);
  }
  uint32_t Fixed32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  // A number of at most `maxBits` bits; a longer encoding is refused.
  uint64_t Var(unsigned maxBits) {
    // Most numbers fit in one byte.
    if (pos < data.size() && !(static_cast<uint8_t>(data[pos]) & 0x80))
      return static_cast<uint8_t>(data[pos++]);
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
      const uint8_t byte = shift < maxBits ? U8() : 0;
      if (!ok || shift >= maxBits) {
        ok = false;
        return 0;
      }
      const uint64_t bits = byte & 0x7F;
      if (maxBits - shift < 7 && (bits >> (maxBits - shift)) != 0) {
        ok = false;
        return 0;
      }
      v |= bits << shift;
      if (!(byte & 0x80))
        return v;
    }
  }
  uint32_t U32() { return compact ? static_cast<uint32_t>(Var(32)) : Fixed32(); }
  int64_t Signed() {
    if (compact) {
      const uint64_t v = Var(64);
      return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
    }
    return static_cast<int64_t>(U64());
  }
  uint64_t U64() {
    uint64_t lo = Fixed32();
    return lo | (static_cast<uint64_t>(Fixed32()) << 32);
  }
  // A count of items that take at least `itemSize` bytes each (`compactSize` in the current
  // format) cannot exceed what is left.
  uint32_t Count(size_t itemSize, size_t compactSize) {
    uint32_t n = U32();
    if (ok && static_cast<uint64_t>(n) * (compact ? compactSize : itemSize) > data.size() - pos)
      ok = false;
    return ok ? n : 0;
  }
  std::string Str() {
    uint32_t n = Count(1, 1);
    if (!ok)
      return {};
    std::string s(data.substr(pos, n));
    pos += n;
    return s;
  }
  Literal Lit() {
    Literal l;
    uint8_t kind = U8();
    if (kind > static_cast<uint8_t>(Literal::Kind::String)) {
      ok = false;
      return l;
    }
    l.kind = static_cast<Literal::Kind>(kind);
    switch (l.kind) {
    case Literal::Kind::Bool:
    case Literal::Kind::Int:
      l.i = Signed();
      break;
    case Literal::Kind::Double: {
      uint64_t bits = U64();
      std::memcpy(&l.d, &bits, 8);
      break;
    }
    case Literal::Kind::String:
      l.s = Str();
      break;
    default:
      break;
    }
    return l;
  }
  // An instruction's line: the step from the previous one in the current format.
  uint32_t Line(int64_t& previous) {
    if (!compact)
      return Fixed32();
    const int64_t step = Signed();
    if (step < -previous || step > int64_t{UINT32_MAX} - previous) {
      ok = false;
      return 0;
    }
    previous += step;
    return static_cast<uint32_t>(previous);
  }
  TypeKind Kind() {
    uint8_t k = U8();
    if (k > static_cast<uint8_t>(TypeKind::Array))
      ok = false;
    return static_cast<TypeKind>(k);
  }
};

// Makes room for `count` items at once; a damaged count, which only the bytes left bound, makes
// room for no more than a large program has.
template <class T> uint32_t Reserved(std::vector<T>& items, uint32_t count) {
  items.reserve(std::min<uint32_t>(count, 1u << 16));
  return count;
}

bool CheckOperand(Operand role, uint32_t v, const FunctionCode& f, const ModuleCode& m) {
  switch (role) {
  case Operand::None:
  case Operand::Imm:
    return true;
  case Operand::Slot:
    return v < f.slots;
  case Operand::Const:
    return v < m.consts.size();
  case Operand::Target:
    return v < f.code.size();
  case Operand::Site:
    return v < m.sites.size();
  case Operand::Global:
    return v < m.globalRefs.size();
  case Operand::ClassRef:
    return v < m.classRefs.size();
  case Operand::Type:
    return v <= static_cast<uint32_t>(TypeKind::Array);
  }
  return false;
}

bool CheckFunction(const FunctionCode& f, const ModuleCode& m, std::string& error) {
  if (f.slots > MaxSlots || f.params.size() > f.slots || f.code.empty() ||
      f.lines.size() != f.code.size() || f.code.back().op != Op::Ret0) {
    error = "malformed routine " + f.name;
    return false;
  }
  for (const Instr& in : f.code) {
    const OpInfo& info = OpTable[static_cast<size_t>(in.op)];
    if (!CheckOperand(info.a, in.a, f, m) || !CheckOperand(info.b, in.b, f, m) ||
        !CheckOperand(info.c, in.c, f, m)) {
      error = std::string("bad operand of ") + info.name + " in " + f.name;
      return false;
    }
    // The interpreter divides by these without a check: the compiler never emits 0 or -1.
    if ((in.op == Op::DivIK || in.op == Op::ModIK) &&
        (static_cast<int32_t>(in.c) == 0 || static_cast<int32_t>(in.c) == -1)) {
      error = std::string("bad divisor of ") + info.name + " in " + f.name;
      return false;
    }
    // The interpreter reads these constants as doubles without a look at their kind.
    if (in.op >= Op::AddDK && in.op <= Op::JGeDK && m.consts[in.c].kind != Literal::Kind::Double) {
      error = std::string("constant of ") + info.name + " in " + f.name + " is no double";
      return false;
    }
    uint64_t windowEnd = 0;
    switch (in.op) {
    case Op::Call:
    case Op::CallMember:
    case Op::GetMemberIdx:
    case Op::New:
      windowEnd = uint64_t{in.b} + 1 + in.c;
      break;
    case Op::SetMemberIdx:
      windowEnd = uint64_t{in.b} + 2 + in.c;
      break;
    case Op::NewArray:
      windowEnd = uint64_t{in.b} + in.c;
      break;
    default:
      break;
    }
    if (windowEnd > f.slots) {
      error = std::string("call window out of range in ") + f.name;
      return false;
    }
    const SiteDef* site = nullptr;
    if (info.a == Operand::Site)
      site = &m.sites[in.a];
    else if (info.b == Operand::Site)
      site = &m.sites[in.b];
    else if (info.c == Operand::Site)
      site = &m.sites[in.c];
    if (site)
      for (const ArgRef& r : site->args)
        if ((r.kind == ArgRef::Kind::Local && r.index >= f.slots) ||
            (r.kind == ArgRef::Kind::Global && r.index >= m.globalRefs.size())) {
          error = "bad argument reference in " + f.name;
          return false;
        }
  }
  return true;
}

} // namespace

const OpInfo& InfoOf(Op op) {
  return OpTable[static_cast<size_t>(op)];
}

std::string WriteModule(const ModuleCode& m) {
  Writer w;
  w.Str(m.unitName);
  w.U8(m.isProgram);
  w.U32(static_cast<uint32_t>(m.units.size()));
  for (const std::string& u : m.units)
    w.Str(u);
  w.U32(static_cast<uint32_t>(m.defines.size()));
  for (const DefineDef& d : m.defines) {
    w.Str(d.name);
    w.Lit(d.value);
  }
  w.U32(static_cast<uint32_t>(m.globals.size()));
  for (const GlobalDef& g : m.globals) {
    w.Str(g.name);
    w.U8(static_cast<uint8_t>(g.kind));
  }
  w.U32(static_cast<uint32_t>(m.consts.size()));
  for (const Literal& l : m.consts)
    w.Lit(l);
  w.U32(static_cast<uint32_t>(m.sites.size()));
  for (const SiteDef& s : m.sites) {
    w.Str(s.name);
    w.U32(static_cast<uint32_t>(s.args.size()));
    for (const ArgRef& r : s.args) {
      w.U8(static_cast<uint8_t>(r.kind));
      w.U32(r.index);
      w.U8(static_cast<uint8_t>(r.type));
    }
  }
  w.U32(static_cast<uint32_t>(m.globalRefs.size()));
  for (const std::string& g : m.globalRefs)
    w.Str(g);
  w.U32(static_cast<uint32_t>(m.classRefs.size()));
  for (const std::string& c : m.classRefs)
    w.Str(c);
  w.U32(static_cast<uint32_t>(m.functions.size()));
  for (const FunctionCode& f : m.functions) {
    w.Str(f.name);
    w.U32(static_cast<uint32_t>(f.params.size()));
    for (const ParamInfo& p : f.params) {
      w.Str(p.name);
      w.U8(static_cast<uint8_t>(p.kind));
      w.U8(p.byRef);
    }
    w.U8(static_cast<uint8_t>(f.result));
    w.U8(f.returnsValue);
    w.U32(f.slots);
    w.U32(static_cast<uint32_t>(f.code.size()));
    int64_t line = 0;
    for (size_t i = 0; i < f.code.size(); ++i) {
      const Instr& in = f.code[i];
      w.U8(static_cast<uint8_t>(in.op));
      w.U32(in.a);
      w.U32(in.b);
      w.U32(in.c);
      w.Signed(int64_t{f.lines[i]} - line);
      line = f.lines[i];
    }
  }
  Writer file;
  file.out.append(Magic, sizeof Magic);
  file.Fixed32(ModuleFormatVersion);
  file.Fixed32(static_cast<uint32_t>(w.out.size()));
  file.out += w.out;
  file.Fixed32(ModuleChecksum(w.out, ModuleFormatVersion));
  return file.out;
}

namespace {

// The checked body of a file and the version it was written in; none, with the error, otherwise.
std::optional<std::string_view> CheckedBody(std::string_view data, uint32_t& version,
                                            std::string& error) {
  if (data.size() < sizeof Magic + 12 || std::memcmp(data.data(), Magic, sizeof Magic) != 0) {
    error = "Not a compiled script file";
    return std::nullopt;
  }
  Reader head(data.substr(sizeof Magic), false);
  version = head.Fixed32();
  if (version < OldestModuleFormatVersion || version > ModuleFormatVersion) {
    error = "Compiled script file of format version " + std::to_string(version) +
            ", this engine reads versions " + std::to_string(OldestModuleFormatVersion) + " to " +
            std::to_string(ModuleFormatVersion) + "; recompile it";
    return std::nullopt;
  }
  uint32_t size = head.Fixed32();
  std::string_view rest = data.substr(sizeof Magic + 8);
  if (rest.size() != uint64_t{size} + 4) {
    error = "Compiled script file is truncated or has extra data";
    return std::nullopt;
  }
  std::string_view body = rest.substr(0, size);
  Reader tail(rest.substr(size), false);
  if (tail.Fixed32() != ModuleChecksum(body, version)) {
    error = "Compiled script file is damaged (checksum mismatch)";
    return std::nullopt;
  }
  return body;
}

// The head every file starts with: the unit's name, its kind and the units it includes.
bool ReadHead(Reader& r, ModuleCode& m) {
  m.unitName = r.Str();
  m.isProgram = r.U8() != 0;
  for (uint32_t n = Reserved(m.units, r.Count(4, 1)); r.ok && n; --n)
    m.units.push_back(r.Str());
  return r.ok;
}

} // namespace

bool ReadModuleUnits(std::string_view data, std::vector<std::string>& units, std::string& error) {
  units.clear();
  uint32_t version = 0;
  const std::optional<std::string_view> body = CheckedBody(data, version, error);
  if (!body)
    return false;
  ModuleCode head;
  Reader r(*body, version >= 3);
  if (!ReadHead(r, head)) {
    error = "Compiled script file is damaged";
    return false;
  }
  units = std::move(head.units);
  return true;
}

bool ReadModule(std::string_view data, ModuleCode& m, std::string& error) {
  m = ModuleCode{};
  uint32_t version = 0;
  const std::optional<std::string_view> body = CheckedBody(data, version, error);
  if (!body)
    return false;
  Reader r(*body, version >= 3);
  ReadHead(r, m);
  for (uint32_t n = Reserved(m.defines, r.Count(5, 2)); r.ok && n; --n) {
    DefineDef d;
    d.name = r.Str();
    d.value = r.Lit();
    m.defines.push_back(std::move(d));
  }
  for (uint32_t n = Reserved(m.globals, r.Count(5, 2)); r.ok && n; --n) {
    GlobalDef g;
    g.name = r.Str();
    g.kind = r.Kind();
    m.globals.push_back(std::move(g));
  }
  for (uint32_t n = Reserved(m.consts, r.Count(1, 1)); r.ok && n; --n)
    m.consts.push_back(r.Lit());
  for (uint32_t n = Reserved(m.sites, r.Count(8, 2)); r.ok && n; --n) {
    SiteDef s;
    s.name = r.Str();
    for (uint32_t k = Reserved(s.args, r.Count(6, 3)); r.ok && k; --k) {
      ArgRef a;
      uint8_t kind = r.U8();
      if (kind > static_cast<uint8_t>(ArgRef::Kind::Global))
        r.ok = false;
      a.kind = static_cast<ArgRef::Kind>(kind);
      a.index = r.U32();
      uint8_t type = r.U8();
      if (type > static_cast<uint8_t>(TypeKind::Array))
        r.ok = false;
      a.type = static_cast<TypeKind>(type);
      s.args.push_back(a);
    }
    m.sites.push_back(std::move(s));
  }
  for (uint32_t n = Reserved(m.globalRefs, r.Count(4, 1)); r.ok && n; --n)
    m.globalRefs.push_back(r.Str());
  for (uint32_t n = Reserved(m.classRefs, r.Count(4, 1)); r.ok && n; --n)
    m.classRefs.push_back(r.Str());
  for (uint32_t n = Reserved(m.functions, r.Count(20, 6)); r.ok && n; --n) {
    FunctionCode f;
    f.name = r.Str();
    for (uint32_t k = Reserved(f.params, r.Count(6, 3)); r.ok && k; --k) {
      ParamInfo p;
      p.name = r.Str();
      p.kind = r.Kind();
      p.byRef = r.U8() != 0;
      f.params.push_back(std::move(p));
    }
    f.result = r.Kind();
    f.returnsValue = r.U8() != 0;
    f.slots = r.U32();
    uint32_t count = r.Count(17, 5);
    int64_t line = 0;
    f.code.reserve(count);
    f.lines.reserve(count);
    for (; r.ok && count; --count) {
      Instr in;
      uint8_t op = r.U8();
      if (op >= static_cast<uint8_t>(FirstLoadedOp))
        r.ok = false;
      in.op = static_cast<Op>(op);
      in.a = r.U32();
      in.b = r.U32();
      in.c = r.U32();
      f.code.push_back(in);
      f.lines.push_back(r.Line(line));
    }
    m.functions.push_back(std::move(f));
  }
  if (!r.ok || r.pos != body->size()) {
    error = "Compiled script file is malformed";
    return false;
  }
  if (m.functions.empty()) {
    error = "Compiled script file has no code";
    return false;
  }
  for (const FunctionCode& f : m.functions)
    if (!CheckFunction(f, m, error)) {
      error = "Compiled script file is malformed: " + error;
      return false;
    }
  return true;
}

} // namespace qev::ext::script
