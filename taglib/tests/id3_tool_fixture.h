// A tiny silent MP3 in a scratch folder, and the outside tools
// (python3-mutagen, eyeD3) that write and read its tags.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/bytes.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_id3.h"
#include "zarn/tagsmith_rich.h"

namespace tagsmith::testing {

namespace fs = std::filesystem;
using structured::Value;
inline constexpr const char* kPython = "/usr/bin/python3";

// Lets the shell look the command up, so both a bare name and a full path such as kPython work.
// Exit status 0 means found, and the output is dropped.
inline bool haveTool(const std::string& command) { return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0; }

// GoogleTest builds a new fixture for each test, so every test has its own scratch folder. The
// usual path is copy or withTag to get a file, run or python to let a tool tag it, then read with
// leadingTag or inspectTail to hand the bytes to the library.
class Id3ToolFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tagsmith-id3-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Twenty frames of MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, mono, all-zero side info: silence.
        Bytes frame(417, 0);
        // The length of 417 bytes follows from the settings: 144 * 128000 / 44100 = 417.96, cut to
        // 417 because the padding bit is clear.
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0xC0;
        std::ofstream out(dir_ / "silence.mp3", std::ios::binary);
        for (int i = 0; i < 20; ++i) out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }

    // Setting KEEP_TOOL_DIR to any value, even an empty one, leaves the folder behind for
    // inspection.
    void TearDown() override { if (!getenv("KEEP_TOOL_DIR")) fs::remove_all(dir_); }

    // Tools change the copy, so silence.mp3 stays untagged for later copies and for withTag.
    // copy_file throws if the target exists, so a name can be used once per test.
    fs::path copy(const std::string& name) {
        fs::copy_file(dir_ / "silence.mp3", dir_ / name);
        return dir_ / name;
    }

    // A failed assertion returns from this helper but not from the test that called it, so the
    // caller carries on with whatever the tool left behind.
    static void run(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

    void python(const std::string& script) {
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before Python starts.
        std::ofstream(dir_ / "make.py") << script;
        run(std::string(kPython) + " " + (dir_ / "make.py").string());
    }

    static Bytes read(const fs::path& path) {
        // A file that can't be opened reads as empty, with no failure reported here.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The leading tag as a host reads it: probe the first ten bytes, then take that many.
    static Bytes leadingTag(const Bytes& file) {
        // The probe is told it has ten bytes, so the file must hold at least that many. The size
        // it returns includes the header.
        int64_t size = tagsmith_id3_tag_size(file.data(), 10);
        EXPECT_GT(size, 10);
        // EXPECT_GT doesn't stop the function, so a refused probe (-1) or a size beyond the file
        // has to be caught before the range is built.
        if (size <= 10 || static_cast<size_t>(size) > file.size()) return {};
        return Bytes(file.begin(), file.begin() + size);
    }

    // The file's leading tag through the entry; the new tag replaces it in front of the audio.
    Value edit(const fs::path& path, const std::string& request) {
        const Bytes file = read(path);
        const Bytes tag = leadingTag(file);
        struct Reply {
            std::string report;
            Bytes output;
        } reply;
        // The lambda captures nothing, which lets it convert to the plain callback pointer; the
        // reply travels through the context argument instead.
        tagsmith_rich_process(
            tag.data(), tag.size(), reinterpret_cast<const uint8_t*>(request.data()), request.size(),
            [](const char* report, size_t length, const uint8_t* output, size_t outputLength, void* context) {
                auto* r = static_cast<Reply*>(context);
                r->report.assign(report, length);
                if (output) r->output.assign(output, output + outputLength);
            },
            &reply);
        auto snapshot = tagsmith::structured::JsonReader::read(reply.report);
        EXPECT_TRUE(!reply.output.empty()) << reply.report.substr(0, 300);
        Bytes rewritten = reply.output;
        // The audio is taken from where the old tag ended, so the new tag may be longer or shorter
        // without touching it.
        rewritten.insert(rewritten.end(), file.begin() + static_cast<std::ptrdiff_t>(tag.size()), file.end());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(rewritten.data()), static_cast<std::streamsize>(rewritten.size()));
        return snapshot.ok() ? *snapshot : Value();
    }

    // Runs a Python script with arguments; it writes one JSON document to its last argument.
    Value pythonJson(const std::string& script, const std::string& arguments) {
        std::ofstream(dir_ / "tool.py") << script;
        // The arguments go to the shell unquoted, so a caller must quote any that contain spaces.
        // The script finds the result path in its last argument.
        run(std::string(kPython) + " " + (dir_ / "tool.py").string() + " " + arguments + " " + (dir_ / "tool.json").string());
        std::ifstream in(dir_ / "tool.json");
        auto value = tagsmith::structured::JsonReader::read(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(value.ok());
        return value.ok() ? *value : Value();
    }

    static Value inspectTail(const Bytes& file) {
        std::string report;
        auto capture = [](const char* text, size_t length, const uint8_t*, size_t, void* context) {
            static_cast<std::string*>(context)->assign(text, length);
        };
        // A null plan asks for a report without any change. The file must have at least 128 bytes,
        // since the tail is addressed from its end.
        tagsmith_id3v1_process(file.data() + file.size() - 128, 128, nullptr, 0, capture, &report);
        auto value = tagsmith::structured::JsonReader::read(report);
        EXPECT_TRUE(value.ok()) << report;
        return value.ok() ? *value : Value();
    }

    // A copy of the silent MP3 behind the given leading tag.
    fs::path withTag(const std::string& name, const Bytes& tag) {
        Bytes file = tag;
        Bytes audio = read(dir_ / "silence.mp3");
        file.insert(file.end(), audio.begin(), audio.end());
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return dir_ / name;
    }

    // The frames mutagen reads from a file, as stored (no translation between
    // versions): {"version":[2,major,0],"frames":{hash key: description}}.
    Value mutagenFrames(const fs::path& path) {
        // The order of the branches matters: COMM and TXXX frames also have a text attribute, so
        // they must be matched before the general text case or their descriptions would be lost.
        // The hash key keeps frames with the same id apart, and a picture is reduced to a SHA-1 so
        // it can be compared without its bytes.
        python(R"(
import json, hashlib
from mutagen.id3 import ID3
t = ID3(')" + path.string() + R"(', translate=False)
frames = {}
for key, f in t.items():
    if hasattr(f, 'people'):
        d = [list(p) for p in f.people]
    elif f.FrameID in ('APIC', 'PIC'):
        d = [f.mime, int(f.type), f.desc, hashlib.sha1(f.data).hexdigest()]
    elif f.FrameID in ('COMM', 'COM', 'USLT'):
        d = [f.lang, f.desc, str(f.text) if f.FrameID == 'USLT' else [str(x) for x in f.text]]
    elif f.FrameID == 'PRIV':
        d = [f.owner, len(f.data)]
    elif f.FrameID == 'TXXX':
        d = [f.desc, [str(x) for x in f.text]]
    elif hasattr(f, 'text'):
        d = [str(x) for x in f.text]
    else:
        d = repr(f)
    frames[key] = d
json.dump({'version': list(t.version), 'frames': frames}, open(')" + (dir_ / "frames.json").string() + R"(', 'w'))
)");
        Bytes text = read(dir_ / "frames.json");
        auto value = tagsmith::structured::JsonReader::read(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        EXPECT_TRUE(value) << (value ? "" : value.error());
        return value ? *value : Value();
    }

    fs::path dir_;
};

// Importing the module is the real check, as Python can be installed without it. A missing
// interpreter also gives a nonzero status.
inline bool haveMutagen() { return std::system((std::string(kPython) + " -c 'import mutagen' 2>/dev/null").c_str()) == 0; }

}  // namespace tagsmith::testing
