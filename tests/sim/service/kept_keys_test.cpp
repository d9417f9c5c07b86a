// The keys the test service kept from an earlier run: what a kept file gives the user table, and
// that what a run keeps is what the next one takes.
#include "sim/service/community/kept_keys.h"

#include "tests/common/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qev::sim {
namespace {

using common::testing::ReadWholeFile;
using common::testing::TTempFolder;

// A key of 0 stands for a user who has no key yet.
ServiceUser User(std::string number, uint32_t key, std::string nickname = "") {
  ServiceUser user;
  user.Number = std::move(number);
  user.Key = key;
  user.Nickname = std::move(nickname);
  return user;
}

// Returns a new table on each call, so keys taken in one case never reach the next. The tests
// compare and index by position: Alice is first, Carol second.
std::vector<ServiceUser> Table() {
  return {User("79001234567", 1'000'000'001, "Alice"), User("79005550000", 0, "Carol")};
}

TEST(KeptKeys, AKeptFileGivesItsKeysToTheTable) {
  struct Case {
    const char* What;
    const char* File; // nullptr: no file
    // The whole table after the call, in order; a user the file adds comes after the two from
    // Table().
    std::vector<std::pair<std::string, uint32_t>> Keys;
  };
  // In the last case each line fails in its own way. For example, 99999999999 is above 4294967295,
  // the largest uint32_t, and reading only the leading digits of 12ab would wrongly give key 12.
  const Case cases[] = {
      {"no file: the table as it is", nullptr,
       {{"79001234567", 1'000'000'001}, {"79005550000", 0}}},
      {"a known number takes its kept key, a user without one gets it",
       "79001234567=1000000003\n79005550000=1000000004\n",
       {{"79001234567", 1'000'000'003}, {"79005550000", 1'000'000'004}}},
      {"a number the table does not know becomes a user", "79990001122=1000000005\r\n",
       {{"79001234567", 1'000'000'001}, {"79005550000", 0}, {"79990001122", 1'000'000'005}}},
      {"lines that are no number and key change nothing",
       "79001234567=\n=1000000009\n7900x=1000000009\n79001234567=0\n79001234567=12ab\n"
       "79001234567=99999999999\n79001234567\n",
       {{"79001234567", 1'000'000'001}, {"79005550000", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TTempFolder folder("qev_kept_keys_");
    const std::filesystem::path file = folder.Path() / "service-keys";
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // TakeKeptKeys opens the file. Binary mode keeps the \r\n of the third case as written.
    if (c.File != nullptr)
      std::ofstream(file, std::ios::binary) << c.File;
    std::vector<ServiceUser> users = Table();
    TakeKeptKeys(file, users);
    std::vector<std::pair<std::string, uint32_t>> keys;
    for (const ServiceUser& user : users)
      keys.emplace_back(user.Number, user.Key);
    EXPECT_EQ(keys, c.Keys);
    // Taking a key must change the user in place; a row rebuilt from the file would lose its
    // nickname.
    EXPECT_EQ(users[0].Nickname, "Alice");
  }
}

TEST(KeptKeys, WhatARunKeepsTheNextTakes) {
  TTempFolder folder("qev_kept_keys_");
  const std::filesystem::path file = folder.Path() / "service-keys";
  std::vector<ServiceUser> users = Table();
  users.push_back(User("79990001122", 1'000'000'004));
  // Differs from the key in Table(), so finding it in the next table proves that it came from the
  // file.
  users[0].Key = 1'000'000'003;
  KeepKeys(file, users);
  // The user without a key is left out; no half-written file stays beside it.
  EXPECT_EQ(ReadWholeFile(file), "79001234567=1000000003\n79990001122=1000000004\n");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "service-keys.new"));

  std::vector<ServiceUser> next = Table();
  TakeKeptKeys(file, next);
  // Stops the test here if the size is wrong, since next[2] below would be out of range.
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[0].Key, 1'000'000'003u);
  EXPECT_EQ(next[1].Key, 0u);
  EXPECT_EQ(next[2].Number, "79990001122");
  EXPECT_EQ(next[2].Key, 1'000'000'004u);
}

} // namespace
} // namespace qev::sim
