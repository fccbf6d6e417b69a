/*
 * Rebuilds a saved event from its JSON document inside a newly created core held by
 * PreparedRecovery. The media folder is chosen and the library imported first, then come the
 * singers, the queue with the current performance, and the history. Singers have to precede the
 * rest because they fill the map from saved singer ids to new ones, through which the later steps
 * read their entries. A step answers an empty map to go on and an "error" entry to stop; the first
 * error ends the preparation, and the partly filled core is freed with its holder.
 */
#include "recovery/recovery_rebuild.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <vector>

#include "recovery/event_recovery_document.h"
#include "zarn/core.h"
#include "zarn/history.h"
#include "zarn/library.h"
#include "zarn/rotation.h"

namespace zarn::recovery {
namespace {

const QString kCancelled = QStringLiteral("Session restore cancelled");
const QString kPrepareFailed = QStringLiteral("Could not prepare recovery restore");
const QString kSingersFailed = QStringLiteral("Saved session protected: singer data could not be restored");
const QString kQueueFailed = QStringLiteral("Saved session protected: queued media could not be restored exactly");
const QString kHistoryFailed = QStringLiteral("Saved session protected: history could not be restored exactly");
const QString kCurrentFailed = QStringLiteral("Saved session protected: loaded media could not be restored exactly");

// The preparation steps treat a non-empty map as failure, so a text has to travel under the
// "error" key and a step's success has to be an empty map.
QVariantMap failure(const QString& text) { return {{QStringLiteral("error"), text}}; }

QString coreText(const char* text) { return text == nullptr ? QString() : QString::fromUtf8(text); }

enum class ArchiveKind { Queued, Current, History };


// Fills `out` from an object of exactly three keys. `out.name` points into `name`, so the caller
// keeps `name` alive and unchanged until the core call is done.
bool readMember(const QJsonValue& value, QByteArray& name, zarn_zip_member& out) {
  const QJsonObject member = value.toObject();
  if (!value.isObject() || member.size() != 3) return false;
  const QJsonValue nameValue = member.value(QStringLiteral("name"));
  const QJsonValue crc = member.value(QStringLiteral("crc32"));
  const QJsonValue bytes = member.value(QStringLiteral("bytes"));
  if (!nameValue.isString() || !crc.isDouble() || !bytes.isDouble()) return false;
  name = nameValue.toString().toUtf8();
  if (name.isEmpty() || name.size() > kMaxDocumentNameBytes || name.contains('\0')) return false;
  const double crcNumber = crc.toDouble();
  const double size = bytes.toDouble();
  // Checked before the casts below, since converting a double outside the range of uint32_t is
  // undefined. 12.5 fails because its floor is 12, -1 fails the lower limit, and 4294967295 is the
  // largest checksum that passes.
  const auto whole = [](double number, double limit) {
    return std::isfinite(number) && number >= 0 && number <= limit && std::floor(number) == number;
  };
  if (!whole(crcNumber, 4294967295.0) || !whole(size, 536870912.0)) return false;
  out.name = name.constData();
  out.crc32 = static_cast<uint32_t>(crcNumber);
  out.bytes = static_cast<uint32_t>(size);
  return true;
}

// Restores the audio and graphics members on the item `kind` selects. Without an override a
// missing key is success, as the entry simply names no archive; a key that is there but malformed
// is a failure. With an override, `holder` and `key` are not read. `id` is a queue entry id for
// Queued and a history index for History, and is unused for Current.
bool restoreArchiveIdentity(zarn_core* core, ArchiveKind kind, int id, const QJsonObject& holder, const QString& key,
                            const QJsonValue* override = nullptr) {
  QJsonValue value;
  if (override != nullptr) {
    value = *override;
  } else {
    if (!holder.contains(key)) return true;
    value = holder.value(key);
  }
  const QJsonObject members = value.toObject();
  if (!value.isObject() || members.size() != 2) return false;
  QByteArray audioName, graphicsName;
  zarn_zip_member audio{}, graphics{};
  if (!readMember(members.value(QStringLiteral("audio")), audioName, audio) ||
      !readMember(members.value(QStringLiteral("graphics")), graphicsName, graphics))
    return false;
  switch (kind) {
    case ArchiveKind::Queued: return zarn_core_restore_queue_entry_archive_identity(core, id, &audio, &graphics) != 0;
    case ArchiveKind::Current: return zarn_core_restore_current_archive_identity(core, &audio, &graphics) != 0;
    case ArchiveKind::History: return zarn_core_restore_history_archive_identity(core, id, &audio, &graphics) != 0;
  }
  return false;
}

bool usableFile(const QString& path) {
  const QFileInfo info(path);
  return !path.isEmpty() && info.isFile() && !info.isSymLink() && info.isReadable();
}

// Ids change between library loads: an id names the saved song only while
// its title and artist still agree.
bool songAgrees(zarn_core* core, int index, const QJsonObject& entry) {
  // Both comparisons are exact, case included. A null text from the core reads as empty and so
  // agrees with a missing or empty saved value.
  return coreText(zarn_core_song_title(core, index)) == entry.value(QStringLiteral("title")).toString() &&
         coreText(zarn_core_song_artist(core, index)) == entry.value(QStringLiteral("artist")).toString();
}

// Turns the saved id into an index, since title and artist are read by index, but answers the id;
// 0 means no song.
int songById(zarn_core* core, const QJsonObject& entry) {
  const int songId = entry.value(QStringLiteral("songId")).toInt(0);
  const int index = zarn_core_song_index(core, songId);
  return index >= 0 && songAgrees(core, index, entry) ? songId : 0;
}

// Adds the singers in saved order and records their new ids: if saved id 7 comes back as 1, a
// later entry with singerId 7 goes to singer 1. States and entry times are stored under the new
// id.
QVariantMap prepareRecoverySingers(zarn_core* core, const QJsonArray& singers, PreparedRecovery& prepared,
                                   const std::atomic_bool& shuttingDown) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (const QJsonValue& value : singers) {
    if (shuttingDown.load()) return failure(kCancelled);
    const QJsonObject singer = value.toObject();
    const int id = singer.value(QStringLiteral("id")).toInt(0);
    const QString name = singer.value(QStringLiteral("name")).toString().trimmed();
    // A skipped singer gets no map entry, so a queue entry that names it fails the whole restore,
    // while a history entry passes singer 0 to the core with the saved name.
    if (id <= 0 || name.isEmpty()) continue;
    const int newId = zarn_core_add_singer(core, name.toUtf8().constData());
    if (newId < 1) return failure(kSingersFailed);
    prepared.singerIdMap.insert(id, newId);
    QString state = singer.value(QStringLiteral("state")).toString(QStringLiteral("Ready"));
    if (state != QLatin1String("Away") && state != QLatin1String("Skipped")) state = QStringLiteral("Ready");
    prepared.singerStates.insert(newId, state);
    const double enteredAt = singer.value(QStringLiteral("enteredAt")).toDouble(0);
    // A time that is missing, not positive or later than now leaves no entry for the singer. The
    // range check also keeps the cast to qint64 within bounds.
    if (std::isfinite(enteredAt) && enteredAt > 0 && enteredAt <= static_cast<double>(now))
      prepared.singerEnteredAt.insert(newId, static_cast<qint64>(enteredAt));
  }
  return {};
}

// Restores each queue entry and then the current performance. A song or singer that cannot be
// resolved fails the restore at once instead of leaving a gap in the queue.
QVariantMap prepareRecoveryQueue(zarn_core* core, const QJsonObject& document, PreparedRecovery& prepared,
                                 const std::atomic_bool& shuttingDown) {
  for (const QJsonValue& value : document.value(QStringLiteral("queue")).toArray()) {
    if (shuttingDown.load()) return failure(kCancelled);
    const QJsonObject entry = value.toObject();
    const int songId = resolveRecoveryMedia(core, entry);
    const int singer = prepared.singerIdMap.value(entry.value(QStringLiteral("singerId")).toInt(0), 0);
    if (songId <= 0 || singer <= 0) return failure(kQueueFailed);
    const int entryId = zarn_core_enqueue_for_singer(core, songId, singer);
    if (entryId < 1) return failure(kQueueFailed);
    const PartnerList partners = decodePartnerList(entry.value(QStringLiteral("partners")), prepared.singerIdMap);
    if (!partners.empty()) {
      const QByteArray guest = partners.guestName.toUtf8();
      if (zarn_core_set_queue_entry_partners(core, entryId, partners.ids.data(), static_cast<int32_t>(partners.ids.size()),
                                             guest.constData()) == 0)
        return failure(QStringLiteral("Could not restore queued performance partners"));
    }
    if (!restoreArchiveIdentity(core, ArchiveKind::Queued, entryId, entry, QStringLiteral("archiveMembers")))
      return failure(QStringLiteral("Could not restore queued archive identity"));
    ++prepared.queuedCount;
  }

  const QJsonObject current = document.value(QStringLiteral("current")).toObject();
  if (current.isEmpty()) return {};
  const int songId = resolveRecoveryMedia(core, current);
  const int singer = prepared.singerIdMap.value(current.value(QStringLiteral("singerId")).toInt(0), 0);
  if (songId <= 0 || singer <= 0 || zarn_core_restore_current(core, songId, singer) == 0)
    return failure(kCurrentFailed);
  // Members held by "current" itself win, even when malformed, over those under "currentArchive".
  const QJsonValue members = current.contains(QStringLiteral("archiveMembers"))
                                 ? current.value(QStringLiteral("archiveMembers"))
                                 : document.value(QStringLiteral("currentArchive")).toObject().value(QStringLiteral("members"));
  // Neither place naming members leaves the identity as the song has it.
  if (!members.isUndefined() && !restoreArchiveIdentity(core, ArchiveKind::Current, 0, current, {}, &members))
    return failure(QStringLiteral("Could not restore current archive identity"));
  const PartnerList partners = decodePartnerList(current.value(QStringLiteral("partners")), prepared.singerIdMap);
  if (!partners.empty()) {
    const QByteArray guest = partners.guestName.toUtf8();
    if (zarn_core_restore_current_partners(core, partners.ids.data(), static_cast<int32_t>(partners.ids.size()),
                                           guest.constData()) == 0)
      return failure(QStringLiteral("Could not restore current performance partners"));
  }
  return {};
}

// Appends history in saved order. An entry with a path is restored from its saved texts without a
// library search, so it need not match a loaded song; one without a path depends on songById.
QVariantMap prepareRecoveryHistory(zarn_core* core, const QJsonArray& history, PreparedRecovery& prepared,
                                   const std::atomic_bool& shuttingDown) {
  for (const QJsonValue& value : history) {
    if (shuttingDown.load()) return failure(kCancelled);
    const QJsonObject entry = value.toObject();
    const int singer = prepared.singerIdMap.value(entry.value(QStringLiteral("singerId")).toInt(0), 0);
    const QByteArray singerName = entry.value(QStringLiteral("singer")).toString().toUtf8();
    const double playedAt = entry.value(QStringLiteral("playedAt")).toDouble(0);
    const QString path = entry.value(QStringLiteral("path")).toString();
    int added = 0;
    if (!path.isEmpty()) {
      const QByteArray pathBytes = path.toUtf8();
      const QByteArray title = entry.value(QStringLiteral("title")).toString().toUtf8();
      const QByteArray artist = entry.value(QStringLiteral("artist")).toString().toUtf8();
      if (entry.contains(QStringLiteral("ruzazidProvider"))) {
        const QByteArray provider = entry.value(QStringLiteral("ruzazidProvider")).toString().toUtf8();
        added = zarn_core_restore_history_file_with_provider(core, pathBytes.constData(), title.constData(),
                                                             artist.constData(), singer, singerName.constData(),
                                                             playedAt, provider.constData());
      } else {
        added = zarn_core_restore_history_file(core, pathBytes.constData(), title.constData(), artist.constData(),
                                               singer, singerName.constData(), playedAt);
      }
    } else if (const int songId = songById(core, entry); songId > 0) {
      // A valid entry may name its song by id alone.
      added = zarn_core_restore_history_entry(core, songId, singer, singerName.constData(), playedAt);
    }
    if (added == 0) return failure(kHistoryFailed);
    // The entry just appended is taken to be the last one; partners and archive identity are
    // attached by this index.
    const int last = zarn_core_history_count(core) - 1;

    const QJsonArray partnersArray = entry.value(QStringLiteral("partners")).toArray();
    std::vector<QByteArray> names;
    std::vector<zarn_partner> records;
    for (const QJsonValue& element : partnersArray) {
      if (!element.isObject()) continue;
      const QJsonObject partner = element.toObject();
      const int id = partner.value(QStringLiteral("singerId")).toInt(0);
      names.push_back(partner.value(QStringLiteral("singer")).toString().toUtf8());
      // A guest keeps -1, a known singer gets the new id and an unknown one 0, with the saved name
      // in all three cases. The name pointer is filled in later.
      records.push_back({id == -1 ? -1 : prepared.singerIdMap.value(id, 0), nullptr});
    }
    if (records.size() > 4) return failure(QStringLiteral("Could not restore performance history partners"));
    if (!records.empty()) {
      // Pointers are taken only now that `names` has stopped growing; both vectors were filled
      // together, so equal indexes belong to one partner.
      for (size_t i = 0; i < records.size(); ++i) records[i].name = names[i].constData();
      if (zarn_core_restore_history_partners(core, last, records.data(), static_cast<int32_t>(records.size())) == 0)
        return failure(QStringLiteral("Could not restore performance history partners"));
    }
    if (!restoreArchiveIdentity(core, ArchiveKind::History, last, entry, QStringLiteral("archiveMembers")))
      return failure(QStringLiteral("Could not restore historical archive identity"));
    ++prepared.historyCount;
  }
  return {};
}

// Finds the index to import: the directory itself when it holds a manifest, else the generation
// its current.txt names. "generations/12" followed by a newline is trimmed and gives that folder
// below the directory; "../12" does not match and gives an empty path.
QString generationFolder(const QString& indexDirectory) {
  const QDir root(indexDirectory);
  if (QFileInfo(root.filePath(QStringLiteral("manifest.json"))).isFile()) return root.absolutePath();
  QFile pointer(root.filePath(QStringLiteral("current.txt")));
  if (!pointer.open(QIODevice::ReadOnly)) return {};
  const QString relative = QString::fromUtf8(pointer.read(256)).trimmed();
  static const QRegularExpression kPointer(QStringLiteral("^generations/[0-9]{1,40}$"));
  if (!kPointer.match(relative).hasMatch()) return {};
  return root.filePath(relative);
}

}  // namespace

