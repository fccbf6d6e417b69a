// Which track a deck plays next: a forward (or backward) walk from the
// deck's position that wraps and passes over the deck's consumed tracks;
// consumption; shuffle as one reorder of the whole list with the deck
// positions kept on their tracks; the preload list; the new-event reset.
// Pure; GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "music/filler_state.h"

namespace zarn::qtquick {

// 32-bit values, uniform.
using FillerRandomSource = std::function<quint32()>;
// The one the program uses: Qt's global generator, seeded by the system.
FillerRandomSource systemFillerRandomSource();

struct FillerConsumeResult {
  bool changed = false;
  FillerConsumedSet consumed;
};

struct FillerDeckStepPlan {
  bool changed = false;
  bool consumedChanged = false;
  bool noneFound = false;
  int index = -1;
  FillerConsumedSet consumed;
  QString status;
};

struct FillerReorderPlan {
  bool changed = false;
  QStringList tracks;
  int deckAIndex = -1;
  int deckBIndex = -1;
};

struct FillerNewEventPlan {
  QString playlistName;
  FillerPlaylistTable playlists;
  QStringList tracks;
  int deckAIndex = -1;
  int deckBIndex = -1;
  double deckBPositionMilliseconds = 0;
  double deckBDurationMilliseconds = 0;
  QString mode;
  bool shuffle = false;
  double volume = 0;
};

int nextUnconsumedFillerTrack(const QStringList& tracks, const FillerConsumedSet& consumed, int start);
int pickNextFillerTrack(const QStringList& tracks, const FillerConsumedSet& consumed, int start);
FillerConsumeResult consumeFillerTrack(const QStringList& tracks, const FillerConsumedSet& consumed, int position);
FillerDeckStepPlan planFillerDeckStep(const QStringList& tracks, const FillerConsumedSet& consumed, bool isDeckA,
                                      bool forward, bool consumeCurrent, int current);
QStringList fillerDeckTracks(const QStringList& tracks, const FillerConsumedSet& consumed);
int fillerDeckTrackToPlaylistIndex(const QStringList& tracks, const FillerConsumedSet& consumed, int i);

FillerReorderPlan shuffleFillerTracks(const QStringList& tracks, int deckAIndex, int deckBIndex,
                                      const FillerRandomSource& random);
FillerReorderPlan restoreUnshuffledFillerOrder(const QStringList& tracks, const QStringList& unshuffled,
                                               int deckAIndex, int deckBIndex);
FillerReorderPlan remapFillerDeckIndexes(const QStringList& oldTracks, const QStringList& newTracks, int deckAIndex,
                                         int deckBIndex);

// Appends `path` made absolute unless it is empty, already listed or the list is at `limit`.
void collectFillerTrackPath(QStringList& collected, const QString& path, int limit);
QStringList upcomingFillerTracks(const QStringList& tracks, const QString& deckAPath, const QString& deckBPath,
                                 int deckAIndex, int deckBIndex, int limit);

FillerNewEventPlan planFillerNewEventReset(const FillerPlaylistTable& playlists, const FillerConsumedSet& consumedB);

}  // namespace zarn::qtquick
