// The one library of markers, envelopes, effects and sends, and their describers of `say`.
#include "extension/commands/reacommands.bindings.parts.h"

#include <memory>
#include <utility>

namespace qev::ext {

namespace {

// Builds the library on the first call and returns the same const pointer from then on, so engines
// registering these parts share one set of class definitions.
std::shared_ptr<const script::Library> PartsLibrary() {
  static const std::shared_ptr<const script::Library> Shared = [] {
    auto lib = std::make_shared<script::Library>();
    AddMarkerBindings(*lib);
    AddFxBindings(*lib);
    AddSendBindings(*lib);
    AddEnvelopeBindings(*lib);
    return std::shared_ptr<const script::Library>(std::move(lib));
  }();
  return Shared;
}

} // namespace

void AddDescriber(script::ClassDef& say, std::string_view declaration,
                  void (*describeOne)(TObject*, bool, bool)) {
  say.AddMethod(declaration, [describeOne](script::Call& c) {
    // Ignored turns a foreign object into null, as nil already is, but a freed wrapper still
    // throws before describeOne runs.
    describeOne(bindings::AnyModelParam(c.params[0], bindings::TOtherObjects::Ignored),
                c.params[1].ToBool(), c.params[2].ToBool());
  });
}

void RegisterModelPartsBindings(script::Engine& engine) {
  engine.AddLibrary(PartsLibrary());
}

} // namespace qev::ext
