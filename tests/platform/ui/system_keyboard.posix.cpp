// The X server's keyboard as a second X client drives it: a window of its own takes the input
// focus, and XTest presses keys as the keyboard would, for whichever client grabbed them.
#include "tests/platform/ui/system_keyboard.h"

#include "platform/ui/shortcuts.h"
#include "platform/win.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace qev::platform::ui::testing {

// Drives the X server as a second client over a connection of its own: DisplayKeyboard builds an
// XKeyboard for the "qt" backend and gives null for another name. A shortcut's low byte goes
// through SymbolOf to a key symbol and through KeyCode to the keycode this server has for it,
// which XTest then presses. xcb only buffers requests, so the public methods that send them end by
// waiting for an answer from the server. Deliver then pumps the program's own messages until the
// test's condition holds.
std::unique_ptr<SystemKeyboard> DisplayKeyboard(std::string_view backend);

namespace {

constexpr std::uint32_t ShiftSymbol = 0xFFE1, ControlSymbol = 0xFFE3, AltSymbol = 0xFFE9,
                        CapsLockSymbol = 0xFFE5, NumLockSymbol = 0xFF7F;

// The key symbols of the keys the tests press: letters, digits, function keys, Space and Escape.
std::uint32_t SymbolOf(int virtualKey) {
  if (virtualKey == 0x20) {
    return 0x20;
  }
  if (virtualKey == 0x1B) {
    return 0xFF1B;
  }
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    // X names a letter key by its lower-case symbol, so 'A' (0x41) becomes 'a' (0x61); Shift, when
    // wanted, is a key press of its own.
    return static_cast<std::uint32_t>(virtualKey - 'A' + 'a');
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    return static_cast<std::uint32_t>(virtualKey);
  }
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    // The two ranges run in step: 0x74 (F5) gives 0xFFBE + 4 = 0xFFC2.
    return 0xFFBE + static_cast<std::uint32_t>(virtualKey - 0x70);
  }
  throw std::runtime_error("the test keyboard has no key " + std::to_string(virtualKey));
}

