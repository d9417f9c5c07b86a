// The library's container and ini-file classes: string lists, object lists, collections,
// components and ini files.
#include "client/scripter/htscriptparse.library.classes.h"

#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/filebytes.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/textcase.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>

namespace qev::client {

namespace {

using std::u16string;

// Larger settings or list files are refused rather than read into memory.
constexpr size_t MaxTextFileBytes = 16u << 20;
// Lists longer than this are a script running away, not data.
constexpr size_t MaxListItems = size_t{1} << 24;

[[noreturn]] void IndexError(int32_t index) {
  throw EVariantError("List index out of bounds (" + std::to_string(index) + ")");
}

// The index checks and reorderings every list of the library shares, whatever it holds.
void CheckListIndex(int32_t index, size_t count, bool allowEnd) {
  // The count is widened to a signed 64-bit value so that a negative index compares as negative
  // rather than turning into a huge unsigned number. `allowEnd` admits the position just past the
  // last item: with three items, 3 passes as a place to insert and fails as an item to read.
  const auto n = static_cast<int64_t>(count);
  if (index < 0 || index > n || (index == n && !allowEnd))
    IndexError(index);
}

// Both indexes are checked before anything moves, so a bad one leaves the list as it was.
template <typename T> void ExchangeItems(std::vector<T>& items, int32_t a, int32_t b) {
  CheckListIndex(a, items.size(), false);
  CheckListIndex(b, items.size(), false);
  std::swap(items[a], items[b]);
}

// `to` is the position in the finished list, counted after the item was taken out: moving 0 to 2
// in A B C gives B C A. Equal indexes return before the range checks and change nothing.
template <typename T> void MoveItem(std::vector<T>& items, int32_t from, int32_t to) {
  if (from == to)
    return;
  CheckListIndex(from, items.size(), false);
  CheckListIndex(to, items.size(), false);
  T item = std::move(items[from]);
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(item));
}

// A break ends a line rather than separating two, so a text ending in a break gives no empty last
// line, while empty lines between breaks are kept: "a", CR LF, CR LF, "b" gives "a", "" and "b".
std::vector<u16string> SplitLines(const u16string& text) {
  std::vector<u16string> lines;
  u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(std::move(line));
      // The move leaves the string's content unspecified; clearing it makes the next line start
      // empty.
      line.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      continue;
    }
    line += c;
  }
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

// Every unit up to the space counts as blank, so tabs and other control characters go from the
// ends too. A text of blanks alone comes back empty, as the second loop stops at `from`.
u16string Trimmed(const u16string& s) {
  size_t from = 0, to = s.size();
  while (from < to && s[from] <= u' ')
    ++from;
  while (to > from && s[to - 1] <= u' ')
    --to;
  return s.substr(from, to - from);
}

} // namespace

bool TStrings::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TStrings") || TObject::InheritsFrom(name);
}

void TStrings::CheckIndex(int32_t index, bool allowEnd) const {
  CheckListIndex(index, fItems.size(), allowEnd);
}

// Packs the first eight units of a text into one number, a byte each, so that comparing two keys
// as numbers mostly orders the texts as comparing them would. "Ab" without case becomes
// 0x6162000000000000. Both keys must be made with the same `keepCase`, or their order means
// nothing.
uint64_t TStrings::SearchKey(std::u16string_view text, bool keepCase) {
  // Built high byte first by shifting in, with the letter folded without a branch: one key is
  // made for every search of a sorted list.
  const size_t n = std::min<size_t>(text.size(), 8);
  // With case any unit below 0xFF fits its byte, 0xFF itself being kept as the mark for "not
  // held". Without case only ASCII fits, since other letters are folded by the platform's
  // comparison and not here.
  const unsigned limit = keepCase ? 0xFF : 0x80;
  const unsigned fold = keepCase ? 0 : u'a' - u'A';
  uint64_t key = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    unsigned c = text[i];
    if (c >= limit)
      break;
    // The subtraction is unsigned: a unit below 'A' wraps to a large number, so the single
    // comparison with 26 tests both ends of the range A to Z.
    c += c - u'A' < 26u ? fold : 0;
    key = key << 8 | c;
  }
  // Every byte from the first unit the key can't hold on is 0xFF; past the text, zero.
  if (i == 0)
    return n == 0 ? 0 : ~uint64_t{0};
  // Here i is 1 to 8, so the shift is 56 bits at most; i of zero had to leave earlier, because
  // shifting by the full 64 bits is undefined. Without case, "a" followed by a letter beyond ASCII
  // gives 0x61 and then seven bytes of 0xFF.
  key <<= 8 * (8 - i);
  return i < n ? key | ~uint64_t{0} >> (8 * i) : key;
}

int TStrings::CompareStrings(const u16string& a, const u16string& b) const {
  return platform::CompareTextIgnoringCase(a, b);
}

bool TStrings::SameStrings(const u16string& a, const u16string& b) const {
  return platform::SameTextIgnoringCase(a, b);
}

int32_t TStrings::AddObject(u16string s, TObject* object) {
  InsertObject(Count(), std::move(s), object);
  return Count() - 1;
}

// The index and the length are checked before Changing, so a refused insertion announces nothing.
// An index equal to the count appends. The object is kept as a handle, not as a pointer, and is
// looked up again whenever it is read.
void TStrings::InsertObject(int32_t index, u16string s, TObject* object) {
  CheckIndex(index, true);
  if (fItems.size() >= MaxListItems)
    throw EVariantError("Out of memory: list too long");
  Changing();
  fItems.insert(fItems.begin() + index, TItem(std::move(s), HandleOfObject(object), fKeysKeepCase));
  Changed();
}

// Moves the texts out of the caller's array and announces the batch as one change. When the list
// would grow past its limit, the lines that still fit are added and announced first, and only then
// is the error thrown.
void TStrings::AppendMoved(u16string* first, size_t count) {
  if (count == 0)
    return;
  // The inner minimum keeps the unsigned subtraction from wrapping around should the list already
  // be beyond the limit.
  const size_t room = MaxListItems - std::min(fItems.size(), MaxListItems);
  const size_t taken = std::min(count, room);
  if (taken > 0) {
    Changing();
    // Reserving exactly what each batch needs would move the whole list again on every small
    // batch; at least doubling the capacity keeps the cost of repeated appends proportional to the
    // lines added.
    if (const size_t needed = fItems.size() + taken; needed > fItems.capacity())
      fItems.reserve(std::max(needed, fItems.capacity() * 2));
    for (size_t i = 0; i < taken; ++i)
      fItems.emplace_back(std::move(first[i]), 0, fKeysKeepCase);
    Changed();
  }
  if (taken < count)
    throw EVariantError("Out of memory: list too long");
}

