/*
 * Loads and saves the media folder record in two forms, the native store and a portable JSON
 * section. Both readers start from a copy of the current record, normalise the lists they read,
 * append the single folder to `folders` when it is absent there, and finish by letting
 * primaryFolder recompute `mediaFolder`. That step has to come last, since it looks at the
 * finished lists. The writers pass the lists on as they stand; the portable one also runs the
 * single folder through the path check.
 */
#include "settings/media_folder_settings.h"

#include <QDir>
#include <QJsonArray>

#include "library/media_folder_paths.h"
#include "settings/settings_store.h"

namespace zarn::qtquick {
namespace {

const QString kFolderKey = QStringLiteral("library/mediaFolder");
const QString kFoldersKey = QStringLiteral("library/mediaFolders");
const QString kActiveFoldersKey = QStringLiteral("library/activeMediaFolders");

// The fallback is reached only with both lists empty. Both readers add a non-empty single folder
// to `folders` first, so in that case the fallback they pass is itself empty.
QString primaryFolder(const MediaFolderSettings& settings, const QString& fallback) {
  if (!settings.activeFolders.isEmpty()) return settings.activeFolders.first();
  if (!settings.folders.isEmpty()) return settings.folders.first();
  return fallback;
}

}  // namespace

MediaFolderSettings readMediaFolderSettings(const QSettings& store, const MediaFolderSettings& current) {
  MediaFolderSettings settings = current;
  settings.mediaFolder = storedText(store, kFolderKey, current.mediaFolder);
  settings.folders = normalizeMediaFolderPaths(storedStringList(store, kFoldersKey, {}));
  // The key itself is asked for, because a stored but empty active list must stay empty, while a
  // missing one lets the single folder become active.
  const bool activeListStored = store.contains(kActiveFoldersKey);
  settings.activeFolders = normalizeMediaFolderPaths(storedStringList(store, kActiveFoldersKey, {}));
  const QString legacy = normalizeMediaFolderPath(settings.mediaFolder);
  if (!legacy.isEmpty() && !settings.folders.contains(legacy)) settings.folders.append(legacy);
  // A store from before the active list makes its one folder active.
  if (!activeListStored && !legacy.isEmpty()) settings.activeFolders.append(legacy);
  // With "/a" stored as the single folder and "/b" alone in both lists, `folders` becomes "/b",
  // "/a" and the primary folder is "/b".
  settings.mediaFolder = primaryFolder(settings, legacy);
  return settings;
}

void writeMediaFolderSettings(QSettings& store, const MediaFolderSettings& settings) {
  writeSettingIfChanged(store, kFolderKey, settings.mediaFolder);
  writeSettingIfChanged(store, kFoldersKey, settings.folders);
  writeSettingIfChanged(store, kActiveFoldersKey, settings.activeFolders);
}

MediaFolderSettings readMediaFolderPortableSection(const QJsonObject& section, const QString& platformKey,
                                                   const MediaFolderSettings& current,
                                                   const PortablePathCheck& pathCheck) {
  MediaFolderSettings settings = current;
  const QJsonValue platformFolder =
      portableSection(section, QStringLiteral("foldersByPlatform")).value(platformKey);
  const QJsonValue folder = section.value(QStringLiteral("folder"));
  // The current folder can also be the candidate, pass the check and be cleaned. It must not count
  // as taken then, or a document that names no folder would make it active.
  const bool fromSection = platformFolder.isString() || folder.isString();
  const QString candidate =
      (platformFolder.isString() ? platformFolder.toString()
                                 : folder.isString() ? folder.toString() : current.mediaFolder)
          .trimmed();
  bool taken = false;
  if (pathCheck && pathCheck(candidate)) {
    settings.mediaFolder = QDir::cleanPath(candidate);
    taken = fromSection;
  }

  if (section.value(QStringLiteral("folders")).isArray()) {
    settings.folders = normalizeMediaFolderPaths(readJsonStringArray(section, QStringLiteral("folders")));
  }
  // An empty array counts as given too: it clears the active list and keeps the single folder from
  // being added to it below.
  const bool activeListGiven = section.value(QStringLiteral("activeFolders")).isArray();
  if (activeListGiven) {
    settings.activeFolders = normalizeMediaFolderPaths(readJsonStringArray(section, QStringLiteral("activeFolders")));
  }
  const QString single = settings.mediaFolder;
  if (!single.isEmpty() && !settings.folders.contains(single)) settings.folders.append(single);
  // A document that gives only its single folder (an older layout) makes it
  // active; the kept active list is not touched otherwise.
  if (!activeListGiven && taken && !single.isEmpty() && !settings.activeFolders.contains(single)) {
    settings.activeFolders.append(single);
  }
  settings.mediaFolder = primaryFolder(settings, single);
  return settings;
}

QJsonObject writeMediaFolderPortableSection(const MediaFolderSettings& settings, const QString& platformKey,
                                            const PortablePathCheck& pathCheck) {
  const QString folder =
      pathCheck && pathCheck(settings.mediaFolder) ? QDir::cleanPath(settings.mediaFolder.trimmed()) : QString();
  // The same folder text goes out twice, plainly and under the platform key. The reader prefers
  // the entry for its own platform and falls back to "folder".
  return QJsonObject{{QStringLiteral("folder"), folder},
                     {QStringLiteral("folders"), QJsonArray::fromStringList(settings.folders)},
                     {QStringLiteral("activeFolders"), QJsonArray::fromStringList(settings.activeFolders)},
                     {QStringLiteral("foldersByPlatform"), QJsonObject{{platformKey, folder}}}};
}

}  // namespace zarn::qtquick
