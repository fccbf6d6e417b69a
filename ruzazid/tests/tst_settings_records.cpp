// The appearance, media folder, interface and general records: each read
// from a native store written as INI text, written back and read again, and
// read from portable sections, by the rows of their Parts' tables; and a
// store as an older version left it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "ini_store_files.h"

#include <memory>

#include "appearance/appearance_options.h"
#include "settings/appearance_settings.h"
#include "settings/general_settings.h"
#include "settings/interface_settings.h"
#include "settings/media_folder_settings.h"
#include "settings/portable_members.h"

using namespace zarn::qtquick;

namespace {

// The lists are matched to the members of AppearanceOptionIds by position, so their order has to
// follow that type. A swapped pair would have the reader check one setting against the choices of
// another.
AppearanceOptionIds appearanceIds() {
  return {themePresetIds(), skinPresetIds(), chromePresetIds(), chromeTrimIds(), chromeTextureIds()};
}

QJsonObject json(const char* text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  // A fixture with a syntax error ends the whole run. Otherwise it would turn into an empty
  // object, and rows that expect a fallback could pass without testing anything.
  if (error.error != QJsonParseError::NoError) qFatal("bad fixture %s", text);
  return document.object();
}

// What the palette source answers for a preset: its name in every role, so
// a test sees which preset the palette came from.
QVariantMap namedPalette(const QString& preset) {
  return {{QStringLiteral("canvas"), QStringLiteral("palette of ") + preset}};
}

}  // namespace

// Most tests here are tables: a _data function supplies the rows, and the test of the same name
// runs once per row, reads one record and compares the single field that the row names. Native
// rows hold INI text, portable rows hold JSON. The records that the reader starts from are given
// values unlike the usual fallbacks, so a row tells whether a rejected value leads to the current
// setting or to a fixed default.
class SettingsRecordsTest : public QObject {
  Q_OBJECT

  IniStoreFiles stores_;

  std::unique_ptr<QSettings> storeWith(const QByteArray& ini) { return stores_.storeWith(ini); }

 private slots:
  // When this check fails, Qt Test runs none of the test functions, so no row is judged against a
  // store that could not be created.
  void initTestCase() { QVERIFY(stores_.isValid()); }

  // ---- Appearance ----

