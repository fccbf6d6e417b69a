// The application font under a private fontconfig configuration that
// knows only DejaVu: the resource font registered and chosen (its family
// as fc-scan reads the packaged file), a missing or truncated font file
// leaving the system font with one warning, and the candidate order of
// each platform.
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "appearance/application_font.h"

using namespace zarn::qtquick;

namespace {

// Holds both the configuration file and the font cache, so main deletes it only after the tests
// have run.
QTemporaryDir* fontconfigHome = nullptr;
// Stays false on each early return below. The environment is then untouched, and the test that
// depends on the private configuration skips itself.
bool privateConfig = false;

// Before the application exists: fontconfig reads its configuration once.
void usePrivateFontconfig() {
  fontconfigHome = new QTemporaryDir;
  const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu");
  if (!fontconfigHome->isValid() || !QFile::exists(dejavu)) return;
  QFile config(fontconfigHome->filePath(QStringLiteral("fonts.conf")));
  if (!config.open(QIODevice::WriteOnly)) return;
  // The first placeholder is the only font folder listed. The second keeps the cache inside the
  // temporary folder, away from the user's own.
  config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                              "<fontconfig><dir>%1</dir><cachedir>%2</cachedir></fontconfig>\n")
                   .arg(dejavu, fontconfigHome->filePath(QStringLiteral("cache")))
                   .toUtf8());
  // Closing flushes the text to disk before fontconfig is pointed at the file.
  config.close();
  qputenv("FONTCONFIG_FILE", config.fileName().toLocal8Bit());
  privateConfig = true;
}

// Lies outside the DejaVu folder, so the private configuration does not list it. It is only
// scanned for its family name.
const QString kPackagedFont = QStringLiteral("/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf");

}  // namespace

class ApplicationFontTest : public QObject {
  Q_OBJECT

 private slots:
  void candidates_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("embedded");
    QTest::addColumn<QString>("expected");
    // The order of the installed list does not decide: Segoe UI stands first here, yet the
    // Variable Text family wins over it and over the embedded font.
    QTest::addRow("windows with Segoe UI Variable Text")
        << "windows" << QStringList{"Segoe UI", "Segoe UI Variable Text", "Inter Variable"} << "Inter Variable"
        << "Segoe UI Variable Text";
    QTest::addRow("windows without Segoe") << "windows" << QStringList{"Arial", "Inter Variable"} << "Inter Variable"
                                           << "Inter Variable";
    // Matching ignores case, but the result is the candidate's own spelling, "Segoe UI", not the
    // "segoe ui" that was found.
    QTest::addRow("lower-case install") << "windows" << QStringList{"segoe ui"} << "" << "Segoe UI";
    QTest::addRow("linux ignores Segoe") << "linux" << QStringList{"Segoe UI", "Inter"} << "Inter" << "Inter";
    // With no embedded family, Linux gets an empty name; an installed DejaVu Sans is not offered
    // instead.
    QTest::addRow("linux without registration") << "linux" << QStringList{"DejaVu Sans"} << "" << "";
    // An unlisted platform gets an empty name even though the embedded family is installed.
    QTest::addRow("other platform") << "macos" << QStringList{"Inter"} << "Inter" << "";
  }
  void candidates() {
    QFETCH(QString, platform);
    QFETCH(QStringList, installed);
    QFETCH(QString, embedded);
    QFETCH(QString, expected);
    QCOMPARE(preferredUiFontFamily(platform, installed, embedded), expected);
  }

  void privateDatabaseKnowsOnlyDejaVu() {
    if (!privateConfig) QSKIP("DejaVu fonts are not installed");
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("DejaVu Sans")));
    // With no Inter among the system fonts, an Inter family that appears later must come from the
    // registered resource.
    QVERIFY(!families.contains(QStringLiteral("Inter"), Qt::CaseInsensitive));
  }

  void missingOrTruncatedFontKeepsTheSystemFont() {
    QFont system = QGuiApplication::font();
    // The style name serves as a marker: if it survives the failed load, the application font was
    // not replaced.
    system.setStyleName(QStringLiteral("Oblique"));
    QGuiApplication::setFont(system);
    QTemporaryDir folder;
    QString truncated = folder.filePath(QStringLiteral("InterVariable.ttf"));
    QFile resource(QString::fromLatin1(kInterfaceFontResource));
    // In a build without the font resource this does not open and the second file is never
    // written, so both rounds of the loop test a missing file.
    if (resource.open(QIODevice::ReadOnly)) {
      QFile out(truncated);
      QVERIFY(out.open(QIODevice::WriteOnly));
      // The first 2000 bytes give a file that exists but breaks off early. It is closed at the end
      // of this block, before it is loaded.
      out.write(resource.read(2000));
    }
    for (const QString& file : {folder.filePath(QStringLiteral("absent.ttf")), truncated}) {
      // Announced once per file, so each failed load must produce its own warning.
      QTest::ignoreMessage(QtWarningMsg, "Preferred UI font could not be loaded; retaining the platform system font.");
      QCOMPARE(loadPreferredUiFontFrom(file, QStringLiteral("linux")), QString());
      QCOMPARE(QGuiApplication::font().styleName(), QStringLiteral("Oblique"));
    }
  }

  void resourceFontBecomesTheApplicationFont() {
#ifndef ZARN_HAVE_INTERFACE_FONT
    QSKIP("built without the interface font");
#else
    QVERIFY(QFile::exists(QString::fromLatin1(kInterfaceFontResource)));
    QVERIFY(QFile::exists(QStringLiteral(":/typography/LICENSE.txt")));
    // Used when the packaged font or fc-scan is absent; otherwise the scanned family name replaces
    // it.
    QString expected = QStringLiteral("Inter Variable");
    if (QFile::exists(kPackagedFont) && !QStandardPaths::findExecutable("fc-scan").isEmpty()) {
      QProcess scan;
      scan.start("fc-scan", {"--format", "%{family[0]}\\n", kPackagedFont});
      QVERIFY(scan.waitForFinished(30000));
      // The scan can print one line for each face or named instance in the file, so only the first
      // line is taken.
      expected = QString::fromUtf8(scan.readAllStandardOutput()).split('\n').constFirst();
    }
    // The starting font is bold, with a matching style name and a size of 17 pixels. Loading must
    // reset the first two, since Qt lets a style name override the weight when matching, and must
    // keep the size.
    QFont before = QGuiApplication::font();
    before.setWeight(QFont::Bold);
    before.setStyleName(QStringLiteral("Bold"));
    before.setPixelSize(17);
    QGuiApplication::setFont(before);
    loadPreferredUiFont();
    const QFont chosen = QGuiApplication::font();
    QCOMPARE(chosen.family(), expected);
    QCOMPARE(chosen.weight(), QFont::Normal);
    QCOMPARE(chosen.styleName(), QString());
    QCOMPARE(chosen.pixelSize(), 17);
#endif
  }
};

// Written by hand because the environment has to be set before the application object exists. The
// result is held in a variable so that the temporary folder can be removed before returning.
int main(int argc, char** argv) {
  usePrivateFontconfig();
  QGuiApplication application(argc, argv);
  ApplicationFontTest test;
  const int result = QTest::qExec(&test, argc, argv);
  delete fontconfigHome;
  return result;
}

#include "tst_application_font.moc"
