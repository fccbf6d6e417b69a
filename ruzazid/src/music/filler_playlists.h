// Reducers of the named background-music playlists and of the current
// track list: names, create, select, rename, delete, adding tracks, moves
// and removals with the deck indexes kept on their tracks, and the guard
// that drops a background import whose playlist changed meanwhile.
// Paths compare exactly: on Linux two names that differ in case are two
// files. Pure; GUI thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "music/filler_state.h"

namespace zarn::qtquick {

struct FillerStoredPlaylist {
  QString name;
  FillerPlaylistTable playlists;
};

struct FillerPlaylistPlan {
  bool changed = false;
  bool existed = false;
  bool sameName = false;
  QString name;
  QStringList tracks;
  FillerPlaylistTable playlists;
  int deckAIndex = -1;
  QString status;
};

struct FillerTrackAddPlan {
  bool added = false;
  bool duplicate = false;
  bool full = false;
  bool switchToManual = false;
  int addedCount = 0;
  int index = -1;
  int deckAIndex = -1;
  QStringList tracks;
  QString status;
};

struct FillerTrackMovePlan {
  bool changed = false;
  int from = -1;
  int to = -1;
  int deckAIndex = -1;
  int deckBIndex = -1;
  QString status;
};

struct FillerTrackRemovalPlan {
  bool changed = false;
  QList<int> removedPositions;  // descending: remove in this order
  bool deckLostTrack = false;
  int deckAIndex = -1;
  int deckBIndex = -1;
  int replacementDeckAIndex = -1;
  QString status;
};

struct FillerImportCheck {
  bool ok = false;
  QString status;
};

QString normalizeFillerPlaylistName(const QString& name);
FillerStoredPlaylist planStoreFillerPlaylist(const QString& name, const QStringList& tracks,
                                             const FillerPlaylistTable& playlists);
// `name` is already normalised in the four plans below.
FillerPlaylistPlan planFillerPlaylistCreate(const QString& name, const QString& currentName,
                                            const QStringList& tracks, const FillerPlaylistTable& playlists);
FillerPlaylistPlan planFillerPlaylistSelect(const QString& name, const FillerPlaylistTable& playlists);
FillerPlaylistPlan planFillerPlaylistRename(const QString& newName, const QString& oldName,
                                            const QStringList& tracks, const FillerPlaylistTable& playlists);
FillerPlaylistPlan planFillerPlaylistDelete(const QString& name, const FillerPlaylistTable& playlists);
QStringList sortedFillerPlaylistNames(const FillerPlaylistTable& playlists);

FillerTrackAddPlan planFillerTrackAdd(const QString& path, const QStringList& tracks, int deckAIndex,
                                      bool modeIsOff);
FillerTrackAddPlan planFillerDeckImportTrack(const QString& path, const QStringList& tracks, int deckAIndex,
                                             bool modeIsOff);
FillerTrackAddPlan planFillerTracksAppend(const QStringList& paths, const QStringList& tracks, int deckAIndex,
                                          bool modeIsOff);
FillerTrackMovePlan planFillerTrackMove(int from, int offset, int count, int deckAIndex, int deckBIndex);
FillerTrackRemovalPlan planFillerTrackRemoval(const QVariantList& positions, int count, int deckAIndex,
                                              int deckBIndex);

FillerImportCheck checkFillerImportTarget(const QString& currentName, const QStringList& currentTracks,
                                          const QString& nameAtStart, const QStringList& tracksAtStart,
                                          bool isFolderImport);

}  // namespace zarn::qtquick
