// The small helpers behind the tag preview, the DJ profile import and the
// theme definitions.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "appearance/theme_preset_index.h"
#include "library/tag_preview_lines.h"
#include "profiles/profile_import_naming.h"

using namespace zarn::qtquick;

// Runs pure functions on fixed inputs and compares their exact results, including the ones for
// blank, unknown and clashing values. Where a slot has a partner ending in _data, Qt Test calls
// the pair once per row and QFETCH picks up that row's columns by name, so column names and types
// must match on both sides. The slots need no order among themselves; the theme index alone keeps
// state for the whole process, and its check allows for an earlier build.
class SmallHelpersTest : public QObject {
  Q_OBJECT

 private slots:
  void tagPreview_data() {
    QTest::addColumn<QVariantMap>("tags");
    QTest::addColumn<QString>("text");
    QTest::addRow("only the year") << QVariantMap{{"year", " 1984 "}, {"title", "   "}} << "Year: 1984";
    // QVariantMap sorts its keys, so it yields artist, comment, title; the expected text proves
    // the order comes from the function and not from the map.
    QTest::addRow("in the fixed order") << QVariantMap{{"comment", "c"}, {"title", "t"}, {"artist", "a"}}
                                        << "Title: t\nArtist: a\nComment: c";
    QTest::addRow("blanks only") << QVariantMap{{"album", "  "}} << "No ID3 text fields detected";
    QTest::addRow("unknown fields") << QVariantMap{{"lyrics", "la"}} << "No ID3 text fields detected";
  }

  void tagPreview() {
    QFETCH(QVariantMap, tags);
    QFETCH(QString, text);
    QCOMPARE(tagPreviewText(tags), text);
  }

  void invalidPreview() {
    QCOMPARE(invalidProfilePreview(QStringLiteral("Not a profile")),
             (QVariantMap{{"valid", false}, {"message", "Not a profile"}}));
  }

  // The stamp is UTC whatever zone the moment is given in, 24-hour.
  void importStamp() {
    const QDateTime utc(QDate(2026, 3, 4), QTime(14, 7, 9), Qt::UTC);
    QCOMPARE(importProfileNameStamp(utc), QStringLiteral("20260304140709"));
    QCOMPARE(importProfileNameStamp(utc.toOffsetFromUtc(-5 * 3600)), QStringLiteral("20260304140709"));
    // At +11 hours this moment reads 01:07:09 on 5 March, so a stamp taken from the local fields
    // would start with 20260305.
    QCOMPARE(importProfileNameStamp(utc.toOffsetFromUtc(11 * 3600)), QStringLiteral("20260304140709"));
    QCOMPARE(importProfileNameStamp(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC)),
             QStringLiteral("20261231235959"));
  }

  // The import naming rule: a free cleaned name is kept; a taken one gets
  // the first free number; the stamp only when all 998 are taken.
  void importedNames_data() {
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("name");
    QTest::addRow("free") << " Friday\tNight " << QStringList{"Saturday"} << "FridayNight";
    QTest::addRow("blank") << "\x01 " << QStringList{} << "Imported Profile";
    // The name clashes although nothing is stored: the default profile's name is reserved,
    // whatever its case.
    QTest::addRow("default is taken") << "DEFAULT" << QStringList{} << "DEFAULT 2";
    QTest::addRow("case-blind") << "friday" << QStringList{"Friday", "FRIDAY 2"} << "friday 3";
    // A stored profile with an empty name still occupies "dj profile", so the import moves on to
    // number 2.
    QTest::addRow("empty stored name") << "dj profile" << QStringList{""} << "dj profile 2";
    // The 90 letters are cut to 80 and then clash with the stored name. To fit " 2" the base
    // shrinks to 78, which keeps the whole at 80.
    QTest::addRow("cut for the suffix") << QString(90, 'a') << QStringList{QString(80, 'a')}
                                        << QString(78, 'a') + " 2";
  }

  void importedNames() {
    QFETCH(QString, wanted);
    QFETCH(QStringList, stored);
    QFETCH(QString, name);
    QJsonArray profiles;
    for (const QString& each : stored) profiles.append(QJsonObject{{"name", each}});
    QCOMPARE(importedProfileName(wanted, profiles, "20260304140709"), name);
  }

  void importedNameFallsBackToTheStamp() {
    QJsonArray profiles{QJsonObject{{"name", "Show"}}};
    for (int number = 2; number <= 999; ++number) profiles.append(QJsonObject{{"name", QStringLiteral("show %1").arg(number)}});
    // The fallback drops the wanted name altogether and puts the stamp behind the general import
    // name.
    QCOMPARE(importedProfileName("Show", profiles, "20260304140709"), QStringLiteral("Imported Profile 20260304140709"));
  }

  void themeIndex() {
    const QHash<QString, QVariantMap> index = buildThemePresetIndex(
        QJsonObject{{"default", QJsonObject{{"id", "default"}}}, {"neon", QJsonObject{{"id", "neon"}}}});
    QCOMPARE(themeDefinitionFromIndex(index, "neon").value("id").toString(), QStringLiteral("neon"));
    QCOMPARE(themeDefinitionFromIndex(index, "missing").value("id").toString(), QStringLiteral("default"));

    // The first request may build the index, later ones must not: a count of 0 becomes 1, and a
    // count already above 0 stays as it was.
    const int before = themePresetIndexBuilds();
    const auto& first = themePresetIndex();
    const auto& second = themePresetIndex();
    // Comparing addresses shows that both calls return the same object, not two equal copies.
    QCOMPARE(&first, &second);
    QVERIFY(first.contains(QStringLiteral("default")));
    QCOMPARE(themePresetIndexBuilds(), before == 0 ? 1 : before);
  }
};

QTEST_GUILESS_MAIN(SmallHelpersTest)
#include "tst_small_helpers.moc"
