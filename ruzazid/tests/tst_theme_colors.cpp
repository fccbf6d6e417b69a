// The colour arithmetic of the appearance: colour texts, blending, WCAG
// luminance and contrast checked against Python's own formulas and
// colorsys, the contrast search, the effective palette and its forcing,
// the one-colour palette and Qt's order of eight-digit colours.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "appearance/appearance_options.h"
#include "appearance/theme_colors.h"

using namespace zarn::qtquick;

namespace {

// The Python script cuts digits out at fixed positions, so an entry here has to be a hash and
// exactly six hex digits. The list serves as both rows and columns of the ratio table, which makes
// the number of comparisons grow with its square.
const QStringList kSampleColors{"#000000", "#FFFFFF", "#777777", "#333333", "#101A23", "#C7AC7D",
                                "#35434C", "#FF183D", "#00FF66", "#0067C0", "#F2C230", "#7F7F80"};

// WCAG 2 luminance and contrast and HLS from colorsys, written here from
// the standards, not from our code.
const char* kReference = R"(
import colorsys, json, sys
colors = json.loads(sys.argv[1])
def lin(v):
    v = v / 255.0
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
def lum(c):
    r, g, b = int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16)
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
out = []
for a in colors:
    r, g, b = (int(a[i:i + 2], 16) / 255.0 for i in (1, 3, 5))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    ratios = []
    for b2 in colors:
        la, lb = lum(a), lum(b2)
        ratios.append((max(la, lb) + 0.05) / (min(la, lb) + 0.05))
    out.append({"luminance": lum(a), "lightness": l, "saturation": s, "ratios": ratios})
print(json.dumps(out))
)";

}  // namespace

// QtTest runs the private slots as tests in the order they are declared. A slot ending in _data is
// not a test itself: it fills the table for the slot of the same name, which then runs once per
// row.
class ThemeColorsTest : public QObject {
  Q_OBJECT

