// The audience branding record: one overlay image, at most 32 custom text
// and image layers, and the frame styles of the five audience elements.
// Whatever produces a map (the settings store, a portable document, an
// edit, nothing at all) passes it through normalizedImageOverlay, which
// gives back a complete map: every key with its default, numbers clamped
// and rounded, colours in one spelling, unknown keys dropped. Readers never
// apply defaults of their own. Pure.
#pragma once

#include <QVariantList>
#include <QVariantMap>

namespace zarn::qtquick {

inline constexpr int kImageOverlayLayerLimit = 32;

QVariantMap normalizedImageOverlay(const QVariantMap& overlay);

// styles -> lyrics -> stanzaLead of a normalised map; 10 when missing.
int imageOverlayStanzaLead(const QVariantMap& overlay);

// The map as the audience window reads it: normalised, plus "url", the
// file URL of "path" (empty for an empty path).
QVariantMap imageOverlayForDisplay(const QVariantMap& overlay);
// The normalised layers, each with its "url" likewise.
QVariantList imageOverlayFieldsForDisplay(const QVariantMap& overlay);

}  // namespace zarn::qtquick
