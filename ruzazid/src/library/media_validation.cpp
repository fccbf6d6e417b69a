/*
 * Walks the songs once and gives each at most one issue: the first check that fails sets the
 * title, and only an empty title lets the later checks run. The order is file facts and media
 * kind, lyrics beside or inside the file, then archive, UltraStar or CDG, and last a trial decode
 * of whatever decodePath holds. The cancel callback goes down into the long steps and is asked
 * again after them, so that a failure caused by cancelling is not reported as an issue. A song cut
 * short that way enters none of the counts.
 */
#include "library/media_validation.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <filesystem>

#include "audio/audio_decoder_qualification.h"
#include "library/embedded_lyric_records.h"
#include "library/lyric_companion_lookup.h"
#include "zarn/media_checks.h"
#include "zarn/platform/path_status.h"

namespace zarn::qtquick {
namespace {

struct FileFacts {
  bool exists = false;
  bool regular = false;
  bool link = false;
  bool readable = false;
};

// An empty path leaves every fact false, which callers read as a missing file.
FileFacts factsOf(const QString& path) {
  FileFacts facts;
  if (path.isEmpty()) return facts;
  const QByteArray native = path.toUtf8();
  const std::filesystem::path fsPath(native.toStdString());
  const platform::PathStatus status = platform::pathStatusNoFollow(fsPath);
  facts.exists = status.kind != platform::PathStatus::Missing;
  facts.regular = status.kind == platform::PathStatus::RegularFile;
  // A link comes back as Other from the no-follow status, so only that kind needs the second
  // lookup.
  facts.link = status.kind == platform::PathStatus::Other && platform::isSymbolicLink(fsPath);
  // access() follows links, so for a link this describes the target. Callers therefore test the
  // link flag before this one.
  facts.readable = facts.exists && ::access(native.constData(), R_OK) == 0;
  return facts;
}

// The context points at the caller's std::function and is good only while preflightLibraryMedia
// runs. An empty function answers 0, since calling it would throw.
int cancelThunk(void* context) {
  const auto* cancelled = static_cast<const std::function<bool()>*>(context);
  return (*cancelled && (*cancelled)()) ? 1 : 0;
}

// Goes by the length, not a terminator, and replaces what the string held, so the last call wins.
void keepText(const char* bytes, uint64_t length, void* context) {
  *static_cast<QString*>(context) = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

// An empty title means no issue. The detail may stay empty even with a title, as for "Missing
// media".
struct Issue {
  QString title;
  QString detail;
};

}  // namespace

QVariantMap preflightLibraryMedia(const QVariantList& songs, int rowLimit, const std::function<bool()>& cancelled) {
  const auto stop = [&cancelled] { return cancelled && cancelled(); };
  void* cancelContext = const_cast<std::function<bool()>*>(&cancelled);
  const int limit = std::max(rowLimit, 0);
  QVariantList rows;
  // Bounded by both numbers: a limit of 1000000 with 20 songs reserves 20 rows.
  rows.reserve(std::min<qsizetype>(limit, songs.size()));
  qint64 checked = 0, decoderChecked = 0, issueCount = 0;
  double decoderTotalMs = 0, decoderMaxMs = 0;

  for (const QVariant& entry : songs) {
    if (stop()) break;
    const QVariantMap song = entry.toMap();
    const QString path = song.value(QStringLiteral("path")).toString();
    QString cdgPath = song.value(QStringLiteral("cdgPath")).toString();
    const bool cdgRecorded = !cdgPath.isEmpty();
    const FileFacts media = factsOf(path);
    const bool plainReadable = media.regular && !media.link && media.readable;
    const QByteArray pathBytes = path.toUtf8();

    ZarnMediaKindRow format{};
    const bool hasFormat =
        plainReadable && zarn_lib_media_kind_of_file(pathBytes.constData(), pathBytes.size(), &format) == 1;
    // Audio is decoded from its own path. An UltraStar song gets its path further down, once
    // prepared, and other kinds keep this empty and skip the decoder.
    QString decodePath = hasFormat && format.mediaClass == ZARN_MEDIA_AUDIO ? path : QString();
    Issue issue;
    bool lyricsFound = false;
    bool interrupted = false;

    if (!hasFormat && plainReadable) {
      issue = {QStringLiteral("Unsupported media"),
               QStringLiteral("This file does not match a supported media extension or recognized MP3/MP4 signature.")};
    }
    // A recorded CDG settles what the song shows, so its lyrics are not looked at.
    if (hasFormat && !cdgRecorded &&
        (format.lyricSource == ZARN_LYRICS_FROM_COMPANION || format.lyricSource == ZARN_LYRICS_FROM_COMPANION_OR_TAGS)) {
      ZarnLyricPreparation lyrics = findLyricCompanion(path, nullptr, cancelled);
      QString title = QStringLiteral("Invalid lyric companion");
      // The tags are read only when the companion search gave neither lyrics nor an error; a
      // broken companion is reported and not covered up by embedded lyrics.
      if (lyrics.error.isEmpty() && !lyrics.timeline && format.lyricSource == ZARN_LYRICS_FROM_COMPANION_OR_TAGS) {
        const EmbeddedLyricChoice choice = loadEmbeddedLyricChoice(path);
        const EmbeddedLyricInspection inspection = inspectEmbeddedLyrics(path, nullptr, cancelled);
        lyrics = prepareEmbeddedLyricTimeline(inspection, choice);
        title = QStringLiteral("Invalid embedded lyrics");
      }
      // Must come before the error is looked at, because a cancelled search may have left one.
      if (stop()) break;
      if (!lyrics.error.isEmpty()) issue = {title, lyrics.error};
      lyricsFound = bool(lyrics.timeline);
    }

    // A song without a known kind either has its issue by now or fails one of the first two tests,
    // so the format is filled in wherever its handling is read.
    if (issue.title.isEmpty()) {
      // A link counts as missing even when its target is a good file.
      if (!media.exists || !media.regular || media.link) {
        issue.title = QStringLiteral("Missing media");
      } else if (!media.readable) {
        issue.title = QStringLiteral("Unreadable media");
      } else if (format.handling == ZARN_MEDIA_ZIP_INSPECTION) {
        QString message;
        if (!zarn_lib_zip_inspect_file(pathBytes.constData(), pathBytes.size(), &cancelThunk, cancelContext,
                                       &keepText, &message)) {
          if (stop()) break;
          issue = {QStringLiteral("Invalid karaoke archive"), message};
        }
      } else if (format.handling == ZARN_MEDIA_ULTRASTAR_PREPARATION) {
        // Holds the path of the audio to decode on success and the error message on failure.
        QString answer;
        if (zarn_lib_ultrastar_prepare_file(pathBytes.constData(), pathBytes.size(), &cancelThunk, cancelContext,
                                            &keepText, &answer)) {
          decodePath = answer;
        } else {
          if (stop()) break;
          issue = {QStringLiteral("Invalid UltraStar song"), answer};
        }
      } else if (cdgRecorded || (format.cdgCarrier != 0 && !lyricsFound)) {
        // A recorded path is checked as it stands. The folder is searched only when none is
        // recorded, the kind can carry a CDG and no lyrics were found.
        if (!cdgRecorded) {
          QString found;
          const uint32_t lookup = zarn_lib_cdg_companion_find(pathBytes.constData(), pathBytes.size(), &cancelThunk,
                                                              cancelContext, &keepText, &found);
          if (stop()) break;
          if (lookup == ZARN_CDG_AMBIGUOUS) {
            issue = {QStringLiteral("Ambiguous CDG companions"),
                     QStringLiteral("More than one recognized companion matches this song. Keep one matching CDG "
                                    "companion in this folder.")};
          } else if (lookup == ZARN_CDG_FAILED) {
            issue = {QStringLiteral("CDG lookup failed"),
                     QStringLiteral("The companion folder could not be checked within its 10000-entry limit.")};
          } else {
            // With nothing found the path becomes empty, and the facts of an empty path lead to
            // "Missing CDG" below.
            cdgPath = lookup == ZARN_CDG_FOUND ? found : QString();
          }
        }
        if (issue.title.isEmpty()) {
          const FileFacts cdg = factsOf(cdgPath);
          if (!cdg.exists || !cdg.regular || cdg.link)
            issue.title = QStringLiteral("Missing CDG");
          else if (!cdg.readable)
            issue.title = QStringLiteral("Unreadable CDG");
        }
      }
    }

    if (issue.title.isEmpty() && !decodePath.isEmpty()) {
      const AudioDecoderQualification decoded = qualifyAudioFile(decodePath, cancelled);
      // A decode that ends just as the cancel arrives is dropped too, which keeps the decoder
      // count and times in step.
      if (decoded.status == AudioDecoderQualification::Cancelled || stop()) {
        interrupted = true;
      } else {
        ++decoderChecked;
        decoderTotalMs += decoded.elapsedMs;
        decoderMaxMs = std::max(decoderMaxMs, decoded.elapsedMs);
        if (decoded.status == AudioDecoderQualification::Failed)
          issue = {QStringLiteral("Audio cannot be decoded"), decoded.detail};
      }
    }
    if (interrupted) break;

    ++checked;
    if (!issue.title.isEmpty()) {
      ++issueCount;
      if (rows.size() < limit) {
        QVariantMap row = song;
        row.insert(QStringLiteral("issue"), issue.title);
        // The row starts as a copy of the song's map, so a "detail" the caller put there has to go
        // or it would pass for the issue's own.
        if (issue.detail.isEmpty())
          row.remove(QStringLiteral("detail"));
        else
          row.insert(QStringLiteral("detail"), issue.detail);
        row.insert(QStringLiteral("mediaPath"), path);
        row.insert(QStringLiteral("cdgPath"), cdgPath);
        rows.append(row);
      }
    }
  }

  // Songs past the limit still raise issueCount, and that difference is what "capped" shows: with
  // a limit of 2, three issues give 2 < 3 and true, while two issues give false.
  return QVariantMap{{QStringLiteral("checked"), checked},
                     {QStringLiteral("decoderChecked"), decoderChecked},
                     {QStringLiteral("decoderTotalMs"), decoderTotalMs},
                     {QStringLiteral("decoderMaxMs"), decoderMaxMs},
                     {QStringLiteral("issueCount"), issueCount},
                     {QStringLiteral("capped"), rows.size() < issueCount},
                     {QStringLiteral("issues"), rows}};
}

}  // namespace zarn::qtquick
