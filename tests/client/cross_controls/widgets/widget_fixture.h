// A window with an interface, the widgets registered with the engine once per process, and
// script routines that log the widgets' events.
#pragma once

#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.dateedit.h"
#include "client/cross_controls/CC.image.h"
#include "client/cross_controls/CC.listbox.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.paintbox.h"
#include "client/cross_controls/CC.shortcutedit.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.trackbar.h"
#include "client/cross_controls/CC.webbrowser.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/scripter/htscriptparse.errors.h"
#include "client/scripter/htscriptparse.h"
#include "common/utf.h"
#include "tests/client/cross_controls/toolkit_stubs.h"
#include "tests/client/cross_controls/widgets/widget_scripts.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qev::client::testing {

// Gives the widget tests a window, an interface and two script parsers. The first parser, fEvents,
// holds routines that append a word to the variable log, and Event() binds them to widgets so that
// Log() can show what fired. The second, fParser, is made anew by Run() for each script that
// drives the interface as main. Registration goes to an engine shared by the whole process, so a
// static guards it and later fixtures skip it.
inline void RegisterWidgetsOnce() {
  static const bool done = [] {
    RegisterWidgetScripts();
    return true;
  }();
  (void)done;
}

inline constexpr const char16_t* WidgetEventScript =
    u"procedure Clicked(Sender: TObject);\nbegin\n  log := log + 'click ';\nend;\n"
    u"procedure Focused(Sender: TObject);\nbegin\n  log := log + 'focus ';\nend;\n"
    u"procedure Selected(Sender: TObject);\nbegin\n  log := log + 'select ';\nend;\n"
    u"procedure Deleted(Sender: TObject);\nbegin\n  log := log + 'delete ';\nend;\n"
    u"procedure Changed(Sender: TObject);\nbegin\n  log := log + 'changed ';\nend;\n"
    u"procedure Doubled(Sender: TObject);\nbegin\n  log := log + 'double ';\nend;\n"
    u"log := '';\n";

class WidgetTest : public ::testing::Test {
protected:
  // The members are built before this body, so fEvents already exists, but its script must not run
  // until the widget classes are registered. Running it sets log to an empty text.
  WidgetTest() {
    RegisterWidgetsOnce();
    fEvents.Run();
  }

  TScriptEvent Event(const char16_t* routine) {
    TScriptEvent e;
    e.Set(fEvents.FindFunction(routine), &fEvents);
    return e;
  }
  std::string Log() { return common::Utf16ToUtf8(fEvents.GetVar(u"log").ToText()); }
  void ClearLog() { fEvents.SetVar(u"log", Variant(u"")); }

  // Runs a script with the interface as `main`; its variable r is the result.
  Variant Run(const std::u16string& text) {
    fParser = std::make_unique<THtScriptParser>(text);
    fParser->SetObj(u"main", &fInterf);
    fParser->Run();
    return fParser->GetVar(u"r");
  }
  std::string RunError(const std::u16string& text) {
    try {
      Run(text);
    } catch (const ScriptException& e) {
      return common::Utf16ToUtf8(e.Message());
    }
    return "no error";
  }
  // A widget made and appended as the factories do.
  template <typename T, typename... A> T& Make(A&&... args) {
    auto made = std::make_unique<T>(&fInterf, std::forward<A>(args)...);
    T& widget = *made;
    // The pointer is released only after the interface has taken the widget. If addChild() throws,
    // made still owns the widget and frees it.
    fInterf.addChild(widget);
    made.release(); // the container owns its children
    return widget;
  }
  template <typename F> std::string HostError(F f) {
    try {
      f();
    } catch (const ScriptException& e) {
      return common::Utf16ToUtf8(e.Message());
    }
    return "no error";
  }

  // The order of these members matters: fInterf is built on fWindow and must be destroyed before
  // it.
  TStubWindow fWindow;
  TStubInterf fInterf{fWindow};
  THtScriptParser fEvents{WidgetEventScript};
  std::unique_ptr<THtScriptParser> fParser;
};

} // namespace qev::client::testing
