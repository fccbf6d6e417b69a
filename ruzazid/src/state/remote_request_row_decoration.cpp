// What the Remote Queue window's request rows show from the operator's side
// of the show: the song's measured duration, the library's title and
// artist of the very file requested, whether the request can still be moved
// or added, and who sent it. Rewritten in place; count and order stay.
#include "remote/remote_intake_smoke_steps.h"
#include "remote/request_server_helpers.h"
#include "rotation/singer_identity_key.h"
#include "state/string_from_core_text.h"
#include "state/zarn_qt_quick_operator_state.h"
#include "zarn/core.h"

namespace zarn::qtquick {

bool ZarnQtQuickOperatorState::isVenueRegularSinger(const QString& name) const {
  const QString key = singerIdentityKey(name);
  if (key.isEmpty()) return false;
  return venueRemoteSingers_.value(key).toMap().value(QStringLiteral("venueRegular")).toBool();
}

void ZarnQtQuickOperatorState::decorateRemoteRequestRows() {
  if (remoteQueueRequestRows_.isEmpty()) return;
  zarn_core* context = core();
  const QString scope = verifiedVenueScope(currentProfileKey(), currentVenueKey());
  for (QVariant& value : remoteQueueRequestRows_) {
    QVariantMap row = value.toMap();
    const QString state = row.value(QStringLiteral("state")).toString();
    const QString path = row.value(QStringLiteral("path")).toString();
    const QJsonObject record = remoteRequestRecords_.value(row.value(QStringLiteral("id")).toString());

    row.insert(QStringLiteral("duration"), queueEntryDurationText(path));
    row.insert(QStringLiteral("durationMilliseconds"), mediaDurations_.value(path, 0));

    // Only the library song of the very file requested lends its texts.
    const int songId = row.value(QStringLiteral("songId")).toInt();
    if (context != nullptr && !path.isEmpty()) {
      const int index = zarn_core_song_index(context, songId);
      if (index >= 0 && stringFromCoreText(zarn_core_song_path(context, index)) == path) {
        const QString title = stringFromCoreText(zarn_core_song_title(context, index));
        const QString artist = stringFromCoreText(zarn_core_song_artist(context, index));
        if (!title.isEmpty()) row.insert(QStringLiteral("title"), title);
        row.insert(QStringLiteral("artist"), artist);
      }
    }

    const bool queued = state == QLatin1String("queued");
    row.insert(QStringLiteral("canMove"),
               queued && queueIndexForEntryId(row.value(QStringLiteral("queueId")).toInt()) >= 0);
    const bool guest = record.contains(QStringLiteral("_guestVenue"));
    row.insert(QStringLiteral("guest"), guest);
    row.insert(QStringLiteral("venueRegular"),
               !guest && isVenueRegularSinger(row.value(QStringLiteral("singer")).toString()));
    row.insert(QStringLiteral("canAdd"),
               state == QLatin1String("pending") && isRequestInVenueScope(record, scope) && songId > 0);
    value = row;
  }
}

}  // namespace zarn::qtquick
