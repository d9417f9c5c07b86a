// The shared conventions of the object model's wrappers.
#include "extension/model/modelbase.h"

#include "extension/host/configuration.h"
#include "extension/host/language.h"
#include "extension/model/actioncounter.h"

#include <cmath>
#include <limits>

namespace qev::ext {

// Gives the wrappers one way to read what may be absent or out of range. REAPER's doubles all pass
// through TruncInfo before they become integers or Booleans, language and settings lookups answer
// with a plain default until their objects are loaded, and state chunks are read into a growing
// buffer. ModelServices holds the calls into the layers above, set at start-up.
TModelServices ModelServices;

std::size_t CheckedListIndex(int index, std::size_t size) {
  // The sign is tested first, because a negative index would turn into a huge number when cast to
  // size_t.
  if (index < 0 || static_cast<std::size_t>(index) >= size) {
    throw EModelError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return static_cast<std::size_t>(index);
}

void RunMainAction(int command) {
  ObjectsMayBeRemoved();
  if (ModelServices.ExecuteMainAction) {
    ModelServices.ExecuteMainAction(command);
  }
}

std::int32_t TruncInfo(double value) {
  // NaN needs its own test: fmax ignores it and would return Low, so it would read as -2147483648.
  // Otherwise -2.7 gives -2 and 3000000000 gives 2147483647.
  if (std::isnan(value)) {
    return 0;
  }
  constexpr double Low = std::numeric_limits<std::int32_t>::min();
  constexpr double High = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::fmin(std::fmax(value, Low), High)));
}

bool InfoBoolean(double value) {
  // Only the lowest byte counts: 256 and 0.9 are false, -1 is true.
  return (static_cast<std::uint32_t>(TruncInfo(value)) & 0xFFu) != 0;
}

double InfoAs(TInfoKind kind, double value) {
  switch (kind) {
  case ikInteger:
    return TruncInfo(value);
  case ikBoolean:
    return InfoBoolean(value) ? 1 : 0;
  case ikDouble:
    break;
  }
  return value;
}

std::string LangText(std::string_view key, TGender gender) {
  return lang ? lang->get(key, gender) : std::string(key);
}

std::string LangNum(std::string_view key, TGender gender, std::int32_t number) {
  return lang ? lang->getNum(key, gender, number) : std::string(key);
}

bool LangExists(std::string_view key) {
  return lang && lang->Exists(key);
}

bool MainSetting(std::string_view section, std::string_view name) {
  if (!conf || !conf->SectionExists(section)) {
    return false;
  }
  TConfigSection& settings = conf->Sections(section);
  // The parameter's existence is checked before its value is read, so an unknown name gives false.
  return settings.paramExists(name) && ValueAsBool(settings.GetParams(name));
}

std::string TrimControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string ReadStateChunk(const std::function<bool(char* buffer, int size)>& read) {
  // Doubling stops at 256 MB: a chunk that still fills the buffer there is taken as read, where
  // further doubling would overflow the size REAPER takes.
  constexpr int MaxSize = 256 << 20;
  std::string text;
  for (int size = 8192;; size *= 2) {
    std::string buffer(static_cast<std::size_t>(size), '\0');
    if (!read(buffer.data(), size)) {
      return {};
    }
    // Forces an end within the buffer, so that c_str() cannot run past it even when the read
    // filled every byte.
    buffer.back() = '\0';
    text = TrimControl(buffer.c_str());
    // In the first buffer of 8192 bytes, a text of 8189 is accepted, while one of 8190 may have
    // been cut and is read again with 16384.
    if (static_cast<long long>(text.size()) + 2 < size || size >= MaxSize) {
      return text;
    }
  }
}

namespace {
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    count += IsContinuation(c) ? 0 : 1;
  }
  return count;
}

std::size_t Utf8Offset(std::string_view text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(text[i])) {
      continue;
    }
    // Compares the count before this character, so index 0 is the first lead byte. In "éa" index 1
    // gives offset 2, since é takes two bytes.
    if (seen++ == index) {
      return i;
    }
  }
  return text.size();
}

} // namespace qev::ext
