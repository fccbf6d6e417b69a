// The native store as the records use it, on a real INI file: a value
// written once is not written again however the INI gives it back, a save
// that changed nothing leaves the file alone, and what lands in the file
// reads back through a new store object and through Python's configparser.
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/settings_store.h"

using zarn::qtquick::storedColor;
using zarn::qtquick::storedInt;
using zarn::qtquick::storedMap;
using zarn::qtquick::storedStringList;
using zarn::qtquick::writeSettingIfChanged;

// Tries the helpers that stand between the records and QSettings. The write tests call
// writeSettingIfChanged, whose return value tells whether it stored something, through one
// QSettings object and then through another on the same file; a true followed by a false is the
// usual pattern. The conversion test goes the other way: it writes INI text by hand and reads it
// through the stored... functions with a default for each. initTestCase must point QSettings at
// the temporary folder before init clears the store.
class SettingsStoreTest : public QObject {
  Q_OBJECT

  QTemporaryDir configHome_;

  QString storePath() const { return QSettings().fileName(); }

 private slots:
  void initTestCase() {
    QVERIFY(configHome_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    // Must come before the first QSettings object exists. Without it init() would clear a store in
    // the user's own configuration folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome_.path());
  }

  void init() {
    QSettings store;
    store.clear();
    // Writes the emptied store out at once, so tests that look at the file itself also start from
    // an empty one.
    store.sync();
  }

  void storeLivesInTheConfigFolder() {
    // Guards the redirect. On Unix the native format lives below the path given to setPath, in a
    // folder named after the organisation and a file named after the application with .conf added.
    QCOMPARE(storePath(), configHome_.filePath(QStringLiteral("Tessaly Works/Zarn Ruzazid.conf")));
  }

  // Each value is written, flushed and compared again through a new store
  // object, which reads the INI file's text forms.
  void unchangedValuesAreNotWrittenAgain_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addRow("integer") << QVariant(13);
    QTest::addRow("negative integer") << QVariant(-1);
    QTest::addRow("boolean true") << QVariant(true);
    QTest::addRow("boolean false") << QVariant(false);
    QTest::addRow("double") << QVariant(0.35);
    // 0.1 + 0.2 is 0.30000000000000004, so a text form with fewer digits would come back as
    // another number and cause a second write.
    QTest::addRow("double with many digits") << QVariant(0.1 + 0.2);
    QTest::addRow("text") << QVariant(QStringLiteral("#C7AC7D"));
    // A bare comma separates list entries in QSettings' INI form, so this has to come back as one
    // text and not as a list of two.
    QTest::addRow("text with a comma") << QVariant(QStringLiteral("a, b"));
    // The first write must still report true, because an absent key is not the same as an empty
    // text.
    QTest::addRow("empty text") << QVariant(QString());
    // QSettings stores a list of one like a plain text, so a QString can come back where a
    // QStringList went in, and the comparison has to treat the two as equal.
    QTest::addRow("one-element list") << QVariant(QStringList{QStringLiteral("/media/karaoke")});
    QTest::addRow("empty list") << QVariant(QStringList());
    QTest::addRow("list") << QVariant(QStringList{QStringLiteral("/a"), QStringLiteral("/b,c")});
    QTest::addRow("map") << QVariant(QVariantMap{{QStringLiteral("audience"), true},
                                                 {QStringLiteral("shadow"), QVariantMap{{QStringLiteral("x"), 2.5}}}});
    QTest::addRow("empty map") << QVariant(QVariantMap());
  }

  void unchangedValuesAreNotWrittenAgain() {
    QFETCH(QVariant, value);
    const QString key = QStringLiteral("group/key");
    {
      QSettings store;
      QVERIFY(writeSettingIfChanged(store, key, value));
    }
    QSettings store;
    // False means the stored value was found equal; if not, the message shows what was stored.
    QVERIFY2(!writeSettingIfChanged(store, key, value), qPrintable(store.value(key).toString()));
  }