  void appearanceNative_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    // A QVariant column lets one table hold text and numbers. The expected value must have the
    // type of the field it is compared with, hence 5.0 and not 5 for the thickness.
    QTest::addColumn<QVariant>("expected");
    // Mode words are matched by exact case, so "Dark" is unknown and gives "system" instead of
    // being read as "dark".
    QTest::addRow("mode in capitals") << QByteArray("[appearance]\nmode=Dark\n") << "mode" << QVariant("system");
    QTest::addRow("dark mode") << QByteArray("[appearance]\nmode=dark\n") << "mode" << QVariant("dark");
    // The animation mode is trimmed before it is matched, though its case still counts: "  quick "
    // is accepted, while QUICK in the next row falls to "subtle".
    QTest::addRow("animation with blanks") << QByteArray("[appearance]\nanimationMode=\"  quick \"\n") << "animation"
                                           << QVariant("quick");
    QTest::addRow("animation in capitals") << QByteArray("[appearance]\nanimationMode=QUICK\n") << "animation"
                                           << QVariant("subtle");
    QTest::addRow("unknown animation") << QByteArray("[appearance]\nanimationMode=fast\n") << "animation"
                                       << QVariant("subtle");
    QTest::addRow("hover Yes") << QByteArray("[appearance]\nshowChromeUponHover=Yes\n") << "hover" << QVariant("always");
    // Unlike the animation mode, this value is not trimmed. A leading blank alone makes "yes"
    // unknown, and the result is "always".
    QTest::addRow("hover with a blank") << QByteArray("[appearance]\nshowChromeUponHover=\" yes\"\n") << "hover"
                                        << QVariant("always");
    QTest::addRow("hover no") << QByteArray("[appearance]\nshowChromeUponHover=no\n") << "hover" << QVariant("no");
    QTest::addRow("lower-case accent") << QByteArray("[appearance]\naccentColor=#0a84ff\n") << "accent"
                                       << QVariant("#0A84FF");
    // A malformed accent leaves the current colour in place, here the #123456 that the test sets
    // beforehand. A valid one is stored in capitals, as the row above shows.
    QTest::addRow("accent without #") << QByteArray("[appearance]\naccentColor=0A84FF\n") << "accent"
                                      << QVariant("#123456");
    QTest::addRow("accent of five digits") << QByteArray("[appearance]\naccentColor=#0A84F\n") << "accent"
                                           << QVariant("#123456");
    // A missing base preset becomes "default" even though the current record says "other", so this
    // field does not fall back to the current value as the accent does.
    QTest::addRow("missing base preset") << QByteArray("") << "base" << QVariant("default");
    QTest::addRow("unknown skin preset") << QByteArray("[appearance]\nskinPreset=Ocean\n") << "skin"
                                         << QVariant("default");
    QTest::addRow("custom skin preset") << QByteArray("[appearance]\nskinPreset=custom\n") << "skin"
                                        << QVariant("custom");
    // The thickness is held between 1.0 and 5.0: 9 becomes 5.0, and 0.2 in the next row becomes
    // 1.0.
    QTest::addRow("thickness above") << QByteArray("[appearance]\nchromeThickness=9\n") << "thickness" << QVariant(5.0);
    QTest::addRow("thickness below") << QByteArray("[appearance]\nchromeThickness=0.2\n") << "thickness"
                                     << QVariant(1.0);
    // NaN compares false with both limits, so clamping alone cannot deal with it. The reader
    // returns 2.0, the current thickness set by the test.
    QTest::addRow("thickness not finite") << QByteArray("[appearance]\nchromeThickness=nan\n") << "thickness"
                                          << QVariant(2.0);
    QTest::addRow("shading below") << QByteArray("[appearance]\nchromeShading=-1\n") << "shading" << QVariant(0.0);
    QTest::addRow("unknown trim") << QByteArray("[appearance]\nchromeTrim=Gold\n") << "trim" << QVariant("automatic");
    QTest::addRow("known texture") << QByteArray("[appearance]\nchromeTexture=enamel\n") << "texture"
                                   << QVariant("enamel");
    // A long name is cut, not refused: of 100 letters the first 80 remain.
    QTest::addRow("long profile name") << QByteArray("[profile]\nname=" + QByteArray(100, 'n') + "\n") << "profile"
                                       << QVariant(QString(80, QLatin1Char('n')));
    // A name made only of blanks counts as no name at all and becomes "Default".
    QTest::addRow("profile name of blanks") << QByteArray("[profile]\nname=\"   \"\n") << "profile"
                                            << QVariant("Default");
  }

  void appearanceNative() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    // These three values differ from what the reader falls back to by itself. That difference is
    // what separates "kept the current value" from "went to the default" in the rows above.
    AppearanceSettings current;
    current.accentColor = QStringLiteral("#123456");
    current.themeBasePreset = QStringLiteral("other");
    current.chromeThickness = 2.0;
    const auto store = storeWith(ini);
    const AppearanceSettings read =
        readAppearanceSettings(*store, current, appearanceIds(), themePresetSkinColors(QStringLiteral("default")));
    // The keys are the short names used in the table's field column. A name missing from this map
    // would give an invalid QVariant, so a new row with a new field needs an entry here, or it
    // fails whatever was read.
    const QVariantMap fields{{"mode", read.appearanceMode},     {"animation", read.animationMode},
                             {"hover", read.showChromeUponHover}, {"accent", read.accentColor},
                             {"base", read.themeBasePreset},    {"skin", read.skinPreset},
                             {"thickness", read.chromeThickness}, {"shading", read.chromeShading},
                             {"trim", read.chromeTrim},         {"texture", read.chromeTexture},
                             {"profile", read.profileName}};
    QCOMPARE(fields.value(field), expected);
  }

  void appearanceMissingPaletteIsTheDefaultPresets() {
    AppearanceSettings current;
    // The current palette holds a colour that must not come through. With none in the store, the
    // reader takes the palette passed as its last argument and not the operator's current one.
    current.customSkinColors = {{QStringLiteral("canvas"), QStringLiteral("#000001")}};
    const auto store = storeWith("");
    const QVariantMap palette = themePresetSkinColors(QStringLiteral("default"));
    QCOMPARE(readAppearanceSettings(*store, current, appearanceIds(), palette).customSkinColors, palette);
  }

  void appearanceRoundTrip() {
    AppearanceSettings written;
    written.profileName = QStringLiteral("Friday DJ");
    written.appearanceMode = QStringLiteral("dark");
    written.animationMode = QStringLiteral("long");
    written.accentColor = QStringLiteral("#40C8E0");
    written.skinPreset = QStringLiteral("custom");
    // "success" survives the native store, although the portable reader drops it, as the portable
    // round trip further down shows.
    written.customSkinColors = {{QStringLiteral("canvas"), QStringLiteral("#112233")},
                                {QStringLiteral("success"), QStringLiteral("#00FF00")}};
    written.chromePreset = QStringLiteral("matrix");
    written.chromeTrim = QStringLiteral("gold");
    written.chromeTexture = QStringLiteral("neonGrain");
    // Thickness and shading have to lie inside the reader's limits, or clamping would change them
    // and the round trip would fail for the wrong reason.
    written.chromeThickness = 3.5;
    written.chromeShading = 0.125;
    // Effects and metrics are maps within maps, so this also checks that the nesting and the
    // numbers inside survive being stored as text.
    written.themeEffects = {{QStringLiteral("light"), QVariantMap{{QStringLiteral("angle"), 4.5}}}};
    written.themeComponentMetrics = {{QStringLiteral("button"), QVariantMap{{QStringLiteral("radius"), 6.0}}}};
    written.showChromeUponHover = QStringLiteral("yes");
    const auto store = storeWith("");
    writeAppearanceSettings(*store, written);
    store->sync();
    QSettings reread(store->fileName(), QSettings::IniFormat);
    // The read starts from a default record and an empty fallback palette, so nothing of the
    // written record can reach the result except through the store.
    const AppearanceSettings read = readAppearanceSettings(reread, AppearanceSettings(), appearanceIds(), {});
    QCOMPARE(read.profileName, written.profileName);
    QCOMPARE(read.appearanceMode, written.appearanceMode);
    QCOMPARE(read.animationMode, written.animationMode);
    QCOMPARE(read.accentColor, written.accentColor);
    QCOMPARE(read.skinPreset, written.skinPreset);
    QCOMPARE(read.customSkinColors, written.customSkinColors);
    QCOMPARE(read.chromePreset, written.chromePreset);
    QCOMPARE(read.chromeTrim, written.chromeTrim);
    QCOMPARE(read.chromeTexture, written.chromeTexture);
    QCOMPARE(read.chromeThickness, written.chromeThickness);
    QCOMPARE(read.chromeShading, written.chromeShading);
    QCOMPARE(read.themeEffects, written.themeEffects);
    QCOMPARE(read.themeComponentMetrics, written.themeComponentMetrics);
    QCOMPARE(read.showChromeUponHover, written.showChromeUponHover);
  }

  void appearancePortable_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // Without a usable accentColor, the accent's name is translated into its colour: "teal" gives
    // #40C8E0.
    QTest::addRow("empty accent, named teal") << QByteArray("{\"accentColor\": \"\", \"accent\": \"teal\"}") << "accent"
                                              << QVariant("#40C8E0");
    // Accent names are matched by exact case. "Teal" names no colour, and with the other sources
    // exhausted the current #123456 stays.
    QTest::addRow("accent name in capitals") << QByteArray("{\"accentColor\": \"\", \"accent\": \"Teal\"}") << "accent"
                                             << QVariant("#123456");
    // The sources are tried in order: accentColor, then the accent inside "skin", then the named
    // accent. Here the first one wins over "blue", and in the next row the second one does. The
    // colour comes back in capitals.
    QTest::addRow("accent colour first") << QByteArray("{\"accentColor\": \"#c7ac7d\", \"accent\": \"blue\"}") << "accent"
                                         << QVariant("#C7AC7D");
    QTest::addRow("skin accent next") << QByteArray("{\"skin\": {\"accent\": \"#ff375f\"}, \"accent\": \"blue\"}")
                                      << "accent" << QVariant("#FF375F");
    QTest::addRow("theme Light") << QByteArray("{\"theme\": \"Light\"}") << "mode" << QVariant("system");
    QTest::addRow("theme dark") << QByteArray("{\"theme\": \"dark\"}") << "mode" << QVariant("dark");
    // A value of the wrong JSON type is treated like an unknown word and gives "system".
    QTest::addRow("theme as a number") << QByteArray("{\"theme\": 1}") << "mode" << QVariant("system");
    QTest::addRow("thickness clamped") << QByteArray("{\"chromeThickness\": 12}") << "thickness" << QVariant(5.0);
    // Text is not converted into a number here: "3" gives 1.0 and not 3.0. The native reader has
    // to parse text, because INI files hold nothing else.
    QTest::addRow("thickness as text") << QByteArray("{\"chromeThickness\": \"3\"}") << "thickness" << QVariant(1.0);
    QTest::addRow("unknown chrome preset") << QByteArray("{\"chromePreset\": \"Aqua\"}") << "chrome"
                                           << QVariant("system");
    // The effects are cleaned entry by entry: the angle 42 is limited to 10, the key "9x" is
    // dropped, and "bad" goes because its value is not an object. What is valid beside them stays.
    QTest::addRow("effects sanitised") << QByteArray("{\"themeEffects\": {\"light\": {\"angle\": 42, \"9x\": 1}, \"bad\": 3}}")
                                       << "effects" << QVariant(QVariantMap{{"light", QVariantMap{{"angle", 10.0}}}});
    // A member of the wrong type empties the effects. The current record holds a "shadow" entry,
    // so keeping the old effects would show up as a difference.
    QTest::addRow("effects not an object") << QByteArray("{\"themeEffects\": [1]}") << "effects"
                                           << QVariant(QVariantMap());
  }

  void appearancePortable() {
    QFETCH(QByteArray, section);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    AppearanceSettings current;
    current.accentColor = QStringLiteral("#123456");
    current.themeEffects = {{QStringLiteral("shadow"), QVariantMap{{QStringLiteral("depth"), 1.0}}}};
    const AppearanceSettings read =
        readAppearancePortableSection(json(section.constData()), current, appearanceIds(), namedPalette);
    const QVariantMap fields{{"accent", read.accentColor},         {"mode", read.appearanceMode},
                             {"thickness", read.chromeThickness},  {"chrome", read.chromePreset},
                             {"effects", read.themeEffects}};
    QCOMPARE(fields.value(field), expected);
  }

  // The custom palette: a custom skin takes the roles it names, anything
  // else takes the base preset's palette, and a section that names neither
  // the skin nor its palette keeps the operator's custom colours.
  void appearancePortablePalette_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QVariantMap>("expected");
    const QVariantMap base = namedPalette(QStringLiteral("default"));
    // Two roles, so that a row can tell the current palette being kept from it being replaced or
    // merged.
    const QVariantMap kept{{QStringLiteral("canvas"), QStringLiteral("#ABCDEF")},
                           {QStringLiteral("border"), QStringLiteral("#010203")}};
    // The named role replaces the whole palette. The current "border" colour is not merged in, so
    // the result holds "canvas" alone.
    QTest::addRow("custom with one role") << QByteArray("{\"skinPreset\": \"custom\", \"skin\": {\"canvas\": \"#112233\"}}")
                                          << QVariantMap{{"canvas", "#112233"}};
    // "success" is not one of the roles read from a section, so the skin names nothing usable and
    // the base preset's palette is taken, as if "skin" were absent.
    QTest::addRow("custom, role outside the twelve")
        << QByteArray("{\"skinPreset\": \"custom\", \"skin\": {\"success\": \"#112233\"}}") << base;
    QTest::addRow("custom without skin") << QByteArray("{\"skinPreset\": \"custom\"}") << base;
    QTest::addRow("custom, skin an array") << QByteArray("{\"skinPreset\": \"custom\", \"skin\": []}") << base;
    // "red" is not a valid colour, so this role falls back to the base palette's entry. The
    // capitals show that the fallback goes through the same upper-casing as a colour from the
    // section: "palette of default" becomes "PALETTE OF DEFAULT".
    QTest::addRow("custom, bad colour falls back") << QByteArray("{\"skinPreset\": \"custom\", \"skin\": {\"canvas\": \"red\"}}")
                                                   << QVariantMap{{"canvas", "PALETTE OF DEFAULT"}};
    // The colours in "skin" count only for a custom skin. With any known preset such as "default"
    // they are ignored in favour of the base palette.
    QTest::addRow("not custom") << QByteArray("{\"skinPreset\": \"default\", \"skin\": {\"canvas\": \"#112233\"}}") << base;
    QTest::addRow("nothing about the skin") << QByteArray("{\"theme\": \"dark\"}") << kept;
    QTest::addRow("empty section") << QByteArray("{}") << kept;
  }

  void appearancePortablePalette() {
    QFETCH(QByteArray, section);
    QFETCH(QVariantMap, expected);
    AppearanceSettings current;
    // The current skin is already custom, so the rows whose section says nothing about the skin
    // have operator colours to lose.
    current.skinPreset = QStringLiteral("custom");
    current.customSkinColors = {{QStringLiteral("canvas"), QStringLiteral("#ABCDEF")},
                                {QStringLiteral("border"), QStringLiteral("#010203")}};
    QCOMPARE(readAppearancePortableSection(json(section.constData()), current, appearanceIds(), namedPalette)
                 .customSkinColors,
             expected);
  }

  void appearancePortableRoundTrip() {
    AppearanceSettings written;
    written.skinPreset = QStringLiteral("custom");
    written.customSkinColors = {{QStringLiteral("canvas"), QStringLiteral("#112233")},
                                {QStringLiteral("success"), QStringLiteral("#00FF00")}};
    const QJsonObject section = writeAppearancePortableSection(written);
    // The section carries the accent both as a name and as a colour. The name stays "blue" beside
    // #C7AC7D, so a reader has to prefer the colour or it would change the accent.
    QCOMPARE(section.value(QStringLiteral("accent")).toString(), QStringLiteral("blue"));
    QCOMPARE(section.value(QStringLiteral("accentColor")).toString(), QStringLiteral("#C7AC7D"));
    QCOMPARE(section.value(QStringLiteral("skin")).toObject().value(QStringLiteral("success")).toString(),
             QStringLiteral("#00FF00"));
    QCOMPARE(section.value(QStringLiteral("skin")).toObject().value(QStringLiteral("accent")).toString(),
             QStringLiteral("#C7AC7D"));
    // The profile name belongs to the native store only. A section that carried it would rename
    // the profile of whoever imports it.
    QVERIFY(!section.contains(QStringLiteral("profileName")));
    AppearanceSettings current;
    // Black is used nowhere in the section, so the accent checked below can only have come from
    // the section.
    current.accentColor = QStringLiteral("#000000");
    const AppearanceSettings read = readAppearancePortableSection(section, current, appearanceIds(), namedPalette);
    QCOMPARE(read.accentColor, QStringLiteral("#C7AC7D"));
    // "success" is written but not one of the roles read back.
    QCOMPARE(read.customSkinColors,
             (QVariantMap{{"canvas", "#112233"}, {"accent", "#C7AC7D"}}));
  }

  // ---- Media folders ----

  void mediaFoldersNative_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("active");
    // A store that knows only the single folder is brought up to date on reading: that folder
    // becomes the sole entry of both lists.
    QTest::addRow("single folder only") << QByteArray("[library]\nmediaFolder=/srv/karaoke\n") << "/srv/karaoke"
                                        << QStringList{"/srv/karaoke"} << QStringList{"/srv/karaoke"};
    // @Invalid() is how QSettings writes an empty list. The key is present, so having no active
    // folder is a choice to respect and not a gap to fill. The single folder then comes from the
    // full list, "/a".
    QTest::addRow("empty active list kept")
        << QByteArray("[library]\nmediaFolders=/a, /b\nactiveMediaFolders=@Invalid()\n") << "/a"
        << QStringList{"/a", "/b"} << QStringList{};
    // Paths are normalised before they are compared. The file URL, the trailing slash and the
    // "/./" spelling all become /srv/k, so four entries shrink to two. The first active folder,
    // /srv/x, becomes the single folder.
    QTest::addRow("file URL and duplicates")
        << QByteArray("[library]\nmediaFolders=file:///srv/k, /srv/k/, /srv/./k, /srv/x\nactiveMediaFolders=/srv/x\n")
        << "/srv/x" << QStringList{"/srv/k", "/srv/x"} << QStringList{"/srv/x"};
    // Four backslashes in this source are two in the INI file, which QSettings unescapes to one.
    // On Linux a backslash is an ordinary character in a name, so it must not be turned into a
    // slash.
    QTest::addRow("backslash is a name byte")
        << QByteArray("[library]\nmediaFolders=\"/srv/a\\\\b\"\nactiveMediaFolders=\"/srv/a\\\\b\"\n") << "/srv/a\\b"
        << QStringList{"/srv/a\\b"} << QStringList{"/srv/a\\b"};
    // The active list is not cut down to the known folders, and the known folders are not extended
    // by it: /z stays active and becomes the single folder while the list remains "/a".
    QTest::addRow("active folder outside the list survives")
        << QByteArray("[library]\nmediaFolders=/a\nactiveMediaFolders=/z\n") << "/z" << QStringList{"/a"}
        << QStringList{"/z"};
    // An empty store gives empty lists and not the "/current" folders passed in, so the current
    // record is no fallback for folders.
    QTest::addRow("nothing stored") << QByteArray("") << "" << QStringList{} << QStringList{};
  }

  void mediaFoldersNative() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, folder);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, active);
    MediaFolderSettings current{QString(), {QStringLiteral("/current")}, {QStringLiteral("/current")}};
    const auto store = storeWith(ini);
    const MediaFolderSettings read = readMediaFolderSettings(*store, current);
    QCOMPARE(read.mediaFolder, folder);
    QCOMPARE(read.folders, folders);
    QCOMPARE(read.activeFolders, active);
    // Written and read again, the record stands (once the single folder
    // is in the list, which the next read makes it).
    if (!read.mediaFolder.isEmpty() && !read.folders.contains(read.mediaFolder)) return;
    writeMediaFolderSettings(*store, read);
    store->sync();
    QSettings reread(store->fileName(), QSettings::IniFormat);
    const MediaFolderSettings again = readMediaFolderSettings(reread, MediaFolderSettings());
    QCOMPARE(again.folders, read.folders);
    QCOMPARE(again.activeFolders, read.activeFolders);
    QCOMPARE(again.mediaFolder, read.mediaFolder);
  }

  void mediaFoldersPortable_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("active");
    // The entry for the running platform wins over "folder", so /x appears nowhere. /srv/y/ loses
    // its slash and is added to the list, but the single folder is the first of the list, "/a", as
    // nothing is active.
    QTest::addRow("this platform's folder first")
        << QByteArray("{\"folder\": \"/x\", \"foldersByPlatform\": {\"linux\": \"/srv/y/\"}, \"folders\": [\"/a\"], \"activeFolders\": []}")
        << "/a" << QStringList{"/a", "/srv/y"} << QStringList{};
    // The document has no entry for linux, so "folder" is used. A Windows path counts as absolute
    // on any platform and is added to the current folders, but it does not become the single
    // folder.
    QTest::addRow("another platform's document")
        << QByteArray("{\"folder\": \"D:\\\\Karaoke\", \"foldersByPlatform\": {\"windows\": \"D:\\\\Karaoke\"}, \"activeFolders\": []}")
        << "/n1" << QStringList{"/n1", "/n2", "D:\\Karaoke"} << QStringList{};
    // "music" is relative and refused, and the current folder /n1 takes its place. That is why /n1
    // turns up behind "/a" in a list that did not name it.
    QTest::addRow("relative folder refused")
        << QByteArray("{\"folder\": \"music\", \"folders\": [\"/a\"], \"activeFolders\": [\"/a\"]}") << "/a"
        << QStringList{"/a", "/n1"} << QStringList{"/a"};
    // Members that are absent leave the current lists alone, so a section about other settings
    // cannot wipe the folders.
    QTest::addRow("no lists keeps both")
        << QByteArray("{\"fullRefreshAtStartup\": true}") << "/n1" << QStringList{"/n1", "/n2"}
        << QStringList{"/n1"};
    // Without an active list in the section, the single folder is added to both current lists.
    // Where the section does bring an active list, as in the rows above, the folder joins the
    // known folders only.
    QTest::addRow("only a single folder")
        << QByteArray("{\"folder\": \"/old\"}") << "/n1" << QStringList{"/n1", "/n2", "/old"}
        << QStringList{"/n1", "/old"};
    // Text instead of an array, or an object instead of an array, counts as absent, so the current
    // lists stay as they are.
    QTest::addRow("lists of the wrong type") << QByteArray("{\"folders\": \"/a\", \"activeFolders\": {\"x\": 1}}")
                                             << "/n1" << QStringList{"/n1", "/n2"} << QStringList{"/n1"};
    // Of five entries only one remains: the number, the null and the empty text are dropped, and
    // "/a/" is the same folder as "/a". /n1 follows because the section names no folder of its
    // own.
    QTest::addRow("non-string entries dropped")
        << QByteArray("{\"folders\": [\"/a\", 3, null, \"\", \"/a/\"], \"activeFolders\": [\"/a\"]}") << "/a"
        << QStringList{"/a", "/n1"} << QStringList{"/a"};
  }

  void mediaFoldersPortable() {
    QFETCH(QByteArray, section);
    QFETCH(QString, folder);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, active);
    const MediaFolderSettings current{QStringLiteral("/n1"), {QStringLiteral("/n1"), QStringLiteral("/n2")},
                                      {QStringLiteral("/n1")}};
    // The platform name and the test for absolute paths are passed in, so the result does not
    // depend on the machine that runs the test.
    const MediaFolderSettings read = readMediaFolderPortableSection(
        json(section.constData()), QStringLiteral("linux"), current, isPortableAbsolutePath);
    QCOMPARE(read.mediaFolder, folder);
    QCOMPARE(read.folders, folders);
    QCOMPARE(read.activeFolders, active);
  }

  void mediaFoldersPortableWrite() {
    // A relative folder means nothing on another machine, so it is written as empty text in both
    // places instead of being exported or made absolute.
    const MediaFolderSettings relative{QStringLiteral("music"), {QStringLiteral("/a")}, {}};
    const QJsonObject refused = writeMediaFolderPortableSection(relative, QStringLiteral("linux"), isPortableAbsolutePath);
    QCOMPARE(refused.value(QStringLiteral("folder")).toString(), QString());
    QCOMPARE(refused.value(QStringLiteral("foldersByPlatform")).toObject().value(QStringLiteral("linux")).toString(),
             QString());
    // The writer normalises as well: "/srv//k/" leaves as /srv/k. It is then the same text as the
    // list entry, and reading the section back yields one folder and not two.
    const MediaFolderSettings absolute{QStringLiteral("/srv//k/"), {QStringLiteral("/srv/k")}, {QStringLiteral("/srv/k")}};
    const QJsonObject section = writeMediaFolderPortableSection(absolute, QStringLiteral("linux"), isPortableAbsolutePath);
    QCOMPARE(section.value(QStringLiteral("folder")).toString(), QStringLiteral("/srv/k"));
    QCOMPARE(section.value(QStringLiteral("activeFolders")).toArray(), QJsonArray{QStringLiteral("/srv/k")});
    const MediaFolderSettings read =
        readMediaFolderPortableSection(section, QStringLiteral("linux"), MediaFolderSettings(), isPortableAbsolutePath);
    QCOMPARE(read.mediaFolder, QStringLiteral("/srv/k"));
    QCOMPARE(read.folders, QStringList{QStringLiteral("/srv/k")});
  }

  // ---- Interface ----

  void interfaceNative_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("screens");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The font size is held between 11 and 26, so 40 becomes 26 and 5 becomes 11.
    QTest::addRow("font above") << QByteArray("[application]\nfontSize=40\n") << 1 << "font" << QVariant(26);
    QTest::addRow("font below") << QByteArray("[application]\nfontSize=5\n") << 1 << "font" << QVariant(11);
    // A word that is no number ends at the lower limit, 11, and not at the first-run size of 13.
    // The control height behaves the same way and gives 24.
    QTest::addRow("font as a word") << QByteArray("[application]\nfontSize=big\n") << 1 << "font" << QVariant(11);
    QTest::addRow("height above") << QByteArray("[interface]\ncontrolHeight=100\n") << 1 << "height" << QVariant(72);
    QTest::addRow("height as a word") << QByteArray("[interface]\ncontrolHeight=tall\n") << 1 << "height"
                                      << QVariant(24);
    QTest::addRow("panel font above") << QByteArray("[interface]\npanelControlFontSize=33\n") << 1 << "panel"
                                      << QVariant(32);
    QTest::addRow("scale above") << QByteArray("[interface]\ncontrolWidthScale=3.5\n") << 1 << "scale"
                                 << QVariant(2.0);
    QTest::addRow("scale below") << QByteArray("[interface]\ncontrolWidthScale=0.1\n") << 1 << "scale"
                                 << QVariant(0.75);
    // Infinity is not treated as a very large number: the result is 1.2, the first-run scale, and
    // not the upper limit 2.0.
    QTest::addRow("scale infinite") << QByteArray("[interface]\ncontrolWidthScale=inf\n") << 1 << "scale"
                                    << QVariant(1.2);
    // Screens are counted from 0, so with two of them the highest index is 1 and a stored 3 is
    // pulled back to it. This covers a screen that was unplugged since the last run.
    QTest::addRow("screen beyond two") << QByteArray("[application]\ndialogScreenIndex=3\n") << 2 << "screen"
                                       << QVariant(1);
    // -1 stands for choosing the screen automatically and is the lowest value, so -7 becomes -1.
    QTest::addRow("screen below auto") << QByteArray("[application]\ndialogScreenIndex=-7\n") << 2 << "screen"
                                       << QVariant(-1);
    // With no screens the highest index is 0 - 1 = -1, so even index 0 ends up as automatic.
    QTest::addRow("screen with none") << QByteArray("[application]\ndialogScreenIndex=0\n") << 0 << "screen"
                                      << QVariant(-1);
    QTest::addRow("pane above") << QByteArray("[application]\nsettingsPaneIndex=25\n") << 1 << "pane" << QVariant(16);
    // The window mode is trimmed but matched by exact case: " fullscreen " is accepted and
    // FULLSCREEN becomes "maximized".
    QTest::addRow("fullscreen with blanks") << QByteArray("[application]\nwindowOpenMode=\" fullscreen \"\n") << 1
                                            << "window" << QVariant("fullscreen");
    QTest::addRow("fullscreen in capitals") << QByteArray("[application]\nwindowOpenMode=FULLSCREEN\n") << 1
                                            << "window" << QVariant("maximized");
    // An area without a mode of its own follows the general one. The toolbar does so as well,
    // although the current record has "text" for it.
    QTest::addRow("general mode for every area") << QByteArray("[application]\ncommandLabelMode=icon\n") << 1
                                                 << "areas" << QVariant("icon icon icon icon icon icon");
    // An unknown general mode first becomes "both", and the areas then inherit that result and not
    // the raw word.
    QTest::addRow("label mode in capitals") << QByteArray("[application]\ncommandLabelMode=TEXT\n") << 1 << "areas"
                                            << QVariant("both both both both both both");
    // The modes are listed in the order general, toolbar, singer, playback, filler, library, so
    // the single "icon" at the end is the library's own setting.
    QTest::addRow("one area of its own")
        << QByteArray("[application]\ncommandLabelMode=text\nlibraryCommandLabelMode=icon\n") << 1 << "areas"
        << QVariant("text text text text text icon");
    QTest::addRow("count mode above") << QByteArray("[application]\nsingerSongCountMode=5\n") << 1 << "count"
                                      << QVariant(2);
  }

  void interfaceNative() {
    QFETCH(QByteArray, ini);
    QFETCH(int, screens);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    InterfaceSettings current;
    // One area differs from the rest, so a reader that kept current area modes for missing keys
    // would break the rows about the general mode.
    current.toolbarCommandLabelMode = QStringLiteral("text");
    const auto store = storeWith(ini);
    const InterfaceSettings read = readInterfaceSettings(*store, current, screens);
    const QStringList areas{read.commandLabelMode,       read.toolbarCommandLabelMode,  read.singerCommandLabelMode,
                            read.playbackCommandLabelMode, read.fillerCommandLabelMode, read.libraryCommandLabelMode};
    const QVariantMap fields{{"font", read.fontSize},           {"height", read.controlHeight},
                             {"panel", read.panelControlFontSize}, {"scale", read.controlWidthScale},
                             {"screen", read.dialogScreenIndex}, {"pane", read.settingsPaneIndex},
                             {"window", read.windowOpenMode},   {"areas", areas.join(QLatin1Char(' '))},
                             {"count", read.singerSongCountMode}};
    QCOMPARE(fields.value(field), expected);
  }

  void interfaceFirstRunAndStartupWindows() {
    const auto empty = storeWith("");
    const InterfaceSettings first = readInterfaceSettings(*empty, InterfaceSettings(), 1);
    // These are the values of a first run with an empty store, and other rows lean on them: 1.2 is
    // also what a scale that is not finite falls back to.
    QCOMPARE(first.fontSize, 13);
    QCOMPARE(first.controlWidthScale, 1.2);
    QCOMPARE(first.dialogScreenIndex, -1);
    QVERIFY(first.startupOpenWindows.isEmpty());

    InterfaceSettings written;
    // "spyware" is no window the program knows, so it must be gone after the read. "music" has to
    // come back as false and not vanish, because a stored false differs from a missing entry.
    written.startupOpenWindows = {{QStringLiteral("audience"), true},
                                  {QStringLiteral("music"), false},
                                  {QStringLiteral("spyware"), true}};
    written.controlWidthScale = 1.35;
    const auto store = storeWith("");
    writeInterfaceSettings(*store, written);
    store->sync();
    QSettings reread(store->fileName(), QSettings::IniFormat);
    const InterfaceSettings read = readInterfaceSettings(reread, InterfaceSettings(), 1);
    QCOMPARE(read.startupOpenWindows,
             (QVariantMap{{QStringLiteral("audience"), true}, {QStringLiteral("music"), false}}));
    QCOMPARE(read.controlWidthScale, 1.35);
  }

  void interfacePortable_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The areas object leaves out the library, which then takes the general mode: five modes come
    // from the document and the sixth is "icon" again.
    QTest::addRow("library area missing") << QByteArray("{\"application\": {\"commandLabels\": \"icon\",\n        \"commandLabelAreas\": {\"toolbar\": \"text\", \"singers\": \"text\", \"playback\": \"text\", \"filler\": \"text\"}}}")
                                          << "areas" << QVariant("icon text text text text icon");
    QTest::addRow("areas not an object") << QByteArray("{\"application\": {\"commandLabels\": \"text\", \"commandLabelAreas\": 1}}")
                                         << "areas" << QVariant("text text text text text text");
    // A missing member empties the start-up windows. The current record has "music" switched on,
    // so unlike the font size this setting is not kept.
    QTest::addRow("no start-up windows member") << QByteArray("{\"application\": {}}") << "windows"
                                                << QVariant(QVariantMap());
    QTest::addRow("start-up windows filtered")
        << QByteArray("{\"application\": {\"startupOpenWindows\": {\"library\": true, \"x\": true}}}") << "windows"
        << QVariant(QVariantMap{{"library", true}});
    // Halves are rounded away from zero: 14.5 gives 15, where cutting off the fraction would give
    // 14.
    QTest::addRow("font rounded half away") << QByteArray("{\"application\": {\"fontSize\": 14.5}}") << "font"
                                            << QVariant(15);
    // 1e12 is far beyond a 32-bit int, yet the result is the upper limit 26 and not a wrapped
    // number.
    QTest::addRow("font huge") << QByteArray("{\"application\": {\"fontSize\": 1e12}}") << "font" << QVariant(26);
    // Text is not read as a number, even when it looks like one. The current size 17 stays, where
    // the native reader would go to its lower limit.
    QTest::addRow("font as text") << QByteArray("{\"application\": {\"fontSize\": \"20\"}}") << "font" << QVariant(17);
    // A missing section leaves its settings as they are: the height stays at the current 50
    // although another section of the document was read. An array in the section's place, in the
    // next row, is treated the same.
    QTest::addRow("no interface section") << QByteArray("{\"application\": {\"fontSize\": 20}}") << "height"
                                          << QVariant(50);
    QTest::addRow("interface as an array") << QByteArray("{\"interface\": [40]}") << "height" << QVariant(50);
    QTest::addRow("height clamped") << QByteArray("{\"interface\": {\"controlHeight\": -3}}") << "height"
                                    << QVariant(24);
    // The test passes two screens, so index 9 is limited to 1 just as in the native reader.
    QTest::addRow("screen clamped") << QByteArray("{\"application\": {\"dialogScreenIndex\": 9}}") << "screen"
                                    << QVariant(1);
    QTest::addRow("window mode word") << QByteArray("{\"application\": {\"windowOpenMode\": \"fullscreen\"}}")
                                      << "window" << QVariant("fullscreen");
    // The pane last opened is left out of portable documents. A value found there is ignored, and
    // the current 7 stays.
    QTest::addRow("pane not portable") << QByteArray("{\"application\": {\"settingsPaneIndex\": 3}}") << "pane"
                                       << QVariant(7);
  }

  void interfacePortable() {
    QFETCH(QByteArray, document);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    InterfaceSettings current;
    current.fontSize = 17;
    current.controlHeight = 50;
    current.settingsPaneIndex = 7;
    // Set so that the rows about start-up windows can show whether the current map is replaced.
    current.startupOpenWindows = {{QStringLiteral("music"), true}};
    const InterfaceSettings read = readInterfacePortableSections(json(document.constData()), current, 2);
    const QStringList areas{read.commandLabelMode,       read.toolbarCommandLabelMode,  read.singerCommandLabelMode,
                            read.playbackCommandLabelMode, read.fillerCommandLabelMode, read.libraryCommandLabelMode};
    const QVariantMap fields{{"areas", areas.join(QLatin1Char(' '))}, {"windows", read.startupOpenWindows},
                             {"font", read.fontSize},                {"height", read.controlHeight},
                             {"screen", read.dialogScreenIndex},     {"window", read.windowOpenMode},
                             {"pane", read.settingsPaneIndex}};
    QCOMPARE(fields.value(field), expected);
  }

  void interfacePortableRoundTrip() {
    InterfaceSettings written;
    written.fontSize = 18;
    written.controlWidthScale = 1.5;
    written.windowOpenMode = QStringLiteral("fullscreen");
    written.dialogScreenIndex = 1;
    written.startupOpenWindows = {{QStringLiteral("audience"), true}};
    written.commandLabelMode = QStringLiteral("text");
    written.fillerCommandLabelMode = QStringLiteral("icon");
    written.singerSongCountMode = 2;
    // Each writer returns one section, while the reader takes the whole document and looks the two
    // up by name, so they are put under their names here first.
    const QJsonObject root{{QStringLiteral("application"), writeApplicationPortableSection(written)},
                           {QStringLiteral("interface"), writeInterfacePortableSection(written)}};
    // The flags have to be JSON booleans. Text such as "true" might still read back here but would
    // change the document's format.
    QVERIFY(root.value(QStringLiteral("application")).toObject().value(QStringLiteral("startupOpenWindows"))
                .toObject().value(QStringLiteral("audience")).isBool());
    const InterfaceSettings read = readInterfacePortableSections(root, InterfaceSettings(), 2);
    QCOMPARE(read.fontSize, 18);
    QCOMPARE(read.controlWidthScale, 1.5);
    QCOMPARE(read.windowOpenMode, QStringLiteral("fullscreen"));
    QCOMPARE(read.dialogScreenIndex, 1);
    QCOMPARE(read.startupOpenWindows, written.startupOpenWindows);
    QCOMPARE(read.fillerCommandLabelMode, QStringLiteral("icon"));
    // The general mode was set to "text" and the toolbar left alone. Its "both" is written out
    // explicitly, so it does not start following the general mode after the round trip.
    QCOMPARE(read.toolbarCommandLabelMode, QStringLiteral("both"));
    QCOMPARE(read.singerSongCountMode, 2);
  }

  // ---- General ----

  void generalNative_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // The pair 0.30 and 0.25 is recognised as an older layout and replaced by 0.36 and 0.22.
    QTest::addRow("older layout") << QByteArray("[layout]\nmainSingerColumnFraction=0.30\nmainQueueColumnFraction=0.25\n")
                                  << "fractions" << QVariant("0.36 0.22");
    // Both numbers have to match for that replacement. With 0.26 in place of 0.25 the pair counts
    // as the operator's own choice and is kept.
    QTest::addRow("near the older layout")
        << QByteArray("[layout]\nmainSingerColumnFraction=0.30\nmainQueueColumnFraction=0.26\n") << "fractions"
        << QVariant("0.3 0.26");
    // Column fractions are held between 0.05 and 0.8, so neither column can fill the window or
    // disappear.
    QTest::addRow("fractions limited")
        << QByteArray("[layout]\nmainSingerColumnFraction=0.95\nmainQueueColumnFraction=0.01\n") << "fractions"
        << QVariant("0.8 0.05");
    // A digest has 64 hexadecimal digits and is stored in lower case, so that later comparisons
    // need not care about case.
    QTest::addRow("upper-case digest") << QByteArray("[admin]\npasswordHash=" + QByteArray(64, 'A') + "\n")
                                       << "hash" << QVariant(QString(64, QLatin1Char('a')));
    // One digit short makes the whole value invalid, and it becomes empty instead of being padded.
    // The next row has the right length but contains a "g", with the same result.
    QTest::addRow("digest of 63") << QByteArray("[admin]\npasswordHash=" + QByteArray(63, 'a') + "\n") << "hash"
                                  << QVariant(QString());
    QTest::addRow("digest with g") << QByteArray("[admin]\npasswordHash=" + QByteArray(63, 'a') + "g\n") << "hash"
                                   << QVariant(QString());
    // The other accepted form has four parts separated by "$". It must come back byte for byte:
    // its last two parts depend on case, so the lower-casing used for digests would ruin them.
    QTest::addRow("salted verifier")
        << QByteArray("[admin]\npasswordHash=\"pbkdf2-sha256$210000$AAECAwQFBgcICQoLDA0ODw==$"
                      "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=\"\n")
        << "hash"
        << QVariant(QStringLiteral("pbkdf2-sha256$210000$AAECAwQFBgcICQoLDA0ODw==$"
                                   "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8="));
    // The shape is right but the third part is too short, so the value is refused as a whole and
    // not stored in a form that no password could match.
    QTest::addRow("verifier with a short salt")
        << QByteArray("[admin]\npasswordHash=\"pbkdf2-sha256$210000$AAEC$ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=\"\n")
        << "hash" << QVariant(QString());
    // The word limit is held between 100 and 50000, and the snapshot limit below between 25 and
    // 10000.
    QTest::addRow("word limit below") << QByteArray("[library]\ncommonSearchCacheWordLimit=10\n") << "words"
                                      << QVariant(100);
    QTest::addRow("word limit above") << QByteArray("[library]\ncommonSearchCacheWordLimit=90000\n") << "words"
                                      << QVariant(50000);
    QTest::addRow("snapshots below") << QByteArray("[statistics]\nsnapshotLimit=5\n") << "snapshots" << QVariant(25);
    QTest::addRow("snapshots above") << QByteArray("[statistics]\nsnapshotLimit=20000\n") << "snapshots"
                                     << QVariant(10000);
    QTest::addRow("index skipped") << QByteArray("[library]\nskipStartupIndex=true\n") << "skip" << QVariant(true);
  }

  void generalNative() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const auto store = storeWith(ini);
    const GeneralSettings read = readGeneralSettings(*store, GeneralSettings());
    const QVariantMap fields{
        {"fractions", QStringLiteral("%1 %2").arg(read.mainSingerColumnFraction).arg(read.mainQueueColumnFraction)},
        {"hash", read.adminPasswordHash},
        {"words", read.commonSearchCacheWordLimit},
        {"snapshots", read.snapshotLimit},
        {"skip", read.skipStartupMediaIndex}};
    QCOMPARE(fields.value(field), expected);
  }

  void generalRoundTrip() {
    GeneralSettings written;
    written.mainSingerColumnFraction = 0.41;
    written.utilityPanelCollapsed = true;
    written.crashDumpsEnabled = false;
    written.adminPasswordHash = QString(64, QLatin1Char('b'));
    // 777 and the snapshot limit 30 lie inside the reader's limits, and the hash above is 64
    // lower-case hexadecimal digits, so a correct reader changes none of them.
    written.commonSearchCacheWordLimit = 777;
    written.showAreaLabels = false;
    written.saveSessionOnQuit = false;
    written.saveArtists = false;
    written.snapshotLimit = 30;
    const auto store = storeWith("");
    writeGeneralSettings(*store, written);
    store->sync();
    QSettings reread(store->fileName(), QSettings::IniFormat);
    const GeneralSettings read = readGeneralSettings(reread, GeneralSettings());
    QCOMPARE(read.mainSingerColumnFraction, 0.41);
    QCOMPARE(read.utilityPanelCollapsed, true);
    QCOMPARE(read.crashDumpsEnabled, false);
    QCOMPARE(read.adminPasswordHash, written.adminPasswordHash);
    QCOMPARE(read.commonSearchCacheWordLimit, 777);
    QCOMPARE(read.showAreaLabels, false);
    QCOMPARE(read.saveSessionOnQuit, false);
    QCOMPARE(read.saveArtists, false);
    QCOMPARE(read.snapshotLimit, 30);
  }

  void generalPortable_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // Rounding and limiting both apply: 12.5 becomes 13 and is then raised to the lower limit 25.
    QTest::addRow("snapshot limit rounded") << QByteArray("{\"statistics\": {\"snapshotLimit\": 12.5}}") << "snapshots"
                                            << QVariant(25);
    // Inside the limits only the rounding shows: 40.5 gives 41.
    QTest::addRow("snapshot limit half up") << QByteArray("{\"statistics\": {\"snapshotLimit\": 40.5}}") << "snapshots"
                                            << QVariant(41);
    // A number given as text is ignored, so the current limit of 300 stays and not 40.
    QTest::addRow("snapshot limit as text") << QByteArray("{\"statistics\": {\"snapshotLimit\": \"40\"}}") << "snapshots"
                                            << QVariant(300);
    // Only a real JSON boolean switches diagnostics on. The number 1 and the text "true" leave it
    // off, although QVariant would convert both to true.
    QTest::addRow("diagnostics as the number 1") << QByteArray("{\"application\": {\"diagnosticsEnabled\": 1}}")
                                                 << "diagnostics" << QVariant(false);
    QTest::addRow("diagnostics as the text true") << QByteArray("{\"application\": {\"diagnosticsEnabled\": \"true\"}}")
                                                  << "diagnostics" << QVariant(false);
    QTest::addRow("diagnostics true") << QByteArray("{\"application\": {\"diagnosticsEnabled\": true}}")
                                      << "diagnostics" << QVariant(true);
    QTest::addRow("word limit") << QByteArray("{\"search\": {\"commonFilenameWords\": 5}}") << "words" << QVariant(100);
    // This flag is read from the "media" section, although the native store keeps it in the
    // "library" group.
    QTest::addRow("skip index from media") << QByteArray("{\"media\": {\"skipStartupMediaIndex\": true}}") << "skip"
                                           << QVariant(true);
    // Column widths stay with the machine, so a fraction in the document is ignored and the
    // default 0.36 remains.
    QTest::addRow("layout not portable") << QByteArray("{\"application\": {\"mainSingerColumnFraction\": 0.5}}")
                                         << "fraction" << QVariant(0.36);
  }

  void generalPortable() {
    QFETCH(QByteArray, document);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    GeneralSettings current;
    current.snapshotLimit = 300;
    const QJsonObject root = json(document.constData());
    // The reader takes five sections, but a row's document holds only one, so the other four
    // arguments also check that missing sections do no harm. The order matters, as all five have
    // the same type.
    const GeneralSettings read = readGeneralPortableSections(
        portableSection(root, "application"), portableSection(root, "media"), portableSection(root, "search"),
        portableSection(root, "diagnostics"), portableSection(root, "statistics"), current);
    const QVariantMap fields{{"snapshots", read.snapshotLimit},    {"diagnostics", read.diagnosticsEnabled},
                             {"words", read.commonSearchCacheWordLimit}, {"skip", read.skipStartupMediaIndex},
                             {"fraction", read.mainSingerColumnFraction}};
    QCOMPARE(fields.value(field), expected);
  }

  // ---- A store as an older version left it ----

  void olderVersionStore() {
    // The directory is a macro holding a string literal, joined to the file name at compile time,
    // so the test does not depend on the working directory.
    QFile fixture(QStringLiteral(ZARN_TEST_DATA_DIR "/settings/older_version_store.conf"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The reader works on a store built from the file's contents, so the fixture itself is never
    // opened through QSettings and stays unchanged.
    const auto store = storeWith(fixture.readAll());

    const MediaFolderSettings folders = readMediaFolderSettings(*store, MediaFolderSettings());
    // The three folder fields agree, as in the row where a store holds nothing but a single
    // folder.
    QCOMPARE(folders.mediaFolder, QStringLiteral("/srv/karaoke"));
    QCOMPARE(folders.folders, QStringList{QStringLiteral("/srv/karaoke")});
    QCOMPARE(folders.activeFolders, QStringList{QStringLiteral("/srv/karaoke")});

    const GeneralSettings general = readGeneralSettings(*store, GeneralSettings());
    // The columns have their present widths, 0.36 and 0.22, which is also what the older pair 0.30
    // and 0.25 is turned into.
    QCOMPARE(general.mainSingerColumnFraction, 0.36);
    QCOMPARE(general.mainQueueColumnFraction, 0.22);
    QCOMPARE(general.adminPasswordHash,
             QStringLiteral("5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8"));

    const InterfaceSettings interface = readInterfaceSettings(*store, InterfaceSettings(), 1);
    QCOMPARE(interface.fontSize, 15);
    // Only the five area modes are checked, since they are what the rest of the record derives
    // when a store has just one general mode.
    for (const QString& mode : {interface.toolbarCommandLabelMode, interface.singerCommandLabelMode,
                                interface.playbackCommandLabelMode, interface.fillerCommandLabelMode,
                                interface.libraryCommandLabelMode}) {
      QCOMPARE(mode, QStringLiteral("icon"));
    }
  }
};

QTEST_GUILESS_MAIN(SettingsRecordsTest)
#include "tst_settings_records.moc"
