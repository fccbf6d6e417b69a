// The appearance of the real operator state: theme presets and the custom
// skin, the palette it publishes, chrome and material overrides, interface
// metrics and labels, lyric colours, the shell layout and dialog screen,
// the stored and portable settings read back at the next start, the copy
// in the active DJ profile, and the classic skin import end to end.
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

#include "appearance/appearance_options.h"
#include "appearance/theme_colors.h"
#include "operator_state_probe.h"

namespace {

// Checks appearance settings from the setter through to what the next start reads back. The probe
// adds access to the DJ profiles and the effective palette, and the test class builds a fresh
// state in a prepared home before each test. Most checks call a setter and then compare
// properties, the status text and the number of signals raised. Persistence is checked by
// restart(), which flushes and replaces the state, or by writing the stores while no state is
// alive. Tests that prepare a store by hand therefore drop the state first and build it again
// afterwards.
class AppearanceProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  // Writes the members directly, so no profile is saved or announced by this call; what changes
  // afterwards comes from the setter under test.
  void setProfiles(const QJsonArray& profiles, const QString& profile, const QString& venue) {
    djProfiles_ = profiles;
    selectedDJProfileId_ = profile;
    selectedVenueId_ = venue;
  }
  QJsonArray profiles() const { return djProfiles_; }
  QVariantMap effective() const { return effectiveSkinColors_; }
};

// How often each signal was raised during one call. The order of the fields matters, because
// signalsOf() fills them by position.
struct Signals {
  int changed = 0;
  int appearance = 0;
  int status = 0;
  int layout = 0;
};

// Creates missing parent folders and replaces an existing file. It aborts the run on failure,
// since a QVERIFY here would return from the helper only and let the test go on without its input.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(bytes);
}

}  // namespace

class AppearanceStateTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // Null between cleanup() and the next init(), and while a test prepares the stores by hand.
  std::unique_ptr<AppearanceProbe> state_;
  // Shared by the whole run and not emptied between tests, so file names in it must not clash.
  QTemporaryDir files_;

  // The spies live only for the length of the call. Signals raised synchronously are counted; one
  // that a timer or queued connection delivers later is not.
  Signals signalsOf(const std::function<void()>& call) {
    QSignalSpy changed(state_.get(), &AppearanceProbe::changed);
    QSignalSpy appearance(state_.get(), &AppearanceProbe::appearanceChanged);
    QSignalSpy status(state_.get(), &AppearanceProbe::statusChanged);
    QSignalSpy layout(state_.get(), &AppearanceProbe::shellLayoutChanged);
    call();
    return {int(changed.count()), int(appearance.count()), int(status.count()), int(layout.count())};
  }

  void restart() {
    // Flushed first so that pending settings are written, and destroyed before the new state is
    // built, so the new one starts from what the old one left.
    state_->flushControlSettings();
    state_.reset();
    state_ = std::make_unique<AppearanceProbe>();
  }

  // Reads through the property system, as QML does. A misspelt name yields an empty string, not an
  // error.
  QString prop(const char* name) const { return state_->property(name).toString(); }

 private slots:
  void initTestCase() {
    // A QSettings built without arguments takes its location from these two names, so they must be
    // set before any state or store exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Appearance Test"));
    QVERIFY(files_.isValid());
    QVERIFY(home_.prepare());
  }

  void init() {
    // Prepared again for each test, not just once for the run.
    QVERIFY(home_.prepare());
    state_ = std::make_unique<AppearanceProbe>();
    // A known text to start from: a test that still finds "ready" knows that the setter left the
    // status alone.
    state_->setStatusText(QStringLiteral("ready"));
    emit state_->changed();
  }

  void cleanup() { state_.reset(); }

  void constructedWithTheDefaultPalette() {
    QCOMPARE(prop("skinPreset"), QStringLiteral("default"));
    QCOMPARE(prop("canvasColor"), QStringLiteral("#101A23"));
    QCOMPARE(state_->effective().size(), 15);
    QCOMPARE(state_->property("themePresetOptions").toStringList().size(), 25);
    QCOMPARE(state_->property("themePresetOptions").toStringList().last(), QStringLiteral("custom"));
    QCOMPARE(state_->property("applicationFontSize").toInt(), 13);
    // The size must reach the application's font as well as the property.
    QCOMPARE(QGuiApplication::font().pixelSize(), 13);
  }

  // Every setter's outcome: the status text it leaves and which signals it
  // raises; an unchanged value raises nothing.
  void setterOutcomes() {
    // One setter call and what it must leave behind. The value is what the property holds
    // afterwards, which for a refused input is the old one; the status "ready" means that the
    // setter wrote none.
    struct Row {
      const char* name;
      std::function<void(AppearanceProbe&)> call;
      const char* property;
      QVariant value;
      const char* status;
      int changed;
      int appearance;
    };
    // The rows share one state and run in order, so a row may rest on an earlier one: "same
    // accent" needs "accent" before it, and "thickness within 0.001" compares with the 1.0 left by
    // the NaN row. Numbers out of range are clamped, as 7 to 5 for thickness or 40 to 26 for the
    // font, while NaN and infinity give 1.0 and 0.35 here. Names are matched by case, so "Dark"
    // changes nothing where "light" is taken.
    const Row rows[] = {
        {"accent", [](auto& s) { s.setAccentColor(" #abcdef "); }, "accentColor", "#ABCDEF", "Accent color updated", 1, 1},
        {"same accent", [](auto& s) { s.setAccentColor("#ABCDEF"); }, "accentColor", "#ABCDEF", "ready", 0, 0},
        {"bad accent", [](auto& s) { s.setAccentColor("blue"); }, "accentColor", "#ABCDEF", "Accent color must be #RRGGBB", 1, 0},
        {"mode Dark", [](auto& s) { s.setAppearanceMode("Dark"); }, "appearanceMode", "system", "ready", 0, 0},
        {"mode light", [](auto& s) { s.setAppearanceMode("light"); }, "appearanceMode", "light", "Appearance mode set to light", 1, 1},
        {"preset Ocean", [](auto& s) { s.setSkinPreset("Ocean"); }, "skinPreset", "default", "Theme set to default", 1, 1},
        {"thickness 7", [](auto& s) { s.setChromeThickness(7); }, "chromeThickness", 5.0, "ready", 0, 1},
        {"thickness NaN", [](auto& s) { s.setChromeThickness(qQNaN()); }, "chromeThickness", 1.0, "ready", 0, 1},
        {"thickness within 0.001", [](auto& s) { s.setChromeThickness(1.0004); }, "chromeThickness", 1.0, "ready", 0, 0},
        {"shading infinite", [](auto& s) { s.setChromeShading(qInf()); }, "chromeShading", 0.35, "ready", 0, 1},
        {"preset Matrix", [](auto& s) { s.setChromePreset("Matrix"); }, "chromePreset", "system", "ready", 0, 0},
        {"preset graphite", [](auto& s) { s.setChromePreset("graphite"); }, "chromePreset", "graphite", "ready", 1, 1},
        // The default preset's own texture is "none".
        {"texture brushed", [](auto& s) { s.setChromeTexture("brushed"); }, "chromeTexture", "automatic", "ready", 1, 1},
        {"go colour", [](auto& s) { s.setPlaybackGoColor("#aa00bb"); }, "playbackGoColor", "#AA00BB", "Playback GO color updated", 1, 1},
        {"same go colour", [](auto& s) { s.setPlaybackGoColor("#AA00BB"); }, "playbackGoColor", "#AA00BB", "ready", 1, 0},
        {"hot red", [](auto& s) { s.setPlaybackHotColor("red"); }, "playbackHotColor", "#D33F3F", "Playback signal colors must be #RRGGBB", 1, 0},
        {"font size 40", [](auto& s) { s.setApplicationFontSize(40); }, "applicationFontSize", 26, "Application font size 26 px", 0, 1},
        {"width 1.234", [](auto& s) { s.setInterfaceControlWidthScale(1.234); }, "interfaceControlWidthScale", 1.234, "Control width scale 1.23x", 0, 1},
        {"control height 100", [](auto& s) { s.setInterfaceControlHeight(100); }, "interfaceControlHeight", 72, "Control height 72 px", 0, 1},
        {"animation Long", [](auto& s) { s.setAnimationMode("Long"); }, "animationMode", "subtle", "ready", 0, 0},
        {"animation long", [](auto& s) { s.setAnimationMode(" long "); }, "animationMode", "long", "Animation fade length set to long", 1, 1},
        {"hover never", [](auto& s) { s.setShowChromeUponHover("never"); }, "showChromeUponHover", "always", "ready", 0, 0},
        {"hover no", [](auto& s) { s.setShowChromeUponHover("no"); }, "showChromeUponHover", "no", "ready", 0, 1},
        {"labels icon", [](auto& s) { s.setCommandLabelMode("icon"); }, "libraryCommandLabelMode", "icon", "Command labels set to icon", 1, 0},
        {"toolbar Icons", [](auto& s) { s.setToolbarCommandLabelMode("Icons"); }, "toolbarCommandLabelMode", "both", "ready", 1, 0},
        {"effect shadow", [](auto& s) { s.setThemeEffectValue(" shadow ", "opacity", 12); }, "themeEffects",
         QVariantMap{{"shadow", QVariantMap{{"opacity", 10.0}}}}, "Theme material updated", 0, 1},
        {"effect Shadow", [](auto& s) { s.setThemeEffectValue("Shadow", "radius", 1); }, "themeEffects",
         QVariantMap{{"shadow", QVariantMap{{"opacity", 10.0}}}}, "ready", 0, 0},
        {"metric blank", [](auto& s) { s.setThemeComponentMetric("Jukebox Button", "radius", 1); }, "themeComponentMetrics",
         QVariantMap{}, "ready", 0, 0},
        {"metric below", [](auto& s) { s.setThemeComponentMetric("JukeboxButton", "radius", -3); }, "themeComponentMetrics",
         QVariantMap{{"JukeboxButton", QVariantMap{{"radius", 0.0}}}}, "Theme component metrics updated", 0, 1},
        {"reset overrides", [](auto& s) { s.resetThemeMaterialOverrides(); }, "themeEffects", QVariantMap{},
         "Theme material overrides reset", 1, 1},
        {"reset nothing", [](auto& s) { s.resetThemeMaterialOverrides(); }, "themeEffects", QVariantMap{}, "ready", 0, 0},
        {"lyric scale", [](auto& s) { s.setLyricDisplayScale(9); }, "lyricDisplayScale", 1.5, "ready", 0, 0},
        {"lyric colour red", [](auto& s) { s.setLyricDisplayColor("red"); }, "lyricDisplayColor", "#FFFFFF", "ready", 0, 0},
    };
    for (const Row& row : rows) {
      state_->setStatusText(QStringLiteral("ready"));
      // Raised before signalsOf() creates its spies, so this emission is not part of the row's
      // counts.
      emit state_->changed();
      const Signals seen = signalsOf([&] { row.call(*state_); });
      // The row's name goes into each message, because the line number alone would not tell which
      // row failed.
      QVERIFY2(state_->property(row.property) == row.value,
               qPrintable(QStringLiteral("%1: %2").arg(row.name, state_->property(row.property).toString())));
      QVERIFY2(prop("status") == QLatin1String(row.status), qPrintable(QStringLiteral("%1: %2").arg(row.name, prop("status"))));
      QVERIFY2(seen.changed == row.changed, qPrintable(QStringLiteral("%1: changed %2").arg(row.name).arg(seen.changed)));
      QVERIFY2(seen.appearance == row.appearance,
               qPrintable(QStringLiteral("%1: appearance %2").arg(row.name).arg(seen.appearance)));
    }
    // The slider setters' status waits for the next `changed`.
    state_->setInterfaceControlWidthScale(1.5);
    emit state_->changed();
    QCOMPARE(prop("status"), QStringLiteral("Control width scale 1.50x"));
    // 26 is left from the "font size 40" row, so the later rows have not disturbed it.
    QCOMPARE(QGuiApplication::font().pixelSize(), 26);
  }

  void customSkinStartsFromTheScreen() {
    state_->setSkinPreset("ocean");
    // Read before the effect is set, so the comparison below also shows that an effect override
    // does not alter the colours that are copied.
    const QVariantMap onScreen = state_->effective();
    state_->setThemeEffectValue("light", "intensity", 3);
    state_->setSkinPreset("custom");
    QCOMPARE(state_->property("customSkinColors").toMap(), onScreen);
    // The custom skin remembers the preset it was started from.
    QCOMPARE(prop("themeBasePreset"), QStringLiteral("ocean"));
    state_->setStatusText("ready");
    // Choosing the custom skin while it is already active must be silent and must not copy the
    // colours again.
    QCOMPARE(signalsOf([&] { state_->setSkinPreset("custom"); }).changed, 0);
    QCOMPARE(prop("status"), QStringLiteral("ready"));

    // Input is trimmed and turned to upper case before it is kept.
    state_->setCustomSkinColor("canvas", "  #12ab34 ");
    QCOMPARE(state_->property("customSkinColors").toMap().value("canvas").toString(), QStringLiteral("#12AB34"));
    // A value that is not a hex colour is refused and the earlier colour stays.
    state_->setCustomSkinColor("canvas", "red");
    QCOMPARE(state_->property("customSkinColors").toMap().value("canvas").toString(), QStringLiteral("#12AB34"));
    QCOMPARE(prop("canvasColor"), QStringLiteral("#12AB34"));
    // Role names are matched by case, so "Canvas" names no colour.
    QCOMPARE(signalsOf([&] { state_->setCustomSkinColor("Canvas", "#000000"); }).changed, 0);
    // The accent role of the custom skin also drives the accentColor property.
    state_->setCustomSkinColor("accent", "#00aa00");
    QCOMPARE(prop("accentColor"), QStringLiteral("#00AA00"));

    // Choosing a preset again reloads its chrome and drops the overrides.
    state_->setSkinPreset("ocean");
    state_->setThemeEffectValue("light", "intensity", 3);
    state_->setChromeThickness(4);
    state_->setSkinPreset("ocean");
    QCOMPARE(state_->property("themeEffects").toMap(), QVariantMap());
    // Back from 4 to the preset's own 1.0, although ocean was already the preset before this call.
    QCOMPARE(state_->property("chromeThickness").toDouble(), 1.0);
    QCOMPARE(prop("accentColor"), QStringLiteral("#29C7D9"));

    state_->buildMonochromaticSkin(QString());
    QCOMPARE(prop("skinPreset"), QStringLiteral("custom"));
    QCOMPARE(prop("status"), QStringLiteral("Monochromatic theme built"));
    // No colour was passed, so the skin is built around the accent in force, which is still
    // ocean's.
    QCOMPARE(prop("accentColor"), QStringLiteral("#29C7D9"));
    state_->resetCustomSkin();
    // Resetting also leaves the custom skin; it does not stay selected with fresh colours.
    QCOMPARE(prop("skinPreset"), QStringLiteral("default"));
    QCOMPARE(prop("status"), QStringLiteral("Theme set to default"));
  }

  void systemModeKeepsThePresetDrawn() {
    state_->setSkinPreset("winamp");
    // In system mode the preset's own canvas is drawn, here a light one. Dark mode replaces it,
    // and going back to system must restore exactly this colour.
    QCOMPARE(prop("canvasColor"), QStringLiteral("#D9E2F3"));
    state_->setAppearanceMode("dark");
    QCOMPARE(prop("canvasColor"), QStringLiteral("#1B1E24"));
    state_->setAppearanceMode("system");
    QCOMPARE(prop("canvasColor"), QStringLiteral("#D9E2F3"));
    // The light canvas reads the light lyric colours.
    QCOMPARE(prop("operatorLyricsTextColor"), QStringLiteral("#1A1A1A"));
  }

  void colourHelpers() {
    // Mid grey is a close case: by the WCAG formula black reaches about 4.69 on #777777 and white
    // about 4.48, so black wins. On #333333 white leads clearly, with about 12.6 against 1.7.
    QCOMPARE(state_->surfaceTextColor("#777777"), QStringLiteral("#000000"));
    QCOMPARE(state_->surfaceTextColor("#333333"), QStringLiteral("#FFFFFF"));
    // A minimum of 0 is met by the colour itself, even at a ratio of 1, so it comes back unchanged
    // but in lower case.
    QCOMPARE(state_->contrastColor("#ABCDEF", "#ABCDEF", 0), QStringLiteral("#abcdef"));
    // 21 cannot be reached on mid grey: the best candidate, black.
    QCOMPARE(state_->contrastColor("#777777", "#777777", 50), QStringLiteral("#000000"));
    // The largest ratio the formula can give: (1 + 0.05) / (0 + 0.05).
    QCOMPARE(state_->contrastRatio("#FFFFFF", "#000000"), 21.0);
    const QString text = state_->themeTextColor("#303840");
    QVERIFY(text == text.toLower());
    // #303840 is almost as dark as the default canvas, so the helper has to move it a long way to
    // reach this ratio.
    QVERIFY(state_->contrastRatio(text, prop("canvasColor")) >= 5.15);
    // An unknown preset name falls back to the default definition.
    QCOMPARE(state_->themeDefinitionFor("nope"), state_->themeDefinitionFor("default"));

    state_->setPlaybackGoColor("#18A957");
    // While status colours are overridden, the live colour follows the GO colour; once that is
    // switched off, "ready" takes the palette's success colour.
    QCOMPARE(state_->property("statusColors").toMap().value("sessionLive").toString(), QStringLiteral("#18A957"));
    state_->setOverrideStatusColors(false);
    QCOMPARE(state_->property("statusColors").toMap().value("ready"), state_->effective().value("success"));
    QCOMPARE(state_->property("statusColors").toMap().size(), 23);
    QCOMPARE(prop("chromeTrimColor"), prop("accentColor"));
  }

  void storedSettingsAtTheNextStart() {
    // The state must be gone before the store is edited, so that nothing it still writes lands on
    // top of the values below.
    state_.reset();
    // The portable document would be applied over the native store.
    QFile::remove(qEnvironmentVariable("ZARN_PORTABLE_SETTINGS_PATH"));
    QSettings store;
    // Each value below breaks a rule in its own way: a preset that does not exist, "custom" as a
    // base, a thickness above the limit of 5 and colours that are not hex.
    store.setValue("appearance/skinPreset", "deletedPreset");
    store.setValue("appearance/themeBasePreset", "custom");
    store.setValue("appearance/chromeThickness", 9);
    store.setValue("appearance/accentColor", "blue");
    store.setValue("playback/goColor", "nope");
    // The two numbers are clamped, 12 to 10 and -3 to 0, while the text entry and the group
    // bad_group are dropped.
    store.setValue("appearance/themeEffects",
                   QVariantMap{{"light", QVariantMap{{"intensity", 12}, {"azimuth", -3}, {"tag", "text"}}},
                               {"bad_group", QVariantMap{{"a", 1}}}});
    store.setValue("appearance/customSkinColors", QVariantMap{{"canvas", "#abcdef"}, {"surface", "blue"}, {"junk", "#000000"}});
    // Written out before the new state is built, because its constructor reads the store.
    store.sync();
    state_ = std::make_unique<AppearanceProbe>();
    QCOMPARE(prop("skinPreset"), QStringLiteral("default"));
    QCOMPARE(prop("themeBasePreset"), QStringLiteral("default"));
    QCOMPARE(state_->property("chromeThickness").toDouble(), 5.0);
    QCOMPARE(prop("accentColor"), QStringLiteral("#C7AC7D"));
    QCOMPARE(prop("playbackGoColor"), QStringLiteral("#18A957"));
    // Hand-edited maps pass the same checks as the portable document's.
    QCOMPARE(state_->property("themeEffects").toMap(),
             (QVariantMap{{"light", QVariantMap{{"azimuth", 0.0}, {"intensity", 10.0}}}}));
    const QVariantMap custom = state_->property("customSkinColors").toMap();
    QCOMPARE(custom.value("canvas").toString(), QStringLiteral("#ABCDEF"));
    // A role with a bad colour is filled with a usable one, not left out, so the custom skin keeps
    // a surface.
    QCOMPARE(custom.value("surface").toString(), QStringLiteral("#15222C"));
    QVERIFY(!custom.contains("junk"));

    state_->setSkinPreset("lcars");
    state_->setAppearanceMode("dark");
    state_->setInterfaceCompactControlFontSize(20);
    // Changing one colour turns the preset into a custom skin, which is why the restart finds
    // "custom" based on lcars.
    state_->setCustomSkinColor("raised", "#010203");
    restart();
    QCOMPARE(prop("skinPreset"), QStringLiteral("custom"));
    QCOMPARE(prop("themeBasePreset"), QStringLiteral("lcars"));
    QCOMPARE(prop("appearanceMode"), QStringLiteral("dark"));
    QCOMPARE(state_->property("interfaceCompactControlFontSize").toInt(), 20);
    QCOMPARE(prop("raisedColor"), QStringLiteral("#010203"));
  }

  void portableAccentName() {
    state_.reset();
    // Written while no state is alive, as the document is read at construction.
    writeFile(qEnvironmentVariable("ZARN_PORTABLE_SETTINGS_PATH"),
              "{\"appearance\":{\"accent\":\"teal\",\"theme\":\"light\",\"chromeThickness\":3}}");
    state_ = std::make_unique<AppearanceProbe>();
    // The portable document may name its accent; "teal" is resolved to a hex colour on reading.
    QCOMPARE(prop("accentColor"), QStringLiteral("#40C8E0"));
    QCOMPARE(prop("appearanceMode"), QStringLiteral("light"));
    QCOMPARE(state_->property("chromeThickness").toDouble(), 3.0);
  }

  void profileAndVenueCarryTheAppearance() {
    // The first element is a number on purpose: the code must step over it and keep it, so the
    // friday profile stays at index 1.
    const QJsonArray profiles = QJsonDocument::fromJson("[3,{\"id\":\"friday\",\"settings\":{\"volume\":1}, "
        "\"venues\":[{\"id\":\"bar\",\"settings\":{\"fillerPlaylists\":[1]}},{\"id\":\"club\",\"settings\":{}}]}]").array();
    // No profile has the id "default", so the accent change must leave the array exactly as it
    // was.
    state_->setProfiles(profiles, "default", "");
    state_->setAccentColor("#112233");
    QCOMPARE(state_->profiles(), profiles);
    state_->setProfiles(profiles, "friday", "bar");
    state_->setAccentColor("#445566");
    const QJsonObject profile = state_->profiles().at(1).toObject();
    QCOMPARE(profile["settings"]["appearance"]["accentColor"].toString(), QStringLiteral("#445566"));
    // The appearance is added beside the profile's other settings and does not replace them.
    QCOMPARE(profile["settings"]["volume"].toInt(), 1);
    const QJsonObject bar = profile["venues"].toArray().at(0).toObject();
    QCOMPARE(bar["settings"]["appearance"]["accentColor"].toString(), QStringLiteral("#445566"));
    // The venue differs from the profile here: its fillerPlaylists entry is no longer there after
    // the write.
    QVERIFY(!bar["settings"].toObject().contains("fillerPlaylists"));
    // Only the selected venue takes the copy; the club next to it stays as it was.
    QVERIFY(!profile["venues"].toArray().at(1).toObject()["settings"].toObject().contains("appearance"));
  }

  void shellLayout() {
    QSettings store;
    // 0.9 is clamped to the upper limit of 0.8, and the change is announced once.
    Signals seen = signalsOf([&] { state_->setMainSingerColumnFraction(0.9); });
    QCOMPARE(state_->property("mainSingerColumnFraction").toDouble(), 0.8);
    QCOMPARE(seen.layout, 1);
    // Moving the column does not store it. Either the key is absent or it holds another value
    // until persistShellLayout() is called.
    QVERIFY(!store.contains("layout/mainSingerColumnFraction") ||
            store.value("layout/mainSingerColumnFraction").toDouble() != 0.8);
    // 0.80005 comes to the 0.8 already held, so nothing is announced.
    QCOMPARE(signalsOf([&] { state_->setMainSingerColumnFraction(0.80005); }).layout, 0);
    state_->persistShellLayout();
    // This store is a separate QSettings object, so it is synced before reading to pick up what
    // the state wrote.
    store.sync();
    QCOMPARE(store.value("layout/mainSingerColumnFraction").toDouble(), 0.8);

    // Unlike the column width, collapsing the panel reaches the store without a call to
    // persistShellLayout().
    seen = signalsOf([&] { state_->setUtilityPanelCollapsed(true); });
    QCOMPARE(seen.layout, 1);
    store.sync();
    QCOMPARE(store.value("layout/utilityPanelCollapsed").toBool(), true);
    // A key from another group is present too, so the save covers more than the layout.
    QCOMPARE(store.value("statistics/snapshotLimit").isValid(), true);

    QSignalSpy reset(state_.get(), &AppearanceProbe::shellLayoutReset);
    seen = signalsOf([&] { state_->resetShellLayout(); });
    QCOMPARE(seen.layout, 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(seen.changed, 1);
    QCOMPARE(prop("status"), QStringLiteral("Reset app layout"));
    store.sync();
    QCOMPARE(store.value("layout/utilityPanelCollapsed").toBool(), false);
    restart();
    // The default width is back after a restart, so the reset was stored and not only shown.
    QCOMPARE(state_->property("mainSingerColumnFraction").toDouble(), 0.36);
  }

  void dialogScreen() {
    const int screens = int(QGuiApplication::screens().size());
    QVERIFY(screens >= 1);
    // One more than the screens, because "Auto" leads the list. The index starts at -1 for Auto
    // and 0 for the first screen, so a name sits one place further on than its index.
    QCOMPARE(state_->property("dialogScreenNames").toStringList().size(), screens + 1);
    QCOMPARE(state_->property("dialogScreenNames").toStringList().first(), QStringLiteral("Auto"));
    QCOMPARE(state_->property("dialogScreenRows").toList().size(), screens);
    state_->setDialogScreenIndex(5);
    // Clamped to the last screen: with one screen, 5 becomes 0 and the status counts from one,
    // "monitor 1". The expectation holds for up to six screens.
    QCOMPARE(state_->property("dialogScreenIndex").toInt(), screens - 1);
    QCOMPARE(prop("status"), QStringLiteral("Dialogs will open on monitor %1").arg(screens));
    state_->setDialogScreenIndex(-7);
    // Anything below -1 comes to -1, the automatic choice.
    QCOMPARE(state_->property("dialogScreenIndex").toInt(), -1);
    QCOMPARE(prop("status"), QStringLiteral("Dialogs will open automatically"));
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    // With the automatic choice the size comes from the primary screen's available area, which
    // leaves out panels and docks.
    QCOMPARE(state_->property("dialogScreenWidth").toInt(), primary.width());
    QCOMPARE(state_->property("dialogScreenHeight").toInt(), primary.height());
  }

  void interfaceLanguage() {
    QSignalSpy language(state_.get(), &AppearanceProbe::uiLanguageChanged);
    state_->setUiLanguage("fr");
    // "fr" is not taken by the setter, while the full code "fr_CA" is.
    QCOMPARE(language.count(), 0);
    QSettings().setValue("application/uiLanguage", "es");
    // The store was changed behind a living state, and the property answers with the new value at
    // once, with the short code widened to a regional one.
    QCOMPARE(prop("uiLanguage"), QStringLiteral("es_MX"));
    state_->setUiLanguage("fr_CA");
    QCOMPARE(language.count(), 1);
    QCOMPARE(QSettings().value("application/uiLanguage").toString(), QStringLiteral("fr_CA"));
  }

  void classicSkinImport() {
    const QString folder = files_.filePath("skin");
    // The name is in upper case here and in lower case in the archive further down; both must be
    // found.
    writeFile(folder + "/PLEDIT.TXT", "[Text]\nNormalBG=#102030\n");
    // An override set beforehand, so that the import has something to clear.
    state_->setThemeEffectValue("light", "intensity", 2);
    state_->importClassicWinampSkin(QUrl::fromLocalFile(folder).toString());
    QCOMPARE(prop("status"), QStringLiteral("Imported classic Winamp skin as a custom theme"));
    QCOMPARE(prop("skinPreset"), QStringLiteral("custom"));
    const QVariantMap custom = state_->property("customSkinColors").toMap();
    // The file gave a single colour, yet the skin must hold the full set; the remaining roles are
    // filled in by the import.
    QCOMPARE(custom.size(), 15);
    QCOMPARE(custom.value("canvas").toString(), QStringLiteral("#102030"));
    QCOMPARE(custom.value("venueRegular").toString(), QStringLiteral("#227BD2"));
    QCOMPARE(prop("canvasColor"), QStringLiteral("#102030"));
    QCOMPARE(prop("accentColor"), QStringLiteral("#4F9BFF"));
    QCOMPARE(state_->property("themeEffects").toMap(), QVariantMap());
    // The imported skin must survive a restart, not just the session.
    restart();
    QCOMPARE(prop("canvasColor"), QStringLiteral("#102030"));

    struct Refusal {
      QString address;
      const char* status;
    };
    writeFile(files_.filePath("skin.7z"), "x");
    // A ZIP without entries is only its 22-byte end record, 4 bytes of signature and 18 zeros. The
    // upper-case extension is accepted, so the refusal concerns the content.
    writeFile(files_.filePath("empty.WSZ"), QByteArray("PK\x05\x06", 4) + QByteArray(18, 0));
    writeFile(files_.filePath("plain/readme.txt"), "x");
    // One byte more than 8 MiB, so a file with a skin's name is still refused for its size.
    writeFile(files_.filePath("big/main.bmp"), QByteArray(8 * 1024 * 1024 + 1, 'b'));
    // The cases go from the address to the content: not local, not there, wrong kind of file, and
    // then three that open but hold no usable skin.
    const Refusal refusals[] = {
        {"http://example.com/skin.wsz", "Winamp skins must be dropped from a local file or folder"},
        {QUrl::fromLocalFile(files_.filePath("gone.wsz")).toString(), "Dropped Winamp skin was not found"},
        {QUrl::fromLocalFile(files_.filePath("skin.7z")).toString(), "Drop a classic Winamp .wsz, .zip, or extracted skin folder"},
        {QUrl::fromLocalFile(files_.filePath("empty.WSZ")).toString(), "Dropped skin does not look like a classic Winamp skin"},
        {QUrl::fromLocalFile(files_.filePath("plain")).toString(), "Dropped skin does not look like a classic Winamp skin"},
        {QUrl::fromLocalFile(files_.filePath("big")).toString(), "Dropped skin does not look like a classic Winamp skin"},
    };
    for (const Refusal& refusal : refusals) {
      const Signals seen = signalsOf([&] { state_->importClassicWinampSkin(refusal.address); });
      QVERIFY2(prop("status") == QLatin1String(refusal.status), qPrintable(refusal.address + ": " + prop("status")));
      QCOMPARE(seen.changed, 1);
      // A refused import must leave the skin imported earlier in place.
      QCOMPARE(prop("canvasColor"), QStringLiteral("#102030"));
    }

    // The checks above have already run by now, but a skip here still marks the whole test as
    // skipped.
    if (QStandardPaths::findExecutable("zip").isEmpty()) QSKIP("Info-ZIP zip is not installed");
    // Differs from the first skin in two ways: there is no [Text] header, and the file sits in a
    // subfolder of the archive.
    writeFile(files_.filePath("zipped/Skin/pledit.txt"), "Normal=#EEEEEE\nNormalBG=#203040\nCurrent=#FF0000\n");
    QProcess zip;
    // zip records paths relative to its working directory, so the entries begin with "Skin/" and
    // the archive lands one level up, outside the folder being packed.
    zip.setWorkingDirectory(files_.filePath("zipped"));
    zip.start("zip", {"-q", "-r", "../classic.wsz", "Skin"});
    QVERIFY(zip.waitForFinished(30000));
    state_->importClassicWinampSkin(QUrl::fromLocalFile(files_.filePath("classic.wsz")).toString());
    QCOMPARE(prop("status"), QStringLiteral("Imported classic Winamp skin as a custom theme"));
    QCOMPARE(prop("canvasColor"), QStringLiteral("#203040"));
    // The accent is taken from the Current colour of the playlist file.
    QCOMPARE(prop("accentColor"), QStringLiteral("#FF0000"));
  }
};

// The tests read fonts and screens, so the application object created here has to be a GUI one.
QTEST_MAIN(AppearanceStateTest)
#include "tst_appearance_state.moc"
