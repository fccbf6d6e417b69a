// The MP3 tag editor's entry: its refusals in the order they are checked,
// the document of the tag as read, and edits of MP3 files made by ffmpeg,
// written back as the host does and read again by ffprobe and mutagen.
#include "zarn/tagsmith_metadata.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "id3_tag_builder.h"
#include "id3_tool_fixture.h"
#include "lib/id3_header.h"
#include "media_entry_host.h"
#include "request/structured_input.h"
#include "structured/structured_output.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using tagsmith::Bytes;
using tagsmith::structured::Value;
using tagsmith::testing::bytesOf;
using tagsmith::testing::comment;
using tagsmith::testing::concat;
using tagsmith::testing::frameBytes;
using tagsmith::testing::tagBytes;
using tagsmith::testing::textFrame;
using tagsmith::testing::userText;

// What one run of the entry handed to its callback. The callback copies the document and bytes
// into it, so a test can look at them after the entry has returned, and calls counts the answers
// so that silence or a second answer shows up.
struct Reply {
    int calls = 0;
    std::string document;
    Bytes bytes;
    bool nullWithLength = false;  // a null span that claims bytes

    // Parses with the library's own JSON reader and checks on the way that exactly one answer
    // came. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; unreadable text therefore yields a default Value after the failure is recorded.
    Value value() const {
        EXPECT_EQ(calls, 1);
        auto read = tagsmith::structured::JsonReader::read(document);
        EXPECT_TRUE(read.ok()) << document;
        return read.ok() ? *read : Value();
    }
    // The fallback carries the whole document, so a comparison against an expected refusal prints
    // what was answered instead.
    std::string error() const { return value().value("error", "(no error: " + document + ")"); }
};

// Passes pointers and lengths through unchanged, which lets a test pair null with a length or
// overstate a size. The other two overloads end here. The lambda captures nothing, since it has to
// convert to a plain function pointer; the Reply travels through the context argument instead.
Reply call(const uint8_t* tag, size_t tagLength, const uint8_t* edits, size_t editsLength) {
    Reply reply;
    tagsmith_metadata_process(
        tag, tagLength, edits, editsLength,
        [](const char* document, size_t length, const uint8_t* bytes, size_t bytesLength, void* context) {
            auto& r = *static_cast<Reply*>(context);
            ++r.calls;
            r.document.assign(document, length);
            // A null span leaves bytes empty, so an empty Reply::bytes stands for "no new tag" in
            // the tests below.
            if (bytes) r.bytes.assign(bytes, bytes + bytesLength);
            else r.nullWithLength = bytesLength != 0;
        },
        &reply);
    EXPECT_FALSE(reply.nullWithLength);
    return reply;
}

// An empty vector may give a null data(), and a null tag is refused even with length 0. The static
// byte supplies a non-null pointer for an empty span, which reads as a file without a tag. For
// edits the difference is kept: a null string pointer means read only, while a pointer to an empty
// string is an edit document of length 0.
Reply call(const Bytes& tag, const std::string* edits = nullptr) {
    static const uint8_t kNoTag = 0;
    return call(tag.empty() ? &kNoTag : tag.data(), tag.size(),
                edits ? reinterpret_cast<const uint8_t*>(edits->data()) : nullptr, edits ? edits->size() : 0);
}

// Takes literals and temporaries; the address passed on stays valid because the entry has answered
// before the full expression ends.
Reply call(const Bytes& tag, const std::string& edits) { return call(tag, &edits); }

// Built from the iterator range, so zero bytes inside a tag are kept and compared rather than
// ending the string.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// There is no answer to inspect, so the test passes when both calls return. The second also passes
// a null tag and null edits that claim 7 bytes, input that is refused when a callback is there to
// hear it.
TEST(MetadataProcess, WithoutACallbackNothingHappens) {
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "Song")});
    tagsmith_metadata_process(tag.data(), tag.size(), nullptr, 0, nullptr, nullptr);
    tagsmith_metadata_process(nullptr, 0, nullptr, 7, nullptr, nullptr);
}

