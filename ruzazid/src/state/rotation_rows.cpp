// The rotation rows the documents read: queue rows, the selected singer's
// rows and the singer state rows, with their labels. A refresh reads the
// core through one event snapshot, taken only when a cache cannot answer:
// reading field by field would let an index install on a background lane
// reconcile the queue between two reads and pair one entry's id with
// another entry's path.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

#include "rotation/queue_media_check.h"
#include "rotation/singer_identity_key.h"
#include "state/event_snapshot.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// Literal-backed keys are never reference-counted, so every row shares them.
struct RowKeys {
  // The members stand in the sort order of their strings, which is the order RowBuilder wants its
  // keys added in. Upper case sorts before lower case, so queueIndex comes before queuedAt. Keep a
  // new key in its sorted place, both here and in the add calls.
  QString actionQueueId = QStringLiteral("actionQueueId");
  QString actionQueueIndex = QStringLiteral("actionQueueIndex");
  QString activeCurrent = QStringLiteral("activeCurrent");
  QString artist = QStringLiteral("artist");
  QString badge = QStringLiteral("badge");
  QString cdgPath = QStringLiteral("cdgPath");
  QString duration = QStringLiteral("duration");
  QString durationMilliseconds = QStringLiteral("durationMilliseconds");
  QString guestName = QStringLiteral("guestName");
  QString id = QStringLiteral("id");
  QString issue = QStringLiteral("issue");
  QString name = QStringLiteral("name");
  QString number = QStringLiteral("number");
  QString partners = QStringLiteral("partners");
  QString path = QStringLiteral("path");
  QString performers = QStringLiteral("performers");
  QString playing = QStringLiteral("playing");
  QString provider = QStringLiteral("provider");
  QString queueCount = QStringLiteral("queueCount");
  QString queueIndex = QStringLiteral("queueIndex");
  QString queuedAt = QStringLiteral("queuedAt");
  QString singer = QStringLiteral("singer");
  QString singerId = QStringLiteral("singerId");
  QString singerKey = QStringLiteral("singerKey");
  QString songId = QStringLiteral("songId");
  QString state = QStringLiteral("state");
  QString title = QStringLiteral("title");
  QString venueRegular = QStringLiteral("venueRegular");
};

// Built on the first call and shared from then on; C++ guarantees that this first construction is
// safe with several threads.
const RowKeys& rowKeys() {
  static const RowKeys keys;
  return keys;
}

// Builds a row map in one pass: keys given in sorted order go in at the end
// of the tree without a search.
class RowBuilder {
 public:
  // The hint saves the search only when the key sorts after those already added. An out-of-order
  // key still lands in its right place, just more slowly, but a repeated key is ignored and the
  // first value stays.
  void add(const QString& key, QVariant value) { map_.emplace_hint(map_.end(), key, std::move(value)); }
  // Moves the map out, so a builder serves one row.
  QVariantMap take() { return QVariantMap(std::move(map_)); }

 private:
  std::map<QString, QVariant> map_;
};

QString titleText(const QString& title) { return title.isEmpty() ? QStringLiteral("Untitled") : title; }
QString artistText(const QString& artist) { return artist.isEmpty() ? QStringLiteral("Unknown artist") : artist; }

bool isLiveStatus(const QString& status) {
  return status == QLatin1String("playing") || status == QLatin1String("paused");
}

}  // namespace

