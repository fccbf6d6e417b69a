// The media entry over real files: audio made by ffmpeg, tagged by
// python3-mutagen, inspected and edited by us, then read back by mutagen
// and ffprobe with the audio stream's MD5 unchanged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/base64.h"
#include "memory_stream.h"
#include "structured/json_reader.h"
#include "zarn/tagsmith_media.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::MemoryStream;

constexpr const char* kPython = "/usr/bin/python3";

std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One call of the entry; the document as a value.
Value process(MemoryStream& host, const std::string* request) {
    std::string report;
    int calls = 0;
    struct Capture {
        std::string* report;
        int* calls;
    } capture{&report, &calls};
    tagsmith_media_process(
        &MemoryStream::call, &host, request ? reinterpret_cast<const uint8_t*>(request->data()) : nullptr,
        request ? request->size() : 0,
        [](const char* text, size_t length, const uint8_t* out, size_t outLength, void* context) {
            auto* c = static_cast<Capture*>(context);
            c->report->assign(text, length);
            ++*c->calls;
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(outLength, 0u);
        },
        &capture);
    EXPECT_EQ(calls, 1);
    auto value = tagsmith::structured::JsonReader::read(report);
    EXPECT_TRUE(value.ok()) << report;
    return value.ok() ? *value : Value();
}

std::string errorOf(const Value& document) {
    if (!document.is_object() || document.value("ok", true)) return "";
    return document.value("error", "");
}

class MediaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tagsmith-media-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void run(const std::string& command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }

    // A second of tone without any metadata of ffmpeg's own.
    fs::path make(const std::string& name, const std::string& codec) {
        const fs::path path = dir_ / name;
        run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -map_metadata -1 -fflags +bitexact "
            "-flags:a +bitexact " + codec + " " + path.string());
        return path;
    }

    void python(const std::string& script) {
        std::ofstream(dir_ / "script.py") << script;
        run(std::string(kPython) + " " + (dir_ / "script.py").string());
    }

    std::string mutagen(const fs::path& path, const std::string& expression) {
        // mutagen.File does not take ADTS files; their ID3v2 tag is read directly.
        std::ofstream(dir_ / "read.py") << "import sys, mutagen, mutagen.id3\ntry:\n    f = mutagen.File(sys.argv[1])\nexcept Exception:\n    f = None\n"
                                           "if f is None:\n    class F: tags = mutagen.id3.ID3(sys.argv[1])\n    f = F()\n"
                                           "print(" << expression << ")\n";
        std::string out = output(std::string(kPython) + " " + (dir_ / "read.py").string() + " " + path.string());
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    static std::string audioMd5(const fs::path& path) {
        return output("ffmpeg -v error -i " + path.string() + " -map 0:a -f md5 -");
    }

    static std::string ffprobeTag(const fs::path& path, const std::string& tag) {
        std::string out = output("ffprobe -v error -show_entries format_tags=" + tag + ":stream_tags=" + tag +
                                 " -of default=nw=1:nk=1 " + path.string());
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out.substr(0, out.find('\n'));
    }

    // Edits the file as a host would, through the stream, and writes it back.
    Value edit(const fs::path& path, const std::string& request) {
        MemoryStream host;
        host.data = readFile(path);
        Value document = process(host, &request);
        writeFile(path, host.data);
        return document;
    }

    Value inspect(const fs::path& path) {
        MemoryStream host;
        host.data = readFile(path);
        Value document = process(host, nullptr);
        EXPECT_EQ(host.count(1) + host.count(4), 0u) << "an inspection wrote";
        return document;
    }

    fs::path dir_;
};

struct Container {
    const char* file;
    const char* codec;
    const char* format;
    const char* tagType;
    const char* tagger;  // python statements over path p
};

constexpr const char* kId3Tagger =
    "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TXXX\n"
    "t = ID3()\n"
    "t.add(TIT2(encoding=3, text='Old Title'))\n"
    "t.add(TPE1(encoding=3, text='Singer'))\n"
    "t.add(TALB(encoding=3, text='Album'))\n"
    "t.add(TDRC(encoding=3, text='1999'))\n"
    "t.add(TRCK(encoding=3, text='3/12'))\n"
    "t.add(TXXX(encoding=3, desc='KARAOKE', text='yes'))\n";

