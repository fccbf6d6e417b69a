// The audience branding operations over real files: pictures made by
// ImageMagick, a huge PNG whose header alone is refused, a text file named
// .png, a folder and a link; racing checks where only the newest applies;
// the background library and the overlay's layers.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <QtTest>

#include "audience/audience_image_check.h"
#include "operator_state_probe.h"

using zarn::qtquick::inspectAudienceImage;

namespace {

// Opens protected members of the operator state to the tests. setLibrary() writes the list
// directly, so its paths go through no image check and no save.
class BrandingProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  QStringList library() const { return audienceBackgroundImageLibrary_; }
  void setLibrary(const QStringList& paths) { audienceBackgroundImageLibrary_ = paths; }
  QVariantMap overlay() const { return audienceOverlay_; }
};

// The CRC that PNG chunks carry, computed bit by bit. It starts from all ones and is inverted at
// the end; for the four bytes of IEND with no data it gives AE426082.
quint32 crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    // The cast to quint8 matters where char is signed: byte 0x89 would otherwise widen to
    // 0xFFFFFF89 and disturb the upper 24 bits.
    crc ^= static_cast<quint8>(byte);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Builds length, type, data and CRC in that order. The length counts the data alone, while the CRC
// covers type and data but not the length. An empty IEND is therefore 12 bytes long with a length
// of 0. The type must have four characters.
QByteArray chunk(const char* type, const QByteArray& data) {
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
  const QByteArray body = QByteArray(type, 4) + data;
  QByteArray crc(4, '\0');
  qToBigEndian<quint32>(crc32(body), crc.data());
  return out + body + crc;
}

// A real 1-bit PNG of width x height black pixels: rows of zeros compress to
// almost nothing, so only a decoder would need the memory.
bool writeHugePng(const QString& path, quint32 width, quint32 height) {
  // Width and height take bytes 0 to 7; the bytes left at zero after the colour type select the
  // standard compression, the standard filter method and no interlacing.
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(width, header.data());
  qToBigEndian<quint32>(height, header.data() + 4);
  header[8] = 1;  // bit depth
  header[9] = 0;  // greyscale
  // Each row is its pixels packed eight to a byte, rounded up, plus one filter byte. At 30000 wide
  // that is 3750 + 1 = 3751 bytes, so 30000 rows take 112,530,000 bytes here before compression.
  const QByteArray raw(static_cast<qsizetype>((width + 7) / 8 + 1) * height, '\0');
  const QByteArray compressed = qCompress(raw, 9).mid(4);  // the zlib stream without Qt's length prefix
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QByteArray::fromHex("89504E470D0A1A0A"));
  file.write(chunk("IHDR", header));
  file.write(chunk("IDAT", compressed));
  file.write(chunk("IEND", {}));
  return file.error() == QFile::NoError;
}

// Runs the converter without a shell, so paths need no quoting. A program that cannot start, one
// still running after 60 seconds and a non-zero exit code all return false.
bool magick(const QStringList& arguments) {
  QProcess convert;
  convert.start(QStringLiteral("convert"), arguments);
  return convert.waitForFinished(60000) && convert.exitCode() == 0;
}

}  // namespace

