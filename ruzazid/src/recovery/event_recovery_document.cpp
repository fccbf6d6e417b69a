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

constexpr int kMaxSingers = 10000;
constexpr int kMaxListEntries = 100000;
constexpr qint64 kMaxMediaFolderBytes = 131072;
constexpr quint32 kMaxMemberBytes = 536870912;

enum class EntryKind { Queue, Current, History };

QString text(const char* value) { return value == nullptr ? QString() : QString::fromUtf8(value); }

// Names the core keeps up to 32 KiB; the document holds 1024 bytes of them.
QString documentName(const char* value) {
  if (value == nullptr) return {};
  const size_t length = strnlen(value, kMaxDocumentNameBytes + 1);
  if (length <= kMaxDocumentNameBytes) return QString::fromUtf8(value, static_cast<qsizetype>(length));
  return cutUtf8(QByteArray(value, kMaxDocumentNameBytes + 1), kMaxDocumentNameBytes);
}

// Reads "partner" or "member" slots of one entry through the snapshot.
struct SnapshotSlots {
  const zarn_event_snapshot* snapshot;
  EntryKind kind;
  int index;

  bool partner(int slot, zarn_partner& out) const {
    switch (kind) {
      case EntryKind::Queue: return zarn_event_snapshot_queue_partner(snapshot, index, slot, &out) == 1;
      case EntryKind::History: return zarn_event_snapshot_history_partner(snapshot, index, slot, &out) == 1;
      case EntryKind::Current: return zarn_event_snapshot_current_partner(snapshot, slot, &out) == 1;
    }
    return false;
  }
  bool member(int which, zarn_zip_member& out) const {
    switch (kind) {
      case EntryKind::Queue: return zarn_event_snapshot_queue_archive_member(snapshot, index, which, &out) == 1;
      case EntryKind::History: return zarn_event_snapshot_history_archive_member(snapshot, index, which, &out) == 1;
      case EntryKind::Current: return zarn_event_snapshot_current_archive_member(snapshot, which, &out) == 1;
    }
    return false;
  }
};

// Partner names are cut, not refused; member names and sizes must fit, and
// all of them together stay within the snapshot bound.
bool slotsWithinBounds(const SnapshotSlots& entry, qint64& total) {
  for (int slot = 0; slot < 4; ++slot) {
    zarn_partner partner{};
    if (!entry.partner(slot, partner)) continue;
    const size_t length = partner.name == nullptr ? 0 : strnlen(partner.name, kMaxDocumentNameBytes + 1);
    if (length == 0) return false;
    total += static_cast<qint64>(std::min<size_t>(length, kMaxDocumentNameBytes));
    if (total > kMaxEventSnapshotBytes) return false;
  }
  for (int which = 0; which < 2; ++which) {
    zarn_zip_member member{};
    if (!entry.member(which, member)) continue;
    const size_t length = member.name == nullptr ? 0 : strnlen(member.name, kMaxDocumentNameBytes + 1);
    if (length < 1 || length > kMaxDocumentNameBytes || member.bytes > kMaxMemberBytes) return false;
    total += static_cast<qint64>(length);
    if (total > kMaxEventSnapshotBytes) return false;
  }
  return true;
}

QJsonObject songObject(int songId, const char* title, const char* artist, const char* path,
                       const char* provider, const char* cdgPath) {
  return QJsonObject{{QStringLiteral("songId"), songId},
                     {QStringLiteral("title"), text(title)},
                     {QStringLiteral("artist"), text(artist)},
                     {QStringLiteral("path"), text(path)},
                     {QStringLiteral("ruzazidProvider"), text(provider)},
                     {QStringLiteral("cdgPath"), text(cdgPath)}};
}

QJsonObject archiveMembersObject(const SnapshotSlots& entry) {
  QJsonObject members;
  static const char* const kKeys[2] = {"audio", "graphics"};
  for (int which = 0; which < 2; ++which) {
    zarn_zip_member member{};
    if (!entry.member(which, member)) continue;
    members.insert(QLatin1String(kKeys[which]),
                   QJsonObject{{QStringLiteral("name"), text(member.name)},
                               {QStringLiteral("crc32"), static_cast<double>(member.crc32)},
                               {QStringLiteral("bytes"), static_cast<double>(member.bytes)}});
  }
  return members;
}

QJsonArray partnersArray(const SnapshotSlots& entry) {
  QJsonArray partners;
  for (int slot = 0; slot < 4; ++slot) {
    zarn_partner partner{};
    if (!entry.partner(slot, partner)) continue;
    partners.append(QJsonObject{{QStringLiteral("singerId"), partner.singerId},
                                {QStringLiteral("singer"), documentName(partner.name)}});
  }
  return partners;
}

void addSlots(QJsonObject& object, const SnapshotSlots& entry) {
  const QJsonObject members = archiveMembersObject(entry);
  if (!members.isEmpty()) object.insert(QStringLiteral("archiveMembers"), members);
  const QJsonArray partners = partnersArray(entry);
  if (!partners.isEmpty()) object.insert(QStringLiteral("partners"), partners);
}

