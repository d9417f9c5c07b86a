// The headless test driver.
#include "platform/ui/driver.h"

namespace qev::platform::ui {

namespace {

// Feeds keys, text and clicks to a form and writes its controls out as indented text. Each
// TestDriver method here first asks the form for its peer: with one, the call goes to the peer,
// otherwise straight to the form or control. Dump serves the case without a peer; it walks the
// tree depth first, and an invisible control drops out together with its children.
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

// Where a display shows the form, input goes through the display's window and the tree is read
// through its screen-reader interface, so that the same tests hold for both.
void TestDriver::Press(int key, int modifiers) {
  if (FormPeer* peer = fForm.Peer()) {
    peer->InjectKey(key, true, modifiers);
    peer->InjectKey(key, false, modifiers);
    return;
  }
  fForm.Key(key, KeyPhase::Down, modifiers);
  fForm.Key(key, KeyPhase::Up, modifiers);
}

void TestDriver::PressTyping(int key, int modifiers, std::u32string_view text) {
  if (FormPeer* peer = fForm.Peer()) {
    peer->InjectTypedKey(key, modifiers, text);
    return;
  }
  // The text is typed only when the form did not take the key press, so a key that is handled as a
  // command leaves no character behind.
  if (!fForm.Key(key, KeyPhase::Down, modifiers, KeyText::Separate)) {
    fForm.Type(text);
  }
  fForm.Key(key, KeyPhase::Up, modifiers, KeyText::Separate);
}

void TestDriver::Type(std::u32string_view text) {
  if (FormPeer* peer = fForm.Peer()) {
    peer->InjectText(text);
    return;
  }
  fForm.Type(text);
}

// Sends a single phase, so a test that presses a key has to release it itself.
void TestDriver::Key(int key, bool down, int modifiers) {
  if (FormPeer* peer = fForm.Peer()) {
    peer->InjectKey(key, down, modifiers);
    return;
  }
  fForm.Key(key, down ? KeyPhase::Down : KeyPhase::Up, modifiers);
}

void TestDriver::ClickOn(Control& control) {
  const Rect b = control.Bounds();
  // A control that is not showing has no point on the display to click, so it gets its events
  // directly even when there is a peer.
  if (FormPeer* peer = fForm.Peer(); peer != nullptr && control.Showing()) {
    int x = b.left + b.width / 2;
    int y = b.top + b.height / 2;
    // Adds up the offsets of the parents below the form: a control at left 10, 80 wide, in a panel
    // at left 20 is clicked at x = 10 + 40 + 20 = 70.
    for (const Control* parent = control.Parent(); parent != nullptr && parent != &fForm;
         parent = parent->Parent()) {
      x += parent->Bounds().left;
      y += parent->Bounds().top;
    }
    peer->InjectMouse(x, y, true);
    peer->InjectMouse(x, y, false);
    return;
  }
  control.Mouse({MouseAction::Down, b.left + b.width / 2, b.top + b.height / 2});
  control.Mouse({MouseAction::Up, b.left + b.width / 2, b.top + b.height / 2});
}

std::string TestDriver::DumpTree() const {
  if (FormPeer* peer = fForm.Peer()) {
    return peer->DumpAccessibleTree();
  }
  std::string out;
  Dump(fForm, 0, out);
  return out;
}

} // namespace qev::platform::ui
