// Every widget's script class registered with the global engine, in the client's order, for
// the programs and tests that build a window of every widget kind by script.
#pragma once

#include "client/cross_controls/CC.button.h"
#include "client/cross_controls/CC.checkbox.h"
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.common.h"
#include "client/cross_controls/CC.container.factories.h"
#include "client/cross_controls/CC.dateedit.h"
#include "client/cross_controls/CC.image.h"
#include "client/cross_controls/CC.labelet.h"
#include "client/cross_controls/CC.listbox.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.paintbox.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/CC.shortcutedit.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.trackbar.h"
#include "client/cross_controls/CC.webbrowser.h"
#include "client/cross_controls/CC.widget.h"
#include "client/cross_controls/cc.menus.h"
#include "client/cross_controls/cc.scrollbox.h"
#include "client/scripter/htscriptparse.h"

namespace qev::client::testing {

// Fills the global script parser with the classes and factories that scripts need to build
// windows. Control and container come first and the widget kinds follow, with the web view last.
// The function has no guard against being called twice; the test fixture calls it through a static
// that runs it once per process.
inline void RegisterWidgetScripts() {
  // This is a reference to the shared parser and not a copy, so what is registered stays after the
  // function returns and is seen by scripts run later.
  THtScriptParser& g = GetScriptGlobal();
  RegisterControlScript(g);
  RegisterContainerScript(g, WidgetFactories());
  RegisterPanelScript(g);
  RegisterMenuScript(g);
  RegisterCommonScript(g);
  RegisterLabelScript(g);
  // The container's class was registered above with its widget factories; this separate step adds
  // the factories that work through the panel makers, after the panel and label classes are in
  // place.
  RegisterContainerFactories(g, TPanelMakers{});
  RegisterListViewScript(g);
  RegisterListBoxScript(g);
  RegisterCheckBoxScript(g);
  RegisterButtonScript(g);
  RegisterButtonFactories(g);
  RegisterImageScript(g);
  RegisterPaintBoxScript(g);
  RegisterComboBoxScript(g);
  RegisterTrackBarScript(g);
  RegisterTextEditScript(g);
  RegisterShortCutEditScript(g);
  RegisterDateEditScript(g);
  RegisterScrollBoxScript(g);
  RegisterWebBrowserScript(g);
}

} // namespace qev::client::testing