// The full refresh: rotation rows first, then history, statistics and diagnostics, then one
// changed() for all of it. The timer is never restarted, so the second sample contains the first
// plus the time spent in directly connected receivers of changed().
void ZarnQtQuickOperatorState::refreshPublishedState() {
  QElapsedTimer timer;
  timer.start();
  const RotationRowCounts counts = refreshRotationRows(false);
  rebuildHistoryRows();
  const int historyCount = static_cast<int>(historyRows_.size());
  recordStatisticsSnapshot();
  rebuildStatisticsRows();
  recordPerformanceSample(QStringLiteral("Refresh.PublishedState"), timer.nsecsElapsed() / 1e6,
                          QStringLiteral("%1 singers, %2 queue, %3 history")
                              .arg(counts.singers)
                              .arg(counts.queue)
                              .arg(historyCount));
  refreshDiagnosticsRows();
  applyEqualizerProfileForSource();
  // Starting a running QTimer restarts it, so a burst of refreshes keeps pushing the save back
  // until they pause. Nothing is scheduled while autosave is unarmed or recovery is protected.
  if (autosaveArmed_ && !recoveryProtected_) recoverySaveTimer_->start();
  emit changed();
  recordPerformanceSample(QStringLiteral("Refresh.OwnerThread"), timer.nsecsElapsed() / 1e6,
                          QStringLiteral("Includes synchronous projection notifications"));
}

// The lighter refresh for changes to the rotation alone: it leaves history, statistics and
// diagnostics as they were, and passes readied on to the current performance.
void ZarnQtQuickOperatorState::refreshRotationProjection(bool readied) {
  QElapsedTimer timer;
  timer.start();
  const RotationRowCounts counts = refreshRotationRows(readied);
  recordPerformanceSample(QStringLiteral("Refresh.RotationProjection"), timer.nsecsElapsed() / 1e6,
                          QStringLiteral("%1 singers, %2 queue").arg(counts.singers).arg(counts.queue));
  if (autosaveArmed_ && !recoveryProtected_) recoverySaveTimer_->start();
  emit changed();
  recordPerformanceSample(QStringLiteral("Refresh.RotationOwnerThread"), timer.nsecsElapsed() / 1e6,
                          QStringLiteral("Includes synchronous projection notifications"));
}

