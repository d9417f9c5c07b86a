// The spoken sentences of the object model's objects: after every move or change the user hears
// one sentence about the track, item, marker or value reached, with the parts the current
// settings profile asks for. Each procedure speaks through `say`, its flag interrupting as
// say.text's does; they run on REAPER's UI thread.
#pragma once

#include "extension/host/funcs.sections.h"
#include "extension/host/glob.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

class TObject;
class TTrack;
class TItem;
class TProjectMarker;
class TTempoMarker;
class TStretchMarker;
class TTakeMarker;
class TEnvelope;
class TEItem;
class TEPoint;
class TMidiEvent;

namespace describe {

// The sentences as built, without speaking them.
std::string TrackText(TTrack& tr, bool mininfo);
std::string ItemText(TItem& itm, bool mininfo);
// `typeWord` names the type: "_app_marker" or "_app_region".
std::string ProjectMarkerText(const TProjectMarker& mr, std::string_view typeWord);
std::string TempoMarkerText(const TTempoMarker& mr, bool mininfo);
std::string StretchMarkerText(const TStretchMarker& sm, bool onlyshift);
std::string TakeMarkerText(const TTakeMarker& tm);
std::string EnvelopeText(TEnvelope& env, bool mininfo);
std::string EnvelopeItemText(TEItem& itm, bool mininfo);
std::string EnvelopePointText(const TEPoint& pt, bool mininfo);
// Empty for an event that is neither a note nor a CC-type event. Speaking the channel updates
// the last spoken channel.
std::string MidiEventText(TMidiEvent& me, bool mininfo);

// The channel (0-based) of the last MIDI event whose channel was spoken: an event on the same
// channel as the one before leaves its channel out. It starts at -1 and is never reset.
extern std::int32_t LastSpokenMidiChannel;

// Objects of another class (or none) are not described; what happens then differs: a beep and a
// hint to select something first (track, item), a beep alone (markers), or nothing.
void track(TObject* tr, bool mininfo = false, bool flag = false);
void item(TObject* itm, bool mininfo = false, bool flag = false);
void projectMarker(TObject* mr, bool mininfo = false, bool flag = false);
void projectRegion(TObject* rg, bool mininfo = false, bool flag = false);
void tempoMarker(TObject* mr, bool mininfo = false, bool flag = false);
void stretchMarker(TObject* sm, bool onlyshift = false, bool mininfo = false, bool flag = false);
void takeMarker(TObject* tm, bool mininfo = false, bool flag = false);
void envelope(TObject* env, bool mininfo = false, bool flag = false);
void envelopeItem(TObject* itm, bool mininfo = false, bool flag = false);
void envelopePoint(TObject* pt, bool mininfo = false, bool flag = false);
void midiEvent(TObject* me, bool mininfo = false, bool flag = false);
void toggle(const TCommandView* cmd, const std::string& desc = {}, TGender gend = g_male,
            bool flag = false);
void onoff(bool value, const std::string& desc = {}, TGender gend = g_male, bool flag = false);

// The declarations by which scripts reach these procedures as members of `say`.
inline constexpr std::string_view ScriptProcedures[] = {
    "procedure track(tr : TTrack; const mininfo : boolean = false; const flag : boolean = false);",
    "procedure projectMarker(mr : TProjectMarker; const mininfo : boolean = false; const flag : "
    "boolean = false);",
    "procedure projectRegion(rg : TProjectRegion; const mininfo : boolean = false; const flag : "
    "boolean = false);",
    "procedure tempoMarker(mr : TTempoMarker; const mininfo : boolean = false; const flag : "
    "boolean = false);",
    "procedure stretchMarker(sm : TStretchMarker; const onlyshift : boolean = false; const "
    "mininfo : boolean = false; const flag : boolean = false);",
    "procedure takeMarker(tm : TTakeMarker; const mininfo : boolean = false; const flag : "
    "boolean = false);",
    "procedure envelope(env : TEnvelope; const mininfo : boolean = false; const flag : boolean = "
    "false);",
    "procedure envelopeItem(itm : TEItem; const mininfo : boolean = false; const flag : boolean "
    "= false);",
    "procedure envelopePoint(pt : TEPoint; const mininfo : boolean = false; const flag : boolean "
    "= false);",
    "procedure item(itm : TItem; const mininfo : boolean = false; const flag : boolean = false);",
    "procedure midiEvent(me : TMidiEvent; const mininfo : boolean = false; const flag : boolean "
    "= false);",
    "procedure toggle(cmd : TCommand; const desc : string = ''; const gend : TGender = g_male; "
    "const flag : boolean = false);",
    "procedure onoff(const value : boolean; const desc : string = ''; const gend : TGender = "
    "g_male; const flag : boolean = false);",
};

} // namespace describe

} // namespace qev::ext
