// The process's table of global atoms: 16-bit numbers that stand for names (a hot key is
// registered under one). Adding a name that is there already counts one more reference to the
// same atom; the atom goes when its last reference is deleted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qev::platform::ui {

class AtomTable {
public:
  // 0 when the name is empty or the table is full.
  std::uint16_t Add(std::string_view name);
  // False when the atom is not in the table.
  bool Delete(std::uint16_t atom);
  // The atom of a name, 0 when none.
  std::uint16_t Find(std::string_view name) const;
  std::string Name(std::uint16_t atom) const;
  std::size_t Count() const { return fByAtom.size(); }

private:
  struct Entry {
    std::string name;
    int references = 0;
  };
  // Atoms of names are 0xC000 and above, as the platform gives them.
  static constexpr std::uint16_t First = 0xC000;
  std::map<std::uint16_t, Entry> fByAtom;
};

} // namespace qev::platform::ui
