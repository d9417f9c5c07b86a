// Finding, changing and cutting chunk lines in the raw text the simulated REAPER keeps.
#include "sim/reaper/sim_chunk.lines.h"

#include "sim/reaper/sim_chunk.h"

#include <algorithm>
#include <atomic>

namespace qev::sim {

// Each own line of the level (plain or a block's opening line) in order, up to the line that
// closes the level: what FindOwn would find walking the text.
struct SimLines::OwnIndex {
  struct Entry {
    ChunkLineKind Kind = ChunkLineKind::Plain;
    std::size_t KeyBegin = 0;
    std::size_t KeySize = 0;
    ChunkSpan Text;           // what the line says
    std::size_t RawBegin = 0; // a block's first line
    std::size_t BlockEnd = 0; // after a block's closing line; 0 while it has none
  };
  std::uint64_t Version = 0;
  std::vector<Entry> Entries;
};

const SimLines::OwnIndex& SimLines::Own() const {
  if (fOwn != nullptr && fOwn->Version == fVersion) {
    return *fOwn;
  }
  if (fOwn == nullptr) {
    fOwn = std::make_shared<OwnIndex>();
  }
  OwnIndex& index = *fOwn;
  index.Entries.clear();
  const std::string_view lines = fText;
  ChunkLineReader reader(lines);
  ChunkLine line;
  int depth = 0;
  std::size_t open = std::string::npos;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Close) {
      if (depth == 0) {
        break;
      }
      if (--depth == 0 && open != std::string::npos) {
        index.Entries[open].BlockEnd = reader.Offset();
        open = std::string::npos;
      }
      continue;
    }
    if (depth == 0 && line.Kind != ChunkLineKind::Blank) {
      const std::string_view key = line.Key();
      const auto at = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - lines.data());
      };
      const std::size_t text = at(line.Text);
      index.Entries.push_back({line.Kind,
                               key.empty() ? 0 : at(key),
                               key.size(),
                               {text, text + line.Text.size()},
                               at(line.Raw),
                               0});
      if (line.Kind == ChunkLineKind::Open) {
        open = index.Entries.size() - 1;
      }
    }
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
    }
  }
  index.Version = fVersion;
  return index;
}

namespace {
std::atomic<std::uint64_t> gLastVersion{0};
}

std::uint64_t SimLines::NextVersion() {
  return gLastVersion.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint64_t SimLines::LatestVersion() {
  return gLastVersion.load(std::memory_order_relaxed);
}

void SimLines::KeepNumber(std::string_view key, std::size_t part, std::string text, double value) {
  for (KeptWord& kept : fNumbers) {
    if (kept.Key == key && kept.Part == part) {
      kept.Text = std::move(text);
      kept.Value = value;
      return;
    }
  }
  fNumbers.push_back({std::string(key), part, std::move(text), value});
}

std::optional<double> SimLines::KeptNumber(std::string_view key, std::size_t part,
                                           std::string_view text) const {
  for (const KeptWord& kept : fNumbers) {
    if (kept.Key == key && kept.Part == part) {
      return kept.Text == text ? std::optional<double>(kept.Value) : std::nullopt;
    }
  }
  return std::nullopt;
}

namespace {

std::string_view LineEnd(std::string_view raw) {
  if (raw.ends_with("\r\n")) {
    return "\r\n";
  }
  return raw.ends_with('\n') ? "\n" : "";
}

// The blanks before what the line says.
std::string_view Indentation(const ChunkLine& line) {
  const std::size_t text = static_cast<std::size_t>(line.Text.data() - line.Raw.data());
  return line.Raw.substr(0, line.Text.empty() ? 0 : text);
}

std::size_t OffsetIn(std::string_view whole, std::string_view part) {
  return static_cast<std::size_t>(part.data() - whole.data());
}

// Calls visit(line, depth) for each line of the text, with depth counted from its first block's
// opening line (0) and stopping after the line that closes that block.
template <typename Visit> void WalkBlock(std::string_view block, Visit visit) {
  ChunkLineReader reader(block);
  ChunkLine line;
  int depth = 0;
  bool opened = false;
  while (reader.Next(line)) {
    if (!opened && line.Kind == ChunkLineKind::Blank) {
      continue; // blank lines before the block are not part of it
    }
    if (line.Kind == ChunkLineKind::Close && depth > 0) {
      --depth;
    }
    visit(line, depth);
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
      opened = true;
    }
    if (opened && depth == 0) {
      return;
    }
  }
}

enum class OwnKind { AnyLine, PlainLine, Block };

// The first own line of key `key` (its text), or for a block the first nested block (its raw
// text from its first line to its closing line).
std::optional<ChunkSpan> FindOwn(std::string_view lines, std::string_view key, OwnKind kind) {
  const bool blockOnly = kind == OwnKind::Block;
  ChunkLineReader reader(lines);
  ChunkLine line;
  int depth = 0;
  std::optional<ChunkSpan> found;
  while (reader.Next(line)) {
    if (line.Kind == ChunkLineKind::Close) {
      if (depth == 0) {
        return std::nullopt;
      }
      if (--depth == 0 && found) {
        found->End = reader.Offset();
        return found;
      }
      continue;
    }
    const bool kindWanted = kind == OwnKind::AnyLine ? line.Kind != ChunkLineKind::Blank
                            : blockOnly              ? line.Kind == ChunkLineKind::Open
                                                     : line.Kind == ChunkLineKind::Plain;
    const bool candidate = !found && depth == 0 && kindWanted && line.Key() == key;
    if (candidate && !blockOnly) {
      const std::size_t begin = OffsetIn(lines, line.Text);
      return ChunkSpan{begin, begin + line.Text.size()};
    }
    if (candidate) {
      found = ChunkSpan{OffsetIn(lines, line.Raw), 0};
    }
    if (line.Kind == ChunkLineKind::Open) {
      ++depth;
    }
  }
  return std::nullopt;
}

} // namespace

