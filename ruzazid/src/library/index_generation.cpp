/*
 * Follows an index root's pointer file to the generation it names, checks that generation's
 * manifest, and passes the folder to the core for import. The pointer and the manifest are read
 * through one size-limited reader, whose result tells an unopened file from one that was opened
 * but not read whole. An import resolves the pointer first, then compares policy and media roots,
 * and calls the core only when both fit. Its diagnostics pass a strict filter before they reach
 * the trace. Pruning first looks for anything to remove and calls the indexer's own prune only if
 * needed.
 */
#include "library/index_generation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "diagnostics/diagnostics_sink.h"
#include "generations/generation_store.h"
#include "store/index_format.h"
#include "zarn/core.h"
#include "zarn/library.h"
#include "zarn/platform/bounded_read.h"

namespace zarn::qtquick {
namespace {

constexpr std::uint64_t kPointerLimit = 4096;
constexpr std::uint64_t kManifestLimit = 1048576;
// These two limits, 256 MiB and 64 MiB, are compared for equality with the manifest's
// zipMemberLimits. Changing either one makes generations built under the old value fail the policy
// check until the index is rebuilt.
constexpr qint64 kAudioMemberLimit = 268435456;
constexpr qint64 kGraphicsMemberLimit = 67108864;
// Applied twice in the prune: to the UTF-16 length of the root and then to its UTF-8 byte count.
constexpr int kLongestPrunedRoot = 32768;

std::filesystem::path nativePath(const QString& path) {
  return std::filesystem::path(path.toStdString());
}

const QRegularExpression& pointerPattern() {
  // Digits alone after the one slash mean a pointer such as "generations/../x" cannot match, so
  // the joined path names a direct child of the generations folder. Callers trim the text before
  // matching.
  static const QRegularExpression pattern(QStringLiteral("^generations/[0-9]+$"));
  return pattern;
}

// Has three outcomes: not opened, with fileError set; opened but not whole, with no text; and
// whole, with text and its size. Callers must check `whole` before they use the text.
struct BoundedText {
  bool opened = false;  // false: the file could not be opened at all
  bool whole = false;   // within the limit and read without error
  int fileError = 0;
  qint64 bytes = 0;
  std::string text;
};

// Links are followed (the cache folder may be a link) but FIFOs, devices
// and folders are never opened.
BoundedText readBounded(const QString& path, std::uint64_t limit) {
  BoundedText out;
  auto read = platform::readBoundedFile(nativePath(path), limit);
  if (read) {
    out.opened = true;
    out.whole = true;
    out.bytes = static_cast<qint64>(read->size());
    out.text = std::move(read.value());
    return out;
  }
  const platform::Error& error = read.error();
  if (error.refusal() == platform::Refusal::TooLarge) {
    out.opened = true;
    // The real size is not known here, so the count is one past the limit: an oversized pointer
    // file shows as 4097 bytes.
    out.bytes = static_cast<qint64>(limit + 1);
  } else if (error.refusal() == platform::Refusal::Changed || error.refusal() == platform::Refusal::OverBudget) {
    // The file was reached but its content cannot be used, so bytes stays 0 and whole stays false.
    out.opened = true;
  } else {
    out.fileError = error.code();
  }
  return out;
}

std::optional<QJsonObject> readManifest(const QString& generationDirectory) {
  const BoundedText read = readBounded(QDir(generationDirectory).filePath(QStringLiteral("manifest.json")),
                                       kManifestLimit);
  if (!read.whole) return std::nullopt;
  // Text that is not a JSON object yields an empty object, not nullopt. The policy and root checks
  // then fail on the missing keys.
  return QJsonDocument::fromJson(QByteArray::fromStdString(read.text)).object();
}

// True when the root holds nothing a prune would remove: only the current
// generation, no staging leftovers, no pointer temporary. Saves the prune's
// full load of the index after every rebuild (the indexer prunes after it
// publishes). Anything else goes to the real prune, under the lock.
bool nothingToPrune(const QString& indexRoot) {
  const QDir root(indexRoot);
  const QString pointer = resolveCurrentIndexGeneration(indexRoot);
  // Without a resolvable current generation there is nothing to compare the folders with, so the
  // real prune has to decide.
  if (pointer.isEmpty()) return false;
  if (QFileInfo::exists(root.filePath(QString::fromLatin1(indexer::kCurrentPointerTemporary.data(),
                                                          indexer::kCurrentPointerTemporary.size()))))
    return false;
  const QDir staging(root.filePath(QString::fromLatin1(indexer::kStagingFolder.data(), indexer::kStagingFolder.size())));
  // Hidden and system entries count too, so a leftover whose name starts with a dot still leads to
  // the real prune.
  if (staging.exists() && !staging.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
    return false;
  const QDir generations(
      root.filePath(QString::fromLatin1(indexer::kGenerationsFolder.data(), indexer::kGenerationsFolder.size())));
  const QStringList entries =
      generations.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // One entry is not enough, it must also be the current generation. Both paths are cleaned the
  // same way, so a plain string comparison works.
  return entries.size() == 1 && QDir::cleanPath(generations.filePath(entries.first())) == pointer;
}

bool isWholeNonNegative(const QJsonValue& value) {
  // Accepts 3 and 3.0 but refuses 2.5, -1, the string "3" and a missing value.
  if (!value.isDouble()) return false;
  const double number = value.toDouble();
  return std::isfinite(number) && number >= 0.0 && std::floor(number) == number;
}

}  // namespace

QString readIndexPointer(const QString& path) {
  SessionTraceIoScope trace(QStringLiteral("index.pointer.read"));
  const BoundedText read = readBounded(path, kPointerLimit);
  if (!read.opened) {
    trace.finish(QStringLiteral("open-failed"), {{QStringLiteral("fileError"), read.fileError}});
    return {};
  }
  // Trimming lets the file end in a newline: "generations/12\n" gives "generations/12".
  const QString text = QString::fromUtf8(read.text.data(), static_cast<qsizetype>(read.text.size())).trimmed();
  // An oversized or partly read file has no text, and is traced as invalid rather than
  // open-failed. Whether the named folder exists is not checked here.
  const bool valid = read.whole && pointerPattern().match(text).hasMatch();
  trace.finish(valid ? QStringLiteral("ok") : QStringLiteral("invalid"), {{QStringLiteral("bytes"), read.bytes}});
  return valid ? text : QString();
}

QString resolveCurrentIndexGeneration(const QString& indexRoot) {
  const BoundedText read = readBounded(QDir(indexRoot).filePath(QStringLiteral("current.txt")), kPointerLimit);
  if (!read.whole) return {};
  const QString pointer = QString::fromUtf8(read.text.data(), static_cast<qsizetype>(read.text.size())).trimmed();
  if (pointer.isEmpty() || !pointerPattern().match(pointer).hasMatch()) return {};
  const QString generation = QDir::cleanPath(QDir(indexRoot).filePath(pointer));
  const QDir folder(generation);
  // Both data files must be present before the generation counts as current. The manifest is left
  // to the later checks, so a resolved folder may still be refused for import.
  if (!QFileInfo(folder.filePath(QStringLiteral("keys.fst"))).exists() ||
      !QFileInfo(folder.filePath(QStringLiteral("tracks.tsv"))).exists())
    return {};
  return generation;
}

bool indexManifestMatchesPolicy(const QString& generationDirectory) {
  const std::optional<QJsonObject> manifest = readManifest(generationDirectory);
  if (!manifest) return false;
  if (manifest->value(QStringLiteral("companionPolicy")).toString() !=
      QLatin1String("unicode17-nfd-simple-unique-v1"))
    return false;
  const QJsonObject limits = manifest->value(QStringLiteral("zipMemberLimits")).toObject();
  const auto limitOf = [&limits](const char* name) {
    const QJsonValue value = limits.value(QLatin1String(name));
    // A missing or non-numeric limit becomes -1, which equals neither constant, so such a manifest
    // does not match.
    return value.isDouble() ? static_cast<qint64>(value.toDouble()) : qint64{-1};
  };
  return limitOf("audioBytes") == kAudioMemberLimit && limitOf("graphicsBytes") == kGraphicsMemberLimit;
}

QString normalizeIndexRootPath(const QString& path) {
  const QFileInfo info(path);
  // Resolving links for an existing folder lets a linked media root match its target. A folder
  // that is absent, such as an unmounted drive, is compared by its cleaned absolute spelling
  // instead.
  const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
  if (!canonical.isEmpty()) return canonical;
  return QDir::cleanPath(info.absoluteFilePath());
}

bool indexManifestMatchesRoots(const QString& generationDirectory, const QString& mediaRoot) {
  const std::optional<QJsonObject> manifest = readManifest(generationDirectory);
  if (!manifest) return false;
  const QString wanted = normalizeIndexRootPath(mediaRoot);
  const QJsonArray roots = manifest->value(QStringLiteral("mediaRoots")).toArray();
  // A non-empty mediaRoots list decides alone, and one matching entry is enough: with "/a" and
  // "/b" listed, "/b" fits. The single mediaRoot is consulted only when the list is missing or
  // empty.
  if (!roots.isEmpty()) {
    for (const QJsonValue& root : roots) {
      if (root.isString() && normalizeIndexRootPath(root.toString()) == wanted) return true;
    }
    return false;
  }
  const QJsonValue single = manifest->value(QStringLiteral("mediaRoot"));
  return single.isString() && normalizeIndexRootPath(single.toString()) == wanted;
}

QString summarizeIndexManifest(const QString& generationDirectory) {
  SessionTraceIoScope trace(QStringLiteral("index.manifest.read"));
  const BoundedText read =
      readBounded(QDir(generationDirectory).filePath(QStringLiteral("manifest.json")), kManifestLimit);
  if (!read.opened) {
    trace.finish(QStringLiteral("open-failed"), {{QStringLiteral("fileError"), read.fileError}});
    return {};
  }
  if (!read.whole) {
    trace.finish(QStringLiteral("invalid"));
    return {};
  }
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(read.text));
  trace.finish(document.isObject() ? QStringLiteral("ok") : QStringLiteral("invalid"),
               {{QStringLiteral("bytes"), read.bytes}});
  const QJsonObject manifest = document.object();
  // A missing or non-numeric count reads as 0, so a manifest without tracks gets the short
  // sentence instead of "0 tracks".
  const qint64 tracks = manifest.value(QStringLiteral("tracks")).toInteger();
  const qint64 keys = manifest.value(QStringLiteral("keys")).toInteger();
  if (tracks < 1) return QStringLiteral("Keel fuzzy index updated!");
  return QStringLiteral("Keel fuzzy index updated! %1 tracks, %2 keys").arg(tracks).arg(keys);
}

QJsonObject importDiagnosticsOf(zarn_core* core) {
  // The report is wrapped under the key the filter expects. Text that does not parse becomes an
  // empty object, which the filter turns into an empty result.
  const QJsonObject report =
      QJsonDocument::fromJson(QByteArray(zarn_core_import_rejections_json(core))).object();
  return sanitizePrimitiveDiagnostics({{QStringLiteral("primitiveDiagnostics"), report}});
}

std::uint32_t importIndexTracks(zarn_core* core, const QString& indexRoot, const QString& mediaRoot) {
  if (core == nullptr || indexRoot.isEmpty() || mediaRoot.isEmpty()) return 0;
  const QString generation = resolveCurrentIndexGeneration(indexRoot);
  if (generation.isEmpty()) return 0;
  // Checked before the core is called, so a generation that does not fit leaves the core's present
  // library as it is.
  if (!indexManifestMatchesPolicy(generation) || !indexManifestMatchesRoots(generation, mediaRoot)) return 0;
  SessionTraceIoScope trace(QStringLiteral("index.tracks.import"));
  zarn_index_import_outcome outcome{};
  const QByteArray directory = generation.toUtf8();
  const std::uint32_t count =
      zarn_core_import_index_generation_outcome(core, directory.constData(), nullptr, nullptr, &outcome);
  // Must follow the import, because the core reports on its latest one. The trace status below
  // comes from outcome.succeeded and not from the count.
  QJsonObject details = importDiagnosticsOf(core);
  details.insert(QStringLiteral("imported"), static_cast<qint64>(count));
  trace.finish(outcome.succeeded != 0 ? QStringLiteral("ok") : QStringLiteral("failed"), details);
  return count;
}

QJsonObject sanitizePrimitiveDiagnostics(const QJsonObject& input) {
  const QJsonObject source = input.value(QStringLiteral("primitiveDiagnostics")).toObject();
  static const char* const kNumbers[] = {"rejected", "target", "reason", "offset",
                                         "length",   "expected", "actual", "record"};
  QJsonObject out;
  for (const char* name : kNumbers) {
    const QJsonValue value = source.value(QLatin1String(name));
    // One bad number drops the whole report, so callers get either a complete set or nothing.
    // Members not named in the list are not copied.
    if (!isWholeNonNegative(value)) return {};
    out.insert(QLatin1String(name), value);
  }
  const double target = out.value(QStringLiteral("target")).toDouble();
  const double reason = out.value(QStringLiteral("reason")).toDouble();
  // A report with no rejections is dropped here as well, so an empty result also means there was
  // nothing to report.
  if (out.value(QStringLiteral("rejected")).toDouble() == 0.0 || target < 1 || target > 47 || reason < 1 ||
      reason > 10)
    return {};
  const QJsonArray byTarget = source.value(QStringLiteral("byTarget")).toArray();
  const qsizetype length = byTarget.size();
  // The per-target list must have 10 entries or between 30 and 47.
  if (length != 10 && (length < 30 || length > 47)) return {};
  // Targets count from 1, so the target must lie within the list: target 12 is refused with 10
  // entries but accepted with 30.
  if (target > static_cast<double>(length)) return {};
  for (const QJsonValue& count : byTarget) {
    if (!isWholeNonNegative(count)) return {};
  }
  out.insert(QStringLiteral("byTarget"), byTarget);
  return out;
}

bool pruneIndexGenerations(const QString& indexRoot) {
  SessionTraceIoScope trace(QStringLiteral("index.generations.prune"));
  // The length is tested before the UTF-8 conversion to avoid converting huge input. An embedded
  // NUL would end the path early in system calls and so name another folder.
  if (indexRoot.size() > kLongestPrunedRoot || indexRoot.contains(QChar(u'\0'))) {
    trace.finish(QStringLiteral("rejected"));
    return false;
  }
  const QByteArray root = indexRoot.toUtf8();
  // UTF-8 can be longer than the UTF-16 text: 20000 letters "é" pass the first test but take 40000
  // bytes and are refused here.
  if (root.size() > kLongestPrunedRoot || root.isEmpty()) {
    trace.finish(QStringLiteral("rejected"));
    return false;
  }
  // Takes the root's writer lock without waiting: an indexer still writing
  // there defers the pruning to the next clean import.
  const int status =
      nothingToPrune(indexRoot) || indexer::prune_index_root(std::filesystem::path(root.toStdString())) ? 0 : -1;
  // Status 0 covers both a finished prune and a root with nothing to remove; -1 is traced as
  // deferred.
  trace.finish(status == 0 ? QStringLiteral("ok") : QStringLiteral("deferred"), {{QStringLiteral("status"), status}});
  return status == 0;
}

}  // namespace zarn::qtquick
