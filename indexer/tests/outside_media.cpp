/*
 * Produces test media by running ffmpeg, python3 with mutagen, and zip as child processes, and by
 * composing CD+G and UltraStar data in memory. The tools are started through runTool by absolute
 * path, so they must be installed there, and a failing tool surfaces as an exception. The silent
 * MP3 is encoded once and then written out as often as needed; tags are added afterwards to the
 * written file.
 */
#include "outside_media.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "index_fixture.h"

namespace zarn::indexer::testing {

void runTool(const std::string& program, const std::vector<std::string>& arguments) {
    // execv wants non-const pointers but does not change the strings. They belong to the caller,
    // who keeps them alive through the call, and the array is complete before the fork so the
    // child has nothing to allocate.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    // execv returns only on failure. The child then leaves by _exit, which skips the exit handlers
    // inherited from the test process, and the parent sees 127 as a failure.
    if (child == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A tool ended by a signal counts as failed, just like a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(program + " failed");
}

const std::string& silentMp3Bytes() {
    // The static is initialised on the first call only. If encoding throws, it stays uninitialised
    // and the next call tries again.
    static const std::string bytes = [] {
        TemporaryFolder folder;
        const std::string path = (folder.path() / "silent.mp3").string();
        // An ID3v2 version of 0 makes ffmpeg write no ID3v2 header, so a tag added later is the
        // only one.
        runTool("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t",
                                    "0.2", "-c:a", "libmp3lame", "-id3v2_version", "0", path});
        return readFile(path);
    }();
    return bytes;
}

void writeMp3(const std::filesystem::path& path) { writeFile(path, silentMp3Bytes()); }

void tagProvider(const std::filesystem::path& path, const std::string& value) {
    // Path and value travel as arguments, not inside the script text, so quotes in them need no
    // escaping. Encoding 3 is UTF-8.
    runTool("/usr/bin/python3",
            {"-c",
             "import sys\n"
             "from mutagen.id3 import ID3, TXXX\n"
             "tag = ID3()\n"
             "tag.add(TXXX(encoding=3, desc='RUZAZID_PROVIDER', text=[sys.argv[2]]))\n"
             "tag.save(sys.argv[1], v2_version=4)\n",
             path.string(), value});
}

void writeTaggedTone(const std::filesystem::path& path, const std::string& codec, const std::string& value) {
    runTool("/usr/bin/ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2",
                                "-map_metadata", "-1", "-c:a", codec, path.string()});
    // The script picks the tag format by the path's suffix, and so does ffmpeg with the container,
    // so the suffix must fit the codec.
    runTool("/usr/bin/python3",
            {"-c",
             "import sys\n"
             "from mutagen.flac import FLAC\n"
             "from mutagen.mp4 import MP4, MP4FreeForm\n"
             "path, value = sys.argv[1], sys.argv[2]\n"
             "if path.endswith('.flac'):\n"
             "    f = FLAC(path)\n"
             "    f['RUZAZID_PROVIDER'] = [value]\n"
             "else:\n"
             "    f = MP4(path)\n"
             "    f['----:com.apple.iTunes:RUZAZID_PROVIDER'] = [MP4FreeForm(value.encode())]\n"
             "f.save()\n",
             path.string(), value});
}

void packZip(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& members) {
    // Folders are dropped from the stored names, so members need distinct file names.
    std::vector<std::string> arguments{"-q", "-0", "-j", archive.string()};
    for (const auto& member : members) arguments.push_back(member.string());
    runTool("/usr/bin/zip", arguments);
}

std::string cdgPackets() {
    std::string bytes(300 * 24, '\0');
    for (size_t i = 0; i < 300; ++i) {
        // Packets are 24 bytes: the second starts at byte 24 with command 9 and has instruction 6
        // at byte 25. The remaining bytes stay zero.
        bytes[i * 24] = 9;
        bytes[i * 24 + 1] = (i % 2 == 0) ? 1 : 6;  // memory preset, tile block
    }
    return bytes;
}

std::string ultraStarText(const std::string& artist, const std::string& title, const std::string& audio) {
    // The texts are inserted as they are, so a line break in one would start a new line of the
    // file.
    return "#TITLE:" + title + "\n#ARTIST:" + artist + "\n#MP3:" + audio +
           "\n#BPM:300\n#GAP:0\n: 0 4 60 la\n: 4 4 62 la\n- 10\n: 12 4 64 la\nE\n";
}

}  // namespace zarn::indexer::testing
