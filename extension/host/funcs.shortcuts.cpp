// Shortcut texts of a command and the documentation's command and link blocks.
#include "extension/host/funcs.shortcuts.h"

#include "extension/host/funcs.commands.h"
#include "extension/host/language.h"
#include "extension/host/reapersdk.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>

namespace qev::ext {

namespace {

using TCountActionShortcutsProc = int (*)(KbdSectionInfo* section, int command);
using TGetActionShortcutDescProc = bool (*)(KbdSectionInfo* section, int command, int index,
                                            char* desc, int descSize);
using TKbdGetTextFromCmdProc = const char* (*)(int command, KbdSectionInfo* section);

// REAPER writes each shortcut text into a buffer of this size.
constexpr int ShortcutBufferSize = 256;

int CountShortcuts(KbdSectionInfo* keySection, std::int32_t id) {
  const auto count = reinterpret_cast<TCountActionShortcutsProc>(ReaperApi.CountActionShortcuts);
  return count != nullptr ? count(keySection, id) : 0;
}

// The shortcut's text trimmed; empty when REAPER has none at that index.
std::string ShortcutText(KbdSectionInfo* keySection, std::int32_t id, int index) {
  const auto describe =
      reinterpret_cast<TGetActionShortcutDescProc>(ReaperApi.GetActionShortcutDesc);
  if (describe == nullptr) {
    return {};
  }
  std::array<char, ShortcutBufferSize> buffer{};
  if (!describe(keySection, id, index, buffer.data(), ShortcutBufferSize)) {
    return {};
  }
  buffer.back() = '\0';
  return Trim(buffer.data());
}

std::string ActionText(KbdSectionInfo* keySection, std::int32_t id) {
  const auto text = reinterpret_cast<TKbdGetTextFromCmdProc>(ReaperApi.kbd_getTextFromCmd);
  const char* found = text != nullptr ? text(id, keySection) : nullptr;
  return found != nullptr ? std::string(found) : std::string();
}

std::string LanguageText(std::string_view key) {
  return lang ? lang->get(key, g_male) : std::string(key);
}

KbdSectionInfo* KeySectionOf(const TSectionView* section) {
  return section != nullptr ? section->keySection() : nullptr;
}

void AppendMultiPressKeys(const TSectionView& section, std::int32_t id, TStringList& result) {
  for (int i = 0; i < section.Count(); ++i) {
    const TCommandView& command = section.Commands(i);
    const std::vector<std::int32_t> variants = command.variants();
    if (variants.empty()) {
      continue;
    }
    const std::string key = command.shortCut();
    if (key.empty()) {
      continue;
    }
    const auto found = std::find(variants.begin(), variants.end(), id);
    if (found == variants.end()) {
      continue;
    }
    const auto press = static_cast<std::int32_t>(found - variants.begin());
    if (press == 0) {
      result.push_back(key);
      continue;
    }
    result.push_back(key + " " +
                     (lang ? lang->getNum("_app_of_presses", g_neuter, press + 1)
                           : std::string("_app_of_presses")));
  }
}

bool HasWord(std::string_view lowered, std::string_view word) {
  return lowered.find(word) != std::string_view::npos;
}

// Each modifier word is in both texts or in neither.
bool SameModifiers(const std::string& shortcut, const std::string& line) {
  const std::string a = LowerCaseAscii(shortcut);
  const std::string b = LowerCaseAscii(line);
  for (const std::string_view word : {"shift", "alt", "ctrl", "win"}) {
    if (HasWord(a, word) != HasWord(b, word)) {
      return false;
    }
  }
  return true;
}

// The first usable shortcut of a step from index `from` on, given the line so far; empty when
// none qualifies.
std::string StepShortcut(KbdSectionInfo* keySection, std::int32_t id, int from, int count,
                         const std::string& line) {
  for (int i = from; i < count; ++i) {
    std::string text = ShortcutText(keySection, id, i);
    if (text.empty() || (!line.empty() && !SameModifiers(text, line))) {
      continue;
    }
    return text;
  }
  return {};
}

void AppendKeyChainLines(const TSectionView& section, std::int32_t id, TStringList& result) {
  KbdSectionInfo* keySection = section.keySection();
  for (int c = 0; c < section.countKeyChains(); ++c) {
    const TKeyChainView chain = section.KeyChains(c);
    if (chain.CommandId != id || chain.Section != &section) {
      continue;
    }
    std::string text = chain.Text;
    std::erase(text, '^');
    const TStringList steps = Explode("+", text);
    if (steps.empty()) {
      continue;
    }
    std::vector<std::int32_t> stepIds;
    std::vector<int> stepCounts;
    for (const std::string& step : steps) {
      stepIds.push_back(CommandNameToId(step, nullptr));
      stepCounts.push_back(CountShortcuts(keySection, stepIds.back()));
    }
    for (int k = 0; k < stepCounts.front(); ++k) {
      std::string line;
      bool matched = true;
      for (std::size_t s = 0; s < steps.size() && matched; ++s) {
        const std::string shortcut =
            StepShortcut(keySection, stepIds[s], s == 0 ? k : 0, stepCounts[s], line);
        matched = !shortcut.empty();
        line += (line.empty() ? "" : " ") + shortcut;
      }
      if (matched) {
        result.push_back(line);
      }
    }
  }
}

constexpr std::string_view BlockStart = "<div class=\"reaqev doc cmd_block\">";
constexpr std::string_view HiddenStyle = " style=\"display:none\"";

std::string CommandBlock(std::int32_t id, const TSectionView* section) {
  std::string block(BlockStart);
  if (id == 0) {
    return block + HtmlEscape(LanguageText("_app_no_found_action")) + "</div>";
  }
  TStringList keys = CommandShortcutsText(section, id);
  const bool hasKeys = !keys.empty();
  if (!hasKeys) {
    keys.push_back(LanguageText("_app_no_found_key"));
  }
  block += "<span role=\"link\" class=\"reaqev doc cmd_name\" onClick=\"cmdNameClick($(this))\"";
  block += hasKeys ? HiddenStyle : std::string_view();
  block += ">" + HtmlEscape(ActionText(KeySectionOf(section), id)) + "</span>";
  block += "<ul class=\"reaqev doc cmd_keys\" onClick=\"cmdKeyClick($(this))\"";
  block += hasKeys ? std::string_view() : HiddenStyle;
  block += ">";
  for (const std::string& key : keys) {
    block += "<li role=\"link\">" + HtmlEscape(key) + "</li>";
  }
  return block + "</ul></div>";
}

std::string LinkBlock(std::string_view inner, std::string_view keymap) {
  const std::string trimmed = Trim(inner);
  std::string page = trimmed;
  std::string caption = trimmed;
  if (const std::size_t bar = trimmed.find('|'); bar != std::string::npos) {
    page = Trim(std::string_view(trimmed).substr(0, bar));
    caption = Trim(std::string_view(trimmed).substr(bar + 1));
  }
  return "<a href=\"" + HtmlEscape("/reaqev/help/" + std::string(keymap) + "/" + page) + "\">" +
         HtmlEscape(caption) + "</a>";
}

// A text kept as the pieces it is made of (spans of the original and the texts expanded into
// it), so that a second expansion reads the first one's result without it ever being copied
// whole; only the final text is written out, once, into a buffer of its exact size.
class TPieces {
public:
  struct TPos {
    std::size_t Piece = 0;
    std::size_t At = 0;
  };

