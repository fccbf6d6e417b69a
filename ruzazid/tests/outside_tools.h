// Media made at test time by outside tools (ffmpeg, sox, zip and mutagen
// under the system Python), for the media check tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zarn::testing {

inline bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return false;
  if (output != nullptr) *output = process.readAllStandardOutput();
  return true;
}

inline bool haveTool(const QString& program) { return QFile::exists(program); }

inline const QString kPython = QStringLiteral("/usr/bin/python3");

inline bool havePythonModule(const QString& module) {
  return runTool(kPython, {QStringLiteral("-c"), QStringLiteral("import ") + module});
}

// ffmpeg with quiet output and overwrite, then the arguments.
inline bool ffmpeg(const QStringList& arguments) {
  return runTool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                       QStringLiteral("-y")} + arguments);
}

// A short mono tone, without any tag, in the container of the extension.
inline bool writeTone(const QString& path, double seconds = 0.5) {
  QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds),
                        QStringLiteral("-map_metadata"), QStringLiteral("-1")};
  if (path.endsWith(QLatin1String(".mp3"))) arguments << QStringLiteral("-id3v2_version") << QStringLiteral("0");
  return ffmpeg(arguments << path);
}

// Runs a mutagen script with the arguments as sys.argv[1:].
inline bool mutagen(const QString& script, const QStringList& arguments) {
  return runTool(kPython, QStringList{QStringLiteral("-c"), script} + arguments);
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace zarn::testing
