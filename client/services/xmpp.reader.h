// Cuts the XMPP stream, one XML document that never ends while the session lives, into its
// top-level units: the stream header, each stanza, and the stream end. Elements are matched by
// nesting depth as the bytes arrive, so a stanza is handed on exactly when its last byte is in,
// however the network tore it; each unit is then parsed on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qev::client {

enum class TStreamUnitKind {
  StreamOpen,  // the peer's stream header, "<stream:stream ...>" (left open)
  StreamClose, // "</stream:stream>"
  Stanza,      // one complete top-level element
};

// Input the reader threw away, and why.
enum class TStreamFault {
  NoMarkup,  // text between units that is neither blank nor markup
  Forbidden, // a document type or entity declaration; its stanza is dropped
  TooLarge,  // one unit grew past the bound; everything buffered is dropped
  TooDeep,   // nesting past the bound; everything buffered is dropped
};

class TStreamSink {
public:
  virtual ~TStreamSink() = default;
  // The text stays valid until the next Feed.
  virtual void OnUnit(TStreamUnitKind kind, std::string_view text) = 0;
  virtual void OnFault(TStreamFault fault) = 0;
};

class TStanzaReader {
public:
  // A 1 MB reply must pass with room to spare; beyond this a peer is flooding us.
  static constexpr size_t DefaultMaxUnitBytes = size_t{8} << 20;
  static constexpr int MaxDepth = 256;

  explicit TStanzaReader(size_t maxUnitBytes = DefaultMaxUnitBytes);

  // Appends the bytes and hands every unit completed by them to the sink, in stream order. A
  // sink that throws leaves the reader consistent; the units behind it follow at the next Feed
  // (an empty Feed is enough).
  void Feed(std::string_view data, TStreamSink& sink);
  // Forgets everything buffered (a new stream).
  void Reset();
  // Bytes held that belong to no complete unit yet.
  size_t Pending() const { return fBuff.size() - fConsumed; }

private:
  enum class Mode { Text, Tag, Comment, Instruction, CData, Declaration };

  void Compact();
  // Scans on from fPos; false when more input is needed.
  bool Step(TStreamSink& sink);
  bool StepText(TStreamSink& sink);
  bool StepTag(TStreamSink& sink);
  bool SkipTo(std::string_view terminator);
  void TagDone(size_t end, TStreamSink& sink);
  void Emit(TStreamUnitKind kind, size_t from, size_t to, TStreamSink& sink);
  void Drop(TStreamFault fault, TStreamSink& sink);

  size_t fMaxUnitBytes;
  std::string fBuff;
  size_t fConsumed = 0;  // everything before this belongs to units already handed on
  size_t fPos = 0;       // where scanning goes on
  size_t fMarkStart = 0; // the "<" of the markup being scanned
  size_t fUnitStart = 0; // the "<" of the stanza being cut (valid while fDepth > 0)
  int fDepth = 0;        // open elements of the stanza being cut
  bool fEndTag = false;
  bool fUnitForbidden = false;
  char fQuote = 0;
  Mode fMode = Mode::Text;
};

} // namespace qev::client
