// Lyric sources of a song: companion files beside the media (precedence,
// folded names, limits, links, cancellation) and the lyric records of an
// MP3's ID3 tag written by mutagen (automatic choice, remembered choice,
// refusals), with the record rules checked over hand-made inspections.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#include "library/embedded_lyric_records.h"
#include "library/lyric_companion_lookup.h"
#include "outside_tools.h"
#include "settings/embedded_lyric_choices.h"

using namespace zarn::qtquick;
using namespace zarn::testing;

namespace {

// Only line stamps appear here, with no stamps inside the words, so a timeline built from this
// text must report the profile "lrc-line".
const QByteArray kLrc = "[00:01.00]First line\n[00:02.00]Second line\n";
const QByteArray kSrt = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";
const QByteArray kVtt = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHello\n\n";

// Gives a null string when there is no timeline. QString compares null and empty as equal, so a
// data row that expects no timeline simply lists "" as its profile.
QString profileOf(const ZarnLyricPreparation& result) {
  return result.timeline ? QString::fromUtf8(zarn_lyric_timeline_profile(result.timeline.get())) : QString();
}

// Writes an ID3v2.4 tag of lyric frames into a fresh MP3. Each spec is
// "uslt|lang|desc|text" or "sylt|lang|desc|format|type".
const char* kLyricTagScript =
    "import sys\n"
    "from mutagen.id3 import ID3, USLT, SYLT\n"
    "tag = ID3()\n"
    "for spec in sys.argv[2:]:\n"
    "    kind, lang, desc, a, *rest = spec.split('|')\n"
    "    if kind == 'uslt':\n"
    "        tag.add(USLT(encoding=3, lang=lang, desc=desc, text=a))\n"
    "    else:\n"
    "        tag.add(SYLT(encoding=3, lang=lang, desc=desc, format=int(a), type=int(rest[0]),\n"
    "                     text=[('Hello ', 1000), ('world', 1500), ('again', 2500)]))\n"
    "tag.save(sys.argv[1], v2_version=4)\n";

}  // namespace

