// Reading and writing REAPER's text chunks for the simulated REAPER.
#include "sim/reaper/sim_chunk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qev::sim {

namespace {

// Any byte up to the space counts as a blank, so tabs, control characters and the CR of a CRLF
// ending go too. The cast to unsigned matters where char is signed: the bytes of non-ASCII UTF-8
// text would otherwise be negative and be trimmed. The result is a view into `text`, not a copy.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
    text.remove_suffix(1);
  }
  return text;
}

void WriteNode(const ChunkNode& node, int depth, ChunkIndent style, std::string& out) {
  const std::size_t width =
      style == ChunkIndent::TwoSpaces ? static_cast<std::size_t>(depth) * 2 : 0;
  const std::string indent(width, ' ');
  // Children of a node that is not a block are not written.
  if (!node.Block) {
    out += indent + node.Line + '\n';
    return;
  }
  out += indent + '<' + node.Line + '\n';
  for (const ChunkNode& child : node.Children) {
    WriteNode(child, depth + 1, style, out);
  }
  out += indent + ">\n";
}

ChunkReadResult Refuse(std::string error) {
  ChunkReadResult result;
  result.Error = std::move(error);
  return result;
}

} // namespace

std::string_view ChunkLine::Key() const {
  std::string_view text = Text;
  // An Open line has at least its "<", so `substr(1)` is in range; trimming again makes "< TRACK
  // 1" give "TRACK".
  if (Kind == ChunkLineKind::Open) {
    text = TrimBlanks(text.substr(1));
  }
  return text.substr(0, text.find_first_of(" \t"));
}

bool ChunkLineReader::Next(ChunkLine& line) {
  if (fOffset >= fText.size()) {
    return false;
  }
  // The last line may lack its LF; it then runs to the end of the text, and the next call returns
  // false.
  const std::size_t end = fText.find('\n', fOffset);
  const std::size_t stop = end == std::string_view::npos ? fText.size() : end + 1;
  line.Raw = fText.substr(fOffset, stop - fOffset);
  line.Text = TrimBlanks(line.Raw);
  // The empty test must come first because `Text[0]` is read later. Only a lone ">" closes a
  // block: "> x" is a Plain line.
  line.Kind = line.Text.empty()     ? ChunkLineKind::Blank
              : line.Text == ">"    ? ChunkLineKind::Close
              : line.Text[0] == '<' ? ChunkLineKind::Open
                                    : ChunkLineKind::Plain;
  fOffset = stop;
  ++fNumber;
  return true;
}

// An error set here makes the first Next() return false before a line is read.
ChunkScanner::ChunkScanner(std::string_view text) : fReader(text) {
  if (text.size() > MaxChunkBytes) {
    fError = "line 0: the text is too large";
  }
}

bool ChunkScanner::Refuse(std::string_view why) {
  fError = "line " + std::to_string(fReader.LineNumber()) + ": " + std::string(why);
  return false;
}

bool ChunkScanner::Next(ChunkLine& line, int& depth) {
  if (!fError.empty()) {
    return false;
  }
  if (!fReader.Next(line)) {
    // Running out of lines is a success only once the outer block has closed; Error() then stays
    // empty, which is how callers tell the two apart.
    return fClosed ? false : Refuse(fStarted ? "a block is not closed" : "no block");
  }
  switch (line.Kind) {
  case ChunkLineKind::Blank:
    depth = fDepth;
    return true;
  case ChunkLineKind::Close:
    if (fDepth == 0) {
      return Refuse(fClosed ? "text after the end of the block" : "\">\" without an open block");
    }
    // The depth drops before it is reported here and rises after it is reported for an opening
    // line, so both ends of a block get the same depth. The lines "<A", "X", "<B", ">", ">" report
    // 0, 1, 1, 1, 0.
    depth = --fDepth;
    fClosed = fDepth == 0;
    return true;
  case ChunkLineKind::Open:
    if (fClosed) {
      return Refuse("text after the end of the block");
    }
    // 64 open blocks are accepted and the 65th is refused, which also bounds how deep WriteNode
    // recurses on a tree that was read.
    if (fDepth >= MaxChunkDepth) {
      return Refuse("blocks nested too deep");
    }
    fStarted = true;
    depth = fDepth++;
    return true;
  case ChunkLineKind::Plain:
    break;
  }
  // Tested before the depth, which is 0 both before the block and after it; the order picks the
  // right message.
  if (fClosed) {
    return Refuse("text after the end of the block");
  }
  if (fDepth == 0) {
    return Refuse("the text does not start with a block");
  }
  depth = fDepth;
  return true;
}

std::string CheckChunk(std::string_view text) {
  ChunkScanner scanner(text);
  ChunkLine line;
  int depth = 0;
  while (scanner.Next(line, depth)) {
  }
  return scanner.Error();
}

std::string_view ChunkNode::Key() const {
  const std::string_view line(Line);
  return line.substr(0, line.find(' '));
}

ChunkNode* ChunkNode::Find(std::string_view key) {
  for (ChunkNode& child : Children) {
    if (child.Key() == key) {
      return &child;
    }
  }
  return nullptr;
}

const ChunkNode* ChunkNode::Find(std::string_view key) const {
  // The cast is sound because the other overload changes nothing, and the result goes back to
  // const.
  return const_cast<ChunkNode*>(this)->Find(key);
}

