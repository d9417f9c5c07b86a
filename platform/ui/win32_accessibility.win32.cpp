// The controls' windows as screen readers read them: the model's properties as annotations of the
// system's accessibility property service, and its events raised on the windows' client objects.
#include "platform/ui/win32_backend.h"

#include "platform/wide_text.h"

#include <initguid.h>
#include <oleacc.h>

namespace qev::platform::ui::win32 {

namespace {

// The UI Automation live setting, which screen readers read of a window's client object.
// {C12BCD8E-2A8E-4950-8AE7-3625111D58EB}
const GUID LiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};

// Only the latest events are kept: a window may live for a whole session.
constexpr std::size_t RaisedKept = 4096;

} // namespace

AccessibilityBridge::AccessibilityBridge() {
  // Without the service the record stands alone: screen readers then hear the common controls'
  // own names, and the backend's own reading still has the model's.
  if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&fService)))) {
    fService = nullptr;
  }
}

AccessibilityBridge::~AccessibilityBridge() {
  if (fService != nullptr) {
    fService->Release();
  }
}

bool AccessibilityBridge::Took(HRESULT result) {
  // A service without the call (Wine's) never gets it later: the record stands alone from then
  // on, and each window made no longer pays for asking.
  if (result == E_NOTIMPL) {
    fRefuses = true;
  }
  return SUCCEEDED(result);
}

bool AccessibilityBridge::SetString(HWND window, const GUID& property, const std::wstring& text) {
  if (fService == nullptr || fRefuses) {
    return false;
  }
  // The service copies the text during the call; a NUL-terminated copy of ours lives through it.
  std::wstring copy = text;
  return Took(fService->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                       property, copy.data()));
}

bool AccessibilityBridge::SetInteger(HWND window, const GUID& property, int value) {
  if (fService == nullptr || fRefuses) {
    return false;
  }
  VARIANT variant;
  ::VariantInit(&variant);
  variant.vt = VT_I4;
  variant.lVal = value;
  return Took(fService->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                    property, variant));
}

void AccessibilityBridge::Annotate(HWND window, const AccessibleProperties& properties,
                                   const std::string& name) {
  Annotations next;
  next.name = WideFromUtf8(name);
  next.description = WideFromUtf8(properties.description);
  next.value = WideFromUtf8(properties.value);
  next.role = properties.role;
  next.live = static_cast<int>(properties.live);
  Annotations& kept = fRecord[window];
  const bool first = kept.role == 0 && !kept.taken;
  bool taken = true;
  if (first || next.name != kept.name) {
    taken = SetString(window, PROPID_ACC_NAME, next.name) && taken;
  }
  if (first || next.description != kept.description) {
    taken = SetString(window, PROPID_ACC_DESCRIPTION, next.description) && taken;
  }
  if (first || next.value != kept.value) {
    taken = SetString(window, PROPID_ACC_VALUE, next.value) && taken;
  }
  if (first || next.role != kept.role) {
    taken = SetInteger(window, PROPID_ACC_ROLE, next.role) && taken;
  }
  if (first || next.live != kept.live) {
    taken = SetInteger(window, LiveSettingProperty, next.live) && taken;
  }
  next.taken = taken && (first || kept.taken);
  kept = std::move(next);
}

void AccessibilityBridge::Raise(HWND window, DWORD event, LONG child) {
  ::NotifyWinEvent(event, window, OBJID_CLIENT, child);
  if (fRaised.size() >= RaisedKept) {
    fRaised.pop_front();
  }
  fRaised.push_back({window, event, child});
}

void AccessibilityBridge::Forget(HWND window) {
  if (fService != nullptr && !fRefuses && fRecord.contains(window)) {
    MSAAPROPID all[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, PROPID_ACC_VALUE,
                        PROPID_ACC_ROLE, LiveSettingProperty};
    fService->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, all,
                             static_cast<int>(std::size(all)));
  }
  fRecord.erase(window);
}

const Annotations* AccessibilityBridge::RecordOf(HWND window) const {
  const auto found = fRecord.find(window);
  return found == fRecord.end() ? nullptr : &found->second;
}

} // namespace qev::platform::ui::win32
