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

} // namespace qev::sim
