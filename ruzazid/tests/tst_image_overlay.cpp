// The audience image overlay map: the complete map an empty input gives,
// the bounded numbers, flags and colours (colour names and short forms
// against ImageMagick), the style defaults, and which layers are kept.
#include <QProcess>
#include <QUrl>
#include <QtTest>

#include <limits>

#include "audience/image_overlay.h"

using namespace zarn::qtquick;

namespace {

// A missing "styles" map or name gives an empty map, so an absent style shows up as a failed
// comparison of its values.
QVariantMap style(const QVariantMap& overlay, const QString& name) {
  return overlay.value(QStringLiteral("styles")).toMap().value(name).toMap();
}

// Builds the input that style() reads back after normalisation: an overlay with nothing but one
// style in it.
QVariantMap withStyle(const QString& name, const QVariantMap& source) {
  return {{QStringLiteral("styles"), QVariantMap{{name, source}}}};
}

// The id and type are inserted last, so they win over the same keys in `extra`.
QVariantMap layer(const QString& id, const QString& type, const QVariantMap& extra = {}) {
  QVariantMap map = extra;
  map.insert(QStringLiteral("id"), id);
  map.insert(QStringLiteral("type"), type);
  return map;
}

// Sends the layers through the whole overlay normalisation, so the limit, the duplicate check and
// the defaults take part.
QVariantList layersOf(const QVariantList& layers) {
  return normalizedImageOverlay({{QStringLiteral("layers"), layers}}).value(QStringLiteral("layers")).toList();
}

// "#ffRRGGBB" as ImageMagick spells an opaque colour.
QString imageMagickColor(const QString& name) {
  QProcess convert;
  // Paints a canvas in the named colour and prints its pixel as hex digits. At a depth of 8 bits
  // red comes out as FF0000, which becomes "#ffff0000" below.
  convert.start(QStringLiteral("convert"), {QStringLiteral("xc:") + name, QStringLiteral("-depth"), QStringLiteral("8"),
                                            QStringLiteral("-format"), QStringLiteral("%[hex:u]"), QStringLiteral("info:")});
  // An empty result stands for a failed, late or missing convert, and the caller turns it into a
  // test failure.
  if (!convert.waitForFinished(10000) || convert.exitCode() != 0) return {};
  return QStringLiteral("#ff") + QString::fromLatin1(convert.readAllStandardOutput()).trimmed().toLower();
}

}  // namespace

class ImageOverlayTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyInputIsComplete() {
    const QVariantMap overlay = normalizedImageOverlay({});
    // A QVariantMap keeps its keys sorted, so this comparison fixes the complete set of keys; one
    // too many fails as well.
    QCOMPARE(overlay.keys(), (QStringList{"enabled", "layers", "path", "styles", "width", "x", "y"}));
    QCOMPARE(overlay.value("path").toString(), QString());
    QCOMPARE(overlay.value("enabled").toBool(), true);
    QCOMPARE(overlay.value("x").toInt(), 40);
    QCOMPARE(overlay.value("y").toInt(), 40);
    QCOMPARE(overlay.value("width").toInt(), 320);
    QVERIFY(overlay.value("layers").toList().isEmpty());
    QCOMPARE(overlay.value("styles").toMap().keys(), (QStringList{"background", "lyrics", "overlay", "qr", "upNext"}));

