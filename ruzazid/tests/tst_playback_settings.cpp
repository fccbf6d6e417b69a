// The playback record: read from INI text as the store or an older version
// left it, written back and read again, and read from portable sections
// made by Python's json; the legacy Safety Mode key and the start/stop
// protection that never falls open.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ini_store_files.h"

#include <memory>

#include "settings/playback_settings.h"

using namespace zarn::qtquick;

namespace {

// A parse error aborts the whole run through qFatal, so a mistyped fixture cannot pass for an
// empty section. Valid JSON that is not an object, such as an array, still comes back as an empty
// object.
QJsonObject json(const char* text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  if (error.error != QJsonParseError::NoError) qFatal("bad fixture %s", text);
  return document.object();
}

// The field of the record named by the test row, as a variant.
QVariant field(const PlaybackSettings& s, const QString& name) {
  // The map is built afresh on each call, with a name for every field the data rows use; a row for
  // another field needs an entry here first. The gain lists go through fromValue, as QVariant has
  // no constructor for QList<double>.
  const QHash<QString, QVariant> fields{
      {"tempo", s.playbackTempo},
      {"key", s.playbackKeySemitones},
      {"appVolume", s.appVolume},
      {"soundboardVolume", s.soundboardVolume},
      {"musicVolume", s.musicVolume},
      {"master", s.masterVolumeAtStartup},
      {"device", s.audioOutputDeviceId},
      {"jog", s.jogSeconds},
      {"skip", s.ruzazidSkipSeconds},
      {"keep", s.gapKillerKeepSeconds},
      {"protection", s.startStopProtection},
      {"caution", s.playbackCautionColor},
      {"hot", s.playbackHotColor},
      {"insert", s.singerRotationInsertMode},
      {"safety", s.safetyMode},
      {"intro", s.introFadeSeconds},
      {"gains", QVariant::fromValue(s.equalizerGains)},
      {"deckA", QVariant::fromValue(s.fillerDeckAEqualizerGains)},
  };
  // Without this stop a misspelt row name would yield an invalid QVariant, and the failure would
  // look like a reader error.
  if (!fields.contains(name)) qFatal("no field %s", qPrintable(name));
  return fields.value(name);
}

// Starts from a full row of zeros and overwrites the front, so bands({4, -12}) is 4, -12 and then
// zeros. The list must hold no more than kPlaybackEqualizerBands values, because indexing does not
// grow the QList.
QList<double> bands(std::initializer_list<double> first) {
  QList<double> gains(kPlaybackEqualizerBands, 0.0);
  int band = 0;
  for (double gain : first) gains[band++] = gain;
  return gains;
}

}  // namespace

// Native rows go from INI text through readPlaybackSettings, portable rows from JSON through
// readPlaybackPortableSection; both pick one field by name and compare it as a QVariant. The
// writers are checked by reading their output back and by outside programs, python3 and jq, which
// must be installed.
class PlaybackSettingsTest : public QObject {
  Q_OBJECT

  IniStoreFiles stores_;

  // The caller owns the QSettings and has to keep it alive while reading from it.
  std::unique_ptr<QSettings> storeWith(const QByteArray& ini) { return stores_.storeWith(ini); }

 private slots:
  // When initTestCase fails, QtTest runs none of the test functions, so an unusable directory
  // shows up once and not in every row.
  void initTestCase() { QVERIFY(stores_.isValid()); }

  void emptyStoreGivesTheDefaults() {
    const auto store = storeWith({});
    // The second argument is the record the reader falls back on. Here it is a default-constructed
    // one, so these checks pin both the defaults and the fact that an empty store leaves them
    // alone.
    const PlaybackSettings s = readPlaybackSettings(*store, PlaybackSettings{});
    QCOMPARE(s.jogSeconds, 5);
    QCOMPARE(s.ruzazidSkipSeconds, 3);
    QCOMPARE(s.gapKillerKeepSeconds, 1);
    QCOMPARE(s.musicVolume, 0.85);
    QCOMPARE(s.appVolume, 0.8);
    QCOMPARE(s.soundboardVolume, 1.0);
    QCOMPARE(s.startStopProtection, QStringLiteral("doubleClick"));
    QCOMPARE(s.singerRotationInsertMode, QStringLiteral("half"));
    QVERIFY(s.safetyMode);
    QVERIFY(s.overrideStatusColors);
    // The literal 15 stands apart from kPlaybackEqualizerBands on purpose of the check: a changed
    // band count fails here, while bands() would follow it.
    QCOMPARE(s.equalizerGains, QList<double>(15, 0.0));
  }

