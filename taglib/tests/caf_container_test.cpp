// The CAF module over hand-built files: the chunk walk and its bounds, the
// field model of the Information entries, and edits written through a host
// stream and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "caf/caf_edits.h"
#include "caf/chunk_reader.h"
#include "caf/field_model.h"
#include "lib/big_endian.h"
#include "media/native_modules.h"
#include "memory_stream.h"
#include "structured/json_reader.h"

namespace {

using namespace tagsmith;
using structured::Value;
using tagsmith::testing::MemoryStream;

// Exercises reading and editing of CAF files that are assembled in memory chunk by chunk. The
// builders append big-endian fields to a byte vector, which then becomes the content of a
// MemoryStream host. From there readBytes goes straight to the chunk reader, while run goes
// through apply_edits, which inspects when given no request and edits when given one. Edit tests
// look at both results: the returned document and the bytes left in the host, often parsed again
// with readBytes.
constexpr auto put64 = lib::appendBigEndian64;

// Appends a 12-byte chunk header, four type characters and a 64-bit size, and then the body. The
// default -2 means "use the body's length", because -1 is a real CAF value for a data chunk that
// runs to the end of the file. Any other size is written as given, so a test can declare more
// bytes than it supplies.
void chunk(Bytes& out, const char* type, const Bytes& body, int64_t size = -2) {
    out.insert(out.end(), type, type + 4);
    put64(out, size == -2 ? body.size() : static_cast<uint64_t>(size));
    out.insert(out.end(), body.begin(), body.end());
}

// Builds the 32-byte description body: an 8-byte rate, the format id and flags with 4 bytes each,
// then four 32-bit numbers. Zero for either packet argument means that the packets vary, which
// requires a packet table.
Bytes description(double rate = 44100, uint32_t bytesPerPacket = 4, uint32_t framesPerPacket = 1,
                  uint32_t channels = 2) {
    Bytes body;
    uint64_t bits;
    // Copies the bit pattern of the double so that it can be written big-endian like an integer; a
    // cast would convert the number instead.
    std::memcpy(&bits, &rate, sizeof bits);
    put64(body, bits);
    body.insert(body.end(), {'l', 'p', 'c', 'm', 0, 0, 0, 0});
    lib::appendBigEndian32(body, bytesPerPacket);
    lib::appendBigEndian32(body, framesPerPacket);
    lib::appendBigEndian32(body, channels);
    lib::appendBigEndian32(body, 16);
    return body;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a 32-bit count and then key and value, each ended by a NUL. A negative count means the
// real number of entries; another value lets the count disagree with the pairs. The trailing bytes
// come after the last terminator and belong to no entry.
Bytes information(const Entries& entries, const Bytes& trailing = {}, int64_t count = -1) {
    Bytes body;
    lib::appendBigEndian32(body, static_cast<uint32_t>(count < 0 ? entries.size() : count));
    for (const auto& [key, value] : entries) {
        body.insert(body.end(), key.begin(), key.end());
        body.push_back(0);
        body.insert(body.end(), value.begin(), value.end());
        body.push_back(0);
    }
    body.insert(body.end(), trailing.begin(), trailing.end());
    return body;
}

// An audio data body starts with a 4-byte edit count, here 0, followed by eight bytes of sound.
const Bytes kAudio = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Version and flags are 16-bit big-endian fields, so their low bytes sit at offsets 5 and 7, which
// later tests overwrite directly.
Bytes header(uint8_t version = 1, uint8_t flags = 0) { return {'c', 'a', 'f', 'f', 0, version, 0, flags}; }

// header, desc, optional info, data.
Bytes cafFile(const Entries& entries, bool withInformation = true) {
    Bytes file = header();
    chunk(file, "desc", description());
    if (withInformation) chunk(file, "info", information(entries));
    chunk(file, "data", kAudio);
    return file;
}

// Opens the stream without write access, since reading the chunks needs none.
Outcome<caf::CafFile> readBytes(const Bytes& bytes) {
    MemoryStream host;
    host.data = bytes;
    return caf::read_chunks(media::CallerStream(&MemoryStream::call, &host, false));
}

// An empty string stands for a successful read, so a malformed file that is accepted by mistake
// shows up as a mismatch with the expected message.
std::string readError(const Bytes& bytes) {
    auto read = readBytes(bytes);
    return read ? "" : read.error();
}

// Null edits inspect the file and leave the stream read only; a JSON text edits it. A failure
// becomes an object with the single key "error", so callers test for that key first.
Value run(MemoryStream& host, const char* edits) {
    // Declared outside the if because request points to it and it has to live until apply_edits
    // returns.
    Value document;
    const Value* request = nullptr;
    if (edits) {
        document = Value::parse(edits);
        request = &document;
    }
    auto answer = caf::apply_edits(media::CallerStream(&MemoryStream::call, &host, edits != nullptr), request);
    if (!answer) return Value{{"error", answer.error()}};
    return *answer;
}

// The smallest accepted file: 8 bytes of header, 44 of description and 16 of data make 68. The
// data chunk holds just its edit count and no sound.
TEST(CafChunkReader, MinimalFileHasOnlyThePictureNotice) {
    Bytes file = header();
    chunk(file, "desc", description());
    chunk(file, "data", {0, 0, 0, 0});
    ASSERT_EQ(file.size(), 68u);
    auto read = readBytes(file);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->info_index);
    EXPECT_FALSE(read->read_only);
    EXPECT_EQ(read->warnings, std::vector<std::string>{"CAF has no standard embedded-picture field; other chunks are preserved"});
    ASSERT_EQ(read->chunks.size(), 2u);
    // Offsets point at the chunk header, 8 + 44 = 52, whereas size counts the body alone.
    EXPECT_EQ(read->chunks[1].offset, 52u);
    EXPECT_EQ(read->chunks[1].size, 4u);
}

// Each case breaks one rule, and the exact message shows which check caught it. The file has to
// stay at 68 bytes or more to get past the length check: the 3-byte data case would be 67 bytes
// long, so a free chunk follows it. Setting byte 16 of the packet table makes its priming count
// negative. The count 0, 1, 0, 1 is 65537.
TEST(CafChunkReader, RefusesMalformedFiles) {
    // Lets each case append its own chunks behind a valid file header.
    auto build = [](auto&& shape) {
        Bytes file = header();
        shape(file);
        return file;
    };
    Bytes data12 = kAudio;
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"67 bytes", [] { Bytes f = cafFile({}, false); f.resize(67); return f; }(), "CAF file length exceeds bounds"},
        {"version 2", [] { Bytes f = cafFile({}, false); f[5] = 2; return f; }(), "Unsupported CAF header/version"},
        {"desc not first", build([&](Bytes& f) { chunk(f, "free", {0}); chunk(f, "desc", description()); chunk(f, "data", data12); }),
         "CAF description must be first and 32 bytes"},
        {"second desc", build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "desc", description()); chunk(f, "data", data12); }),
         "Ambiguous CAF description"},
        {"rate above bound", build([&](Bytes& f) { chunk(f, "desc", description(768000.5)); chunk(f, "data", data12); }),
         "CAF rate/channels exceed supported bounds"},
        {"rate 0", build([&](Bytes& f) { chunk(f, "desc", description(0)); chunk(f, "data", data12); }),
         "CAF rate/channels exceed supported bounds"},
        {"65 channels", build([&](Bytes& f) { chunk(f, "desc", description(44100, 4, 1, 65)); chunk(f, "data", data12); }),
         "CAF rate/channels exceed supported bounds"},
        {"two data", build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "data", data12); chunk(f, "data", data12); }),
         "CAF requires exactly one Audio Data chunk"},
        {"3-byte data", build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "data", {0, 0, 0}); chunk(f, "free", data12); }),
         "CAF requires exactly one Audio Data chunk"},
        {"no data", build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "free", data12); }), "Missing CAF Audio Data"},
        {"pakt size -1", build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "data", data12); chunk(f, "pakt", {}, -1); }),
         "Unsupported negative CAF chunk extent"},
        {"negative pakt count",
         build([&](Bytes& f) { chunk(f, "desc", description()); Bytes p(24, 0); p[16] = 0x80; chunk(f, "pakt", p); chunk(f, "data", data12); }),
         "Invalid CAF Packet Table counts"},
        {"variable packets without pakt", build([&](Bytes& f) { chunk(f, "desc", description(44100, 4, 0)); chunk(f, "data", data12); }),
         "Variable CAF packets require a Packet Table"},
        {"13-byte tail past end",
         build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "data", data12); chunk(f, "free", {0}, 2); }),
         "Truncated CAF chunk"},
        {"5-byte tail", build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "data", data12); f.resize(f.size() + 5); }),
         "CAF chunk count/extent exceeds bounds"},
        {"count 2 with one pair",
         build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "info", information({{"title", "x"}}, {}, 2)); chunk(f, "data", data12); }),
         "Missing CAF string terminator"},
        {"empty key",
         build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "info", information({{"", "x"}})); chunk(f, "data", data12); }),
         "Empty CAF Information key"},
        {"info without count",
         build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "info", {0, 0}); chunk(f, "data", data12); }),
         "Truncated CAF Information count"},
        {"count above bound",
         build([&](Bytes& f) { chunk(f, "desc", description()); chunk(f, "info", {0, 1, 0, 1}); chunk(f, "data", data12); }),
         "CAF Information exceeds bounds"},
    };
    // The case name is printed on failure, since several cases share the same message.
    for (const auto& c : cases) EXPECT_EQ(readError(c.file), c.error) << c.name;
}

