/*
 * Finds timed lyrics by two routes that both end in a LyricPreparation. The companion route looks
 * for one matching file beside the media and parses it. The embedded route takes three calls: list
 * the tag's records as JSON, load the remembered choice from the settings, then resolve the two
 * into one record and its timeline. Failures travel as text in an error field; a result with
 * neither timeline nor error means that there was nothing to use or that the work was cancelled.
 */
#include "playback/lyric_sources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/basic_fields_reader.h"
#include "lyrics/embedded_lyric_selection.h"
#include "lyrics/lyric_records.h"
#include "media_import/media_kind.h"
#include "settings/embedded_lyric_choices.h"
#include "structured/json_writer.h"
#include "zarn/lyric_timeline.h"

namespace zarn::qtquick {

namespace {

constexpr int kDirectoryEntryLimit = 10000;
constexpr qint64 kCompanionLimit = 262144;
constexpr qint64 kTagLimit = 16 * 1024 * 1024;
constexpr qint64 kTagReadStep = 65536;
constexpr int kChoiceValueLimit = 8192;

// A null flag means the work cannot be cancelled.
bool isCancelled(const std::shared_ptr<std::atomic_bool>& cancel) { return cancel && cancel->load(); }

// The suffix must already be lower case. Whatever is not SRT or WebVTT is treated as LRC, and a
// single word time anywhere in the text selects the word profile.
int companionProfile(const QString& suffix, const QByteArray& text) {
  if (suffix == QLatin1String("srt")) return ZARN_LYRIC_PROFILE_SRT;
  if (suffix == QLatin1String("vtt")) return ZARN_LYRIC_PROFILE_WEBVTT;
  // Enhanced LRC marks each word with an angle-bracketed time.
  static const QRegularExpression wordTime(QStringLiteral("<\\d+:\\d{1,2}(?:[.:]\\d{1,3})?>"));
  return wordTime.match(QString::fromUtf8(text)).hasMatch() ? ZARN_LYRIC_PROFILE_LRC_WORDS : ZARN_LYRIC_PROFILE_LRC;
}

// Takes over the parser's handle. A good timeline moves into the result; a failed one only gives
// its message, copied to a QString while the handle is still held. The source is set either way,
// so an error can be tied to its file.
LyricPreparation parsed(LyricTimeline timeline, const QString& source) {
  LyricPreparation preparation;
  preparation.source = source;
  if (timeline && zarn_lyric_timeline_ok(timeline.get()) == 1) {
    preparation.timeline = std::move(timeline);
  } else {
    preparation.error = QString::fromUtf8(zarn_lyric_timeline_error(timeline.get()));
  }
  return preparation;
}

}  // namespace

int lyricModeForPath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  // The u8string marks the bytes as UTF-8, so std::filesystem converts them to the platform's own
  // path encoding instead of assuming they are in it already.
  const std::filesystem::path wide(std::u8string(utf8.begin(), utf8.end()));
  std::optional<core::MediaKind> kind;
  // An exception leaves kind empty, so the path falls back to mode 0 just like an unknown format.
  try {
    kind = core::mediaKindOfFile(wide);
  } catch (const std::exception&) {
  }
  return kind ? static_cast<int>(kind->lyricsSource) : 0;
}

