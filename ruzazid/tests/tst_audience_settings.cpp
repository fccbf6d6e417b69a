// The audience settings record: the key table's rules on native stores
// written as INI text, the portable section's rules on documents made with
// jq, and the round trips (read, write, read again; a second save of an
// unchanged record rewrites nothing).
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "audience/audience_settings.h"
#include "audience/audience_value_rules.h"
#include "audience/image_overlay.h"
#include "settings/portable_members.h"

using namespace zarn::qtquick;

namespace {

// The member name used in the "ByPlatform" objects, for writing and reading alike. It is fixed so
// that the results do not depend on the system the tests run on.
const QString kPlatform = QStringLiteral("linux");

// The values the operator state holds after construction.
AudienceSettings constructionRecord() {
  // Serves as the held record passed to both readers, so a field equal to this one after a read
  // was left alone or fell back to the same value.
  const AudiencePresentationDefaults d = defaultAudiencePresentation();
  // The background image path, the ads and the screen index are not assigned below and keep the
  // struct's own initial values.
  AudienceSettings r;
  r.marqueeEnabled = d.marqueeEnabled;
  r.marqueeText = QStringLiteral("Welcome to Zarn");
  r.marqueeSpeed = d.marqueeSpeed;
  r.marqueeDirection = d.marqueeDirection;
  r.marqueeSingerCount = d.marqueeSingerCount;
  r.marqueeAtTop = d.marqueeAtTop;
  r.marqueeBackgroundColor = d.marqueeBackgroundColor;
  r.marqueeTextColor = d.marqueeTextColor;
  r.textFields = d.textFields;
  r.textFieldFontSizes = d.textFieldFontSizes;
  r.textFieldXPositions = d.textFieldXPositions;
  r.textFieldYPositions = d.textFieldYPositions;
  r.textColors = d.textColors;
  r.textBackgroundColors = d.textBackgroundColors;
  r.textBorderColors = d.textBorderColors;
  r.textShadowStrength = d.textShadowStrength;
  r.backgroundColor = d.backgroundColor;
  r.lyricDisplayScale = d.lyricDisplayScale;
  r.lyricDisplayColor = d.lyricDisplayColor;
  r.operatorLyricsLightBackgroundColor = d.operatorLyricsLightBackgroundColor;
  r.operatorLyricsLightTextColor = d.operatorLyricsLightTextColor;
  r.operatorLyricsDarkBackgroundColor = d.operatorLyricsDarkBackgroundColor;
  r.progressBarColor = d.progressBarColor;
  r.progressBarThickness = d.progressBarThickness;
  r.progressBarPosition = d.progressBarPosition;
  r.scheduledAdIntervalSeconds = d.scheduledAdIntervalSeconds;
  r.scheduledAdDurationSeconds = d.scheduledAdDurationSeconds;
  // Even an empty overlay is normalised, because the readers are compared with it as a whole map
  // and a bare empty map could differ from a normalised one.
  r.imageOverlay = normalizedImageOverlay({});
  r.singerLyricColors = defaultSingerLyricColors();
  // One entry for each of the five text fields; an empty list is filled up with 0 here and with
  // true for the flags below.
  r.textTransparencies = normalizedPercentList({}, 5);
  r.textFieldsEnabled = normalizedEnabledFlags({}, 5);
  return r;
}

// Looks a field up by its name, so the tables can name the field a row is about. The ads go
// through their row form to be comparable as a variant. An unknown name gives an invalid variant.
// A new field of the record has to be added both here and in differences(), or the tests do not
// see it.
QVariant field(const AudienceSettings& r, const QString& name) {
  const QHash<QString, QVariant> fields{
      {"marqueeEnabled", r.marqueeEnabled}, {"marqueeText", r.marqueeText}, {"marqueeSpeed", r.marqueeSpeed},
      {"marqueeDirection", r.marqueeDirection}, {"marqueeSingerCount", r.marqueeSingerCount},
      {"marqueeAtTop", r.marqueeAtTop}, {"marqueeBackgroundColor", r.marqueeBackgroundColor},
      {"marqueeTextColor", r.marqueeTextColor}, {"textFields", r.textFields},
      {"textFieldFontSizes", r.textFieldFontSizes}, {"textFieldXPositions", r.textFieldXPositions},
      {"textFieldYPositions", r.textFieldYPositions}, {"textColors", r.textColors},
      {"textBackgroundColors", r.textBackgroundColors}, {"textBorderColors", r.textBorderColors},
      {"textShadowStrength", r.textShadowStrength}, {"backgroundColor", r.backgroundColor},
      {"backgroundImagePath", r.backgroundImagePath}, {"lyricDisplayScale", r.lyricDisplayScale},
      {"lyricDisplayColor", r.lyricDisplayColor},
      {"operatorLyricsLightBackgroundColor", r.operatorLyricsLightBackgroundColor},
      {"operatorLyricsLightTextColor", r.operatorLyricsLightTextColor},
      {"operatorLyricsDarkBackgroundColor", r.operatorLyricsDarkBackgroundColor},
      {"progressBarColor", r.progressBarColor}, {"progressBarThickness", r.progressBarThickness},
      {"progressBarPosition", r.progressBarPosition}, {"scheduledAdIntervalSeconds", r.scheduledAdIntervalSeconds},
      {"scheduledAdDurationSeconds", r.scheduledAdDurationSeconds},
      {"scheduledAds", scheduledAudienceAdRows(r.scheduledAds)}, {"screenIndex", r.screenIndex},
      {"imageOverlay", r.imageOverlay}, {"singerLyricColors", r.singerLyricColors},
      {"textTransparencies", r.textTransparencies}, {"textFieldsEnabled", r.textFieldsEnabled}};
  return fields.value(name);
}

// Lists compared by their elements' numbers or texts, as the INI store and
// JSON do not keep integer and double apart.
bool sameValue(const QVariant& a, const QVariant& b) {
  // The type of the second argument decides how to compare, so the expected value belongs there.
  const int type = b.metaType().id();
  if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
    // A QStringList also converts to a QVariantList, so a list of strings and a list of variants
    // with the same texts count as equal. Length and order matter.
    const QVariantList x = a.toList();
    const QVariantList y = b.toList();
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!sameValue(x.at(i), y.at(i))) return false;
    return true;
  }
  // 58, 58.0 and the text "58" are all the same here, which the INI store needs because it gives
  // numbers back as text.
  if (type == QMetaType::Int || type == QMetaType::Double) return a.toDouble() == b.toDouble();
  // Booleans, texts and maps such as the overlay are left to QVariant's own comparison, without
  // going into their elements.
  return a == b;
}

