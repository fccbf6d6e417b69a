// Reading the saved event back: the main file, else its backup, and the
// player and background-music state a restore puts back.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "recovery/event_recovery_paths.h"

namespace zarn::recovery {

struct SavedEventRead {
  bool loaded = false;
  bool fromBackup = false;
  // The main or the backup file exists, readable or not.
  bool filesExist = false;
  QJsonObject document;
};

// True for a non-empty file within the bound holding a valid document.
bool readRecoveryDocumentFile(const QString& path, QJsonObject& document);
SavedEventRead readSavedEvent(const EventRecoveryPaths& paths);

struct RestoredPlayerState {
  int selectedSingerIndex = -1;
  double playbackPositionMilliseconds = 0.0;
  bool currentPerformanceCompleted = false;
  QString fillerMode;
  QString fillerDeckMode;
  double fillerVolume = 0.45;
  QStringList fillerTracks;
  int fillerCurrentIndex = -1;
  bool resumeCurrent = false;
};

// The live values are the defaults for keys the document lacks.
RestoredPlayerState readRestoredPlayerState(const QJsonObject& document, int selectedIndex,
                                            const QString& liveFillerMode, const QString& liveDeckMode,
                                            double liveFillerVolume, const QStringList& liveFillerTracks);

}  // namespace zarn::recovery