    const QVariantMap background = style(overlay, "background");
    // Compares the whole map, which also shows that no colour key appears when no colour was
    // given.
    QCOMPARE(background, (QVariantMap{{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}, {"transparency", 18},
                                      {"borderWidth", 0}, {"fit", 1}, {"automaticSize", true}, {"scale", 100},
                                      {"useSongBackground", true}}));
    QCOMPARE(style(overlay, "overlay").value("height").toInt(), 0);
    QCOMPARE(style(overlay, "lyrics").value("stanzaLead").toInt(), 10);
    // Unlike the background, this style has a text colour of its own by default, spelled with its
    // alpha digits.
    QCOMPARE(style(overlay, "upNext"),
             (QVariantMap{{"enabled", true}, {"automaticPosition", true}, {"fontSize", 24}, {"textColor", "#ffe5e7eb"},
                          {"x", 0}, {"y", 0}, {"width", 85}, {"height", 72}, {"transparency", 0}, {"borderWidth", 1},
                          {"fit", 0}, {"useSongBackground", true}}));
    QCOMPARE(imageOverlayStanzaLead(overlay), 10);
    // The lead has to be readable from a map without any styles too, not just from a normalised
    // one.
    QCOMPARE(imageOverlayStanzaLead({}), 10);
    // Normalising twice changes nothing.
    QCOMPARE(normalizedImageOverlay(overlay), overlay);
  }

  // Uses "x", whose range runs from 0 to 10000 with 40 as the default. Numbers outside the range
  // go to its nearest end, while unusable values give the default.
  void boundedIntegers_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    QTest::addRow("numeric text rounds half away") << QVariant(QStringLiteral("12.5")) << 13;
    QTest::addRow("negative") << QVariant(-5) << 0;
    QTest::addRow("above the range") << QVariant(20000) << 10000;
    // A word must not turn into 0, which is a valid position and could not be told from a real
    // one.
    QTest::addRow("a word") << QVariant(QStringLiteral("left")) << 40;
    QTest::addRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 40;
    // Infinity is treated as unusable and gives 40; simple clamping would have moved the overlay
    // to 10000.
    QTest::addRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << 40;
    QTest::addRow("boolean") << QVariant(true) << 1;
  }
  void boundedIntegers() {
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QCOMPARE(normalizedImageOverlay({{QStringLiteral("x"), value}}).value("x").toInt(), expected);
  }

  void flags_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    QTest::addRow("text FALSE") << QVariant(QStringLiteral("FALSE")) << false;
    QTest::addRow("text 0") << QVariant(QStringLiteral("0")) << false;
    QTest::addRow("empty text") << QVariant(QString()) << false;
    // For text only "false", "0" and the empty string mean off, so "no" counts as on.
    QTest::addRow("text no") << QVariant(QStringLiteral("no")) << true;
    QTest::addRow("number 0") << QVariant(0) << false;
    QTest::addRow("number 2") << QVariant(2) << true;
  }
  void flags() {
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    QCOMPARE(normalizedImageOverlay({{QStringLiteral("enabled"), value}}).value("enabled").toBool(), expected);
  }

  void styleRules() {
    // Only the width is given, and 90 is not the full size of 100, so the automatic size switches
    // itself off.
    QCOMPARE(style(normalizedImageOverlay(withStyle("background", {{"width", 90}})), "background").value("automaticSize"),
             QVariant(false));
    // The geometry equals the defaults, which alone would give an automatic size; the explicit
    // false must still win.
    QCOMPARE(style(normalizedImageOverlay(withStyle("background", {{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100},
                                                                    {"automaticSize", false}})),
                   "background")
                 .value("automaticSize"),
             QVariant(false));
    QCOMPARE(style(normalizedImageOverlay(withStyle("lyrics", {{"height", 5}})), "lyrics").value("height").toInt(), 10);
    // The smallest height depends on the style: 5 is raised to 10 for the lyrics but to 32 here.
    QCOMPARE(style(normalizedImageOverlay(withStyle("upNext", {{"height", 5}})), "upNext").value("height").toInt(), 32);
    // Fit 2 is beyond what this style accepts and is lowered to 1.
    QCOMPARE(style(normalizedImageOverlay(withStyle("overlay", {{"height", 0}, {"fit", 2}})), "overlay").value("fit").toInt(),
             1);
    QCOMPARE(style(normalizedImageOverlay(withStyle("background", {{"fit", 2}, {"scale", 1000}})), "background").value("scale").toInt(),
             400);
    // The accessor returns the bounded value, so a lead of 40 comes back as 25.
    QCOMPARE(imageOverlayStanzaLead(normalizedImageOverlay(withStyle("lyrics", {{"stanzaLead", 40}}))), 25);
    // A style that is no map counts as empty; unknown keys go.
    const QVariantMap odd = normalizedImageOverlay(
        {{"styles", QVariantMap{{"qr", QStringLiteral("big")}, {"extra", QVariantMap{}}}}, {"extra", 1}});
    QCOMPARE(style(odd, "qr"), style(normalizedImageOverlay({}), "qr"));
    QVERIFY(!odd.contains("extra"));
    QVERIFY(!odd.value("styles").toMap().contains("extra"));
  }

  // The expected column separates two kinds of empty text: a null string asks ImageMagick, while
  // "" says that the colour has to be rejected.
  void colors_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");  // empty: ImageMagick's reading
    QTest::addRow("red") << "red" << QString();
    QTest::addRow("navy") << "navy" << QString();
    QTest::addRow("crimson") << "crimson" << QString();
    QTest::addRow("short form") << "#abc" << QString();
    QTest::addRow("six digits") << "#A1B2C3" << QString();
    // Here the first two digits are the alpha value. ImageMagick reads eight digits with the alpha
    // last, so the expected text is written out.
    QTest::addRow("alpha first") << "#80ff0000" << "#80ff0000";
    QTest::addRow("no colour") << "reddish" << "";
  }
  void colors() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The test is for null and not for empty, because the row with "" must go on to the check that
    // both keys are absent.
    if (expected.isNull()) {
      expected = imageMagickColor(input);
      QVERIFY2(!expected.isEmpty(), "ImageMagick's convert must be installed (scripts/packages.d)");
    }
    const QVariantMap overlay = normalizedImageOverlay(withStyle("qr", {{"borderColor", input}, {"backgroundColor", input}}));
    const QVariantMap qr = style(overlay, "qr");
    // A colour that cannot be read leaves no key behind, not an empty or black value.
    if (expected.isEmpty()) {
      QVERIFY(!qr.contains("borderColor"));
      QVERIFY(!qr.contains("backgroundColor"));
    } else {
      QCOMPARE(qr.value("borderColor").toString(), expected);
      QCOMPARE(qr.value("backgroundColor").toString(), expected);
    }
  }

  void colorFallbacks() {
    // An unreadable colour falls back to the six digit spelling, whereas a missing one gives
    // "#ffe5e7eb". The colour is the same but the text is not.
    QCOMPARE(style(normalizedImageOverlay(withStyle("upNext", {{"textColor", "nonsense"}})), "upNext").value("textColor"),
             QVariant(QStringLiteral("#e5e7eb")));
    // For a layer both cases, an unreadable colour and a missing one, end in the same opaque
    // white.
    const QVariantList layers = layersOf({layer("a", "text", {{"color", "nonsense"}}), layer("b", "text")});
    QCOMPARE(layers.at(0).toMap().value("color"), QVariant(QStringLiteral("#ffffffff")));
    QCOMPARE(layers.at(1).toMap().value("color"), QVariant(QStringLiteral("#ffffffff")));
  }

  void layersKept() {
    QVariantList forty;
    for (int i = 0; i < 40; ++i) forty.append(layer(QString::number(i), "text"));
    const QVariantList first = layersOf(forty);
    QCOMPARE(first.size(), kImageOverlayLayerLimit);
    // The ids run from 0 to 39, so a last id of 31 shows that the first 32 layers were kept in
    // their order.
    QCOMPARE(first.last().toMap().value("id").toString(), QStringLiteral("31"));

    // Four of the eight entries survive. The second "a" repeats an id, "Image" is not an accepted
    // type because of its capital, the empty id is refused and the plain text is no map. An id of
    // blanks counts as an id, and the one of 70 letters is cut to 64.
    const QVariantList picked = layersOf({layer("a", "text"), layer("a", "image"), layer("   ", "text"),
                                          layer("c", "Image"), layer("c", "image"), layer("", "text"),
                                          layer(QString(70, 'x'), "text"), QStringLiteral("not a map")});
    QStringList ids;
    for (const QVariant& kept : picked) ids.append(kept.toMap().value("id").toString());
    // A skipped entry leaves its id free for a later one.
    QCOMPARE(ids, (QStringList{"a", "   ", "c", QString(64, 'x')}));
    // The type shows which of the two "c" entries was kept: the later one, in lower case.
    QCOMPARE(picked.at(2).toMap().value("type").toString(), QStringLiteral("image"));
    // A layer is normalised as an overlay of its own, without layers.
    const QVariantMap nested = layersOf({layer("n", "image", {{"layers", QVariantList{layer("m", "text")}}, {"x", 7}})})
                                   .first()
                                   .toMap();
    QVERIFY(!nested.contains("layers"));
    QCOMPARE(nested.value("x").toInt(), 7);
    QCOMPARE(nested.value("styles").toMap(), normalizedImageOverlay({}).value("styles").toMap());
  }

  void layerValues_data() {
    QTest::addColumn<QVariantMap>("input");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    // The cut removes the tail but may leave a blank after the letters, so trimming has to follow
    // it. Trimming first would find no blank at the end, and one could then remain.
    QTest::addRow("text cut then trimmed") << QVariantMap{{"text", QString(511, 'a') + QStringLiteral("  tail")}} << "text"
                                           << QVariant(QString(511, 'a'));
    // A word gives 12, while a missing or infinite size gives the default of 34, so an unreadable
    // text is not handled like an absent one.
    QTest::addRow("font size a word") << QVariantMap{{"fontSize", "big"}} << "fontSize" << QVariant(12.0);
    QTest::addRow("font size missing") << QVariantMap{} << "fontSize" << QVariant(34.0);
    QTest::addRow("font size too large") << QVariantMap{{"fontSize", 500}} << "fontSize" << QVariant(220.0);
    QTest::addRow("font size kept unrounded") << QVariantMap{{"fontSize", 17.5}} << "fontSize" << QVariant(17.5);
    QTest::addRow("font size infinite") << QVariantMap{{"fontSize", std::numeric_limits<double>::infinity()}}
                                        << "fontSize" << QVariant(34.0);
    QTest::addRow("text transparency missing") << QVariantMap{} << "transparency" << QVariant(0);
    // Transparency is rounded to a whole number, so 49.5 becomes 50, whereas a font size of 17.5
    // keeps its fraction.
    QTest::addRow("text transparency rounded") << QVariantMap{{"transparency", 49.5}} << "transparency" << QVariant(50);
  }
  void layerValues() {
    QFETCH(QVariantMap, input);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const QVariantMap kept = layersOf({layer("t", "text", input)}).first().toMap();
    QCOMPARE(kept.value(key).toDouble(), expected.toDouble());
    // Text that is no number reads as 0 on both sides of the comparison above, so text values need
    // this direct one.
    if (expected.metaType().id() == QMetaType::QString) QCOMPARE(kept.value(key), expected);
    // Only text layers have a transparency; an image layer loses the value even when it was given.
    QVERIFY(!layersOf({layer("i", "image", {{"transparency", 50}})}).first().toMap().contains("transparency"));
  }

  void displayForms() {
    const QVariantMap overlay{{"path", "/media/logo.png"},
                              {"layers", QVariantList{layer("t", "text"), layer("i", "image", {{"path", "/media/b.png"}})}}};
    QCOMPARE(imageOverlayForDisplay(overlay).value("url").toUrl(), QUrl::fromLocalFile("/media/logo.png"));
    // Without a path the URL stays empty, so an empty overlay does not point at some local folder.
    QCOMPARE(imageOverlayForDisplay({}).value("url").toUrl(), QUrl());
    const QVariantList fields = imageOverlayFieldsForDisplay(overlay);
    // The layers come back in the order they were given: the text layer first, with an empty URL
    // because it has no path, then the image.
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.at(0).toMap().value("url").toUrl(), QUrl());
    QCOMPARE(fields.at(1).toMap().value("url").toUrl(), QUrl::fromLocalFile("/media/b.png"));
  }
};

// A core application is enough here, so the tests run without a display.
QTEST_GUILESS_MAIN(ImageOverlayTest)
#include "tst_image_overlay.moc"
