// The forms' system-wide hot keys on an X server: passive grabs of each combination on the root
// windows, over the connection Qt already has, whose key events reach us whichever window has
// the focus.
#pragma once

#include "platform/ui/hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace qev::platform::ui::qt {

// One per backend: the server lets our connection grab a combination it grabbed already, so
// that every form's grabs must be told apart here.
class X11HotKeys final : public QObject, public QAbstractNativeEventFilter {
public:
  explicit X11HotKeys(xcb_connection_t* connection);
  ~X11HotKeys() override;
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  // `owner` tells the grabbers of different forms apart.
  HotKeyStatus Grab(const void* owner, int id, int shortCut, HotKeyPressed pressed);
  void Release(const void* owner, int id);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
  struct Held {
    const void* owner;
    int id;
    int shortCut;
    std::vector<std::uint8_t> keyCodes;
    std::uint16_t modifiers; // the X modifiers without the lock keys
    HotKeyPressed pressed;
  };
  // Grabs (or lets go) every lock-key variant of the combination on every root window; false
  // when the server refused one because another client holds it.
  bool GrabEverywhere(const std::vector<std::uint8_t>& keyCodes, std::uint16_t modifiers);
  void UngrabEverywhere(const std::vector<std::uint8_t>& keyCodes, std::uint16_t modifiers);
  // Returns once the server has handled every request sent so far.
  void WaitForServer();
  // The modifier variants a lock key held makes of a combination (CapsLock, NumLock).
  std::vector<std::uint16_t> LockVariants();
  void Deliver(const void* owner, int id);

  xcb_connection_t* fConnection;
  std::vector<std::uint32_t> fRoots;
  std::vector<Held> fHeld;
};

// A grabber for a form on a display without system-wide hot keys (anything but X11).
std::unique_ptr<HotKeyGrabber> MakeNoHotKeys();
// A form's grabber over the backend's grabs.
std::unique_ptr<HotKeyGrabber> MakeX11HotKeyGrabber(X11HotKeys& grabs, HotKeyPressed pressed);

} // namespace qev::platform::ui::qt