// The order of steps carries the data: queue rows and the index by singer come first, then the
// roster, then the selected singer's rows that need both, and the singer rows that need the queue
// counts. Moving a step up would make it read the previous refresh's data.
ZarnQtQuickOperatorState::RotationRowCounts ZarnQtQuickOperatorState::refreshRotationRows(bool readied) {
  // The table is compared with the copy from the last refresh, so enteredRotationRevision_ moves
  // once per seen change, however many edits happened between two refreshes.
  if (enteredRotationTimes_ != enteredRotationTimesSeen_) {
    enteredRotationTimesSeen_ = enteredRotationTimes_;
    ++enteredRotationRevision_;
  }
  selectedSingerQueueRows_.clear();
  refreshRemoteSingerStore();

  // The revisions are read before the snapshot: a change in between leaves
  // a key older than the rows, so the next refresh builds again.
  zarn_core* context = core();
  const quint64 singerRevision = context != nullptr ? zarn_core_rotation_revision(context) : 0;
  const quint64 queueRevision = context != nullptr ? zarn_core_queue_revision(context) : 0;
  // A revision match alone is not enough: valid is cleared when a new roster is stored and set
  // again only once the singer rows have been brought up to date with it.
  const bool singersCurrent = singerProjectionCache_.valid && singerProjectionCache_.revision == singerRevision;
  const bool queueCurrent = queueProjectionCurrent(queueRevision);
  // One stale cache is reason enough to capture, and the same snapshot then serves both. When both
  // are current no copy of the core is made and the counts come from the caches.
  const bool copyNeeded = context != nullptr && (!singersCurrent || !queueCurrent);
  EventSnapshot snapshot;
  if (copyNeeded) snapshot.reset(zarn_core_capture_event_snapshot(context));
  // When the core could not be copied the rows stay as they are, under their
  // old keys, until a later refresh (without a core the lists are empty).
  const bool read = !copyNeeded || snapshot != nullptr;

  // Receives a borrowed pointer, null when nothing was captured; the snapshot itself lives until
  // this method returns.
  refreshCurrentPerformance(readied, snapshot.get());
  refreshCoreCounters();

  RotationRowCounts counts;
  if (snapshot) {
    counts.singers = static_cast<int>(zarn_event_snapshot_singer_count(snapshot.get()));
    counts.queue = static_cast<int>(zarn_event_snapshot_queue_count(snapshot.get()));
  } else if (context != nullptr) {
    // Reached when the caches were current or the capture failed. In both cases the published
    // lists stay in use, so their sizes are the right counts.
    counts.singers = static_cast<int>(singerProjectionCache_.roster.size());
    counts.queue = static_cast<int>(queueRows_.size());
  }
  // Keeps the selection inside the roster when it shrinks: index 5 with 3 singers left becomes 2,
  // and with none left the selection becomes -1.
  if (selectedSingerIndex_ >= counts.singers) selectedSingerIndex_ = counts.singers - 1;
  if (counts.singers < 1) selectedSingerIndex_ = -1;

  // Without a core the revision is 0, which queueProjectionCurrent never accepts, so this runs
  // with a null snapshot and publishes empty lists.
  if (read && !queueCurrent) rebuildQueueRows(snapshot.get(), queueRevision);
  // The queue cache holds the issue table its rows were built with. If this step changes
  // queueMediaIssues_, the next refresh finds the two unequal and rebuilds the rows concerned.
  refreshQueueMediaIssues();
  // The singer roster follows the snapshot before the selection is read.
  if (read && !singersCurrent) {
    QList<SingerRoster> roster;
    roster.reserve(counts.singers);
    for (int n = 0; n < counts.singers; ++n) {
      zarn_partner singer{};
      // An unreadable singer is left out, so the roster can be shorter than counts.singers.
      // rebuildSelectedSingerQueueRows therefore checks the selection against the roster's own
      // size.
      if (zarn_event_snapshot_singer(snapshot.get(), n, &singer) == 0) continue;
      roster.append({singer.singerId, stringFromCoreText(singer.name)});
    }
    singerProjectionCache_.roster = std::move(roster);
    // Forces rebuildSingerStateRows to work out the next singer again and build new rows, even if
    // the other parts of its key happen to match.
    singerProjectionCache_.valid = false;
  }
  rebuildSelectedSingerQueueRows();
  refreshQueuedMediaPreparation();
  refreshAudiencePresentationLines(queueProjectionCache_.upcoming);
  if (playbackStatus_ == QLatin1String("stopped")) audiencePlaybackProgress_ = 0;
  rebuildQueueDurations();
  if (read) rebuildSingerStateRows(singerRevision);
  decorateRemoteRequestRows();
  return counts;
}

// Revision 0 stands for "not built". The three side tables are compared as well because their
// values are written into the rows, yet they can change while the core's queue revision stays the
// same.
bool ZarnQtQuickOperatorState::queueProjectionCurrent(quint64 queueRevision) const {
  const QueueProjectionCache& cache = queueProjectionCache_;
  return cache.revision != 0 && cache.revision == queueRevision && cache.venueRemoteSingers == venueRemoteSingers_ &&
         cache.queuedAtTimes == queuedAtTimes_ && cache.queueMediaIssues == queueMediaIssues_;
}

