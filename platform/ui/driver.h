// The test driver of the headless backend: input injected as a user would give it, and the
// accessible tree as a screen reader would read it, as text.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/shortcuts.h"

#include <string>

namespace qev::platform::ui {

class TestDriver {
public:
  explicit TestDriver(Form& form) : fForm(form) {}
  // A key pressed and released on the focused control, with modifiers (ScShift, ScCtrl, ScAlt).
  void Press(int key, int modifiers = 0);
  void Tab(bool backwards = false) { Press(VkTab, backwards ? ScShift : 0); }
  // A key pressed and released that types `text`, as a keyboard layout other than the US one
  // (or the number pad) gives it.
  void PressTyping(int key, int modifiers, std::u32string_view text);
  // Text alone, as the system's Unicode input sends it (an on-screen keyboard, a braille display,
  // an input method).
  void Type(std::u32string_view text);
  // A key held down or let go alone (a modifier held for push-to-talk, say), with the modifiers
  // held meanwhile; these may name their sides (KsLeftShift ... KsRightAlt).
  void KeyDown(int key, int modifiers = 0) { Key(key, true, modifiers); }
  void KeyUp(int key, int modifiers = 0) { Key(key, false, modifiers); }
  // A mouse press and release in the middle of the control.
  void ClickOn(Control& control);
  // One line per showing control, indented by depth: role, name, value and states.
  std::string DumpTree() const;
  // The form's picture as a PNG file (RenderForm); false when it cannot be written. Built where
  // the canvas is (not in the Windows build yet).
  bool RenderPng(const std::string& path) const;

private:
  void Key(int key, bool down, int modifiers);
  Form& fForm;
};

} // namespace qev::platform::ui
