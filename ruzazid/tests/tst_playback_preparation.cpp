// Songs made ready to play on a real operator state: MP3+G songs get CD+G
// frames on one clock, karaoke archives and UltraStar songs play from
// memory, and lyric cues come from companions and tag records written by
// outside tools (ffmpeg, mutagen), with their times as ffprobe reads them.
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#include "cdg_fixture.h"
#include "diagnostics/diagnostics_sink.h"
#include "operator_state_probe.h"
#include "playback/ruzazid_zip_staging.h"
#include "zarn/cdg_renderer.h"
#include "zarn/core.h"
#include "zarn/rotation.h"

using zarn::qtquick::ZarnCdgImageProvider;
using zarn::qtquick::ZarnCdgPlayback;

namespace {

// Drives the real song-change path: the song is added to the core, queued for a singer, activated,
// and then synchronised into the state. The remaining methods read results or set a field that the
// public interface does not offer to a test.
class PreparationProbe : public OperatorStateProbe {
 public:
  using OperatorStateProbe::OperatorStateProbe;
  // Loads the song at `path` as the current performance and runs the song-change sync.
  bool load(const QString& path) { return activate(add(path)); }
  // Gives the core's song id, where 0 means the song was not accepted. It is separate from
  // activate() so that a case can change the files on disk between the two.
  int add(const QString& path) { return zarn_core_add_song(core(), path.toUtf8().constData(), "Title", "Artist", ""); }
  bool activate(int song) {
    if (song == 0) return false;
    // Uses the first singer if there is one, so loading several songs does not add a singer each
    // time.
    const int singer = zarn_core_singer_count(core()) > 0 ? zarn_core_singer_id(core(), 0)
                                                           : zarn_core_add_singer(core(), "Ada");
    const int entry = zarn_core_enqueue_for_singer(core(), song, singer);
    if (entry == 0 || !zarn_core_activate_queue_entry(core(), entry)) return false;
    // Reached only after the core has made the entry current, because this call reads the current
    // performance from it.
    refreshCurrentPerformance(true);
    return true;
  }
  // Empty when no archive is staged. A case must keep the text if it wants to look for the folder
  // after another song has replaced the archive.
  QString stagedFolder() const {
    return zipPreparation_ ? QFileInfo(zipPreparation_->audioPath).absolutePath() : QString();
  }
  double windowStart() const { return ultraStarStartMs_; }
  double windowEnd() const { return ultraStarEndMs_; }
  // Writes the field directly, so the next load sees the value as a position carried over from
  // before.
  void setPosition(double position) { playbackPositionMilliseconds_ = position; }
  QJsonObject archiveRecord() const { return currentArchiveObject(); }
  QString rendererPath() const { return cdgRendererPath_; }
};

// True only for a normal exit with code 0 within two minutes; a program that cannot be started
// gives false as well. The output is handed over even when the exit code reports a failure.
bool run(const QString& program, const QStringList& arguments, const QString& folder = {}, QByteArray* out = nullptr) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return false;
  if (out != nullptr) *out = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Generates a plain 330 Hz tone, so no recording has to be shipped with the tests. An existing
// file is overwritten.
bool makeMp3(const QString& path, int seconds = 4) {
  return run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=330:duration=%1").arg(seconds), path});
}

bool writeText(const QString& path, const QByteArray& text) { return cdg_fixture::write(path, text); }

// Rewinds first, since a reader may already have moved the position. A null device gives empty
// bytes.
QByteArray deviceBytes(QIODevice* device) {
  if (device == nullptr) return {};
  device->seek(0);
  return device->readAll();
}

// (start, end) in ms of every packet of a subtitle or lyric file, as ffprobe reads it.
QList<QPair<qint64, qint64>> ffprobeCues(const QString& path) {
  // Each line holds a start and a duration in seconds: "1.000000,1.500000" becomes the pair 1000
  // and 2500. A duration that is not a number reads as 0, which makes the end equal to the start.
  QByteArray out;
  run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                  QStringLiteral("csv=p=0"), QStringLiteral("-show_entries"),
                                  QStringLiteral("packet=pts_time,duration_time"), path},
      {}, &out);
  QList<QPair<qint64, qint64>> cues;
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> fields = line.trimmed().split(',');
    // Skips the empty piece after the last line break and packets without a start time.
    if (fields.size() < 2 || fields[0].isEmpty()) continue;
    const qint64 start = qRound64(fields[0].toDouble() * 1000);
    cues.append({start, start + qRound64(fields[1].toDouble() * 1000)});
  }
  return cues;
}

