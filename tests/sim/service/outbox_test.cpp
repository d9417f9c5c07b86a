// What the service writes to Prosody after serving one read: each session meets its replies and
// push lines in the order they were made, and the lines that follow one another to one session
// go as one push.
#include "sim/service/community/outbox.h"

#include <gtest/gtest.h>

namespace qev::sim {
namespace {

Outgoing Reply(const std::string& to, const std::string& text) {
  return {to, text, {}};
}
Outgoing Line(const std::string& to, const std::string& text) {
  return {to, {}, text};
}

TEST(Outbox, EachSessionKeepsItsOrderAndItsLinesInARowShareAPush) {
  struct Case {
    const char* What;
    std::vector<Outgoing> Queued;
    std::vector<Outgoing> Sent;
    size_t MaxBytes = 1000;
  };
  const Case cases[] = {
      {"a step of a room of three: the reply, then a line to each other", //
       {Reply("a", "<r1/>"), Line("b", "synch=1"), Line("c", "synch=1")},
       {Reply("a", "<r1/>"), Line("b", "synch=1"), Line("c", "synch=1")}},
      {"steps of two users one after another",
       {Reply("a", "<ra/>"), Line("b", "synch=a"), Line("c", "synch=a"), //
        Reply("b", "<rb/>"), Line("a", "synch=b"), Line("c", "synch=b")},
       {Reply("a", "<ra/>"), Line("b", "synch=a"), Line("c", "synch=a\r\nsynch=b"),
        Reply("b", "<rb/>"), Line("a", "synch=b")}},
      // A line made after a reply to its session never goes before that reply.
      {"a reply between two lines to its session",
       {Line("b", "one"), Reply("b", "<rb/>"), Line("b", "two"), Line("b", "three")},
       {Line("b", "one"), Reply("b", "<rb/>"), Line("b", "two\r\nthree")}},
      {"pushes first, as a test may have them",
       {Line("b", "one"), Line("a", "two"), Reply("a", "<ra/>")},
       {Line("b", "one"), Line("a", "two"), Reply("a", "<ra/>")}},
      // Addresses are sessions: another resource of the same user is another session.
      {"two sessions of one user",
       {Line("u@x/lib", "one"), Line("u@x/other", "two"), Line("u@x/lib", "three")},
       {Line("u@x/lib", "one\r\nthree"), Line("u@x/other", "two")}},
      {"a push full at the bound starts another; a longer line goes alone",
       {Line("b", "12345"), Line("b", "678"), Line("b", "9"), Line("b", "long line"),
        Line("b", "x")},
       {Line("b", "12345\r\n678"), Line("b", "9"), Line("b", "long line"), Line("b", "x")},
       10},
      {"nothing queued", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<Outgoing> sent = JoinPushLines(c.Queued, c.MaxBytes);
    ASSERT_EQ(sent.size(), c.Sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(sent[i].To, c.Sent[i].To);
      EXPECT_EQ(sent[i].Stanza, c.Sent[i].Stanza);
      EXPECT_EQ(sent[i].Lines, c.Sent[i].Lines);
    }
  }
}

} // namespace
} // namespace qev::sim
