// Loads the MIDI editor's event filter from any item chunk (as given, or as the lines of a MIDI
// source when REAPER refuses it as an item): nothing may crash, a value that cannot be read
// ends in the model's error, and a filter saved after a change leaves an item chunk that loads
// again.
#include "extension/host/reapersdk.h"
#include "extension/host/speaker.format.h"
#include "extension/model/reaitems.h"
#include "extension/model/reamidi.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reatakes.h"
#include "extension/model/reatracks.h"
#include "extension/model/ureaper.h"
#include "fuzz/fuzz_target.h"
#include "platform/win_sim.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_reaper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace midi_filter_fuzz {

using namespace qev;

namespace {

struct Host {
  platform::ScopedSimWindowSystem Windows;
  sim::SimReaper Reaper{{"/opt/reaper", "/res", {}}};
  Host() {
    if (!ext::ImportReaperApi(Reaper.PluginInfo())) {
      std::abort();
    }
    ext::reaper::Initialize();
  }
};

const std::string Project = "<REAPER_PROJECT 0.1\n  <TRACK\n    <ITEM\n      POSITION 0\n"
                            "      <SOURCE MIDI\n        HASDATA 1 960 QN\n      >\n    >\n  >\n>\n";

} // namespace

QEV_FUZZ_TARGET(fuzz_ext_midi_filter, const std::uint8_t* data, std::size_t size) {
  static Host host;
  const std::string input(reinterpret_cast<const char*>(data), size);
  ext::reaper::Finalize();
  sim::ResetSession();
  ext::reaper::Initialize();
  std::string error;
  if (!sim::Session().CurrentProject().Load(Project, error)) {
    std::abort();
  }
  sim::SimItem& simItem = *sim::Session().CurrentProject().Tracks[0]->Items[0];
  if (!simItem.SetChunk(input)) {
    const std::string wrapped = "<ITEM\nPOSITION 0\n<SOURCE MIDI\nHASDATA 1 960 QN\n" + input +
                                "\n>\n>\n";
    (void)simItem.SetChunk(wrapped);
  }
  ext::TItem* item = ext::reaper::activeProject()->tracks(0)->items(0);
  ext::TTake* take = item != nullptr ? item->takes(0) : nullptr;
  if (take == nullptr) {
    return 0;
  }
  ext::TMIDI midi(*take);
  try {
    midi.Filter().Load();
  } catch (const ext::EModelError&) {
    return 0;
  } catch (const ext::EConvertError&) {
    return 0;
  }
  midi.Filter().Set(ext::TMidiFilter::fLenLo, 0.25);
  midi.Filter().Set(ext::TMidiFilter::fChannels, 7);
  midi.Filter().Save();
  if (!simItem.SetChunk(simItem.Chunk())) {
    std::abort();
  }
  return 0;
}

} // namespace midi_filter_fuzz
