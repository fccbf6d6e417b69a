/*
 * Turns one captured snapshot into the ordered text rows of the diagnostics table. Each section
 * function reads its own part of the snapshot and returns its rows; buildDiagnosticsRows joins
 * them in display order, and diagnosticsRowMaps and diagnosticsRowLines convert the finished list
 * for publishing. Apart from the two host strings cached in systemDiagnosticsRows, nothing is kept
 * between calls. Keys absent from the JSON objects and variant maps read as zero, false or empty
 * text, so a default snapshot still gives readable rows.
 */
#include "diagnostics/diagnostics_rows.h"

#include <QJsonValue>
#include <QLocale>
#include <QSysInfo>

#include <cmath>

namespace zarn::qtquick {
namespace {

// Texts are filled in one step, so a value that holds "%1" stays as it is.
QString fill(const QString& pattern, const QString& a) { return pattern.arg(a); }
// With the pattern "skin %1, chrome %2", a = "%2" and b = "dark" this gives "skin %2, chrome
// dark". Chained single calls would also replace the inserted marker and give "skin dark, chrome
// dark".
QString fill(const QString& pattern, const QString& a, const QString& b) { return pattern.arg(a, b); }
QString fill(const QString& pattern, const QString& a, const QString& b, const QString& c) {
  return pattern.arg(a, b, c);
}

// The int overload is needed beside the two 64-bit ones: without it, a call with an int would be
// ambiguous. QString::number ignores the locale, so 12000 stays "12000" without a group separator.
QString count(qint64 n) { return QString::number(n); }
QString count(quint64 n) { return QString::number(n); }
QString count(int n) { return QString::number(n); }

// Sizes use powers of 1024 and the default locale's number format: 1536 bytes become "1.50 KiB" in
// an English locale. The Qt call takes a signed count.
QString sizeText(qint64 bytes) { return QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat); }

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }
QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Section and name are decoded as Latin-1, so a literal passed here must not hold UTF-8 text
// outside ASCII. Value and detail arrive as finished strings.
DiagnosticsRow row(const char* section, const char* name, const QString& value, const QString& detail) {
  return {QString::fromLatin1(section), QString::fromLatin1(name), value, detail};
}

// Zero and negative counts both read "Missing"; 1 gives "1 detected".
QString detectedOrMissing(int n) { return n < 1 ? QStringLiteral("Missing") : fill(QStringLiteral("%1 detected"), count(n)); }

}  // namespace

// The tolerance keeps rounding residue from counting as a setting: 0.004 is flat, -0.01 is active.
// An empty list is flat, and an entry that doesn't convert to a number counts as 0.
bool equalizerGainsActive(const QVariantList& gains) {
  for (const QVariant& gain : gains) {
    if (std::fabs(gain.toDouble()) >= 0.01) return true;
  }
  return false;
}

DiagnosticsRowList systemDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  DiagnosticsRowList rows;
  // Read once: the product name comes from a file, and rows are rebuilt often.
  static const QString product = QSysInfo::prettyProductName();
  // Initialized on the first call and kept for the life of the process, like the product name.
  static const QString architecture = QSysInfo::currentCpuArchitecture();
  rows << row("System", "Platform", product, architecture);
  rows << row("System", "Shell", QStringLiteral("Qt Quick"), QStringLiteral("Operator and audience surfaces active"));

  const QVariantMap& record = snapshot.diskUsageRecord;
  // A record counts only if it was measured for the path now targeted and is marked valid. After
  // the target changes, the figures of the previous path are therefore not shown under the new
  // one.
  const bool current = record.value(QStringLiteral("path")).toString() == snapshot.diskUsageTarget &&
                       record.value(QStringLiteral("valid")).toBool();
  if (current) {
    const qint64 available = record.value(QStringLiteral("available")).toLongLong();
    const qint64 total = record.value(QStringLiteral("total")).toLongLong();
    // Used space is derived, not stored: a total of 500 GiB with 120 GiB available shows 380 GiB
    // used.
    rows << row("System", "Disk Usage", sizeText(total - available),
                fill(QStringLiteral("%1 available of %2"), sizeText(available), sizeText(total)));
  } else {
    const QString updating = QStringLiteral("Updating");
    // The row stays in place while figures are awaited, so the section keeps the same number of
    // rows.
    rows << row("System", "Disk Usage", updating, fill(QStringLiteral("%1 available of %2"), updating, updating));
  }
  rows << row("System", "Media Folder", snapshot.mediaFolder.isEmpty() ? QStringLiteral("Not set") : snapshot.mediaFolder,
              snapshot.mediaIndexStatusText);
  rows << row("System", "Diagnostics", snapshot.diagnosticsEnabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"),
              fill(QStringLiteral("%1 timing points"), count(snapshot.timingPointCount)));
  return rows;
}

