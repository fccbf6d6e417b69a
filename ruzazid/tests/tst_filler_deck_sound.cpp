// What the background-music decks sound like, measured on the offline
// output's real-time mix of both deck routes: tracks made by sox (440 Hz on
// deck A, 880 Hz on deck B, -6 dBFS), crossfades timed against the deck's
// progress and shaped like the same fade rendered by sox, and a deck
// equaliser band heard at half its displayed gain.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "music/zarn_filler_deck_player.h"
#include "filler_deck_probe.h"
#include "outside_tools.h"

using namespace zarn::qtquick;

namespace {

constexpr int kRate = 48000;
// 50 ms: a whole number of periods of both tones, so a steady tone reads
// the same whatever its phase.
constexpr int kWindow = 2400;
constexpr int kHop = 240;
// The route's fixed make-up gain (+5 dB).
constexpr double kRouteMakeUp = 1.7782794100389228;

using DeckProbe = FillerDeckProbe;

const QString kSox = QStringLiteral("/usr/bin/sox");

bool sox(const QStringList& arguments) { return zarn::testing::runTool(kSox, arguments); }

// Mono raw float at 48 kHz of a sine, optionally faded by sox.
std::vector<float> soxRender(const QStringList& effects, const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("render.f32"));
  if (!sox(QStringList{"-n", "-r", QString::number(kRate), "-c", "1", "-t", "f32", path} + effects)) return {};
  const QByteArray bytes = zarn::testing::readBytes(path);
  std::vector<float> samples(static_cast<std::size_t>(bytes.size() / 4));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
  return samples;
}

// The left channel of an interleaved stereo mix.
std::vector<float> leftChannel(const QByteArray& mixed) {
  const auto* samples = reinterpret_cast<const float*>(mixed.constData());
  std::vector<float> left(static_cast<std::size_t>(mixed.size() / 8));
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = samples[i * 2];
  return left;
}

// Amplitude of the `hz` component of the window starting at `from`, in dB.
double goertzelDb(const std::vector<float>& x, std::size_t from, double hz) {
  const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + kWindow && i < x.size(); ++i) {
    const double s0 = x[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
  return 20 * std::log10(std::max(1e-12, 2 * std::sqrt(power) / kWindow));
}

// Levels every 5 ms; index k is the window centred at k·5 ms + 25 ms.
std::vector<double> levels(const std::vector<float>& x, double hz) {
  std::vector<double> out;
  for (std::size_t from = 0; from + kWindow <= x.size(); from += kHop) out.push_back(goertzelDb(x, from, hz));
  return out;
}
double levelTime(double index) { return (index * kHop + kWindow / 2.0) / kRate; }
double levelAt(const std::vector<double>& curve, double seconds) {
  const double index = (seconds * kRate - kWindow / 2.0) / kHop;
  const auto low = static_cast<std::size_t>(std::clamp(std::floor(index), 0.0, double(curve.size() - 1)));
  const std::size_t high = std::min(low + 1, curve.size() - 1);
  const double f = std::clamp(index - double(low), 0.0, 1.0);
  return curve[low] * (1 - f) + curve[high] * f;
}

// The first time after `from` seconds at which a falling curve crosses `db`.
std::optional<double> fallsThrough(const std::vector<double>& curve, double db, double from) {
  for (std::size_t k = 1; k < curve.size(); ++k) {
    if (levelTime(double(k)) < from) continue;
    if (curve[k - 1] > db && curve[k] <= db) {
      const double f = (curve[k - 1] - db) / (curve[k - 1] - curve[k]);
      return levelTime(double(k - 1) + f);
    }
  }
  return std::nullopt;
}

std::size_t firstSound(const std::vector<float>& x) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > 1e-4) return i;
  return x.size();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

class FillerDeckSoundTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    if (!zarn::testing::haveTool(kSox)) QSKIP("sox is not installed");
    QVERIFY(media_.isValid());
    const auto tone = [this](const QString& name, double hz, double seconds, double volume) {
      return sox({"-n", "-r", QString::number(kRate), "-c", "2", "-e", "floating-point", "-b", "32",
                  media_.filePath(name), "synth", QString::number(seconds), "sine", QString::number(hz), "vol",
                  QString::number(volume)});
    };
    QVERIFY(tone(QStringLiteral("a.wav"), 440, 4, 0.5));
    QVERIFY(tone(QStringLiteral("b.wav"), 880, 4, 0.5));
    // Quiet enough that a +6 dB boost stays clear of the route's limiter.
    QVERIFY(tone(QStringLiteral("band.wav"), 1250, 4, 0.1));
  }
  void init() {
    home_.forgetSavedEvent();
    QVERIFY(home_.prepare());
    output_ = installRealTimeOfflineOutput();
  }
  void cleanup() { zarn::audio::setDefaultAudioOutputBackend(nullptr); }

  void crossfade_data() {
    QTest::addColumn<QString>("curve");
    QTest::addColumn<bool>("automatic");
    QTest::addRow("automatic, equal power") << "equalPower" << true;
    QTest::addRow("automatic, linear") << "linear" << true;
    QTest::addRow("manual, linear") << "linear" << false;
  }
  // T = 2 s: the automatic crossfade starts within one progress report
  // after 4 s - T/2 into deck A's track and lasts T/2; the one the operator
  // asks for lasts T. Both decks follow sox's rendering of the same fade to
  // 0.5 dB while they are within 12 dB of full level.
  void crossfade() {
    QFETCH(QString, curve);
    QFETCH(bool, automatic);
    const double seconds = 2.0;
    const double fade = automatic ? seconds / 2 : seconds;
    const double trackSeconds = 4.0;
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("a.wav")), media_.filePath(QStringLiteral("b.wav"))});
    state.setMode(automatic ? QStringLiteral("continuous") : QStringLiteral("manual"));
    state.setFillerVolume(1);
    state.setFillerAutoTransitionSeconds(seconds);
    state.setFillerCrossfaderCurve(curve);
    ZarnFillerDeckPlayers players(state, false);

    state.toggleFillerAutoplay();
    if (!automatic) {
      QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 1000; }, 5000));
      state.nextFillerTrack();
      QVERIFY(state.fillerAutomaticTransitionInProgress());
    }
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckBPositionMilliseconds() > fade * 1000 + 500; }, 10000));
    QVERIFY(!state.fillerAutomaticTransitionInProgress());

    QCOMPARE(output_->mixedFormat().sampleRate(), kRate);
    const std::vector<float> mix = leftChannel(output_->mixed());
    const double start = double(firstSound(mix)) / kRate;
    const std::vector<double> a = levels(mix, 440), b = levels(mix, 880);
    std::vector<double> steady;
    for (double t = start + 0.3; t < start + 0.9; t += 0.05) steady.push_back(levelAt(a, t));
    const double full = median(steady);
    const double expectedFull = 20 * std::log10(0.5 * kRouteMakeUp * state.appOutputGain());
    QVERIFY2(std::abs(full - expectedFull) < 0.2, qPrintable(QString::number(full)));

    // Where deck A's gain passes its values at a quarter and three quarters
    // of the way gives the fade's length and start.
    const auto gainDb = [&](double p) { return full + 20 * std::log10(fillerDeckFader(true, 2 * p - 1, curve, true)); };
    const auto quarter = fallsThrough(a, gainDb(0.25), start + 0.5);
    const auto threeQuarters = fallsThrough(a, gainDb(0.75), start + 0.5);
    QVERIFY(quarter && threeQuarters);
    const double measured = 2 * (*threeQuarters - *quarter);
    QVERIFY2(std::abs(measured - fade) <= 0.02, qPrintable(QString::number(measured)));
    const double fadeStart = (*quarter + *threeQuarters) / 2 - measured / 2;
    if (automatic) {
      // One report (100 ms), then the animation's first frame and the
      // route's control path before the volume moves.
      const double intoTrack = fadeStart - start;
      const double due = trackSeconds - seconds / 2;
      QVERIFY2(intoTrack >= due - 0.02 && intoTrack <= due + 0.1 + 0.05, qPrintable(QString::number(intoTrack)));
    }

    // The same fades by sox: "q" is the quarter sine of equal power, "t" linear.
    const QString type = curve == QLatin1String("linear") ? QStringLiteral("t") : QStringLiteral("q");
    const QString volume = QString::number(0.5 * kRouteMakeUp * state.appOutputGain(), 'g', 10);
    const QString length = QString::number(fade);
    QTemporaryDir work;
    const std::vector<float> fadeOut =
        soxRender({"synth", QString::number(1 + fade), "sine", "440", "vol", volume, "fade", type, "0",
                   QString::number(1 + fade), length},
                  work);
    const std::vector<float> fadeIn =
        soxRender({"synth", QString::number(fade + 1), "sine", "880", "vol", volume, "fade", type, length}, work);
    QVERIFY(!fadeOut.empty() && !fadeIn.empty());
    const std::vector<double> referenceA = levels(fadeOut, 440), referenceB = levels(fadeIn, 880);
    double worst = 0;
    int compared = 0;
    for (double tau = 0.1 * fade; tau <= 0.9 * fade; tau += 0.02) {
      const double refA = levelAt(referenceA, 1 + tau), refB = levelAt(referenceB, tau);
      if (refA > full - 12) {
        worst = std::max(worst, std::abs(levelAt(a, fadeStart + tau) - refA));
        ++compared;
      }
      // Deck B starts a few milliseconds into the fade: compared from a fifth in.
      if (tau >= 0.2 * fade && refB > full - 12) {
        worst = std::max(worst, std::abs(levelAt(b, fadeStart + tau) - refB));
        ++compared;
      }
    }
    QVERIFY(compared > 20);
    QVERIFY2(worst <= 0.5, qPrintable(QString::number(worst)));
  }

  // A deck band set to +12 dB on screen is heard 6 dB louder at its centre.
  void equalizerBandHalved() {
    DeckProbe state;
    state.setTracks({media_.filePath(QStringLiteral("band.wav"))});
    state.setFillerVolume(1);
    ZarnFillerDeckPlayers players(state, false);
    state.playPauseFillerDeckA();
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 1000; }, 5000));
    const double flatAt = double(output_->mixed().size()) / 8 / kRate;
    state.setFillerDeckEqualizerBandGain(false, 8, 12);  // 1250 Hz
    QVERIFY(QTest::qWaitFor([&] { return state.fillerDeckAPositionMilliseconds() > 2500; }, 5000));
    const std::vector<double> band = levels(leftChannel(output_->mixed()), 1250);
    const double before = levelAt(band, flatAt - 0.2);
    const double after = levelAt(band, double(output_->mixed().size()) / 8 / kRate - 0.2);
    QVERIFY2(std::abs(after - before - 6) <= 0.5, qPrintable(QString::number(after - before)));
  }

 private:
  OperatorStateTestHome home_;
  QTemporaryDir media_;
  std::shared_ptr<zarn::audio::OfflineAudioOutputBackend> output_;
};

QTEST_MAIN(FillerDeckSoundTest)
#include "tst_filler_deck_sound.moc"
