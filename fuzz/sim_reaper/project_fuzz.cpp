// Loads any text as a project, saves it, loads the saved text and saves again: an accepted text
// must be saved as the same bytes, and the two saves must agree. State chunks handed out and put
// back, values changed through the API, take values and new items and takes must leave a project
// that loads and saves stably.
#include "fuzz/fuzz_target.h"
#include "sim/reaper/sim_chunk.lines.h"
#include "sim/reaper/sim_envelopes.h"
#include "sim/reaper/sim_markers.h"
#include "sim/reaper/sim_project.h"
#include "sim/reaper/sim_sends.h"
#include "sim/reaper/sim_takemarkers.h"
#include "sim/reaper/sim_tempo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace project_fuzz {

using namespace qev;

namespace {

constexpr std::string_view LilypondText = "2.24|english|h|d|0:1\r\\relative {\r\r}";

// Envelopes, points, automation items and the markers of takes: read, and written back or
// changed in their lines.
void ChangeEnvelopes(std::vector<sim::SimEnvelope*> envelopes) {
  for (sim::SimEnvelope* envelope : envelopes) {
    std::vector<sim::SimEnvelopePoint> points = envelope->Points(-1);
    points.push_back({1.5, 0.5, 5, 0.25, true});
    (void)envelope->SetPoints(-1, points);
    for (int item = 0; item < std::min(envelope->CountAutomationItems(), 4); ++item) {
      (void)envelope->SetPoints(item, envelope->Points(item));
    }
    (void)envelope->SetChunk(envelope->Chunk());
  }
}

// The own-line lookups answered from a text's index must be what a walk over the text finds.
void CheckIndex(const sim::SimLines& lines) {
  for (const std::string_view key :
       {"NAME", "AUXRECV", "SOURCE", "FXCHAIN", "TAKE", "VOLENV2", ""}) {
    const std::string_view text = lines;
    const auto same = [](const std::optional<sim::ChunkSpan>& a,
                         const std::optional<sim::ChunkSpan>& b) {
      return a.has_value() == b.has_value() && (!a || (a->Begin == b->Begin && a->End == b->End));
    };
    if (!same(sim::FindOwnLine(lines, key), sim::FindOwnLine(text, key)) ||
        !same(sim::FindOwnPlainLine(lines, key), sim::FindOwnPlainLine(text, key)) ||
        !same(sim::FindOwnBlock(lines, key), sim::FindOwnBlock(text, key))) {
      std::abort();
    }
  }
}

// What the simulated REAPER derived and kept from a project's lines (its caches, warm from the
// reads and changes before) must be what a fresh copy of the project derives from its text.
void CheckDerivedAnswers(sim::SimProject& warm) {
  CheckIndex(warm.Lines().Own);
  CheckIndex(warm.Lines().Tail);
  sim::SimProject fresh;
  std::string error;
  if (!fresh.Load(warm.Save(), error) || fresh.Tracks.size() != warm.Tracks.size()) {
    std::abort();
  }
  for (std::size_t t = 0; t < warm.Tracks.size(); ++t) {
    sim::SimTrack& a = *warm.Tracks[t];
    sim::SimTrack& b = *fresh.Tracks[t];
    CheckIndex(a.Lines.Own);
    CheckIndex(a.Lines.Tail);
    const std::vector<sim::SimSendPlace> sendsA = sim::TrackSends(a);
    const std::vector<sim::SimSendPlace> sendsB = sim::TrackSends(b);
    bool same = sim::TrackRoutes(a).ReceiveSources == sim::TrackRoutes(b).ReceiveSources &&
                sim::TrackRoutes(a).Outputs == sim::TrackRoutes(b).Outputs &&
                sendsA.size() == sendsB.size() &&
                sim::TrackEnvelopes(a).size() == sim::TrackEnvelopes(b).size() &&
                a.Items.size() == b.Items.size() && a.Fx.Count() == b.Fx.Count();
    for (std::size_t i = 0; same && i < sendsA.size(); ++i) {
      same = sendsA[i].Receiver->Index() == sendsB[i].Receiver->Index() &&
             sendsA[i].Receive == sendsB[i].Receive;
    }
    for (std::size_t i = 0; same && i < a.Items.size(); ++i) {
      CheckIndex(a.Items[i]->Lines.Own);
      same = a.Items[i]->Takes.size() == b.Items[i]->Takes.size();
      for (std::size_t k = 0; same && k < a.Items[i]->Takes.size(); ++k) {
        sim::SimTake& x = *a.Items[i]->Takes[k];
        sim::SimTake& y = *b.Items[i]->Takes[k];
        CheckIndex(x.Text);
        same = sim::TakeEnvelopes(x).size() == sim::TakeEnvelopes(y).size() &&
               x.Source().Readable() == y.Source().Readable() && x.Fx.Count() == y.Fx.Count() &&
               x.Name() == y.Name() && x.ExtValue("lilypond") == y.ExtValue("lilypond") &&
               x.ExtValue("plain") == y.ExtValue("plain");
        for (const char* key : {"STARTPOS", "LENGTH", "MODE"}) {
          const double u = x.Source().SectionValue(key, -1);
          const double v = y.Source().SectionValue(key, -1);
          same = same && (u == v || (std::isnan(u) && std::isnan(v)));
        }
      }
    }
    if (!same) {
      std::abort();
    }
  }
}

void LoadSaveLoadSave(std::string_view text) {
  sim::SimProject project;
  std::string error;
  if (!project.Load(text, error)) {
    return;
  }
  const std::string first = project.Save();
  sim::SimProject again;
  if (!again.Load(first, error) || again.Save() != first) {
    std::abort();
  }
}

} // namespace