void TStrings::Delete(int32_t index) {
  CheckIndex(index);
  Changing();
  fItems.erase(fItems.begin() + index);
  Changed();
}

// Clearing an empty list raises no change events.
void TStrings::Clear() {
  if (fItems.empty())
    return;
  Changing();
  fItems.clear();
  Changed();
}

// Updates nest: only the step from 0 to 1 reports the start, and only the step back to 0 reports
// the end.
void TStrings::BeginUpdate() {
  if (UpdateCount++ == 0)
    SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // A call without a matching BeginUpdate is ignored, so the count never goes below zero here.
  if (UpdateCount > 0 && --UpdateCount == 0)
    SetUpdateState(false);
}

// The number of exceptions already in flight is remembered, so that the destructor can tell one
// thrown inside its own scope from one that was unwinding before it began.
TStrings::TUpdate::TUpdate(TStrings& list) : fList(list), fExceptions(std::uncaught_exceptions()) {
  fList.BeginUpdate();
}

TStrings::TUpdate::~TUpdate() {
  // A change that failed midway is not announced as done.
  if (std::uncaught_exceptions() > fExceptions) {
    // The count is lowered directly, as EndUpdate would report the end of the update. The maximum
    // guards against a body that had already closed the update itself.
    fList.UpdateCount = std::max(0, fList.UpdateCount - 1);
    return;
  }
  fList.EndUpdate();
}

int32_t TStrings::IndexOf(const u16string& s) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameStrings(fItems[i].Text, s))
      return i;
  return -1;
}

// The name is what stands before the first separator. A line without a separator never matches,
// not even when its whole text equals the name.
int32_t TStrings::IndexOfName(const u16string& name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const u16string& line = fItems[i].Text;
    const size_t at = line.find(NameValueSeparator);
    if (at != u16string::npos && SameStrings(line.substr(0, at), name))
      return i;
  }
  return -1;
}

int32_t TStrings::IndexOfObject(const TObject* object) const {
  const uint32_t handle = HandleOfObject(object);
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems[i].Object == handle)
      return i;
  return -1;
}

u16string TStrings::Get(int32_t index) const {
  CheckIndex(index);
  return fItems[index].Text;
}

void TStrings::Put(int32_t index, u16string s) {
  CheckIndex(index);
  Changing();
  // The text goes in through SetText together with the case flag, because a sorted search looks at
  // an item's key before its text: a key left over from the old text would send the search the
  // wrong way.
  fItems[index].SetText(std::move(s), fKeysKeepCase);
  Changed();
}

TObject* TStrings::GetObject(int32_t index) const {
  CheckIndex(index);
  return ObjectOfHandle(fItems[index].Object);
}

void TStrings::PutObject(int32_t index, TObject* object) {
  CheckIndex(index);
  Changing();
  fItems[index].Object = HandleOfObject(object);
  Changed();
}

void TStrings::Exchange(int32_t a, int32_t b) {
  CheckIndex(a);
  CheckIndex(b);
  Changing();
  ExchangeItems(fItems, a, b);
  Changed();
}

void TStrings::Move(int32_t from, int32_t to) {
  // This comes before the test for equal indexes, so a sorted string list refuses even a move that
  // would change nothing.
  CheckReorder();
  if (from == to)
    return;
  CheckIndex(from);
  CheckIndex(to);
  Changing();
  MoveItem(fItems, from, to);
  Changed();
}

void TStrings::Assign(const TStrings& source) {
  std::vector<TItem> items = source.fItems; // the source may be this list
  Delimiter = source.Delimiter;
  QuoteChar = source.QuoteChar;
  NameValueSeparator = source.NameValueSeparator;
  StrictDelimiter = source.StrictDelimiter;
  LineBreak = source.LineBreak;
  TrailingLineBreak = source.TrailingLineBreak;
  // Clearing and refilling count as one update. The lines go in through AddObject, so a sorted
  // list puts each in its own order and applies its own rule for duplicates instead of taking over
  // the source's positions.
  TUpdate update(*this);
  Clear();
  for (auto& item : items)
    AddObject(std::move(item.Text), ObjectOfHandle(item.Object));
}

void TStrings::AddStrings(const TStrings& source) {
  // The copy lets a list be added to itself: without it the loop would walk a vector that grows,
  // and may be reallocated, under it.
  std::vector<TItem> items = source.fItems;
  TUpdate update(*this);
  for (auto& item : items)
    AddObject(std::move(item.Text), ObjectOfHandle(item.Object));
}

// Texts are compared exactly, whatever the list's case setting, and the attached objects play no
// part.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count())
    return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems[i].Text != other.fItems[i].Text)
      return false;
  return true;
}

u16string TStrings::GetText() const {
  u16string text;
  GetTextInto(text);
  return text;
}

void TStrings::GetTextInto(u16string& text) const {
  // One allocation for the whole text at most: packages read their files through here.
  size_t size = 0;
  for (const auto& item : fItems)
    size += item.Text.size() + LineBreak.size();
  text.clear();
  text.reserve(size);
  for (const auto& item : fItems) {
    text += item.Text;
    text += LineBreak;
  }
  // The last break is cut off again instead of being left out in the loop: A and B with CR LF give
  // A, CR LF, B. The test for an empty list matters, since subtracting from a size of zero would
  // wrap around.
  if (!TrailingLineBreak && !fItems.empty())
    text.resize(text.size() - LineBreak.size());
}

