// The global atom table.
#include "platform/ui/atoms.h"

#include <algorithm>
#include <cctype>

namespace qev::platform::ui {

namespace {

// Atom names compare without regard to case, as the platform's do.
bool SameName(std::string_view a, std::string_view b) {
  // The four-iterator form makes names of different length unequal; the casts matter because
  // tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

} // namespace

// Scans every entry, since the map is keyed by atom; 0 can mean "none" because atoms start at
// First.
std::uint16_t AtomTable::Find(std::string_view name) const {
  for (const auto& [atom, entry] : fByAtom) {
    if (SameName(entry.name, name)) {
      return atom;
    }
  }
  return 0;
}

std::uint16_t AtomTable::Add(std::string_view name) {
  if (name.empty()) {
    return 0;
  }
  if (const std::uint16_t found = Find(name)) {
    ++fByAtom[found].references;
    return found;
  }
  // Takes the lowest free number. The counter is 32 bits wide because a 16-bit one would wrap from
  // 0xFFFF to 0 and never end the loop.
  for (std::uint32_t atom = First; atom <= 0xFFFF; ++atom) {
    const auto key = static_cast<std::uint16_t>(atom);
    if (!fByAtom.contains(key)) {
      fByAtom[key] = Entry{std::string(name), 1};
      return key;
    }
  }
  return 0;
}

bool AtomTable::Delete(std::uint16_t atom) {
  const auto found = fByAtom.find(atom);
  if (found == fByAtom.end()) {
    return false;
  }
  // A name added twice survives the first Delete and goes with the second.
  if (--found->second.references <= 0) {
    fByAtom.erase(found);
  }
  return true;
}

std::string AtomTable::Name(std::uint16_t atom) const {
  const auto found = fByAtom.find(atom);
  return found == fByAtom.end() ? std::string() : found->second.name;
}

} // namespace qev::platform::ui
