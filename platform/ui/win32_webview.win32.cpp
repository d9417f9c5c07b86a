// The web view's engines on Windows: the look for the Edge web runtime, and the document engine
// over the system's web browser control, hosted as an in-place OLE object in the window of the
// control that holds the view, with its events (document complete, window closing, progress)
// and its script errors reported to the view.
#include "platform/ui/win32_webview.h"

#include "platform/ui/win32_backend.h"
#include "platform/wide_text.h"

#include <cstring>
#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <ocidl.h>
#include <oleidl.h>

namespace qev::platform::ui::win32 {

namespace {

// The runtime's client key under the installer's update service.
constexpr const wchar_t* RuntimeClientKey =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring RecordedVersion(HKEY root, const std::wstring& key) {
  wchar_t version[64] = {};
  DWORD size = sizeof(version);
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, version, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  // An uninstalled runtime leaves its key behind with a zero version.
  const std::wstring text = version;
  return text == L"0.0.0.0" ? std::wstring() : text;
}

// The group of the document host's commands, under which the control asks whether to show a
// script error.
constexpr GUID DocHostCommands = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

class BrowserControl;

// The container's side of the OLE conversation: the client site, the in-place site and frame
// (the control is placed in the host's window, and has no menus or borders to negotiate), the
// command target that hears about script errors, and the sink of the control's events. It outlives
// its owner when the control still holds it; the owner's going cuts the link.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IOleCommandTarget,
                          public IDispatch {
public:
  explicit BrowserSite(BrowserControl& owner) : fOwner(&owner) {}
  void Cut() { fOwner = nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *out = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *out = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == IID_IOleCommandTarget) {
      *out = static_cast<IOleCommandTarget*>(this);
    } else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
      *out = static_cast<IDispatch*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++fReferences; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --fReferences;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for the site and the frame alike
  STDMETHODIMP GetWindow(HWND* out) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return fOwner != nullptr ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow, IOleInPlaceFrame: no borders, menus or status line to share.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return OLE_E_INVALIDRECT; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IOleCommandTarget
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override {
    return OLECMDERR_E_UNKNOWNGROUP;
  }
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) override;

  // IDispatch: the control's events.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                      UINT*) override;

private:
  ~BrowserSite() = default;

