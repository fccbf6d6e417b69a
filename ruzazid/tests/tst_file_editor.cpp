// The MP3 tag editor of the operator state over files tagged by mutagen
// (ID3v2.3 and 2.4, a picture, an ID3v1 tail): the listing and its order,
// selection and preview, saves read back by mutagen with the audio bytes
// compared, a link saved through to its target, a file that grows during
// the copy, and the staged copy's read-back check.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <thread>

#include "library/file_editor_tags.h"
#include "operator_state_probe.h"
#include "outside_tools.h"

using namespace zarn::qtquick;
using namespace zarn::testing;

namespace {

// Starts from an empty ID3(), so the file ends up with exactly these frames and no year. v1=2
// makes mutagen create the ID3v1 tail even where none existed, which gives the later saves a tail
// to preserve.
const char* kTagScript =
    "import sys\n"
    "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TCON, COMM, APIC, TXXX\n"
    "path, version = sys.argv[1], int(sys.argv[2])\n"
    "tag = ID3()\n"
    "tag.add(TIT2(encoding=1, text=['Old Title']))\n"
    "tag.add(TPE1(encoding=1, text=['Old Artist']))\n"
    "tag.add(TALB(encoding=1, text=['Old Album']))\n"
    "tag.add(TRCK(encoding=1, text=['3']))\n"
    "tag.add(TCON(encoding=1, text=['Pop']))\n"
    "tag.add(COMM(encoding=1, lang='eng', desc='', text=['old comment']))\n"
    "tag.add(TXXX(encoding=1, desc='RUZAZID_PROVIDER', text=['SF']))\n"
    "tag.add(APIC(encoding=0, mime='image/png', type=3, desc='cover', data=b'\\x89PNG' + bytes(200)))\n"
    "tag.save(path, v2_version=version, v1=2)\n";

// What mutagen reads back, and where the audio begins.
const char* kReadScript =
    "import sys, json\n"
    "from mutagen.id3 import ID3\n"
    "t = ID3(sys.argv[1], load_v1=False)\n"
    "def text(k):\n"
    "    return str(t[k].text[0]) if k in t else None\n"
    "comm = [str(f.text[0]) for f in t.getall('COMM') if f.lang == 'eng' and f.desc == '']\n"
    "year = text('TDRC') or text('TYER')\n"
    "print(json.dumps({'title': text('TIT2'), 'artist': text('TPE1'), 'album': text('TALB'), 'year': year,\n"
    "  'track': text('TRCK'), 'genre': text('TCON'), 'comment': comm[0] if comm else None,\n"
    "  'pictures': len(t.getall('APIC')), 'provider': str(t['TXXX:RUZAZID_PROVIDER'].text[0]) if 'TXXX:RUZAZID_PROVIDER' in t else None,\n"
    "  'size': t.size, 'version': t.version[1]}))\n";

// Returns an empty object when the tool fails. A field missing from the tag arrives as JSON null,
// while a key missing from an empty object is undefined, and isNull() is false for that. A failed
// read therefore cannot pass for a removed field.
QJsonObject mutagenRead(const QString& path) {
  QByteArray out;
  if (!runTool(kPython, {"-c", QString::fromLatin1(kReadScript), path}, &out)) return {};
  return QJsonDocument::fromJson(out).object();
}

// Exposes the general status line status_, which is separate from fileEditorStatus(). Several
// tests check both because one action may set them to different texts.
class EditorProbe : public OperatorStateProbe {
 public:
  QString statusText() const { return status_; }
};

}  // namespace

// Qt Test runs initTestCase first and then the other private slots. They share the tone bytes, the
// mutagen flag and the temporary root, but each test that needs files takes a new folder, so no
// listing sees another test's files.
class FileEditorTest : public QObject {
  Q_OBJECT

  OperatorStateTestHome home_;
  QTemporaryDir root_;
  QByteArray tone_;
  // Stays false until initTestCase has probed for the module. Tests that need mutagen skip
  // themselves on it, so the rest still run without it.
  bool mutagen_ = false;
  int folders_ = 0;

