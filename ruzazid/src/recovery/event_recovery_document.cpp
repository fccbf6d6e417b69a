/*
 * Reduces a saved event's JSON document to flat summaries of fact bits, ids and sizes, then has
 * the library's session check judge them. summarizeEventDocument walks the lists and the current
 * entry; checkEventSummaries applies the local limits before passing the arrays on. Wrongly typed
 * values become fallbacks or unset bits rather than errors, so reading never stops at a bad entry.
 * Archive members take a separate library call, whose answer ends up as a single bit in the
 * summaries.
 */
#include "recovery/event_recovery_document.h"

#include <QJsonArray>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "zarn/history.h"
#include "zarn/record_admission.h"
#include "zarn/sessions.h"
#include "zarn/snapshot.h"

namespace zarn::recovery {
namespace {

// Inclusive limits: 10000 singers are still summarised, 10001 are not.
constexpr int kMaxSingers = 10000;
constexpr int kMaxListEntries = 100000;
constexpr qint64 kMaxMediaFolderBytes = 131072;

enum class EntryKind { Queue, Current, History };

// ---- Validation ----

int32_t int32Of(const QJsonValue& value, int32_t fallback) {
  // Accepts only whole numbers within int32: 7.0 gives 7, while 7.5, 3000000000 and the text "7"
  // all give the fallback.
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::floor(number) != number || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max())
    return fallback;
  // The range test has to come first, since converting a double that does not fit int32 is
  // undefined behaviour.
  return static_cast<int32_t>(number);
}

uint64_t utf8Bytes(const QString& value) { return static_cast<uint64_t>(value.toUtf8().size()); }

bool endsWithZip(const QString& path) { return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive); }

// A missing key or a value of another type yields an empty array, so it counts as a list with no
// entries.
QJsonArray arrayOf(const QJsonObject& document, const char* key) {
  return document.value(QLatin1String(key)).toArray();
}

// A value that is not an object keeps the empty summary: no object bit, singerId -1, and the
// history bit if it came from there.
SavedEntrySummary summarizeSnapshotEntry(const QJsonValue& value, bool history) {
  SavedEntrySummary summary = emptyEntrySummary(history);
  if (!value.isObject()) return summary;
  const QJsonObject entry = value.toObject();
  summary.facts |= ZARN_SAVED_ENTRY_OBJECT;
  summary.singerId = int32Of(entry.value(QStringLiteral("singerId")), -1);
  summary.songId = int32Of(entry.value(QStringLiteral("songId")), 0);
  const QString path = entry.value(QStringLiteral("path")).toString();
  if (!path.isEmpty()) summary.facts |= ZARN_SAVED_ENTRY_HAS_PATH;
  if (endsWithZip(path)) summary.facts |= ZARN_SAVED_ENTRY_PATH_ZIP;
  // Tests for the key, not its value, so a null archiveMembers sets the presence bit but not the
  // pass bit.
  if (entry.contains(QStringLiteral("archiveMembers"))) {
    summary.facts |= ZARN_SAVED_ENTRY_ARCHIVE_MEMBERS;
    if (validateArchiveMembers(entry.value(QStringLiteral("archiveMembers"))))
      summary.facts |= ZARN_SAVED_ENTRY_MEMBERS_PASS;
  }
  if (entry.contains(QStringLiteral("partners"))) {
    summary.facts |= ZARN_SAVED_ENTRY_PARTNERS;
    const QJsonValue partnersValue = entry.value(QStringLiteral("partners"));
    if (partnersValue.isArray()) {
      summary.facts |= ZARN_SAVED_ENTRY_PARTNERS_LIST;
      const QJsonArray partners = partnersValue.toArray();
      // The full length, although at most four partners are described: a list of 6 gives
      // partnerCount 6 and four filled slots.
      summary.partnerCount = static_cast<uint64_t>(partners.size());
      for (int i = 0; i < 4 && i < partners.size(); ++i) {
        SavedPartnerSummary& out = summary.partners[i];
        // A partner that is not an object still uses up its slot, which stays at id -1 with no
        // facts, so slots keep matching list positions.
        if (!partners.at(i).isObject()) continue;
        const QJsonObject partner = partners.at(i).toObject();
        out.facts |= ZARN_SAVED_PARTNER_OBJECT;
        const QJsonValue id = partner.value(QStringLiteral("singerId"));
        out.singerId = int32Of(id, -1);
        if (id.isDouble()) {
          out.facts |= ZARN_SAVED_PARTNER_ID_NUMBER;
          // The raw number is kept beside the int32 reading: an id of 2.5 leaves singerId at -1
          // but singerIdNumber at 2.5.
          out.singerIdNumber = id.toDouble();
        }
        const QJsonValue name = partner.value(QStringLiteral("singer"));
        if (name.isString()) {
          out.facts |= ZARN_SAVED_PARTNER_NAME_TEXT;
          if (!name.toString().trimmed().isEmpty()) out.facts |= ZARN_SAVED_PARTNER_NAME_NOT_BLANK;
          // Counts the untrimmed name, so " Al " is 4 bytes; only the blank test above trims.
          out.nameBytes = utf8Bytes(name.toString());
        }
      }
    }
  }
  if (entry.contains(QStringLiteral("ruzazidProvider"))) {
    summary.facts |= ZARN_SAVED_ENTRY_PROVIDER;
    const QJsonValue provider = entry.value(QStringLiteral("ruzazidProvider"));
    if (provider.isString()) {
      summary.facts |= ZARN_SAVED_ENTRY_PROVIDER_TEXT;
      const QString code = provider.toString();
      // Clamped before narrowing, so a very long text cannot wrap around in int32.
      summary.providerUnits = static_cast<int32_t>(std::min<qsizetype>(code.size(), 1 << 20));
      // Three UTF-16 units make at most 9 UTF-8 bytes, so the cap of 12 cuts nothing. Longer codes
      // leave only their unit count.
      if (code.size() <= 3) {
        const QByteArray bytes = code.toUtf8();
        const int count = static_cast<int>(std::min<qsizetype>(bytes.size(), 12));
        std::memcpy(summary.providerBytes, bytes.constData(), static_cast<size_t>(count));
        summary.providerByteCount = count;
      }
    }
  }
  return summary;
}

}  // namespace

