// The tonight bar: the checklist's rules over a table of nights, the chips a
// real QML Repeater draws as the night changes, and the audio chip with no
// sound server and with a PulseAudio null sink.
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include "audience/audience_checklist_row.h"
#include "operator_state_probe.h"
#include "rotation/tonight_bar_checklist.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using zarn::qtquick::TonightBarInputs;

namespace {

// A chip as "id|value|state|fixLabel|fix" (fix when the button shows).
QString chipText(const QVariantMap& row) {
  // The five fields keep a fixed order, and the last one is empty when the button is hidden, so
  // such a chip ends in a bare bar: "remote|Closed|neutral|Set|". The label is compared even when
  // no button shows it.
  return QStringList{row.value("id").toString(), row.value("value").toString(), row.value("state").toString(),
                     row.value("fixLabel").toString(),
                     row.value("fixVisible").toBool() ? QStringLiteral("fix") : QString()}
      .join(QLatin1Char('|'));
}

// Returns the first row with this id. An unknown id gives an empty map, which chipText turns into
// "||||", so a missing chip shows up as a failed comparison with readable text.
QVariantMap chip(const QVariantList& rows, const QString& id) {
  for (const QVariant& row : rows)
    if (row.toMap().value("id").toString() == id) return row.toMap();
  return {};
}

// A fresh installation: nothing set up, one screen, audience hidden.
TonightBarInputs freshNight() {
  // Fields not set here keep the defaults of TonightBarInputs, and the table rows that use the
  // empty edit depend on those defaults as well.
  TonightBarInputs in;
  in.audioOutputs = true;
  // Shows up in the audio chip as "App 80%".
  in.appVolume = 0.8;
  in.audioOutputDeviceName = QStringLiteral("System Default");
  in.screenLabels = {QStringLiteral("1: Built-in (1920 x 1080)")};
  in.playbackStatus = QStringLiteral("stopped");
  return in;
}

// Gives the Repeater test two handles on the operator state: publishing again on demand, and
// setting the profile name directly.
class BarProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  // The test changes the core behind the state's back, so it calls this before it reads the chips
  // again.
  void refresh() { refreshPublishedState(); }
  // Assigns the inherited field and nothing else; the test follows it with refresh() before it
  // looks at the chip.
  void setProfile(const QString& name) { profileName_ = name; }
};

// Switches this executable between its two roles: audioRowInChild sets the variable, and main then
// prints one row instead of running the tests. Being set is what counts, not the value.
const char* const kAudioRowOnly = "ZARN_TEST_PRINT_AUDIO_ROW";

}  // namespace

// Makes the edit function known to Qt's meta-type system, through which addColumn and QFETCH carry
// it in the data table.
Q_DECLARE_METATYPE(std::function<void(TonightBarInputs&)>)

class TonightBarTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;

  // The audio chip of an operator state in a program of its own, which
  // asks the platform for its devices once, at start.
  QString audioRowInChild(const QProcessEnvironment& environment) {
    // Runs this same executable again with the switch set and returns what it printed. The caller
    // picks the sound server the child sees through the environment it passes in.
    QProcess child;
    QProcessEnvironment env = environment;
    // Goes into a copy, so the caller can use its own environment again for another child or for
    // the server.
    env.insert(QString::fromLatin1(kAudioRowOnly), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Also false when the child could not be started. The text returned here ends up in the
    // caller's QCOMPARE, which prints it as the actual value.
    if (!child.waitForFinished(30000)) return QStringLiteral("child hung");
    // Trimming removes the line end that main writes after the row.
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
  }

 private slots:
  // Qt Test calls this before the other slots and runs none of them if it fails, so they can count
  // on the prepared home.
  void initTestCase() { QVERIFY(home_.prepare()); }

  // Each row names one chip, an edit applied to freshNight(), and the chip's full expected text.
  void checklist_data() {
    QTest::addColumn<QString>("id");
    // The column holds a function instead of finished inputs, so a row spells out just what
    // differs from the fresh night.
    QTest::addColumn<std::function<void(TonightBarInputs&)>>("setUp");
    QTest::addColumn<QString>("expected");
    using Edit = std::function<void(TonightBarInputs&)>;
    // Qt Test checks a value's type against its column, so a bare lambda would not fit. That is
    // why the edits are wrapped in Edit.
    const Edit none = [](TonightBarInputs&) {};
    // Stays a plain lambda so that other edits can call it first and then change one thing. They
    // capture it by value because they run after this function has returned.
    const auto ready = [](TonightBarInputs& in) {
      in.profileName = QStringLiteral("Ada");
      in.activeMediaFolders = 1;
      in.songCount = 120;
    };
    // A fresh installation.
    QTest::addRow("no profile") << "identity" << none << "identity|No profile|warn|Fix|fix";
    QTest::addRow("no songs") << "library" << none << "library|0 songs|warn|Add|fix";
    // The folder error looks the same with songs in the library, but the button differs: "Fix"
    // here with 0 songs, "Check" in the row with all folders disabled and 120 songs.
    QTest::addRow("no media folder") << "media" << none << "media|No enabled media folders|error|Fix|fix";
    QTest::addRow("hidden audience") << "audience" << none << "audience|Hidden|warn|Show|fix";
    QTest::addRow("requests closed") << "remote" << none << "remote|Closed|neutral|Set|";
    QTest::addRow("nothing saved") << "recovery" << none << "recovery|No saved recovery yet|warn|Review|fix";
    QTest::addRow("no singer") << "next" << none << "next|Choose singer|neutral|Singer|fix";

    // With both names set they are joined by " / ", and the button disappears although its label
    // stays "Fix".
    QTest::addRow("profile and venue") << "identity" << Edit([](TonightBarInputs& in) {
      in.profileName = QStringLiteral("Ada");
      in.venueName = QStringLiteral("The Anchor");
    }) << "identity|Ada / The Anchor|ok|Fix|";
    QTest::addRow("three issues") << "media" << Edit([ready](TonightBarInputs& in) {
      ready(in);
      in.mediaPreflightIssues = 3;
    }) << "media|3 issues|warn|Review|fix";
    QTest::addRow("media ready") << "media" << Edit(ready) << "media|Ready|ok|Check|";
    QTest::addRow("folders all disabled") << "media" << Edit([ready](TonightBarInputs& in) {
      ready(in);
      in.activeMediaFolders = 0;
    }) << "media|No enabled media folders|error|Check|fix";
    // A running check shows as busy even though a folder is active and no issues are counted.
    QTest::addRow("songs but no folder check yet") << "media" << Edit([ready](TonightBarInputs& in) {
      ready(in);
      in.mediaPreflightRunning = true;
    }) << "media|Checking|busy|Check|fix";
    // The progress text takes the place of the song count, while the state stays ok and no button
    // shows.
    QTest::addRow("indexing, library") << "library" << Edit([ready](TonightBarInputs& in) {
      ready(in);
      in.mediaIndexing = true;
      in.mediaIndexProgressText = QStringLiteral("Indexing 40 of 90 files");
    }) << "library|Indexing 40 of 90 files|ok|Open|";
    // The same indexing flag makes the media chip busy. Its value is a fixed word, not the
    // progress text.
    QTest::addRow("indexing, media") << "media" << Edit([ready](TonightBarInputs& in) {
      ready(in);
      in.mediaIndexing = true;
    }) << "media|Indexing|busy|Check|fix";
    // 0.456 is 45.6 percent and must round to 46; cutting off the fraction would give 45.
    QTest::addRow("volume on a device") << "audio" << Edit([](TonightBarInputs& in) {
      in.appVolume = 0.456;
      in.audioOutputDeviceName = QStringLiteral("USB Mixer");
    }) << "audio|USB Mixer / App 46%|ok|Fix|";
    // An empty device name falls back to the same text that freshNight() sets explicitly.
    QTest::addRow("no device chosen") << "audio" << Edit([](TonightBarInputs& in) {
      in.audioOutputDeviceName.clear();
    }) << "audio|System Default / App 80%|ok|Fix|";
    // A volume of 0 replaces the device text altogether, although a device name is still set.
    QTest::addRow("muted") << "audio" << Edit([](TonightBarInputs& in) { in.appVolume = 0; })
                           << "audio|App volume is muted|error|Fix|fix";
    // The missing output decides the chip even though the name and the 0.8 volume are still filled
    // in.
    QTest::addRow("no output") << "audio" << Edit([](TonightBarInputs& in) { in.audioOutputs = false; })
                               << "audio|No audio output device|error|Fix|fix";
    const QStringList twoScreens{QStringLiteral("1: Laptop (1920 x 1080)"), QStringLiteral("2: Studio (1920 x 1080)")};
    // Builds the edit for a fullscreen audience window on a given screen of two: 0 is the
    // operator's own display, 1 the second screen, and 2 lies past the end of the list.
    const auto shownOn = [twoScreens](int index) {
      // Captures by value, because the table keeps the edit after this function's locals are gone.
      return Edit([twoScreens, index](TonightBarInputs& in) {
        in.screenLabels = twoScreens;
        in.audienceVisible = true;
        in.audienceFullscreen = true;
        in.audienceScreenIndex = index;
      });
    };
    // A warning without a button: the state alone does not decide whether the button shows.
    QTest::addRow("operator display") << "audience" << shownOn(0)
                                      << "audience|Fullscreen - operator display|warn|Set|";
    QTest::addRow("second screen") << "audience" << shownOn(1)
                                   << "audience|Fullscreen - 2: Studio (1920 x 1080)|ok|Set|";
    // Index 2 has no label in a list of two, as after a display was unplugged. This time the
    // warning does come with a button.
    QTest::addRow("display missing") << "audience" << shownOn(2)
                                     << "audience|Fullscreen - display missing|warn|Set|fix";
    // With one screen a plain window counts as ok, so a night without a second display does not
    // warn.
    QTest::addRow("single screen") << "audience" << Edit([](TonightBarInputs& in) {
      in.audienceVisible = true;
    }) << "audience|Windowed fallback|ok|Set|";
    QTest::addRow("requests live") << "remote" << Edit([](TonightBarInputs& in) { in.requestServerOn = true; })
                                   << "remote|Live|ok|Open|";
    // The failure outranks the recovery that is available, and the status text becomes the chip's
    // value.
    QTest::addRow("save failed") << "recovery" << Edit([](TonightBarInputs& in) {
      in.recoveryAvailable = true;
      in.recoverySaveFailed = true;
      in.recoveryStatus = QStringLiteral("Event recovery save failed: disk full");
    }) << "recovery|Event recovery save failed: disk full|error|Review|fix";
    // No status text is set here, so the value is the checklist's own wording.
    QTest::addRow("protected") << "recovery" << Edit([](TonightBarInputs& in) {
      in.recoveryAvailable = true;
      in.recoveryProtected = true;
    }) << "recovery|Recovery is protected|error|Review|fix";
    QTest::addRow("saved") << "recovery" << Edit([](TonightBarInputs& in) {
      in.recoveryAvailable = true;
      in.recoveryStatus = QStringLiteral("Event recovery autosaved");
    }) << "recovery|Event recovery autosaved|ok|Review|";
    // Without a status text an available recovery reads "Ready" instead of leaving the value
    // empty.
    QTest::addRow("saved, no text") << "recovery" << Edit([](TonightBarInputs& in) { in.recoveryAvailable = true; })
                                    << "recovery|Ready|ok|Review|";
    // A loaded title brings in the current singer, followed by the playback status; "stopped"
    // comes from freshNight().
    QTest::addRow("loaded and stopped") << "next" << Edit([](TonightBarInputs& in) {
      in.currentTitle = QStringLiteral("Alpha");
      in.currentSinger = QStringLiteral("Ada");
    }) << "next|Ada - stopped|ok|Queue|";
    QTest::addRow("selected singer ready") << "next" << Edit([](TonightBarInputs& in) {
      in.selectedSingerIndex = 0;
      in.selectedSingerReady = true;
      in.selectedSingerPreviewSinger = QStringLiteral("Ben");
    }) << "next|Ben ready|ok|Queue|";
    // A singer is selected but not ready, so the chip asks for a song where the fresh night asks
    // for a singer.
    QTest::addRow("singer without a song") << "next" << Edit([](TonightBarInputs& in) {
      in.selectedSingerIndex = 1;
    }) << "next|Choose song|neutral|Song|fix";
  }

  // Applies one edit to a fresh night and checks the whole list's order before the one chip the
  // row is about.
  void checklist() {
    QFETCH(QString, id);
    QFETCH(std::function<void(TonightBarInputs&)>, setUp);
    QFETCH(QString, expected);
    TonightBarInputs in = freshNight();
    setUp(in);
    const QVariantList rows = zarn::qtquick::tonightBarChecklist(in);
    QStringList ids;
    for (const QVariant& row : rows) ids << row.toMap().value("id").toString();
    // The order is part of the contract, and each edit has to leave all eight chips in place.
    QCOMPARE(ids, (QStringList{"identity", "library", "media", "audio", "audience", "remote", "recovery", "next"}));
    const QVariantMap row = chip(rows, id);
    QCOMPARE(chipText(row), expected);
    QCOMPARE(row.value("fixTarget"), row.value("target"));
    // chipText reads five keys and the line above two more. The exact size also catches a key that
    // was added or dropped without changing the text.
    QCOMPARE(row.size(), 8);
  }

  // Checks where a click on a chip leads. The three stages share one set of inputs, so each builds
  // on the edits before it: a fresh night, then a library with a selected singer, then preflight
  // issues and a loaded title.
  void targets() {
    TonightBarInputs in = freshNight();
    QVariantList rows = zarn::qtquick::tonightBarChecklist(in);
    QCOMPARE(chip(rows, "library").value("target").toString(), QStringLiteral("media-settings"));
    QCOMPARE(chip(rows, "media").value("target").toString(), QStringLiteral("media-settings"));
    QCOMPARE(chip(rows, "audience").value("target").toString(), QStringLiteral("audience-show"));
    QCOMPARE(chip(rows, "remote").value("target").toString(), QStringLiteral("remote-settings"));
    QCOMPARE(chip(rows, "next").value("target").toString(), QStringLiteral("add-singer"));
    in.activeMediaFolders = 1;
    in.songCount = 5;
    in.selectedSingerIndex = 0;
    rows = zarn::qtquick::tonightBarChecklist(in);
    QCOMPARE(chip(rows, "library").value("target").toString(), QStringLiteral("library"));
    QCOMPARE(chip(rows, "media").value("target").toString(), QStringLiteral("media-preflight-run"));
    QCOMPARE(chip(rows, "next").value("target").toString(), QStringLiteral("search"));
    in.mediaPreflightIssues = 2;
    // The singer is still selected, so this shows that a loaded title wins: the target moves from
    // "search" to "queue".
    in.currentTitle = QStringLiteral("Alpha");
    rows = zarn::qtquick::tonightBarChecklist(in);
    QCOMPARE(chip(rows, "media").value("target").toString(), QStringLiteral("media-preflight-issues"));
    QCOMPARE(chip(rows, "next").value("target").toString(), QStringLiteral("queue"));
  }

  void screenLabels() {
    using zarn::qtquick::ScreenDescriptor;
    // Names are trimmed and numbered from 1. A name of blanks becomes "Display" plus its number,
    // so the first screen still gets a usable label.
    QCOMPARE(zarn::qtquick::audienceScreenLabels({ScreenDescriptor{QStringLiteral("  "), QSize(1280, 720)},
                                                  ScreenDescriptor{QStringLiteral(" Studio "), QSize(1920, 1080)}}),
             (QStringList{"1: Display 1 (1280 x 720)", "2: Studio (1920 x 1080)"}));
  }

  // The chips a Repeater draws follow the night: songs imported through the
  // core, a singer chosen, a song queued and played.
  void repeaterFollowsTheNight() {
    // Declared before the state and so destroyed after it, which keeps the song file in place for
    // as long as the core exists.
    QTemporaryDir media;
    QVERIFY(media.isValid());
    const QString path = media.filePath(QStringLiteral("alpha.mp3"));
    QProcess ffmpeg;
    // Makes a real two-second tone, because the core imports and plays this file later. Without
    // ffmpeg the wait below fails, and the test with it.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                                            "-y", path});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);

    // Declared before the engine: locals are destroyed in reverse order, so the QML that refers to
    // the state goes first.
    auto state = std::make_unique<BarProbe>();
    QQmlApplicationEngine engine;
    // Has to be set before the document loads, so that its bindings find the name on their first
    // evaluation.
    engine.rootContext()->setContextProperty(QStringLiteral("operatorState"), state.get());
    engine.load(QUrl::fromLocalFile(QStringLiteral(ZARN_TEST_DATA_DIR "/TonightBar.qml")));
    QVERIFY(!engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window != nullptr);
    auto* repeater = window->findChild<QQuickItem*>(QStringLiteral("tonightBar"));
    QVERIFY(repeater != nullptr);
    // Reads a chip's text from the items the Repeater made, not from the state, so a change counts
    // once it has reached the screen items. The bar after the id keeps one id from matching the
    // start of another.
    const auto shown = [repeater](const QString& id) {
      const int count = repeater->property("count").toInt();
      for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        // Called by name because the Repeater's C++ class is not part of Qt's public API. The item
        // stays null if the call fails, and its text then counts as empty.
        QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        const QString text = item != nullptr ? item->property("text").toString() : QString();
        if (text.startsWith(id + QLatin1Char('|'))) return text;
      }
      return QStringLiteral("no chip");
    };
    QCOMPARE(repeater->property("count").toInt(), 8);

    // Clears any profile the state may have started with, so the first comparison has a known
    // beginning.
    state->setProfile(QString());
    state->refresh();
    QCOMPARE(shown("identity"), QStringLiteral("identity|No profile|warn|Fix|fix"));
    QCOMPARE(shown("library"), QStringLiteral("library|0 songs|warn|Add|fix"));
    QCOMPARE(shown("next"), QStringLiteral("next|Choose singer|neutral|Singer|fix"));

    zarn_core* core = state->core();
    const int song = zarn_core_add_song_file(core, path.toUtf8().constData(), "Alpha", "Band", "MP3", "");
    QVERIFY(song > 0);
    const int ada = zarn_core_add_singer(core, "Ada");
    state->setProfile(QStringLiteral("Friday"));
    state->refresh();
    QCOMPARE(shown("identity"), QStringLiteral("identity|Friday|ok|Fix|"));
    // The count has no singular form, so one song reads "1 songs".
    QCOMPARE(shown("library"), QStringLiteral("library|1 songs|ok|Open|"));

    // No refresh follows: selecting a singer has to update the chip by itself, unlike the direct
    // core calls around it.
    state->setSelectedSingerIndex(0);
    QCOMPARE(shown("next"), QStringLiteral("next|Choose song|neutral|Song|fix"));
    QVERIFY(zarn_core_enqueue_for_singer(core, song, ada) > 0);
    state->refresh();
    QCOMPARE(shown("next"), QStringLiteral("next|Ada ready|ok|Queue|"));

    // Activation takes an entry's id, so position 0 is translated first. It comes before play so
    // that Ada's entry is the one that plays.
    QVERIFY(zarn_core_activate_queue_entry(core, zarn_core_queue_entry_id(core, 0)));
    QVERIFY(zarn_core_play(core));
    state->refresh();
    QCOMPARE(shown("next"), QStringLiteral("next|Ada - playing|ok|Queue|"));
    // Stopping keeps the entry loaded, so the chip reads "Ada - stopped" and does not go back to
    // "Ada ready".
    zarn_core_stop(core);
    state->refresh();
    QCOMPARE(shown("next"), QStringLiteral("next|Ada - stopped|ok|Queue|"));
  }

  // With no sound server the platform lists no output; with a PulseAudio
  // server whose only sink is a null sink it lists that one.
  void audioRowFollowsThePlatform() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Names a socket that does not exist in the new directory, so a sound server already running
    // on the machine is not used.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime.filePath("none"));
    QCOMPARE(audioRowInChild(environment), QStringLiteral("audio|No audio output device|error|Fix|fix"));

    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // The part without a server has been checked by now; the skip drops just the null sink part.
    if (pulseaudio.isEmpty()) QSKIP("pulseaudio is not installed");
    QProcess server;
    QProcessEnvironment serverEnvironment = environment;
    // The daemon keeps its files under these two directories, so pointing them at the temporary
    // one separates it from the user's own PulseAudio.
    serverEnvironment.insert(QStringLiteral("HOME"), runtime.path());
    serverEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    serverEnvironment.remove(QStringLiteral("PULSE_SERVER"));
    server.setProcessEnvironment(serverEnvironment);
    const QString socket = runtime.filePath(QStringLiteral("pulse.sock"));
    // The daemon ignores its default configuration and loads these two modules. It stays in the
    // foreground so that terminate() reaches it, and does not exit while no client is connected.
    server.start(pulseaudio, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                              "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                              "--load=module-null-sink sink_name=zarn_null"});
    QVERIFY(server.waitForStarted());
    // A started process does not accept clients yet. The socket appears once the protocol module
    // is loaded, and the child asks for devices just once, so it must not start earlier.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    QCOMPARE(audioRowInChild(environment), QStringLiteral("audio|System Default / App 80%|ok|Fix|"));
    server.terminate();
    // Waiting here means the daemon is gone before its directory is removed.
    QVERIFY(server.waitForFinished(10000));
  }
};

// Runs the tests, or, when the switch variable is set, acts as the child of audioRowInChild and
// prints a single row.
int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // Checked before Qt Test starts, because the parent compares the child's whole standard output
  // and test messages would spoil it.
  if (qEnvironmentVariableIsSet(kAudioRowOnly)) {
    zarn::qtquick::ZarnQtQuickOperatorState state;
    QTextStream(stdout) << chipText(chip(state.tonightBarRows(), QStringLiteral("audio"))) << Qt::endl;
    return 0;
  }
  TonightBarTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_tonight_bar.moc"