  // The counter is raised before use, so the calls give e1, e2, e3 and so on, and no two calls
  // share a folder.
  QString folder() {
    const QString path = root_.filePath(QStringLiteral("e%1").arg(++folders_));
    QDir().mkpath(path);
    return path;
  }
  // The version is the minor number of ID3v2, 3 or 4, passed to the script as text.
  // savesReadBackByMutagen confirms that the tagging worked by reading Old Title before it edits
  // anything.
  QString taggedMp3(const QString& dir, const QString& name, int version) {
    const QString path = dir + QLatin1Char('/') + name;
    writeBytes(path, tone_);
    mutagen(QString::fromLatin1(kTagScript), {path, QString::number(version)});
    return path;
  }
  // Looks the row up by name so that tests need not depend on the sort order. Gives -1 for an
  // unlisted name, an index that selectFileEditorFile ignores.
  static int rowOf(const EditorProbe& state, const QString& name) {
    const QVariantList rows = state.fileEditorRows();
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].toMap().value("name").toString() == name) return i;
    return -1;
  }

 private slots:
  void initTestCase() {
    QVERIFY(home_.prepare());
    QVERIFY(root_.isValid());
    // A skip inside initTestCase skips the whole test class, since every tone file comes from
    // ffmpeg. A missing mutagen only sets the flag below.
    if (!haveTool(QStringLiteral("/usr/bin/ffmpeg"))) QSKIP("ffmpeg is needed");
    const QString tone = root_.filePath(QStringLiteral("tone.mp3"));
    QVERIFY(writeTone(tone, 1.0));
    tone_ = readBytes(tone);
    // The tone lives on in tone_ only. Tests write it out again under the names they need and
    // compare saved files against it.
    QFile::remove(tone);
    mutagen_ = havePythonModule(QStringLiteral("mutagen"));
  }

  void listingAndSniffing() {
    const QString d = folder();
    QVERIFY(writeBytes(d + "/b.mp3", tone_));
    QVERIFY(writeBytes(d + "/a.MP3", tone_));
    QVERIFY(writeBytes(d + "/C.txt", "ID3\x03\x00\x00\x00\x00\x00\x00"));
    // The explicit length is needed because the bytes contain a zero, where a plain string literal
    // would end. This header has bitrate index 9 and sampling rate index 0, both valid, so the
    // file is listed despite its extension. The next four files each spoil one aspect of it.
    QVERIFY(writeBytes(d + "/d.bin", QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(100, '\0')));
    QVERIFY(writeBytes(d + "/e.txt", "plain text"));
    QVERIFY(writeBytes(d + "/f.bin", QByteArray("\xFF\xFB\xF0\x00", 4)));  // bitrate index 15
    QVERIFY(writeBytes(d + "/g.bin", QByteArray("\xFF\xFB\x00\x00", 4)));  // bitrate index 0
    QVERIFY(writeBytes(d + "/h.bin", QByteArray("\xFF\xFB\x9C\x00", 4)));  // reserved sampling rate
    QVERIFY(writeBytes(d + "/i.bin", QByteArray("\xFF\xFB\x90", 3)));      // too short
    // A hidden file and a directory, both with the right extension, must stay out of the listing.
    QVERIFY(writeBytes(d + "/.hidden.mp3", tone_));
    QVERIFY(QDir(d).mkdir("sub.mp3"));
    EditorProbe state;
    QSignalSpy changed(&state, &ZarnQtQuickOperatorState::changed);
    state.loadFileEditorFolder(QUrl::fromLocalFile(d).toString());
    QStringList names;
    for (const QVariant& row : state.fileEditorRows()) names << row.toMap().value("name").toString();
    // The order ignores case: comparing by character code would put C.txt before a.MP3. C.txt and
    // d.bin are here for their content, not their extension.
    QCOMPARE(names, (QStringList{"a.MP3", "b.mp3", "C.txt", "d.bin"}));
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("4 MP3 files"));
    QCOMPARE(state.statusText(), QStringLiteral("MP3 Tag Editor loaded %1").arg(QDir(d).dirName()));
    QCOMPARE(state.fileEditorFolder(), d);
    // One load, one signal, even though rows, folder and both status texts change.
    QCOMPARE(changed.count(), 1);
    const QVariantMap row = state.fileEditorRows().first().toMap();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical.
    QCOMPARE(row.keys(), (QStringList{"modified", "name", "path", "size"}));
    QVERIFY(row.value("size").toString().contains("KiB") || row.value("size").toString().contains("bytes"));

    // The same folder as a plain path lists the same files.
    state.loadFileEditorFolder(d);
    QCOMPARE(state.fileEditorRows().size(), 4);
    // A failed listing keeps the previous one.
    for (const QString bad : {QString(), d + "/nowhere", d + "/b.mp3"}) {
      // An empty path, a missing folder and a path to a regular file all get the same refusal, and
      // the four rows stay.
      state.loadFileEditorFolder(bad);
      QCOMPARE(state.fileEditorStatus(), QStringLiteral("Choose a readable folder"));
      QCOMPARE(state.fileEditorRows().size(), 4);
    }
    // The link leads to the very folder that loaded above, so the refusal is due to the link
    // itself.
    QVERIFY(QFile::link(d, root_.filePath("linked-folder")));
    state.loadFileEditorFolder(root_.filePath("linked-folder"));
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("Choose a readable folder"));

    // Selection out of range changes nothing and says nothing.
    changed.clear();
    // With four rows the valid indexes are 0 to 3, so -1 and 4 are the nearest ones outside on
    // either side.
    state.selectFileEditorFile(-1);
    state.selectFileEditorFile(4);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(state.fileEditorTag(), QVariantMap());
  }

  // An empty folder is a successful load with a count of zero, not an error. Saving without a
  // selection returns false and puts the same message in both status texts.
  void emptyFolderAndNoSelection() {
    EditorProbe state;
    state.loadFileEditorFolder(folder());
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("0 MP3 files"));
    QVERIFY(!state.saveFileEditorTag("a", "b", "c", "d", "e", "f", "g"));
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("Select an MP3 before saving"));
    QCOMPARE(state.statusText(), QStringLiteral("Select an MP3 before saving"));
  }

  void fileWithoutTag() {
    const QString d = folder();
    QVERIFY(writeBytes(d + "/[SC] Singer - Song.mp3", tone_));
    QVERIFY(writeBytes(d + "/spaces.mp3", tone_));
    EditorProbe state;
    state.loadFileEditorFolder(d);
    state.selectFileEditorFile(rowOf(state, "[SC] Singer - Song.mp3"));
    const QVariantMap tag = state.fileEditorTag();
    // A file without a tag is a normal state: loaded is false, yet there is no error entry. The
    // provider then comes from the bracketed prefix of the file name.
    QCOMPARE(tag.value("loaded").toBool(), false);
    QVERIFY(!tag.contains("title") && !tag.contains("error"));
    QCOMPARE(tag.value("ruzazidProvider").toString(), QStringLiteral("SC"));
    QCOMPARE(tag.value("ruzazidProviderSource").toString(), QStringLiteral("filename"));
    QCOMPARE(tag.value("index").toInt(), rowOf(state, "[SC] Singer - Song.mp3"));
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("Editing [SC] Singer - Song.mp3"));
    QCOMPARE(state.fileEditorTagPreview(0), QStringLiteral("No ID3 text fields detected"));
    // The preview takes any row, selected or not, and gives an empty string for an index outside
    // the listing.
    QCOMPARE(state.fileEditorTagPreview(9), QString());

    // A tag is put in front of the whole previous content.
    const int spaces = rowOf(state, "spaces.mp3");
    state.selectFileEditorFile(spaces);
    QVERIFY(state.saveFileEditorTag("  ", "Someone", "", "", "", "", ""));
    const QByteArray saved = readBytes(d + "/spaces.mp3");
    QVERIFY(saved.startsWith("ID3"));
    // The file had no tag to replace, so all of its old bytes must follow the new one. The checks
    // after this read the editor's state without selecting again, so the save itself must refresh
    // it.
    QVERIFY(saved.endsWith(tone_));
    QCOMPARE(state.fileEditorTag().value("artist").toString(), QStringLiteral("Someone"));
    QVERIFY(!state.fileEditorTag().contains("title"));  // white space removes the field
    QCOMPARE(state.fileEditorTagPreview(spaces), QStringLiteral("Artist: Someone"));
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("Saved spaces.mp3"));
  }

  void savesReadBackByMutagen_data() {
    QTest::addColumn<int>("version");
    // The order is title, artist, album, year, track, genre, comment, the same as the arguments of
    // saveFileEditorTag and the keys array in the test. An empty string asks for the field to be
    // removed.
    QTest::addColumn<QStringList>("fields");
    QTest::addRow("v2.3") << 3 << QStringList{"New Title", "New Artist", "New Album", "1999", "7/12", "Rock", "sung"};
    QTest::addRow("v2.4") << 4 << QStringList{"Nový název", "Ünïcode", "", "2001", "", "", "x"};
    QTest::addRow("v2.4 all removed") << 4 << QStringList{"", "", "", "", "", "", ""};
  }
  void savesReadBackByMutagen() {
    if (!mutagen_) QSKIP("mutagen is not installed for /usr/bin/python3");
    QFETCH(int, version);
    QFETCH(QStringList, fields);
    const QString d = folder();
    const QString path = taggedMp3(d, "song.mp3", version);
    const QJsonObject before = mutagenRead(path);
    QCOMPARE(before.value("title").toString(), QStringLiteral("Old Title"));
    const QByteArray original = readBytes(path);
    EditorProbe state;
    state.loadFileEditorFolder(d);
    state.selectFileEditorFile(0);
    // The provider frame written by the tag script is the source here, in contrast to the file
    // name used in fileWithoutTag.
    QCOMPARE(state.fileEditorTag().value("ruzazidProviderSource").toString(), QStringLiteral("metadata"));
    QCOMPARE(state.fileEditorTag().value("ruzazidProvider").toString(), QStringLiteral("SF"));
    QVERIFY2(state.saveFileEditorTag(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]),
             qPrintable(state.fileEditorStatus()));

    const QJsonObject after = mutagenRead(path);
    const char* keys[] = {"title", "artist", "album", "year", "track", "genre", "comment"};
    for (int i = 0; i < 7; ++i) {
      const QJsonValue value = after.value(QLatin1String(keys[i]));
      if (fields[i].isEmpty())
        QVERIFY2(value.isNull(), keys[i]);
      else
        QCOMPARE(value.toString(), fields[i]);
      // A removed field is absent from the editor's map, and toString() on the invalid variant
      // gives an empty string, so one comparison covers both cases.
      QCOMPARE(state.fileEditorTag().value(QLatin1String(keys[i])).toString(), fields[i]);
    }
    // The picture and the provider are not arguments of the save, so they show that frames the
    // editor does not edit survive it.
    QCOMPARE(after.value("pictures").toInt(), 1);
    QCOMPARE(after.value("provider").toString(), QStringLiteral("SF"));
    QCOMPARE(after.value("version").toInt(), version);
    // Every byte after the tag, the ID3v1 tail included, as it was.
    const QByteArray saved = readBytes(path);
    // The tag may change length, so each file is cut at its own tag size. If the tag grew from
    // 2000 to 2300 bytes, the old file is compared from 2000 and the new one from 2300.
    QCOMPARE(saved.mid(after.value("size").toInt()), original.mid(before.value("size").toInt()));
    QVERIFY(saved.right(128).startsWith("TAG"));
    QCOMPARE(QDir(d).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no staging copy left
  }

  void linkIsSavedThroughToItsTarget() {
    if (!mutagen_) QSKIP("mutagen is not installed for /usr/bin/python3");
    const QString store = folder();
    const QString listed = folder();
    const QString target = taggedMp3(store, "real.mp3", 4);
    QVERIFY(QFile::link(target, listed + "/link.mp3"));
    // Owner read and write plus group read, nothing for others. A replacement file left with the
    // private mode of a temporary file would lack the group bit and fail the check below.
    const QFile::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(target, mode));
    EditorProbe state;
    state.loadFileEditorFolder(listed);
    QCOMPARE(state.fileEditorRows().size(), 1);
    state.selectFileEditorFile(0);
    QVERIFY2(state.saveFileEditorTag("Through", "", "", "", "", "", ""), qPrintable(state.fileEditorStatus()));
    QVERIFY(QFileInfo(listed + "/link.mp3").isSymLink());
    QCOMPARE(QFileInfo(listed + "/link.mp3").symLinkTarget(), target);
    QCOMPARE(mutagenRead(target).value("title").toString(), QStringLiteral("Through"));
    // Qt also reports what the current user may do, as separate User bits that were not part of
    // the mode set above. They are masked out before comparing.
    const QFile::Permissions userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QCOMPARE(QFile::permissions(target) & ~userBits, mode);
    // Both folders are counted, hidden entries included, because a staging copy could be left
    // beside the link or beside its target.
    QCOMPARE(QDir(listed).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    QCOMPARE(QDir(store).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
  }

  void fileThatGrowsDuringTheCopy() {
    const QString d = folder();
    const QString path = d + "/big.mp3";
    QVERIFY(writeBytes(path, tone_));
    // The large size makes the copy last long enough for appends to land while it runs.
    QVERIFY(QFile::resize(path, 96 * 1024 * 1024));  // sparse audio after the frames
    const QByteArray head = readBytes(path).left(4096);
    EditorProbe state;
    state.loadFileEditorFolder(d);
    state.selectFileEditorFile(0);
    std::atomic_bool grown{false}, stop{false};
    std::thread writer([&] {
      // Another program keeps appending while the save runs.
      QFile file(path);
      if (!file.open(QIODevice::Append)) return;
      while (!stop.load()) {
        file.write("x", 1);
        // QFile buffers writes, so without the flush the single byte would not reach the file and
        // its size would not change.
        file.flush();
        grown = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    while (!grown.load()) std::this_thread::yield();
    const bool saved = state.saveFileEditorTag("Grown", "", "", "", "", "", "");
    // The writer is stopped and joined before the first check. A failing QVERIFY returns from the
    // function, and destroying a thread that is still joinable ends the process.
    stop = true;
    writer.join();
    QVERIFY(grown.load());
    QVERIFY(!saved);
    QCOMPARE(state.fileEditorStatus(),
             QStringLiteral("MP3 changed during metadata editing; replacement cancelled"));
    // Only the head is compared, since the writer has changed the end of the file. A replaced file
    // would begin with a new tag.
    QCOMPARE(readBytes(path).left(4096), head);  // untouched
    QCOMPARE(QDir(d).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QFile::remove(path);
  }

  void stagedCopyMustReadBack() {
    // A staged copy built from the original by hand: right, then with one
    // audio byte or the tag changed.
    const QString d = folder();
    QVERIFY(writeBytes(d + "/orig.mp3", tone_));
    QFile original(d + "/orig.mp3");
    QVERIFY(original.open(QIODevice::ReadOnly));
    const MetadataProcessResult edit =
        readMp3TagDocument(original, QByteArray(R"({"title":"T","artist":"","album":"","year":"","track":"","genre":"","comment":""})"));
    QVERIFY(edit.result.value("ok").toBool());
    // Names only the title, the one field that is not empty in the edit above.
    const QJsonValue fields = QJsonObject{{"title", "T"}};
    // Returns the file by pointer because QTemporaryFile cannot be copied. It is deleted from disk
    // when the pointer goes. The flush puts the bytes on disk before the check reads them.
    const auto staged = [&](const QByteArray& bytes) {
      auto file = std::make_unique<QTemporaryFile>();
      file->open();
      file->write(bytes);
      file->flush();
      return file;
    };
    auto good = staged(edit.newTag + tone_);
    // The tag size and the 0 mark where the audio starts in the staged copy and in the original,
    // which has no tag of its own.
    QCOMPARE(stagedCopyReadBackError(*good, fields, edit.newTag.size(), original, 0), QString());
    QByteArray flipped = tone_;
    // Flips the lowest bit of the middle byte. The length stays the same, so only a comparison of
    // the content can notice.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
    auto badAudio = staged(edit.newTag + flipped);
    QCOMPARE(stagedCopyReadBackError(*badAudio, fields, edit.newTag.size(), original, 0),
             QStringLiteral("The saved MP3 audio did not read back unchanged; replacement cancelled"));
    auto shortAudio = staged(edit.newTag + tone_.left(tone_.size() - 1));
    QVERIFY(!stagedCopyReadBackError(*shortAudio, fields, edit.newTag.size(), original, 0).isEmpty());
    auto noTag = staged(tone_);
    // Without the tag the audio is also out of place, since the comparison would start
    // newTag.size() bytes into the tone. The expected message shows that the tag failure is the
    // one reported.
    QCOMPARE(stagedCopyReadBackError(*noTag, fields, edit.newTag.size(), original, 0),
             QStringLiteral("The saved ID3 tag did not read back; replacement cancelled"));
  }

  void showAndHide() {
    EditorProbe state;
    QSignalSpy changed(&state, &ZarnQtQuickOperatorState::changed);
    state.showFileEditor();
    QVERIFY(state.fileEditorVisible());
    state.hideFileEditor();
    QVERIFY(!state.fileEditorVisible());
    QCOMPARE(state.statusText(), QStringLiteral("MP3 Tag Editor hidden"));
    QCOMPARE(state.fileEditorStatus(), QStringLiteral("Choose a folder to edit MP3 tags"));
    // One signal for showing and one for hiding. The editor's own status keeps its initial text,
    // because hiding writes only to the general one.
    QCOMPARE(changed.count(), 2);
  }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included at
// its end for the slots and signals to link.
QTEST_MAIN(FileEditorTest)
#include "tst_file_editor.moc"
