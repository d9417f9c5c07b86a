// The JAWS window and the accessible names through the system's own calls.
#ifdef _WIN32
#include "common/utf.h"
#include "extension/host/screenreader.windows.h"

#include <initguid.h>
#include <oleacc.h>
#include <windows.h>

namespace qev::ext {

namespace {

HWND ToNative(platform::Hwnd window) {
  return reinterpret_cast<HWND>(window);
}

class TSystemScreenReaderWindows final : public TScreenReaderWindows {
public:
  platform::Hwnd FindJAWSWindow() override {
    // The null title leaves the class name as the sole condition, so the window is found whatever
    // its caption reads.
    return reinterpret_cast<platform::Hwnd>(::FindWindowA("JFW", nullptr));
  }
  void SendCopyData(platform::Hwnd window, platform::WParam wParam,
                    const std::string& data) override {
    COPYDATASTRUCT record{};
    record.dwData = 0;
    // The count is data.size(), which leaves out a std::string's implicit terminator: a caller
    // that wants the NUL sent must have put it into the string itself.
    record.cbData = static_cast<DWORD>(data.size());
    // lpData isn't const, hence the cast. SendMessage returns after the receiver has handled the
    // record, so pointing at the caller's string without a copy is enough.
    record.lpData = const_cast<char*>(data.data());
    ::SendMessageA(ToNative(window), WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&record));
  }
  void SendWindowMessage(platform::Hwnd window, std::uint32_t message, platform::WParam wParam,
                         platform::LParam lParam) override {
    ::SendMessageA(ToNative(window), message, wParam, lParam);
  }
  std::string ToAnsi(std::string_view utf8) override {
    const std::u16string wide = common::Utf8ToUtf16(utf8);
    // WideCharToMultiByte treats a length of zero as an error, so an empty text ends here.
    if (wide.empty()) {
      return {};
    }
    const auto* source = reinterpret_cast<const wchar_t*>(wide.c_str());
    // The first call has no buffer and measures the result. Because the length is passed
    // explicitly, no NUL is counted and `out` gets the exact size.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, source, static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
      ::WideCharToMultiByte(CP_ACP, 0, source, static_cast<int>(wide.size()), out.data(), size,
                            nullptr, nullptr);
    }
    return out;
  }
  void SetAccessibleName(platform::Hwnd window, const std::string& name) override {
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
      return;
    }
    std::u16string wide = common::Utf8ToUtf16(name);
    // The name is set before the event is raised, because a listener reads the name in answer to
    // the event. Without the services object the method has already returned and no event goes
    // out.
    services->SetHwndPropStr(ToNative(window), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             PROPID_ACC_NAME, reinterpret_cast<LPWSTR>(wide.data()));
    services->Release();
    ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, ToNative(window), OBJID_CLIENT, CHILDID_SELF);
  }
};

} // namespace

std::unique_ptr<TScreenReaderWindows> CreateSystemScreenReaderWindows() {
  return std::make_unique<TSystemScreenReaderWindows>();
}

} // namespace qev::ext
#endif