ChunkReadResult ReadChunk(std::string_view text) {
  ChunkScanner scanner(text);
  ChunkNode root;
  std::vector<ChunkNode*> open; // the blocks not yet closed, innermost last
  ChunkLine line;
  int depth = 0;
  while (scanner.Next(line, depth)) {
    if (line.Kind == ChunkLineKind::Blank) {
      continue;
    }
    if (line.Kind == ChunkLineKind::Close) {
      // Never pops an empty stack: the scanner refuses a ">" at depth 0 before it gets here.
      open.pop_back();
      continue;
    }
    const bool block = line.Kind == ChunkLineKind::Open;
    ChunkNode node;
    node.Block = block;
    node.Line = std::string(block ? TrimBlanks(line.Text.substr(1)) : line.Text);
    // Holds only for the first line that is not blank. The scanner lets that line be nothing but
    // an opening one, and after the outer block closes it passes only blanks.
    if (open.empty()) {
      root = std::move(node);
      open.push_back(&root);
      continue;
    }
    // Pointers into Children stay valid: only the innermost open block ever grows.
    open.back()->Children.push_back(std::move(node));
    if (block) {
      open.push_back(&open.back()->Children.back());
    }
  }
  // The loop ends the same way on success and on refusal, so the error must be checked before the
  // tree is handed out; a partly built one is dropped.
  if (!scanner.Error().empty()) {
    return Refuse(scanner.Error());
  }
  ChunkReadResult result;
  result.Ok = true;
  result.Node = std::move(root);
  return result;
}

std::string WriteChunk(const ChunkNode& node, ChunkIndent indent) {
  std::string out;
  WriteNode(node, 0, indent, out);
  return out;
}

// `at` carries the position between calls and starts at 0. For `NAME "my track" 5` the second call
// finds quotes at 5 and 14, gives `my track` and leaves `at` at 15. An empty quoted word still
// returns true.
bool NextChunkWord(std::string_view line, std::size_t& at, std::string_view& word) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
    ++at;
  }
  if (at >= line.size()) {
    return false;
  }
  const char quote = line[at];
  if (quote == '"' || quote == '\'' || quote == '`') {
    const std::size_t close = line.find(quote, at + 1);
    // Without a closing quote the word takes the rest of the line, and `at` ends one past its
    // size, which the next call treats as the end.
    const std::size_t stop = close == std::string_view::npos ? line.size() : close;
    word = line.substr(at + 1, stop - at - 1);
    at = stop + 1;
    return true;
  }
  // npos is the largest size_t, so min picks whichever blank exists, and substr cuts npos to the
  // line's end. A quote inside a word is an ordinary character here.
  const std::size_t stop = std::min(line.find(' ', at), line.find('\t', at));
  word = line.substr(at, stop - at);
  at = stop == std::string_view::npos ? line.size() : stop;
  return true;
}

std::vector<std::string_view> ChunkLineWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::string_view word;
  while (NextChunkWord(line, at, word)) {
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> SplitChunkLine(std::string_view line) {
  const std::vector<std::string_view> words = ChunkLineWords(line);
  // Copies the words, so the result may outlive `line`.
  return {words.begin(), words.end()};
}

std::optional<std::string_view> ChunkLineWord(std::string_view line, std::size_t part) {
  std::size_t at = 0;
  std::string_view word;
  for (std::size_t i = 0; NextChunkWord(line, at, word); ++i) {
    if (i == part) {
      return word;
    }
  }
  return std::nullopt;
}

std::string ChunkNumberText(double value) {
  char text[40];
  // %g drops trailing zeros and turns to an exponent for large values: 0.5 gives "0.5" and 1e15
  // gives "1e+15".
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

std::string QuoteChunkWord(std::string_view word) {
  const bool plain = !word.empty() && word.find_first_of(" \t\"'`") == std::string_view::npos;
  if (plain) {
    return std::string(word);
  }
  // REAPER picks a quote the word does not contain; a word holding all three loses its backticks.
  for (const char quote : {'"', '\'', '`'}) {
    if (word.find(quote) == std::string_view::npos) {
      return quote + std::string(word) + quote;
    }
  }
  std::string cleaned(word);
  std::erase(cleaned, '`');
  return '`' + cleaned + '`';
}

std::string JoinChunkWords(const std::vector<std::string>& words) {
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      line += ' ';
    }
    // The first word is the key and is written as it is, without quoting.
    line += i == 0 ? words[i] : QuoteChunkWord(words[i]);
  }
  return line;
}

double ChunkWordNumber(std::string_view line, std::size_t part, double fallback) {
  const std::optional<std::string_view> word = ChunkLineWord(line, part);
  // strtod needs a terminated string, which a view into the line is not, hence the copy. A word
  // that does not start with a number gives 0, not `fallback`.
  return word ? std::strtod(std::string(*word).c_str(), nullptr) : fallback;
}

int ChunkWordInt(std::string_view line, std::size_t part, int fallback) {
  const double value = ChunkWordNumber(line, part, fallback);
  // The range is checked before the cast because converting an out-of-range double to int is
  // undefined. Fractions are cut toward zero, so 2.9 gives 2.
  return std::isfinite(value) && value >= std::numeric_limits<int>::min() &&
                 value <= std::numeric_limits<int>::max()
             ? static_cast<int>(value)
             : fallback;
}

} // namespace qev::sim
