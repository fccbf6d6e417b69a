// The audience edits of the operator state: message fields, singer lyric
// colours and scheduled ad slots, each with its status text, its save (at
// once, or after the settings save delay) and its signals; the reset; and
// the audience record read at start-up, saved, and applied back.
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <limits>
#include <memory>

#include "audience/image_overlay.h"
#include "operator_state_probe.h"

using zarn::qtquick::AudienceSettings;

namespace {

// Opens protected members to the tests. The setters assign the fields directly, without a signal,
// a save or a check, so a test can prepare a state that no edit has announced.
class AudienceProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  bool saveTimerActive() const { return settingsSaveTimer_->isActive(); }
  void stopSaveTimer() { settingsSaveTimer_->stop(); }
  void setBackgroundImagePath(const QString& path) { audienceBackgroundImagePath_ = path; }
  void setMarqueeText(const QString& text) { audienceMarqueeText_ = text; }
  void setScreenIndex(int index) { audienceScreenIndex_ = index; }
};

// What one call did: the signals, the status text, whether it saved at
// once (a key of the audience group changed in the store) or later.
struct Effects {
  int presentation = 0;
  int statusSignals = 0;
  int ads = 0;
  int changed = 0;
  QString status;
  bool savedNow = false;
  // The save timer was running when the call returned. An edit that saves nothing leaves both
  // flags false.
  bool savedSoon = false;
};

// Reads through a new QSettings each time, so the answer comes from the store and not from the
// state object. An absent key gives an invalid value.
QVariant stored(const QString& key) { return QSettings().value(QStringLiteral("audience/") + key); }

}  // namespace

