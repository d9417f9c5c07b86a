// The fuzz targets' host: every handler accepts anything and answers something plausible.
#include "fuzz/ext_script/fuzz_host.h"

namespace qev::ext::script::fuzzing {

namespace {

std::shared_ptr<const Library> FuzzLibrary() {
  static const std::shared_ptr<const Library> Shared = [] {
    auto lib = std::make_shared<Library>();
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

int SectionObject = 0;

} // namespace

std::unique_ptr<Engine> MakeFuzzEngine() {
  auto engine = std::make_unique<Engine>();
  engine->AddLibrary(FuzzLibrary());
  engine->Own().AddObject("sectionMain", &SectionObject, "TSection");
  return engine;
}

} // namespace qev::ext::script::fuzzing
