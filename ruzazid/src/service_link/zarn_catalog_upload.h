// Uploads the song catalogue to the hosted service. Until the service link
// lands it only answers the cancel of shutdown.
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
  // Set while the media index is rebuilt; an upload waits for a whole library.
  void setLibraryRebuilding(bool rebuilding) { libraryRebuilding_ = rebuilding; }
  bool libraryRebuilding() const { return libraryRebuilding_; }

 private:
  QString serviceBase_;
  int cancelCount_ = 0;
  bool libraryRebuilding_ = false;
};
