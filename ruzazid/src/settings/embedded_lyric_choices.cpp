/*
 * Keeps one small JSON record per media file under a hashed settings key, and copies the whole
 * group to and from one JSON object. viewOf reduces a record to a summary, and the library check
 * on summaries decides what may be saved, exported or imported. A save writes and syncs first,
 * then runs the caller's commit step, and undoes the write when either fails. An import checks the
 * complete object before it touches the store.
 */
#include "settings/embedded_lyric_choices.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <vector>

#include "settings/portable_members.h"
#include "settings/settings_store.h"
#include "zarn/lyric_records.h"

namespace zarn::qtquick {
namespace {

const QString kPrefix = QStringLiteral("lyrics/records/");

// Holds the texts the summary points into.
struct RecordView {
  // The summary keeps raw pointers into these two buffers. Copying or moving a QByteArray shares
  // its data, so the pointers survive both, but changing either text after viewOf would leave them
  // stale.
  QByteArray key;
  QByteArray kind;
  LyricRecordSummary summary{};
};

RecordView viewOf(const QString& key, const QJsonObject& record) {
  RecordView view;
  view.key = key.toUtf8();
  const QJsonValue kind = record.value(QStringLiteral("kind"));
  const QJsonValue language = record.value(QStringLiteral("language"));
  const QJsonValue description = record.value(QStringLiteral("description"));
  view.kind = kind.toString().toUtf8();
  view.summary.key = view.key.constData();
  view.summary.keyLength = static_cast<uint64_t>(view.key.size());
  view.summary.kind = view.kind.constData();
  view.summary.kindLength = static_cast<uint64_t>(view.kind.size());
  // Counted in UTF-16 units, while the key and kind lengths are UTF-8 bytes: "é" counts 1 here and
  // 2 there.
  view.summary.languageLength = static_cast<uint64_t>(language.toString().size());
  view.summary.compactSize = static_cast<uint64_t>(QJsonDocument(record).toJson(QJsonDocument::Compact).size());
  view.summary.memberCount = static_cast<uint32_t>(record.size());
  // toString() gives an empty text for a number as well as for "", so these bits tell a wrong type
  // from an empty string.
  uint32_t strings = 0;
  if (kind.isString()) strings |= ZARN_LYRIC_RECORD_KIND_STRING;
  if (language.isString()) strings |= ZARN_LYRIC_RECORD_LANGUAGE_STRING;
  if (description.isString()) strings |= ZARN_LYRIC_RECORD_DESCRIPTION_STRING;
  view.summary.stringMembers = strings;
  return view;
}

// The child keys of the group, without entering it (the store may be
// const and shared by a caller's pass).
QStringList childKeys(const QSettings& store) {
  QStringList keys;
  const QStringList all = store.allKeys();
  for (const QString& key : all) {
    // Deeper keys are skipped: "lyrics/records/a" gives "a", "lyrics/records/a/b" gives nothing.
    if (key.startsWith(kPrefix) && key.indexOf(QLatin1Char('/'), kPrefix.size()) < 0) keys.append(key.mid(kPrefix.size()));
  }
  return keys;
}

}  // namespace

QString embeddedLyricChoiceKey(const QString& mediaPath) {
  // Cleaning makes "/m/x/../a.mp4" and "/m/a.mp4" share one key. Symbolic links are not resolved,
  // and a relative path depends on the working directory.
  const QString path = QDir::cleanPath(QFileInfo(mediaPath).absoluteFilePath());
  return kPrefix + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray lyricChoiceRecordBytes(const QJsonObject& record) {
  const RecordView view = viewOf(QString(), record);
  if (!zarn_lib_lyric_record_summary_check(&view.summary, 1, false)) return {};
  // QJsonObject keeps its members sorted, so the compact text is in
  // alphabetical order.
  return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

bool saveEmbeddedLyricChoice(QSettings& store, const QString& key, const std::optional<QJsonObject>& record,
                             const std::function<bool()>& commit) {
  if (!key.startsWith(kPrefix) || !commit || !isSha256Hex(key.mid(kPrefix.size()))) return false;
  QByteArray bytes;
  // Taken before the write, since the undo must remove a new key but restore an old one.
  const bool existed = store.contains(key);
  if (record) {
    bytes = lyricChoiceRecordBytes(*record);
    if (bytes.isEmpty()) return false;
    // Only a new key is held to the limit; with 4096 children a stored choice can still be
    // replaced or removed.
    if (!existed && childKeys(store).size() >= kLyricChoiceLimit) return false;
  }
  const QVariant previous = store.value(key);

  if (record) {
    writeSettingIfChanged(store, key, bytes);
  } else {
    store.remove(key);
  }
  store.sync();
  if (store.status() == QSettings::NoError) {
    bool committed = false;
    // A throwing commit counts as a failed one, so the undo below still runs.
    try {
      committed = commit();
    } catch (...) {
      committed = false;
    }
    if (committed) return true;
  }
  if (existed) {
    store.setValue(key, previous);
  } else {
    store.remove(key);
  }
  store.sync();
  return false;
}

QJsonObject exportLyricSelections(const QSettings& store) {
  QJsonObject selections;
  const QStringList keys = childKeys(store);
  if (keys.size() > kLyricChoiceLimit) return selections;
  for (const QString& child : keys) {
    if (!isSha256Hex(child)) continue;
    const QJsonDocument document = QJsonDocument::fromJson(store.value(kPrefix + child).toByteArray());
    // The same check as a save, so a stored record that no longer passes is left out.
    if (!document.isObject() || lyricChoiceRecordBytes(document.object()).isEmpty()) continue;
    selections.insert(child, document.object());
  }
  return selections;
}

bool importLyricSelections(QSettings& store, const QJsonValue& selections) {
  if (selections.isUndefined()) return true;
  if (!selections.isObject()) return false;
  const QJsonObject object = selections.toObject();
  if (object.size() > kLyricChoiceLimit) return false;

  std::vector<RecordView> views;
  views.reserve(static_cast<size_t>(object.size()));
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    if (!it.value().isObject()) return false;
    views.push_back(viewOf(it.key(), it.value().toObject()));
  }
  // The check wants one contiguous array. The copies still point into views, which must outlive
  // the call.
  std::vector<LyricRecordSummary> summaries;
  summaries.reserve(views.size());
  for (const RecordView& view : views) summaries.push_back(view.summary);
  // An empty object skips the check, and the loop below then clears the group.
  if (!summaries.empty() && !zarn_lib_lyric_record_summary_check(summaries.data(), summaries.size(), true)) {
    return false;
  }

  // childKeys returns its own list, so removing keys during the loop does not disturb it.
  for (const QString& child : childKeys(store)) {
    if (!object.contains(child)) store.remove(kPrefix + child);
  }
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    writeSettingIfChanged(store, kPrefix + it.key(),
                          QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
  }
  store.sync();
  return store.status() == QSettings::NoError;
}

}  // namespace zarn::qtquick
