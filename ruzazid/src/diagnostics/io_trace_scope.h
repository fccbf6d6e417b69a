// A traced file or process operation: "io.begin" when it starts, one
// "io.end" with its duration and outcome when it ends. Lives on the stack
// of the one thread that runs the operation.
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

namespace zarn::qtquick {

class IoTraceScope {
 public:
  explicit IoTraceScope(QString operation);
  IoTraceScope(const IoTraceScope&) = delete;
  IoTraceScope& operator=(const IoTraceScope&) = delete;
  // An unfinished scope ends "returned", also when an exception leaves it.
  ~IoTraceScope();

  // Only the first call writes; the scope's own keys win over the caller's.
  void finish(const QString& outcome, const QJsonObject& details = {});
  quint64 id() const { return id_; }

 private:
  QString operation_;
  quint64 id_;
  QElapsedTimer clock_;
  bool finished_ = false;
};

}  // namespace zarn::qtquick
