// The spoken sentences of the object model's objects: after every move or change the user hears
// one sentence about the track, item, marker or value reached, with the parts the current
// settings profile asks for. Each procedure speaks through `say`, its flag interrupting as
// say.text's does; they run on REAPER's UI thread.
#pragma once

#include "extension/host/funcs.sections.h"
#include "extension/host/glob.h"

#include <string>
#include <string_view>

namespace qev::ext {

class TObject;
class TTrack;
class TItem;
class TProjectMarker;
class TTempoMarker;

namespace describe {

// The sentences as built, without speaking them.
std::string TrackText(TTrack& tr, bool mininfo);
std::string ItemText(TItem& itm, bool mininfo);
// `typeWord` names the type: "_app_marker" or "_app_region".
std::string ProjectMarkerText(const TProjectMarker& mr, std::string_view typeWord);
std::string TempoMarkerText(const TTempoMarker& mr, bool mininfo);

// Objects of another class (or none) are not described; what happens then differs: a beep and a
// hint to select something first (track, item), a beep alone (markers), or nothing.
void track(TObject* tr, bool mininfo = false, bool flag = false);
void item(TObject* itm, bool mininfo = false, bool flag = false);
void projectMarker(TObject* mr, bool mininfo = false, bool flag = false);
void projectRegion(TObject* rg, bool mininfo = false, bool flag = false);
void tempoMarker(TObject* mr, bool mininfo = false, bool flag = false);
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
    "procedure item(itm : TItem; const mininfo : boolean = false; const flag : boolean = false);",
    "procedure toggle(cmd : TCommand; const desc : string = ''; const gend : TGender = g_male; "
    "const flag : boolean = false);",
    "procedure onoff(const value : boolean; const desc : string = ''; const gend : TGender = "
    "g_male; const flag : boolean = false);",
};

} // namespace describe

} // namespace qev::ext
