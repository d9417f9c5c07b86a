// Every declaration the client's units and the built-in library register, read by the scanner
// that registration uses, gives the same parameters, counts and result as the compiler's parser
// gives for it. A program of its own: it registers the product's whole set of units in its
// process, which the shell's other tests do not.
#include "client/qevAr.services.h"
#include "client/scripter/htscriptparse.hostdecl.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/shell/Interf.custom.globals.h"
#include "client/shell/lib_qev.h"
#include "common/utf.h"
#include "platform/win_sim.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The client's start loads fontconfig, which keeps its caches until the process ends; the leak
// checker of the sanitizer build would count them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so";
}

namespace qev::client {
namespace {

bool SameSignature(const THostSignature& a, const THostSignature& b) {
  if (a.ParamCount != b.ParamCount || a.MinParamCount != b.MinParamCount ||
      a.ResultType != b.ResultType || a.ResultClass != b.ResultClass ||
      a.Params.size() != b.Params.size())
    return false;
  for (size_t i = 0; i < a.Params.size(); ++i) {
    const TFuncParam& p = a.Params[i];
    const TFuncParam& q = b.Params[i];
    if (p.Name != q.Name || p.VarFlag != q.VarFlag || p.ParamType != q.ParamType ||
        p.ParamClass != q.ParamClass || p.DefaultValue.Type() != q.DefaultValue.Type() ||
        (!p.DefaultValue.IsEmptyOrNull() && !VarEquals(p.DefaultValue, q.DefaultValue)))
      return false;
  }
  return true;
}

// The text after the routine's name, as registration gave it ("function add(s: string): x").
std::u16string_view RestOf(std::u16string_view declaration) {
  const size_t kind = declaration.find(u' ');
  declaration.remove_prefix(kind == std::u16string_view::npos ? 0 : kind + 1);
  return declaration.substr(std::min(declaration.find_first_of(u"(:;"), declaration.size()));
}

// Loading the library into the host registers nothing: the units wait for the script engine's
// first use, and the first name a script looks up brings all of them in, after the built-in
// library and in their order. First in its program: nothing may have used the engine before.
TEST(UnitRegistrations, TheInitialisationLeavesEveryUnitToTheEnginesFirstUse) {
  qev::platform::ScopedSimWindowSystem sim;
  std::vector<std::string> ran;
  TClientLibraryServices services = MakeClientServices();
  services.UpperUnits.push_back({"probe", [&ran](THtScriptParser& engine) {
                                   ran.push_back(engine.FindFunction(u"inttostr") &&
                                                         engine.FindConst(u"clrdefault")
                                                     ? "after the library and the toolkit"
                                                     : "too early");
                                 }});
  common::testing::TTempFolder temp("qev_registrations_");
  const std::u16string root = temp.Path().u16string();
  const std::u16string config = (temp.Path() / "config").u16string();
  const std::u16string logs = (temp.Path() / "logs").u16string();
  const std::u16string tmp = (temp.Path() / "tmp").u16string();
  ASSERT_TRUE(
      ClientInitialize(services, nullptr, root.c_str(), config.c_str(), logs.c_str(), tmp.c_str()));
  EXPECT_TRUE(ran.empty());
  // Made only now, and still without the library or the units.
  THtScriptGlobal& global = GetScriptGlobalForEngines();
  ASSERT_FALSE(global.LibraryRegistered()) << "the first test of its process";
  EXPECT_TRUE(ran.empty());

  THtScriptParser script(u"got := clrDefault;");
  script.Compile();
  script.Run();
  EXPECT_EQ(script.GetVar(u"got").ToText(), u"144");
  EXPECT_EQ(ran, std::vector<std::string>{"after the library and the toolkit"});
  EXPECT_TRUE(RegisterUnits(services)) << "the first outcome, and nothing registered twice";
  EXPECT_EQ(ran.size(), 1u);
  // The host stops the library before it exits, which ends the preparation; this test does not,
  // and a thread joined while the program exits can hang it on Windows.
  AwaitPreparation();
}

TEST(UnitRegistrations, EveryDeclarationReadsAsTheCompilersParserReadsIt) {
  qev::platform::ScopedSimWindowSystem sim;
  ASSERT_TRUE(RegisterUnits(MakeClientServices()));
  THtScriptGlobal& global = GetScriptGlobal();
  std::vector<const THtHostFunc*> routines;
  auto take = [&](const TScriptFunc* f) {
    if (const auto* host = dynamic_cast<const THtHostFunc*>(f))
      routines.push_back(host);
  };
  ForEachRoutine(global, [&](std::u16string_view, TScriptFunc& f) { take(&f); });
  for (const auto& [name, cls] : global.Classes) {
    EnsureHostMembers(*cls);
    for (const auto& [key, f] : cls->Methods)
      take(f.get());
    for (const auto& f : cls->MoreOverloads)
      take(f.get());
  }
  int scanned = 0;
  for (const THtHostFunc* f : routines) {
    const std::u16string_view rest = RestOf(f->Declaration);
    const std::optional<THostSignature> read = ScanHostSignature(global, rest);
    if (!read)
      continue;
    ++scanned;
    EXPECT_TRUE(SameSignature(*read, ParseHostSignature(global, rest)))
        << common::Utf16ToUtf8(f->Declaration);
  }
  // The client registers well over a thousand host routines; nearly all are plain.
  EXPECT_GT(scanned, 1000) << "of " << routines.size();
}

// The library's own registration leaves every global function of interfaces as its table gives
// it, also those whose names a unit before it registered (the toolkit's copytoclipboard, the
// engine's Copy).
TEST(UnitRegistrations, TheInterfacesGlobalFunctionsAreTheOnesScriptsSee) {
  qev::platform::ScopedSimWindowSystem sim;
  ASSERT_TRUE(RegisterUnits(MakeClientServices()));
  THtScriptGlobal& global = GetScriptGlobal();
  for (const TGlobalFunctionInfo& info : InterfaceGlobalFunctions()) {
    const TScriptFunc* f = global.FindProcedure(LowerName(info.Name));
    ASSERT_NE(f, nullptr) << common::Utf16ToUtf8(info.Name);
    EXPECT_EQ(f->Declaration, info.Declaration) << common::Utf16ToUtf8(info.Name);
    EXPECT_EQ(f->ParamCount, info.MaxCount) << common::Utf16ToUtf8(info.Name);
  }
}

// Room programs see every layer of every room kind and the game classes through the library's
// own unit list, not only where a test registers them.
TEST(UnitRegistrations, RoomProgramsSeeEveryRoomAndGameClass) {
  qev::platform::ScopedSimWindowSystem sim;
  ASSERT_TRUE(RegisterUnits(MakeClientServices()));
  THtScriptGlobal& global = GetScriptGlobal();
  for (const char16_t* name : {u"TCustomRoomConfig",
                               u"TCustomRoomCtrl",
                               u"TCustomRoomInterf",
                               u"TUserRoomConfig",
                               u"TUserRoomCtrl",
                               u"TUserRoomInterf",
                               u"TChatRoomConfig",
                               u"TChatRoomCtrl",
                               u"TChatRoomInterf",
                               u"TGameRoomConfig",
                               u"TGameRoomChanger",
                               u"TPlayer",
                               u"TGameRoomCtrl",
                               u"TCustomExData",
                               u"TCustomExDataItem",
                               u"TCustomExDataMover",
                               u"TCustomExPanel",
                               u"TCustomExItem",
                               u"TBoardExData",
                               u"TBoardExDataItem",
                               u"TSquare",
                               u"TBoardExDataMover",
                               u"TGameRoomInterf",
                               u"TBoardExItem",
                               u"TBoardExPanel",
                               u"TChessGameEngine",
                               u"TCard",
                               u"TCardsExDataItem",
                               u"TCardsExData",
                               u"TCardsExDataMover",
                               u"TCardsGameEngine",
                               u"TCardsExPanel",
                               u"TCardsExItem",
                               u"TDice",
                               u"TDiceExDataItem",
                               u"TDiceExData",
                               u"TDiceExDataMover",
                               u"TDiceExPanel",
                               u"TDiceExItem"})
    EXPECT_NE(global.Classes.find(LowerName(name)), global.Classes.end())
        << common::Utf16ToUtf8(name);
}

} // namespace
} // namespace qev::client
