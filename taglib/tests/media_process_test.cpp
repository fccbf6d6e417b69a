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

#include "base64/base64.h"
#include "id3_tool_fixture.h"
#include "media_entry_host.h"
#include "zarn/tagsmith_media.h"
#include "zarn/tagsmith_structured.h"

namespace {

namespace fs = std::filesystem;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::kPython;
using tagsmith::testing::MemoryStream;
using tagsmith::testing::errorOf;
using tagsmith::testing::output;
using tagsmith::testing::process;
using tagsmith::testing::writeFile;

// The scratch folder, run() and python() of the ID3 tool fixtures, with
// audio of every container made by ffmpeg.
class MediaFiles : public tagsmith::testing::MediaToolFixtures {
protected:
    // A second of tone without any metadata of ffmpeg's own.
    fs::path make(const std::string& name, const std::string& codec) {
        // The codec text is put into the shell command unquoted, so it can carry several options,
        // such as "-c:a aac -f adts". The bitexact flags keep ffmpeg from writing its own encoder
        // details.
        const fs::path path = dir_ / name;
        run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -map_metadata -1 -fflags +bitexact "
            "-flags:a +bitexact " + codec + " " + path.string());
        return path;
    }

    // The temporary stream closes at the end of its statement, so the script is complete on disk
    // before Python starts. Each call overwrites the previous script.
    void python(const std::string& script) {
        std::ofstream(dir_ / "script.py") << script;
        run(std::string(kPython) + " " + (dir_ / "script.py").string());
    }

