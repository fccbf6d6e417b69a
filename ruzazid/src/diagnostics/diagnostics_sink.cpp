/*
 * Holds recent trace events and timing samples in one process-wide store behind a single mutex.
 * Writers append and then trim the oldest entries, while readers get copies, so they can use the
 * data without holding the lock. SessionTraceIoScope brackets an operation with a begin and an end
 * event, sent through writeSessionTraceEvent.
 */
#include "diagnostics/diagnostics_sink.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <deque>

namespace zarn::qtquick {
namespace {

// Enough for a whole rebuild's trace; older entries give way.
constexpr std::size_t kKeptEntries = 20000;

struct Sink {
  QMutex mutex;
  std::deque<SessionTraceEvent> events;
  std::deque<PerformanceSample> samples;
  // How many kept samples carry each name: the rows count the names often.
  QHash<QString, qsizetype> sampleNames;
};

// Built on first use, which C++ makes thread-safe, so it also works during static initialization.
Sink& sink() {
  static Sink instance;
  return instance;
}

std::atomic<qint64> nextTraceId{1};

// The caller must hold the sink's mutex.
template <typename T>
void keepNewest(std::deque<T>& entries, T entry) {
  entries.push_back(std::move(entry));
  while (entries.size() > kKeptEntries) entries.pop_front();
}

}  // namespace

void keepSessionTraceEvent(const QString& name, const QJsonObject& details) {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  keepNewest(s.events, SessionTraceEvent{name, details});
}

void recordPerformanceSampleInSink(const QString& name, double milliseconds, const QString& detail) {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  // Counting before trimming keeps the lookup below valid: each kept sample has been counted, so
  // its name is found until its last sample leaves.
  ++s.sampleNames[name];
  s.samples.push_back(PerformanceSample{name, milliseconds, detail});
  while (s.samples.size() > kKeptEntries) {
    const auto kept = s.sampleNames.find(s.samples.front().name);
    if (--kept.value() == 0) s.sampleNames.erase(kept);
    s.samples.pop_front();
  }
}

int performanceSampleNameCount() {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  return static_cast<int>(s.sampleNames.size());
}

QList<SessionTraceEvent> sessionTraceEvents() {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  return QList<SessionTraceEvent>(s.events.begin(), s.events.end());
}

QList<PerformanceSample> performanceSamples() {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  return QList<PerformanceSample>(s.samples.begin(), s.samples.end());
}

void clearDiagnosticsSink() {
  Sink& s = sink();
  QMutexLocker lock(&s.mutex);
  s.events.clear();
  s.samples.clear();
  // Must be cleared together with the samples, or the counts would no longer match them.
  s.sampleNames.clear();
}

SessionTraceIoScope::SessionTraceIoScope(const QString& operation)
    : operation_(operation), id_(nextTraceId.fetch_add(1)) {
  timer_.start();
  writeSessionTraceEvent(QStringLiteral("io.begin"),
                         {{QStringLiteral("operation"), operation_}, {QStringLiteral("id"), id_}});
}

SessionTraceIoScope::~SessionTraceIoScope() {
  if (!finished_) finish(QStringLiteral("returned"));
}

void SessionTraceIoScope::finish(const QString& outcome, const QJsonObject& details) {
  if (finished_) return;
  finished_ = true;
  // The scope's own keys are inserted last and replace equal keys in the caller's details.
  // Nanoseconds become fractional milliseconds: 2500000 gives 2.5.
  QJsonObject end = details;
  end.insert(QStringLiteral("operation"), operation_);
  end.insert(QStringLiteral("id"), id_);
  end.insert(QStringLiteral("durationMs"), static_cast<double>(timer_.nsecsElapsed()) / 1e6);
  end.insert(QStringLiteral("outcome"), outcome);
  writeSessionTraceEvent(QStringLiteral("io.end"), end);
}

}  // namespace zarn::qtquick
