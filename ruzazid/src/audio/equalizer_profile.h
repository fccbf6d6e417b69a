// Equaliser profile files: the 15 gains one singer (or one background-music
// track) last had, as a small JSON object {"gains", "kind", "version"}.
#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

namespace zarn::audio {

// The name part of a singer's profile file: trimmed, cut to 48 characters,
// every run outside [A-Za-z0-9._-] one "_"; "singer" when nothing is left.
QString sanitizedSingerName(const QString& name);

// The 15 gains (each clamped, a non-number 0) of an object whose "gains" has
// at least 15 entries; nothing for a missing, unreadable or short profile.
std::optional<QVariantList> readEqualizerProfile(const QString& path);

// Writes the profile crash-safely, creating missing folders; false on failure.
bool writeEqualizerProfile(const QString& path, const QVariantList& gains, const QString& kind);

// The largest offset within `delta` that keeps every band inside -12..+12;
// 0 for a non-finite delta.
double limitedBandShift(const QVariantList& gains, double delta);

}  // namespace zarn::audio
