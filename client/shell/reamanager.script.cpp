// What scripts see of the REAPER installations: the manager with its list, and each
// installation's facts, choices and removals through its member handler.
#include "client/shell/reamanager.h"

#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/funcs.h"
#include "client/scripter/htscriptparse.args.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/scripter/htscriptparse.variables.h"
#include "common/utf.h"

namespace qev::client {

namespace {

// The name must come trimmed and in lower case, as the handler below passes it. False means the
// member is not one of these two, and the handler then asks the settings class.
bool ReaManagerMember(TReaManager& manager, const std::u16string& name, const TScriptArgs& args,
                      Variant& result) {
  // Both members take exactly one argument, so one check ahead of the names covers each use of
  // args[0].
  if (args.Count() != 1)
    return false;
  if (name == u"distributionexists") {
    // Looks for a settings section under the folder's key and does not touch the disk. The key
    // ignores case and trailing separators, so "C:\REAPER\" and "c:\reaper" get the same answer.
    result = Variant(manager.distributionExists(args[0].ToText()));
    return true;
  }
  if (name == u"maincommand") {
    // The action's success goes into result; the true returned below only says that the member was
    // handled.
    result = Variant(manager.mainCommand(args[0].ToText()));
    return true;
  }
  return false;
}

// The flags a script reads and, for those with a setter, sets.
struct TFlagMember {
  // Lower case, since it is compared exactly with a name already lowered.
  std::u16string_view Name;
  bool (*Read)(const TReaDistribution&);
  void (*Write)(TReaDistribution&, bool); // nil: read only
};

// The two bit-depth setters are each other's opposite and may raise. For an existing 64-bit
// installation, setting is32bit to true raises error_bit_depth, while setting it to false passes
// and changes nothing.
const TFlagMember FlagMembers[] = {
    {u"enabled", [](const TReaDistribution& d) { return d.enabled(); },
     [](TReaDistribution& d, bool v) { d.Setenabled(v); }},
    {u"uninstallrequest", [](const TReaDistribution& d) { return d.uninstallrequest; },
     [](TReaDistribution& d, bool v) { d.uninstallrequest = v; }},
    {u"swsenabled", [](const TReaDistribution& d) { return d.swsenabled; },
     [](TReaDistribution& d, bool v) { d.swsenabled = v; }},
    {u"qevenabled", [](const TReaDistribution& d) { return d.qevenabled; },
     [](TReaDistribution& d, bool v) { d.qevenabled = v; }},
    {u"is32bit", [](const TReaDistribution& d) { return d.is32bit(); },
     [](TReaDistribution& d, bool v) { d.Setis32bit(v); }},
    {u"is64bit", [](const TReaDistribution& d) { return d.is64bit(); },
     [](TReaDistribution& d, bool v) { d.Setis64bit(v); }},
    {u"exists", [](const TReaDistribution& d) { return d.exists(); }, nullptr},
    {u"swsexists", [](const TReaDistribution& d) { return d.swsexists(); }, nullptr},
    {u"qevexists", [](const TReaDistribution& d) { return d.qevexists(); }, nullptr},
    {u"portable", [](const TReaDistribution& d) { return d.portable(); }, nullptr},
};

// Flags are looked up first, then the removals. The name is taken by value because the setter
// suffix is stripped from it before the comparisons.
bool DistributionMember(TReaDistribution& distribution, std::u16string name,
                        const TScriptArgs& args, Variant& result) {
  const bool setter = StripSetterSuffix(name);
  for (const TFlagMember& member : FlagMembers) {
    if (member.Name != name)
      continue;
    if (!setter) {
      if (args.Count() != 0)
        return false;
      result = Variant(member.Read(distribution));
      return true;
    }
    // Assigning to a flag without a setter, such as exists, is reported as not handled.
    if (member.Write == nullptr || args.Count() != 1)
      return false;
    // A setter that raises leaves here before result is touched.
    member.Write(distribution, args[0].AsBoolean());
    result = Variant();
    return true;
  }
  // Removals are plain calls without arguments. Stopping setters here keeps an assignment to
  // uninstall from starting a removal.
  if (setter || args.Count() != 0)
    return false;
  if (name == u"uninstall") {
    // Afterwards exists, swsexists and qevexists still show the last scan until the script calls
    // Reinit.
    result = Variant(distribution.uninstall());
    return true;
  }
  if (name == u"uninstallsws") {
    result = Variant(distribution.uninstallsws());
    return true;
  }
  if (name == u"uninstallqev") {
    result = Variant(distribution.uninstallqev());
    return true;
  }
  return false;
}

} // namespace

void RegisterReaManagerScript(THtScriptParser& engine) {
  // TConfigManager has to be registered with the engine before this runs: its handler is fetched
  // once, and if the class is not found the fallback below stays empty.
  TScriptClass* settings = HostClassOf(engine, typeid(TConfigManager));
  const TGenericHandler settingsHandler =
      settings != nullptr ? settings->GenericHandler : TGenericHandler();
  RegisterScriptClass<TReaManager, TConfigManager>(u"TReaManager", engine)
      .Constructor(u"Create(aOwner: TObject)",
                   [](TObject* owner) { return std::make_unique<TReaManager>(owner); })
      .Method(u"distributions(aIndex: integer): TReaDistribution",
              [](TReaManager& manager, int32_t index) -> TObject* {
                // The manager keeps ownership of what it hands out, and Delete destroys the
                // installation and moves later indexes down by one.
                return manager.distributions(index);
              })
      .Method(
          u"Add(aPath: string): TReaDistribution",
          [](TReaManager& manager, std::u16string path) -> TObject* { return &manager.Add(path); })
      .Method(u"Delete(aIndex: integer)",
              [](TReaManager& manager, int32_t index) { manager.Delete(index); })
      .Handler([settingsHandler](THtScriptParser& sender, TObject* instance,
                                 const std::u16string& member, TSlot* args, int count,
                                 Variant& result) {
        // The manager's own members come first; whatever they decline goes on to the inherited
        // settings handler with its arguments unchanged.
        if (auto* manager = dynamic_cast<TReaManager*>(instance))
          if (ReaManagerMember(*manager, LowerName(TrimStr(member)), TScriptArgs(args, count),
                               result))
            return true;
        return settingsHandler && settingsHandler(sender, instance, member, args, count, result);
      });

  RegisterScriptClass<TReaDistribution>(u"TReaDistribution", engine)
      // Installations belong to their manager, which makes them all: one a script made could
      // outlive the list it names. Scripts add a folder through the manager instead.
      .Constructor(
          u"Create(aOwner: TReamanager; aName, aPath: string)",
          [](TObject*, std::u16string, std::u16string) -> std::unique_ptr<TReaDistribution> {
            // All arguments are ignored. With no return statement in the body, the lambda has to
            // spell out its return type.
            RaiseScriptError(u"TReaDistribution.Create: installations are made by "
                             u"TReaManager.Add(aPath)");
          })
      .Method(u"Reinit(): TReadistribution",
              [](TReaDistribution& distribution) -> TObject* { return &distribution.Reinit(); })
      .Property(u"Index", u"integer", [](TReaDistribution& d) { return int32_t{d.Index()}; })
      .Property(u"Path", u"string", [](TReaDistribution& d) { return d.Path(); })
      .Property(u"swsPath", u"string", [](TReaDistribution& d) { return d.swsPath(); })
      .Property(u"qevPath", u"string", [](TReaDistribution& d) { return d.qevPath(); })
      .Property(u"Version", u"string", [](TReaDistribution& d) { return d.Version(); })
      .Property(u"swsVersion", u"string", [](TReaDistribution& d) { return d.swsVersion(); })
      .Property(u"qevVersion", u"string", [](TReaDistribution& d) { return d.qevVersion(); })
      .Property(
          u"Major", u"integer", [](TReaDistribution& d) { return int32_t{d.Major()}; },
          [](TReaDistribution& d, int32_t value) { d.SetMajor(value); })
      .Handler([](THtScriptParser& sender, TObject* instance, const std::u16string& member,
                  TSlot* args, int count, Variant& result) {
        auto* distribution = dynamic_cast<TReaDistribution*>(instance);
        if (distribution == nullptr)
          return false;
        try {
          return DistributionMember(*distribution, LowerName(TrimStr(member)),
                                    TScriptArgs(args, count), result);
        } catch (const ScriptException&) {
          // This clause stands before the general one so that script errors travel on unchanged
          // instead of being wrapped a second time.
          throw;
        } catch (const std::exception& error) {
          // Other C++ exceptions are reported through the engine as runtime errors, their text
          // taken as UTF-8.
          sender.RuntimeError(common::Utf8ToUtf16(error.what()));
        }
      });
}

} // namespace qev::client