// Builds the queue rows, their labels and the lookup tables in local lists, reusing what the last
// build left at the same position, and swaps them in at the end. The old memos must stay in the
// cache until then, since the loop reads them.
void ZarnQtQuickOperatorState::rebuildQueueRows(const zarn_event_snapshot* snapshot, quint64 queueRevision) {
  QueueProjectionCache& cache = queueProjectionCache_;
  // Cleared until the new lists are in place, so a build that does not reach its end is never
  // taken for current.
  cache.revision = 0;
  const RowKeys& keys = rowKeys();
  const int count = snapshot != nullptr ? static_cast<int>(zarn_event_snapshot_queue_count(snapshot)) : 0;
  QVariantList rows;
  QStringList labels;
  UpcomingPerformanceList upcoming;
  QHash<int, int> queuedSongCounts;
  QHash<int, QList<int>> rowsOfSinger;
  QList<QueueRowMemo> memos;
  QueueMediaPairs mediaPairs;
  rows.reserve(count);
  mediaPairs.reserve(count);
  labels.reserve(count);
  upcoming.reserve(count);
  memos.reserve(count);
  const int singerCount = snapshot != nullptr ? static_cast<int>(zarn_event_snapshot_singer_count(snapshot)) : 0;
  // The number of different singers in the queue can exceed neither the roster nor the queue, so
  // the smaller of the two is enough.
  queuedSongCounts.reserve(std::min(singerCount, count));
  // A side table still shared with the copy of the last build gives every
  // entry the value it gave then.
  const bool queuedAtSame = cache.queuedAtTimes.isSharedWith(queuedAtTimes_);
  const bool issuesSame = cache.queueMediaIssues.isSharedWith(queueMediaIssues_);
  const bool venueSame = cache.venueRemoteSingers.isSharedWith(venueRemoteSingers_);
  // One entry per singer name: its key and venue flag are worked out once.
  struct SingerTexts {
    QString name;
    QString key;
    bool venueRegular = false;
  };
  QHash<QByteArray, SingerTexts> singers;
  // Keyed by the raw bytes, so a singer with five entries costs one conversion and one identity
  // key. The returned iterator holds until the next insert into singers; use it before asking for
  // another name.
  const auto singerTexts = [&](const char* rawName) {
    const QByteArray name(rawName);
    auto found = singers.find(name);
    if (found == singers.end()) {
      SingerTexts texts;
      texts.name = QString::fromUtf8(name);
      texts.key = singerIdentityKey(texts.name);
      texts.venueRegular =
          venueRemoteSingers_.value(texts.key).toMap().value(QStringLiteral("venueRegular")).toBool();
      found = singers.insert(name, texts);
    }
    return found;
  };
  for (int n = 0; n < count; ++n) {
    zarn_performance_view entry{};
    if (zarn_event_snapshot_queue_entry(snapshot, n, &entry) == 0) continue;
    // Counts the rows kept so far, not the snapshot index. If entry 2 cannot be read, entry 3
    // takes position 2, which keeps positions valid as indices into rows. Calls to the snapshot
    // must still use n.
    const int position = static_cast<int>(rows.size());
    // The entry's texts are compared in their raw form, so a row that is kept needs no conversion
    // to QString.
    const QueueRowTexts raw{entry.singerName, entry.title, entry.artist, entry.path, entry.cdgPath,
                            entry.ruzazidProvider};
    // Packs the partners into one byte string, id and name each closed by a zero byte, so the memo
    // can compare them in one step. The first empty slot ends the list, so slots after a gap are
    // not read.
    QByteArray partnerSlots;
    for (int slot = 0; slot < 4; ++slot) {
      zarn_partner partner{};
      if (zarn_event_snapshot_queue_partner(snapshot, n, slot, &partner) == 0 || partner.singerId == 0) break;
      partnerSlots.append(QByteArray::number(partner.singerId)).append('\0');
      partnerSlots.append(partner.name != nullptr ? partner.name : "").append('\0');
    }
    // Counted before the reuse check below, so kept and rebuilt rows both appear in the song
    // counts and the index by singer. Positions go in ascending order, on which
    // firstQueueIdForSinger relies.
    ++queuedSongCounts[entry.singerId];
    rowsOfSinger[entry.singerId].append(position);

    // The same entry at the same place with the same texts and side values
    // keeps its row, label and upcoming line (and their shared storage).
    const QueueRowMemo* kept = position < cache.memos.size() ? &cache.memos.at(position) : nullptr;
    if (kept != nullptr && (kept->entryId != entry.entryId || kept->singerId != entry.singerId ||
                            kept->songId != entry.songId || !kept->sameTexts(raw) || kept->partners != partnerSlots))
      kept = nullptr;
    // The value is looked up only if the table is no longer the one from the last build; then one
    // changed time costs one rebuilt row and not the whole list.
    if (kept != nullptr && !queuedAtSame && queuedAtTimes_.value(entry.entryId, 0) != kept->queuedAt) kept = nullptr;
    if (kept != nullptr && !venueSame && singerTexts(raw.singerName)->venueRegular != kept->venueRegular)
      kept = nullptr;
    if (kept != nullptr && !issuesSame &&
        queueMediaIssues_.value(kept->media.key) != kept->issue)
      kept = nullptr;
    if (kept != nullptr) {
      // These five lists run in parallel with one item per position, so both this path and the
      // full build must append to each of them.
      rows.append(kept->row);
      labels.append(kept->label);
      upcoming.append(kept->upcoming);
      mediaPairs.append(kept->media);
      memos.append(*kept);
      continue;
    }

    const auto found = singerTexts(raw.singerName);
    const QString title = stringFromCoreText(entry.title);
    const QString artist = stringFromCoreText(entry.artist);
    const QString path = stringFromCoreText(entry.path);
    const QString cdgPath = stringFromCoreText(entry.cdgPath);
    QueueRowMemo memo;
    memo.entryId = entry.entryId;
    memo.singerId = entry.singerId;
    memo.songId = entry.songId;
    memo.texts = raw.joined();
    memo.partners = partnerSlots;
    memo.queuedAt = queuedAtTimes_.value(entry.entryId, 0);
    memo.venueRegular = found->venueRegular;
    memo.media = queueMediaPair(path, cdgPath);
    memo.issue = queueMediaIssues_.value(memo.media.key);
    memo.upcoming = {entry.singerId, found->name, title, artist};
    // The number is filled in first and the three texts together in a single call, so a title that
    // itself contains something like %3 is not expanded. The result reads "3. Ann - Song /
    // Artist", without the slash part when the artist is empty.
    memo.label = QStringLiteral("%1. %2 - %3%4")
                     .arg(position + 1)
                     .arg(found->name, titleText(title),
                          artist.isEmpty() ? QString() : QStringLiteral(" / %1").arg(artist));
    RowBuilder row;
    row.add(keys.actionQueueId, entry.entryId);
    row.add(keys.actionQueueIndex, position);
    row.add(keys.artist, artistText(artist));
    // The partner fields, as every performance row carries them.
    QVariantList partners;
    QStringList performers;
    QString guest;
    if (!found->name.isEmpty()) performers.append(found->name);
    // The closing zero byte leaves one empty field at the end, which the i + 1 test skips. One
    // partner gives three fields and one pass; no partners give a single empty field and no pass.
    const QList<QByteArray> fields = partnerSlots.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
      const int partnerId = fields.at(i).toInt();
      const QString name = QString::fromUtf8(fields.at(i + 1));
      // Partner id -1 marks a guest without a singer record; the name fills guestName and is
      // listed among partners and performers too. With several guests the last one stays in
      // guestName.
      if (partnerId == -1) guest = name;
      partners.append(QVariantMap{{keys.singerId, partnerId}, {keys.singer, name}});
      performers.append(name);
    }
    row.add(keys.cdgPath, cdgPath);
    row.add(keys.guestName, guest);
    row.add(keys.id, entry.entryId);
    row.add(keys.issue, memo.issue);
    row.add(keys.number, position + 1);
    row.add(keys.partners, partners);
    row.add(keys.path, path);
    row.add(keys.performers, performers.join(QStringLiteral(" & ")));
    row.add(keys.provider, stringFromCoreText(entry.ruzazidProvider));
    row.add(keys.queueIndex, position);
    row.add(keys.queuedAt, static_cast<double>(memo.queuedAt));
    row.add(keys.singer, found->name);
    row.add(keys.singerId, entry.singerId);
    row.add(keys.singerKey, found->key);
    row.add(keys.songId, entry.songId);
    row.add(keys.title, titleText(title));
    row.add(keys.venueRegular, found->venueRegular);
    memo.row = row.take();
    rows.append(memo.row);
    mediaPairs.append(memo.media);
    labels.append(memo.label);
    upcoming.append(memo.upcoming);
    memos.append(std::move(memo));
  }
  queueRows_ = std::move(rows);
  queue_ = std::move(labels);
  // This is the revision read before the snapshot was taken, not a fresh one. Reading it again
  // here could label older rows with a newer revision and hide a change.
  cache.revision = queueRevision;
  cache.venueRemoteSingers = venueRemoteSingers_;
  cache.queuedAtTimes = queuedAtTimes_;
  cache.queueMediaIssues = queueMediaIssues_;
  cache.upcoming = std::move(upcoming);
  cache.queuedSongCounts = std::move(queuedSongCounts);
  cache.rowsOfSinger = std::move(rowsOfSinger);
  cache.memos = std::move(memos);
  cache.mediaPairs = std::move(mediaPairs);
  // The copy shares its storage with queueRows_, which records the very list the media pairs
  // belong to.
  cache.mediaPairsRows = queueRows_;
  ++queueRowsRevision_;
}

