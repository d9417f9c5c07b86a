// The free slots (Data) of dialogs, controls and menu entries as scripts fill them.
#pragma once

#include "extension/dialogs/virtcontrols.controls.h"
#include "extension/script/engine.h"

namespace qev::ext {

// A script value kept in a slot and read back: plain values as they are, objects and arrays as
// the script's own values; a dialog object freed since is refused.
TVariantData ToSlot(const script::Value& value);
script::Value FromSlot(script::Call& c, const TVariantData& slot);

} // namespace qev::ext
