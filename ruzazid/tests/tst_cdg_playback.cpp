// The CD+G front end: frame request plans, the render worker against
// FFmpeg's own CD+G decoder over seeks and jumps (and never a frame of an
// old stretch after a discontinuity), publication rules, and posters.
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include "cdg_fixture.h"
#include "playback/cdg_frame_publication.h"
#include "playback/zarn_cdg_playback.h"
#include "zarn/cdg_renderer.h"

using zarn::qtquick::ZarnCdgPlayback;

namespace {

// Loads generated CD+G files into a renderer, asks the playback worker for frames and compares the
// pictures with FFmpeg's. This helper gives a renderer only when loading and then preparing the
// seek checkpoints both succeed, and null otherwise. Requests go in through requestFrame and
// finished frames come back through a callback that appends to a vector. That vector has no lock,
// so the tests rely on the callback running on their own thread while a wait turns the event loop.
// The planning functions and the poster are tested directly, without a worker.
ZarnCdgPlayback::Renderer loadedRenderer(const QString& path) {
  ZarnCdgPlayback::Renderer renderer = ZarnCdgPlayback::adoptRenderer(zarn_cdg_renderer_create());
  if (!renderer || zarn_cdg_renderer_load_file(renderer.get(), path.toUtf8().constData()) != 1 ||
      zarn_cdg_renderer_prepare_seek_checkpoints(renderer.get(), nullptr, nullptr) != 1) {
    return nullptr;
  }
  return renderer;
}

// Middle of a packet's slot, in milliseconds: the picture after packets 0..packet.
double packetTime(int64_t packet) { return (static_cast<double>(packet) + 0.5) * 1000.0 / 300.0; }

}  // namespace