// Each test gets an emptied store and a new state with the status "ready". Most edits go through
// effectsOf(), which isolates one call and returns what it did; the tests then compare that record
// and the state's own values.
class AudienceOperatorStateTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  std::unique_ptr<AudienceProbe> state_;

  // Runs the call with a marker in the store, so that any save shows.
  template <typename Call>
  Effects effectsOf(Call call) {
    // The store and the live text are made to differ here. Every save writes the whole group, so
    // the live text replaces the marker whichever setting was edited.
    QSettings().setValue(QStringLiteral("audience/marqueeText"), QStringLiteral("marker"));
    state_->setMarqueeText(QStringLiteral("Welcome to Zarn"));
    // Cancels a delayed save left by an earlier call, which would otherwise be reported as this
    // call's. The earlier edit stays in the state and is written by the next save.
    state_->stopSaveTimer();
    // The spies are created after the preparation, so they count only what the call itself emits.
    QSignalSpy presentation(state_.get(), &AudienceProbe::audiencePresentationChanged);
    QSignalSpy status(state_.get(), &AudienceProbe::statusChanged);
    QSignalSpy ads(state_.get(), &AudienceProbe::scheduledAudienceAdsChanged);
    QSignalSpy changed(state_.get(), &AudienceProbe::changed);
    // No event loop runs between here and the checks, so a delayed save cannot fire early and turn
    // into an immediate one.
    call(*state_);
    Effects effects;
    effects.presentation = static_cast<int>(presentation.count());
    effects.statusSignals = static_cast<int>(status.count());
    effects.ads = static_cast<int>(ads.count());
    effects.changed = static_cast<int>(changed.count());
    effects.status = state_->status();
    effects.savedNow = stored(QStringLiteral("marqueeText")).toString() != QLatin1String("marker");
    effects.savedSoon = state_->saveTimerActive();
    return effects;
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Audience Test"));
    QVERIFY(home_.prepare());
  }

  void init() {
    // The store is prepared before the state exists, because the constructor reads it.
    QVERIFY(home_.prepare());
    state_ = std::make_unique<AudienceProbe>();
    state_->setStatusText(QStringLiteral("ready"));
    emit state_->changed();
  }

  // Destroying the state here keeps an old one from writing into the store that the next init()
  // prepares.
  void cleanup() { state_.reset(); }

  // There are five fields, 0 to 4, so these are the first index beyond the end and the first
  // before the start.
  void messageIndexOutsideDoesNothing_data() {
    QTest::addColumn<int>("index");
    QTest::addRow("5") << 5;
    QTest::addRow("-1") << -1;
  }
  void messageIndexOutsideDoesNothing() {
    QFETCH(int, index);
    const QStringList texts = state_->audienceTextFields();
    // Eight different edits share one call: a single one that ignored the range would show up in
    // the combined effects.
    const Effects effects = effectsOf([index](AudienceProbe& s) {
      s.setAudienceTextField(index, QStringLiteral("x"));
      s.setAudienceTextFieldColor(index, QStringLiteral("#123456"));
      s.setAudienceTextFieldFontSize(index, 40);
      s.setAudienceTextFieldPosition(index, 1, 2, true);
      s.resetAudienceTextFieldPosition(index);
      s.setAudienceTextFieldEnabled(index, false);
      s.setAudienceTextFieldTransparency(index, 50);
      s.saveAudienceMessage(index, {{QStringLiteral("text"), QStringLiteral("y")}});
    });
    QCOMPARE(effects.presentation, 0);
    QCOMPARE(effects.status, QStringLiteral("ready"));
    QVERIFY(!effects.savedNow);
    QVERIFY(!effects.savedSoon);
    QCOMPARE(state_->audienceTextFields(), texts);
  }

  void messageTextIsCutThenTrimmedAndAlwaysSaved() {
    // 510 + 2 + 88 makes 600 characters. Cutting to 512 leaves the two spaces at the end, and
    // trimming then removes them, giving 510. Trimming before the cut would leave 512 with the
    // spaces still there.
    const QString text = QString(510, 'a') + QStringLiteral("  ") + QString(88, 'b');
    Effects effects = effectsOf([&text](AudienceProbe& s) { s.setAudienceTextField(1, text); });
    QCOMPARE(state_->audienceTextFields().at(1), QString(510, 'a'));
    QCOMPARE(effects.status, QStringLiteral("Audience message updated"));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.presentation, 1);
    QCOMPARE(effects.statusSignals, 1);
    // Unlike most edits, an unchanged text is saved and presented again. Only statusChanged stays
    // quiet, since the status text is the same as before.
    effects = effectsOf([&text](AudienceProbe& s) { s.setAudienceTextField(1, text); });
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.presentation, 1);
    QCOMPARE(effects.statusSignals, 0);
    QCOMPARE(stored(QStringLiteral("textFields")).toStringList().at(1), QString(510, 'a'));
  }

  void messageColors() {
    // An unusable message colour does not cancel the edit: the field gets its fallback colour, and
    // the status and the save follow as usual.
    Effects effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldColor(0, QStringLiteral("red")); });
    QCOMPARE(state_->audienceTextColors().at(0), QStringLiteral("#FFFFFF"));
    QCOMPARE(effects.status, QStringLiteral("Audience message colour updated"));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.presentation, 1);
    effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldColor(0, QStringLiteral("#a1b2c3")); });
    QCOMPARE(state_->audienceTextColors().at(0), QStringLiteral("#A1B2C3"));
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldBackgroundColor(2, QStringLiteral("#0000ff")); });
    QCOMPARE(state_->audienceTextBackgroundColors().at(2), QStringLiteral("#0000FF"));
    QCOMPARE(effects.status, QStringLiteral("Audience message background updated"));
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldBorderColor(3, QStringLiteral("#00ff00")); });
    QCOMPARE(state_->audienceTextBorderColors().at(3), QStringLiteral("#00FF00"));
    QCOMPARE(effects.status, QStringLiteral("Audience message border updated"));
  }

  // Sizes are kept between 12 and 220. A value that is not a number takes the field's own default,
  // 58 for field 0 and 34 for field 1.
  void messageFontSizes_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("expected");
    QTest::addRow("too large") << 0 << 500.0 << 220.0;
    QTest::addRow("too small") << 1 << 5.0 << 12.0;
    QTest::addRow("not a number, field 0") << 0 << std::numeric_limits<double>::quiet_NaN() << 58.0;
    QTest::addRow("not a number, field 1") << 1 << std::numeric_limits<double>::quiet_NaN() << 34.0;
  }
  void messageFontSizes() {
    QFETCH(int, index);
    QFETCH(double, size);
    QFETCH(double, expected);
    const Effects effects = effectsOf([&](AudienceProbe& s) { s.setAudienceTextFieldFontSize(index, size); });
    QCOMPARE(state_->audienceTextFieldFontSizes().at(index).toDouble(), expected);
    QCOMPARE(effects.status, QStringLiteral("Audience message size updated"));
    // The new size is presented at once, but saving waits for the timer, so a run of changes need
    // not write each time.
    QVERIFY(!effects.savedNow);
    QVERIFY(effects.savedSoon);
    QCOMPARE(effects.presentation, 1);
  }

  void messageMoveAndFinish() {
    // With false as last argument the move is still in progress: 12.4 rounds to 12 and -20 is
    // raised to 0. The audience sees it, but nothing is saved or scheduled and the status stays.
    Effects effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldPosition(1, 12.4, -20, false); });
    QCOMPARE(state_->audienceTextFieldXPositions().at(1).toInt(), 12);
    QCOMPARE(state_->audienceTextFieldYPositions().at(1).toInt(), 0);
    QCOMPARE(effects.presentation, 1);
    QCOMPARE(effects.status, QStringLiteral("ready"));
    QVERIFY(!effects.savedNow);
    QVERIFY(!effects.savedSoon);
    // The position is compared after rounding and limiting, so the same raw values are no change.
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldPosition(1, 12.4, -20, false); });
    QCOMPARE(effects.presentation, 0);
    // Finishing the move schedules the save and sets the status even though the position is
    // already right. There is nothing new to present, and the status text changes without a
    // statusChanged signal.
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldPosition(1, 12.4, -20, true); });
    QCOMPARE(effects.status, QStringLiteral("Audience message position updated"));
    QVERIFY(effects.savedSoon);
    QCOMPARE(effects.presentation, 0);
    QCOMPARE(effects.statusSignals, 0);

    effects = effectsOf([](AudienceProbe& s) { s.resetAudienceTextFieldPosition(1); });
    QCOMPARE(state_->audienceTextFieldXPositions().at(1).toInt(), 120);
    QCOMPARE(state_->audienceTextFieldYPositions().at(1).toInt(), 230);
    QCOMPARE(effects.status, QStringLiteral("Audience message position reset"));
    QVERIFY(effects.savedNow);
    // Default positions depend on the field; an index outside 0 to 4 gives the origin.
    QCOMPARE(state_->defaultAudienceMessagePosition(4), QPoint(120, 440));
    QCOMPARE(state_->defaultAudienceMessagePosition(5), QPoint(0, 0));
    QCOMPARE(state_->defaultAudienceMessagePosition(-1), QPoint(0, 0));
  }

  void messageTransparencyFlagsAndShadow() {
    // 33.5 rounds up to 34, so writing 34 next is no change. Transparency is saved at once but
    // reports no status.
    Effects effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldTransparency(2, 33.5); });
    QCOMPARE(state_->audienceTextTransparencies().at(2), QVariant(34));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.status, QStringLiteral("ready"));
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldTransparency(2, 34); });
    QCOMPARE(effects.presentation, 0);
    QVERIFY(!effects.savedNow);
    effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldTransparency(2, -7); });
    QCOMPARE(state_->audienceTextTransparencies().at(2), QVariant(0));

    // Fields start enabled, so this first write does nothing and the next one is a real change.
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldEnabled(0, true); });
    QCOMPARE(effects.presentation, 0);
    QVERIFY(!effects.savedNow);
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextFieldEnabled(0, false); });
    QCOMPARE(state_->audienceTextFieldsEnabled().at(0), QVariant(false));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.presentation, 1);
    QCOMPARE(effects.status, QStringLiteral("ready"));

    // The default strength is 0.72; a difference of 0.00004 counts as no change. The 2 below is
    // limited to 1.0, and its save is delayed.
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextShadowStrength(0.72004); });
    QCOMPARE(effects.presentation, 0);
    QVERIFY(!effects.savedSoon);
    effects = effectsOf([](AudienceProbe& s) { s.setAudienceTextShadowStrength(2); });
    QCOMPARE(state_->audienceTextShadowStrength(), 1.0);
    QVERIFY(effects.savedSoon);
    QCOMPARE(effects.presentation, 1);
  }

  void messageDraft() {
    // A draft may hold just some of the keys: y is taken from it, while x stays at the field's
    // 120.
    Effects effects = effectsOf([](AudienceProbe& s) { s.saveAudienceMessage(3, {{QStringLiteral("y"), 500}}); });
    QCOMPARE(state_->audienceTextFieldXPositions().at(3).toInt(), 120);
    QCOMPARE(state_->audienceTextFieldYPositions().at(3).toInt(), 500);
    QCOMPARE(effects.status, QStringLiteral("Audience message updated"));
    QVERIFY(effects.savedNow);
    // The status already reads "Audience message updated" from the call before, so another text is
    // set first to show that an empty draft writes it again. The empty draft also saves and
    // presents.
    effects = effectsOf([](AudienceProbe& s) {
      s.setStatusText(QStringLiteral("other"));
      s.saveAudienceMessage(0, {});
    });
    QCOMPARE(effects.status, QStringLiteral("Audience message updated"));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.presentation, 1);
    effectsOf([](AudienceProbe& s) {
      // Each entry is normalised separately: the text is trimmed, 1000 becomes 220, the unusable
      // background becomes #000000 and the unusable transparency becomes 0. The enabled entry is
      // not part of a draft and is ignored, so the field stays on.
      s.saveAudienceMessage(4, {{QStringLiteral("text"), QStringLiteral("  Last call  ")},
                                {QStringLiteral("fontSize"), 1000},
                                {QStringLiteral("textColor"), QStringLiteral("#abcdef")},
                                {QStringLiteral("backgroundColor"), QStringLiteral("nope")},
                                {QStringLiteral("outlineColor"), QStringLiteral("#010203")},
                                {QStringLiteral("transparency"), QStringLiteral("x")},
                                {QStringLiteral("enabled"), false}});
    });
    QCOMPARE(state_->audienceTextFields().at(4), QStringLiteral("Last call"));
    QCOMPARE(state_->audienceTextFieldFontSizes().at(4).toDouble(), 220.0);
    QCOMPARE(state_->audienceTextColors().at(4), QStringLiteral("#ABCDEF"));
    QCOMPARE(state_->audienceTextBackgroundColors().at(4), QStringLiteral("#000000"));
    QCOMPARE(state_->audienceTextBorderColors().at(4), QStringLiteral("#010203"));
    QCOMPARE(state_->audienceTextTransparencies().at(4), QVariant(0));
    QCOMPARE(state_->audienceTextFieldsEnabled().at(4), QVariant(true));
  }

  void singerColors() {
    const QStringList defaults{"#56B4E9", "#E69F00", "#009E73", "#D55E00", "#CC79A7"};
    QCOMPARE(state_->singerLyricColors(), defaults);
    // The colours are the defaults already, so the reset has nothing to announce or save.
    Effects effects = effectsOf([](AudienceProbe& s) { s.resetSingerLyricColors(); });
    QCOMPARE(effects.presentation, 0);
    QVERIFY(!effects.savedNow);
    // Six colours are one more than the limit; the whole list is refused, not cut to five.
    effects = effectsOf([](AudienceProbe& s) {
      s.setSingerLyricColors({"#111111", "#222222", "#333333", "#444444", "#555555", "#666666"});
    });
    QCOMPARE(state_->singerLyricColors(), defaults);
    QCOMPARE(effects.presentation, 0);

    // Lowering the count drops colours from the end, here the last two.
    effects = effectsOf([](AudienceProbe& s) { s.setSingerLyricColorCount(3); });
    QCOMPARE(state_->singerLyricColors(), defaults.mid(0, 3));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.presentation, 1);
    QCOMPARE(effects.status, QStringLiteral("ready"));
    effectsOf([](AudienceProbe& s) { s.setSingerLyricColor(2, QStringLiteral("#abcdef")); });
    // Raising the count again fills only the new places with their defaults. The colour set at
    // index 2 is kept.
    effectsOf([](AudienceProbe& s) { s.setSingerLyricColorCount(5); });
    QCOMPARE(state_->singerLyricColors(), (QStringList{"#56B4E9", "#E69F00", "#ABCDEF", "#D55E00", "#CC79A7"}));
    // An unusable colour puts back the default of that place, which for index 2 is #009E73, and
    // not the colour it had before.
    effectsOf([](AudienceProbe& s) { s.setSingerLyricColor(2, QStringLiteral("not a colour")); });
    QCOMPARE(state_->singerLyricColors().at(2), QStringLiteral("#009E73"));
    // Index 5 and the counts 6 and -1 lie just outside the allowed ranges, and each is ignored.
    effects = effectsOf([](AudienceProbe& s) {
      s.setSingerLyricColor(5, QStringLiteral("#000000"));
      s.setSingerLyricColorCount(6);
      s.setSingerLyricColorCount(-1);
    });
    QCOMPARE(effects.presentation, 0);
    // Zero is a valid count and empties the list. Index 0 then no longer exists, so setting one
    // colour does nothing, while setting a whole list can fill it again.
    effectsOf([](AudienceProbe& s) { s.setSingerLyricColorCount(0); });
    QCOMPARE(state_->singerLyricColors(), QStringList());
    effects = effectsOf([](AudienceProbe& s) { s.setSingerLyricColor(0, QStringLiteral("#000000")); });
    QCOMPARE(effects.presentation, 0);
    effectsOf([](AudienceProbe& s) { s.setSingerLyricColors({QStringLiteral("#ff0000")}); });
    QCOMPARE(state_->singerLyricColors(), QStringList{"#FF0000"});
    QCOMPARE(stored(QStringLiteral("singerLyricColors")).toStringList(), QStringList{"#FF0000"});
  }

  void scheduledAds() {
    const QVariantList ads{QVariantMap{{"title", "Wings"}, {"text", "Half price"}, {"durationSeconds", 60}}};
    Effects effects = effectsOf([&ads](AudienceProbe& s) { s.setScheduledAudienceAds(ads); });
    QCOMPARE(state_->scheduledAudienceAds().size(), 1);
    QCOMPARE(effects.status, QStringLiteral("Scheduled audience ads updated"));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.ads, 1);
    QVERIFY(effects.changed >= 1);
    QVERIFY(!stored(QStringLiteral("scheduledAdsJson")).toByteArray().isEmpty());
    // The same list again, even through its JSON form, does nothing.
    effects = effectsOf([](AudienceProbe& s) { s.setScheduledAudienceAdsJson(s.scheduledAudienceAdsJson()); });
    QCOMPARE(effects.ads, 0);
    QCOMPARE(effects.changed, 0);
    QVERIFY(!effects.savedNow);

    // Valid JSON, but an object where a list is expected. The refusal is reported through the
    // status and one changed() signal, and the present ads are kept.
    effects = effectsOf([](AudienceProbe& s) { s.setScheduledAudienceAdsJson(QStringLiteral("{\"text\": \"x\"}")); });
    QCOMPARE(effects.status, QStringLiteral("Scheduled ad JSON could not be parsed"));
    QCOMPARE(effects.changed, 1);
    QCOMPARE(effects.ads, 0);
    QCOMPARE(state_->scheduledAudienceAds().size(), 1);

    // The shortest interval depends on the ads: with this 60-second ad it is 65, so 30 is raised
    // to 65. The 40 tried later also becomes 65 and therefore changes nothing.
    effects = effectsOf([](AudienceProbe& s) { s.setScheduledAudienceAdIntervalSeconds(30); });
    QCOMPARE(state_->scheduledAudienceAdIntervalSeconds(), 65);
    QCOMPARE(state_->scheduledAudienceAdMinimumIntervalSeconds(), 65);
    QCOMPARE(effects.status, QStringLiteral("Scheduled audience ad interval updated"));
    QVERIFY(effects.savedNow);
    QCOMPARE(effects.ads, 1);
    effects = effectsOf([](AudienceProbe& s) { s.setScheduledAudienceAdIntervalSeconds(40); });
    QCOMPARE(effects.ads, 0);

    // A disabled ad does not count towards the minimum, which falls to 10. The list has to be
    // replaced first; otherwise 30 would be raised to 65 again.
    effectsOf([](AudienceProbe& s) {
      s.setScheduledAudienceAds({QVariantMap{{"text", "Off"}, {"durationSeconds", 60}, {"enabled", false}}});
      s.setScheduledAudienceAdIntervalSeconds(30);
    });
    QCOMPARE(state_->scheduledAudienceAdIntervalSeconds(), 30);
    QCOMPARE(state_->scheduledAudienceAdMinimumIntervalSeconds(), 10);

    // Limited to 600 seconds; 601 then ends at the same value and is silent.
    effects = effectsOf([](AudienceProbe& s) { s.setScheduledAudienceAdDurationSeconds(900); });
    QCOMPARE(state_->scheduledAudienceAdDurationSeconds(), 600);
    QCOMPARE(effects.status, QStringLiteral("Scheduled audience ad length updated"));
    QVERIFY(effects.savedNow);
    effects = effectsOf([](AudienceProbe& s) { s.setScheduledAudienceAdDurationSeconds(601); });
    QCOMPARE(effects.ads, 0);
  }

  void resetKeepsWhatItShould() {
    // Assigned directly, so the path needs no real file behind it; the reset must clear it.
    state_->setBackgroundImagePath(QStringLiteral("/media/bg.png"));
    state_->setScreenIndex(0);
    // The edits fall in two groups: the ads, their timing and the number of singer colours must
    // survive the reset, while message text, enabled flags and shadow go back to their defaults.
    effectsOf([](AudienceProbe& s) {
      s.setScheduledAudienceAds({QVariantMap{{"text", "Kept"}}});
      s.setScheduledAudienceAdDurationSeconds(45);
      s.setScheduledAudienceAdIntervalSeconds(200);
      s.setSingerLyricColorCount(2);
      s.setAudienceTextField(0, QStringLiteral("Changed"));
      s.setAudienceTextFieldEnabled(1, false);
      s.setAudienceTextShadowStrength(0.1);
    });
    // Set after effectsOf(), which puts its own marquee text in place. For the same reason the
    // reset below is called directly.
    state_->setMarqueeText(QStringLiteral("Keep me"));
    // Two signals with nearly the same name are watched here, and the reset emits each of them
    // once.
    QSignalSpy adsChanged(state_.get(), &AudienceProbe::scheduledAudienceAdsChanged);
    QSignalSpy adChanged(state_.get(), &AudienceProbe::scheduledAudienceAdChanged);
    QSignalSpy presentation(state_.get(), &AudienceProbe::audiencePresentationChanged);
    state_->resetAudienceSettings();
    QCOMPARE(state_->status(), QStringLiteral("Base Audience placement reset"));
    QCOMPARE(adsChanged.count(), 1);
    QCOMPARE(adChanged.count(), 1);
    // Many values change, yet the audience is told once, after a single reset.
    QCOMPARE(presentation.count(), 1);
    QCOMPARE(state_->audienceSettingsSnapshot().marqueeText, QStringLiteral("Keep me"));
    QCOMPARE(state_->singerLyricColors().size(), 2);
    QCOMPARE(state_->scheduledAudienceAds().size(), 1);
    QCOMPARE(state_->scheduledAudienceAdDurationSeconds(), 45);
    QCOMPARE(state_->scheduledAudienceAdIntervalSeconds(), 200);
    QCOMPARE(state_->audienceTextFields().at(0), QStringLiteral("Welcome"));
    QCOMPARE(state_->audienceTextFieldsEnabled().at(1), QVariant(true));
    QCOMPARE(state_->audienceTextShadowStrength(), 0.72);
    QCOMPARE(state_->audienceBackgroundImagePath(), QString());
    QVariantMap overlay = state_->audienceImageOverlay();
    // The state adds a url entry to the map it hands out. The normalised default has none, so it
    // is taken out before the two are compared.
    overlay.remove(QStringLiteral("url"));
    QCOMPARE(overlay, zarn::qtquick::normalizedImageOverlay({}));
    QCOMPARE(stored(QStringLiteral("textFields")).toStringList().at(0), QStringLiteral("Welcome"));
  }

  // A new start reads what the last one saved, and the document's apply
  // keeps the marquee text and the screen.
  void startUpReadsTheStore() {
    // The shadow strength comes last on purpose: its save is delayed, so it is still pending when
    // the state is destroyed.
    effectsOf([](AudienceProbe& s) {
      s.setAudienceTextFieldEnabled(2, false);
      s.setAudienceTextFieldTransparency(1, 40);
      s.setSingerLyricColorCount(1);
      s.setScheduledAudienceAds({QVariantMap{{"text", "Tip your host"}}});
      s.setAudienceTextShadowStrength(0.3);
    });
    state_.reset();
    // The timer had no chance to fire, so this value can only be in the store because destroying
    // the state wrote the pending save.
    QCOMPARE(stored(QStringLiteral("textShadowStrength")).toDouble(), 0.3);
    // Values outside the range are put straight into the store to show that reading limits them
    // too: speed 500 becomes 120, and screen 7 is read as 0.
    QSettings().setValue(QStringLiteral("audience/marqueeSpeed"), 500);
    QSettings().setValue(QStringLiteral("audience/screenIndex"), 7);
    // The native store alone: the portable document would win over it.
    QFile::remove(qEnvironmentVariable("ZARN_PORTABLE_SETTINGS_PATH"));
    state_ = std::make_unique<AudienceProbe>();
    QCOMPARE(state_->audienceTextFieldsEnabled().at(2), QVariant(false));
    QCOMPARE(state_->audienceTextTransparencies().at(1), QVariant(40));
    QCOMPARE(state_->singerLyricColors(), QStringList{"#56B4E9"});
    QCOMPARE(state_->scheduledAudienceAds().size(), 1);
    QCOMPARE(state_->audienceTextShadowStrength(), 0.3);
    QCOMPARE(state_->audienceMarqueeSpeed(), 120);
    QCOMPARE(state_->audienceScreenIndex(), 0);

    // Starting from a snapshot gives a complete record, so only the four values assigned below
    // differ from the live state.
    AudienceSettings document = state_->audienceSettingsSnapshot();
    document.marqueeText = QStringLiteral("From the document");
    document.screenIndex = 3;
    document.marqueeSpeed = 10;
    // A list shorter than five is filled up with true, so one false gives false, true, true, true,
    // true.
    document.textFieldsEnabled = {false};
    // The portable path takes over the speed and the flags but keeps the live marquee text and
    // screen.
    state_->applyPortableAudienceSettings(document);
    QCOMPARE(state_->audienceSettingsSnapshot().marqueeText, QStringLiteral("Welcome to Zarn"));
    QCOMPARE(state_->audienceScreenIndex(), 0);
    QCOMPARE(state_->audienceMarqueeSpeed(), 10);
    QCOMPARE(state_->audienceTextFieldsEnabled(), (QVariantList{false, true, true, true, true}));
    document.marqueeText = QStringLiteral("From the store");
    // The plain apply takes the whole record, including marquee text and screen. Screen 3 is
    // accepted as given here, whereas the start-up read above replaced 7 with 0.
    state_->applyAudienceSettings(document);
    QCOMPARE(state_->audienceSettingsSnapshot().marqueeText, QStringLiteral("From the store"));
    QCOMPARE(state_->audienceScreenIndex(), 3);
  }
};

QTEST_MAIN(AudienceOperatorStateTest)
#include "tst_audience_operator_state.moc"