    // Evaluates a Python expression over the opened file f and returns what print shows, so
    // expected values are written in Python's notation, such as "False" or "['5', '9']". When
    // mutagen cannot open the file, a small class with only a tags member stands in for f, and
    // expressions may then use nothing but f.tags.
    std::string mutagen(const fs::path& path, const std::string& expression) {
        // mutagen.File does not take ADTS files; their ID3v2 tag is read directly.
        std::ofstream(dir_ / "read.py") << "import sys, mutagen, mutagen.id3\ntry:\n    f = mutagen.File(sys.argv[1])\nexcept Exception:\n    f = None\n"
                                           "if f is None:\n    class F: tags = mutagen.id3.ID3(sys.argv[1])\n    f = F()\n"
                                           "print(" << expression << ")\n";
        std::string out = output(std::string(kPython) + " " + (dir_ / "read.py").string() + " " + path.string());
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Asks for both the container's and the streams' tags, because Ogg formats keep theirs on the
    // stream. Only the first line is returned, as a tag present in both places is printed twice; a
    // missing tag gives an empty string.
    static std::string ffprobeTag(const fs::path& path, const std::string& tag) {
        std::string out = output("ffprobe -v error -show_entries format_tags=" + tag + ":stream_tags=" + tag +
                                 " -of default=nw=1:nk=1 " + path.string());
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out.substr(0, out.find('\n'));
    }

    // Edits the file as a host would, through the stream, and writes it back.
    // Transfers are short, as hosts may cap them.
    Value edit(const fs::path& path, const std::string& request) {
        // The cap of 4099 bytes is no multiple of a common block size, so longer transfers are
        // split at uneven offsets and the code has to continue after a partial read or write.
        MemoryStream host;
        host.data = read(path);
        host.maxTransfer = 4099;
        Value document = process(host, &request);
        // The data is written back whatever the document says, even after an error. Tests that
        // check refusals therefore run on a stream of their own.
        writeFile(path, host.data);
        return document;
    }

    // A null request asks for an inspection; a pointer to an empty string would count as an edit
    // and be refused as one.
    Value inspect(const fs::path& path) {
        MemoryStream host;
        host.data = read(path);
        host.maxTransfer = 4099;
        Value document = process(host, nullptr);
        // Operations 1 and 4 are the ones counted as changes to the stream, so an inspection must
        // use neither.
        EXPECT_EQ(host.count(1) + host.count(4), 0u) << "an inspection wrote";
        return document;
    }
};

// One row per container: how to make and tag the file, and the format and tag type that the
// inspection must report. The tagger text may hold the placeholders {id3} and {vorbis}, which
// taggerScript fills in.
struct Container {
    const char* file;
    const char* codec;
    const char* format;
    const char* tagType;
    const char* tagger;  // python statements over path p
};

// Leaves the finished tag in t without saving it, since each container stores it differently. The
// TXXX frame belongs to no field that the test edits, so it shows whether unrelated frames
// survive.
constexpr const char* kId3Tagger =
    "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TXXX\n"
    "t = ID3()\n"
    "t.add(TIT2(encoding=3, text='Old Title'))\n"
    "t.add(TPE1(encoding=3, text='Singer'))\n"
    "t.add(TALB(encoding=3, text='Album'))\n"
    "t.add(TDRC(encoding=3, text='1999'))\n"
    "t.add(TRCK(encoding=3, text='3/12'))\n"
    "t.add(TXXX(encoding=3, desc='KARAOKE', text='yes'))\n";

// MP3 and ADTS files take the tag directly at the path, while WAV and AIFF need mutagen's own
// classes to put it in a chunk, hence the update of their tags from t.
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

// Clearing first removes comments written by the encoder, so the test can compare the full list of
// names. "Album" and "Karaoke" are in mixed case to show whether a spelling is kept.
constexpr const char* kVorbisTagger =
    "import mutagen\n"
    "f = mutagen.File(p)\n"
    "if f.tags is None: f.add_tags()\n"
    "f.tags.clear()\n"
    "f.tags.extend([('TITLE', 'Old Title'), ('ARTIST', 'Singer'), ('Album', 'Album'), ('DATE', '1999'),\n"
    "               ('TRACKNUMBER', '3'), ('TRACKTOTAL', '12'), ('Karaoke', 'yes')])\n"
    "f.save()\n";

// Builds the complete script: first the assignment of p, then the row's statements with the shared
// taggers inserted. The path stands between single quotes and so must not contain one.
std::string taggerScript(const Container& container, const std::string& path) {
    std::string body = container.tagger;
    auto replace = [&](const std::string& key, const std::string& with) {
        // Repeats until the key is gone, so the inserted text must not contain the key itself or
        // the loop would not end. Neither tagger does.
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
        // The checksum is taken after tagging and before our edit, so a later difference can only
        // come from the edit.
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
        // The ID3 files hold "3/12" in a single frame and the Vorbis files hold 3 and 12 in two
        // comments; both must come out as the same summary text.
        EXPECT_EQ(before["fields"]["track"], "3/12");
        EXPECT_EQ(before["writableFields"].size(), 22u);

        // Covers the ways a field can be treated at once: the title is replaced, the empty album
        // is deleted, the artist is not named and so stays, and the comment is new.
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
        // The edited track is checked in its stored form: one TRCK frame with "5/9" for ID3v2,
        // separate number and total comments otherwise.
        if (std::string(container.tagType) == "Id3v2") {
            EXPECT_EQ(mutagen(path, "f.tags['TIT2'].text[0]"), "Nëw Title ♪");
            EXPECT_EQ(mutagen(path, "f.tags['TRCK'].text[0]"), "5/9");
            // An emptied field must remove its frame altogether rather than leave one with empty
            // text.
            EXPECT_EQ(mutagen(path, "'TALB' in f.tags"), "False");
            EXPECT_EQ(mutagen(path, "f.tags['TXXX:KARAOKE'].text[0]"), "yes");
        } else {
            // mutagen returns a list for each Vorbis name, even with a single value, hence the
            // brackets in the expected text.
            EXPECT_EQ(mutagen(path, "f.tags['title']"), "['Nëw Title ♪']");
            EXPECT_EQ(mutagen(path, "f.tags['tracknumber'] + f.tags['tracktotal']"), "['5', '9']");
            EXPECT_EQ(mutagen(path, "'album' in f.tags"), "False");
            // Untouched comments keep their spelling and order ahead of the changed ones.
            EXPECT_EQ(mutagen(path, "[k for k, v in f.tags]"),
                      "['ARTIST', 'DATE', 'Karaoke', 'TITLE', 'TRACKNUMBER', 'TRACKTOTAL', 'COMMENT']");
        }
    }
}

TEST_F(MediaFiles, VorbisBlocksKeepNamesAsWrittenAndTakeListsAndCustomNames) {
    for (const char* name : {"lists.flac", "lists.ogg"}) {
        SCOPED_TRACE(name);
        const fs::path path = make(name, std::string(name).ends_with("flac") ? "-c:a flac" : "-c:a libvorbis");
        // Two ARTIST comments make a field with several values, and three spellings of one custom
        // name make a group. The tags are cleared first so that nothing from the encoder joins the
        // list.
        python("import mutagen\nf = mutagen.File('" + path.string() + "')\n"
               "if f.tags is None: f.add_tags()\nf.tags.clear()\n"
               "f.tags.extend([('TITLE', 'a'), ('ARTIST', 'x'), ('ARTIST', 'y'), ('MyTag', 'a'), ('mytag', 'b'),\n"
               "               ('MYTAG', 'c'), ('Venue', 'Club')])\nf.save()\n");
        const Value before = inspect(path);
        ASSERT_EQ(errorOf(before), "");
        // The summary shows only the first artist. The full list is under "multiple", and the
        // warning says that a plain edit of the field would replace it.
        EXPECT_EQ(before["fields"]["artist"], "x");
        EXPECT_EQ(before["multiple"]["artist"], Value::array({"x", "y"}));
        EXPECT_EQ(before["warnings"], Value::array({"artist: multiple values; changing this field replaces them"}));
        EXPECT_EQ(before["customWritable"], true);
        // The three spellings of MyTag are one entry: the first spelling becomes the key and the
        // values a, b, c keep their file order. With Venue that makes two entries.
        ASSERT_EQ(before["custom"].size(), 2u);
        EXPECT_EQ(before["custom"][0].dump(), R"({"key":"MyTag","value":"a","values":["a","b","c"],"readOnly":false})");
        EXPECT_EQ(before["custom"][1]["key"], "Venue");
        EXPECT_EQ(before["multiWritableFields"].size(), 12u);

        // The summary title yields to the list; a custom name matches without regard to case.
        const Value after = edit(path, R"({"title":"ignored","__values":{"title":["One","Two"],"artist":[]},)"
                                       R"("__custom":{"Venue":["Bar","Pub"],"mytag":[]}})");
        ASSERT_EQ(errorOf(after), "");
        EXPECT_EQ(after["multiple"]["title"], Value::array({"One", "Two"}));
        // An empty list deletes, so the artists and all three spellings of mytag are gone. What
        // remains is the two titles and the two new Venue values, in the order of their lists.
        EXPECT_EQ(mutagen(path, "list(f.tags)"),
                  "[('TITLE', 'One'), ('TITLE', 'Two'), ('Venue', 'Bar'), ('Venue', 'Pub')]");
    }
}

TEST_F(MediaFiles, RefusedEditsLeaveTheFileAsItWas) {
    const fs::path flac = make("refused.flac", "-c:a flac");
    const fs::path mp3 = make("refused.mp3", "-c:a libmp3lame");
    struct Case {
        const char* name;
        // A pointer to one of the two files made above. Each case reads the file afresh into its
        // own stream, so the cases do not depend on each other.
        const fs::path* file;
        const char* request;
        // Null means that the exact wording is not checked, only that there is an error; the
        // malformed and the empty request use it.
        const char* error;
    };
    const char* reserved = "Invalid/reserved Vorbis custom name; use its dedicated field";
    // The cases go from the shape of the request through lists, custom names and artwork to what
    // ID3v2 does not offer. Names differing only in case count as duplicates, and a single-value
    // field such as the year is not accepted as a list.
    const Case cases[] = {
        {"not an object", &flac, "[]", "Edits must be an object"},
        {"unknown key", &flac, R"({"rating":"5"})", "Unknown metadata field"},
        {"field not a string", &flac, R"({"title":5})", "Fields must be strings"},
        {"field with NUL", &flac, R"({"title":"a\u0000b"})", "Invalid metadata field"},
        {"values as array", &flac, R"({"__values":[]})", "__values must be an object"},
        {"custom as string", &flac, R"({"__custom":"x"})", "__custom must be an object"},
        {"single-value field as list", &flac, R"({"__values":{"year":["1"]}})", "Unknown multiple-value field"},
        {"list not an array", &flac, R"({"__values":{"title":"x"}})", "Values must be an array"},
        {"empty value in a list", &flac, R"({"__values":{"title":[""]}})", "Each value must contain 1–4096 characters and no NUL"},
        {"custom names equal but for case", &flac, R"({"__custom":{"Venue":["a"],"VENUE":["b"]}})", "Duplicate custom names"},
        {"custom name bound to a field", &flac, R"({"__custom":{"Title":["a"]}})", reserved},
        {"custom rating name", &flac, R"({"__custom":{"Rating:me":["a"]}})", reserved},
        {"custom picture name", &flac, R"({"__custom":{"coverart":["a"]}})", reserved},
        {"custom name with a space around", &flac, R"({"__custom":{" Venue":["a"]}})",
         "Custom names must contain 1–128 characters without surrounding spaces or control characters"},
        {"artwork not an array", &flac, R"({"__artwork":{}})", "Artwork must be an array"},
        {"artwork not PNG or JPEG", &flac, R"({"__artwork":[{"mime":"image/gif","type":3,"description":"","data":"R0lGODlh"}]})",
         "Use a PNG or JPEG up to 8 MiB, 4096 pixels per side and 16 megapixels"},
        {"lists on ID3v2", &mp3, R"({"__values":{"title":["a"]}})", "Multiple-value editing unavailable for this container"},
        {"custom on ID3v2", &mp3, R"({"__custom":{"Venue":["a"]}})", "Custom editing unavailable for this container"},
        {"malformed JSON", &mp3, R"({"title":)", nullptr},
        {"empty request", &mp3, "", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemoryStream host;
        host.data = read(*row.file);
        const Bytes original = host.data;
        const std::string request = row.request;
        // An empty text is passed by pointer like the others, so it is parsed as an edit and
        // fails, unlike the null that asks for an inspection.
        const std::string error = errorOf(process(host, &request));
        if (row.error) EXPECT_EQ(error, row.error);
        else EXPECT_FALSE(error.empty());
        // Unchanged bytes alone would not rule out a write that was undone or repeated the same
        // data, so the operations are counted as well.
        EXPECT_TRUE(host.data == original);
        EXPECT_EQ(host.count(1) + host.count(4), 0u);
    }
    // Empty list objects are no edit at all on ID3v2.
    EXPECT_EQ(errorOf(edit(mp3, R"({"__values":{},"__custom":{}})")), "");
}

TEST_F(MediaFiles, PicturesAreAddedKeptAndReplaced) {
    // The known size of 6 x 4 pixels is what the FLAC check below expects in the picture's stored
    // width and height.
    run("ffmpeg -v error -y -f lavfi -i color=red:s=6x4 -frames:v 1 " + (dir_ / "cover.png").string());
    const std::string png = tagsmith::base64::encode(read(dir_ / "cover.png"));
    // The JSON is joined from plain strings without escaping, so a description must contain no
    // quotes or backslashes. The base64 text needs no escaping.
    auto picture = [&](int type, const std::string& description) {
        return R"({"mime":"image/png","type":)" + std::to_string(type) + R"(,"description":")" + description +
               R"(","data":")" + png + R"("})";
    };
    for (const char* name : {"art.flac", "art.mp3", "art.opus"}) {
        SCOPED_TRACE(name);
        const std::string file = name;
        const fs::path path = make(name, file.ends_with("flac") ? "-c:a flac" : file.ends_with("mp3") ? "-c:a libmp3lame" : "-c:a libopus");
        const std::string md5 = audioMd5(path);
        const Value added = edit(path, R"({"__artwork":[)" + picture(3, "Front") + "]}");
        ASSERT_EQ(errorOf(added), "");
        ASSERT_EQ(added["artwork"].size(), 1u);
        EXPECT_EQ(added["artwork"][0]["description"], "Front");
        EXPECT_EQ(added["artwork"][0]["mime"], "image/png");
        EXPECT_EQ(added["artwork"][0]["readOnly"], false);
        if (file.ends_with("flac")) {
            // The request gives no dimensions, so the 6 and 4 found by mutagen must have been read
            // from the PNG itself.
            EXPECT_EQ(mutagen(path, "[(p.type, p.desc, p.width, p.height) for p in f.pictures]"), "[(3, 'Front', 6, 4)]");
        } else if (file.ends_with("mp3")) {
            EXPECT_EQ(mutagen(path, "[(int(p.type), p.desc, p.mime) for p in f.tags.getall('APIC')]"), "[(3, 'Front', 'image/png')]");
        } else {
            EXPECT_EQ(mutagen(path, "len(f.tags['metadata_block_picture'])"), "1");
        }

        // The inspected list given back unchanged keeps the pictures.
        const Value kept = edit(path, R"({"__artwork":)" + added["artwork"].dump() + "}");
        EXPECT_EQ(kept["artwork"], added["artwork"]);

        // The list given is the complete new list, so the front cover goes. FLAC and Opus keep a
        // single icon of type 1, the later one; for MP3 the number of icons is not checked.
        const Value icons = edit(path, R"({"__artwork":[)" + picture(1, "first") + "," + picture(1, "second") + "]}");
        ASSERT_EQ(errorOf(icons), "");
        if (!file.ends_with("mp3")) {
            ASSERT_EQ(icons["artwork"].size(), 1u);
            EXPECT_EQ(icons["artwork"][0]["description"], "second");
        }
        EXPECT_EQ(audioMd5(path), md5);
    }
}