// Bits accumulate until a step fails: no key gives 0, a null gives only the present bit, and an
// empty object adds just the object bit.
uint32_t currentArchiveFacts(const QJsonObject& document) {
  if (!document.contains(QStringLiteral("currentArchive"))) return 0;
  uint32_t facts = ZARN_SAVED_ARCHIVE_PRESENT;
  const QJsonValue value = document.value(QStringLiteral("currentArchive"));
  if (!value.isObject()) return facts;
  facts |= ZARN_SAVED_ARCHIVE_OBJECT;
  const QJsonObject archive = value.toObject();
  if (archive.isEmpty()) return facts;
  facts |= ZARN_SAVED_ARCHIVE_NOT_EMPTY;
  const QJsonObject current = document.value(QStringLiteral("current")).toObject();
  const QJsonValue path = archive.value(QStringLiteral("path"));
  if (path.isString()) {
    facts |= ZARN_SAVED_ARCHIVE_PATH_TEXT;
    if (path.toString() == current.value(QStringLiteral("path")).toString()) facts |= ZARN_SAVED_ARCHIVE_PATH_IS_CURRENT;
    if (endsWithZip(path.toString())) facts |= ZARN_SAVED_ARCHIVE_PATH_ZIP;
  }
  if (validateArchiveMembers(archive.value(QStringLiteral("members")))) facts |= ZARN_SAVED_ARCHIVE_MEMBERS_PASS;
  // A current entry without archiveMembers has nothing to disagree with and counts as a match;
  // otherwise the two JSON values must be equal.
  if (!current.contains(QStringLiteral("archiveMembers")) ||
      current.value(QStringLiteral("archiveMembers")) == archive.value(QStringLiteral("members")))
    facts |= ZARN_SAVED_ARCHIVE_MEMBERS_MATCH;
  return facts;
}

SavedEntrySummary emptyEntrySummary(bool history) {
  SavedEntrySummary summary{};
  // Ids start at -1 because zero-initialising would leave 0, which could pass for an id that was
  // read.
  for (SavedPartnerSummary& partner : summary.partners) partner.singerId = -1;
  summary.singerId = -1;
  if (history) summary.facts |= ZARN_SAVED_ENTRY_FROM_HISTORY;
  return summary;
}

// Takes ownership: the last shared copy frees the snapshot, so the caller must not free it as
// well.
std::shared_ptr<const zarn_event_snapshot> shareEventSnapshot(zarn_event_snapshot* snapshot) {
  if (snapshot == nullptr) return {};
  return std::shared_ptr<const zarn_event_snapshot>(
      snapshot, [](const zarn_event_snapshot* held) {
        zarn_event_snapshot_free(const_cast<zarn_event_snapshot*>(held));
      });
}

QString cutUtf8(const QByteArray& utf8, int maxBytes) {
  if (utf8.size() <= maxBytes) return QString::fromUtf8(utf8);
  // This index exists because the text is longer than maxBytes. For "aé" (3 bytes) cut at 2, byte
  // 2 is a continuation byte, so the end moves back to 1 and "a" remains.
  qsizetype end = maxBytes;
  // Back off continuation bytes so that the cut lands before a lead byte.
  while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80) --end;
  return QString::fromUtf8(utf8.constData(), end);
}

int documentSchemaVersion(const QJsonObject& document) {
  return int32Of(document.value(QStringLiteral("schemaVersion")), 0);
}

bool admitArchiveMembers(const ArchiveMemberFacts& audio, const ArchiveMemberFacts& graphics) {
  // Holds pointers into the callers' name buffers, not copies. Audio comes first, then graphics,
  // the order validateArchiveMembers reads them in.
  alignas(8) ZarnArchiveMemberDescription described[2] = {
      {audio.name.constData(), static_cast<uint64_t>(audio.name.size()), audio.crc32, audio.bytes, 1},
      {graphics.name.constData(), static_cast<uint64_t>(graphics.name.size()), graphics.crc32, graphics.bytes, 1}};
  return zarn_lib_archive_record_admit("", 0, described, ZARN_ARCHIVE_RESTORED_PAIR, 1);
}

