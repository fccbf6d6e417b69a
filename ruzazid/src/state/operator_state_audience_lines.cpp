// The audience's lines of the operator state: the now-playing and up-next
// lines, the ticker, the audience language and name format, and whether a
// performance is on the audience screen.
#include <QHash>
#include <QSettings>

#include "audience/audience_presentation_lines.h"
#include "rotation/singer_identity_key.h"
#include "startup/interface_language.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {

// Turns the core's singers and queue into the text shown to the audience. Singer names, partners
// included, pass through formatAudienceSingerName, which uses the name directory only when its key
// matches the profile and venue pair built here. The now-playing and up-next lines are stored and
// must be refreshed after a language or format change, while the marquee is composed anew on each
// read. The setters therefore refresh the stored lines first and emit their signals afterwards.
QString ZarnQtQuickOperatorState::profileVenueKey() const {
  return selectedDJProfileId_ + QLatin1Char('|') + selectedVenueId_;
}

QString ZarnQtQuickOperatorState::formatAudienceSingerName(const QString& name) const {
  const QString account =
      venueRemoteSingers_.value(singerIdentityKey(name)).toMap().value(QStringLiteral("zarnAccountId")).toString();
  // A directory kept for another profile or venue is not used, so after a switch the names fall
  // back to the short form until a matching directory is in place.
  if (!account.isEmpty() && !audienceNameDirectoryKey_.isEmpty() && audienceNameDirectoryKey_ == profileVenueKey()) {
    const QJsonObject names = audienceNameDirectory_.value(account).toObject();
    // The wanted format is tried first, then "display", then the short form. With the format
    // "full" and a directory entry holding only "display", the display name is shown.
    const QString chosen = names.value(audienceSingerNameFormat_).toString();
    if (!chosen.isEmpty()) return chosen;
    const QString display = names.value(QStringLiteral("display")).toString();
    if (!display.isEmpty()) return display;
  }
  // Without an online account there is nothing to look up: "display" and "full" both return the
  // name as it was entered, and only "short" shortens it.
  if (account.isEmpty() && audienceSingerNameFormat_ != QLatin1String("short")) return name;
  // A guest with an online account never shows a full name the service did not supply.
  return shortAudienceSingerName(name);
}

// The duet partners and the guest of the loaded performance or a queue entry.
QStringList ZarnQtQuickOperatorState::audiencePartnerSingers(bool current, int index) const {
  if (core() == nullptr) return {};
  const QVariantMap fields =
      appendPerformancePartnerFields(current ? PartnerSource::Current : PartnerSource::QueueEntry, index);
  QStringList names;
  for (const QVariant& partner : fields.value(QStringLiteral("partners")).toList())
    names.append(partner.toMap().value(QStringLiteral("singer")).toString());
  return names;
}

// The main singer comes first and empty names are skipped, so no stray separator appears. Ana with
// partner Ben gives "Ana & Ben", and without a core the text is empty. The index is used only for
// a queue entry.
QString ZarnQtQuickOperatorState::audiencePerformersText(bool current, int index) const {
  QStringList names;
  zarn_core* context = core();
  const QString primary =
      context == nullptr ? QString()
      : current          ? stringFromCoreText(zarn_core_current_singer_name(context))
                         : stringFromCoreText(zarn_core_queue_entry_singer_name(context, index));
  if (!primary.isEmpty()) names.append(formatAudienceSingerName(primary));
  for (const QString& partner : audiencePartnerSingers(current, index))
    if (!partner.isEmpty()) names.append(formatAudienceSingerName(partner));
  return names.join(QStringLiteral(" & "));
}

void ZarnQtQuickOperatorState::refreshAudiencePresentationLines(const UpcomingPerformanceList& upcoming) {
  UpcomingPerformanceList next;
  if (!upcoming.isEmpty()) {
    // The first entry is copied before its name is formatted, so the caller's list keeps the raw
    // name. Formatting an already shortened name again after a format change could not bring the
    // full one back.
    UpcomingPerformance first = upcoming.first();
    first.singerName = formatAudienceSingerName(first.singerName);
    next.append(first);
  }
  audienceNowPlayingLine_ = composeAudienceNowPlayingLine(currentTitle_, audiencePerformersText(true, 0), audienceLanguage_);
  audienceUpNextLine_ = composeAudienceUpNextLine(next, audienceLanguage_);
}

