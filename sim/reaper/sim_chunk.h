// REAPER's text chunk format as the simulated REAPER reads and writes it: a block opens with "<"
// and its first line, holds lines and further blocks, and closes with ">". Project files and the
// state chunks of tracks and items are all such blocks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

struct ChunkNode {
  // A plain line's text, or a block's first line without its "<".
  std::string Line;
  bool Block = false;
  std::vector<ChunkNode> Children;

  // The first word of the line: the key of the property it holds.
  std::string_view Key() const;
  // The first child line or block whose key is `key`, or null.
  ChunkNode* Find(std::string_view key);
  const ChunkNode* Find(std::string_view key) const;
};

inline constexpr std::size_t MaxChunkBytes = 256u << 20;
inline constexpr int MaxChunkDepth = 64;

enum class ChunkLineKind { Blank, Plain, Open, Close };

// One line of a chunk text as it stands in the text.
struct ChunkLine {
  std::string_view Raw;  // with its indentation, trailing blanks and line end
  std::string_view Text; // what it says, without those; a block's first line keeps its "<"
  ChunkLineKind Kind = ChunkLineKind::Blank;
  // The first word, without a block's "<".
  std::string_view Key() const;
};

// Walks the lines of a chunk text. Lines end with LF (a CR before it belongs to the line end).
class ChunkLineReader {
public:
  explicit ChunkLineReader(std::string_view text) : fText(text) {}
  bool Next(ChunkLine& line);
  std::size_t Offset() const { return fOffset; } // where the next line starts
  std::size_t LineNumber() const { return fNumber; }

private:
  std::string_view fText;
  std::size_t fOffset = 0;
  std::size_t fNumber = 0;
};

// Walks the lines of a text that must be exactly one block, refusing it as ReadChunk does.
class ChunkScanner {
public:
  explicit ChunkScanner(std::string_view text);
  // The next line and the depth it stands at (1 for the block's own lines; a block's first and
  // last line stand at the depth of the block that holds them). False at the end of the text
  // or when the text is refused: Error() then says why.
  bool Next(ChunkLine& line, int& depth);
  const std::string& Error() const { return fError; }

private:
  bool Refuse(std::string_view why);

  ChunkLineReader fReader;
  int fDepth = 0;
  bool fStarted = false;
  bool fClosed = false;
  std::string fError;
};

// Why the text is not one well-formed block (with the line number), or empty when it is one.
std::string CheckChunk(std::string_view text);

struct ChunkReadResult {
  bool Ok = false;
  ChunkNode Node;
  std::string Error; // why the text was refused, with its line number
};

// Reads one block (leading and trailing blank lines allowed). Texts above MaxChunkBytes, nested
// deeper than MaxChunkDepth, unbalanced or with text outside the block are refused.
ChunkReadResult ReadChunk(std::string_view text);

// Project files indent each level by two spaces; the state chunks REAPER hands to extensions
// are not indented.
enum class ChunkIndent { None, TwoSpaces };

// The block as REAPER writes it, with LF line ends.
std::string WriteChunk(const ChunkNode& node, ChunkIndent indent = ChunkIndent::TwoSpaces);

// The words of a line, with REAPER's quoting: a word that starts with ", ' or ` runs to the same
// character (which is dropped).
std::vector<std::string> SplitChunkLine(std::string_view line);
// The same words read in place (a quoted word without its quotes).
std::vector<std::string_view> ChunkLineWords(std::string_view line);
// The word of a line after `at` (which moves past it), with the same quoting; false at the end.
bool NextChunkWord(std::string_view line, std::size_t& at, std::string_view& word);
// Word `part` of a line (0 = the key), read in place; none when the line is shorter.
std::optional<std::string_view> ChunkLineWord(std::string_view line, std::size_t part);
// Word `part` read as a number (as strtod reads it), or `fallback` when the line is shorter.
double ChunkWordNumber(std::string_view line, std::size_t part, double fallback = 0);
// The same as a whole number: a word that is no number within int's range gives `fallback`.
int ChunkWordInt(std::string_view line, std::size_t part, int fallback = 0);
// A word as REAPER writes it: quoted when it is empty or holds a blank or a quote.
std::string QuoteChunkWord(std::string_view word);
std::string JoinChunkWords(const std::vector<std::string>& words);
// A number as the simulated REAPER writes it in a line (up to 14 significant digits).
std::string ChunkNumberText(double value);

} // namespace qev::sim
