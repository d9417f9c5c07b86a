// The fuzz targets' host: every handler accepts anything and answers something plausible.
#include "fuzz/ext_script/fuzz_host.h"

#include "extension/script/bytecode.h"

namespace qev::ext::script::fuzzing {

namespace {

// Built on the first call, then shared read-only by the engines, so an input costs a new engine
// but not a new library.
std::shared_ptr<const Library> FuzzLibrary() {
  static const std::shared_ptr<const Library> Shared = [] {
    auto lib = std::make_shared<Library>();
    // One handler serves methods, properties and events. It answers with the call's name, even for
    // cell, which is declared Integer.
    auto answer = [](Call& c) { c.result = Value(c.name); };
    ClassDef& command = lib->AddClass("TCommand", "TObject");
    command.AddMethod("procedure execute(const gag: boolean=false);", answer);
    command.AddProperty("name", "string", answer, answer);
    command.AddEvent("onExecute", "TCommandExecuteEvent", answer);
    ClassDef& section = lib->AddClass("TSection", "TObject");
    section.AddMethod("procedure addCmd(aCmds : array of string; aOnExecute : TEvent);", answer);
    section.AddIndexProperty("cell", "Integer, Integer", "Integer", answer);
    section.AddDefaultProperty("items", "Integer", "string", answer);
    lib->AddClass("reaper", "TObject").AddEvent("onInitialized", "TNotifyEvent", answer);
    lib->AddClass("say", "TObject")
        .AddMethod("procedure text(const str : String; const flag : boolean = false);", answer);
    lib->AddEnum("TGender", "g_male,g_female,g_neuter");
    lib->AddMethod("procedure print(v: Variant);", answer);
    return std::shared_ptr<const Library>(std::move(lib));
  }();
  return Shared;
}

// Only its address is used, as the identity of the script's sectionMain object.
int SectionObject = 0;

} // namespace

// Errs towards false: unreadable code and code with included units are refused, since the scan
// covers only this module's own functions.
bool RunsStraight(const std::string& code) {
  ModuleCode m;
  std::string error;
  if (!ReadModule(code, m, error) || !m.units.empty())
    return false;
  for (const FunctionCode& f : m.functions)
    for (size_t pc = 0; pc < f.code.size(); ++pc) {
      const Instr& in = f.code[pc];
      const OpInfo& info = InfoOf(in.op);
      // The all-ones value marks an instruction without a jump operand.
      uint32_t target = info.a == Operand::Target ? in.a : info.b == Operand::Target ? in.b : ~0u;
      // At pc 7 a target of 7 or 3 is refused and 8 passes, so no instruction repeats within one
      // call of a function.
      if (target != ~0u && target <= pc)
        return false;
      // Recursion could loop without a backward jump, so naming a script routine is enough to
      // refuse, whether it is called or only loaded as a value. Names matching no routine of the
      // module pass.
      if (in.op == Op::Call || in.op == Op::LoadRoutine)
        for (const FunctionCode& g : m.functions)
          if (UpperName(g.name) == m.sites[info.a == Operand::Site ? in.a : in.b].name)
            return false;
    }
  return true;
}

std::unique_ptr<Engine> MakeFuzzEngine() {
  auto engine = std::make_unique<Engine>();
  engine->AddLibrary(FuzzLibrary());
  engine->Own().AddObject("sectionMain", &SectionObject, "TSection");
  return engine;
}

} // namespace qev::ext::script::fuzzing