 private slots:
  void normalizedColors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::addRow("blanks around lower case") << " #a1b2c3 " << "#000000" << "#A1B2C3";
    // Five digits are neither padded nor cut, the whole text is refused and the fallback comes
    // back.
    QTest::addRow("five digits") << "#A1B2C" << "#000000" << "#000000";
    QTest::addRow("no hash") << "A1B2C3" << "#abcdef" << "#ABCDEF";
    // The fallback is upper-cased but neither trimmed nor checked, so a caller that passes a
    // malformed one gets it back malformed.
    QTest::addRow("fallback kept as given") << "red" << " #abc " << " #ABC ";
    // A colour with alpha is refused here as well, so the result for a valid fallback has six
    // digits.
    QTest::addRow("eight digits") << "#A1B2C3D4" << "#000000" << "#000000";
  }
  void normalizedColors() {
    QFETCH(QString, text);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    QCOMPARE(normalizedHexColor(text, fallback), expected);
  }

  void blending_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    // Each channel is a + (b - a) * amount, rounded. Red goes from 16 to 239: 16 + 223 * 0.88 =
    // 212.24, giving D4. Blue goes from 35 to 239: 35 + 204 * 0.88 = 214.52, giving D7.
    QTest::addRow("canvas toward light") << "#101A23" << "#EFEFEF" << 0.88 << "#D4D5D7";
    // The amount is clamped to 0..1, so 1.7 returns the second colour and, in the next row, -0.2
    // the first. Both come out in upper case.
    QTest::addRow("amount above one") << "#101A23" << "#efefef" << 1.7 << "#EFEFEF";
    QTest::addRow("amount below zero") << "#abcdef" << "#000000" << -0.2 << "#ABCDEF";
    // NaN passes through ordinary comparisons unnoticed, so it needs a rule of its own: it counts
    // as 0.5, and 127.5 rounds to 128, which is 80.
    QTest::addRow("not finite is half") << "#000000" << "#FFFFFF" << qQNaN() << "#808080";
    // 0 + 255 * 0.5 = 127.5 rounds away from zero.
    QTest::addRow("half rounds up") << "#000000" << "#FF0000" << 0.5 << "#800000";
    // An amount of zero returns the first colour alone, so the result shows what the unparsable
    // text was taken for.
    QTest::addRow("unparsable counts as black") << "nope" << "#FFFFFF" << 0.0 << "#000000";
  }
  void blending() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(mixedColor(a, b, amount), expected);
  }

  void luminanceContrastAndHslMatchThePythonReference() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) QSKIP("python3 is not installed");
    QProcess process;
    // The script and the JSON list travel as separate arguments with no shell between them, so the
    // quotes and hashes in them need no escaping. The list arrives as sys.argv[1].
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(kReference),
                           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(kSampleColors)).toJson())});
    // False here means that Python did not start or did not end within 30 seconds. The exit code
    // and output are meaningful only after this has passed.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray reference = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // The loops below index the reference by sample position, so a short or unparsable answer has
    // to stop the test here.
    QCOMPARE(reference.size(), kSampleColors.size());
    for (int i = 0; i < kSampleColors.size(); ++i) {
      const QColor color = parsedColor(kSampleColors.at(i));
      const QJsonObject row = reference.at(i).toObject();
      // Both sides compute in double precision, so 1e-12 leaves room for rounding only.
      // Single-precision arithmetic in the tested functions would already miss it.
      QVERIFY2(qAbs(relativeLuminance(color) - row.value("luminance").toDouble()) < 1e-12, qPrintable(kSampleColors.at(i)));
      QVERIFY2(qAbs(hslLightness(color) - row.value("lightness").toDouble()) < 1e-12, qPrintable(kSampleColors.at(i)));
      QVERIFY2(qAbs(hslSaturation(color) - row.value("saturation").toDouble()) < 1e-12, qPrintable(kSampleColors.at(i)));
      const QJsonArray ratios = row.value("ratios").toArray();
      for (int j = 0; j < kSampleColors.size(); ++j) {
        // Each pair is met in both orders, so the ratio must not depend on which colour comes
        // first. On the diagonal a colour meets itself and the ratio is 1.
        QVERIFY(qAbs(colorContrastRatio(color, parsedColor(kSampleColors.at(j))) - ratios.at(j).toDouble()) < 1e-9);
      }
    }
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the largest
    // possible. Equal colours give the smallest, 1.
    QCOMPARE(colorContrastRatio(QColor(255, 255, 255), QColor(0, 0, 0)), 21.0);
    QCOMPARE(colorContrastRatio(QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56)), 1.0);
  }

  // The default preset's text roles against its backgrounds: the secondary
  // text is readable and kept; the border falls short and comes out lighter
  // but then reaches its target; a dark secondary text is lightened.
  void textContrastIsRaisedOnlyWhereItFallsShort() {
    const QVariantMap palette = themePresetSkinColors(QStringLiteral("default"));
    const QVariantMap raised = enforceTextContrast(palette);
    QCOMPARE(raised.value("textSecondary").toString(), QStringLiteral("#AEB5BF"));
    QCOMPARE(raised.value("textPrimary").toString(), QStringLiteral("#F4F5F7"));
    // The first two are the default preset's canvas and surface. They are written out here, so
    // changing that preset's backgrounds means changing this list too.
    const QList<QColor> backgrounds{parsedColor("#101A23"), parsedColor("#15222C"), parsedColor("#1C2B35"),
                                    parsedColor("#30302D")};
    // This precondition gives the checks below their meaning: if the preset's border already met
    // 3.05, nothing would have to be raised.
    QVERIFY(minimumContrastRatio(parsedColor("#35434C"), backgrounds) < 3.05);
    const QColor border = parsedColor(raised.value("border").toString());
    QVERIFY(minimumContrastRatio(border, backgrounds) >= 3.05);
    QVERIFY(relativeLuminance(border) > relativeLuminance(parsedColor("#35434C")));
    QVariantMap dim = palette;
    // Nearly as dark as the backgrounds, so this text colour has to be moved. The other roles stay
    // as the preset has them.
    dim.insert("textSecondary", "#303840");
    const QColor lifted = parsedColor(enforceTextContrast(dim).value("textSecondary").toString());
    // Text is held to 5.15 and the border above to 3.05, so the two targets must not be merged
    // into one.
    QVERIFY(minimumContrastRatio(lifted, backgrounds) >= 5.15);
    // The canvas is a background the text is measured against. If it moved along with the text,
    // the ratios above would refer to a colour no longer in the palette.
    QCOMPARE(enforceTextContrast(palette).value("canvas"), palette.value("canvas"));
  }

  // The search tries black before white at each step: on mid grey the first
  // step that reaches the target may be either, never a later one.
  void contrastSearchStopsAtTheFirstCandidate() {
    const QColor grey(0x77, 0x77, 0x77);
    // The grey is its own background, so the search starts at a ratio of 1 and cannot return its
    // input.
    const QColor adjusted = adjustedForContrast(grey, {grey}, 4.5);
    QVERIFY(minimumContrastRatio(adjusted, {grey}) >= 4.5);
    // Replays the search independently in steps of one percent, darker candidate first. For this
    // grey, step 94 toward black gives channel value 7 and a ratio of about 4.498, just short;
    // step 95 gives 6 and about 4.52, so the expected result is #060606.
    for (int step = 1; step <= 100; ++step) {
      const QColor darker = QColor::fromRgb(qRound(0x77 * (1 - step / 100.0)), qRound(0x77 * (1 - step / 100.0)),
                                            qRound(0x77 * (1 - step / 100.0)));
      if (colorContrastRatio(darker, grey) >= 4.5) {
        // The comparison is exact, so the search must round its channels to whole 8-bit values
        // just as this loop does.
        QCOMPARE(adjusted, darker);
        break;
      }
      const int up = qRound((0x77 + (255 - 0x77) * step / 100.0));
      if (colorContrastRatio(QColor(up, up, up), grey) >= 4.5) {
        QCOMPARE(adjusted, QColor(up, up, up));
        break;
      }
    }
    // With no backgrounds there is nothing to fall short of, so the colour comes back unchanged
    // even for a target of 21.
    QCOMPARE(adjustedForContrast(grey, {}, 21.0), grey);
    QCOMPARE(mostVividColor({}, QColor(1, 2, 3)), QColor(1, 2, 3));
    // Red and green are equally saturated and the earlier one wins, so the order of the list
    // matters. Grey has saturation 0. The fallback is an invalid colour, so it could not be
    // mistaken for the answer.
    QCOMPARE(mostVividColor({QColor(128, 128, 128), QColor(255, 0, 0), QColor(0, 255, 0)}, QColor()),
             QColor(255, 0, 0));
  }

  void effectivePalette_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("canvas");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    // The default canvas is dark already: "dark" forces nothing.
    QTest::addRow("dark on a dark canvas") << "dark" << "default" << "#101A23" << "canvas" << "#101A23";
    // The same numbers as the first blending row: the dark canvas goes 0.88 of the way to #EFEFEF.
    QTest::addRow("light on a dark canvas") << "light" << "default" << "#101A23" << "canvas" << "#D4D5D7";
    QTest::addRow("system keeps the canvas") << "system" << "default" << "#101A23" << "canvas" << "#101A23";
    QTest::addRow("dark skin applies in dark") << "dark" << "winamp" << "#D9E2F3" << "canvas" << "#0A0A0A";
    // The expected value is that of a blend 0.88 of the way to black: 240 * 0.12 = 28.8, rounded
    // to 29, which is 1D.
    QTest::addRow("dark on a light canvas") << "dark" << "default" << "#F0F0F0" << "canvas" << "#1D1D1D";
    QTest::addRow("accent always the accent") << "system" << "default" << "#101A23" << "accent" << "#123456";
  }
  void effectivePalette() {
    QFETCH(QString, mode);
    QFETCH(QString, preset);
    QFETCH(QString, canvas);
    QFETCH(QString, role);
    QFETCH(QString, expected);
    QVariantMap palette = themePresetSkinColors(QStringLiteral("default"));
    palette.insert("canvas", canvas);
    // The lower-case canvas must come out in upper case, and the foreign key must be dropped
    // rather than merged in. Only the winamp row passes this map on; the others pass an empty one.
    const QVariantMap dark{{"canvas", "#0a0a0a"}, {"notARole", "#FFFFFF"}};
    const QVariantMap result = effectiveSkinPalette(palette, preset == "winamp" ? dark : QVariantMap(), {}, preset,
                                                    mode, QStringLiteral("#123456"));
    QCOMPARE(result.value(role).toString(), expected);
    QVERIFY(!result.contains("notARole"));
  }

  void lightForcingStartsFromFixedTextColours() {
    const QVariantMap result = effectiveSkinPalette(themePresetSkinColors("default"), {}, {}, "default", "light",
                                                    "#C7AC7D");
    // #141414 on the forced light surfaces already meets 5.15.
    QCOMPARE(result.value("textPrimary").toString(), QStringLiteral("#141414"));
  }

  // A custom skin never takes the dark palette, and its colours apply over
  // the preset's only for roles the preset has; a malformed one keeps it.
  void customSkinOverPresetPalette() {
    const QVariantMap custom{{"surface", "#223344"}, {"raised", "bad"}, {"extra", "#FFFFFF"}};
    // Differs from both the preset's and the custom surface, so the result shows which of the
    // three was used.
    const QVariantMap dark{{"surface", "#000001"}};
    const QVariantMap preset = themePresetSkinColors("default");
    const QVariantMap result = effectiveSkinPalette(preset, dark, custom, "custom", "dark", "#C7AC7D");
    QCOMPARE(result.value("surface").toString(), QStringLiteral("#223344"));
    QCOMPARE(result.value("raised"), preset.value("raised"));
    QVERIFY(!result.contains("extra"));
  }

  void monochromaticPalette() {
    const QVariantMap palette = monochromaticSkinColors(QStringLiteral("not a colour"));
    QCOMPARE(palette.size(), 11);
    QCOMPARE(palette.value("accent").toString(), QStringLiteral("#4F9BFF"));
    // The expectations use mixedColor itself, whose arithmetic the blending rows pin with
    // literals. What is tested here is the partner colour and the amount of each role, starting
    // from the accent that replaces the unparsable text.
    QCOMPARE(palette.value("canvas").toString(), mixedColor("#4F9BFF", "#000000", 0.88));
    QCOMPARE(palette.value("selectionSurface").toString(), mixedColor("#4F9BFF", "#6B7280", 0.28));
    QVERIFY(!palette.contains("success") && !palette.contains("venueRegular"));
  }

  // Files write #RRGGBBAA; Qt Quick reads eight digits as #AARRGGBB.
  void eightDigitColoursTakeQtsOrder() {
    // Nested maps and lists are converted at depth. The number 3 and the name, which starts with a
    // hash but is no eight-digit colour, must pass through without being taken for colours.
    const QVariantMap definition{{"skin", QVariantMap{{"accentSubtle", "#C7AC7D1F"}, {"accent", "#C7AC7D"}}},
                                 {"list", QVariantList{"#11223344", 3}},
                                 {"name", "#NOTACOLOR"}};
    const QVariantMap converted = withQtColorOrder(definition).toMap();
    QCOMPARE(converted.value("skin").toMap().value("accentSubtle").toString(), QStringLiteral("#1FC7AC7D"));
    QCOMPARE(converted.value("skin").toMap().value("accent").toString(), QStringLiteral("#C7AC7D"));
    QCOMPARE(converted.value("list").toList().at(0).toString(), QStringLiteral("#44112233"));
    QCOMPARE(converted.value("name").toString(), QStringLiteral("#NOTACOLOR"));
    // Parses the result as Qt does, to show that the alpha landed where Qt looks for it.
    // Unconverted, #C7AC7D1F would be read as alpha C7 and red AC.
    const QColor subtle(converted.value("skin").toMap().value("accentSubtle").toString());
    QCOMPARE(subtle.alpha(), 0x1F);
    QCOMPARE(subtle.red(), 0xC7);
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The class is declared in a
// source file, which is why the generated moc file is included after it.
QTEST_GUILESS_MAIN(ThemeColorsTest)
#include "tst_theme_colors.moc"
