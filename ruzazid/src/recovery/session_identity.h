// The running event's name and start time as the operator and the saved
// event see them.
#pragma once

#include <QDateTime>
#include <QString>

namespace zarn::recovery {

inline constexpr int kSessionNameMaximumLength = 160;

// White space simplified, NULs removed, the first 160 UTF-16 units, trimmed,
// never ending in a lone high surrogate.
QString cleanSessionText(const QString& text);

// The custom name, else "<profile or Default> — <start, short format>".
QString sessionDisplayName(const QString& customName, const QString& profileName, const QDateTime& startedAt);
// ISO 8601 with milliseconds, local time, no zone.
QString sessionStartedAtIso(const QDateTime& startedAt);
QString sessionStartText(const QDateTime& startedAt);

}  // namespace zarn::recovery
