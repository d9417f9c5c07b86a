// The REAPER functions the extension binds, as the one list that both the function table and the
// binding are made from. The list is in the order of the table's fields; the binding order is the
// same except that LocalizeString, whose field sits at the end of the required ones, is looked up
// right after ViewPrefs. REQUIRED and TYPED entries must all be found for the extension to load;
// OPTIONAL ones, newer than the oldest REAPER supported, may be missing.
//
// A function the extension calls is a TYPED entry with its signature (result, (parameters)); the
// others stay plain pointers until a caller needs them: turn REQUIRED(name) into
// TYPED(name, result, (parameters)) in place.
#pragma once

// clang-format off
#define QEV_REAPER_FUNCTIONS(REQUIRED, TYPED, OPTIONAL) \
  REQUIRED(__mergesort) \
  REQUIRED(AddCustomizableMenu) \
  REQUIRED(AddExtensionsMainMenu) \
  TYPED(AddMediaItemToTrack, MediaItem*, (MediaTrack* tr)) \
  TYPED(AddProjectMarker, int, (ReaProject* proj, bool isrgn, double pos, double rgnend, const char* name, int wantidx)) \
  TYPED(AddProjectMarker2, int, (ReaProject* proj, bool isrgn, double pos, double rgnend, const char* name, int wantidx, int color)) \
  REQUIRED(AddRemoveReaScript) \
  TYPED(AddTakeToMediaItem, MediaItem_Take*, (MediaItem* item)) \
  REQUIRED(AddTempoTimeSigMarker) \
  REQUIRED(adjustZoom) \
  REQUIRED(AnyTrackSolo) \
  REQUIRED(APIExists) \
  REQUIRED(APITest) \
  REQUIRED(ApplyNudge) \
  REQUIRED(ArmCommand) \
  TYPED(Audio_Init, void, ()) \
  REQUIRED(Audio_IsPreBuffer) \
  TYPED(Audio_IsRunning, int, ()) \
  TYPED(Audio_Quit, void, ()) \
  REQUIRED(Audio_RegHardwareHook) \
  REQUIRED(AudioAccessorStateChanged) \
  REQUIRED(AudioAccessorUpdate) \
  REQUIRED(AudioAccessorValidateState) \
  REQUIRED(BypassFxAllTracks) \
  REQUIRED(CalculatePeaks) \
  REQUIRED(CalculatePeaksFloatSrcPtr) \
  REQUIRED(ClearAllRecArmed) \
  REQUIRED(ClearConsole) \
  REQUIRED(ClearPeakCache) \
  REQUIRED(ColorFromNative) \
  REQUIRED(ColorToNative) \
  REQUIRED(CountActionShortcuts) \
  TYPED(CountAutomationItems, int, (TrackEnvelope* env)) \
  TYPED(CountEnvelopePoints, int, (TrackEnvelope* envelope)) \
  TYPED(CountEnvelopePointsEx, int, (TrackEnvelope* envelope, int autoitem_idx)) \
  TYPED(CountMediaItems, int, (ReaProject* proj)) \
  TYPED(CountProjectMarkers, int, (ReaProject* proj, int* numMarkersOut, int* numRegionsOut)) \
  TYPED(CountSelectedMediaItems, int, (ReaProject* proj)) \
  REQUIRED(CountSelectedTracks) \
  TYPED(CountSelectedTracks2, int, (ReaProject* proj, bool wantMaster)) \
  TYPED(CountTakeEnvelopes, int, (MediaItem_Take* take)) \
  TYPED(CountTakes, int, (MediaItem* item)) \
  REQUIRED(CountTCPFXParms) \
  TYPED(CountTempoTimeSigMarkers, int, (ReaProject* proj)) \
  TYPED(CountTrackEnvelopes, int, (MediaTrack* track)) \
  REQUIRED(CountTrackMediaItems) \
  TYPED(CountTracks, int, (ReaProject* proj)) \
  REQUIRED(CreateLocalOscHandler) \
  REQUIRED(CreateMIDIInput) \
  REQUIRED(CreateMIDIOutput) \
  REQUIRED(CreateNewMIDIItemInProj) \
  REQUIRED(CreateTakeAudioAccessor) \
  REQUIRED(CreateTrackAudioAccessor) \
  TYPED(CreateTrackSend, int, (MediaTrack* tr, MediaTrack* desttrInOptional)) \
  REQUIRED(CSurf_FlushUndo) \
  REQUIRED(CSurf_GetTouchState) \
  REQUIRED(CSurf_GoEnd) \
  REQUIRED(CSurf_GoStart) \
  REQUIRED(CSurf_NumTracks) \
  REQUIRED(CSurf_OnArrow) \
  REQUIRED(CSurf_OnFwd) \
  REQUIRED(CSurf_OnFXChange) \
  REQUIRED(CSurf_OnInputMonitorChange) \
  REQUIRED(CSurf_OnInputMonitorChangeEx) \
  REQUIRED(CSurf_OnMuteChange) \
  REQUIRED(CSurf_OnMuteChangeEx) \
  REQUIRED(CSurf_OnOscControlMessage) \
  REQUIRED(CSurf_OnPanChange) \
  REQUIRED(CSurf_OnPanChangeEx) \
  REQUIRED(CSurf_OnPause) \
  REQUIRED(CSurf_OnPlay) \
  REQUIRED(CSurf_OnPlayRateChange) \
  REQUIRED(CSurf_OnRecArmChange) \
  REQUIRED(CSurf_OnRecArmChangeEx) \
  REQUIRED(CSurf_OnRecord) \
  REQUIRED(CSurf_OnRecvPanChange) \
  REQUIRED(CSurf_OnRecvVolumeChange) \
  REQUIRED(CSurf_OnRew) \
  REQUIRED(CSurf_OnRewFwd) \
  REQUIRED(CSurf_OnScroll) \
  REQUIRED(CSurf_OnSelectedChange) \
  REQUIRED(CSurf_OnSendPanChange) \
  REQUIRED(CSurf_OnSendVolumeChange) \
  REQUIRED(CSurf_OnSoloChange) \
  REQUIRED(CSurf_OnSoloChangeEx) \
  REQUIRED(CSurf_OnStop) \
  REQUIRED(CSurf_OnTempoChange) \
  REQUIRED(CSurf_OnTrackSelection) \
  REQUIRED(CSurf_OnVolumeChange) \
  REQUIRED(CSurf_OnVolumeChangeEx) \
  REQUIRED(CSurf_OnWidthChange) \
  REQUIRED(CSurf_OnWidthChangeEx) \
  REQUIRED(CSurf_OnZoom) \
  REQUIRED(CSurf_ResetAllCachedVolPanStates) \
  REQUIRED(CSurf_ScrubAmt) \
  REQUIRED(CSurf_SetAutoMode) \
  REQUIRED(CSurf_SetPlayState) \
  REQUIRED(CSurf_SetRepeatState) \
  REQUIRED(CSurf_SetSurfaceMute) \
  REQUIRED(CSurf_SetSurfacePan) \
  REQUIRED(CSurf_SetSurfaceRecArm) \
  REQUIRED(CSurf_SetSurfaceSelected) \
  REQUIRED(CSurf_SetSurfaceSolo) \
  REQUIRED(CSurf_SetSurfaceVolume) \
  REQUIRED(CSurf_SetTrackListChange) \
  TYPED(CSurf_TrackFromID, MediaTrack*, (int idx, bool mcpView)) \
  REQUIRED(CSurf_TrackToID) \
  REQUIRED(DB2SLIDER) \
  REQUIRED(DeleteActionShortcut) \
  REQUIRED(DeleteEnvelopePointEx) \
  REQUIRED(DeleteEnvelopePointRange) \
  REQUIRED(DeleteEnvelopePointRangeEx) \
  REQUIRED(DeleteExtState) \
  TYPED(DeleteProjectMarker, bool, (ReaProject* proj, int markrgnindexnumber, bool isrgn)) \
  REQUIRED(DeleteProjectMarkerByIndex) \
  TYPED(DeleteTakeStretchMarkers, int, (MediaItem_Take* take, int idx, const int* countInOptional)) \
  TYPED(DeleteTempoTimeSigMarker, bool, (ReaProject* project, int markerindex)) \
  REQUIRED(DeleteTrack) \
  REQUIRED(DeleteTrackMediaItem) \
  REQUIRED(DestroyAudioAccessor) \
  REQUIRED(DestroyLocalOscHandler) \
  REQUIRED(DoActionShortcutDialog) \
  REQUIRED(Dock_UpdateDockID) \
  REQUIRED(DockIsChildOfDock) \
  REQUIRED(DockWindowActivate) \
  REQUIRED(DockWindowAdd) \
  REQUIRED(DockWindowAddEx) \
  REQUIRED(DockWindowRefresh) \
  REQUIRED(DockWindowRefreshForHWND) \
  REQUIRED(DockWindowRemove) \
  REQUIRED(DuplicateCustomizableMenu) \
  TYPED(EditTempoTimeSigMarker, bool, (ReaProject* project, int markerindex)) \
  REQUIRED(EnsureNotCompletelyOffscreen) \
  REQUIRED(EnumerateFiles) \
  REQUIRED(EnumerateSubdirectories) \
  TYPED(EnumPitchShiftModes, bool, (int mode, const char** strOut)) \
  TYPED(EnumPitchShiftSubModes, const char*, (int mode, int submode)) \
  TYPED(EnumProjectMarkers, int, (int idx, bool* isrgnOut, double* posOut, double* rgnendOut, const char** nameOut, int* markrgnindexnumberOut)) \
  REQUIRED(EnumProjectMarkers2) \
  TYPED(EnumProjectMarkers3, int, (ReaProject* proj, int idx, bool* isrgnOut, double* posOut, double* rgnendOut, const char** nameOut, int* markrgnindexnumberOut, int* colorOut)) \
  TYPED(EnumProjects, ReaProject*, (int idx, char* projfnOutOptional, int projfnOutOptional_sz)) \
  REQUIRED(EnumProjExtState) \
  REQUIRED(EnumRegionRenderMatrix) \
  REQUIRED(EnumTrackMIDIProgramNames) \
  REQUIRED(EnumTrackMIDIProgramNamesEx) \
  REQUIRED(Envelope_Evaluate) \
  TYPED(Envelope_FormatValue, void, (TrackEnvelope* env, double value, char* bufOut, int bufOut_sz)) \
  TYPED(Envelope_GetParentTake, MediaItem_Take*, (TrackEnvelope* env, int* indexOut, int* index2Out)) \
  TYPED(Envelope_GetParentTrack, MediaTrack*, (TrackEnvelope* env, int* indexOut, int* index2Out)) \
  REQUIRED(Envelope_SortPoints) \
  TYPED(Envelope_SortPointsEx, bool, (TrackEnvelope* envelope, int autoitem_idx)) \
  REQUIRED(ExecProcess) \
  REQUIRED(file_exists) \
  REQUIRED(FindTempoTimeSigMarker) \
  REQUIRED(format_timestr) \
  REQUIRED(format_timestr_len) \
  REQUIRED(format_timestr_pos) \
  REQUIRED(FreeHeapPtr) \
  REQUIRED(genGuid) \
  TYPED(get_config_var, void*, (const char* name, int* szOut)) \
  REQUIRED(get_config_var_string) \
  REQUIRED(get_ini_file) \
  REQUIRED(get_midi_config_var) \
  REQUIRED(GetActionShortcutDesc) \
  TYPED(GetActiveTake, MediaItem_Take*, (MediaItem* item)) \
  REQUIRED(GetAllProjectPlayStates) \
  REQUIRED(GetAppVersion) \
  REQUIRED(GetArmedCommand) \
  REQUIRED(GetAudioAccessorEndTime) \
  REQUIRED(GetAudioAccessorHash) \
  REQUIRED(GetAudioAccessorSamples) \
  REQUIRED(GetAudioAccessorStartTime) \
  REQUIRED(GetAudioDeviceInfo) \
  REQUIRED(GetColorTheme) \
  REQUIRED(GetColorThemeStruct) \
  REQUIRED(GetConfigWantsDock) \
  REQUIRED(GetContextMenu) \
  REQUIRED(GetCurrentProjectInLoadSave) \
  REQUIRED(GetCursorContext) \
  REQUIRED(GetCursorContext2) \
  TYPED(GetCursorPosition, double, ()) \
  TYPED(GetCursorPositionEx, double, (ReaProject* proj)) \
  REQUIRED(GetDisplayedMediaItemColor) \
  REQUIRED(GetDisplayedMediaItemColor2) \
  REQUIRED(GetEnvelopeInfo_Value) \
  TYPED(GetEnvelopeName, bool, (TrackEnvelope* env, char* bufOut, int bufOut_sz)) \
  REQUIRED(GetEnvelopePoint) \
  REQUIRED(GetEnvelopePointByTime) \
  REQUIRED(GetEnvelopePointByTimeEx) \
  TYPED(GetEnvelopePointEx, bool, (TrackEnvelope* envelope, int autoitem_idx, int ptidx, double* timeOut, double* valueOut, int* shapeOut, double* tensionOut, bool* selectedOut)) \
  REQUIRED(GetEnvelopeScalingMode) \
  TYPED(GetEnvelopeStateChunk, bool, (TrackEnvelope* env, char* strNeedBig, int strNeedBig_sz, bool isundoOptional)) \
  TYPED(GetExePath, const char*, ()) \
  REQUIRED(GetExtState) \
  TYPED(GetFocusedFX, int, (int* tracknumberOut, int* itemnumberOut, int* fxnumberOut)) \
  REQUIRED(GetFreeDiskSpaceForRecordPath) \
  TYPED(GetFXEnvelope, TrackEnvelope*, (MediaTrack* track, int fx, int param, bool create)) \
  REQUIRED(GetGlobalAutomationOverride) \
  TYPED(GetHZoomLevel, double, ()) \
  REQUIRED(GetIconThemePointer) \
  REQUIRED(GetIconThemeStruct) \
  TYPED(GetInputChannelName, const char*, (int channelIndex)) \
  REQUIRED(GetInputOutputLatency) \
  REQUIRED(GetItemEditingTime2) \
  REQUIRED(GetItemFromPoint) \
  TYPED(GetItemProjectContext, ReaProject*, (MediaItem* item)) \
  TYPED(GetItemStateChunk, bool, (MediaItem* item, char* strNeedBig, int strNeedBig_sz, bool isundoOptional)) \
  REQUIRED(GetLastColorThemeFile) \
  REQUIRED(GetLastMarkerAndCurRegion) \
  REQUIRED(GetLastTouchedFX) \
  TYPED(GetLastTouchedTrack, MediaTrack*, ()) \
  REQUIRED(GetMainHwnd) \
  REQUIRED(GetMasterMuteSoloFlags) \
  TYPED(GetMasterTrack, MediaTrack*, (ReaProject* proj)) \
  REQUIRED(GetMasterTrackVisibility) \
  REQUIRED(GetMaxMidiInputs) \
  REQUIRED(GetMaxMidiOutputs) \
  TYPED(GetMediaItem, MediaItem*, (ReaProject* proj, int itemidx)) \
  TYPED(GetMediaItem_Track, MediaTrack*, (MediaItem* item)) \
  TYPED(GetMediaItemInfo_Value, double, (MediaItem* item, const char* parmname)) \
  REQUIRED(GetMediaItemNumTakes) \
  TYPED(GetMediaItemTake, MediaItem_Take*, (MediaItem* item, int tk)) \
  TYPED(GetMediaItemTake_Item, MediaItem*, (MediaItem_Take* take)) \
  REQUIRED(GetMediaItemTake_Peaks) \
  TYPED(GetMediaItemTake_Source, PCM_source*, (MediaItem_Take* take)) \
  REQUIRED(GetMediaItemTake_Track) \
  TYPED(GetMediaItemTakeByGUID, MediaItem_Take*, (ReaProject* project, const TGUID* guid)) \
  TYPED(GetMediaItemTakeInfo_Value, double, (MediaItem_Take* take, const char* parmname)) \
  REQUIRED(GetMediaItemTrack) \
  REQUIRED(GetMediaSourceFileName) \
  REQUIRED(GetMediaSourceLength) \
  REQUIRED(GetMediaSourceNumChannels) \
  REQUIRED(GetMediaSourceParent) \
  REQUIRED(GetMediaSourceSampleRate) \
  REQUIRED(GetMediaSourceType) \
  TYPED(GetMediaTrackInfo_Value, double, (MediaTrack* tr, const char* parmname)) \
  TYPED(GetMIDIInputName, bool, (int dev, char* nameout, int nameout_sz)) \
  TYPED(GetMIDIOutputName, bool, (int dev, char* nameout, int nameout_sz)) \
  REQUIRED(GetMixerScroll) \
  REQUIRED(GetMouseModifier) \
  REQUIRED(GetMousePosition) \
  TYPED(GetNumAudioInputs, int, ()) \
  REQUIRED(GetNumAudioOutputs) \
  TYPED(GetNumMIDIInputs, int, ()) \
  TYPED(GetNumMIDIOutputs, int, ()) \
  REQUIRED(GetNumTracks) \
  REQUIRED(GetOS) \
  TYPED(GetOutputChannelName, const char*, (int channelIndex)) \
  REQUIRED(GetOutputLatency) \
  REQUIRED(GetParentTrack) \
  REQUIRED(GetPeakFileName) \
  REQUIRED(GetPeakFileNameEx) \
  REQUIRED(GetPeakFileNameEx2) \
  REQUIRED(GetPeaksBitmap) \
  TYPED(GetPlayPosition, double, ()) \
  TYPED(GetPlayPosition2, double, ()) \
  TYPED(GetPlayPosition2Ex, double, (ReaProject* proj)) \
  REQUIRED(GetPlayPositionEx) \
  TYPED(GetPlayState, int, ()) \
  TYPED(GetPlayStateEx, int, (ReaProject* proj)) \
  REQUIRED(GetPreferredDiskReadMode) \
  REQUIRED(GetPreferredDiskReadModePeak) \
  REQUIRED(GetPreferredDiskWriteMode) \
  TYPED(GetProjectLength, double, (ReaProject* proj)) \
  TYPED(GetProjectName, void, (ReaProject* proj, char* buf, int buf_sz)) \
  REQUIRED(GetProjectPath) \
  REQUIRED(GetProjectPathEx) \
  REQUIRED(GetProjectStateChangeCount) \
  TYPED(GetProjectTimeOffset, double, (ReaProject* proj, bool rndframe)) \
  REQUIRED(GetProjectTimeSignature) \
  TYPED(GetProjectTimeSignature2, void, (ReaProject* proj, double* bpmOut, double* bpiOut)) \
  TYPED(GetProjExtState, int, (ReaProject* proj, const char* extname, const char* key, char* valOutNeedBig, int valOutNeedBig_sz)) \
  TYPED(GetResourcePath, const char*, ()) \
  TYPED(GetSelectedEnvelope, TrackEnvelope*, (ReaProject* proj)) \
  TYPED(GetSelectedMediaItem, MediaItem*, (ReaProject* proj, int selitem)) \
  TYPED(GetSelectedTrack, MediaTrack*, (ReaProject* proj, int seltrackidx)) \
  REQUIRED(GetSelectedTrack2) \
  TYPED(GetSelectedTrackEnvelope, TrackEnvelope*, (ReaProject* proj)) \
  REQUIRED(GetSet_ArrangeView2) \
  REQUIRED(GetSet_LoopTimeRange) \
  TYPED(GetSet_LoopTimeRange2, void, (ReaProject* proj, bool isSet, bool isLoop, double* startOut, double* endOut, bool allowautoseek)) \
  TYPED(GetSetAutomationItemInfo, double, (TrackEnvelope* env, int autoitem_idx, const char* desc, double value, bool is_set)) \
  TYPED(GetSetAutomationItemInfo_String, bool, (TrackEnvelope* env, int autoitem_idx, const char* desc, char* valuestrNeedBig, bool is_set)) \
  REQUIRED(GetSetEnvelopeInfo_String) \
  REQUIRED(GetSetEnvelopeState) \
  REQUIRED(GetSetEnvelopeState2) \
  REQUIRED(GetSetItemState) \
  REQUIRED(GetSetItemState2) \
  REQUIRED(GetSetMediaItemInfo) \
  REQUIRED(GetSetMediaItemInfo_String) \
  TYPED(GetSetMediaItemTakeInfo, void*, (MediaItem_Take* tk, const char* parmname, void* setNewValue)) \
  REQUIRED(GetSetMediaItemTakeInfo_String) \
  TYPED(GetSetMediaTrackInfo, void*, (MediaTrack* tr, const char* parmname, void* setNewValue)) \
  REQUIRED(GetSetMediaTrackInfo_String) \
  REQUIRED(GetSetObjectState) \
  REQUIRED(GetSetObjectState2) \
  REQUIRED(GetSetProjectAuthor) \
  TYPED(GetSetProjectGrid, int, (ReaProject* project, bool set, double* divisionInOutOptional, int* swingmodeInOutOptional, double* swingamtInOutOptional)) \
  REQUIRED(GetSetProjectInfo) \
  REQUIRED(GetSetProjectInfo_String) \
  REQUIRED(GetSetProjectNotes) \
  REQUIRED(GetSetRepeat) \
  REQUIRED(GetSetRepeatEx) \
  REQUIRED(GetSetTrackGroupMembership) \
  REQUIRED(GetSetTrackGroupMembershipHigh) \
  REQUIRED(GetSetTrackMIDISupportFile) \
  TYPED(GetSetTrackSendInfo, void*, (MediaTrack* tr, int category, int sendidx, const char* parmname, void* setNewValue)) \
  REQUIRED(GetSetTrackSendInfo_String) \
  REQUIRED(GetSetTrackState) \
  REQUIRED(GetSetTrackState2) \
  REQUIRED(GetSubProjectFromSource) \
  REQUIRED(GetTake) \
  TYPED(GetTakeEnvelope, TrackEnvelope*, (MediaItem_Take* take, int envidx)) \
  TYPED(GetTakeEnvelopeByName, TrackEnvelope*, (MediaItem_Take* take, const char* envname)) \
  TYPED(GetTakeName, const char*, (MediaItem_Take* take)) \
  TYPED(GetTakeNumStretchMarkers, int, (MediaItem_Take* take)) \
  TYPED(GetTakeStretchMarker, int, (MediaItem_Take* take, int idx, double* posOut, double* srcposOutOptional)) \
  TYPED(GetTakeStretchMarkerSlope, double, (MediaItem_Take* take, int idx)) \
  REQUIRED(GetTCPFXParm) \
  REQUIRED(GetTempoMatchPlayRate) \
  TYPED(GetTempoTimeSigMarker, bool, (ReaProject* proj, int ptidx, double* timeposOut, int* measureposOut, double* beatposOut, double* bpmOut, int* timesig_numOut, int* timesig_denomOut, bool* lineartempoOut)) \
  REQUIRED(GetToggleCommandState) \
  REQUIRED(GetToggleCommandState2) \
  REQUIRED(GetToggleCommandStateEx) \
  REQUIRED(GetToggleCommandStateThroughHooks) \
  REQUIRED(GetTooltipWindow) \
  TYPED(GetTrack, MediaTrack*, (ReaProject* proj, int trackidx)) \
  REQUIRED(GetTrackAutomationMode) \
  REQUIRED(GetTrackColor) \
  REQUIRED(GetTrackDepth) \
  TYPED(GetTrackEnvelope, TrackEnvelope*, (MediaTrack* track, int envidx)) \
  TYPED(GetTrackEnvelopeByChunkName, TrackEnvelope*, (MediaTrack* tr, const char* cfgchunkname)) \
  TYPED(GetTrackEnvelopeByName, TrackEnvelope*, (MediaTrack* track, const char* envname)) \
  REQUIRED(GetTrackFromPoint) \
  TYPED(GetTrackGUID, TGUID*, (MediaTrack* track)) \
  TYPED(GetTrackInfo, const char*, (std::intptr_t track, int* flags)) \
  TYPED(GetTrackMediaItem, MediaItem*, (MediaTrack* tr, int itemidx)) \
  REQUIRED(GetTrackMIDILyrics) \
  REQUIRED(GetTrackMIDINoteName) \
  TYPED(GetTrackMIDINoteNameEx, const char*, (ReaProject* proj, MediaTrack* track, int pitch, int chan)) \
  REQUIRED(GetTrackMIDINoteRange) \
  TYPED(GetTrackName, bool, (MediaTrack* track, char* bufOut, int bufOut_sz)) \
  TYPED(GetTrackNumMediaItems, int, (MediaTrack* tr)) \
  TYPED(GetTrackNumSends, int, (MediaTrack* tr, int category)) \
  REQUIRED(GetTrackReceiveName) \
  REQUIRED(GetTrackReceiveUIMute) \
  REQUIRED(GetTrackReceiveUIVolPan) \
  TYPED(GetTrackSendInfo_Value, double, (MediaTrack* tr, int category, int sendidx, const char* parmname)) \
  REQUIRED(GetTrackSendName) \
  REQUIRED(GetTrackSendUIMute) \
  REQUIRED(GetTrackSendUIVolPan) \
  REQUIRED(GetTrackState) \
  TYPED(GetTrackStateChunk, bool, (MediaTrack* track, char* strNeedBig, int strNeedBig_sz, bool isundoOptional)) \
  REQUIRED(GetTrackUIMute) \
  REQUIRED(GetTrackUIPan) \
  REQUIRED(GetTrackUIVolPan) \
  REQUIRED(GetUnderrunTime) \
  REQUIRED(GetUserFileNameForRead) \
  REQUIRED(GetUserInputs) \
  REQUIRED(GoToMarker) \
  REQUIRED(GoToRegion) \
  REQUIRED(GR_SelectColor) \
  REQUIRED(GSC_mainwnd) \
  TYPED(guidToString, void, (const TGUID* guid, char* destNeed64)) \
  REQUIRED(HasExtState) \
  REQUIRED(HasTrackMIDIPrograms) \
  REQUIRED(HasTrackMIDIProgramsEx) \
  REQUIRED(Help_Set) \
  REQUIRED(HiresPeaksFromSource) \
  REQUIRED(image_resolve_fn) \
  TYPED(InsertAutomationItem, int, (TrackEnvelope* env, int pool_id, double position, double length)) \
  REQUIRED(InsertEnvelopePoint) \
  TYPED(InsertEnvelopePointEx, bool, (TrackEnvelope* envelope, int autoitem_idx, double time, double value, int shape, double tension, bool selected, bool* noSortInOptional)) \
  REQUIRED(InsertMedia) \
  REQUIRED(InsertMediaSection) \
  REQUIRED(InsertTrackAtIndex) \
  REQUIRED(IsInRealTimeAudio) \
  REQUIRED(IsItemTakeActiveForPlayback) \
  REQUIRED(IsMediaExtension) \
  TYPED(IsMediaItemSelected, bool, (MediaItem* item)) \
  REQUIRED(IsProjectDirty) \
  REQUIRED(IsREAPER) \
  TYPED(IsTrackSelected, bool, (MediaTrack* track)) \
  REQUIRED(IsTrackVisible) \
  REQUIRED(joystick_create) \
  REQUIRED(joystick_destroy) \
  REQUIRED(joystick_enum) \
  REQUIRED(joystick_getaxis) \
  REQUIRED(joystick_getbuttonmask) \
  REQUIRED(joystick_getinfo) \
  REQUIRED(joystick_getpov) \
  REQUIRED(joystick_update) \
  REQUIRED(kbd_enumerateActions) \
  REQUIRED(kbd_formatKeyName) \
  REQUIRED(kbd_getCommandName) \
  REQUIRED(kbd_getTextFromCmd) \
  REQUIRED(KBD_OnMainActionEx) \
  REQUIRED(kbd_OnMidiEvent) \
  REQUIRED(kbd_OnMidiList) \
  REQUIRED(kbd_ProcessActionsMenu) \
  TYPED(kbd_processMidiEventActionEx, bool, (TMidiEventRecord* evt, KbdSectionInfo* section, platform::Hwnd hwndCtx)) \
  REQUIRED(kbd_reprocessMenu) \
  REQUIRED(kbd_RunCommandThroughHooks) \
  REQUIRED(kbd_translateAccelerator) \
  REQUIRED(kbd_translateMouse) \
  REQUIRED(LICE__Destroy) \
  REQUIRED(LICE__DestroyFont) \
  REQUIRED(LICE__DrawText) \
  REQUIRED(LICE__GetBits) \
  REQUIRED(LICE__GetDC) \
  REQUIRED(LICE__GetHeight) \
  REQUIRED(LICE__GetRowSpan) \
  REQUIRED(LICE__GetWidth) \
  REQUIRED(LICE__IsFlipped) \
  REQUIRED(LICE__resize) \
  REQUIRED(LICE__SetBkColor) \
  REQUIRED(LICE__SetFromHFont) \
  REQUIRED(LICE__SetTextColor) \
  REQUIRED(LICE__SetTextCombineMode) \
  REQUIRED(LICE_Arc) \
  REQUIRED(LICE_Blit) \
  REQUIRED(LICE_Blur) \
  REQUIRED(LICE_BorderedRect) \
  REQUIRED(LICE_Circle) \
  REQUIRED(LICE_Clear) \
  REQUIRED(LICE_ClearRect) \
  REQUIRED(LICE_ClipLine) \
  REQUIRED(LICE_Copy) \
  REQUIRED(LICE_CreateBitmap) \
  REQUIRED(LICE_CreateFont) \
  REQUIRED(LICE_DrawCBezier) \
  REQUIRED(LICE_DrawChar) \
  REQUIRED(LICE_DrawGlyph) \
  REQUIRED(LICE_DrawRect) \
  REQUIRED(LICE_DrawText) \
  REQUIRED(LICE_FillCBezier) \
  REQUIRED(LICE_FillCircle) \
  REQUIRED(LICE_FillConvexPolygon) \
  REQUIRED(LICE_FillRect) \
  REQUIRED(LICE_FillTrapezoid) \
  REQUIRED(LICE_FillTriangle) \
  REQUIRED(LICE_GetPixel) \
  REQUIRED(LICE_GradRect) \
  REQUIRED(LICE_Line) \
  REQUIRED(LICE_LineInt) \
  REQUIRED(LICE_LoadPNG) \
  REQUIRED(LICE_LoadPNGFromResource) \
  REQUIRED(LICE_MeasureText) \
  REQUIRED(LICE_MultiplyAddRect) \
  REQUIRED(LICE_PutPixel) \
  REQUIRED(LICE_RotatedBlit) \
  REQUIRED(LICE_RoundRect) \
  REQUIRED(LICE_ScaledBlit) \
  REQUIRED(LICE_SimpleFill) \
  REQUIRED(Loop_OnArrow) \
  TYPED(Main_OnCommand, void, (int command, int flag)) \
  REQUIRED(Main_OnCommandEx) \
  TYPED(Main_openProject, void, (const char* name)) \
  REQUIRED(Main_SaveProject) \
  REQUIRED(Main_UpdateLoopInfo) \
  REQUIRED(MarkProjectDirty) \
  REQUIRED(MarkTrackItemsDirty) \
  TYPED(Master_GetPlayRate, double, (ReaProject* project)) \
  REQUIRED(Master_GetPlayRateAtTime) \
  REQUIRED(Master_GetTempo) \
  REQUIRED(Master_NormalizePlayRate) \
  REQUIRED(Master_NormalizeTempo) \
  REQUIRED(MB) \
  REQUIRED(MediaItemDescendsFromTrack) \
  TYPED(MIDI_CountEvts, int, (MediaItem_Take* take, int* notecntOut, int* ccevtcntOut, int* textsyxevtcntOut)) \
  TYPED(MIDI_DeleteCC, bool, (MediaItem_Take* take, int ccidx)) \
  REQUIRED(MIDI_DeleteEvt) \
  TYPED(MIDI_DeleteNote, bool, (MediaItem_Take* take, int noteidx)) \
  TYPED(MIDI_DeleteTextSysexEvt, bool, (MediaItem_Take* take, int textsyxevtidx)) \
  REQUIRED(MIDI_DisableSort) \
  TYPED(MIDI_EnumSelCC, int, (MediaItem_Take* take, int ccidx)) \
  REQUIRED(MIDI_EnumSelEvts) \
  TYPED(MIDI_EnumSelNotes, int, (MediaItem_Take* take, int noteidx)) \
  TYPED(MIDI_EnumSelTextSysexEvts, int, (MediaItem_Take* take, int textsyxidx)) \
  REQUIRED(MIDI_eventlist_Create) \
  REQUIRED(MIDI_eventlist_Destroy) \
  REQUIRED(MIDI_GetAllEvts) \
  TYPED(MIDI_GetCC, bool, (MediaItem_Take* take, int ccidx, bool* selectedOut, bool* mutedOut, double* ppqposOut, int* chanmsgOut, int* chanOut, int* msg2Out, int* msg3Out)) \
  TYPED(MIDI_GetCCShape, bool, (MediaItem_Take* take, int ccidx, int* shapeOut, double* beztensionOut)) \
  REQUIRED(MIDI_GetEvt) \
  TYPED(MIDI_GetGrid, double, (MediaItem_Take* take, double* swingOutOptional, double* noteLenOutOptional)) \
  TYPED(MIDI_GetHash, bool, (MediaItem_Take* take, bool notesonly, char* hashOut, int hashOut_sz)) \
  TYPED(MIDI_GetNote, bool, (MediaItem_Take* take, int noteidx, bool* selectedOut, bool* mutedOut, double* startppqposOut, double* endppqposOut, int* chanOut, int* pitchOut, int* velOut)) \
  REQUIRED(MIDI_GetPPQPos_EndOfMeasure) \
  REQUIRED(MIDI_GetPPQPos_StartOfMeasure) \
  REQUIRED(MIDI_GetPPQPosFromProjQN) \
  TYPED(MIDI_GetPPQPosFromProjTime, double, (MediaItem_Take* take, double projtime)) \
  REQUIRED(MIDI_GetProjQNFromPPQPos) \
  TYPED(MIDI_GetProjTimeFromPPQPos, double, (MediaItem_Take* take, double ppqpos)) \
  TYPED(MIDI_GetScale, bool, (MediaItem_Take* take, int* rootOut, int* scaleOut, char* name, int name_sz)) \
  TYPED(MIDI_GetTextSysexEvt, bool, (MediaItem_Take* take, int textsyxevtidx, bool* selectedOutOptional, bool* mutedOutOptional, double* ppqposOutOptional, int* typeOutOptional, char* msgOptional, int* msgOptional_sz)) \
  REQUIRED(MIDI_GetTrackHash) \
  TYPED(MIDI_InsertCC, bool, (MediaItem_Take* take, bool selected, bool muted, double ppqpos, int chanmsg, int chan, int msg2, int msg3)) \
  REQUIRED(MIDI_InsertEvt) \
  TYPED(MIDI_InsertNote, bool, (MediaItem_Take* take, bool selected, bool muted, double startppqpos, double endppqpos, int chan, int pitch, int vel, const bool* noSortInOptional)) \
  TYPED(MIDI_InsertTextSysexEvt, bool, (MediaItem_Take* take, bool selected, bool muted, double ppqpos, int type, const char* bytestr, int bytestr_sz)) \
  REQUIRED(midi_reinit) \
  TYPED(MIDI_SelectAll, void, (MediaItem_Take* take, bool select)) \
  REQUIRED(MIDI_SetAllEvts) \
  TYPED(MIDI_SetCC, bool, (MediaItem_Take* take, int ccidx, const bool* selectedInOptional, const bool* mutedInOptional, const double* ppqposInOptional, const int* chanmsgInOptional, const int* chanInOptional, const int* msg2InOptional, const int* msg3InOptional, const bool* noSortInOptional)) \
  TYPED(MIDI_SetCCShape, bool, (MediaItem_Take* take, int ccidx, int shape, double beztension, const bool* noSortInOptional)) \
  REQUIRED(MIDI_SetEvt) \
  REQUIRED(MIDI_SetItemExtents) \
  TYPED(MIDI_SetNote, bool, (MediaItem_Take* take, int noteidx, const bool* selectedInOptional, const bool* mutedInOptional, const double* startppqposInOptional, const double* endppqposInOptional, const int* chanInOptional, const int* pitchInOptional, const int* velInOptional, const bool* noSortInOptional)) \
  TYPED(MIDI_SetTextSysexEvt, bool, (MediaItem_Take* take, int textsyxevtidx, const bool* selectedInOptional, const bool* mutedInOptional, const double* ppqposInOptional, const int* typeInOptional, const char* msgOptional, int msgOptional_sz, const bool* noSortInOptional)) \
  TYPED(MIDI_Sort, void, (MediaItem_Take* take)) \
  TYPED(MIDIEditor_GetActive, platform::Hwnd, ()) \
  TYPED(MIDIEditor_GetMode, int, (platform::Hwnd midieditor)) \
  TYPED(MIDIEditor_GetSetting_int, int, (platform::Hwnd midieditor, const char* setting_desc)) \
  TYPED(MIDIEditor_GetSetting_str, bool, (platform::Hwnd midieditor, const char* setting_desc, char* buf, int buf_sz)) \
  TYPED(MIDIEditor_GetTake, MediaItem_Take*, (platform::Hwnd midieditor)) \
  REQUIRED(MIDIEditor_LastFocused_OnCommand) \
  REQUIRED(MIDIEditor_OnCommand) \
  TYPED(MIDIEditor_SetSetting_int, bool, (platform::Hwnd midieditor, const char* setting_desc, int setting)) \
  REQUIRED(mkpanstr) \
  REQUIRED(mkvolpanstr) \
  REQUIRED(mkvolstr) \
  REQUIRED(MoveEditCursor) \
  REQUIRED(MoveMediaItemToTrack) \
  REQUIRED(MuteAllTracks) \
  REQUIRED(my_getViewport) \
  REQUIRED(NamedCommandLookup) \
  REQUIRED(OnPauseButton) \
  TYPED(OnPauseButtonEx, void, (ReaProject* proj)) \
  TYPED(OnPlayButton, void, ()) \
  REQUIRED(OnPlayButtonEx) \
  TYPED(OnStopButton, void, ()) \
  TYPED(OnStopButtonEx, void, (ReaProject* proj)) \
  REQUIRED(OpenColorThemeFile) \
  REQUIRED(OpenMediaExplorer) \
  REQUIRED(OscLocalMessageToHost) \
  REQUIRED(parse_timestr) \
  REQUIRED(parse_timestr_len) \
  REQUIRED(parse_timestr_pos) \
  REQUIRED(parsepanstr) \
  REQUIRED(PCM_Sink_Create) \
  REQUIRED(PCM_Sink_CreateEx) \
  REQUIRED(PCM_Sink_CreateMIDIFile) \
  REQUIRED(PCM_Sink_CreateMIDIFileEx) \
  REQUIRED(PCM_Sink_Enum) \
  REQUIRED(PCM_Sink_GetExtension) \
  REQUIRED(PCM_Sink_ShowConfig) \
  REQUIRED(PCM_Source_CreateFromFile) \
  TYPED(PCM_Source_CreateFromFileEx, PCM_source*, (const char* filename, bool forcenoMidiImp)) \
  REQUIRED(PCM_Source_CreateFromSimple) \
  TYPED(PCM_Source_CreateFromType, PCM_source*, (const char* sourcetype)) \
  TYPED(PCM_Source_Destroy, void, (PCM_source* src)) \
  REQUIRED(PCM_Source_GetPeaks) \
  TYPED(PCM_Source_GetSectionInfo, bool, (PCM_source* src, double* offsOut, double* lenOut, bool* revOut)) \
  REQUIRED(PeakBuild_Create) \
  REQUIRED(PeakBuild_CreateEx) \
  REQUIRED(PeakGet_Create) \
  REQUIRED(PitchShiftSubModeMenu) \
  REQUIRED(PlayPreview) \
  REQUIRED(PlayPreviewEx) \
  REQUIRED(PlayTrackPreview) \
  REQUIRED(PlayTrackPreview2) \
  REQUIRED(PlayTrackPreview2Ex) \
  TYPED(plugin_getapi, void*, (const char* name)) \
  REQUIRED(plugin_getFilterList) \
  REQUIRED(plugin_getImportableProjectFilterList) \
  REQUIRED(plugin_register) \
  REQUIRED(PluginWantsAlwaysRunFx) \
  REQUIRED(PreventUIRefresh) \
  REQUIRED(projectconfig_var_addr) \
  REQUIRED(projectconfig_var_getoffs) \
  REQUIRED(realloc_cmd_ptr) \
  REQUIRED(ReaperGetPitchShiftAPI) \
  REQUIRED(ReaScriptError) \
  REQUIRED(RecursiveCreateDirectory) \
  REQUIRED(reduce_open_files) \
  REQUIRED(RefreshToolbar) \
  REQUIRED(RefreshToolbar2) \
  REQUIRED(relative_fn) \
  TYPED(RemoveTrackSend, bool, (MediaTrack* tr, int category, int sendidx)) \
  REQUIRED(RenderFileSection) \
  TYPED(ReorderSelectedTracks, bool, (int beforeTrackIdx, int makePrevFolder)) \
  REQUIRED(Resample_EnumModes) \
  REQUIRED(Resampler_Create) \
  REQUIRED(resolve_fn) \
  REQUIRED(resolve_fn2) \
  REQUIRED(ReverseNamedCommandLookup) \
  REQUIRED(ScaleFromEnvelopeMode) \
  REQUIRED(ScaleToEnvelopeMode) \
  REQUIRED(screenset_register) \
  REQUIRED(screenset_registerNew) \
  REQUIRED(screenset_unregister) \
  REQUIRED(screenset_unregisterByParam) \
  REQUIRED(screenset_updateLastFocus) \
  REQUIRED(SectionFromUniqueID) \
  REQUIRED(SelectAllMediaItems) \
  REQUIRED(SelectProjectInstance) \
  REQUIRED(SendLocalOscMessage) \
  REQUIRED(SetActiveTake) \
  REQUIRED(SetAutomationMode) \
  REQUIRED(SetCurrentBPM) \
  TYPED(SetCursorContext, void, (int mode, TrackEnvelope* envelopeOptional)) \
  REQUIRED(SetEditCurPos) \
  TYPED(SetEditCurPos2, void, (ReaProject* proj, double time, bool moveview, bool seekplay)) \
  REQUIRED(SetEnvelopePoint) \
  TYPED(SetEnvelopePointEx, bool, (TrackEnvelope* envelope, int autoitem_idx, int ptidx, double* timeInOptional, double* valueInOptional, int* shapeInOptional, double* tensionInOptional, bool* selectedInOptional, bool* noSortInOptional)) \
  TYPED(SetEnvelopeStateChunk, bool, (TrackEnvelope* env, const char* str, bool isundoOptional)) \
  REQUIRED(SetExtState) \
  REQUIRED(SetGlobalAutomationOverride) \
  TYPED(SetItemStateChunk, bool, (MediaItem* item, const char* str, bool isundoOptional)) \
  REQUIRED(SetMasterTrackVisibility) \
  TYPED(SetMediaItemInfo_Value, bool, (MediaItem* item, const char* parmname, double newvalue)) \
  TYPED(SetMediaItemLength, bool, (MediaItem* item, double length, bool refreshUI)) \
  REQUIRED(SetMediaItemPosition) \
  TYPED(SetMediaItemSelected, void, (MediaItem* item, bool selected)) \
  REQUIRED(SetMediaItemTake_Source) \
  TYPED(SetMediaItemTakeInfo_Value, bool, (MediaItem_Take* take, const char* parmname, double newvalue)) \
  TYPED(SetMediaTrackInfo_Value, bool, (MediaTrack* tr, const char* parmname, double newvalue)) \
  TYPED(SetMIDIEditorGrid, void, (ReaProject* project, double division)) \
  REQUIRED(SetMixerScroll) \
  REQUIRED(SetMouseModifier) \
  REQUIRED(SetOnlyTrackSelected) \
  REQUIRED(SetProjectGrid) \
  TYPED(SetProjectMarker, bool, (int markrgnindexnumber, bool isrgn, double pos, double rgnend, const char* name)) \
  TYPED(SetProjectMarker2, bool, (ReaProject* proj, int markrgnindexnumber, bool isrgn, double pos, double rgnend, const char* name)) \
  TYPED(SetProjectMarker3, bool, (ReaProject* proj, int markrgnindexnumber, bool isrgn, double pos, double rgnend, const char* name, int color)) \
  REQUIRED(SetProjectMarker4) \
  REQUIRED(SetProjectMarkerByIndex) \
  REQUIRED(SetProjectMarkerByIndex2) \
  TYPED(SetProjExtState, int, (ReaProject* proj, const char* extname, const char* key, const char* value)) \
  REQUIRED(SetRegionRenderMatrix) \
  REQUIRED(SetRenderLastError) \
  TYPED(SetTakeStretchMarker, int, (MediaItem_Take* take, int idx, double pos, const double* srcposInOptional)) \
  TYPED(SetTakeStretchMarkerSlope, bool, (MediaItem_Take* take, int idx, double slope)) \
  TYPED(SetTempoTimeSigMarker, bool, (ReaProject* proj, int ptidx, double timepos, int measurepos, double beatpos, double bpm, int timesig_num, int timesig_denom, bool lineartempo)) \
  REQUIRED(SetToggleCommandState) \
  REQUIRED(SetTrackAutomationMode) \
  REQUIRED(SetTrackColor) \
  REQUIRED(SetTrackMIDILyrics) \
  REQUIRED(SetTrackMIDINoteName) \
  REQUIRED(SetTrackMIDINoteNameEx) \
  TYPED(SetTrackSelected, void, (MediaTrack* track, bool selected)) \
  TYPED(SetTrackSendInfo_Value, bool, (MediaTrack* tr, int category, int sendidx, const char* parmname, double newvalue)) \
  REQUIRED(SetTrackSendUIPan) \
  REQUIRED(SetTrackSendUIVol) \
  TYPED(SetTrackStateChunk, bool, (MediaTrack* track, const char* str, bool isundoOptional)) \
  REQUIRED(ShowActionList) \
  REQUIRED(ShowConsoleMsg) \
  TYPED(ShowMessageBox, int, (const char* msg, const char* title, int type)) \
  TYPED(ShowPopupMenu, void, (const char* name, int x, int y, platform::Hwnd hwndParent, void* ctx, int ctx2, int ctx3)) \
  REQUIRED(SLIDER2DB) \
  REQUIRED(SnapToGrid) \
  REQUIRED(SoloAllTracks) \
  REQUIRED(Splash_GetWnd) \
  REQUIRED(SplitMediaItem) \
  REQUIRED(StopPreview) \
  REQUIRED(StopTrackPreview) \
  REQUIRED(StopTrackPreview2) \
  TYPED(stringToGuid, void, (const char* text, TGUID* guid)) \
  TYPED(StuffMIDIMessage, void, (int mode, int msg1, int msg2, int msg3)) \
  TYPED(TakeFX_AddByName, int, (MediaItem_Take* take, const char* fxname, int instantiate)) \
  TYPED(TakeFX_CopyToTake, void, (MediaItem_Take* src, int src_fx, MediaItem_Take* dest_take, int dest_fx, bool is_move)) \
  TYPED(TakeFX_CopyToTrack, void, (MediaItem_Take* src, int src_fx, MediaTrack* dest_track, int dest_fx, bool is_move)) \
  TYPED(TakeFX_Delete, bool, (MediaItem_Take* take, int fx)) \
  TYPED(TakeFX_EndParamEdit, bool, (MediaItem_Take* take, int fx, int param)) \
  TYPED(TakeFX_FormatParamValue, bool, (MediaItem_Take* take, int fx, int param, double val, char* buf, int buf_sz)) \
  REQUIRED(TakeFX_FormatParamValueNormalized) \
  REQUIRED(TakeFX_GetChainVisible) \
  TYPED(TakeFX_GetCount, int, (MediaItem_Take* take)) \
  TYPED(TakeFX_GetEnabled, bool, (MediaItem_Take* take, int fx)) \
  TYPED(TakeFX_GetEnvelope, TrackEnvelope*, (MediaItem_Take* take, int fx, int param, bool create)) \
  TYPED(TakeFX_GetFloatingWindow, platform::Hwnd, (MediaItem_Take* take, int index)) \
  TYPED(TakeFX_GetFormattedParamValue, bool, (MediaItem_Take* take, int fx, int param, char* buf, int buf_sz)) \
  TYPED(TakeFX_GetFXGUID, TGUID*, (MediaItem_Take* take, int fx)) \
  TYPED(TakeFX_GetFXName, bool, (MediaItem_Take* take, int fx, char* buf, int buf_sz)) \
  TYPED(TakeFX_GetIOSize, int, (MediaItem_Take* take, int fx, int* inputPinsOut, int* outputPinsOut)) \
  TYPED(TakeFX_GetNamedConfigParm, bool, (MediaItem_Take* take, int fx, const char* parmname, char* bufOut, int bufOut_sz)) \
  TYPED(TakeFX_GetNumParams, int, (MediaItem_Take* take, int fx)) \
  TYPED(TakeFX_GetOffline, bool, (MediaItem_Take* take, int fx)) \
  TYPED(TakeFX_GetOpen, bool, (MediaItem_Take* take, int fx)) \
  REQUIRED(TakeFX_GetParam) \
  TYPED(TakeFX_GetParameterStepSizes, bool, (MediaItem_Take* take, int fx, int param, double* stepOut, double* smallstepOut, double* largestepOut, bool* istoggleOut)) \
  TYPED(TakeFX_GetParamEx, double, (MediaItem_Take* take, int fx, int param, double* minvalOut, double* maxvalOut, double* midvalOut)) \
  TYPED(TakeFX_GetParamName, bool, (MediaItem_Take* take, int fx, int param, char* buf, int buf_sz)) \
  TYPED(TakeFX_GetParamNormalized, double, (MediaItem_Take* take, int fx, int param)) \
  TYPED(TakeFX_GetPinMappings, int, (MediaItem_Take* take, int fx, int isoutput, int pin, int* high32Out)) \
  TYPED(TakeFX_GetPreset, bool, (MediaItem_Take* take, int fx, char* presetname, int presetname_sz)) \
  TYPED(TakeFX_GetPresetIndex, int, (MediaItem_Take* take, int fx, int* numberOfPresetsOut)) \
  REQUIRED(TakeFX_GetUserPresetFilename) \
  REQUIRED(TakeFX_NavigatePresets) \
  TYPED(TakeFX_SetEnabled, void, (MediaItem_Take* take, int fx, bool enabled)) \
  TYPED(TakeFX_SetNamedConfigParm, bool, (MediaItem_Take* take, int fx, const char* parmname, const char* value)) \
  TYPED(TakeFX_SetOffline, void, (MediaItem_Take* take, int fx, bool offline)) \
  TYPED(TakeFX_SetOpen, void, (MediaItem_Take* take, int fx, bool open)) \
  TYPED(TakeFX_SetParam, bool, (MediaItem_Take* take, int fx, int param, double val)) \
  TYPED(TakeFX_SetParamNormalized, bool, (MediaItem_Take* take, int fx, int param, double value)) \
  TYPED(TakeFX_SetPinMappings, bool, (MediaItem_Take* take, int fx, int isoutput, int pin, int low32bits, int hi32bits)) \
  TYPED(TakeFX_SetPreset, bool, (MediaItem_Take* take, int fx, const char* presetname)) \
  TYPED(TakeFX_SetPresetByIndex, bool, (MediaItem_Take* take, int fx, int idx)) \
  TYPED(TakeFX_Show, void, (MediaItem_Take* take, int index, int showFlag)) \
  TYPED(TakeIsMIDI, bool, (MediaItem_Take* take)) \
  REQUIRED(ThemeLayout_GetLayout) \
  REQUIRED(ThemeLayout_GetParameter) \
  REQUIRED(ThemeLayout_RefreshAll) \
  REQUIRED(ThemeLayout_SetLayout) \
  REQUIRED(ThemeLayout_SetParameter) \
  REQUIRED(time_precise) \
  REQUIRED(TimeMap2_beatsToTime) \
  REQUIRED(TimeMap2_GetDividedBpmAtTime) \
  REQUIRED(TimeMap2_GetNextChangeTime) \
  TYPED(TimeMap2_QNToTime, double, (ReaProject* proj, double qn)) \
  REQUIRED(TimeMap2_timeToBeats) \
  REQUIRED(TimeMap2_timeToQN) \
  REQUIRED(TimeMap_curFrameRate) \
  REQUIRED(TimeMap_GetDividedBpmAtTime) \
  REQUIRED(TimeMap_GetMeasureInfo) \
  REQUIRED(TimeMap_GetMetronomePattern) \
  TYPED(TimeMap_GetTimeSigAtTime, void, (ReaProject* proj, double time, int* timesigNumOut, int* timesigDenomOut, double* tempoOut)) \
  REQUIRED(TimeMap_QNToMeasures) \
  REQUIRED(TimeMap_QNToTime) \
  REQUIRED(TimeMap_QNToTime_abs) \
  REQUIRED(TimeMap_timeToQN) \
  REQUIRED(TimeMap_timeToQN_abs) \
  REQUIRED(ToggleTrackSendUIMute) \
  TYPED(Track_GetPeakHoldDB, double, (MediaTrack* track, int channel, bool clear)) \
  TYPED(Track_GetPeakInfo, double, (MediaTrack* track, int channel)) \
  REQUIRED(TrackCtl_SetToolTip) \
  TYPED(TrackFX_AddByName, int, (MediaTrack* track, const char* fxname, bool recFX, int instantiate)) \
  TYPED(TrackFX_CopyToTake, void, (MediaTrack* src, int src_fx, MediaItem_Take* dest_take, int dest_fx, bool is_move)) \
  TYPED(TrackFX_CopyToTrack, void, (MediaTrack* src, int src_fx, MediaTrack* dest_track, int dest_fx, bool is_move)) \
  TYPED(TrackFX_Delete, bool, (MediaTrack* track, int fx)) \
  TYPED(TrackFX_EndParamEdit, bool, (MediaTrack* track, int fx, int param)) \
  TYPED(TrackFX_FormatParamValue, bool, (MediaTrack* track, int fx, int param, double val, char* buf, int buf_sz)) \
  REQUIRED(TrackFX_FormatParamValueNormalized) \
  REQUIRED(TrackFX_GetByName) \
  REQUIRED(TrackFX_GetChainVisible) \
  TYPED(TrackFX_GetCount, int, (MediaTrack* track)) \
  TYPED(TrackFX_GetEnabled, bool, (MediaTrack* track, int fx)) \
  REQUIRED(TrackFX_GetEQ) \
  REQUIRED(TrackFX_GetEQBandEnabled) \
  REQUIRED(TrackFX_GetEQParam) \
  TYPED(TrackFX_GetFloatingWindow, platform::Hwnd, (MediaTrack* track, int index)) \
  TYPED(TrackFX_GetFormattedParamValue, bool, (MediaTrack* track, int fx, int param, char* buf, int buf_sz)) \
  TYPED(TrackFX_GetFXGUID, TGUID*, (MediaTrack* track, int fx)) \
  TYPED(TrackFX_GetFXName, bool, (MediaTrack* track, int fx, char* buf, int buf_sz)) \
  REQUIRED(TrackFX_GetInstrument) \
  TYPED(TrackFX_GetIOSize, int, (MediaTrack* track, int fx, int* inputPinsOut, int* outputPinsOut)) \
  TYPED(TrackFX_GetNamedConfigParm, bool, (MediaTrack* track, int fx, const char* parmname, char* bufOut, int bufOut_sz)) \
  TYPED(TrackFX_GetNumParams, int, (MediaTrack* track, int fx)) \
  TYPED(TrackFX_GetOffline, bool, (MediaTrack* track, int fx)) \
  TYPED(TrackFX_GetOpen, bool, (MediaTrack* track, int fx)) \
  REQUIRED(TrackFX_GetParam) \
  TYPED(TrackFX_GetParameterStepSizes, bool, (MediaTrack* track, int fx, int param, double* stepOut, double* smallstepOut, double* largestepOut, bool* istoggleOut)) \
  TYPED(TrackFX_GetParamEx, double, (MediaTrack* track, int fx, int param, double* minvalOut, double* maxvalOut, double* midvalOut)) \
  TYPED(TrackFX_GetParamName, bool, (MediaTrack* track, int fx, int param, char* buf, int buf_sz)) \
  TYPED(TrackFX_GetParamNormalized, double, (MediaTrack* track, int fx, int param)) \
  TYPED(TrackFX_GetPinMappings, int, (MediaTrack* track, int fx, int isoutput, int pin, int* high32Out)) \
  TYPED(TrackFX_GetPreset, bool, (MediaTrack* track, int fx, char* presetname, int presetname_sz)) \
  TYPED(TrackFX_GetPresetIndex, int, (MediaTrack* track, int fx, int* numberOfPresetsOut)) \
  REQUIRED(TrackFX_GetRecChainVisible) \
  TYPED(TrackFX_GetRecCount, int, (MediaTrack* track)) \
  REQUIRED(TrackFX_GetUserPresetFilename) \
  REQUIRED(TrackFX_NavigatePresets) \
  TYPED(TrackFX_SetEnabled, void, (MediaTrack* track, int fx, bool enabled)) \
  REQUIRED(TrackFX_SetEQBandEnabled) \
  REQUIRED(TrackFX_SetEQParam) \
  TYPED(TrackFX_SetNamedConfigParm, bool, (MediaTrack* track, int fx, const char* parmname, const char* value)) \
  TYPED(TrackFX_SetOffline, void, (MediaTrack* track, int fx, bool offline)) \
  TYPED(TrackFX_SetOpen, void, (MediaTrack* track, int fx, bool open)) \
  TYPED(TrackFX_SetParam, bool, (MediaTrack* track, int fx, int param, double val)) \
  TYPED(TrackFX_SetParamNormalized, bool, (MediaTrack* track, int fx, int param, double value)) \
  TYPED(TrackFX_SetPinMappings, bool, (MediaTrack* track, int fx, int isoutput, int pin, int low32bits, int hi32bits)) \
  TYPED(TrackFX_SetPreset, bool, (MediaTrack* track, int fx, const char* presetname)) \
  TYPED(TrackFX_SetPresetByIndex, bool, (MediaTrack* track, int fx, int idx)) \
  TYPED(TrackFX_Show, void, (MediaTrack* track, int index, int showFlag)) \
  REQUIRED(TrackList_AdjustWindows) \
  REQUIRED(TrackList_UpdateAllExternalSurfaces) \
  REQUIRED(Undo_BeginBlock) \
  TYPED(Undo_BeginBlock2, void, (ReaProject* proj)) \
  TYPED(Undo_CanRedo2, const char*, (ReaProject* proj)) \
  TYPED(Undo_CanUndo2, const char*, (ReaProject* proj)) \
  TYPED(Undo_DoRedo2, int, (ReaProject* proj)) \
  TYPED(Undo_DoUndo2, int, (ReaProject* proj)) \
  REQUIRED(Undo_EndBlock) \
  TYPED(Undo_EndBlock2, void, (ReaProject* proj, const char* descchange, int extraflags)) \
  REQUIRED(Undo_OnStateChange) \
  TYPED(Undo_OnStateChange2, void, (ReaProject* proj, const char* descchange)) \
  TYPED(Undo_OnStateChange_Item, void, (ReaProject* proj, const char* name, MediaItem* item)) \
  REQUIRED(Undo_OnStateChangeEx) \
  TYPED(Undo_OnStateChangeEx2, void, (ReaProject* proj, const char* descchange, int whichStates, int trackparm)) \
  REQUIRED(update_disk_counters) \
  TYPED(UpdateArrange, void, ()) \
  TYPED(UpdateItemInProject, void, (MediaItem* item)) \
  REQUIRED(UpdateTimeline) \
  TYPED(ValidatePtr, bool, (void* pointer, const char* ctypename)) \
  TYPED(ValidatePtr2, bool, (ReaProject* proj, void* pointer, const char* ctypename)) \
  REQUIRED(ViewPrefs) \
  TYPED(DeleteTakeMarker, bool, (MediaItem_Take* take, int idx)) \
  TYPED(GetNumTakeMarkers, int, (MediaItem_Take* take)) \
  TYPED(GetTakeMarker, double, (MediaItem_Take* take, int idx, char* nameOut, int nameOut_sz, int* colorOutOptional)) \
  TYPED(SetTakeMarker, int, (MediaItem_Take* take, int idx, const char* nameIn, double* srcposInOptional, int* colorInOptional)) \
  TYPED(LocalizeString, const char*, (const char* src_string, const char* section, int flagsOptional)) \
  OPTIONAL(TakeFX_GetParamFromIdent) \
  OPTIONAL(TakeFX_GetParamIdent) \
  OPTIONAL(TrackFX_GetParamFromIdent) \
  OPTIONAL(TrackFX_GetParamIdent)
// clang-format on
