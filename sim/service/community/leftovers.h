// What a test service killed before it could clean up leaves under the temporary folder: its
// folder, its server's and its rooms' logs. Each is named after the process that made it, and is
// removed by the next service that starts once that process has ended.
#pragma once

#include <filesystem>
#include <string_view>

namespace qev::sim {

// Removes every folder "<prefix><process id>_..." directly under `parent` whose process has
// ended; a live process's folder (another test's, this process's) stays.
void RemoveFoldersOfEndedProcesses(
    std::string_view prefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path());

} // namespace qev::sim
