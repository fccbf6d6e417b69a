// The texts of the media preflight: the one-line summary of a result and
// the state a library row shows under "preflight". Fixed English texts.
#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace zarn::qtquick {

// From "checked", "issueCount" and "capped".
QString mediaPreflightSummaryText(const QVariantMap& result);

// "Checking", the song's issue title, "Not checked", "Audio OK" (no
// recorded CDG) or "Ready".
QString mediaPreflightStateText(bool running, const QHash<int, QString>& issueIndex, int songId,
                                const QString& cdgPath, const QString& summary);

}  // namespace zarn::qtquick
