// Texts made on one thread and freed on another, after the thread that made them has ended: each
// thread uses again the storage of the texts it freed, and ThreadSanitizer (in CI) checks that no
// two threads share it.
#include "client/scripter/htscriptparse.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qev::client {
namespace {

std::u16string TextNumber(int i) {
  return u"text " +
         std::u16string(static_cast<size_t>(i % 70), static_cast<char16_t>(u'a' + i % 26));
}

TEST(TextValueThreads, TextsOutliveTheThreadThatMadeThemAndFreeOnAnother) {
  std::vector<Variant> made(400);
  std::thread maker([&made] {
    for (int i = 0; i < static_cast<int>(made.size()); ++i) {
      Variant scratch(TextNumber(i + 1)); // freed at once: its storage is kept for the next
      made[i] = Variant::OfJoinedTexts(TextNumber(i), u"");
    }
  });
  maker.join();
  std::vector<Variant> shared(made.begin(), made.begin() + 100);
  std::thread freer([&made] {
    for (int i = 0; i < 300; ++i) {
      made[i].Clear();
      made[i] = Variant(TextNumber(i));
    }
  });
  std::vector<Variant> mine;
  for (int i = 0; i < 300; ++i)
    mine.push_back(Variant(TextNumber(i + 7)));
  freer.join();
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(shared[i].RawString(), TextNumber(i));
  for (int i = 0; i < static_cast<int>(made.size()); ++i)
    EXPECT_EQ(made[i].RawString(), TextNumber(i));
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(mine[i].RawString(), TextNumber(i + 7));
}

TEST(TextValueThreads, TextsOfOneBatchGoOnTwoThreadsAtOnce) {
  // The block of storage goes with the last of its texts, whichever thread lets it go.
  for (int round = 0; round < 20; ++round) {
    std::vector<Variant> first, second;
    {
      TTextBatch batch(200);
      for (int i = 0; i < 200; ++i)
        (i % 2 == 0 ? first : second).push_back(batch.Make(varUString, TextNumber(i)));
    }
    std::thread other([&second] { second.clear(); });
    first.clear();
    other.join();
  }
}

} // namespace
} // namespace qev::client
