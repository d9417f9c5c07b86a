// The widgets a container makes by member name (main.addListView(...)): one table for the client
// and for every program that builds windows the way the client does, so that none can miss one.
#include "client/cross_controls/CC.combobox.h"
#include "client/cross_controls/CC.listbox.h"
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.shortcutedit.h"
#include "client/cross_controls/CC.textedit.h"
#include "client/cross_controls/CC.widget.h"

namespace qev::client {

THandlerFactories WidgetFactories() {
  return {
      {u"addlistview", ListViewFactory()},         {u"addlistbox", ListBoxFactory()},
      {u"addcombobox", ComboBoxFactory()},         {u"addtextedit", TextEditFactory()},
      {u"addshortcutedit", ShortCutEditFactory()},
  };
}

} // namespace qev::client