TEST(MetadataProcess, RefusesBuffersOutOfBounds) {
    const Bytes huge(tagsmith::lib::kLeadingTagLimit + 1, 0);
    const std::string bigEdits(tagsmith::request::kMetadataEditLimit + 1, ' ');
    const uint8_t* edits = reinterpret_cast<const uint8_t*>(bigEdits.data());
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "Song")});
    // The calls run while this array is built; the loop below only inspects the stored replies.
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"null tag", call(nullptr, 0, nullptr, 0)},
        {"tag one byte too long", call(huge.data(), huge.size(), nullptr, 0)},
        {"edits one byte too long", call(tag.data(), tag.size(), edits, bigEdits.size())},
        {"null edits with a length", call(tag.data(), tag.size(), nullptr, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as raw text, so the key order and the absence of spaces are fixed along with
        // the message.
        EXPECT_EQ(c.reply.document, R"({"ok":false,"error":"Invalid Tagsmith input buffer"})");
        EXPECT_TRUE(c.reply.bytes.empty());
    }
    // Both limits are inclusive: a span of zeros is a file without a tag,
    // and white space pads an edit document to the limit.
    EXPECT_EQ(call(huge.data(), huge.size() - 1, nullptr, 0).value()["ok"], true);
    std::string padded = R"({"title":"New"})";
    padded.resize(tagsmith::request::kMetadataEditLimit, ' ');
    const Reply atLimit = call(tag, padded);
    EXPECT_EQ(atLimit.value()["ok"], true);
    EXPECT_EQ(text(atLimit.bytes), text(tagBytes(4, {textFrame("TIT2", "New")})));
}

// Several cases hold one fault and some hold two, and the message shows which check comes first.
// The truncated tag with the edits "[" has both a bad tag and bad JSON, and the tag's message
// wins. The flagged title is refused with and without edits, so that check does not depend on a
// change being asked for.
TEST(MetadataProcess, ReportsTheFirstRefusalInCheckingOrder) {
    const Bytes tag = tagBytes(4, {textFrame("TIT2", "Song")});
    tagsmith::testing::TestFrame flaggedTitle = textFrame("TIT2", "Song");
    flaggedTitle.status = 0x40;
    const Bytes flagged = tagBytes(4, {flaggedTitle});
    Bytes truncated = tagBytes(4, {textFrame("TIT2", "Song")});
    // The header still states the full size, so the tag now ends one byte before the end it
    // claims.
    truncated.pop_back();
    // A comment body holds an encoding byte, a three-byte language and a descriptor before its
    // text. This one stops after the encoding byte.
    const Bytes badComment = tagBytes(4, {{"COMM", bytesOf("\x03")}});
    const std::string delta = "GCF profile=generic delta=true\ntitle=x\n";
    const struct {
        const char* name;
        Bytes tag;
        // nullopt sends a null pointer and asks for a read; an empty string sends an edit document
        // with nothing in it, which is refused.
        std::optional<std::string> edits;
        std::string error;  // empty: any text of the JSON reader
    } cases[] = {
        {"flagged title, read only", flagged, std::nullopt,
         "Flagged editable ID3 frames are unsupported; original file was preserved"},
        {"flagged title with good edits", flagged, R"({"title":"x"})",
         "Flagged editable ID3 frames are unsupported; original file was preserved"},
        {"the tag is read before bad edits", truncated, "[", "Truncated ID3 tag"},
        {"a comment the reader cannot split", badComment, std::nullopt, "Truncated ID3 comment"},
        {"an unsupported version", concat({bytesOf("ID3\x02"), Bytes(6, 0)}), std::nullopt, "Unsupported ID3 version"},
        {"malformed JSON", tag, "{\"title\":", ""},
        {"an empty document", tag, "", ""},
        {"a GCF delta", tag, delta, "Expected a complete generic GCF snapshot"},
        {"an array", tag, R"(["title"])", "Metadata edits must be an object"},
        {"a string", tag, R"("title")", "Metadata edits must be an object"},
        {"a number", tag, "7", "Metadata edits must be an object"},
        {"a capital key", tag, R"({"Title":"x"})", "Unknown metadata field: Title"},
        {"an unknown key after a good one", tag, R"({"title":"x","composer":"y"})", "Unknown metadata field: composer"},
        {"a number value", tag, R"({"year":1999})", "Metadata fields must be strings"},
        {"a null value", tag, R"({"title":null})", "Metadata fields must be strings"},
        {"a NUL in a value", tag, R"({"title":"a\u0000b"})", "Metadata field exceeds bounds or contains NUL"},
        {"a value over 64 KiB", tag, R"({"title":")" + std::string(65537, 'a') + "\"}",
         "Metadata field exceeds bounds or contains NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = c.edits ? call(c.tag, *c.edits) : call(c.tag);
        const Value document = reply.value();
        EXPECT_EQ(document.size(), 2u);
        EXPECT_EQ(document["ok"], false);
        if (c.error.empty()) EXPECT_FALSE(reply.error().empty());
        else EXPECT_EQ(reply.error(), c.error);
        EXPECT_TRUE(reply.bytes.empty());
        // The first 12 characters end with the comma after false, so this holds "ok" to the first
        // place in the text, which lookups by key cannot show.
        EXPECT_EQ(reply.document.substr(0, 12), R"({"ok":false,)");
    }
    // A non-null pointer with length 0 is an edit document, and an empty one.
    const uint8_t none = 0;
    EXPECT_EQ(call(tag.data(), tag.size(), &none, 0).value()["ok"], false);
}