namespace {

// Calls line(from, count) for each line of `text`, split at CR, LF, CR LF and the list's own line
// break where it has another one.
template <class TLine>
void ForEachLine(std::u16string_view text, const u16string& lineBreak, TLine&& line) {
  // A line break of the list's own besides CR, LF and CR LF.
  const bool ownBreak =
      !lineBreak.empty() && lineBreak != u"\r\n" && lineBreak != u"\r" && lineBreak != u"\n";
  const char16_t* const chars = text.data();
  const size_t size = text.size();
  // Most characters are above CR: one comparison passes them (and the list's own break's first).
  const char16_t ownFirst = ownBreak ? lineBreak[0] : u'\r';
  size_t start = 0;
  for (size_t i = 0; i < size;) {
    const char16_t c = chars[i];
    if (c > u'\r' && c != ownFirst) {
      ++i;
      continue;
    }
    size_t next = 0;
    // The list's own break is tried before CR and LF, so one that begins with either of them is
    // taken whole rather than split at its first unit.
    if (ownBreak && text.substr(i).starts_with(lineBreak)) {
      next = i + lineBreak.size();
    } else if (c == u'\r') {
      next = i + (i + 1 < size && chars[i + 1] == u'\n' ? 2 : 1);
    } else if (c == u'\n') {
      next = i + 1;
    } else {
      // Not a break after all: a low unit such as a tab, or the first unit of the list's own break
      // without the rest of it. It stays part of the line.
      ++i;
      continue;
    }
    // The line is handed over as a pointer and a length into `text`, without its break, so the
    // callee must copy what it wants to keep. Two breaks in a row give a line of length zero.
    line(chars + start, i - start);
    start = i = next;
  }
  // What follows the last break is a line only if there is something in it; a text that ends in a
  // break gets no extra empty line.
  if (start < size)
    line(chars + start, size - start);
}

} // namespace

void TStrings::SetText(const u16string& text) {
  TUpdate update(*this);
  Clear();
  // Each line copied once, at its size, and the lines handed over as one batch: a text of a
  // thousand lines is a form's resources, and a script's source is read through here at every
  // start.
  std::vector<u16string> lines;
  ForEachLine(text, LineBreak,
              [&](const char16_t* from, size_t count) { lines.emplace_back(from, count); });
  AppendMoved(lines.data(), lines.size());
}

namespace {

struct TDelimiting {
  char16_t Delimiter, Quote;
  bool Strict;
};

// An item is quoted only where reading it back would otherwise split or alter it, and quotes
// inside are doubled. With comma, double quote and no strict rule, the items a, b c and d"e become
// a,"b c","d""e".
u16string JoinDelimited(const std::vector<u16string>& items, TDelimiting d) {
  // A list of one empty item would otherwise give an empty text, which reads back as a list of no
  // items; a pair of quotes keeps the two apart.
  if (items.size() == 1 && items[0].empty())
    return u16string(2, d.Quote);
  u16string text;
  for (size_t i = 0; i < items.size(); ++i) {
    const u16string& s = items[i];
    if (i > 0)
      text += d.Delimiter;
    const bool quote = std::any_of(s.begin(), s.end(), [&](char16_t c) {
      return c == d.Quote || c == d.Delimiter || c == 0 || (!d.Strict && c <= u' ');
    });
    if (!quote) {
      text += s;
      continue;
    }
    text += d.Quote;
    for (char16_t c : s) {
      if (c == d.Quote)
        text += d.Quote;
      text += c;
    }
    text += d.Quote;
  }
  return text;
}

// Items between delimiters; a quoted item may hold delimiters and doubled quotes. Without the
// strict rule blanks separate items too and are dropped around them.
std::vector<u16string> SplitDelimited(const u16string& text, TDelimiting d) {
  // With comma, double quote and no strict rule, the text a "b, c",,d gives four items: a, then b,
  // c as one, an empty one, and d. The blank ends the first item, the quotes protect the comma,
  // and the two commas enclose the empty item.
  std::vector<u16string> items;
  auto blank = [&](size_t i) { return !d.Strict && i < text.size() && text[i] <= u' '; };
  size_t i = 0;
  while (blank(i))
    ++i;
  while (i < text.size()) {
    u16string item;
    if (text[i] == d.Quote) {
      // Runs to the closing quote and steps past it. A missing closing quote is no error: the item
      // then holds everything up to the end of the text.
      for (++i; i < text.size(); ++i) {
        if (text[i] != d.Quote) {
          item += text[i];
          continue;
        }
        // Two quotes in a row stand for one inside the item, and both are consumed, so the second
        // is not taken for the closing one.
        if (i + 1 < text.size() && text[i + 1] == d.Quote) {
          item += d.Quote;
          ++i;
          continue;
        }
        ++i;
        break;
      }
    } else {
      while (i < text.size() && text[i] != d.Delimiter && (d.Strict || text[i] > u' '))
        item += text[i++];
    }
    items.push_back(std::move(item));
    while (blank(i))
      ++i;
    if (i < text.size() && text[i] == d.Delimiter) {
      // A delimiter as the very last unit still has an empty item behind it: "a," gives a and an
      // empty text. The loop ends there and would not add that item itself.
      if (i + 1 == text.size())
        items.emplace_back();
      ++i;
      while (blank(i))
        ++i;
    }
  }
  return items;
}

std::vector<u16string> TextsOf(const TStrings& list) {
  std::vector<u16string> texts;
  for (int32_t i = 0; i < list.Count(); ++i)
    texts.push_back(list.Get(i));
  return texts;
}

} // namespace

// The comma form has its own fixed delimiter, quote and blank rule, and ignores what the list's
// properties are set to.
u16string TStrings::GetCommaText() const {
  return JoinDelimited(TextsOf(*this), {u',', u'"', false});
}

void TStrings::SetCommaText(const u16string& text) {
  TUpdate update(*this);
  Clear();
  for (auto& item : SplitDelimited(text, {u',', u'"', false}))
    Add(std::move(item));
}

u16string TStrings::GetDelimitedText() const {
  return JoinDelimited(TextsOf(*this), {Delimiter, QuoteChar, StrictDelimiter});
}

void TStrings::SetDelimitedText(const u16string& text) {
  TUpdate update(*this);
  Clear();
  for (auto& item : SplitDelimited(text, {Delimiter, QuoteChar, StrictDelimiter}))
    Add(std::move(item));
}

// A name that is not in the list and a name with nothing behind its separator both read as an
// empty text; IndexOfName tells them apart.
u16string TStrings::GetValue(const u16string& name) const {
  const int32_t index = IndexOfName(name);
  return index < 0 ? u16string() : ValueFromIndex(index);
}

void TStrings::SetValue(const u16string& name, const u16string& value) {
  WriteValue(IndexOfName(name), name, value);
}

// An empty value means removal: an existing line is deleted, and with a negative index nothing
// happens. Otherwise the line at `index`, or a newly added one, is rewritten as name, separator
// and value.
void TStrings::WriteValue(int32_t index, const u16string& name, const u16string& value) {
  if (value.empty()) {
    if (index >= 0)
      Delete(index);
    return;
  }
  if (index < 0)
    index = Add(u16string());
  Put(index, name + NameValueSeparator + value);
}

