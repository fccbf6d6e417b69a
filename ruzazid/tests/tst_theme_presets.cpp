// The theme preset catalogue: the built-in document with every field of
// every preset, the user files laid over it (ids, limits, collections,
// folders, order), the picker's id list, and what reaches the interface
// from a user preset that lacks palette roles.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "appearance/appearance_options.h"
#include "appearance/theme_preset_catalog.h"
#include "appearance/theme_preset_index.h"

using namespace zarn::qtquick;

namespace {

// Creates missing parent folders and replaces an existing file, which the size test uses to write
// big.json twice. The file is flushed and closed when the function returns, so a reader called
// next sees all of it. A file that cannot be opened ends the whole run, since a later failure
// would hide the cause.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

// The order the id list must give, not just a set of names: the built-in ids are compared with it
// position by position, also after user files have been merged.
const QStringList kBuiltInOrder{"default",   "zarnDark",  "winamp",     "fifties",        "cassette",
                                "knightRider", "knightRiderSteel", "miamiVice", "simpsons", "strangerThings",
                                "lcars",     "starTrek",  "matrix",     "windowsXP",      "windows7",
                                "windows10", "windows11", "macAqua",    "midnight",       "stage",
                                "graphite",  "ocean",     "sunset",     "monochrome"};

// Reads the embedded document afresh, with no user files laid over it. If the resource cannot be
// opened the result is an empty object, which the count of 24 presets then catches.
QJsonObject builtIn() {
  QFile file(QStringLiteral(":/themes/presets.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

// The slots share process-wide state, the catalogue and the index with its build counter, and
// QtTest runs them in the order declared. A slot that touches the index must therefore not be
// placed before oneSectionReadsAsTheIndex, which expects no build so far.
class ThemePresetsTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  QString userConfig_;

 private slots:
  // QtTest calls this slot once before the tests, which makes it the place to put a user file
  // where the catalogue will find it.
  void initTestCase() {
    QVERIFY(folder_.isValid());
    // Both names become part of the AppConfigLocation path, so they must be set before that path
    // is asked for. Names of its own give this test its own folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Theme Test"));
    // Before the catalogue is first built: a user preset that lacks most
    // roles and spells one badly.
    userConfig_ = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The canvas is usable, the surface is a colour name instead of hash and digits, and the other
    // roles are absent. missingRolesTakeTheBuiltInDefault checks what becomes of each.
    writeFile(userConfig_ + "/themes/thin.json",
              "{\"schema\":\"zarn.theme.preset\",\"id\":\"thin\",\"skin\":{\"canvas\":\"#102030\",\"surface\":\"blue\"}}");
  }

  void builtInDocumentHasEveryField() {
    const QJsonObject presets = builtIn();
    // Together with the loop below, which finds a non-empty object for each of the 24 listed ids,
    // this count rules out a preset that is missing from kBuiltInOrder.
    QCOMPARE(presets.keys().size(), 24);
    const QStringList roles{"canvas", "surface", "raised", "selectionSurface", "border", "textPrimary",
                            "textSecondary", "accent", "accentText", "accentSubtle", "accentForeground",
                            "selectionText", "success", "warning", "warningSubtle", "danger", "geometryPin",
                            "geometryCurve", "geometryFill"};
    const QStringList chrome{"preset", "trim", "texture", "thickness", "shading", "radiusScale", "borderDepth",
                             "glossOpacity", "shadowScale", "sliderCap", "knobStyle"};
    // Maps each effect group to the members it must have. Only their presence is checked, not
    // their values.
    const QMap<QString, QStringList> effects{{"light", {"azimuth", "elevation", "intensity", "ambient"}},
                                             {"material", {"base", "grain", "reflectivity", "roughness", "edgeWear"}},
                                             {"bevel", {"outer", "inner", "inset", "pressedInset"}},
                                             {"textureOverlay", {"opacity", "scale", "contrast"}},
                                             {"shadow", {"opacity", "radius", "offsetX", "offsetY"}},
                                             {"highlight", {"opacity", "height", "softness"}}};
    // Lower-case digits fail too, and so does a missing role, because it reads as an empty text.
    const QRegularExpression six("^#[0-9A-F]{6}$");
    const QRegularExpression eight("^#[0-9A-F]{8}$");
    for (const QString& id : kBuiltInOrder) {
      const QJsonObject preset = presets.value(id).toObject();
      QVERIFY2(!preset.isEmpty(), qPrintable(id));
      QCOMPARE(preset.value("schema").toString(), QStringLiteral("zarn.theme.preset"));
      QCOMPARE(preset.value("id").toString(), id);
      QCOMPARE(preset.value("version").toInt(), 1);
      for (const char* field : {"name", "intent", "mode"}) QVERIFY2(!preset.value(field).toString().isEmpty(), field);
      const QJsonObject skin = preset.value("skin").toObject();
      for (const QString& role : roles) {
        const QString color = skin.value(role).toString();
        // Roles ending in Subtle carry their alpha as a fourth pair of digits, as in #C7AC7D1F
        // with alpha 1F; the others must have six digits.
        const bool subtle = role.endsWith("Subtle");
        QVERIFY2((subtle ? eight : six).match(color).hasMatch(), qPrintable(id + "/" + role + " " + color));
      }
      // These three colours are stored twice, in the status object and in the skin, so a change to
      // one must be made to the other. The skin's copy has already been shown to be a proper
      // colour, so two missing values cannot pass as equal.
      for (const char* state : {"success", "warning", "danger"}) {
        QCOMPARE(preset.value("status").toObject().value(state), skin.value(state));
      }
      const QJsonObject chromeObject = preset.value("chrome").toObject();
      for (const QString& field : chrome) QVERIFY2(chromeObject.contains(field), qPrintable(id + "/" + field));
      const QJsonObject effectObject = preset.value("effects").toObject();
      for (auto group = effects.cbegin(); group != effects.cend(); ++group) {
        // A missing group reads as an empty object, so it fails at its first member instead of
        // being skipped.
        for (const QString& key : group.value()) {
          QVERIFY2(effectObject.value(group.key()).toObject().contains(key), qPrintable(id + "/" + key));
        }
      }
      QCOMPARE(preset.value("components").toObject().size(), 13);
    }
    // This is the document's own order, with alpha last. definitionsAreBuiltOnceInQtsColourOrder
    // expects the same colour as #1FC7AC7D after conversion.
    QCOMPARE(presets.value("default").toObject().value("skin").toObject().value("accentSubtle").toString(),
             QStringLiteral("#C7AC7D1F"));
    QCOMPARE(presets.value("macAqua").toObject().value("chrome").toObject().value("thickness").toDouble(), 2.5);
    QVERIFY(presets.value("windowsXP").toObject().contains("darkLuna"));
  }

  void builtInIdsInTheirOrderThenCustom() {
    QStringList expected = kBuiltInOrder;
    // The document has no preset called custom; the id list adds it at the end. The order cannot
    // come from the parsed document either, since QJsonObject keeps its keys sorted.
    expected << "custom";
    QCOMPARE(themePresetIdList(builtIn()), expected);
  }

  void presetIds_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    // The first letter counts toward the limit: 1 + 63 = 64 passes, 1 + 64 = 65 does not.
    QTest::addRow("64 characters") << ("a" + QString(63, 'b')) << true;
    QTest::addRow("65 characters") << ("a" + QString(64, 'b')) << false;
    QTest::addRow("digit first") << "9lives" << false;
    QTest::addRow("dot") << "neon.glow" << false;
    QTest::addRow("underscore and dash") << "neon_glow-2" << true;
    QTest::addRow("empty") << "" << false;
  }
  void presetIds() {
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QCOMPARE(isValidThemePresetId(id), valid);
  }

  void userFilesOverTheBuiltIns() {
    QTemporaryDir config;
    QTemporaryDir data;
    const QString themes = config.path() + "/themes";
    // Without an id member the file name up to its first dot serves, here Retro. Retro.night would
    // not be a valid id because of the dot.
    writeFile(themes + "/Retro.night.json", "{\"schema\":\"zarn.theme.preset\",\"skin\":{}}");
    // Folders are searched at depth, the extension counts in any case, and blanks around an id are
    // ignored when it becomes the key.
    writeFile(themes + "/deep/er/THEME.JSON", "{\"schema\":\"zarn.theme.preset\",\"id\":\"  neon  \",\"skin\":{}}");
    // With no schema member at the top, the object is a collection whose keys serve as ids. An id
    // inside an entry beats its key, so b is stored as a and replaces the first a. Entry c has an
    // array for a skin and d is no object, so both are dropped.
    writeFile(themes + "/collection.json",
              "{\"a\":{\"skin\":{}},\"b\":{\"id\":\"a\",\"skin\":{\"canvas\":\"#0000FF\"}},\"c\":{\"skin\":[]},\"d\":3, "
        "\"aurora\":{\"skin\":{}},\"Beach\":{\"skin\":{}},\"coral\":{\"skin\":{}},\"custom\":{\"skin\":{}}}");
    // A user file may replace a built-in preset's content, but the id keeps its place in the
    // built-in order, as the prefix check below shows.
    writeFile(themes + "/default.json", "{\"schema\":\"zarn.theme.preset\",\"id\":\"default\",\"skin\":{\"canvas\":\"#111111\"}}");
    // A version other than 1 is no reason to refuse a file, while a missing skin is. The broken
    // file and the top-level array must not keep the others from loading.
    writeFile(themes + "/version2.json", "{\"schema\":\"zarn.theme.preset\",\"id\":\"v2\",\"version\":2,\"skin\":{}}");
    writeFile(themes + "/noskin.json", "{\"schema\":\"zarn.theme.preset\",\"id\":\"noskin\"}");
    writeFile(themes + "/broken.json", "{not json");
    writeFile(themes + "/list.json", "[1,2]");
    // The data location wins a clash with the configuration location.
    writeFile(config.path() + "/themes/clash.json", "{\"schema\":\"zarn.theme.preset\",\"id\":\"clash\",\"skin\":{\"canvas\":\"#000001\"}}");
    writeFile(data.path() + "/themes/clash.json", "{\"schema\":\"zarn.theme.preset\",\"id\":\"clash\",\"skin\":{\"canvas\":\"#000002\"}}");

    // The second folder is laid over the first, so the order of this list decides which clash.json
    // is kept.
    const QJsonObject merged = mergeUserThemePresets(builtIn(), {config.path(), data.path()});
    QVERIFY(merged.contains("Retro"));
    QVERIFY(merged.contains("neon"));
    QVERIFY(merged.contains("v2"));
    QVERIFY(!merged.contains("noskin") && !merged.contains("c") && !merged.contains("d"));
    QCOMPARE(merged.value("a").toObject().value("skin").toObject().value("canvas").toString(), QStringLiteral("#0000FF"));
    QCOMPARE(merged.value("default").toObject().value("skin").toObject().value("canvas").toString(), QStringLiteral("#111111"));
    QCOMPARE(merged.value("clash").toObject().value("skin").toObject().value("canvas").toString(), QStringLiteral("#000002"));
    // The stored object keeps its own id member as written.
    QCOMPARE(merged.value("neon").toObject().value("id").toString(), QStringLiteral("  neon  "));

    const QStringList ids = themePresetIdList(merged);
    QCOMPARE(ids.mid(0, kBuiltInOrder.size()), kBuiltInOrder);
    const QStringList rest = ids.mid(kBuiltInOrder.size());
    // User ids are sorted without regard to case; by character code Beach and Retro would come
    // before a. The collection's own entry named custom adds no second custom, which still comes
    // once and last.
    QCOMPARE(rest, (QStringList{"a", "aurora", "Beach", "clash", "coral", "neon", "Retro", "v2", "custom"}));
  }

  void sizeLimitIsOneMebibyte() {
    QTemporaryDir config;
    const QByteArray head = "{\"schema\":\"zarn.theme.preset\",\"id\":\"big\",\"skin\":{},\"pad\":\"";
    const QByteArray tail = "\"}";
    // The padding fills what head and tail leave of 1048576 bytes, so the file is exactly at the
    // limit and must still load.
    QByteArray exact = head + QByteArray(1048576 - head.size() - tail.size(), 'x') + tail;
    QCOMPARE(exact.size(), 1048576);
    writeFile(config.path() + "/themes/big.json", exact);
    QVERIFY(mergeUserThemePresets({}, {config.path()}).contains("big"));
    // The extra byte goes inside the padding string, so the JSON stays valid and only the size can
    // be the reason for refusal. The insert changes exact itself.
    writeFile(config.path() + "/themes/big.json", exact.insert(head.size(), 'x'));
    QVERIFY(!mergeUserThemePresets({}, {config.path()}).contains("big"));
  }

  // A preset that lacks roles or spells one badly must not hand empty or
  // foreign colour texts to the interface.
  void missingRolesTakeTheBuiltInDefault() {
    QVERIFY(themePresetCatalog().contains("thin"));
    QVERIFY(themePresetCatalogIds().contains("thin"));
    const QVariantMap palette = themePresetSkinColors(QStringLiteral("thin"));
    // The palette has its full 15 roles although the preset gives only two, one of them unusable.
    QCOMPARE(palette.size(), 15);
    QCOMPARE(palette.value("canvas").toString(), QStringLiteral("#102030"));
    // Qt knows blue as a colour name, but a preset's role must be written as hash and digits, so
    // the default's surface is used instead.
    QCOMPARE(palette.value("surface").toString(), QStringLiteral("#15222C"));
    QCOMPARE(palette.value("textPrimary").toString(), QStringLiteral("#F4F5F7"));
    QCOMPARE(palette.value("venueRegular").toString(), QStringLiteral("#227BD2"));
    QCOMPARE(themePresetSkinColors(QStringLiteral("no such")), themePresetSkinColors(QStringLiteral("default")));
  }

  // Start-up converts one section without the index: it must read as the index does.
  void oneSectionReadsAsTheIndex() {
    // Must hold before the first call of themePresetIndex in the process, which is the one in the
    // comparison loop below.
    QCOMPARE(themePresetIndexBuilds(), 0);
    QHash<QString, QVariantMap> sections;
    // The absent id puts an unknown preset through the same comparison, so both ways must agree on
    // that as well.
    const QStringList ids = themePresetCatalog().keys() << QStringLiteral("absent");
    for (const QString& id : ids) {
      // The sections are collected before the index exists, since reading them afterwards could
      // not show that they do without it. The unchanged counter below confirms it.
      sections.insert(id + "/darkSkin", themePresetSection(id, QStringLiteral("darkSkin")));
      sections.insert(id + "/skin", themePresetSection(id, QStringLiteral("skin")));
    }
    QCOMPARE(themePresetIndexBuilds(), 0);
    // Guards against a comparison that passes because both sides are empty.
    QVERIFY(!sections.value("winamp/darkSkin").isEmpty());
    for (const QString& id : ids) {
      for (const QString section : {QStringLiteral("darkSkin"), QStringLiteral("skin")}) {
        QCOMPARE(sections.value(id + "/" + section), themePresetIndex().value(id).value(section).toMap());
        // Asks again now that the index exists: the answer must not depend on whether it has been
        // built.
        QCOMPARE(themePresetSection(id, section), sections.value(id + "/" + section));
      }
    }
  }

  void definitionsAreBuiltOnceInQtsColourOrder() {
    const QVariantMap definition = themeDefinitionFromIndex(themePresetIndex(), QStringLiteral("default"));
    QCOMPARE(definition.value("skin").toMap().value("accentSubtle").toString(), QStringLiteral("#1FC7AC7D"));
    // An unknown id yields the whole default definition, not an empty map.
    QCOMPARE(themeDefinitionFromIndex(themePresetIndex(), QStringLiteral("absent")), definition);
    // One build covers this test's two calls and those of the test before it, so later calls reuse
    // the index.
    QCOMPARE(themePresetIndexBuilds(), 1);
  }

  void optionLists() {
    QCOMPARE(chromeTextureOptions().size(), 14);
    QCOMPARE(chromeTextureOptions().at(0).toMap().value("title").toString(), QStringLiteral("None"));
    QCOMPARE(chromeTextureOptions().at(1).toMap().value("title").toString(), QStringLiteral("Auto"));
    // The ids start with automatic and then none, while the options show None before Auto. A
    // position in one list is therefore no position in the other; match by id.
    QCOMPARE(chromeTextureIds().mid(0, 2), (QStringList{"automatic", "none"}));
    QCOMPARE(chromePresetOptions().size(), 8);
    // Both automatic and an unknown id give back the accent passed in, so a stale setting still
    // yields a colour.
    QCOMPARE(chromeTrimColor("automatic", "#4F9BFF"), QStringLiteral("#4F9BFF"));
    QCOMPARE(chromeTrimColor("gold", "#4F9BFF"), QStringLiteral("#D4A72C"));
    QCOMPARE(chromeTrimColor("unknown", "#4F9BFF"), QStringLiteral("#4F9BFF"));
    // Checks one direction: an id offered to the user must be a known one. A known id without an
    // option row would go unnoticed here.
    for (const QVariant& row : chromeTrimOptions()) QVERIFY(chromeTrimIds().contains(row.toMap().value("id").toString()));
  }
};

QTEST_GUILESS_MAIN(ThemePresetsTest)
#include "tst_theme_presets.moc"
