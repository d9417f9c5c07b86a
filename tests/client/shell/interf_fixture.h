// Script-driven interfaces in a test: the shell's globals in virtual time, the script classes
// the interfaces need, and an interface whose scripts come from a table, that binds itself as
// the script's self as the window interfaces do, enters the open-interface list as they do, and
// records its steps. Scripts write into the same record through note(text), add a child panel to
// their interface with addbox(name), and run the UI thread's queue from inside a script with
// nestedloop(), as a message box's loop does.
#pragma once

#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.container.h"
#include "client/cross_controls/CC.control.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/media.script.h"
#include "client/scripter/htscriptparse.h"
#include "client/scripter/htscriptparse.registry.h"
#include "client/services/lang.h"
#include "client/services/request.reply.h"
#include "client/shell/Interf.custom.h"
#include "client/shell/Interf.gui.h"
#include "common/utf.h"
#include "tests/client/shell/shell_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace qev::client::testing {

// Where note() writes; the fixture points it at its record.
inline std::vector<std::string>*& NoteSink() {
  static std::vector<std::string>* sink = nullptr;
  return sink;
}

inline void RegisterInterfTestScripts() {
  static const bool registered = [] {
    THtScriptParser& engine = GetScriptGlobal();
    RegisterControlScript(engine);
    RegisterContainerScript(engine);
    RegisterPanelScript(engine);
    RegisterCustomInterfScript(engine);
    engine.RegisterMagic(u"note", 1, [](THtScriptParser&, TSlot* args, int count, Variant&) {
      if (NoteSink() != nullptr && count == 1)
        NoteSink()->push_back(common::Utf16ToUtf8(args[0].Get().ToText()));
    });
    engine.RegisterMagic(
        u"addbox", 1, [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
          TCustomInterf* interf = TCustomInterf::CallingInterface(p);
          if (interf == nullptr || count != 1)
            RaiseScriptError(u"addbox: no interface");
          result =
              ObjectToVar(&AddPanel(*interf, args[0].Get().ToText(), true, true, -1, -1, -1, -1));
        });
    engine.RegisterMagic(u"nestedloop", 0, [](THtScriptParser&, TSlot*, int, Variant&) {
      if (NoteSink() != nullptr)
        NoteSink()->push_back("nested loop");
      ClientUi()->ProcessMessages();
    });
    return true;
  }();
  (void)registered;
}

// The classes the package-driven windows' scripts use (menus, language, the window itself, its
// replies, sounds and pictures), registered once whichever window test comes first.
inline void RegisterGuiTestScripts() {
  static const bool registered = [] {
    THtScriptParser& engine = GetScriptGlobal();
    RegisterInterfTestScripts();
    RegisterMenuScript(engine);
    RegisterLangScript(engine);
    // The GUI interface's tests in the same program may have registered its classes already.
    if (HostClassOf(engine, typeid(TGuiInterf)) == nullptr) {
      RegisterRequestReplyScript(engine);
      RegisterGuiInterfScript(engine);
      RegisterAudioScript(engine);
      RegisterImageScript(engine, []() -> TPainter* { return nullptr; });
    }
    return true;
  }();
  (void)registered;
}

class TScriptedInterf : public TCustomInterf {
public:
  TScriptedInterf(TObject* owner, std::u16string id,
                  const std::map<std::u16string, std::u16string>& scripts,
                  std::vector<std::string>& trace)
      : TCustomInterf(owner, std::move(id)), fScripts(scripts), fTrace(trace) {
    AddOpenInterface(*this);
  }
  ~TScriptedInterf() override { fTrace.push_back("freed"); }

  bool LoadSource(const std::u16string& aName, bool aReset) override {
    TCustomInterf::LoadSource(aName, aReset);
    fTrace.push_back("load " + common::Utf16ToUtf8(aName));
    const auto found = fScripts.find(aName);
    SetSource(found != fScripts.end() ? found->second : u"");
    return found != fScripts.end();
  }
  void BindScriptGlobals(THtScriptParser& aParser) override {
    TCustomInterf::BindScriptGlobals(aParser);
    aParser.SetObj(u"self", this);
  }
  void showMessageErr(const std::u16string& msg) override {
    fTrace.push_back("message: " + common::Utf16ToUtf8(msg));
    TCustomInterf::showMessageErr(msg);
  }
  void ClearCaches() override { fTrace.push_back("caches"); }
  void DoInitialized() override { fTrace.push_back("initialized"); }
  void ScheduleReady() override { fTrace.push_back("ready"); }

private:
  const std::map<std::u16string, std::u16string>& fScripts;
  std::vector<std::string>& fTrace;
};

class InterfTest : public ShellTest {
protected:
  InterfTest() {
    RegisterInterfTestScripts();
    NoteSink() = &trace;
    Library().MainInterfaceName = u"main";
    MakeMainForm();
  }
  ~InterfTest() override {
    // The interfaces left open record into this fixture's members as they go: they go first.
    form.reset();
    DoneGlobals();
    NoteSink() = nullptr;
  }

  // An interface of that id on the main window, in the open-interface list.
  TScriptedInterf& Make(std::u16string id) {
    return *new TScriptedInterf(form.get(), std::move(id), scripts, trace);
  }
  bool IsOpen(const TCustomInterf* interf) const {
    for (TShellInterface* open : OpenInterfaces())
      if (open == interf)
        return true;
    return false;
  }

  std::map<std::u16string, std::u16string> scripts;
  std::vector<std::string> trace;
};

} // namespace qev::client::testing
