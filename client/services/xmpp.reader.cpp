// The stream cutter: a small state machine over the bytes that knows just enough XML (tags with
// quoted attribute values, comments, processing instructions, CDATA, declarations) to tell where
// each top-level element ends. It keeps its place between reads, so every byte is scanned once.
#include "client/services/xmpp.reader.h"

#include <algorithm>
#include <cstring>

namespace qev::client {

namespace {

constexpr std::string_view StreamName = "stream:stream";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TagName(std::string_view tag) {
  size_t from = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
  size_t to = from;
  while (to < tag.size() && !IsBlank(tag[to]) && tag[to] != '/' && tag[to] != '>') {
    ++to;
  }
  return tag.substr(from, to - from);
}

} // namespace

TStanzaReader::TStanzaReader(size_t maxUnitBytes) : fMaxUnitBytes(maxUnitBytes) {}

void TStanzaReader::Reset() {
  fBuff.clear();
  fConsumed = fPos = fMarkStart = fUnitStart = 0;
  fDepth = 0;
  fEndTag = fUnitForbidden = false;
  fQuote = 0;
  fMode = Mode::Text;
}

void TStanzaReader::Compact() {
  if (fConsumed == 0) {
    return;
  }
  fBuff.erase(0, fConsumed);
  fPos -= fConsumed;
  fMarkStart -= std::min(fMarkStart, fConsumed);
  fUnitStart -= std::min(fUnitStart, fConsumed);
  fConsumed = 0;
}

void TStanzaReader::Feed(std::string_view data, TStreamSink& sink) {
  Compact();
  fBuff.append(data);
  while (Step(sink)) {
  }
  if (Pending() > fMaxUnitBytes) {
    Drop(TStreamFault::TooLarge, sink);
  }
}

void TStanzaReader::Drop(TStreamFault fault, TStreamSink& sink) {
  Reset();
  sink.OnFault(fault);
}

bool TStanzaReader::Step(TStreamSink& sink) {
  if (fPos >= fBuff.size()) {
    return false;
  }
  switch (fMode) {
  case Mode::Text:
    return StepText(sink);
  case Mode::Tag:
    return StepTag(sink);
  case Mode::Comment:
    return SkipTo("-->");
  case Mode::Instruction:
    return SkipTo("?>");
  case Mode::CData:
    return SkipTo("]]>");
  case Mode::Declaration:
    return SkipTo(">");
  }
  return false;
}

// Text between markup. Inside a stanza it is the stanza's own; between units only blanks belong.
bool TStanzaReader::StepText(TStreamSink& sink) {
  size_t lt = fBuff.find('<', fPos);
  if (fDepth == 0) {
    size_t textEnd = lt == std::string::npos ? fBuff.size() : lt;
    bool blank = std::all_of(fBuff.begin() + static_cast<std::ptrdiff_t>(fPos),
                             fBuff.begin() + static_cast<std::ptrdiff_t>(textEnd), IsBlank);
    if (lt == std::string::npos) {
      // Stray text with no markup behind it is dropped; a peer that sends it is confused.
      fPos = fConsumed = fBuff.size();
      if (!blank) {
        sink.OnFault(TStreamFault::NoMarkup);
      }
      return false;
    }
    fConsumed = lt;
  }
  if (lt == std::string::npos) {
    fPos = fBuff.size();
    return false;
  }
  // Enough bytes to tell the kind of markup; otherwise wait with the "<" still unread.
  std::string_view rest = std::string_view(fBuff).substr(lt);
  if (rest.size() < 2) {
    fPos = lt;
    return false;
  }
  fMarkStart = lt;
  fEndTag = false;
  if (rest[1] == '?') {
    fMode = Mode::Instruction;
    fPos = lt + 2;
    return true;
  }
  if (rest[1] == '!') {
    constexpr std::string_view Comment = "<!--";
    constexpr std::string_view CData = "<![CDATA[";
    for (std::string_view opener : {Comment, CData}) {
      if (rest.size() < opener.size() && opener.starts_with(rest)) {
        fPos = lt;
        return false;
      }
    }
    if (rest.starts_with(Comment)) {
      fMode = Mode::Comment;
      fPos = lt + Comment.size();
    } else if (rest.starts_with(CData)) {
      fMode = Mode::CData;
      fPos = lt + CData.size();
    } else {
      // A document type or entity declaration: no stream may carry one, and a stanza holding
      // one could define entities for the parser. It is skipped, and its stanza with it.
      fMode = Mode::Declaration;
      fPos = lt + 2;
      if (fDepth > 0) {
        fUnitForbidden = true;
      } else {
        sink.OnFault(TStreamFault::Forbidden);
      }
    }
    return true;
  }
  fEndTag = rest[1] == '/';
  fMode = Mode::Tag;
  fQuote = 0;
  fPos = lt + (fEndTag ? 2 : 1);
  return true;
}

bool TStanzaReader::StepTag(TStreamSink& sink) {
  const char* data = fBuff.data();
  size_t size = fBuff.size();
  size_t i = fPos;
  while (i < size) {
    char c = data[i];
    if (fQuote != 0) {
      const void* found = std::memchr(data + i, fQuote, size - i);
      if (found == nullptr) {
        i = size;
        break;
      }
      i = static_cast<size_t>(static_cast<const char*>(found) - data) + 1;
      fQuote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      fQuote = c;
    } else if (c == '>') {
      fPos = i + 1;
      fMode = Mode::Text;
      TagDone(i, sink);
      return true;
    }
    ++i;
  }
  fPos = size;
  return false;
}

bool TStanzaReader::SkipTo(std::string_view terminator) {
  // The terminator may have begun at the end of the last read.
  size_t from = fPos > terminator.size() - 1 ? fPos - (terminator.size() - 1) : 0;
  from = std::max(from, fMarkStart + 2);
  size_t at = fBuff.find(terminator, from);
  if (at == std::string::npos) {
    fPos = fBuff.size();
    return false;
  }
  fPos = at + terminator.size();
  fMode = Mode::Text;
  if (fDepth == 0) {
    fConsumed = fPos;
  }
  return true;
}

void TStanzaReader::TagDone(size_t end, TStreamSink& sink) {
  std::string_view tag = std::string_view(fBuff).substr(fMarkStart, end + 1 - fMarkStart);
  bool selfClosing = !fEndTag && end > fMarkStart + 1 && fBuff[end - 1] == '/';
  if (fDepth == 0) {
    std::string_view name = TagName(tag);
    if (name == StreamName) {
      Emit(fEndTag ? TStreamUnitKind::StreamClose : TStreamUnitKind::StreamOpen, fMarkStart,
           end + 1, sink);
      return;
    }
    if (fEndTag) {
      fConsumed = end + 1; // a closing tag of nothing open
      return;
    }
    if (selfClosing) {
      Emit(TStreamUnitKind::Stanza, fMarkStart, end + 1, sink);
      return;
    }
    fUnitStart = fMarkStart;
    fUnitForbidden = false;
    fDepth = 1;
    return;
  }
  if (fEndTag) {
    if (--fDepth == 0) {
      Emit(TStreamUnitKind::Stanza, fUnitStart, end + 1, sink);
    }
    return;
  }
  if (!selfClosing && ++fDepth > MaxDepth) {
    Drop(TStreamFault::TooDeep, sink);
  }
}

void TStanzaReader::Emit(TStreamUnitKind kind, size_t from, size_t to, TStreamSink& sink) {
  fConsumed = to;
  bool forbidden = fUnitForbidden;
  fUnitForbidden = false;
  if (forbidden) {
    sink.OnFault(TStreamFault::Forbidden);
    return;
  }
  if (to - from > fMaxUnitBytes) {
    sink.OnFault(TStreamFault::TooLarge);
    return;
  }
  sink.OnUnit(kind, std::string_view(fBuff).substr(from, to - from));
}

} // namespace qev::client