// Works from directory listing to file checks to the read, and stops at the first problem.
// Cancellation is looked at once, after the names are matched and before the companion is opened,
// and yields the same empty result as finding no companion.
LyricPreparation loadLyricCompanion(const QString& mediaPath, const std::shared_ptr<std::atomic_bool>& cancel) {
  LyricPreparation preparation;
  const QFileInfo media(mediaPath);
  QDir folder = media.absoluteDir();
  // Every entry counts towards the limit, folders and links included.
  folder.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  const QStringList entries = folder.entryList();
  if (entries.size() > kDirectoryEntryLimit) {
    preparation.error = QStringLiteral("Lyric companion lookup exceeds the 10000-entry directory limit");
    return preparation;
  }
  // Only the last suffix is dropped, so "song.live.mp3" matches "song.live.lrc" but not
  // "song.lrc". The base name must match in case; the companion's suffix need not.
  const QString base = media.completeBaseName();
  QStringList companions;
  for (const QString& name : entries) {
    const QFileInfo entry(name);
    const QString suffix = entry.suffix().toLower();
    if (entry.completeBaseName() == base &&
        (suffix == QLatin1String("lrc") || suffix == QLatin1String("srt") || suffix == QLatin1String("vtt"))) {
      companions.append(name);
    }
  }
  if (companions.isEmpty() || isCancelled(cancel)) return preparation;
  // No format has priority: "song.lrc" next to "song.srt" is an error, not a silent pick.
  if (companions.size() > 1) {
    preparation.error = QStringLiteral("Ambiguous lyric companions for %1").arg(media.fileName());
    return preparation;
  }
  const QString path = folder.filePath(companions.first());
  const QFileInfo info(path);
  // The link test is needed on its own because isFile() is also true for a link to a regular file.
  if (info.isSymLink() || !info.isFile() || info.size() > kCompanionLimit) {
    preparation.error = QStringLiteral("Lyrics must be a regular file within the 256 KiB limit");
    return preparation;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    preparation.error = QStringLiteral("Unable to read lyric companion");
    return preparation;
  }
  // Asking for one byte more than the limit reveals a file that has grown since its size was
  // checked.
  const QByteArray text = file.read(kCompanionLimit + 1);
  if (file.error() != QFileDevice::NoError || text.size() > kCompanionLimit) {
    preparation.error = QStringLiteral("Unable to read bounded lyric companion");
    return preparation;
  }
  return parsed(adoptLyricTimeline(zarn_lyric_timeline_parse(companionProfile(info.suffix().toLower(), text),
                                                             text.constData(), static_cast<size_t>(text.size()))),
                path);
}

// Reads no further than the leading tag, whose length comes from its header. A file without an ID3
// header gives no records and no error; a cancelled read gives the same.
EmbeddedLyricStreams listEmbeddedLyricStreams(const QString& mediaPath,
                                              const std::shared_ptr<std::atomic_bool>& cancel) {
  EmbeddedLyricStreams streams;
  QFile file(mediaPath);
  if (!file.open(QIODevice::ReadOnly)) {
    streams.error = QStringLiteral("Unable to read embedded lyrics");
    return streams;
  }
  const QByteArray header = file.read(10);
  if (header.size() < 10 || !header.startsWith("ID3")) return streams;
  qint64 size = 0;
  // The four size bytes carry seven bits each, and a set top bit makes the size invalid. Bytes 0,
  // 0, 2, 1 give 2 * 128 + 1 = 257.
  for (int i = 6; i < 10; ++i) {
    const auto byte = static_cast<unsigned char>(header.at(i));
    if (byte & 0x80) {
      streams.error = QStringLiteral("Invalid or over-limit leading ID3 tag");
      return streams;
    }
    size = (size << 7) | byte;
  }
  // The size field counts neither the 10-byte header nor the optional 10-byte footer, so a size of
  // 257 with a footer makes 277 bytes in all.
  const bool footer = (static_cast<unsigned char>(header.at(5)) & 0x10) != 0;
  const qint64 total = 10 + size + (footer ? 10 : 0);
  if (total > kTagLimit) {
    streams.error = QStringLiteral("Invalid or over-limit leading ID3 tag");
    return streams;
  }
  // The header has already been consumed from the file, so the buffer starts with it and the loop
  // fetches only the remaining bytes.
  QByteArray tag = header;
  tag.reserve(total);
  while (tag.size() < total) {
    if (isCancelled(cancel)) return {};
    const QByteArray chunk = file.read(std::min(kTagReadStep, total - tag.size()));
    // Nothing more to read before the declared length means a cut-off tag or a failed read; a
    // partial tag is not parsed.
    if (chunk.isEmpty()) {
      streams.error = QStringLiteral("Unable to read complete ID3 tag");
      return streams;
    }
    tag.append(chunk);
  }
  const auto parsedTag = tagsmith::lib::readBasicFields(
      tagsmith::ByteSpan(reinterpret_cast<const uint8_t*>(tag.constData()), static_cast<size_t>(tag.size())));
  if (!parsedTag) {
    streams.error = QStringLiteral("Unable to inspect ID3 lyrics");
    return streams;
  }
  // JSON text is the bridge between the tag library's own types and the Qt arrays kept in the
  // result.
  const std::string json = tagsmith::structured::compactJson(tagsmith::lyrics::validate_records(*parsedTag));
  const QJsonObject document = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
  streams.records = document.value(QStringLiteral("records")).toArray();
  // Over the limit the records are all dropped, not cut to the first 64, so no choice is made from
  // an incomplete list.
  if (streams.records.size() > static_cast<qsizetype>(tagsmith::lyrics::kMaxLyricRecords) ||
      document.value(QStringLiteral("limited")).toBool()) {
    streams.records = {};
    streams.error = QStringLiteral("Embedded lyrics exceed the 64-record limit");
  }
  return streams;
}

