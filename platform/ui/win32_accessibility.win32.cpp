// The controls' windows as screen readers read them: the model's properties as annotations of the
// system's accessibility property service, and its events raised on the windows' client objects.
#include "platform/ui/win32_backend.h"

#include "platform/wide_text.h"

#include <algorithm>
#include <commctrl.h>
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

bool IsSelf(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// The button styles that carry a check state.
bool IsCheckStyle(LONG type) {
  switch (type) {
  case BS_CHECKBOX:
  case BS_AUTOCHECKBOX:
  case BS_3STATE:
  case BS_AUTO3STATE:
  case BS_RADIOBUTTON:
  case BS_AUTORADIOBUTTON:
    return true;
  default:
    return false;
  }
}

// The rows of a list the system draws, as a reader asks for them: by the list's object and the
// row's position + 1. The system's object on Windows knows them; the one where the annotations
// are refused (Wine's) knows only child windows, and a reader told of a row's change would hear
// nothing of it.
class ListRows {
public:
  explicit ListRows(HWND window) : fWindow(window) {
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    fKind = lstrcmpiW(className, WC_LISTVIEWW) == 0 ? Kind::View
            : lstrcmpiW(className, L"ListBox") == 0 ? Kind::Box
                                                    : Kind::None;
  }

  bool Has(const VARIANT& child) const {
    return fKind != Kind::None && child.vt == VT_I4 && child.lVal >= 1 && child.lVal <= Count();
  }
  std::wstring Name(LONG child) const {
    const auto row = static_cast<WPARAM>(child - 1);
    if (fKind == Kind::Box) {
      const LRESULT length = SendMessageW(fWindow, LB_GETTEXTLEN, row, 0);
      std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
      text.resize(static_cast<std::size_t>(std::max<LRESULT>(
          SendMessageW(fWindow, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data())), 0)));
      return text;
    }
    std::wstring text(260, L'\0');
    LVITEMW item{};
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    text.resize(static_cast<std::size_t>(
        SendMessageW(fWindow, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item))));
    return text;
  }
  LONG State(LONG child) const {
    const auto row = static_cast<WPARAM>(child - 1);
    LONG state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    bool selected = false, current = false, checked = false;
    if (fKind == Kind::Box) {
      selected = SendMessageW(fWindow, LB_GETSEL, row, 0) > 0;
      current = SendMessageW(fWindow, LB_GETCARETINDEX, 0, 0) == static_cast<LRESULT>(row);
    } else {
      const auto bits = static_cast<UINT>(SendMessageW(
          fWindow, LVM_GETITEMSTATE, row, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK));
      selected = (bits & LVIS_SELECTED) != 0;
      current = (bits & LVIS_FOCUSED) != 0;
      checked = (bits & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    }
    if (selected) {
      state |= STATE_SYSTEM_SELECTED;
    }
    if (current && GetFocus() == fWindow) {
      state |= STATE_SYSTEM_FOCUSED;
    }
    if (checked) {
      state |= STATE_SYSTEM_CHECKED;
    }
    return state;
  }

private:
  enum class Kind { None, View, Box };
  LONG Count() const {
    return static_cast<LONG>(
        SendMessageW(fWindow, fKind == Kind::View ? LVM_GETITEMCOUNT : LB_GETCOUNT, 0, 0));
  }

  HWND fWindow;
  Kind fKind;
};