ChunkLineStyle StyleOf(std::string_view rawLine) {
  ChunkLineReader reader(rawLine);
  ChunkLine line;
  while (reader.Next(line)) {
    if (line.Kind != ChunkLineKind::Blank) {
      const std::string_view eol = LineEnd(line.Raw);
      return {std::string(Indentation(line)), eol.empty() ? "\n" : std::string(eol)};
    }
  }
  return {};
}

ChunkLineStyle StyleInside(std::string_view openLine) {
  ChunkLineStyle style = StyleOf(openLine);
  style.Indent += "  ";
  return style;
}

ChunkLineStyle StyleOfLevel(std::string_view openLine, std::string_view ownLines) {
  ChunkLineStyle style = StyleOf(openLine);
  const std::string inner = StyleOf(ownLines).Indent;
  if (inner.size() > style.Indent.size() && inner.starts_with(style.Indent)) {
    style.Step = inner.substr(style.Indent.size());
  }
  return style;
}

std::optional<ChunkSpan> FindOwnLine(std::string_view lines, std::string_view key) {
  return FindOwn(lines, key, OwnKind::AnyLine);
}

std::optional<ChunkSpan> FindOwnPlainLine(std::string_view lines, std::string_view key) {
  return FindOwn(lines, key, OwnKind::PlainLine);
}

std::optional<ChunkSpan> FindOwnBlock(std::string_view lines, std::string_view key) {
  return FindOwn(lines, key, OwnKind::Block);
}

namespace {

std::optional<ChunkSpan> FindIndexed(const SimLines& lines, std::string_view key, OwnKind kind) {
  const std::string_view text = lines;
  for (const SimLines::OwnIndex::Entry& entry : lines.Own().Entries) {
    const bool kindWanted = kind == OwnKind::AnyLine ? true
                            : kind == OwnKind::Block ? entry.Kind == ChunkLineKind::Open
                                                     : entry.Kind == ChunkLineKind::Plain;
    if (!kindWanted || text.substr(entry.KeyBegin, entry.KeySize) != key) {
      continue;
    }
    if (kind != OwnKind::Block) {
      return entry.Text;
    }
    return entry.BlockEnd != 0 ? std::optional<ChunkSpan>(ChunkSpan{entry.RawBegin, entry.BlockEnd})
                               : std::nullopt;
  }
  return std::nullopt;
}

} // namespace

std::optional<ChunkSpan> FindOwnLine(const SimLines& lines, std::string_view key) {
  return FindIndexed(lines, key, OwnKind::AnyLine);
}

std::optional<ChunkSpan> FindOwnPlainLine(const SimLines& lines, std::string_view key) {
  return FindIndexed(lines, key, OwnKind::PlainLine);
}

std::optional<ChunkSpan> FindOwnBlock(const SimLines& lines, std::string_view key) {
  return FindIndexed(lines, key, OwnKind::Block);
}

