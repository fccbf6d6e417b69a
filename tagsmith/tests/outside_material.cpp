/*
 * Makes the MP3 files the tests read, mostly with outside programs, so that the tool is tried on
 * tags it did not write. The first call of outsideMaterial builds the set in a scratch folder, and
 * later calls return the same one. The two frame helpers write an ID3v2.2 tag by hand, and
 * mutagenView returns another reader's view of a file. An outside program that fails throws, with
 * its error text in the message.
 */
#include "outside_material.h"

#include <memory>
#include <stdexcept>

#include "tool_process.h"

namespace zarn::tagsmith_tool::testing {

namespace {

const std::string kPython = "/usr/bin/python3";  // the one with python3-mutagen
const std::string kFfmpeg = "/usr/bin/ffmpeg";

void run(const std::string& program, const std::vector<std::string>& arguments) {
    ProcessRun done = runProcess(program, arguments);
    if (done.exitCode != 0) throw std::runtime_error(program + " failed: " + done.err);
}

// Encodes 0.2 seconds of mono silence. The tagging options go in before the path because ffmpeg
// applies output options to the file named after them.
std::string encodeWithFfmpeg(const ScratchFolder& folder, const std::string& name, const std::vector<std::string>& tagging) {
    const std::string path = (folder.path() / name).string();
    std::vector<std::string> arguments = {"-loglevel", "error", "-y",  "-f",         "lavfi", "-i", "anullsrc=r=44100:cl=mono",
                                          "-t",        "0.2",   "-c:a", "libmp3lame", "-write_xing", "0"};
    arguments.insert(arguments.end(), tagging.begin(), tagging.end());
    arguments.push_back(path);
    run(kFfmpeg, arguments);
    return path;
}

// Both versions get the same values, so their files differ in how the tag is stored. An ID3v1 tail
// is asked for too.
std::vector<std::string> ffmpegTags(const std::string& version) {
    return {"-id3v2_version", version, "-write_id3v1", "1", "-metadata", "title=Héllo Wörld", "-metadata", "artist=FF Band",
            "-metadata", "album=Lavfi Album", "-metadata", "date=2001", "-metadata", "track=3", "-metadata", "genre=Rock",
            "-metadata", "comment=Nice"};
}

// Seven bits to a byte, the highest first, as ID3v2 headers store sizes: 300 is 2 * 128 + 44 and
// gives 0, 0, 2, 44.
std::string syncsafe(size_t size) {
    return {static_cast<char>(size >> 21 & 0x7F), static_cast<char>(size >> 14 & 0x7F), static_cast<char>(size >> 7 & 0x7F),
            static_cast<char>(size & 0x7F)};
}

}  // namespace

// A frame of this version has a three-letter id and a plain three-byte size, eight bits to a byte:
// 300 gives 0, 1, 44. There are no flag bytes.
std::string v22Frame(const std::string& id, const std::string& body) {
    const size_t size = body.size();
    return id + std::string{static_cast<char>(size >> 16), static_cast<char>(size >> 8 & 0xFF), static_cast<char>(size & 0xFF)} +
           body;
}

// The size leaves out the ten header bytes. The five frames made below come to 81 bytes, so the
// whole tag is 91.
std::string id3Tag(int major, const std::string& frames) {
    return std::string("ID3") + static_cast<char>(major) + '\0' + '\0' + syncsafe(frames.size()) + frames;
}

const OutsideMaterial& outsideMaterial() {
    // The folder is kept beside the material because the paths handed out lead into it.
    static std::unique_ptr<ScratchFolder> folder;
    static std::unique_ptr<OutsideMaterial> material;
    if (material) return *material;
    folder = std::make_unique<ScratchFolder>();
    auto made = std::make_unique<OutsideMaterial>();
    made->silent = encodeWithFfmpeg(*folder, "silent.mp3", {"-id3v2_version", "0"});
    made->ffmpegV3 = encodeWithFfmpeg(*folder, "ffmpeg_v23.mp3", ffmpegTags("3"));
    made->ffmpegV4 = encodeWithFfmpeg(*folder, "ffmpeg_v24.mp3", ffmpegTags("4"));
    const std::string audio = readWholeFile(made->silent);
    // Starts as a copy of the untagged audio, and the script then gets its path to tag.
    made->mutagenV4 = folder->write("mutagen_v24.mp3", audio);
    run(kPython, {std::string(ZARN_TEST_DATA_DIR) + "/mutagen_tag.py", made->mutagenV4});
    // The lengths are given because each body starts with a zero byte, at which a plain C string
    // would end. "\0" stands apart from "1999" since "\01" would be read as one octal escape.
    const std::string frames = v22Frame("TT2", std::string("\0Old Song", 9)) + v22Frame("TP1", std::string("\0Old Artist", 11)) +
                               v22Frame("TAL", std::string("\0Old Album", 10)) + v22Frame("TYE", std::string("\0" "1999", 5)) +
                               v22Frame("COM", std::string("\0eng\0Old comment", 16));
    made->legacyV22 = folder->write("legacy_v22.mp3", id3Tag(2, frames) + audio);
    // Set last: if a step above throws, the next call starts afresh and does not return a
    // half-made set.
    material = std::move(made);
    return *material;
}

nlohmann::ordered_json mutagenView(const std::string& mode, const std::string& path) {
    ProcessRun view = runProcess(kPython, {std::string(ZARN_TEST_DATA_DIR) + "/mutagen_view.py", mode, path});
    if (view.exitCode != 0) throw std::runtime_error("mutagen could not read " + path + ": " + view.err);
    // The ordered type keeps the keys as the script printed them.
    return nlohmann::ordered_json::parse(view.out);
}

}  // namespace zarn::tagsmith_tool::testing