// Reads the "audio" and "video" objects under the key names that collectHardwareInventory writes.
// An empty inventory gives counts of 0 and thus "Missing" rows, and a renamed key would have the
// same effect without a compile error.
DiagnosticsRowList hardwareDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  const QJsonObject audio = snapshot.hardwareInventory.value(QStringLiteral("audio")).toObject();
  const QJsonObject video = snapshot.hardwareInventory.value(QStringLiteral("video")).toObject();
  const int outputs = audio.value(QStringLiteral("outputCount")).toInt();
  const int inputs = audio.value(QStringLiteral("inputCount")).toInt();
  const int displays = video.value(QStringLiteral("displayCount")).toInt();
  const int cameras = video.value(QStringLiteral("videoInputCount")).toInt();

  DiagnosticsRowList rows;
  // The default device and route format are looked up only when at least one output exists;
  // otherwise the detail says why playback can't start.
  rows << row("Hardware", "Audio Outputs", detectedOrMissing(outputs),
              outputs < 1 ? QStringLiteral("No default output; playback cannot start")
                          : fill(QStringLiteral("default %1; output route %2"),
                                 audio.value(QStringLiteral("defaultOutput")).toString(),
                                 audio.value(QStringLiteral("decodedSinkFormat")).toString()));
  rows << row("Hardware", "Audio Inputs", detectedOrMissing(inputs),
              inputs < 1 ? QStringLiteral("No microphone/input device")
                         : fill(QStringLiteral("default %1"), audio.value(QStringLiteral("defaultInput")).toString()));
  // Value and detail have different thresholds: one display reads "1 detected" with the
  // single-display text, and from two on the detail reports an audience display.
  rows << row("Hardware", "Displays", detectedOrMissing(displays),
              displays >= 2 ? QStringLiteral("audience display available; usable geometry tracked")
                            : QStringLiteral("single-display fallback; usable geometry tracked"));
  rows << row("Hardware", "Video Inputs", detectedOrMissing(cameras),
              QStringLiteral("camera capture optional; MP4 karaoke uses decoded media video"));
  rows << row("Hardware", "Media Input Formats", QStringLiteral("FFmpeg"),
              QStringLiteral("CDG+MP3, MP3, AAC-in-MP4, MP4, and other supported containers decode to PCM/video frames"));
  return rows;
}

DiagnosticsRowList libraryDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  const DiagnosticsLibraryFigures& library = snapshot.library;
  DiagnosticsRowList rows;
  rows << row("Library", "Media Library Size", fill(QStringLiteral("%1 tracks"), count(library.songCount)),
              library.preflightSummary);
  rows << row("Library", "Published Page", fill(QStringLiteral("%1 rows"), count(library.pageRows)),
              fill(QStringLiteral("page %1 of %2, %3 total"), count(library.page), count(library.pageCount),
                   count(library.total)));
  rows << row("Library", "Media Issues", count(library.preflightIssueCount),
              library.preflightInProgress ? QStringLiteral("checking") : QStringLiteral("stored issue rows"));
  // A built cache is described by its generation, size and build time; without one, only the word
  // limit it aims for can be shown.
  rows << row("Library", "Filename CommonCache", library.commonCacheStatus,
              library.hasCommonCache
                  ? fill(QStringLiteral("generation %1, %2, %3 ms build"), count(library.libraryRevision),
                         sizeText(static_cast<qint64>(library.commonCacheBytes)),
                         fixed(library.commonCacheBuildMilliseconds, 1))
                  : fill(QStringLiteral("target %1 words"), count(library.commonCacheWordLimit)));
  return rows;
}