// ---- Validation ----

int32_t int32Of(const QJsonValue& value, int32_t fallback) {
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  if (!std::isfinite(number) || std::floor(number) != number || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max())
    return fallback;
  return static_cast<int32_t>(number);
}

uint64_t utf8Bytes(const QString& value) { return static_cast<uint64_t>(value.toUtf8().size()); }

bool endsWithZip(const QString& path) { return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive); }

QJsonArray arrayOf(const QJsonObject& document, const char* key) {
  return document.value(QLatin1String(key)).toArray();
}

SavedEntrySummary summarizeSnapshotEntry(const QJsonValue& value, bool history) {
  SavedEntrySummary summary{};
  for (SavedPartnerSummary& partner : summary.partners) partner.singerId = -1;
  summary.singerId = -1;
  if (history) summary.facts |= ZARN_SAVED_ENTRY_FROM_HISTORY;
  if (!value.isObject()) return summary;
  const QJsonObject entry = value.toObject();
  summary.facts |= ZARN_SAVED_ENTRY_OBJECT;
  summary.singerId = int32Of(entry.value(QStringLiteral("singerId")), -1);
  summary.songId = int32Of(entry.value(QStringLiteral("songId")), 0);
  const QString path = entry.value(QStringLiteral("path")).toString();
  if (!path.isEmpty()) summary.facts |= ZARN_SAVED_ENTRY_HAS_PATH;
  if (endsWithZip(path)) summary.facts |= ZARN_SAVED_ENTRY_PATH_ZIP;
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
      summary.partnerCount = static_cast<uint64_t>(partners.size());
      for (int i = 0; i < 4 && i < partners.size(); ++i) {
        SavedPartnerSummary& out = summary.partners[i];
        if (!partners.at(i).isObject()) continue;
        const QJsonObject partner = partners.at(i).toObject();
        out.facts |= ZARN_SAVED_PARTNER_OBJECT;
        const QJsonValue id = partner.value(QStringLiteral("singerId"));
        out.singerId = int32Of(id, -1);
        if (id.isDouble()) {
          out.facts |= ZARN_SAVED_PARTNER_ID_NUMBER;
          out.singerIdNumber = id.toDouble();
        }
        const QJsonValue name = partner.value(QStringLiteral("singer"));
        if (name.isString()) {
          out.facts |= ZARN_SAVED_PARTNER_NAME_TEXT;
          if (!name.toString().trimmed().isEmpty()) out.facts |= ZARN_SAVED_PARTNER_NAME_NOT_BLANK;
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
      summary.providerUnits = static_cast<int32_t>(std::min<qsizetype>(code.size(), 1 << 20));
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
  if (!current.contains(QStringLiteral("archiveMembers")) ||
      current.value(QStringLiteral("archiveMembers")) == archive.value(QStringLiteral("members")))
    facts |= ZARN_SAVED_ARCHIVE_MEMBERS_MATCH;
  return facts;
}

}  // namespace

std::shared_ptr<const zarn_event_snapshot> shareEventSnapshot(zarn_event_snapshot* snapshot) {
  if (snapshot == nullptr) return {};
  return std::shared_ptr<const zarn_event_snapshot>(
      snapshot, [](const zarn_event_snapshot* held) {
        zarn_event_snapshot_free(const_cast<zarn_event_snapshot*>(held));
      });
}

QString cutUtf8(const QByteArray& utf8, int maxBytes) {
  if (utf8.size() <= maxBytes) return QString::fromUtf8(utf8);
  qsizetype end = maxBytes;
  // Back off continuation bytes so that the cut lands before a lead byte.
  while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80) --end;
  return QString::fromUtf8(utf8.constData(), end);
}

int documentSchemaVersion(const QJsonObject& document) {
  return int32Of(document.value(QStringLiteral("schemaVersion")), 0);
}

