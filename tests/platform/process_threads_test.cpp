// Programs started to run on their own: a thread of the process layer reaps each.
#include "platform/process.h"

#include <gtest/gtest.h>

namespace qev::platform {
namespace {

TEST(DetachedProcesses, StartWithoutWaitingOrSayWhyNot) {
  std::string error;
  EXPECT_TRUE(Process::StartDetached({"/bin/true", {}}, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(Process::StartDetached({"/nonexistent-qev-program", {"x"}}, &error));
  EXPECT_NE(error.find("/nonexistent-qev-program: "), std::string::npos) << error;
}

} // namespace
} // namespace qev::platform