// Singer id -1 marks a guest, kept by name; other ids go through the map. With 7 mapped to 1,
// partners 7 and -1 named "Sam" give ids {1} and guest "Sam". An unknown id becomes 0 and keeps
// its place, and of several guests the last name stays.
PartnerList decodePartnerList(const QJsonValue& value, const QHash<int, int>& singerIdMap) {
  PartnerList partners;
  for (const QJsonValue& element : value.toArray()) {
    if (!element.isObject()) continue;
    const QJsonObject partner = element.toObject();
    const int id = partner.value(QStringLiteral("singerId")).toInt(0);
    if (id == -1) {
      partners.guestName = partner.value(QStringLiteral("singer")).toString();
    } else {
      partners.ids.push_back(singerIdMap.value(id, 0));
    }
  }
  return partners;
}

PreparedRecovery::~PreparedRecovery() { zarn_core_free(core); }

// The holder forgets the core, so its destructor cannot free what the caller now owns.
zarn_core* PreparedRecovery::takeCore() {
  zarn_core* taken = core;
  core = nullptr;
  return taken;
}

// The first candidate that is an existing folder wins, so their order matters. `documentFolder` is
// only tested for being blank: with a saved folder and no usable candidate the restore stops, and
// with none saved it goes on without a library.
MediaFolderChoice chooseRecoveryMediaFolder(const QString& documentFolder, const QStringList& candidates) {
  for (const QString& candidate : candidates)
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) return {candidate, {}};
  if (!documentFolder.trimmed().isEmpty())
    return {{}, QStringLiteral("Saved session protected: reconnect the media folder before restoring")};
  return {};
}

