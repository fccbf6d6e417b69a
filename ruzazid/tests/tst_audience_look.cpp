// The audience's marquee strip, progress bar and background settings: each
// write normalised, with its status text, saved at once or after the
// debounce, and silent when the normalised value is the live one.
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

#include "audience/audience_profile_normalizers.h"
#include "operator_state_probe.h"

namespace {

// Gives access to the timer behind the delayed save, so a test can see a pending save and cancel
// one left over from set-up.
class LookProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  bool saveTimerActive() const { return settingsSaveTimer_->isActive(); }
  void stopSaveTimer() { settingsSaveTimer_->stop(); }
};

using Write = std::function<void(LookProbe&)>;
using Read = std::function<QVariant(const LookProbe&)>;

}  // namespace

// Lets the two function types travel through test columns and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Read)

class AudienceLookTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid Audience Look Test"));
  }

  // Each row writes a value that differs from the default once normalised, because writing the
  // live value would be silent. An empty status means the write leaves the status text alone.
  void writes_data() {
    QTest::addColumn<Write>("write");
    QTest::addColumn<Read>("read");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("debounced");
    // Taking Write and Read as parameters turns the lambdas into the exact column types; streamed
    // directly, they would keep their own types and not match.
    const auto row = [](const char* name, Write w, Read r, QVariant v, const char* status, bool debounced) {
      QTest::newRow(name) << w << r << v << QString::fromUtf8(status) << debounced;
    };
    const Read speed = [](const LookProbe& s) { return QVariant(s.audienceMarqueeSpeed()); };
    row("speed 500 -> 120", [](LookProbe& s) { s.setAudienceMarqueeSpeed(500); }, speed, 120,
        "Audience marquee speed 120 px/s", true);
    row("speed 0 -> 1", [](LookProbe& s) { s.setAudienceMarqueeSpeed(0); }, speed, 1, "Audience marquee speed 1 px/s",
        true);
    const Read count = [](const LookProbe& s) { return QVariant(s.audienceMarqueeSingerCount()); };
    // The count is raised from 0 to 1, and the status text then uses the singular.
    row("one singer, no plural", [](LookProbe& s) { s.setAudienceMarqueeSingerCount(0); }, count, 1,
        "Audience marquee will show 1 upcoming singer", false);
    row("25 singers -> 20", [](LookProbe& s) { s.setAudienceMarqueeSingerCount(25); }, count, 20,
        "Audience marquee will show 20 upcoming singers", false);
    const Read direction = [](const LookProbe& s) { return QVariant(s.audienceMarqueeDirection()); };
    row("LTR", [](LookProbe& s) { s.setAudienceMarqueeDirection("LTR"); }, direction, "leftToRight",
        "Audience marquee direction updated", false);
    const Read position = [](const LookProbe& s) { return QVariant(s.audienceProgressBarPosition()); };
    // Trimmed and lower-cased before it is compared with the known positions.
    row("padded Bottom", [](LookProbe& s) { s.setAudienceProgressBarPosition("  Bottom "); }, position, "bottom", "",
        false);
    const Read thickness = [](const LookProbe& s) { return QVariant(s.audienceProgressBarThickness()); };
    row("thickness 40 -> 12", [](LookProbe& s) { s.setAudienceProgressBarThickness(40); }, thickness, 12, "", true);
    const Read background = [](const LookProbe& s) { return QVariant(s.audienceBackgroundColor()); };
    row("colour upper-cased", [](LookProbe& s) { s.setAudienceBackgroundColor("#00ff7f"); }, background, "#00FF7F",
        "", false);
    row("marquee off", [](LookProbe& s) { s.setAudienceMarqueeEnabled(false); },
        [](const LookProbe& s) { return QVariant(s.audienceMarqueeEnabled()); }, false, "Audience marquee disabled",
        false);
    row("marquee to the top", [](LookProbe& s) { s.setAudienceMarqueeAtTop(true); },
        [](const LookProbe& s) { return QVariant(s.audienceMarqueeAtTop()); }, true, "Audience marquee moved to top",
        false);
  }
  void writes() {
    QFETCH(Write, write);
    QFETCH(Read, read);
    QFETCH(QVariant, expected);
    QFETCH(QString, status);
    QFETCH(bool, debounced);
    QVERIFY(home_.prepare());
    LookProbe state;
    // A known text shows whether the write touches the status; the timer is stopped next so that
    // only the write can start it.
    state.setStatusText(QStringLiteral("before"));
    state.stopSaveTimer();
    // Saving rewrites the whole audience group, including this key that no row edits. The marker
    // therefore disappears on an immediate save and survives while a save is only pending.
    QSettings().setValue(QStringLiteral("audience/marqueeText"), QStringLiteral("marker"));
    QSignalSpy presentation(&state, &LookProbe::audiencePresentationChanged);
    write(state);
    QCOMPARE(read(state), expected);
    QCOMPARE(state.status(), status.isEmpty() ? QStringLiteral("before") : status);
    QCOMPARE(presentation.count(), 1);
    const bool savedNow = QSettings().value(QStringLiteral("audience/marqueeText")).toString() != "marker";
    QCOMPARE(savedNow, !debounced);
    QCOMPARE(state.saveTimerActive(), debounced);
    // The same write again changes nothing.
    state.setStatusText(QStringLiteral("again"));
    // Equality is judged after normalising: a second 500 becomes 120, which is already live, so
    // nothing is signalled.
    write(state);
    QCOMPARE(presentation.count(), 1);
    QCOMPARE(state.status(), QStringLiteral("again"));
  }

  // Unusable colours leave the live value in place, but an unusable direction or position falls
  // back to its default instead.
  void unusableTextsKeepTheValue() {
    QVERIFY(home_.prepare());
    LookProbe state;
    const QString colour = state.audienceBackgroundColor();
    QSignalSpy presentation(&state, &LookProbe::audiencePresentationChanged);
    state.setAudienceBackgroundColor(QStringLiteral("red"));
    state.setAudienceProgressBarColor(QStringLiteral("#12345"));
    state.setAudienceMarqueeEnabled(state.audienceMarqueeEnabled());
    QCOMPARE(state.audienceBackgroundColor(), colour);
    QCOMPARE(presentation.count(), 0);
    // Moves the direction off its default first; otherwise the fallback to rightToLeft could not
    // be told from doing nothing.
    state.setAudienceMarqueeDirection(QStringLiteral("LTR"));
    state.setAudienceMarqueeDirection(QStringLiteral("Left"));
    QCOMPARE(state.audienceMarqueeDirection(), QStringLiteral("rightToLeft"));
    state.setAudienceMarqueeDirection(QStringLiteral("right"));
    state.setAudienceMarqueeDirection(QString());
    QCOMPARE(state.audienceMarqueeDirection(), QStringLiteral("rightToLeft"));
    state.setAudienceProgressBarPosition(QStringLiteral("bottom"));
    // The position was bottom just before, so top here is the fallback and not the kept value.
    state.setAudienceProgressBarPosition(QStringLiteral("middle"));
    QCOMPARE(state.audienceProgressBarPosition(), QStringLiteral("top"));
  }

  // The index picks the default used for a value that is not finite: field 0 gets size 58 and
  // field 4 gets y 440. An index outside the five fields has no default and gives 0.
  void profileNormalizers() {
    using namespace zarn::qtquick;
    const double inf = std::numeric_limits<double>::infinity();
    QCOMPARE(normalizedAudienceFontSize(0, std::nan("")), 58.0);
    QCOMPARE(normalizedAudienceFontSize(3, 5), 12.0);
    QCOMPARE(normalizedAudienceFontSize(9, inf), 0.0);
    QCOMPARE(normalizedAudienceFieldY(4, inf), 440);
    QCOMPARE(normalizedAudienceFieldY(2, 12000.4), 10000);
    QCOMPARE(normalizedAudienceFieldX(1, 10.5), 11);
    QCOMPARE(normalizedAudienceFieldX(-1, inf), 0);
    QCOMPARE(normalizedAudienceColor(QStringLiteral(" #abcdef "), QStringLiteral("#000000")), QStringLiteral("#ABCDEF"));
    // The fallback colour is upper-cased as well, so callers get one form either way.
    QCOMPARE(normalizedAudienceColor(QStringLiteral("blue"), QStringLiteral("#ffffff")), QStringLiteral("#FFFFFF"));
    QCOMPARE(normalizedAudienceMarqueeText(QString(600, QLatin1Char('y'))).size(), audienceMarqueeTextMaxLength());
  }
};

QTEST_MAIN(AudienceLookTest)
#include "tst_audience_look.moc"
