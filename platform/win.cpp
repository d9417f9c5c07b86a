// The process's current window system.
#include "platform/win.h"

#include <atomic>
#include <stdexcept>

namespace qev::platform {

namespace {
// The window system is process-wide like the one it stands in for; only programs and tests that
// simulate the system replace it.
std::atomic<WindowSystem*> gInstalledWindowSystem{nullptr};
} // namespace

Hwnd WindowSystem::FindChildWindow(Hwnd, std::string_view, std::string_view) {
  return nullptr;
}

bool WindowSystem::SetForegroundWindow(Hwnd) {
  return false;
}

Hwnd WindowSystem::GetForegroundWindow() {
  return nullptr;
}

Hwnd WindowSystem::GetParentWindow(Hwnd) {
  return nullptr;
}

Hwnd WindowSystem::GetPreviousSibling(Hwnd) {
  return nullptr;
}

Hwnd WindowSystem::FirstChildWindow(Hwnd) {
  return nullptr;
}

Hwnd WindowSystem::FindChildOfClass(Hwnd, Hwnd, std::string_view) {
  return nullptr;
}

Hwnd WindowSystem::GetThreadFocus(Hwnd) {
  return GetFocus();
}

std::unique_ptr<AccessibleProperties> WindowSystem::CreateAccessibleProperties() {
  throw std::runtime_error("the accessibility property services are not available");
}

void WindowSystem::NotifyNameChange(Hwnd) {}

bool WindowSystem::RegisterHotKey(Hwnd, int, unsigned, unsigned) {
  return false;
}

bool WindowSystem::UnregisterHotKey(Hwnd, int) {
  return false;
}

WindowSystem& Windows() {
  WindowSystem* installed = gInstalledWindowSystem.load();
  return installed != nullptr ? *installed : DefaultWindowSystem();
}

WindowSystem* InstallWindowSystem(WindowSystem* system) {
  return gInstalledWindowSystem.exchange(system);
}

} // namespace qev::platform
