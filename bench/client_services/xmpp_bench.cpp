// The XMPP reader's hot path: a 1 MB reply arriving in 4 KB pieces, cut and parsed; the target
// is under 5 ms for the whole reply.
#include "client/services/xmpp.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

struct Count : qev::client::TXmppEvents {
  size_t bytes = 0;
  void OnReqOn(const std::string&, const std::string&, const std::string& msg,
               const std::string&) override {
    bytes += msg.size();
  }
};

void BM_ReplyOfOneMegabyteInFourKilobytePieces(benchmark::State& state) {
  std::string payload;
  while (payload.size() < (size_t{1} << 20)) {
    payload += "line of a reply with &amp; and &lt;markup&gt; escaped\r\n";
  }
  std::string stanza = "<iq type='result' id='00000001' from='qevar.example'>"
                       "<reqts xmlns='urn:xmpp:reqts'>" +
                       payload + "</reqts></iq>";
  // One session reads reply after reply, as a client does.
  Count heard;
  qev::client::TXmppSetup setup;
  setup.Events = &heard;
  qev::client::TXmpp xmpp(std::move(setup));
  // The session must stand for a reply to be one.
  xmpp.ParseBuffer("<iq type='result' id='session'/>");
  size_t expected = 0;
  for (auto _ : state) {
    heard.bytes = 0;
    for (size_t at = 0; at < stanza.size(); at += 4096) {
      xmpp.ParseBuffer(std::string_view(stanza).substr(at, 4096));
    }
    // Every pass must deliver the same (unescaped) text.
    if (heard.bytes == 0 || (expected != 0 && heard.bytes != expected)) {
      state.SkipWithError("the reply did not arrive whole");
    }
    expected = heard.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stanza.size()));
}
BENCHMARK(BM_ReplyOfOneMegabyteInFourKilobytePieces)->Unit(benchmark::kMillisecond);

} // namespace
