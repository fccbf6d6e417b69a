// The profile list with its legacy digests, the profile selection, the
// remote record with the access object, the event's singer states and the
// update schedule: read from INI text as older versions wrote it (byte
// arrays, malformed JSON, lone legacy keys), written back and checked by
// QSettings and Python's configparser.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ini_store_files.h"

#include <memory>

#include "remote/zarn_remote_access.h"
#include "settings/event_singer_states.h"
#include "settings/profile_settings.h"
#include "settings/remote_settings.h"
#include "settings/update_settings.h"

using namespace zarn::qtquick;

namespace {

// Runs the settings readers and writers on real INI stores: a test makes a store from raw text or
// from values, reads it and compares the result with the limits and fallbacks expected. The
// profile, selection and remote readers also take a current value, and whether bad input falls
// back to that or to a default differs from key to key. Round trips open the same path through a
// second QSettings object. Two tests pass the file to python3 as well, which shows the stored text
// without Qt's own decoding.
QJsonObject profile(const QString& id, const QJsonValue& settings = QJsonObject{}) {
  return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), id}, {QStringLiteral("settings"), settings}};
}

// Returns a QByteArray, which QSettings writes as @ByteArray(...), the same form that the raw INI
// texts in the tests spell out by hand.
QByteArray compact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

}  // namespace

class ProfileAndRemoteSettingsTest : public QObject {
  Q_OBJECT

  IniStoreFiles stores_;


  // Takes raw INI text, so the caller does the escaping. This is the way to get malformed values
  // into a store.
  std::unique_ptr<QSettings> storeWith(const QByteArray& ini) { return stores_.storeWith(ini); }

  // Goes through setValue instead, so QSettings does the escaping and the list arrives as
  // well-formed JSON.
  std::unique_ptr<QSettings> storeWithItems(const QJsonArray& items) {
    auto store = std::make_unique<QSettings>(stores_.newPath(), QSettings::IniFormat);
    store->setValue(QStringLiteral("profiles/items"), compact(items));
    return store;
  }

 private slots:
  void initTestCase() { QVERIFY(stores_.isValid()); }

  // ---- Profiles ----

  void profileListLimits() {
    // Three rules in turn: the list is cut at 50 entries, an entry that is no object ends the
    // reading, and an object that is unfit is passed over.
    QJsonArray sixty;
    for (int i = 0; i < 60; ++i) sixty.append(profile(QStringLiteral("p%1").arg(i)));
    QCOMPARE(readDjProfileStoreSettings(*storeWithItems(sixty), {}).items.size(), 50);

    // The 7 in third place ends the list, so a and b remain. Were it merely skipped, c would count
    // too and the size would be 3.
    const QJsonArray stopped{profile("a"), profile("b"), 7, profile("c")};
    QCOMPARE(readDjProfileStoreSettings(*storeWithItems(stopped), {}).items.size(), 2);

    // Four objects drop out: the id "default", an empty id, a missing id, and settings that are an
    // array. Reading goes on past them, since "kept" comes last.
    const QJsonArray skipped{profile("default"), profile(""), QJsonObject{{"settings", QJsonObject{}}},
                             profile("bad", QJsonArray{}), profile("kept")};
    const DjProfileStoreSettings read = readDjProfileStoreSettings(*storeWithItems(skipped), {});
    QCOMPARE(read.items.size(), 1);
    QCOMPARE(read.items.first().toObject().value("id").toString(), QStringLiteral("kept"));
    // True because the list itself could be read, however few entries survived; a malformed list
    // leaves it false.
    QVERIFY(read.profilesSeen);
  }

  void malformedListKeepsTheCurrentOne() {
    const QJsonArray current{profile("live")};
    // The first text is JSON broken off in the middle, the second is valid JSON but an object
    // where a list belongs. Both count as unreadable. The backslash before a quote is INI escaping
    // and is gone once QSettings has read the value.
    for (const QByteArray& ini : {QByteArray("[profiles]\nitems=\"@ByteArray([{\\\"id\\\":)\"\n"),
                                  QByteArray("[profiles]\nitems=\"@ByteArray({\\\"id\\\":1})\"\n")}) {
      const DjProfileStoreSettings read = readDjProfileStoreSettings(*storeWith(ini), current);
      QCOMPARE(read.items, current);
      QVERIFY(!read.profilesSeen);
    }
  }

