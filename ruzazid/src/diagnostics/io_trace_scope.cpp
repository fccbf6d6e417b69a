/*
 * Writes a begin and an end event to the session trace for one operation; both lines carry the
 * same id, so overlapping operations can be paired again when the trace is read.
 */
#include "diagnostics/io_trace_scope.h"

#include <atomic>

#include "diagnostics/session_trace.h"

namespace zarn::qtquick {

namespace {
// Incremented before use, so the first scope gets id 1; atomic because scopes on different threads
// draw from it.
std::atomic<quint64> nextScopeId{0};
}

IoTraceScope::IoTraceScope(QString operation) : operation_(std::move(operation)), id_(++nextScopeId) {
  clock_.start();
  writeSessionTraceEvent(QStringLiteral("io.begin"),
                         {{QStringLiteral("id"), static_cast<qint64>(id_)}, {QStringLiteral("operation"), operation_}});
}

IoTraceScope::~IoTraceScope() {
  if (!finished_) finish(QStringLiteral("returned"));
}

void IoTraceScope::finish(const QString& outcome, const QJsonObject& details) {
  if (finished_) return;
  finished_ = true;
  QJsonObject line = details;
  line.insert(QStringLiteral("operation"), operation_);
  line.insert(QStringLiteral("id"), static_cast<qint64>(id_));
  line.insert(QStringLiteral("durationMs"), clock_.elapsed());
  line.insert(QStringLiteral("outcome"), outcome);
  writeSessionTraceEvent(QStringLiteral("io.end"), line);
}

}  // namespace zarn::qtquick