// Only the first separator divides a line: with '=' as the separator, "k=a=b" has the name k and
// the value a=b. A line without one has an empty name, and ValueFromIndex gives it an empty value
// as well.
u16string TStrings::Name(int32_t index) const {
  const u16string s = Get(index);
  const size_t at = s.find(NameValueSeparator);
  return at == u16string::npos ? u16string() : s.substr(0, at);
}

u16string TStrings::ValueFromIndex(int32_t index) const {
  const u16string s = Get(index);
  const size_t at = s.find(NameValueSeparator);
  return at == u16string::npos ? u16string() : s.substr(at + 1);
}

void TStrings::SetValueFromIndex(int32_t index, const u16string& value) {
  // A negative index is passed on with an empty name, so a value that is not empty is added as a
  // new line beginning with the separator.
  WriteValue(index, index >= 0 ? Name(index) : u16string(), value);
}

void TStrings::SetCapacity(int32_t capacity) {
  // The count is the lower bound, so setting the capacity never drops items, and the upper bound
  // stops a script from reserving memory beyond the longest list allowed.
  if (capacity < Count() || static_cast<size_t>(capacity) > MaxListItems)
    throw EVariantError("List capacity out of bounds (" + std::to_string(capacity) + ")");
  fItems.reserve(static_cast<size_t>(capacity));
}

void TStrings::LoadFromFile(const u16string& fileName) {
  auto bytes = common::ReadFileBytes(PathOf(fileName), MaxTextFileBytes);
  if (!bytes)
    throw EVariantError("Cannot open file \"" + common::Utf16ToUtf8(fileName) + "\"");
  std::string_view text = *bytes;
  // A UTF-8 byte-order mark is dropped, as it would otherwise become the first character of the
  // first line. The file is read before the list is touched, so one that can't be opened leaves
  // the old lines in place.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  SetText(common::Utf8ToUtf16(text));
}

void TStrings::SaveToFile(const u16string& fileName) const {
  if (auto r = common::WriteFileReplacing(PathOf(fileName), common::Utf16ToUtf8(GetText())); !r)
    throw EVariantError("Cannot create file \"" + common::Utf16ToUtf8(fileName) + "\": " + r.Error);
}

namespace {

[[noreturn]] void SortedListError() {
  throw EVariantError("Operation not allowed on sorted list");
}

// The order of n elements by a comparison of two of their indexes, by merging: every step stays
// inside the elements whatever the comparison answers, and equal elements keep their order.
std::vector<int32_t> MergeOrder(int32_t n, const std::function<int(int32_t, int32_t)>& compare) {
  std::vector<int32_t> order(static_cast<size_t>(n)), merged(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    order[i] = i;
  // Runs of `width` elements are in order at the start of each pass and are merged in pairs. For n
  // = 5 the passes at widths 1, 2 and 4 leave ordered runs of 2, 4 and finally all 5 elements.
  for (int32_t width = 1; width < n; width *= 2) {
    for (int32_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are clipped to n, so a last run that is short or has no partner is just
      // copied.
      const int32_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      int32_t a = lo, b = mid, out = lo;
      // On a tie the left run goes first, which is what keeps equal elements in their old order.
      while (a < mid && b < hi)
        merged[out++] = compare(order[a], order[b]) <= 0 ? order[a++] : order[b++];
      while (a < mid)
        merged[out++] = order[a++];
      while (b < hi)
        merged[out++] = order[b++];
    }
    // The pass's result becomes the input of the next one; the old order is only room to write
    // into.
    order.swap(merged);
  }
  return order;
}

} // namespace

bool TStringList::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TStringList") || TStrings::InheritsFrom(name);
}

int TStringList::CompareStrings(const u16string& a, const u16string& b) const {
  return fCaseSensitive ? a.compare(b) : platform::CompareTextIgnoringCase(a, b);
}

bool TStringList::SameStrings(const u16string& a, const u16string& b) const {
  return fCaseSensitive ? a == b : platform::SameTextIgnoringCase(a, b);
}

// A binary search that also serves insertion: `index` receives the position where `s` belongs even
// when it isn't found. The items must be in the order of CompareStrings, and their keys made with
// the list's present case setting.
bool TStringList::Find(const u16string& s, int32_t& index) const {
  bool found = false;
  int32_t lo = 0, hi = Count() - 1;
  // The comparison chosen once for the search: each of its steps compares inline.
  const bool caseSensitive = fCaseSensitive;
  const uint64_t key = SearchKey(s, caseSensitive);
  // An equal key and length show the texts equal when the text searched for fits its key
  // whole: eight units at most, none that the key can't hold.
  constexpr uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
  // The bit test asks whether any byte of the key is 0xFF, by looking for a zero byte in its
  // complement. Such a byte marks a unit that was not held, so equal keys would prove nothing. The
  // length is compared as well because a zero unit and the end of the text look alike in a key.
  const bool keyWhole = s.size() <= 8 && (((~key - Ones) & key & Highs) == 0);
  const TItem* items = fItems.data();
  while (lo <= hi) {
    // Lists stay far below 2^31 items, and lo <= hi here: the sum neither overflows nor is
    // negative, so a shift halves it.
    const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
    const TItem& item = items[static_cast<uint32_t>(mid)];
    const uint64_t itemKey = item.Key;
    // Where the keys differ, the smaller key's byte there is below the larger's and so never
    // 0xFF: only the larger's can leave the step undecided.
    int c;
    // The highest differing bit, rounded down to a multiple of 8, locates the first byte where the
    // keys part. For "abc" and "abd" that is bit 42, rounded to 40, and the larger byte there is
    // 0x64, so the keys decide. A byte of 0xFF only says "beyond the key", and the texts must be
    // compared.
    if (itemKey != key &&
        (std::max(itemKey, key) >> ((63 - std::countl_zero(itemKey ^ key)) & ~7) & 0xFF) != 0xFF)
      c = itemKey < key ? -1 : 1;
    else if (itemKey == key && keyWhole && item.Text.size() == s.size())
      c = 0;
    else
      c = caseSensitive ? item.Text.compare(s) : platform::CompareTextIgnoringCase(item.Text, s);
    if (c < 0) {
      lo = mid + 1;
      continue;
    }
    // A match also moves `hi` down, so that with duplicates accepted the search goes on to the
    // first of the equal lines.
    hi = mid - 1;
    if (c == 0) {
      found = true;
      // Duplicates can't be in the list under the other settings, so the first hit will do: with
      // `hi` at mid - 1, setting `lo` to mid ends the loop and leaves the hit as the result.
      if (Duplicates != dupAccept)
        lo = mid;
    }
  }
  index = lo;
  return found;
}

