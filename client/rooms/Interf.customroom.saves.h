// Offline saves of a room: the room's caption and its room-state text (packed), one file per
// room window under the signed-in user's offline folder. The room window writes them and reads
// them back when it starts an offline room; these functions need no window. A save is replaced
// in one step, so a failed write keeps the old one, and it is removed as soon as it is read,
// whether it can be used or not. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qev::client {

// <data root>/offline/<MD5 hex of the last sign-in's login, or of "^unknown" without one>.
std::filesystem::path OfflineFolder(const std::filesystem::path& dataRoot,
                                    std::u16string_view lastLogin);
// <offline folder>/<interface id>.dat; with `aCreate` the folder is created first.
std::filesystem::path GetOfflineFileName(const std::filesystem::path& dataRoot,
                                         std::u16string_view lastLogin,
                                         std::u16string_view interfaceId, bool aCreate);

// The file's bytes: the caption, CR, then the state packed (zlib, Base64 in lines of 76).
std::string OfflineSaveBytes(std::u16string_view caption, std::u16string_view state);
// Writes the save through a temporary file renamed into place. Empty on success, else why not.
std::string WriteOfflineSave(const std::filesystem::path& file, std::u16string_view caption,
                             std::u16string_view state);

struct TOfflineSaveLimits {
  size_t MaxFileBytes = size_t{16} << 20;  // the save as it is on disk
  size_t MaxStateBytes = size_t{64} << 20; // its state unpacked
};

enum class TOfflineSaveRead {
  Missing, // no save
  NoState, // a save without a state (no CR): the window restarts
  Damaged, // unreadable, too large, bad Base64, does not unpack: a new room
  Read,
};

struct TOfflineSave {
  TOfflineSaveRead Outcome = TOfflineSaveRead::Missing;
  std::u16string Caption;
  std::u16string State; // the room-state text
  std::string Error;    // why a save was damaged
};

// Reads the save and removes it, whatever it held.
TOfflineSave TakeOfflineSave(const std::filesystem::path& file,
                             const TOfflineSaveLimits& limits = {});

// The id itself, or the next one up that no other open room has: taken is asked again from the
// new id on every step, so a room that already took the next id is passed too.
uint32_t UniqueServerID(uint32_t id, const std::function<bool(uint32_t id)>& taken);

} // namespace qev::client
