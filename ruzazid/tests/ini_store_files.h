// INI stores over files of their own in one temporary folder, for the tests
// of the settings records' readers and writers.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class IniStoreFiles {
 public:
  bool isValid() const { return folder_.isValid(); }
  QString path(const QString& name) const { return folder_.filePath(name); }
  QString newPath() { return folder_.filePath(QStringLiteral("store-%1.conf").arg(++count_)); }

  // A store over a new file holding the INI text.
  std::unique_ptr<QSettings> storeWith(const QByteArray& ini) {
    const QString file = newPath();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(file));
    out.write(ini);
    out.close();
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
  }

 private:
  QTemporaryDir folder_;
  int count_ = 0;
};