// folder_ is shared by the slots, so each generated file has a name of its own.
class CdgPlaybackTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

 private slots:
  // The index is the planned time in thirtieths of a second, rounded down, and changed tells
  // whether it differs from the last one. A last of -1 stands for no earlier frame.
  void frameRequestPlans_data() {
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("sync");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<double>("planned");
    QTest::addColumn<int>("index");
    // 300 - 500 gives -200, which is held at 0.
    QTest::newRow("sync pulls below zero") << 300.0 << -500 << -1 << true << 0.0 << 0;
    // 40 ms is 1.2 thirtieths, so index 1 again and no new request.
    QTest::newRow("same thirtieth") << 40.0 << 0 << 1 << false << 40.0 << 1;
    // 66.7 ms is 2.001 thirtieths, just over the edge of frame 2.
    QTest::newRow("next thirtieth") << 66.7 << 0 << 1 << true << 66.7 << 2;
    // 1000 + 250 is 1250 ms, or 37.5 thirtieths; the index is 37, not the rounded 38.
    QTest::newRow("sync moves forwards") << 1000.0 << 250 << 30 << true << 1250.0 << 37;
    // A position that is not finite becomes 0 and the sync is left out as well, or the plan would
    // be 400 ms.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 400 << -1 << true << 0.0 << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << 0 << false << 0.0 << 0;
  }
  void frameRequestPlans() {
    QFETCH(double, position);
    QFETCH(int, sync);
    QFETCH(int, last);
    QFETCH(bool, changed);
    QFETCH(double, planned);
    QFETCH(int, index);
    const auto plan = zarn::qtquick::planCdgFrameRequest(position, sync, last);
    QCOMPARE(plan.changed, changed);
    QCOMPARE(plan.positionMilliseconds, planned);
    QCOMPARE(plan.frameIndex, index);
  }

  // The call below fixes the frame's revision at 5, so a last revision of 4 means a new frame.
  // changed follows the revision alone; publish also needs the picture, its provider, enough ink
  // and matching sizes.
  void publicationPlans_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("ink");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("provider");
    QTest::addColumn<qint64>("lastRevision");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("publish");
    const qint64 full = 300 * 216 * 4;
    // 810 is one in eighty of the 300 x 216 = 64800 pixels, and the least that is published at
    // this size.
    QTest::newRow("enough ink") << 300 << full << 810 << true << true << qint64(4) << true << true;
    QTest::newRow("one pixel short of ink") << 300 << full << 809 << true << true << qint64(4) << true << false;
    QTest::newRow("same revision") << 300 << full << 5000 << true << true << qint64(5) << false << false;
    QTest::newRow("first frame") << 300 << full << 5000 << true << true << qint64(-1) << true << true;
    QTest::newRow("null image") << 300 << full << 5000 << false << true << qint64(4) << true << false;
    QTest::newRow("no provider") << 300 << full << 5000 << true << false << qint64(4) << true << false;
    // One pixel of four bytes is missing, so the count no longer agrees with width and height.
    QTest::newRow("byte count off") << 300 << full - 4 << 5000 << true << true << qint64(4) << true << false;
    // Bytes and width agree here and there is plenty of ink, so it is the size itself that is
    // refused.
    QTest::newRow("too wide") << 5000 << qint64(5000) * 216 * 4 << 90000 << true << true << qint64(4) << true << false;
  }
  void publicationPlans() {
    QFETCH(int, width);
    QFETCH(qint64, bytes);
    QFETCH(int, ink);
    QFETCH(bool, image);
    QFETCH(bool, provider);
    QFETCH(qint64, lastRevision);
    QFETCH(bool, changed);
    QFETCH(bool, publish);
    const auto plan = zarn::qtquick::planCdgFramePublication(width, 216, bytes, zarn::qtquick::kCdgFrameByteLimit, ink,
                                                             image, provider, 5, lastRevision, 12);
    QCOMPARE(plan.changed, changed);
    QCOMPARE(plan.publish, publish);
    // The address ends in 12 and then the revision 5, so a new revision gives a new address. It
    // stays empty when nothing is published.
    QCOMPARE(plan.url, publish ? QStringLiteral("image://zarn-cdg/live/12/5") : QString());
  }

  void workerFramesMatchFfmpegAcrossSeeks() {
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not installed");
    const QString path = folder_.filePath(QStringLiteral("dense.cdg"));
    QVERIFY(cdg_fixture::write(path, cdg_fixture::denseStream(8)));
    const auto theirs = cdg_fixture::ffmpegFrames(path);
    QVERIFY(theirs.size() > 2000);

    std::vector<ZarnCdgPlayback::Frame> delivered;
    // Declared after the vector and so destroyed before it; the callback must not outlive what it
    // writes to.
    ZarnCdgPlayback playback([&](ZarnCdgPlayback::Frame frame) { delivered.push_back(std::move(frame)); });
    ZarnCdgPlayback::Renderer renderer = loadedRenderer(path);
    QVERIFY(renderer);
    playback.setRenderer(renderer, 3);
    // Steady play, a 250 ms step, a 251 ms jump, back seeks, then on again.
    const std::vector<int64_t> packets{10, 20, 30, 105, 106, 182, 600, 40, 41, 1500, 1200, 2300, 5, 2399};
    quint64 epoch = playback.seekEpoch();
    double last = -1;
    int request = 0;
    for (const int64_t packet : packets) {
      const double time = packetTime(packet);
      QVERIFY(playback.requestFrame(time, ++request, 0.0));
      const bool discontinuity = last >= 0 && (time < last || time - last > zarn::qtquick::kCdgJumpMilliseconds);
      // The epoch moves inside requestFrame, before any picture is ready, and by exactly one for
      // each discontinuity.
      QCOMPARE(playback.seekEpoch(), discontinuity ? epoch + 1 : epoch);
      epoch = playback.seekEpoch();
      last = time;
      // Waits for this request before making the next; otherwise a newer request could replace it
      // and its picture would never be compared.
      QTRY_VERIFY_WITH_TIMEOUT(!delivered.empty() && delivered.back().frameIndex == request, 5000);
      const ZarnCdgPlayback::Frame& frame = delivered.back();
      QCOMPARE(frame.rendererToken, quint64(3));
      QCOMPARE(frame.seekEpoch, epoch);
      const QImage expected = cdg_fixture::ffmpegPictureAt(theirs, packet);
      QVERIFY2(frame.image == expected, qPrintable(QStringLiteral("packet %1").arg(packet)));
    }
  }

  void noFrameOfAnOldStretchAfterASeek() {
    const QString path = folder_.filePath(QStringLiteral("seek.cdg"));
    QVERIFY(cdg_fixture::write(path, cdg_fixture::denseStream(20)));
    std::vector<ZarnCdgPlayback::Frame> delivered;
    ZarnCdgPlayback playback([&](ZarnCdgPlayback::Frame frame) { delivered.push_back(std::move(frame)); });
    playback.setRenderer(loadedRenderer(path), 9);
    // A burst of steady requests far into the song, then a seek back to the start.
    for (int i = 0; i < 200; ++i) QVERIFY(playback.requestFrame(10000.0 + i * 33.3, 300 + i, 0.0));
    QVERIFY(playback.requestFrame(100.0, 3, 0.0));
    const quint64 seekEpoch = playback.seekEpoch();
    // Anything appended after this point comes after the seek and has to carry its epoch, even if
    // a render of the burst was still under way.
    const size_t before = delivered.size();
    QTRY_VERIFY_WITH_TIMEOUT(!delivered.empty() && delivered.back().frameIndex == 3, 5000);
    // Gives a late frame of the old stretch time to arrive, so that the loop below could catch it.
    QTest::qWait(50);
    for (size_t i = before; i < delivered.size(); ++i) {
      QCOMPARE(delivered[i].seekEpoch, seekEpoch);
      QCOMPARE(delivered[i].frameIndex, 3);
    }
    // Coalescing: far fewer renders than requests.
    QVERIFY(playback.renderCount() < 201);
    // A new renderer generation drops whatever was pending for the old one.
    delivered.clear();
    QVERIFY(playback.requestFrame(200.0, 6, 0.0));
    // Follows the request at once, with no wait in between, so the frame cannot have been
    // delivered yet.
    playback.clearRenderer();
    QVERIFY(!playback.requestFrame(300.0, 9, 0.0));
    QTest::qWait(100);
    QVERIFY(delivered.empty());
    playback.stopWorker();
    // Stopping twice has to be harmless, and requests are refused from then on.
    playback.stopWorker();
    QVERIFY(!playback.requestFrame(300.0, 9, 0.0));
  }

  void posterIsTheInkiestEarlyPicture() {
    const QString path = folder_.filePath(QStringLiteral("poster.cdg"));
    QVERIFY(cdg_fixture::write(path, cdg_fixture::denseStream(14)));
    const QString url = zarn::qtquick::cdgPosterDataUrl(path);
    QVERIFY(url.startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix "data:image/png;base64," is 22 characters long. The conversion gives the decoded
    // picture a fixed pixel format, because images in different formats do not compare as equal.
    const QImage poster = QImage::fromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG")
                              .convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(poster.size(), QSize(300, 216));
    // The sample chosen is the one with the most ink; it is FFmpeg's picture at that time.
    ZarnCdgPlayback::Renderer renderer = ZarnCdgPlayback::adoptRenderer(zarn_cdg_renderer_create());
    QVERIFY(zarn_cdg_renderer_load_file(renderer.get(), path.toUtf8().constData()) == 1);
    double chosen = -1;
    int best = -1;
    for (const double seconds : {1.0, 2.5, 4.0, 6.0, 8.0, 10.0, 12.0}) {
      QVERIFY(zarn_cdg_renderer_render_to(renderer.get(), seconds) == 1);
      const int ink = zarn_cdg_renderer_ink_pixel_count(renderer.get());
      // Strictly greater, so the earliest of several equally inky samples is kept.
      if (ink > best) {
        best = ink;
        chosen = seconds;
      }
    }
    QVERIFY(chosen > 0);
    // A condition and not a skip, so the checks for files without a poster still run where FFmpeg
    // is not installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
      const auto theirs = cdg_fixture::ffmpegFrames(path);
      // A whole-second time lies on a packet boundary; the renderer counts the packet there as shown.
      const QImage expected = cdg_fixture::ffmpegPictureAt(theirs, static_cast<int64_t>(std::llround(chosen * 300)));
      QVERIFY(poster == expected);
    }

    const QString blank = folder_.filePath(QStringLiteral("blank.cdg"));
    QVERIFY(cdg_fixture::write(blank, cdg_fixture::denseStream(20, 13)));
    // The three cases give the same empty string, so a caller cannot tell a blank file from a
    // missing one by the result.
    QCOMPARE(zarn::qtquick::cdgPosterDataUrl(blank), QString());
    QCOMPARE(zarn::qtquick::cdgPosterDataUrl(folder_.filePath(QStringLiteral("missing.cdg"))), QString());
    QCOMPARE(zarn::qtquick::cdgPosterDataUrl(QString()), QString());
  }

  void previewKeysFollowTheFile() {
    const QString missing = folder_.filePath(QStringLiteral("none.cdg"));
    // A missing file has no details to add, so the path itself serves as the key.
    QCOMPARE(zarn::qtquick::cdgPreviewCacheKey(missing), missing);
    const QString path = folder_.filePath(QStringLiteral("key.cdg"));
    QVERIFY(cdg_fixture::write(path, QByteArray(240, '\0')));
    const QString first = zarn::qtquick::cdgPreviewCacheKey(path);
    // Three fields joined by NUL, a character no file path can contain, so the fields cannot run
    // into each other.
    QCOMPARE(first.split(QChar(u'\0')).size(), 3);
    QVERIFY(first.startsWith(QFileInfo(path).absoluteFilePath() + QChar(u'\0') + QStringLiteral("240") + QChar(u'\0')));
    // Doubling the size changes the key even if both writes fall within the same moment.
    QVERIFY(cdg_fixture::write(path, QByteArray(480, '\0')));
    QVERIFY(zarn::qtquick::cdgPreviewCacheKey(path) != first);
  }
};

// The worker tests need the event loop of a QCoreApplication for their waits, but no display.
QTEST_GUILESS_MAIN(CdgPlaybackTest)
#include "tst_cdg_playback.moc"
