// The fixed orders of the lists the operator hands out, and the equaliser
// gain tests: pure functions over their inputs, under a French-Canadian
// collation.
#include <QGuiApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

#include "audio/equalizer_gains.h"
#include "operator_state_probe.h"
#include "state/list_orderings.h"

using namespace zarn::qtquick;

namespace {

// An Undefined time leaves the key out altogether, while a JSON null is stored as a value.
// sessionHistory() needs both forms.
QJsonObject played(const QJsonValue& at, const QString& name) {
  QJsonObject entry{{QStringLiteral("name"), name}};
  if (!at.isUndefined()) entry.insert(QStringLiteral("playedAt"), at);
  return entry;
}

// The round brackets matter: they ask for that many copies of 0.0, whereas braces would make a
// list of two elements.
QVariantList flat(int bands) { return QVariantList(bands, 0.0); }

}  // namespace

// The tests hand small lists to the ordering and gain functions and compare the result. The title
// and file name orders depend on the collation locale that main() sets before the application
// exists, so they cannot be moved under another main() without it.
class ListOrderingsTest : public QObject {
  Q_OBJECT

 private slots:
  void operatorWindows() {
    QStringList titles{QStringLiteral("Library"), QStringLiteral("Audience"), QStringLiteral("Library"),
                       QStringLiteral("Éditeur"), QStringLiteral("Zone")};
    // The list being sorted holds bare pointers, so this vector keeps the windows alive and its
    // own order does not change.
    std::vector<std::unique_ptr<QWindow>> owned;
    QList<QWindow*> windows;
    for (const QString& title : titles) {
      owned.push_back(std::make_unique<QWindow>());
      owned.back()->setTitle(title);
      windows.append(owned.back().get());
    }
    // Two windows share the title "Library", so only the pointer taken before the sort can show
    // whether they swapped places.
    QWindow* firstLibrary = windows.at(0);
    sortOperatorWindows(windows);
    QStringList sorted;
    for (const QWindow* window : windows) sorted << window->title();
    // The accented title sorts among the Es, not after Z.
    QCOMPARE(sorted, (QStringList{"Audience", "Éditeur", "Library", "Library", "Zone"}));
    QCOMPARE(windows.at(2), firstLibrary);  // equal titles keep their order
  }

  void tagEditorFiles() {
    // The folders run against the names: a.mp3 lies in /z and B.mp3 in /m, so a.mp3 comes first
    // only if the file name decides and letter case does not.
    QFileInfoList files{QFileInfo(QStringLiteral("/m/B.mp3")), QFileInfo(QStringLiteral("/z/a.mp3")),
                        QFileInfo(QStringLiteral("/m/côte.mp3")), QFileInfo(QStringLiteral("/m/cote b.mp3"))};
    sortTagEditorFiles(files);
    QStringList names;
    for (const QFileInfo& file : files) names << file.fileName();
    QCOMPARE(names.mid(0, 2), (QStringList{"a.mp3", "B.mp3"}));
    // The accented name must come after a.mp3 and B.mp3. Its order relative to "cote b.mp3" is
    // deliberately left open.
    QVERIFY(names.indexOf(QStringLiteral("côte.mp3")) >= 2);
  }

  void songListRows_data() {
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("aFirst");
    // Capitals have lower code points than small letters, so ABBA precedes abba and the first row
    // is not before the second.
    QTest::addRow("upper case first") << QStringList{"abba", "X", "/1"} << QStringList{"ABBA", "X", "/1"} << false;
    // The paths point the other way, /1 against /0, which shows that the title is compared before
    // the path.
    QTest::addRow("then title") << QStringList{"A", "b", "/1"} << QStringList{"A", "c", "/0"} << true;
    QTest::addRow("then path") << QStringList{"A", "T", "/2"} << QStringList{"A", "T", "/1"} << false;
    QTest::addRow("empty artist lowest") << QStringList{"", "Z", "/9"} << QStringList{"A", "A", "/0"} << true;
    // A row must not come before its equal. std::sort and its relatives require this of a
    // comparison and may misbehave otherwise.
    QTest::addRow("equal rows") << QStringList{"A", "T", "/1"} << QStringList{"A", "T", "/1"} << false;
  }