  ULONG fReferences = 1;
  BrowserControl* fOwner;
};

template <typename T> void Free(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// A BSTR for the time of a call.
class Bstr {
public:
  explicit Bstr(const std::string& text) : fText(SysAllocString(WideFromUtf8(text).c_str())) {}
  ~Bstr() { SysFreeString(fText); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return fText; }

private:
  BSTR fText;
};

class BrowserControl final : public DocumentBrowser {
public:
  explicit BrowserControl(Control& host) : fHost(host) {}
  ~BrowserControl() override;
  // The control made and tied to its site; false when the system has none.
  bool Make();

  void Navigate(const std::string& url) override;
  void NavigateBlank() override { Navigate("about:blank"); }
  int ReadyState() const override;
  void LoadFromStream(const std::string& html) override;
  bool CanFocus() const override;
  void FocusDocumentWindow() override;
  void SetBounds(Rect bounds) override;

  IWebBrowser2* Browser() const { return fBrowser; }
  HWND Window() const { return fWindow; }
  RECT Area() const {
    return {fBounds.left, fBounds.top, fBounds.left + fBounds.width, fBounds.top + fBounds.height};
  }
  bool IsTopLevel(IDispatch* frame) const;

private:
  // Placed in the host's window once that exists; true when it is.
  bool Activate();
  void ApplySettings();
  IHTMLDocument2* Document() const;

  Control& fHost;
  BrowserSite* fSite = nullptr;
  IOleObject* fObject = nullptr;
  IWebBrowser2* fBrowser = nullptr;
  IConnectionPoint* fEvents = nullptr;
  DWORD fCookie = 0;
  HWND fWindow = nullptr;
  Rect fBounds;
};

STDMETHODIMP BrowserSite::GetWindow(HWND* out) {
  *out = fOwner != nullptr ? fOwner->Window() : nullptr;
  return *out != nullptr ? S_OK : E_FAIL;
}

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position, LPRECT clip,
                                           LPOLEINPLACEFRAMEINFO info) {
  if (fOwner == nullptr) {
    return E_FAIL;
  }
  *frame = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  *document = nullptr;
  *position = fOwner->Area();
  *clip = fOwner->Area();
  info->fMDIApp = FALSE;
  info->hwndFrame = GetAncestor(fOwner->Window(), GA_ROOT);
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP BrowserSite::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) {
  if (group == nullptr || *group != DocHostCommands) {
    return OLECMDERR_E_UNKNOWNGROUP;
  }
  if (command != OLECMDID_SHOWSCRIPTERROR || fOwner == nullptr) {
    return OLECMDERR_E_NOTSUPPORTED;
  }
  bool handled = false;
  TellHost(fOwner->OnScriptError, handled);
  if (!handled) {
    return OLECMDERR_E_NOTSUPPORTED; // the control shows its own report
  }
  // Handled: no report, and the page's scripts go on running.
  if (out != nullptr) {
    VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

STDMETHODIMP BrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                                 EXCEPINFO*, UINT*) {
  // A handler may end the view, and with it the owner, while the control still calls here.
  AddRef();
  switch (id) {
  case DISPID_DOCUMENTCOMPLETE:
    // Frames complete their documents too; the page is complete when the top one is.
    if (fOwner != nullptr && parameters != nullptr && parameters->cArgs == 2 &&
        parameters->rgvarg[1].vt == VT_DISPATCH &&
        fOwner->IsTopLevel(parameters->rgvarg[1].pdispVal)) {
      TellHost(fOwner->OnDocumentComplete);
    }
    break;
  case DISPID_NAVIGATEERROR:
    // (Frame object, URL, frame name, status, Cancel), the last argument first; a frame's error
    // leaves the page itself standing.
    if (fOwner != nullptr && parameters != nullptr && parameters->cArgs == 5 &&
        parameters->rgvarg[4].vt == VT_DISPATCH &&
        fOwner->IsTopLevel(parameters->rgvarg[4].pdispVal)) {
      TellHost(fOwner->OnNavigateError);
    }
    break;
  case DISPID_WINDOWCLOSING:
    // (IsChildWindow, Cancel), the last argument first.
    if (fOwner != nullptr && parameters != nullptr && parameters->cArgs == 2 &&
        parameters->rgvarg[0].vt == (VT_BYREF | VT_BOOL)) {
      VARIANT_BOOL* cancelled = parameters->rgvarg[0].pboolVal;
      bool cancel = *cancelled != VARIANT_FALSE;
      TellHost(fOwner->OnWindowClosing, cancel);
      *cancelled = cancel ? VARIANT_TRUE : VARIANT_FALSE;
    }
    break;
  case DISPID_PROGRESSCHANGE:
    if (fOwner != nullptr) {
      TellHost(fOwner->OnProgressChange);
    }
    break;
  default:
    break;
  }
  Release();
  return S_OK;
}

bool BrowserControl::Make() {
  fSite = new BrowserSite(*this);
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&fObject)))) {
    return false;
  }
  if (FAILED(fObject->SetClientSite(static_cast<IOleClientSite*>(fSite))) ||
      FAILED(fObject->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&fBrowser)))) {
    return false;
  }
  OleSetContainedObject(fObject, TRUE);
  IConnectionPointContainer* points = nullptr;
  if (SUCCEEDED(fBrowser->QueryInterface(IID_IConnectionPointContainer,
                                         reinterpret_cast<void**>(&points)))) {
    if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &fEvents)) &&
        FAILED(fEvents->Advise(static_cast<IDispatch*>(fSite), &fCookie))) {
      Free(fEvents);
    }
    points->Release();
  }
  // Without its events the view would wait in vain for its documents.
  return fEvents != nullptr;
}

BrowserControl::~BrowserControl() {
  fSite->Cut();
  if (fEvents != nullptr) {
    fEvents->Unadvise(fCookie);
    Free(fEvents);
  }
  if (fBrowser != nullptr) {
    fBrowser->Stop();
    Free(fBrowser);
  }
  if (fObject != nullptr) {
    IOleInPlaceObject* placed = nullptr;
    if (SUCCEEDED(
            fObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&placed)))) {
      placed->InPlaceDeactivate();
      placed->Release();
    }
    fObject->Close(OLECLOSE_NOSAVE);
    fObject->SetClientSite(nullptr);
    Free(fObject);
  }
  fSite->Release();
}

bool BrowserControl::Activate() {
  if (fWindow != nullptr) {
    return true;
  }
  auto* peer = dynamic_cast<Win32FormPeer*>(fHost.OwnerForm().Peer());
  HWND window = peer != nullptr ? peer->WindowOf(fHost) : nullptr;
  if (window == nullptr) {
    return false;
  }
  fWindow = window;
  RECT area = Area();
  if (FAILED(fObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(fSite),
                             0, fWindow, &area))) {
    fWindow = nullptr;
    return false;
  }
  return true;
}

void BrowserControl::ApplySettings() {
  fBrowser->put_Offline(Offline ? VARIANT_TRUE : VARIANT_FALSE);
  fBrowser->put_Silent(Silent ? VARIANT_TRUE : VARIANT_FALSE);
  fBrowser->put_FullScreen(FullScreen ? VARIANT_TRUE : VARIANT_FALSE);
}