// The frames are mixed on purpose. TPE1 comes first, so artist leads. The second TIT2 replaces the
// value of the first but keeps its place, so title comes next with "Second". TYER and TDRC both
// feed year, and the later 2001 wins. The comment with the descriptor "note" is passed over for
// the one without. The provider " sc " is reported trimmed and in capitals.
TEST(MetadataProcess, DescribesTheTagAsRead) {
    const Bytes tag = tagBytes(3,
                               {textFrame("TPE1", "Singer"), comment("note", "not the comment"),
                                textFrame("TIT2", " First "), userText("RUZAZID_PROVIDER", " sc "),
                                textFrame("TIT2", "Second"), comment("", "Plain"), textFrame("TYER", "1999"),
                                textFrame("TDRC", "2001")},
                               20);
    // Fields stand where they first appear; a field written twice reads as
    // its last frame, as everywhere else the tag library reads basic fields.
    const Reply read = call(tag);
    // The offset is the full length of the tag, padding included, because the audio starts behind
    // the padding.
    EXPECT_EQ(read.document, R"({"ok":true,"loaded":true,"audioOffset":)" + std::to_string(tag.size()) +
                                 R"(,"fields":{"artist":"Singer","title":"Second","comment":"Plain","year":"2001"},)"
                                 R"("ruzazidProvider":"SC","ruzazidProviderPresent":true})");
    EXPECT_TRUE(read.bytes.empty());

    // A provider field that is there but unusable, or written twice.
    for (const Bytes& odd : {tagBytes(4, {userText("RUZAZID_PROVIDER", "ABCD")}),
                             tagBytes(4, {userText("RUZAZID_PROVIDER", "SC"), userText("RUZAZID_PROVIDER", "SC")})}) {
        const Value document = call(odd).value();
        EXPECT_EQ(document["ruzazidProvider"], "");
        EXPECT_EQ(document["ruzazidProviderPresent"], true);
    }
    // A description in lower case is no provider field at all.
    EXPECT_EQ(call(tagBytes(4, {userText("ruzazid_provider", "SC")})).value()["ruzazidProviderPresent"], false);

    // No tag: an empty span, or bytes that are not one.
    const std::string untagged =
        R"({"ok":true,"loaded":false,"audioOffset":0,"fields":{},"ruzazidProvider":"","ruzazidProviderPresent":false})";
    // The three spans are nothing at all, the start of an MPEG audio frame, and a marker cut off
    // before its third letter.
    for (const Bytes& span : {Bytes{}, bytesOf("\xFF\xFB\x90\xC0"), bytesOf("ID")}) {
        const Reply reply = call(span);
        EXPECT_EQ(reply.document, untagged);
        EXPECT_TRUE(reply.bytes.empty());
        // An edit gives such a file a version 4 tag; the document still shows none.
        const Reply edited = call(span, R"({"title":"Tïtle","artist":"  "})");
        EXPECT_EQ(edited.document, untagged);
        // The size byte 0x11 is 17: ten bytes of frame header and a body of 7. The body is the
        // encoding byte 3 and six bytes of UTF-8, as ï takes two. The blank artist leaves no
        // frame. The s suffix keeps the literal's zero bytes, which would otherwise end it early.
        EXPECT_EQ(text(edited.bytes), "ID3\x04\0\0\0\0\0\x11TIT2\0\0\0\x07\0\0\x03T\xC3\xAFtle"s);
    }
}

