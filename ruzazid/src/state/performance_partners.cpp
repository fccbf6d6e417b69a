// Performance partners: the singers and the one guest who perform a queued
// song (or the stopped loaded performance) with its singer, the choices the
// partner dialog offers, and the partner fields every row carries.
#include <QHash>

#include <cmath>

#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/history.h"
#include "zarn/rotation.h"

namespace zarn::qtquick {
namespace {

// A whole number in 1..2147483647; anything else refuses the whole list.
bool readPartnerIds(const QVariantList& values, QList<qint32>* ids) {
  // The range check comes before the cast, which is undefined for a double that does not fit. Ids
  // read before a bad value stay in the list: 3 followed by 2.5 leaves 3 behind and returns false,
  // so the caller must discard the list on failure.
  for (const QVariant& value : values) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number <= 0 || number > 2147483647.0 || std::floor(number) != number)
      return false;
    ids->append(static_cast<qint32>(number));
  }
  return true;
}

}  // namespace

// The index n counts queue entries or history rows according to the source and is ignored for the
// loaded performance. The primary singer comes first in the joined names, so Ana with partners Ben
// and Caro gives "Ana & Ben & Caro". The partners list leaves the primary out.
QVariantMap ZarnQtQuickOperatorState::appendPerformancePartnerFields(PartnerSource source, int n) const {
  zarn_core* context = core();
  QString primary;
  if (source == PartnerSource::QueueEntry) primary = stringFromCoreText(zarn_core_queue_entry_singer_name(context, n));
  else if (source == PartnerSource::Current) primary = stringFromCoreText(zarn_core_current_singer_name(context));
  else primary = stringFromCoreText(zarn_core_history_singer_name(context, n));
  QStringList names;
  if (!primary.isEmpty()) names.append(primary);
  QVariantList partners;
  QString guest;
  // Reading stops at the first empty slot, so a gap would hide the partners behind it. Only a
  // history slot with a name but no id is read past.
  for (int slot = 0; slot < 4; ++slot) {
    int id = 0;
    QString name;
    if (source == PartnerSource::QueueEntry) {
      id = zarn_core_queue_entry_partner_id(context, n, slot);
      name = stringFromCoreText(zarn_core_queue_entry_partner_name(context, n, slot));
    } else if (source == PartnerSource::Current) {
      id = zarn_core_current_partner_id(context, slot);
      name = stringFromCoreText(zarn_core_current_partner_name(context, slot));
    } else {
      id = zarn_core_history_partner_id(context, n, slot);
      name = stringFromCoreText(zarn_core_history_partner_name(context, n, slot));
    }
    // A history slot may keep a name without an id (a singer who left).
    if (id == 0 && (source != PartnerSource::History || name.isEmpty())) break;
    // The id -1 marks the guest, who stays in the partners and the joined names as well.
    if (id == -1) guest = name;
    partners.append(QVariantMap{{QStringLiteral("singerId"), id}, {QStringLiteral("singer"), name}});
    names.append(name);
  }
  return {{QStringLiteral("partners"), partners},
          {QStringLiteral("performers"), names.join(QStringLiteral(" & "))},
          {QStringLiteral("guestName"), guest}};
}