TEST_F(MediaFiles, UntaggedMp3InspectsAsAnEmptyId3v2Tag) {
    // These options leave out both the Xing frame and the ID3v2 header, so the file starts
    // directly with audio frames and carries no tag.
    const fs::path path = make("bare.mp3", "-c:a libmp3lame -write_xing 0 -id3v2_version 0");
    const Value document = inspect(path);
    ASSERT_EQ(errorOf(document), "");
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    // The keys are compared as a list, so their order counts too. Moving or adding a key in the
    // document has to be matched here.
    EXPECT_EQ(keys, (std::vector<std::string>{"customNameStyle", "reservedCustomNames", "custom", "customWritable",
                                              "customMultiple", "multiWritableFields", "ok", "fields", "artwork", "raw",
                                              "multiple", "warnings", "format", "tagType", "artworkWritable",
                                              "writableFields"}));
    EXPECT_EQ(document["tagType"], "Id3v2");
    // ID3v2 offers no custom editing here, yet the reserved names are still listed in full, all 81
    // of them.
    EXPECT_EQ(document["customWritable"], false);
    EXPECT_EQ(document["reservedCustomNames"].size(), 81u);
    EXPECT_EQ(document["fields"].size(), 22u);
    // An untagged file must give an empty text for every field rather than leave the field out.
    for (const auto& [name, text] : document["fields"].items()) EXPECT_EQ(text, "") << name;
    for (const auto& [name, list] : document["multiple"].items()) EXPECT_TRUE(list.empty()) << name;
    for (const char* empty : {"artwork", "raw", "custom", "warnings", "multiWritableFields"}) EXPECT_TRUE(document[empty].empty()) << empty;
}

