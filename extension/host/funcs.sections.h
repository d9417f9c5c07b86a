// What command names, shortcut texts and the keymap documentation read of the command system's
// key sections and commands. The command system implements these views over its own objects;
// they are read on the UI thread and on the thread that compiles a new set of sections, so an
// implementation answers from either without changing anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qev::ext {

struct KbdSectionInfo;

class TCommandView {
public:
  virtual ~TCommandView() = default;

  virtual std::int32_t id() const = 0;
  // The key assigned to the command in its section (REAPER's kbd_getCommandName, trimmed).
  virtual std::string shortCut() const = 0;
  // For a command that runs other commands by how often its key is pressed: those commands,
  // the one at index v run by press v + 1. Empty for any other command.
  virtual std::vector<std::int32_t> variants() const = 0;
  virtual bool isToggled() const = 0;
  virtual bool Toggle() const = 0;
  virtual std::string ShortDesc() const = 0;
  virtual std::string ToggleDesc() const = 0;
};

class TSectionView;

// One key chain of a section: its text (command references joined by "+") and the command it
// runs in which section.
struct TKeyChainView {
  std::string Text;
  std::int32_t CommandId = 0;
  const TSectionView* Section = nullptr;
};

class TSectionView {
public:
  virtual ~TSectionView() = default;

  // The command prefix ("me" for the MIDI editor), empty for the main sections.
  virtual std::string prefix() const = 0;
  // REAPER's key-section record of the section.
  virtual KbdSectionInfo* keySection() const = 0;
  virtual int Count() const = 0;
  virtual const TCommandView& Commands(int index) const = 0;
  virtual int countKeyChains() const = 0;
  virtual TKeyChainView KeyChains(int index) const = 0;
};

// The set of sections the command system is building (or runs with).
class TSectionSetView {
public:
  virtual ~TSectionSetView() = default;

  // The section of the set known by a reference name ("main", "midieditor", ...), or null.
  virtual const TSectionView* FindByReference(std::string_view referenceName) const = 0;
};

} // namespace qev::ext
