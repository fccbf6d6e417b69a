// The event document written straight from the snapshot against the same
// document built as an object tree member by member (the way it was first
// written): over nights with partners, guests, ZIP members, providers,
// escapes, long, padded and broken names, both read back equal, and the
// summaries gathered while writing equal those read from the bytes.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>

#include "recovery/event_document_writer.h"
#include "recovery/event_recovery_document.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/rotation.h"
#include "zarn/snapshot.h"

using namespace zarn::recovery;

namespace {

// 512 MiB, the archive member size boundsAndMissingSnapshot gives its audio member.
constexpr uint32_t kMaxMemberBytes = 536870912;

// Tells slotsOf which pair of snapshot accessors to bind.
enum class EntryKind { Queue, Current, History };

// A null string from the core reads as an empty one, so the member is still written, as "". Bytes
// that are not UTF-8 become replacement characters.
QString text(const char* value) { return value == nullptr ? QString() : QString::fromUtf8(value); }

// Names the core keeps up to 32 KiB; the document holds 1024 bytes of them.
QString documentName(const char* value) {
  if (value == nullptr) return {};
  // Looks one byte past the limit at most, which is enough to tell a name that fits from one that
  // does not without walking a 32 KiB name to its end.
  const size_t length = strnlen(value, kMaxDocumentNameBytes + 1);
  if (length <= kMaxDocumentNameBytes) return QString::fromUtf8(value, static_cast<qsizetype>(length));
  // Just one byte more than the limit is copied before cutting. The 1200-letter singer of
  // fillNight takes this way.
  return cutUtf8(QByteArray(value, kMaxDocumentNameBytes + 1), kMaxDocumentNameBytes);
}

// One entry's partner and member slots as the snapshot's accessors read them.
struct EntrySlots {
  // Both take a slot number and an output pointer, and return 1 when the slot holds something;
  // other results mean it is skipped.
  std::function<int(int32_t, zarn_partner*)> partner;
  std::function<int(int32_t, zarn_zip_member*)> member;
};

// Hides which list an entry is in, so that partners and archive members are read by the same code
// for all three kinds. The snapshot pointer is bound as it is, so the result must not outlive the
// snapshot.
EntrySlots slotsOf(const zarn_event_snapshot* snapshot, EntryKind kind, int index) {
  using namespace std::placeholders;
  switch (kind) {
    case EntryKind::Queue:
      return {std::bind(zarn_event_snapshot_queue_partner, snapshot, index, _1, _2),
              std::bind(zarn_event_snapshot_queue_archive_member, snapshot, index, _1, _2)};
    case EntryKind::History:
      return {std::bind(zarn_event_snapshot_history_partner, snapshot, index, _1, _2),
              std::bind(zarn_event_snapshot_history_archive_member, snapshot, index, _1, _2)};
    // Leaves the switch for the return below it. There is one current performance, so the index is
    // not used.
    case EntryKind::Current: break;
  }
  return {std::bind(zarn_event_snapshot_current_partner, snapshot, _1, _2),
          std::bind(zarn_event_snapshot_current_archive_member, snapshot, _1, _2)};
}

// The members that queue, history and current entries share. Callers add the rest: the current one
// gets no id, and queue and history differ in their time member.
QJsonObject songObject(int songId, const char* title, const char* artist, const char* path,
                       const char* provider, const char* cdgPath) {
  return QJsonObject{{QStringLiteral("songId"), songId},
                     {QStringLiteral("title"), text(title)},
                     {QStringLiteral("artist"), text(artist)},
                     {QStringLiteral("path"), text(path)},
                     {QStringLiteral("ruzazidProvider"), text(provider)},
                     {QStringLiteral("cdgPath"), text(cdgPath)}};
}

QJsonObject archiveMembersObject(const EntrySlots& entry) {
  QJsonObject members;
  static const char* const kKeys[2] = {"audio", "graphics"};
  for (int which = 0; which < 2; ++which) {
    zarn_zip_member member{};
    // A slot without a member leaves its key out instead of writing an empty object.
    if (entry.member(which, &member) != 1) continue;
    // The numbers go in as doubles because a uint32_t can pass the range of int: 0xdeadbeef is
    // 3735928559. A double holds all 32-bit values exactly.
    members.insert(QLatin1String(kKeys[which]),
                   QJsonObject{{QStringLiteral("name"), text(member.name)},
                               {QStringLiteral("crc32"), static_cast<double>(member.crc32)},
                               {QStringLiteral("bytes"), static_cast<double>(member.bytes)}});
  }
  return members;
}

QJsonArray partnersArray(const EntrySlots& entry) {
  QJsonArray partners;
  // Empty slots are skipped, so the array is packed: partners in slots 0 and 2 would become
  // elements 0 and 1.
  for (int slot = 0; slot < 4; ++slot) {
    zarn_partner partner{};
    if (entry.partner(slot, &partner) != 1) continue;
    partners.append(QJsonObject{{QStringLiteral("singerId"), partner.singerId},
                                {QStringLiteral("singer"), documentName(partner.name)}});
  }
  return partners;
}

// Both members are left out when there is nothing to hold. The writer has to do the same, since an
// empty object or array would make the two documents unequal.
void addSlots(QJsonObject& object, const EntrySlots& entry) {
  const QJsonObject members = archiveMembersObject(entry);
  if (!members.isEmpty()) object.insert(QStringLiteral("archiveMembers"), members);
  const QJsonArray partners = partnersArray(entry);
  if (!partners.isEmpty()) object.insert(QStringLiteral("partners"), partners);
}

// The reference the writer is measured against. It reads the same snapshot and the same maps, but
// one value at a time into Qt's JSON types, so escaping and number format are left to Qt.
QJsonObject objectTreeDocument(const EventInput& input) {
  const zarn_event_snapshot* snapshot = input.snapshot.get();
  // An input without a snapshot gives an empty object, as boundsAndMissingSnapshot expects of
  // buildEventDocument.
  if (snapshot == nullptr) return {};
  const int singerCount = static_cast<int>(zarn_event_snapshot_singer_count(snapshot));
  const int queueCount = static_cast<int>(zarn_event_snapshot_queue_count(snapshot));
  const int historyCount = static_cast<int>(zarn_event_snapshot_history_count(snapshot));
  zarn_performance_view current{};
  const bool hasCurrent = zarn_event_snapshot_current(snapshot, &current) == 1;

  // The nights here fit the bound, which has a test of its own.
  QJsonArray singers;
  for (int i = 0; i < singerCount; ++i) {
    zarn_partner singer{};
    if (zarn_event_snapshot_singer(snapshot, i, &singer) != 1) continue;
    // The name is cut first and trimmed afterwards, so leading blanks count towards the 1024
    // bytes. Singers missing from the maps get the state Ready and the time 0.
    singers.append(QJsonObject{
        {QStringLiteral("id"), singer.singerId},
        {QStringLiteral("name"), documentName(singer.name).trimmed()},
        {QStringLiteral("state"), input.singerStates.value(singer.singerId, QStringLiteral("Ready"))},
        {QStringLiteral("enteredAt"), static_cast<double>(input.singerEnteredAt.value(singer.singerId, 0))}});
  }

  QJsonArray queue;
  for (int i = 0; i < queueCount; ++i) {
    zarn_performance_view view{};
    if (zarn_event_snapshot_queue_entry(snapshot, i, &view) != 1) continue;
    QJsonObject entry = songObject(view.songId, view.title, view.artist, view.path, view.ruzazidProvider, view.cdgPath);
    entry.insert(QStringLiteral("id"), view.entryId);
    entry.insert(QStringLiteral("singerId"), view.singerId);
    // Cut but not trimmed, unlike the name in the singers list: the wide singer keeps the blanks
    // around the name here.
    entry.insert(QStringLiteral("singer"), documentName(view.singerName));
    // Milliseconds since 1970 do not fit an int, hence the double. An entry without a queued time
    // gets 0.
    entry.insert(QStringLiteral("queuedAt"), static_cast<double>(input.queuedAt.value(view.entryId, 0)));
    // The snapshot's index is passed, not the array's length, as the two would part once an entry
    // had been skipped.
    addSlots(entry, slotsOf(snapshot, EntryKind::Queue, i));
    queue.append(entry);
  }

  QJsonArray history;
  for (int i = 0; i < historyCount; ++i) {
    zarn_history_view view{};
    if (zarn_event_snapshot_history_entry(snapshot, i, &view) != 1) continue;
    QJsonObject entry = songObject(view.songId, view.title, view.artist, view.path, view.ruzazidProvider, view.cdgPath);
    entry.insert(QStringLiteral("id"), view.entryId);
    entry.insert(QStringLiteral("singerId"), view.singerId);
    entry.insert(QStringLiteral("singer"), documentName(view.singerName));
    // Already a double in the view, so a fraction such as the half millisecond in fillNight is
    // kept.
    entry.insert(QStringLiteral("playedAt"), view.playedAt);
    addSlots(entry, slotsOf(snapshot, EntryKind::History, i));
    history.append(entry);
  }

  // Starts from the base, so its schema version, folder, venue and archive pass through untouched.
  QJsonObject document = input.base;
  // With nothing playing this stays empty, and the document still has its current member.
  QJsonObject currentObject;
  if (hasCurrent) {
    currentObject = songObject(current.songId, current.title, current.artist, current.path, current.ruzazidProvider,
                               current.cdgPath);
    currentObject.insert(QStringLiteral("singerId"), current.singerId);
    // The snapshot's own members go in first: the base's archive may replace them below, and when
    // it does not qualify they stay.
    addSlots(currentObject, slotsOf(snapshot, EntryKind::Current, 0));
    const QJsonObject archive = document.value(QStringLiteral("currentArchive")).toObject();
    // The path must be a string as well as equal, because toString gives an empty text for any
    // other type and that would match a current song with an empty path.
    if (!archive.isEmpty() && archive.value(QStringLiteral("path")).toString() == text(current.path) &&
        archive.value(QStringLiteral("path")).isString() &&
        validateArchiveMembers(archive.value(QStringLiteral("members"))))
      currentObject.insert(QStringLiteral("archiveMembers"), archive.value(QStringLiteral("members")));
  }
  // Inserted after the base, so these four replace members of the same name: a base with the queue
  // [1, 2] loses it here.
  document.insert(QStringLiteral("current"), currentObject);
  document.insert(QStringLiteral("singers"), singers);
  document.insert(QStringLiteral("queue"), queue);
  document.insert(QStringLiteral("history"), history);
  return document;
}

// A karaoke ZIP on disk: the core reads a ZIP song's identity when it is added.
QString zipPath;
// Filled by initTestCase before a night runs. The capital extension is there so that a ZIP song is
// added under .ZIP too.
QString upperZipPath;

// Both archives are made from the same two file names, which the second call writes again. The
// output path is set before zip runs, so it tells nothing about success; the return value does.
bool makeZip(const QString& folder, const QString& name, QString& out) {
  const QString mp3 = QDir(folder).filePath(QStringLiteral("song.mp3"));
  const QString cdg = QDir(folder).filePath(QStringLiteral("song.cdg"));
  QFile audio(mp3), graphics(cdg);
  if (!audio.open(QIODevice::WriteOnly) || !graphics.open(QIODevice::WriteOnly)) return false;
  audio.write(QByteArray(4000, 'a'));
  // 300 CD+G packets of 24 bytes each, all zero.
  graphics.write(QByteArray(24 * 300, '\0'));
  // Closed before zip starts, as bytes still in Qt's buffers would be missing from the archive.
  audio.close();
  graphics.close();
  out = QDir(folder).filePath(name);
  // -0 stores the files without compression and -j drops their folder, so the members are named
  // song.mp3 and song.cdg.
  return QProcess::execute(QStringLiteral("/usr/bin/zip"), {"-q", "-0", "-j", out, mp3, cdg}) == 0;
}

// Frees the core at the end of the test, also when a failed QVERIFY returns early. The tests
// declare it before the input, so the input with its snapshot is destroyed first.
struct Core {
  zarn_core* core = zarn_core_create();
  ~Core() { zarn_core_free(core); }
};

// Stores the name's pointer without copying it, so the text must live as long as the member is
// used; the callers pass literals.
zarn_zip_member member(const char* name, uint32_t crc, uint32_t bytes) { return zarn_zip_member{name, crc, bytes}; }

// Songs, singers, a queue and a history with something of every kind.
void fillNight(zarn_core* core) {
  // The title has a quote, a backslash and a tab, which JSON must escape, and the artist has
  // characters outside ASCII.
  const int32_t plain = zarn_core_add_song(core, "/m/Plain.mp3", "Plain \"Quoted\" \\ Tab\tTitle", "Ärtist ♫", "MP3");
  const int32_t zip = zarn_core_add_song_file(core, zipPath.toUtf8().constData(), "Zipped", "Band", "MP3", "SC");
  const int32_t upper = zarn_core_add_song(core, upperZipPath.toUtf8().constData(), "Upper", "Band", "MP3");
  // A control character in the title and two bytes that are not UTF-8 in the artist: the writer
  // must escape the first and replace the others just as Qt does.
  const int32_t broken = zarn_core_add_song(core, "/m/Broken.mp3", "T\x01itle", "bad\xff\xfe", "MP3");
  // QVERIFY in a helper returns from the helper alone: the failure is recorded, and the caller
  // goes on with what there is.
  QVERIFY(plain > 0);
  QVERIFY(zip > 0);
  QVERIFY(broken > 0);
  QVERIFY(upper > 0);
  // The order counts. The tests look singers up by index: 0 is Ann, who is given a state and a
  // time, and 3 is Cy, who becomes a partner of the current song.
  const int32_t ann = zarn_core_add_singer(core, "Ann");
  const int32_t bo = zarn_core_add_singer(core, std::string(1200, 'b').c_str());
  // A no-break space before the name and an ideographic space after it. QString::trimmed removes
  // both, so a writer that trimmed ASCII blanks alone would differ.
  const int32_t wide = zarn_core_add_singer(core, "\xc2\xa0Wide name\xe3\x80\x80");
  const int32_t cy = zarn_core_add_singer(core, "Cy");
  QVERIFY(ann > 0 && bo > 0 && wide > 0 && cy > 0);

  // The ZIP song is queued first because the playing night activates the entry at index 0 and
  // needs it to be this one.
  const int32_t first = zarn_core_enqueue_for_singer(core, zip, ann);
  const int32_t second = zarn_core_enqueue_for_singer(core, plain, bo);
  QVERIFY(zarn_core_enqueue_for_singer(core, broken, wide) > 0);
  QVERIFY(zarn_core_enqueue_for_singer(core, upper, cy) > 0);
  QVERIFY(first > 0 && second > 0);
  // The checksum is beyond the range of int. The graphics size of 9000 is not the 7200 bytes
  // makeZip writes, so the restored identity can be told from the file's own.
  const zarn_zip_member audio = member("song.mp3", 0xdeadbeef, 4000);
  const zarn_zip_member graphics = member("song.cdg", 7, 9000);
  QVERIFY(zarn_core_restore_queue_entry_archive_identity(core, first, &audio, &graphics) == 1);
  const int32_t partners[] = {wide, cy};
  // Two singers and a guest with quotes in the name, so an entry has partners of both sorts and a
  // slot to spare.
  QVERIFY(zarn_core_set_queue_entry_partners(core, first, partners, 2, "Guest \"G\"") == 1);

  // The added half gives a played time with a fraction, while the next entry has a whole number,
  // so both number forms are written.
  QVERIFY(zarn_core_restore_history_entry(core, plain, ann, "Ann", 1.7e12 + 0.5) > 0);
  QVERIFY(zarn_core_restore_history_entry(core, zip, cy, "", 1700000000123.0) > 0);
  const zarn_partner historyPartners[] = {{ann, "Ann"}, {-1, "   "}};
  // The result is left open. Whether the blank guest is kept or not, both documents read the same
  // snapshot and must agree.
  zarn_core_restore_history_partners(core, 0, historyPartners, 2);
  const zarn_partner guestOnly[] = {{-1, "Walk-in"}};
  QVERIFY(zarn_core_restore_history_partners(core, 1, guestOnly, 1) == 1);
  QVERIFY(zarn_core_restore_history_archive_identity(core, 1, &audio, &graphics) == 1);
}

// Takes the snapshot at the moment of the call, so the core must be filled before. The maps of
// states and times stay empty for the caller to fill.
EventInput inputOf(zarn_core* core, QJsonObject base) {
  EventInput input;
  input.snapshot = shareEventSnapshot(zarn_core_capture_event_snapshot(core));
  input.base = std::move(base);
  return input;
}

// An empty archive still puts a currentArchive member into the base, as an empty object.
QJsonObject baseWith(const QJsonObject& archive) {
  return QJsonObject{{QStringLiteral("schemaVersion"), 2},
                     {QStringLiteral("mediaFolder"), QStringLiteral("/m")},
                     {QStringLiteral("venue"), QStringLiteral("Back \"room\"")},
                     {QStringLiteral("currentArchive"), archive}};
}

// The audio name is a parameter so that a row can pass b.cdg, the name the graphics member already
// has, and get members that are refused.
QJsonObject archiveMembers(const char* audioName) {
  return QJsonObject{
      {QStringLiteral("audio"), QJsonObject{{QStringLiteral("name"), QString::fromUtf8(audioName)},
                                            {QStringLiteral("crc32"), 11},
                                            {QStringLiteral("bytes"), 100}}},
      {QStringLiteral("graphics"), QJsonObject{{QStringLiteral("name"), QStringLiteral("b.cdg")},
                                               {QStringLiteral("crc32"), 12},
                                               {QStringLiteral("bytes"), 200}}}};
}

bool samePartner(const SavedPartnerSummary& a, const SavedPartnerSummary& b) {
  // The numeric id is compared only where the facts say there is one. The facts are already known
  // to be equal by then, so asking one side is enough.
  return a.singerId == b.singerId && a.facts == b.facts && a.nameBytes == b.nameBytes &&
         (a.facts & ZARN_SAVED_PARTNER_ID_NUMBER ? a.singerIdNumber == b.singerIdNumber : true);
}

bool sameEntry(const SavedEntrySummary& a, const SavedEntrySummary& b) {
  // All four slots are compared, not just the first partnerCount, so unused slots have to be left
  // alike on both sides.
  for (int i = 0; i < 4; ++i)
    if (!samePartner(a.partners[i], b.partners[i])) return false;
  // The byte counts are compared before memcmp, which then reads the same length from both.
  // Provider bytes past that count do not matter.
  return a.singerId == b.singerId && a.songId == b.songId && a.facts == b.facts &&
         a.providerUnits == b.providerUnits && a.partnerCount == b.partnerCount &&
         a.providerByteCount == b.providerByteCount &&
         std::memcmp(a.providerBytes, b.providerBytes, static_cast<size_t>(a.providerByteCount)) == 0;
}

}  // namespace