TEST_F(MediaFiles, Id3v23TagsStayVersion3AndTakeTheYearFrame) {
    const fs::path path = make("old.mp3", "-c:a libmp3lame");
    // Encoding 1 is UTF-16, as version 2.3 has no UTF-8. The year goes into TYER, the frame that
    // version uses in place of TDRC.
    python("from mutagen.id3 import ID3, TIT2, TYER, TRCK\nt = ID3()\n"
           "t.add(TIT2(encoding=1, text='Old'))\nt.add(TYER(encoding=1, text='1987'))\nt.add(TRCK(encoding=1, text='2'))\n"
           "t.update_to_v23()\nt.save('" + path.string() + "', v2_version=3)\n");
    EXPECT_EQ(inspect(path)["fields"]["year"], "1987");
    const Value after = edit(path, R"({"year":"2001","track":"","title":"Nuevo año"})");
    ASSERT_EQ(errorOf(after), "");
    EXPECT_EQ(after["fields"]["year"], "2001");
    EXPECT_EQ(after["fields"]["track"], "");
    // The edit must not raise the tag to version 2.4, which some older players cannot read.
    EXPECT_EQ(mutagen(path, "f.tags.version"), "(2, 3, 0)");
    // mutagen turns TYER into TDRC while loading, so the year is looked up under TDRC although the
    // file is version 2.3. The emptied track must have lost its frame.
    EXPECT_EQ(mutagen(path, "(str(f.tags['TDRC']), str(f.tags['TIT2']), 'TRCK' in f.tags)"), "('2001', 'Nuevo año', False)");
}

