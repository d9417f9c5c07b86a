// Installing a pack: plain file copies below the resource folder, every failure told as text.
#include "sim/reaper/program/sim_pack.h"

#include "common/fspath.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace qev::sim {

namespace fs = std::filesystem;

namespace {

fs::path ExtensionFolder(const std::string& resources) {
  return common::PathFromUtf8(resources) / "Qev";
}

// Every entry of a folder, listed before any goes: a folder changed while it is read may hide
// some of its entries.
std::vector<fs::directory_entry> Entries(const fs::path& folder, std::error_code& failure) {
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, failure), end; !failure && it != end;
       it.increment(failure)) {
    entries.push_back(*it);
  }
  return entries;
}

bool Fail(std::string& error, const std::string& what, const std::error_code& failure) {
  error = what + ": " + failure.message();
  return false;
}

} // namespace

bool InstallPack(const std::string& pack, const std::string& resources, std::string& error) {
  const fs::path source = common::PathFromUtf8(pack);
  std::error_code failure;
  for (const char* needed : {"algorithms", "keymaps"}) {
    if (!fs::is_directory(source / needed, failure)) {
      error = "the pack " + pack + " has no folder " + needed;
      return false;
    }
  }
  const fs::path extension = ExtensionFolder(resources);
  const fs::path languages = extension / "languages";
  fs::create_directories(languages, failure);
  if (failure) {
    return Fail(error, "cannot make " + common::PathToUtf8(languages), failure);
  }
  for (const fs::directory_entry& entry : Entries(extension, failure)) {
    if (entry.path().filename() != "languages") {
      fs::remove_all(entry.path(), failure);
    }
  }
  // The languages the compile generates lie in subfolders; the extension's own files stay.
  for (const fs::directory_entry& entry : Entries(languages, failure)) {
    if (entry.is_directory()) {
      fs::remove_all(entry.path(), failure);
    }
  }
  if (failure) {
    return Fail(error, "cannot empty " + common::PathToUtf8(extension), failure);
  }
  // REAPER's bindings come from the pack's keymap, merged in before REAPER reads them.
  fs::remove(common::PathFromUtf8(resources) / "reaper-kb.ini", failure);
  for (const char* folder : {"algorithms", "keymaps"}) {
    fs::copy(source / folder, extension / folder, fs::copy_options::recursive, failure);
    if (failure) {
      return Fail(error, std::string("cannot copy the pack's ") + folder, failure);
    }
  }
  return true;
}

std::string InstalledKeymapFolder(const std::string& resources) {
  return common::PathToUtf8(ExtensionFolder(resources) / "keymaps" / "advanced");
}

bool RemovePackSources(const std::string& resources, std::string& error) {
  const fs::path algorithms = ExtensionFolder(resources) / "algorithms";
  std::error_code failure;
  for (const fs::directory_entry& entry : Entries(algorithms, failure)) {
    if (entry.is_directory()) {
      fs::remove_all(entry.path(), failure);
    }
  }
  if (failure) {
    return Fail(error, "cannot remove the sources of " + common::PathToUtf8(algorithms), failure);
  }
  return true;
}

} // namespace qev::sim
