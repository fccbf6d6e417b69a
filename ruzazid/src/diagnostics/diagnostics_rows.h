// The Diagnostics window's table: what the show sees of the machine, the
// library, the night's session, the remote server, the configuration, the
// audio routes and the CD+G renderer, built by one pure function from a
// snapshot the operator state captures in one step.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace zarn::qtquick {

struct DiagnosticsRow {
  QString section, name, value, detail;
  bool operator==(const DiagnosticsRow&) const = default;
};
using DiagnosticsRowList = QList<DiagnosticsRow>;

// The core job queue's counts; absent when there is no queue.
struct OperationJobQueueCounters {
  bool present = false;
  quint64 submitted = 0, completed = 0, failed = 0, active = 0, pending = 0, retained = 0, workers = 0;
};

struct DiagnosticsLibraryFigures {
  int songCount = 0;
  QString preflightSummary;
  int pageRows = 0;
  int page = 1;
  int pageCount = 1;
  int total = 0;
  int preflightIssueCount = 0;
  bool preflightInProgress = false;
  QString commonCacheStatus;
  bool hasCommonCache = false;
  quint64 libraryRevision = 0;
  quint64 commonCacheBytes = 0;
  double commonCacheBuildMilliseconds = 0.0;
  int commonCacheWordLimit = 0;
};

struct DiagnosticsSessionFigures {
  QString traceFileName;
  int singerCount = 0;
  int selectedSingerIndex = -1;
  int queuedSongs = 0;
  QString playbackStatus;
  int historyEntries = 0;
  int undoCount = 0, redoCount = 0;
  QString recoveryStatus;
  bool recoveryProtected = false;
  int musicTracks = 0;
  QString fillerMode;
  int soundboardClips = 0;
  QString activeSoundboardClip;
};

struct DiagnosticsRemoteFigures {
  bool enabled = false;
  QString status;
  int requestLines = 0;
  int openConnections = 0;
  int retainedShellJobResults = 0;
  OperationJobQueueCounters jobQueue;
};

struct DiagnosticsConfigurationFigures {
  QString profileName, skinPreset, chromePreset;
  bool equalizerActive = false;
  bool equalizerAppliesToFiller = false;
  QString probePhase = QStringLiteral("idle");
  QString probeStatus = QStringLiteral("Ready");
};

struct DiagnosticsCdgStatistics {
  quint64 framesRendered = 0;
  double totalRenderMilliseconds = 0.0;
  qint64 totalGapMilliseconds = 0;
  double longestGapMilliseconds = 0.0;
  double longestRenderMilliseconds = 0.0;
  quint64 syncChanges = 0;
};

struct DiagnosticsSnapshot {
  QString diskUsageTarget;
  QVariantMap diskUsageRecord;  // "path", "valid", "available", "total"
  QString mediaFolder;
  QString mediaIndexStatusText;
  bool diagnosticsEnabled = false;
  int timingPointCount = 0;
  QJsonObject hardwareInventory;
  DiagnosticsLibraryFigures library;
  DiagnosticsSessionFigures session;
  DiagnosticsRemoteFigures remote;
  DiagnosticsConfigurationFigures configuration;
  // The karaoke route's, deck A's and deck B's statistics maps.
  QVariantMap karaokeBuffers, deckABuffers, deckBBuffers;
  DiagnosticsCdgStatistics cdg;
};

// Any of the 15 gains at 0.01 dB or more either way.
bool equalizerGainsActive(const QVariantList& gains);

DiagnosticsRowList systemDiagnosticsRows(const DiagnosticsSnapshot& snapshot);
DiagnosticsRowList hardwareDiagnosticsRows(const DiagnosticsSnapshot& snapshot);
DiagnosticsRowList libraryDiagnosticsRows(const DiagnosticsSnapshot& snapshot);
DiagnosticsRowList sessionDiagnosticsRows(const DiagnosticsSnapshot& snapshot);
DiagnosticsRowList remoteDiagnosticsRows(const DiagnosticsSnapshot& snapshot);
DiagnosticsRowList configurationDiagnosticsRows(const DiagnosticsSnapshot& snapshot);
DiagnosticsRow audioBufferDiagnosticsRow(const QString& name, const QVariantMap& statistics);
DiagnosticsRowList playbackDiagnosticsRows(const DiagnosticsSnapshot& snapshot);

DiagnosticsRowList buildDiagnosticsRows(const DiagnosticsSnapshot& snapshot);

// The two published forms: maps with "section", "name", "value", "detail",
// and "name: value (detail)" lines.
QVariantList diagnosticsRowMaps(const DiagnosticsRowList& rows);
QStringList diagnosticsRowLines(const DiagnosticsRowList& rows);

}  // namespace zarn::qtquick