TEST_F(MediaFiles, ContainersOfTheirOwnModulesAreRoutedThere) {
    const fs::path m4a = make("tone.m4a", "-c:a aac");
    MemoryStream host;
    host.data = read(m4a);
    // The tag type alone shows which code handled the file; the contents of the MP4 tag are not
    // examined here.
    EXPECT_EQ(process(host, nullptr)["tagType"], "Mp4Ilst");

    struct Case {
        const char* name;
        Bytes head;
        const char* error;
    };
    // Each head has little more than a signature, so parsing has to fail, and the wording of the
    // error tells which module took the file. The DSDIFF head declares 64 bytes after its 12-byte
    // header, 76 in all, while the stream ends at 64.
    const Case cases[] = {
        {"ASF header object", {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C},
         "ASF header exceeds bounds or missing Data object"},
        {"DSDIFF", {'F', 'R', 'M', '8', 0, 0, 0, 0, 0, 0, 0, 64, 'D', 'S', 'D', ' '}, "Invalid DFF chunk header/extent"},
        {"CAF", {'c', 'a', 'f', 'f', 0, 1, 0, 0}, "CAF file length exceeds bounds"},
        {"DSF", {'D', 'S', 'D', ' ', 28, 0, 0, 0}, "DSF size exceeds bounds"},
        {"TAK", {'t', 'B', 'a', 'K'}, "Missing TAK stream metadata/audio"},
        {"noise", {1, 2, 3, 4, 5}, "Unsupported media file"},
        {"shorter than a signature", {'c', 'a', 'f'}, "Unsupported media file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MemoryStream stream;
        stream.data = row.head;
        // Heads of at least four bytes are padded with zeros to 64, so they are not refused merely
        // for being short. The three bytes of "caf" stay as they are to test a stream shorter than
        // a signature.
        if (stream.data.size() >= 4) stream.data.resize(64, 0);
        EXPECT_EQ(errorOf(process(stream, nullptr)), row.error);
    }
}

TEST(MediaEntry, RefusesBadSpansAndFailingHostsWithOneAnswer) {
    MemoryStream host;
    host.data = Bytes(64, 0);
    std::string report;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the report
    // travels through the context argument. Each answer replaces the previous one.
    auto capture = [](const char* text, size_t length, const uint8_t*, size_t, void* context) {
        static_cast<std::string*>(context)->assign(text, length);
    };
    const uint8_t byte = '{';
    // A null pointer with a length above zero is a bad span, whereas null with length zero is an
    // inspection, as the calls further down show.
    tagsmith_media_process(&MemoryStream::call, &host, nullptr, 1, capture, &report);
    EXPECT_EQ(report, R"({"ok":false,"error":"Invalid edit span"})");
    // 33554433 is 32 MiB plus one. Only a single byte lies behind the pointer, so the length must
    // be refused before anything is read through it.
    tagsmith_media_process(&MemoryStream::call, &host, &byte, 33554433, capture, &report);
    EXPECT_EQ(report, R"({"ok":false,"error":"Invalid edit span"})");
    // Both spans are refused before the stream is touched, so not even its size was asked for.
    EXPECT_TRUE(host.operations.empty());

    // Makes the very first stream operation fail, and the failure must still reach the caller as
    // one ordinary report.
    host.failAtCall = 0;
    tagsmith_media_process(&MemoryStream::call, &host, nullptr, 0, capture, &report);
    EXPECT_EQ(report, R"({"ok":false,"error":"Caller stream operation failed or was cancelled"})");

    // Null callbacks: no answer and no stream call.
    host.operations.clear();
    tagsmith_media_process(&MemoryStream::call, &host, nullptr, 0, nullptr, nullptr);
    // The report still holds the previous answer and must be emptied, or the last check could not
    // tell whether a new one arrived.
    report.clear();
    tagsmith_media_process(nullptr, &host, nullptr, 0, capture, &report);
    EXPECT_TRUE(host.operations.empty());
    EXPECT_TRUE(report.empty());

    // A host length of exactly 4 GiB passes the bound; one byte more does not.
    for (uint64_t length : {4294967296ULL, 4294967297ULL}) {
        // A host that exists only as a length: operation 3 returns the number behind the context
        // and the others return 0, so nothing of 4 GiB is allocated.
        auto sized = [](void* context, uint32_t op, int64_t, uint8_t*, uint64_t) -> int64_t {
            return op == 3 ? static_cast<int64_t>(*static_cast<uint64_t*>(context)) : op == 0 ? 0 : 0;
        };
        tagsmith_media_process(sized, &length, nullptr, 0, capture, &report);
        // The exact 4 GiB stream may well fail for another reason, as it delivers no data. Only
        // the presence of the size message is compared, and it must appear for the larger length
        // alone.
        EXPECT_EQ(report.find("Audio stream exceeds 4 GiB") != std::string::npos, length > 4294967296ULL) << report;
    }
}

TEST_F(MediaFiles, InspectionStaysWithinItsBounds) {
    run("ffmpeg -v error -y -f lavfi -i color=red:s=6x4 -frames:v 1 " + (dir_ / "cover.png").string());
    const fs::path many = make("many.flac", "-c:a flac");
    // 65 pictures are one more than the limit of 64, though tiny in size, so it is their number
    // that trips the bound. The 70 Venue values are for the second half of the test.
    python("import mutagen\nfrom mutagen.flac import Picture\nf = mutagen.File('" + many.string() + "')\n"
           "for i in range(65):\n    p = Picture()\n    p.type = 3\n    p.mime = 'image/png'\n    p.desc = str(i)\n"
           "    p.data = open('" + (dir_ / "cover.png").string() + "', 'rb').read()\n    f.add_picture(p)\n"
           "f.add_tags() if f.tags is None else None\nf.tags['Venue'] = [str(i) for i in range(70)]\nf.save()\n");
    // Too many pictures fail the whole inspection, so no other field can be read until some are
    // removed.
    EXPECT_EQ(errorOf(inspect(many)), "Embedded artwork exceeds 64 pictures/16 MiB inspection bounds");

    python("import mutagen\nf = mutagen.File('" + many.string() + "')\nf.clear_pictures()\nf.save()\n");
    const Value document = inspect(many);
    ASSERT_EQ(errorOf(document), "");
    ASSERT_EQ(document["custom"].size(), 1u);
    // Too many values do not fail the inspection: 64 of the 70 are listed and the entry is marked
    // read-only, so the shortened list does not pass for something to edit and give back.
    EXPECT_EQ(document["custom"][0]["values"].size(), 64u);
    EXPECT_EQ(document["custom"][0]["readOnly"], true);

    // A comment packet above 16 MiB is refused before it is gathered in memory.
    const fs::path huge = make("huge.ogg", "-c:a libvorbis");
    // 17,000,000 bytes in one comment exceed 16 MiB, which is 16,777,216.
    python("import mutagen\nf = mutagen.File('" + huge.string() + "')\nf.tags['Notes'] = 'a' * 17000000\nf.save()\n");
    EXPECT_EQ(errorOf(inspect(huge)), "Vorbis metadata exceeds 16 MiB");
}

TEST_F(MediaFiles, ASecondaryTagIsReportedAndCarriedIntoTheNewPrimaryTag) {
    const fs::path mp3 = make("v1.mp3", "-c:a libmp3lame -write_xing 0 -id3v2_version 0");
    {
        // An ID3v1.1 tail: title, artist, album, year, comment, track 7, genre 17 (Rock).
        std::string tail = "TAG";
        // Pads with NUL to the fixed width. The text must not be longer than the width, as the
        // unsigned subtraction would wrap round to a huge count.
        auto field = [&](const std::string& text, size_t width) { tail += text + std::string(width - text.size(), '\0'); };
        field("Old Song", 30);
        field("Old Singer", 30);
        field("Old Album", 30);
        field("1979", 4);
        // In ID3v1.1 the comment field gives up its last two bytes: 28 remain, then a zero marks
        // the variant and the track follows. In all 3 + 30 + 30 + 30 + 4 + 28 + 3 make the
        // required 128 bytes.
        field("", 28);
        tail += '\0';
        tail += '\7';
        // The escape is octal, so it yields 2 x 8 + 1 = 17, the genre.
        tail += '\21';
        // The tag is recognised by its place at the very end, so it is appended. Binary mode keeps
        // the bytes from being translated.
        std::ofstream(mp3, std::ios::binary | std::ios::app) << tail;
    }
    const fs::path wav = dir_ / "info.wav";
    // ffmpeg stores this metadata in the RIFF INFO list of the WAV file, so there is no ID3 tag in
    // it yet.
    run("ffmpeg -v error -y -f lavfi -i sine=duration=1 -fflags +bitexact -metadata title='Old Song' "
        "-metadata artist='Old Singer' -metadata date=1979 " + wav.string());
    for (const fs::path* path : {&mp3, &wav}) {
        SCOPED_TRACE(path->filename().string());
        const Value before = inspect(*path);
        ASSERT_EQ(errorOf(before), "");
        // Reports the type that an edit would write, although the values shown so far come from
        // the older tag.
        EXPECT_EQ(before["tagType"], "Id3v2");
        EXPECT_EQ(before["fields"]["title"], "Old Song");
        EXPECT_EQ(before["fields"]["artist"], "Old Singer");
        EXPECT_EQ(before["fields"]["year"], "1979");

        const Bytes original = read(*path);
        const Value after = edit(*path, R"({"artist":"New Singer"})");
        ASSERT_EQ(errorOf(after), "");
        EXPECT_EQ(after["fields"]["title"], "Old Song");
        EXPECT_EQ(after["fields"]["artist"], "New Singer");
        EXPECT_EQ(after["fields"]["year"], "1979");
        // Only the artist was edited, but title and year must be in the new ID3v2 tag too;
        // otherwise a reader that prefers ID3v2 would no longer find them.
        EXPECT_EQ(mutagen(*path, "(str(f.tags['TIT2']), str(f.tags['TPE1']), str(f.tags['TDRC']))"),
                  "('Old Song', 'New Singer', '1979')");
        if (path == &mp3) {
            // The tail stays for readers that only know ID3v1.
            const Bytes now = read(*path);
            // The last 128 bytes are compared with those from before the edit, so the old tail
            // still names the old singer.
            EXPECT_TRUE(std::equal(original.end() - 128, original.end(), now.end() - 128));
        }
    }

    const fs::path aiff = dir_ / "text.aiff";
    run("ffmpeg -v error -y -f lavfi -i sine=duration=1 -fflags +bitexact -metadata title='Old Song' "
        "-metadata author='Old Singer' -metadata copyright='(c) Us' " + aiff.string());
    const Value before = inspect(aiff);
    ASSERT_EQ(errorOf(before), "");
    EXPECT_EQ(before["fields"]["title"], "Old Song");
    EXPECT_EQ(before["fields"]["artist"], "Old Singer");
    EXPECT_EQ(before["fields"]["copyright"], "(c) Us");
    const Value after = edit(aiff, R"({"title":"New Song"})");
    EXPECT_EQ(after["fields"]["title"], "New Song");
    EXPECT_EQ(after["fields"]["artist"], "Old Singer");
    // The title comes from the edit and the artist was carried over from the text chunk, so both
    // have to be frames of the new tag.
    EXPECT_EQ(mutagen(aiff, "(str(f.tags['TIT2']), str(f.tags['TPE1']))"), "('New Song', 'Old Singer')");
}

TEST_F(MediaFiles, OggCommentPacketsGrowAndShrinkAcrossPages) {
    // Random noise hardly compresses, so the PNG stays near its raw size of 400 x 400 x 3 =
    // 480,000 bytes.
    run("ffmpeg -v error -y -f lavfi -i color=gray:s=400x400,noise=alls=100:allf=t+u -frames:v 1 -pix_fmt rgb24 " +
        (dir_ / "big.png").string());
    const Bytes png = read(dir_ / "big.png");
    // Guards the premise of the test. An Ogg page carries at most 255 x 255 = 65,025 bytes, and
    // 200,000 bytes grow to about 267,000 in base64, so at least five pages are needed.
    ASSERT_GT(png.size(), 200000u);  // the comment packet then spans many pages
    const std::string picture = R"({"__artwork":[{"mime":"image/png","type":3,"description":"Big","data":")" +
                                tagsmith::base64::encode(png) + R"("}]})";
    for (const auto& [name, codec] : {std::pair{"big.ogg", "-c:a libvorbis"}, {"big.opus", "-c:a libopus"}, {"big.spx", "-c:a libspeex"}}) {
        SCOPED_TRACE(name);
        const fs::path path = make(name, codec);
        const std::string md5 = audioMd5(path);
        ASSERT_EQ(errorOf(edit(path, picture)), "");
        EXPECT_EQ(audioMd5(path), md5);
        EXPECT_EQ(mutagen(path, "len(f.tags['metadata_block_picture'])"), "1");
        // Decodes the whole file and expects silence. Error output is merged into the captured
        // text, and because the pipe ends in cat, a failing ffmpeg shows up through its messages
        // and not through the exit status.
        EXPECT_EQ(output("ffmpeg -v error -i " + path.string() + " -f null - 2>&1 | cat"), "");

        // The reverse direction: the packet shrinks from many pages to a few bytes, so the pages
        // after it must be renumbered again without disturbing the audio.
        const Value shrunk = edit(path, R"({"__artwork":[],"title":"Small again"})");
        ASSERT_EQ(errorOf(shrunk), "");
        EXPECT_TRUE(shrunk["artwork"].empty());
        EXPECT_EQ(audioMd5(path), md5);
        EXPECT_EQ(mutagen(path, "(f.tags['title'], 'metadata_block_picture' in f.tags)"), "(['Small again'], False)");
        EXPECT_EQ(output("ffmpeg -v error -i " + path.string() + " -f null - 2>&1 | cat"), "");
    }
}

