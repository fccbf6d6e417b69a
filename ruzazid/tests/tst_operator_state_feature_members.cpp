// Operator-state members that serve neighbouring features: the store of
// the current background-music list under its name, the debounced write
// of the active equaliser profile, and the release of the karaoke
// player's in-memory media.
#include <QBuffer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "state/zarn_qt_quick_operator_state.h"

using namespace zarn::qtquick;

// Opens the state's inner members to the cases: each method writes its fields directly or runs one
// internal step, so a case can begin from an exact state without a real media file.
class FeatureMembersProbe : public ZarnQtQuickOperatorState {
 public:
  void setFillerList(const QString& name, const QStringList& tracks) {
    filler_.playlistName = name;
    filler_.tracks = tracks;
  }
  void storeList() {
    storeCurrentFillerPlaylist();
    syncFillerMembers();
  }
  void setProfile(const QString& path, bool persist) {
    currentEqualizerProfilePath_ = path;
    equalizerProfilesPersist_ = persist;
  }
  // The buffer must be filled before it is opened, because QBuffer ignores setData() on an open
  // device. The caller keeps ownership through the parent it gave the buffer.
  void prepareMedia(QBuffer* device) {
    preloadedMediaPath_ = QStringLiteral("/media/song.mp3");
    preloadedMediaBytes_ = QByteArray("bytes");
    device->setData(preloadedMediaBytes_);
    device->open(QIODevice::ReadOnly);
    currentMediaBuffer_ = device;
  }
  void releaseMedia() { clearCurrentMediaSource(); }
  // True while either the path or the bytes remain, so a false result shows that both were
  // cleared.
  bool mediaHeld() const { return !preloadedMediaPath_.isEmpty() || !preloadedMediaBytes_.isEmpty(); }
};

class TestOperatorStateFeatureMembers : public QObject {
  Q_OBJECT

 private slots:
  void fillerListIsStoredUnderItsName() {
    FeatureMembersProbe state;
    // A null name has to end up as "Default", both in the store and in the published name.
    state.setFillerList(QString(), {"/music/a.mp3", "/music/b.mp3"});
    state.storeList();
    QCOMPARE(state.fillerPlaylistName(), QStringLiteral("Default"));
    QCOMPARE(state.fillerState().playlistName, QStringLiteral("Default"));
    QCOMPARE(state.fillerState().playlists.value("Default"), QStringList({"/music/a.mp3", "/music/b.mp3"}));

    // One track is stored first, so the empty list that follows has to replace an entry that
    // already holds something.
    state.setFillerList(QStringLiteral("Warm up"), {"/music/c.mp3"});
    state.storeList();
    state.setFillerList(QStringLiteral("Warm up"), {});
    state.storeList();  // an empty list stays stored under its name
    QVERIFY(state.fillerState().playlists.contains("Warm up"));
    QVERIFY(state.fillerState().playlists.value("Warm up").isEmpty());
    QCOMPARE(state.fillerState().playlists.value("Default").size(), 2);
    QCOMPARE(state.fillerPlaylistNames(), QStringList({"Default", "Warm up"}));
  }

  void equalizerProfileWritesAreDebounced_data() {
    QTest::addColumn<bool>("persist");
    QTest::addColumn<bool>("written");
    QTest::addRow("profiles kept") << true << true;
    QTest::addRow("profiles not kept") << false << false;
  }
  void equalizerProfileWritesAreDebounced() {
    QFETCH(bool, persist);
    QFETCH(bool, written);
    QTemporaryDir folder;
    const QString profile = folder.filePath(QStringLiteral("singers/ann.json"));
    FeatureMembersProbe state;
    state.setProfile(profile, persist);
    QElapsedTimer sinceLast;
    // Five changes 100 ms apart last about 500 ms, longer than the 340 ms checked below. A timer
    // that ran from the first change without restarting would write inside this loop.
    for (int band = 0; band < 5; ++band) {
      state.setEqualizerBandGain(band, 2.0 + band);
      // Restarted at each band, so the elapsed time read after the loop counts from the last
      // change.
      sinceLast.start();
      QTest::qWait(100);
      QVERIFY2(!QFile::exists(profile), "written before the changes stopped");
    }
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(profile), written, 2000);
    if (written) {
      QVERIFY(sinceLast.elapsed() >= 340);
      QFile file(profile);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY2(file.readAll().contains("6"), "the last gain is in the profile");
    } else {
      // With nothing to write, the wait above succeeds at once, so this one gives a late write
      // time to show itself.
      QTest::qWait(500);
      QVERIFY(!QFile::exists(profile));
    }
  }

  void preparedMediaIsReleasedAfterTheSignal() {
    FeatureMembersProbe state;
    QPointer<QBuffer> device = new QBuffer(&state);
    state.prepareMedia(device);
    bool deviceAliveAtSignal = false;
    // Listeners must find the getter already null while the buffer itself still exists, so that a
    // player can let go of it first.
    connect(&state, &ZarnQtQuickOperatorState::currentMediaSourceChanged, this,
            [&] { deviceAliveAtSignal = !device.isNull() && state.currentMediaDevice() == nullptr; });
    QSignalSpy changed(&state, &ZarnQtQuickOperatorState::currentMediaSourceChanged);
    state.releaseMedia();
    QCOMPARE(changed.count(), 1);
    QVERIFY(deviceAliveAtSignal);
    QVERIFY(!state.mediaHeld());
    QVERIFY2(!device.isNull(), "deleted before control returned to the event loop");
    // Deferred deletes wait for an event loop, and none turns here, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(device.isNull());

    state.releaseMedia();  // nothing prepared: still announced, still nothing
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.currentMediaDevice(), nullptr);
  }
};

QTEST_MAIN(TestOperatorStateFeatureMembers)
#include "tst_operator_state_feature_members.moc"
