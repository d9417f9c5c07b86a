// The line reader and rewriter of REAPER's key files, and the files as lists of lines.
#include "extension/host/funcs.keymap.h"

#include <algorithm>

namespace qev::ext {

namespace {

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
  const std::string trimmed = Trim(body);
  // The body is cut at every blank (two blanks leave an empty token between them); a quoted text
  // with blanks was cut too, and its pieces are joined back into one token.
  std::string_view rest = trimmed;
  parsed.Tokens.reserve(8);
  bool joining = false;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    const std::string_view piece = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (joining) {
      std::string& token = parsed.Tokens.back();
      token += ' ';
      token += piece;
    } else {
      parsed.Tokens.emplace_back(piece);
    }
    // A lone quote is its own first and last character: it opens nothing.
    joining = OpensQuoteWithoutClosing(parsed.Tokens.back());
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
  if (bytes.starts_with(Utf8Bom)) {
    file.Bom = true;
    bytes.remove_prefix(Utf8Bom.size());
  }
  file.Lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
      ++end;
    }
    file.Lines.emplace_back(bytes.substr(start, end - start));
    if (end == bytes.size()) {
      break;
    }
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
      ++start;
    }
  }
  return file;
}

std::string JoinKbFile(const TKbFile& file) {
  size_t size = file.Bom ? Utf8Bom.size() : 0;
  for (const std::string& line : file.Lines) {
    size += line.size() + 2;
  }
  std::string bytes;
  bytes.reserve(size);
  if (file.Bom) {
    bytes += Utf8Bom;
  }
  for (const std::string& line : file.Lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

} // namespace qev::ext