bool validateArchiveMembers(const QJsonValue& value) {
  const QJsonObject members = value.toObject();
  // Exactly two keys here, plus both lookups yielding objects below, means audio and graphics are
  // the only members; an extra key fails the document.
  const bool overall = value.isObject() && members.size() == 2;
  ArchiveMemberFacts read[2];
  bool shape[2] = {false, false};
  static const char* const kKeys[2] = {"audio", "graphics"};
  for (int i = 0; i < 2; ++i) {
    const QJsonValue memberValue = members.value(QLatin1String(kKeys[i]));
    const QJsonObject member = memberValue.toObject();
    const QJsonValue name = member.value(QStringLiteral("name"));
    const QJsonValue crc = member.value(QStringLiteral("crc32"));
    const QJsonValue bytes = member.value(QStringLiteral("bytes"));
    read[i].name = name.toString().toUtf8();
    if (crc.isDouble()) read[i].crc32 = crc.toDouble();
    if (bytes.isDouble()) read[i].bytes = bytes.toDouble();
    shape[i] = memberValue.isObject() && member.size() == 3 && name.isString() && crc.isDouble() && bytes.isDouble();
  }
  // The library is asked only once the shape holds, so defaults left by missing fields never reach
  // it.
  if (!overall || !shape[0] || !shape[1]) return false;
  return admitArchiveMembers(read[0], read[1]);
}

EventSummaries summarizeEventDocument(const QJsonObject& document) {
  EventSummaries summaries;
  const QJsonArray singers = arrayOf(document, "singers");
  const QJsonArray queue = arrayOf(document, "queue");
  const QJsonArray history = arrayOf(document, "history");
  // Returns before any entry is read, leaving the header and vectors unfilled; the cleared flag
  // makes checkEventSummaries refuse them.
  if (singers.size() > kMaxSingers || queue.size() > kMaxListEntries || history.size() > kMaxListEntries) {
    summaries.listsWithinBounds = false;
    return summaries;
  }

  SavedSessionHeader& header = summaries.header;
  header.schemaVersion = documentSchemaVersion(document);
  header.archiveFacts = currentArchiveFacts(document);
  header.mediaFolderBytes = utf8Bytes(document.value(QStringLiteral("mediaFolder")).toString());
  header.queueCount = static_cast<uint64_t>(queue.size());
  header.historyCount = static_cast<uint64_t>(history.size());

  summaries.singers.reserve(static_cast<size_t>(singers.size()));
  // A singer that is not an object still adds a zeroed summary, so the count and positions match
  // the list.
  for (const QJsonValue& value : singers) {
    SavedSingerSummary summary{};
    if (value.isObject()) {
      const QJsonObject singer = value.toObject();
      summary.isObject = 1;
      summary.id = int32Of(singer.value(QStringLiteral("id")), 0);
      summary.nameBytes = utf8Bytes(singer.value(QStringLiteral("name")).toString().trimmed());
    }
    summaries.singers.push_back(summary);
  }

  // Order matters because the entries share one vector and the header holds only the counts: with
  // 2 queued and 3 in history, indexes 0-1 are queue, 2-4 history and 5 the current entry, if
  // there is one.
  summaries.entries.reserve(static_cast<size_t>(queue.size() + history.size() + 1));
  for (const QJsonValue& value : queue) summaries.entries.push_back(summarizeSnapshotEntry(value, false));
  for (const QJsonValue& value : history) summaries.entries.push_back(summarizeSnapshotEntry(value, true));
  const QJsonValue current = document.value(QStringLiteral("current"));
  // An empty object means nothing is current and adds no entry.
  if (current.isObject() && !current.toObject().isEmpty())
    summaries.entries.push_back(summarizeSnapshotEntry(current, false));
  return summaries;
}

bool checkEventSummaries(const EventSummaries& summaries) {
  if (!summaries.listsWithinBounds) return false;
  if (static_cast<qint64>(summaries.header.mediaFolderBytes) > kMaxMediaFolderBytes) return false;
  // Empty vectors still need aligned, non-null pointers.
  static const SavedSingerSummary noSinger{};
  static const SavedEntrySummary noEntry{};
  // The true sizes go along with the placeholders, so an empty list is passed as zero elements.
  return zarn_lib_saved_session_check(&summaries.header, summaries.singers.empty() ? &noSinger : summaries.singers.data(),
                                      summaries.singers.size(),
                                      summaries.entries.empty() ? &noEntry : summaries.entries.data(),
                                      summaries.entries.size()) == 1;
}

bool validateEventSnapshot(const QJsonObject& document) { return checkEventSummaries(summarizeEventDocument(document)); }

}  // namespace zarn::recovery