TEST_F(MediaFiles, EditDocumentsMayComeAsGcf) {
    const fs::path path = make("gcf.flac", "-c:a flac");
    const std::string json = R"({"title":"Via GCF","__values":{"artist":["One","Two"]}})";
    std::string gcf;
    // Converts through the public C function. The bytes are copied into the string inside the
    // callback, so nothing depends on how long the converter's buffer lives.
    ASSERT_TRUE(tagsmith_structured_convert(reinterpret_cast<const uint8_t*>(json.data()), json.size(), TAGSMITH_FORMAT_GCF,
                                            [](const uint8_t* bytes, size_t length, void* context) {
                                                static_cast<std::string*>(context)->assign(reinterpret_cast<const char*>(bytes), length);
                                            },
                                            &gcf));
    // Confirms that the text really is GCF; if it were still JSON, the edit would succeed without
    // testing anything new.
    ASSERT_EQ(gcf.rfind("GCF", 0), 0u);
    // The format is not announced anywhere, so the entry has to recognise it from the text.
    const Value after = edit(path, gcf);
    ASSERT_EQ(errorOf(after), "");
    EXPECT_EQ(after["fields"]["title"], "Via GCF");
    EXPECT_EQ(after["multiple"]["artist"], Value::array({"One", "Two"}));
}

