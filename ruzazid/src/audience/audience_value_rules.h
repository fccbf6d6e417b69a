// The small rules that turn raw audience values (from the native settings
// store, the portable document, controls and drafts) into the values the
// audience record and window rely on. No state, no errors: every bad input
// has a defined fallback. Reentrant.
#pragma once

#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include "settings/settings_store.h"

namespace zarn::qtquick {

// Exactly n flags: an element's own value when it holds a boolean, true
// for anything else (missing, numbers, the texts "false" and "0").
QVariantList normalizedEnabledFlags(const QVariantList& list, int n);
// Exactly n integer percentages, each by normalizedPercent.
QVariantList normalizedPercentList(const QVariantList& list, int n);
// 0..100, rounded half away from zero; 0 for what is not a finite number.
int normalizedPercent(const QVariant& value);
// The index when 0 <= index < count, else 0.
int normalizedScreenIndex(int index, int count);

// "#56B4E9", "#E69F00", "#009E73", "#D55E00", "#CC79A7".
QStringList defaultSingerLyricColors();
// At most the first five entries, each a colour with its slot's default
// colour as fallback; never padded.
QStringList normalizedSingerLyricColors(const QStringList& colors);

// Entry i of the list becomes the colour of string element i of the array
// under key (fallback when it is no colour); other elements leave it. The
// list keeps its length.
void readJsonColorList(const QJsonObject& object, const QString& key, QStringList& list, const QString& fallback);
// The member's text when it is a JSON string, else the fallback.
QString jsonStringOr(const QJsonObject& object, const QString& key, const QString& fallback);
// Decoded UTF-8; empty for null.
QString qStringFromUtf8OrEmpty(const char* text);


// Milliseconds since midnight of "HH:mm:ss" or "HH:mm" (24-hour); -1 when
// the text is neither.
int timeOfDayMilliseconds(const QString& text);

}  // namespace zarn::qtquick