TEST(MetadataProcess, EditsTheTagAndReadsGcfLikeJson) {
    // The frame is encoded with its ten-byte header; the expected tag below skips those ten bytes
    // to get the bare APIC body.
    const Bytes picture = frameBytes(tagsmith::testing::picture("image/png", 3, "", {1, 2, 3}), 3);
    const Bytes tag = tagBytes(3,
                               {textFrame("TIT2", "Old"), tagsmith::testing::picture("image/png", 3, "", {1, 2, 3}),
                                textFrame("TYER", "1999"), textFrame("TDRC", "1998"), comment("note", "kept"),
                                comment("", "plain")},
                               64);
    const Value edits = Value::parse(R"({"comment":"Fresh","year":" 2024 ","title":"New"})");
    const Reply json = call(tag, edits.dump());
    ASSERT_EQ(json.value()["ok"], true) << json.document;
    // Kept frames first, byte for byte; then title, year (TYER in version 3)
    // and comment in field order, all in UTF-16, without padding.
    const Bytes utf16Title = bytesOf("\x01\xFF\xFEN\0e\0w\0"s);
    // The literal is cut into pieces because a digit after \0 or \xFE would be read as part of the
    // escape.
    const Bytes utf16Year = bytesOf("\x01\xFF\xFE" "2\0" "0\0" "2\0" "4\0"s);
    // The empty descriptor (its byte order mark and terminator), then the
    // encoded text behind its encoding byte, with its own byte order mark.
    const Bytes comm = bytesOf("\x01" "eng\xFF\xFE\0\0\xFF\xFE" "F\0r\0e\0s\0h\0"s);
    // The year edit drops both old year frames, TYER and TDRC, and writes one. The comment edit
    // replaces the comment without a descriptor and leaves "note" alone.
    const Bytes expected = tagBytes(3, {{"APIC", Bytes(picture.begin() + 10, picture.end())},
                                        comment("note", "kept"),
                                        {"TIT2", utf16Title},
                                        {"TYER", utf16Year},
                                        {"COMM", comm}});
    EXPECT_EQ(text(json.bytes), text(expected));

    auto gcf = tagsmith::structured::encodeStructuredOutput(edits, 1);
    ASSERT_TRUE(gcf.ok()) << gcf.error();
    // Makes sure the encoder really chose GCF; had it answered in JSON, the comparison below would
    // prove nothing about reading GCF.
    ASSERT_EQ(gcf->substr(0, 3), "GCF");
    const Reply fromGcf = call(tag, *gcf);
    EXPECT_EQ(fromGcf.document, json.document);
    EXPECT_EQ(fromGcf.bytes, json.bytes);

    // An empty object rewrites the same frames without the padding.
    EXPECT_EQ(text(call(tag, "{}").bytes), text(tagBytes(3, {textFrame("TIT2", "Old"),
                                                             tagsmith::testing::picture("image/png", 3, "", {1, 2, 3}),
                                                             textFrame("TYER", "1999"), textFrame("TDRC", "1998"),
                                                             comment("note", "kept"), comment("", "plain")})));
}

