// The stream cutter against arbitrary bytes and arbitrary tears: the input is cut once whole and
// once in pieces chosen by the input itself; both must yield the same units, in the same order.
#include "client/services/xmpp.reader.h"
#include "fuzz/fuzz_target.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace stanza_fuzz {

namespace {

struct Collect : qev::client::TStreamSink {
  std::vector<std::string> units;
  void OnUnit(qev::client::TStreamUnitKind kind, std::string_view text) override {
    units.push_back(std::to_string(static_cast<int>(kind)) + std::string(text));
  }
  void OnFault(qev::client::TStreamFault) override {}
};

} // namespace

QEV_FUZZ_TARGET(fuzz_client_stanzas, const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte seeds the tear points; the rest is the stream.
  unsigned seed = data[0];
  std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  Collect whole;
  qev::client::TStanzaReader(1 << 16).Feed(stream, whole);
  Collect torn;
  qev::client::TStanzaReader reader(1 << 16);
  size_t at = 0;
  while (at < stream.size()) {
    seed = seed * 1103515245u + 12345u;
    size_t piece = 1 + (seed >> 16) % 7;
    reader.Feed(stream.substr(at, piece), torn);
    at += piece;
  }
  if (whole.units != torn.units) {
    std::abort();
  }
  return 0;
}

} // namespace stanza_fuzz
