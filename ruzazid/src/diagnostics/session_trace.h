// The session trace: this run's log, one compact JSON object per line in
// the logs folder, numbered and stamped under one lock. Any thread may
// write events; writing never fails towards the caller and never stops the
// program. Two companions share the file's name: the rotated trace
// (+".previous.jsonl") and the crash record (+".crash.bin").
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <mutex>

namespace zarn::qtquick {

// A line longer than this (line feed included) is dropped whole.
inline constexpr qsizetype kSessionTraceLineLimit = 4096;
// The trace file never grows past this; the line that would rotates it first.
inline constexpr qint64 kSessionTraceFileLimit = 262144;
// Earlier trace files kept at start-up.
inline constexpr int kSessionTraceKeptFiles = 6;

class SessionTrace {
 public:
  SessionTrace();
  void write(const QString& event, const QJsonObject& details);
  QString path() const;

 private:
  mutable std::mutex lock_;
  QElapsedTimer clock_;
  QString path_;
  qint64 eventCount_ = 0;
};

// "logs" under the data root (ZARN_UI_SMOKE_DATA_ROOT, else the writable
// application-local data folder); empty when there is no data root.
QString applicationLogsDirectory();

// The process's one trace, created on first use.
SessionTrace& sessionTrace();
void writeSessionTraceEvent(const QString& event, const QJsonObject& details = {});
// This run's trace file, empty when none is written.
QString sessionTracePath();

}  // namespace zarn::qtquick