TEST_F(MediaFiles, TagsOfOlderWritersAreReadAndWrittenBackAsOrdinaryTags) {
    // Frames as (identifier, Latin-1 text); ID3v2.2 has three-letter identifiers and three-byte sizes.
    auto tag = [](int version, uint8_t flags, const std::vector<std::pair<std::string, std::string>>& frames) {
        Bytes body;
        for (const auto& [id, text] : frames) {
            // The size counts the encoding byte in front of the text, so "Old Song" with 8 letters
            // gives 9.
            const size_t size = text.size() + 1;
            body.insert(body.end(), id.begin(), id.end());
            if (version == 2) {
                for (int shift : {16, 8, 0}) body.push_back(static_cast<uint8_t>(size >> shift));
            } else {
                // Version 2.4 sizes use only seven bits per byte, so that none looks like an MPEG
                // sync. Below 128 the result equals the plain number; 200 would be written as 1,
                // 72.
                for (int shift : {21, 14, 7, 0}) body.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
                // The two flag bytes of a frame header, which version 2.2 does not have.
                body.push_back(0);
                body.push_back(0);
            }
            // Encoding 0 is Latin-1.
            body.push_back(0);
            body.insert(body.end(), text.begin(), text.end());
        }
        Bytes out{'I', 'D', '3', static_cast<uint8_t>(version), 0, flags};
        // The tag size leaves out the ten header bytes. For the 2.4 case the frames take 10 + 9
        // and 10 + 11 bytes, so the last size byte is 40.
        for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<uint8_t>((body.size() >> shift) & 0x7F));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes tag;
        const char* version;  // of the rewritten tag, as mutagen reports it
    };
    // Version 2.2 comes back as 2.3, while 2.4 stays 2.4. Flag 0x80 announces unsynchronisation,
    // but these frames contain no 0xFF byte, so the data looks the same with or without it.
    const Case cases[] = {
        {"ID3v2.2", tag(2, 0, {{"TT2", "Old Song"}, {"TP1", "Old Singer"}}), "(2, 3, 0)"},
        {"ID3v2.4 unsynchronised", tag(4, 0x80, {{"TIT2", "Old Song"}, {"TPE1", "Old Singer"}}), "(2, 4, 0)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Takes the version from the row's name, as in "ID3v2.2", and adds "u" when the flags byte
        // is set. This keeps the spaces of the full name out of the shell command.
        const fs::path path = make(std::string(row.name).substr(0, 7) + (row.tag[5] ? "u" : "") + ".mp3",
                                   "-c:a libmp3lame -write_xing 0 -id3v2_version 0");
        Bytes file = row.tag;
        const Bytes audio = read(path);
        file.insert(file.end(), audio.begin(), audio.end());
        writeFile(path, file);
        // Taken with the old tag already in front of the audio, so the comparison covers just the
        // rewriting of the tag.
        const std::string md5 = audioMd5(path);

        const Value before = inspect(path);
        ASSERT_EQ(errorOf(before), "");
        EXPECT_EQ(before["fields"]["title"], "Old Song");
        EXPECT_EQ(before["fields"]["artist"], "Old Singer");

        ASSERT_EQ(errorOf(edit(path, R"({"title":"New Song"})")), "");
        EXPECT_EQ(mutagen(path, "(f.tags.version, str(f.tags['TIT2']), str(f.tags['TPE1']))"),
                  std::string("(") + row.version + ", 'New Song', 'Old Singer')");
        EXPECT_EQ(audioMd5(path), md5);
    }
}

