// The operator state's interface contract as its documentation lists it:
// families with their properties and invokables, the typed properties,
// the constants, the notify signals and the signals in order. Kept by hand
// beside the contract tables, so that a slip in either shows up.
#pragma once

#include <vector>

namespace contract {

// Hand-kept expectations for the operator state's meta-object, held as plain data with no logic of
// their own. The family table gives each property and invokable name once, grouped by subject, and
// the later tables classify those same names by type, by constancy and by notify signal. What is
// too numerous to list by name is held as a count. The parts therefore have to agree: a property
// added, dropped or retyped touches its family, its type entry or count, the totals, and the
// constant or notify list unless it notifies through the general signal.
struct Family {
  // Free text that labels the group for a reader. It may hold commas or a remark in brackets, as
  // the recording entry does, so it is no identifier and nothing in these tables refers to a
  // family by it. The pointer is not owned: it has to point at storage that lives as long as the
  // table, which string literals do and the buffer of a temporary string would not.
  const char* name;
  // Has to stay ahead of the invokables, because each family is filled by position and both lists
  // have the same type: swapping the two members, or two brace lists in an entry, would still
  // compile and silently turn properties into methods. The name alone does not tell which list is
  // right. `showFillerDeckEqualizer` reads like a command but is listed here as a property, while
  // `showEqualizer` is an invokable and the property beside it is `equalizerVisible`.
  std::vector<const char*> properties;
  // Holds bare method names without parameters, so an overloaded method appears once however many
  // ways it can be called; `addAudienceOverlayField` is one entry here. Getter-like names belong
  // here too when they are called rather than bound: `socialSettings`, `socialHistory` and
  // `djVenueRows` are invokables, although `djProfileRows` in the same family as the last is a
  // property. Setters listed here, such as `setAudioOutputDeviceId`, do not by themselves make the
  // matching property writable.
  std::vector<const char*> invokables;
};

// Fifteen families whose property lists add up to 480 names and whose invokable lists add up to
// 377, the totals given further down. The first family, for instance, contributes 19 properties
// and 16 invokables, the second 15 and 8. A name goes into one family only, or those sums drift.
// Related names can sit apart: `songSearchVenueFilter` is with the profiles and venues while
// `cycleSongSearchVenueFilter` is with the library, and `exportLibraryPdf` is with the library
// while the text and CSV exports are with the service link. Search all families before adding a
// name.
inline const std::vector<Family> kFamilies = {
    {"shell, status, windows and layout",
     {
      "focusedWindow", "appVersion", "appReleaseDate", "status", "toastMessage", "toastSerial",
      "settingsDialogVisible", "aboutDialogVisible", "startupOpenWindows", "operatorWindowOpenMode",
      "settingsPaneIndex", "mainSingerColumnFraction", "mainQueueColumnFraction", "ruzazidPanelCollapsed",
      "fillerPanelCollapsed", "utilityPanelCollapsed", "showRemainingTime", "quitProtectionEnabled",
      "showAreaLabels"},
     {
      "launchSoundbench", "launchTideline", "toggleRuzazidPanelMode", "showSettingsDialog",
      "hideSettingsDialog", "showAboutDialog", "hideAboutDialog", "openStartupWindows",
      "flushControlSettings", "bringAllWindowsToFront", "openOperatorWindows", "raiseOperatorWindow",
      "persistShellLayout", "resetShellLayout", "setStartupOpenWindow", "startupOpenWindowEnabled"}},
    {"recording bridge (the recording controller is subsystem 38)",
     {
      "recording", "recordingDialogVisible", "recordingDestinationFolder", "recordingDefaultFormat",
      "recordingFormatOptions", "recordingSplitTracks", "recordingIncludeDeviceInputs",
      "recordingIncludeAppSources", "recordingAutoStartWithPerformance", "recordingOpenFolderAfterStop",
      "recordingArmed", "recordingStatus", "recordingLastFilePath", "recordingTrackRows",
      "recordingCapabilities"},
     {
      "showRecordingDialog", "hideRecordingDialog", "setRecordingDestinationFolderUrl",
      "resetRecordingDestinationFolder", "openRecordingDestinationFolder", "startRecording", "stopRecording",
      "openRecordingPreview"}},
    {"singers, rotation and queue",
     {
      "currentSinger", "armedPreviewRow", "queuedPreviewTitle", "queuedPreviewSinger",
      "queuedPreviewCdgPath", "queuedPreviewCdgFrameDataUrl", "selectedSingerHasQueuedSong",
      "selectedSingerReadyForPlayback", "selectedSingerPreviewTitle", "selectedSingerPreviewSinger",
      "selectedSingerPreviewCdgPath", "selectedSingerPreviewDurationMilliseconds", "tonightBarRows",
      "canStopAndMarkPlayed", "currentPerformanceSingers", "singerSongCountMode",
      "moveSingerToBottomWhenLive", "singerRotationInsertMode", "queueRemovesLoadedSongs",
      "rotationQueueDurationSeconds", "rotationQueueDurationText", "autoOpenSongPickerAfterSingerAdd",
      "closeSongPickerAfterQueue", "titleCaseSingerNames", "songCount", "undoCount", "redoCount",
      "selectedSingerIndex", "singers", "queue", "singerRows", "queueRows", "selectedSingerQueueRows"},
     {
      "queueSongById", "queueSongBefore", "addSinger", "addSingerWithRestore", "renameSinger",
      "deleteSinger", "deleteSingers", "moveSinger", "moveSingerBefore", "updateSingerState",
      "clearSingerQueue", "queuedPerformancePartners", "setQueuedPerformancePartners", "activateQueueEntry",
      "playQueueEntryNow", "removeQueueEntry", "removeQueueEntries", "moveQueueEntry", "moveQueueEntries",
      "moveQueueEntryBefore", "moveQueueEntriesBefore", "moveQueueEntryToTop", "readyQueuedSong",
      "moveStoppedQueueCard", "moveQueueEntriesToTop", "moveQueueEntriesToBottom", "moveQueueEntryToSinger",
      "revealQueueEntry", "revealQueueEntries", "queueEntryDurationText", "clearQueue",
      "confirmDuplicateQueueAction", "cancelDuplicateQueueAction", "confirmQueueActivation",
      "cancelQueueActivation", "stopAndMarkPlayed", "nextPerformance", "previousPerformance", "undo", "redo"}},
    {"karaoke playback, lyrics, equaliser, effects and audio output",
     {
      "mainAudioPipeline", "currentTitle", "currentArtist", "currentPath", "currentCdgPath",
      "presentationPositionMilliseconds", "lyricCues", "lyricProfile", "lyricLoadError",
      "mediaPreparationError", "embeddedLyricChoices", "embeddedLyricChoice", "currentMediaUrl",
      "currentMediaDevice", "playbackStatus", "playbackPositionMilliseconds", "playbackDurationMilliseconds",
      "lyricsSyncMilliseconds", "lyricsSyncLimit", "lyricsSyncStep", "playbackTempo", "playbackKeySemitones",
      "cdgFrameDataUrl", "equalizerVisible", "equalizerBandFrequencies", "equalizerGains",
      "equalizerMeterLevels", "equalizerBandsLocked", "mainEqualizerRouteEnabled", "echoMix",
      "echoDelayMilliseconds", "echoFeedback", "reverbMix", "reverbRoomSize", "chorusMix", "chorusRateHz",
      "chorusDepthMilliseconds", "musicEffects", "effectsTapBpm", "effectsTapCount", "effectsBeatBpm",
      "effectsBeatConfidence", "effectsBeatLevel", "effectsBeatSource", "effectsBeatPulse",
      "effectsTapOverrideActive", "effectPatternTapPulse", "armedEffectPattern", "activeEffectPattern",
      "mainAudioBufferOutput", "audioOutputOptions", "audioOutputDeviceId", "audioOutputDeviceName",
      "appVolume", "appOutputGain", "musicVolume", "masterVolumeAtStartup", "effectiveMusicVolume",
      "jogSeconds", "ruzazidSkipSeconds", "startStopProtection", "primaryPlaybackRecordingMode",
      "primaryPlaybackAutoplayMode", "safetyMode", "equalizerProfilesPersist",
      "equalizerResetOnProfileChange", "primaryPlaybackButtonTitle", "primaryPlaybackConfirmationText"},
     {
      "updatePresentationTime", "selectEmbeddedLyricChoice", "showLyrics", "showEqualizer",
      "setEqualizerBandGain", "shiftEqualizerBands", "resetEqualizer", "saveCurrentEqualizerAsSingerDefault",
      "loadSingerDefaultEqualizer", "resetSingerDefaultEqualizer", "tapEffectsTempo",
      "startEffectsTapOverride", "resetEffectsTapTempo", "armEffectPattern", "finishArmedEffectPattern",
      "tapArmedEffectPattern", "clearEffectPattern", "resetEffects", "setMusicEffect", "resetMusicEffects",
      "setMainAudioRouteVolume", "setAudioOutputDeviceId", "refreshAudioOutputDevices", "playPause",
      "activatePrimaryPlaybackControl", "startPrimaryPlayback", "confirmPrimaryPlaybackAction",
      "cancelPrimaryPlaybackAction", "stopPlayback", "finishCurrentPlayback", "updatePlaybackProgress",
      "seekPlayback", "requestPlaybackSeek", "jogPlayback", "resetPlaybackAdjustments",
      "reportPlaybackError"}},
    {"audience presentation",
     {
      "lyricPresentation", "audiencePerformanceActive", "audienceVisible", "audienceFullscreen",
      "audienceMarqueeEnabled", "audienceMarqueeText", "audienceMarqueeSpeed", "audienceMarqueeDirection",
      "audienceMarqueeSingerCount", "audienceMarqueeAtTop", "audienceMarqueeBackgroundColor",
      "audienceMarqueeTextColor", "audienceTextFields", "audienceTextFieldFontSizes",
      "audienceTextFieldXPositions", "audienceTextFieldYPositions", "audienceTextColors",
      "audienceTextBackgroundColors", "audienceTextBorderColors", "audienceTextFieldsEnabled",
      "audienceTextTransparencies", "audienceTextShadowStrength", "audienceBackgroundColor",
      "audienceImageOverlay", "audienceOverlayFields", "audienceBackgroundImagePath",
      "audienceBackgroundImages", "audienceBackgroundImageError", "audienceBackgroundImageUrl",
      "lyricDisplayScale", "singerLyricColors", "lyricDisplayColor", "audienceProgressBarColor",
      "audienceProgressBarThickness", "audienceProgressBarPosition", "audienceScreenNames",
      "audienceScreenIndex", "audienceScreenX", "audienceScreenY", "audienceNowPlayingLine",
      "audienceUpNextLine", "audiencePlaybackProgress", "upcomingAudienceAdSlots", "scheduledAudienceAds",
      "scheduledAudienceAdsJson", "scheduledAudienceAdMinimumIntervalSeconds",
      "scheduledAudienceAdIntervalSeconds", "scheduledAudienceAdDurationSeconds",
      "activeScheduledAudienceAd", "activeScheduledAudienceAdTitle", "activeScheduledAudienceAdPlacement",
      "activeScheduledAudienceAdMediaType", "activeScheduledAudienceAdText",
      "activeScheduledAudienceAdMediaPath", "activeScheduledAudienceAdMediaUrl", "audienceLanguage",
      "audienceSingerNameFormat", "audienceSingerNamePreview", "audienceQrPrompt", "audienceRuzazidLabel"},
     {
      "setAudienceOverlayFieldImage", "addAudienceOverlayField", "updateAudienceOverlayField",
      "removeAudienceOverlayField", "setSingerLyricColor", "setSingerLyricColorCount",
      "resetSingerLyricColors", "showAudience", "hideAudience", "toggleAudience", "toggleAudienceFullscreen",
      "setAudienceTextField", "setAudienceTextFieldFontSize", "setAudienceTextFieldPosition",
      "resetAudienceTextFieldPosition", "setAudienceTextFieldColor", "setAudienceTextFieldBackgroundColor",
      "setAudienceTextFieldBorderColor", "setAudienceTextFieldEnabled", "setAudienceTextFieldTransparency",
      "saveAudienceMessage", "defaultAudienceMessagePosition", "setScheduledAudienceAds",
      "setScheduledAudienceAdsJson", "setScheduledAudienceAdIntervalSeconds",
      "setScheduledAudienceAdDurationSeconds", "setAudienceImageOverlay", "updateAudienceImageOverlay",
      "clearAudienceImageOverlay", "setAudienceBackgroundImage", "addAudienceBackgroundImage",
      "removeAudienceBackgroundImage", "clearAudienceBackgroundImage", "cycleAudienceDisplay",
      "resetAudienceSettings"}},
    {"library, search and media checks",
     {
      "library", "commonSearchCacheWordLimit", "commonSearchCacheMinimumWords",
      "commonSearchCacheMaximumWords", "commonSearchCacheStatus", "libraryCommandLabelMode",
      "fullMediaRefreshAtStartup", "skipStartupMediaIndex", "mediaFolder", "mediaFolderSources",
      "activeMediaFolderSourceCount", "mediaFolderAvailable", "mediaFolderAttentionText", "mediaIndexing",
      "mediaIndexProgressProcessed", "mediaIndexProgressTotal", "mediaIndexProgressText",
      "mediaPreflightInProgress", "mediaPreflightSummary", "mediaPreflightIssueCount",
      "mediaPreflightIssueRows", "mediaPreflightIssuesVisible", "libraryDialogVisible", "libraryRows",
      "libraryTotal", "libraryPage", "libraryPageCount", "libraryPageSize", "libraryPageSizeOptions",
      "libraryRangeText", "fileEditorVisible", "fileEditorFolder", "fileEditorRows", "fileEditorTag",
      "fileEditorStatus", "searchResults", "songSearchFieldFilter", "songSearchWordFilter",
      "songSearchRecentFilter", "operatorSearchDebounceMilliseconds", "maximumVisibleSongSearchRows"},
     {
      "rebuildCommonSearchCache", "showLibraryDialog", "hideLibraryDialog", "showFileEditor",
      "hideFileEditor", "loadFileEditorFolder", "selectFileEditorFile", "fileEditorTagPreview",
      "saveFileEditorTag", "copySearchResultText", "copySearchResultPath", "revealSearchResult",
      "exportLibraryPdf", "scanMediaFolder", "addMediaFolderSource", "updateMediaFolderSource",
      "removeMediaFolderSource", "setMediaFolderSourceActive", "rebuildActiveMediaFolders",
      "rebuildMediaIndex", "runMediaPreflight", "showMediaPreflightIssues", "hideMediaPreflightIssues",
      "revealMediaPreflightIssue", "searchLibrary", "cycleSongSearchFieldFilter",
      "cycleSongSearchWordFilter", "cycleSongSearchRecentFilter", "cycleSongSearchVenueFilter",
      "searchLibraryPage", "goToLibraryPage", "queueLibraryResult", "queueLibraryResults",
      "playLibraryResultNow", "copyLibraryResultText", "copyLibraryResultPath", "revealLibraryResult",
      "addSongsToSinger", "queueSearchResult", "setSongSearchFilter", "queueSearchResults",
      "playSearchResultNow", "queueSearchPerformance"}},
    {"keyboard shortcuts and action keys",
     {
      "shortcutsDialogVisible", "hotkeyRows", "functionKeyHotbarRows", "actionKeyCalibrationVisible",
      "actionKeyCalibrationSequence", "actionKeyCalibrationLabel", "actionKeyLearningVisible",
      "actionKeyLearningTarget", "actionKeyLearningProgress", "actionKeyAliasCount",
      "functionKeyHotbarVisible", "functionKeyHotbarVisibleAtStartup"},
     {
      "showShortcutsDialog", "hideShortcutsDialog", "hotkeySequence", "shortcutSequences",
      "setHotkeySequence", "resetHotkeySequence", "resetAllHotkeys", "functionKeyCalibrationChoices",
      "assignActionKeyAlias", "dismissActionKeyCalibration", "startActionKeyLearning",
      "cancelActionKeyLearning", "clearActionKeyAliases", "toggleFunctionKeyHotbar"}},
    {"background music decks, soundboard and gap killer",
     {
      "soundboard", "fillerAudioPipelineA", "fillerAudioPipelineB", "fillerDeckAEqualizerMeterLevels",
      "fillerDeckBEqualizerMeterLevels", "fillerDeckAEqualizerGains", "fillerDeckBEqualizerGains",
      "fillerDeckAEqualizerVisible", "fillerDeckBEqualizerVisible", "fillerDeckAEqualizerLocked",
      "fillerDeckBEqualizerLocked", "equalizerAppliesToFiller", "fillerEqualizerRouteEnabled",
      "fillerDeckAAudioBufferOutput", "fillerDeckBAudioBufferOutput", "fillerDialogVisible", "fillerTracks",
      "fillerPlaylistName", "fillerDeckATracks", "fillerDeckBTracks", "fillerPlaylistNames",
      "fillerPickerFolder", "fillerDeckATitle", "fillerDeckBTitle", "fillerDeckAPath", "fillerDeckBPath",
      "fillerDeckAIndex", "fillerDeckBIndex", "fillerDeckAMediaUrl", "fillerDeckBMediaUrl",
      "fillerDeckAMediaDevice", "fillerDeckBMediaDevice", "fillerDeckAUseCrossfader",
      "fillerDeckBUseCrossfader", "fillerDeckAStatus", "fillerDeckBStatus", "fillerVolume",
      "fillerCrossfader", "fillerMode", "fillerEnabled", "fillerShuffle", "fillerDeckAGain",
      "fillerDeckBGain", "fillerFadeInSeconds", "fillerFadeOutSeconds", "fillerAutoTransitionSeconds",
      "fillerSinglePlaylist", "fillerAutoplayStartsOnDeckB", "fillerAutoTransitionEnabled",
      "fillerDeckAAutoFadeEnabled", "fillerDeckBAutoFadeEnabled", "fillerTrackBehavior",
      "fillerCrossfaderCurve", "fillerAutomaticTransitionInProgress", "showFillerDeckEqualizer",
      "fillerDeckAPositionMilliseconds", "fillerDeckADurationMilliseconds",
      "fillerDeckBPositionMilliseconds", "fillerDeckBDurationMilliseconds", "soundboardClips",
      "soundboardSets", "soundboardSetIndex", "soundboardDirty", "activeSoundboardClip",
      "soundboardMediaUrl", "soundboardMediaDevice", "soundboardFolder", "soundboardDialogVisible",
      "soundboardVolume", "fillerCommandLabelMode", "fillerDeckMode", "gapKillerKeepSeconds",
      "gapKillerStartMilliseconds", "gapKillerEnabled", "crossfadeEnabled", "introFadeSeconds",
      "outroFadeSeconds"},
     {
      "soundboardClipPath", "saveSoundboardSet", "selectSoundboardSet", "createSoundboardSet",
      "discardSoundboardChanges", "editSoundboardClip", "deleteSoundboardClip", "moveSoundboardClip",
      "dropSoundboardCart", "cartCopyModifierHeld", "cycleFillerDeckView", "setFillerDeckEqualizerLocked",
      "shiftFillerDeckEqualizerBands", "setFillerDeckEqualizerBandGain", "resetFillerDeckEqualizer",
      "setFillerAudioRouteVolume", "showFillerDialog", "hideFillerDialog", "addFillerTrack", "addFillerPath",
      "addFillerPathToDeck", "addFillerFolder", "selectFillerPlaylist", "createFillerPlaylist",
      "renameFillerPlaylist", "deleteFillerPlaylist", "removeFillerTrack", "removeFillerTracks",
      "moveFillerTrack", "copyFillerTrackPath", "revealFillerTrack", "selectFillerTrack",
      "loadFillerTrackToDeck", "ejectFillerDeck", "previousFillerTrack", "nextFillerTrack",
      "previousFillerTrackForDeck", "nextFillerTrackForDeck", "loadFillerPlaylistTrackForDeck",
      "toggleFillerAutoplay", "toggleFillerDeckAutoFade", "playPauseFillerDeckA", "playPauseFillerDeckB",
      "stopFillerDecks", "stopFillerDeck", "updateFillerDeckProgress", "finishFillerDeck",
      "completeFillerFadeOut", "reportFillerError", "updateCartProperties", "importSoundboardFiles",
      "playSoundboardClip", "stopSoundboard", "finishSoundboardClip", "reportSoundboardError",
      "showSoundboardDialog", "hideSoundboardDialog", "refreshSoundboardClips", "openSoundboardFolder",
      "revealCartMedia", "copyCartMediaPath", "browseSoundboardCatalog"}},
    {"remote request server and remote singers",
     {
      "remoteRequestsVisible", "remoteQueueVisible", "remoteQueueEnabled", "remoteRequestAutoQueueMode",
      "startRemoteRequestsAutomatically", "automaticallyClearRemoteQueue", "remoteAccess", "remoteQueuePort",
      "remoteQueueStatus", "remoteQueueRequests", "remoteQueueRequestRows", "remoteSingerManagementVisible",
      "remoteSingerManagementFocusKey", "remoteSingerRows", "networkRequestRows", "networkRequestLogPath"},
     {
      "showRemoteRequests", "showRemoteQueue", "hideRemoteQueue", "startRemoteQueue", "stopRemoteQueue",
      "clearRemoteQueueRequests", "removeRemoteQueueRequest", "acceptRemoteQueueRequest",
      "dropRemoteQueueRequest", "denyRemoteQueueRequest", "retryRemoteQueueRequest",
      "showRemoteSingerManagement", "showRemoteSingerManagementForSinger",
      "clearRemoteSingerManagementFocus", "hideRemoteSingerManagement", "linkRemoteSingerAccount",
      "setRemoteSingerVenueRegular", "setRemoteSingerTags", "deleteRemoteSinger", "flushNetworkRequestLog"}},
    {"service link, catalogue upload and library exports",
     {
      "venueRemoteStatus", "venueRemoteEnabled", "catalogUpload", "venuePhoneMicAllowed"},
     {
      "canInviteHostedSinger", "inviteHostedSinger", "exportLibraryText", "exportLibraryCsv",
      "uploadLibraryCatalog", "exportPublicSongList", "connectVenueRemote", "disconnectVenueRemote",
      "allowVenuePhoneMic"}},
    {"DJ profiles and venues",
     {
      "profileName", "profilesDialogVisible", "showProfileChooserAtStartup",
      "startupProfileSelectionRequired", "profileSecurityLocked", "profileSecurityStatus", "djProfileRows",
      "selectedDJProfileId", "activeDJVenueRows", "activeDJVenueName", "songSearchVenueFilter",
      "venueNotesMaximumLength"},
     {
      "showProfilesDialog", "hideProfilesDialog", "completeStartupProfileSelection", "createDJProfile",
      "renameDJProfile", "saveDJProfileEmail", "saveDJProfile", "loadDJProfile", "deleteDJProfile",
      "exportDJProfile", "preflightDJProfileImport", "importDJProfile", "suggestedDJProfileImportName",
      "djVenueRows", "createDJVenue", "createDJVenueWithDetails", "submitDJVenue", "saveDJVenueNotes",
      "saveDJVenue", "loadDJVenue", "loadActiveDJVenue", "deleteDJVenue", "setDJVenueShared",
      "setDefaultDJVenue"}},
    {"event recovery, sessions, history, audit and statistics",
     {
      "sessionReadyConfirmed", "auditAdminGateVisible", "auditAdminVisible", "auditAdminUnlocked",
      "auditAdminPasswordSet", "auditSessionRows", "auditActionRows", "auditReportMatchRows",
      "selectedAuditSessionIndex", "auditSessionSearchText", "auditSessionDatePreset",
      "auditSessionProfileFilter", "auditSessionFromDate", "auditSessionToDate",
      "auditSessionMinimumSingers", "auditSessionMinimumSongs", "recoveryStatus", "recoveryAvailable",
      "recoveryProtected", "sessionDisplayName", "sessionCustomName", "sessionNameMaximumLength",
      "sessionStartText", "sessionStartedAtIso", "sessionDialogVisible", "automaticallyLoadLastSession",
      "saveSessionOnQuit", "recoveryArchiveRows", "history", "historyRows", "historyDialogVisible",
      "statisticsDialogVisible", "statisticsPlayCount", "statisticsUniqueSingerCount",
      "statisticsUniqueSongCount", "statisticsUniqueArtistCount", "statisticsTopSingerRows",
      "statisticsTopSongRows", "statisticsTopArtistRows", "statisticsPerformanceCalendar",
      "statisticsSnapshotRows", "statisticsPersistenceEnabled", "statisticsSaveSingers",
      "statisticsSaveSongs", "statisticsSaveArtists", "statisticsSnapshotLimit"},
     {
      "confirmSessionReady", "showAuditAdmin", "hideAuditAdmin", "unlockAuditAdmin", "lockAuditAdmin",
      "setAuditAdminPassword", "clearAuditAdminPassword", "selectAuditSession", "refreshAuditSessions",
      "setAuditSessionFilters", "clearAuditSessionFilters", "saveEventRecovery", "restoreEventRecovery",
      "importLegacySession", "discardEventRecovery", "renameSession", "showSessionDialog",
      "hideSessionDialog", "refreshRecoveryArchives", "archiveCurrentSessionAndStartFresh",
      "restoreRecoveryArchive", "openRecoveryArchivesFolder", "restorableSingerQueueCount", "startNewEvent",
      "replayHistoryEntry", "reAddHistoryEntry", "revealHistoryEntry", "showHistoryDialog",
      "hideHistoryDialog", "openSessionVault", "exportHistoryText", "exportHistoryCsv", "exportHistoryPdf",
      "auditExportDefaultFolder", "auditExportDefaultName", "exportSelectedAuditSessionReport",
      "showStatisticsDialog", "hideStatisticsDialog", "captureStatisticsSnapshotNow",
      "clearStatisticsSnapshots", "exportStatisticsText", "exportStatisticsCsv", "exportStatisticsPdf"}},
    {"appearance, interface metrics and dialog placement",
     {
      "operatorLyricsLightBackgroundColor", "operatorLyricsLightTextColor",
      "operatorLyricsDarkBackgroundColor", "operatorLyricsBackgroundColor", "operatorLyricsTextColor",
      "showChromeUponHover", "appearanceMode", "animationMode", "accentColor", "themeBasePreset",
      "themePreset", "themePresetOptions", "skinPreset", "skinPresetOptions", "customSkinColors",
      "statusColors", "overrideStatusColors", "playbackCautionColor", "playbackGoColor", "playbackNoGoColor",
      "playbackHotColor", "canvasColor", "sunkenSurfaceColor", "surfaceColor", "raisedColor",
      "selectionColor", "borderColor", "textPrimaryColor", "textSecondaryColor", "chromePreset",
      "chromeTrim", "chromeTexture", "chromePresetOptions", "chromeTrimOptions", "chromeTextureOptions",
      "chromeTrimColor", "chromeThickness", "chromeShading", "themeEffects", "themeComponentMetrics",
      "applicationFontSize", "interfacePanelControlFontSize", "interfaceCompactControlFontSize",
      "interfaceControlHeight", "interfaceControlWidthScale", "dialogScreenNames", "dialogScreenRows",
      "dialogScreenIndex", "uiLanguage", "dialogScreenX", "dialogScreenY", "dialogScreenWidth",
      "dialogScreenHeight", "commandLabelMode", "toolbarCommandLabelMode", "singerCommandLabelMode",
      "playbackCommandLabelMode"},
     {
      "themeTextColor", "surfaceTextColor", "contrastColor", "contrastRatio", "themeDefinitionFor",
      "setCustomSkinColor", "importClassicWinampSkin", "buildMonochromaticSkin", "resetCustomSkin",
      "saveThemeEditorSettings", "setThemeEffectValue", "setThemeComponentMetric",
      "resetThemeMaterialOverrides"}},
    {"ad tracking, NHL monitor and social posting",
     {
      "adTracking", "nhl", "goalBuzzerActive"},
     {
      "playGoalBuzzer", "socialSettings", "socialHistory", "saveSocialAccount", "setSocialAllowDJs",
      "publishBlueskyPost", "saveSocialPost"}},
    {"diagnostics and performance probe",
     {
      "diagnosticsVisible", "diagnosticsRows", "diagnosticsStatusRows", "timingRows", "diagnosticsEnabled",
      "diagnosticCrashDumpsEnabled", "diagnosticCapabilitiesAtStartup", "debuggingMode",
      "performanceProbeRunning", "performanceProbePhase", "performanceProbeStatus",
      "performanceProbePayloadLabel", "performanceProbeWriteRate", "performanceProbeReadRate",
      "performanceProbeTotalDuration", "performanceProbeExportPath", "diagnosticsFolder"},
     {
      "showDiagnostics", "hideDiagnostics", "refreshDiagnostics", "runPerformanceProbe",
      "resetTimingMetrics", "writeDiagnosticDump", "openDiagnosticsFolder"}},
};

// Pairs one type with the properties that have it, and serves two tables: the value and pointer
// types that are few enough to name, and the object pointers that carry a class of their own.
// Being an aggregate, it is filled in member order, type first and then the names. A property has
// exactly one type, so a name may appear under one entry only across both tables, and never also
// among the plain `QObject*` properties.
struct TypedNames {
  // Spelled the way Qt's meta-object writes a type name, with the asterisk of a pointer directly
  // after the class and no space, as in `QIODevice*`. Writing `QIODevice *` would be different
  // text and would no longer match. The same spelling keys the count table, so a type that occurs
  // in both places has to be written identically in each. The class name is only text here, which
  // is why this header needs no Qt include to mention it.
  const char* type;
  // Each name has to occur as a property in one of the families too, since this list only adds the
  // type to it. Where the type also has an entry in the count table, the length of this list and
  // that count move together: `QStringList` names 23 properties and is counted as 23,
  // `QVariantMap` 11 and 11, `QUrl` 7 and 7. Changing a property from a list of strings to a
  // `QVariantList` means removing its name here, lowering one count and raising the other.
  std::vector<const char*> names;
};

// Properties whose type the list names one by one.
inline const std::vector<TypedNames> kNamedTypes = {
    {"QStringList",
     {
      "singers", "queue", "history", "searchResults", "currentPerformanceSingers", "singerLyricColors",
      "audienceTextFields", "audienceTextColors", "audienceTextBackgroundColors", "audienceTextBorderColors",
      "audienceScreenNames", "dialogScreenNames", "fillerTracks", "fillerDeckATracks", "fillerDeckBTracks",
      "fillerPlaylistNames", "soundboardClips", "soundboardSets", "themePresetOptions", "skinPresetOptions",
      "remoteQueueRequests", "diagnosticsRows", "libraryPageSizeOptions"}},
    {"QVariantMap",
     {
      "armedPreviewRow", "musicEffects", "audienceImageOverlay", "customSkinColors", "statusColors",
      "themeEffects", "themeComponentMetrics", "startupOpenWindows", "recordingCapabilities",
      "fileEditorTag", "statisticsPerformanceCalendar"}},
    {"QUrl",
     {
      "currentMediaUrl", "audienceBackgroundImageUrl", "activeScheduledAudienceAdMediaUrl",
      "fillerPickerFolder", "fillerDeckAMediaUrl", "fillerDeckBMediaUrl", "soundboardMediaUrl"}},
    {"QIODevice*",
     {
      "currentMediaDevice", "fillerDeckAMediaDevice", "fillerDeckBMediaDevice", "soundboardMediaDevice"}},
    {"QAudioBufferOutput*",
     {
      "mainAudioBufferOutput", "fillerDeckAAudioBufferOutput", "fillerDeckBAudioBufferOutput"}},
    {"quint64",
     {
      "mediaIndexProgressProcessed", "mediaIndexProgressTotal"}},
};

// The number of properties of each type.
struct TypeCount {
  // Identifies the counted type by its exact text. Both this and the type in the name tables are
  // `const char*`, so `==` between them compares addresses and may differ for equal text; a lookup
  // has to compare the characters, for example through `QLatin1String` or `strcmp`. One entry per
  // type is assumed, because a second entry for the same type would split its count in two and
  // neither half would equal the real number.
  const char* type;
  // Counts properties, not distinct uses of the type elsewhere: parameters and return values of
  // invokables do not enter into it. It is the only check in these tables for types whose
  // properties are not named one by one. A count cannot show which property is wrong, and two
  // opposite slips cancel out: if one `int` became a `double` and one `double` an `int`, 65 and 44
  // would both still hold.
  int count;
};

// The twelve counts add up to 478, two short of the 480 properties, because the two pointers with
// classes of their own stand in the table of object types and not here. Five types, `QString`,
// `bool`, `int`, `double` and `QVariantList`, have no list of names and make up 418 of the total.
// The `QObject*` count of 10 is the length of the object list, and the remaining six types, 50
// properties together, are the ones named one by one. So 418 + 10 + 50 = 478.
inline const std::vector<TypeCount> kTypeCounts = {
    {"QString", 149}, {"bool", 109}, {"int", 65}, {"double", 44}, {"QVariantList", 51},
    {"QStringList", 23}, {"QVariantMap", 11}, {"QObject*", 10}, {"QUrl", 7}, {"QIODevice*", 4},
    {"QAudioBufferOutput*", 3}, {"quint64", 2}};

// focusedWindow and the nine controller and processor objects among the constants.
inline const std::vector<const char*> kObjectProperties = {
    "focusedWindow", "catalogUpload", "library", "recording", "adTracking", "soundboard", "nhl",
    "mainAudioPipeline", "fillerAudioPipelineA", "fillerAudioPipelineB"};

// Kept apart from the `QObject*` list because the meta-object reports the declared pointer type,
// not a base class: a property declared as `ZarnRemoteAccess*` does not show up as `QObject*` even
// if the class derives from it. These two complete the type counts, 478 + 2 = 480. Both names are
// also among the constants, so the pointer itself has no notify signal, and a binding follows
// changes inside the object through that object's own properties.
inline const std::vector<TypedNames> kObjectTypes = {{"ZarnLyricProjection*", {"lyricPresentation"}},
                                                     {"ZarnRemoteAccess*", {"remoteAccess"}}};

// Thirty properties that Qt treats as fixed for the object's lifetime: a constant property has
// neither a write method nor a notify signal, so none of these may appear under a notify signal
// below. Nine of the ten `QObject*` properties are here; `focusedWindow` is the exception and has
// a signal of its own. The suffix is no guide. `themePresetOptions` and the chrome options are
// constant, while `libraryPageSizeOptions`, `recordingFormatOptions` and `audioOutputOptions` are
// not, so bindings to those still need a signal.
inline const std::vector<const char*> kConstants = {
    "catalogUpload", "library", "recording", "adTracking", "soundboard", "nhl", "mainAudioPipeline",
    "fillerAudioPipelineA", "fillerAudioPipelineB", "appVersion", "appReleaseDate", "lyricPresentation",
    "lyricsSyncLimit", "lyricsSyncStep", "equalizerBandFrequencies", "mainAudioBufferOutput",
    "fillerDeckAAudioBufferOutput", "fillerDeckBAudioBufferOutput", "themePresetOptions",
    "skinPresetOptions", "chromePresetOptions", "chromeTrimOptions", "chromeTextureOptions", "remoteAccess",
    "commonSearchCacheMinimumWords", "commonSearchCacheMaximumWords", "sessionNameMaximumLength",
    "operatorSearchDebounceMilliseconds", "maximumVisibleSongSearchRows", "venueNotesMaximumLength"};

// No table here names the writable properties, so this figure cannot be derived from the lists and
// has to be adjusted by hand whenever a property gains or loses its write method. Constants cannot
// be written, so all 155 come from the 480 - 30 = 450 others. That leaves 295 properties which
// change over time but only through invokables or the state's own work, and turning one of those
// writable raises this number without touching any other total.
inline constexpr int kWritableCount = 155;
// Equals the sum of the property lists over all families, and can be reached two more ways. By
// type it is 478 counted plus 2 object types. By notification it is 30 constants, 211 properties
// named under a specific signal and 239 left to `changed`. Adding a read-only `QString` property
// that notifies through `changed` thus means one more name in a family, 150 for `QString` and 481
// here; a specific signal or constancy needs one further entry.
inline constexpr int kPropertyCount = 480;
// Larger than the number of names by 393 - 377 = 16, because the meta-object holds one method
// entry for each way a method can be called. An overload is an entry of its own, and moc also adds
// one for every trailing default argument that may be left out. Giving an existing invokable a new
// default argument therefore raises this count by one while the count of names stays as it is. A
// new method without overloads or defaults raises both.
inline constexpr int kInvokableCount = 393;  // addAudienceOverlayField also takes the type alone
// Equals the sum of the invokable lists over all families, from 16 in the first to 7 in the last,
// and counts each name once whatever its overloads. Comparing against the meta-object therefore
// needs the names collected into a set first; counting its method entries directly gives the
// larger figure above. Renaming a method leaves this number unchanged, so such a slip shows only
// when the names themselves are compared, not in the totals.
inline constexpr int kInvokableNameCount = 377;

// Groups properties by the signal that tells bindings to read them again. The table built from it
// is the list of exceptions: a property that is neither named there nor constant falls to
// `changed`, so forgetting an entry does not leave a gap but makes a different claim about that
// property. The groups run from the largest to the smallest, 35 properties for the first and one
// each for the last fifteen, which places a group that grows or shrinks.
struct Notify {
  // The bare signal name, without brackets or parameters, unlike the signal list at the end, which
  // holds whole signatures. The two cannot be compared as they stand: `fillerMediaSourceChanged`
  // here is `fillerMediaSourceChanged(bool)` there, and `statusChanged` is `statusChanged()`. Take
  // the part before the bracket first. The reverse does not hold either, since a signal in that
  // list need not notify any property; `audienceMarqueeChanged()` is one, and the marquee
  // properties are under `audiencePresentationChanged`.
  const char* signal;
  // A Qt property has at most one notify signal, so a name belongs to one group only. Neighbouring
  // properties can still differ: `fillerDeckAMediaDevice` is listed under
  // `fillerMediaSourceChanged`, but `fillerDeckAMediaUrl` is in no group and so notifies through
  // `changed`, whereas for the main player both the URL and the device share
  // `currentMediaSourceChanged`. Likewise `sessionCustomName` has its own signal and
  // `sessionDisplayName` does not. Moving a property between groups alters which emission
  // refreshes it, though neither its type nor any total changes.
  std::vector<const char*> properties;
};

// Every other property that is not constant notifies through `changed`.
inline const std::vector<Notify> kNotifySignals = {
    {"appearanceChanged",
     {
      "showChromeUponHover", "appearanceMode", "animationMode", "accentColor", "themeBasePreset",
      "themePreset", "skinPreset", "customSkinColors", "statusColors", "overrideStatusColors",
      "playbackCautionColor", "playbackGoColor", "playbackNoGoColor", "playbackHotColor", "canvasColor",
      "sunkenSurfaceColor", "surfaceColor", "raisedColor", "selectionColor", "borderColor",
      "textPrimaryColor", "textSecondaryColor", "chromePreset", "chromeTrim", "chromeTexture",
      "chromeTrimColor", "chromeThickness", "chromeShading", "themeEffects", "themeComponentMetrics",
      "applicationFontSize", "interfacePanelControlFontSize", "interfaceCompactControlFontSize",
      "interfaceControlHeight", "interfaceControlWidthScale"}},
    {"playbackControlsChanged",
     {
      "audiencePerformanceActive", "playbackStatus", "playbackTempo", "playbackKeySemitones",
      "fillerDeckAUseCrossfader", "fillerDeckBUseCrossfader", "fillerDeckAStatus", "fillerDeckBStatus",
      "fillerVolume", "fillerCrossfader", "fillerDeckAGain", "fillerDeckBGain", "fillerFadeInSeconds",
      "fillerFadeOutSeconds", "fillerAutoTransitionSeconds", "fillerAutoTransitionEnabled",
      "fillerDeckAAutoFadeEnabled", "fillerDeckBAutoFadeEnabled", "fillerCrossfaderCurve",
      "fillerAutomaticTransitionInProgress", "appVolume", "soundboardVolume", "appOutputGain", "musicVolume",
      "effectiveMusicVolume", "jogSeconds", "gapKillerKeepSeconds", "gapKillerStartMilliseconds",
      "gapKillerEnabled", "ruzazidSkipSeconds", "introFadeSeconds", "outroFadeSeconds",
      "primaryPlaybackButtonTitle", "primaryPlaybackConfirmationText"}},
    {"audiencePresentationChanged",
     {
      "audienceMarqueeEnabled", "audienceMarqueeText", "audienceMarqueeSpeed", "audienceMarqueeDirection",
      "audienceMarqueeSingerCount", "audienceMarqueeAtTop", "audienceMarqueeBackgroundColor",
      "audienceMarqueeTextColor", "audienceTextFields", "audienceTextFieldFontSizes",
      "audienceTextFieldXPositions", "audienceTextFieldYPositions", "audienceTextColors",
      "audienceTextBackgroundColors", "audienceTextBorderColors", "audienceTextFieldsEnabled",
      "audienceTextTransparencies", "audienceTextShadowStrength", "audienceBackgroundColor",
      "audienceImageOverlay", "audienceOverlayFields", "audienceBackgroundImagePath",
      "audienceBackgroundImages", "audienceBackgroundImageError", "audienceBackgroundImageUrl",
      "lyricDisplayScale", "singerLyricColors", "lyricDisplayColor", "audienceProgressBarColor",
      "audienceProgressBarThickness", "audienceProgressBarPosition"}},
    {"effectsChanged",
     {
      "echoMix", "echoDelayMilliseconds", "echoFeedback", "reverbMix", "reverbRoomSize", "chorusMix",
      "chorusRateHz", "chorusDepthMilliseconds", "effectsTapBpm", "effectsTapCount", "effectPatternTapPulse",
      "armedEffectPattern", "activeEffectPattern"}},
    {"equalizerChanged",
     {
      "equalizerGains", "fillerDeckAEqualizerGains", "fillerDeckBEqualizerGains",
      "fillerDeckAEqualizerLocked", "fillerDeckBEqualizerLocked", "equalizerBandsLocked",
      "equalizerAppliesToFiller", "mainEqualizerRouteEnabled", "fillerEqualizerRouteEnabled"}},
    {"scheduledAudienceAdChanged",
     {
      "activeScheduledAudienceAd", "activeScheduledAudienceAdTitle", "activeScheduledAudienceAdPlacement",
      "activeScheduledAudienceAdMediaType", "activeScheduledAudienceAdText",
      "activeScheduledAudienceAdMediaPath", "activeScheduledAudienceAdMediaUrl"}},
    {"effectsBeatChanged",
     {
      "effectsBeatBpm", "effectsBeatConfidence", "effectsBeatLevel", "effectsBeatSource", "effectsBeatPulse",
      "effectsTapOverrideActive"}},
    {"lyricTimelineChanged",
     {
      "lyricCues", "lyricProfile", "lyricLoadError", "embeddedLyricChoices", "embeddedLyricChoice"}},
    {"scheduledAudienceAdsChanged",
     {
      "scheduledAudienceAds", "scheduledAudienceAdsJson", "scheduledAudienceAdMinimumIntervalSeconds",
      "scheduledAudienceAdIntervalSeconds", "scheduledAudienceAdDurationSeconds"}},
    {"shellLayoutChanged",
     {
      "mainSingerColumnFraction", "mainQueueColumnFraction", "ruzazidPanelCollapsed", "fillerPanelCollapsed",
      "utilityPanelCollapsed"}},
    {"fillerProgressChanged",
     {
      "fillerDeckAPositionMilliseconds", "fillerDeckADurationMilliseconds",
      "fillerDeckBPositionMilliseconds", "fillerDeckBDurationMilliseconds"}},
    {"actionKeyLearningChanged",
     {
      "actionKeyLearningVisible", "actionKeyLearningTarget", "actionKeyLearningProgress",
      "actionKeyAliasCount"}},
    {"venueRemoteChanged",
     {
      "venueRemoteStatus", "venueRemoteEnabled", "venuePhoneMicAllowed"}},
    {"playbackProgressChanged",
     {
      "playbackPositionMilliseconds", "playbackDurationMilliseconds", "audiencePlaybackProgress"}},
    {"equalizerMetersChanged",
     {
      "equalizerMeterLevels", "fillerDeckAEqualizerMeterLevels", "fillerDeckBEqualizerMeterLevels"}},
    {"auditSelectionChanged",
     {
      "auditActionRows", "auditReportMatchRows", "selectedAuditSessionIndex"}},
    {"diagnosticsChanged",
     {
      "diagnosticsRows", "diagnosticsStatusRows", "timingRows"}},
    {"recoveryStateChanged",
     {
      "recoveryStatus", "recoveryAvailable", "recoveryProtected"}},
    {"audienceLanguageChanged",
     {
      "audienceLanguage", "audienceQrPrompt", "audienceRuzazidLabel"}},
    {"actionKeyCalibrationChanged",
     {
      "actionKeyCalibrationVisible", "actionKeyCalibrationSequence", "actionKeyCalibrationLabel"}},
    {"toastChanged",
     {
      "toastMessage", "toastSerial"}},
    {"currentMediaSourceChanged",
     {
      "currentMediaUrl", "currentMediaDevice"}},
    {"fillerMediaSourceChanged",
     {
      "fillerDeckAMediaDevice", "fillerDeckBMediaDevice"}},
    {"networkRequestLogChanged",
     {
      "networkRequestRows", "networkRequestLogPath"}},
    {"queueRowsChanged",
     {
      "queue", "queueRows"}},
    {"historyRowsChanged",
     {
      "history", "historyRows"}},
    {"hotkeysChanged",
     {
      "hotkeyRows", "functionKeyHotbarRows"}},
    {"focusedWindowChanged",
     {
      "focusedWindow"}},
    {"statusChanged",
     {
      "status"}},
    {"presentationTimeChanged",
     {
      "presentationPositionMilliseconds"}},
    {"mediaPreparationErrorChanged",
     {
      "mediaPreparationError"}},
    {"tonightBarRowsChanged",
     {
      "tonightBarRows"}},
    {"lyricsSyncChanged",
     {
      "lyricsSyncMilliseconds"}},
    {"cdgFrameChanged",
     {
      "cdgFrameDataUrl"}},
    {"musicEffectsChanged",
     {
      "musicEffects"}},
    {"upcomingAudienceAdSlotsChanged",
     {
      "upcomingAudienceAdSlots"}},
    {"sessionMetadataChanged",
     {
      "sessionCustomName"}},
    {"operatorWindowOpenModeChanged",
     {
      "operatorWindowOpenMode"}},
    {"uiLanguageChanged",
     {
      "uiLanguage"}},
    {"singerSelectionChanged",
     {
      "selectedSingerIndex"}},
    {"singerRowsChanged",
     {
      "singerRows"}},
    {"selectedSingerQueueRowsChanged",
     {
      "selectedSingerQueueRows"}},
};

// Signals in meta-object order, as normalized signatures.
inline const std::vector<const char*> kSignals = {
    "venueRemoteChanged()", "hostedSingerInviteFinished(QString,bool,QString)", "uiLanguageChanged()",
    "audienceLanguageChanged()", "singerOrderCommitted(int)", "searchQueueSucceeded()",
    "soundboardSaveFinished(bool)", "statusChanged()", "toastChanged()", "tonightBarRowsChanged()",
    "playbackControlsChanged()", "audiencePresentationChanged()", "audienceMarqueeChanged()",
    "upcomingAudienceAdSlotsChanged()", "scheduledAudienceAdsChanged()", "scheduledAudienceAdChanged()",
    "equalizerChanged()", "effectsChanged()", "musicEffectsChanged()", "effectsBeatChanged()",
    "appearanceChanged()", "hotkeysChanged()", "actionKeyCalibrationChanged()", "actionKeyLearningChanged()",
    "actionKeyAliasActivated(QString)", "singerRowsChanged()", "queueRowsChanged()",
    "selectedSingerQueueRowsChanged()", "historyRowsChanged()", "singerSelectionChanged()",
    "diagnosticsChanged()", "auditSelectionChanged()", "networkRequestLogChanged()",
    "sessionMetadataChanged()", "lyricsSyncChanged()", "cdgFrameChanged()", "mediaPreparationErrorChanged()",
    "lyricTimelineChanged()", "presentationTimeChanged()", "cdgFrameSampled()", "playbackProgressChanged()",
    "currentMediaSourceChanged()", "fillerMediaSourceChanged(bool)", "fillerProgressChanged()",
    "focusedWindowChanged()", "changed()", "recoveryStateChanged()", "shellLayoutChanged()",
    "shellLayoutReset()", "equalizerMetersChanged()", "primaryPlaybackConfirmationRequested(QString)",
    "duplicateQueueConfirmationRequested(QString)", "queueActivationConfirmationRequested(QString)",
    "sessionConfirmationRequested()", "songSearchRequested()", "seekRequested(double)",
    "restorePlaybackPositionRequested(double)", "operatorWindowOpenModeChanged()", "socialChanged()",
    "blueskyFinished(QString,bool,bool)"};

}  // namespace contract
