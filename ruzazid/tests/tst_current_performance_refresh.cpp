// The mirror of the core's current performance: texts, paths and status
// follow the core; the media reload starts only when the loaded media
// really changed or a reload was asked for.
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "operator_state_probe.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

namespace {

class MirrorProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  void refresh(bool readied) { refreshCurrentPerformance(readied); }
  void requestReload() { currentMediaReloadPending_ = true; }
  void setLyricsSync(int value) { lyricsSyncMilliseconds_ = value; }
  bool readied() const { return currentPerformanceReadied_; }
  QString loadedCdg() const { return loadedCdgPath_; }
};

}  // namespace

class CurrentPerformanceRefreshTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }

  void mirrorsTheCore() {
    MirrorProbe state;
    QSignalSpy reloads(&state, &MirrorProbe::lyricsSyncChanged);
    state.refresh(false);
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    QCOMPARE(state.currentPath(), QString());
    QCOMPARE(reloads.count(), 0);  // nothing was loaded and nothing is

    zarn_core* core = state.core();
    const int song = zarn_core_add_song(core, "/media/a.mp3", "Alpha", "Band", "MP3");
    const int singer = zarn_core_add_singer(core, "Ada");
    const int first = zarn_core_enqueue_for_singer(core, song, singer);
    const int second = zarn_core_enqueue_for_singer(core, song, singer);
    QVERIFY(zarn_core_activate_queue_entry(core, first));
    state.setLyricsSync(250);
    state.refresh(true);
    QCOMPARE(state.currentSinger(), QStringLiteral("Ada"));
    QCOMPARE(state.currentTitle(), QStringLiteral("Alpha"));
    QCOMPARE(state.currentArtist(), QStringLiteral("Band"));
    QVERIFY(state.currentPath().endsWith(QStringLiteral("a.mp3")));
    QCOMPARE(state.loadedCdg(), QString::fromUtf8(zarn_core_current_cdg_path(core)));
    QCOMPARE(state.lyricsSyncMilliseconds(), 0);
    QVERIFY(state.readied());
    QCOMPARE(reloads.count(), 1);

    // Same media again: no reload, the readied flag stays as it was.
    state.setLyricsSync(100);
    state.refresh(false);
    QVERIFY(zarn_core_activate_queue_entry(core, second));
    state.refresh(false);
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(state.lyricsSyncMilliseconds(), 100);
    QVERIFY(state.readied());
    // Unless a reload was asked for.
    state.requestReload();
    state.refresh(false);
    QCOMPARE(reloads.count(), 2);
    QVERIFY(!state.readied());

    QVERIFY(zarn_core_play(core));
    state.refresh(false);
    QCOMPARE(state.playbackStatus(), QStringLiteral("playing"));
    zarn_core_clear_current(core);
    state.refresh(false);
    QCOMPARE(state.playbackStatus(), QStringLiteral("stopped"));
    QCOMPARE(state.currentPath(), QString());
    QCOMPARE(state.currentSinger(), QString());
    QCOMPARE(reloads.count(), 3);
  }
};

QTEST_MAIN(CurrentPerformanceRefreshTest)
#include "tst_current_performance_refresh.moc"