// Takes the limits from their accepted side: rate 768000 and 64 channels pass, while 768000.5 and
// 65 are refused above. Zero packet sizes are fine here because a packet table is present, and an
// empty value is allowed although an empty key is not.
TEST(CafChunkReader, AcceptsEdgeValuesAndKeepsTrailingBytes) {
    Bytes file = header();
    chunk(file, "desc", description(768000, 0, 0, 64));
    chunk(file, "pakt", Bytes(24, 0));
    chunk(file, "info", information({{"title", ""}}, {1, 2, 3, 4, 5}));
    // Size -1 is accepted for the data chunk, whereas the same size on a packet table is an error.
    chunk(file, "data", kAudio, -1);
    auto read = readBytes(file);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->info.entries.size(), 1u);
    EXPECT_EQ(read->info.entries[0].value, "");
    EXPECT_EQ(read->info.trailing, (Bytes{1, 2, 3, 4, 5}));
    // The index is zero-based and counts every kind of chunk: desc is 0, pakt 1, info 2.
    EXPECT_EQ(read->info_index, 2u);
    // The reader replaces -1 with the real number of bytes up to the end of the file, 12 here.
    EXPECT_EQ(read->chunks.back().size, kAudio.size());
}

// These files are odd but readable, so they load with a warning and refuse changes instead of
// failing. The specific reason comes before the general picture notice.
TEST(CafChunkReader, ReadOnlyReasonsAndTheirWarnings) {
    const std::string picture = "CAF has no standard embedded-picture field; other chunks are preserved";
    {
        Bytes file = cafFile({{"title", "x"}});
        // Sets the low byte of the file flags.
        file[7] = 1;
        auto read = readBytes(file);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->read_only);
        EXPECT_EQ(read->warnings, (std::vector<std::string>{"Unknown CAF file flags; metadata read only", picture}));
    }
    {
        Bytes file = header();
        chunk(file, "desc", description());
        chunk(file, "info", information({{"title", "first"}}));
        // Only the first information chunk supplies entries. The repeated title in this second one
        // therefore adds no duplicate warning.
        chunk(file, "info", information({{"title", "second"}, {"title", "again"}}));
        chunk(file, "data", kAudio);
        auto read = readBytes(file);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->read_only);
        EXPECT_EQ(read->info.entries.size(), 1u);
        EXPECT_EQ(read->info.entries[0].value, "first");
        EXPECT_EQ(read->warnings, (std::vector<std::string>{"Multiple CAF Information chunks retained read only", picture}));
    }
    // A repeated key and a value that is not valid UTF-8 lead to the same warning.
    for (const Entries& entries : {Entries{{"artist", "a"}, {"artist", "b"}}, Entries{{"artist", "\xff"}}}) {
        auto read = readBytes(cafFile(entries));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->read_only);
        EXPECT_EQ(read->warnings, (std::vector<std::string>{"Duplicate/invalid UTF-8 CAF entries retained read only", picture}));
    }
}

