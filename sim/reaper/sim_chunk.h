// REAPER's text chunk format as the simulated REAPER reads and writes it: a block opens with "<"
// and its first line, holds lines and further blocks, and closes with ">". Project files and the
// state chunks of tracks and items are all such blocks.
#pragma once

#include <cstddef>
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
// A word as REAPER writes it: quoted when it is empty or holds a blank or a quote.
std::string QuoteChunkWord(std::string_view word);
std::string JoinChunkWords(const std::vector<std::string>& words);

} // namespace qev::sim
