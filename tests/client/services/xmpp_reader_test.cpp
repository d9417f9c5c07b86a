// The stream cutter: units come out whole, once, in order, however the bytes are torn, and
// input that no stream may carry is dropped with a fault instead of reaching the parser.
#include "client/services/xmpp.reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qev::client {
namespace {

// Feeds text to a TStanzaReader and compares what reaches a recording sink with the expected units
// and faults. The sink stores a unit as one string, prefixed with "open:" or "close:" for the
// stream's own tags, so one comparison checks kind, text and order together. The table of cuts
// runs through two helpers, each with a fresh reader, once with the input whole and once a byte at
// a time. Tests about state carried between feeds hold on to one reader and feed it repeatedly.
struct Recorder : TStreamSink {
  std::vector<std::string> units;
  std::vector<TStreamFault> faults;
  void OnUnit(TStreamUnitKind kind, std::string_view text) override {
    const char* tag = kind == TStreamUnitKind::StreamOpen    ? "open:"
                      : kind == TStreamUnitKind::StreamClose ? "close:"
                                                             : "";
    units.push_back(tag + std::string(text));
  }
  void OnFault(TStreamFault fault) override { faults.push_back(fault); }
};

std::vector<std::string> CutWhole(std::string_view input) {
  TStanzaReader reader;
  Recorder sink;
  reader.Feed(input, sink);
  return sink.units;
}

// One-character views put a split at every position, so a tag, quote, CDATA section or comment has
// to be resumed from what the reader remembers. The view points at the loop variable, so
// unfinished bytes must be kept in the reader's own storage.
std::vector<std::string> CutByteByByte(std::string_view input) {
  TStanzaReader reader;
  Recorder sink;
  for (char c : input) {
    reader.Feed(std::string_view(&c, 1), sink);
  }
  return sink.units;
}

struct CutCase {
  const char* name;
  std::string input;
  std::vector<std::string> units;
};

TEST(StanzaReader, CutsUnitsByDepthWhateverTheSplit) {
  const std::vector<CutCase> cases = {
      {"declaration and header in one read",
       "<?xml version='1.0'?><stream:stream from='d' id='42' xmlns='jabber:client'>",
       {"open:<stream:stream from='d' id='42' xmlns='jabber:client'>"}},
      {"self-closing iq and more text", "<iq id='1'/><iq id='2'>", {"<iq id='1'/>"}},
      {"back to back",
       "<iq id='1'><a/></iq><iq id='2'></iq>",
       {"<iq id='1'><a/></iq>", "<iq id='2'></iq>"}},
      {"separated by CR LF",
       "<iq id='1'></iq>\r\n<iq id='2'></iq>",
       {"<iq id='1'></iq>", "<iq id='2'></iq>"}},
      {"nested same name is not a mis-cut",
       "<message><message>inner</message><body>x</body></message><iq/>",
       {"<message><message>inner</message><body>x</body></message>", "<iq/>"}},
      {"ping without whitespace",
       "<iq><ping xmlns='urn:xmpp:ping'/></iq>",
       {"<iq><ping xmlns='urn:xmpp:ping'/></iq>"}},
      {"markup characters inside quotes and CDATA",
       "<iq a='x>y' b=\"</iq>\"><![CDATA[</iq><]]><!-- </iq> --></iq>",
       {"<iq a='x>y' b=\"</iq>\"><![CDATA[</iq><]]><!-- </iq> --></iq>"}},
      {"whitespace alone", " \r\n\t ", {}},
      {"stream end",
       "<stream:features/></stream:stream>",
       {"<stream:features/>", "close:</stream:stream>"}},
      {"comment and instruction between stanzas are skipped", "<!-- x --><?pi y?><iq/>", {"<iq/>"}},
      {"stray closing tag is skipped", "</iq><iq/>", {"<iq/>"}},
  };
  // Both helpers return the units only; a fault raised by one of these inputs would go unnoticed
  // here.
  for (const CutCase& c : cases) {
    EXPECT_EQ(CutWhole(c.input), c.units) << c.name;
    EXPECT_EQ(CutByteByByte(c.input), c.units) << c.name << " (byte by byte)";
  }
}

TEST(StanzaReader, IncompleteStanzaWaitsForItsEnd) {
  TStanzaReader reader;
  Recorder sink;
  reader.Feed("<message><body>hel", sink);
  EXPECT_TRUE(sink.units.empty());
  // Pending() is above zero while an unfinished stanza is held and returns to 0 once its end has
  // arrived and it was delivered.
  EXPECT_GT(reader.Pending(), 0u);
  reader.Feed("lo</body></message>", sink);
  EXPECT_EQ(sink.units, std::vector<std::string>{"<message><body>hello</body></message>"});
  EXPECT_EQ(reader.Pending(), 0u);
}

TEST(StanzaReader, DropsWhatNoStreamMayCarry) {
  struct FaultCase {
    const char* name;
    std::string input;
    std::vector<std::string> units;
    std::vector<TStreamFault> faults;
  };
  // A forbidden declaration inside a stanza costs the whole stanza up to its closing tag, while
  // between stanzas only the declaration goes. Either way the stanza behind it comes out of the
  // same feed.
  const std::vector<FaultCase> cases = {
      {"text without markup", "garbage", {}, {TStreamFault::NoMarkup}},
      {"entity declaration inside a stanza",
       "<iq><!ENTITY x 'boom'><a>&x;</a></iq><iq id='next'/>",
       {"<iq id='next'/>"},
       {TStreamFault::Forbidden}},
      {"document type between stanzas", "<!DOCTYPE x><iq/>", {"<iq/>"}, {TStreamFault::Forbidden}},
  };
  for (const FaultCase& c : cases) {
    TStanzaReader reader;
    Recorder sink;
    reader.Feed(c.input, sink);
    EXPECT_EQ(sink.units, c.units) << c.name;
    EXPECT_EQ(sink.faults, c.faults) << c.name;
  }
  std::string deep;
  // The inclusive bound opens MaxDepth + 1 elements, one past the limit.
  for (int i = 0; i <= TStanzaReader::MaxDepth; ++i) {
    deep += "<a>";
  }
  TStanzaReader reader;
  Recorder sink;
  reader.Feed(deep, sink);
  EXPECT_EQ(sink.faults, std::vector<TStreamFault>{TStreamFault::TooDeep});
  // The fault must also reset the depth. If the open elements still counted, the "<iq/>" below
  // would be taken as nested and never come out.
  EXPECT_EQ(reader.Pending(), 0u);
  reader.Feed("<iq/>", sink);
  EXPECT_EQ(sink.units, std::vector<std::string>{"<iq/>"});
}

TEST(StanzaReader, BoundsOneUnitAndRecoversAfterIt) {
  TStanzaReader reader(64);
  Recorder sink;
  reader.Feed("<iq>" + std::string(100, 'x'), sink);
  EXPECT_EQ(sink.faults, std::vector<TStreamFault>{TStreamFault::TooLarge});
  EXPECT_EQ(reader.Pending(), 0u);
  // The first feed holds 4 + 100 = 104 bytes against a limit of 64. This one starts with a
  // complete element of 4 + 100 + 5 = 109 bytes, also too large, and only the small one behind it
  // may come out.
  reader.Feed("<iq>" + std::string(100, 'y') + "</iq><iq/>", sink);
  EXPECT_EQ(sink.units, std::vector<std::string>{"<iq/>"});
}

TEST(StanzaReader, SinkThatThrowsDoesNotStallTheUnitsBehind) {
  struct Thrower : Recorder {
    void OnUnit(TStreamUnitKind kind, std::string_view text) override {
      Recorder::OnUnit(kind, text);
      // The unit is recorded before the throw, so the size is 1 for the first unit alone and the
      // later ones pass.
      if (units.size() == 1) {
        throw std::runtime_error("handler failed");
      }
    }
  };
  TStanzaReader reader;
  Thrower sink;
  EXPECT_THROW(reader.Feed("<a/><b/><c/>", sink), std::runtime_error);
  // An empty feed is enough to bring out what is still buffered, and "<a/>" must not be delivered
  // twice.
  reader.Feed("", sink);
  EXPECT_EQ(sink.units, (std::vector<std::string>{"<a/>", "<b/>", "<c/>"}));
}

} // namespace
} // namespace qev::client
