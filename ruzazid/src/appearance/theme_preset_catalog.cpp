/*
 * Builds the theme preset catalogue: the bundled JSON is the base, and user presets from the
 * config and data folders are laid over it by id. themePresetCatalog loads it on first use and
 * keeps it, and the id list is derived from that kept object, so files added later show up after a
 * restart. User files that cannot be used are skipped silently, while an unusable bundled document
 * ends the process. With equal ids the later folder or file wins, even over a built-in preset.
 */
#include "appearance/theme_preset_catalog.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

#include "zarn/platform/bounded_read.h"

namespace zarn::qtquick {
namespace {

constexpr quint64 kUserPresetLimit = 1024 * 1024;
constexpr const char* kSchema = "zarn.theme.preset";

// Fixes the order in which themePresetIdList puts these ids; an id the catalogue lacks is left out
// there.
const char* const kBuiltInOrder[] = {
    "default",   "zarnDark",   "winamp",   "fifties",        "cassette",  "knightRider", "knightRiderSteel",
    "miamiVice", "simpsons",   "strangerThings", "lcars",    "starTrek",  "matrix",      "windowsXP",
    "windows7",  "windows10",  "windows11", "macAqua",       "midnight",  "stage",       "graphite",
    "ocean",     "sunset",     "monochrome"};

void acceptCandidate(QJsonObject& presets, const QJsonValue& id, const QString& fallbackId,
                     const QJsonObject& candidate) {
  // The fallback serves only when "id" is not a string. A string that fails validation rejects the
  // preset instead of falling back.
  const QString trimmed = (id.isString() ? id.toString() : fallbackId).trimmed();
  if (!isValidThemePresetId(trimmed) || !candidate.value(QStringLiteral("skin")).isObject()) return;
  presets.insert(trimmed, candidate);
}

void mergeFile(QJsonObject& presets, const QString& path) {
  // Only regular files, and never more than the limit: a FIFO or a huge
  // file named *.json cannot stall or swell the start.
  auto bytes = platform::readBoundedFile(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                         kUserPresetLimit);
  if (!bytes) return;
  const std::string& text = bytes.value();
  // The parser reads straight from `bytes`, which therefore has to outlive this statement.
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  if (!document.isObject()) return;
  const QJsonObject object = document.object();
  // Two layouts are accepted: one preset carrying the schema name, or an object whose members are
  // presets keyed by id.
  if (object.value(QStringLiteral("schema")) == QLatin1String(kSchema)) {
    const QString fileName = QFileInfo(path).fileName();
    // The fallback id is the file name up to its first dot, so "neon.v2.json" gives "neon".
    acceptCandidate(presets, object.value(QStringLiteral("id")), fileName.section(QLatin1Char('.'), 0, 0), object);
    return;
  }
  for (auto member = object.begin(); member != object.end(); ++member) {
    if (!member.value().isObject()) continue;
    const QJsonObject candidate = member.value().toObject();
    acceptCandidate(presets, candidate.value(QStringLiteral("id")), member.key(), candidate);
  }
}

QStringList userThemeFolders() {
  QStringList folders;
  // The data folder comes second, so its presets replace those of the config folder. If both
  // locations are the same path, it is walked once.
  for (const auto location : {QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
  }
  return folders;
}

}  // namespace

bool isValidThemePresetId(const QString& id) {
  // One to 64 characters, starting with a letter.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]{0,63}$"));
  return pattern.match(id).hasMatch();
}

QJsonObject mergeUserThemePresets(QJsonObject presets, const QStringList& folders) {
  for (const QString& folder : folders) {
    QStringList files;
    QDirIterator walk(folder + QStringLiteral("/themes"), {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) files.append(walk.next());
    // A clash of ids inside one folder is settled the same way every start.
    std::sort(files.begin(), files.end());
    // Files merge in sorted path order, so the last path holding an id supplies the preset.
    for (const QString& file : files) mergeFile(presets, file);
  }
  return presets;
}

QStringList themePresetIdList(const QJsonObject& presets) {
  QStringList ids;
  for (const char* id : kBuiltInOrder) {
    if (presets.contains(QLatin1String(id))) ids.append(QString::fromLatin1(id));
  }
  QStringList others = presets.keys();
  // Ids that differ only in case compare equal, and the stable sort leaves them in the order
  // keys() gave.
  std::stable_sort(others.begin(), others.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  for (const QString& id : others) {
    if (id != QLatin1String("custom") && !ids.contains(id)) ids.append(id);
  }
  // Always last and always present, even without a preset of that name; the loop above skips it to
  // avoid a duplicate.
  ids.append(QStringLiteral("custom"));
  return ids;
}

QJsonObject loadThemePresetDocument() {
  QFile file(QStringLiteral(":/themes/presets.json"));
  if (!file.open(QIODevice::ReadOnly)) qFatal("Cannot open bundled Theme presets");
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  // The "default" preset is required; qFatal does not return, so the merge below starts from a
  // complete base.
  if (!document.isObject() || !document.object().contains(QStringLiteral("default"))) {
    qFatal("Invalid bundled Theme presets");
  }
  return mergeUserThemePresets(document.object(), userThemeFolders());
}

const QJsonObject& themePresetCatalog() {
  static const QJsonObject catalog = loadThemePresetDocument();
  return catalog;
}

QStringList themePresetCatalogIds() {
  // Calling themePresetCatalog here triggers the load if nothing has used the catalogue yet.
  static const QStringList ids = themePresetIdList(themePresetCatalog());
  return ids;
}

}  // namespace zarn::qtquick
