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
  parts::Object<TSend, &TSend::Owner>(send, "Owner", "TSends");
  parts::Read<TSend, &TSend::Index>(send, "Index", "integer");
  parts::InfoValues<TSend>(send);
  parts::Object<TSend, &TSend::Compound>(send, "Compound", "TTrack");
  send.AddIndexProperty("Envelopes", "string", "TEnvelope", [](Call& c) {
    c.result = PartValue(c.engine, ModelSelf<TSend>(c).Envelopes(c.params[0].ToString()));
  });
  send.AddMethod(TSend::ScriptMethods[0],
                 [](Call& c) { c.result = Value(ModelSelf<TSend>(c).Delete()); });

  ClassDef& sends = lib.AddClass("TSends", "TObject");
  sends.SetErrorPrefixes(prefixes);
  parts::Read<TSends, &TSends::Count>(sends, "Count", "integer");
  parts::Object<TSends, &TSends::Owner>(sends, "Owner", "TTrack");
  parts::Items<TSends>(sends, "tSend");
  sends.AddMethod(TSends::ScriptMethods[0], [](Call& c) {
    c.result =
        PartValue(c.engine, ModelSelf<TSends>(c).AddSend(ModelParam<TTrack>(c, 0, "TTrack"),
                                                         ModelParam<TTrack>(c, 1, "TTrack")));
  });

  ClassDef& track = lib.ExtendClass("TTrack");
  track.SetErrorPrefixes({"TTrack.", "TTrack.get."});
  parts::Object<TTrack, &TTrack::Sends>(track, "Sends", "TSends");
  parts::Object<TTrack, &TTrack::Receives>(track, "Receives", "TSends");
  parts::Object<TTrack, &TTrack::HardwareOuts>(track, "HardwareOuts", "TSends");
}

} // namespace qev::ext