// Qt Test runs initTestCase first, and it fills the tone bytes and the mutagen flag that the later
// slots rely on. Each case then works in its own numbered folder under one temporary directory, so
// a companion written for one case can't be found by another.
class LyricSourcesTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  // Contents of one short generated MP3. It is encoded once and then copied into each media file,
  // so ffmpeg doesn't run for each case.
  QByteArray toneBytes_;
  int folders_ = 0;
  // Decides whether the tests that need real tags run. The companion tests and the hand-made
  // record rules don't depend on it.
  bool haveMutagen_ = false;

  // The counter is raised before use, so the folders are f1, f2 and so on, and no name repeats
  // within a run.
  QString newFolder() {
    const QString path = root_.filePath(QStringLiteral("f%1").arg(++folders_));
    QDir().mkpath(path);
    return path;
  }
  // The default name matters: the companion rows are written against the base name "Song", so
  // another media name would make their files belong to a different song.
  QString mediaIn(const QString& folder, const QString& name = QStringLiteral("Song.mp3")) {
    const QString path = folder + QLatin1Char('/') + name;
    writeBytes(path, toneBytes_);
    return path;
  }
  // Turns specs into real ID3 frames by passing the path and then the specs as script arguments.
  // For example "sylt|eng||2|1" splits into kind sylt, language eng, an empty description, format
  // 2 and type 1. A "|" inside a description or text would shift the fields. An empty return means
  // that the script failed, and the caller has to check for it.
  QString taggedMp3(const QStringList& specs) {
    const QString path = mediaIn(newFolder());
    if (!mutagen(QString::fromLatin1(kLyricTagScript), QStringList{path} + specs)) return {};
    return path;
  }
  // Stores the bytes as given, without building them from a choice object, so that rows can also
  // plant values that aren't valid JSON. The sync writes the value out before the choice is loaded
  // again.
  static void storeChoice(const QString& media, const QByteArray& value) {
    QSettings settings;
    settings.setValue(embeddedLyricChoiceKey(media), value);
    settings.sync();
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    // A skip inside initTestCase skips the whole class. A lack of mutagen is only recorded below,
    // because many tests can do without it.
    if (!haveTool(QStringLiteral("/usr/bin/ffmpeg"))) QSKIP("ffmpeg is not installed");
    const QString tone = root_.filePath(QStringLiteral("tone.mp3"));
    QVERIFY(writeTone(tone, 0.3));
    toneBytes_ = readBytes(tone);
    haveMutagen_ = havePythonModule(QStringLiteral("mutagen"));
  }

  // The names and texts are parallel lists: texts[i] is the content of names[i]. A row can expect
  // a path together with an error, since a companion that was picked but couldn't be used is still
  // reported.
  void companionChoice_data() {
    QTest::addColumn<QStringList>("names");      // files beside Song.mp3
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QString>("chosen");         // file name, empty for none
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("error");
    QTest::addRow("folded name and extension") << QStringList{"song.LRC"} << QList<QByteArray>{kLrc} << "song.LRC"
                                               << "lrc-line" << "";
    // The base name here is "Song.en", not "Song". The expected result is entirely empty, so a
    // near match is neither used nor reported as an error.
    QTest::addRow("longer base name is another song") << QStringList{"Song.en.lrc"} << QList<QByteArray>{kLrc} << ""
                                                      << "" << "";
    // Precedence is settled by the file's presence and not by its content. The empty LRC yields
    // its own error and path, and the good SRT beside it is not used as a fallback.
    QTest::addRow("lrc wins even when broken")
        << QStringList{"Song.lrc", "Song.srt"} << QList<QByteArray>{"", kSrt} << "Song.lrc" << ""
        << "Invalid lyric input buffer/size";
    // The VTT file is listed, and so written, first. The expected SRT therefore can't come from
    // creation order.
    QTest::addRow("srt before vtt") << QStringList{"Song.vtt", "Song.srt"} << QList<QByteArray>{kVtt, kSrt}
                                    << "Song.srt" << "srt-plain" << "";
    QTest::addRow("vtt alone") << QStringList{"Song.vtt"} << QList<QByteArray>{kVtt} << "Song.vtt"
                               << "webvtt-cue-inline" << "";
    QTest::addRow("word timing parses on the second attempt")
        << QStringList{"Song.lrc"} << QList<QByteArray>{"[00:01.00]<00:01.00>Hel<00:01.50>lo\n"} << "Song.lrc"
        << "lrc-angle-word" << "";
    // Needs a file system that tells case apart, as otherwise the second write would replace the
    // first file. Both texts are valid and equal, yet the lookup must refuse to pick one and must
    // name no path.
    QTest::addRow("two names fold to one key") << QStringList{"song.lrc", "SONG.lrc"}
                                               << QList<QByteArray>{kLrc, kLrc} << "" << ""
                                               << "Ambiguous lyric companions for LRC";
    QTest::addRow("hidden file counts") << QStringList{".hidden", "Song.srt"} << QList<QByteArray>{"x", kSrt}
                                        << "Song.srt" << "srt-plain" << "";
  }
  void companionChoice() {
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QString, chosen);
    QFETCH(QString, profile);
    QFETCH(QString, error);
    const QString folder = newFolder();
    const QString media = mediaIn(folder);
    for (int i = 0; i < names.size(); ++i) QVERIFY(writeBytes(folder + QLatin1Char('/') + names[i], texts[i]));
    const ZarnLyricPreparation result = findLyricCompanion(media, nullptr, {});
    QCOMPARE(result.error, error);
    QCOMPARE(profileOf(result), profile);
    // The expected path is made canonical because the result is, and the temporary directory may
    // itself be reached through a link. The empty case is handled apart, since an empty name would
    // leave just the folder, which has a canonical path of its own.
    QCOMPARE(result.path, chosen.isEmpty() ? QString() : QFileInfo(folder + QLatin1Char('/') + chosen).canonicalFilePath());
  }

  void companionThatIsNoFile() {
    const QString sizeText = QStringLiteral("Lyrics must be a regular file within the 256 KiB limit");
    {
      const QString folder = newFolder();
      // A directory with the companion's name must give the same error as an oversized file,
      // rather than being passed over as if no companion existed.
      QVERIFY(QDir(folder).mkdir(QStringLiteral("Song.lrc")));
      QCOMPARE(findLyricCompanion(mediaIn(folder), nullptr, {}).error, sizeText);
    }
    {
      // A link to a good companion is still refused, and its target named.
      const QString folder = newFolder();
      QVERIFY(writeBytes(folder + QStringLiteral("/real.txt"), kLrc));
      QVERIFY(QFile::link(folder + QStringLiteral("/real.txt"), folder + QStringLiteral("/Song.lrc")));
      const ZarnLyricPreparation result = findLyricCompanion(mediaIn(folder), nullptr, {});
      QCOMPARE(result.error, sizeText);
      // The reported path is the resolved target real.txt and not Song.lrc, even though nothing
      // was loaded from it.
      QCOMPARE(result.path, QFileInfo(folder + QStringLiteral("/real.txt")).canonicalFilePath());
      QVERIFY(!result.timeline);
    }
  }

  void companionSizeLimit() {
    // A valid LRC of exactly 256 KiB is read; one byte more is refused.
    QByteArray text = "[00:01.00]First line\n[00:02.00]Second line\n";
    // The two lyric lines take 43 bytes, so 262101 line feeds are added to reach 262144. Padding
    // with blank lines keeps the text valid, which leaves size as the only thing being tested.
    text += QByteArray(262144 - text.size(), '\n');
    QCOMPARE(text.size(), 262144);
    const QString folder = newFolder();
    const QString media = mediaIn(folder);
    QVERIFY(writeBytes(folder + QStringLiteral("/Song.lrc"), text));
    const ZarnLyricPreparation fits = findLyricCompanion(media, nullptr, {});
    QVERIFY2(fits.error.isEmpty(), qPrintable(fits.error));
    QVERIFY(fits.timeline);
    // Replaces the file with 262145 bytes in the same folder, so the second lookup differs from
    // the first by one byte only.
    QVERIFY(writeBytes(folder + QStringLiteral("/Song.lrc"), text + "y"));
    QCOMPARE(findLyricCompanion(media, nullptr, {}).error,
             QStringLiteral("Lyrics must be a regular file within the 256 KiB limit"));
  }

  void companionEntryLimit() {
    const QString folder = newFolder();
    const QString media = mediaIn(folder);
    QVERIFY(writeBytes(folder + QStringLiteral("/Song.lrc"), kLrc));
    // Starts at 2 because Song.mp3 and Song.lrc already count as entries: 9998 pad files bring the
    // folder to exactly 10000. Each file is closed when its QFile goes out of scope, so open
    // handles don't pile up.
    for (int i = 2; i < 10000; ++i) {
      QFile file(folder + QStringLiteral("/pad%1").arg(i));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Confirms the count before the limit is tried, with hidden entries included, so that a stray
    // or absent file can't shift the boundary unnoticed.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 10000);
    QVERIFY(findLyricCompanion(media, nullptr, {}).timeline);
    QFile extra(folder + QStringLiteral("/pad-last"));
    QVERIFY(extra.open(QIODevice::WriteOnly));
    extra.close();
    // With 10001 entries the lookup fails as a whole, although the valid Song.lrc that was found a
    // moment ago is still there.
    const ZarnLyricPreparation over = findLyricCompanion(media, nullptr, {});
    QCOMPARE(over.error, QStringLiteral("Lyric companion lookup exceeds the 10000-entry directory limit"));
    QVERIFY(over.path.isEmpty());
  }

  void companionCancellation() {
    const QString folder = newFolder();
    const QString media = mediaIn(folder);
    QVERIFY(writeBytes(folder + QStringLiteral("/Song.lrc"), ""));  // would fail if read
    // The lookup can be stopped in two ways: by this shared flag, already raised before the call,
    // or by the callback used in the loop below. Either must give a wholly empty result, with
    // cancellation not reported as an error.
    auto flag = std::make_shared<std::atomic_bool>(true);
    ZarnLyricPreparation result = findLyricCompanion(media, flag, {});
    QVERIFY(result.error.isEmpty() && result.path.isEmpty() && !result.timeline);
    // Cancelled at every later poll in turn: never a partial answer.
    for (int stopAt = 1; stopAt < 6; ++stopAt) {
      // The callback answers true once the count passes stopAt. With stopAt 1 the first poll lets
      // the lookup go on and the second stops it; with stopAt 2 it is the third.
      int polls = 0;
      result = findLyricCompanion(media, nullptr, [&] { return ++polls > stopAt; });
      // If the callback was never asked often enough to say stop, the lookup finished and reports
      // the error of the empty file. The check below would then fail for the wrong reason, so the
      // loop ends here.
      if (polls <= stopAt) break;  // ran to the end before this poll
      QVERIFY2(result.error.isEmpty() && result.path.isEmpty() && !result.timeline, qPrintable(result.error));
    }
  }

  // Each frame spec is in the form that the tag script reads. An empty choice means that nothing
  // is stored, which exercises the automatic choice, while the other rows store raw JSON or
  // unusable bytes first.
  void embeddedFromMutagen_data() {
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QByteArray>("choice");  // stored value, empty for none
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("error");
    const QString ambiguous = QStringLiteral("Select an embedded lyric language and description; records are ambiguous");
    QTest::addRow("synchronised before plain") << QStringList{"uslt|eng||la la", "sylt|eng||2|1"} << QByteArray()
                                               << "id3-sylt-milliseconds" << "";
    QTest::addRow("plain alone") << QStringList{"uslt|eng||la la\nla"} << QByteArray() << "id3-uslt-untimed" << "";
    // Two synchronised records tie, and the first one is not taken by default. The same error is
    // expected for two plain records that differ only in description and text.
    QTest::addRow("two languages") << QStringList{"sylt|eng||2|1", "sylt|deu||2|1"} << QByteArray() << ""
                                   << ambiguous;
    QTest::addRow("two plain records") << QStringList{"uslt|eng|a|x", "uslt|eng|b|y"} << QByteArray() << ""
                                       << ambiguous;
    QTest::addRow("chosen language")
        << QStringList{"sylt|eng||2|1", "sylt|deu||2|1"}
        << QByteArray(R"({"description":"","kind":"synchronized","language":"deu"})") << "id3-sylt-milliseconds"
        << "";
    // A stored choice overrides the preference for synchronised records that the first row
    // establishes.
    QTest::addRow("chosen plain over synchronised")
        << QStringList{"uslt|eng||la", "sylt|eng||2|1"}
        << QByteArray(R"({"description":"","kind":"plain","language":"eng"})") << "id3-uslt-untimed" << "";
    // The English record would be chosen automatically if nothing were stored. A stored choice
    // that matches no record must give an error instead of falling back to it.
    QTest::addRow("choice gone") << QStringList{"sylt|eng||2|1"}
                                 << QByteArray(R"({"description":"","kind":"synchronized","language":"fra"})") << ""
                                 << "Selected embedded lyric record is missing";
    // Bytes that can't be read as a choice still count as one having been made, so the result is
    // the missing-record error and not the automatic pick.
    QTest::addRow("unreadable choice") << QStringList{"sylt|eng||2|1"} << QByteArray("not json") << ""
                                       << "Selected embedded lyric record is missing";
    QTest::addRow("oversized choice") << QStringList{"sylt|eng||2|1"} << QByteArray(8193, ' ') << ""
                                      << "Selected embedded lyric record is missing";
    // The tag library protects these records and says why.
    QTest::addRow("MPEG frame timing") << QStringList{"sylt|eng||1|1"} << QByteArray() << ""
                                       << "MPEG-frame timestamps require explicit time conversion";
    QTest::addRow("not lyric content") << QStringList{"sylt|eng||2|2"} << QByteArray() << ""
                                       << "Only SYLT lyric content is supported";
  }
  void embeddedFromMutagen() {
    if (!haveMutagen_) QSKIP("mutagen is not installed for /usr/bin/python3");
    QFETCH(QStringList, frames);
    QFETCH(QByteArray, choice);
    QFETCH(QString, profile);
    QFETCH(QString, error);
    const QString media = taggedMp3(frames);
    QVERIFY(!media.isEmpty());
    // Has to come before the choice is loaded below. Rows without a choice leave the settings
    // alone, so that the load finds nothing for this path.
    if (!choice.isEmpty()) storeChoice(media, choice);
    const EmbeddedLyricInspection inspection = inspectEmbeddedLyrics(media, nullptr, {});
    QCOMPARE(inspection.error, QString());
    // Inspection lists records that can't be used as well: the rows for MPEG timing and non-lyric
    // content also expect a clean inspection with one record. Their refusal only appears when the
    // timeline is prepared.
    QCOMPARE(inspection.records.size(), frames.size());
    const ZarnLyricPreparation result = prepareEmbeddedLyricTimeline(inspection, loadEmbeddedLyricChoice(media));
    QCOMPARE(result.error, error);
    QCOMPARE(profileOf(result), profile);
    QVERIFY(result.path.isEmpty());
    if (!profile.isEmpty()) QVERIFY(zarn_lyric_timeline_line_count(result.timeline.get()) > 0);
  }

  void embeddedTagBounds() {
    // No tag at all: nothing to use and nothing wrong.
    const QString plain = mediaIn(newFolder());
    EmbeddedLyricInspection inspection = inspectEmbeddedLyrics(plain, nullptr, {});
    QVERIFY(inspection.error.isEmpty() && inspection.records.isEmpty());
    ZarnLyricPreparation result = prepareEmbeddedLyricTimeline(inspection, loadEmbeddedLyricChoice(plain));
    QVERIFY(result.error.isEmpty() && !result.timeline);

    // A header declaring more than the file holds.
    const QString claims = mediaIn(newFolder());
    // The length of 10 is given because the header holds zero bytes, at which a plain C string
    // would end. ID3v2 sizes use seven bits of each byte, so the last two bytes declare 127 * 128
    // + 127 = 16383 bytes of tag.
    QByteArray bytes = QByteArray("ID3\x04\x00\x00\x00\x00\x7f\x7f", 10) + toneBytes_;
    QVERIFY(writeBytes(claims, bytes));
    QCOMPARE(inspectEmbeddedLyrics(claims, nullptr, {}).error, QStringLiteral("Invalid or over-limit leading ID3 tag"));

    QCOMPARE(inspectEmbeddedLyrics(root_.filePath(QStringLiteral("absent.mp3")), nullptr, {}).error,
             QStringLiteral("Unable to read embedded lyrics"));

    // Returns instead of skipping, because the checks above have already run and their result
    // should stand.
    if (!haveMutagen_) return;
    const QString media = taggedMp3({QStringLiteral("sylt|eng||2|1")});
    auto flag = std::make_shared<std::atomic_bool>(true);
    // The file does carry a lyric record, so an empty list shows that the raised flag stopped the
    // inspection. As with companions, cancellation leaves no error.
    inspection = inspectEmbeddedLyrics(media, flag, {});
    QVERIFY(inspection.error.isEmpty() && inspection.records.isEmpty());
  }

  void embeddedRecordRules_data() {
    QTest::addColumn<QJsonArray>("records");
    QTest::addColumn<QString>("error");  // empty: a timeline
    // Builds a record that is valid apart from the cues passed in, so a row's expected error can
    // be traced to the one thing it changes.
    const auto sylt = [](const QJsonArray& cues) {
      return QJsonObject{{"kind", "synchronized"}, {"language", "eng"}, {"description", ""},
                         {"timestampFormat", 2},   {"contentType", 1},  {"cues", cues}};
    };
    const auto cue = [](const QJsonValue& time, const QJsonValue& text) {
      QJsonObject object{{"text", text}};
      // An undefined time leaves the key out altogether, which is how the "missing time" row gets
      // a cue without one.
      if (!time.isUndefined()) object.insert(QStringLiteral("time"), time);
      return object;
    };
    const QString badCue = QStringLiteral("Invalid embedded lyric segment");
    QTest::addRow("whole time") << QJsonArray{sylt({cue(10, "a"), cue(20, "b")})} << "";
    // A time of 1.5 is refused and not rounded. The following rows treat -1 and 4294967296, which
    // is one more than the largest unsigned 32-bit value, in the same way.
    QTest::addRow("fractional time") << QJsonArray{sylt({cue(1.5, "a")})} << badCue;
    QTest::addRow("negative time") << QJsonArray{sylt({cue(-1, "a")})} << badCue;
    QTest::addRow("time past 32 bits") << QJsonArray{sylt({cue(4294967296.0, "a")})} << badCue;
    QTest::addRow("missing time") << QJsonArray{sylt({cue(QJsonValue::Undefined, "a")})} << badCue;
    QTest::addRow("text that is a number") << QJsonArray{sylt({cue(10, 5)})} << badCue;
    QJsonArray full, over;
    for (int i = 0; i < 4096; ++i) full.append(cue(i * 10, "w"));
    over = full;
    // The last of the 4096 cues is at 40950, so a cue at 50000 keeps the times rising and leaves
    // the count as the only fault.
    over.append(cue(50000, "w"));
    QTest::addRow("4096 cues") << QJsonArray{sylt(full)} << "";
    QTest::addRow("4097 cues") << QJsonArray{sylt(over)} << "Too many embedded lyric segments";
    QTest::addRow("no cues") << QJsonArray{sylt({})} << "Invalid SYLT segment count";
    QTest::addRow("empty plain text") << QJsonArray{QJsonObject{{"kind", "plain"}, {"language", "eng"}, {"text", ""}}}
                                      << "Invalid lyric input buffer/size";
    // This object is changed between rows. Each row's array holds its own copy, so adding the
    // reason later doesn't alter the row already added.
    QJsonObject guarded = sylt({cue(10, "a")});
    guarded.insert(QStringLiteral("readOnly"), true);
    QTest::addRow("protected without reason") << QJsonArray{guarded} << "Embedded lyric record is unsupported";
    guarded.insert(QStringLiteral("reason"), QStringLiteral("Encrypted frame"));
    QTest::addRow("protected with reason") << QJsonArray{guarded} << "Encrypted frame";
    QJsonObject noFormat = sylt({cue(10, "a")});
    noFormat.remove(QStringLiteral("timestampFormat"));
    QTest::addRow("no timestamp format") << QJsonArray{noFormat} << "Unsupported SYLT timestamp format";
    QJsonArray many;
    // Each record is acceptable alone. The expected error shows that the limit on the number of
    // records is reported ahead of any question of which one to choose.
    for (int i = 0; i < 65; ++i) many.append(sylt({cue(10, "a")}));
    QTest::addRow("65 records") << many << "Embedded lyrics exceed the 64-record limit";
    QTest::addRow("other kinds are never chosen")
        << QJsonArray{QJsonObject{{"kind", "karaoke"}, {"language", "eng"}}} << "";
  }
  // Skips the tag reader by filling in the records directly, which allows shapes that a real tag
  // might not produce. The default-constructed choice stands for no stored choice.
  void embeddedRecordRules() {
    QFETCH(QJsonArray, records);
    QFETCH(QString, error);
    EmbeddedLyricInspection inspection;
    inspection.records = records;
    const ZarnLyricPreparation result = prepareEmbeddedLyricTimeline(inspection, EmbeddedLyricChoice());
    QCOMPARE(result.error, error);
    // This row expects neither an error nor a timeline, which the error column alone can't
    // express. The row is found by its tag, so renaming it means changing the text here too.
    const bool nothing = QByteArray(QTest::currentDataTag()) == "other kinds are never chosen";
    QCOMPARE(bool(result.timeline), error.isEmpty() && !nothing);
  }

  void chosenKindOfOtherText() {
    EmbeddedLyricInspection inspection;
    // The same kind is silently passed over in automatic choice, but naming it explicitly must
    // produce an error.
    inspection.records = {QJsonObject{{"kind", "karaoke"}, {"language", "eng"}, {"description", ""}}};
    EmbeddedLyricChoice choice{true, QStringLiteral("karaoke"), QStringLiteral("eng"), QString()};
    QCOMPARE(prepareEmbeddedLyricTimeline(inspection, choice).error,
             QStringLiteral("Embedded lyric record kind is unsupported"));
    // An inspection that failed passes its own message through, ahead of any judgement about the
    // records or the choice.
    inspection.error = QStringLiteral("Unable to inspect ID3 lyrics");
    QCOMPARE(prepareEmbeddedLyricTimeline(inspection, choice).error, inspection.error);
  }
};

// Starts a QCoreApplication only, so these tests run without a display.
QTEST_GUILESS_MAIN(LyricSourcesTest)
#include "tst_lyric_sources.moc"
