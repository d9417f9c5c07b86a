// Rows of a list view, which carry texts from the network (the friend list, the chat history):
// any lines, split at "|", become rows whose captions show no "\" and whose column texts hold no
// "|"; deleting, exchanging and moving the current row by the bytes that follow keep the current
// row and every identity on a live row.
#include "client/cross_controls/CC.listview.h"
#include "client/cross_controls/CC.panel.h"
#include "client/cross_controls/qevcontrols.h"
#include "common/utf.h"
#include "fuzz/fuzz_target.h"
#include "platform/ui/controls.h"
#include "platform/ui/runtime.h"
#include "platform/win_sim.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace listview_rows_fuzz {

namespace {

using namespace qev;

struct FuzzWindow {
  platform::ScopedSimWindowSystem Sim;
  platform::ui::UiRuntime Ui{Sim.System()};
  platform::ui::Form Form;
  client::TQevLayout& Host{Form.Add<client::TQevLayout>(Form)};
};

class FuzzInterf : public client::TPanel, public client::TControlInterf {
public:
  explicit FuzzInterf(FuzzWindow& window)
      : client::TPanel(window.Host, u"main", true), fWindow(window) {
    SetInterf(this);
  }
  ~FuzzInterf() override {
    Clear();
    SetInterf(nullptr);
  }
  platform::ui::UiRuntime& Ui() override { return fWindow.Ui; }
  platform::ui::Form* InterfForm() override { return &fWindow.Form; }
  platform::ui::Control* FormContainer() override { return &fWindow.Host; }
  std::u16string Translate(const std::u16string& key) override { return key; }
  client::TCustomControl* FocusControl() override { return nullptr; }
  void SetSoftFocusControl(client::TCustomControl*) override {}
  void Announcement(const std::u16string&, int32_t, bool) override {}
  bool Deactivated() const override { return false; }
  bool Destroyed() const override { return false; }
  bool interfInitialized() const override { return true; }
  client::THotKeyWindow* HotKeyWindow() override { return nullptr; }

private:
  FuzzWindow& fWindow;
};

void Check(bool condition) {
  if (!condition)
    std::abort();
}

void CheckRows(const client::TListView& view) {
  for (int32_t i = 0; i < view.Count(); ++i) {
    Check(view.items(i).find(u'\\') == std::u16string::npos);
    for (const std::u16string& sub : view.subitems(i))
      Check(sub.find(u'|') == std::u16string::npos);
    Check(view.UidToIndex(view.uids(i)) == i);
  }
  Check(view.ItemIndex() >= -1 && view.ItemIndex() < view.Count());
}

} // namespace

QEV_FUZZ_TARGET(fuzz_client_listview_rows, const std::uint8_t* data, std::size_t size) {
  static FuzzWindow window;
  static FuzzInterf interf(window);
  // The first line's length of bytes drive the operations; the rest are rows.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\n');
  const std::string ops = split == std::string::npos ? std::string() : bytes.substr(0, split);
  const std::u16string text =
      common::Utf8ToUtf16(split == std::string::npos ? bytes : bytes.substr(split + 1));
  std::vector<std::u16string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(u'\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  auto* view = new client::TListView(&interf, u"list");
  interf.addChild(*view); // the container owns it from here
  view->addLines(lines);
  Check(view->Count() == static_cast<int32_t>(lines.size()));
  CheckRows(*view);
  for (std::size_t i = 0; i + 1 < ops.size() && view->Count() > 0; i += 2) {
    const int32_t row = static_cast<unsigned char>(ops[i + 1]) % view->Count();
    switch (static_cast<unsigned char>(ops[i]) % 5) {
    case 0:
      view->deleteRow(row);
      break;
    case 1:
      view->Exchange(row, view->Count() - 1);
      break;
    case 2:
      view->SetItemIndex(row);
      break;
    case 3:
      if (!view->subitems(row).empty())
        view->SetSubItem(row, 0, u"a|b");
      break;
    default:
      view->insertRow(row, {client::Variant(u"x\\y|z")}, nullptr);
      break;
    }
    CheckRows(*view);
  }
  interf.Clear();
  return 0;
}

} // namespace listview_rows_fuzz