DiagnosticsRowList sessionDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  const DiagnosticsSessionFigures& session = snapshot.session;
  DiagnosticsRowList rows;
  rows << row("Session", "Session Log", session.traceFileName, QStringLiteral("Automatic local breadcrumbs; Open Logs to view"));
  // The stored index starts at 0 and the text at 1: index 2 shows "selected 3", and -1, the value
  // for no selection, shows "selected 0".
  rows << row("Session", "Singers", count(session.singerCount),
              fill(QStringLiteral("selected %1"), count(session.selectedSingerIndex + 1)));
  // An empty playback status is spelled out as idle, as is an empty soundboard clip name below.
  rows << row("Session", "Queue", count(session.queuedSongs),
              fill(QStringLiteral("playback %1"),
                   session.playbackStatus.isEmpty() ? QStringLiteral("idle") : session.playbackStatus));
  rows << row("Session", "Recent History", count(session.historyEntries),
              fill(QStringLiteral("undo %1, redo %2"), count(session.undoCount), count(session.redoCount)));
  rows << row("Session", "Recovery", session.recoveryStatus,
              session.recoveryProtected ? QStringLiteral("protected") : QStringLiteral("writable"));
  rows << row("Session", "Music Tracks", count(session.musicTracks), fill(QStringLiteral("mode %1"), session.fillerMode));
  rows << row("Session", "Soundboard Clips", count(session.soundboardClips),
              session.activeSoundboardClip.isEmpty() ? QStringLiteral("idle") : session.activeSoundboardClip);
  return rows;
}

DiagnosticsRowList remoteDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  const DiagnosticsRemoteFigures& remote = snapshot.remote;
  DiagnosticsRowList rows;
  rows << row("Remote and Jobs", "Remote Queue", remote.enabled ? QStringLiteral("Listening") : QStringLiteral("Stopped"),
              remote.status);
  rows << row("Remote and Jobs", "Remote Requests", count(remote.requestLines),
              fill(QStringLiteral("%1 active connections"), count(remote.openConnections)));
  rows << row("Remote and Jobs", "Remote Jobs", count(remote.retainedShellJobResults),
              QStringLiteral("retained shell job results"));
  const OperationJobQueueCounters& jobs = remote.jobQueue;
  // Without a queue the row is left out instead of showing zeros that would look like an idle
  // queue. The section thus has three or four rows, so rows are better found by name than by
  // position.
  if (jobs.present) {
    rows << row("Remote and Jobs", "Core Job Queue",
                fill(QStringLiteral("%1 submitted, %2 completed"), count(jobs.submitted), count(jobs.completed)),
                QStringLiteral("%1 failed, %2 active, %3 pending, %4 retained, %5 workers")
                    .arg(count(jobs.failed), count(jobs.active), count(jobs.pending), count(jobs.retained),
                         count(jobs.workers)));
  }
  return rows;
}

DiagnosticsRowList configurationDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  const DiagnosticsConfigurationFigures& configuration = snapshot.configuration;
  DiagnosticsRowList rows;
  rows << row("Configuration", "Profile", configuration.profileName,
              fill(QStringLiteral("skin %1, chrome %2"), configuration.skinPreset, configuration.chromePreset));
  // The state comes from the snapshot's flag and isn't worked out from the gains here. The detail
  // names the route the equalizer belongs to even while it is bypassed.
  rows << row("Configuration", "Equalizer",
              configuration.equalizerActive ? QStringLiteral("DSP active") : QStringLiteral("Flat bypass"),
              configuration.equalizerAppliesToFiller ? QStringLiteral("Music route") : QStringLiteral("ruzazid route"));
  rows << row("Configuration", "Performance Probe", configuration.probePhase, configuration.probeStatus);
  return rows;
}

// One layout for each audio route's statistics map. A buffer size below 1 marks a route without an
// open sink, as does an empty map; the detail is still built then and shows zeros for size, idle
// count, rate and channels.
DiagnosticsRow audioBufferDiagnosticsRow(const QString& name, const QVariantMap& statistics) {
  const qint64 bufferBytes = statistics.value(QStringLiteral("bufferBytes")).toLongLong();
  const QString value =
      bufferBytes < 1 ? QStringLiteral("No sink")
                      : fill(QStringLiteral("%1 pending, %2 free"),
                             sizeText(statistics.value(QStringLiteral("pendingBytes")).toLongLong()),
                             sizeText(statistics.value(QStringLiteral("bytesFree")).toLongLong()));
  const QString detail = QStringLiteral("%1 buffer, %2 idle, %3 Hz/%4 ch")
                             .arg(sizeText(bufferBytes),
                                  count(statistics.value(QStringLiteral("idleTransitions")).toULongLong()),
                                  count(statistics.value(QStringLiteral("sampleRate")).toLongLong()),
                                  count(statistics.value(QStringLiteral("channels")).toLongLong()));
  return {QStringLiteral("Audio"), name, value, detail};
}

