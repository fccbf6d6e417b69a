// Uploads the song catalogue to the hosted service. Until the service link
// lands it only answers the cancel of shutdown, the rebuilding mark and the
// count of catalogue snapshots still reading the live core.
#pragma once

#include <QObject>
#include <QString>

class ZarnCatalogUpload : public QObject {
  Q_OBJECT

 public:
  ZarnCatalogUpload(const QString& serviceBase, QObject* parent)
      : QObject(parent), serviceBase_(serviceBase) {}

  void cancel() { ++cancelCount_; }
  int cancelCount() const { return cancelCount_; }
  // Set while the media index is rebuilt: an upload waits for a whole
  // library, so a library being rebuilt is not ready for upload.
  void setLibraryRebuilding(bool rebuilding) {
    libraryRebuilding_ = rebuilding;
    if (rebuilding && libraryReady_) {
      libraryReady_ = false;
      emit changed();
    }
  }
  bool libraryRebuilding() const { return libraryRebuilding_; }
  bool libraryReady() const { return libraryReady_; }

  // Catalogue snapshot preparations in flight that still read the live
  // core; the core must not be swapped out under them.
  int snapshotPreparationsInFlight() const { return snapshotPreparations_; }
  void beginSnapshotPreparation() { ++snapshotPreparations_; }
  void endSnapshotPreparation() {
    if (snapshotPreparations_ > 0) --snapshotPreparations_;
  }

 signals:
  void changed();

 private:
  QString serviceBase_;
  int cancelCount_ = 0;
  bool libraryRebuilding_ = false;
  bool libraryReady_ = true;
  int snapshotPreparations_ = 0;
};
