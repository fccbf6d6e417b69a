// How guests reach the request server. Until the request server lands it
// carries only its two signals and the clear that shutdown runs.
#pragma once

#include <QObject>

class ZarnRemoteAccess : public QObject {
  Q_OBJECT

 public:
  explicit ZarnRemoteAccess(QObject* parent = nullptr) : QObject(parent) {}

  // Forgets the published server address and running state.
  void clear() {}

 signals:
  void preferencesChanged();
  void policyChanged();
};