class XKeyboard final : public SystemKeyboard {
public:
  XKeyboard() : fConnection(xcb_connect(nullptr, &fScreen)) {
    // xcb_connect never returns null: a failed connection is an object in an error state, so it
    // has to be asked before the first use.
    if (xcb_connection_has_error(fConnection) != 0) {
      throw std::runtime_error("the test keyboard cannot reach the X server");
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection));
    // xcb_connect stored the display's screen number in fScreen; the roots can only be walked, so
    // screen 1 takes one step.
    for (int i = 0; i < fScreen; ++i) {
      xcb_screen_next(&screen);
    }
    fRoot = screen.data->root;
    fVisual = screen.data->root_visual;
    fSymbols = xcb_key_symbols_alloc(fConnection);
  }
  ~XKeyboard() override {
    // The server's lock state outlives us: the next test finds it as the first did.
    if (fLocksToggled) {
      ToggleLocks();
    }
    // Freed after ToggleLocks, which looks its keycodes up in this table, and before the
    // connection the table was made from.
    xcb_key_symbols_free(fSymbols);
    xcb_disconnect(fConnection); // its window and grabs go with it
  }
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  void FocusAnotherProgram() override {
    if (fWindow == 0) {
      fWindow = xcb_generate_id(fConnection);
      xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fWindow, fRoot, 0, 0, 200, 100, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, fVisual, 0, nullptr);
      // The server refuses the focus to a window that is not viewable, so it is mapped first;
      // later calls reuse the same window.
      xcb_map_window(fConnection, fWindow);
      RoundTrip();
    }
    xcb_set_input_focus(fConnection, XCB_INPUT_FOCUS_POINTER_ROOT, fWindow, XCB_CURRENT_TIME);
    RoundTrip();
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr),
        &std::free);
    if (!focus || focus->focus != fWindow) {
      throw std::runtime_error("the other client's window did not take the focus");
    }
  }

  void Press(int shortCut) override {
    std::vector<xcb_keycode_t> held;
    for (const auto& [bit, symbol] :
         {std::pair{ScCtrl, ControlSymbol}, {ScShift, ShiftSymbol}, {ScAlt, AltSymbol}}) {
      if ((shortCut & bit) != 0) {
        held.push_back(KeyCode(symbol));
      }
    }
    for (const xcb_keycode_t code : held) {
      Fake(XCB_KEY_PRESS, code);
    }
    const xcb_keycode_t key = KeyCode(SymbolOf(shortCut & 0xFF));
    Fake(XCB_KEY_PRESS, key);
    Fake(XCB_KEY_RELEASE, key);
    // The modifiers come up in reverse, after the key: Ctrl+Shift+A goes down as Ctrl, Shift, A
    // and up as A, Shift, Ctrl.
    for (auto code = held.rbegin(); code != held.rend(); ++code) {
      Fake(XCB_KEY_RELEASE, *code);
    }
    RoundTrip();
  }

  void ToggleLocks() override {
    // Keeps only whether the count of calls is odd: after two calls the locks are back and the
    // destructor has nothing to undo.
    fLocksToggled = !fLocksToggled;
    for (const std::uint32_t symbol : {CapsLockSymbol, NumLockSymbol}) {
      const xcb_keycode_t code = KeyCode(symbol);
      Fake(XCB_KEY_PRESS, code);
      Fake(XCB_KEY_RELEASE, code);
    }
    RoundTrip();
  }

  bool HoldElsewhere(int shortCut) override {
    std::uint16_t modifiers = 0;
    modifiers |= (shortCut & ScShift) != 0 ? XCB_MOD_MASK_SHIFT : 0;
    modifiers |= (shortCut & ScCtrl) != 0 ? XCB_MOD_MASK_CONTROL : 0;
    modifiers |= (shortCut & ScAlt) != 0 ? XCB_MOD_MASK_1 : 0;
    // As most programs grab: the combination itself, without its lock-key variants.
    const xcb_void_cookie_t grab =
        xcb_grab_key_checked(fConnection, 1, fRoot, modifiers, KeyCode(SymbolOf(shortCut & 0xFF)),
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // A combination another client has already grabbed on the root window comes back as an error,
    // hence false. A successful grab lasts until the connection closes.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(fConnection, grab), &std::free);
    return !error;
  }

  bool Deliver(const std::function<bool()>& done) override {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is asked before the clock, so one that already holds returns true without
    // pumping. The bound is 20 seconds of real time, since the server answers in its own time.
    while (!done()) {
      if (std::chrono::steady_clock::now() > bound) {
        return false;
      }
      platform::Windows().PumpMessages();
      std::this_thread::yield();
    }
    return true;
  }

private:
  xcb_keycode_t KeyCode(std::uint32_t symbol) {
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(fSymbols, symbol), &std::free);
    // The list of keycodes ends with XCB_NO_SYMBOL, so finding it in first place means an empty
    // list; otherwise the first key that carries the symbol is used.
    if (!codes || *codes == XCB_NO_SYMBOL) {
      throw std::runtime_error("the X server's keyboard has no key for the symbol");
    }
    return *codes;
  }
  void Fake(std::uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(fConnection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  // Everything asked so far has been done by the server.
  void RoundTrip() {
    // The server handles one client's requests in order, so a reply to this one proves the earlier
    // ones are done; the reply's content is thrown away.
    std::free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
  }

  // Must stay declared before fConnection: members are initialised in this order, and the zero
  // would otherwise overwrite the number xcb_connect has just stored.
  int fScreen = 0;
  xcb_connection_t* fConnection;
  xcb_window_t fRoot = 0;
  xcb_visualid_t fVisual = 0;
  xcb_window_t fWindow = 0;
  xcb_key_symbols_t* fSymbols = nullptr;
  bool fLocksToggled = false;
};

} // namespace

std::unique_ptr<SystemKeyboard> DisplayKeyboard(std::string_view backend) {
  if (backend == "qt") {
    return std::make_unique<XKeyboard>();
  }
  return nullptr;
}

} // namespace qev::platform::ui::testing
