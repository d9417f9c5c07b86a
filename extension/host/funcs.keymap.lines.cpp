// The line reader and rewriter of REAPER's key files, and the files as lists of lines.
#include "extension/host/funcs.keymap.h"

namespace qev::ext {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

bool OpensQuoteWithoutClosing(const std::string& token) {
  return !token.empty() && token.front() == '"' && token.back() != '"';
}

} // namespace

TKbLine ParseKbLine(std::string_view line) {
  TKbLine parsed;
  std::string_view body = line;
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
    parsed.HasComment = true;
    parsed.Comment = Trim(line.substr(hash + 1));
    body = line.substr(0, hash);
  }
  const TStringList pieces = Explode(" ", Trim(body));
  // A quoted text with spaces was cut at them: its pieces are joined back into one token.
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string token = pieces[i];
    // A lone quote is its own first and last character: it opens nothing.
    while (OpensQuoteWithoutClosing(token) && i + 1 < pieces.size()) {
      token += ' ';
      token += pieces[++i];
    }
    parsed.Tokens.push_back(std::move(token));
  }
  if (parsed.Tokens.empty()) {
    return parsed;
  }
  const std::string& type = parsed.Tokens.front();
  if (type == "KEY" && parsed.Tokens.size() >= 5) {
    parsed.Type = TKbLine::Key;
  } else if (type == "SCR" && parsed.Tokens.size() >= 6) {
    parsed.Type = TKbLine::Script;
  } else if (type == "ACT") {
    parsed.Type = TKbLine::Action;
  }
  return parsed;
}

std::string RewriteKbLine(const TKbLine& line) {
  std::string text = implode(" ", line.Tokens);
  if (line.HasComment) {
    text += "\t\t # ";
    text += line.Comment;
  }
  return text;
}

TKbFile SplitKbFile(std::string_view bytes) {
  TKbFile file;
  if (bytes.starts_with(Bom)) {
    file.Bom = true;
    bytes.remove_prefix(Bom.size());
  }
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      file.Lines.emplace_back(bytes.substr(start));
      break;
    }
    file.Lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
      ++start;
    }
  }
  return file;
}

std::string JoinKbFile(const TKbFile& file) {
  size_t size = file.Bom ? Bom.size() : 0;
  for (const std::string& line : file.Lines) {
    size += line.size() + 2;
  }
  std::string bytes;
  bytes.reserve(size);
  if (file.Bom) {
    bytes += Bom;
  }
  for (const std::string& line : file.Lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

} // namespace qev::ext