// An unsorted list is scanned from the start. A sorted one first asks the hash index, whose true
// means "answered", with -1 for a line that isn't there; false sends the question on to the binary
// search.
int32_t TStringList::IndexOf(const u16string& s) const {
  if (!fSorted)
    return TStrings::IndexOf(s);
  int32_t index = 0;
  if (LookUp(s, index))
    return index;
  return Find(s, index) ? index : -1;
}

namespace {

// Lists shorter than this are searched in a few steps; longer ones than the other keep to the
// search rather than take a third again of their memory for an index.
constexpr int32_t MinIndexedLines = 32;
constexpr int32_t MaxIndexedLines = int32_t{1} << 22;

// A hash of a text as the list compares it: each unit as it is with regard to case; without, A to
// Z as a to z, and false for a text beyond ASCII (whose letters may equal others of other units).
// Four units are taken at a time, their letters folded side by side: with every unit below 0x80,
// adding 0x3F sets a lane's bit 7 from 'A' on and adding 0x25 from past 'Z' on.
bool LookupHash(std::u16string_view text, bool caseSensitive, uint32_t& hash) {
  constexpr uint64_t Lanes = 0x0001000100010001;
  // The length goes into the hash because the last word is filled up with zeros: otherwise a text
  // and the same text followed by a zero unit would hash alike.
  uint64_t h = 0x9E3779B97F4A7C15 ^ text.size();
  uint64_t any = 0;
  auto mix = [&](uint64_t word) {
    if (!caseSensitive) {
      any |= word;
      // 'A' is 0x41: adding 0x3F gives 0x80 and adding 0x25 gives 0x66, so bit 7 survives the mask
      // and, shifted right by 2, becomes the 0x20 that turns it into 'a'. For '[', 0x5B, both sums
      // reach 0x80 and nothing is set.
      word |= ((word + 0x3F * Lanes) & ~(word + 0x25 * Lanes) & 0x80 * Lanes) >> 2;
    }
    h = (h ^ word) * 0xFF51AFD7ED558CCD;
    h ^= h >> 32;
  };
  const char16_t* unit = text.data();
  size_t left = text.size();
  for (; left >= 4; left -= 4, unit += 4) {
    uint64_t word;
    // Copied instead of read through a cast pointer, since the text need not be aligned for a
    // 64-bit read.
    std::memcpy(&word, unit, sizeof word);
    mix(word);
  }
  if (left > 0) {
    uint64_t word = 0;
    for (size_t i = 0; i < left; ++i)
      word |= uint64_t{unit[i]} << (16 * i);
    mix(word);
  }
  // The mask covers every bit from 7 up in each of the four lanes. A unit that set one also made
  // the folding above unreliable, so the hash is given up. With case `any` stays zero and every
  // text has a hash.
  if ((any & 0xFF80 * Lanes) != 0)
    return false;
  h ^= h >> 29;
  h *= 0xC4CEB9FE1A85EC53;
  hash = static_cast<uint32_t>(h ^ h >> 32);
  return true;
}

} // namespace

void TStringList::BuildLookup() const {
  // Set before anything can fail or return, so that a list which can't be indexed isn't examined
  // again by the next search.
  fLookupTried = true;
  const int32_t n = Count();
  if (n > MaxIndexedLines)
    return;
  const bool caseSensitive = fCaseSensitive;
  auto compare = [caseSensitive](const u16string& a, const u16string& b) {
    return caseSensitive ? a.compare(b) : platform::CompareTextIgnoringCase(a, b);
  };
  // The search finds the first of equal lines only in a list in order (Exchange may have broken
  // it): out of order, it keeps to the search.
  for (int32_t i = 1; i < n; ++i)
    if (compare(fItems[i - 1].Text, fItems[i].Text) > 0)
      return;
  // All hashes are made before the table is allocated: in a list without regard to case, one line
  // beyond ASCII is enough to do without an index.
  std::vector<uint32_t> hashes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    if (!LookupHash(fItems[i].Text, caseSensitive, hashes[i]))
      return;
  // At least twice as many slots as lines, rounded up to a power of two: 100 lines get 256 slots.
  // The table is thus at most half full, so every probe comes to an empty slot and ends, and the
  // mask can stand in for a division.
  const size_t size = std::bit_ceil(static_cast<size_t>(n) * 2);
  fLookup.assign(size, TLookupSlot{0, -1});
  fLookupHasEqualLines = false;
  const size_t mask = size - 1;
  for (int32_t i = 0; i < n; ++i) {
    // A taken slot sends the line to the next one, wrapping at the end of the table. LookUp must
    // walk the slots in the same way, or it would miss lines that were displaced.
    for (size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
      TLookupSlot& slot = fLookup[at];
      if (slot.Index < 0) {
        slot = {hashes[i], i};
        break;
      }
      // An equal line before it keeps the slot: lines in order stand together, the first first.
      if (slot.Hash == hashes[i] && compare(fItems[slot.Index].Text, fItems[i].Text) == 0) {
        fLookupHasEqualLines = true;
        break;
      }
    }
  }
}

// Returns whether the index could answer, not whether the text was found; when it returns false,
// IndexOf falls back to Find.
bool TStringList::LookUp(const u16string& s, int32_t& index) const {
  if (!fLookupTried) {
    const int32_t n = Count();
    // Building costs a pass over the whole list, so it waits until enough searches have been made:
    // with 800 lines, the first 99 go to the binary search and the 100th builds the index, as 100
    // * 8 is no longer below 800.
    if (n < MinIndexedLines || ++fLookupsSinceChange * 8u < static_cast<uint32_t>(n))
      return false;
    try {
      BuildLookup();
    } catch (const std::bad_alloc&) {
      // The index only saves time. Without the memory for it the table is left empty, and the
      // searches go on as before.
      fLookup.clear();
    }
  }
  // With equal lines, a search that allows no duplicates stops at whichever it meets first.
  if (fLookup.empty() || (fLookupHasEqualLines && Duplicates != dupAccept))
    return false;
  uint32_t hash = 0;
  // The text searched for has no hash when it goes beyond ASCII and case is ignored; such a letter
  // may still equal an ASCII one, so the search must decide.
  if (!LookupHash(s, fCaseSensitive, hash))
    return false;
  const size_t mask = fLookup.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const TLookupSlot& slot = fLookup[at];
    // Lines are put in the first free slot on their path and are never taken out singly, so
    // reaching an empty slot proves that the text isn't in the list.
    if (slot.Index < 0) {
      index = -1;
      return true;
    }
    // The hash is compared first because it is cheap; the texts still have to be compared, as
    // different ones can share a hash.
    if (slot.Hash == hash) {
      const u16string& text = fItems[slot.Index].Text;
      if (fCaseSensitive ? text == s : platform::SameTextIgnoringCase(text, s)) {
        index = slot.Index;
        return true;
      }
    }
  }
}

