// The small audience value rules: list flags and percentages, the screen
// index, the singer colours, the colour spelling, JSON member reads, times
// of day against date(1), and the settings write that leaves an equal
// stored value alone, on INI text as another process would read it.
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include "appearance/hex_color.h"
#include "audience/audience_value_rules.h"

using namespace zarn::qtquick;

namespace {

// Each braced element keeps its own type, so one row can mix a boolean, a text and a number, as
// the flag and percent rows do.
QVariantList variants(std::initializer_list<QVariant> values) { return QVariantList(values); }

// Milliseconds since midnight as date(1) reads the time, in UTC.
int dateMilliseconds(const QString& text) {
  // Anchoring the time to 1970-01-01 in UTC makes the epoch seconds equal to the seconds since
  // midnight: 07:30 prints 27000, which becomes 27000000. Without -u the local zone offset would
  // be added in.
  QProcess date;
  date.start(QStringLiteral("date"), {QStringLiteral("-u"), QStringLiteral("-d"), QStringLiteral("1970-01-01 ") + text,
                                      QStringLiteral("+%s")});
  // -1 means that date did not start, ran past five seconds or refused the text.
  if (!date.waitForFinished(5000) || date.exitCode() != 0) return -1;
  return date.readAllStandardOutput().trimmed().toInt() * 1000;
}

}  // namespace

