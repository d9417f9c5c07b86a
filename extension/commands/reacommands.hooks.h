// The hooks the command system installs on REAPER's UI thread: the get-message hook that handles
// the private messages worker threads and the MIDI driver post to REAPER's main window, and the
// focus hook that gives REAPER's windows names and roles for the screen reader.
#pragma once

#include "platform/win.h"

#include <cstdint>
#include <string_view>

namespace qev::ext {

// The private messages, all posted to REAPER's main window.
inline constexpr std::uint32_t MsgLilypondError = 111339;
inline constexpr std::uint32_t MsgTalkingMarker = 114925;
inline constexpr std::uint32_t MsgPlayState = 115405;
inline constexpr std::uint32_t MsgAlgorithmsCompiled = 118506;
inline constexpr std::uint32_t MsgRecompile = 118507;
inline constexpr std::uint32_t MsgPeakValues = 118509;
inline constexpr std::uint32_t MsgLilypondDone = 119531;
inline constexpr std::uint32_t MsgAlgorithmsUpdated = 130797;
inline constexpr std::uint32_t MsgAppUpdateReady = 130798;
inline constexpr std::uint32_t MsgAlgChecked = 130804;
inline constexpr std::uint32_t MsgAppChecked = 130805;
inline constexpr std::uint32_t MsgUpdateNone = 130807;
inline constexpr std::uint32_t WmCommand = 273;

// One private message and what REAPER's UI thread does with it.
struct TPrivateMessage {
  std::uint32_t Number;
  std::string_view Name;
  void (*Handle)(platform::WParam wParam, platform::LParam lParam);
};
// The messages the hook consumes, by number.
const TPrivateMessage* FindPrivateMessage(std::uint32_t number);

// Installs what is not installed yet; again, it does nothing. A failing accessibility object is
// raised to the caller after the message hook is in place; the focus hook is then missing, and a
// later call tries it again.
void InstallHooks();
void RemoveHooks();
// The focus hook's halves of the two.
void InstallFocusHook();
void RemoveFocusHook();
bool MessageHookInstalled();
bool FocusHookInstalled();

// The get-message hook: acts on a private message and reports it consumed (true); routes the
// extension's menu commands and lets every other message pass (false). The message itself is
// never changed: REAPER's window ignores the private numbers.
bool GetMessageHookProc(const platform::Message& message);

// MSG_MIDI_INPUT (mididevicehook.h posts it).
void HandleMidiInput(platform::WParam wParam, platform::LParam lParam);

// The focus hook (the focus moved to `window`): roles of REAPER's main views, the speech name
// handed over between them, names of the buttons of REAPER's virtual-window dialogs.
void FocusEventProc(platform::Hwnd window);
// The "REAPERVirtWndDlgHost" window a button belongs to, or null.
platform::Hwnd FindVirtWndDlgHost(platform::Hwnd window);
// Roles (client for REAPER's main window, grouping for others) and empty names for untitled
// windows, on the window and, recursively, on its child dialogs.
void NameUntitledDialogs(platform::Hwnd window);
void SetAccessibleRole(platform::Hwnd window, std::int32_t role);

} // namespace qev::ext
