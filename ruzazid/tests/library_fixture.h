// A song library the way the show gets one: MP3s (one silent file made by
// ffmpeg, copied) under a media folder, indexed by the real zarn-indexer
// and imported into a core, with sqlite3 answering the same questions over
// the generation's tracks.tsv.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "library/index_generation.h"
#include "media_index_fixture.h"

namespace library_fixture {

struct IndexedLibrary {
  QString mediaRoot;
  QString indexRoot;
  QString generation;
  QString database;  // sqlite3 database holding the table `tracks`
};

// Writes every name (a path below `mediaRoot`) as a silent MP3, or CD+G
// packets for a ".cdg" name, indexes the folder and loads tracks.tsv into
// sqlite3. Empty generation on failure.
inline IndexedLibrary buildIndexedLibrary(const QString& folder, const QStringList& names) {
  IndexedLibrary library;
  library.mediaRoot = QDir(folder).filePath(QStringLiteral("media"));
  library.indexRoot = QDir(folder).filePath(QStringLiteral("index"));
  for (const QString& name : names) {
    const QString path = QDir(library.mediaRoot).filePath(name);
    const bool written = name.endsWith(QLatin1String(".cdg"))
                             ? media_index_fixture::writeFile(path, media_index_fixture::cdgPackets())
                             : media_index_fixture::writeMp3(path);
    if (!written) return library;
  }
  if (!media_index_fixture::runTool(QStringLiteral(ZARN_INDEXER_PROGRAM),
                                    {"rebuild", "--media-root", library.mediaRoot, "--out", library.indexRoot}))
    return library;
  const QString generation = zarn::qtquick::resolveCurrentIndexGeneration(library.indexRoot);
  library.database = QDir(folder).filePath(QStringLiteral("tracks.sqlite"));
  if (!media_index_fixture::runTool(QStringLiteral("/usr/bin/sqlite3"),
                                    {library.database, ".mode tabs",
                                     ".import " + QDir(generation).filePath(QStringLiteral("tracks.tsv")) + " tracks"}))
    return library;
  library.generation = generation;
  return library;
}

// The rows of one query, each a list of its tab-separated columns.
inline QList<QStringList> sqliteRows(const IndexedLibrary& library, const QString& sql) {
  QByteArray output;
  QList<QStringList> rows;
  if (!media_index_fixture::runTool(QStringLiteral("/usr/bin/sqlite3"), {"-tabs", library.database, sql}, &output))
    return rows;
  for (const QByteArray& line : output.split('\n')) {
    if (!line.isEmpty()) rows.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
  }
  return rows;
}

inline int sqliteCount(const IndexedLibrary& library, const QString& sql) {
  const QList<QStringList> rows = sqliteRows(library, sql);
  return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

}  // namespace library_fixture
