// qev-service: runs the test community service on loopback until its input ends, for trying a
// client against it by hand, serving the client's own domain and device. It prints where it
// listens, the users it knows and the confirmation codes it sends; lines on its input push ("push
// <number> <text>"), move the rooms' clock on ("advance <ms>"), send a room's users the downtime
// and close it ("downtime <room id> <reason>"), cut a user's connection as a network drop does
// ("cutoff <number>"), list the rooms ("rooms") or end it ("quit"). With --real-time the rooms'
// clock also runs by itself, as a service's does; without it only "advance" moves it, so that
// a program that drives the service decides when a turn's time is up. With --seed N the dice
// the rooms roll and the cards they deal repeat from run to run (a test's golden transcript
// hears them); without it they come from the system's generator, as a service's do. With
// --keep-keys FILE the keys it hands out outlive it in that file, and those an earlier run kept
// there are taken: a client that signed in at an earlier run signs in again as its user.
#include "client/services/xmpp.h"
#include "client/shell/Interf.custom.globals.h"
#include "platform/clock.h"
#include "sim/service/community/community.h"
#include "sim/service/community/prosody.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* ConfirmationCode = "1234";

// A whole decimal number, or nothing.
template <class T> std::optional<T> Number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

void ListRooms(qev::sim::CommunityService& service) {
  for (const qev::sim::HostedRoomView& room : service.Rooms()) {
    std::cout << "room " << room.Id << " " << room.Path << " manager " << room.Manager << " users";
    for (uint32_t user : room.Users) {
      std::cout << " " << user;
    }
    std::cout << "\n";
  }
  std::cout << "rooms listed" << std::endl;
}

} // namespace

int main(int argc, char** argv) {
  using qev::sim::ServiceUser;
  // The client as it ships needs only to be pointed at this machine (init.host) and to trust the
  // printed authority; every number is "phoned" the same code, printed as it goes.
  qev::sim::CommunitySetup setup = qev::sim::ShippedClientSetup(
      ConfirmationCode, [](const std::string& number, const std::string& code) {
        std::cout << "code " << number << " " << code << std::endl;
      });
  qev::platform::RealClock realTime;
  std::vector<std::string> folders;
  std::optional<uint32_t> seed;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--real-time") {
      setup.RoomClock = &realTime;
    } else if (argument == "--seed" && i + 1 < argc && !seed) {
      seed = Number<uint32_t>(argv[++i]);
      if (!seed) {
        std::cerr << "qev-service: --seed takes a whole number from 0 to 4294967295\n";
        return 2;
      }
    } else if (argument == "--keep-keys" && i + 1 < argc && setup.KeptKeys.empty()) {
      setup.KeptKeys = argv[++i];
    } else if (argument.starts_with("--") || folders.size() == 2) {
      std::cerr << "usage: qev-service [--real-time] [--seed N] [--keep-keys FILE] [fixtures "
                   "folder [room packages folder]]\n";
      return 2;
    } else {
      folders.push_back(argument);
    }
  }
  if (!folders.empty()) {
    setup.Fixtures = folders[0];
  }
  if (folders.size() > 1) {
    setup.RoomPackages = folders[1];
  }
  setup.Users = {
      ServiceUser{"79001234567", 1'000'000'001, 0, "Alice", 1, 1500, {"79007654321"}, {}, {}},
      ServiceUser{"79007654321", 1'000'000'002, 0, "Bobby", 1, 1420, {}, {}, {}},
      ServiceUser{"79005550000", 0, 0, "Carol", 1, 1200, {}, {}, {}},
  };
  const bool realTimeRooms = setup.RoomClock != nullptr;
  // The hosted rooms roll and deal on the process's generator (their programs run here, as the
  // serving side): seeded before the first room is made, every draw repeats.
  if (seed) {
    qev::client::ProcessRandom().Seed(*seed);
  }
  qev::sim::CommunityService service(std::move(setup));
  if (!service.Error().empty()) {
    std::cerr << "qev-service: " << service.Error() << "\n";
    return 1;
  }
  std::cout << "domain " << qev::client::ServiceDomain << " at 127.0.0.1\n"
            << "xmpp port " << service.ClientPort() << "\n"
            << "https port " << service.HttpsPort() << "\n"
            << "ca " << service.CaFile().string() << "\n"
            << "device any\n"
            << "rooms' clock " << (realTimeRooms ? "real time" : "moved by advance") << "\n"
            << "rooms' dice and cards "
            << (seed ? "seeded " + std::to_string(*seed) : std::string("from the system")) << "\n";
  for (const auto& [path, package] : service.Packages()) {
    std::cout << "package " << path << (package.Archive.empty() ? "" : " (with content)") << "\n";
  }
  for (const char* number : {"79001234567", "79007654321", "79005550000"}) {
    std::optional<ServiceUser> user = service.User(number);
    std::cout << "user " << user->Number << " key " << user->Key << " " << user->Nickname << "\n";
  }
  std::cout << "ready" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "quit") {
      break;
    }
    if (line.starts_with("push ")) {
      size_t space = line.find(' ', 5);
      bool sent = space != std::string::npos &&
                  service.Push(line.substr(5, space - 5), line.substr(space + 1));
      std::cout << (sent ? "pushed" : "not pushed") << std::endl;
    } else if (line.starts_with("advance ")) {
      std::optional<int64_t> ms = Number<int64_t>(line.substr(8));
      bool advanced = ms && *ms >= 0 && service.AdvanceRooms(std::chrono::milliseconds(*ms));
      std::cout << (advanced ? "advanced" : "not advanced") << std::endl;
    } else if (line.starts_with("downtime ")) {
      size_t space = line.find(' ', 9);
      std::optional<uint32_t> room = Number<uint32_t>(
          std::string_view(line).substr(9, space == std::string::npos ? space : space - 9));
      bool sent =
          room && space != std::string::npos && service.Downtime(*room, line.substr(space + 1));
      std::cout << (sent ? "downtime sent" : "no such room") << std::endl;
    } else if (line.starts_with("cutoff ")) {
      std::cout << (service.CutOff(line.substr(7)) ? "cut off" : "not online") << std::endl;
    } else if (line == "rooms") {
      ListRooms(service);
    } else if (!line.empty()) {
      std::cout << "unknown command" << std::endl;
    }
  }
  return 0;
}
