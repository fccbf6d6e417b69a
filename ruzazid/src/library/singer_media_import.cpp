/*
 * Takes each dropped value through the same steps: local path, file check, suffix check, lookup by
 * path, and an add only when the lookup finds nothing. A value that fails a step is skipped
 * without a message, so songIds can be shorter than the input. The shutdown flag is read between
 * files, and songs taken before it was set stay in the answer.
 */
#include "library/singer_media_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include "library/media_provider_code.h"
#include "playback/ultrastar_preparation.h"
#include "zarn/core.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {

namespace {

QString localPathOf(const QVariant& value) {
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return {};
  const QUrl url(text);
  if (url.isValid() && url.isLocalFile()) return url.toLocalFile();
  // A one-letter scheme is let through as a plain path: "x:song.mp3" parses with scheme "x" but is
  // kept as text.
  if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) return {};  // http: and the like
  return text;
}

// A regular file reached without a link at its last step, and readable.
bool readableRegularFile(const QString& path) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return QFileInfo(path).isReadable();
}

}  // namespace

QSet<QString> importableSongExtensions() {
  QSet<QString> extensions;
  // The core's list has no count; the first empty extension ends it.
  for (uint64_t n = 0;; ++n) {
    const QString extension = QString::fromUtf8(zarn_song_media_extension(n)).toLower();
    if (extension.isEmpty()) break;
    extensions.insert(extension);
  }
  return extensions;
}

QVariantMap importSingerMediaJob(zarn_core* core, const QVariantList& paths, const QSet<QString>& extensions,
                                 const std::atomic_bool& shuttingDown) {
  int added = 0;
  QVariantList songIds;
  for (const QVariant& value : paths) {
    if (shuttingDown.load()) break;
    const QString given = localPathOf(value);
    if (given.isEmpty() || !readableRegularFile(given)) continue;
    // The library keys songs by absolute path.
    const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool songText = suffix == QLatin1String("txt");
    // A ".txt" is judged by its content check alone, even if the extension set should hold "txt".
    if (songText ? !isAcceptedMediaFile(path) : !extensions.contains(suffix)) continue;
    const QByteArray native = path.toUtf8();
    int id = zarn_core_find_song_by_path(core, native.constData());
    // A song already known keeps its data, and its tags are not read again.
    if (id <= 0) {
      const std::optional<QByteArray> provider = mediaProviderCode(path);
      // A song text keeps the format the core reads from it.
      const QByteArray format = songText ? QByteArray() : suffix.toUtf8();
      // Null tells the core there is no provider code, while an empty text passes on that the code
      // was unusable.
      id = zarn_core_add_song_file(core, native.constData(), "", "", format.constData(),
                                   provider ? provider->constData() : nullptr);
      if (id <= 0) continue;
      ++added;
    }
    // A file given twice is listed twice but adds to the count once, as the second lookup finds
    // the song.
    songIds.append(id);
  }
  return {{QStringLiteral("added"), added}, {QStringLiteral("songIds"), songIds}};
}

}  // namespace zarn::qtquick