  explicit TPieces(std::vector<std::string_view> pieces) : fPieces(std::move(pieces)) {}
  const std::vector<std::string_view>& Pieces() const { return fPieces; }

  // Where `pattern` next starts at or after `from` (possibly across pieces), or nothing.
  std::optional<TPos> Find(TPos from, std::string_view pattern) const {
    for (std::size_t p = from.Piece; p < fPieces.size(); ++p) {
      const std::string_view piece = fPieces[p];
      for (std::size_t at = p == from.Piece ? from.At : 0;
           (at = piece.find(pattern.front(), at)) != std::string_view::npos; ++at) {
        if (Matches({p, at}, pattern)) {
          return TPos{p, at};
        }
      }
    }
    return std::nullopt;
  }

  // The position `count` characters after `pos` (the end when the text is shorter).
  TPos Advance(TPos pos, std::size_t count) const {
    while (pos.Piece < fPieces.size() && pos.At + count >= fPieces[pos.Piece].size()) {
      count -= fPieces[pos.Piece].size() - pos.At;
      pos = {pos.Piece + 1, 0};
      if (count == 0) {
        return pos;
      }
    }
    return pos.Piece < fPieces.size() ? TPos{pos.Piece, pos.At + count} : TPos{fPieces.size(), 0};
  }