  void changedValuesAreWritten_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("value");
    QTest::addRow("number to another") << QVariant(13) << QVariant(14);
    // Converted to a number, "abc" is 0 and would look unchanged, so comparing converted values is
    // not enough.
    QTest::addRow("text that is no number") << QVariant(QStringLiteral("abc")) << QVariant(0);
    // "1" converts to true, yet it is replaced, because the stored form of a true is the text
    // "true".
    QTest::addRow("one for true") << QVariant(QStringLiteral("1")) << QVariant(true);
    // 0.50 and 0.5 are equal as numbers but differ as text, and the plain form is written over the
    // padded one.
    QTest::addRow("padded double") << QVariant(QStringLiteral("0.50")) << QVariant(0.5);
    QTest::addRow("list grows") << QVariant(QStringList{QStringLiteral("/a")})
                                << QVariant(QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
    QTest::addRow("list empties") << QVariant(QStringList{QStringLiteral("/a")}) << QVariant(QStringList());
    QTest::addRow("map entry changes") << QVariant(QVariantMap{{QStringLiteral("music"), true}})
                                       << QVariant(QVariantMap{{QStringLiteral("music"), false}});
    // A text converts to an empty map, which would pass for the new value, but the write has to
    // happen all the same.
    QTest::addRow("text for a map") << QVariant(QStringLiteral("x")) << QVariant(QVariantMap());
  }

  void changedValuesAreWritten() {
    QFETCH(QVariant, stored);
    QFETCH(QVariant, value);
    const QString key = QStringLiteral("group/key");
    {
      QSettings store;
      // Goes in through plain setValue, so the old form is stored without passing the comparison
      // under test.
      store.setValue(key, stored);
    }
    QSettings store;
    QVERIFY(writeSettingIfChanged(store, key, value));
    // Sends the new value to the file before the second object judges it; that one must find
    // nothing left to write.
    store.sync();
    QSettings reread;
    QVERIFY(!writeSettingIfChanged(reread, key, value));
  }

  void missingKeyIsWritten() {
    QSettings store;
    // Reading an absent key would also convert to an empty list, so the helper must tell missing
    // from empty and create the key.
    QVERIFY(writeSettingIfChanged(store, QStringLiteral("group/absent"), QStringList()));
    QVERIFY(store.contains(QStringLiteral("group/absent")));
  }

