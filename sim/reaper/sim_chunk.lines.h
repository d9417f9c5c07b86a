// Chunk text kept as it was read: finding and changing one level's own lines in place, so that
// everything the simulated REAPER does not change (indentation, quoting, trailing blanks, line
// ends, blank lines, blocks of other programs) is written back byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qev::sim {

// How new lines of one level are written: their indentation and line end.
struct ChunkLineStyle {
  std::string Indent;
  std::string Eol = "\n";
};

// The style of a raw line (the first that is not blank): its indentation and line end.
ChunkLineStyle StyleOf(std::string_view rawLine);
// The style of the lines inside the block that `openLine` (a raw line) opens: its indentation
// and two spaces more, and its line end.
ChunkLineStyle StyleInside(std::string_view openLine);

// A place in a level's own lines: [Begin, End) is what the line says (its text, or a nested
// block's whole raw text for FindOwnBlock).
struct ChunkSpan {
  std::size_t Begin = 0;
  std::size_t End = 0;
};

// The first line (or block's first line) of the level whose key is `key`; lines inside nested
// blocks are not looked at, and a ">" that closes the level ends the search.
std::optional<ChunkSpan> FindOwnLine(std::string_view lines, std::string_view key);
// The same among plain lines only: what a line's value is replaced in, so that the opening line
// of a block that starts with the key is never taken for it.
std::optional<ChunkSpan> FindOwnPlainLine(std::string_view lines, std::string_view key);
// The whole raw text of the first nested block whose key is `key`.
std::optional<ChunkSpan> FindOwnBlock(std::string_view lines, std::string_view key);
// Adds a line at `at`, the start of a line or the end of the lines (which end with a line end or
// are empty).
void InsertLine(std::string& lines, std::size_t at, std::string_view text,
                const ChunkLineStyle& style);

// The raw text of a well-formed block cut into its parts: the opening line (with whatever stands
// before it), its own lines before its first child block of key `childKey`, each child block
// with the lines that follow it up to the next child, and the rest (own lines after the last
// child, the closing line and whatever follows it).
struct ChunkParts {
  std::string_view Open;
  std::string_view Own;
  std::vector<std::string_view> Children;
  std::vector<std::string_view> After;
  std::string_view Tail;
};
ChunkParts SplitChunk(std::string_view block, std::string_view childKey);

// A block's raw text as REAPER hands state chunks to extensions: without the indentation its
// depth gives (deeper indentation is kept) and with LF line ends.
std::string UnindentChunk(std::string_view block);
// The reverse: a state chunk given by an extension made into lines of a project file, indented
// from `style` (the style of the block's own first line) and with its line end.
std::string IndentChunk(std::string_view block, const ChunkLineStyle& style);

} // namespace qev::sim