EmbeddedLyricChoice loadEmbeddedLyricChoice(const QSettings& store, const QString& mediaPath) {
  EmbeddedLyricChoice choice;
  const QByteArray value = store.value(embeddedLyricChoiceKey(mediaPath)).toByteArray();
  // Presence depends only on something being stored. A value that is too long or is not a JSON
  // object still counts as present, with empty kind, language and description.
  choice.present = !value.isEmpty();
  const QJsonObject record =
      value.size() <= kChoiceValueLimit ? QJsonDocument::fromJson(value).object() : QJsonObject();
  choice.kind = record.value(QStringLiteral("kind")).toString();
  choice.language = record.value(QStringLiteral("language")).toString();
  choice.description = record.value(QStringLiteral("description")).toString();
  return choice;
}

// Translates the JSON records and the choice into the selector's types, lets it pick one, then
// parses that record as plain text or as timed cues. Records are added one for one and in order,
// which is why the index it returns can be used on streams.records.
LyricPreparation resolveEmbeddedLyricTimeline(const EmbeddedLyricStreams& streams, const EmbeddedLyricChoice& choice,
                                              const QString& mediaPath) {
  LyricPreparation preparation;
  if (!streams.error.isEmpty()) {
    preparation.error = streams.error;
    return preparation;
  }
  if (streams.records.isEmpty()) return preparation;
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(streams.records.size()) * 2);
  std::vector<core::EmbeddedLyricRecord> records;
  for (const QJsonValue& value : streams.records) {
    const QJsonObject record = value.toObject();
    const QString kind = record.value(QStringLiteral("kind")).toString();
    texts.push_back(record.value(QStringLiteral("language")).toString().toStdString());
    texts.push_back(record.value(QStringLiteral("description")).toString().toStdString());
    core::EmbeddedLyricRecord entry;
    // Unknown kinds are passed on as "other" instead of being skipped, which keeps the indexes
    // aligned and leaves the verdict to the selector.
    entry.kind = kind == QLatin1String("plain")          ? core::kEmbeddedLyricPlain
                 : kind == QLatin1String("synchronized") ? core::kEmbeddedLyricSynchronized
                                                         : core::kEmbeddedLyricOther;
    entry.readOnly = record.value(QStringLiteral("readOnly")).toBool() ? 1 : 0;
    entry.timestampFormat = static_cast<uint32_t>(record.value(QStringLiteral("timestampFormat")).toInt());
    entry.contentType = static_cast<uint32_t>(record.value(QStringLiteral("contentType")).toInt());
    records.push_back(entry);
  }
  // The strings are assigned only once texts is complete, so no record can refer to a string that
  // a growing vector has moved. Record 3 takes its language from texts[6] and its description from
  // texts[7].
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].language = texts[2 * i];
    records[i].description = texts[2 * i + 1];
  }
  const std::string kind = choice.kind.toStdString();
  const std::string language = choice.language.toStdString();
  const std::string description = choice.description.toStdString();
  core::EmbeddedLyricChoice selection;
  selection.kind = choice.kind == QLatin1String("plain")          ? core::kEmbeddedLyricPlain
                   : choice.kind == QLatin1String("synchronized") ? core::kEmbeddedLyricSynchronized
                                                                  : core::kEmbeddedLyricOther;
  selection.language = language;
  selection.description = description;
  selection.chosen = choice.present ? 1 : 0;
  const core::EmbeddedLyricSelection picked = core::selectEmbeddedLyricRecord(records.data(), records.size(), selection);
  // "Nothing" is not an error and returns an empty preparation. The other listed verdicts each
  // become a message, and any verdict not listed goes on to use the picked index.
  switch (picked.verdict) {
    case core::kEmbeddedLyricNothing:
      return preparation;
    case core::kEmbeddedLyricSelectionMissing:
      preparation.error = QStringLiteral("Selected embedded lyric record is missing");
      return preparation;
    case core::kEmbeddedLyricAmbiguous:
      preparation.error = QStringLiteral("Select an embedded lyric language and description; records are ambiguous");
      return preparation;
    case core::kEmbeddedLyricReadOnly:
      preparation.error = QStringLiteral("Embedded lyric record is unsupported");
      return preparation;
    case core::kEmbeddedLyricMpegFrames:
      preparation.error = QStringLiteral("MPEG-frame SYLT timing requires explicit conversion");
      return preparation;
    case core::kEmbeddedLyricTimestampFormat:
      preparation.error = QStringLiteral("Unsupported SYLT timestamp format");
      return preparation;
    case core::kEmbeddedLyricContentType:
      preparation.error = QStringLiteral("Only SYLT lyric content is supported");
      return preparation;
    case core::kEmbeddedLyricUnsupportedKind:
      preparation.error = QStringLiteral("Embedded lyric record kind is unsupported");
      return preparation;
    case core::kEmbeddedLyricOverLimit:
      preparation.error = QStringLiteral("Embedded lyric identity exceeds record or text limits");
      return preparation;
    default:
      break;
  }
  const QJsonObject record = streams.records.at(static_cast<qsizetype>(picked.index)).toObject();
  if (record.value(QStringLiteral("kind")).toString() == QLatin1String("plain")) {
    const QByteArray text = record.value(QStringLiteral("text")).toString().toUtf8();
    return parsed(adoptLyricTimeline(zarn_lyric_timeline_parse(ZARN_LYRIC_PROFILE_UNTIMED, text.constData(),
                                                               static_cast<size_t>(text.size()))),
                  mediaPath);
  }
  const QJsonArray cues = record.value(QStringLiteral("cues")).toArray();
  // The segments point into these byte arrays, so they are all filled in a loop of their own first
  // and must stay unchanged until the parser has returned.
  std::vector<QByteArray> cueTexts;
  std::vector<zarn_sylt_segment> segments;
  cueTexts.reserve(static_cast<size_t>(cues.size()));
  for (const QJsonValue& cue : cues) {
    cueTexts.push_back(cue.toObject().value(QStringLiteral("text")).toString().toUtf8());
  }
  for (qsizetype i = 0; i < cues.size(); ++i) {
    const QByteArray& text = cueTexts[static_cast<size_t>(i)];
    // The time is read as a double and cut to a whole number; a cue without one gets 0.
    segments.push_back({static_cast<int32_t>(cues.at(i).toObject().value(QStringLiteral("time")).toDouble()),
                        text.constData(), static_cast<size_t>(text.size())});
  }
  return parsed(adoptLyricTimeline(zarn_lyric_timeline_parse_sylt(
                    segments.data(), static_cast<int32_t>(segments.size()),
                    record.value(QStringLiteral("timestampFormat")).toInt(),
                    record.value(QStringLiteral("contentType")).toInt())),
                mediaPath);
}

}  // namespace zarn::qtquick
