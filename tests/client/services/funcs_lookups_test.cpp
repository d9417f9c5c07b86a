// The client lookups: cache and offline paths, development folders, open interfaces, status and
// subscription texts in a given language, roster status texts and the friend sounds.
#include "client/cross_controls/funcs.h"
#include "client/services/xmpp.roster.h"
#include "tests/client/services/client_context_stub.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qev::client {
namespace {

using testing::TTestClient;

// Answers what the lookups ask of an open interface. Without a room number it matches no room, and
// a test sets destroying afterwards to play an interface that is closing.
struct TStubOpenInterface : TOpenInterface {
  TStubOpenInterface(std::u16string id, std::optional<int64_t> room = std::nullopt)
      : id(std::move(id)), room(room) {}
  std::u16string IDText() const override { return id; }
  bool Destroying() const override { return destroying; }
  std::optional<int64_t> RoomID() const override { return room; }
  std::u16string id;
  std::optional<int64_t> room;
  bool destroying = false;
};

TEST(ClientLookups, StatusAndSubscriptionTextsInTheGivenLanguage) {
  TTestClient client;
  struct Case {
    // One number is tried both as a presence and as a subscription, which are separate scales: 2
    // reads "online" on the first and "asks you" on the second. Numbers off either scale, such as
    // 6 and -1, fall back to "offline" and "not a friend".
    int value;
    const char16_t* status;
    const char16_t* subscription;
  } cases[] = {
      {0, u"offline", u"not a friend"}, {1, u"away", u"asked"},
      {2, u"online", u"asks you"},      {3, u"busy", u"not a friend"},
      {4, u"playing", u"removed"},      {5, u"on the site", u"not a friend"},
      {6, u"offline", u"not a friend"}, {-1, u"offline", u"not a friend"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserStatusText(client.Lang(), c.value), c.status) << c.value;
    EXPECT_EQ(GetUserStatusText(client, c.value), c.status) << c.value;
    EXPECT_EQ(SubscriptionText(client.Lang(), c.value), c.subscription) << c.value;
  }
  EXPECT_EQ(GetAppTitle(client), u"Demo");
  // The client overloads follow the language selected at the time of the call, and the fallback
  // for 6 is translated as well.
  client.Select(u"ru");
  EXPECT_EQ(GetUserStatusText(client, psChat), u"в сети");
  EXPECT_EQ(GetUserStatusText(client, 6), u"не в сети");
  EXPECT_EQ(GetAppTitle(client), u"Демо");
}

TEST(ClientLookups, RosterStatusTextIsTheSubscriptionUnlessMutualOrSharedWithTheUser) {
  TTestClient client;
  client.lastLogin = u"79001112233";
  TRosterList roster;
  // This reference is still used after two more Add calls, so the test relies on the roster not
  // moving its entries as it grows.
  TRoster& asked = roster.Add("", "Ann", "ann@qevar.example", "to", 0);
  asked.SetPresence(psChat);
  TRoster& mutual = roster.Add("", "Bob", "bob@qevar.example", "both", 0);
  mutual.SetPresence(psDnd);
  TRoster& stranger = roster.Add("", "Cy", "cy@qevar.example", "none", 0);
  // A "to" contact shows its subscription even though its presence is psChat, while "both" lets
  // the presence through, here psDnd as "busy".
  EXPECT_EQ(GetRosterStatusText(client, asked), u"asked");
  EXPECT_EQ(GetRosterStatusText(client, mutual), u"busy");
  EXPECT_EQ(GetRosterStatusText(client, stranger), u"not a friend");
  // Once the user's own login is in the shared list, each contact shows its presence whatever the
  // subscription. The stranger was never given one and so reads "offline".
  client.sharedFriends = {"70000000000", "79001112233"};
  EXPECT_EQ(GetRosterStatusText(client, asked), u"online");
  EXPECT_EQ(GetRosterStatusText(client, stranger), u"offline");
  // One digit short of the listed login: entries are compared whole, so a mere prefix does not
  // count as shared.
  client.lastLogin = u"7900111223";
  EXPECT_EQ(GetRosterStatusText(client, asked), u"asked");
  // The list is compared as InArray compares: trimmed, in any case.
  client.lastLogin = u"Ann.Smith ";
  client.sharedFriends = {"70000000000", " ann.SMITH"};
  EXPECT_EQ(GetRosterStatusText(client, asked), u"online");
}

TEST(ClientLookups, CacheAndOfflinePathsHashTheLoginAndDevice) {
  TTestClient client;
  const std::u16string sep(1, PathDelimChar());
  // The hash covers login, slash and device number, which is 7 in a new test client. The language
  // is a folder below it, so each language has a cache of its own.
  EXPECT_EQ(UserCacheSubPath(client, u"79001112233"), MD5Hex(u"79001112233/7") + sep + u"en");
  // An empty login falls back to the last one, and without one hashes "/" and the device.
  EXPECT_EQ(UserCacheSubPath(client, u""), MD5Hex(u"/7") + sep + u"en");
  client.lastLogin = u"555";
  // Above 2147483647, the largest signed 32-bit value, so a device number formatted as signed
  // would turn negative and change the hash.
  client.deviceNumber = 4000000000u;
  client.Select(u"ru");
  EXPECT_EQ(UserCacheSubPath(client, u""), MD5Hex(u"555/4000000000") + sep + u"ru");
  // The offline path hashes the login alone: neither the device number nor the selected language
  // changes it.
  EXPECT_EQ(OfflineDataPath(client), u"root" + sep + u"offline" + sep + MD5Hex(u"555"));
  // With no login the offline path hashes a fixed word, whereas the cache path above hashes what
  // is left, "/7".
  client.lastLogin.clear();
  EXPECT_EQ(OfflineDataPath(client), u"root" + sep + u"offline" + sep + MD5Hex(u"^unknown"));
}

TEST(ClientLookups, DevelopmentDirectoriesOfAGroupWithoutSlashesAndUnderscores) {
  TTestClient client;
  std::filesystem::path dev = client.Temp() / "dev";
  std::filesystem::create_directories(dev / "cardgames" / "durak");
  std::filesystem::create_directories(dev / "cardgames" / "poker");
  // A decoy: the group "/card_games\" has to be reduced to "cardgames", and a lookup that kept the
  // underscore would find "wrong" instead.
  std::filesystem::create_directories(dev / "card_games" / "wrong");
  // A plain file among the folders, which must not be listed.
  std::ofstream(dev / "cardgames" / "notes.txt") << "x";
  client.developmentFolder = FromFsPath(dev);
  std::vector<std::u16string> found = GetDevelopmentDirectories(client, u"/card_games\\");
  // Directory iteration has no set order, so the names are sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::u16string>{u"durak", u"poker"}));
  // A group without a folder gives an empty list rather than an error.
  EXPECT_TRUE(GetDevelopmentDirectories(client, u"none").empty());
}

TEST(ClientLookups, InterfacesByKeyByIdAndByRoom) {
  TTestClient client;
  EXPECT_EQ(FindInterfaceByName(client, u"main", false), nullptr); // no list yet
  EXPECT_EQ(FindRoomInterface(client, 5), nullptr);
  TStubOpenInterface main(u"mwnd/main"), room(u"room/durak", 42), closing(u"dlgs/x");
  closing.destroying = true;
  // Keys differ from the ids on purpose, so a lookup that mixes up the two fails. The last
  // argument of FindInterfaceByName chooses: false searches by key, true by id.
  client.interfaces = TOpenInterfaceList{{u"main", &main}, {u"r42", &room}, {u"x", &closing}};
  EXPECT_EQ(FindInterfaceByName(client, u"main", false), &main);
  EXPECT_EQ(FindInterfaceByName(client, u"room/durak", true), &room);
  // Ids are matched with case, unlike the logins in the shared-friend list.
  EXPECT_EQ(FindInterfaceByName(client, u"room/Durak", true), nullptr);
  EXPECT_EQ(FindInterfaceByName(client, u"x", false), nullptr);      // being destroyed
  EXPECT_EQ(FindInterfaceByName(client, u"dlgs/x", true), &closing); // by id it is still found
  // An id passed as a key finds nothing, as there is no fallback from one to the other.
  EXPECT_EQ(FindInterfaceByName(client, u"mwnd/main", false), nullptr);
  EXPECT_EQ(FindRoomInterface(client, 42), &room);
  EXPECT_EQ(FindRoomInterface(client, 43), nullptr);
}

TEST(ClientLookups, FriendSoundsPlayThroughTheSoundCache) {
  struct Case {
    // Each number is used as a presence for the status sound and as a subscription for the request
    // sound. An empty name means no sound, which is what 6 gives, although its status text falls
    // back to "offline".
    int value;
    const char16_t* status;
    const char16_t* request;
  } cases[] = {
      {psOffline, u"friend_offline.ogg", u""},
      {psAway, u"friend_online.ogg", u""},
      {psChat, u"friend_online.ogg", u"friend_request.ogg"}, // csFrom is 2 as well
      {psDnd, u"friend_wait.ogg", u""},
      {psXa, u"friend_online.ogg", u""},
      {psSite, u"friend_online.ogg", u""},
      {6, u"", u""},
  };
  for (const Case& c : cases) {
    // A new client for each case, so that the cache count shows this case's sound alone.
    TTestClient client;
    PlayFriendStatusSound(client, c.value);
    bool plays = *c.status != 0;
    EXPECT_EQ(client.SoundCache().Count(), plays ? 1u : 0u) << c.value;
    EXPECT_EQ(FriendRequestSoundName(c.value), c.request) << c.value;
    if (plays) {
      // Without an output the sound is asked to play once it has loaded.
      EXPECT_TRUE(client.SoundCache().Exists(c.status)) << c.value;
      EXPECT_TRUE(client.SoundCache().Sounds(c.status)->AutoPlay()) << c.value;
    }
  }
  TTestClient client;
  PlayFriendRequestSound(client, csFrom);
  // A mutual friend has no request sound, so the count of 1 below comes from csFrom alone.
  PlayFriendRequestSound(client, csBoth);
  PlayFriendStatusSound(nullptr, psChat); // no cache: nothing
  EXPECT_EQ(client.SoundCache().Count(), 1u);
  EXPECT_TRUE(client.SoundCache().Exists(u"friend_request.ogg"));
}

} // namespace
} // namespace qev::client
