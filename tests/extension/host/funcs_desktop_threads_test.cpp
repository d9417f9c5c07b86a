// The system's desktop starting real programs; each started program is reaped by a thread of the
// platform's process layer.
#include "extension/host/funcs.desktop.h"

#include <gtest/gtest.h>

namespace qev::ext {

TDesktopShell& DefaultDesktopShell(); // the system's, which these tests leave uninstalled

namespace {

#ifndef _WIN32
TEST(SystemDesktop, StartsProgramsWithoutWaitingAndTellsWhenOneCannotStart) {
  TDesktopShell& shell = DefaultDesktopShell();
  EXPECT_TRUE(shell.StartProcess("/bin/sh", {"-c", "exit 3"}));
  EXPECT_TRUE(shell.StartProcess("true", {}));
  EXPECT_FALSE(shell.StartProcess("/nonexistent-qev-browser", {"https://example.org"}));
}
#endif

} // namespace
} // namespace qev::ext
