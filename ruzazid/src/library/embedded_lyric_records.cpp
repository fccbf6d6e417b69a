/*
 * Reads the ID3 tag at the start of a media file, has one lyric record picked from it and builds a
 * timeline. The inspection loads only the tag, in pieces so that it can be cancelled, and keeps
 * the tag library's JSON records. The preparation reduces those records to identities, lets the
 * core select an index among them and uses that index to return to the full JSON record, so both
 * lists must keep the same order. Untimed text and timed cues take separate parse calls that meet
 * again in fromTimeline. Failures travel as text in the result's error member.
 */
#include "library/embedded_lyric_records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "settings/embedded_lyric_choices.h"
#include "zarn/embedded_lyric_selection.h"
#include "zarn/platform/regular_file.h"
#include "zarn/tagsmith_id3.h"
#include "zarn/tagsmith_rich.h"

namespace zarn::qtquick {
namespace {

// The largest read between two cancellation checks; a tag of 1 MiB is loaded in 16 steps.
constexpr qint64 kReadPiece = 65536;
constexpr size_t kAnswerLimit = 32u * 1024 * 1024;

EmbeddedLyricInspection inspectionError(const QString& text) {
  EmbeddedLyricInspection inspection;
  inspection.error = text;
  return inspection;
}

// Copies the report, so the answer does not depend on the library's buffer once the callback
// returns. A report over the limit is dropped; the answer then stays empty, parses to an object
// without "ok" and ends as the general inspection error.
void collectAnswer(const char* report, size_t length, const uint8_t*, size_t, void* context) {
  auto* answer = static_cast<QByteArray*>(context);
  if (report != nullptr && length <= kAnswerLimit) *answer = QByteArray(report, static_cast<qsizetype>(length));
}

// An unknown or empty kind still gets a code, so its record keeps its place in the identity list.
uint32_t kindCode(const QString& kind) {
  if (kind == QLatin1String("plain")) return ZARN_EMBEDDED_LYRIC_PLAIN;
  if (kind == QLatin1String("synchronized")) return ZARN_EMBEDDED_LYRIC_SYNCHRONIZED;
  return ZARN_EMBEDDED_LYRIC_OTHER;
}

// The range is checked before the cast because converting a double that does not fit int32_t is
// undefined. A missing or non-numeric member gives the fallback, and a fraction is cut toward
// zero, so 2.7 becomes 2.
int32_t integerMember(const QJsonObject& record, const char* name, int32_t fallback) {
  const QJsonValue value = record.value(QLatin1String(name));
  if (!value.isDouble()) return fallback;
  const double number = value.toDouble();
  if (!std::isfinite(number) || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max())
    return fallback;
  return static_cast<int32_t>(number);
}

ZarnLyricPreparation failure(const QString& text) {
  ZarnLyricPreparation result;
  result.error = text;
  return result;
}

ZarnLyricPreparation fromTimeline(zarn_lyric_timeline* made) {
  // The handle takes the raw pointer before the check, so the failure path leaves its release to
  // the handle too. The error text is copied into a QString while the timeline still exists.
  LyricTimelineHandle timeline = adoptLyricTimeline(made);
  if (!timeline || !zarn_lyric_timeline_ok(timeline.get()))
    return failure(QString::fromUtf8(zarn_lyric_timeline_error(timeline.get())));
  ZarnLyricPreparation result;
  result.timeline = std::move(timeline);
  return result;
}

// Checks the cues before the core sees them: one bad cue fails the whole record instead of being
// skipped. A record without a cue array passes zero segments on, and the core decides what that
// means.
ZarnLyricPreparation synchronizedTimeline(const QJsonObject& record, int32_t timestampFormat, int32_t contentType) {
  const QJsonArray cues = record.value(QStringLiteral("cues")).toArray();
  if (cues.size() > kEmbeddedLyricCueLimit) return failure(QStringLiteral("Too many embedded lyric segments"));
  std::vector<QByteArray> texts;
  // Each segment points at the bytes of its entry in texts, so texts must outlive the parse call
  // and its entries must not be modified after being added.
  std::vector<zarn_sylt_segment> segments;
  texts.reserve(static_cast<size_t>(cues.size()));
  segments.reserve(static_cast<size_t>(cues.size()));
  for (const QJsonValue& cue : cues) {
    const QJsonObject object = cue.toObject();
    const QJsonValue time = object.value(QStringLiteral("time"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    // The fallback of -1 makes a missing or non-numeric time fail the range check as well. Only
    // whole numbers from 0 to 4294967295 pass, so 1500 is accepted and 1500.5 is refused.
    const double ms = time.toDouble(-1);
    if (!cue.isObject() || !time.isDouble() || !text.isString() || !std::isfinite(ms) || ms < 0 ||
        ms > 4294967295.0 || std::floor(ms) != ms)
      return failure(QStringLiteral("Invalid embedded lyric segment"));
    texts.push_back(text.toString().toUtf8());
    // The core's segment time is signed; a later time than it can hold is
    // handed on as refused rather than wrapped.
    const int32_t at = ms > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(ms);
    // At the boundary, 2147483647 arrives unchanged and 2147483648 arrives as -1.
    segments.push_back({at, texts.back().constData(), static_cast<size_t>(texts.back().size())});
  }
  return fromTimeline(zarn_lyric_timeline_parse_sylt(segments.data(), static_cast<int32_t>(segments.size()),
                                                     timestampFormat, contentType));
}

}  // namespace

// A cancelled call returns the same empty value as a file without a tag, so a caller that needs to
// tell them apart must check the cancellation itself.
EmbeddedLyricInspection inspectEmbeddedLyrics(const QString& mediaPath, const MediaCheckCancelFlag& cancelFlag,
                                              const MediaCheckCancelled& cancelled) {
  const auto stop = [&] { return mediaCheckCancelled(cancelFlag, cancelled); };
  auto file = platform::RegularFile::open(std::filesystem::path(mediaPath.toStdString()));
  if (!file) return inspectionError(QStringLiteral("Unable to read embedded lyrics"));

  uint8_t header[10];
  auto got = file->readFully(header, sizeof header);
  if (!got) return inspectionError(QStringLiteral("Unable to read embedded lyrics"));
  // A file shorter than three bytes or without the marker is an ordinary untagged file, so no
  // error is set.
  if (*got < 3 || header[0] != 'I' || header[1] != 'D' || header[2] != '3') return {};

  const int64_t size = tagsmith_id3_tag_size(header, static_cast<size_t>(*got));
  // The declared size is checked against the limit and the file before memory is set aside for it.
  // Past this point it is at least 10, so the resize below only grows the buffer and keeps the
  // header bytes already read.
  if (size < 10 || size > kEmbeddedLyricTagLimit || static_cast<uint64_t>(size) > file->size())
    return inspectionError(QStringLiteral("Invalid or over-limit leading ID3 tag"));

  std::string tag(reinterpret_cast<const char*>(header), static_cast<size_t>(*got));
  tag.resize(static_cast<size_t>(size));
  size_t loaded = static_cast<size_t>(*got);
  while (loaded < tag.size()) {
    if (stop()) return {};
    const size_t piece = std::min<size_t>(tag.size() - loaded, kReadPiece);
    auto read = file->read(tag.data() + loaded, piece);
    // A read of zero bytes means the file ended before the declared size, for instance because it
    // shrank after the check; without this test the loop would not end.
    if (!read || *read == 0) return inspectionError(QStringLiteral("Unable to read complete ID3 tag"));
    loaded += static_cast<size_t>(*read);
  }
  if (stop()) return {};

  QByteArray answer;
  tagsmith_rich_process(reinterpret_cast<const uint8_t*>(tag.data()), tag.size(), nullptr, 0, &collectAnswer, &answer);
  // The library call is not given the cancel flag, so a cancellation that arrives during parsing
  // is first noticed here.
  if (stop()) return {};
  const QJsonObject document = QJsonDocument::fromJson(answer).object();
  if (document.value(QStringLiteral("ok")).toBool()) {
    // A limited list is refused whole, since the record the operator chose could be among those
    // left out.
    if (document.value(QStringLiteral("lyricsLimited")).toBool())
      return inspectionError(QStringLiteral("Embedded lyrics exceed the 64-record limit"));
    EmbeddedLyricInspection inspection;
    inspection.records = document.value(QStringLiteral("lyrics")).toArray();
    return inspection;
  }
  const QString error = document.value(QStringLiteral("error")).toString();
  return inspectionError(error.isEmpty() ? QStringLiteral("Unable to inspect ID3 lyrics") : error);
}

EmbeddedLyricChoice loadEmbeddedLyricChoice(const QString& mediaPath) {
  EmbeddedLyricChoice choice;
  QSettings settings;
  const QByteArray bytes = settings.value(embeddedLyricChoiceKey(mediaPath)).toByteArray();
  choice.present = !bytes.isEmpty();
  // An oversized or unparsable value leaves present true with empty strings. The selection then
  // still receives a choice to match and does not fall back to the automatic pick.
  if (!choice.present || bytes.size() > kEmbeddedLyricChoiceByteLimit) return choice;
  const QJsonObject object = QJsonDocument::fromJson(bytes).object();
  choice.kind = object.value(QStringLiteral("kind")).toString();
  choice.language = object.value(QStringLiteral("language")).toString();
  choice.description = object.value(QStringLiteral("description")).toString();
  return choice;
}

ZarnLyricPreparation prepareEmbeddedLyricTimeline(const EmbeddedLyricInspection& inspection,
                                                  const EmbeddedLyricChoice& choice) {
  if (!inspection.error.isEmpty()) return failure(inspection.error);
  const QJsonArray& records = inspection.records;
  if (records.size() > kEmbeddedLyricRecordLimit)
    return failure(QStringLiteral("Embedded lyrics exceed the 64-record limit"));

  // The identities point into these texts.
  std::vector<QByteArray> texts;
  // Two texts per record and two for the choice: 3 records need 8 slots. The list must stay alive
  // until the selection call returns.
  texts.reserve(static_cast<size_t>(records.size()) * 2 + 2);
  const auto identityOf = [&texts](const QString& kind, const QString& language, const QString& description) {
    ZarnEmbeddedLyricIdentity identity{};
    identity.kind = kindCode(kind);
    texts.push_back(language.toUtf8());
    identity.language = texts.back().constData();
    identity.languageLength = static_cast<uint64_t>(texts.back().size());
    texts.push_back(description.toUtf8());
    identity.description = texts.back().constData();
    identity.descriptionLength = static_cast<uint64_t>(texts.back().size());
    return identity;
  };

  std::vector<ZarnEmbeddedLyricIdentity> identities;
  identities.reserve(static_cast<size_t>(records.size()));
  // Adds one identity per record, even for an entry that is not a JSON object, because the
  // selected index is later used on records directly.
  for (const QJsonValue& value : records) {
    const QJsonObject record = value.toObject();
    ZarnEmbeddedLyricIdentity identity =
        identityOf(record.value(QStringLiteral("kind")).toString(), record.value(QStringLiteral("language")).toString(),
                   record.value(QStringLiteral("description")).toString());
    identity.readOnly = record.value(QStringLiteral("readOnly")).toBool(false) ? 1 : 0;
    identity.timestampFormat = integerMember(record, "timestampFormat", 0);
    // An absent content type becomes -1, which keeps it apart from a stored 0; an absent timestamp
    // format does read as 0.
    identity.contentType = integerMember(record, "contentType", -1);
    identities.push_back(identity);
  }
  ZarnEmbeddedLyricIdentity chosen{};
  // A choice is described by kind, language and description only; its remaining members stay zero.
  if (choice.present) chosen = identityOf(choice.kind, choice.language, choice.description);

  uint64_t index = 0;
  // A null pointer, not a zeroed identity, tells the core that no choice is stored. The index is
  // used below only for the usable and protected outcomes.
  const uint32_t outcome = zarn_lib_embedded_lyric_select(identities.data(), identities.size(),
                                                          choice.present ? &chosen : nullptr, &index);
  switch (outcome) {
    case ZARN_EMBEDDED_LYRIC_NOTHING:
      return {};
    case ZARN_EMBEDDED_LYRIC_USABLE:
      break;
    case ZARN_EMBEDDED_LYRIC_MISSING:
      return failure(QStringLiteral("Selected embedded lyric record is missing"));
    case ZARN_EMBEDDED_LYRIC_AMBIGUOUS:
      return failure(QStringLiteral("Select an embedded lyric language and description; records are ambiguous"));
    case ZARN_EMBEDDED_LYRIC_PROTECTED: {
      const QString reason = records.at(static_cast<qsizetype>(index)).toObject().value(QStringLiteral("reason")).toString();
      return failure(reason.isEmpty() ? QStringLiteral("Embedded lyric record is unsupported") : reason);
    }
    case ZARN_EMBEDDED_LYRIC_MPEG_FRAMES:
      return failure(QStringLiteral("MPEG-frame SYLT timing requires explicit conversion"));
    case ZARN_EMBEDDED_LYRIC_TIMESTAMP_FORMAT:
      return failure(QStringLiteral("Unsupported SYLT timestamp format"));
    case ZARN_EMBEDDED_LYRIC_CONTENT_TYPE:
      return failure(QStringLiteral("Only SYLT lyric content is supported"));
    case ZARN_EMBEDDED_LYRIC_UNSUPPORTED_KIND:
      return failure(QStringLiteral("Embedded lyric record kind is unsupported"));
    // Also catches outcome codes without a case of their own, so an unfamiliar code ends as a
    // failure and does not go on with index 0.
    default:
      return failure(QStringLiteral("Embedded lyric identity exceeds record or text limits"));
  }

  const QJsonObject record = records.at(static_cast<qsizetype>(index)).toObject();
  // Untimed text is handed over as one block; a usable record of another kind takes the timed path
  // with the format and content type already read into its identity.
  if (identities[static_cast<size_t>(index)].kind == ZARN_EMBEDDED_LYRIC_PLAIN) {
    const QByteArray text = record.value(QStringLiteral("text")).toString().toUtf8();
    return fromTimeline(zarn_lyric_timeline_parse(ZARN_LYRIC_PROFILE_UNTIMED, text.constData(),
                                                  static_cast<size_t>(text.size())));
  }
  return synchronizedTimeline(record, identities[static_cast<size_t>(index)].timestampFormat,
                              identities[static_cast<size_t>(index)].contentType);
}

}  // namespace zarn::qtquick