QEV_FUZZ_TARGET(fuzz_sim_project, const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LoadSaveLoadSave(text);

  sim::SimProject project;
  std::string error;
  if (!project.Load(text, error)) {
    return 0;
  }
  if (project.Save() != text) {
    std::abort();
  }
  CheckDerivedAnswers(project);
  // Changes made the way extensions make them keep the project readable.
  for (const auto& track : project.Tracks) {
    if (!track->SetChunk(track->Chunk())) {
      std::abort();
    }
    track->SetInfo("D_VOL", 0.5);
    track->SetName("a \"quoted\" name");
    for (const auto& item : track->Items) {
      if (!item->SetChunk(item->Chunk())) {
        std::abort();
      }
      item->SetInfo("I_CURTAKE", static_cast<double>(item->Takes.size()) - 1);
      for (const auto& take : item->Takes) {
        take->SetInfo("D_PLAYRATE", 2);
        (void)take->Guid();
        // Take values of one line and of several come back as they went in.
        take->SetExtValue("lilypond", LilypondText);
        take->SetExtValue("plain", "a \"quoted\" value");
        if (take->ExtValue("lilypond") != LilypondText ||
            take->ExtValue("plain") != "a \"quoted\" value") {
          std::abort();
        }
      }
    }
  }
  // A new item with a take, as extensions add them.
  if (!project.Tracks.empty()) {
    sim::SimTake& take = project.Tracks.front()->AddItem(1, 0).AddTake();
    take.SetExtValue("lilypond", LilypondText);
    (void)project.Tracks.front()->Items.back()->AddTake();
  }
  for (const auto& track : project.Tracks) {
    ChangeEnvelopes(sim::TrackEnvelopes(*track));
    if (sim::SimEnvelope* volume = sim::FindTrackEnvelope(*track, "Volume"); !volume->IsReal()) {
      (void)volume->SetChunk("<VOLENV2\nACT 1 -1\nPT 0 1 0\n\r>");
    }
    (void)sim::TrackSends(*track);
    for (const auto& item : track->Items) {
      for (const auto& take : item->Takes) {
        ChangeEnvelopes(sim::TakeEnvelopes(*take));
        std::vector<sim::SimStretchMarker> stretch = sim::StretchMarkers(*take);
        stretch.push_back({1, 1.5, 0.1});
        sim::SetStretchMarkers(*take, stretch);
        std::vector<sim::SimTakeMarker> marks = sim::TakeMarkers(*take);
        marks.push_back({2, "a \"quoted\" name", 0});
        sim::SetTakeMarkers(*take, marks);
      }
    }
  }
  project.SetExtState("fuzz", "key", "value");
  // Markers and regions: read, changed, added and deleted in their lines.
  const std::vector<sim::SimMarker> markers = sim::ProjectMarkers(project);
  if (!markers.empty()) {
    sim::SimMarker changed = markers.front();
    changed.Name = "a \"quoted\" name";
    changed.End = changed.Region ? changed.Position + 1 : 0.0;
    if (!sim::SetProjectMarker(project, changed)) {
      std::abort();
    }
    (void)sim::DeleteProjectMarker(project, markers.back().Number, markers.back().Region);
  }
  const int added = sim::AddProjectMarker(project, {0, true, 1, 2, "region", 0}, -1);
  // The tempo map: read, asked, and a point changed and added in its lines.
  {
    const sim::SimTempoMap map(&project);
    for (const double time : {0.0, 1.5, 1e6}) {
      const double notes = map.QuarterNotesAt(time);
      if (!std::isfinite(notes) || !std::isfinite(map.TimeAtQuarterNotes(notes)) ||
          map.BeatsAt(time).Numerator < 1) {
        std::abort();
      }
    }
    if (!map.Markers().empty() && !sim::SetTempoMarker(project, 0, {0, 90, true, 7, 8})) {
      std::abort();
    }
    if (!sim::SetTempoMarker(project, -1, {3, 100, false, 0, 0})) {
      std::abort();
    }
  }
  CheckDerivedAnswers(project);
  LoadSaveLoadSave(project.Save());
  sim::SimProject reread;
  if (!reread.Load(project.Save(), error) ||
      sim::ProjectMarkers(reread).size() != sim::ProjectMarkers(project).size() || added < 1) {
    std::abort();
  }
  return 0;
}

} // namespace project_fuzz