// In a sorted list the position comes from Find and not from the end. A duplicate is refused with
// an exception, ignored, in which case the existing line's index is returned and the new object is
// not stored, or accepted and put before its equals.
int32_t TStringList::AddObject(u16string s, TObject* object) {
  if (!fSorted)
    return TStrings::AddObject(std::move(s), object);
  int32_t index = 0;
  if (Find(s, index)) {
    if (Duplicates == dupIgnore)
      return index;
    if (Duplicates == dupError)
      throw EVariantError("String list does not allow duplicates");
  }
  // The base class is called by name, because this class's own InsertObject refuses every
  // insertion into a sorted list.
  TStrings::InsertObject(index, std::move(s), object);
  return index;
}

void TStringList::AppendMoved(u16string* first, size_t count) {
  if (!fSorted) {
    TStrings::AppendMoved(first, count);
    return;
  }
  // Each line needs its own search for a position, so they can't be appended as a block; the
  // update makes them one announced change all the same.
  TUpdate update(*this);
  for (size_t i = 0; i < count; ++i)
    AddObject(std::move(first[i]), nullptr);
}

void TStringList::CheckReorder() const {
  if (fSorted)
    SortedListError();
}

void TStringList::InsertObject(int32_t index, u16string s, TObject* object) {
  CheckReorder();
  TStrings::InsertObject(index, std::move(s), object);
}

void TStringList::Put(int32_t index, u16string s) {
  CheckReorder();
  TStrings::Put(index, std::move(s));
}

// A list already kept sorted, or one with fewer than two lines, is left alone without events. The
// sort is stable, so lines that differ only in ways the comparison ignores keep their order.
void TStringList::Sort() {
  if (fSorted || Count() < 2)
    return;
  Changing();
  std::stable_sort(fItems.begin(), fItems.end(), [this](const TItem& a, const TItem& b) {
    return CompareStrings(a.Text, b.Text) < 0;
  });
  Changed();
}

void TStringList::CustomSort(const std::function<int(int32_t, int32_t)>& compare) {
  if (fSorted || Count() < 2)
    return;
  const std::vector<TItem> before = fItems;
  // Only indexes are reordered while the comparison runs, so the list stands still and the numbers
  // given to the script name the same lines throughout.
  const std::vector<int32_t> order = MergeOrder(Count(), compare);
  // The comparison is script code: a list it changed is left as the comparison left it.
  if (fItems.size() != before.size())
    throw EVariantError("List changed while sorting");
  Changing();
  for (size_t i = 0; i < order.size(); ++i)
    fItems[i] = before[order[i]];
  Changed();
}

void TStringList::Changing() {
  // The index holds positions and hashes of the present lines, so it can't outlive a change.
  // Changed drops it again, because a search made in between, such as from an OnChanging handler,
  // may have built a new one.
  DropLookup();
  // Within an update the single changes are silent; SetUpdateState raises one OnChanging at its
  // start and one OnChange at its end.
  if (UpdateCount == 0)
    OnChanging.AsNotifyEvent(*this);
}

void TStringList::Changed() {
  DropLookup();
  if (UpdateCount == 0)
    OnChange.AsNotifyEvent(*this);
}

void TStringList::SetUpdateState(bool updating) {
  (updating ? OnChanging : OnChange).AsNotifyEvent(*this);
}

void TStringList::SetSorted(bool sorted) {
  // The flag is set only after sorting, since Sort does nothing on a list already marked as
  // sorted. Turning the flag off leaves the lines where they are.
  if (sorted && !fSorted)
    Sort();
  fSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == fCaseSensitive)
    return;
  // Hashes depend on the case setting as much as keys do, so the index goes before the setting
  // changes, and every key is made anew before the next search.
  DropLookup();
  fCaseSensitive = caseSensitive;
  fKeysKeepCase = caseSensitive;
  for (TItem& item : fItems)
    item.Key = SearchKey(item.Text, caseSensitive);
  if (fSorted) {
    // The flag is taken back for a moment because otherwise both SetSorted and Sort would see a
    // sorted list and leave it in the order of the old setting.
    fSorted = false;
    SetSorted(true);
  }
}

void TList::CheckIndex(int32_t index, bool allowEnd) const {
  CheckListIndex(index, fItems.size(), allowEnd);
}

int32_t TList::Add(TObject* item) {
  Insert(Count(), item);
  return Count() - 1;
}

void TList::Insert(int32_t index, TObject* item) {
  CheckIndex(index, true);
  if (fItems.size() >= MaxListItems)
    throw EVariantError("Out of memory: list too long");
  // The list stores handles and doesn't own its objects: removing an entry frees nothing.
  fItems.insert(fItems.begin() + index, HandleOfObject(item));
}

void TList::Delete(int32_t index) {
  CheckIndex(index);
  fItems.erase(fItems.begin() + index);
}

// Takes out the first entry for the object and returns the index it had, or -1 when there was
// none. Extract does the same but returns the object, or null.
int32_t TList::Remove(TObject* item) {
  const int32_t index = IndexOf(item);
  if (index >= 0)
    Delete(index);
  return index;
}

TObject* TList::Extract(TObject* item) {
  const int32_t index = IndexOf(item);
  if (index < 0)
    return nullptr;
  Delete(index);
  return item;
}