class EventDocumentWriterTest : public QObject {
  Q_OBJECT

 private slots:
  // The archives must exist before the data function runs, because its rows copy zipPath and the
  // nights add the files to the core.
  void initTestCase() {
    QVERIFY(folder_.isValid());
    QVERIFY(makeZip(folder_.path(), QStringLiteral("Song.zip"), zipPath));
    QVERIFY(makeZip(folder_.path(), QStringLiteral("Upper.ZIP"), upperZipPath));
  }

  void matchesTheObjectTree_data() {
    QTest::addColumn<std::function<void(zarn_core*)>>("night");
    QTest::addColumn<QJsonObject>("base");
    // The verdict expected from both checks. Rows with false are still written and compared in
    // full: an invalid document must be written the same way too.
    QTest::addColumn<bool>("valid");
    const auto empty = [](zarn_core*) {};
    const auto full = [](zarn_core* core) { fillNight(core); };
    // Lists of many stretches, written by helper threads and taken in order.
    const auto big = [](zarn_core* core) {
      fillNight(core);
      const int32_t song = zarn_core_add_song(core, "/m/Big night.mp3", "Big", "Night", "MP3");
      std::vector<int32_t> singers;
      // With the four singers of fillNight this makes 4504, and the loops below bring the queue to
      // 9004 entries and the history to 5002.
      for (int n = 0; n < 4500; ++n) singers.push_back(zarn_core_add_singer(core, ("Singer " + std::to_string(n)).c_str()));
      // The remainder sends the queue through the singers twice, so each of them has two entries.
      for (int n = 0; n < 9000; ++n) QVERIFY(zarn_core_enqueue_for_singer(core, song, singers[n % 4500]) > 0);
      for (int n = 0; n < 5000; ++n)
        QVERIFY(zarn_core_restore_history_entry(core, song, singers[n % 4500], "", 1.7e12 + n) > 0);
    };
    // The ZIP song current, its partners set, its members from the archive.
    const auto playing = [](zarn_core* core) {
      fillNight(core);
      const int32_t entry = zarn_core_queue_entry_id(core, 0);
      QVERIFY(zarn_core_activate_queue_entry(core, entry) == 1);
      // Index 3 is Cy, who is not the singer of the activated entry.
      const int32_t ids[] = {zarn_core_singer_id(core, 3)};
      QVERIFY(zarn_core_restore_current_partners(core, ids, 1, "Tag-along") == 1);
    };
    const QJsonObject matching{{QStringLiteral("path"), zipPath},
                               {QStringLiteral("members"), archiveMembers("b.mp3")}};
    // The path is not the current song's, so the snapshot's members stay in place, and the
    // document is expected to be invalid.
    const QJsonObject elsewhere{{QStringLiteral("path"), QStringLiteral("/m/Other.zip")},
                                {QStringLiteral("members"), archiveMembers("b.mp3")}};
    // Refused members in the base leave the snapshot's own in place.
    const QJsonObject badMembers{{QStringLiteral("path"), zipPath},
                                 {QStringLiteral("members"), archiveMembers("b.cdg")}};
    // One schema version above the 2 that baseWith writes.
    QJsonObject newer = baseWith({});
    newer.insert(QStringLiteral("schemaVersion"), 3);
    QJsonObject overlapping = baseWith({});
    // The base's list must give way to the snapshot's, and the two numbers must not reach the
    // document.
    overlapping.insert(QStringLiteral("queue"), QJsonArray{1, 2});
    QJsonObject longFolder = baseWith({});
    // 131073 letters, one more than 128 Ki.
    longFolder.insert(QStringLiteral("mediaFolder"), QString(131073, QLatin1Char('f')));

    // Each lambda has a type of its own, and a test row takes exactly its column's type, hence the
    // std::function around each one.
    QTest::addRow("empty night") << std::function<void(zarn_core*)>(empty) << baseWith({}) << true;
    QTest::addRow("full night") << std::function<void(zarn_core*)>(full) << baseWith({}) << true;
    QTest::addRow("big night") << std::function<void(zarn_core*)>(big) << baseWith({}) << true;
    QTest::addRow("playing, archive of the current song") << std::function<void(zarn_core*)>(playing) << baseWith(matching) << true;
    QTest::addRow("playing, archive of another song") << std::function<void(zarn_core*)>(playing) << baseWith(elsewhere) << false;
    QTest::addRow("playing, archive members refused") << std::function<void(zarn_core*)>(playing) << baseWith(badMembers) << true;
    // The archive names a song while current is empty, which makes the document invalid.
    QTest::addRow("archive with nothing playing") << std::function<void(zarn_core*)>(full) << baseWith(matching) << false;
    QTest::addRow("newer schema") << std::function<void(zarn_core*)>(full) << newer << false;
    QTest::addRow("base holding a list key") << std::function<void(zarn_core*)>(full) << overlapping << true;
    QTest::addRow("media folder too long") << std::function<void(zarn_core*)>(empty) << longFolder << false;
  }