  void songListRows() {
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, aFirst);
    // The three strings are artist, title and path, in the order in which they are compared.
    const SongListRow rowA{a.at(0), a.at(1), a.at(2)};
    const SongListRow rowB{b.at(0), b.at(1), b.at(2)};
    QCOMPARE(songListRowBefore(rowA, rowB), aFirst);
  }

  void sessionHistory() {
    // Just two entries have a usable time, 100 and 300. Zero, a negative number, text, null and a
    // missing key all count as having none and go to the end.
    QList<QJsonObject> entries{played(300, "300"), played(0, "zero"), played(100, "100"),
                               played(QJsonValue::Undefined, "missing"), played(-5, "negative"),
                               played(QStringLiteral("soon"), "text"), played(QJsonValue::Null, "null")};
    sortSessionHistoryEntries(entries);
    QCOMPARE(entries.at(0).value("name").toString(), QStringLiteral("100"));
    QCOMPARE(entries.at(1).value("name").toString(), QStringLiteral("300"));
    // The order among the untimed entries is not fixed, so their names are sorted before they are
    // compared.
    QStringList untimed;
    for (qsizetype i = 2; i < entries.size(); ++i) untimed << entries.at(i).value("name").toString();
    untimed.sort();
    QCOMPARE(untimed, (QStringList{"missing", "negative", "null", "text", "zero"}));
  }

  void queueSelection_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("direction");
    // The selection holds entry ids, but the result holds old row numbers in their new order. For
    // "to top", ids 11 and 13 sit in rows 1 and 3, so those lead and 0, 2, 4 follow, each group in
    // its old order.
    QTest::addColumn<QList<int>>("order");
    // Entries 10..14 in rows 0..4.
    QTest::addRow("to top") << QList<int>{11, 13} << -2 << QList<int>{1, 3, 0, 2, 4};
    QTest::addRow("to bottom") << QList<int>{11, 13} << 2 << QList<int>{0, 2, 4, 1, 3};
    QTest::addRow("nothing selected") << QList<int>{} << -2 << QList<int>{0, 1, 2, 3, 4};
    QTest::addRow("everything selected") << QList<int>{10, 11, 12, 13, 14} << 2 << QList<int>{0, 1, 2, 3, 4};
    // Id 99 is not in the queue and is skipped, so only id 14, in row 4, moves to the front.
    QTest::addRow("id no longer queued") << QList<int>{99, 14} << -2 << QList<int>{4, 0, 1, 2, 3};
    // Just -2 and 2 gather the selection in these rows; with direction 1 the order stays as it
    // was, even though an entry is selected.
    QTest::addRow("other direction") << QList<int>{11} << 1 << QList<int>{0, 1, 2, 3, 4};
  }

  void queueSelection() {
    QFETCH(QList<int>, selected);
    QFETCH(int, direction);
    QFETCH(QList<int>, order);
    const QList<int> ids{10, 11, 12, 13, 14};
    QCOMPARE(gatherQueueSelection(ids, QSet<int>(selected.cbegin(), selected.cend()), direction), order);
  }

  void flatness_data() {
    QTest::addColumn<QVariantList>("gains");
    QTest::addColumn<bool>("nonFlat");
    // One list is reused for the rows below. Each row stores its own copy when it is added, so
    // later changes to band 7 do not reach it.
    QVariantList at = flat(15);
    QTest::addRow("empty") << QVariantList{} << false;
    QTest::addRow("fifteen zeros") << flat(15) << false;
    at[7] = 0.01;
    QTest::addRow("one band at 0.01") << at << true;
    at[7] = -0.01;
    QTest::addRow("one band at -0.01") << at << true;
    // The limit lies at 0.01, counted by size and not by sign: 0.01 and -0.01 are boosts or cuts,
    // while 0.009 still passes as flat.
    at[7] = 0.009;
    QTest::addRow("one band at 0.009") << at << false;
    // A QVariant holding text is converted to a number: "loud" gives 0 and stays flat, while "-3"
    // below gives -3 and does not.
    at[7] = QStringLiteral("loud");
    QTest::addRow("text band reads 0") << at << false;
    at[7] = QStringLiteral("-3");
    QTest::addRow("numeric text band") << at << true;
    // Comparisons with NaN are false, so a test that asks whether the size reaches the limit
    // leaves it out.
    at[7] = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("NaN is not a boost") << at << false;
  }

  void flatness() {
    QFETCH(QVariantList, gains);
    QFETCH(bool, nonFlat);
    QCOMPARE(anyNonZeroGain(gains.cbegin(), gains.cend()), nonFlat);
  }

  void gainRanges_data() {
    QTest::addColumn<QVariantList>("gains");
    QTest::addColumn<qsizetype>("lowest");
    QTest::addColumn<qsizetype>("highest");
    // The columns are band indexes, not gains. Ties give the first lowest and the last highest,
    // the same rule as std::minmax_element. The qsizetype casts are needed because Qt Test insists
    // that a value has exactly its column's type.
    QTest::addRow("all equal: first low, last high") << QVariantList{2.0, 2.0, 2.0} << qsizetype(0) << qsizetype(2);
    // The lowest gain, -3, is in bands 1 and 3 and the highest, 6, in bands 2 and 4, so the answer
    // is 1 and 4.
    QTest::addRow("ties at both ends")
        << QVariantList{0.0, -3.0, 6.0, -3.0, 6.0, 1.0} << qsizetype(1) << qsizetype(4);
    QTest::addRow("one band") << QVariantList{-1.5} << qsizetype(0) << qsizetype(0);
    QTest::addRow("text counts as 0") << QVariantList{1.0, QStringLiteral("x"), 2.0} << qsizetype(1) << qsizetype(2);
  }

  void gainRanges() {
    QFETCH(QVariantList, gains);
    QFETCH(qsizetype, lowest);
    QFETCH(qsizetype, highest);
    const auto range = gainRange(gains);
    QCOMPARE(range.first, lowest);
    QCOMPARE(range.second, highest);
  }

  void fillerEqualizerRoute() {
    QTemporaryDir data;
    // The variable is in place before the probe is constructed. The folder is declared ahead of
    // the probe, so it is also removed after it.
    qputenv("ZARN_UI_SMOKE_DATA_ROOT", data.path().toUtf8());
    OperatorStateProbe state;
    QVERIFY(!state.fillerEqualizerRouteEnabled());
    // Raising a single band of deck B is enough to switch the route on, and flat gains must switch
    // it off again.
    QVariantList deckB = flat(15);
    deckB[3] = 1.5;
    state.setFillerDeckBEqualizerGainsValue(deckB);
    QVERIFY(state.fillerEqualizerRouteEnabled());
    state.setFillerDeckBEqualizerGainsValue(flat(15));
    QVERIFY(!state.fillerEqualizerRouteEnabled());
  }
};

// Qt takes up the locale while the application is being constructed, so both variables come first.
// A platform chosen from outside is kept; otherwise offscreen lets the test create windows without
// a display.
int main(int argc, char** argv) {
  qputenv("LC_COLLATE", "fr_CA.UTF-8");
  qputenv("LANG", "fr_CA.UTF-8");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  ListOrderingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_list_orderings.moc"
