// The loaded song's lyric timeline, prepared on the Playback lane, and the
// operator's choice among a file's embedded lyric streams.
#include <QSettings>

#include "playback/lyric_timeline_preparation.h"
#include "settings/embedded_lyric_choices.h"
#include "state/zarn_qt_quick_operator_state.h"

namespace zarn::qtquick {

// Runs the lyric timeline as a cancellable background job whose result replaces the cues, profile,
// error and embedded stream list together. Each preparation first passes through here: the old
// job's flag is raised, a fresh flag is made and the generation advances, so late results can be
// recognised and dropped. A stream choice reaches the job through storage: it is saved for the
// file, then preparation starts again and reads it back.
void ZarnQtQuickOperatorState::cancelLyricPreparation() {
  if (lyricCancel_) lyricCancel_->store(true);
  // A new flag, not a reset of the old one: the earlier job shares ownership of its flag and must
  // go on seeing true.
  lyricCancel_ = std::make_shared<std::atomic_bool>(false);
  ++lyricGeneration_;
}

// Clears the published timeline without emitting lyricTimelineChanged, unlike
// prepareLyricTimeline, so the caller has to announce the change.
void ZarnQtQuickOperatorState::abandonLyricPreparation() {
  cancelLyricPreparation();
  lyricCues_.clear();
  lyricProfile_.clear();
  lyricLoadError_.clear();
  embeddedLyricChoices_.clear();
  embeddedLyricChoice_ = 0;
}

void ZarnQtQuickOperatorState::prepareLyricTimeline() {
  cancelLyricPreparation();
  // Read after the cancel has advanced it, so this value belongs to this run alone.
  const quint64 generation = lyricGeneration_;
  const QString path = currentPath_;
  const EmbeddedLyricChoice remembered = loadEmbeddedLyricChoice(path);
  // Old lyrics vanish at once instead of staying up while the job runs; when everything is already
  // empty no signal is sent.
  if (!lyricCues_.isEmpty() || !lyricProfile_.isEmpty() || !lyricLoadError_.isEmpty() ||
      !embeddedLyricChoices_.isEmpty() || embeddedLyricChoice_ != 0) {
    lyricCues_.clear();
    lyricProfile_.clear();
    lyricLoadError_.clear();
    embeddedLyricChoices_.clear();
    embeddedLyricChoice_ = 0;
    emit lyricTimelineChanged();
  }
  // Songs with CD+G graphics show those instead of lyrics.
  if (shuttingDown_.load() || !mediaPreparationError_.isEmpty() || path.isEmpty() || !loadedCdgPath_.isEmpty()) {
    return;
  }
  std::shared_ptr<std::atomic_bool> flag = lyricCancel_;
  runMediaCheck([path, flag, remembered] { return runLyricTimelineJob(path, flag, remembered); },
                [this, generation, path](const QVariantMap& result) {
                  // The path alone is not enough: picking another stream prepares the same song
                  // again, and only the generation tells the two results apart.
                  if (generation != lyricGeneration_ || path != currentPath_ || shuttingDown_.load()) return;
                  lyricLoadError_ = result.value(QStringLiteral("error")).toString();
                  lyricProfile_ = result.value(QStringLiteral("profile")).toString();
                  lyricCues_ = result.value(QStringLiteral("cues")).toList();
                  embeddedLyricChoices_ = result.value(QStringLiteral("embeddedChoices")).toList();
                  embeddedLyricChoice_ = result.value(QStringLiteral("embeddedChoice"), 0).toInt();
                  emit lyricTimelineChanged();
                },
                ZarnMediaWorkQueue::Lane::Playback, flag);
}

bool ZarnQtQuickOperatorState::selectEmbeddedLyricChoice(int index) {
  if (shuttingDown_.load() || currentPath_.isEmpty() || index < 0 || index >= embeddedLyricChoices_.size()) {
    return false;
  }
  std::optional<QJsonObject> identity;
  // Index 0 leaves the identity empty and skips the supported check. Other entries are stored by
  // kind, language and description, not by position in the list.
  if (index != 0) {
    const QVariantMap choice = embeddedLyricChoices_.at(index).toMap();
    if (!choice.value(QStringLiteral("supported")).toBool()) return false;
    identity = QJsonObject{{QStringLiteral("kind"), choice.value(QStringLiteral("kind")).toString()},
                           {QStringLiteral("language"), choice.value(QStringLiteral("language")).toString()},
                           {QStringLiteral("description"), choice.value(QStringLiteral("description")).toString()}};
  }
  if (!saveEmbeddedLyricChoiceForFile(currentPath_, identity)) return false;
  prepareLyricTimeline();
  return true;
}

}  // namespace zarn::qtquick