// Gives names and not a plain yes or no, so a failed comparison with an empty list prints which
// fields differ. The expected record goes second, as sameValue() takes its types from there.
QStringList differences(const AudienceSettings& a, const AudienceSettings& b) {
  QStringList names;
  for (const QString& name :
       {"marqueeEnabled", "marqueeText", "marqueeSpeed", "marqueeDirection", "marqueeSingerCount", "marqueeAtTop",
        "marqueeBackgroundColor", "marqueeTextColor", "textFields", "textFieldFontSizes", "textFieldXPositions",
        "textFieldYPositions", "textColors", "textBackgroundColors", "textBorderColors", "textShadowStrength",
        "backgroundColor", "backgroundImagePath", "lyricDisplayScale", "lyricDisplayColor",
        "operatorLyricsLightBackgroundColor", "operatorLyricsLightTextColor", "operatorLyricsDarkBackgroundColor",
        "progressBarColor", "progressBarThickness", "progressBarPosition", "scheduledAdIntervalSeconds",
        "scheduledAdDurationSeconds", "scheduledAds", "screenIndex", "imageOverlay", "singerLyricColors",
        "textTransparencies", "textFieldsEnabled"}) {
    if (!sameValue(field(a, name), field(b, name))) names.append(name);
  }
  return names;
}

// Each ad's text is its own index, so the last one kept tells where a list was cut.
QString adsJson(int count) {
  QJsonArray array;
  for (int i = 0; i < count; ++i) array.append(QJsonObject{{"text", QString::number(i)}});
  // The result is placed inside a quoted INI value. Without the backslashes the first quote in the
  // JSON would end that value early.
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)).replace("\"", "\\\"");
}

