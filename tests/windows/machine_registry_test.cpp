// The machine's registry in its two views against the system (under Wine in CI): what an
// installer registered with the system's own reg tool in each view reads back through the view
// it was written to, and a 64-bit system's 32-bit keys also appear under Wow6432Node of the
// 64-bit view, as the REAPER installation list finds them.
#include "platform/process.h"
#include "platform/registry.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace qev::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* UninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QevRegistryProbe";
constexpr const char* RedirectedKey =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QevRegistryProbe";

bool System64() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

ProcessResult Reg(const std::vector<std::string>& args) {
  return RunProcess({"reg", args}, 30s);
}

void Add(const std::string& view, const std::string& value) {
  const ProcessResult result =
      Reg({"add", std::string("HKLM\\") + UninstallKey, "/v", "InstallLocation", "/t", "REG_SZ",
           "/d", value, "/f", "/reg:" + view});
  ASSERT_TRUE(result.Started) << result.Error;
  ASSERT_EQ(result.ExitCode, 0) << result.Output << result.ErrorOutput;
}

TEST(WindowsMachineRegistry, EachViewReadsWhatWasRegisteredInIt) {
  Add("64", "C:\\Program Files\\Probe64\\");
  Add("32", "C:\\Program Files (x86)\\Probe32");
  UserRegistry* view64 = MachineRegistry(MachineRegistryView::Registry64);
  UserRegistry* view32 = MachineRegistry(MachineRegistryView::Registry32);
  ASSERT_NE(view64, nullptr);
  ASSERT_NE(view32, nullptr);
  EXPECT_TRUE(view64->KeyExists(UninstallKey));
  EXPECT_FALSE(view64->KeyExists(std::string(UninstallKey) + "\\Nothing"));
  EXPECT_EQ(view32->ReadString(UninstallKey, "InstallLocation"),
            "C:\\Program Files (x86)\\Probe32");
  if (System64()) {
    EXPECT_EQ(view64->ReadString(UninstallKey, "InstallLocation"), "C:\\Program Files\\Probe64\\");
    EXPECT_TRUE(view64->KeyExists(RedirectedKey));
    EXPECT_EQ(view64->ReadString(RedirectedKey, "InstallLocation"),
              "C:\\Program Files (x86)\\Probe32");
  } else {
    // One view: the later registration wrote over the earlier one.
    EXPECT_EQ(view64->ReadString(UninstallKey, "InstallLocation"),
              "C:\\Program Files (x86)\\Probe32");
  }
  EXPECT_EQ(view64->ReadString(UninstallKey, "UninstallString"), std::nullopt);
  for (const char* view : {"64", "32"})
    Reg({"delete", std::string("HKLM\\") + UninstallKey, "/f", std::string("/reg:") + view});
}

} // namespace
} // namespace qev::platform
