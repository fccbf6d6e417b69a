/*
 * Runs the lyric job from a path to plain Qt maps. The media format's mode and the file suffix
 * decide where to look: first the UltraStar text or a companion file, then the embedded tag if
 * that left neither a timeline nor an error. Whatever was found passes through one
 * LyricPreparation, whose lines and words are copied into maps, so the timeline handle itself can
 * end with the job. The list of embedded records is built alongside, for the user to choose from.
 */
#include "playback/lyric_timeline_preparation.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include "library/lyric_companion_lookup.h"
#include "settings/embedded_lyric_choices.h"
#include "zarn/lyric_timeline.h"
#include "zarn/media_checks.h"

namespace zarn::qtquick {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

LyricPreparation fromLibrary(ZarnLyricPreparation prepared, const QString& source) {
  return {std::move(prepared.timeline), prepared.timeline || !prepared.error.isEmpty() ? source : QString(),
          prepared.error};
}

}  // namespace

int lyricModeForPath(const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  ZarnMediaKindRow row{};
  // A failed lookup counts as mode 0, so a companion file is still looked for.
  if (zarn_lib_media_kind_of_file(utf8.constData(), static_cast<uint64_t>(utf8.size()), &row) != 1) return 0;
  return static_cast<int>(row.lyricSource);
}

// Without a timeline the map keeps the same keys, with no cues and an empty profile, so readers
// need no special case.
QVariantMap lyricTimelineCueMaps(const LyricPreparation& preparation) {
  const zarn_lyric_timeline* timeline = preparation.timeline.get();
  QVariantList cues;
  const int64_t count = timeline != nullptr ? zarn_lyric_timeline_line_count(timeline) : 0;
  for (int32_t n = 0; n < count; ++n) {
    zarn_lyric_line_view line{};
    if (zarn_lyric_timeline_line(timeline, n, &line) != 1) continue;
    const QString text = QString::fromUtf8(line.text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Offsets count UTF-16 units, as QString does. Both helpers share the finder, so each sets its
    // position before asking. toPreviousBoundary() returns -1 when there is none, which becomes 0.
    auto boundaryAtOrBefore = [&](qsizetype offset) {
      offset = std::clamp<qsizetype>(offset, 0, text.size());
      finder.setPosition(offset);
      return finder.isAtBoundary() ? offset : std::max<qsizetype>(finder.toPreviousBoundary(), 0);
    };
    auto boundaryAtOrAfter = [&](qsizetype offset) {
      if (offset >= text.size()) return offset;
      finder.setPosition(offset);
      if (finder.isAtBoundary()) return offset;
      const qsizetype next = finder.toNextBoundary();
      return next < 0 ? text.size() : next;
    };
    QVariantList words;
    // Adds up the lengths of the words so far, which places each word in the line as long as the
    // word texts follow one another without gaps. Spans may overlap: if "ne" is followed by a
    // combining accent and "e", the offsets 0, 2 and 4 give spans 0 to 3 and 1 to 4, so the
    // accented letter belongs to both words.
    qsizetype offset = 0;
    for (uint32_t w = 0; w < line.wordCount; ++w) {
      zarn_lyric_word_view word{};
      if (zarn_lyric_timeline_word(timeline, n, static_cast<int32_t>(w), &word) != 1) continue;
      const QString wordText = QString::fromUtf8(word.text);
      const qsizetype displayStart = boundaryAtOrBefore(offset);
      offset += wordText.size();
      const qsizetype displayEnd = boundaryAtOrAfter(offset);
      words.append(QVariantMap{{QStringLiteral("startMs"), static_cast<qint64>(word.startMs)},
                               {QStringLiteral("endMs"), static_cast<qint64>(word.endMs)},
                               {QStringLiteral("hasEnd"), word.hasEnd},
                               {QStringLiteral("text"), wordText},
                               {QStringLiteral("displayStart"), static_cast<qint64>(displayStart)},
                               {QStringLiteral("displayEnd"), static_cast<qint64>(displayEnd)}});
    }
    cues.append(QVariantMap{{QStringLiteral("startMs"), static_cast<qint64>(line.startMs)},
                            {QStringLiteral("endMs"), static_cast<qint64>(line.endMs)},
                            {QStringLiteral("hasEnd"), line.hasEnd},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("voice"), QString::fromUtf8(line.voice)},
                            {QStringLiteral("words"), words}});
  }
  return {{QStringLiteral("cues"), cues},
          {QStringLiteral("profile"), timeline != nullptr ? QString::fromUtf8(zarn_lyric_timeline_profile(timeline))
                                                          : QString()},
          {QStringLiteral("error"), preparation.error}};
}