// Uppercase is judged beyond ASCII: "lieu É" passes on its last letter and "émotion" fails. A
// capital is not enough by itself, as ALBUMARTIST and "Recording date" show.
TEST(CafFieldModel, CustomNames) {
    for (const char* name : {"Mood", "VENUE", "Émotion", "lieu É"}) EXPECT_TRUE(caf::check_custom_name(name)) << name;
    const std::string refused = "CAF custom names need an uppercase character; reserved/private/date names are protected";
    for (const char* name : {"encoding application", ".Private", "Recording date", "ALBUMARTIST", "émotion"}) {
        auto checked = caf::check_custom_name(name);
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error(), refused) << name;
    }
    // A leading space gets the general message about length and spaces, although this name does
    // contain a capital.
    EXPECT_EQ(caf::check_custom_name(" Mood").error(),
              "Custom names must contain 1–128 characters without surrounding spaces or control characters");
}

// Follows one entry of each kind through inspection. The date and comments entries appear as year
// and comment. The artist "A,B" shows its first value as the plain field and both under multiple.
// The album "X,,Y" has an empty value in the middle and so becomes read only.
TEST(CafInspection, FieldsAliasesAndWritability) {
    MemoryStream host;
    host.data = cafFile({{"date", "1999"},
                         {"artist", "A,B"},
                         {"comments", "a,b"},
                         {"album", "X,,Y"},
                         {".secret", "hidden"},
                         {"encoding application", "ffmpeg"},
                         {"Mood", "happy,calm"}});
    const Value doc = run(host, nullptr);
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    EXPECT_EQ(doc["format"], "Caf");
    EXPECT_EQ(doc["fields"]["year"], "1999");
    EXPECT_EQ(doc["fields"]["artist"], "A");
    EXPECT_EQ(doc["multiple"]["artist"], Value::parse(R"(["A","B"])"));
    EXPECT_EQ(doc["fields"]["comment"], "a,b");
    EXPECT_EQ(doc["multiple"]["album"], Value::parse(R"(["X","","Y"])"));
    const auto& writable = doc["writableFields"];
    auto has = [&](const char* name) { return std::find(writable.begin(), writable.end(), name) != writable.end(); };
    EXPECT_TRUE(has("year"));
    EXPECT_TRUE(has("artist"));
    EXPECT_FALSE(has("album"));
    EXPECT_EQ(writable.size(), 21u);
    const auto& warnings = doc["warnings"];
    auto warned = [&](const char* text) { return std::find(warnings.begin(), warnings.end(), text) != warnings.end(); };
    EXPECT_TRUE(warned("artist: comma-separated values; use Values to keep every entry"));
    EXPECT_TRUE(warned("album: native CAF values are read only"));
    // Commas in a comment are ordinary text, so it is neither split nor given the list warning.
    EXPECT_FALSE(warned("comment: comma-separated values; use Values to keep every entry"));

    ASSERT_EQ(doc["raw"].size(), 7u);
    // The value of a key with a leading dot is replaced by a notice, but its real size, 6 for
    // "hidden", is still reported.
    EXPECT_EQ(doc["raw"][4], Value::parse(R"({"key":".secret","value":"[private CAF value retained]","size":6,"readOnly":true})"));
    // The raw row is read only even though the year field that it feeds can be edited.
    EXPECT_EQ(doc["raw"][0]["readOnly"], true);
    // The private entry is left out of the custom list; it appears in raw alone.
    ASSERT_EQ(doc["custom"].size(), 2u);
    EXPECT_EQ(doc["custom"][0]["key"], "encoding application");
    EXPECT_EQ(doc["custom"][0]["readOnly"], true);
    EXPECT_EQ(doc["custom"][1], Value::parse(R"({"key":"Mood","value":"happy,calm","values":["happy","calm"],"readOnly":false})"));
}

