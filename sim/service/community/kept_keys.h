// The keys a test service handed out, kept in a file that outlives it, as a service keeps its
// accounts: a client's installation that signed in at one run keeps the key it was given, and
// signs in with it at the next run, as the user it was (not as a stranger the service no longer
// knows). One "<number>=<key>" line a user.
#pragma once

#include "sim/service/community/community.h"

#include <filesystem>
#include <vector>

namespace qev::sim {

// The users with the keys of `file` put in: a number of the table takes its kept key, a number
// it does not know becomes a user of its own with that key. A missing file, and any line that is
// not digits "=" a key above 0, change nothing.
void TakeKeptKeys(const std::filesystem::path& file, std::vector<ServiceUser>& users);

// Every user's number and key into `file`, written whole to a new name and renamed, so that a
// service stopped in the middle leaves the last whole file. Users without a key are left out.
void KeepKeys(const std::filesystem::path& file, const std::vector<ServiceUser>& users);

} // namespace qev::sim