// A record far from the defaults, with something in every field.
AudienceSettings busyRecord() {
  // Starts from the construction values, so whatever is not assigned below, such as the marquee
  // text colour, keeps its default. The values chosen have to obey the readers' rules already; one
  // out of range would come back changed and break the round trips.
  AudienceSettings r = constructionRecord();
  r.marqueeEnabled = false;
  // The commas matter: unquoted, the INI store would read this text as a list.
  r.marqueeText = QStringLiteral("Happy birthday, Ana, and welcome");
  r.marqueeSpeed = 77;
  r.marqueeDirection = QStringLiteral("leftToRight");
  r.marqueeSingerCount = 12;
  r.marqueeAtTop = true;
  r.marqueeBackgroundColor = QStringLiteral("#102030");
  // A comma inside an element and an empty element are the two cases that could shift a
  // comma-separated list.
  r.textFields = {"One", "Two, with a comma", "", "Four", "Five"};
  // 220 and 12 are the bounds themselves and must come back unchanged; 40.5 shows that sizes keep
  // their fraction.
  r.textFieldFontSizes = {40.5, 34.0, 220.0, 12.0, 99.0};
  r.textFieldXPositions = {0, 10000, 5, 6, 7};
  r.textFieldYPositions = {1, 2, 3, 4, 5};
  r.textColors = {"#111111", "#222222", "#333333", "#444444", "#555555"};
  r.textShadowStrength = 0.25;
  // The backslash is the escape character in INI and in JSON, so it has to be escaped and restored
  // in both forms.
  r.backgroundImagePath = QStringLiteral("/media/back\\ground.png");
  r.lyricDisplayScale = 1.25;
  r.progressBarThickness = 3;
  r.progressBarPosition = QStringLiteral("bottom");
  r.scheduledAdIntervalSeconds = 300;
  r.scheduledAdDurationSeconds = 45;
  // The slots are made by the same kind of conversion a reader needs, so members left out here get
  // their usual values. The first slot ends at 02:00, earlier than it starts, and the second is a
  // disabled image without text.
  r.scheduledAds = scheduledAudienceAdsFromVariantList(
      {QVariantMap{{"title", "Wings"}, {"text", "Half price"}, {"daysOfWeek", QVariantList{5, 6}},
                   {"startTime", "18:00"}, {"endTime", "02:00"}},
       QVariantMap{{"mediaType", "image"}, {"mediaPath", "/media/ads/beer.png"}, {"enabled", false}}});
  // Valid because the native round trip reads with two screens; with one screen index 1 would be
  // out of range.
  r.screenIndex = 1;
  // Normalised beforehand, so that normalising again on reading finds nothing to change. The
  // layer's size of 17.5 checks that fractions survive inside nested maps.
  r.imageOverlay = normalizedImageOverlay(
      {{"path", "/media/logo.png"}, {"x", 12}, {"layers", QVariantList{QVariantMap{{"id", "t1"}, {"type", "text"},
                                                                                   {"text", "Hi"}, {"fontSize", 17.5}}}}});
  // Two colours are enough: this list is not filled up to five as the text field lists are.
  r.singerLyricColors = {"#FF0000", "#00FF00"};
  r.textTransparencies = {0, 10, 20, 30, 100};
  r.textFieldsEnabled = {true, false, true, false, true};
  return r;
}

}  // namespace

