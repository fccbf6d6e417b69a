// Media trees and indexer stand-ins for the media index tests: MP3s encoded
// by ffmpeg (sox for a WAV), provider tags written by mutagen, CD+G pairs,
// karaoke ZIPs packed by zip, and shell scripts that play an indexer that
// misbehaves as the real one never does.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace media_index_fixture {

// Runs a tool to its end; false when it does not succeed.
inline bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return false;
  if (output != nullptr) *output = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short silent MP3 made once per test program by ffmpeg.
inline const QByteArray& silentMp3() {
  static const QByteArray bytes = [] {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("silent.mp3"));
    runTool(QStringLiteral("/usr/bin/ffmpeg"),
            {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "0.2", "-c:a",
             "libmp3lame", "-id3v2_version", "0", path});
    return readFile(path);
  }();
  return bytes;
}

inline bool writeMp3(const QString& path) { return !silentMp3().isEmpty() && writeFile(path, silentMp3()); }

// 300 CD+G packets with drawing commands, as a decoder expects.
inline QByteArray cdgPackets() {
  QByteArray bytes(300 * 24, '\0');
  for (int i = 0; i < 300; ++i) {
    bytes[i * 24] = 9;
    bytes[i * 24 + 1] = (i % 2 == 0) ? 1 : 6;
  }
  return bytes;
}

inline bool tagProvider(const QString& path, const QString& code) {
  return runTool(QStringLiteral("/usr/bin/python3"),
                 {"-c",
                  "import sys\n"
                  "from mutagen.id3 import ID3, TXXX\n"
                  "tag = ID3()\n"
                  "tag.add(TXXX(encoding=3, desc='RUZAZID_PROVIDER', text=[sys.argv[2]]))\n"
                  "tag.save(sys.argv[1], v2_version=4)\n",
                  path, code});
}

// A karaoke tree: `songs` MP3s in two folders (one with a provider tag), a
// CD+G pair, a WAV from sox and a ZIP holding an MP3 and its CDG. Answers
// false when a tool failed.
inline bool writeKaraokeTree(const QString& root, int songs) {
  for (int i = 0; i < songs; ++i) {
    const QString folder = i % 2 == 0 ? QStringLiteral("Pop") : QStringLiteral("Rock/Older");
    if (!writeMp3(QDir(root).filePath(QStringLiteral("%1/Artist %2 - Title %2.mp3").arg(folder).arg(i))))
      return false;
  }
  if (songs > 0 && !tagProvider(QDir(root).filePath(QStringLiteral("Pop/Artist 0 - Title 0.mp3")), "SC"))
    return false;
  if (!writeMp3(QDir(root).filePath(QStringLiteral("Pairs/Singer - Paired.mp3"))) ||
      !writeFile(QDir(root).filePath(QStringLiteral("Pairs/Singer - Paired.cdg")), cdgPackets()))
    return false;
  if (!runTool(QStringLiteral("/usr/bin/sox"), {"-n", "-r", "44100", "-c", "1",
                                                QDir(root).filePath(QStringLiteral("Pop/Sox - Tone.wav")), "synth",
                                                "0.2", "sine", "440"}))
    return false;
  QTemporaryDir staging;
  const QString mp3 = staging.filePath(QStringLiteral("Zipped - Song.mp3"));
  const QString cdg = staging.filePath(QStringLiteral("Zipped - Song.cdg"));
  if (!writeMp3(mp3) || !writeFile(cdg, cdgPackets())) return false;
  QDir().mkpath(QDir(root).filePath(QStringLiteral("Zips")));
  return runTool(QStringLiteral("/usr/bin/zip"),
                 {"-q", "-0", "-j", QDir(root).filePath(QStringLiteral("Zips/Zipped - Song.zip")), mp3, cdg});
}

// Tracks the indexer should find: every regular file `find -P` lists,
// less the CD+G companions that pair with a media file.
inline int expectedTrackCount(const QString& root) {
  QByteArray listing;
  if (!runTool(QStringLiteral("/usr/bin/find"), {"-P", root, "-type", "f"}, &listing)) return -1;
  int count = 0;
  for (const QByteArray& line : listing.split('\n')) {
    if (!line.isEmpty() && !line.endsWith(".cdg")) ++count;
  }
  return count;
}

// An executable shell script standing in for zarn-indexer.
inline QString writeScript(const QString& folder, const QString& name, const QByteArray& body) {
  const QString path = QDir(folder).filePath(name);
  if (!writeFile(path, "#!/bin/sh\n" + body)) return {};
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
  return path;
}

}  // namespace media_index_fixture