class MetadataProcessFiles : public tagsmith::testing::Id3ToolFixtures {
protected:
    // A short MP3 that ffmpeg tags itself; no encoder frame, so every frame is ours.
    fs::path encode(const std::string& name, int version, const std::string& metadata) {
        const fs::path path = dir_ / name;
        // The metadata is pasted into the command as it stands, so a value with spaces needs its
        // own quotes, as ' sbi ' has below. Version goes to -id3v2_version, and -map_metadata -1
        // keeps the input's own metadata out.
        run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.3 -map_metadata -1 -fflags +bitexact "
            "-flags:a +bitexact -c:a libmp3lame -write_xing 0 -id3v2_version " + std::to_string(version) + " " +
            metadata + " " + path.string());
        return path;
    }

    // The host's own course: the first ten bytes size the tag, the tag goes
    // to the entry, and a new tag replaces the old one in front of the audio.
    Reply process(const fs::path& path, const std::string* edits) {
        const Bytes file = read(path);
        // Reads ten bytes unconditionally, so the file must be at least that long.
        const int64_t size = tagsmith_id3_tag_size(file.data(), 10);
        EXPECT_GT(size, 0);
        // The check above does not stop the function, so a negative size is raised to 0 here to
        // keep the range valid.
        const Bytes tag(file.begin(), file.begin() + std::max<int64_t>(size, 0));
        Reply reply = call(tag, edits);
        if (!reply.bytes.empty()) {
            // The offset describes the old tag, so copying from there drops that tag and keeps the
            // audio. Without new bytes the file stays as it was; otherwise it is overwritten, and
            // a later process call sees the result.
            const uint64_t audioOffset = reply.value()["audioOffset"].get<uint64_t>();
            Bytes rewritten = reply.bytes;
            rewritten.insert(rewritten.end(), file.begin() + static_cast<std::ptrdiff_t>(audioOffset), file.end());
            tagsmith::testing::writeFile(path, rewritten);
        }
        return reply;
    }

    static Value probeTags(const fs::path& path) {
        const std::string shown = tagsmith::testing::output("ffprobe -v error -of json -show_entries format_tags " +
                                                            path.string());
        auto value = tagsmith::structured::JsonReader::read(shown);
        EXPECT_TRUE(value.ok()) << shown;
        // An absent "tags" object becomes an empty one, so lookups in it fall back to their
        // defaults.
        return value.ok() ? (*value)["format"].value("tags", Value::object()) : Value();
    }
};

