// The interface language the settings ask for, the catalogue installed
// for it, and where the portable settings and the profile security store
// live with and without the portable override.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>

#include "startup/interface_language.h"
#include "startup/settings_paths.h"

using namespace zarn::qtquick;

// Each table row puts one value in the application's settings or in the
// ZARN_PORTABLE_SETTINGS_PATH variable, then checks what the startup functions make of it: a
// language code, a catalogue path or a file path. The settings and the environment belong to the
// whole process, so the tests set or clear what they depend on before they look. The application
// names come first, because both the settings store and the data folders are derived from them.
class InterfaceLanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
  }

  void configuredLanguage_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("catalogue");
    // An invalid QVariant stands for a missing key, which is a different case from the stored
    // empty string in the next row.
    QTest::addRow("absent") << QVariant() << "en"
                            << "";
    QTest::addRow("empty") << QVariant(QString()) << "en"
                           << "";
    // The bare "es" is widened to es_MX, while the bare "fr" below has no such mapping and falls
    // back to English.
    QTest::addRow("legacy es") << QVariant("es") << "es_MX"
                               << ":/i18n/zarn_es_MX.qm";
    QTest::addRow("es_MX") << QVariant("es_MX") << "es_MX"
                           << ":/i18n/zarn_es_MX.qm";
    QTest::addRow("fr_CA") << QVariant("fr_CA") << "fr_CA"
                           << ":/i18n/zarn_fr_CA.qm";
    QTest::addRow("fr") << QVariant("fr") << "en"
                        << "";
    QTest::addRow("other letter case") << QVariant("FR_ca") << "en"
                                       << "";
    QTest::addRow("en") << QVariant("en") << "en"
                        << "";
  }

  void configuredLanguage() {
    QFETCH(QVariant, stored);
    QFETCH(QString, catalogue);
    QSettings settings;
    if (stored.isValid()) {
      settings.setValue(QStringLiteral("application/uiLanguage"), stored);
    } else {
      settings.remove(QStringLiteral("application/uiLanguage"));
    }
    settings.sync();
    QTEST(configuredUiLanguage(), "language");
    QTranslator translator;
    installInterfaceTranslator(translator);
    // A translator that loaded nothing has an empty file path, which is what the English rows
    // expect.
    QCOMPARE(translator.filePath(), catalogue);
    // The translator is local to the row, so it is detached before the next row installs its own.
    QCoreApplication::removeTranslator(&translator);
  }

  void supportedLanguagesAreExact() {
    for (const char* code : {"en", "es_MX", "fr_CA"}) QVERIFY(isSupportedUiLanguage(QLatin1String(code)));
    // Only full codes count here: "es" is refused although configuredUiLanguage turns a stored
    // "es" into es_MX.
    for (const char* code : {"", "es", "EN", "fr_ca", "en_US"}) QVERIFY(!isSupportedUiLanguage(QLatin1String(code)));
  }

  void settingsPaths_data() {
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<QString>("portable");
    QTest::addColumn<QString>("security");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QTest::addRow("no override") << QByteArray() << data + "/Zarn/zarn.json" << appData + "/profile-security.zarn";
    QTest::addRow("blank override") << QByteArray(" \t ") << data + "/Zarn/zarn.json"
                                    << appData + "/profile-security.zarn";
    // The blanks around the path are trimmed and the rest is resolved against the current
    // directory. The security store then moves beside the settings file.
    QTest::addRow("relative override") << QByteArray(" portable/zarn.json ")
                                       << QDir::current().absoluteFilePath("portable/zarn.json")
                                       << QDir::current().absoluteFilePath("portable/profile-security.zarn");
    QTest::addRow("absolute override") << QByteArray("/srv/show/settings.json") << "/srv/show/settings.json"
                                       << "/srv/show/profile-security.zarn";
  }

  void settingsPaths() {
    QFETCH(QByteArray, override);
    // The null array means unset and the blank one is really exported, so isEmpty could blur cases
    // that isNull keeps apart.
    if (override.isNull()) {
      qunsetenv("ZARN_PORTABLE_SETTINGS_PATH");
    } else {
      qputenv("ZARN_PORTABLE_SETTINGS_PATH", override);
    }
    QTEST(portableSettingsPath(), "portable");
    QTEST(profileSecurityPath(), "security");
    qunsetenv("ZARN_PORTABLE_SETTINGS_PATH");
  }

  void profileSecurityInTheGivenFolder() {
    qunsetenv("ZARN_PORTABLE_SETTINGS_PATH");
    QCOMPARE(profileSecurityPath(QStringLiteral("/srv/profiles")),
             QStringLiteral("/srv/profiles/profile-security.zarn"));
    // The override outranks the folder passed in: /srv/profiles is ignored and the store sits
    // beside zarn.json.
    qputenv("ZARN_PORTABLE_SETTINGS_PATH", "/srv/show/zarn.json");
    QCOMPARE(profileSecurityPath(QStringLiteral("/srv/profiles")), QStringLiteral("/srv/show/profile-security.zarn"));
    qunsetenv("ZARN_PORTABLE_SETTINGS_PATH");
  }
};

QTEST_GUILESS_MAIN(InterfaceLanguageTest)
#include "tst_interface_language.moc"