// Entry 0 is "Automatic", so record k is entry k + 1. Records that cannot be used are listed too,
// marked as unsupported, which keeps that numbering intact.
EmbeddedLyricChoiceList embeddedLyricChoiceRecords(const QJsonArray& records, const EmbeddedLyricChoice& remembered) {
  EmbeddedLyricChoiceList list;
  if (records.isEmpty()) return list;
  list.choices.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("Automatic")},
                                  {QStringLiteral("supported"), true}});
  for (const QJsonValue& value : records) {
    const QJsonObject record = value.toObject();
    const QString kind = record.value(QStringLiteral("kind")).toString();
    const QString language = record.value(QStringLiteral("language")).toString();
    const QString description = record.value(QStringLiteral("description")).toString();
    // Empty bytes mean this identity cannot be stored as a remembered choice, so the record is
    // shown but not offered as supported.
    const bool storable = !lyricChoiceRecordBytes(QJsonObject{{QStringLiteral("kind"), kind},
                                                              {QStringLiteral("language"), language},
                                                              {QStringLiteral("description"), description}})
                               .isEmpty();
    bool supported = false;
    if (storable && !record.value(QStringLiteral("readOnly")).toBool()) {
      if (kind == QLatin1String("plain")) {
        supported = true;
      } else if (kind == QLatin1String("synchronized")) {
        // In an ID3v2 SYLT frame, timestamp format 2 is milliseconds and content type 1 is lyrics.
        supported = record.value(QStringLiteral("timestampFormat")).toInt() == 2 &&
                    record.value(QStringLiteral("contentType")).toInt() == 1;
      }
    }
    QString label = storable ? QString() : QStringLiteral("Identity cannot be saved") + kSeparator;
    // A plain record in "eng" without a description reads "eng · Default · Untimed".
    label += language + kSeparator + (description.isEmpty() ? QStringLiteral("Default") : description) + kSeparator +
             (kind == QLatin1String("plain") ? QStringLiteral("Untimed") : QStringLiteral("Timed"));
    if (!supported) label += QStringLiteral(" (unsupported)");
    list.choices.append(QVariantMap{{QStringLiteral("kind"), kind},
                                    {QStringLiteral("language"), language},
                                    {QStringLiteral("description"), description},
                                    {QStringLiteral("supported"), supported},
                                    {QStringLiteral("label"), label}});
    // The loop goes on after a match, so the last of several records with the same identity is the
    // chosen one.
    if (remembered.present && remembered.kind == kind && remembered.language == language &&
        remembered.description == description) {
      list.chosen = static_cast<int>(list.choices.size() - 1);
    }
  }
  return list;
}

QVariantMap runLyricTimelineJob(const QString& path, const std::shared_ptr<std::atomic_bool>& cancel,
                                const EmbeddedLyricChoice& remembered) {
  const int mode = lyricModeForPath(path);
  if (mode == 3) return lyricTimelineCueMaps({});
  LyricPreparation preparation;
  // The suffix, not the mode, selects the UltraStar reader.
  if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
    ZarnUltraStarPreparation song = zarnPrepareUltraStar(path, cancel);
    preparation = {std::move(song.timeline), song.songPath, song.error};
  } else {
    ZarnLyricPreparation companion = findLyricCompanion(path, cancel, {});
    // Copied out first because companion is moved from in the next statement.
    const QString source = companion.path;
    preparation = fromLibrary(std::move(companion), source);
  }
  EmbeddedLyricChoiceList choices;
  // An error from the first source is reported as it is and is not hidden by falling back to the
  // tag.
  if (!preparation.timeline && preparation.error.isEmpty() && mode == 1) {
    const EmbeddedLyricInspection inspection = inspectEmbeddedLyrics(path, cancel, {});
    // The choices are built before the timeline is prepared and are returned even if that fails,
    // so another record can still be picked.
    choices = embeddedLyricChoiceRecords(inspection.records, remembered);
    preparation = inspection.error.isEmpty() ? fromLibrary(prepareEmbeddedLyricTimeline(inspection, remembered), path)
                                             : LyricPreparation{{}, path, inspection.error};
  }
  QVariantMap result = lyricTimelineCueMaps(preparation);
  result.insert(QStringLiteral("embeddedChoices"), choices.choices);
  result.insert(QStringLiteral("embeddedChoice"), choices.chosen);
  return result;
}

}  // namespace zarn::qtquick