int32_t TList::IndexOf(TObject* item) const {
  const uint32_t handle = HandleOfObject(item);
  auto it = std::find(fItems.begin(), fItems.end(), handle);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

TObject* TList::Get(int32_t index) const {
  CheckIndex(index);
  return ObjectOfHandle(fItems[index]);
}

void TList::Put(int32_t index, TObject* item) {
  CheckIndex(index);
  fItems[index] = HandleOfObject(item);
}

void TList::Exchange(int32_t a, int32_t b) {
  ExchangeItems(fItems, a, b);
}

void TList::Move(int32_t from, int32_t to) {
  MoveItem(fItems, from, to);
}

void TList::Pack() {
  // This removes both the entries that were empty from the start and those whose handle no longer
  // leads to an object.
  std::erase_if(fItems, [](uint32_t h) { return ObjectOfHandle(h) == nullptr; });
}

int32_t TList::Count() const {
  return static_cast<int32_t>(fItems.size());
}

void TList::SetCount(int32_t count) {
  if (count < 0 || static_cast<size_t>(count) > MaxListItems)
    throw EVariantError("List count out of bounds (" + std::to_string(count) + ")");
  // Growing fills the new places with handle 0, and shrinking drops entries from the end.
  fItems.resize(static_cast<size_t>(count), 0);
}

void TList::SetCapacity(int32_t capacity) {
  if (capacity < Count() || static_cast<size_t>(capacity) > MaxListItems)
    throw EVariantError("List capacity out of bounds (" + std::to_string(capacity) + ")");
  fItems.reserve(static_cast<size_t>(capacity));
}

void TList::Sort(const std::function<int(TObject*, TObject*)>& compare) {
  if (Count() < 2)
    return;
  const std::vector<uint32_t> before = fItems;
  // The comparison works on the copy, so a script that changes the list while sorting can't make
  // these indexes run out of range.
  const std::vector<int32_t> order = MergeOrder(Count(), [&](int32_t a, int32_t b) {
    return compare(ObjectOfHandle(before[a]), ObjectOfHandle(before[b]));
  });
  if (fItems.size() != before.size())
    throw EVariantError("List changed while sorting");
  for (size_t i = 0; i < order.size(); ++i)
    fItems[i] = before[order[i]];
}

// Combines lists by handle. With `listB`, this list first becomes A and is then combined with B;
// with A alone, this list's own content is combined with A; with neither, nothing changes.
void TList::Assign(TList* listA, TListAssignOp op, TList* listB) {
  if (op < laCopy || op > laDestUnique)
    throw EVariantError("Invalid list operation (" + std::to_string(op) + ")");
  // Copies first: either list may be this one.
  const std::vector<uint32_t> a = listA ? listA->fItems : std::vector<uint32_t>();
  std::vector<uint32_t> source = a;
  if (listB) {
    source = listB->fItems;
    fItems = a;
  } else if (!listA) {
    return;
  }
  auto in = [](const std::vector<uint32_t>& list, uint32_t h) {
    return std::find(list.begin(), list.end(), h) != list.end();
  };
  // The content before the operation is kept because some cases empty or thin out `fItems` before
  // they ask what was in it.
  std::vector<uint32_t> mine = fItems;
  // With 1 2 3 in this list and 3 4 in the source: copy gives 3 4, and gives 3, or gives 1 2 3 4,
  // xor gives 1 2 4, source-unique gives 1 2 and destination-unique gives 4.
  switch (op) {
  case laCopy:
    fItems = source;
    break;
  case laAnd:
    std::erase_if(fItems, [&](uint32_t h) { return !in(source, h); });
    break;
  case laOr:
    for (uint32_t h : source)
      if (!in(fItems, h))
        fItems.push_back(h);
    break;
  case laXor:
    std::erase_if(fItems, [&](uint32_t h) { return in(source, h); });
    for (uint32_t h : source)
      if (!in(mine, h))
        fItems.push_back(h);
    break;
  case laSrcUnique:
    std::erase_if(fItems, [&](uint32_t h) { return in(source, h); });
    break;
  case laDestUnique:
    fItems.clear();
    for (uint32_t h : source)
      if (!in(mine, h))
        fItems.push_back(h);
    break;
  }
}

int32_t TCollectionItem::Index() const {
  // The position is searched for on each call and not stored in the item, so inserting or deleting
  // others never leaves it out of date.
  return Collection->IndexOf(this);
}

TCollection::TCollection(TObject* itemClass) : fItemClass(HandleOfObject(itemClass)) {
  // Scripts declare no classes and the library has no descendants of the item class, so it is
  // the only class whose instances a collection can make.
  auto* cls = dynamic_cast<TScriptClass*>(itemClass);
  // The cast gives null for a null argument and for an object that is no script class, so both end
  // in the exception below.
  if (cls && SameText(cls->Name, u"TCollectionItem"))
    return;
  throw EVariantError("TCollectionItem class expected");
}

TObject* TCollection::ItemClass() const {
  return ObjectOfHandle(fItemClass);
}

void TCollection::CheckIndex(int32_t index, bool allowEnd) const {
  CheckListIndex(index, fItems.size(), allowEnd);
}

TCollectionItem* TCollection::Add() {
  return Insert(Count());
}

TCollectionItem* TCollection::Insert(int32_t index) {
  CheckIndex(index, true);
  // The number is drawn only after the index was accepted, and a deleted item's number is not
  // given out again. The collection owns the item; the pointer returned is valid until that item
  // is deleted.
  auto item = std::make_unique<TCollectionItem>(*this, fNextID++);
  return fItems.insert(fItems.begin() + index, std::move(item))->get();
}

void TCollection::Delete(int32_t index) {
  CheckIndex(index);
  fItems.erase(fItems.begin() + index);
}

TCollectionItem* TCollection::Get(int32_t index) const {
  CheckIndex(index);
  return fItems[index].get();
}

int32_t TCollection::IndexOf(const TCollectionItem* item) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems[i].get() == item)
      return i;
  return -1;
}

bool TComponent::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TComponent") || TObject::InheritsFrom(name);
}

// The owner's list holds the component from here on, so the component lives no longer than its
// entry there, and its Owner pointer is what FreeOwned later finds that list by.
void TComponent::Adopt(TComponent& owner, std::unique_ptr<TComponent> component) {
  component->Owner = &owner;
  owner.Components.push_back(std::move(component));
}

// Destroys a component by removing it from its owner's list. False means that it has no owner and
// nothing was freed, so disposing of it is still up to the caller. After true the pointer must not
// be used.
bool TComponent::FreeOwned(TComponent* component) {
  if (!component || !component->Owner)
    return false;
  auto& siblings = component->Owner->Components;
  std::erase_if(siblings, [component](const auto& c) { return c.get() == component; });
  return true;
}

// Looks only at the components owned directly, not at those owned by them, and returns the first
// match.
TComponent* TComponent::FindComponent(const u16string& name) const {
  for (const auto& c : Components)
    if (SameText(c->Name, name))
      return c.get();
  return nullptr;
}

bool TCustomIniFile::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TCustomIniFile") || TObject::InheritsFrom(name);
}

bool TIniFile::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"TIniFile") || TCustomIniFile::InheritsFrom(name);
}

