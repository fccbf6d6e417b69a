// The event recovery document (schema 2): built on the writer thread from
// an immutable core snapshot and the base keys captured on the GUI thread,
// and the validity rules every writer and reader applies to a stored one.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <memory>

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

// The full document, or an empty object without a snapshot or when a
// member name or size is out of bounds.
QJsonObject buildEventDocument(const EventInput& input);

bool validateEventSnapshot(const QJsonObject& document);
bool validateArchiveMembers(const QJsonValue& value);

// "schemaVersion" read as an integer, 0 when missing or not one.
int documentSchemaVersion(const QJsonObject& document);

// At most `maxBytes` of UTF-8, never ending inside a character.
QString cutUtf8(const QByteArray& utf8, int maxBytes);

}  // namespace zarn::recovery