// The pictures are made once and only read afterwards. Each test that builds an operator state
// first calls home_.prepare(), because the state reads its settings on construction.
class AudienceBrandingTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir files_;
  QString png_, jpeg_, otherPng_;

  // Only builds the path and creates nothing, which is why it also serves for names that do not
  // exist.
  QString file(const QString& name) const { return files_.filePath(name); }

 private slots:
  void initTestCase() {
    // A default QSettings finds its store by these two names, so the test's own application name
    // separates its settings from those of other programs.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Branding Test"));
    QVERIFY(files_.isValid());
    png_ = file(QStringLiteral("logo.png"));
    jpeg_ = file(QStringLiteral("stage.jpg"));
    otherPng_ = file(QStringLiteral("other.png"));
    QVERIFY(magick({QStringLiteral("-size"), QStringLiteral("64x32"), QStringLiteral("xc:orange"), png_}));
    QVERIFY(magick({QStringLiteral("-size"), QStringLiteral("48x48"), QStringLiteral("gradient:blue-red"), jpeg_}));
    QVERIFY(magick({QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:green"), otherPng_}));
    // Each size tests one limit, at four bytes a decoded pixel. 16384 x 4096 is exactly
    // 268,435,456 bytes, or 256 MiB, and passes, so both limits are inclusive. 16385 x 16 decodes
    // to about 1 MiB and fails by its width alone. 8192 x 8193 has allowed sides but is 32,768
    // bytes over.
    QVERIFY(writeHugePng(file(QStringLiteral("huge.png")), 30000, 30000));
    QVERIFY(writeHugePng(file(QStringLiteral("edge.png")), 16384, 4096));
    QVERIFY(writeHugePng(file(QStringLiteral("wide.png")), 16385, 16));
    QVERIFY(writeHugePng(file(QStringLiteral("heavy.png")), 8192, 8193));
    QFile text(file(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    QVERIFY(QDir(files_.path()).mkdir(QStringLiteral("folder.png")));
    // The link points at the valid logo, so its refusal can only come from being a link.
    QVERIFY(QFile::link(png_, file(QStringLiteral("link.png"))));
  }

  void imageCheck_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("PNG") << "logo.png" << true;
    QTest::newRow("JPEG") << "stage.jpg" << true;
    QTest::newRow("16384 x 4096: 256 MiB decoded") << "edge.png" << true;
    QTest::newRow("one pixel wider than 16384") << "wide.png" << false;
    QTest::newRow("over 256 MiB decoded") << "heavy.png" << false;
    QTest::newRow("30000 a side") << "huge.png" << false;
    QTest::newRow("text named .png") << "notes.png" << false;
    QTest::newRow("folder") << "folder.png" << false;
    QTest::newRow("symbolic link") << "link.png" << false;
    QTest::newRow("missing") << "gone.png" << false;
  }
  void imageCheck() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // The padding checks that the path is trimmed. The trimmed path is reported for refused files
    // too, and for the link it is the link's own path, not its target.
    const QVariantMap result = inspectAudienceImage(QStringLiteral("  ") + file(name) + QStringLiteral(" "));
    QCOMPARE(result.value("valid").toBool(), valid);
    QCOMPARE(result.value("path").toString(), file(name));
  }

  // A file URL must come back as the plain local path, and an empty text is simply not valid.
  void fileUrlsAndRelativePaths() {
    const QVariantMap byUrl = inspectAudienceImage(QUrl::fromLocalFile(png_).toString());
    QVERIFY(byUrl.value("valid").toBool());
    QCOMPARE(byUrl.value("path").toString(), png_);
    QVERIFY(!inspectAudienceImage(QString()).value("valid").toBool());
  }

  // Two quick requests: only the newest applies, whichever check ends last.
  void backgroundRequestsRace() {
    QVERIFY(home_.prepare());
    BrandingProbe state;
    QSignalSpy presentation(&state, &BrandingProbe::audiencePresentationChanged);
    // The checks finish later, so the second request is made while the first may still be running.
    state.setAudienceBackgroundImage(file(QStringLiteral("huge.png")));
    state.setAudienceBackgroundImage(QUrl::fromLocalFile(jpeg_).toString());
    QTRY_COMPARE(state.audienceBackgroundImagePath(), jpeg_);
    // Gives the overtaken check time to finish; a late result must change neither the image nor
    // the error text.
    QTest::qWait(200);
    QCOMPARE(state.audienceBackgroundImagePath(), jpeg_);
    QVERIFY(state.audienceBackgroundImageError().isEmpty());
    QCOMPARE(state.status(), QStringLiteral("Audience background image updated"));
    // Applying an image also puts it in the library, and the library is in the settings store by
    // then.
    QCOMPARE(state.library(), QStringList{jpeg_});
    QCOMPARE(QSettings().value("audience/backgroundImageLibrary").toStringList(), QStringList{jpeg_});
    QCOMPARE(state.audienceBackgroundImageUrl(), QUrl::fromLocalFile(jpeg_));

    // A refused picture leaves image and library as they were.
    state.setAudienceBackgroundImage(file(QStringLiteral("notes.png")));
    QTRY_COMPARE(state.audienceBackgroundImageError(),
                 QStringLiteral("This image is unavailable. Choose another image."));
    QCOMPARE(state.audienceBackgroundImagePath(), jpeg_);

    // A clear drops the pending check and keeps the image in the library.
    state.setAudienceBackgroundImage(png_);
    state.clearAudienceBackgroundImage();
    // Long enough for the check of png_ to end; had the clear not dropped it, the logo would
    // appear as background and library entry.
    QTest::qWait(300);
    QCOMPARE(state.audienceBackgroundImagePath(), QString());
    QCOMPARE(state.status(), QStringLiteral("Audience background image cleared"));
    QCOMPARE(state.library(), QStringList{jpeg_});

    state.addAudienceBackgroundImage(png_);
    QTRY_COMPARE(state.library(), (QStringList{jpeg_, png_}));
    state.addAudienceBackgroundImage(file(QStringLiteral("folder.png")));
    QTRY_COMPARE(state.audienceBackgroundImageError(),
                 QStringLiteral("This image could not be opened. Choose another file."));
    // Removing an entry also clears the error that the folder left behind.
    state.removeAudienceBackgroundImage(jpeg_);
    QCOMPARE(state.library(), QStringList{png_});
    QVERIFY(state.audienceBackgroundImageError().isEmpty());
  }

  void fullLibraryStillShowsTheNewImage() {
    QVERIFY(home_.prepare());
    BrandingProbe state;
    QStringList full;
    // These files do not exist, yet they are listed below, so the listing does not depend on the
    // files being there.
    for (int n = 0; n < 64; ++n) full << file(QStringLiteral("kept%1.png").arg(n));
    state.setLibrary(full);
    state.setAudienceBackgroundImage(png_);
    QTRY_COMPARE(state.audienceBackgroundImagePath(), png_);
    // With 64 entries the library takes no more: the image is shown but not stored. The list
    // offered to the interface puts it in front, giving 64 + 1 = 65 rows.
    QCOMPARE(state.library(), full);
    const QVariantList rows = state.audienceBackgroundImages();
    QCOMPARE(rows.size(), 65);
    QCOMPARE(rows.first().toMap().value("path").toString(), png_);
    QCOMPARE(rows.first().toMap().value("name").toString(), QStringLiteral("logo.png"));
    // The image is on show but not in the library, so there is nothing to remove and it stays.
    state.removeAudienceBackgroundImage(png_);
    QCOMPARE(state.audienceBackgroundImagePath(), png_);
  }

  void overlayAndLayers() {
    QVERIFY(home_.prepare());
    BrandingProbe state;
    QSignalSpy presentation(&state, &BrandingProbe::audiencePresentationChanged);
    // An unknown layer type is ignored without a signal.
    state.addAudienceOverlayField(QStringLiteral("video"), png_);
    QCOMPARE(presentation.count(), 0);
    // A text layer discards the path passed with it and starts with default text and geometry. Its
    // id has 36 characters, the length of a UUID written without braces.
    state.addAudienceOverlayField(QStringLiteral("text"), png_);
    QVariantList layers = state.overlay().value("layers").toList();
    QCOMPARE(layers.size(), 1);
    const QVariantMap text = layers.first().toMap();
    QCOMPARE(text.value("text").toString(), QStringLiteral("New message"));
    QCOMPARE(text.value("path").toString(), QString());
    QCOMPARE(text.value("x").toInt(), 40);
    QCOMPARE(text.value("width").toInt(), 320);
    QCOMPARE(text.value("id").toString().size(), 36);
    // Transparency is limited to 100, and an update cannot turn a text layer into an image layer.
    state.updateAudienceOverlayField(text.value("id").toString(), {{"transparency", 150}, {"type", "image"}});
    QCOMPARE(state.overlay().value("layers").toList().first().toMap().value("transparency").toInt(), 100);
    QCOMPARE(state.overlay().value("layers").toList().first().toMap().value("type").toString(), QStringLiteral("text"));

    // An image layer's check is dropped by a newer overlay image request.
    state.addAudienceOverlayField(QStringLiteral("image"), otherPng_);
    state.setAudienceImageOverlay(png_);
    QTRY_COMPARE(state.status(), QStringLiteral("Audience overlay image updated"));
    QTest::qWait(200);
    QCOMPARE(state.overlay().value("layers").toList().size(), 1);
    QCOMPARE(state.overlay().value("path").toString(), png_);
    // The same layer request goes through when no newer request follows, which shows that the
    // overlay image request above was what dropped it.
    state.addAudienceOverlayField(QStringLiteral("image"), otherPng_);
    QTRY_COMPARE(state.overlay().value("layers").toList().size(), 2);
    state.setAudienceImageOverlay(file(QStringLiteral("huge.png")));
    QTRY_COMPARE(state.status(), QStringLiteral("Audience overlay image is unavailable"));
    QCOMPARE(state.overlay().value("path").toString(), png_);

    // Signals have piled up by now, so the checks below count from here.
    const int before = static_cast<int>(presentation.count());
    state.updateAudienceImageOverlay({{"x", state.overlay().value("x")}}, false);
    QCOMPARE(presentation.count(), before);
    // The update takes x but ignores the path; a picture has to come through
    // setAudienceImageOverlay() and its check.
    state.updateAudienceImageOverlay({{"x", 99}, {"path", "/elsewhere.png"}}, false);
    QCOMPARE(presentation.count(), before + 1);
    QCOMPARE(state.overlay().value("x").toInt(), 99);
    QCOMPARE(state.overlay().value("path").toString(), png_);

    // Clearing resets the overlay's own path and geometry but leaves its layers alone.
    state.clearAudienceImageOverlay();
    QCOMPARE(state.overlay().value("path").toString(), QString());
    QCOMPARE(state.overlay().value("x").toInt(), 40);
    QCOMPARE(state.overlay().value("layers").toList().size(), 2);
    state.removeAudienceOverlayField(text.value("id").toString());
    QCOMPARE(state.overlay().value("layers").toList().size(), 1);
  }

  // The interface's "Text field" action passes the type alone, through the
  // meta-object as a document would; an image without a file is unavailable.
  void overlayFieldFromTheTypeAlone() {
    QVERIFY(home_.prepare());
    BrandingProbe state;
    // invokeMethod() returns false when no method matches the name and argument list, so this also
    // proves that the path argument may be left out.
    QVERIFY(QMetaObject::invokeMethod(&state, "addAudienceOverlayField", Q_ARG(QString, QStringLiteral("text"))));
    const QVariantList layers = state.overlay().value("layers").toList();
    QCOMPARE(layers.size(), 1);
    QCOMPARE(layers.first().toMap().value("text").toString(), QStringLiteral("New message"));
    QVERIFY(QMetaObject::invokeMethod(&state, "addAudienceOverlayField", Q_ARG(QString, QStringLiteral("image"))));
    QTRY_COMPARE(state.status(), QStringLiteral("Audience overlay image is unavailable"));
    QCOMPARE(state.overlay().value("layers").toList().size(), 1);
  }
};

QTEST_MAIN(AudienceBrandingTest)
#include "tst_audience_branding.moc"
