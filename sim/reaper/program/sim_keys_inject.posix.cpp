// Keys go into the simulated window system's queue, which runs the keyboard hooks as it hands
// them out.
#include "sim/reaper/program/sim_keys_inject.h"

#include "platform/win_sim.h"

namespace qev::sim {

bool InjectKey(int virtualKey, bool down) {
  auto* simulated = dynamic_cast<platform::SimWindowSystem*>(&platform::Windows());
  if (simulated == nullptr) {
    return false;
  }
  simulated->InjectKey(virtualKey, down);
  return true;
}

} // namespace qev::sim
