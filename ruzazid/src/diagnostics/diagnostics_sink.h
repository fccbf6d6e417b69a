// Session-trace events and timing samples. Until the diagnostics window
// lands they go to one process-wide sink that keeps the newest entries in
// memory, where the diagnostics rows (and tests) read them. Every entry may
// be called from any thread.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "diagnostics/session_trace.h"

namespace zarn::qtquick {

struct SessionTraceEvent {
  QString name;
  QJsonObject details;
};

struct PerformanceSample {
  QString name;
  double milliseconds = 0.0;
  QString detail;
};

// Appends one event under the sink's lock; every session-trace event
// (writeSessionTraceEvent) lands here too.
void keepSessionTraceEvent(const QString& name, const QJsonObject& details);
void recordPerformanceSampleInSink(const QString& name, double milliseconds, const QString& detail);

// Copies of what the sink holds, oldest first, and its reset.
QList<SessionTraceEvent> sessionTraceEvents();
QList<PerformanceSample> performanceSamples();
// The number of distinct names among the kept samples.
int performanceSampleNameCount();
void clearDiagnosticsSink();

// One traced operation: "io.begin" now, "io.end" once, with the outcome
// given to finish or "returned" when the scope ends without one.
class SessionTraceIoScope {
 public:
  explicit SessionTraceIoScope(const QString& operation);
  ~SessionTraceIoScope();
  SessionTraceIoScope(const SessionTraceIoScope&) = delete;
  SessionTraceIoScope& operator=(const SessionTraceIoScope&) = delete;

  void finish(const QString& outcome, const QJsonObject& details = {});

 private:
  QString operation_;
  qint64 id_;
  QElapsedTimer timer_;
  bool finished_ = false;
};

}  // namespace zarn::qtquick