// Each test works on its own files in one temporary folder. The helpers stand above "private
// slots:", as Qt Test would run a slot without arguments as a test of its own.
class AudienceSettingsTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  // Counts up through the whole run and is never set back, so a file name is not used twice.
  int serial_ = 0;

  // A new name on each call matters because QSettings shares its data between objects on the same
  // path; a reused name could answer with an earlier test's values.
  QString freshPath() { return folder_.filePath(QStringLiteral("store-%1.ini").arg(++serial_)); }

  // Puts the given lines under the [audience] group, so "marqueeSpeed=0" becomes the key
  // audience/marqueeSpeed. Gives an empty path if the file cannot be opened.
  QString iniFile(const QByteArray& lines) {
    const QString path = freshPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("[audience]\n" + lines + "\n");
    return path;
  }

  QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // A copy under a new name, so the next QSettings parses the file instead
  // of answering from the process's cache.
  QString copyOf(const QString& path) {
    // QFile::copy does not overwrite an existing file, another reason for a fresh name. A failed
    // copy gives an empty path.
    const QString copy = freshPath();
    return QFile::copy(path, copy) ? copy : QString();
  }

  // The filter itself builds the document, as -n makes jq run without input. jq allows keys
  // without quotes, which keeps the table rows short.
  static QJsonObject jqDocument(const QString& filter) {
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-n"), QStringLiteral("-c"), filter});
    // A jq that is not installed, takes longer than ten seconds or reports an error gives an empty
    // object; the callers have to tell that from a real document.
    if (!jq.waitForFinished(10000) || jq.exitCode() != 0) return {};
    return QJsonDocument::fromJson(jq.readAllStandardOutput()).object();
  }

 private slots:
  void emptyStoreGivesTheConstructionValues() {
    // A group without keys: each field must then come from the record passed in. The last argument
    // of the read is the number of screens.
    QSettings settings(iniFile(""), QSettings::IniFormat);
    const AudienceSettings read = readAudienceSettings(settings, constructionRecord(), 2);
    QCOMPARE(differences(read, constructionRecord()), QStringList());
    // The check above compares the defaults with themselves and would pass whatever they are, so
    // these lines pin the actual numbers and texts.
    QCOMPARE(read.textTransparencies, (QVariantList{0, 0, 0, 0, 0}));
    QCOMPARE(read.textFieldsEnabled, (QVariantList{true, true, true, true, true}));
    QCOMPARE(read.textFields, (QStringList{"Welcome", "Ruzazid Night", "Get ready for the next singer", "", ""}));
    QCOMPARE(read.textFieldFontSizes, (QVariantList{58, 34, 34, 34, 34}));
    QCOMPARE(read.textFieldYPositions, (QVariantList{120, 230, 300, 370, 440}));
  }

  void nativeKeys_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The name goes in through "%s" because addRow takes a printf-style format; a percent sign in
    // a row name would otherwise be read as one.
    const auto row = [](const char* name, const QByteArray& ini, const char* field, const QVariant& expected) {
      QTest::addRow("%s", name) << ini << QString::fromLatin1(field) << expected;
    };
    // The speed is held between 1 and 120: 0 is raised to 1, and 500 in the next row comes down to
    // 120.
    row("marquee speed 0", "marqueeSpeed=0", "marqueeSpeed", 1);
    row("marquee speed 500", "marqueeSpeed=500", "marqueeSpeed", 120);
    // A word converts to 0 and the lower bound then makes it 1. The key is present, so the default
    // speed does not come back.
    row("marquee speed a word", "marqueeSpeed=fast", "marqueeSpeed", 1);
    row("singer count 0", "marqueeSingerCount=0", "marqueeSingerCount", 1);
    row("singer count 50", "marqueeSingerCount=50", "marqueeSingerCount", 20);
    row("bar thickness 40", "progressBarThickness=40", "progressBarThickness", 12);
    // The interval is held between 10 and 3600 seconds, and the length of an ad below between 5
    // and 600.
    row("ad interval 5", "scheduledAdIntervalSeconds=5", "scheduledAdIntervalSeconds", 10);
    row("ad interval 7200", "scheduledAdIntervalSeconds=7200", "scheduledAdIntervalSeconds", 3600);
    row("ad length 1", "scheduledAdDurationSeconds=1", "scheduledAdDurationSeconds", 5);
    row("ad length 900", "scheduledAdDurationSeconds=900", "scheduledAdDurationSeconds", 600);
    // An infinite value is not pulled to the upper bound of 1.0 but replaced by 0.72. A finite 2
    // is bounded to 1.0, and a word converts to 0.
    row("shadow infinite", "textShadowStrength=inf", "textShadowStrength", 0.72);
    row("shadow 2", "textShadowStrength=2", "textShadowStrength", 1.0);
    row("shadow a word", "textShadowStrength=strong", "textShadowStrength", 0.0);
    // Not-a-number cannot be bounded, since its comparisons are all false, so it is replaced by
    // 1.0. The finite 3 below stops at 1.5.
    row("lyric scale not a number", "lyricDisplayScale=nan", "lyricDisplayScale", 1.0);
    row("lyric scale 3", "lyricDisplayScale=3", "lyricDisplayScale", 1.5);
    // "ltr" is a short form of leftToRight; an unknown word gives rightToLeft.
    row("direction ltr", "marqueeDirection=ltr", "marqueeDirection", "leftToRight");
    row("direction a word", "marqueeDirection=sideways", "marqueeDirection", "rightToLeft");
    row("bar position upper case", "progressBarPosition=BOTTOM", "progressBarPosition", "bottom");
    // The quotes keep the leading blank in the INI value, so the reader has to trim it; the hex
    // digits then come back in upper case.
    row("colour after a blank", "backgroundColor=\" #abcdef\"", "backgroundColor", "#ABCDEF");
    // Colour names are not accepted, even ones Qt would know. What replaces them depends on the
    // field: white here, #E6E6E6 for the operator's light background below.
    row("colour the word red", "marqueeTextColor=red", "marqueeTextColor", "#FFFFFF");
    row("operator colour red", "operatorLyricsLightBackgroundColor=red", "operatorLyricsLightBackgroundColor",
        "#E6E6E6");
    row("marquee off", "marqueeEnabled=false", "marqueeEnabled", false);
    // The marquee text is read without trimming, unlike the text fields. The quotes keep both the
    // outer blanks and the comma.
    row("marquee text as stored", "marqueeText=\"  Tonight, Zarn!  \"", "marqueeText", "  Tonight, Zarn!  ");
    // With two screens the indexes 0 and 1 are valid; both 2 and -1 lead back to the first screen.
    row("screen 2 of two", "screenIndex=2", "screenIndex", 0);
    row("screen -1", "screenIndex=-1", "screenIndex", 0);
    row("screen 1 of two", "screenIndex=1", "screenIndex", 1);
    // There are five fields, so "f" and "g" are dropped. In the next row the missing ones take the
    // default text of their own position.
    row("seven texts", "textFields=a, b, c, d, e, f, g", "textFields", QStringList{"a", "b", "c", "d", "e"});
    row("two texts", "textFields=a, b", "textFields",
        QStringList{"a", "b", "Get ready for the next singer", "", ""});
    // 510 letters, two blanks and 88 letters make 600 characters. Cutting at 512 leaves the two
    // blanks at the end, and trimming after the cut removes them, so 510 letters remain. The other
    // order would leave the blanks in.
    row("600-character text", "textFields=\"" + QByteArray(510, 'x') + "  " + QByteArray(88, 'y') + "\", b",
        "textFields", QStringList{QString(510, 'x'), "b", "Get ready for the next singer", "", ""});
    // Each entry goes its own way: inf gives the first field's default of 58, "big" converts to 0
    // and is raised to 12, 300 comes down to 220, and 12.5 keeps its fraction.
    row("font sizes", "textFieldFontSizes=inf, big, 300, 20, 12.5", "textFieldFontSizes",
        QVariantList{58.0, 12.0, 220.0, 20.0, 12.5});
    // The replacement goes by position: an infinite second size becomes 34, the second default,
    // and not the 58 of the first.
    row("infinite size of field 2", "textFieldFontSizes=58, inf", "textFieldFontSizes",
        QVariantList{58, 34, 34, 34, 34});
    // Positions are whole numbers from 0 to 10000, so 12.6 is rounded to 13. The two missing
    // entries take the default of 120.
    row("x positions", "textFieldXPositions=20000, -5, 12.6", "textFieldXPositions",
        QVariantList{10000, 0, 13, 120, 120});
    // The third value is not finite and takes the third default, 300; the missing fourth and fifth
    // take 370 and 440.
    row("y position not finite", "textFieldYPositions=1, 2, nan", "textFieldYPositions",
        QVariantList{1, 2, 300, 370, 440});
    row("text colours", "textColors=red, #abcdef", "textColors",
        QStringList{"#FFFFFF", "#ABCDEF", "#FFFFFF", "#FFFFFF", "#FFFFFF"});
    row("border colours", "textBorderColors=#000000, nonsense", "textBorderColors",
        QStringList{"#000000", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"});
    // In this row just the text "false" turns a flag off. "0" and "yes" both leave it on, and the
    // missing fifth flag is on as well.
    row("flags as the store writes them", "textFieldsEnabled=true, false, 0, yes", "textFieldsEnabled",
        QVariantList{true, false, true, true, true});
    // 12.5 is rounded to 13, 250 is bounded to 100, and both the word and the missing entries give
    // 0.
    row("transparencies", "textTransparencies=12.5, 250, x", "textTransparencies", QVariantList{13, 100, 0, 0, 0});
    // The list keeps its own length; it is not filled up with default colours.
    row("one singer colour", "singerLyricColors=#ff0000", "singerLyricColors", QStringList{"#FF0000"});
    // QSettings writes an empty string list as @Invalid(). The key is there, so this means that no
    // colours were chosen, and the defaults must not come back.
    row("no singer colours", "singerLyricColors=@Invalid()", "singerLyricColors", QStringList());
    // @ByteArray(...) is how QSettings marks a stored byte array. The held record has no ads
    // either, so this row and the next cannot show whether held ads survive;
    // storedAdsKeepTheirOwnLimit() does that.
    row("ads: an empty object", "scheduledAdsJson=@ByteArray({})", "scheduledAds", QVariantList());
    row("ads: no JSON", "scheduledAdsJson=@ByteArray(ads here)", "scheduledAds", QVariantList());
  }
  void nativeKeys() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QSettings settings(iniFile(ini), QSettings::IniFormat);
    const AudienceSettings read = readAudienceSettings(settings, constructionRecord(), 2);
    // The "::" is needed because the fetched QString named field hides the function of that name.
    const QVariant actual = ::field(read, field);
    QVERIFY2(sameValue(actual, expected), qPrintable(QDebug::toString(actual)));
    // Nothing else moves.
    QStringList others = differences(read, constructionRecord());
    // The row's own field is taken out; what is left must be empty, so one odd key cannot disturb
    // its neighbours.
    others.removeAll(field);
    QCOMPARE(others, QStringList());
  }

  void storedAdsKeepTheirOwnLimit() {
    // The value is quoted because the JSON has commas, at which QSettings would otherwise split it
    // into a list.
    QSettings settings(iniFile("scheduledAdsJson=\"@ByteArray(" + adsJson(200).toUtf8() + ")\""), QSettings::IniFormat);
    const AudienceSettings read = readAudienceSettings(settings, constructionRecord(), 1);
    // Of 200 stored ads the first 128 are kept. Their texts count from 0, so the last one reads
    // "127".
    QCOMPARE(read.scheduledAds.size(), 128);
    QCOMPARE(read.scheduledAds.last().text, QStringLiteral("127"));
    // Unusable ads text leaves the slots read earlier.
    AudienceSettings current = read;
    // The JSON stops in the middle of an object. The record passed in holds 128 ads, and these
    // must come through the failed parse.
    QSettings broken(iniFile("scheduledAdsJson=@ByteArray([{)"), QSettings::IniFormat);
    QCOMPARE(readAudienceSettings(broken, current, 1).scheduledAds.size(), 128);
  }

  void nativeRoundTripIsStable() {
    const AudienceSettings record = busyRecord();
    const QString path = freshPath();
    {
      QSettings settings(path, QSettings::IniFormat);
      writeAudienceSettings(settings, record);
      // Writes the file now and makes status() tell whether that worked; the copy taken below
      // depends on the file being complete.
      settings.sync();
      QCOMPARE(settings.status(), QSettings::NoError);
    }
    const QString copy = copyOf(path);
    // Taken before the copy is opened as settings, so it is the state that the second save must
    // leave as it is, byte for byte.
    const QByteArray before = fileBytes(copy);
    {
      QSettings settings(copy, QSettings::IniFormat);
      // Two screens are passed because the record has screen index 1, which would not survive a
      // read with one.
      const AudienceSettings read = readAudienceSettings(settings, constructionRecord(), 2);
      QCOMPARE(differences(read, record), QStringList());
      // The second save of the same record finds every key in place.
      writeAudienceSettings(settings, read);
      // Brings a pending write to disk before the bytes are compared; without it a needless
      // rewrite could still be waiting in memory.
      settings.sync();
    }
    QCOMPARE(fileBytes(copy), before);
    // And a new start reads the same again.
    QSettings again(copyOf(copy), QSettings::IniFormat);
    QCOMPARE(differences(readAudienceSettings(again, constructionRecord(), 2), record), QStringList());
  }

  void changedValueRewritesOnlyItsKey() {
    const QString path = freshPath();
    {
      // The block ends the settings object's life, and its destructor writes what is pending. The
      // copy below needs that file.
      QSettings settings(path, QSettings::IniFormat);
      writeAudienceSettings(settings, busyRecord());
    }
    const QString copy = copyOf(path);
    AudienceSettings changed = busyRecord();
    // One step away from the 77 of busyRecord(), so that exactly one line of the file has a reason
    // to change.
    changed.marqueeSpeed = 78;
    {
      // The changed record goes into the copy, which leaves the first file as it was for the
      // comparison below.
      QSettings settings(copy, QSettings::IniFormat);
      writeAudienceSettings(settings, changed);
    }
    const QList<QByteArray> before = fileBytes(path).split('\n');
    const QList<QByteArray> after = fileBytes(copy).split('\n');
    // Has to hold before the loop, which walks both lists by the same index; an added or lost line
    // would also shift all lines after it.
    QCOMPARE(after.size(), before.size());
    QStringList differing;
    for (qsizetype i = 0; i < before.size(); ++i)
      if (before.at(i) != after.at(i)) differing.append(QString::fromUtf8(after.at(i)));
    // The whole list is compared, so a key that was merely written in another form or order would
    // show up here too.
    QCOMPARE(differing, QStringList{"marqueeSpeed=78"});
  }

  void documentMembers_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The filter is handed to jq as it stands. Documents are stricter about types than the native
    // store: a value of the wrong JSON type is not converted.
    const auto row = [](const char* name, const char* filter, const char* field, const QVariant& expected) {
      QTest::addRow("%s", name) << QString::fromLatin1(filter) << QString::fromLatin1(field) << expected;
    };
    // The text "false" is not a JSON boolean, so the held true stays.
    row("string false is no boolean", "{marqueeEnabled: \"false\"}", "marqueeEnabled", true);
    row("boolean false", "{marqueeEnabled: false}", "marqueeEnabled", false);
    row("speed 12.5", "{marqueeSpeed: 12.5}", "marqueeSpeed", 13);
    // 1e12 does not fit into an int, and converting such a double is undefined in C++. The bound
    // has to be applied while the value is still a double; it gives 12 here and 1 for the negative
    // count below.
    row("thickness 1e12", "{progressBarThickness: 1e12}", "progressBarThickness", 12);
    row("singer count -1e12", "{marqueeSingerCount: -1e12}", "marqueeSingerCount", 1);
    // A number written as text is ignored and the held 36 stays, while the native store would have
    // converted it.
    row("speed as text", "{marqueeSpeed: \"50\"}", "marqueeSpeed", 36);
    row("shadow 3", "{textShadowStrength: 3}", "textShadowStrength", 1.0);
    row("direction not a string", "{marqueeDirection: 5}", "marqueeDirection", "rightToLeft");
    row("direction ltr", "{marqueeDirection: \"LTR\"}", "marqueeDirection", "leftToRight");
    // The number is no string, so the held black stays. A string that is no hex colour, as in the
    // next row, gives the field's replacement colour.
    row("colour number", "{backgroundColor: 255}", "backgroundColor", "#000000");
    row("colour word", "{progressBarColor: \"red\"}", "progressBarColor", "#FFFFFF");
    row("colour lower case", "{lyricDisplayColor: \"#a1b2c3\"}", "lyricDisplayColor", "#A1B2C3");
    // The second entry is no string and is replaced in its place by #E69F00, so the colours after
    // it do not move up. Five are kept; the last two are dropped.
    row("seven singer colours",
        "{singerLyricColors: [\"#ff0000\", 7, \"#00ff00\", \"#0000FF\", \"#FFFFFF\", \"#000000\", \"#123456\"]}",
        "singerLyricColors", QStringList{"#FF0000", "#E69F00", "#00FF00", "#0000FF", "#FFFFFF"});
    row("singer colours not a list", "{singerLyricColors: \"#ff0000\"}", "singerLyricColors",
        defaultSingerLyricColors());
    // "  A  " is trimmed. The number in second place leaves that field's own text, and so do the
    // entries missing at the end.
    row("texts", "{textFields: [\"  A  \", 3, \"C\"]}", "textFields",
        QStringList{"A", "Ruzazid Night", "C", "", ""});
    // Sizes can come under two names. An empty textFontSizes counts as missing, so fieldFontSizes
    // is used; the next row shows that a filled textFontSizes goes first.
    row("empty sizes fall back", "{textFontSizes: [], fieldFontSizes: [40]}", "textFieldFontSizes",
        QVariantList{40, 34, 34, 34, 34});
    row("sizes win over the fallback", "{textFontSizes: [50], fieldFontSizes: [40]}", "textFieldFontSizes",
        QVariantList{50, 34, 34, 34, 34});
    // 1 and 500 are bounded to 12 and 220. The text "x" leaves the 34 of its position, where the
    // native store would have turned a word into 12.
    row("size bounds", "{textFontSizes: [1, 500, \"x\"]}", "textFieldFontSizes", QVariantList{12, 220, 34, 34, 34});
    // Sets both axes in one document but compares the x positions alone; documentMembers() leaves
    // the y positions out of its last check for this row.
    row("positions", "{textXPositions: [12.5, -3, 20000], textYPositions: [1e12]}", "textFieldXPositions",
        QVariantList{13, 0, 10000, 120, 120});
    // A flag needs a real JSON false to go off: the text "false" and the number 0 both leave it
    // on.
    row("flags", "{textFieldsEnabled: [false, \"false\", 0]}", "textFieldsEnabled",
        QVariantList{false, true, true, true, true});
    row("flags not a list", "{textFieldsEnabled: false}", "textFieldsEnabled",
        QVariantList{true, true, true, true, true});
    row("transparencies", "{textTransparencies: [12.5, 101]}", "textTransparencies",
        QVariantList{13, 100, 0, 0, 0});
    row("text colours", "{textColors: [\"#abcdef\", 1, \"blue\"]}", "textColors",
        QStringList{"#ABCDEF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"});
    // A text of blanks is an order to remove the image, so the held path is cleared; a relative
    // path, as in the next row, is ignored and the held one stays.
    row("background of blanks clears", "{backgroundImagesByPlatform: {linux: \"   \"}}", "backgroundImagePath",
        "");
    row("relative background ignored", "{backgroundImagesByPlatform: {linux: \"images/bg.png\"}}",
        "backgroundImagePath", "/media/old.png");
    // The path is absolute and gets cleaned: the double slash becomes one, and "x/.." cancels out.
    row("absolute background cleaned", "{backgroundImagesByPlatform: {linux: \"/media//x/../bg.png\"}}",
        "backgroundImagePath", "/media/bg.png");
    // C++ and jq each take one level of backslashes, so the path that arrives is
    // C:\Media\..\bg.png. It counts as absolute but is not cleaned: its backslashes and the ".."
    // stay.
    row("backslashes kept", "{backgroundImagesByPlatform: {linux: \"C:\\\\Media\\\\..\\\\bg.png\"}}",
        "backgroundImagePath", "C:\\Media\\..\\bg.png");
    // The member for another platform is not a substitute, as its path would mean nothing here;
    // the held one stays.
    row("other platform only", "{backgroundImagesByPlatform: {windows: \"/media/w.png\"}}", "backgroundImagePath",
        "/media/old.png");
    row("ads not a list", "{scheduledAds: {text: \"x\"}}", "scheduledAds", QVariantList());
    row("marquee text never from a document", "{marqueeText: \"From the file\"}", "marqueeText",
        "Welcome to Zarn");
    // The reader for documents is not given a number of screens, so it could not check an index as
    // the native reader does.
    row("screen never from a document", "{screenIndex: 1}", "screenIndex", 0);
  }
  void documentMembers() {
    QFETCH(QString, filter);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const QJsonObject section = jqDocument(filter);
    // An empty object means that jq failed. Without this check the rows that expect the held value
    // would pass on a document that was never built.
    QVERIFY(!section.isEmpty());
    AudienceSettings current = constructionRecord();
    // A path that is not empty is needed to tell "ignored" from "cleared" in the background rows.
    current.backgroundImagePath = QStringLiteral("/media/old.png");
    // The last argument decides which paths a document may bring in; a relative one has no meaning
    // away from the machine that wrote it.
    const AudienceSettings read = audienceSettingsFromJson(section, kPlatform, current, isPortableAbsolutePath);
    const QVariant actual = ::field(read, field);
    QVERIFY2(sameValue(actual, expected), qPrintable(QDebug::toString(actual)));
    QStringList others = differences(read, current);
    others.removeAll(field);
    others.removeAll("textFieldYPositions");  // the positions row sets both
    QCOMPARE(others, QStringList());
  }

  void documentOverlay() {
    // The held overlay has a path of its own, so a result equal to it shows that the document's
    // overlay was turned down.
    const QVariantMap held = normalizedImageOverlay({{"path", "/media/held.png"}});
    AudienceSettings current = constructionRecord();
    current.imageOverlay = held;
    const auto read = [&current](const QString& filter) {
      return audienceSettingsFromJson(jqDocument(filter), kPlatform, current, isPortableAbsolutePath).imageOverlay;
    };
    // A relative main path turns down the whole overlay, not just its path, so nothing of it is
    // mixed into the held one.
    QCOMPARE(read("{imageOverlaysByPlatform: {linux: {path: \"overlay.png\"}}}"), held);
    // An empty main path is allowed and means no main image, so this overlay replaces the held
    // one. Of its three layers the image "i" has a relative path and is dropped; the text "t" and
    // the image "j" stay in their order.
    const QVariantMap brought = read(
        "{imageOverlaysByPlatform: {linux: {path: \"\", x: 5, layers: [{id: \"t\", type: \"text\", text: \"Hi\"}, "
        "{id: \"i\", type: \"image\", path: \"logo.png\"}, {id: \"j\", type: \"image\", path: \"/media/j.png\"}]}}}");
    QCOMPARE(brought.value("path").toString(), QString());
    QCOMPARE(brought.value("x").toInt(), 5);
    const QVariantList layers = brought.value("layers").toList();
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers.at(0).toMap().value("id").toString(), QStringLiteral("t"));
    QCOMPARE(layers.at(1).toMap().value("id").toString(), QStringLiteral("j"));
    // A string where an object belongs is ignored, and the held overlay stays.
    QCOMPARE(read("{imageOverlaysByPlatform: {linux: \"x\"}}"), held);
  }

  void documentWithoutMembersChangesNothing() {
    // The busy record is used because its values are not the defaults: a reader that reset missing
    // members would be noticed here.
    const AudienceSettings current = busyRecord();
    QCOMPARE(differences(audienceSettingsFromJson({}, kPlatform, current, isPortableAbsolutePath), current),
             QStringList());
  }

  void documentRoundTrip() {
    const AudienceSettings record = busyRecord();
    const QJsonObject section = audienceSettingsToJson(record, kPlatform);
    // The record has 34 named fields. The marquee text and the screen index are left out, which
    // makes 32, and the font sizes are written under two names, which makes 33. A new field in the
    // document changes this number.
    QCOMPARE(section.size(), 33);
    QVERIFY(!section.contains("marqueeText"));
    QVERIFY(!section.contains("screenIndex"));
    // Both names carry the same sizes, so a reader that knows either one gets them all.
    QCOMPARE(section.value("textFontSizes"), section.value("fieldFontSizes"));
    QCOMPARE(section.value("backgroundImagesByPlatform").toObject().value(kPlatform).toString(),
             record.backgroundImagePath);
    // Through text, as the document travels.
    const QJsonObject parsed = QJsonDocument::fromJson(QJsonDocument(section).toJson()).object();
    // The document is read over the construction record, so the two fields it does not carry must
    // come from there and not from the busy record.
    AudienceSettings expected = record;
    expected.marqueeText = constructionRecord().marqueeText;
    expected.screenIndex = 0;
    QCOMPARE(differences(audienceSettingsFromJson(parsed, kPlatform, constructionRecord(), isPortableAbsolutePath),
                         expected),
             QStringList());
  }

  // Both ways of writing an absolute path count on any system, as a document may come from another
  // platform than the one reading it.
  void portablePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("absolute");
    QTest::addRow("root") << "/media/a.png" << true;
    QTest::addRow("drive and backslash") << "C:\\Media\\a.png" << true;
    QTest::addRow("drive and slash") << "d:/a.png" << true;
    QTest::addRow("two backslashes") << "\\\\server\\share\\a.png" << true;
    // Leading blanks do not count, so the slash is still the first character that matters.
    QTest::addRow("blanks first") << "  /a.png" << true;
    QTest::addRow("relative") << "images/a.png" << false;
    // On Windows a drive letter without a separator means a place relative to that drive's current
    // folder, so it is not absolute.
    QTest::addRow("drive without a separator") << "C:a.png" << false;
    QTest::addRow("empty") << "   " << false;
  }
  void portablePaths() {
    QFETCH(QString, path);
    QFETCH(bool, absolute);
    QCOMPARE(isPortableAbsolutePath(path), absolute);
  }
};

// No window or screen is needed for settings, JSON and running jq, so a core application without a
// GUI is enough.
QTEST_GUILESS_MAIN(AudienceSettingsTest)
#include "tst_audience_settings.moc"
