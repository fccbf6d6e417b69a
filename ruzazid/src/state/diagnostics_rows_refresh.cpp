// The operator state's side of the Diagnostics rows: one snapshot of what
// the rows show, taken in one step on the GUI thread, and both published
// forms replaced from it. Callers emit the signal.
#include <QFileInfo>

#include <cmath>

#include "diagnostics/diagnostics_rows.h"
#include "diagnostics/diagnostics_sink.h"
#include "diagnostics/session_trace.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/common_cache.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/jobs.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// A missing queue returns before the present mark is set, which lets the rows tell no queue from
// an idle one with zero counts.
OperationJobQueueCounters jobQueueCounters(zarn_operation_job_queue* queue) {
  OperationJobQueueCounters counters;
  if (queue == nullptr) return counters;
  counters.present = true;
  counters.submitted = zarn_operation_job_queue_submitted_count(queue);
  counters.completed = zarn_operation_job_queue_completed_count(queue);
  counters.failed = zarn_operation_job_queue_failed_count(queue);
  counters.active = zarn_operation_job_queue_active_count(queue);
  counters.pending = zarn_operation_job_queue_waiting_task_count(queue);
  counters.retained = zarn_operation_job_queue_retained_count(queue);
  counters.workers = zarn_operation_job_queue_worker_count(queue);
  return counters;
}

}  // namespace

// Gathers the figures as values, so building the rows needs neither the core nor the operator
// state. The core may be null here, and each call that takes it below is guarded for that.
DiagnosticsSnapshot ZarnQtQuickOperatorState::captureDiagnosticsSnapshot() const {
  zarn_core* const context = core();
  DiagnosticsSnapshot s;
  s.diskUsageTarget = storageDiagnosticsPath();
  s.diskUsageRecord = storageDiagnostics_;
  s.mediaFolder = mediaFolder_;
  s.mediaIndexStatusText = mediaIndexProgressText();
  s.diagnosticsEnabled = diagnosticsEnabled_;
  s.timingPointCount = performanceSampleNameCount();
  s.hardwareInventory = hardwareInventory_;

  DiagnosticsLibraryFigures& library = s.library;
  library.songCount = songCount_;
  library.preflightSummary = mediaPreflightSummary_;
  library.pageRows = static_cast<int>(libraryRows().size());
  library.page = libraryPage();
  library.total = libraryTotal();
  // At least 1, because the page size is the divisor in the next step.
  const int pageSize = std::max(1, libraryPageSize());
  // Rounds up, so a partly filled page counts: 101 songs at 50 a page give (101 + 49) / 50 = 3
  // pages. An empty library gives 0, which is raised to 1 so that a page number has a page to
  // belong to.
  library.pageCount = std::max(1, (library.total + pageSize - 1) / pageSize);
  library.preflightIssueCount = mediaPreflightIssueCount_;
  library.preflightInProgress = mediaPreflightInProgress_;
  library.commonCacheStatus = commonSearchCacheStatus();
  library.hasCommonCache = context != nullptr && zarn_core_has_common_cache(context) != 0;
  // Without a core these three figures keep the values the snapshot was created with.
  if (context != nullptr) {
    library.libraryRevision = zarn_core_library_revision(context);
    library.commonCacheBytes = zarn_core_common_cache_memory_bytes(context);
    library.commonCacheBuildMilliseconds = zarn_core_common_cache_build_milliseconds(context);
  }
  library.commonCacheWordLimit = commonSearchCacheWordLimit_;

  DiagnosticsSessionFigures& session = s.session;
  // Only the file name is taken, so the rows do not show the folder of the trace.
  session.traceFileName = QFileInfo(sessionTracePath()).fileName();
  // The counts in this block read as 0 without a core, the same as for an empty session.
  session.singerCount = context != nullptr ? zarn_core_singer_count(context) : 0;
  session.selectedSingerIndex = selectedSingerIndex_;
  session.queuedSongs = context != nullptr ? zarn_core_queue_count(context) : 0;
  session.playbackStatus = playbackStatus_;
  session.historyEntries = context != nullptr ? zarn_core_history_count(context) : 0;
  session.undoCount = undoCount_;
  session.redoCount = redoCount_;
  session.recoveryStatus = recoveryStatus_;
  session.recoveryProtected = recoveryProtected_;
  session.musicTracks = static_cast<int>(fillerTracks_.size());
  session.fillerMode = fillerMode_;
  session.soundboardClips = static_cast<int>(soundboardClips().size());
  session.activeSoundboardClip = activeSoundboardClip();

  DiagnosticsRemoteFigures& remote = s.remote;
  remote.enabled = remoteQueueEnabled_;
  remote.status = remoteQueueStatus_;
  remote.requestLines = static_cast<int>(remoteQueueRequests_.size());
  remote.openConnections = static_cast<int>(remoteSockets_.size());
  // The counters are fetched by separate calls, so jobs that finish in between can make them
  // differ slightly from each other.
  remote.jobQueue = jobQueueCounters(operationJobQueue_);

  DiagnosticsConfigurationFigures& configuration = s.configuration;
  configuration.profileName = profileName_;
  configuration.skinPreset = skinPreset_;
  configuration.chromePreset = chromePreset_;
  // One adjusted equalizer is enough, be it the karaoke player's or that of either deck.
  configuration.equalizerActive = equalizerGainsActive(equalizerGains_) ||
                                  equalizerGainsActive(fillerDeckAEqualizerGains_) ||
                                  equalizerGainsActive(fillerDeckBEqualizerGains_);
  // The property always reads false; the row tells where the equaliser goes.
  configuration.equalizerAppliesToFiller = equalizerRoutesToFiller_;
  // The probe's phase and status are filled in only while a probe exists; text left from an
  // earlier one is not shown.
  if (performanceProbe_ != nullptr) {
    configuration.probePhase = performanceProbePhase_;
    configuration.probeStatus = performanceProbeStatus_;
  }

  // A pipeline that has not been created leaves its buffer figures at their defaults, so each of
  // the three can be missing on its own.
  if (mainAudioPipeline_ != nullptr) s.karaokeBuffers = mainAudioPipeline_->bufferSnapshot();
  if (fillerAudioPipelineA_ != nullptr) s.deckABuffers = fillerAudioPipelineA_->bufferSnapshot();
  if (fillerAudioPipelineB_ != nullptr) s.deckBBuffers = fillerAudioPipelineB_->bufferSnapshot();
  return s;
}

// Both forms are made from one row list, so the maps and the text lines cannot disagree. No signal
// is sent here; a caller that forgets it leaves the window showing the old rows.
void ZarnQtQuickOperatorState::refreshDiagnosticsRows() {
  const DiagnosticsRowList rows = buildDiagnosticsRows(captureDiagnosticsSnapshot());
  diagnosticsStatusRows_ = diagnosticsRowMaps(rows);
  diagnosticsRows_ = diagnosticsRowLines(rows);
}

}  // namespace zarn::qtquick