// Finds the queue entry behind the loaded performance and returns its id and position, or 0 and -1
// when there is none. The positions index queueRows_, so the two must come from the same build.
std::pair<int, int> ZarnQtQuickOperatorState::currentPerformanceQueueEntry(int singerId) const {
  if (core() == nullptr || singerId <= 0 || singerId != loadedSingerId_ || currentPath_.isEmpty()) return {0, -1};
  const RowKeys& keys = rowKeys();
  const QList<int> positions = queueProjectionCache_.rowsOfSinger.value(singerId);
  // The pending entry id is tried first because the same song can be queued twice for one singer.
  // The song id must match as well, so an id left from another song is not accepted.
  if (pendingTopQueueId_ > 0) {
    for (const int position : positions) {
      const QVariantMap row = queueRows_.at(position).toMap();
      if (row.value(keys.id).toInt() == pendingTopQueueId_ && row.value(keys.songId).toInt() == loadedSongId_)
        return {pendingTopQueueId_, position};
    }
  }
  // Without a usable pending id the first entry with the same song and both file paths is taken;
  // of two identical entries that is the one nearer the top.
  for (const int position : positions) {
    const QVariantMap row = queueRows_.at(position).toMap();
    if (row.value(keys.songId).toInt() == loadedSongId_ && row.value(keys.path).toString() == currentPath_ &&
        row.value(keys.cdgPath).toString() == loadedCdgPath_)
      return {row.value(keys.id).toInt(), position};
  }
  return {0, -1};
}