QJsonObject buildEventDocument(const EventInput& input) {
  const zarn_event_snapshot* snapshot = input.snapshot.get();
  if (snapshot == nullptr) return {};
  const int singerCount = static_cast<int>(zarn_event_snapshot_singer_count(snapshot));
  const int queueCount = static_cast<int>(zarn_event_snapshot_queue_count(snapshot));
  const int historyCount = static_cast<int>(zarn_event_snapshot_history_count(snapshot));
  zarn_performance_view current{};
  const bool hasCurrent = zarn_event_snapshot_current(snapshot, &current) == 1;

  qint64 nameTotal = 0;
  for (int i = 0; i < queueCount; ++i)
    if (!slotsWithinBounds({snapshot, EntryKind::Queue, i}, nameTotal)) return {};
  for (int i = 0; i < historyCount; ++i)
    if (!slotsWithinBounds({snapshot, EntryKind::History, i}, nameTotal)) return {};
  if (hasCurrent && !slotsWithinBounds({snapshot, EntryKind::Current, 0}, nameTotal)) return {};

  QJsonArray singers;
  for (int i = 0; i < singerCount; ++i) {
    zarn_partner singer{};
    if (zarn_event_snapshot_singer(snapshot, i, &singer) != 1) continue;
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
    entry.insert(QStringLiteral("singer"), documentName(view.singerName));
    entry.insert(QStringLiteral("queuedAt"), static_cast<double>(input.queuedAt.value(view.entryId, 0)));
    addSlots(entry, {snapshot, EntryKind::Queue, i});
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
    entry.insert(QStringLiteral("playedAt"), view.playedAt);
    addSlots(entry, {snapshot, EntryKind::History, i});
    history.append(entry);
  }

  QJsonObject document = input.base;
  QJsonObject currentObject;
  if (hasCurrent) {
    currentObject = songObject(current.songId, current.title, current.artist, current.path, current.ruzazidProvider,
                               current.cdgPath);
    currentObject.insert(QStringLiteral("singerId"), current.singerId);
    addSlots(currentObject, {snapshot, EntryKind::Current, 0});
    const QJsonObject archive = document.value(QStringLiteral("currentArchive")).toObject();
    if (!archive.isEmpty() && archive.value(QStringLiteral("path")).toString() == text(current.path) &&
        archive.value(QStringLiteral("path")).isString() &&
        validateArchiveMembers(archive.value(QStringLiteral("members"))))
      currentObject.insert(QStringLiteral("archiveMembers"), archive.value(QStringLiteral("members")));
  }
  document.insert(QStringLiteral("current"), currentObject);
  document.insert(QStringLiteral("singers"), singers);
  document.insert(QStringLiteral("queue"), queue);
  document.insert(QStringLiteral("history"), history);
  return document;
}

bool validateArchiveMembers(const QJsonValue& value) {
  const QJsonObject members = value.toObject();
  const bool overall = value.isObject() && members.size() == 2;
  struct Member {
    QByteArray name;
    double crc32 = -1;
    double bytes = -1;
    bool shape = false;
  } read[2];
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
    read[i].shape = memberValue.isObject() && member.size() == 3 && name.isString() && crc.isDouble() && bytes.isDouble();
  }
  if (!overall || !read[0].shape || !read[1].shape) return false;
  const ZarnArchiveMemberDescription described[2] = {
      {read[0].name.constData(), static_cast<uint64_t>(read[0].name.size()), read[0].crc32, read[0].bytes, 1},
      {read[1].name.constData(), static_cast<uint64_t>(read[1].name.size()), read[1].crc32, read[1].bytes, 1}};
  alignas(8) ZarnArchiveMemberDescription aligned[2] = {described[0], described[1]};
  return zarn_lib_archive_record_admit("", 0, aligned, ZARN_ARCHIVE_RESTORED_PAIR, 1);
}

bool validateEventSnapshot(const QJsonObject& document) {
  const QJsonArray singers = arrayOf(document, "singers");
  const QJsonArray queue = arrayOf(document, "queue");
  const QJsonArray history = arrayOf(document, "history");
  if (singers.size() > kMaxSingers || queue.size() > kMaxListEntries || history.size() > kMaxListEntries) return false;

  SavedSessionHeader header{};
  header.schemaVersion = documentSchemaVersion(document);
  header.archiveFacts = currentArchiveFacts(document);
  header.mediaFolderBytes = utf8Bytes(document.value(QStringLiteral("mediaFolder")).toString());
  if (static_cast<qint64>(header.mediaFolderBytes) > kMaxMediaFolderBytes) return false;
  header.queueCount = static_cast<uint64_t>(queue.size());
  header.historyCount = static_cast<uint64_t>(history.size());

  std::vector<SavedSingerSummary> singerSummaries;
  singerSummaries.reserve(static_cast<size_t>(singers.size()));
  for (const QJsonValue& value : singers) {
    SavedSingerSummary summary{};
    if (value.isObject()) {
      const QJsonObject singer = value.toObject();
      summary.isObject = 1;
      summary.id = int32Of(singer.value(QStringLiteral("id")), 0);
      summary.nameBytes = utf8Bytes(singer.value(QStringLiteral("name")).toString().trimmed());
    }
    singerSummaries.push_back(summary);
  }

  std::vector<SavedEntrySummary> entries;
  entries.reserve(static_cast<size_t>(queue.size() + history.size() + 1));
  for (const QJsonValue& value : queue) entries.push_back(summarizeSnapshotEntry(value, false));
  for (const QJsonValue& value : history) entries.push_back(summarizeSnapshotEntry(value, true));
  const QJsonValue current = document.value(QStringLiteral("current"));
  if (current.isObject() && !current.toObject().isEmpty()) entries.push_back(summarizeSnapshotEntry(current, false));

  // Empty vectors still need aligned, non-null pointers.
  static const SavedSingerSummary noSinger{};
  static const SavedEntrySummary noEntry{};
  return zarn_lib_saved_session_check(&header, singerSummaries.empty() ? &noSinger : singerSummaries.data(),
                                      singerSummaries.size(), entries.empty() ? &noEntry : entries.data(),
                                      entries.size()) == 1;
}

}  // namespace zarn::recovery
