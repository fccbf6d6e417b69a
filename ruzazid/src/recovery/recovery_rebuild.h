// Rebuilding a saved event, step by step, in a fresh core that only the
// restore owns: the library from the media index, then singers, queue,
// the loaded performance and the history, with every saved id translated
// to the new core's. Runs on a work queue worker; never touches the live
// event.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <vector>

struct zarn_core;

namespace zarn::recovery {

struct PreparedRecovery {
  PreparedRecovery() = default;
  ~PreparedRecovery();
  PreparedRecovery(const PreparedRecovery&) = delete;
  PreparedRecovery& operator=(const PreparedRecovery&) = delete;

  // Hands the core over; the caller frees it.
  zarn_core* takeCore();

  bool libraryFromIndex = false;
  zarn_core* core = nullptr;
  QHash<int, int> singerIdMap;
  QHash<int, QString> singerStates;
  QHash<int, qint64> singerEnteredAt;
  int queuedCount = 0;
  int historyCount = 0;
};

// The partners of a saved queued or performed song: the new ids of the
// singers among them (0 for one that was not restored), in saved order, and
// the guest partner's name (the last guest entry wins).
struct PartnerList {
  std::vector<int32_t> ids;
  QString guestName;
  bool empty() const { return ids.empty() && guestName.isEmpty(); }
};
PartnerList decodePartnerList(const QJsonValue& value, const QHash<int, int>& singerIdMap);

struct MediaFolderChoice {
  QString folder;
  QString error;
};
// The first candidate that is a folder; a document that names a folder
// while none exists is refused.
MediaFolderChoice chooseRecoveryMediaFolder(const QString& documentFolder, const QStringList& candidates);

// Songs imported from the index's current generation (0 when none).
int importIndexTracks(zarn_core* core, const QString& indexDirectory);

// The whole job: {"error": text} at the first failed step, else
// {"mediaFolder": chosen folder}.
QVariantMap prepareRecoveryCandidate(const QJsonObject& document, PreparedRecovery& prepared,
                                     const QString& indexDirectory, const QStringList& candidateFolders,
                                     const std::atomic_bool& shuttingDown);

// Resolves a queued or current entry's song in the core; 0 when unresolved.
int resolveRecoveryMedia(zarn_core* core, const QJsonObject& entry);

}  // namespace zarn::recovery
