// System-wide hot keys under Qt on X11: each combination grabbed on the root windows with every
// lock-key variant, so that CapsLock or NumLock held does not make it another combination; the
// key events the grabs bring are read from Qt's own connection before Qt sees them.
#include "platform/ui/qt/qt_hotkeys.h"

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/shortcuts.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace qev::platform::ui::qt {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct KeySymbolsDeleter {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

constexpr std::uint16_t ShiftMask = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t LockMask = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t ControlMask = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t AltMask = XCB_MOD_MASK_1;
constexpr std::uint16_t CombinationMask = ShiftMask | ControlMask | AltMask;
constexpr std::uint32_t NumLockSymbol = 0xFF7F;
constexpr std::uint8_t AccessError = 10; // BadAccess: another client holds the grab

// The key symbols of the keys whose virtual keys Qt's own table (QtKeyOf) gives none.
struct NamedSymbol {
  int vk;
  std::uint32_t symbol;
};
constexpr NamedSymbol NamedSymbols[] = {
    {0x08, 0xFF08}, {0x0D, 0xFF0D}, {0x13, 0xFF13}, {0x1B, 0xFF1B}, {0x20, 0x0020}, {0x21, 0xFF55},
    {0x22, 0xFF56}, {0x23, 0xFF57}, {0x24, 0xFF50}, {0x25, 0xFF51}, {0x26, 0xFF52}, {0x27, 0xFF53},
    {0x28, 0xFF54}, {0x2C, 0xFF61}, {0x2D, 0xFF63}, {0x2E, 0xFFFF}, {0x5D, 0xFF67}, {0x6A, 0xFFAA},
    {0x6B, 0xFFAB}, {0x6D, 0xFFAD}, {0x6E, 0xFFAE}, {0x6F, 0xFFAF},
};

std::uint32_t SymbolOf(int virtualKey) {
  for (const NamedSymbol& named : NamedSymbols) {
    if (named.vk == virtualKey) {
      return named.symbol;
    }
  }
  return QtKeyOf(virtualKey, false).symbol;
}

// Every key code that gives the symbol (a keyboard may have two keys for one).
std::vector<std::uint8_t> KeyCodesOf(xcb_key_symbols_t* symbols, std::uint32_t symbol) {
  std::vector<std::uint8_t> codes;
  XcbReply<xcb_keycode_t> found(xcb_key_symbols_get_keycode(symbols, symbol));
  for (const xcb_keycode_t* code = found.get(); code != nullptr && *code != XCB_NO_SYMBOL; ++code) {
    if (std::find(codes.begin(), codes.end(), *code) == codes.end()) {
      codes.push_back(*code);
    }
  }
  return codes;
}

std::uint16_t XModifiersOf(int shortCut) {
  std::uint16_t modifiers = 0;
  if ((shortCut & ScShift) != 0) {
    modifiers |= ShiftMask;
  }
  if ((shortCut & ScCtrl) != 0) {
    modifiers |= ControlMask;
  }
  if ((shortCut & ScAlt) != 0) {
    modifiers |= AltMask;
  }
  return modifiers;
}

class X11HotKeyGrabber final : public HotKeyGrabber {
public:
  X11HotKeyGrabber(X11HotKeys& grabs, HotKeyPressed pressed)
      : fGrabs(grabs), fPressed(std::move(pressed)) {}
  HotKeyStatus Grab(int id, int shortCut) override {
    return fGrabs.Grab(this, id, shortCut, fPressed);
  }
  void Release(int id, int) override { fGrabs.Release(this, id); }

private:
  X11HotKeys& fGrabs;
  HotKeyPressed fPressed;
};

class NoHotKeys final : public HotKeyGrabber {
public:
  HotKeyStatus Grab(int, int) override { return HotKeyStatus::Unavailable; }
  void Release(int, int) override {}
};

} // namespace

X11HotKeys::X11HotKeys(xcb_connection_t* connection) : fConnection(connection) {
  for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection));
       screen.rem > 0; xcb_screen_next(&screen)) {
    fRoots.push_back(screen.data->root);
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
  for (const Held& held : fHeld) {
    UngrabEverywhere(held.keyCodes, held.modifiers);
  }
  xcb_flush(fConnection);
}

std::vector<std::uint16_t> X11HotKeys::LockVariants() {
  std::uint16_t numLock = 0;
  KeySymbols symbols(xcb_key_symbols_alloc(fConnection));
  const std::vector<std::uint8_t> numLockCodes = KeyCodesOf(symbols.get(), NumLockSymbol);
  XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(fConnection, xcb_get_modifier_mapping(fConnection), nullptr));
  if (mapping) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < perModifier; ++i) {
        const xcb_keycode_t code = codes[modifier * perModifier + i];
        if (code != 0 &&
            std::find(numLockCodes.begin(), numLockCodes.end(), code) != numLockCodes.end()) {
          numLock = static_cast<std::uint16_t>(1u << modifier);
        }
      }
    }
  }
  std::vector<std::uint16_t> variants = {0, LockMask};
  if (numLock != 0) {
    variants.push_back(numLock);
    variants.push_back(static_cast<std::uint16_t>(numLock | LockMask));
  }
  return variants;
}