// Returns 0 when the singer has nothing queued. The first stored position is the earliest, since
// they were appended in queue order.
int ZarnQtQuickOperatorState::firstQueueIdForSinger(int singerId) const {
  const auto positions = queueProjectionCache_.rowsOfSinger.constFind(singerId);
  if (positions == queueProjectionCache_.rowsOfSinger.cend() || positions->isEmpty()) return 0;
  return queueRows_.at(positions->first()).toMap().value(rowKeys().id).toInt();
}

// The loaded performance leads as number 1 if it belongs to the selected singer, and the queued
// songs follow. With queue positions 1 and 4 they are numbered 2 and 3, while actionQueueIndex
// keeps 1 and 4 for acting on the queue.
void ZarnQtQuickOperatorState::rebuildSelectedSingerQueueRows() {
  QVariantList rows;
  const QList<SingerRoster>& roster = singerProjectionCache_.roster;
  if (core() == nullptr || selectedSingerIndex_ < 0 || selectedSingerIndex_ >= roster.size()) {
    selectedSingerQueueRows_ = rows;
    return;
  }
  const RowKeys& keys = rowKeys();
  const int selected = roster.at(selectedSingerIndex_).id;
  const QList<int> positions = queueProjectionCache_.rowsOfSinger.value(selected);
  const bool loaded = selected == loadedSingerId_ && hasActiveCurrentPerformance();
  rows.reserve(positions.size() + (loaded ? 1 : 0));
  int number = 0;
  if (loaded) {
    const auto [entryId, entryPosition] = currentPerformanceQueueEntry(selected);
    qint64 duration = mediaDurations_.value(currentPath_, 0);
    // The length reported by playback replaces the table's value once it is above zero.
    if (playbackDurationMilliseconds_ > 0) duration = std::llround(playbackDurationMilliseconds_);
    const QString key = singerIdentityKey(currentSinger_);
    RowBuilder row;
    row.add(keys.actionQueueId, entryId);
    row.add(keys.actionQueueIndex, entryId > 0 ? entryPosition : -1);
    row.add(keys.artist, artistText(currentArtist_));
    row.add(keys.cdgPath, loadedCdgPath_);
    row.add(keys.duration, queueEntryDurationText(currentPath_));
    row.add(keys.durationMilliseconds, duration);
    const QVariantMap partnerFields = appendPerformancePartnerFields(PartnerSource::Current);
    row.add(keys.guestName, partnerFields.value(keys.guestName));
    // The negated song id sets this row apart from queue rows, whose id is the entry id: song 42
    // gives -42. Actions on the queue must use actionQueueId, which is 0 when no entry matches.
    row.add(keys.id, -loadedSongId_);
    row.add(keys.issue, QString());
    row.add(keys.number, ++number);
    row.add(keys.partners, partnerFields.value(keys.partners));
    row.add(keys.path, currentPath_);
    row.add(keys.performers, partnerFields.value(keys.performers));
    row.add(keys.playing, true);
    row.add(keys.queueIndex, -1);
    row.add(keys.singer, currentSinger_);
    row.add(keys.singerId, selected);
    row.add(keys.singerKey, key);
    row.add(keys.songId, loadedSongId_);
    row.add(keys.title, titleText(currentTitle_));
    row.add(keys.venueRegular,
            venueRemoteSingers_.value(key).toMap().value(QStringLiteral("venueRegular")).toBool());
    rows.append(row.take());
  }
  for (const int position : positions) {
    // Works on a copy that detaches at the first insert, so queueRows_ keeps its own numbering and
    // gains no playing field.
    QVariantMap row = queueRows_.at(position).toMap();
    row.insert(keys.number, ++number);
    row.insert(keys.playing, false);
    rows.append(std::move(row));
  }
  selectedSingerQueueRows_ = std::move(rows);
}

