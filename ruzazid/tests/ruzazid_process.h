// Runs the built zarn-ruzazid as a process in a private home of its own,
// headless (or on the test's own X display) and in UTC, as the start-up
// tests need it.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

struct RuzazidRun {
  int exitCode = -1;
  QProcess::ExitStatus exitStatus = QProcess::NormalExit;
  QByteArray out;
  QByteArray err;
};

// A home with its XDG folders inside, the way a fresh user account looks.
class PrivateHome {
 public:
  PrivateHome() {
    for (const char* folder : {".config", ".local/share", ".cache", ".local/state", "runtime"}) {
      QDir(path()).mkpath(QLatin1String(folder));
    }
    QFile::setPermissions(file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("HOME", path());
    environment_.insert("XDG_CONFIG_HOME", file(".config"));
    environment_.insert("XDG_DATA_HOME", file(".local/share"));
    environment_.insert("XDG_CACHE_HOME", file(".cache"));
    environment_.insert("XDG_STATE_HOME", file(".local/state"));
    environment_.insert("XDG_RUNTIME_DIR", file("runtime"));
    // Headless unless the test runs on a display of its own (ZARN_TEST_QPA_PLATFORM=xcb under xvfb-run).
    environment_.insert("QT_QPA_PLATFORM", qEnvironmentVariable("ZARN_TEST_QPA_PLATFORM", QStringLiteral("offscreen")));
    environment_.insert("TZ", "UTC");
    for (const char* name : {"ZARN_UI_SMOKE_DATA_ROOT", "ZARN_PORTABLE_SETTINGS_PATH", "ZARN_SESSION_TRACE_STDOUT",
                             "ZARN_SESSION_TRACE_STDOUT_ONLY", "ZARN_UPDATE_TEST_READY_ONLY"}) {
      environment_.remove(QLatin1String(name));
    }
  }

  QString path() const { return directory_.path(); }
  QString file(const QString& relative) const { return QDir(path()).filePath(relative); }
  QString configFolder() const { return file(".config/Tessaly Works"); }
  QString settingsFile() const { return file(".config/Tessaly Works/Zarn Ruzazid.conf"); }
  QString dataRoot() const { return file(".local/share/Tessaly Works/Zarn Ruzazid"); }
  QString logsFolder() const { return QDir(dataRoot()).filePath("logs"); }
  QProcessEnvironment& environment() { return environment_; }

  void writeSettings(const QString& relative, const QByteArray& text) const {
    QDir().mkpath(QFileInfo(file(relative)).absolutePath());
    QFile settings(file(relative));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(text);
  }

  std::unique_ptr<QProcess> start(const QStringList& arguments,
                                  QProcess::ProcessChannelMode mode = QProcess::SeparateChannels) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment_);
    process->setWorkingDirectory(path());
    process->setProcessChannelMode(mode);
    process->start(QStringLiteral(ZARN_RUZAZID_BIN), arguments);
    return process;
  }

  RuzazidRun run(const QStringList& arguments, const QByteArray& input = {}, int timeoutMs = 60000) {
    auto process = start(arguments);
    RuzazidRun result;
    if (!process->waitForStarted()) return result;
    if (!input.isEmpty()) process->write(input);
    process->closeWriteChannel();
    if (!process->waitForFinished(timeoutMs)) {
      process->kill();
      process->waitForFinished();
      return result;
    }
    result.exitCode = process->exitCode();
    result.exitStatus = process->exitStatus();
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    return result;
  }

 private:
  QTemporaryDir directory_;
  QProcessEnvironment environment_;
};

// Waits until the program's standard error shows `marker`; everything read is kept in `seen`.
inline bool waitForStandardError(QProcess& process, const QByteArray& marker, QByteArray& seen, int timeoutMs = 60000) {
  QElapsedTimer clock;
  clock.start();
  while (!seen.contains(marker) && clock.elapsed() < timeoutMs) {
    if (process.state() == QProcess::NotRunning) return false;
    process.waitForReadyRead(200);
    seen += process.readAllStandardError();
  }
  return seen.contains(marker);
}

// Holds an flock on `path` from another process until destroyed.
class ForeignLock {
 public:
  explicit ForeignLock(const QString& path) {
    // One process holds the descriptor, so killing it releases the lock.
    process_.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral(R"(exec 9>>"$0" && flock -n 9 && echo held && exec sleep 60)"), path});
    process_.waitForReadyRead(10000);
    held_ = process_.readAllStandardOutput().contains("held");
  }
  ~ForeignLock() {
    process_.kill();
    process_.waitForFinished();
  }
  bool held() const { return held_; }

 private:
  QProcess process_;
  bool held_ = false;
};
