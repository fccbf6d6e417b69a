// The soundboard in the operator state as the program builds it: carts
// loaded at construction, automatic saves after edits, cart edits undone
// and redone through the Session Timeline (and written at once), video
// cart titles looked up against a local HTTP server, and carts played from
// memory to an offline output port at the soundboard volume.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "audio/offline_audio_output_backend.h"
#include "music/cart_sets_file.h"
#include "operator_state_probe.h"

using namespace zarn::qtquick;

namespace {

class SoundboardProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  ZarnSoundboardController& board() { return soundboardController_; }
  void pointTitlesAt(const QUrl& base) { setYouTubeTitleEndpoint(base); }
  int titleLookups() const { return youtubeTitleLookups_; }
  void setPlaybackStatus(const QString& status) { playbackStatus_ = status; }
  ZarnNhlMonitor* monitor() const { return nhl_; }
  bool waitForCarts() {
    return QTest::qWaitFor([this] { return soundboardController_.initialized(); }, 15000);
  }
};

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList savedCartNames(int set = 0) {
  const CartSetsDocument document = parseCartSets(readFile(soundboardSetsFilePath()), {});
  return document.valid && set < document.clipNames.size() ? document.clipNames.at(set) : QStringList{};
}

bool waitForSave(SoundboardProbe& state) {
  return QTest::qWaitFor([&state] { return !state.board().saving() && state.pendingMediaJobs() == 0; }, 10000);
}

// The stand-in oEmbed endpoint; prints its port.
const QString kTitleServer = QStringLiteral(ZARN_TEST_DATA_DIR "/soundboard/title_server.py");

// A 1 kHz sine at -6 dBFS made by sox, stereo 48 kHz, as a WAV file.
bool makeTone(const QString& path, double seconds) {
  return QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth",
                                                   QString::number(seconds), "sine", "1000", "gain", "-6"}) == 0;
}

// The level of a sine in dBFS from the RMS of the middle of the recording.
double sineLevel(const QByteArray& played) {
  const auto* samples = reinterpret_cast<const float*>(played.constData());
  const qsizetype count = played.size() / 4;
  double sum = 0;
  qsizetype used = 0;
  for (qsizetype n = count / 4; n < count * 3 / 4; ++n, ++used) sum += double(samples[n]) * samples[n];
  return used == 0 ? -200 : 20 * std::log10(std::sqrt(sum / used) * std::sqrt(2.0));
}

}  // namespace

class SoundboardOperatorStateTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir media_;
  std::shared_ptr<zarn::audio::OfflineAudioOutputBackend> output_;

  QString cartFile(const QString& name) {
    const QString path = media_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("not really audio");
    return path;
  }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zarn"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(home_.prepare());
    QVERIFY(media_.isValid());
    output_ = std::make_shared<zarn::audio::OfflineAudioOutputBackend>();
    zarn::audio::setDefaultAudioOutputBackend(output_);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    // The test home relocates the data root, which blocks live lookups
    // unless this is set; the lookups here go to a local server.
    qputenv("ZARN_TEST_LIVE_YOUTUBE", "1");
  }

  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  void init() {
    home_.forgetSavedEvent();
    QFile::remove(soundboardSetsFilePath());
  }

  // While the program starts nothing loads the carts (the first start's
  // copies of the built-in ones are twenty synced writes); the release does.
  void cartsWaitForTheStartsRelease() {
    ZarnQtQuickOperatorState::holdQueuedMediaDecoding();
    SoundboardProbe state;
    QTest::qWait(300);
    QVERIFY(!state.board().initialized());
    QVERIFY(!QFileInfo::exists(builtinCartCacheFolder()));
    state.releaseQueuedMediaDecoding();
    QVERIFY(state.waitForCarts());
    QCOMPARE(state.soundboardClips().size(), 20);
    QVERIFY(QFileInfo(state.soundboardClipPath(0)).isFile());
    QVERIFY(state.soundboardClipPath(0).startsWith(builtinCartCacheFolder()));
  }

  void cartsLoadAtStart() {
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    QCOMPARE(state.soundboardSets(), QStringList{"Default"});
    QCOMPARE(state.soundboardClips().size(), 20);
    QCOMPARE(state.soundboardClips().first(), QStringLiteral("Applause"));
    QVERIFY(QFileInfo(state.soundboardClipPath(0)).isFile());
    QVERIFY(QFileInfo(state.soundboardFolder()).isDir());
    QVERIFY(state.soundboard() == &state.board());
  }

  // Edits through the invokables save at once; undo and redo go through
  // the one Session Timeline and write the sets file themselves.
  void editsSaveAndUndo() {
    {
      SoundboardProbe state;
      QVERIFY(state.waitForCarts());
      QSignalSpy saved(&state, &ZarnQtQuickOperatorState::soundboardSaveFinished);
      const QUrl first = QUrl::fromLocalFile(cartFile("first.mp3"));
      const QUrl second = QUrl::fromLocalFile(cartFile("second.mp3"));
      // Two imports in quick succession: the second saves when the first is done.
      QCOMPARE(state.importSoundboardFiles({first}), 1);
      QCOMPARE(state.importSoundboardFiles({second}, QStringLiteral("Default")), 1);
      QVERIFY(waitForSave(state));
      QCOMPARE(saved.size(), 2);
      QCOMPARE(savedCartNames().mid(20), (QStringList{"first", "second"}));
      QVERIFY(!state.soundboardDirty());

      state.undo();
      QCOMPARE(state.status(), QStringLiteral("Undid: Import carts"));
      QCOMPARE(state.soundboardClips().size(), 21);
      QCOMPARE(savedCartNames().mid(20), QStringList{"first"});
      state.redo();
      QCOMPARE(savedCartNames().mid(20), (QStringList{"first", "second"}));
      QCOMPARE(state.undoCount(), 2);

      // moveSoundboardClip with equal indexes neither edits nor saves.
      state.moveSoundboardClip(3, 3);
      QCOMPARE(state.undoCount(), 2);
      state.moveSoundboardClip(21, 0);
      QVERIFY(waitForSave(state));
      QCOMPARE(savedCartNames().first(), QStringLiteral("second"));
      QVERIFY(!state.updateCartProperties(0, QStringLiteral("x"), QStringLiteral("/missing.mp3")));
      QVERIFY(state.updateCartProperties(0, QStringLiteral("second"), second.toString()));  // no change
      QCOMPARE(saved.size(), 3);
    }
    // The next start reads the saved sets back.
    SoundboardProbe again;
    QVERIFY(again.waitForCarts());
    QCOMPARE(again.soundboardClips().first(), QStringLiteral("second"));
  }

  // An undo whose write fails keeps the entry and the carts as they are;
  // the same undo works once the file can be written.
  void undoIntoAnUnwritableFile() {
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    state.deleteSoundboardClip(0);
    const QStringList after = state.soundboardClips();
    const QString path = soundboardSetsFilePath();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));  // a folder where the file goes: no user may replace it
    state.undo();
    QVERIFY2(state.status().startsWith(QStringLiteral("Could not restore cart history: ")), qPrintable(state.status()));
    QCOMPARE(state.soundboardClips(), after);
    QCOMPARE(state.undoCount(), 1);
    QVERIFY(QDir(path).removeRecursively());
    state.undo();
    QCOMPARE(state.status(), QStringLiteral("Undid: Delete cart"));
    QCOMPARE(savedCartNames().first(), QStringLiteral("Applause"));
  }

  void videoTitles_data() {
    QTest::addColumn<QString>("videoId");
    QTest::addColumn<QString>("title");
    QTest::addRow("normal reply") << "normalVid01" << "The Big Song";
    QTest::addRow("control characters") << "controlCh01" << "BadTi tle!";
    QTest::addRow("65,537 bytes") << "hugeReply01" << "";
    QTest::addRow("6 s delay") << "slowReply01" << "";
    QTest::addRow("cross-origin redirect") << "redirectV01" << "";
  }

  void videoTitles() {
    QFETCH(QString, videoId);
    QFETCH(QString, title);
    QProcess server;
    server.start(QStringLiteral("python3"), {kTitleServer});
    QVERIFY(server.waitForReadyRead(10000));
    const int port = server.readLine().trimmed().toInt();
    QVERIFY(port > 0);
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    state.pointTitlesAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const QString placeholder = QStringLiteral("YouTube: ") + videoId;
    QCOMPARE(state.importSoundboardFiles({QUrl(QStringLiteral("https://youtu.be/") + videoId)}), 1);
    QCOMPARE(state.titleLookups(), 1);
    QVERIFY(QTest::qWaitFor([&state] { return state.titleLookups() == 0; }, 8000));
    QVERIFY(waitForSave(state));
    const QString expected = title.isEmpty() ? placeholder : title;
    QCOMPARE(state.soundboardClips().last(), expected);
    QCOMPARE(savedCartNames().last(), expected);
    // Undo and redo of the import keep the title.
    state.undo();
    state.redo();
    QCOMPARE(state.soundboardClips().last(), expected);
    server.kill();
    server.waitForFinished();
  }

  // Undoing the import before the reply drops the title.
  void titleAfterUndoIsDropped() {
    QProcess server;
    server.start(QStringLiteral("python3"), {kTitleServer});
    QVERIFY(server.waitForReadyRead(10000));
    const int port = server.readLine().trimmed().toInt();
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    state.pointTitlesAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    QCOMPARE(state.importSoundboardFiles({QUrl(QStringLiteral("https://www.youtube.com/watch?v=laterVid001"))}), 1);
    QVERIFY(waitForSave(state));
    state.undo();
    QVERIFY(QTest::qWaitFor([&state] { return state.titleLookups() == 0; }, 8000));
    state.redo();
    QCOMPARE(state.soundboardClips().last(), QStringLiteral("YouTube: laterVid001"));
    server.kill();
    server.waitForFinished();
  }

  // A cart plays from memory to the output at the soundboard volume; the
  // goal horn during a performance at the monitor's percent of it.
  void playsAtTheOutput_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("horn");
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("gainDb");
    QTest::addRow("cart at 0.5") << 0.5 << false << 100 << 20 * std::log10(0.5);
    QTest::addRow("horn during a performance at half volume") << 0.8 << true << 50 << 20 * std::log10(0.4);
  }

  void playsAtTheOutput() {
    QFETCH(double, volume);
    QFETCH(bool, horn);
    QFETCH(int, percent);
    QFETCH(double, gainDb);
    const QString tone = media_.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeTone(tone, 1.0));
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    state.setSoundboardVolume(volume);
    output_->clearPlayed();
    QElapsedTimer pressed;
    if (horn) {
      state.setPlaybackStatus(QStringLiteral("playing"));
      state.monitor()->setTeam(QStringLiteral("TOR"), {QVariantMap{{"code", "TOR"}, {"path", tone}}});
      state.monitor()->setPerformancePlayback(true, percent);
      pressed.start();
      emit state.monitor()->goalScored();
    } else {
      QCOMPARE(state.importSoundboardFiles({QUrl::fromLocalFile(tone)}), 1);
      QVERIFY(waitForSave(state));
      pressed.start();
      state.playSoundboardClip(static_cast<int>(state.soundboardClips().size()) - 1);
    }
    QVERIFY(QTest::qWaitFor([this] { return output_->playedBytes() > 0; }, 5000));
    const qint64 firstSample = pressed.elapsed();
    qInfo("press to first sample at the port: %lld ms", firstSample);
    QVERIFY2(firstSample < 1000, qPrintable(QString::number(firstSample)));
    QCOMPARE(state.goalBuzzerActive(), horn);
    QVERIFY(QTest::qWaitFor([&state] { return state.activeSoundboardClip().isEmpty(); }, 8000));
    QCOMPARE(state.status(), QStringLiteral("Carts ready"));
    QCOMPARE(state.soundboardMediaDevice(), nullptr);
    QVERIFY(std::abs(sineLevel(output_->played()) - (-6.0 + gainDb)) < 0.1);
  }

  // The horn button stops a playing horn; a goal restarts it from the top,
  // but not during a performance unless the monitor allows it.
  void goalHorn() {
    const QString tone = media_.filePath(QStringLiteral("horn.wav"));
    QVERIFY(makeTone(tone, 3.0));
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    state.monitor()->setTeam(QStringLiteral("TOR"), {QVariantMap{{"code", "TOR"}, {"path", tone}}});
    state.playGoalBuzzer();
    QVERIFY(QTest::qWaitFor([&state] { return state.goalBuzzerActive(); }, 5000));
    emit state.monitor()->goalScored();
    QCOMPARE(state.status(), QStringLiteral("Loading cart: Goal Horn"));
    QVERIFY(QTest::qWaitFor([&state] { return state.goalBuzzerActive(); }, 5000));
    state.playGoalBuzzer();
    QCOMPARE(state.status(), QStringLiteral("Carts stopped"));
    QVERIFY(!state.goalBuzzerActive());
    state.setPlaybackStatus(QStringLiteral("playing"));
    emit state.monitor()->goalScored();
    QCOMPARE(state.status(), QStringLiteral("Carts stopped"));
    state.monitor()->setTeam(QStringLiteral("MTL"), {QVariantMap{{"code", "TOR"}, {"path", tone}}});
    state.setPlaybackStatus(QStringLiteral("stopped"));
    state.playGoalBuzzer();  // no horn for the chosen team
    QCOMPARE(state.status(), QStringLiteral("Carts stopped"));
  }

  // A goal cuts a cart that is playing and sounds the horn in its place.
  void goalCutsAPlayingCart() {
    const QString tone = media_.filePath(QStringLiteral("long-cart.wav"));
    const QString horn = media_.filePath(QStringLiteral("cut-horn.wav"));
    QVERIFY(makeTone(tone, 4.0));
    QVERIFY(makeTone(horn, 2.0));
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    QCOMPARE(state.importSoundboardFiles({QUrl::fromLocalFile(tone)}), 1);
    QVERIFY(waitForSave(state));
    state.playSoundboardClip(static_cast<int>(state.soundboardClips().size()) - 1);
    QVERIFY(QTest::qWaitFor([&state] { return !state.activeSoundboardClip().isEmpty(); }, 5000));
    QVERIFY(!state.goalBuzzerActive());
    state.monitor()->setTeam(QStringLiteral("TOR"), {QVariantMap{{"code", "TOR"}, {"path", horn}}});
    emit state.monitor()->goalScored();
    QVERIFY(QTest::qWaitFor([&state] { return state.goalBuzzerActive(); }, 5000));
  }

  // A new set saves under "Carts"; when that name is taken the save is
  // refused and the imported carts stay, unsaved.
  void importIntoANewSet() {
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    state.createSoundboardSet();
    QCOMPARE(state.importSoundboardFiles({QUrl::fromLocalFile(cartFile("new.mp3"))}), 1);
    QVERIFY(waitForSave(state));
    QCOMPARE(state.soundboardSets(), (QStringList{"Default", "Carts"}));
    QCOMPARE(state.soundboardSetIndex(), 1);
    QVERIFY(!state.soundboardDirty());
    state.selectSoundboardSet(0);
    QVERIFY(waitForSave(state));
    state.createSoundboardSet();
    QCOMPARE(state.importSoundboardFiles({QUrl::fromLocalFile(cartFile("other.mp3"))}), 1);
    QCOMPARE(state.status(), QStringLiteral("Enter a unique, non-empty set name."));
    QVERIFY(state.soundboardDirty());
    QCOMPARE(state.soundboardClips(), QStringList{"other"});
    QCOMPARE(parseCartSets(readFile(soundboardSetsFilePath()), {}).setNames, (QStringList{"Default", "Carts"}));
  }

  // A cart emptied after it was added fails its read, and nothing plays.
  void emptiedCart() {
    const QString path = media_.filePath(QStringLiteral("emptied.wav"));
    QVERIFY(makeTone(path, 0.2));
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    QCOMPARE(state.importSoundboardFiles({QUrl::fromLocalFile(path)}), 1);
    QVERIFY(waitForSave(state));
    QVERIFY(QFile::resize(path, 0));
    output_->clearPlayed();
    state.playSoundboardClip(static_cast<int>(state.soundboardClips().size()) - 1);
    QVERIFY(QTest::qWaitFor([&state] { return state.activeSoundboardClip().isEmpty(); }, 5000));
    QCOMPARE(state.status(), QStringLiteral("Carts error: Could not load cart media without disk streaming: size"));
    QTest::qWait(50);
    QCOMPARE(output_->playedBytes(), 0);
  }

  void volumeRule() {
    SoundboardProbe state;
    QSignalSpy controls(&state, &ZarnQtQuickOperatorState::playbackControlsChanged);
    state.setSoundboardVolume(1.5);
    QCOMPARE(state.soundboardVolume(), 1.0);
    state.setSoundboardVolume(0.5);
    const int announced = static_cast<int>(controls.size());
    state.setSoundboardVolume(0.50004);
    QCOMPARE(state.soundboardVolume(), 0.5);
    state.setSoundboardVolume(std::nan(""));
    QCOMPARE(state.soundboardVolume(), 0.5);
    QCOMPARE(controls.size(), announced);
  }

  void foldersAndPaths() {
    SoundboardProbe state;
    QVERIFY(state.waitForCarts());
    opened_.clear();
    state.openSoundboardFolder();
    QCOMPARE(state.status(), QStringLiteral("Opened Zarn Carts media folder"));
    QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(state.soundboardFolder())});
    state.importSoundboardFiles({QUrl(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"))});
    state.setStatusText(QStringLiteral("unchanged"));
    state.revealCartMedia(static_cast<int>(state.soundboardClips().size()) - 1);
    QCOMPARE(state.status(), QStringLiteral("unchanged"));
    state.revealCartMedia(0);
    QCOMPARE(state.status(), QStringLiteral("Opened cart media folder"));
    QCOMPARE(opened_.last(), QUrl::fromLocalFile(QFileInfo(state.soundboardClipPath(0)).absolutePath()));
    state.copyCartMediaPath(0);
    QCOMPARE(state.status(), QStringLiteral("Copied cart media path"));
  }

 public slots:
  void openedUrl(const QUrl& url) { opened_ << url; }

 private:
  QList<QUrl> opened_;
};

QTEST_MAIN(SoundboardOperatorStateTest)
#include "tst_soundboard_operator_state.moc"