void InsertLine(std::string& lines, std::size_t at, std::string_view text,
                const ChunkLineStyle& style) {
  lines.insert(std::min(at, lines.size()), style.Indent + std::string(text) + style.Eol);
}

ChunkParts SplitChunk(std::string_view block, std::string_view childKey) {
  ChunkParts parts;
  constexpr std::size_t None = std::string_view::npos;
  std::size_t openEnd = None;
  std::size_t ownEnd = None; // where the first child or the closing line starts
  std::size_t childBegin = None;
  std::size_t lastChildEnd = None;
  ChunkLineReader reader(block);
  ChunkLine line;
  int depth = 0;
  while (reader.Next(line)) {
    const std::size_t begin = OffsetIn(block, line.Raw);
    if (openEnd == None) {
      if (line.Kind == ChunkLineKind::Open) {
        openEnd = reader.Offset();
        depth = 1;
      }
      continue;
    }
    if (line.Kind == ChunkLineKind::Open) {
      if (depth == 1 && line.Key() == childKey) {
        if (parts.Children.empty()) {
          ownEnd = begin;
        } else {
          parts.After.back() = block.substr(lastChildEnd, begin - lastChildEnd);
        }
        childBegin = begin;
      }
      ++depth;
      continue;
    }
    if (line.Kind != ChunkLineKind::Close) {
      continue;
    }
    if (--depth == 0) {
      if (ownEnd == None) {
        ownEnd = begin;
      }
      break;
    }
    if (depth == 1 && childBegin != None) {
      lastChildEnd = reader.Offset();
      parts.Children.push_back(block.substr(childBegin, lastChildEnd - childBegin));
      parts.After.emplace_back();
      childBegin = None;
    }
  }
  if (openEnd == None) {
    parts.Open = block;
    return parts;
  }
  if (ownEnd == None) {
    ownEnd = block.size();
  }
  parts.Open = block.substr(0, openEnd);
  parts.Own = block.substr(openEnd, ownEnd - openEnd);
  parts.Tail = block.substr(parts.Children.empty() ? ownEnd : lastChildEnd);
  return parts;
}

// A line as it is without its indentation and line end (blanks after its text stay).
std::string_view Unindented(const ChunkLine& line) {
  std::string_view body = line.Raw.substr(Indentation(line).size());
  body.remove_suffix(LineEnd(body).size());
  return body;
}

std::string UnindentChunk(std::string_view block) {
  std::string out;
  out.reserve(block.size());
  WalkBlock(block, [&](const ChunkLine& line, int) {
    if (line.Kind != ChunkLineKind::Blank) {
      out.append(Unindented(line));
    }
    out.append(1, '\n');
  });
  return out;
}

std::string IndentChunk(std::string_view block, const ChunkLineStyle& style) {
  std::string out;
  out.reserve(block.size() + block.size() / 4);
  WalkBlock(block, [&](const ChunkLine& line, int depth) {
    if (line.Kind != ChunkLineKind::Blank) {
      out.append(style.Indent);
      for (int level = 0; level < depth; ++level) {
        out.append(style.Step);
      }
      out.append(Unindented(line));
    }
    out.append(style.Eol);
  });
  return out;
}