// Here year and date disagree, a MIDI chunk sits beside a tempo text, the comment exceeds the
// display limit, and there are 604 entries. None of this stops inspection; it takes fields out of
// the writable list or shortens the output.
TEST(CafInspection, ConflictsMidiAndLimits) {
    Bytes file = header();
    chunk(file, "desc", description());
    Entries entries = {{"year", "1999"}, {"date", "2001"}, {"tempo", "120"}, {"comments", std::string(70000, 'c')}};
    for (int i = 0; i < 600; ++i) entries.emplace_back("Extra" + std::to_string(i), "v");
    chunk(file, "info", information(entries));
    chunk(file, "midi", {0});
    chunk(file, "data", kAudio);
    MemoryStream host;
    host.data = file;
    const Value doc = run(host, nullptr);
    ASSERT_FALSE(doc.contains("error")) << doc.dump().substr(0, 200);
    EXPECT_EQ(doc["fields"]["year"], "1999");
    // The 70000-character comment is cut to 65536 for display. It must also be read only, or
    // saving the shown text would lose the rest.
    EXPECT_EQ(doc["fields"]["comment"].get<std::string>().size(), 65536u);
    for (const char* name : {"year", "bpm", "key", "comment"}) {
        EXPECT_EQ(std::count(doc["writableFields"].begin(), doc["writableFields"].end(), name), 0) << name;
    }
    // The raw list stops at 512 rows, fewer than the 604 entries stored.
    EXPECT_EQ(doc["raw"].size(), 512u);
    const auto& warnings = doc["warnings"];
    EXPECT_EQ(warnings[0], "MIDI takes precedence over CAF key/tempo text; those fields are read only");
    // The key field is locked by the MIDI chunk even though the file has no key text at all.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), "key: native CAF values are read only"), warnings.end());
}

