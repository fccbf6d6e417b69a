// The selected singer's preview read from the rows, and the queued
// preview's CD+G picture: rendered off the interface thread, superseded
// by a newer preview, and not rendered again for the song already shown.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include "cdg_fixture.h"
#include "operator_state_probe.h"
#include "playback/cdg_frame_publication.h"

using namespace zarn::qtquick;

class PreviewProbe : public OperatorStateProbe {
 public:
  void setDuration(const QString& path, qint64 ms) { mediaDurations_.insert(path, ms); }
  void setCurrentPath(const QString& path) { currentPath_ = path; }
  void setPlayerDuration(double ms) { playbackDurationMilliseconds_ = ms; }
  void showQueued(const QString& title, const QString& singer, const QString& cdgPath) {
    updateQueuedPreview({{"title", title}, {"singer", singer}, {"cdgPath", cdgPath}});
  }
  quint64 previewGeneration() const { return queuedPreviewGeneration_; }
  bool frameOutstanding() const { return !queuedPreviewFramePath_.isEmpty(); }
};

class PreviewsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
  }

  // The row's own duration first; else the player's for the playing row,
  // then the measured one of the loaded file; else its own file's.
  void selectedSingerPreview_data() {
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<double>("playerDuration");
    QTest::addColumn<bool>("hasSong");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("duration");
    const QVariantMap queued{{"title", "Queued"}, {"singer", "Ada"}, {"cdgPath", "/m/q.cdg"},
                             {"path", "/m/q.mp3"}, {"queueIndex", 3}, {"playing", false}};
    QVariantMap playing{{"title", "Loaded"}, {"singer", "Ada"}, {"path", "/m/loaded.mp3"},
                        {"queueIndex", -1}, {"playing", true}};
    QVariantMap ownDuration = queued;
    ownDuration.insert("durationMilliseconds", qint64(1234));
    QVariantMap finished = playing;
    finished.insert("playing", false);
    QTest::addRow("no rows") << QVariantList{} << 0.0 << false << "" << 0.0;
    QTest::addRow("row with its own duration") << QVariantList{ownDuration} << 0.0 << true << "Queued" << 1234.0;
    QTest::addRow("queued row, measured file") << QVariantList{queued} << 9000.0 << true << "Queued" << 5000.0;
    QTest::addRow("playing row, player's duration") << QVariantList{playing, queued} << 7000.0 << true << "Loaded"
                                                    << 7000.0;
    QTest::addRow("playing row, measured loaded file") << QVariantList{playing} << 0.0 << true << "Loaded" << 6000.0;
    QTest::addRow("finished loaded row only") << QVariantList{finished} << 7000.0 << false << "" << 0.0;
  }
  void selectedSingerPreview() {
    QFETCH(QVariantList, rows);
    QFETCH(double, playerDuration);
    QFETCH(bool, hasSong);
    QFETCH(QString, title);
    QFETCH(double, duration);
    PreviewProbe state;
    state.setDuration("/m/q.mp3", 5000);
    state.setDuration("/m/loaded.mp3", 6000);
    state.setCurrentPath("/m/loaded.mp3");
    state.setPlayerDuration(playerDuration);
    state.setSelectedSingerQueueRows(rows);
    QCOMPARE(state.selectedSingerHasQueuedSong(), hasSong);
    QCOMPARE(state.selectedSingerPreviewTitle(), title);
    QCOMPARE(state.selectedSingerPreviewDurationMilliseconds(), duration);
    QCOMPARE(state.selectedSingerPreviewCdgPath(), title == QLatin1String("Queued") ? "/m/q.cdg" : "");
    QCOMPARE(state.property("selectedSingerPreviewDurationMilliseconds").toDouble(), duration);
  }

  void queuedPreviewPicture() {
    const QString first = media_.filePath(QStringLiteral("first.cdg"));
    const QString second = media_.filePath(QStringLiteral("second.cdg"));
    cdg_fixture::write(first, cdg_fixture::denseStream(4, 0, 3));
    cdg_fixture::write(second, cdg_fixture::denseStream(4, 0, 11));
    const QString secondFrame = cdgPosterDataUrl(second);
    QVERIFY(secondFrame.startsWith(QLatin1String("data:image/png;base64,")));
    QVERIFY(secondFrame != cdgPosterDataUrl(first));

    PreviewProbe state;
    QSignalSpy changes(&state, &PreviewProbe::changed);
    // The first song's picture is still being rendered when the second
    // song becomes the preview: only the second picture is shown.
    state.showQueued("One", "Ada", first);
    QCOMPARE(state.queuedPreviewTitle(), QStringLiteral("One"));
    QVERIFY(state.frameOutstanding());
    state.showQueued("Two", "Bo", second);
    QTRY_VERIFY(!state.queuedPreviewCdgFrameDataUrl().isEmpty());
    QCOMPARE(state.queuedPreviewCdgFrameDataUrl(), secondFrame);
    QCOMPARE(state.queuedPreviewSinger(), QStringLiteral("Bo"));
    QTest::qWait(50);
    QCOMPARE(state.queuedPreviewCdgFrameDataUrl(), secondFrame);

    // The same preview again starts nothing.
    const quint64 generation = state.previewGeneration();
    state.showQueued("Two", "Bo", second);
    QCOMPARE(state.previewGeneration(), generation);

    // Without graphics the picture goes at once.
    state.showQueued("Three", "Cy", QString());
    QVERIFY(state.queuedPreviewCdgFrameDataUrl().isEmpty());
    QVERIFY(!state.frameOutstanding());
    QCOMPARE(state.queuedPreviewCdgPath(), QString());

    // Back to the second song, now unreadable: its picture comes from the
    // cache, keyed by the file's path, size and time.
    QVERIFY(QFile::setPermissions(second, QFileDevice::Permissions()));
    if (QFile(second).open(QIODevice::ReadOnly)) QSKIP("running with rights that read any file");
    QVERIFY(cdgPosterDataUrl(second).isEmpty());
    state.showQueued("Two", "Bo", second);
    QTRY_COMPARE(state.queuedPreviewCdgFrameDataUrl(), secondFrame);
  }
};

QTEST_MAIN(PreviewsTest)
#include "tst_previews.moc"
