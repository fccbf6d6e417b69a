// Media files made at test time by ffmpeg in a temporary folder, with
// their durations as ffprobe reads them.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace fixture {

inline bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return false;
  if (output != nullptr) *output = process.readAllStandardOutput();
  return true;
}

// A sine tone of `seconds` in the container the name's suffix asks for
// (mp3, wav, or mp4 with a small video stream).
inline bool makeTone(const QString& path, double seconds) {
  QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"),       QStringLiteral("-f"),       QStringLiteral("lavfi"),
                        QStringLiteral("-i"),       QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
  if (path.endsWith(QLatin1String(".mp4"))) {
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("color=c=blue:s=64x64:d=%1").arg(seconds) << QStringLiteral("-shortest")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
  }
  arguments << path;
  return runTool(QStringLiteral("ffmpeg"), arguments);
}

// ffprobe's container duration in milliseconds; -1 when it cannot tell.
inline double probedDurationMs(const QString& path) {
  QByteArray output;
  if (!runTool(QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path},
               &output))
    return -1;
  bool ok = false;
  const double seconds = output.trimmed().toDouble(&ok);
  return ok ? seconds * 1000.0 : -1;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Appends to a file from a thread of its own, 512 bytes every 200 us,
// until stopped or destroyed: a file that grows the whole time it is read.
class GrowingFile {
 public:
  explicit GrowingFile(const QString& path)
      : writer_([path, this] {
          QFile out(path);
          if (!out.open(QIODevice::Append)) return;
          while (!stop_.load()) {
            out.write(QByteArray(512, 'h'));
            out.flush();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~GrowingFile() { stop(); }
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;
  void stop() {
    stop_.store(true);
    if (writer_.joinable()) writer_.join();
  }

 private:
  std::atomic_bool stop_{false};
  std::thread writer_;
};

}  // namespace fixture