void BrowserControl::Navigate(const std::string& url) {
  Activate();
  ApplySettings();
  const Bstr address(url);
  VARIANT none;
  VariantInit(&none);
  fBrowser->Navigate(address.get(), &none, &none, &none, &none);
}

int BrowserControl::ReadyState() const {
  READYSTATE state = READYSTATE_UNINITIALIZED;
  return SUCCEEDED(fBrowser->get_ReadyState(&state)) ? static_cast<int>(state) : 0;
}

IHTMLDocument2* BrowserControl::Document() const {
  IDispatch* document = nullptr;
  if (FAILED(fBrowser->get_Document(&document)) || document == nullptr) {
    return nullptr;
  }
  IHTMLDocument2* html = nullptr;
  document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html));
  document->Release();
  return html;
}

void BrowserControl::LoadFromStream(const std::string& html) {
  IHTMLDocument2* document = Document();
  if (document == nullptr) {
    return; // no document to load into: the blank page never came
  }
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(
          document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    // The byte-order mark tells the document its text is UTF-8, whatever the page declares.
    static constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
    const SIZE_T size = 3 + html.size();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    IStream* stream = nullptr;
    if (memory != nullptr) {
      auto* bytes = static_cast<char*>(GlobalLock(memory));
      std::memcpy(bytes, Utf8Mark, 3);
      std::memcpy(bytes + 3, html.data(), html.size());
      GlobalUnlock(memory);
      if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        stream = nullptr;
      }
    }
    if (stream != nullptr) {
      persist->InitNew();
      persist->Load(stream);
      stream->Release();
    }
    persist->Release();
  }
  document->Release();
}

bool BrowserControl::CanFocus() const {
  return fWindow != nullptr && IsWindowVisible(fWindow) && IsWindowEnabled(fWindow);
}

void BrowserControl::FocusDocumentWindow() {
  IHTMLDocument2* document = Document();
  if (document == nullptr) {
    return;
  }
  IHTMLWindow2* window = nullptr;
  if (SUCCEEDED(document->get_parentWindow(&window)) && window != nullptr) {
    window->focus();
    window->Release();
  }
  document->Release();
}

void BrowserControl::SetBounds(Rect bounds) {
  fBounds = bounds;
  if (!Activate()) {
    return;
  }
  IOleInPlaceObject* placed = nullptr;
  if (SUCCEEDED(
          fObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&placed)))) {
    const RECT area = Area();
    placed->SetObjectRects(&area, &area);
    placed->Release();
  }
}

bool BrowserControl::IsTopLevel(IDispatch* frame) const {
  if (frame == nullptr) {
    return false;
  }
  // COM's identity is the IUnknown's address.
  IUnknown* theirs = nullptr;
  IUnknown* ours = nullptr;
  frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
  fBrowser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ours));
  const bool same = theirs != nullptr && theirs == ours;
  Free(theirs);
  Free(ours);
  return same;
}

} // namespace

std::wstring InstalledEdgeRuntimeVersion() {
  const std::wstring key = RuntimeClientKey;
  for (const auto& [root, path] : {std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\" + key},
                                   std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + key},
                                   std::pair{HKEY_CURRENT_USER, L"Software\\" + key}}) {
    std::wstring version = RecordedVersion(root, path);
    if (!version.empty()) {
      return version;
    }
  }
  return {};
}

void Win32WebLoader::Start() {
  fStarted = true;
  if (InstalledEdgeRuntimeVersion().empty()) {
    fAbsence = RuntimeAbsence::NotInstalled;
    return;
  }
  // The loader is a library a program ships beside itself; the host program may carry one.
  HMODULE loader = LoadLibraryExW(L"WebView2Loader.dll", nullptr, 0);
  const bool loads = loader != nullptr &&
                     GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions") != nullptr;
  if (loader != nullptr) {
    FreeLibrary(loader);
  }
  fAbsence = loads ? RuntimeAbsence::NoBrowserDriver : RuntimeAbsence::NoLoader;
}

std::unique_ptr<DocumentBrowser> Win32WebEngines::MakeDocumentBrowser(Control& host) {
  auto control = std::make_unique<BrowserControl>(host);
  if (!control->Make()) {
    return nullptr;
  }
  return control;
}

IWebBrowser2* BrowserControlOf(DocumentBrowser& browser) {
  auto* control = dynamic_cast<BrowserControl*>(&browser);
  return control != nullptr ? control->Browser() : nullptr;
}

WebEngines* Win32Backend::Engines() {
  // Made when first asked for: a process that shows no page never looks for the runtime.
  if (!fEngines) {
    fEngines = std::make_unique<Win32WebEngines>();
  }
  return fEngines.get();
}

} // namespace qev::platform::ui::win32