// An edit that matches the present state succeeds without writing, even on a read-only file.
// Sending artist "A" for a stored "A,B" counts as unchanged because "A" is the value that
// inspection shows, so the second value survives. An empty list for the absent genre is no change
// either.
TEST(CafEdits, DocumentsThatChangeNothingNeverWrite) {
    Bytes readOnly = header();
    chunk(readOnly, "desc", description());
    chunk(readOnly, "info", information({{"title", "Song"}, {"artist", "A,B"}}));
    // A second information chunk is enough to make the file read only.
    chunk(readOnly, "info", information({}));
    chunk(readOnly, "data", kAudio);
    for (const Bytes& file : {cafFile({{"title", "Song"}, {"artist", "A,B"}}), readOnly}) {
        MemoryStream host;
        host.data = file;
        const Value before = run(host, nullptr);
        for (const std::string& edits : std::vector<std::string>{"{}", R"({"artist":"A","__artwork":[]})",
                                         Value{{"__values", {{"artist", {"A", "B"}}}}}.dump(),
                                         Value{{"__values", {{"genre", Value::array()}}}}.dump(),
                                         Value(before["fields"]).dump()}) {
            SCOPED_TRACE(edits);
            // Drops the operations recorded by earlier runs, so that the counts below belong to
            // this edit.
            host.operations.clear();
            EXPECT_EQ(run(host, edits.c_str()), before);
            // Comparing bytes is not enough, since rewriting the same content would leave them
            // equal; the operation counts reveal that.
            EXPECT_EQ(host.count(1) + host.count(4), 0u);
            EXPECT_EQ(host.data, file);
        }
    }
}