  // Digests of older versions in both cases: lifted out lower-cased for
  // the security store, and gone from the next save as configparser reads it.
  void legacyDigestsLeaveTheStore() {
    // Hashes of 64 characters, the length of a SHA-256 digest in hex, one in capitals and one in
    // small letters.
    QJsonObject upper = profile("u");
    upper.insert("passwordHash", QString(64, QLatin1Char('A')));
    QJsonObject lower = profile("l");
    lower.insert("passwordHash", QString(64, QLatin1Char('b')));
    // One character short: the profile stays in the list and its hash is removed, but no legacy
    // record is made. Hence 3 items and 2 records.
    QJsonObject short63 = profile("s");
    short63.insert("passwordHash", QString(63, QLatin1Char('c')));
    const auto store = storeWithItems({upper, lower, short63});
    const DjProfileStoreSettings read = readDjProfileStoreSettings(*store, {});
    QCOMPARE(read.items.size(), 3);
    QCOMPARE(read.legacyPasswordRecords.size(), 2);
    QCOMPARE(read.legacyPasswordRecords.value("u").toObject(),
             (QJsonObject{{"algorithm", "legacy-sha256"}, {"hash", QString(64, QLatin1Char('a'))}}));
    QCOMPARE(read.legacyPasswordRecords.value("l").toObject().value("hash").toString(),
             QString(64, QLatin1Char('b')));
    for (const QJsonValue& item : read.items) QVERIFY(!item.toObject().contains("passwordHash"));

    // The writer drops a digest even when handed one.
    writeDjProfileStoreSettings(*store, {upper, 3, lower});
    // QSettings may hold changes back until the event loop runs, so the file has to be written
    // before another process opens it.
    store->sync();
    // RawConfigParser does no interpolation, and optionxform=str keeps the case of the keys, which
    // configparser would otherwise lower.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\n"
                                 "c.read(sys.argv[1])\nv=c.get('profiles','items')\n"
                                 "print('@ByteArray(' in v, 'passwordHash' in v, v.count('\\\\\"id\\\\\"'))\n"),
                  store->fileName()});
    QVERIFY(python.waitForFinished(10000));
    // The value is a byte array, holds no digest and has two escaped "id" keys: the profiles u and
    // l, with the bare 3 between them dropped.
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("True False 2"));
  }

  void securityStoreMarker() {
    const auto store = storeWith({});
    QVERIFY(!readProfileSecurityStoreInitialized(*store));
    markProfileSecurityStoreInitialized(*store);
    QVERIFY(readProfileSecurityStoreInitialized(*store));
  }

  void selection() {
    ProfileSelectionSettings current;
    current.sharedVenueRepositories = QJsonObject{{"r1", QJsonObject{}}};
    // The venue name has three blanks before and two after its 100 letters. Trimming comes before
    // the cut to 80; the other way round 77 letters would be left.
    const auto store = storeWith(
        "[profiles]\nselectedId=dj-7\nselectedVenueId=v-2\nactiveVenueName=\"   " + QByteArray(100, 'x') +
        "  \"\nsharedVenueRepositories=\"@ByteArray([1,2])\"\n");
    const ProfileSelectionSettings read = readProfileSelectionSettings(*store, current);
    QCOMPARE(read.selectedDJProfileId, QStringLiteral("dj-7"));
    QCOMPARE(read.selectedVenueId, QStringLiteral("v-2"));
    QCOMPARE(read.activeDJVenueName, QString(80, QLatin1Char('x')));
    // The stored value is a list, not an object, so the current repositories stay.
    QCOMPARE(read.sharedVenueRepositories, current.sharedVenueRepositories);

    ProfileSelectionSettings written = read;
    written.sharedVenueRepositories = QJsonObject{{"shared", QJsonObject{{"path", "/venues"}}}};
    writeProfileSelectionSettings(*store, written);
    // The current value is an empty struct here, so whatever comes back must have come from the
    // store.
    const ProfileSelectionSettings back = readProfileSelectionSettings(QSettings(store->fileName(), QSettings::IniFormat),
                                                                       ProfileSelectionSettings{});
    QCOMPARE(back.sharedVenueRepositories, written.sharedVenueRepositories);
    // The stored type is part of the format: the object must be kept as JSON bytes, not as a
    // string or a map.
    QCOMPARE(QSettings(store->fileName(), QSettings::IniFormat).value("profiles/sharedVenueRepositories").metaType().id(),
             QMetaType::QByteArray);
  }

  // ---- Remote ----

  void remotePort_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("port");
    QTest::addRow("0") << QByteArray("[remote]\nport=0\n") << 1;
    QTest::addRow("70000") << QByteArray("[remote]\nport=70000\n") << 65535;
    // Text that is no number ends at the lower bound of 1, not at the default port. Just a missing
    // key keeps 8080.
    QTest::addRow("text") << QByteArray("[remote]\nport=http\n") << 1;
    QTest::addRow("missing keeps the first-run port") << QByteArray() << 8080;
    QTest::addRow("stored 80 kept") << QByteArray("[remote]\nport=80\n") << 80;
  }

  void remotePort() {
    QFETCH(QByteArray, ini);
    QTEST(readRemoteSettings(*storeWith(ini), RemoteSettings{}).remoteQueuePort, "port");
  }

  void malformedAccessResetsEveryMember() {
    ZarnRemoteAccess access;
    // All six members get values away from their defaults first, so that a member the reset
    // forgets would show.
    access.applySettingsObject(QJsonObject{{"lanEnabled", true}, {"advertise", false}, {"name", "bar"},
                                           {"size", 300}, {"positionX", 5}, {"positionY", 6}});
    RemoteSettings current{false, 8080, access.settingsObject()};
    // The JSON breaks off at "tru". Unlike the profile list, a malformed access value does not
    // keep the current object.
    const RemoteSettings read =
        readRemoteSettings(*storeWith("[remote]\naccess=\"@ByteArray({\\\"lanEnabled\\\":tru)\"\n"), current);
    // Applied to the same object, which still holds the changed values, so the defaults below must
    // come from applying what was read.
    access.applySettingsObject(read.access);
    QVERIFY(!access.lanEnabled());
    QVERIFY(access.advertise());
    QCOMPARE(access.name(), QStringLiteral("zarn"));
    QCOMPARE(access.size(), 220);
    QCOMPARE(access.positionX(), 24);
    QCOMPARE(access.positionY(), 24);
    // A missing key keeps the current object.
    QCOMPARE(readRemoteSettings(*storeWith({}), current).access, current.access);
  }

  void accessObjectRules_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("corner");
    // The name is trimmed, lower-cased and loses ".local", giving "stage-1". The size 100 is
    // raised to 128 and the corner 9 is lowered to 3.
    QTest::addRow("label with .local") << QByteArray("{\"name\": \" Stage-1.local \", \"size\": 100, \"corner\": 9}")
                                       << "stage-1" << 128 << 3;
    // A bad name falls back to "zarn" as a whole instead of being repaired, and a size with a
    // fraction gives the default 220, not a rounded number.
    QTest::addRow("label with a trailing hyphen") << QByteArray("{\"name\": \"bar-\", \"size\": 480.5}") << "zarn" << 220
                                                  << 3;
    // A DNS label holds at most 63 characters, so 64 is the first length refused.
    QTest::addRow("label of 64") << QByteArray("{\"name\": \"" + QByteArray(64, 'a') + "\", \"corner\": 1}") << "zarn"
                                 << 220 << 1;
    // A number written as text is not converted, so 300 is ignored. The corner -1 is a number and
    // is raised to 0.
    QTest::addRow("size as text") << QByteArray("{\"size\": \"300\", \"corner\": -1}") << "zarn" << 220 << 0;
  }

  void accessObjectRules() {
    QFETCH(QByteArray, object);
    ZarnRemoteAccess access;
    access.applySettingsObject(QJsonDocument::fromJson(object).object());
    QTEST(access.name(), "name");
    QTEST(access.size(), "size");
    QTEST(access.corner(), "corner");
  }

  void remoteRoundTripAndPortable() {
    const RemoteSettings written{true, 9000, QJsonObject{{"lanEnabled", true}}};
    const auto store = storeWith({});
    writeRemoteSettings(*store, written);
    store->sync();
    // Read through a second object and with default settings as the current value; port 9000
    // differs from the default 8080, so it shows a real read.
    const QSettings reread(store->fileName(), QSettings::IniFormat);
    const RemoteSettings back = readRemoteSettings(reread, RemoteSettings{});
    QVERIFY(back.remoteQueueEnabled);
    QCOMPARE(back.remoteQueuePort, 9000);
    QCOMPARE(back.access, written.access);
    QCOMPARE(reread.value("remote/access").metaType().id(), QMetaType::QByteArray);

    const QJsonObject section = writeRemotePortableSection(written);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    QCOMPARE(section.keys(), (QStringList{"access", "enabled", "port"}));
    // The fraction is rounded, 8080.5 to 8081. An access value of the wrong type keeps the current
    // object here, whereas malformed JSON in the INI store resets it.
    const RemoteSettings half = readRemotePortableSection(
        QJsonDocument::fromJson("{\"port\": 8080.5, \"access\": [1], \"enabled\": \"yes\"}").object(), written);
    QCOMPARE(half.remoteQueuePort, 8081);
    QCOMPARE(half.access, written.access);
    QVERIFY(half.remoteQueueEnabled);
  }

  // ---- Event singer states ----

  void singerStates() {
    const auto store = storeWith({});
    // One entry of four survives: 0 is not a usable id, "abc" is no number, and "away" differs in
    // case from the known state "Away".
    store->setValue("event/singerStates",
                    QVariantMap{{"12", "Away"}, {"0", "Ready"}, {"abc", "Ready"}, {"7", "away"}});
    QCOMPARE(readEventSingerStates(*store), (QMap<int, QString>{{12, QStringLiteral("Away")}}));
    QVERIFY(readEventSingerStates(*storeWith({})).isEmpty());
    // Writing replaces the whole map, so singer 12 from above must be gone when the store is read
    // again.
    writeEventSingerStates(*store, {{3, "Skipped"}, {40, "Ready"}});
    store->sync();
    QCOMPARE(readEventSingerStates(QSettings(store->fileName(), QSettings::IniFormat)),
             (QMap<int, QString>{{3, QStringLiteral("Skipped")}, {40, QStringLiteral("Ready")}}));
  }

  // ---- Updates ----

  void updateSettings_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("minutes");
    QTest::addRow("nothing stored") << QByteArray() << "stable" << 0 << 1 << 600;
    // Without a checkMode the old flag decides: true becomes mode 1 and false mode 0.
    QTest::addRow("older enabled alone") << QByteArray("[updates]\nenabled=true\n") << "stable" << 1 << 1 << 600;
    QTest::addRow("older disabled alone") << QByteArray("[updates]\nenabled=false\n") << "stable" << 0 << 1 << 600;
    // A stored checkMode takes precedence over the flag even when it is out of range: 9 becomes 0,
    // not the 1 that enabled=true would give.
    QTest::addRow("mode 9") << QByteArray("[updates]\nenabled=true\ncheckMode=9\n") << "stable" << 0 << 1 << 600;
    QTest::addRow("PRIVATE") << QByteArray("[updates]\nchannel=PRIVATE\n") << "private" << 0 << 1 << 600;
    // The channel ignores case but is not trimmed. The quotes keep the leading blank in the INI
    // value, so it matches no channel and "stable" is used.
    QTest::addRow("private with a blank") << QByteArray("[updates]\nchannel=\" private\"\n") << "stable" << 0 << 1
                                          << 600;
    QTest::addRow("beta") << QByteArray("[updates]\nchannel=beta\n") << "stable" << 0 << 1 << 600;
    // Days run from 1 to 7 and minutes from 0 to 1439, the last minute of a day, so 1440 is
    // lowered by one.
    QTest::addRow("day 0, minutes 1440") << QByteArray("[updates]\ncheckDay=0\ncheckMinutes=1440\n") << "stable" << 0
                                         << 1 << 1439;
    QTest::addRow("day 8, minutes -5") << QByteArray("[updates]\ncheckDay=8\ncheckMinutes=-5\n") << "stable" << 0 << 7
                                       << 0;
  }

  void updateSettings() {
    QFETCH(QByteArray, ini);
    const UpdateSettings s = readUpdateSettings(*storeWith(ini));
    QTEST(s.channel, "channel");
    QTEST(s.checkMode, "mode");
    QTEST(s.checkDay, "day");
    QTEST(s.checkMinutes, "minutes");
    QVERIFY(!s.scheduleAnchor.isValid());
  }

  // An older store's lone flag: the first write adds the mode, as
  // configparser finds it.
  void updateMigrationWrite() {
    const auto store = storeWith("[updates]\nenabled=true\n");
    UpdateSettings s = readUpdateSettings(*store);
    s.checkMode = 3;
    s.checkDay = 5;
    // Given in UTC, so the comparison after the round trip does not depend on the time zone of the
    // machine.
    s.scheduleAnchor = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    writeUpdateSettings(*store, s);
    store->sync();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\nc=configparser.RawConfigParser()\nc.optionxform=str\n"
                                 "c.read(sys.argv[1])\nprint(c.get('updates','checkMode'), c.get('updates','checkDay'),"
                                 " c.get('updates','enabled'))\n"),
                  store->fileName()});
    QVERIFY(python.waitForFinished(10000));
    // The old flag is still written beside the new mode, so a reader that knows just "enabled"
    // finds true.
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("3 5 true"));
    const UpdateSettings back = readUpdateSettings(QSettings(store->fileName(), QSettings::IniFormat));
    QCOMPARE(back.checkMode, 3);
    QCOMPARE(back.scheduleAnchor, s.scheduleAnchor);
  }
};

// Needs a QCoreApplication and no display, since nothing here draws.
QTEST_GUILESS_MAIN(ProfileAndRemoteSettingsTest)
#include "tst_profile_and_remote_settings.moc"
