// A track's sends, receives and hardware outputs as the algorithms see them, with the members of
// tracks and projects that give and make them.
#include "extension/commands/reacommands.bindings.parts.h"
#include "extension/model/reaenvelopes.h"
#include "extension/model/reaprojects.h"
#include "extension/model/reasends.h"
#include "extension/model/reatracks.h"

namespace qev::ext {

using script::Call;
using script::ClassDef;
using script::Value;

void AddSendBindings(script::Library& lib) {
  const script::ErrorPrefixes prefixes{"TSends.", "TSends.get."};
  ClassDef& send = lib.AddClass("TSend", "TObject");
  send.SetErrorPrefixes(prefixes);
  bindings::AddObjectGetter<TSend, &TSend::Owner>(send, "Owner", "TSends");
  bindings::AddGetter<TSend, &TSend::Index>(send, "Index", "integer");
  bindings::AddInfoProperties<TSend>(send);
  bindings::AddObjectGetter<TSend, &TSend::Compound>(send, "Compound", "TTrack");
  send.AddIndexProperty("Envelopes", "string", "TEnvelope", [](Call& c) {
    c.result =
        bindings::AnyModelValue(c.engine, ModelSelf<TSend>(c).Envelopes(c.params[0].ToString()));
  });
  send.AddMethod(TSend::ScriptMethods[0],
                 [](Call& c) { c.result = Value(ModelSelf<TSend>(c).Delete()); });

  ClassDef& sends = lib.AddClass("TSends", "TObject");
  sends.SetErrorPrefixes(prefixes);
  bindings::AddGetter<TSends, &TSends::Count>(sends, "Count", "integer");
  bindings::AddObjectGetter<TSends, &TSends::Owner>(sends, "Owner", "TTrack");
  parts::Items<TSends>(sends, "tSend");
  sends.AddMethod(TSends::ScriptMethods[0], [](Call& c) {
    c.result = bindings::AnyModelValue(
        c.engine, ModelSelf<TSends>(c).AddSend(ModelParam<TTrack>(c, 0, "TTrack"),
                                               ModelParam<TTrack>(c, 1, "TTrack")));
  });

  ClassDef& track = lib.ExtendClass("TTrack");
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  bindings::AddObjectGetter<TTrack, &TTrack::Sends>(track, "Sends", "TSends");
  bindings::AddObjectGetter<TTrack, &TTrack::Receives>(track, "Receives", "TSends");
  bindings::AddObjectGetter<TTrack, &TTrack::HardwareOuts>(track, "HardwareOuts", "TSends");
}

} // namespace qev::ext