DiagnosticsRowList playbackDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  const DiagnosticsCdgStatistics& cdg = snapshot.cdg;
  const quint64 frames = cdg.framesRendered;
  // The guard avoids dividing by zero before the first frame is rendered.
  const double averageRender = frames > 0 ? cdg.totalRenderMilliseconds / static_cast<double>(frames) : 0.0;
  // Gaps lie between frames, so there is one fewer than there are frames: 101 frames with 3300 ms
  // of gaps average 33.0 ms. Below two frames there is no gap to average, and with an unsigned
  // count of 0 the subtraction would wrap to a huge number.
  const double averageGap =
      frames >= 2 ? static_cast<double>(cdg.totalGapMilliseconds) / static_cast<double>(frames - 1) : 0.0;
  DiagnosticsRowList rows;
  // The average keeps one decimal, while the longest gap shows only the digits it needs, such as
  // "33.0 ms avg gap, 34 ms max gap".
  rows << row("Playback", "CDG Frames", fill(QStringLiteral("%1 rendered"), count(frames)),
              fill(QStringLiteral("%1 ms avg gap, %2 ms max gap"), fixed(averageGap, 1),
                   shortest(cdg.longestGapMilliseconds)));
  rows << row("Playback", "CDG Render Cost", fill(QStringLiteral("%1 ms avg"), fixed(averageRender, 2)),
              fill(QStringLiteral("%1 ms max, %2 sync changes"), fixed(cdg.longestRenderMilliseconds, 2),
                   count(cdg.syncChanges)));
  return rows;
}

// The order of these calls is the order of the table. The buffer rows are added singly because
// they share one builder and differ only in name and statistics map.
DiagnosticsRowList buildDiagnosticsRows(const DiagnosticsSnapshot& snapshot) {
  DiagnosticsRowList rows;
  rows << systemDiagnosticsRows(snapshot) << hardwareDiagnosticsRows(snapshot) << libraryDiagnosticsRows(snapshot)
       << sessionDiagnosticsRows(snapshot) << remoteDiagnosticsRows(snapshot) << configurationDiagnosticsRows(snapshot);
  rows << audioBufferDiagnosticsRow(QStringLiteral("Ruzazid Buffer"), snapshot.karaokeBuffers);
  rows << audioBufferDiagnosticsRow(QStringLiteral("Filler A Buffer"), snapshot.deckABuffers);
  rows << audioBufferDiagnosticsRow(QStringLiteral("Filler B Buffer"), snapshot.deckBBuffers);
  rows << playbackDiagnosticsRows(snapshot);
  return rows;
}

// The four keys are the contract with whoever reads the maps, so renaming one here must be matched
// there.
QVariantList diagnosticsRowMaps(const DiagnosticsRowList& rows) {
  QVariantList maps;
  maps.reserve(rows.size());
  for (const DiagnosticsRow& r : rows) {
    maps.append(QVariantMap{{QStringLiteral("section"), r.section},
                            {QStringLiteral("name"), r.name},
                            {QStringLiteral("value"), r.value},
                            {QStringLiteral("detail"), r.detail}});
  }
  return maps;
}

// The section is dropped, so a line must be recognizable by its name: "CDG Frames: 120 rendered
// (33.0 ms avg gap, 34 ms max gap)". All three texts are filled in one call, which leaves percent
// signs in values untouched.
QStringList diagnosticsRowLines(const DiagnosticsRowList& rows) {
  QStringList lines;
  lines.reserve(rows.size());
  for (const DiagnosticsRow& r : rows) lines.append(QStringLiteral("%1: %2 (%3)").arg(r.name, r.value, r.detail));
  return lines;
}

}  // namespace zarn::qtquick