// A negative id stands for the loaded performance: with song 42 loaded, stopped and not completed,
// -42 selects it. Other ids are looked up in the queue. On failure the answer holds only "valid"
// set to false, so callers must test that first.
QVariantMap ZarnQtQuickOperatorState::queuedPerformancePartners(int queueId) const {
  zarn_core* context = core();
  if (context == nullptr) return {{QStringLiteral("valid"), false}};
  const int currentSong = zarn_core_current_song_id(context);
  QVariantMap answer;
  int primaryId = 0;
  if (queueId < 0 && queueId == -currentSong && hasActiveCurrentPerformance() &&
      playbackStatus_ == QLatin1String("stopped")) {
    answer = appendPerformancePartnerFields(PartnerSource::Current);
    primaryId = zarn_core_current_singer_id(context);
    answer.insert(QStringLiteral("primary"), stringFromCoreText(zarn_core_current_singer_name(context)));
    answer.insert(QStringLiteral("title"), stringFromCoreText(zarn_core_current_title(context)));
  } else {
    const int n = queueIndexOfEntry(context, queueId);
    if (n < 0) return {{QStringLiteral("valid"), false}};
    answer = appendPerformancePartnerFields(PartnerSource::QueueEntry, n);
    primaryId = zarn_core_queue_entry_singer_id(context, n);
    answer.insert(QStringLiteral("primary"), stringFromCoreText(zarn_core_queue_entry_singer_name(context, n)));
    answer.insert(QStringLiteral("title"), stringFromCoreText(zarn_core_queue_entry_title(context, n)));
  }
  answer.insert(QStringLiteral("valid"), true);
  answer.insert(QStringLiteral("primaryId"), primaryId);

  QList<QPair<int, QString>> others;
  // Names are counted before any label is built, because the first of two namesakes must already
  // know about the second. Two singers named Ana with ids 4 and 9 become "Ana (#4)" and "Ana
  // (#9)". The primary singer is not counted.
  QHash<QString, int> occurrences;
  const int count = zarn_core_singer_count(context);
  for (int n = 0; n < count; ++n) {
    const int id = zarn_core_singer_id(context, n);
    if (id == primaryId) continue;
    const QString name = stringFromCoreText(zarn_core_singer_name(context, n));
    others.append({id, name});
    ++occurrences[name];
  }
  QVariantList choices;
  for (const auto& [id, name] : std::as_const(others))
    choices.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("label"), occurrences.value(name) > 1
                                                             ? QStringLiteral("%1 (#%2)").arg(name).arg(id)
                                                             : name}});
  answer.insert(QStringLiteral("choices"), choices);
  return answer;
}

bool ZarnQtQuickOperatorState::setQueuedPerformancePartners(int queueId, const QVariantList& singerIds) {
  return setQueuedPerformancePartners(queueId, singerIds, QString());
}

// Refusals up to the start of the timeline action change nothing. Three ids and a guest fill the
// four places; four ids and a guest are refused. A NUL inside the guest name is refused because
// the name travels as a C string and would be cut there.
bool ZarnQtQuickOperatorState::setQueuedPerformancePartners(int queueId, const QVariantList& singerIds,
                                                            const QString& guestName) {
  const QByteArray guest = guestName.trimmed().toUtf8();
  if (!ensureEventChangeAllowed() || guest.contains('\0') || singerIds.size() + (guest.isEmpty() ? 0 : 1) > 4)
    return false;
  // The same lookup that feeds the dialog checks the target again, so a loaded performance that
  // has started playing since is no longer accepted under its negative id.
  const QVariantMap performance = queuedPerformancePartners(queueId);
  if (!performance.value(QStringLiteral("valid")).toBool()) return false;
  QList<qint32> ids;
  if (!readPartnerIds(singerIds, &ids)) return false;
  if (!beginTimelineAction()) return false;
  // Both pointers borrow from locals that outlive the core call. An empty list or a blank guest
  // name is passed as null.
  const qint32* idData = ids.isEmpty() ? nullptr : ids.constData();
  const char* guestData = guest.isEmpty() ? nullptr : guest.constData();
  // The negative id is turned back into the song id, -42 into 42, and the primary singer's id goes
  // along with it.
  const bool changed =
      queueId < 0 ? zarn_core_set_current_partners(core(), -queueId,
                                                   performance.value(QStringLiteral("primaryId")).toInt(), idData,
                                                   static_cast<qint32>(ids.size()), guestData) == 1
                  : zarn_core_set_queue_entry_partners(core(), queueId, idData, static_cast<qint32>(ids.size()),
                                                       guestData) == 1;
  // Once begun, the timeline action must be closed on both outcomes: committed after a change,
  // cancelled when the core refuses.
  if (changed) {
    commitTimelineAction(tr("Change performance partners"));
    status_ = tr("Performance partners updated");
  } else {
    cancelTimelineAction();
  }
  refreshRotationProjection(false);
  return changed;
}

}  // namespace zarn::qtquick
