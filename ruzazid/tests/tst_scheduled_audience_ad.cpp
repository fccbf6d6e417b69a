// Scheduled audience ad slots: content and position ids against Python's
// uuid over the same compact JSON, the normalisation of the core's ad
// collection, the list limit, the map and JSON forms, and the effective
// interval between ads.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <QUrl>
#include <QUuid>
#include <QtTest>

#include "audience/scheduled_audience_ad.h"

using namespace zarn::qtquick;

namespace {

// uuid.UUID(bytes=sha256(data).digest()[:16]) as Python computes it, for
// each line of input (the JSON of a map, or an id followed by a position).
QStringList pythonIds(const QStringList& programs) {
  QProcess python;
  // Each input line is split at its first space only, so the JSON may contain spaces. Sorted keys,
  // tight separators and unescaped non-ASCII text bring json.dumps to the form QJsonDocument
  // writes.
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import hashlib, json, sys, uuid\n"
                               "for line in sys.stdin.read().splitlines():\n"
                               "    kind, text = line.split(' ', 1)\n"
                               "    if kind == 'map':\n"
                               "        data = json.dumps(json.loads(text), separators=(',', ':'), sort_keys=True,"
                               " ensure_ascii=False).encode()\n"
                               "    else:\n"
                               "        data = text.encode()\n"
                               "    print(uuid.UUID(bytes=hashlib.sha256(data).digest()[:16]))\n")});
  python.write(programs.join(QLatin1Char('\n')).toUtf8());
  // The script reads its input to the end before it prints anything; with the channel left open it
  // would wait until the timeout.
  python.closeWriteChannel();
  // A missing interpreter, a timeout or a script error all give an empty list, which the caller's
  // size check turns into a test failure.
  if (!python.waitForFinished(10000) || python.exitCode() != 0) return {};
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
}

QVariantMap ad(std::initializer_list<std::pair<QString, QVariant>> values) { return QVariantMap(values); }

// Sends one map through the list reader, so the checks see a slot as a whole collection would give
// it. If the reader drops the map, a default slot comes back.
ScheduledAudienceAd only(const QVariantMap& map) {
  const ScheduledAudienceAdList adSlots = scheduledAudienceAdsFromVariantList({map});
  return adSlots.isEmpty() ? ScheduledAudienceAd{} : adSlots.first();
}

}  // namespace

// The class holds no members, so the cases share no state and can run alone or in any order.
class ScheduledAudienceAdTest : public QObject {
  Q_OBJECT

