// Chunk text kept as it was read: finding and changing one level's own lines in place, so that
// everything the simulated REAPER does not change (indentation, quoting, trailing blanks, line
// ends, blank lines, blocks of other programs) is written back byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::sim {

// An object's chunk lines that know when they changed: every change takes a new version number,
// never given before in the process, so what is derived from the lines (counts, lists, a
// source's values) is kept while the version stays and read again once it moves on. Changes go
// through the members below or through Edit(); a reference Edit() gives must not be kept across
// a call that reads what was derived.
class SimLines {
public:
  SimLines() : fVersion(NextVersion()) {}
  explicit SimLines(std::string text) : fText(std::move(text)), fVersion(NextVersion()) {}
  SimLines(const SimLines& other)
      : fText(other.fText), fVersion(NextVersion()), fNumbers(other.fNumbers) {}
  SimLines(SimLines&& other) noexcept
      : fText(std::move(other.fText)), fVersion(NextVersion()),
        fNumbers(std::move(other.fNumbers)) {
    other.Touch();
  }
  SimLines& operator=(const SimLines& other) {
    *this = other.fText;
    fNumbers = other.fNumbers;
    return *this;
  }
  SimLines& operator=(SimLines&& other) noexcept {
    fText = std::move(other.fText);
    fNumbers = std::move(other.fNumbers);
    Touch();
    other.Touch();
    return *this;
  }
  // New text as a whole (a state chunk set, a file read): its numbers are what the text says.
  SimLines& operator=(std::string text) {
    fText = std::move(text);
    fNumbers.clear();
    Touch();
    return *this;
  }
  SimLines& operator=(std::string_view text) { return *this = std::string(text); }
  SimLines& operator=(const char* text) { return *this = std::string(text); }

  operator const std::string&() const { return fText; }
  operator std::string_view() const { return fText; }
  const std::string& str() const { return fText; }
  std::uint64_t Version() const { return fVersion; }
  // The text to change in place; counted as changed now.
  std::string& Edit() {
    Touch();
    return fText;
  }

  bool empty() const { return fText.empty(); }
  std::size_t size() const { return fText.size(); }
  const char* data() const { return fText.data(); }
  const char* c_str() const { return fText.c_str(); }
  char operator[](std::size_t at) const { return fText[at]; }
  std::string substr(std::size_t at, std::size_t count = std::string::npos) const {
    return fText.substr(at, count);
  }
  template <typename T> std::size_t find(const T& what, std::size_t from = 0) const {
    return fText.find(what, from);
  }
  template <typename T>
  std::size_t rfind(const T& what, std::size_t from = std::string::npos) const {
    return fText.rfind(what, from);
  }
  char back() const { return fText.back(); }
  bool starts_with(std::string_view text) const { return fText.starts_with(text); }
  bool ends_with(std::string_view text) const { return fText.ends_with(text); }
  bool operator==(std::string_view text) const { return fText == text; }

  SimLines& operator+=(std::string_view text) {
    Edit() += text;
    return *this;
  }
  SimLines& operator+=(char c) {
    Edit() += c;
    return *this;
  }
  void push_back(char c) { Edit().push_back(c); }
  void clear() { Edit().clear(); }
  template <typename... A> SimLines& append(A&&... args) {
    Edit().append(std::forward<A>(args)...);
    return *this;
  }
  template <typename... A> SimLines& insert(A&&... args) {
    Edit().insert(std::forward<A>(args)...);
    return *this;
  }
  template <typename... A> SimLines& replace(A&&... args) {
    Edit().replace(std::forward<A>(args)...);
    return *this;
  }
  template <typename... A> SimLines& erase(A&&... args) {
    Edit().erase(std::forward<A>(args)...);
    return *this;
  }

  // REAPER holds positions, lengths and the other values it is given as numbers, and writes them
  // as text only into chunks and files. Keep is told the number a word of the line of `key` was
  // written from; while that word still holds the text written, Kept gives the number back
  // instead of what the shorter text reads as.
  void KeepNumber(std::string_view key, std::size_t part, std::string text, double value);
  std::optional<double> KeptNumber(std::string_view key, std::size_t part,
                                   std::string_view text) const;

  // Where the level's own lines stand, read once per version (what FindOwnLine and its kin
  // below look in).
  struct OwnIndex;
  const OwnIndex& Own() const;

  // The version the last change of any lines got: while it stays, no lines changed anywhere.
  static std::uint64_t LatestVersion();

private:
  static std::uint64_t NextVersion();
  void Touch() { fVersion = NextVersion(); }

  struct KeptWord {
    std::string Key;
    std::size_t Part = 0;
    std::string Text;
    double Value = 0;
  };

  std::string fText;
  std::uint64_t fVersion;
  std::vector<KeptWord> fNumbers;
  mutable std::shared_ptr<OwnIndex> fOwn;
};

// How new lines of one level are written: their indentation and line end, and what one level
// deeper adds to the indentation (files of other tools indent by other steps, or by tabs).
struct ChunkLineStyle {
  std::string Indent;
  std::string Eol = "\n";
  std::string Step = "  ";
};

// The style of a raw line (the first that is not blank): its indentation and line end.
ChunkLineStyle StyleOf(std::string_view rawLine);
// The style of the lines inside the block that `openLine` (a raw line) opens: its indentation
// and two spaces more, and its line end.
ChunkLineStyle StyleInside(std::string_view openLine);
// The style of a block's opening line with the step its own lines are indented by (two spaces
// when they say none).
ChunkLineStyle StyleOfLevel(std::string_view openLine, std::string_view ownLines);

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
// The same, answered from the lines' index.
std::optional<ChunkSpan> FindOwnLine(const SimLines& lines, std::string_view key);
std::optional<ChunkSpan> FindOwnPlainLine(const SimLines& lines, std::string_view key);
std::optional<ChunkSpan> FindOwnBlock(const SimLines& lines, std::string_view key);
// Adds a line at `at`, the start of a line or the end of the lines (which end with a line end or
// are empty).
void InsertLine(std::string& lines, std::size_t at, std::string_view text,
                const ChunkLineStyle& style);
inline void InsertLine(SimLines& lines, std::size_t at, std::string_view text,
                       const ChunkLineStyle& style) {
  InsertLine(lines.Edit(), at, text, style);
}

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

// A block's raw text as REAPER hands state chunks to extensions: no line has leading blanks,
// however the file was indented, and lines end with LF.
std::string UnindentChunk(std::string_view block);
// The reverse: a state chunk given by an extension made into lines of a project file, indented
// from `style` (the style of the block's own first line, one step per level) and with its line
// end; blanks the chunk's lines begin with are not kept.
std::string IndentChunk(std::string_view block, const ChunkLineStyle& style);
// A state chunk given by an extension made into lines of a project file in place of `block`, the
// raw lines it replaces: each line the chunk leaves as it was (same text at the same level)
// keeps the file's own bytes, a changed line the indentation and line end of the line it
// replaces, and a new line the indentation of the line before it at its level (else its
// block's, one `style` step deeper).
std::string IndentChunkLike(std::string_view block, std::string_view chunk,
                            const ChunkLineStyle& style);

} // namespace qev::sim
