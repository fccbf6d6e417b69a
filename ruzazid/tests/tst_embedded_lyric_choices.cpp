// The remembered embedded lyric choices: the record rules, the file key
// against sha256sum, the transactional save with a commit step that fails,
// the group's capacity, and export and import of the portable mirror.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include "settings/embedded_lyric_choices.h"

using namespace zarn::qtquick;

namespace {

// A default call gives a storable record (plain, en, empty description) that the tests vary one
// member at a time. The language is a QJsonValue so that a row can put a number where a string
// belongs.
QJsonObject record(const QString& kind = QStringLiteral("plain"), const QJsonValue& language = QStringLiteral("en"),
                   const QString& description = QString()) {
  return QJsonObject{{"kind", kind}, {"language", language}, {"description", description}};
}

// The hash of the number's decimal text stands in for a file's hash: 64 lowercase hex digits, the
// same for the same number on each call.
QString digest(int n) {
  return QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex());
}

// Same shape as the keys embeddedLyricChoiceKey makes, as keyMatchesSha256sum checks.
QString fullKey(int n) { return QStringLiteral("lyrics/records/") + digest(n); }

const auto succeeds = [] { return true; };

}  // namespace

class EmbeddedLyricChoicesTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  // Raised before use in newStore, so the files are store-1.conf, store-2.conf and so on, and no
  // test finds keys another one left.
  int stores_ = 0;

  std::unique_ptr<QSettings> newStore() {
    return std::make_unique<QSettings>(folder_.filePath(QStringLiteral("store-%1.conf").arg(++stores_)),
                                       QSettings::IniFormat);
  }

  // A store whose group already holds `count` choices.
  std::unique_ptr<QSettings> storeHolding(int count) {
    auto store = newStore();
    // Serialized once, as all the keys hold the same record. The keys are fullKey(0) to
    // fullKey(count - 1), so fullKey(count) is the first free one.
    const QByteArray bytes = lyricChoiceRecordBytes(record());
    // Written past saveEmbeddedLyricChoice on purpose: a test can fill a group beyond the limit
    // this way.
    for (int i = 0; i < count; ++i) store->setValue(fullKey(i), bytes);
    store->sync();
    return store;
  }

 private slots:
  void initTestCase() { QVERIFY(folder_.isValid()); }

  void recordRules_data() {
    QTest::addColumn<QJsonObject>("candidate");
    QTest::addColumn<bool>("storable");
    // Starts from a storable record, so the extra member is the one reason for its refusal.
    QJsonObject fourth = record();
    fourth.insert("extra", "x");
    QTest::addRow("plain") << record() << true;
    QTest::addRow("synchronized, described") << record("synchronized", "de", "Karaoke") << true;
    QTest::addRow("a fourth member") << fourth << false;
    QTest::addRow("numeric language") << record("plain", 7) << false;
    QTest::addRow("empty language") << record("plain", QString()) << false;
    QTest::addRow("Plain with a capital") << record("Plain") << false;
    // Still three members, so counting them would not refuse it; the missing name has to be
    // noticed.
    QTest::addRow("description missing") << QJsonObject{{"kind", "plain"}, {"language", "en"}, {"other", ""}}
                                         << false;
  }

  void recordRules() {
    QFETCH(QJsonObject, candidate);
    QFETCH(bool, storable);
    const QByteArray bytes = lyricChoiceRecordBytes(candidate);
    // Empty bytes are how lyricChoiceRecordBytes refuses a record.
    QCOMPARE(!bytes.isEmpty(), storable);
    // A QJsonObject keeps its members sorted by name, so description comes first whatever order
    // the record was built in.
    if (storable) QVERIFY(bytes.startsWith("{\"description\":"));
  }

  void recordSizeLimit() {
    // {"description":"...","kind":"plain","language":"en"} is 49 bytes
    // besides the description.
    const QByteArray empty = lyricChoiceRecordBytes(record());
    // Measured instead of written as 49. The letter d takes one byte and needs no escape, so 8192
    // - 49 = 8143 of them fill the limit exactly, and 8144 make 8193 bytes, which is refused.
    const int overhead = static_cast<int>(empty.size());
    QCOMPARE(lyricChoiceRecordBytes(record("plain", "en", QString(8192 - overhead, QLatin1Char('d')))).size(), 8192);
    QVERIFY(lyricChoiceRecordBytes(record("plain", "en", QString(8193 - overhead, QLatin1Char('d')))).isEmpty());
  }

  void keyMatchesSha256sum() {
    // The detour through .. and the letters outside ASCII make the key depend on cleaning the path
    // first and on its encoding. The file itself does not exist.
    const QString path = folder_.filePath(QStringLiteral("songs/../songs/Ünïcode song.mp3"));
    QProcess shell;
    // printf %s adds no newline, which would change the hash. The second sh fills $0, so the path
    // arrives as $1 and its space needs no care.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" | sha256sum"),
                                       QStringLiteral("sh"), QDir::cleanPath(path)});
    QVERIFY(shell.waitForFinished(10000));
    // sha256sum prints the 64 hex digits first and its name column after them.
    const QString expected = QString::fromLatin1(shell.readAllStandardOutput().left(64));
    QCOMPARE(embeddedLyricChoiceKey(path), QStringLiteral("lyrics/records/") + expected);
  }

  void saveRefusals() {
    const auto store = newStore();
    // toUpper raises the prefix too, so it is put back: the capital hex digits are then all that
    // is wrong with the key.
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(1).toUpper().replace("LYRICS/RECORDS", "lyrics/records"),
                                     record(), succeeds));
    // One digit short, 63 instead of 64.
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(1).chopped(1), record(), succeeds));
    QVERIFY(!saveEmbeddedLyricChoice(*store, QStringLiteral("lyric/records/") + digest(1), record(), succeeds));
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(1), record("Plain"), succeeds));
    // An empty commit function refuses the save as well.
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(1), record(), {}));
    QVERIFY(store->allKeys().isEmpty());
  }

  // A commit step that fails, or throws, puts the key back as it was.
  void failedCommitRollsBack() {
    const auto store = newStore();
    QVERIFY(saveEmbeddedLyricChoice(*store, fullKey(1), record("plain", "en"), succeeds));
    const QByteArray before = store->value(fullKey(1)).toByteArray();
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(1), record("synchronized", "fr"), [] { return false; }));
    QCOMPARE(store->value(fullKey(1)).toByteArray(), before);
    // std::nullopt removes the choice. The exception must not reach the caller: it counts as a
    // failed commit, and the removed value has to come back.
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(1), std::nullopt,
                                     []() -> bool { throw std::runtime_error("disk full"); }));
    QCOMPARE(store->value(fullKey(1)).toByteArray(), before);
    // Here there was no earlier value, so rolling back means the key is gone again, not left with
    // an empty value.
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(2), record(), [] { return false; }));
    QVERIFY(!store->contains(fullKey(2)));
    // What the commit step sees is already stored.
    bool seen = false;
    QVERIFY(saveEmbeddedLyricChoice(*store, fullKey(3), record("plain", "es"), [&] {
      seen = QSettings(store->fileName(), QSettings::IniFormat).contains(fullKey(3));
      return true;
    }));
    QVERIFY(seen);
    // "Automatic" for a file with no choice.
    QVERIFY(saveEmbeddedLyricChoice(*store, fullKey(9), std::nullopt, succeeds));
  }

  // The store's folder cannot be made (a regular file stands at its
  // parent's name, which stops root too): the save fails before the commit
  // step runs.
  void storeErrorRefusesTheSave() {
    QFile blocker(folder_.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Making blocked/settings needs blocked to be a folder, and it is a file.
    QSettings store(folder_.filePath(QStringLiteral("blocked/settings/store.conf")), QSettings::IniFormat);
    bool committed = false;
    // The assignment also returns true, so the commit step would have agreed had it run; the
    // refusal comes from the store alone.
    QVERIFY(!saveEmbeddedLyricChoice(store, fullKey(1), record(), [&] { return committed = true; }));
    QVERIFY(!committed);
    // The unsaved value must not linger in the QSettings object either.
    QVERIFY(!store.contains(fullKey(1)));
    QVERIFY(!importLyricSelections(store, QJsonObject{{digest(1), record()}}));
  }

  void fullGroup() {
    const auto store = storeHolding(kLyricChoiceLimit);
    // The order of these four saves matters. A new key is refused while the group is full,
    // replacing fullKey(5) needs no room, removing fullKey(6) frees one place, and the key refused
    // at first then fits.
    QVERIFY(!saveEmbeddedLyricChoice(*store, fullKey(kLyricChoiceLimit), record(), succeeds));
    QVERIFY(saveEmbeddedLyricChoice(*store, fullKey(5), record("synchronized"), succeeds));
    QVERIFY(saveEmbeddedLyricChoice(*store, fullKey(6), std::nullopt, succeeds));
    QVERIFY(saveEmbeddedLyricChoice(*store, fullKey(kLyricChoiceLimit), record(), succeeds));
  }

  void exportSkipsWhatIsNotStorable() {
    const auto store = storeHolding(2);
    // Three entries that export has to pass over: a key with capital digits, a kind that is not
    // storable, and bytes that do not parse.
    store->setValue(QStringLiteral("lyrics/records/") + digest(7).toUpper(), lyricChoiceRecordBytes(record()));
    store->setValue(fullKey(8), QByteArray("{\"description\":\"\",\"kind\":\"karaoke\",\"language\":\"en\"}"));
    store->setValue(fullKey(9), QByteArray("{not json"));
    const QJsonObject selections = exportLyricSelections(*store);
    QStringList valid{digest(0), digest(1)};
    // QJsonObject::keys comes sorted, and the digests do not follow the order of their numbers.
    valid.sort();
    QCOMPARE(selections.keys(), valid);
    QCOMPARE(selections.value(digest(0)).toObject(), record());
    // Export leaves the entries it skips in the store: two good ones and three others.
    QCOMPARE(store->allKeys().size(), 5);
    // One entry over the limit gives an empty export, not one cut to the limit.
    QVERIFY(exportLyricSelections(*storeHolding(kLyricChoiceLimit + 1)).isEmpty());
  }

  void importRules() {
    const auto store = storeHolding(3);
    store->setValue(fullKey(8), QByteArray("{\"description\":\"\",\"kind\":\"karaoke\",\"language\":\"en\"}"));
    const QStringList before = store->allKeys();

    // An undefined value, as a missing member reads, succeeds and changes nothing; a value of
    // another type, such as the array below, is refused.
    QVERIFY(importLyricSelections(*store, QJsonValue(QJsonValue::Undefined)));
    QCOMPARE(store->allKeys(), before);
    QVERIFY(!importLyricSelections(*store, QJsonArray{}));
    // One bad record refuses the whole import, the good one beside it included.
    QJsonObject oneBad{{digest(0), record()}, {digest(1), record("plain", QString())}};
    QVERIFY(!importLyricSelections(*store, oneBad));
    QVERIFY(!importLyricSelections(*store, QJsonObject{{digest(0).toUpper(), record()}}));
    QJsonObject tooMany;
    // The <= makes one selection more than the limit.
    for (int i = 0; i <= kLyricChoiceLimit; ++i) tooMany.insert(digest(i), record());
    QVERIFY(!importLyricSelections(*store, tooMany));
    // None of the refused imports may have written a part of its records.
    QCOMPARE(store->allKeys(), before);

    // A valid object: the group mirrors it, the bad native entry included.
    QVERIFY(importLyricSelections(*store, QJsonObject{{digest(1), record("synchronized", "it")}, {digest(20), record()}}));
    // digest(1) is replaced and digest(20) added, while 0, 2 and the bad 8 are gone because the
    // import does not name them.
    QStringList expected{fullKey(1), fullKey(20)};
    expected.sort();
    QStringList keys = store->allKeys();
    keys.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(QJsonDocument::fromJson(store->value(fullKey(1)).toByteArray()).object(), record("synchronized", "it"));
  }

  // The largest import there may be, through QSettings and back.
  void importAndExportOfTheWholeGroup() {
    QJsonObject all;
    // Each description holds its own number, so records swapped between keys would show in the
    // comparison.
    for (int i = 0; i < kLyricChoiceLimit; ++i) all.insert(digest(i), record("plain", "en", QString::number(i)));
    const auto store = newStore();
    QVERIFY(importLyricSelections(*store, all));
    QCOMPARE(exportLyricSelections(QSettings(store->fileName(), QSettings::IniFormat)), all);
  }
};

QTEST_GUILESS_MAIN(EmbeddedLyricChoicesTest)
#include "tst_embedded_lyric_choices.moc"
