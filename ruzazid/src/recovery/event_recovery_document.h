// The event recovery document (schema 2): built on the writer thread from
// an immutable core snapshot and the base keys captured on the GUI thread,
// and the validity rules every writer and reader applies to a stored one.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

#include "zarn/sessions.h"

struct zarn_event_snapshot;

namespace zarn::recovery {

inline constexpr int kEventSchemaVersion = 2;
inline constexpr qint64 kMaxEventSnapshotBytes = 33554432;
// The longest singer, partner and member name a document holds, in bytes.
inline constexpr int kMaxDocumentNameBytes = 1024;

// One submission to the recovery writer.
struct EventInput {
  // Released through the core by its last holder.
  std::shared_ptr<const zarn_event_snapshot> snapshot;
  // The eighteen top-level keys captured on the GUI thread.
  QJsonObject base;
  QMap<int, QString> singerStates;
  QMap<int, qint64> singerEnteredAt;
  QMap<int, qint64> queuedAt;
};

std::shared_ptr<const zarn_event_snapshot> shareEventSnapshot(zarn_event_snapshot* snapshot);

// What the saved-session check reads of a document: its header, one
// summary per singer, and the queue, the history and the current
// performance (when there is one) as entries.
struct EventSummaries {
  SavedSessionHeader header{};
  std::vector<SavedSingerSummary> singers;
  std::vector<SavedEntrySummary> entries;
  // Lists longer than a document may hold fail the check at once.
  bool listsWithinBounds = true;
};

EventSummaries summarizeEventDocument(const QJsonObject& document);
bool checkEventSummaries(const EventSummaries& summaries);

bool validateEventSnapshot(const QJsonObject& document);
bool validateArchiveMembers(const QJsonValue& value);

// The pair check on one "archiveMembers" object already taken apart:
// exactly two members, audio then graphics.
struct ArchiveMemberFacts {
  QByteArray name;
  double crc32 = -1;
  double bytes = -1;
};
bool admitArchiveMembers(const ArchiveMemberFacts& audio, const ArchiveMemberFacts& graphics);

// The ZARN_SAVED_ARCHIVE_* facts of "currentArchive" against "current".
uint32_t currentArchiveFacts(const QJsonObject& document);

// The entry summary's start: no singer, no partners.
SavedEntrySummary emptyEntrySummary(bool history);

// "schemaVersion" read as an integer, 0 when missing or not one.
int documentSchemaVersion(const QJsonObject& document);

// At most `maxBytes` of UTF-8, never ending inside a character.
QString cutUtf8(const QByteArray& utf8, int maxBytes);

}  // namespace zarn::recovery
