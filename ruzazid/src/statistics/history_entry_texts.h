// The small texts and tests the session activity list, the recovery
// snapshots and the rotation read off one history entry (a JSON object from
// the core's performance history or a saved session). Pure; any thread.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace zarn::qtquick {

// "Artist - Title", or the title alone without an artist; "Untitled" when
// "title" is missing or not a text.
QString historySongLabel(const QJsonObject& entry);

// "m:ss" of the first positive duration member (whole seconds, half away
// from zero); empty when none is positive or finite.
QString historyDurationText(const QJsonObject& entry);

// "aborted" true, or a status of aborted, stopped or cancelled.
bool historyEntryStoppedEarly(const QJsonObject& entry);

// Appends one row unless the action is blank; "when" is the locale's short
// date and time, or "—" for an invalid time.
void appendActivityRow(QVariantList& rows, const QDateTime& when, const QString& event, const QString& singer,
                       const QString& title, const QString& artist, const QString& duration,
                       const QString& action);

// The entry's singer, title and artist, in that order, empty ones too.
void appendEntrySearchTexts(QStringList& texts, const QJsonObject& entry);

}  // namespace zarn::qtquick
