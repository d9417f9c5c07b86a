// Folders of ended processes: their names carry the process id, and a process that is gone
// (no such process for the system) cannot be using them any more.
#include "sim/service/community/leftovers.h"

#include <cerrno>
#include <charconv>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qev::sim {

namespace {

// The process id a folder's name carries after `prefix` ("<id>_"), or 0 when it carries none.
pid_t ProcessOfFolder(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix))
    return 0;
  const std::string_view rest = name.substr(prefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc{} || end == rest.data() || end == rest.data() + rest.size() ||
      *end != '_' || pid <= 0)
    return 0;
  return pid;
}

bool Ended(pid_t pid) {
  // A process of another user answers "no permission": it is there.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

void RemoveFoldersOfEndedProcesses(std::string_view prefix, const std::filesystem::path& parent) {
  std::error_code failed;
  std::filesystem::directory_iterator folders(parent, failed);
  if (failed)
    return;
  for (const std::filesystem::directory_entry& entry : folders) {
    const pid_t pid = ProcessOfFolder(entry.path().filename().string(), prefix);
    if (pid == 0 || pid == ::getpid() || !entry.is_directory(failed) || !Ended(pid))
      continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

} // namespace qev::sim