TEST_F(MediaFiles, CafInformationIsEditedWithItsAudioUntouched) {
    struct Case {
        const char* name;
        const char* command;  // writes the file at {}
    } cases[] = {
        {"PCM", "-c:a pcm_s16le -f caf {}"},
        {"ALAC with a packet table", "-c:a alac -f caf {}"},
        // Piped, ffmpeg cannot go back for the data size and leaves it open.
        {"PCM piped", "-c:a pcm_s16le -f caf pipe:1 | tee {}"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The position in the array serves as the file name, since the row names contain spaces
        // and the path enters the shell command unquoted.
        const fs::path path = dir_ / (std::to_string(&row - cases) + ".caf");
        std::string command = row.command;
        // Replaces a single placeholder, and each command must contain one: without it, find would
        // return npos and replace would throw.
        command.replace(command.find("{}"), 2, path.string());
        run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -fflags +bitexact -flags:a +bitexact "
            "-metadata title=Old -metadata artist=Singer " + command);
        const std::string md5 = audioMd5(path);
        ASSERT_FALSE(md5.empty());

        const Value before = inspect(path);
        ASSERT_EQ(errorOf(before), "");
        EXPECT_EQ(before["format"], "Caf");
        EXPECT_EQ(before["fields"]["title"], "Old");
        EXPECT_EQ(before["fields"]["artist"], "Singer");

        // Sets a single value, a list and a custom name in one request, so all three ways of
        // editing must work together on CAF.
        const Value after = edit(path, R"({"title":"Nëw Title ♪","__values":{"artist":["Singer","Guest"]},"year":"2024",)"
                                       R"("__custom":{"Venue":["Main Stage"]}})");
        ASSERT_EQ(errorOf(after), "");
        EXPECT_EQ(after["multiple"]["artist"], Value::parse(R"(["Singer","Guest"])"));
        EXPECT_EQ(audioMd5(path), md5);
        EXPECT_EQ(ffprobeTag(path, "title"), "Nëw Title ♪");
        // ffprobe shows the two artists as one string joined by a comma, while our own inspection
        // above gives them back as two values.
        EXPECT_EQ(ffprobeTag(path, "artist"), "Singer,Guest");
        EXPECT_EQ(ffprobeTag(path, "year"), "2024");
        EXPECT_EQ(ffprobeTag(path, "Venue"), "Main Stage");
    }
}

TEST_F(MediaFiles, WmaAttributesAreEditedWithTheAudioUntouched) {
    const fs::path path = dir_ / "tone.wma";
    run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -fflags +bitexact -flags:a +bitexact -c:a wmav2 "
        "-metadata title=Old -metadata artist=Singer -metadata album=Album " + path.string());
    const std::string md5 = audioMd5(path);
    ASSERT_FALSE(md5.empty());

    const Value before = inspect(path);
    ASSERT_EQ(errorOf(before), "");
    EXPECT_EQ(before["format"], "Asf");
    EXPECT_EQ(before["fields"]["title"], "Old");
    EXPECT_EQ(before["fields"]["artist"], "Singer");
    EXPECT_EQ(before["fields"]["album"], "Album");
    // On a mismatch the warnings are printed, as they may tell why some fields cannot be written.
    EXPECT_EQ(before["writableFields"].size(), 22u) << before["warnings"].dump();

    run("ffmpeg -v error -y -f lavfi -i color=red:s=6x4 -frames:v 1 " + (dir_ / "cover.png").string());
    const std::string png = tagsmith::base64::encode(read(dir_ / "cover.png"));
    // Changes, deletes and adds in one go: the title is replaced, the artist becomes a list, the
    // empty album is removed, and the year, a custom name and a picture are new.
    const Value after = edit(path, R"({"title":"Nëw Title ♪","__values":{"artist":["Singer","Guest"]},"album":"",)"
                                   R"("year":"2024","__custom":{"Venue":["Main Stage"]},)"
                                   R"("__artwork":[{"mime":"image/png","type":3,"description":"Cover","data":")" + png + R"("}]})");
    ASSERT_EQ(errorOf(after), "");
    EXPECT_EQ(after["multiple"]["artist"], Value::parse(R"(["Singer","Guest"])"));
    EXPECT_EQ(after["artwork"].size(), 1u);
    EXPECT_EQ(audioMd5(path), md5);
    // The picture is a stream of its own whose title is its description.
    EXPECT_EQ(output("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " + path.string()),
              "Nëw Title ♪\n");
    // The first byte of the stored picture is its type, 3 for a front cover. The removed album
    // must be missing altogether, not present with empty text.
    EXPECT_EQ(mutagen(path, "(f.tags['Title'][0].value, [str(v) for v in f.tags['Author']], 'WM/AlbumTitle' in f.tags, "
                            "str(f.tags['WM/Year'][0]), str(f.tags['Venue'][0]), f.tags['WM/Picture'][0].value[:1])"),
              "('Nëw Title ♪', ['Singer', 'Guest'], False, '2024', 'Main Stage', b'\\x03')");
    // No warning about the declared size: the File Properties size followed the edit.
    EXPECT_EQ(inspect(path)["warnings"], Value::parse(R"(["artist: multiple values; use Values to retain every entry"])"));
}

}  // namespace
