// The two in-memory image providers: the CD+G frame in its three forms
// (with the half-covered and transparent frames that decide the dominant
// colour), and QR codes read back by an outside reader (zbarimg), with the
// texts and widths no code can be drawn for.
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#include "image_providers/zarn_cdg_image_provider.h"
#include "image_providers/zarn_qr_image_provider.h"

using zarn::qtquick::ZarnCdgImageProvider;
using zarn::qtquick::ZarnQrImageProvider;

namespace {

// A frame from rows of pixels.
QImage frameOf(const QList<QList<QRgb>>& rows) {
  // The width comes from the first row, so the list must not be empty and the other rows must be
  // at least as long as the first; a shorter one would be read past its end.
  QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, rows[y][x]);
  }
  return image;
}

// Opaque colours that differ in one channel, plus kClear, whose alpha is 0 while its colour
// channels are not. Format_ARGB32 keeps those channels, so a transparent pixel passed through
// unchanged can be told from one cleared to 0.
const QRgb kRed = qRgba(200, 0, 0, 255);
const QRgb kBlue = qRgba(0, 0, 200, 255);
const QRgb kGreen = qRgba(0, 200, 0, 255);
const QRgb kClear = qRgba(10, 20, 30, 0);

// Goes through a PNG file because the reader is a separate program. With --raw it prints the bare
// text and a line feed, and chopped(1) takes the line feed off. A failed save returns a text that
// matches no row, so it shows up as a plain mismatch.
QString decodeQr(const QImage& image, const QTemporaryDir& folder) {
  const QString path = folder.filePath(QStringLiteral("code.png"));
  if (!image.save(path)) return QStringLiteral("<not saved>");
  QProcess reader;
  reader.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), path});
  reader.waitForFinished(30000);
  return QString::fromUtf8(reader.readAllStandardOutput()).chopped(1);
}

}  // namespace

// The nested list travels through a data column and QFETCH as a meta type; the macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<QList<QRgb>>)

class ImageProvidersTest : public QObject {
  Q_OBJECT

 private slots:
  // A colour is dominant when it covers more than half of the whole frame. Where none does, the
  // expected background is the top-left pixel: in the half-covered row red has 2 of 4 pixels, so
  // the blue corner is taken. In the diluted row red has 3 of 6, again not more than half, and the
  // clear corner is taken, though red is 3 of the 4 visible pixels.
  void dominantColourForms_data() {
    QTest::addColumn<QList<QList<QRgb>>>("rows");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<bool>("goalClearsDominant");
    QTest::addRow("more than half") << QList<QList<QRgb>>{{kRed, kRed}, {kBlue, kRed}} << kRed << true;
    QTest::addRow("exactly half is not covered")
        << QList<QList<QRgb>>{{kBlue, kRed}, {kRed, kGreen}} << kBlue << false;
    QTest::addRow("fully transparent") << QList<QList<QRgb>>{{kClear, kClear}, {kClear, kClear}} << kClear << false;
    // Transparent pixels do not count, but they stay in the frame's area.
    QTest::addRow("transparent pixels dilute")
        << QList<QList<QRgb>>{{kClear, kClear, kRed}, {kRed, kRed, kBlue}} << kClear << false;
  }