// Turns the state's cues into the same pairs as ffprobeCues(). Without ends the second number is
// 0, for formats that record only when a line starts.
QList<QPair<qint64, qint64>> cueTimes(const QVariantList& cues, bool withEnds) {
  QList<QPair<qint64, qint64>> times;
  for (const QVariant& cue : cues) {
    const QVariantMap map = cue.toMap();
    times.append({map.value(QStringLiteral("startMs")).toLongLong(),
                  withEnds ? map.value(QStringLiteral("endMs")).toLongLong() : 0});
  }
  return times;
}

// Python is left out, because the one case that needs it checks for itself.
bool haveTools() {
  for (const char* tool : {"ffmpeg", "ffprobe", "zip", "unzip"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
  }
  return true;
}

}  // namespace

class PlaybackPreparationTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  // Shared by all cases, so each one keeps to its own folder or file names.
  QTemporaryDir media_;

  QString path(const QString& name) const { return media_.filePath(name); }

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaly Works"));
    QCoreApplication::setApplicationName(QStringLiteral("Zarn Ruzazid"));
    QVERIFY(home_.prepare());
    // A skip in initTestCase() skips every case, so the others need no check of their own.
    if (!haveTools()) QSKIP("ffmpeg, ffprobe, zip and unzip are needed");
  }
  // Each case writes its own settings and portable document from a fresh start.
  void init() {
    QVERIFY(home_.prepare());
    home_.forgetSavedEvent();
  }

  void cdgFramesFollowThePresentationTime() {
    QVERIFY(QDir().mkpath(path(QStringLiteral("cdg"))));
    const QString mp3 = path(QStringLiteral("cdg/Song.mp3"));
    QVERIFY(makeMp3(mp3));
    // The graphics share the song's base name, which is how the state finds them beside the MP3.
    QVERIFY(cdg_fixture::write(path(QStringLiteral("cdg/Song.cdg")), cdg_fixture::denseStream(6)));
    // Declared before the state, so it is destroyed after it; the state is given a pointer to it.
    ZarnCdgImageProvider provider;
    PreparationProbe state;
    state.setCdgImageProvider(&provider);
    QVERIFY(state.load(mp3));
    QVERIFY(state.currentCdgPath().endsWith(QStringLiteral("Song.cdg")));
    // The graphics are prepared in the background, so the address is waited for and not read at
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(state.cdgFrameDataUrl().startsWith(QStringLiteral("image://zarn-cdg/live/")), 10000);
    const QString first = state.cdgFrameDataUrl();
    // The first picture is the one at 250 ms.
    ZarnCdgPlayback::Renderer renderer = ZarnCdgPlayback::adoptRenderer(zarn_cdg_renderer_create());
    QVERIFY(zarn_cdg_renderer_load_file(renderer.get(), state.currentCdgPath().toUtf8().constData()) == 1);
    // An independent renderer draws the picture for 0.25 s with a lead of 0.1 s, which gives a
    // reference that does not pass through the state or the provider.
    QVERIFY(zarn_cdg_renderer_render_with_lead(renderer.get(), 0.25, 0.1) == 1);
    // This QImage uses the renderer's pixels without copying them, so the renderer has to live as
    // long as the image.
    const QImage expected(zarn_cdg_renderer_pixels(renderer.get()), 300, 216, QImage::Format_RGBA8888);
    QSize size;
    // Both images are brought to one format, since QImage treats equal pictures in different
    // formats as unequal.
    QCOMPARE(provider.requestImage(QStringLiteral("live/1/1"), &size, {}).convertToFormat(QImage::Format_RGBA8888),
             expected);
    // The clock's time moves the picture, and the presentation time is published.
    QSignalSpy times(&state, &PreparationProbe::presentationTimeChanged);
    state.updatePresentationTime(4000);
    QCOMPARE(state.presentationPositionMilliseconds(), 4000.0);
    QCOMPARE(times.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(state.cdgFrameDataUrl() != first, 5000);
    // Neither value is a usable time. The position stood at 4000, so reading 0 after the pair
    // shows that they do not leave a NaN or negative time behind.
    state.updatePresentationTime(std::numeric_limits<double>::quiet_NaN());
    state.updatePresentationTime(-20);
    QCOMPARE(state.presentationPositionMilliseconds(), 0.0);
    // A CD+G song has no lyric timeline.
    QCOMPARE(state.lyricCues(), QVariantList());
  }

  // A second song loaded while the first one's graphics are still being
  // prepared: only the second renderer is ever installed.
  void cdgChangeDuringPreparation() {
    QVERIFY(QDir().mkpath(path(QStringLiteral("change"))));
    for (const char* name : {"First", "Second"}) {
      QVERIFY(makeMp3(path(QStringLiteral("change/%1.mp3").arg(QLatin1String(name))), 2));
      QVERIFY(cdg_fixture::write(path(QStringLiteral("change/%1.cdg").arg(QLatin1String(name))),
                                 cdg_fixture::denseStream(60)));
    }
    ZarnCdgImageProvider provider;
    PreparationProbe state;
    state.setCdgImageProvider(&provider);
    // Jobs from the start of the state are allowed to finish and the diagnostics are emptied, so
    // the samples counted later come from these two loads.
    QVERIFY(QTest::qWaitFor([&state] { return state.pendingMediaJobs() == 0; }, 10000));
    zarn::qtquick::clearDiagnosticsSink();
    // The second load follows without a wait between them, so the test gives the first one's
    // result no chance to arrive before the song changes.
    QVERIFY(state.load(path(QStringLiteral("change/First.mp3"))));
    QVERIFY(state.load(path(QStringLiteral("change/Second.mp3"))));
    QTRY_VERIFY_WITH_TIMEOUT(state.cdgFrameDataUrl().startsWith(QStringLiteral("image://zarn-cdg/live/")), 10000);
    // Waits again until no job is left; otherwise a late installation of the first song could come
    // after the count.
    QVERIFY(QTest::qWaitFor([&state] { return state.pendingMediaJobs() == 0; }, 10000));
    QVERIFY(state.rendererPath().endsWith(QStringLiteral("Second.cdg")));
    int installed = 0;
    // One sample of this name stands for one installed renderer, so a stale result that was
    // installed and then replaced would make the count 2.
    for (const auto& sample : zarn::qtquick::performanceSamples())
      installed += sample.name == QLatin1String("Playback.CDGPrepare") ? 1 : 0;
    QCOMPARE(installed, 1);
  }

  void archivesPlayFromMemory() {
    QVERIFY(QDir().mkpath(path(QStringLiteral("zip"))));
    QVERIFY(makeMp3(path(QStringLiteral("zip/Track.mp3"))));
    QVERIFY(cdg_fixture::write(path(QStringLiteral("zip/Track.cdg")), cdg_fixture::denseStream(4)));
    const QString archive = path(QStringLiteral("Track.zip"));
    // Run inside the folder so that the members get bare names. The audio is listed first, which
    // the damaged copy below relies on.
    QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-9"), archive,
                                        QStringLiteral("Track.mp3"), QStringLiteral("Track.cdg")},
                path(QStringLiteral("zip"))));
    QByteArray audio;
    // The bytes to compare with come from unzip and not from the code under test.
    QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("Track.mp3")}, {}, &audio));
    ZarnCdgImageProvider provider;
    PreparationProbe state;
    state.setCdgImageProvider(&provider);
    QVERIFY(state.load(archive));
    QTRY_VERIFY_WITH_TIMEOUT(state.currentMediaDevice() != nullptr, 15000);
    QCOMPARE(deviceBytes(state.currentMediaDevice()), audio);
    // The address still names the archive on disk, while the sound itself comes from the device in
    // memory.
    QCOMPARE(state.currentMediaUrl(), QUrl::fromLocalFile(state.currentPath()));
    QVERIFY(state.currentCdgPath().endsWith(QStringLiteral("/graphics.cdg")));
    QCOMPARE(state.mediaPreparationError(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(state.cdgFrameDataUrl().startsWith(QStringLiteral("image://zarn-cdg/live/")), 10000);
    // Remembered now, because the probe cannot name this folder once the broken archive has
    // replaced the song.
    const QString staged = state.stagedFolder();
    QVERIFY(QFileInfo::exists(staged));
    // Event recovery keeps the members of the archive that played.
    const QJsonObject record = state.archiveRecord();
    QCOMPARE(record.value(QStringLiteral("path")).toString(), state.currentPath());
    const QJsonObject members = record.value(QStringLiteral("members")).toObject();
    // JSON holds numbers as doubles, so the size is converted before it is compared.
    QCOMPARE(members.value(QStringLiteral("audio")).toObject().value(QStringLiteral("bytes")).toDouble(),
             double(audio.size()));

    // An archive that changed on disk since the library recorded its members is refused.
    {
      PreparationProbe later;
      const QString copy = path(QStringLiteral("Changing.zip"));
      QVERIFY(QFile::copy(archive, copy));
      // Added while the archive is still intact, so the library records these members. The file is
      // then rebuilt with other graphics under the same name.
      const int song = later.add(copy);
      QVERIFY(song != 0);
      QVERIFY(cdg_fixture::write(path(QStringLiteral("zip/Track.cdg")), cdg_fixture::denseStream(4, 0, 99)));
      // The zip tool would update an existing archive, so the old one is removed and a new one is
      // written.
      QVERIFY(QFile::remove(copy));
      QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-9"), copy, QStringLiteral("Track.mp3"),
                                          QStringLiteral("Track.cdg")},
                  path(QStringLiteral("zip"))));
      // Uses the recorded song id. Calling load() would add the path again, and the case needs the
      // record from before the change.
      QVERIFY(later.activate(song));
      QTRY_COMPARE_WITH_TIMEOUT(later.mediaPreparationError(),
                                QStringLiteral("Ruzazid archive members changed since the saved performance"), 15000);
      QCOMPARE(later.currentMediaDevice(), nullptr);
      // Recovery still names the members the library knew.
      QCOMPARE(later.archiveRecord().value(QStringLiteral("members")).toObject(), members);
    }

    // A damaged copy: the audio member's CRC in both headers no longer matches its data.
    QByteArray bytes;
    {
      QFile file(archive);
      QVERIFY(file.open(QIODevice::ReadOnly));
      bytes = file.readAll();
    }
    // The first match of each signature is the audio member's entry, in the local header and in
    // the central directory, because that member was added first.
    for (const QByteArray& signature : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
      const qsizetype at = bytes.indexOf(signature);
      QVERIFY(at >= 0);
      // In the ZIP format the CRC starts 14 bytes into a local header and 16 bytes into a central
      // directory entry. The third signature byte, 3 or 1, tells which of them was found.
      const qsizetype crc = at + (signature.at(2) == 3 ? 14 : 16);
      // Both copies get the same change, so the headers still agree with each other and only a
      // check against the unpacked data can notice it.
      bytes[crc] = static_cast<char>(bytes.at(crc) ^ 0x5a);
    }
    const QString broken = path(QStringLiteral("Broken.zip"));
    QVERIFY(cdg_fixture::write(broken, bytes));
    QSignalSpy errors(&state, &PreparationProbe::mediaPreparationErrorChanged);
    QVERIFY(state.load(broken));
    QTRY_VERIFY_WITH_TIMEOUT(!state.mediaPreparationError().isEmpty(), 15000);
    // A failed preparation has to leave nothing of the earlier song: the device and the picture
    // are gone, and the core reports playback as stopped.
    QCOMPARE(state.mediaPreparationError(), QStringLiteral("ZIP payload size/CRC mismatch"));
    QCOMPARE(state.status(), state.mediaPreparationError());
    QCOMPARE(state.currentMediaDevice(), nullptr);
    QCOMPARE(state.cdgFrameDataUrl(), QString());
    QCOMPARE(QString::fromUtf8(zarn_core_playback_status(state.core())), QStringLiteral("stopped"));
    // The archive that played before is no longer staged.
    QVERIFY(!QFileInfo::exists(staged));
  }

  void ultraStarSongsPlayTheirWindow() {
    QVERIFY(QDir().mkpath(path(QStringLiteral("us"))));
    QVERIFY(makeMp3(path(QStringLiteral("us/tune.mp3")), 6));
    const QByteArray header = "#TITLE:Tune\n#ARTIST:Band\n#MP3:tune.mp3\n#BPM:300\n#GAP:1000\n";
    // The two limits use different units in this format: START is in seconds, so 1.5 becomes 1500
    // ms, while END is already in milliseconds.
    QVERIFY(writeText(path(QStringLiteral("us/tune.txt")),
                      header + "#START:1.5\n#END:5000\n: 4 2 5 Hel\n: 6 2 7 lo\n- 12\n: 22 4 -2 end\nE\n"));
    PreparationProbe state;
    state.setPosition(9000);  // a restored position beyond the song's end
    QSignalSpy restores(&state, &PreparationProbe::restorePlaybackPositionRequested);
    QVERIFY(state.load(path(QStringLiteral("us/tune.txt"))));
    QTRY_VERIFY_WITH_TIMEOUT(state.currentMediaDevice() != nullptr, 15000);
    QCOMPARE(state.windowStart(), 1500.0);
    QCOMPARE(state.windowEnd(), 5000.0);
    QCOMPARE(restores.count(), 1);
    // The position of 9000 ms lies beyond the window, so the request must be for its end, 5000 ms.
    QCOMPARE(restores.first().first().toDouble(), 5000.0);
    QByteArray audio = deviceBytes(state.currentMediaDevice());
    QFile file(path(QStringLiteral("us/tune.mp3")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The device holds the whole file; the window limits what is played and does not cut the
    // bytes.
    QCOMPARE(audio, file.readAll());
    // Its lyric cues come from the same song text.
    QTRY_VERIFY_WITH_TIMEOUT(!state.lyricCues().isEmpty(), 10000);
    QVERIFY(state.lyricProfile().startsWith(QStringLiteral("ultrastar")));

    // Audio outside the song's folder is refused; so is an empty one.
    // The library admitted each song while it was sound; it changed on disk before it was loaded.
    const QString escape = path(QStringLiteral("us/escape.txt"));
    QVERIFY(writeText(escape, header + ": 4 2 5 a\nE\n"));
    const int escaping = state.add(escape);
    // Written after the song was added but before it is activated, so preparation has to read the
    // file again and meet the new reference.
    QVERIFY(writeText(escape, "#TITLE:E\n#ARTIST:B\n#MP3:../cdg/Song.mp3\n#BPM:300\n: 4 2 5 a\nE\n"));
    QVERIFY(state.activate(escaping));
    // The core's song reader refuses a reference climbing out of the folder before it resolves it.
    QTRY_COMPARE_WITH_TIMEOUT(state.mediaPreparationError(), QStringLiteral("UltraStar audio escapes asset root"), 10000);
    QCOMPARE(state.currentMediaDevice(), nullptr);
    // The window of the earlier song must not remain: the start returns to 0, and an end of -1
    // stands for no limit.
    QCOMPARE(state.windowStart(), 0.0);
    QCOMPARE(state.windowEnd(), -1.0);
    const QString empty = path(QStringLiteral("us/empty.txt"));
    QVERIFY(writeText(empty, header + ": 4 2 5 a\nE\n"));
    const int emptied = state.add(empty);
    QVERIFY(writeText(path(QStringLiteral("us/empty.mp3")), QByteArray()));
    // The text is also changed to name the empty file, since the version the library accepted
    // pointed to tune.mp3.
    QVERIFY(writeText(empty, "#TITLE:E\n#ARTIST:B\n#MP3:empty.mp3\n#BPM:300\n: 4 2 5 a\nE\n"));
    QVERIFY(state.activate(emptied));
    // The core reads no empty audio either.
    QTRY_COMPARE_WITH_TIMEOUT(state.mediaPreparationError(), QStringLiteral("UltraStar audio exceeds preload bounds"), 10000);
  }

  void companionCuesMatchFfprobe_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("text");
    // False for a format that stores only start times, where a comparison of ends would have no
    // meaning.
    QTest::addColumn<bool>("ends");
    // The first entry has to come out as 1000 to 2500 ms. Only times are compared, so the markup
    // in the second entry merely has to leave them undisturbed.
    QTest::newRow("srt") << QStringLiteral("srt")
                         << QByteArray("1\n00:00:01,000 --> 00:00:02,500\nFirst line\n\n2\n00:00:03,250 --> 00:00:05,000\n"
                                       "Second <i>line</i>\n\n")
                         << true;
    QTest::newRow("vtt") << QStringLiteral("vtt")
                         << QByteArray("WEBVTT\n\n00:00:00.500 --> 00:00:01.750\nHello\n\n00:00:02.000 --> 00:00:04.125\n"
                                       "World\n\n")
                         << true;
    // The fraction is in hundredths of a second, so 02.50 is 2500 ms. The title line is not a cue
    // and must not add one.
    QTest::newRow("lrc") << QStringLiteral("lrc") << QByteArray("[ti:Song]\n[00:01.00]One\n[00:02.50]Two\n[00:04.20]Three\n")
                         << false;
  }
  void companionCuesMatchFfprobe() {
    QFETCH(QString, suffix);
    QFETCH(QByteArray, text);
    QFETCH(bool, ends);
    const QString folder = path(QStringLiteral("lyrics-") + suffix);
    QVERIFY(QDir().mkpath(folder));
    const QString mp3 = folder + QStringLiteral("/Sing.mp3");
    QVERIFY(makeMp3(mp3, 2));
    // The suffix is upper case, so the companion is found only if its ending is matched without
    // regard to case.
    const QString companion = folder + QStringLiteral("/Sing.") + suffix.toUpper();
    QVERIFY(writeText(companion, text));
    PreparationProbe state;
    QVERIFY(state.load(mp3));
    // Stops on cues or on an error, so a failed load shows its message in the next comparison and
    // does not just run out of time.
    QTRY_VERIFY_WITH_TIMEOUT(!state.lyricCues().isEmpty() || !state.lyricLoadError().isEmpty(), 10000);
    QCOMPARE(state.lyricLoadError(), QString());
    QList<QPair<qint64, qint64>> expected = ffprobeCues(companion);
    // The reader may still work out an end for such lines, so both sides are set to 0 before they
    // are compared.
    if (!ends) {
      for (auto& cue : expected) cue.second = 0;
    }
    QCOMPARE(cueTimes(state.lyricCues(), ends), expected);
    QCOMPARE(state.embeddedLyricChoices(), QVariantList());
    // The projection follows the timeline.
    QTRY_COMPARE_WITH_TIMEOUT(state.lyricPresentation()->cues(), state.lyricCues(), 2000);
    // Set to exactly the start of the first cue, 1000 ms in the srt row. The row must already
    // count as current there, so the start belongs to the cue.
    state.updatePresentationTime(static_cast<double>(expected.first().first));
    QVERIFY(!state.lyricPresentation()->rows().isEmpty());
    QCOMPARE(state.lyricPresentation()->rows().first().toMap().value(QStringLiteral("upcoming")).toBool(), false);
  }

  void embeddedRecordsGiveTheChoices() {
    // Tries the import with the same interpreter that later writes the tag, so a missing module
    // skips this case alone.
    if (!run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")})) {
      QSKIP("python3-mutagen is not installed");
    }
    const QString mp3 = path(QStringLiteral("tagged.mp3"));
    QVERIFY(makeMp3(mp3, 2));
    // Writes three records: one timed in milliseconds (format 2), one timed in MPEG frames (format
    // 1), and one plain text. The timed one starts at 0, which the last cue check relies on.
    const QString script = QStringLiteral(
        "import sys\n"
        "from mutagen.id3 import ID3, SYLT, USLT, Encoding\n"
        "tag = ID3()\n"
        "tag.add(SYLT(encoding=Encoding.UTF8, lang='eng', format=2, type=1, desc='karaoke',"
        " text=[('Hel', 0), ('lo\\n', 500), ('World', 1000)]))\n"
        "tag.add(SYLT(encoding=Encoding.UTF8, lang='eng', format=1, type=1, desc='frames', text=[('x', 10)]))\n"
        "tag.add(USLT(encoding=Encoding.UTF8, lang='deu', desc='', text='Nur ein Text'))\n"
        "tag.save(sys.argv[1], v2_version=4)\n");
    QVERIFY(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, mp3}));
    PreparationProbe state;
    QVERIFY(state.load(mp3));
    QTRY_VERIFY_WITH_TIMEOUT(!state.embeddedLyricChoices().isEmpty(), 10000);
    // The position in this list is the number that selectEmbeddedLyricChoice() takes: 0 is
    // automatic, 1 the plain text, 2 the frame-timed record and 3 the one in milliseconds.
    QStringList labels;
    for (const QVariant& choice : state.embeddedLyricChoices()) {
      labels.append(choice.toMap().value(QStringLiteral("label")).toString());
    }
    // In the order the tag holds them.
    QCOMPARE(labels, (QStringList{QStringLiteral("Automatic"), QStringLiteral("deu · Default · Untimed"),
                                  QStringLiteral("eng · frames · Timed (unsupported)"),
                                  QStringLiteral("eng · karaoke · Timed")}));
    QCOMPARE(state.embeddedLyricChoice(), 0);
    QVERIFY(!state.selectEmbeddedLyricChoice(2));  // MPEG-frame timing cannot be chosen
    // There are four entries, numbered 0 to 3, so 4 is the first number past the end.
    QVERIFY(!state.selectEmbeddedLyricChoice(4));
    // A true result means only that the choice was accepted. The new cues arrive later, which is
    // why the number is waited for.
    QVERIFY(state.selectEmbeddedLyricChoice(1));
    QTRY_COMPARE_WITH_TIMEOUT(state.embeddedLyricChoice(), 1, 10000);
    QCOMPARE(state.lyricProfile(), QStringLiteral("id3-uslt-untimed"));
    QCOMPARE(state.lyricCues().first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Nur ein Text"));
    // The projection follows through the event loop, so it may still be synchronised when the
    // profile has already changed.
    QTRY_VERIFY_WITH_TIMEOUT(!state.lyricPresentation()->synchronizedLyrics(), 2000);
    QVERIFY(state.selectEmbeddedLyricChoice(3));
    QTRY_COMPARE_WITH_TIMEOUT(state.embeddedLyricChoice(), 3, 10000);
    QCOMPARE(cueTimes(state.lyricCues(), false).first().first, 0);
    QCOMPARE(state.lyricLoadError(), QString());
    // Automatic forgets the remembered stream.
    QVERIFY(state.selectEmbeddedLyricChoice(0));
    QTRY_VERIFY_WITH_TIMEOUT(!state.embeddedLyricChoices().isEmpty(), 10000);
    QCOMPARE(state.embeddedLyricChoice(), 0);
  }
};

QTEST_MAIN(PlaybackPreparationTest)
#include "tst_playback_preparation.moc"
