// Media files made by outside tools for the program tests: an MP3 encoded
// by ffmpeg, provider tags written by mutagen, karaoke ZIPs packed by zip,
// and CD+G packet data and UltraStar texts written here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarn::indexer::testing {

// Runs a tool to its end and fails the test run when it does not succeed.
void runTool(const std::string& program, const std::vector<std::string>& arguments);

// A short silent MP3 made once per test run by ffmpeg.
const std::string& silentMp3Bytes();
// Copies the silent MP3 to `path`.
void writeMp3(const std::filesystem::path& path);
// Adds a TXXX frame described "RUZAZID_PROVIDER" holding `value`, by mutagen.
void tagProvider(const std::filesystem::path& path, const std::string& value);
// A short tone encoded by ffmpeg with `codec`, its provider field set to
// `value` by mutagen: a Vorbis comment for FLAC, a freeform item for M4A.
void writeTaggedTone(const std::filesystem::path& path, const std::string& codec, const std::string& value);
// `zip -0 -j` of the given files into `archive`.
void packZip(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& members);
// 300 CD+G packets: commands with drawing instructions, as a decoder expects.
std::string cdgPackets();
// A minimal playable UltraStar text naming `audio` beside it.
std::string ultraStarText(const std::string& artist, const std::string& title, const std::string& audio);

}  // namespace zarn::indexer::testing