// Qt Test runs each private slot, once per row where a slot of the same name ending in _data
// exists. QFETCH finds a column by its name, so the variable name and type must match the
// addColumn call. One object serves the whole run, so the folder and the serial are shared by all
// rows.
class AudienceValueRulesTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  // Raised before use, so the first file is store-1.ini and no row meets the settings file of an
  // earlier one.
  int fileSerial_ = 0;

  // A store of our own INI text, opened fresh so nothing is cached.
  QString iniFile(const QByteArray& text) {
    const QString path = folder_.filePath(QStringLiteral("store-%1.ini").arg(++fileSerial_));
    QFile file(path);
    // An empty path tells the caller that the file could not be created.
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The text is flushed when the local QFile closes on return, so it is on disk before the
    // caller opens the path with QSettings.
    file.write(text);
    return path;
  }

 private slots:
  void enabledFlags_data() {
    QTest::addColumn<QVariantList>("input");
    QTest::addColumn<QVariantList>("expected");
    QTest::addRow("empty list") << QVariantList() << variants({true, true, true, true, true});
    // Only a real boolean false switches a flag off. The text "false" and the number 0 both count
    // as true, and the two missing places are filled with true.
    QTest::addRow("only booleans count") << variants({false, QStringLiteral("false"), 0})
                                         << variants({false, true, true, true, true});
    QTest::addRow("extra elements dropped") << variants({false, false, false, false, false, false})
                                            << variants({false, false, false, false, false});
  }
  void enabledFlags() {
    QFETCH(QVariantList, input);
    QFETCH(QVariantList, expected);
    const QVariantList flags = normalizedEnabledFlags(input, 5);
    QCOMPARE(flags, expected);
    // QVariant equality converts between numeric types, so an integer 1 could pass for true above.
    // The stored type is therefore checked separately.
    for (const QVariant& flag : flags) QCOMPARE(flag.metaType().id(), QMetaType::Bool);
  }

  void percentList_data() {
    QTest::addColumn<QVariantList>("input");
    QTest::addColumn<QVariantList>("expected");
    // 12.5 rounds up to 13, -3 and 250 are clamped to 0 and 100, the text "40" is read as a
    // number, and "x" gives 0.
    QTest::addRow("numbers, texts and bounds")
        << variants({12.5, -3, 250, QStringLiteral("40"), QStringLiteral("x")}) << variants({13, 0, 100, 40, 0});
    QTest::addRow("empty list") << QVariantList() << variants({0, 0, 0, 0, 0});
    // Infinity becomes 0 and is not clamped to 100. 99.5 rounds to 100, while 0.49 and -0.5 both
    // end at 0.
    QTest::addRow("not finite") << variants({std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN(), 99.5, 0.49, -0.5})
                                << variants({0, 0, 100, 0, 0});
  }
  void percentList() {
    QFETCH(QVariantList, input);
    QFETCH(QVariantList, expected);
    const QVariantList percents = normalizedPercentList(input, 5);
    QCOMPARE(percents, expected);
    for (const QVariant& percent : percents) QCOMPARE(percent.metaType().id(), QMetaType::Int);
  }

  void screenIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    // Valid indexes run from 0 to count - 1 and anything else falls back to 0. With no screens the
    // result is still 0, so it does not prove that a screen exists.
    QTest::addRow("beyond the screens") << 3 << 2 << 0;
    QTest::addRow("last screen") << 1 << 2 << 1;
    QTest::addRow("at the count") << 2 << 2 << 0;
    QTest::addRow("negative") << -1 << 2 << 0;
    QTest::addRow("no screens") << 0 << 0 << 0;
  }
  void screenIndex() {
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(normalizedScreenIndex(index, count), expected);
  }

  void singerColors_data() {
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");
    // A refused entry takes the default of its own position: "blue" is second, so it becomes the
    // second default, #E69F00.
    QTest::addRow("word takes its slot's default") << QStringList{"#ff0000", "blue"}
                                                   << QStringList{"#FF0000", "#E69F00"};
    QTest::addRow("empty stays empty") << QStringList() << QStringList();
    QTest::addRow("after the fifth dropped")
        << QStringList{"#111111", "#222222", "#333333", "#444444", "#555555", "#666666"}
        << QStringList{"#111111", "#222222", "#333333", "#444444", "#555555"};
    // Four entries stay four, since a short list is not padded as the flags and percentages are.
    QTest::addRow("blanks trimmed, short form refused") << QStringList{" #abcdef ", "#abc", "", "#12345g"}
                                                        << QStringList{"#ABCDEF", "#E69F00", "#009E73", "#D55E00"};
  }
  void singerColors() {
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    QCOMPARE(normalizedSingerLyricColors(input), expected);
    // The default order is part of the rule, because the rows above expect replacements by
    // position.
    QCOMPARE(defaultSingerLyricColors(),
             (QStringList{"#56B4E9", "#E69F00", "#009E73", "#D55E00", "#CC79A7"}));
  }

  void hexColor_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::addRow("lower case") << "#a1b2c3" << "#000000" << "#A1B2C3";
    QTest::addRow("blanks") << " \t#abcdef\n" << "#000000" << "#ABCDEF";
    // The fallback is upper-cased too, not returned as given.
    QTest::addRow("name") << "red" << "#ffffff" << "#FFFFFF";
    // Eight digits are refused as a whole; no six of them are picked out as the colour.
    QTest::addRow("alpha form") << "#ffa1b2c3" << "#000000" << "#000000";
    QTest::addRow("no hash") << "a1b2c3" << "#123456" << "#123456";
    QTest::addRow("empty") << "" << "#e6e6e6" << "#E6E6E6";
  }
  void hexColor() {
    QFETCH(QString, text);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(normalizedHexColor(text, fallback), expected);
  }

  void jsonMembers() {
    const QJsonObject object = QJsonDocument::fromJson(
                                   "{\"colors\": [\"#abcdef\", 7, \"red\", \"#000000\", \"#111111\"], \"name\": \"x\", \"n\": 3, "
                                   "\"notList\": \"#ffffff\"}")
                                   .object();
    QStringList list{"#111111", "#222222", "#333333"};
    // The list keeps its length of three, so the last two array entries are ignored. The number 7
    // is no text and leaves #222222 in place, whereas "red" is text but no colour and takes the
    // fallback.
    readJsonColorList(object, QStringLiteral("colors"), list, QStringLiteral("#FFFFFF"));
    QCOMPARE(list, (QStringList{"#ABCDEF", "#222222", "#FFFFFF"}));
    QStringList unchanged{"#111111"};
    // A member that is not an array, or is absent, leaves the list untouched and does not apply
    // the fallback.
    readJsonColorList(object, QStringLiteral("notList"), unchanged, QStringLiteral("#FFFFFF"));
    readJsonColorList(object, QStringLiteral("missing"), unchanged, QStringLiteral("#FFFFFF"));
    QCOMPARE(unchanged, QStringList{"#111111"});

    QCOMPARE(jsonStringOr(object, QStringLiteral("name"), QStringLiteral("f")), QStringLiteral("x"));
    // The number 3 is not turned into text; a member of another type counts as missing.
    QCOMPARE(jsonStringOr(object, QStringLiteral("n"), QStringLiteral("f")), QStringLiteral("f"));
    QCOMPARE(jsonStringOr(object, QStringLiteral("missing"), QStringLiteral("f")), QStringLiteral("f"));
    QCOMPARE(qStringFromUtf8OrEmpty(nullptr), QString());
    QCOMPARE(qStringFromUtf8OrEmpty("Zo\xc3\xab"), QString::fromUtf8("Zo\xc3\xab"));
  }

  void timeOfDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addRow("hours and minutes") << "07:30" << true;
    QTest::addRow("with seconds") << "23:59:59" << true;
    QTest::addRow("midnight") << "00:00" << true;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("a word") << "noon" << false;
    // The hour needs two digits, so 7:30 is refused although 07:30 is accepted.
    QTest::addRow("one-digit hour") << "7:30" << false;
    QTest::addRow("hour 24") << "24:00" << false;
  }
  void timeOfDay() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const int milliseconds = timeOfDayMilliseconds(text);
    if (!valid) {
      // Refused texts end here, so date is started only for the valid rows.
      QCOMPARE(milliseconds, -1);
      return;
    }
    QCOMPARE(milliseconds, dateMilliseconds(text));
    // A fixed figure beside the one from date: 7 * 3600 + 30 * 60 = 27000 seconds.
    if (text == QLatin1String("07:30")) QCOMPARE(milliseconds, 27000000);
  }

  // Values as the INI text holds them compare equal to the typed values a
  // save writes, so an unchanged record rewrites nothing.
  void unchangedValueLeavesTheStore_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("written");
    QTest::addRow("integer as text") << QByteArray("k=36\n") << QVariant(36) << false;
    QTest::addRow("other integer") << QByteArray("k=36\n") << QVariant(37) << true;
    QTest::addRow("boolean as text") << QByteArray("k=false\n") << QVariant(false) << false;
    QTest::addRow("boolean against a word") << QByteArray("k=no\n") << QVariant(false) << true;
    QTest::addRow("double as text") << QByteArray("k=0.72\n") << QVariant(0.72) << false;
    // A plain toInt() on "fast" also yields 0, so a failed conversion must not count as equal, or
    // the word would stay in the store.
    QTest::addRow("number against a word") << QByteArray("k=fast\n") << QVariant(0) << true;
    QTest::addRow("text") << QByteArray("k=rightToLeft\n") << QVariant(QStringLiteral("rightToLeft")) << false;
    QTest::addRow("integer list") << QByteArray("k=58, 34, 34\n") << QVariant(variants({58, 34, 34})) << false;
    QTest::addRow("flag list") << QByteArray("k=true, false\n") << QVariant(variants({true, false})) << false;
    QTest::addRow("flag list changed") << QByteArray("k=true, true\n") << QVariant(variants({true, false})) << true;
    // INI text has no mark for a list of one, so it reads back as a plain string and must still
    // equal the one-element list.
    QTest::addRow("one-element text list") << QByteArray("k=#FF0000\n") << QVariant(QStringList{"#FF0000"}) << false;
    // QSettings stores an empty list as @Invalid(), which reads back as an invalid value. An
    // absent key reads the same way, so the next row needs the key's presence checked as well as
    // its value.
    QTest::addRow("empty list") << QByteArray("k=@Invalid()\n") << QVariant(QStringList()) << false;
    QTest::addRow("absent key") << QByteArray("other=1\n") << QVariant(QStringList()) << true;
    QTest::addRow("bytes") << QByteArray("k=@ByteArray([])\n") << QVariant(QByteArray("[]")) << false;
  }
  void unchangedValueLeavesTheStore() {
    QFETCH(QByteArray, ini);
    QFETCH(QVariant, value);
    QFETCH(bool, written);
    const QString path = iniFile("[audience]\n" + ini);
    {
      // The inner scope ends the QSettings object before the file is read back.
      QSettings settings(path, QSettings::IniFormat);
      writeSettingIfChanged(settings, QStringLiteral("audience/k"), value);
      // sync() pushes pending changes to disk, so that status() can report a failed write.
      settings.sync();
      QCOMPARE(settings.status(), QSettings::NoError);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // The raw bytes are compared, so a change to any part of the file counts as a write, not just
    // a new value for k.
    QCOMPARE(after != "[audience]\n" + ini, written);
  }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(AudienceValueRulesTest)
#include "tst_audience_value_rules.moc"