// Publishes one row and one label per singer, or returns early when nothing they show has changed.
// It reads the queue counts from the queue cache, so the queue rows must be up to date first.
void ZarnQtQuickOperatorState::rebuildSingerStateRows(quint64 singerRevision) {
  SingerProjectionCache& cache = singerProjectionCache_;
  const int currentSingerId = core() != nullptr ? loadedSingerId_ : 0;
  const int live = isLiveStatus(playbackStatus_) ? currentSingerId : 0;
  const QHash<int, int>& counts = queueProjectionCache_.queuedSongCounts;
  const bool active = hasActiveCurrentPerformance();
  // The rotation step reads only the roster, the counts, the states and the
  // live singer, all in the key: with the rest of the key equal it names
  // the same next singer as last time, so it is not worked out again.
  const bool sameInputs = cache.valid && cache.revision == singerRevision && cache.queuedSongCounts == counts &&
                          cache.singerStates == singerStates_ && cache.currentSingerId == currentSingerId &&
                          cache.playbackStatus == playbackStatus_;
  int next = cache.nextSingerId;
  if (!sameInputs) {
    QList<qint32> ids;
    ids.reserve(cache.roster.size());
    for (const SingerRoster& singer : std::as_const(cache.roster)) ids.append(singer.id);
    // Uses the overload that takes lists, so the next singer is worked out from the same roster
    // and counts as the rows. The one that reads the core could already see a later queue.
    next = core() != nullptr ? computeRotationStep(ids, counts, live).nextSingerId : 0;
  }
  // These two values do not influence the next singer but do appear in the rows, so a change in
  // them rebuilds the rows and keeps the stored next singer.
  if (sameInputs && cache.venueRemoteSingers == venueRemoteSingers_ && cache.activeCurrentPerformance == active)
    return;

  const RowKeys& keys = rowKeys();
  QVariantList rows;
  QStringList labels;
  rows.reserve(cache.roster.size());
  labels.reserve(cache.roster.size());
  for (const SingerRoster& singer : std::as_const(cache.roster)) {
    const int queued = counts.value(singer.id, 0);
    const QString state = singerStates_.value(singer.id, QStringLiteral("Ready"));
    const bool current = singer.id == currentSingerId;
    // The order of the tests sets the priority: the singer on stage shows LIVE or PAUSED even if
    // marked Away, and NEXT comes before AWAY and SKIP. A ready singer who is none of these has an
    // empty badge.
    QString badge;
    if (current && playbackStatus_ == QLatin1String("playing"))
      badge = QStringLiteral("LIVE");
    else if (current && playbackStatus_ == QLatin1String("paused"))
      badge = QStringLiteral("PAUSED");
    else if (singer.id == next)
      badge = QStringLiteral("NEXT");
    else if (state == QLatin1String("Away"))
      badge = QStringLiteral("AWAY");
    else if (state == QLatin1String("Skipped"))
      badge = QStringLiteral("SKIP");
    const QString key = singerIdentityKey(singer.name);
    labels.append(QStringLiteral("%1  (%2 queued)").arg(singer.name).arg(queued));
    RowBuilder row;
    row.add(keys.activeCurrent, current && active);
    row.add(keys.badge, badge);
    row.add(keys.id, singer.id);
    row.add(keys.name, singer.name);
    row.add(keys.queueCount, queued);
    row.add(keys.singerKey, key);
    row.add(keys.state, state);
    row.add(keys.venueRegular, venueRemoteSingers_.value(key).toMap().value(QStringLiteral("venueRegular")).toBool());
    rows.append(row.take());
  }
  singerStateRows_ = std::move(rows);
  singers_ = std::move(labels);
  // The whole key is stored together with the rows it describes. A new input to the rows or to the
  // next singer needs a field here and a test above, or a change in it would go unnoticed.
  cache.valid = true;
  cache.revision = singerRevision;
  cache.queuedSongCounts = counts;
  cache.singerStates = singerStates_;
  cache.venueRemoteSingers = venueRemoteSingers_;
  cache.nextSingerId = next;
  cache.currentSingerId = currentSingerId;
  cache.playbackStatus = playbackStatus_;
  cache.activeCurrentPerformance = active;
  ++singerRowsRevision_;
}

// Passes on the first ten nonempty paths in queue order. Entries without a path do not use up a
// place, but a song queued twice takes two.
void ZarnQtQuickOperatorState::refreshQueuedMediaPreparation() {
  QStringList paths;
  const RowKeys& keys = rowKeys();
  for (const QVariant& value : std::as_const(queueRows_)) {
    if (paths.size() >= 10) break;
    const QString path = value.toMap().value(keys.path).toString();
    if (!path.isEmpty()) paths.append(path);
  }
  updateQueuedPreview(armedPreviewRow());
  scheduleQueuedMediaPreloads(paths);
  scheduleFillerMediaPreloads();
}

// Without a core the volume falls back to the library's default and the song count to 0. The undo
// and redo counts come from this object's own lists and are right in either case.
void ZarnQtQuickOperatorState::refreshCoreCounters() {
  musicVolume_ = core() != nullptr ? zarn_core_music_volume(core()) : zarn_default_app_volume();
  songCount_ = core() != nullptr ? zarn_core_song_count(core()) : 0;
  undoCount_ = static_cast<int>(undoEntries_.size());
  redoCount_ = static_cast<int>(redoEntries_.size());
}

}  // namespace zarn::qtquick