// A refused edit must leave every byte as it was. Some cases also fix the order of checks: an
// unknown field is reported before bad artwork, and a title that is not a string before too many
// custom names. A comma is refused inside a list value because it would be read back as two
// values.
TEST(CafEdits, RefusalsLeaveTheFileUntouched) {
    Bytes readOnly = header();
    chunk(readOnly, "desc", description());
    chunk(readOnly, "info", information({{"title", "Song"}}));
    chunk(readOnly, "info", information({}));
    chunk(readOnly, "data", kAudio);
    Bytes midi = header();
    chunk(midi, "desc", description());
    chunk(midi, "info", information({{"tempo", "120"}}));
    chunk(midi, "midi", {0});
    chunk(midi, "data", kAudio);
    // 129 names, one more than the limit of 128.
    Value many = Value::object();
    for (int i = 0; i < 129; ++i) many["Name" + std::to_string(i)] = Value::array({"v"});
    const Bytes plain = cafFile({{"title", "Song"}, {"artist", "A"}});
    struct Case {
        const Bytes* file;
        std::string edits;
        const char* error;
    } cases[] = {
        {&plain, "[]", "Edits must be an object"},
        {&plain, R"({"__lyrics":[],"__artwork":5})", "Unknown CAF edit field"},
        {&plain, R"({"__artwork":[{"mime":"image/png"}]})", "CAF has no standard embedded-picture field"},
        {&plain, R"({"__values":[]})", "__values must be an object"},
        {&plain, R"({"__custom":"x"})", "__custom must be an object"},
        {&plain, R"({"__values":{"year":["1999"]}})", "Unknown CAF multiple-value field"},
        {&plain, R"({"artist":"A,B"})", "CAF list values cannot contain commas; commas separate native values"},
        {&plain, R"({"__values":{"artist":["A","B,C"]}})", "CAF list values cannot contain commas; commas separate native values"},
        {&plain, R"({"__values":{"artist":[""]}})", "Each value must contain 1–4096 characters and no NUL"},
        {&plain, Value{{"comment", std::string(65537, 'c')}}.dump(), "Invalid CAF field"},
        {&plain, R"({"__custom":{"mood":["x"]}})",
         "CAF custom names need an uppercase character; reserved/private/date names are protected"},
        {&plain, R"({"__custom":{"ALBUMARTIST":["x"]}})",
         "CAF custom names need an uppercase character; reserved/private/date names are protected"},
        {&plain, Value{{"__custom", many}, {"title", 7}}.dump(), "CAF fields must be strings"},
        {&plain, Value{{"__custom", many}}.dump(), "At most 128 CAF custom edits"},
        {&readOnly, R"({"title":"Other"})", "CAF source is read only"},
        {&readOnly, R"({"__custom":{"Mood":["x"]}})", "CAF source is read only"},
        {&midi, R"({"bpm":"90"})", "MIDI overrides CAF key/tempo text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits.substr(0, 80));
        MemoryStream host;
        host.data = *c.file;
        EXPECT_EQ(run(host, c.edits.c_str())["error"], c.error);
        EXPECT_EQ(host.data, *c.file);
    }
    MemoryStream host;
    host.data = midi;
    // Sending the stored tempo back is no change, so it passes although 90 was refused for the
    // same file.
    EXPECT_FALSE(run(host, R"({"bpm":"120"})").contains("error"));
}

// Edits keep the layout: the year is updated in place under its existing date key, "C" replaces
// the whole "A,B", the empty title is removed, and Mood is added at the end with its values joined
// by a comma.
TEST(CafEdits, RewritesTheInformationChunkAndKeepsEverythingElse) {
    Bytes file = header();
    chunk(file, "desc", description());
    chunk(file, "info", information({{"date", "1999"}, {"artist", "A,B"}, {"title", "Song"}}, {0, 0, 0}));
    chunk(file, "free", {9, 9});
    chunk(file, "data", kAudio, -1);
    MemoryStream host;
    host.data = file;
    host.maxTransfer = 5;
    const Value doc = run(host, R"({"year":"2024","artist":"C","title":"","__custom":{"Mood":["happy","calm"]}})");
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    auto read = readBytes(host.data);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->info.entries.size(), 3u);
    EXPECT_EQ(read->info.entries[0].key, "date");
    EXPECT_EQ(read->info.entries[0].value, "2024");
    EXPECT_EQ(read->info.entries[1].value, "C");
    EXPECT_EQ(read->info.entries[2].key, "Mood");
    EXPECT_EQ(read->info.entries[2].value, "happy,calm");
    EXPECT_EQ(read->info.trailing, (Bytes{0, 0, 0}));
    // The last 38 bytes: 14 for the free chunk, 12 for the data header and 12 of audio.
    const Bytes tail(host.data.end() - 26 - static_cast<ptrdiff_t>(kAudio.size()), host.data.end());
    Bytes expected;
    chunk(expected, "free", {9, 9});
    // The data chunk must keep its size of -1 rather than get the length that the reader worked
    // out.
    chunk(expected, "data", kAudio, -1);
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(doc["fields"]["year"], "2024");
    EXPECT_EQ(doc["custom"][0]["values"], Value::parse(R"(["happy","calm"])"));

    // Removing every entry keeps an empty chunk with its trailing bytes.
    const Value cleared = run(host, R"({"year":"","__values":{"artist":[]},"__custom":{"Mood":[]}})");
    ASSERT_FALSE(cleared.contains("error")) << cleared.dump();
    read = readBytes(host.data);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->info.entries.empty());
    EXPECT_EQ(read->info.trailing, (Bytes{0, 0, 0}));
    // Still desc, info, free and data: the emptied information chunk is not dropped.
    EXPECT_EQ(read->chunks.size(), 4u);
}

