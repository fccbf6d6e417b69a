/*
 * Gathers, reads and saves soundboard carts, translating between the resource paths kept in the
 * sets file and the local copies that are played. On the way in, `collectDefaultCarts` supplies
 * the raw bytes and `parseCartSets` turns them into parallel lists, sending built-in paths through
 * the resolver. On the way out, `serializeCartSets` reverses that mapping and `writeCartSetsFile`
 * stores the bytes. The writer also uses the parser to judge the file it is about to replace, so
 * tightening the parser's rules means more existing files get moved aside. The only changing state
 * held between calls is the verified stamp, guarded by a mutex.
 */
#include "music/cart_sets_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

#include "zarn/platform/bounded_read.h"
#include "zarn/platform/durable_file.h"
#include "zarn/platform/per_user_folder.h"
#include "zarn/platform/regular_file.h"
#include "zarn/setting_limits.h"

namespace zarn::qtquick {
namespace {

std::string nativeName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// False for empty text as well. The parser and the serializer both test cart names with this, so
// they agree on which names are acceptable.
bool hasNonSpace(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// The stamp of the sets file this process last wrote or found readable, so
// a save does not read the previous file back each time.
struct VerifiedFile {
  QString path;
  platform::FileStamp stamp;
};
// Guards `verifiedFile` alone. Both users take the file's stamp before locking, so disk access
// does not hold up another thread.
QMutex verifiedMutex;
// Holds a single entry, so saving to a second path forgets the first, which then has to be read
// back again before its next save.
std::optional<VerifiedFile> verifiedFile;

// Empty when the file cannot be opened, which both callers treat as not verified.
std::optional<platform::FileStamp> stampOf(const QString& path) {
  auto file = platform::RegularFile::open(nativeName(path), false);
  if (!file) return std::nullopt;
  return file.value().stamp();
}

// Called after a successful write, so the stamp describes the new file. If no stamp can be taken
// the old entry is dropped, and the next save falls back to a full read.
void rememberVerified(const QString& path) {
  const auto stamp = stampOf(path);
  QMutexLocker lock(&verifiedMutex);
  if (stamp) verifiedFile = VerifiedFile{path, *stamp};
  else verifiedFile.reset();
}

// Path and stamp must both match. A false answer does not mean the file is bad, only that
// `readsBack` has to decide.
bool knownReadable(const QString& path) {
  const auto stamp = stampOf(path);
  QMutexLocker lock(&verifiedMutex);
  return stamp && verifiedFile && verifiedFile->path == path && verifiedFile->stamp == *stamp;
}

// Whether the file at `path` (which exists) would load as saved sets.
bool readsBack(const QString& path) {
  auto bytes = platform::readBoundedFile(nativeName(path), kCartSetsFileLimit, {false, {}});
  if (!bytes) return false;
  const QByteArray data(bytes.value().data(), static_cast<qsizetype>(bytes.value().size()));
  // The resolver returns its argument unchanged: where a built-in resolves to has no bearing on
  // validity, so checking a file makes no cache copies.
  return parseCartSets(data, [](const QString& resource) { return resource; }).valid;
}

// For `soundboard-sets.json` this gives `soundboard-sets.unreadable-<UTC time>.json`, then the
// same stem with `-2`, `-3` and so on while the name is taken.
QString asidePath(const QString& path) {
  const QFileInfo info(path);
  const QString stem = info.completeBaseName() + QStringLiteral(".unreadable-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString candidate = info.dir().filePath(stem + QStringLiteral(".json"));
  // `exists` follows links and is false for one whose target is gone, so links are tested
  // separately to keep such a name from being chosen.
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
    candidate = info.dir().filePath(QStringLiteral("%1-%2.json").arg(stem).arg(n));
  return candidate;
}

void appendJsonString(QByteArray& out, const QString& text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  const QByteArray utf8 = text.toUtf8();
  // Working on UTF-8 bytes is sound because the bytes of a multi-byte character are 0x80 or above
  // and cannot look like a quote or a backslash. The unsigned cast matters: where char is signed,
  // those bytes would be negative and pass for control characters.
  const bool plain = std::none_of(utf8.cbegin(), utf8.cend(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  if (plain) {
    out += utf8;
    out += '"';
    return;
  }
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[(c >> 4) & 0xf];
          out += hex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

QStringList cartMediaNameFilters() {
  QStringList filters;
  const int count = zarn_constant_fourteen();
  for (int n = 0; n < count; ++n)
    filters.append(QStringLiteral("*.%1").arg(QString::fromLatin1(zarn_soundboard_extension(n))));
  return filters;
}

// The test looks at the name alone and does not touch the disk. `Song.MP3` has the suffix `mp3`
// and is looked up as `*.mp3`; a name without a suffix is refused.
bool isCartMediaPath(const QString& path) {
  static const QStringList filters = cartMediaNameFilters();
  const QString suffix = QFileInfo(path).suffix().toLower();
  return !suffix.isEmpty() && filters.contains(QStringLiteral("*.") + suffix);
}

// Built on first use and then constant, so the reference stays valid and may be read from several
// threads. The table order is the order in which `collectDefaultCarts` lists the carts.
const QList<BuiltinCart>& builtinCarts() {
  static const QList<BuiltinCart> carts = [] {
    const char* table[][2] = {
        {"Applause", "applause.mp3"},       {"Big Cheer", "cheer-whistle.mp3"},
        {"Crowd Laugh", "crowd-laugh.mp3"}, {"Boo", "boo.mp3"},
        {"Sad Trombone", "sad-trombone.mp3"}, {"Rimshot", "rimshot.mp3"},
        {"Wrong", "wrong-answer.mp3"},      {"Buzzer", "buzzer.mp3"},
        {"Correct", "correct-answer.mp3"},  {"Achievement", "achievement.mp3"},
        {"Coin", "coin.mp3"},               {"Level Up", "level-complete.mp3"},
        {"Pop", "pop-alert.mp3"},           {"Bell", "bell.mp3"},
        {"Clown Horn", "clown-horn.mp3"},   {"Whistle", "cartoon-whistle.mp3"},
        {"Camera", "camera.mp3"},           {"Magic", "magic.mp3"},
        {"Punch", "punch.mp3"},             {"Countdown", "countdown.mp3"},
    };
    QList<BuiltinCart> list;
    for (const auto& row : table)
      list.append({QString::fromLatin1(row[0]), QLatin1String(kBuiltinCartPrefix) + QString::fromLatin1(row[1])});
    return list;
  }();
  return carts;
}

// Checks the prefix only; a path that names no existing resource still counts as built-in.
bool isBuiltinCartSource(const QString& source) { return source.startsWith(QLatin1String(kBuiltinCartPrefix)); }

// An unset or blank variable gives an empty string, which the location functions take as a request
// for the normal user folders.
QString soundboardDataRoot() { return QString::fromLocal8Bit(qgetenv("ZARN_UI_SMOKE_DATA_ROOT")).trimmed(); }

QString soundboardSetsFilePath() {
  const QString root = soundboardDataRoot();
  const QString folder =
      root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : root;
  return QDir(folder).filePath(QStringLiteral("soundboard-sets.json"));
}

QString soundboardFolder() {
  const QString root = soundboardDataRoot();
  QString folder;
  if (!root.isEmpty()) {
    folder = QDir(root).filePath(QStringLiteral("custom-soundboard"));
  } else {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) music = QDir::home().filePath(QStringLiteral("Music"));
    folder = QDir(music).filePath(QStringLiteral("Zarn Soundboard"));
  }
  QDir().mkpath(folder);
  return folder;
}

QString builtinCartCacheFolder() {
  const QString root = soundboardDataRoot();
  if (!root.isEmpty()) return QDir(root).filePath(QStringLiteral("cache/soundboard"));
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!cache.isEmpty()) return QDir(cache).filePath(QStringLiteral("soundboard"));
  // Never a shared temporary folder: another user could plant a file of
  // equal size there, which the reuse rule would play.
  auto runtime = platform::perUserTemporaryFolder();
  if (!runtime) return {};
  return QDir(QFile::decodeName(runtime.value().c_str())).filePath(QStringLiteral("soundboard"));
}

QString materializeBuiltinCart(const QString& resourcePath) {
  QFile resource(resourcePath);
  if (!isBuiltinCartSource(resourcePath) || !resource.open(QIODevice::ReadOnly)) return {};
  const QString folder = builtinCartCacheFolder();
  if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
  const QString target = QDir(folder).filePath(QFileInfo(resourcePath).fileName());
  const QFileInfo existing(target);
  // A size match avoids reading the resource again. A link, or a copy of another size, falls
  // through to being written anew.
  if (existing.isFile() && !existing.isSymLink() && existing.size() == resource.size()) return target;
  const QByteArray bytes = resource.readAll();
  // `readAll` signals an error only by returning fewer bytes, so the count is compared before a
  // partial clip can be stored.
  if (bytes.size() != resource.size()) return {};
  if (!platform::replaceFile(nativeName(target), std::string_view(bytes.constData(), bytes.size()))) return {};
  return target;
}

// Cancellation returns what has been gathered so far, with names and paths still of equal length
// but `savedSets` empty. Nothing in the result marks it as partial, so the caller has to consult
// its own cancel state.
DefaultCartSource collectDefaultCarts(const QString& folder, const QString& setsFilePath, const CartResolver& resolver,
                                      const CancelTest& cancelled) {
  DefaultCartSource result;
  const auto stop = [&cancelled] { return cancelled && cancelled(); };
  for (const BuiltinCart& cart : builtinCarts()) {
    if (stop()) return result;
    const QString local = resolver ? resolver(cart.resourcePath) : QString();
    result.names.append(cart.name);
    result.paths.append(local.isEmpty() ? cart.resourcePath : local);
  }
  if (!folder.isEmpty()) {
    const QFileInfoList files =
        QDir(folder).entryInfoList(cartMediaNameFilters(), QDir::Files | QDir::Readable | QDir::NoSymLinks,
                                   QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
      if (stop()) return result;
      if (!file.isFile() || file.isSymLink() || !file.isReadable()) continue;
      QString name = file.completeBaseName();
      // Builds the label from the file name: `big-crowd_roar.mp3` becomes `big crowd roar`. Only
      // the last extension is removed, so `v1.2-boo.wav` becomes `v1.2 boo`.
      name.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
      result.names.append(name);
      result.paths.append(file.absoluteFilePath());
    }
  }
  auto saved = platform::readBoundedFile(nativeName(setsFilePath), kCartSetsFileLimit);
  if (saved) result.savedSets = QByteArray(saved.value().data(), static_cast<qsizetype>(saved.value().size()));
  return result;
}

// All or nothing: a single malformed set or clip rejects the whole document. The early returns
// hand back `document`, which stays empty and invalid, while results collect in `parsed` and
// become valid only at the end.
CartSetsDocument parseCartSets(const QByteArray& bytes, const CartResolver& resolver) {
  CartSetsDocument document;
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !json.isObject()) return document;
  const QJsonObject root = json.object();
  const QJsonValue sets = root.value(QStringLiteral("sets"));
  if (!sets.isArray() || sets.toArray().isEmpty()) return document;
  CartSetsDocument parsed;
  for (const QJsonValue& setValue : sets.toArray()) {
    const QJsonObject set = setValue.toObject();
    const QJsonValue nameValue = set.value(QStringLiteral("name"));
    // Trimmed before the duplicate check, so `Show` and ` Show ` in one file count as the same
    // name and make it invalid.
    const QString name = nameValue.toString().trimmed();
    if (!setValue.isObject() || !nameValue.isString() || name.isEmpty() || parsed.setNames.contains(name))
      return document;
    const QJsonValue clips = set.value(QStringLiteral("clips"));
    if (!clips.isArray()) return document;
    QStringList names, paths;
    for (const QJsonValue& clipValue : clips.toArray()) {
      const QJsonObject clip = clipValue.toObject();
      const QJsonValue clipName = clip.value(QStringLiteral("name"));
      const QJsonValue clipPath = clip.value(QStringLiteral("path"));
      if (!clipValue.isObject() || !clipName.isString() || !clipPath.isString() ||
          !hasNonSpace(clipName.toString()) || clipPath.toString().isEmpty())
        return document;
      QString source = clipPath.toString();
      if (isBuiltinCartSource(source) && resolver) {
        // A copy that cannot be made keeps the resource path: it is copied
        // when played, and the next save writes the same valid file.
        const QString local = resolver(source);
        if (!local.isEmpty()) source = local;
      }
      // Kept with its surrounding spaces, unlike the set name above.
      names.append(clipName.toString());
      paths.append(source);
    }
    parsed.setNames.append(name);
    parsed.clipNames.append(names);
    parsed.clipPaths.append(paths);
  }
  const QJsonValue selected = root.value(QStringLiteral("selected"));
  // With three sets, a stored 7 becomes 2 and a stored -1 becomes 0; a value that is not a number
  // gives 0. The upper bound cannot be negative because an empty `sets` array was rejected
  // earlier.
  parsed.selected = std::clamp(selected.isDouble() ? selected.toInt(0) : 0, 0,
                               static_cast<int>(parsed.setNames.size()) - 1);
  parsed.valid = true;
  return parsed;
}

QByteArray serializeCartSets(const QStringList& setNames, const QList<QStringList>& clipNames,
                             const QList<QStringList>& clipPaths, int selected, const CartResolver& resolver) {
  if (setNames.isEmpty() || clipNames.size() != setNames.size() || clipPaths.size() != setNames.size()) return {};
  static const QSet<QString> builtinFiles = [] {
    QSet<QString> names;
    for (const BuiltinCart& cart : builtinCarts()) names.insert(QFileInfo(cart.resourcePath).fileName());
    return names;
  }();
  // Written by hand, four spaces per level with the keys of every object
  // in alphabetical order: the same document as a JSON writer would give,
  // at a fraction of the cost for a board of thousands of carts.
  qsizetype estimate = 64;
  // Sizes the buffer to limit reallocations and does not bound the output. One set named `Main`
  // with ten clips gives 64 + 96 + 1200 + 4 = 1364 bytes; the reservation is capped at four times
  // the file limit.
  for (qsizetype s = 0; s < setNames.size(); ++s)
    estimate += 96 + clipNames.at(s).size() * 120 + setNames.at(s).size();
  QByteArray out;
  out.reserve(std::min<qsizetype>(estimate, 4 * kCartSetsFileLimit));
  out += "{\n    \"selected\": ";
  out += QByteArray::number(selected);
  out += ",\n    \"sets\": [";
  for (qsizetype s = 0; s < setNames.size(); ++s) {
    const QStringList& names = clipNames.at(s);
    const QStringList& sources = clipPaths.at(s);
    if (setNames.at(s).trimmed().isEmpty() || names.size() != sources.size()) return {};
    out += s == 0 ? "\n        {\n            \"clips\": [" : ",\n        {\n            \"clips\": [";
    for (qsizetype c = 0; c < names.size(); ++c) {
      const QString& source = sources.at(c);
      if (source.isEmpty() || !hasNonSpace(names.at(c))) return {};
      const QString* stored = &source;
      // Declared outside the inner blocks because `stored` may point to it until the path is
      // written below.
      QString candidate;
      if (resolver && !isBuiltinCartSource(source)) {
        // Without a slash `lastIndexOf` gives -1, so the whole source is taken as the file name.
        // The set lookup is a cheap filter that spares ordinary carts the resource check and the
        // resolver call.
        const QString fileName = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
        if (builtinFiles.contains(fileName)) {
          candidate = QLatin1String(kBuiltinCartPrefix) + fileName;
          // A matching file name is not enough: the resource must resolve to exactly this source.
          // The cache copy of `boo.mp3` is stored as `:/soundboard/boo.mp3`, while an operator's
          // own `boo.mp3` in another folder keeps its path.
          if (QFile::exists(candidate) && resolver(candidate) == source) stored = &candidate;
        }
      }
      out += c == 0 ? "\n                {\n                    \"name\": " : ",\n                {\n                    \"name\": ";
      appendJsonString(out, names.at(c));
      out += ",\n                    \"path\": ";
      appendJsonString(out, *stored);
      out += "\n                }";
    }
    // A set without clips closes on the same line as `[]`, which the parser accepts.
    out += names.isEmpty() ? "]" : "\n            ]";
    out += ",\n            \"name\": ";
    appendJsonString(out, setNames.at(s));
    out += "\n        }";
  }
  out += "\n    ]\n}\n";
  return out;
}

QVariantMap writeCartSetsFile(const QString& path, const QByteArray& bytes) {
  const auto failure = [](const QString& text) {
    return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
  };
  if (bytes.isEmpty()) return failure(QStringLiteral("Nothing to write"));
  if (bytes.size() > kCartSetsFileLimit)
    return failure(QStringLiteral("The cart sets would exceed 1 MiB and could not be read back"));
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return failure(QStringLiteral("Could not create soundboard set folder"));
  QVariantMap result{{QStringLiteral("ok"), true}};
  const QFileInfo existing(path);
  // The stamp is compared first, so the full read and parse run only when the file is not the one
  // last written here. Links are tested separately because `isFile` is false for a link whose
  // target is gone.
  if ((existing.isSymLink() || existing.isFile()) && !knownReadable(path) && !readsBack(path)) {
    // Sets this version cannot read are kept, not replaced by ours.
    const QString aside = asidePath(path);
    // Has to come before the replacement below, which would otherwise overwrite the old sets.
    // `QFile::rename` refuses an existing target, so a name taken in the meantime ends in an error
    // and not in a lost file.
    if (!QFile::rename(path, aside))
      return failure(QStringLiteral("Could not keep the unreadable cart sets file aside"));
    result.insert(QStringLiteral("movedAside"), aside);
  }
  const auto written = platform::replaceFile(nativeName(path), std::string_view(bytes.constData(), bytes.size()));
  if (!written) return failure(QString::fromStdString(written.error().message()));
  rememberVerified(path);
  return result;
}

}  // namespace zarn::qtquick