  void nativeValues_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The protection is matched exactly, without trimming or case folding: "Confirmation" and "
    // confirmation" both count as unknown and leave the fallback record's doubleClick, and only an
    // exact "none" turns protection off. The quotes in the INI text matter, since QSettings drops
    // blanks around an unquoted value.
    QTest::addRow("protection with a capital") << QByteArray("[playback]\nstartStopProtection=Confirmation\n")
                                               << "protection" << QVariant("doubleClick");
    QTest::addRow("protection with a blank") << QByteArray("[playback]\nstartStopProtection=\" confirmation\"\n")
                                             << "protection" << QVariant("doubleClick");
    QTest::addRow("protection none") << QByteArray("[playback]\nstartStopProtection=none\n") << "protection"
                                     << QVariant("none");
    // The insert mode is trimmed, unlike the protection, but its case still counts: "  fair " is
    // taken as fair, "Fair" ends as half.
    QTest::addRow("fair with blanks") << QByteArray("[workflow]\nsingerRotationInsertMode=\"  fair \"\n") << "insert"
                                      << QVariant("fair");
    QTest::addRow("Fair with a capital") << QByteArray("[workflow]\nsingerRotationInsertMode=Fair\n") << "insert"
                                         << QVariant("half");
    // A colour is trimmed and put in upper case. It needs a hash and six hex digits: a colour
    // name, four digits or a G among the digits each give the default colour.
    QTest::addRow("caution in lower case") << QByteArray("[playback]\ncautionColor=\" #a1b2c3 \"\n") << "caution"
                                           << QVariant("#A1B2C3");
    QTest::addRow("caution by name") << QByteArray("[playback]\ncautionColor=orange\n") << "caution"
                                     << QVariant("#D29922");
    QTest::addRow("caution of four digits") << QByteArray("[playback]\ncautionColor=#abcd\n") << "caution"
                                            << QVariant("#D29922");
    QTest::addRow("malformed hot") << QByteArray("[playback]\nhotColor=#12345G\n") << "hot" << QVariant("#D33F3F");
    // A tempo that is not finite gives 1.0, but a finite one out of range is brought to the
    // nearest limit, so 3 becomes 1.5. The two need separate handling, since NaN compares false
    // with either limit.
    QTest::addRow("tempo nan") << QByteArray("[playback]\ntempo=nan\n") << "tempo" << QVariant(1.0);
    QTest::addRow("tempo infinite") << QByteArray("[playback]\ntempo=inf\n") << "tempo" << QVariant(1.0);
    QTest::addRow("tempo 3") << QByteArray("[playback]\ntempo=3\n") << "tempo" << QVariant(1.5);
    QTest::addRow("music volume nan") << QByteArray("[playback]\nmusicVolume=nan\n") << "musicVolume"
                                      << QVariant(0.85);
    // "nan" parses as a number and is then refused, which leaves 0.8. "loud" in the next row does
    // not parse, Qt converts it to 0, and 0 is a valid volume, so the result is silence and not
    // the fallback.
    QTest::addRow("app volume nan keeps") << QByteArray("[playback]\nappVolume=nan\n") << "appVolume"
                                          << QVariant(0.8);
    QTest::addRow("app volume text") << QByteArray("[playback]\nappVolume=loud\n") << "appVolume" << QVariant(0.0);
    // Whole numbers are clamped and not refused: key 9 becomes 6, jog 0 becomes 1, skip 11 becomes
    // 10 and intro 31 becomes 30.
    QTest::addRow("key 9") << QByteArray("[playback]\nkeySemitones=9\n") << "key" << QVariant(6);
    QTest::addRow("jog 0") << QByteArray("[playback]\njogSeconds=0\n") << "jog" << QVariant(1);
    QTest::addRow("skip 11") << QByteArray("[playback]\nruzazidSkipSeconds=11\n") << "skip" << QVariant(10);
    QTest::addRow("intro 31") << QByteArray("[playback]\nintroFadeSeconds=31\n") << "intro" << QVariant(30);
    QTest::addRow("device trimmed") << QByteArray("[audio]\noutputDeviceId=\" hw:1 \"\n") << "device"
                                    << QVariant("hw:1");
    // An absent start-up volume does not follow the stored music volume: with musicVolume=0.5 it
    // is still 0.85. A stored NaN does follow it and gives 0.5 in the next row.
    QTest::addRow("master absent") << QByteArray("[playback]\nmusicVolume=0.5\n") << "master" << QVariant(0.85);
    QTest::addRow("master nan") << QByteArray("[playback]\nmusicVolume=0.5\nmasterVolumeAtStartup=nan\n") << "master"
                                << QVariant(0.5);
    QTest::addRow("master no number") << QByteArray("[playback]\nmasterVolumeAtStartup=half\n") << "master"
                                      << QVariant(0.85);
    // proMode is the inverse of safetyMode, so true turns safety off. It counts only while
    // safetyMode is absent; with both keys set to true, safety stays on.
    QTest::addRow("proMode alone") << QByteArray("[playback]\nproMode=true\n") << "safety" << QVariant(false);
    QTest::addRow("safetyMode wins") << QByteArray("[playback]\nproMode=true\nsafetyMode=true\n") << "safety"
                                     << QVariant(true);
    // An unquoted comma list reaches the reader as a string list. Of 20 gains the first 15 are
    // kept and the rest dropped.
    QTest::addRow("20 gains") << QByteArray("[equalizer]\ngains=1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, "
                                            "5, 6, 7, 8\n")
                              << "gains"
                              << QVariant::fromValue(QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3});
    // Each gain is handled by itself: 30 is cut to 12, -2 stays, NaN becomes 0, and the twelve
    // bands with no value are filled with 0.
    QTest::addRow("3 gains, one of 30") << QByteArray("[equalizer]\ngains=30, -2, nan\n") << "gains"
                                        << QVariant::fromValue(bands({12, -2, 0}));
    // Carried by the native copy, so the deck survives without a document.
    QTest::addRow("deck A gains") << QByteArray("[equalizer]\nfillerDeckAGains=4, -20\n") << "deckA"
                                  << QVariant::fromValue(bands({4, -12}));
  }

  void nativeValues() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const auto store = storeWith(ini);
    // The leading :: is needed, because the local variable that QFETCH declares hides the function
    // of the same name.
    QCOMPARE(::field(readPlaybackSettings(*store, PlaybackSettings{}), field), expected);
  }

  void anUnknownProtectionKeepsTheCurrentOne() {
    const auto store = storeWith("[playback]\nstartStopProtection=off\n");
    PlaybackSettings current;
    // Set to something other than the default doubleClick, so that the result can only have come
    // from the record passed in.
    current.startStopProtection = QStringLiteral("confirmation");
    QCOMPARE(readPlaybackSettings(*store, current).startStopProtection, QStringLiteral("confirmation"));
  }

  // Written, then read back from the same file by a fresh store.
  void writtenRecordReadsBack() {
    PlaybackSettings s;
    s.playbackTempo = 1.25;
    s.playbackKeySemitones = -3;
    s.appVolume = 0.125;
    s.musicVolume = 0.4;
    s.masterVolumeAtStartup = 0.6;
    s.audioOutputDeviceId = QStringLiteral("alsa:front");
    s.jogSeconds = 12;
    s.gapKillerEnabled = true;
    s.startStopProtection = QStringLiteral("confirmation");
    s.playbackGoColor = QStringLiteral("#00FF00");
    s.safetyMode = false;
    s.singerRotationInsertMode = QStringLiteral("alwaysLast");
    s.titleCaseSingerNames = false;
    s.outroFadeSeconds = 7;
    s.equalizerBandsLocked = true;
    s.equalizerGains = bands({1.5, -2.5});
    s.fillerDeckBEqualizerGains = bands({0, 3});
    const QString path = stores_.path(QStringLiteral("round-trip.conf"));
    {
      // The inner scope matters: destroying this QSettings writes its changes to the file before
      // the reading one is opened.
      QSettings store(path, QSettings::IniFormat);
      writePlaybackSettings(store, s);
    }
    const QSettings store(path, QSettings::IniFormat);
    const PlaybackSettings back = readPlaybackSettings(store, PlaybackSettings{});
    QCOMPARE(back.playbackTempo, 1.25);
    QCOMPARE(back.playbackKeySemitones, -3);
    QCOMPARE(back.appVolume, 0.125);
    QCOMPARE(back.musicVolume, 0.4);
    QCOMPARE(back.masterVolumeAtStartup, 0.6);
    QCOMPARE(back.audioOutputDeviceId, QStringLiteral("alsa:front"));
    QCOMPARE(back.jogSeconds, 12);
    QVERIFY(back.gapKillerEnabled);
    QCOMPARE(back.startStopProtection, QStringLiteral("confirmation"));
    QCOMPARE(back.playbackGoColor, QStringLiteral("#00FF00"));
    QVERIFY(!back.safetyMode);
    QCOMPARE(back.singerRotationInsertMode, QStringLiteral("alwaysLast"));
    QVERIFY(!back.titleCaseSingerNames);
    QCOMPARE(back.outroFadeSeconds, 7);
    QVERIFY(back.equalizerBandsLocked);
    QCOMPARE(back.equalizerGains, s.equalizerGains);
    QCOMPARE(back.fillerDeckBEqualizerGains, s.fillerDeckBEqualizerGains);
    QCOMPARE(store.value(QStringLiteral("equalizer/appliesToFiller")).toBool(), false);
  }

  // An older store's proMode migrates at the first save, checked by
  // Python's configparser; proMode itself is never written.
  void legacyProModeMigratesAtTheFirstSave() {
    const QString path = stores_.path(QStringLiteral("older.conf"));
    {
      // The QFile closes at the end of this scope, so the old text is on disk before QSettings
      // opens the same path.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("[playback]\nproMode=true\n");
    }
    {
      QSettings store(path, QSettings::IniFormat);
      // Reading turns proMode=true into safetyMode off, and writing stores that under the new key.
      // The record has no other trace of the old key.
      writePlaybackSettings(store, readPlaybackSettings(store, PlaybackSettings{}));
    }
    QProcess python;
    // Setting optionxform to str stops configparser from folding key names to lower case, so the
    // spelling is checked exactly. get raises on a missing option, which ends Python with a
    // nonzero exit code.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\n"
                                 "c.read(sys.argv[1])\nprint(c.get('playback','safetyMode'))\n"
                                 "print(c.get('playback','proMode'))\n"),
                  path});
    // This is also false when python3 could not be started, so a missing interpreter fails the
    // test here.
    QVERIFY(python.waitForFinished(10000));
    QCOMPARE(python.exitCode(), 0);
    // The first line is the migrated safetyMode. The second shows that the save left the old
    // proMode=true line in place; the reader ignores it from now on, as safetyMode wins.
    QCOMPARE(python.readAllStandardOutput(), QByteArray("false\ntrue\n"));
  }

  void portableSection_data() {
    QTest::addColumn<QByteArray>("playback");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The text member is tried first. "sometimes" is unknown, so the older boolean decides, and
    // false means none. With neither member present, the current record's confirmation stays.
    QTest::addRow("unknown protection, double click false")
        << QByteArray("{\"startStopProtection\": \"sometimes\", \"doubleClickRequiredForPlayStop\": false}")
        << "protection" << QVariant("none");
    QTest::addRow("double click true") << QByteArray("{\"doubleClickRequiredForPlayStop\": true}") << "protection"
                                       << QVariant("doubleClick");
    QTest::addRow("neither protection member") << QByteArray("{}") << "protection" << QVariant("confirmation");
    // A volume must be a JSON number. The text "0.9" is passed over and the percent member is used
    // instead: 40 gives 0.4. A percent of 150 is cut to 1.0.
    QTest::addRow("music volume as text, percent 40")
        << QByteArray("{\"musicVolume\": \"0.9\", \"musicVolumePercent\": 40}") << "musicVolume" << QVariant(0.4);
    QTest::addRow("app volume percent 150") << QByteArray("{\"appVolumePercent\": 150}") << "appVolume"
                                            << QVariant(1.0);
    // Fractions are rounded before the range applies: 2.5 becomes 3, -2.5 ends at the lower limit
    // 1, and 1e12, far beyond an int, ends at 60. Text is not converted, so "9" leaves the current
    // 5.
    QTest::addRow("jog 2.5") << QByteArray("{\"jogSeconds\": 2.5}") << "jog" << QVariant(3);
    QTest::addRow("jog -2.5") << QByteArray("{\"jogSeconds\": -2.5}") << "jog" << QVariant(1);
    QTest::addRow("jog 1e12") << QByteArray("{\"jogSeconds\": 1e12}") << "jog" << QVariant(60);
    QTest::addRow("jog as text") << QByteArray("{\"jogSeconds\": \"9\"}") << "jog" << QVariant(5);
    QTest::addRow("proMode false") << QByteArray("{\"proMode\": false}") << "safety" << QVariant(true);
    QTest::addRow("proMode true") << QByteArray("{\"proMode\": true}") << "safety" << QVariant(false);
    // A safetyMode of the wrong type still hides proMode: the 0 is not read as false, proMode is
    // not consulted, and the current value, true, stands.
    QTest::addRow("safetyMode of a wrong type") << QByteArray("{\"safetyMode\": 0, \"proMode\": true}") << "safety"
                                                << QVariant(true);
    QTest::addRow("colour in lower case") << QByteArray("{\"cautionColor\": \"#0a0b0c\"}") << "caution"
                                          << QVariant("#0A0B0C");
    QTest::addRow("colour malformed") << QByteArray("{\"hotColor\": \"red\"}") << "hot" << QVariant("#D33F3F");
    QTest::addRow("insert mode") << QByteArray("{\"singerRotationInsertMode\": \"alwaysLast\"}") << "insert"
                                 << QVariant("alwaysLast");
  }

  void portableSection() {
    QFETCH(QByteArray, playback);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    PlaybackSettings current;
    // Differs from the default, so the row with neither protection member shows that the value
    // comes from the current record.
    current.startStopProtection = QStringLiteral("confirmation");
    QCOMPARE(::field(readPlaybackPortableSection(json(playback.constData()), {}, current), field), expected);
  }

  void audioSectionCarriesTheDevice() {
    PlaybackSettings current;
    current.audioOutputDeviceId = QStringLiteral("old");
    // The device id lives in the audio section, the second argument. Text is trimmed as in the
    // native store; a number is not turned into text and leaves the old id.
    QCOMPARE(readPlaybackPortableSection({}, json("{\"outputDeviceId\": \" new \"}"), current).audioOutputDeviceId,
             QStringLiteral("new"));
    QCOMPARE(readPlaybackPortableSection({}, json("{\"outputDeviceId\": 4}"), current).audioOutputDeviceId,
             QStringLiteral("old"));
  }

  void portableWriterAsJqSeesIt() {
    PlaybackSettings s;
    s.appVolume = 0.125;
    s.startStopProtection = QStringLiteral("doubleClick");
    const QJsonObject playback = writePlaybackPortableSection(s);
    // A member added to or taken from the section changes this count, and the same number is
    // expected of the whole document in the restart test.
    QCOMPARE(playback.size(), 33);
    QProcess jq;
    // With -e, jq's exit code follows the result: 0 for true, nonzero for false or null. The
    // volume 0.125 is 12.5 percent and must be rounded up to 13. The has() group lists members
    // that must stay out of this section.
    jq.start(QStringLiteral("jq"),
             {QStringLiteral("-e"),
              QStringLiteral(".appVolumePercent == 13 and .musicVolumePercent == 85"
                             " and .doubleClickRequiredForPlayStop == true"
                             " and (has(\"tempo\") or has(\"playbackTempo\") or has(\"equalizerGains\")"
                             "      or has(\"equalizerBandsLocked\") or has(\"proMode\") or has(\"outputDeviceId\") | not)"
                             " and (.jogSeconds | type) == \"number\" and (.safetyMode | type) == \"boolean\"")});
    jq.write(QJsonDocument(playback).toJson());
    // Closing the channel sends end of file; without it jq would go on waiting for input and the
    // wait below would time out.
    jq.closeWriteChannel();
    QVERIFY(jq.waitForFinished(10000));
    QVERIFY2(jq.exitCode() == 0, jq.readAllStandardError().constData());
    QCOMPARE(writeAudioPortableSection(s).keys(), QStringList{QStringLiteral("outputDeviceId")});
    // And back: the section gives the record it was written from.
    const PlaybackSettings back = readPlaybackPortableSection(playback, writeAudioPortableSection(s), PlaybackSettings{});
    // The exact 0.125 shows that the fraction is preferred to the rounded percent, which would
    // have given 0.13.
    QCOMPARE(back.appVolume, 0.125);
    QCOMPARE(back.startStopProtection, QStringLiteral("doubleClick"));
  }
};

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(PlaybackSettingsTest)
#include "tst_playback_settings.moc"