// A file without an information chunk gets one between the description and the audio. A data chunk
// may run to the end of the file, and anything placed behind such a chunk would be read as sound.
TEST(CafEdits, FirstInformationChunkGoesBeforeTheAudio) {
    const Bytes file = cafFile({}, false);
    MemoryStream host;
    host.data = file;
    const Value doc = run(host, R"({"__values":{"artist":["A","B"]},"comment":"x, y"})");
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    auto read = readBytes(host.data);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->chunks.size(), 3u);
    EXPECT_EQ(read->info_index, 1u);
    EXPECT_TRUE(std::equal(read->chunks[2].chunk_type.begin(), read->chunks[2].chunk_type.end(), "data"));
    EXPECT_EQ(read->info.entries[0].key, "artist");
    EXPECT_EQ(read->info.entries[0].value, "A,B");
    // A new comment is stored under the native key comments, and its comma is accepted because
    // comments are not lists.
    EXPECT_EQ(read->info.entries[1].key, "comments");
    EXPECT_EQ(doc["multiple"]["artist"], Value::parse(R"(["A","B"])"));
}

// An entry with an empty value still exists, so an empty list has to delete it. This differs from
// the absent genre above, where the same empty list changes nothing.
TEST(CafEdits, EmptyListsRemoveEntriesWithEmptyValues) {
    MemoryStream host;
    host.data = cafFile({{"artist", ""}, {"Mood", ""}, {"title", "Song"}});
    const Value doc = run(host, R"({"__values":{"artist":[]},"__custom":{"Mood":[]}})");
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    auto read = readBytes(host.data);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->info.entries.size(), 1u);
    EXPECT_EQ(read->info.entries[0].key, "title");
}

// A successful result has to mean that the new title was found in the file afterwards. Just the
// presence of an error is checked, not its wording.
TEST(CafEdits, ReadbackThatDiffersIsReported) {
    MemoryStream host;
    host.data = cafFile({{"title", "Song"}});
    host.dropWrites = true;
    const Value doc = run(host, R"({"title":"Other"})");
    EXPECT_TRUE(doc.contains("error"));
}

// 65536 characters are the most that an edit accepts, and a comment of that length is reported as
// read only from then on. The edit itself must still succeed.
TEST(CafEdits, LongCommentIsWrittenThenReadOnly) {
    MemoryStream host;
    host.data = cafFile({});
    const Value doc = run(host, Value{{"comment", std::string(65536, 'c')}}.dump().c_str());
    ASSERT_FALSE(doc.contains("error")) << doc["error"];
    EXPECT_EQ(std::count(doc["writableFields"].begin(), doc["writableFields"].end(), "comment"), 0);
}

}  // namespace
