// What the soundboard stores: the cart sets file, the twenty built-in
// carts shipped as resources and their cache copies, the operator's own
// soundboard folder, and the media types a cart may use.
//
// A cart source is an absolute local path, a built-in resource path
// (":/soundboard/<file>", played from its cache copy) or a canonical video
// watch link. The file stores built-ins by resource path, never by the
// cache path, and never holds an empty source, so it always reads back.
//
// Pure functions over copies, safe on any thread; the ones that touch the
// disk say so.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace zarn::qtquick {

// Both the reading limit of the sets file and the largest file written.
inline constexpr qint64 kCartSetsFileLimit = 1048576;
inline constexpr auto kBuiltinCartPrefix = ":/soundboard/";

struct BuiltinCart {
  QString name;
  QString resourcePath;
};

// Turns a built-in resource path into a local path to play (the cache
// copy); empty when it cannot.
using CartResolver = std::function<QString(const QString& resourcePath)>;
using CancelTest = std::function<bool()>;

struct CartSetsDocument {
  QStringList setNames;
  QList<QStringList> clipNames;
  QList<QStringList> clipPaths;
  int selected = 0;
  bool valid = false;
};

struct DefaultCartSource {
  QStringList names;
  QStringList paths;
  QByteArray savedSets;  // the raw sets file, empty when absent or too large
};

// "*.mp3", "*.wav", ... in the core's order (fourteen entries).
QStringList cartMediaNameFilters();
// Whether a path's lower-cased extension is one of those types.
bool isCartMediaPath(const QString& path);
const QList<BuiltinCart>& builtinCarts();
bool isBuiltinCartSource(const QString& source);

// The locations, honouring ZARN_UI_SMOKE_DATA_ROOT. soundboardFolder
// creates the folder.
QString soundboardDataRoot();
QString soundboardSetsFilePath();
QString soundboardFolder();
// Per-user only: the cache location, else the per-user runtime folder;
// empty when neither is usable.
QString builtinCartCacheFolder();

// The cache copy of a built-in resource (written when missing or of
// another size); empty on any failure. Touches the disk.
QString materializeBuiltinCart(const QString& resourcePath);

// The built-ins, the soundboard folder's media files and the raw sets
// file. A built-in whose copy cannot be made keeps its resource path, to be
// copied when played. Touches the disk.
DefaultCartSource collectDefaultCarts(const QString& folder, const QString& setsFilePath, const CartResolver& resolver,
                                      const CancelTest& cancelled);

CartSetsDocument parseCartSets(const QByteArray& bytes, const CartResolver& resolver);
// The document's bytes; empty when a set has no name or a cart no name or
// source (such a file would not read back).
QByteArray serializeCartSets(const QStringList& setNames, const QList<QStringList>& clipNames,
                             const QList<QStringList>& clipPaths, int selected, const CartResolver& resolver);

// Writes the sets file atomically: {"ok": bool, "error": text on failure}.
// Refuses bytes over the reading limit. An existing file that would not
// read back (invalid or too large) is first kept under a dated name beside
// it ("movedAside": that path), so no saved sets are lost. Touches the disk.
QVariantMap writeCartSetsFile(const QString& path, const QByteArray& bytes);

}  // namespace zarn::qtquick