namespace {

// One line of a block as the walk met it: its level and what it says without indentation.
struct LevelLine {
  std::string_view Raw;
  std::string_view Body; // empty for a blank line
  int Depth = 0;
  bool Open = false;
};

std::vector<LevelLine> LevelLines(std::string_view block) {
  std::vector<LevelLine> lines;
  WalkBlock(block, [&](const ChunkLine& line, int depth) {
    const bool blank = line.Kind == ChunkLineKind::Blank;
    lines.push_back(LevelLine{line.Raw, blank ? std::string_view() : Unindented(line), depth,
                              line.Kind == ChunkLineKind::Open});
  });
  return lines;
}

bool SameLine(const LevelLine& a, const LevelLine& b) {
  return a.Depth == b.Depth && a.Body == b.Body;
}

// Beyond this many cells the middle of two chunks is not aligned line by line: its lines are
// paired in order instead, which still keeps every line around the change.
constexpr std::size_t MaxAlignedCells = std::size_t{1} << 22;

// For each new line, the old line it stands for unchanged (npos: none): the longest run of
// lines the two share in order, found after the common first and last lines are set aside.
std::vector<std::size_t> AlignLines(const std::vector<LevelLine>& old,
                                    const std::vector<LevelLine>& now) {
  constexpr std::size_t None = std::string_view::npos;
  std::vector<std::size_t> match(now.size(), None);
  std::size_t head = 0;
  while (head < old.size() && head < now.size() && SameLine(old[head], now[head])) {
    match[head] = head;
    ++head;
  }
  std::size_t tail = 0;
  while (tail < old.size() - head && tail < now.size() - head &&
         SameLine(old[old.size() - 1 - tail], now[now.size() - 1 - tail])) {
    match[now.size() - 1 - tail] = old.size() - 1 - tail;
    ++tail;
  }
  const std::size_t rows = old.size() - head - tail;
  const std::size_t cols = now.size() - head - tail;
  if (rows == 0 || cols == 0 || (rows + 1) * (cols + 1) > MaxAlignedCells) {
    return match;
  }
  // Longest common run of the middles, from their ends.
  std::vector<std::uint32_t> run((rows + 1) * (cols + 1), 0);
  const auto at = [&](std::size_t r, std::size_t c) -> std::uint32_t& {
    return run[r * (cols + 1) + c];
  };
  for (std::size_t r = rows; r-- > 0;) {
    for (std::size_t c = cols; c-- > 0;) {
      at(r, c) = SameLine(old[head + r], now[head + c]) ? at(r + 1, c + 1) + 1
                                                        : std::max(at(r + 1, c), at(r, c + 1));
    }
  }
  for (std::size_t r = 0, c = 0; r < rows && c < cols;) {
    if (SameLine(old[head + r], now[head + c])) {
      match[head + c] = head + r;
      ++r;
      ++c;
    } else if (at(r + 1, c) >= at(r, c + 1)) {
      ++r;
    } else {
      ++c;
    }
  }
  return match;
}

} // namespace

std::string IndentChunkLike(std::string_view block, std::string_view chunk,
                            const ChunkLineStyle& style) {
  constexpr std::size_t None = std::string_view::npos;
  const std::vector<LevelLine> old = LevelLines(block);
  const std::vector<LevelLine> now = LevelLines(chunk);
  const std::vector<std::size_t> match = AlignLines(old, now);
  std::vector<bool> oldKept(old.size(), false);
  for (const std::size_t o : match) {
    if (o != None) {
      oldKept[o] = true;
    }
  }
  // The indentation each written line got, to indent the new lines after it.
  std::vector<std::string> indents;
  indents.reserve(now.size());
  std::string out;
  out.reserve(block.size() + chunk.size() / 4);
  std::size_t nextOld = 0; // the first old line not yet kept or replaced
  for (std::size_t i = 0; i < now.size(); ++i) {
    const LevelLine& line = now[i];
    if (match[i] != None) {
      const LevelLine& kept = old[match[i]];
      out.append(kept.Raw);
      indents.push_back(StyleOf(kept.Raw).Indent);
      nextOld = match[i] + 1;
      continue;
    }
    // In place of the next old line that is gone, when it stood at the same level.
    while (nextOld < old.size() && !oldKept[nextOld] && old[nextOld].Body.empty()) {
      ++nextOld;
    }
    std::optional<ChunkLineStyle> replaced;
    if (nextOld < old.size() && !oldKept[nextOld] && old[nextOld].Depth == line.Depth) {
      replaced = StyleOf(old[nextOld].Raw);
      ++nextOld;
    }
    ChunkLineStyle lineStyle = style;
    if (replaced) {
      lineStyle = *replaced;
    } else {
      lineStyle.Indent.clear();
      bool found = false;
      for (std::size_t before = i; before-- > 0 && now[before].Depth >= line.Depth;) {
        if (now[before].Depth == line.Depth && !now[before].Body.empty()) {
          lineStyle.Indent = indents[before];
          found = true;
          break;
        }
      }
      for (std::size_t before = i; !found && before-- > 0;) {
        if (now[before].Depth < line.Depth) {
          lineStyle.Indent = indents[before] + style.Step;
          found = true;
        }
      }
      if (!found) {
        lineStyle.Indent = style.Indent;
        for (int level = 0; level < line.Depth; ++level) {
          lineStyle.Indent += style.Step;
        }
      }
    }
    if (!line.Body.empty()) {
      out.append(lineStyle.Indent).append(line.Body);
    }
    out.append(lineStyle.Eol);
    indents.push_back(lineStyle.Indent);
  }
  return out;
}

} // namespace qev::sim
