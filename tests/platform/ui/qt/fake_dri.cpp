// A stand-in for a graphics driver: built into a folder named "dri", like Mesa's drivers, it keeps
// an allocation in its own data for as long as it is loaded, as a driver does with its screens.
// The leak checks of platform_ui_qt_tests load it, unload it and look at what the checker says.
#include <cstdlib>

namespace {
void* gKept = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) void qev_fake_driver_start() {
  gKept = std::malloc(128);
}
