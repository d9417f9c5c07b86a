// Rooms hosted by the test service, in process, for the tests: the room packages of the client's
// room tests read from their folders, users' records as the service's table gives them, and the
// answers written so that a table can hold them (records as "<user N>", line breaks as "/").
#pragma once

#include "client/services/userinfo.h"
#include "client/services/userres.h"
#include "common/utf.h"
#include "sim/service/rooms/service_rooms.h"
#include "tests/client/rooms/room_host_stub.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qev::sim::testing {

inline std::filesystem::path RoomPackagesFolder() {
#ifdef QEV_ROOM_PACKAGES
  return QEV_ROOM_PACKAGES;
#endif
  const char* root = std::getenv("QEV_SOURCE_DIR");
  return (root ? std::filesystem::path(root) : std::filesystem::path("../../..")) /
         "tests/client/rooms/packages";
}

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A development folder of the client's room tests (or of another root) as the service's store
// gives it: the files of "source" (those of "source/inc" as "inc/<name>"), the title and the
// description.
inline std::optional<RoomPackage>
FolderPackage(const std::string& path, const std::filesystem::path& root = RoomPackagesFolder()) {
  const std::filesystem::path folder = root / path;
  if (!std::filesystem::is_directory(folder / "source"))
    return std::nullopt;
  RoomPackage package;
  for (const auto& [sub, prefix] : {std::pair{folder / "source", std::string()},
                                    std::pair{folder / "source" / "inc", std::string("inc/")}}) {
    if (!std::filesystem::is_directory(sub))
      continue;
    for (const auto& entry : std::filesystem::directory_iterator(sub))
      if (entry.is_regular_file())
        package.Files.emplace_back(prefix + entry.path().filename().string(),
                                   ReadFile(entry.path()));
  }
  // The game packages name their script after their include ("inc/pile.pas").
  for (const auto& [name, text] : package.Files)
    if (path.starts_with("rgam/") && name.starts_with("inc/") &&
        name.find(".server") == std::string::npos)
      package.ScriptName = name.substr(4, name.find('.') - 4);
  const auto trimmed = [](std::string text) {
    const size_t first = text.find_first_not_of(" \r\n");
    const size_t last = text.find_last_not_of(" \r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  package.Title = trimmed(ReadFile(folder / "title.dev"));
  package.Description = trimmed(ReadFile(folder / "description.dev"));
  return package;
}

// The record of user N ("user N") as the service's table writes it: with games and invisible
// entries to spare.
inline std::string Record(uint32_t id) {
  client::TUser user(false);
  user.SetID(id);
  user.SetName(u"user" + common::Utf8ToUtf16(std::to_string(id)));
  for (auto counter : {client::rcDailyGames, client::rcMonthlyGames, client::rcMonthlyCaps})
    user.Resources().SetCounter(counter, client::UnlimitedCount);
  return common::Utf16ToUtf8(user.Serialize());
}

// A text with the records of users 1 to 9 written "<user N>" and line breaks "/".
inline std::string Readable(const std::string& text) {
  return client::testing::Readable(text, Record);
}

// The pushes of an answer as "<ids> <- <line>", readable.
inline std::vector<std::string> Pushes(const RoomAnswer& answer) {
  std::vector<std::string> lines;
  for (const RoomPush& push : answer.Pushes) {
    std::string to;
    for (uint32_t id : push.To)
      to += (to.empty() ? "" : ",") + std::to_string(id);
    lines.push_back(to + " <- " + Readable(push.Line));
  }
  return lines;
}

class ServiceRoomsTest : public ::testing::Test {
protected:
  explicit ServiceRoomsTest(ServiceRoomsOptions options = {})
      : rooms(
            [this](const std::string& path) -> std::optional<RoomPackage> {
              if (const auto it = packages.find(path); it != packages.end())
                return it->second;
              return FolderPackage(path);
            },
            options) {}

  static RoomCaller Caller(uint32_t id) { return RoomCaller{id, Record(id), "en", false}; }
  // User `id` enters: "new" (a window sends no server id for it), else "open" of the room.
  RoomAnswer New(uint32_t id, const std::string& path, const std::string& entry = "hello") {
    return rooms.Request(Caller(id), path, "get", {entry, "new"});
  }
  RoomAnswer Open(uint32_t id, const std::string& path, uint32_t room,
                  const std::string& entry = "hello") {
    return rooms.Request(Caller(id), path, "get", {entry, "open", std::to_string(room)});
  }
  // A request of user `id` to the room, its server id first.
  RoomAnswer Send(uint32_t id, const std::string& path, uint32_t room, const std::string& name,
                  std::vector<std::string> params = {}) {
    params.insert(params.begin(), std::to_string(room));
    return rooms.Request(Caller(id), path, name, params);
  }
  const HostedRoomView* Room(uint32_t id) {
    views = rooms.Rooms();
    for (const HostedRoomView& view : views)
      if (view.Id == id)
        return &view;
    return nullptr;
  }
  // Packages of a test's own, before those of the folders.
  std::map<std::string, RoomPackage> packages;
  ServiceRooms rooms;
  std::vector<HostedRoomView> views;
};

} // namespace qev::sim::testing