  // Appends the spans of [from, to) (`to` empty: the end) to `out`.
  void Spans(TPos from, std::optional<TPos> to, std::vector<std::string_view>& out) const {
    const TPos end = to.value_or(TPos{fPieces.size(), 0});
    for (std::size_t p = from.Piece; p < fPieces.size() && p <= end.Piece; ++p) {
      const std::size_t begin = p == from.Piece ? from.At : 0;
      const std::size_t stop = p == end.Piece ? end.At : fPieces[p].size();
      if (stop > begin) {
        out.push_back(fPieces[p].substr(begin, stop - begin));
      }
    }
  }

private:
  bool Matches(TPos pos, std::string_view pattern) const {
    for (const char c : pattern) {
      while (pos.Piece < fPieces.size() && pos.At >= fPieces[pos.Piece].size()) {
        pos = {pos.Piece + 1, 0};
      }
      if (pos.Piece >= fPieces.size() || fPieces[pos.Piece][pos.At] != c) {
        return false;
      }
      ++pos.At;
    }
    return true;
  }

  std::vector<std::string_view> fPieces;
};

// Replaces every marker that begins with `start` by what `expand` makes of its inner text; the
// texts made are kept in `made` (a deque: they never move, so the pieces stay valid). The
// search goes on after each inserted text, so nothing inserted is read as a marker; a marker
// without its "}" ends the expansion and stays as written. One pass, so the time grows with the
// text and the markers, not with their product.
template <typename Expand>
TPieces ExpandMarkers(const TPieces& text, std::string_view start, std::deque<std::string>& made,
                      Expand expand) {
  std::vector<std::string_view> result;
  result.reserve(text.Pieces().size());
  TPieces::TPos from;
  for (;;) {
    const std::optional<TPieces::TPos> begin = text.Find(from, start);
    const TPieces::TPos inner =
        begin ? text.Advance(*begin, start.size()) : TPieces::TPos{text.Pieces().size(), 0};
    const std::optional<TPieces::TPos> close = begin ? text.Find(inner, "}") : std::nullopt;
    if (!close) {
      text.Spans(from, std::nullopt, result);
      return TPieces(std::move(result));
    }
    text.Spans(from, *begin, result);
    std::vector<std::string_view> innerSpans;
    text.Spans(inner, *close, innerSpans);
    if (innerSpans.size() == 1) {
      made.push_back(expand(innerSpans.front()));
    } else {
      std::string joined;
      for (const std::string_view span : innerSpans) {
        joined += span;
      }
      made.push_back(expand(joined));
    }
    result.push_back(made.back());
    from = text.Advance(*close, 1);
  }
}

} // namespace

TStringList CommandShortcutsText(const TSectionView* section, std::int32_t id) {
  TStringList result;
  if (section != nullptr) {
    AppendMultiPressKeys(*section, id, result);
  }
  KbdSectionInfo* keySection = KeySectionOf(section);
  const int count = CountShortcuts(keySection, id);
  for (int i = 0; i < count; ++i) {
    std::string text = ShortcutText(keySection, id, i);
    if (!text.empty()) {
      result.push_back(std::move(text));
    }
  }
  if (section != nullptr) {
    AppendKeyChainLines(*section, id, result);
  }
  return result;
}

std::string CommandDocHtml(std::string_view text, std::string_view keymap,
                           const TSectionSetView* building) {
  const TSectionView* main = building != nullptr ? building->FindByReference("main") : nullptr;
  // The link markers are looked for in the text with its command blocks in place.
  std::deque<std::string> made;
  const TPieces commands =
      ExpandMarkers(TPieces({text}), "{$a=", made, [&](std::string_view inner) {
        std::string reference = Trim(inner);
        const TSectionView* section = main;
        const std::int32_t id = ParseSectionCommand(reference, section, building);
        return CommandBlock(id, section);
      });
  const TPieces links = ExpandMarkers(
      commands, "{$l=", made, [&](std::string_view inner) { return LinkBlock(inner, keymap); });
  std::size_t size = 0;
  for (const std::string_view piece : links.Pieces()) {
    size += piece.size();
  }
  std::string result;
  result.reserve(size);
  for (const std::string_view piece : links.Pieces()) {
    result += piece;
  }
  return result;
}

std::string HtmlEscape(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&':
      result += "&amp;";
      break;
    case '<':
      result += "&lt;";
      break;
    case '>':
      result += "&gt;";
      break;
    case '"':
      result += "&quot;";
      break;
    case '\'':
      result += "&#39;";
      break;
    case '{':
      result += "&#123;";
      break;
    default:
      result += c;
    }
  }
  return result;
}

} // namespace qev::ext