int importIndexTracks(zarn_core* core, const QString& indexDirectory) {
  const QString generation = generationFolder(indexDirectory);
  if (generation.isEmpty()) return 0;
  zarn_index_import_outcome outcome{};
  const uint32_t songs = zarn_core_import_index_generation_outcome(core, QFile::encodeName(generation).constData(),
                                                                   nullptr, nullptr, &outcome);
  return outcome.succeeded == 1 ? static_cast<int>(songs) : 0;
}

// Answers a song id; callers take 0 or less as unresolved. The closest match is tried first: the
// exact path, then the file name, then adding the file from disk. An entry without a path can only
// be found by id.
int resolveRecoveryMedia(zarn_core* core, const QJsonObject& entry) {
  const QString path = entry.value(QStringLiteral("path")).toString();
  if (path.isEmpty()) return songById(core, entry);
  const QByteArray pathBytes = path.toUtf8();
  if (const int byPath = zarn_core_find_song_by_path(core, pathBytes.constData()); byPath > 0) return byPath;
  const bool hasProvider = entry.contains(QStringLiteral("ruzazidProvider"));
  const QString provider = entry.value(QStringLiteral("ruzazidProvider")).toString().toUpper();
  const QString fileName = QFileInfo(path).fileName();
  if (!fileName.isEmpty()) {
    const int count = zarn_core_song_count(core);
    for (int i = 0; i < count; ++i) {
      if (hasProvider && !provider.isEmpty() && coreText(zarn_core_song_provider(core, i)).toUpper() != provider)
        continue;
      // Finds media whose folder changed: a saved /old/Song.zip matches /new/song.ZIP. Among equal
      // names the first in library order is taken.
      if (QFileInfo(coreText(zarn_core_song_path(core, i))).fileName().compare(fileName, Qt::CaseInsensitive) == 0)
        return zarn_core_song_id(core, i);
    }
  }
  if (!usableFile(path)) return 0;
  const QByteArray title = entry.value(QStringLiteral("title")).toString().toUtf8();
  const QByteArray artist = entry.value(QStringLiteral("artist")).toString().toUtf8();
  const QByteArray suffix = QFileInfo(path).suffix().toUtf8();
  const QByteArray providerBytes = entry.value(QStringLiteral("ruzazidProvider")).toString().toUtf8();
  return zarn_core_add_song_file(core, pathBytes.constData(), title.constData(), artist.constData(),
                                 suffix.constData(), hasProvider ? providerBytes.constData() : nullptr);
}

