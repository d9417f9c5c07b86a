// The window walk of the focus hook and the system's accessibility property services.
#include "platform/win_native.h"

#include "platform/wide_text.h"
#include "platform/win_native.handles.h"

#include <initguid.h>
#include <oleacc.h>
#include <stdexcept>
#include <windows.h>

namespace qev::platform {

namespace {

// Holds one COM reference for its lifetime and turns each HRESULT into a bool. Every call
// addresses OBJID_CLIENT with CHILDID_SELF, so clearing reaches the same object that setting did.
class SystemAccessibleProperties final : public AccessibleProperties {
public:
  // Takes over the caller's reference without an AddRef; the destructor gives it back.
  explicit SystemAccessibleProperties(IAccPropServices* services) : fServices(services) {}
  ~SystemAccessibleProperties() override { fServices->Release(); }
  // A copy would release the same reference twice.
  SystemAccessibleProperties(const SystemAccessibleProperties&) = delete;
  SystemAccessibleProperties& operator=(const SystemAccessibleProperties&) = delete;

  bool SetName(Hwnd window, std::string_view name) override {
    // The wide copy also supplies the terminator that the call needs and a string_view does not
    // promise.
    std::wstring wide = WideFromUtf8(name);
    return SUCCEEDED(fServices->SetHwndPropStr(ToNative(window), static_cast<DWORD>(OBJID_CLIENT),
                                               CHILDID_SELF, PROPID_ACC_NAME, wide.data()));
  }
  bool ClearName(Hwnd window) override {
    // The call takes an array of properties; this is an array of one, so a role set earlier stays.
    MSAAPROPID property = PROPID_ACC_NAME;
    return SUCCEEDED(fServices->ClearHwndProps(ToNative(window), static_cast<DWORD>(OBJID_CLIENT),
                                               CHILDID_SELF, &property, 1));
  }
  bool SetRole(Hwnd window, std::int32_t role) override {
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = role;
    return SUCCEEDED(fServices->SetHwndProp(ToNative(window), static_cast<DWORD>(OBJID_CLIENT),
                                            CHILDID_SELF, PROPID_ACC_ROLE, value));
  }

private:
  IAccPropServices* fServices;
};

} // namespace

Hwnd NativeWindowSystem::GetParentWindow(Hwnd window) {
  return FromNative(::GetAncestor(ToNative(window), GA_PARENT));
}

Hwnd NativeWindowSystem::GetPreviousSibling(Hwnd window) {
  return FromNative(::GetWindow(ToNative(window), GW_HWNDPREV));
}

Hwnd NativeWindowSystem::FirstChildWindow(Hwnd parent) {
  return FromNative(::GetTopWindow(ToNative(parent)));
}

Hwnd NativeWindowSystem::FindChildOfClass(Hwnd parent, Hwnd after, std::string_view className) {
  // The copy adds the terminator. An empty class name is passed as null, which matches any class;
  // passing the last result as `after` continues the walk.
  const std::string name(className);
  return FromNative(::FindWindowExA(ToNative(parent), ToNative(after),
                                    name.empty() ? nullptr : name.c_str(), nullptr));
}

Hwnd NativeWindowSystem::GetThreadFocus(Hwnd window) {
  GUITHREADINFO info{};
  // The system refuses the structure unless its size is filled in first.
  info.cbSize = sizeof(info);
  const DWORD thread = ::GetWindowThreadProcessId(ToNative(window), nullptr);
  // A thread of 0 means the window is gone. It must stop here, because GetGUIThreadInfo takes 0 as
  // the foreground thread and would report an unrelated focus.
  if (thread == 0 || !::GetGUIThreadInfo(thread, &info)) {
    return nullptr;
  }
  return FromNative(info.hwndFocus);
}

std::unique_ptr<AccessibleProperties> NativeWindowSystem::CreateAccessibleProperties() {
  IAccPropServices* services = nullptr;
  // Needs COM initialised on the calling thread; otherwise the creation fails and this throws. The
  // code appears in unsigned decimal: 0x800401F0 reads 2147746288.
  const HRESULT created =
      ::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                         IID_IAccPropServices, reinterpret_cast<void**>(&services));
  if (FAILED(created) || services == nullptr) {
    throw std::runtime_error("the accessibility property services could not be created (" +
                             std::to_string(static_cast<unsigned long>(created)) + ")");
  }
  return std::make_unique<SystemAccessibleProperties>(services);
}

// SetName and ClearName do not raise this event themselves, so call it after them.
void NativeWindowSystem::NotifyNameChange(Hwnd window) {
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, ToNative(window), OBJID_CLIENT, CHILDID_SELF);
}

} // namespace qev::platform
