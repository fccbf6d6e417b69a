// How guests reach the request server: local-network serving, advertising,
// the host label and where the QR code sits. Until the request server lands
// it carries the nine settings, their JSON form, its two signals and the
// clear that shutdown runs.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class ZarnRemoteAccess : public QObject {
  Q_OBJECT

 public:
  explicit ZarnRemoteAccess(QObject* parent = nullptr) : QObject(parent) {}

  // Forgets the published server address and running state.
  void clear() {}

  // The nine members from the current values.
  QJsonObject settingsObject() const;
  // Sets every value from the object; a member that is missing, of another
  // JSON type or, for the integers, not a whole number takes its default.
  // Signals preferencesChanged.
  void applySettingsObject(const QJsonObject& object);

  bool lanEnabled() const { return lanEnabled_; }
  bool advertise() const { return advertise_; }
  QString name() const { return name_; }
  int qrMode() const { return qrMode_; }
  int corner() const { return corner_; }
  int size() const { return size_; }
  int positionX() const { return positionX_; }
  int positionY() const { return positionY_; }
  bool customPosition() const { return customPosition_; }

 signals:
  void preferencesChanged();
  void policyChanged();

 private:
  bool lanEnabled_ = false;
  bool advertise_ = true;
  QString name_ = QStringLiteral("zarn");
  int qrMode_ = 0;
  int corner_ = 3;
  int size_ = 220;
  int positionX_ = 24;
  int positionY_ = 24;
  bool customPosition_ = false;
};
