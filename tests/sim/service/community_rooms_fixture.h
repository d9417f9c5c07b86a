// What the tests of rooms over XMPP share: a table of users, sessions of the client's own session
// layer as the rooms' participants (raw clients: they send what a room window sends, or what a
// cheating one would), what each session met in order, and the entry reply read as the client
// reads it.
#pragma once

#include "client/services/request.thread.h"
#include "client/shell/Interf.gui.packages.h"
#include "common/utf.h"
#include "platform/clock.h"
#include "sim/service/community/community.h"
#include "sim/service/community/prosody.h"
#include "tests/common/temp_folder.h"
#include "tests/sim/service/table_users.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qev::sim::hosted {

using client::TRequest;
using Host = SessionHost;
inline constexpr uint32_t AliceId = 7001;
inline constexpr uint32_t BobId = 7002;
inline constexpr uint32_t CarolId = 7003;
inline constexpr const char* Dave = "79001110001";
inline constexpr const char* Erin = "79001110002";

inline CommunitySetup RoomsTable() {
  CommunitySetup setup;
  setup.Users = {
      ServiceUser{Alice, 1'000'000'001, AliceId, "Alice", 1, 1500, {}, {}, {}},
      ServiceUser{Bob, 1'000'000'002, BobId, "Bobby", 1, 1420, {}, {}, {}},
      ServiceUser{Carol, 1'000'000'003, CarolId, "Carol", 1, 1200, {}, {}, {}},
      // Users 1 and 2 may play the service's bots alone.
      ServiceUser{Dave, 1'000'000'004, 1, "Dave", 1, 1000, {}, {}, {}},
      ServiceUser{Erin, 0, 7005, "Erin", 1, 1000, {}, {}, {}}, // no key yet
  };
  setup.RoomPackages = QEV_TEST_ROOM_PACKAGES;
  return setup;
}

// What the client makes of an entry reply: the package it carried (its lines joined) and the
// room's own lines.
struct Entry {
  bool HasPackage = false;
  std::string PackageText;
  std::vector<std::string> Lines;
};
inline Entry ParseEntry(const std::string& reply) {
  client::TGetReply parsed = client::ParseGetReply(common::Utf8ToUtf16(reply));
  Entry entry{parsed.HasPackage, {}, {}};
  for (size_t i = 0; i < parsed.PackageLines.size(); ++i) {
    entry.PackageText += (i == 0 ? "" : "\r\n") + common::Utf16ToUtf8(parsed.PackageLines[i]);
  }
  std::string data = common::Utf16ToUtf8(parsed.Data);
  for (size_t from = 0; from <= data.size();) {
    size_t end = data.find_first_of("\r\n", from);
    std::string line = data.substr(from, end == std::string::npos ? end : end - from);
    if (!line.empty()) {
      entry.Lines.push_back(line);
    }
    if (end == std::string::npos) {
      break;
    }
    from = end + 1;
  }
  return entry;
}

class CommunityRoomsTest : public ::testing::Test {
protected:
  explicit CommunityRoomsTest(CommunitySetup setup = RoomsTable()) : service(std::move(setup)) {}
  struct Peer {
    Host host;
    std::unique_ptr<TRequest> session;
    size_t read = 0; // what the test has taken of host.seen
  };

  void SetUp() override { ASSERT_EQ(service.Error(), ""); }
  void TearDown() override {
    for (auto& [name, peer] : peers) {
      peer->session->Stop();
    }
  }

  // The first room hosted (a failure, and an empty view, when none is: a test goes on to its
  // next check instead of reading past an empty list).
  HostedRoomView FirstRoom() {
    const std::vector<HostedRoomView> rooms = service.Rooms();
    if (rooms.empty()) {
      ADD_FAILURE() << "no room is hosted";
      return {};
    }
    return rooms.front();
  }

  // A session of the user; another resource than the client's own ("lib") is a second device.
  Peer& SignIn(const std::string& number, const std::string& resource = "") {
    return Session(number, service.User(number)->Key, resource, temp.Path() / number);
  }
  // A session that knows no key of the number: it signs in as the guest, the number its resource
  // (as a first sign-in does, and as anyone could with someone else's number).
  Peer& SignInKeyless(const std::string& number) {
    return Session(number, 0, "", temp.Path() / ("keyless-" + number));
  }
  Peer& Session(const std::string& number, uint32_t key, const std::string& resource,
                const std::filesystem::path& folder) {
    auto peer = std::make_unique<Peer>();
    client::TRequestSetup setup = LoopbackSessionSetup(service.CaPem(), service.ClientPort());
    setup.Host = &peer->host;
    setup.Clock = &clock;
    setup.KeyFolder = folder / "keys";
    setup.DataFolder = folder / "data";
    peer->session = std::make_unique<TRequest>(std::move(setup));
    peer->session->Start();
    peer->session->Login(number, key, resource);
    EXPECT_TRUE(peer->host.PumpUntil([&] { return peer->session->SessionReady(); }))
        << service.Prosody().Output();
    peer->read = peer->host.seen.size();
    return *(peers[folder.filename().string() + "/" + resource] = std::move(peer));
  }

  // `opener` opens a room of the package at `path` and `entering` enters it; its id.
  std::string RoomOfTwo(const std::string& path, Peer& opener, Peer& entering) {
    Ask(opener, path, "get", {"hello", "new"});
    const std::string id = std::to_string(FirstRoom().Id);
    Ask(entering, path, "get", {"hello", "open", id});
    return id;
  }

  // A request as the room window sends it; its final reply. The reply is recorded among what
  // the session met, so that the order of replies and pushes shows.
  std::string Ask(Peer& peer, const std::string& path, const std::string& name,
                  const std::vector<std::string>& params, const std::string& validator = "") {
    std::optional<std::string> answer;
    peer.session->SendRequest(
        nullptr, 1,
        [&](client::TRequestStatus status, const std::string&, const std::string& reply) {
          if (status == client::rsWait) {
            return;
          }
          answer = status == client::rsSuccess ? reply : "failed " + reply;
          peer.host.seen.push_back("reply " + name);
        },
        path, name, validator, params, nullptr);
    EXPECT_TRUE(peer.host.PumpUntil([&] { return answer.has_value(); })) << path << " " << name;
    return answer.value_or("no reply");
  }

  // What the session met since the last call: push lines (a push may carry several, which the
  // shell takes one by one) and replies by their request's name. A request of the session's own
  // is answered after everything the service sent it before, so it is awaited first.
  std::vector<std::string> Met(Peer& peer) {
    Ask(peer, "dlgs/profile", "settle", {});
    std::vector<std::string> met;
    for (size_t i = peer.read; i < peer.host.seen.size(); ++i) {
      const std::string& seen = peer.host.seen[i];
      if (!seen.starts_with("push localhost ")) {
        if (seen != "reply settle") {
          met.push_back(seen);
        }
        continue;
      }
      for (size_t from = 15; from < seen.size();) {
        const size_t end = std::min(seen.find_first_of("\r\n", from), seen.size());
        if (end > from) {
          met.push_back(seen.substr(from, end - from));
        }
        from = end + 1;
      }
    }
    peer.read = peer.host.seen.size();
    return met;
  }

  // A step of the race room (rgam/race) as a participant's window sends it, with the room's
  // present c__.id.
  std::string Synch(Peer& peer, const std::string& id, const std::string& changes,
                    const std::string& mark) {
    const std::string cid = std::to_string(FirstRoom().ConfigId);
    return Ask(peer, "rgam/race", "synch", {id, "{rgam_race,[" + changes + "]}.", mark, cid});
  }
  // The manager (the first seat) marks the room done, each human seat becomes a player, and the
  // manager counts them and starts the game with these seats (user id 0: a bot).
  void StartRace(const std::string& id, const std::vector<std::pair<Peer*, uint32_t>>& seats) {
    Peer& manager = *seats.front().first;
    EXPECT_EQ(Synch(manager, id, "{i__,[{done,true}]}", "nosynchd"), "ok");
    std::string start = "{i__,[{started,true},{mode,4}]}";
    for (size_t seat = 0; seat < seats.size(); ++seat) {
      const auto [peer, user] = seats[seat];
      const std::string index = std::to_string(seat);
      if (peer != nullptr) {
        EXPECT_EQ(Synch(*peer, id, "{u__" + std::to_string(user) + ",[{player,2}]}", "nosynchd"),
                  "ok");
      }
      start += ",{p__" + index + ",[{index," + index + "},{id," + std::to_string(user) + "}]}";
    }
    const std::string count = std::to_string(seats.size());
    EXPECT_EQ(Synch(manager, id,
                    "{i__,[{countplayers," + count + "}]},{c__,[{countplayers," + count + "}]}",
                    "nosynchd"),
              "ok");
    EXPECT_EQ(Synch(manager, id, start, "synchd"), "ok");
  }

  static uint32_t RoomIdIn(const std::vector<HostedRoomView>& rooms, const std::string& path) {
    auto found = std::find_if(rooms.begin(), rooms.end(),
                              [&](const HostedRoomView& room) { return room.Path == path; });
    return found == rooms.end() ? 0 : found->Id;
  }

  common::testing::TTempFolder temp{"qev_community_rooms_"};
  CommunityService service;
  platform::RealClock clock;
  std::map<std::string, std::unique_ptr<Peer>> peers;
};

} // namespace qev::sim::hosted
