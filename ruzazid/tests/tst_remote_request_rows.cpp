// The Remote Queue window's request rows as the operator's side of the
// show decorates them, over a real core: durations, the library's texts of
// the very file requested, who may still move or add a request, guests and
// venue regulars.
#include <QGuiApplication>
#include <QtTest>

#include "operator_state_probe.h"
#include "rotation/singer_identity_key.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using namespace zarn::qtquick;

// Decorates one request row at a time and checks selected keys of the result. The probe's setters
// write rows, records, regulars and durations straight into the operator state, decorate()
// rewrites the row list in place, and rows() reads it back, so the setters must run first. Each
// data row supplies a request row, its record and the expected keys; the test adds one song, one
// singer and one queue entry to the core and swaps the placeholder ids for the real ones.
class RequestRowsProbe : public OperatorStateProbe {
 public:
  void setRows(const QVariantList& rows) { remoteQueueRequestRows_ = rows; }
  QVariantList rows() const { return remoteQueueRequestRows_; }
  void setRecord(const QString& id, const QJsonObject& record) { remoteRequestRecords_.insert(id, record); }
  // The key must come from singerIdentityKey, as a regular is stored under that form of the name
  // and not under the name as typed.
  void setRegular(const QString& name) {
    venueRemoteSingers_.insert(singerIdentityKey(name), QVariantMap{{"venueRegular", true}});
  }
  void setDuration(const QString& path, qint64 ms) { mediaDurations_.insert(path, ms); }
  void decorate() { decorateRemoteRequestRows(); }
};

class RemoteRequestRowsTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() { QVERIFY(home_.prepare()); }

  void decoration_data() {
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QVariantMap>("expected");  // the keys compared
    const QJsonObject here{{"_verifiedVenue", "default:default"}};
    // The path is that of the one library song, and songId 1 is a placeholder that the test
    // replaces with the id the core gives that song.
    const QVariantMap pending{{"id", "r1"}, {"state", "pending"}, {"path", "/m/song.mp3"}, {"songId", 1},
                              {"singer", "Regular Rae"}, {"title", "Guest's title"}, {"artist", "Guest's artist"}};
    QVariantMap row = pending;
    // The library's texts win as a whole: its artist is empty, so the row shows an empty artist
    // and not the guest's. 61000 ms is 61 seconds, shown as 1:01.
    QTest::addRow("pending, verified here") << row << here
                                            << QVariantMap{{"canAdd", true}, {"guest", false}, {"venueRegular", true},
                                                           {"canMove", false}, {"title", "Library Title"},
                                                           {"artist", ""}, {"duration", "1:01"},
                                                           {"durationMilliseconds", qint64(61000)}};
    // The singer's name is still that of a venue regular, but a record with _guestVenue makes the
    // row a guest's and venueRegular false. Adding depends on the venue: refused for other:venue,
    // allowed for default:default in the next row.
    QTest::addRow("signed-in guest of another venue")
        << row << QJsonObject{{"_guestVenue", "other:venue"}}
        << QVariantMap{{"guest", true}, {"venueRegular", false}, {"canAdd", false}};
    QTest::addRow("signed-in guest here") << row << QJsonObject{{"_guestVenue", "default:default"}}
                                          << QVariantMap{{"guest", true}, {"venueRegular", false}, {"canAdd", true}};
    QTest::addRow("no record") << row << QJsonObject{} << QVariantMap{{"guest", false}, {"canAdd", false}};
    row.insert("songId", 0);
    QTest::addRow("song id 0") << row << here
                               << QVariantMap{{"canAdd", false}, {"title", "Guest's title"}, {"artist", "Guest's artist"}};
    row = pending;
    // The id still names the library song, but its path is now another one, so the library's texts
    // must not be used. No duration is stored for this path, hence --:-- and 0.
    row.insert("path", "/m/other.mp3");
    QTest::addRow("song id of another file")
        << row << here
        << QVariantMap{{"title", "Guest's title"}, {"artist", "Guest's artist"}, {"duration", "--:--"},
                       {"durationMilliseconds", qint64(0)}, {"canAdd", true}};
    row.insert("path", "");
    QTest::addRow("empty path") << row << here
                                << QVariantMap{{"title", "Guest's title"}, {"duration", "--:--"}};
    row = pending;
    row.insert("state", "queued");
    row.insert("queueId", -1);  // replaced by the live entry's id
    QTest::addRow("queued, entry still queued") << row << here << QVariantMap{{"canMove", true}, {"canAdd", false}};
    // The core holds a single queue entry in this test, so 9999 matches nothing and the row can no
    // longer be moved.
    row.insert("queueId", 9999);
    QTest::addRow("queued, entry removed") << row << here << QVariantMap{{"canMove", false}};
    row.insert("state", "denied");
    // The entry is live again here, which shows that a denied request stays immovable because of
    // its state alone.
    row.insert("queueId", -1);
    QTest::addRow("denied") << row << here << QVariantMap{{"canMove", false}, {"canAdd", false}};
  }
  void decoration() {
    QFETCH(QVariantMap, row);
    QFETCH(QJsonObject, record);
    QFETCH(QVariantMap, expected);
    RequestRowsProbe state;
    const int song = zarn_core_add_song(state.core(), "/m/song.mp3", "Library Title", "", "");
    QVERIFY(song > 0);
    // Only the placeholder 1 is replaced; the row with song id 0 keeps its 0.
    if (row.value("songId").toInt() == 1) row.insert("songId", song);  // the library song
    const int singer = zarn_core_add_singer(state.core(), "Regular Rae");
    const int entry = zarn_core_enqueue_for_singer(state.core(), song, singer);
    if (row.value("queueId").toInt() == -1) row.insert("queueId", entry);
    state.setRegular(QStringLiteral("Regular Rae"));
    state.setDuration(QStringLiteral("/m/song.mp3"), 61000);
    if (!record.isEmpty()) state.setRecord(row.value("id").toString(), record);
    // A second, plain request shows that decorating neither drops nor reorders rows.
    const QVariantMap other{{"id", "r2"}, {"state", "pending"}, {"path", ""}, {"songId", 0}, {"singer", "Sam"}};
    state.setRows({row, other});
    state.decorate();
    QVariantList rows = state.rows();
    QCOMPARE(rows.size(), 2);
    const QVariantMap decorated = rows.first().toMap();
    // Only the keys listed in the data row are compared; a failure prints the key and the value
    // found.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      QVERIFY2(decorated.value(it.key()) == it.value(),
               qPrintable(QStringLiteral("%1: %2").arg(it.key(), decorated.value(it.key()).toString())));
    QCOMPARE(rows.last().toMap().value("id").toString(), QStringLiteral("r2"));
    // Decorating again gives the same rows.
    state.decorate();
    QCOMPARE(state.rows(), rows);
  }
};

QTEST_MAIN(RemoteRequestRowsTest)
#include "tst_remote_request_rows.moc"
