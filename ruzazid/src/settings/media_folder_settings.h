// The media folder settings record: every folder that holds karaoke media,
// the active ones (indexed and searched) and the primary folder. Native
// keys in group `library`; portable section "media". Reading folds the
// older single-folder layout into the lists. Pure value functions.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "settings/portable_members.h"

namespace zarn::qtquick {

struct MediaFolderSettings {
  QString mediaFolder;
  QStringList folders;
  QStringList activeFolders;
};

// Both lists come out normalised, a read single folder is in `folders`,
// and `mediaFolder` is the first active folder, else the first folder,
// else the single folder.
MediaFolderSettings readMediaFolderSettings(const QSettings& store, const MediaFolderSettings& current);
void writeMediaFolderSettings(QSettings& store, const MediaFolderSettings& settings);

// A list member that the section lacks leaves its list. The single folder
// is taken only when the path check accepts it (no check: kept as it is).
MediaFolderSettings readMediaFolderPortableSection(const QJsonObject& section, const QString& platformKey,
                                                   const MediaFolderSettings& current,
                                                   const PortablePathCheck& pathCheck);
// "folder", "folders", "activeFolders" and "foldersByPlatform"; a single
// folder the check refuses is written as empty text.
QJsonObject writeMediaFolderPortableSection(const MediaFolderSettings& settings, const QString& platformKey,
                                            const PortablePathCheck& pathCheck);

}  // namespace zarn::qtquick
