// Routines that a script declares `external`: the library is loaded by name on the first call
// through the platform's dynamic loading, and arguments go in 32-bit slots (pointers to
// NUL-terminated UTF-16 copies for texts). A script from the service may name a library only
// by its plain name, so that no downloaded script can load a file of its choice as native code.
#include "client/scripter/htscriptparse.hostcalls.h"
#include "common/utf.h"
#include "platform/dynlib.h"

namespace qev::client {

namespace {

#if defined(_WIN32) && defined(__i386__)
// The called routine removes its own arguments from the stack under this convention, so a call
// with the wrong convention or argument count would leave the stack pointer off. Other targets use
// the compiler's default.
#define QEV_EXTERNAL_CALL __attribute__((stdcall))
#else
#define QEV_EXTERNAL_CALL
#endif

// Bounds both the slot array in CallExternal and the longest signature CallWith can form; raising
// it needs a new case there too.
constexpr int MaxExternalParams = 8;
using TArg = intptr_t;

// True for a slash, a backslash, a colon or two dots in a row: "sound.dll" passes, while
// "C:sound.dll" and "a..b" do not.
bool HoldsPath(const std::u16string& name) {
  return name.find_first_of(u"/\\:") != std::u16string::npos || name.find(u"..") != name.npos;
}

// Casts the address to a signature with exactly count parameters. The default case passes eight,
// so the caller must have ruled out larger counts.
TArg CallWith(void* address, const TArg* a, int count) {
  switch (count) {
  case 0:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)()>(address)();
  case 1:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg)>(address)(a[0]);
  case 2:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg)>(address)(a[0], a[1]);
  case 3:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg, TArg)>(address)(a[0], a[1], a[2]);
  case 4:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg, TArg, TArg)>(address)(a[0], a[1],
                                                                                       a[2], a[3]);
  case 5:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg, TArg, TArg, TArg)>(address)(
        a[0], a[1], a[2], a[3], a[4]);
  case 6:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg, TArg, TArg, TArg, TArg)>(address)(
        a[0], a[1], a[2], a[3], a[4], a[5]);
  case 7:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg, TArg, TArg, TArg, TArg, TArg)>(
        address)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
  default:
    return reinterpret_cast<TArg(QEV_EXTERNAL_CALL*)(TArg, TArg, TArg, TArg, TArg, TArg, TArg,
                                                     TArg)>(address)(a[0], a[1], a[2], a[3], a[4],
                                                                     a[5], a[6], a[7]);
  }
}

// The loaded library and routine of one external declaration.
struct TExternalBinding {
  // Address points into Library, so both live in one binding. A null Address means the routine has
  // yet to be found.
  std::unique_ptr<platform::DynamicLibrary> Library;
  void* Address = nullptr;
};

void CallExternal(THtScriptParser& p, TScriptFunc& f, TExternalBinding& binding, TSlot* args,
                  int count, Variant& result) {
  // Address is set last, so a failed load or lookup is tried again on the next call, and a success
  // skips this block from then on. The steps rely on RuntimeError not returning.
  if (!binding.Address) {
    // Tested before loading, because loading a library can already run its start-up code.
    if (HostStateOf(p).Origin == TScriptOrigin::Service && HoldsPath(f.DllName))
      p.RuntimeError(u"Library '" + f.DllName +
                     u"' is refused: a script from the service names libraries without a path");
    binding.Library = platform::DynamicLibrary::Load(common::Utf16ToUtf8(f.DllName));
    if (!binding.Library)
      p.RuntimeError(u"Can't load library '" + f.DllName + u"'");
    binding.Address = binding.Library->Symbol(common::Utf16ToUtf8(f.Name));
    if (!binding.Address)
      p.RuntimeError(u"Function '" + f.Name + u"' not found in module '" + f.DllName + u"'");
  }
  const int declared = static_cast<int>(f.Params.size());
  if (declared > MaxExternalParams)
    p.RuntimeError(u"Incorrect external function parameter type");
  TArg slots[MaxExternalParams] = {};
  std::vector<std::u16string> texts; // keeps the text arguments alive for the call
  // At most one text per parameter, so the vector never reallocates. Growth would move short
  // strings, whose characters lie inside the string object, and leave earlier slots dangling.
  texts.reserve(declared);
  for (int i = 0; i < declared; ++i) {
    const Variant v = HostArgument(f, args, count, i);
    switch (f.Params[i].ParamType) {
    case varSmallint:
      // Keeps the low 16 bits with their sign: 40000 goes out as -25536.
      slots[i] = static_cast<int16_t>(v.AsInteger());
      break;
    case varInteger:
    case varBoolean:
    case varByte:
      slots[i] = v.Type() == varBoolean ? (v.AsBoolean() ? 1 : 0) : v.AsInteger();
      break;
    case varOleStr:
      texts.push_back(HostString(v));
      // The pointer is good only until CallExternal returns.
      slots[i] = reinterpret_cast<TArg>(texts.back().c_str());
      break;
    default:
      p.RuntimeError(u"Incorrect external function parameter type");
    }
  }
  // Checked ahead of the call, so an unsupported result type fails before the routine has had any
  // effect.
  switch (f.ResultType) {
  case varEmpty:
  case varSmallint:
  case varInteger:
  case varBoolean:
  case varObject:
    break;
  default:
    p.RuntimeError(u"Incorrect external function result type");
  }
  const TArg r = CallWith(binding.Address, slots, declared);
  switch (f.ResultType) {
  case varEmpty:
    result = Variant(int32_t{0});
    break;
  case varSmallint:
    result = Variant(static_cast<int32_t>(static_cast<uint16_t>(r)));
    break;
  case varBoolean:
    // Only the low byte counts, and the script gets an integer: 0x0101 gives 1.
    result = Variant(static_cast<int32_t>(static_cast<uint8_t>(r)));
    break;
  case varObject:
    result = Variant::OfHandle(static_cast<uint32_t>(r));
    break;
  default:
    result = Variant(static_cast<int32_t>(r));
    break;
  }
}

} // namespace

// Loads nothing itself: it installs the MagicFunc that TScriptFunc::Run tries first. Routines that
// already have one are skipped, so a second pass changes nothing.
void BindExternalRoutines(THtScriptParser& engine) {
  ForEachRoutine(engine, [](std::u16string_view, TScriptFunc& f) {
    if (f.DllName.empty() || f.MagicFunc)
      return;
    TScriptFunc* func = &f;
    // Shared so that copies of the closure use one binding; the raw func pointer requires the
    // routine to stay at its address.
    auto binding = std::make_shared<TExternalBinding>();
    func->MagicFunc = [func, binding](THtScriptParser& p, TSlot* args, int count, Variant& result) {
      CallExternal(p, *func, *binding, args, count, result);
    };
  });
}

} // namespace qev::client
