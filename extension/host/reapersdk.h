// Our declarations of REAPER's extension interface: the plug-in information record REAPER hands
// to the entry point, the opaque handle types, and ReaperApi, the one table of REAPER functions
// that every other module calls REAPER through. Nothing here links against REAPER: each function
// is looked up by name once, at load.
#pragma once

#include "platform/win.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qev::ext {

// REAPER's object handles: the extension never looks inside them.
struct ReaProject;
struct MediaTrack;
struct MediaItem;
struct MediaItem_Take;
struct PCM_source;
struct TrackEnvelope;
struct KbdSectionInfo;

struct TGUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

// What REAPER passes to the entry point, field for field as REAPER lays it out.
struct TReaperPluginInfo {
  int CallerVersion; // never examined
  platform::Hwnd MainHwnd;
  int (*Register)(const char* name, void* infoStruct);
  void* (*GetFunc)(const char* name);
};

// The extension's entry point as REAPER calls it: the library's instance handle and the record on
// load, a null record on unload.
using TReaperPluginEntryProc = int (*)(platform::ModuleHandle hInstance, TReaperPluginInfo* rec);

// The signatures of the command hooks REAPER calls (keys "hookcommand", "hookcommand2",
// "toggleaction"). Booleans are one byte on both sides.
using THookCommandProc = bool (*)(int command, int flag);
using THookCommand2Proc = bool (*)(KbdSectionInfo* section, int command, int value,
                                   int valueHighRes, int relativeMode, platform::Hwnd hwnd);
using TToggleActionProc = int (*)(int command);

// A window message as Windows lays it out (MSG), for REAPER's accelerator translation.
struct TMsg {
  platform::Hwnd hwnd;
  std::uint32_t message;
  platform::WParam wParam;
  platform::LParam lParam;
  std::uint32_t time;
  std::int32_t ptX;
  std::int32_t ptY;
};
// REAPER's accelerator_register_t: translateAccel answers -1 to hand a key message to its window,
// 0 to leave it to REAPER, above 0 when it ate the key.
struct TAcceleratorRecord {
  int (*translateAccel)(TMsg* msg, TAcceleratorRecord* record);
  bool isLocal;
  void* user;
};
// kbd_translateAccelerator: above 0 when the key was one of the section's shortcuts, whose action
// REAPER then runs; SectionFromUniqueID: a key section by its number (0 is the main section).
using TKbdTranslateAcceleratorProc = int (*)(platform::Hwnd hwnd, TMsg* msg,
                                             KbdSectionInfo* section);
using TSectionFromUniqueIDProc = KbdSectionInfo* (*)(int uniqueID);

// A MIDI event as REAPER takes it (MIDI_event_t): a short message is three bytes and a zero.
struct TMidiEventRecord {
  std::int32_t frame_offset = 0;
  std::int32_t size = 0;
  std::uint8_t midi_message[4] = {};
};

// The script-visible type of a REAPER item handle; a value of it is REAPER's item pointer itself.
class TMediaItem final {
  TMediaItem() = delete;
};

// What the cursor stands on for the navigation commands.
enum TCursorContext {
  ccNone,
  ccProjects,
  ccPosPixel,
  ccPosBeat,
  ccPosMeasure,
  ccPosGrid,
  ccPosTransient,
  ccProjectMarkers,
  ccProjectRegions,
  ccTempoMarkers,
  ccStretchMarkers,
  ccTakeMarkers,
  ccTracks,
  ccItems,
  ccTakes,
  ccEnvelopes,
  ccEnvelopeItems,
  ccEnvelopePoints,
  ccFXS,
  ccFXParams,
  ccSends,
  ccReceives,
};

} // namespace qev::ext

#include "extension/host/reapersdk.functions.h"

namespace qev::ext {

// One field per REAPER function, cdecl, texts in UTF-8. A value copy is a copy of every pointer,
// which is how worker threads take their own table.
struct TReaperApi {
#define QEV_REAPER_UNTYPED_FIELD(name) void* name = nullptr;
#define QEV_REAPER_TYPED_FIELD(name, result, parameters) result(*name) parameters = nullptr;
  QEV_REAPER_FUNCTIONS(QEV_REAPER_UNTYPED_FIELD, QEV_REAPER_TYPED_FIELD, QEV_REAPER_UNTYPED_FIELD)
#undef QEV_REAPER_UNTYPED_FIELD
#undef QEV_REAPER_TYPED_FIELD
};

inline constexpr std::size_t ReaperRequiredCount = 802;
inline constexpr std::size_t ReaperOptionalCount = 4;

// Filled by ImportReaperApi at load, read-only afterwards.
extern TReaperApi ReaperApi;

// The names in the order they are looked up.
const std::array<const char*, ReaperRequiredCount>& RequiredReaperFunctions();
const std::array<const char*, ReaperOptionalCount>& OptionalReaperFunctions();
// The index of a function's field in TReaperApi; -1 for a name that is not in the table.
int ReaperApiFieldIndex(std::string_view name);

// Looks `name` up through REAPER; a null answer clears `allFound`.
void* GetReaperFunc(const TReaperPluginInfo& rec, const char* name, bool& allFound);

// Binds every function. False when a required one is missing, after telling the user once.
bool ImportReaperApi(const TReaperPluginInfo* rec);

// REAPER's text form of a GUID, trimmed; empty when REAPER gives none.
std::string GuidToString(const TGUID& guid);
// Fills and returns the one process-wide GUID record; every call overwrites it.
TGUID& StringToGuid(const std::string& text);

} // namespace qev::ext