// The system's own client object of a window with the record's annotations in front of it: what
// the property service would have answered had it taken them, and a list's rows where the
// system's object does not know them. Everything else (children, focus, places, actions, and the
// states but for those put right below) is the system's object's answer.
class AnnotatedAccessible final : public IAccessible {
public:
  AnnotatedAccessible(IAccessible* standard, HWND window,
                      std::weak_ptr<const std::map<HWND, Annotations>> record)
      : fStandard(standard), fWindow(window), fRecord(std::move(record)), fRows(window) {}
  AnnotatedAccessible(const AnnotatedAccessible&) = delete;
  AnnotatedAccessible& operator=(const AnnotatedAccessible&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    // Readers list the children through the enumeration and find the window through IOleWindow:
    // the system's object has both.
    if (iid == IID_IEnumVARIANT || iid == IID_IOleWindow) {
      return fStandard->QueryInterface(iid, out);
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++fCount; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --fCount;
    if (left == 0) {
      fStandard->Release();
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return fStandard->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return fStandard->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    return fStandard->GetIDsOfNames(iid, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* wrong) override {
    return fStandard->Invoke(id, iid, locale, flags, params, result, exception, wrong);
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (const Annotations* kept = Kept(child)) {
      return Answer(kept->name, name);
    }
    const HRESULT result = fStandard->get_accName(child, name);
    if (FAILED(result) && fRows.Has(child)) {
      return Answer(fRows.Name(child.lVal), name);
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    if (const Annotations* kept = Kept(child); kept != nullptr && !kept->description.empty()) {
      return Answer(kept->description, text);
    }
    return fStandard->get_accDescription(child, text);
  }
  // A model without a value of its own (an edit, whose value is its text) leaves the control's.
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (const Annotations* kept = Kept(child); kept != nullptr && !kept->value.empty()) {
      return Answer(kept->value, value);
    }
    return fStandard->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (const Annotations* kept = Kept(child); kept != nullptr && kept->role != 0) {
      if (role == nullptr) {
        return E_POINTER;
      }
      VariantInit(role);
      role->vt = VT_I4;
      role->lVal = kept->role;
      return S_OK;
    }
    const HRESULT result = fStandard->get_accRole(child, role);
    if (FAILED(result) && fRows.Has(child) && role != nullptr) {
      VariantInit(role);
      role->vt = VT_I4;
      role->lVal = ROLE_SYSTEM_LISTITEM;
      return S_OK;
    }
    return result;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return fStandard->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return fStandard->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return fStandard->get_accChild(child, object);
  }
  // The system's object calls every enabled window focusable, labels and panels too: a child
  // window takes the focus when it is a tab stop. A default button says so, and a check box
  // whether it is checked, as a reader expects of the system's own (whose object here knows
  // neither).
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    const HRESULT result = fStandard->get_accState(child, state);
    if (FAILED(result) && fRows.Has(child) && state != nullptr) {
      VariantInit(state);
      state->vt = VT_I4;
      state->lVal = fRows.State(child.lVal);
      return S_OK;
    }
    if (FAILED(result) || !IsSelf(child) || state == nullptr || state->vt != VT_I4) {
      return result;
    }
    const LONG style = GetWindowLongW(fWindow, GWL_STYLE);
    if ((style & WS_CHILD) != 0 && (style & WS_TABSTOP) == 0) {
      state->lVal &= ~STATE_SYSTEM_FOCUSABLE;
    }
    wchar_t className[16] = {};
    GetClassNameW(fWindow, className, 16);
    if (lstrcmpiW(className, L"Button") != 0) {
      return result;
    }
    const LONG type = style & BS_TYPEMASK;
    if (type == BS_DEFPUSHBUTTON) {
      state->lVal |= STATE_SYSTEM_DEFAULT;
    }
    if (IsCheckStyle(type)) {
      state->lVal &= ~(STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED);
      const LRESULT check = SendMessageW(fWindow, BM_GETCHECK, 0, 0);
      state->lVal |= check == BST_CHECKED         ? STATE_SYSTEM_CHECKED
                     : check == BST_INDETERMINATE ? STATE_SYSTEM_MIXED
                                                  : 0;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return fStandard->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return fStandard->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return fStandard->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
    return fStandard->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return fStandard->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return fStandard->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return fStandard->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return fStandard->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return fStandard->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return fStandard->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return fStandard->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return fStandard->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return fStandard->put_accValue(child, value);
  }

private:
  ~AnnotatedAccessible() = default;

  // The window's record while the bridge lives and the window is in it; the object's own items
  // (a list's rows) are the system's.
  const Annotations* Kept(const VARIANT& child) const {
    if (!IsSelf(child)) {
      return nullptr;
    }
    const auto record = fRecord.lock();
    if (!record) {
      return nullptr;
    }
    const auto found = record->find(fWindow);
    return found == record->end() ? nullptr : &found->second;
  }
  static HRESULT Answer(const std::wstring& text, BSTR* out) {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

  IAccessible* fStandard;
  HWND fWindow;
  std::weak_ptr<const std::map<HWND, Annotations>> fRecord;
  ListRows fRows;
  ULONG fCount = 1;
};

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

// A model with no value of its own leaves the control's: an edit's value is its text, which an
// empty annotation would hide from readers.
bool AccessibilityBridge::Clear(HWND window, const GUID& property) {
  if (fService == nullptr || fRefuses) {
    return false;
  }
  MSAAPROPID one = property;
  return Took(
      fService->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &one, 1));
}

void AccessibilityBridge::Annotate(HWND window, const AccessibleProperties& properties,
                                   const std::string& name) {
  Annotations next;
  // A caption padded for its look is said without the padding.
  next.name = WideFromUtf8(name);
  const std::size_t start = next.name.find_first_not_of(L" \t\r\n");
  next.name = start == std::wstring::npos
                  ? std::wstring()
                  : next.name.substr(start, next.name.find_last_not_of(L" \t\r\n") - start + 1);
  next.description = WideFromUtf8(properties.description);
  next.value = WideFromUtf8(properties.value);
  next.role = properties.role;
  next.live = static_cast<int>(properties.live);
  Annotations& kept = (*fRecord)[window];
  const bool first = kept.role == 0 && !kept.taken;
  bool taken = true;
  if (first || next.name != kept.name) {
    taken = SetString(window, PROPID_ACC_NAME, next.name) && taken;
  }
  if (first || next.description != kept.description) {
    taken = SetString(window, PROPID_ACC_DESCRIPTION, next.description) && taken;
  }
  if (first || next.value != kept.value) {
    taken = (next.value.empty() ? Clear(window, PROPID_ACC_VALUE)
                                : SetString(window, PROPID_ACC_VALUE, next.value)) &&
            taken;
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

void AccessibilityBridge::Raise(HWND window, DWORD event, LONG child, LONG object) {
  ::NotifyWinEvent(event, window, object, child);
  Log(window, event, child, object);
}

void AccessibilityBridge::Log(HWND window, DWORD event, LONG child, LONG object) {
  if (fRaised.size() >= RaisedKept) {
    fRaised.pop_front();
  }
  fRaised.push_back({window, event, child, object});
}

bool AccessibilityBridge::AnswerObjectRequest(HWND window, WPARAM flags, LPARAM object,
                                              LRESULT& result) {
  if (static_cast<LONG>(object) != OBJID_CLIENT) {
    return false;
  }
  const Annotations* kept = RecordOf(window);
  if (kept == nullptr || kept->taken) {
    return false;
  }
  IAccessible* standard = nullptr;
  if (FAILED(::CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                         reinterpret_cast<void**>(&standard)))) {
    return false;
  }
  auto* answer = new AnnotatedAccessible(standard, window, fRecord);
  result = ::LresultFromObject(IID_IAccessible, flags, answer);
  // The result holds a reference of its own while it waits for the reader; ours goes.
  answer->Release();
  // A failure is a negative code: the window's own procedure answers then.
  return result > 0;
}

void AccessibilityBridge::Forget(HWND window) {
  if (fService != nullptr && !fRefuses && fRecord->contains(window)) {
    MSAAPROPID all[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, PROPID_ACC_VALUE,
                        PROPID_ACC_ROLE, LiveSettingProperty};
    fService->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, all,
                             static_cast<int>(std::size(all)));
  }
  fRecord->erase(window);
}

const Annotations* AccessibilityBridge::RecordOf(HWND window) const {
  const auto found = fRecord->find(window);
  return found == fRecord->end() ? nullptr : &found->second;
}

} // namespace qev::platform::ui::win32
