// The single-line edit over any text (chat messages and settings arrive from the network and from
// files, valid UTF-8 or not) and any keys: the selection stays within the text, typing keeps to
// the maximum length and a read-only edit keeps its text.
#include "fuzz/fuzz_target.h"
#include "platform/ui/edit.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace edit_fuzz {

QEV_FUZZ_TARGET(fuzz_platform_ui_edit, const std::uint8_t* data, std::size_t size) {
  using namespace qev::platform::ui;
  if (size < 3) {
    return 0;
  }
  const std::size_t textLength = data[0] % (size - 2);
  const int maxLength = data[1] % 8;
  const bool readOnly = (data[1] & 0x80) != 0;
  data += 2;
  size -= 2;
  Form form;
  Edit& edit = form.Add<Edit>(form);
  edit.SetText(std::string(reinterpret_cast<const char*>(data), textLength));
  edit.MaxLength = maxLength;
  edit.ReadOnly = readOnly;
  edit.SetFocus();
  const std::string before = edit.Text();
  const std::size_t lengthBefore = [&] {
    edit.SelectAll();
    return static_cast<std::size_t>(edit.SelLength());
  }();
  edit.SetSelStart(0);
  for (std::size_t i = textLength; i + 1 < size; i += 2) {
    const int modifiers = (data[i] & 0x80) ? ScShift : (data[i] & 0x40) ? ScCtrl : 0;
    switch (data[i] & 0x07) {
    case 0:
      form.Key(data[i + 1], KeyPhase::Down, modifiers);
      break;
    case 1:
      edit.Char(static_cast<char32_t>(data[i + 1]) | (static_cast<char32_t>(data[i]) << 8));
      break;
    case 2:
      edit.SetSelStart(static_cast<int>(data[i + 1]) - 16);
      break;
    case 3:
      edit.SetSelLength(static_cast<int>(data[i + 1]) - 16);
      break;
    case 4:
      edit.SelectAll();
      break;
    default:
      form.Key(VkBack + (data[i + 1] % 0x30), KeyPhase::Down, modifiers);
      break;
    }
    edit.SelectAll();
    const int length = edit.SelLength();
    edit.SetSelStart(static_cast<int>(data[i + 1] % 64));
    if (edit.SelStart() < 0 || edit.SelStart() > length || edit.SelLength() != 0) {
      std::abort();
    }
    if (readOnly && edit.Text() != before) {
      std::abort();
    }
    if (!readOnly && maxLength > 0 && static_cast<std::size_t>(length) > lengthBefore &&
        length > maxLength) {
      std::abort(); // typing grew the text past the limit
    }
  }
  return 0;
}

} // namespace edit_fuzz
