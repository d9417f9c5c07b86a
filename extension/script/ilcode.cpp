// The file form of compiled modules. The header carries a magic text and a format version, the
// body a checksum; the reader checks every count, index and jump before anything runs, so a
// stale, foreign or damaged file is refused with a message instead of being misread.
#include "extension/script/bytecode.h"

#include <cstring>

namespace qev::ext::script {

namespace {

constexpr char Magic[8] = {'Q', 'E', 'V', 'S', 'C', 'R', 'I', 'L'};
constexpr uint32_t MaxSlots = 65536;

const OpInfo OpTable[] = {
#define QEV_OP_INFO(name, a, b, c) {#name, Operand::a, Operand::b, Operand::c},
    QEV_SCRIPT_OPCODES(QEV_OP_INFO)
#undef QEV_OP_INFO
};

uint32_t Checksum(std::string_view data) {
  uint32_t h = 2166136261u;
  for (unsigned char c : data) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

class Writer {
public:
  std::string out;
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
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
      U64(static_cast<uint64_t>(l.i));
      break;
    case Literal::Kind::Double: {
      uint64_t bits;
      std::memcpy(&bits, &l.d, 8);
      U64(bits);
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

class Reader {
public:
  explicit Reader(std::string_view d) : data(d) {}
  std::string_view data;
  size_t pos = 0;
  bool ok = true;

  uint8_t U8() {
    if (pos >= data.size()) {
      ok = false;
      return 0;
    }
    return static_cast<uint8_t>(data[pos++]);
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
  }
  // A count of items that take at least `itemSize` bytes each cannot exceed what is left.
  uint32_t Count(size_t itemSize) {
    uint32_t n = U32();
    if (ok && static_cast<uint64_t>(n) * itemSize > data.size() - pos)
      ok = false;
    return ok ? n : 0;
  }
  std::string Str() {
    uint32_t n = Count(1);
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
      l.i = static_cast<int64_t>(U64());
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
  TypeKind Kind() {
    uint8_t k = U8();
    if (k > static_cast<uint8_t>(TypeKind::Array))
      ok = false;
    return static_cast<TypeKind>(k);
  }
};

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
    for (size_t i = 0; i < f.code.size(); ++i) {
      const Instr& in = f.code[i];
      w.U8(static_cast<uint8_t>(in.op));
      w.U32(in.a);
      w.U32(in.b);
      w.U32(in.c);
      w.U32(f.lines[i]);
    }
  }
  Writer file;
  file.out.append(Magic, sizeof Magic);
  file.U32(ModuleFormatVersion);
  file.U32(static_cast<uint32_t>(w.out.size()));
  file.out += w.out;
  file.U32(Checksum(w.out));
  return file.out;
}

bool ReadModule(std::string_view data, ModuleCode& m, std::string& error) {
  m = ModuleCode{};
  if (data.size() < sizeof Magic + 12 || std::memcmp(data.data(), Magic, sizeof Magic) != 0) {
    error = "Not a compiled script file";
    return false;
  }
  Reader head(data.substr(sizeof Magic));
  uint32_t version = head.U32();
  if (version != ModuleFormatVersion) {
    error = "Compiled script file of format version " + std::to_string(version) +
            ", this engine reads version " + std::to_string(ModuleFormatVersion) + "; recompile it";
    return false;
  }
  uint32_t size = head.U32();
  std::string_view rest = data.substr(sizeof Magic + 8);
  if (rest.size() != uint64_t{size} + 4) {
    error = "Compiled script file is truncated or has extra data";
    return false;
  }
  std::string_view body = rest.substr(0, size);
  Reader tail(rest.substr(size));
  if (tail.U32() != Checksum(body)) {
    error = "Compiled script file is damaged (checksum mismatch)";
    return false;
  }
  Reader r(body);
  m.unitName = r.Str();
  m.isProgram = r.U8() != 0;
  for (uint32_t n = r.Count(4); r.ok && n; --n)
    m.units.push_back(r.Str());
  for (uint32_t n = r.Count(5); r.ok && n; --n) {
    DefineDef d;
    d.name = r.Str();
    d.value = r.Lit();
    m.defines.push_back(std::move(d));
  }
  for (uint32_t n = r.Count(5); r.ok && n; --n) {
    GlobalDef g;
    g.name = r.Str();
    g.kind = r.Kind();
    m.globals.push_back(std::move(g));
  }
  for (uint32_t n = r.Count(1); r.ok && n; --n)
    m.consts.push_back(r.Lit());
  for (uint32_t n = r.Count(8); r.ok && n; --n) {
    SiteDef s;
    s.name = r.Str();
    for (uint32_t k = r.Count(6); r.ok && k; --k) {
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
  for (uint32_t n = r.Count(4); r.ok && n; --n)
    m.globalRefs.push_back(r.Str());
  for (uint32_t n = r.Count(4); r.ok && n; --n)
    m.classRefs.push_back(r.Str());
  for (uint32_t n = r.Count(20); r.ok && n; --n) {
    FunctionCode f;
    f.name = r.Str();
    for (uint32_t k = r.Count(6); r.ok && k; --k) {
      ParamInfo p;
      p.name = r.Str();
      p.kind = r.Kind();
      p.byRef = r.U8() != 0;
      f.params.push_back(std::move(p));
    }
    f.result = r.Kind();
    f.returnsValue = r.U8() != 0;
    f.slots = r.U32();
    uint32_t count = r.Count(17);
    f.code.reserve(count);
    f.lines.reserve(count);
    for (; r.ok && count; --count) {
      Instr in;
      uint8_t op = r.U8();
      if (op >= static_cast<uint8_t>(Op::Count))
        r.ok = false;
      in.op = static_cast<Op>(op);
      in.a = r.U32();
      in.b = r.U32();
      in.c = r.U32();
      f.code.push_back(in);
      f.lines.push_back(r.U32());
    }
    m.functions.push_back(std::move(f));
  }
  if (!r.ok || r.pos != body.size()) {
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