QVariantMap prepareRecoveryCandidate(const QJsonObject& document, PreparedRecovery& prepared,
                                     const QString& indexDirectory, const QStringList& candidateFolders,
                                     const std::atomic_bool& shuttingDown) {
  const MediaFolderChoice choice =
      chooseRecoveryMediaFolder(document.value(QStringLiteral("mediaFolder")).toString(), candidateFolders);
  if (!choice.error.isEmpty()) return failure(choice.error);
  // Overwrites the pointer without freeing, so `prepared` must come in without a core.
  prepared.core = zarn_core_create();
  if (prepared.core == nullptr) return failure(kPrepareFailed);
  if (!choice.folder.isEmpty()) {
    prepared.libraryFromIndex = importIndexTracks(prepared.core, indexDirectory) > 0;
    if (!prepared.libraryFromIndex) {
      // Starts over with an empty core so that nothing a failed import left behind can match the
      // saved entries.
      zarn_core_free(prepared.core);
      prepared.core = zarn_core_create();
      if (prepared.core == nullptr) return failure(kPrepareFailed);
    }
  }
  QVariantMap result = prepareRecoverySingers(prepared.core, document.value(QStringLiteral("singers")).toArray(),
                                              prepared, shuttingDown);
  if (result.isEmpty()) result = prepareRecoveryQueue(prepared.core, document, prepared, shuttingDown);
  if (result.isEmpty())
    result = prepareRecoveryHistory(prepared.core, document.value(QStringLiteral("history")).toArray(), prepared,
                                    shuttingDown);
  if (!result.isEmpty()) return result;
  zarn_core_set_music_volume(prepared.core, document.value(QStringLiteral("musicVolume")).toDouble(0.85));
  // Comes after the restore calls so that nothing they may have recorded there remains.
  zarn_core_clear_operator_history(prepared.core);
  // Success carries no "error" key; the folder is empty when the document named none and no
  // candidate existed.
  return {{QStringLiteral("mediaFolder"), choice.folder}};
}

}  // namespace zarn::recovery