  void dominantColourForms() {
    QFETCH(QList<QList<QRgb>>, rows);
    QFETCH(QRgb, background);
    QFETCH(bool, goalClearsDominant);
    ZarnCdgImageProvider provider;
    const QImage frame = frameOf(rows);
    provider.setFrame(frame);

    QSize size;
    const QImage colour = provider.requestImage(QStringLiteral("background/3/4"), &size, QSize());
    QCOMPARE(size, QSize(1, 1));
    QCOMPARE(colour.pixel(0, 0), background);

    const QImage goal = provider.requestImage(QStringLiteral("goal/3/4"), &size, QSize());
    QCOMPARE(size, frame.size());
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        // Clearing writes a full 0, colour channels included. Without a dominant colour the goal
        // form must equal the frame, even where a pixel has the fallback background colour, so the
        // blue corner of the half-covered row stays blue.
        const bool cleared = goalClearsDominant && frame.pixel(x, y) == background;
        QCOMPARE(goal.pixel(x, y), cleared ? QRgb(0) : frame.pixel(x, y));
      }
    }
  }

  void sizesAndScaling() {
    ZarnCdgImageProvider provider;
    QImage frame(300, 216, QImage::Format_RGB32);
    frame.fill(kBlue);
    provider.setFrame(frame);
    QSize size;
    // Scaling keeps the aspect ratio: 300x216 fitted into 150x150 is halved to 150x108. The frame
    // has no alpha channel and the live form must keep that format.
    const QImage live = provider.requestImage(QStringLiteral("live/1/2"), &size, QSize(150, 150));
    QCOMPARE(size, QSize(300, 216));
    QCOMPARE(live.size(), QSize(150, 108));
    QCOMPARE(live.format(), QImage::Format_RGB32);
    // The reported size is the one before scaling, even for the 1x1 form.
    const QImage colour = provider.requestImage(QStringLiteral("background/1/2"), &size, QSize(64, 64));
    QCOMPARE(size, QSize(1, 1));
    QCOMPARE(colour.size(), QSize(64, 64));
    // Names are case-sensitive: anything else is the frame itself.
    QCOMPARE(provider.requestImage(QStringLiteral("Background/1/2"), &size, QSize()).size(), QSize(300, 216));
  }

  void clearedFrameYieldsNothing() {
    ZarnCdgImageProvider provider;
    // Starts at a non-zero size so that the check below proves the provider writes 0x0 even when
    // it has no image to give.
    QSize size(5, 5);
    QVERIFY(provider.requestImage(QStringLiteral("live/0/0"), &size, QSize(10, 10)).isNull());
    QCOMPARE(size, QSize(0, 0));
    QImage frame(4, 4, QImage::Format_ARGB32);
    frame.fill(kRed);
    provider.setFrame(frame);
    provider.clearFrame();
    // The frame was set before it was cleared, so a form still built from the old pixels would
    // come back non-null here.
    for (const char* id : {"live/1/1", "background/1/1", "goal/1/1"}) {
      QVERIFY2(provider.requestImage(QLatin1String(id), &size, QSize(10, 10)).isNull(), id);
    }
  }

  // The engine asks on its loader thread while playback delivers frames.
  void framesArriveDuringRequests() {
    // The loader's lambda captures these three by reference, so the thread must have ended before
    // this method returns.
    ZarnCdgImageProvider provider;
    std::atomic_bool stop = false;
    std::atomic_int wrongSizes = 0;
    QThread* loader = QThread::create([&] {
      while (!stop.load()) {
        QSize size;
        const QImage image = provider.requestImage(QStringLiteral("goal/1/1"), &size, QSize());
        // A null image is a fair answer between clearFrame and the next frame. What may not happen
        // is a non-null image of another size, as a frame read halfway through its replacement
        // could give.
        if (!image.isNull() && image.size() != QSize(64, 48)) ++wrongSizes;
      }
    });
    loader->start();
    for (int index = 0; index < 500; ++index) {
      QImage frame(64, 48, QImage::Format_RGB32);
      frame.fill(index % 2 ? kRed : kGreen);
      provider.setFrame(frame);
      // Clears after frames 0, 50 and so on up to 450, ten times in all, so the loader also meets
      // the change from a frame to none and back.
      if (index % 50 == 0) provider.clearFrame();
    }
    // The flag has to be set before wait, or the loop would not end. The comparison comes after
    // the join because a failing QCOMPARE returns at once and would leave the thread running on
    // dead locals.
    stop = true;
    loader->wait();
    delete loader;
    QCOMPARE(wrongSizes.load(), 0);
  }

  // The id is percent-encoded and the code must hold the decoded text: %26 comes back as & and %20
  // as a blank. An unset size gives 1024 pixels, and a height of 0 leaves the width in charge.
  void qrCodesReadBack_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addRow("address at the default width")
        << "http%3A%2F%2F127.0.0.1%3A8080%2Fjoin%3Fvenue%3DThe%20Lantern%26night%3D3" << QSize()
        << "http://127.0.0.1:8080/join?venue=The Lantern&night=3" << 1024;
    QTest::addRow("small width") << "ROOM-42" << QSize(180, 180) << "ROOM-42" << 180;
    QTest::addRow("width only") << "Sing%20with%20us" << QSize(300, 0) << "Sing with us" << 300;
  }

  void qrCodesReadBack() {
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QString, text);
    QFETCH(int, width);
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) QSKIP("zbarimg (zbar-tools) is missing");
    ZarnQrImageProvider provider;
    QSize size;
    const QImage code = provider.requestImage(id, &size, requested);
    // Codes are square, and the reported size is that of the image returned, unlike the frame
    // provider, which reports the size before scaling.
    QCOMPARE(size, QSize(width, width));
    QCOMPARE(code.size(), size);
    QTemporaryDir folder;
    QCOMPARE(decodeQr(code, folder), text);
  }

  // The long id is 3000 times %7E, which is 9000 characters but decodes to 3000 bytes of ~, past
  // the limit. For the width 4096 is still drawn and 4097 is refused, and the small height of 10
  // has no say. An empty text is a valid code, not a refusal.
  void qrRefusals_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<bool>("drawn");
    // The largest code holds 2953 bytes; the encoder throws past that.
    QTest::addRow("text too long") << QString(3000, QLatin1Char('z')).replace(QLatin1Char('z'), QStringLiteral("%7E"))
                                   << QSize() << false;
    QTest::addRow("too wide") << "ROOM-42" << QSize(4097, 4097) << false;
    QTest::addRow("widest") << "ROOM-42" << QSize(4096, 10) << true;
    QTest::addRow("empty text") << "" << QSize(64, 64) << true;
  }

  void qrRefusals() {
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(bool, drawn);
    ZarnQrImageProvider provider;
    QSize size(1, 1);
    const QImage code = provider.requestImage(id, &size, requested);
    QCOMPARE(!code.isNull(), drawn);
    // A null image has size 0x0, so one comparison covers both results: a refusal must overwrite
    // the 1x1 set above, and a drawn code must report its real size.
    QCOMPARE(size, code.size());
  }
};

QTEST_MAIN(ImageProvidersTest)
#include "tst_image_providers.moc"