const Container kContainers[] = {
    {"tone.mp3", "-c:a libmp3lame", "Mpeg", "Id3v2", "{id3}t.save(p)\n"},
    {"tone.aac", "-c:a aac -f adts", "Aac", "Id3v2", "{id3}t.save(p)\n"},
    {"tone.wav", "-c:a pcm_s16le", "Wav", "Id3v2",
     "{id3}import mutagen.wave\nw = mutagen.wave.WAVE(p)\nw.add_tags()\nw.tags.update(t)\nw.save()\n"},
    {"tone.aiff", "-c:a pcm_s16be", "Aiff", "Id3v2",
     "{id3}import mutagen.aiff\na = mutagen.aiff.AIFF(p)\na.add_tags()\na.tags.update(t)\na.save()\n"},
    {"tone.flac", "-c:a flac", "Flac", "VorbisComments", "{vorbis}"},
    {"tone.ogg", "-c:a libvorbis", "Vorbis", "VorbisComments", "{vorbis}"},
    {"tone.opus", "-c:a libopus", "Opus", "VorbisComments", "{vorbis}"},
    {"tone.spx", "-c:a libspeex", "Speex", "VorbisComments", "{vorbis}"},
};

constexpr const char* kVorbisTagger =
    "import mutagen\n"
    "f = mutagen.File(p)\n"
    "if f.tags is None: f.add_tags()\n"
    "f.tags.clear()\n"
    "f.tags.extend([('TITLE', 'Old Title'), ('ARTIST', 'Singer'), ('Album', 'Album'), ('DATE', '1999'),\n"
    "               ('TRACKNUMBER', '3'), ('TRACKTOTAL', '12'), ('Karaoke', 'yes')])\n"
    "f.save()\n";

std::string taggerScript(const Container& container, const std::string& path) {
    std::string body = container.tagger;
    auto replace = [&](const std::string& key, const std::string& with) {
        for (size_t at; (at = body.find(key)) != std::string::npos;) body.replace(at, key.size(), with);
    };
    replace("{id3}", kId3Tagger);
    replace("{vorbis}", kVorbisTagger);
    return "p = '" + path + "'\n" + body;
}

TEST_F(MediaFiles, EveryGenericContainerIsInspectedAndEditedWithItsAudioUntouched) {
    for (const auto& container : kContainers) {
        SCOPED_TRACE(container.file);
        const fs::path path = make(container.file, container.codec);
        python(taggerScript(container, path.string()));
        const std::string md5 = audioMd5(path);
        ASSERT_FALSE(md5.empty());

        const Value before = inspect(path);
        ASSERT_EQ(errorOf(before), "");
        EXPECT_EQ(before["format"], container.format);
        EXPECT_EQ(before["tagType"], container.tagType);
        EXPECT_EQ(before["fields"]["title"], "Old Title");
        EXPECT_EQ(before["fields"]["artist"], "Singer");
        EXPECT_EQ(before["fields"]["album"], "Album");
        EXPECT_EQ(before["fields"]["year"], "1999");
        EXPECT_EQ(before["fields"]["track"], "3/12");
        EXPECT_EQ(before["writableFields"].size(), 22u);

        const Value after = edit(path, R"({"title":"Nëw Title ♪","album":"","track":"5/9","comment":"Duet"})");
        ASSERT_EQ(errorOf(after), "");
        EXPECT_EQ(after["fields"]["title"], "Nëw Title ♪");
        EXPECT_EQ(after["fields"]["artist"], "Singer");
        EXPECT_EQ(after["fields"]["album"], "");
        EXPECT_EQ(after["fields"]["track"], "5/9");
        EXPECT_EQ(after["fields"]["comment"], "Duet");

        EXPECT_EQ(audioMd5(path), md5);
        EXPECT_EQ(ffprobeTag(path, "title"), "Nëw Title ♪");
        EXPECT_EQ(ffprobeTag(path, "artist"), "Singer");
        if (std::string(container.tagType) == "Id3v2") {
            EXPECT_EQ(mutagen(path, "f.tags['TIT2'].text[0]"), "Nëw Title ♪");
            EXPECT_EQ(mutagen(path, "f.tags['TRCK'].text[0]"), "5/9");
            EXPECT_EQ(mutagen(path, "'TALB' in f.tags"), "False");
            EXPECT_EQ(mutagen(path, "f.tags['TXXX:KARAOKE'].text[0]"), "yes");
        } else {
            EXPECT_EQ(mutagen(path, "f.tags['title']"), "['Nëw Title ♪']");
            EXPECT_EQ(mutagen(path, "f.tags['tracknumber'] + f.tags['tracktotal']"), "['5', '9']");
            EXPECT_EQ(mutagen(path, "'album' in f.tags"), "False");
            // Untouched comments keep their spelling and order ahead of the changed ones.
            EXPECT_EQ(mutagen(path, "[k for k, v in f.tags]"),
                      "['ARTIST', 'DATE', 'Karaoke', 'TITLE', 'TRACKNUMBER', 'TRACKTOTAL', 'COMMENT']");
        }
    }
}

}  // namespace
