// The combo-box dialog: Alt+Down in a combo box of REAPER's opens a virtual dialog with one button
// per item, read item by item; a click moves the combo box to its item through the combo box's own
// key handling, so that its owner gets its usual change notifications.
#include "extension/commands/reacommands.h"

#include "common/utf.h"
#include "extension/commands/reacommands.sections.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "extension/host/language.h"
#include "extension/host/speaker.h"

#include <vector>

namespace qev::ext {

namespace {

constexpr platform::WParam VkUp = 38;
constexpr platform::WParam VkDown = 40;

void SpeakText(const char* key) {
  if (lang) {
    say::text(lang->get(key, g_neuter), false);
  }
}

platform::LResult Send(platform::Hwnd combo, std::uint32_t message, platform::WParam wParam,
                       platform::LParam lParam = 0) {
  return platform::Windows().SendWindowMessage(combo, message, wParam, lParam);
}

std::string TrimBelow33(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) < 33) {
    ++first;
  }
  while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) {
    --last;
  }
  return text.substr(first, last - first);
}

// An item's text, or nothing when the combo box does not give one.
std::optional<std::string> ItemText(platform::Hwnd combo, int index) {
  const auto length = Send(combo, platform::CbGetLbTextLen, static_cast<platform::WParam>(index));
  if (length <= 0 || length > (1 << 20)) {
    return std::nullopt;
  }
  // Room for the terminating zero the combo box writes after the text.
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
  if (Send(combo, platform::CbGetLbText, static_cast<platform::WParam>(index),
           reinterpret_cast<platform::LParam>(buffer.data())) == platform::CbErr) {
    return std::nullopt;
  }
  return common::Utf16ToUtf8(std::u16string_view(buffer.data(), static_cast<size_t>(length)));
}

void ComboBoxItemClick(TObject* sender) {
  auto* button = dynamic_cast<TButton*>(sender);
  if (button == nullptr) {
    return;
  }
  TDialog& dialog = button->Owner();
  const auto* item = std::get_if<std::int64_t>(&button->Data);
  const auto* window = std::get_if<std::int64_t>(&dialog.Data);
  if (item == nullptr || window == nullptr) {
    return;
  }
  const auto combo = reinterpret_cast<platform::Hwnd>(static_cast<std::intptr_t>(*window));
  // The combo box goes to the item before and takes one step down, or, for the first item, to
  // the second and one step up.
  const bool first = *item <= 0;
  const auto start = static_cast<platform::WParam>(first ? 1 : *item - 1);
  const platform::WParam key = first ? VkUp : VkDown;
  platform::PostWindowMessage(combo, platform::CbSetCurSel, start, 0);
  platform::PostWindowMessage(combo, platform::WmKeyDown, key, 0);
  platform::PostWindowMessage(combo, platform::WmKeyUp, key, 0);
  dialog.Close();
}

} // namespace

void TSectionCommon::ShowComboBoxDialog(platform::Hwnd combo) {
  const auto selected = Send(combo, platform::CbGetCurSel, 0);
  const auto count = Send(combo, platform::CbGetCount, 0);
  if (count <= 0) {
    return;
  }
  auto* algorithms = dynamic_cast<TObject*>(CommandState.PublishedAlgorithms.load());
  TDialog* dialog = TDialog::Create(algorithms, "");
  dialog->onOK = [](TObject*) { SpeakText("_app_selected"); };
  dialog->onClose = [](TObject*) { SpeakText("_app_collapsed"); };
  dialog->SetFilter(true);
  dialog->Data = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(combo));
  for (int i = 0; i < count; ++i) {
    const std::optional<std::string> text = ItemText(combo, i);
    if (!text) {
      continue;
    }
    TButton* button = dialog->addButton(TrimBelow33(*text));
    button->ClickOnPressReturn = true;
    button->Data = static_cast<std::int64_t>(i);
    button->OnClick = &ComboBoxItemClick;
    if (i == selected) {
      dialog->SetFocused(button);
    }
  }
  SpeakText("_app_expanded");
  dialog->Show(true);
}

} // namespace qev::ext