bool X11HotKeys::GrabEverywhere(const std::vector<std::uint8_t>& keyCodes,
                                std::uint16_t modifiers) {
  std::vector<xcb_void_cookie_t> cookies;
  for (const std::uint16_t variant : LockVariants()) {
    for (const std::uint32_t root : fRoots) {
      for (const std::uint8_t code : keyCodes) {
        // Not the owner's events: the key comes to the root grab even where one of our own
        // windows has the focus, so that it is the hot key there too.
        cookies.push_back(xcb_grab_key_checked(fConnection, 0, root,
                                               static_cast<std::uint16_t>(modifiers | variant),
                                               code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
      }
    }
  }
  bool refused = false;
  for (const xcb_void_cookie_t cookie : cookies) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(fConnection, cookie));
    if (error && error->error_code == AccessError) {
      refused = true;
    }
  }
  return !refused;
}

void X11HotKeys::UngrabEverywhere(const std::vector<std::uint8_t>& keyCodes,
                                  std::uint16_t modifiers) {
  // The server lets go only of our own grabs: a variant another client holds stays its.
  for (const std::uint16_t variant : LockVariants()) {
    for (const std::uint32_t root : fRoots) {
      for (const std::uint8_t code : keyCodes) {
        xcb_ungrab_key(fConnection, code, root, static_cast<std::uint16_t>(modifiers | variant));
      }
    }
  }
}

HotKeyStatus X11HotKeys::Grab(const void* owner, int id, int shortCut, HotKeyPressed pressed) {
  const std::uint32_t symbol = SymbolOf(shortCut & 0xFF);
  KeySymbols symbols(xcb_key_symbols_alloc(fConnection));
  const std::vector<std::uint8_t> keyCodes =
      symbol != 0 && symbols ? KeyCodesOf(symbols.get(), symbol) : std::vector<std::uint8_t>{};
  if (keyCodes.empty()) {
    return HotKeyStatus::NotAKey;
  }
  const std::uint16_t modifiers = XModifiersOf(shortCut);
  for (const Held& held : fHeld) {
    if (held.modifiers == modifiers &&
        std::find_first_of(held.keyCodes.begin(), held.keyCodes.end(), keyCodes.begin(),
                           keyCodes.end()) != held.keyCodes.end()) {
      return HotKeyStatus::Taken;
    }
  }
  if (!GrabEverywhere(keyCodes, modifiers)) {
    UngrabEverywhere(keyCodes, modifiers);
    WaitForServer();
    return HotKeyStatus::Taken;
  }
  fHeld.push_back({owner, id, shortCut, keyCodes, modifiers, std::move(pressed)});
  return HotKeyStatus::Registered;
}

void X11HotKeys::WaitForServer() {
  // A round trip: the server has handled the ungrabs when the reply comes. A flush only sends
  // them, and the server may still serve another client's grab of the same keys first (another
  // program taking a combination the moment the client lets it go would be refused).
  XcbReply<xcb_get_input_focus_reply_t> done(
      xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

void X11HotKeys::Release(const void* owner, int id) {
  const auto held = std::find_if(fHeld.begin(), fHeld.end(),
                                 [&](const Held& h) { return h.owner == owner && h.id == id; });
  if (held == fHeld.end()) {
    return;
  }
  UngrabEverywhere(held->keyCodes, held->modifiers);
  WaitForServer();
  fHeld.erase(held);
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || message == nullptr) {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7F;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
    return false;
  }
  const auto* key = static_cast<const xcb_key_press_event_t*>(message);
  if (std::find(fRoots.begin(), fRoots.end(), key->event) == fRoots.end()) {
    return false;
  }
  const std::uint16_t modifiers = key->state & CombinationMask;
  for (const Held& held : fHeld) {
    if (held.modifiers != modifiers ||
        std::find(held.keyCodes.begin(), held.keyCodes.end(), key->detail) == held.keyCodes.end()) {
      continue;
    }
    if (type == XCB_KEY_PRESS) {
      // Reported as a message of its own, never from inside Qt's reading of the connection.
      QMetaObject::invokeMethod(
          this, [this, owner = held.owner, id = held.id] { Deliver(owner, id); },
          Qt::QueuedConnection);
    }
    return true;
  }
  return false;
}

void X11HotKeys::Deliver(const void* owner, int id) {
  for (const Held& held : fHeld) {
    if (held.owner == owner && held.id == id) {
      const HotKeyPressed pressed = held.pressed;
      pressed(id);
      return;
    }
  }
}

std::unique_ptr<HotKeyGrabber> MakeNoHotKeys() {
  return std::make_unique<NoHotKeys>();
}

std::unique_ptr<HotKeyGrabber> MakeX11HotKeyGrabber(X11HotKeys& grabs, HotKeyPressed pressed) {
  return std::make_unique<X11HotKeyGrabber>(grabs, std::move(pressed));
}

std::unique_ptr<HotKeyGrabber> QtBackend::CreateHotKeyGrabber(Form&, HotKeyPressed pressed) {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) {
    return MakeNoHotKeys();
  }
  if (!fHotKeys) {
    fHotKeys = std::make_unique<X11HotKeys>(x11->connection());
  }
  return MakeX11HotKeyGrabber(*fHotKeys, std::move(pressed));
}

} // namespace qev::platform::ui::qt
