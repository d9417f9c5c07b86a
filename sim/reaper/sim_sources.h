// Sources that exist apart from takes, as REAPER hands them out: made from a file, set into a
// take in place of its source (which then belongs to the caller), and destroyed by their owner.
#pragma once

#include "sim/reaper/sim_project.h"

#include <string>
#include <string_view>

namespace qev::sim {

class SimSources {
public:
  // A source of its own made from a MIDI file (imported into the source's events unless
  // `noMidiImport`); null for a file that is missing or not a MIDI file the simulation reads.
  static SimSource* CreateFromFile(const std::string& path, bool noMidiImport);
  // A new empty source of its own of a type ("MIDI"; the simulation makes no other): null for
  // any other type.
  static SimSource* CreateFromType(std::string_view type);
  // Gives the take `source`, which must be a source of its own; the take's previous source
  // becomes one, for the caller to destroy (a take that had none readable, so never handed one
  // out, frees it). False, changing nothing, for any other source.
  static bool SetTakeSource(SimTake& take, SimSource& source);
  // Frees a source of its own. A take's current source is refused (REAPER would free it under
  // the take): false, and the take keeps it.
  static bool Destroy(SimSource& source);
};

// The stand-in of a REAPER function of this area, or null.
void* SourceFunction(std::string_view name);

} // namespace qev::sim
