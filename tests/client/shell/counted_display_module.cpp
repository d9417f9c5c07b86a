// A display module that makes no windows and counts the users that started it and have not
// ended it, so that a test can tell whether a library ended the display it started.
#include "platform/ui/backend.h"
#include "platform/ui/controls.h"

namespace {

using namespace qev::platform::ui;

class CountedBackend final : public UiBackend {
public:
  std::string_view Name() const override { return "counted"; }
  std::unique_ptr<FormPeer> CreateFormPeer(Form&) override { return nullptr; }
  void ServeWindowSystem(qev::platform::WindowSystem&) override {}
  std::optional<std::string> BrowseForFolder(Form*, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  WebEngines* Engines() override { return nullptr; }
  Rect WorkArea() override { return {}; }
  void Beep() override {}
  void ShowPopupMenu(PopupMenu&, int, int) override {}
};

CountedBackend gBackend;
int gUsers = 0;

} // namespace

extern "C" __attribute__((visibility("default"))) UiBackend* qev_ui_backend_start(std::string*) {
  ++gUsers;
  return &gBackend;
}

extern "C" __attribute__((visibility("default"))) void qev_ui_backend_stop() {
  if (gUsers > 0) {
    --gUsers;
  }
}

extern "C" __attribute__((visibility("default"))) int counted_display_users() {
  return gUsers;
}
