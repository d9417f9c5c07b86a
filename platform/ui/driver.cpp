// The headless test driver.
#include "platform/ui/driver.h"

namespace qev::platform::ui {

namespace {

void Dump(const Control& control, int depth, std::string& out) {
  if (!control.Visible()) {
    return;
  }
  const AccessibleProperties& a = control.Accessible();
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
  out += std::string(control.ClassName()) + " role=" + std::to_string(a.role);
  out += " \"" + control.SpokenName() + "\"";
  if (!a.value.empty()) {
    out += " value=\"" + a.value + "\"";
  }
  if (!a.description.empty()) {
    out += " description=\"" + a.description + "\"";
  }
  if (control.Focused()) {
    out += " focused";
  }
  if (!control.Enabled()) {
    out += " unavailable";
  }
  out += "\n";
  for (const Control* child : control.Children()) {
    Dump(*child, depth + 1, out);
  }
}

} // namespace

void TestDriver::Press(int key, int modifiers) {
  fForm.Key(key, KeyPhase::Down, modifiers);
  fForm.Key(key, KeyPhase::Up, modifiers);
}

void TestDriver::ClickOn(Control& control) {
  const Rect b = control.Bounds();
  control.Mouse({MouseAction::Down, b.left + b.width / 2, b.top + b.height / 2});
  control.Mouse({MouseAction::Up, b.left + b.width / 2, b.top + b.height / 2});
}

std::string TestDriver::DumpTree() const {
  std::string out;
  Dump(fForm, 0, out);
  return out;
}

} // namespace qev::platform::ui
