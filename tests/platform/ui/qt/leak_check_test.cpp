// The display tests' leak check: what a graphics driver keeps is not a leak of ours, even when
// the driver is unloaded behind our back, while a leak of ours in the same program still fails
// it. Run only by the ctest entries of a sanitized build that look at the checker's verdict
// (tests/platform/ui/qt/CMakeLists.txt), hence disabled in a plain run.
#include "platform/dynlib.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qev::platform::ui {
namespace {

TEST(DisplayLeakCheck, DISABLED_WhatAnUnloadedDriverKeptIsNoLeakOfOurs) {
  std::string error;
  auto driver = DynamicLibrary::Load(QEV_FAKE_DRIVER, &error);
  ASSERT_NE(driver, nullptr) << error;
  const auto start = driver->Function<void (*)()>("qev_fake_driver_start");
  ASSERT_NE(start, nullptr);
  start();
  driver.reset();
}

[[gnu::noinline]] void LeakOfOurs() {
  // Nothing holds it once this returns.
  static_cast<void>(std::make_unique<std::string>(64, 'x').release());
}

TEST(DisplayLeakCheck, DISABLED_ALeakOfOursFailsTheRun) {
  LeakOfOurs();
}

} // namespace
} // namespace qev::platform::ui
