// The colours of a classic skin: pixel samples of its bitmaps, the playlist
// colour keys of "pledit.txt" and the visualisation colours of
// "viscolor.txt", turned into the fourteen theme palette roles. Pure apart
// from the folder read; GUI thread in practice.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "appearance/classic_skin_archive.h"

namespace zarn::qtquick {

// The skin files the import reads, in sampling order.
const QStringList& classicSkinFileNames();

// The key's colour as "#RRGGBB", or empty.
QString pleditColorValue(const QByteArray& bytes, const QString& key);
QList<QColor> visColorList(const QByteArray& bytes);
// The first regular, visible file of the folder named `name` (case-blind)
// of at most 8 MiB; empty bytes when there is none.
QByteArray readClassicSkinFolderFile(const QString& folder, const QString& name);
// Role -> "#RRGGBB" for the fourteen roles (no venueRegular).
QVariantMap classicSkinPalette(const ClassicSkinFiles& files);

}  // namespace zarn::qtquick