  void matchesTheObjectTree() {
    QFETCH(std::function<void(zarn_core*)>, night);
    QFETCH(QJsonObject, base);
    QFETCH(bool, valid);
    Core core;
    night(core.core);
    EventInput input = inputOf(core.core, base);
    // Just the first singer and the first entry get values, so the others test the defaults. In
    // the empty night there is nothing to look up, and the values must not show in the document.
    input.singerStates.insert(zarn_core_singer_id(core.core, 0), QStringLiteral("Away"));
    input.singerEnteredAt.insert(zarn_core_singer_id(core.core, 0), 1700000000001);
    input.queuedAt.insert(zarn_core_queue_entry_id(core.core, 0), 1700000000002);

    QByteArray streamed;
    const EncodedEvent encoded =
        encodeEventDocument(input, [&](const char* data, size_t size) { streamed.append(data, static_cast<qsizetype>(size)); });
    // The pieces handed out on the way are the document, in order.
    QCOMPARE(streamed, encoded.bytes);
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(encoded.bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject expected = objectTreeDocument(input);
    // Compares parsed values, so the order of members and the way numbers are spelled may differ
    // between the two documents.
    QCOMPARE(parsed.object(), expected);

    // Read back from the finished document, while the other side was gathered during writing.
    // Comparing them field by field shows which one went astray.
    const EventSummaries read = summarizeEventDocument(parsed.object());
    const EventSummaries& gathered = encoded.summaries;
    QCOMPARE(gathered.header.schemaVersion, read.header.schemaVersion);
    QCOMPARE(gathered.header.archiveFacts, read.header.archiveFacts);
    QCOMPARE(gathered.header.mediaFolderBytes, read.header.mediaFolderBytes);
    QCOMPARE(gathered.header.queueCount, read.header.queueCount);
    QCOMPARE(gathered.header.historyCount, read.header.historyCount);
    // QCOMPARE leaves the test when the sizes differ, so the loop's index is valid for both lists.
    QCOMPARE(gathered.singers.size(), read.singers.size());
    for (size_t i = 0; i < read.singers.size(); ++i) {
      QCOMPARE(gathered.singers[i].id, read.singers[i].id);
      QCOMPARE(gathered.singers[i].isObject, read.singers[i].isObject);
      QCOMPARE(gathered.singers[i].nameBytes, read.singers[i].nameBytes);
    }
    QCOMPARE(gathered.entries.size(), read.entries.size());
    // sameEntry gives no more than yes or no, so the message names the entry's index.
    for (size_t i = 0; i < read.entries.size(); ++i) QVERIFY2(sameEntry(gathered.entries[i], read.entries[i]), qPrintable(QString::number(i)));

    // The check of the summaries and the check of the whole tree must reach the same verdict.
    QCOMPARE(checkEventSummaries(gathered), valid);
    QCOMPARE(validateEventSnapshot(expected), valid);
    // The counts reported beside the bytes must be those of the arrays in the document.
    QCOMPARE(encoded.singers, static_cast<int>(expected.value(QStringLiteral("singers")).toArray().size()));
    QCOMPARE(encoded.queue, static_cast<int>(expected.value(QStringLiteral("queue")).toArray().size()));
  }

  void boundsAndMissingSnapshot() {
    Core core;
    const int32_t song = zarn_core_add_song(core.core, zipPath.toUtf8().constData(), "A", "B", "MP3");
    const int32_t singer = zarn_core_add_singer(core.core, "Ann");
    const int32_t entry = zarn_core_enqueue_for_singer(core.core, song, singer);
    // An audio member of exactly 512 MiB; the document is still written.
    const zarn_zip_member audio = member("a.mp3", 1, kMaxMemberBytes);
    const zarn_zip_member graphics = member("a.cdg", 2, 3);
    QVERIFY(zarn_core_restore_queue_entry_archive_identity(core.core, entry, &audio, &graphics) == 1);
    const EventInput input = inputOf(core.core, baseWith({}));
    QVERIFY(!encodeEventDocument(input).bytes.isEmpty());
    // Without a snapshot the tree comes back empty; the last line of the test asks the same of the
    // bytes.
    QVERIFY(buildEventDocument(EventInput()).isEmpty());

    // Partner names beyond 32 MiB in all: no document at all.
    Core crowded;
    const int32_t tune = zarn_core_add_song(crowded.core, "/m/tune.mp3", "Tune", "Band", "MP3");
    const int32_t host = zarn_core_add_singer(crowded.core, "Host");
    int32_t partnerIds[3];
    for (int n = 0; n < 3; ++n)
      partnerIds[n] = zarn_core_add_singer(crowded.core, std::string(1024, static_cast<char>('a' + n)).c_str());
    const std::string guest(1024, 'g');
    // Each entry has four names of 1024 bytes, 4096 in all. 8192 entries make exactly 32 MiB, and
    // the 8193rd goes over it.
    for (int n = 0; n < 8193; ++n) {
      const int32_t queued = zarn_core_enqueue_for_singer(crowded.core, tune, host);
      QVERIFY(zarn_core_set_queue_entry_partners(crowded.core, queued, partnerIds, 3, guest.c_str()) == 1);
    }
    // The refusal shows as empty bytes, not as a document with fewer entries.
    QVERIFY(encodeEventDocument(inputOf(crowded.core, baseWith({}))).bytes.isEmpty());
    QVERIFY(encodeEventDocument(EventInput()).bytes.isEmpty());
  }

 private:
  // Made with the test object and removed with it, so the archives are there for all the tests
  // that add them.
  QTemporaryDir folder_;
};

QTEST_GUILESS_MAIN(EventDocumentWriterTest)
#include "tst_event_document_writer.moc"
