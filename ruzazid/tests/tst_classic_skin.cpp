// Classic skin archives and palettes: archives made by Info-ZIP zip and by
// Python's zipfile, whose verdicts are compared with `unzip -t`; damaged
// and oversized archives built byte by byte; bitmaps made by ffmpeg with
// known pixels; the playlist and visualisation colour files.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "appearance/classic_skin_archive.h"
#include "appearance/classic_skin_palette.h"

using namespace zarn::qtquick;

namespace {

// Creates the missing parent folders first, so callers can name nested paths such as "many/5.txt"
// straight away. The file is closed when the function returns, which matters because zip and the
// reader open it next. A file that cannot be opened aborts the whole test program.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

// An unreadable file comes back as empty bytes, the same as an empty one.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the exit code, or -1 when the program does not start, crashes or runs past two minutes.
// The callers compare with 0, so each of these counts as a failure.
int run(const QString& program, const QStringList& arguments, const QString& folder) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// unzip -t: 0 when every member tests good.
bool unzipAccepts(const QString& archive) {
  // The password is the one the encrypted archive is made with. It is passed for the other
  // archives too, and it keeps unzip from stopping to ask for one.
  return run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), QStringLiteral("-P"), QStringLiteral("x"), archive},
             QFileInfo(archive).absolutePath()) == 0;
}

// ZIP fields are little-endian, so the low byte goes first: 0x4b50 becomes 50 4B, the letters
// "PK".
QByteArray le16(quint16 v) {
  QByteArray bytes;
  bytes.append(char(v & 0xFF));
  bytes.append(char(v >> 8));
  return bytes;
}
// The low half goes first as well, so 0x04034b50 becomes 50 4B 03 04, the mark of a local header.
QByteArray le32(quint32 v) { return le16(quint16(v & 0xFFFF)) + le16(quint16(v >> 16)); }

// A stored archive of one member, written by hand so its fields can lie.
QByteArray storedArchive(const QByteArray& name, const QByteArray& data, quint32 crc, quint32 declared) {
  // The checksum and the declared unpacked size go into both the local and the central header. The
  // two headers therefore agree with each other and can differ only from the data. The packed size
  // is taken from the data itself.
  QByteArray local = le32(0x04034b50) + le16(20) + le16(0) + le16(0) + le32(0) + le32(crc) + le32(data.size()) +
                     le32(declared) + le16(quint16(name.size())) + le16(0) + name + data;
  // The central directory starts right after the local part: 30 fixed bytes, the name and the
  // data. For "main.bmp" holding "pixels" that is 30 + 8 + 6 = 44.
  const quint32 offset = quint32(local.size());
  QByteArray central = le32(0x02014b50) + le16(20) + le16(20) + le16(0) + le16(0) + le32(0) + le32(crc) +
                       le32(data.size()) + le32(declared) + le16(quint16(name.size())) + le16(0) + le16(0) +
                       le16(0) + le16(0) + le32(0) + le32(0) + name;
  // One member on one disk, then the size and offset of the directory. The closing zero says there
  // is no comment, so this record is exactly the last 22 bytes of the archive.
  QByteArray end = le32(0x06054b50) + le16(0) + le16(0) + le16(1) + le16(1) + le32(central.size()) + le32(offset) +
                   le16(0);
  return local + central + end;
}

}  // namespace