 private slots:
  void contentAndPositionIds() {
    // No id is given, so one is derived from the content. The accented letter makes the UTF-8
    // bytes matter, and the keys are deliberately out of order, since both sides sort them before
    // hashing.
    const QVariantMap first = ad({{"title", "Happy hour"}, {"text", QString::fromUtf8("2 pour 1 \xc3\xa0 19h")},
                                  {"durationSeconds", 30}, {"enabled", false}, {"daysOfWeek", QVariantList{5, 6}}});
    const QVariantMap second = ad({{"text", "Tip your host"}});
    // Read at position 3, so its position id hashes the content id's text followed directly by the
    // digit 3, the raw line sent to Python below.
    const ScheduledAudienceAdReading reading = scheduledAudienceAdFromMap(first, 3);
    const QStringList python = pythonIds(
        {QStringLiteral("map ") + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(first)).toJson(QJsonDocument::Compact)),
         QStringLiteral("map ") + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(second)).toJson(QJsonDocument::Compact)),
         QStringLiteral("raw ") + reading.slot.id + QStringLiteral("3")});
    // Checked first because the at() calls below need all three answers.
    QCOMPARE(python.size(), 3);
    QCOMPARE(reading.slot.id, python.at(0));
    QCOMPARE(scheduledAudienceAdFromMap(second, 0).slot.id, python.at(1));
    QCOMPARE(reading.positionId, python.at(2));
    // The same content reads to the same id every time.
    QCOMPARE(scheduledAudienceAdFromMap(first, 0).slot.id, reading.slot.id);
  }

  // The content id hashes the map's compact JSON exactly as QJsonDocument
  // writes it, whatever the map holds.
  void contentJsonMatchesQt_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addRow("texts and escapes") << ad({{"title", QString::fromUtf8("a\"b\\ \xc3\xa9\n\x02")}, {"text", ""}});
    // The number forms most likely to differ between writers: a whole double, negative zero,
    // exponents on both ends, 2^60, which lies beyond the 2^53 up to which doubles hold every
    // whole number, and an unsigned value above the qint64 range.
    QTest::addRow("numbers") << ad({{"durationSeconds", 30}, {"a", 30.0}, {"b", -0.0}, {"c", 12.5}, {"d", 1e21},
                                    {"e", 1e-7}, {"f", qlonglong(1) << 60}, {"g", quint64(-1)}});
    // An invalid QVariant inside a list and an explicit nullptr both have to come out as JSON
    // null, and a list and a map have to nest.
    QTest::addRow("lists, maps and nulls")
        << ad({{"daysOfWeek", QVariantList{7, 1.0, "x", QVariant()}}, {"nested", QVariantMap{{"k", QStringList{"a"}}}},
               {"none", QVariant::fromValue(nullptr)}});
    QTest::addRow("non-ASCII key") << ad({{QString::fromUtf8("cl\xc3\xa9"), 1}, {"z", true}});
    // Dates and URLs have no JSON type of their own, so Qt writes them as strings and the hash has
    // to cover that same text.
    QTest::addRow("other kinds") << ad({{"when", QDateTime::fromSecsSinceEpoch(0, Qt::UTC)}, {"url", QUrl("file:///a")}});
  }
  void contentJsonMatchesQt() {
    QFETCH(QVariantMap, map);
    const QByteArray qt = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    // The first 16 of the 32 digest bytes are taken in RFC 4122 order, as Python's UUID(bytes=...)
    // does. No version bits are set, so the result is the plain start of the hash.
    const QString expected = QUuid::fromRfc4122(QByteArrayView(QCryptographicHash::hash(qt, QCryptographicHash::Sha256)).first(16))
                                 .toString(QUuid::WithoutBraces);
    QCOMPARE(scheduledAudienceAdFromMap(map, 0).slot.id, expected);
  }

  void givenIds() {
    // A given id is kept but rewritten to one form, lower case without braces, so two spellings of
    // the same id compare equal.
    QCOMPARE(scheduledAudienceAdFromMap(ad({{"id", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}}), 0).slot.id,
             QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    // Two slots with one id: the second takes its position id, and reading
    // the list again gives the same ids.
    const QVariantList list{ad({{"id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}, {"text", "a"}}),
                            ad({{"id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}, {"text", "b"}})};
    const ScheduledAudienceAdList adSlots = scheduledAudienceAdsFromVariantList(list);
    QCOMPARE(adSlots.size(), 2);
    QCOMPARE(adSlots.at(0).id, QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    // The second entry is read alone at its list position, 1, to get the id the list reader should
    // have fallen back to.
    QCOMPARE(adSlots.at(1).id, scheduledAudienceAdFromMap(list.at(1).toMap(), 1).positionId);
    QVERIFY(adSlots.at(1).id != adSlots.at(0).id);
    QCOMPARE(scheduledAudienceAdRows(scheduledAudienceAdsFromVariantList(list)), scheduledAudienceAdRows(adSlots));
  }

  void normalisation_data() {
    QTest::addColumn<QVariantMap>("input");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    // The table feeds one map per row and looks at one key of the result. Here the kind is valid
    // but has no file, so the slot falls back to text.
    QTest::addRow("image without a path is text") << ad({{"mediaType", "image"}}) << "mediaType" << QVariant("text");
    // A path is given so that only the spaces and the capitals are under test; without one the
    // kind would become text anyway.
    QTest::addRow("kind in any case") << ad({{"mediaType", " VIDEO "}, {"mediaPath", "/m/a.mp4"}}) << "mediaType"
                                      << QVariant("video");
    QTest::addRow("unknown kind") << ad({{"mediaType", "gif"}, {"mediaPath", "/m/a.gif"}}) << "mediaType"
                                  << QVariant("text");
    QTest::addRow("placement in any case") << ad({{"placement", "Overlay"}}) << "placement" << QVariant("overlay");
    QTest::addRow("unknown placement") << ad({{"placement", "corner"}}) << "placement" << QVariant("fullscreen");
    QTest::addRow("missing placement") << ad({}) << "placement" << QVariant("fullscreen");
    // 9 and -2 are out of range, "x" is no number and the second 1 is a duplicate, which leaves 1
    // and 7 in rising order.
    QTest::addRow("days sorted, unique, 1 to 7") << ad({{"daysOfWeek", QVariantList{7, 1, 1, 9, "x", -2}}})
                                                 << "daysOfWeek" << QVariant(QVariantList{1, 7});
    QTest::addRow("duration below 5") << ad({{"durationSeconds", 3}}) << "durationSeconds" << QVariant(5);
    // A negative length is raised to the minimum of 5 and does not turn into 0, which has a
    // meaning of its own.
    QTest::addRow("negative duration") << ad({{"durationSeconds", -4}}) << "durationSeconds" << QVariant(5);
    // 0 is exempt from the minimum because it stands for the default length, as the effective
    // interval cases show.
    QTest::addRow("duration 0 stays") << ad({{"durationSeconds", 0}}) << "durationSeconds" << QVariant(0);
    QTest::addRow("duration above 600") << ad({{"durationSeconds", 900}}) << "durationSeconds" << QVariant(600);
    // 119 letters, a space and a b make 121 characters. Cutting to 120 drops the b and leaves the
    // space at the end, which the trim then removes; trimming first would have kept that space.
    QTest::addRow("title cut then trimmed") << ad({{"title", QString(119, 'a') + QStringLiteral(" b")}}) << "title"
                                            << QVariant(QString(119, 'a'));
    QTest::addRow("text cut to 512") << ad({{"text", QString(600, 'x')}}) << "text" << QVariant(QString(512, 'x'));
    // The order is the reverse of the title's. Trimming and then cutting to 8 gives 07:30:00,
    // while cutting first would keep the two spaces and lose the seconds.
    QTest::addRow("time trimmed then cut") << ad({{"startTime", "  07:30:00:99"}}) << "startTime"
                                           << QVariant("07:30:00");
    // The URL is decoded to a local path, so %20 becomes a real space, while a plain path is only
    // trimmed.
    QTest::addRow("file URL to its path") << ad({{"mediaPath", "file:///media/ads/a%20b.png"}}) << "mediaPath"
                                          << QVariant("/media/ads/a b.png");
    QTest::addRow("plain path trimmed") << ad({{"mediaPath", "  /media/ads/c.png "}}) << "mediaPath"
                                        << QVariant("/media/ads/c.png");
    QTest::addRow("enabled by default") << ad({}) << "enabled" << QVariant(true);
    QTest::addRow("disabled kept") << ad({{"enabled", false}}) << "enabled" << QVariant(false);
  }
  void normalisation() {
    QFETCH(QVariantMap, input);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    // The value is read through the map form, so the row also covers the conversion back to a map;
    // a missing key would give an invalid QVariant and fail.
    QCOMPARE(scheduledAudienceAdToMap(only(input)).value(key), expected);
  }

  void listLimitsAndSkips() {
    QVariantList list;
    // The texts number the maps, so the last one kept tells which end was cut: 127 means the first
    // 128 stay and the two at the end go.
    for (int i = 0; i < 130; ++i) list.append(ad({{"text", QString::number(i)}}));
    const ScheduledAudienceAdList adSlots = scheduledAudienceAdsFromVariantList(list);
    QCOMPARE(adSlots.size(), kScheduledAudienceAdLimit);
    QCOMPARE(adSlots.last().text, QStringLiteral("127"));
    // Entries that are not maps are skipped and do not become empty slots, so they leave just the
    // one ad.
    const QVariantList mixed{QStringLiteral("text"), 7, ad({{"text", "kept"}}), QVariant()};
    QCOMPARE(scheduledAudienceAdsFromVariantList(mixed).size(), 1);
  }

  void formsAndEquality() {
    const ScheduledAudienceAdList adSlots =
        scheduledAudienceAdsFromVariantList({ad({{"id", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}, {"title", "T"}})});
    // The whole text is pinned, with keys in alphabetical order and every field written even at
    // its default, so a changed default or an added key shows up here.
    QCOMPARE(scheduledAudienceAdsToJson(adSlots, QJsonDocument::Compact),
             QByteArray(R"([{"daysOfWeek":[],"durationSeconds":0,"enabled":true,"endTime":"",)"
                        R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","mediaPath":"","mediaType":"text",)"
                        R"("placement":"fullscreen","startTime":"","text":"","title":"T"}])"));
    // The store's compact form is QJsonDocument's, byte for byte, whatever
    // the texts hold.
    ScheduledAudienceAd tricky = adSlots.first();
    // Mixes what a hand-written JSON writer can get wrong: quote, backslash, slash, control
    // characters, DEL, two- to four-byte UTF-8 and a lone high surrogate. The text below starts
    // with a lone low one, which has no valid UTF-8 form either.
    tricky.title = QString::fromUtf8("a\"b\\c/d\t\x01\x1f\x7f \xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80") + QChar(0xD800);
    tricky.text = QString(QChar(0xDC00)) + QStringLiteral("\r\n");
    tricky.daysOfWeek = {1, 7};
    tricky.durationSeconds = 600;
    tricky.enabled = false;
    QJsonArray expected;
    // The normal slot follows the tricky one, so the separator between two objects is compared as
    // well.
    for (const ScheduledAudienceAd& slot : {tricky, adSlots.first()})
      expected.append(QJsonObject::fromVariantMap(scheduledAudienceAdToMap(slot)));
    QCOMPARE(scheduledAudienceAdsToJson({tricky, adSlots.first()}, QJsonDocument::Compact),
             QJsonDocument(expected).toJson(QJsonDocument::Compact));
    QCOMPARE(scheduledAudienceAdsToJson({}, QJsonDocument::Compact), QByteArray("[]"));
    // The JSON form reads back to the same slots.
    const QVariantList again =
        QJsonDocument::fromJson(scheduledAudienceAdsToJson(adSlots, QJsonDocument::Indented)).array().toVariantList();
    // The indented form is used for the way back, so reading must not depend on the compact
    // layout. The given id survives because it is part of the JSON.
    QVERIFY(scheduledAudienceAdListsEqual(scheduledAudienceAdsFromVariantList(again), adSlots));
    ScheduledAudienceAdList other = adSlots;
    // The non-const access detaches the copy from the shared list, so adSlots keeps its enabled
    // slot. One differing field is enough to make the lists unequal.
    other[0].enabled = false;
    QVERIFY(!scheduledAudienceAdListsEqual(other, adSlots));
    QVERIFY(!scheduledAudienceAdListsEqual({}, adSlots));
  }

  void effectiveInterval_data() {
    QTest::addColumn<QVariantList>("ads");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("expected");
    // The ad needs its 60 s plus 5 s, which is more than the 30 s asked for, so the interval grows
    // to 65.
    QTest::addRow("an ad of 60 s") << QVariantList{ad({{"durationSeconds", 60}})} << 30 << 65;
    QTest::addRow("a disabled ad does not count") << QVariantList{ad({{"durationSeconds", 60}, {"enabled", false}})}
                                                  << 30 << 30;
    QTest::addRow("no ads, minimum") << QVariantList{} << 10 << 10;
    QTest::addRow("below the minimum") << QVariantList{} << 3 << 10;
    // A slot of length 0 counts with the default of 20 s passed by the test, so 20 + 5 = 25 wins
    // over the requested 10.
    QTest::addRow("default length") << QVariantList{ad({})} << 10 << 25;
    // Requests are held between 10 and 3600 seconds even when there is no ad to make room for.
    QTest::addRow("above the maximum") << QVariantList{} << 9000 << 3600;
  }
  void effectiveInterval() {
    QFETCH(QVariantList, ads);
    QFETCH(int, interval);
    QFETCH(int, expected);
    QCOMPARE(effectiveAdIntervalSeconds(scheduledAudienceAdsFromVariantList(ads), interval, 20), expected);
  }
};

// A core application is enough: the cases read maps and JSON and run one child process, so no
// display is needed.
QTEST_GUILESS_MAIN(ScheduledAudienceAdTest)
#include "tst_scheduled_audience_ad.moc"