namespace {

bool IsUtf8Text(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const common::TUtf8Char c = common::DecodeUtf8(bytes, at);
    if (!c.Valid)
      return false;
    at += c.Length;
  }
  return true;
}

} // namespace

TIniFile::TIniFile(u16string fileName) : FileName(std::move(fileName)) {
  common::TReadResult read = common::ReadRegularFile(PathOf(FileName), MaxTextFileBytes);
  if (read.Failure == common::TReadFailure::Missing)
    return; // as settings that were never saved
  if (!read.Bytes)
    throw EVariantError("Cannot open ini file " + read.Error);
  try {
    SetText(*read.Bytes);
  } catch (const EVariantError&) {
    // The parser's error doesn't know the file, so it is replaced by one that names it.
    throw EVariantError("Cannot open ini file " + common::Utf16ToUtf8(FileName) +
                        ": not UTF-8 text");
  }
}

// The text is parsed into local variables that replace the members only at the end, so a text that
// is refused leaves the earlier settings whole.
void TIniFile::SetText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);
  if (!IsUtf8Text(text))
    throw EVariantError("Ini text is not UTF-8");
  std::vector<u16string> lead;
  std::vector<TSection> sections;
  TSection* current = nullptr;
  for (const u16string& raw : SplitLines(common::Utf8ToUtf16(text))) {
    const u16string line = Trimmed(raw);
    if (line.empty())
      continue;
    if (line.front() == u'[' && line.back() == u']') {
      const u16string name = Trimmed(line.substr(1, line.size() - 2));
      // A section that appears twice is continued, not repeated: later lines join the first one of
      // that name. Adding a section can move the others in memory, but `current` is set anew at
      // that moment and so never points to an old place.
      current = FindIn(sections, name);
      if (!current)
        current = &sections.emplace_back(TSection{name, {}});
      continue;
    }
    // Lines before the first section are kept as they are. Comments, lines without '=' and lines
    // starting with it get an empty key and their full text as the value, so they can be written
    // back. "Color = a = b" is split at the first '=' into Color and "a = b".
    const size_t eq = line.find(u'=');
    if (!current)
      lead.push_back(line);
    else if (line[0] == u';' || eq == u16string::npos || eq == 0)
      current->Lines.push_back({u"", line});
    else
      current->Lines.push_back({Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1))});
  }
  fLead = std::move(lead);
  fSections = std::move(sections);
}

namespace {

// Section and key names compare as the system's own settings files do: without regard to case,
// for every letter Unicode gives a case.
bool SameIniName(std::u16string_view a, std::u16string_view b) {
  return platform::SameTextIgnoringCase(a, b);
}

} // namespace

TIniFile::TSection* TIniFile::FindIn(std::vector<TSection>& sections, std::u16string_view section) {
  for (auto& s : sections)
    if (SameIniName(s.Name, section))
      return &s;
  return nullptr;
}

TIniFile::TSection* TIniFile::Find(std::u16string_view section) {
  return FindIn(fSections, section);
}

const TIniFile::TSection* TIniFile::Find(std::u16string_view section) const {
  return const_cast<TIniFile*>(this)->Find(section);
}

// The first line with the key wins. An empty optional means that the key is missing, which is
// different from a key whose value is empty; the version with a default returns that default only
// in the first case.
std::optional<u16string> TIniFile::ReadString(std::u16string_view section,
                                              std::u16string_view key) const {
  if (const TSection* s = Find(section))
    for (const auto& line : s->Lines)
      if (!line.Key.empty() && SameIniName(line.Key, key))
        return line.Value;
  return std::nullopt;
}

u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view ident,
                               const u16string& def) const {
  return ReadString(section, ident).value_or(def);
}

// A key that exists keeps its place and its spelling, and only its value is replaced. A new key
// goes to the end of its section, which is created when needed.
void TIniFile::WriteString(std::u16string_view section, std::u16string_view ident,
                           std::u16string_view value) {
  TSection* s = Find(section);
  if (!s)
    s = &fSections.emplace_back(TSection{u16string(section), {}});
  for (auto& line : s->Lines) {
    if (!line.Key.empty() && SameIniName(line.Key, ident)) {
      line.Value = value;
      return;
    }
  }
  s->Lines.push_back({u16string(ident), u16string(value)});
}

bool TIniFile::SectionExists(std::u16string_view section) const {
  return Find(section) != nullptr;
}

bool TIniFile::ValueExists(std::u16string_view section, std::u16string_view ident) const {
  return ReadString(section, ident).has_value();
}

// Every line with the key goes, repeated ones too. Lines without a key, such as comments, stay,
// and so does the section even when nothing is left in it.
void TIniFile::DeleteKey(std::u16string_view section, std::u16string_view ident) {
  if (TSection* s = Find(section))
    std::erase_if(s->Lines,
                  [&](const TLine& l) { return !l.Key.empty() && SameIniName(l.Key, ident); });
}

void TIniFile::EraseSection(std::u16string_view section) {
  std::erase_if(fSections, [&](const TSection& s) { return SameIniName(s.Name, section); });
}

std::vector<u16string> TIniFile::Sections() const {
  std::vector<u16string> names;
  for (const auto& s : fSections)
    names.push_back(s.Name);
  return names;
}

std::vector<u16string> TIniFile::Keys(std::u16string_view section) const {
  std::vector<u16string> names;
  if (const TSection* s = Find(section))
    for (const auto& line : s->Lines)
      if (!line.Key.empty())
        names.push_back(line.Key);
  return names;
}

std::string TIniFile::Text() const {
  u16string text;
  for (const auto& line : fLead)
    text += line + u"\r\n";
  for (const auto& s : fSections) {
    text += u"[" + s.Name + u"]\r\n";
    // Lines without a key are written from their value alone, which brings comments back
    // unchanged. Blank lines of the source were dropped on reading; the layout has one after each
    // section instead.
    for (const auto& line : s.Lines)
      text += (line.Key.empty() ? line.Value : line.Key + u"=" + line.Value) + u"\r\n";
    text += u"\r\n";
  }
  // A reader takes a leading byte-order mark as no text; one that is text keeps a mark before it.
  if (!text.empty() && text.front() == u'\uFEFF')
    text.insert(text.begin(), u'\uFEFF');
  return common::Utf16ToUtf8(text);
}

// A failed write is reported as false and not thrown, unlike a file that can't be read in the
// constructor.
bool TIniFile::UpdateFile() const {
  return static_cast<bool>(common::WriteFileReplacing(PathOf(FileName), Text()));
}

} // namespace qev::client