QString ZarnQtQuickOperatorState::composeAudienceMarqueeText() const {
  zarn_core* context = core();
  UpcomingPerformanceList entries;
  if (context != nullptr) {
    const int queued = static_cast<int>(zarn_core_queue_count(context));
    // Maps each singer to their earliest queue entry. If singer 7 has entries 1 and 4, the walk
    // stores 4 first and then overwrites it with 1.
    QHash<int, int> firstEntry;
    firstEntry.reserve(queued);
    // insert keeps the last value: walk back to front so the first entry wins.
    for (int n = queued - 1; n >= 0; --n) firstEntry.insert(zarn_core_queue_entry_singer_id(context, n), n);
    const bool onStage = playbackStatus_ == QLatin1String("playing") || playbackStatus_ == QLatin1String("paused");
    // Zero stands for nobody on stage, which makes the first loop take all singers and skips the
    // second.
    const int currentSinger = onStage ? zarn_core_current_singer_id(context) : 0;
    const int singers = static_cast<int>(zarn_core_singer_count(context));
    // Adds at most one entry per singer. Singers with nothing queued and those marked Away or
    // Skipped are passed over.
    const auto take = [&](int singerId) {
      const auto found = firstEntry.constFind(singerId);
      if (found == firstEntry.constEnd()) return;
      const QString state = singerStates_.value(singerId);
      if (state == QLatin1String("Away") || state == QLatin1String("Skipped")) return;
      const int index = found.value();
      entries.append({singerId, audiencePerformersText(false, index),
                      stringFromCoreText(zarn_core_queue_entry_title(context, index)),
                      stringFromCoreText(zarn_core_queue_entry_artist(context, index))});
    };
    // Singers follow the rotation order, except that the one on stage is held back for the end.
    // With singers 1, 2 and 3 and singer 2 performing, the order is 1, 3, 2.
    for (int n = 0; n < singers; ++n) {
      const int id = zarn_core_singer_id(context, n);
      if (id != currentSinger) take(id);
    }
    // The current singer is added only if they are still in the singer list and have a queued
    // entry of their own.
    if (currentSinger != 0)
      for (int n = 0; n < singers; ++n)
        if (zarn_core_singer_id(context, n) == currentSinger) take(currentSinger);
  }
  // The entries are not rotated here; the next eligible singer is passed along as the starting
  // point.
  const int start = context != nullptr ? nextEligibleSingerId() : 0;
  return composeAudienceUpNextMarquee(entries, start, audienceMarqueeSingerCount_, audienceLanguage_);
}

QString ZarnQtQuickOperatorState::audienceMarqueeText() const {
  return audienceTickerText(audienceMarqueeText_, composeAudienceMarqueeText());
}

void ZarnQtQuickOperatorState::setAudienceMarqueeText(const QString& text) {
  // The cut comes before the trim, so leading spaces count towards the 512 characters and the
  // result may be shorter. Comparing the trimmed text means that a change in outer spaces alone
  // saves nothing.
  const QString custom = text.left(512).trimmed();
  if (custom == audienceMarqueeText_) return;
  audienceMarqueeText_ = custom;
  status_ = tr("Audience marquee updated");
  saveSettings(false);
  notifyAudiencePresentationChanged();
}

void ZarnQtQuickOperatorState::setAudienceLanguage(const QString& language) {
  if (language == audienceLanguage_) return;
  // "follow" is accepted beside the supported languages. Any other value leaves the present
  // setting untouched.
  if (language != QLatin1String("follow") && !isSupportedUiLanguage(language)) return;
  audienceLanguage_ = language;
  QSettings().setValue(QStringLiteral("application/audienceLanguage"), language);
  // The stored lines already contain text in the old language, so they are rebuilt before the
  // signals tell listeners to read them.
  refreshAudiencePresentationLines(queueProjectionCache_.upcoming);
  emit changed();
  emit audienceLanguageChanged();
  emit audienceMarqueeChanged();
}

void ZarnQtQuickOperatorState::setAudienceSingerNameFormat(const QString& format) {
  if (format == audienceSingerNameFormat_) return;
  if (format != QLatin1String("display") && format != QLatin1String("short") && format != QLatin1String("full"))
    return;
  audienceSingerNameFormat_ = format;
  QSettings().setValue(QStringLiteral("application/audienceSingerNameFormat"), format);
  // Names are formatted when the lines are built, so the stored lines need rebuilding here too.
  refreshAudiencePresentationLines(queueProjectionCache_.upcoming);
  emit changed();
  emit audienceMarqueeChanged();
}

QString ZarnQtQuickOperatorState::audienceSingerNamePreview() const {
  // The current performance is previewed with its partners, whereas the fallback below shows only
  // the first upcoming singer's own name.
  if (!currentSinger_.isEmpty()) return audiencePerformersText(true, 0);
  const UpcomingPerformanceList& upcoming = queueProjectionCache_.upcoming;
  return upcoming.isEmpty() ? QString() : formatAudienceSingerName(upcoming.first().singerName);
}

QString ZarnQtQuickOperatorState::audienceQrPrompt() const {
  return audienceTranslate(audienceLanguage_, "AudienceQrOverlay", "FIND YOUR SONG");
}

QString ZarnQtQuickOperatorState::audienceRuzazidLabel() const {
  return audienceTranslate(audienceLanguage_, "AudienceWindow", "Ruzazid");
}

// Any status other than "stopped" counts, so a paused performance still holds the screen. A loaded
// song without a path, or one already completed, does not. The ad tick uses this answer to decide
// between performance and ad.
bool ZarnQtQuickOperatorState::audiencePerformanceActive() const {
  zarn_core* context = core();
  return context != nullptr && zarn_core_current_song_id(context) >= 1 && !currentPath_.isEmpty() &&
         !currentPerformanceCompleted_ && playbackStatus_ != QLatin1String("stopped");
}

}  // namespace zarn::qtquick