// Each test writes under its own names in one shared temporary folder, so the tests do not depend
// on each other's files. Those that need an outside program skip themselves when initTestCase did
// not find it.
class ClassicSkinTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  // True only when both zip and unzip are found, since the tests make archives with one and check
  // them with the other.
  bool haveZip_ = false;
  bool haveFfmpeg_ = false;
  QString python_;

  QString path(const QString& name) const { return folder_.filePath(name); }

 private slots:
  // Qt Test runs this before the other tests, so the tool flags are settled by the time they are
  // read. If the folder is not valid, the rest do not run.
  void initTestCase() {
    QVERIFY(folder_.isValid());
    haveZip_ = !QStandardPaths::findExecutable("zip").isEmpty() && !QStandardPaths::findExecutable("unzip").isEmpty();
    haveFfmpeg_ = !QStandardPaths::findExecutable("ffmpeg").isEmpty();
    python_ = QStandardPaths::findExecutable("python3");
  }

  // Stored, deflated and encrypted members, 128 and 129 members, a member
  // over 8 MiB: the reader takes what unzip -t passes, refuses the rest,
  // and says why.
  void infoZipArchivesAgreeWithUnzip() {
    if (!haveZip_) QSKIP("Info-ZIP zip and unzip are not installed");
    const QString work = path("infozip");
    QDir().mkpath(work + "/skin");
    // Mixed case and a parent folder on purpose: the lookups further down ask for plain
    // "main.bmp".
    writeFile(work + "/skin/Main.BMP", QByteArray(5000, 'm'));
    writeFile(work + "/skin/pledit.txt", "[Text]\nNormal=#00FF00\n");
    QCOMPARE(run("zip", {"-q", "-0", "stored.wsz", "skin/Main.BMP", "skin/pledit.txt"}, work), 0);
    QCOMPARE(run("zip", {"-q", "-9", "deflated.zip", "skin/Main.BMP", "skin/pledit.txt"}, work), 0);
    QCOMPARE(run("zip", {"-q", "-P", "x", "encrypted.wsz", "skin/pledit.txt"}, work), 0);
    for (int i = 0; i < 129; ++i) writeFile(work + QStringLiteral("/many/%1.txt").arg(i), "x");
    QStringList first128{"-q", "-0", "m128.zip"};
    for (int i = 0; i < 128; ++i) first128 << QStringLiteral("many/%1.txt").arg(i);
    QCOMPARE(run("zip", first128, work), 0);
    QCOMPARE(run("zip", {"-q", "-0", "-r", "m129.zip", "many"}, work), 0);
    // One byte over the limit for a single member. Repeated bytes deflate to very little, so the
    // size of the archive file itself plays no part in the refusal.
    writeFile(work + "/huge.bmp", QByteArray(8 * 1024 * 1024 + 1, 'h'));
    QCOMPARE(run("zip", {"-q", "-9", "huge.wsz", "huge.bmp"}, work), 0);

    // An empty error text means the reader must accept the archive.
    struct Case {
      const char* file;
      const char* error;
    };
    const Case cases[] = {{"stored.wsz", ""},
                          {"deflated.zip", ""},
                          {"encrypted.wsz", "Skin archive contains unsupported entries"},
                          {"m128.zip", ""},
                          {"m129.zip", "Skin archive directory is not supported"},
                          {"huge.wsz", "Skin archive contains unsupported entries"}};
    for (const Case& c : cases) {
      const QString archive = work + "/" + c.file;
      QVERIFY2(unzipAccepts(archive), c.file);  // the archive itself is sound
      QString error;
      const ClassicSkinFiles files = readClassicSkinArchive(archive, error);
      QCOMPARE(error, QString::fromLatin1(c.error));
      // Files and error exclude each other: a refused archive gives no files at all, not the
      // members read before the refusal.
      QCOMPARE(files.isEmpty(), *c.error != 0);
    }
    QString error;
    const ClassicSkinFiles files = readClassicSkinArchive(work + "/deflated.zip", error);
    // The key is the lower-case file name without its folder, so "skin/Main.BMP" is found as
    // "main.bmp".
    QCOMPARE(files.value("main.bmp"), QByteArray(5000, 'm'));
    QCOMPARE(files.value("pledit.txt"), QByteArray("[Text]\nNormal=#00FF00\n"));
    // Every member has its own name, so none is folded into another and the count shows that 128
    // is still allowed.
    QCOMPARE(readClassicSkinArchive(work + "/m128.zip", error).size(), 128);

    // One flipped byte of the stored data: both refuse it.
    QByteArray bytes = readFile(work + "/stored.wsz");
    // The search works only because this archive is stored with -0 and holds the data as it is.
    // Sixteen times 'm' occurs in the data but not in a name.
    const int at = bytes.indexOf(QByteArray(16, 'm'));
    // The length stays the same, so the headers still fit and only the checksum can tell.
    bytes[at] = 'n';
    writeFile(work + "/flipped.wsz", bytes);
    QVERIFY(!unzipAccepts(work + "/flipped.wsz"));
    QVERIFY(readClassicSkinArchive(work + "/flipped.wsz", error).isEmpty());
    QCOMPARE(error, QStringLiteral("Skin archive failed integrity checks"));
  }

  // Names Info-ZIP will not write: backslashes, "../", absolute names and
  // folder entries, from Python's zipfile.
  void pythonNamesAreFoldedOrSkipped() {
    if (python_.isEmpty()) QSKIP("python3 is not installed");
    const QString archive = path("names.zip");
    // The raw string hands Python both backslashes, and Python turns them into one in the member
    // name.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("SKIN\\MAIN.BMP", b"main")
    z.writestr("x/../pledit.txt", b"escape")
    z.writestr("/viscolor.txt", b"absolute")
    z.writestr("textures/", b"")
    z.writestr("a/eqmain.bmp", b"first")
    z.writestr("b/EQMAIN.bmp", b"second")
    z.writestr(zipfile.ZipInfo("odd.bin"), b"odd")
)";
    QCOMPARE(run(python_, {"-c", script, archive}, folder_.path()), 0);
    QString error;
    const ClassicSkinFiles files = readClassicSkinArchive(archive, error);
    QCOMPARE(error, QString());
    QCOMPARE(files.value("main.bmp"), QByteArray("main"));
    // Both eqmain members fold to the same key, and the later one replaces the earlier.
    QCOMPARE(files.value("eqmain.bmp"), QByteArray("second"));
    QVERIFY(!files.contains("pledit.txt") && !files.contains("viscolor.txt") && !files.contains("textures"));
    // Left are main.bmp, eqmain.bmp and odd.bin. The unsafe names and the folder entry are dropped
    // one by one without failing the archive.
    QCOMPARE(files.size(), 3);
  }

  void damagedArchives_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray good = storedArchive("main.bmp", "pixels", 0xce113ccbu, 6);
    // An end record takes 22 bytes, so 21 cannot hold one.
    QTest::addRow("too short") << QByteArray(21, 0) << "Skin archive is not a readable ZIP/WSZ file";
    QTest::addRow("no end record") << QByteArray(4096, 'z') << "Skin archive is not a readable ZIP/WSZ file";
    QByteArray wrongCrc = storedArchive("main.bmp", "pixels", 0x12345678u, 6);
    QTest::addRow("wrong crc") << wrongCrc << "Skin archive failed integrity checks";
    // Six bytes are stored but seven declared. A stored member is not compressed, so its two sizes
    // have to be equal.
    QTest::addRow("stored sizes differ") << storedArchive("main.bmp", "pixels", 0xce113ccbu, 7)
                                         << "Skin archive failed integrity checks";
    QByteArray noLocal = good;
    // Byte 0 belongs to the mark of the local header. The directory behind it stays whole, so the
    // error comes only when the member itself is looked up.
    noLocal[0] = 'X';
    QTest::addRow("local header damaged") << noLocal << "Skin archive file headers are damaged";
    QByteArray badCentral = good;
    badCentral[badCentral.indexOf(le32(0x02014b50))] = 'X';
    QTest::addRow("central header damaged") << badCentral << "Skin archive directory is damaged";
    QByteArray farOffset = good;
    const int end = farOffset.lastIndexOf(le32(0x06054b50));
    // The directory offset sits 16 bytes into the end record, after the mark, four 16-bit fields
    // and the directory size. The new value points far past the 120 bytes of this archive.
    farOffset.replace(end + 16, 4, le32(0x7FFFFFFF));
    QTest::addRow("directory out of the file") << farOffset << "Skin archive directory is not supported";
    // A mark and 18 zero bytes make a complete end record that lists no members. That is a valid
    // empty archive, so no error is expected.
    QByteArray empty = le32(0x06054b50) + QByteArray(18, 0);
    QTest::addRow("no members") << empty << "";
  }
  void damagedArchives() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // The starting text shows that the reader sets the error itself, and clears it on success.
    QString text = "unset";
    const ClassicSkinFiles files = readClassicSkinArchiveBytes(bytes, text);
    QCOMPARE(text, error);
    QVERIFY(files.isEmpty());
  }

  // 32 MiB is read, one byte more is refused; so is an archive whose
  // members together would unpack to more than 32 MiB.
  void sizeLimits() {
    QString error;
    QByteArray exact(kClassicSkinArchiveLimit, '\0');
    // The mark goes 22 bytes before the end and the zeros after it complete the record, so this is
    // an empty archive of exactly the allowed size.
    exact.replace(exact.size() - 22, 4, le32(0x06054b50));
    writeFile(path("exact.wsz"), exact);
    QVERIFY(readClassicSkinArchive(path("exact.wsz"), error).isEmpty());
    QCOMPARE(error, QString());
    writeFile(path("over.wsz"), exact + QByteArray(1, '\0'));
    readClassicSkinArchive(path("over.wsz"), error);
    QCOMPARE(error, QStringLiteral("Skin archive is too large"));
    readClassicSkinArchive(path("absent.wsz"), error);
    QCOMPARE(error, QStringLiteral("Skin archive could not be opened"));

    // The checks above need no outside program, so they run before the skip.
    if (!haveZip_) QSKIP("Info-ZIP zip is not installed");
    // Five members of 7 MiB of zeros deflate to a few kilobytes.
    const QString work = path("bomb");
    QStringList arguments{"-q", "-9", "bomb.wsz"};
    for (int i = 0; i < 5; ++i) {
      // Each part stays below the 8 MiB limit for one member, but 5 x 7 = 35 MiB exceeds the 32
      // MiB total.
      writeFile(work + QStringLiteral("/part%1.bmp").arg(i), QByteArray(7 * 1024 * 1024, '\0'));
      arguments << QStringLiteral("part%1.bmp").arg(i);
    }
    QCOMPARE(run("zip", arguments, work), 0);
    // The small file rules out the limit on the archive's own size, so the refusal below can only
    // come from the unpacked total.
    QVERIFY(QFileInfo(work + "/bomb.wsz").size() < 1024 * 1024);
    QVERIFY(unzipAccepts(work + "/bomb.wsz"));
    QVERIFY(readClassicSkinArchive(work + "/bomb.wsz", error).isEmpty());
    QCOMPARE(error, QStringLiteral("Skin archive is too large"));
  }

  // An empty expected value means the key was not found. Found colours come back as "#" and six
  // capital hex digits, whatever the case in the file.
  void playlistColours_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addRow("spaces around") << QByteArray("[Text]\r\nNormal = #00ff00\r\n") << "Normal" << "#00FF00";
    QTest::addRow("key is case-sensitive") << QByteArray("normal=#00ff00\n") << "Normal" << "";
    QTest::addRow("first match wins") << QByteArray("Current=#111111\nCurrent=#222222\n") << "Current" << "#111111";
    // Only the first six digits count: "#102030ff" gives "#102030".
    QTest::addRow("trailing text ignored") << QByteArray("NormalBG=#102030ff ; note\n") << "NormalBG" << "#102030";
    QTest::addRow("prefix is another key") << QByteArray("NormalBG=#102030\n") << "Normal" << "";
    // These bytes are not valid UTF-8. They must not keep a later line from being read.
    QTest::addRow("Latin-1 bytes") << QByteArray("\xe9t\xe9\nSelectedBG=#0A0B0C\n") << "SelectedBG" << "#0A0B0C";
  }
  void playlistColours() {
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(pleditColorValue(text, key), expected);
  }

  void visualisationColours() {
    QByteArray text;
    // Line i reads "i,2i,300", so each entry can be told by its red value, and the 300 must be cut
    // to 255.
    for (int i = 0; i < 24; ++i) text += QByteArray::number(i) + "," + QByteArray::number(i * 2) + ",300 // colour\n";
    text += "not a colour\n\n";
    const QList<QColor> colors = visColorList(text);
    QCOMPARE(colors.size(), 24);
    QCOMPARE(colors.at(14), QColor(14, 28, 255));
    QVariantMap palette = classicSkinPalette({{"viscolor.txt", text}, {"pledit.txt", "x"}});
    // Entry 14 is 14, 28, 255, hence #0E1CFF. The warning colour below is entry 8, which is 8, 16,
    // 255.
    QCOMPARE(palette.value("success").toString(), QStringLiteral("#0E1CFF"));
    QCOMPARE(palette.value("warning").toString(), QStringLiteral("#0810FF"));
  }

  void paletteWithoutSamplesUsesTheDefaults() {
    // A section heading without any key gives no colour to work from.
    const QVariantMap palette = classicSkinPalette({{"pledit.txt", "[Text]\n"}});
    QCOMPARE(palette.size(), 14);
    QCOMPARE(palette.value("canvas").toString(), QStringLiteral("#15171B"));
    QCOMPARE(palette.value("textPrimary").toString(), QStringLiteral("#F5F7FA"));
    QCOMPARE(palette.value("accent").toString(), QStringLiteral("#4F9BFF"));
    QCOMPARE(palette.value("surface").toString(), QStringLiteral("#1B1F25"));
    QCOMPARE(palette.value("raised").toString(), QStringLiteral("#42464B"));
    QCOMPARE(palette.value("success").toString(), QStringLiteral("#3CCF91"));
    QCOMPARE(palette.value("warning").toString(), QStringLiteral("#F2B84B"));
    QCOMPARE(palette.value("danger").toString(), QStringLiteral("#EF5B53"));
  }

  // ffmpeg paints the left half of main.bmp dark blue and the right half
  // orange: both sampled, the orange is the vivid accent, the blue the
  // darkest canvas; a bitmap cut inside its header adds nothing.
  void bitmapSamplesFromFfmpeg() {
    if (!haveFfmpeg_) QSKIP("ffmpeg is not installed");
    const QString bmp = path("main.bmp");
    // The colour sources never end, so one frame is asked for. Both halves are set to bgr24 before
    // they are joined, which keeps the exact values the checks below expect.
    QCOMPARE(run("ffmpeg", {"-v", "error", "-y", "-filter_complex",
                            "color=c=0x102040:s=64x32,format=bgr24[a];color=c=0xFF8800:s=64x32,format=bgr24[b];"
                            "[a][b]hstack",
                            "-frames:v", "1", "-pix_fmt", "bgr24", bmp},
                 folder_.path()),
             0);
    const QByteArray bytes = readFile(bmp);
    const QVariantMap palette = classicSkinPalette({{"main.bmp", bytes}});
    QCOMPARE(palette.value("canvas").toString(), QStringLiteral("#102040"));
    QCOMPARE(palette.value("accent").toString(), QStringLiteral("#FF8800"));
    // With two colours in the picture, orange is the lighter one and serves as the text colour as
    // well as the accent.
    QCOMPARE(palette.value("textPrimary").toString(), QStringLiteral("#FF8800"));
    // 128 wide: a step of 2, 32 high: a step of 1, half of each colour.
    QCOMPARE(palette.value("surface").toString(), QStringLiteral("#423633"));
    // A header cut short decodes to nothing.
    const QVariantMap truncated = classicSkinPalette({{"main.bmp", bytes.left(20)}});
    // Twenty bytes hold the 14-byte file header and only 6 bytes of the next one, so the canvas is
    // the default again.
    QCOMPARE(truncated.value("canvas").toString(), QStringLiteral("#15171B"));
  }

  // A folder is searched without regard to case. A hidden, oversized or missing file all give
  // empty bytes, so the caller cannot tell them apart.
  void folderFiles() {
    const QString skin = path("folder");
    writeFile(skin + "/PLEDIT.TXT", "NormalBG=#102030\n");
    writeFile(skin + "/.main.bmp", "hidden");
    // The same 8 MiB limit as for an archive member, exceeded by one byte.
    writeFile(skin + "/Main.bmp", QByteArray(8 * 1024 * 1024 + 1, 'b'));
    QCOMPARE(readClassicSkinFolderFile(skin, "pledit.txt"), QByteArray("NormalBG=#102030\n"));
    QCOMPARE(readClassicSkinFolderFile(skin, "main.bmp"), QByteArray());
    QCOMPARE(readClassicSkinFolderFile(skin, "eqmain.bmp"), QByteArray());
  }
};

// Runs without a display. The include below brings in the moc code, which a Q_OBJECT class
// declared in a .cpp file needs in order to link.
QTEST_GUILESS_MAIN(ClassicSkinTest)
#include "tst_classic_skin.moc"