TEST_F(MetadataProcessFiles, EditsFfmpegFilesThatReadBackElsewhere) {
    if (!tagsmith::testing::haveMutagen()) GTEST_SKIP() << "python3-mutagen is not installed";
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const fs::path path = encode("song-" + std::to_string(version) + ".mp3", version,
                                     "-metadata title=Old -metadata artist=Singer -metadata album=Album "
                                     "-metadata date=1999 -metadata track=3 -metadata genre=Pop "
                                     "-metadata RUZAZID_PROVIDER=' sbi '");
        // Taken before the first process call, as an edit overwrites the file.
        const Bytes audioBefore = [&] {
            const Bytes file = read(path);
            return Bytes(file.begin() + tagsmith_id3_tag_size(file.data(), 10), file.end());
        }();

        const Reply first = process(path, nullptr);
        const Value document = first.value();
        ASSERT_EQ(document["ok"], true) << first.document;
        EXPECT_EQ(document["loaded"], true);
        EXPECT_EQ(document["fields"]["title"], "Old");
        EXPECT_EQ(document["fields"]["artist"], "Singer");
        EXPECT_EQ(document["fields"]["album"], "Album");
        EXPECT_EQ(document["fields"]["year"], "1999");
        EXPECT_EQ(document["fields"]["track"], "3");
        EXPECT_EQ(document["fields"]["genre"], "Pop");
        EXPECT_EQ(document["ruzazidProvider"], "SBI");
        EXPECT_EQ(document["ruzazidProviderPresent"], true);
        EXPECT_TRUE(first.bytes.empty());

        // Covers four kinds of edit: a title to be trimmed, a replaced year, a comment the file
        // did not have, and an empty genre that removes the field.
        const std::string edits = R"({"title":"  Nëw Title ","year":"2024","comment":"Sing along","genre":""})";
        const Reply edited = process(path, &edits);
        ASSERT_EQ(edited.value()["ok"], true) << edited.document;
        ASSERT_FALSE(edited.bytes.empty());
        // The fourth byte of a tag is its major version, which an edit keeps.
        EXPECT_EQ(edited.bytes[3], version);
        // The document described the file before the edit.
        EXPECT_EQ(edited.value()["fields"]["title"], "Old");

        // The audio behind the tag is untouched and still decodes.
        const Bytes file = read(path);
        EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(edited.bytes.size()), file.end()), audioBefore);
        run("ffmpeg -v error -i " + path.string() + " -f null -");

        const Value tags = probeTags(path);
        EXPECT_EQ(tags.value("title", ""), "Nëw Title");
        EXPECT_EQ(tags.value("artist", ""), "Singer");
        EXPECT_EQ(tags.value("date", ""), "2024");
        EXPECT_EQ(tags.value("comment", ""), "Sing along");
        EXPECT_FALSE(tags.contains("genre"));
        // The frame keeps its spaces and small letters; the trimmed, capital SBI exists only in
        // the document.
        EXPECT_EQ(tags.value("RUZAZID_PROVIDER", ""), " sbi ");
        const Value frames = mutagenFrames(path);
        EXPECT_EQ(frames["version"][1], version);
        // The same year edit lands in TYER for version 3 and in TDRC for version 4, and the other
        // frame must be absent.
        EXPECT_EQ(frames["frames"].contains("TYER"), version == 3);
        EXPECT_EQ(frames["frames"].contains("TDRC"), version == 4);
        EXPECT_EQ(frames["frames"]["COMM::eng"], Value::parse(R"(["eng","",["Sing along"]])"));

        // Read again, the new file shows the edit.
        const Value again = process(path, nullptr).value();
        // The new tag has no padding beyond its own bytes, so the audio offset equals the length
        // the edit returned.
        EXPECT_EQ(again["audioOffset"], edited.bytes.size());
        EXPECT_EQ(again["fields"]["title"], "Nëw Title");
        EXPECT_EQ(again["fields"]["comment"], "Sing along");
        EXPECT_FALSE(again["fields"].contains("genre"));
        EXPECT_EQ(again["ruzazidProvider"], "SBI");
    }
}

TEST_F(MetadataProcessFiles, AFileWithoutATagGetsOne) {
    const fs::path path = encode("bare.mp3", 0, "");  // version 0: no ID3v2 tag at all
    const Bytes file = read(path);
    ASSERT_EQ(tagsmith_id3_tag_size(file.data(), 10), 0);
    const std::string edits = R"({"artist":"Someone","title":"Song"})";
    // The whole file serves as the span, since process expects a tag size above 0. With nothing to
    // replace, the complete file is appended behind the new tag.
    const Reply reply = call(file, edits);
    ASSERT_EQ(reply.value()["loaded"], false) << reply.document;
    Bytes rewritten = reply.bytes;
    rewritten.insert(rewritten.end(), file.begin(), file.end());
    tagsmith::testing::writeFile(path, rewritten);
    const Value tags = probeTags(path);
    EXPECT_EQ(tags.value("title", ""), "Song");
    EXPECT_EQ(tags.value("artist", ""), "Someone");
}

}  // namespace
