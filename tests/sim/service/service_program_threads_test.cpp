// qev-service as people and the run start it: killed, however it is killed, it leaves no server
// running behind it, and what it had under the temporary folder goes when the next one starts.
#include "sim/driver/line_process.h"
#include "tests/common/temp_folder.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace qev::sim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processes whose command line holds `part`.
std::vector<pid_t> ProcessesWith(const std::string& part) {
  std::vector<pid_t> found;
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", failed)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string line = common::testing::ReadWholeFile(entry.path() / "cmdline");
    for (char& c : line)
      if (c == '\0')
        c = ' ';
    if (line.find(part) != std::string::npos)
      found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// No such process any more, or one that has ended and waits to be reaped.
bool Gone(pid_t pid) {
  if (::kill(pid, 0) != 0)
    return errno == ESRCH;
  const std::string stat = common::testing::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(") ");
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

// A qev-service that said it is ready, and the number of its process (its folder carries it).
struct Service {
  std::unique_ptr<LineProcess> Process;
  std::string Pid;
  bool Ready = false;
};

Service StartService(const fs::path& errors) {
  Service service;
  service.Process =
      std::make_unique<LineProcess>(std::vector<std::string>{QEV_SERVICE_PROGRAM}, errors);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  for (std::string line; !service.Ready && service.Process->ReadLine(line, deadline);) {
    // "ca /tmp/qev_service_<pid>_<n>/ca.pem"
    const size_t at = line.find("qev_service_");
    if (line.starts_with("ca ") && at != std::string::npos)
      service.Pid = line.substr(at + 12, line.find('_', at + 12) - at - 12);
    service.Ready = line == "ready";
  }
  return service;
}

TEST(ServiceProgram, KilledItLeavesNoServerAndTheNextOneRemovesItsFolders) {
  common::testing::TTempFolder temp{"qev_service_program_"};
  Service first = StartService(temp.Path() / "first.log");
  ASSERT_TRUE(first.Ready && !first.Pid.empty())
      << common::testing::ReadWholeFile(temp.Path() / "first.log");
  const fs::path serviceFolder = fs::temp_directory_path() / ("qev_service_" + first.Pid + "_0");
  const fs::path serverFolder = fs::temp_directory_path() / ("qev_prosody_" + first.Pid + "_0");
  const std::vector<pid_t> servers = ProcessesWith(serverFolder.string() + "/");
  ASSERT_EQ(servers.size(), 1u) << "the service's Prosody";

  first.Process->Kill(); // SIGKILL: nothing of its own runs
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!Gone(servers[0]) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool ended = Gone(servers[0]);
  if (!ended)
    ::kill(servers[0], SIGKILL); // the server this test started is not left to run
  EXPECT_TRUE(ended) << "Prosody outlived the service that started it";

  Service second = StartService(temp.Path() / "second.log");
  ASSERT_TRUE(second.Ready) << common::testing::ReadWholeFile(temp.Path() / "second.log");
  EXPECT_FALSE(fs::exists(serviceFolder)) << serviceFolder;
  EXPECT_FALSE(fs::exists(serverFolder)) << serverFolder;
  EXPECT_TRUE(second.Process->Send("quit"));
  EXPECT_EQ(second.Process->WaitForExit(std::chrono::seconds(20)), 0);
}

} // namespace
} // namespace qev::sim
