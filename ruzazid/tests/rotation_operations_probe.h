// An operator state over a small real night: songs in the core, singers,
// queued entries, and the loaded-performance flags a test sets directly as
// the transport would.
#pragma once

#include <QSignalSpy>
#include <QtTest>

#include "operator_state_probe.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

using zarn::qtquick::ZarnQtQuickOperatorState;

// Lets a rotation test stage a night and then look at the result from both sides, the operator
// state and the core beneath it. Songs, singers and queue entries go straight into the core, while
// flags, the clock and options are written into inherited members without passing through their
// setters. Such direct writes publish nothing by themselves, so a test calls refresh() after them
// where it reads published properties; load() and select() do so on their own. The read helpers
// walk the core by index and answer ids in the core's own order, ready to compare with an expected
// list.
class RotationOperationsProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;

  zarn_core* c() const { return core(); }
  int song(int n) {
    // The number decides both path and title: song(3) is /media/night/song3.mp3, "Title 3". The
    // value returned is the core's id, which need not equal n.
    const QByteArray path = "/media/night/song" + QByteArray::number(n) + ".mp3";
    return zarn_core_add_song(core(), path.constData(), ("Title " + QByteArray::number(n)).constData(), "Artist",
                              "MP3");
  }
  int singer(const char* name) { return zarn_core_add_singer(core(), name); }
  int enqueue(int songId, int singerId) {
    const int id = zarn_core_enqueue_for_singer(core(), songId, singerId);
    // A queue time made from the id keeps the times distinct and predictable: entry 7 is queued at
    // 1007, later than entry 6 at 1006.
    queuedAtTimes_.insert(id, 1000 + id);
    return id;
  }
  void refresh() { refreshPublishedState(); }
  void select(int index) {
    selectedSingerIndex_ = index;
    refreshPublishedState();
  }
  // Loads the entry as the transport would, stopped or playing.
  void load(int entryId, const QString& status) {
    // A failing QVERIFY returns from this helper only. The flags below then keep their old values
    // and the calling test runs on.
    QVERIFY(zarn_core_activate_queue_entry(core(), entryId));
    if (status != QLatin1String("stopped")) QVERIFY(zarn_core_play(core()));
    // A paused load has already gone through play above, so the core is paused out of a running
    // performance.
    if (status == QLatin1String("paused")) zarn_core_pause(core());
    currentPerformanceArmed_ = true;
    // Paused counts as started too; only "stopped" leaves the entry armed but not begun.
    performanceStarted_ = status != QLatin1String("stopped");
    currentPerformanceCompleted_ = false;
    // As every change of the loaded performance does.
    resetSessionTimeline();
    // Comes last so that what is published reflects the flags set above.
    refreshPublishedState();
  }
  void setStarted(bool started) { performanceStarted_ = started; }
  void setPosition(double milliseconds) { playbackPositionMilliseconds_ = milliseconds; }
  void setClock(qint64* now) {
    // The pointer is captured, not the number, so a test moves time by changing its own variable,
    // which must outlive the uses of this clock.
    rotationClock_ = [now] { return *now; };
  }
  void setState(int singerId, const QString& state) { singerStates_.insert(singerId, state); }
  void setSafety(bool on) { safetyMode_ = on; }
  void setRemovesLoaded(bool on) { queueRemovesLoadedSongs_ = on; }
  void setMoveToBottomWhenLive(bool on) { moveSingerToBottomWhenLive_ = on; }
  void setTitleCase(bool on) { titleCaseSingerNames_ = on; }
  void setAutoOpenPicker(bool on) { autoOpenSongPickerAfterSingerAdd_ = on; }
  void setInsertMode(const QString& mode) { singerRotationInsertMode_ = mode; }
  void setContinueRotation(bool on) { autoplayContinuation_ = on; }
  void holdTimelineAction(bool open) { timelineActionOpen_ = open; }
  void setDuration(const QString& path, qint64 ms) { mediaDurations_.insert(path, ms); }
  void setQueueDurationSeconds(double seconds) { setRotationQueueDuration(seconds); }
  qint64 totalDuration() const { return totalQueuedDurationMs(); }
  void setFiller(const QString& mode, const QStringList& tracks, bool manualB) {
    filler_.mode = mode;
    filler_.tracks = tracks;
    filler_.deckB.manual = manualB;
    // The fields above were written directly, so the members that mirror them are brought into
    // line here.
    syncFillerMembers();
  }
  // A profile with one venue, selected.
  void selectVenue() {
    // The ids in the profile must equal the two selected ids below.
    djProfiles_ = QJsonArray{QJsonObject{{"id", "dj"}, {"venues", QJsonArray{QJsonObject{{"id", "club"}}}}}};
    selectedDJProfileId_ = QStringLiteral("dj");
    selectedVenueId_ = QStringLiteral("club");
  }
  QJsonObject venueRepository() const { return selectedVenueRepository(); }
  QJsonObject localCommand(int code, int index = -1, int direction = 0, int singerIndex = -1,
                           const QString& text = {}) {
    int status = 0;
    // The status code goes to a local and is dropped; a test sees only the reply.
    return applyLocalRotationCommand(QJsonObject(), zarn::qtquick::RotationCommand{code, index, direction, singerIndex, text},
                                     status);
  }
  void queueIds(const QList<int>& songs, int singerId, bool playNow, const QList<int>& partners = {},
                const QString& guest = {}) {
    queueSongIdsUnlessDuplicate(songs, singerId, playNow, false, false, partners, guest);
  }
  bool completeNow(const QString& text) {
    completeCurrentPerformance(text);
    // Reads the flag after the call, so the answer is also true if the performance was completed
    // beforehand.
    return currentPerformanceCompleted_;
  }
  bool advance() { return advanceToNextEligibleSinger(); }

  QString lastUndoLabel() const { return undoEntries_.isEmpty() ? QString() : undoEntries_.constLast().label; }
  int pendingTop() const { return pendingTopQueueId_; }
  bool armed() const { return currentPerformanceArmed_; }
  bool started() const { return performanceStarted_; }
  bool completed() const { return currentPerformanceCompleted_; }
  QMap<int, qint64> queuedAt() const { return queuedAtTimes_; }
  QString stateOf(int singerId) const { return singerStateOf(singerId); }
  // -1 marks a singer without a recorded entry time, which keeps it apart from a real time of 0.
  qint64 enteredAt(int singerId) const { return enteredRotationTimes_.value(singerId, -1); }

  // Core reads.
  QList<int> queueIdsInOrder() const {
    QList<int> ids;
    for (int n = 0; n < zarn_core_queue_count(core()); ++n) ids << zarn_core_queue_entry_id(core(), n);
    return ids;
  }
  QList<int> singerOrder() const {
    QList<int> ids;
    for (int n = 0; n < zarn_core_singer_count(core()); ++n) ids << zarn_core_singer_id(core(), n);
    return ids;
  }
  QList<int> queueOf(int singerId) const {
    QList<int> ids;
    for (int n = 0; n < zarn_core_queue_count(core()); ++n)
      if (zarn_core_queue_entry_singer_id(core(), n) == singerId) ids << zarn_core_queue_entry_id(core(), n);
    return ids;
  }
  int indexOfEntry(int entryId) const {
    for (int n = 0; n < zarn_core_queue_count(core()); ++n)
      if (zarn_core_queue_entry_id(core(), n) == entryId) return n;
    return -1;
  }
  int singerIndex(int singerId) const { return static_cast<int>(singerOrder().indexOf(singerId)); }
  QList<int> partnersOfEntry(int entryId, QString* guest = nullptr) const {
    QList<int> ids;
    const int n = indexOfEntry(entryId);
    // Reads up to four partner slots. 0 ends the list, a positive value is a singer's id and -1 is
    // a guest known by name only. Slots 5, -1, 0 give {5} and the guest's name; without a guest
    // the caller's string stays untouched.
    for (int slot = 0; slot < 4; ++slot) {
      const int id = zarn_core_queue_entry_partner_id(core(), n, slot);
      if (id == 0) break;
      if (id == -1 && guest != nullptr) *guest = QString::fromUtf8(zarn_core_queue_entry_partner_name(core(), n, slot));
      if (id > 0) ids << id;
    }
    return ids;
  }
  QList<int> historySongs() const {
    QList<int> ids;
    for (int n = 0; n < zarn_core_history_count(core()); ++n) ids << zarn_core_history_song_id(core(), n);
    return ids;
  }
};