  void unchangedSaveLeavesTheFileAlone() {
    // An integer, a double, a list of one, an empty list and a map, so that a single save covers
    // kinds whose INI text differs from the value passed in.
    const QVariantMap values{{QStringLiteral("application/fontSize"), 13},
                             {QStringLiteral("interface/controlWidthScale"), 1.2},
                             {QStringLiteral("library/mediaFolders"), QStringList{QStringLiteral("/m")}},
                             {QStringLiteral("library/activeMediaFolders"), QStringList()},
                             {QStringLiteral("application/startupOpenWindows"),
                              QVariantMap{{QStringLiteral("audience"), true}}}};
    {
      QSettings store;
      for (auto it = values.cbegin(); it != values.cend(); ++it) writeSettingIfChanged(store, it.key(), it.value());
    }
    QFile file(storePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // A new QFileInfo is made for both readings, because an existing object may answer from the
    // file data it has cached.
    const QDateTime modified = QFileInfo(storePath()).fileTime(QFileDevice::FileModificationTime);
    // Long enough for a rewrite to carry a later time, which would give away even one with the
    // same bytes.
    QTest::qWait(20);
    {
      QSettings store;
      for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY2(!writeSettingIfChanged(store, it.key(), it.value()), qPrintable(it.key()));
      // Forces out whatever is pending before the file is looked at, and lets status() report on
      // that step.
      store.sync();
      QCOMPARE(store.status(), QSettings::NoError);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QFileInfo(storePath()).fileTime(QFileDevice::FileModificationTime), modified);
  }

  // The INI text as another reader sees it.
  void configParserReadsTheFile() {
    {
      QSettings store;
      writeSettingIfChanged(store, QStringLiteral("application/fontSize"), 13);
      writeSettingIfChanged(store, QStringLiteral("interface/controlWidthScale"), 1.2);
      writeSettingIfChanged(store, QStringLiteral("appearance/mode"), QStringLiteral("dark"));
      writeSettingIfChanged(store, QStringLiteral("diagnostics/enabled"), true);
      writeSettingIfChanged(store, QStringLiteral("library/mediaFolders"),
                            QStringList{QStringLiteral("/srv/karaoke"), QStringLiteral("/mnt/disc two")});
    }
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\n"
                                 "c=configparser.RawConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
                                 "for s,k in [('application','fontSize'),('interface','controlWidthScale'),"
                                 "('appearance','mode'),('diagnostics','enabled'),('library','mediaFolders')]:\n"
                                 "  print(c.get(s,k))\n"),
                  storePath()});
    // Gives false when Python could not be started or ran past ten seconds, so the exit code below
    // belongs to a finished run.
    QVERIFY(python.waitForFinished(10000));
    QCOMPARE(python.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The folder list lands on one line, its entries joined by a comma and a blank; the blank
    // inside the second path needs no quotes.
    QCOMPARE(lines.mid(0, 5), (QStringList{QStringLiteral("13"), QStringLiteral("1.2"), QStringLiteral("dark"),
                                           QStringLiteral("true"), QStringLiteral("/srv/karaoke, /mnt/disc two")}));
  }

  void conversions_data() {
    QTest::addColumn<QString>("iniValue");
    QTest::addColumn<int>("integer");
    QTest::addColumn<QString>("color");
    QTest::addColumn<int>("listSize");
    QTest::addRow("number") << "26" << 26 << "#112233" << 1;
    // A key that is present but holds no number gives 0; the default of 99 is kept for an absent
    // key.
    QTest::addRow("word") << "big" << 0 << "#112233" << 1;
    QTest::addRow("lower-case colour") << "#0a84ff" << 0 << "#0A84FF" << 1;
    // Inside quotes the blanks survive the INI parsing, so it is left to storedColor to trim them.
    QTest::addRow("colour with blanks") << "\" #0a84ff \"" << 0 << "#0A84FF" << 1;
    // Five hex digits are no colour, so the default #112233 comes back.
    QTest::addRow("five digits") << "#0A84F" << 0 << "#112233" << 1;
    // Unquoted commas make this a list of three, from which neither a number nor a colour can be
    // read.
    QTest::addRow("list") << "a, b, c" << 0 << "#112233" << 3;
  }

  void conversions() {
    QFETCH(QString, iniValue);
    QFETCH(int, integer);
    QFETCH(QString, color);
    QFETCH(int, listSize);
    // A file of its own per row: the store caches what it read by path.
    const QString path = configHome_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Raw bytes that bypass QSettings, so the rows can hold forms it would not write itself.
    file.write("[group]\nkey=" + iniValue.toUtf8() + "\n");
    file.close();
    const QSettings store(path, QSettings::IniFormat);
    QCOMPARE(storedInt(store, QStringLiteral("group/key"), 99), integer);
    QCOMPARE(storedInt(store, QStringLiteral("group/absent"), 99), 99);
    QCOMPARE(storedColor(store, QStringLiteral("group/key"), QStringLiteral("#112233")), color);
    QCOMPARE(storedStringList(store, QStringLiteral("group/key"), {}).size(), listSize);
    // No row holds a map, so the default comes back with its entry.
    QCOMPARE(storedMap(store, QStringLiteral("group/key"), {{QStringLiteral("kept"), 1}}).value(QStringLiteral("kept")),
             QVariant(1));
  }
};

// No window or screen is used here, so a plain QCoreApplication is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"
