// The ASF module over hand-built headers: the reader's bounds and read-only
// reasons, typed values, the inspection document, where edited values are
// stored, and the Header object rewritten through a host stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asf/asf_inspection.h"
#include "asf/attribute_placement.h"
#include "asf/attribute_selection.h"
#include "asf/header_reader.h"
#include "asf/header_writer.h"
#include "asf/little_endian.h"
#include "asf/utf16_text.h"
#include "media/native_modules.h"
#include "memory_stream.h"

namespace {

using namespace tagsmith;
using namespace tagsmith::asf;
using structured::Value;
using tagsmith::testing::MemoryStream;

// Short names by width in bits: they append 2, 4 or 8 bytes, low byte first, to the end of the
// buffer.
constexpr auto put16 = put_word;
constexpr auto put32 = put_dword;
constexpr auto put64 = put_qword;
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The size field counts the whole object: 16 bytes of GUID, 8 of the size itself, then the body.
// An empty body therefore declares 24. Several tests below patch byte 16, the low byte of this
// size.
Bytes object(const Guid& guid, const Bytes& body) {
    Bytes out(guid.begin(), guid.end());
    put64(out, body.size() + 24);
    append(out, body);
    return out;
}

// The terminator is part of the result and so of every length written from it: "Album" takes 12
// bytes, not 10.
Bytes utf16(const std::string& text) { return encode_utf16z(text); }
Bytes dwordValue(uint32_t v) { Bytes b; put32(b, v); return b; }

// One attribute for either list builder. Only library() writes the stream number; extended() has
// no place for it and ignores it.
struct Attr {
    std::string name;
    uint16_t type;
    Bytes value;
    uint16_t stream = 0;
};

// Each record is name length, name, type, value length, value. The value length has 16 bits here,
// against 32 in library(), which is what decides where long values can be stored.
Bytes extended(const std::vector<Attr>& attrs) {
    Bytes body;
    put16(body, attrs.size());
    for (const auto& a : attrs) {
        const Bytes name = utf16(a.name);
        put16(body, name.size());
        append(body, name);
        put16(body, a.type);
        put16(body, a.value.size());
        append(body, a.value);
    }
    return object(guids::kExtendedContentDescription, body);
}

// Unlike extended(), all fixed fields come first and the name and value bytes follow them. The
// first word is the language index, kept at 0; the second scopes the attribute to a stream, with 0
// for the whole file.
Bytes library(const std::vector<Attr>& attrs, const Guid& guid = guids::kMetadataLibrary) {
    Bytes body;
    put16(body, attrs.size());
    for (const auto& a : attrs) {
        const Bytes name = utf16(a.name);
        put16(body, 0);
        put16(body, a.stream);
        put16(body, name.size());
        put16(body, a.type);
        put32(body, a.value.size());
        append(body, name);
        append(body, a.value);
    }
    return object(guid, body);
}

// Nests child objects behind 22 fixed bytes: the reserved GUID, a reserved word and the 32-bit
// length of the children. The reader accepts 6 as the reserved word; the value 5 makes a file read
// only in a test below.
Bytes extension(const std::vector<Bytes>& children, uint16_t reserved2 = 6) {
    Bytes data;
    for (const auto& child : children) append(data, child);
    Bytes body(guids::kExtensionReserved.begin(), guids::kExtensionReserved.end());
    put16(body, reserved2);
    put32(body, data.size());
    append(body, data);
    return object(guids::kHeaderExtension, body);
}

// All five lengths precede all five texts. An empty text is stored with length 0 and no
// terminator, so description({}) has a 10-byte body and is 34 bytes long.
Bytes description(const std::array<std::string, 5>& texts) {
    Bytes body;
    std::array<Bytes, 5> encoded;
    for (size_t i = 0; i < 5; ++i) encoded[i] = texts[i].empty() ? Bytes{} : utf16(texts[i]);
    for (const auto& e : encoded) put16(body, e.size());
    for (const auto& e : encoded) append(body, e);
    return object(guids::kContentDescription, body);
}

// Written into both File Properties and the Data object, because the reader refuses a file whose
// two copies of the identity differ.
const Bytes kFileId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The departures from a plain writable file that a test can ask for. With the defaults the reader
// gives no warning and leaves the file writable. In flags, bit 0 means broadcast and bit 1
// seekable, so 2 is a seekable file and 3 adds broadcast.
struct Shape {
    uint32_t flags = 2;
    int64_t sizeDelta = 0;  // added to the declared file size
    uint16_t dataReserved = 0x0101;
    std::vector<Bytes> after;  // objects after the Data object
};

// A Header object with File Properties and the given children, then a Data
// object holding two bytes of "packets".
Bytes asfFile(const std::vector<Bytes>& children, const Shape& shape = {}) {
    Bytes children_bytes;
    for (const auto& child : children) append(children_bytes, child);
    // The Data object is 52 bytes: 24 of object header, 16 of file identity, 8 of packet count, 2
    // reserved and the 2 payload bytes. Its packet count of 7 has to match the one in File
    // Properties.
    Bytes data = object(guids::kData, [&] {
        Bytes body = kFileId;
        put64(body, 7);
        put16(body, shape.dataReserved);
        body.push_back(0xAA);
        body.push_back(0xBB);
        return body;
    }());
    uint64_t trailing = 0;
    for (const auto& o : shape.after) trailing += o.size();
    // 30 is the fixed part of the Header object (24 plus a 4-byte count and 2 reserved bytes), and
    // 104 is File Properties (24 plus its 80-byte body). Without children the header is 134 bytes
    // and the whole file 186.
    const uint64_t headerSize = 30 + 104 + children_bytes.size();
    Bytes properties = kFileId;
    // The declared file size has to cover the header, the Data object and everything behind it, or
    // the reader marks the file read only. A sizeDelta of 1 declares 187 for the 186-byte file.
    put64(properties, headerSize + data.size() + trailing + shape.sizeDelta);
    put64(properties, 0);
    put64(properties, 7);
    // The fields so far fill 40 bytes; zeros up to 64 put the flags at their fixed offset, and the
    // later resize completes the 80-byte body.
    properties.resize(64, 0);
    put32(properties, shape.flags);
    properties.resize(80, 0);
    Bytes file(guids::kHeader.begin(), guids::kHeader.end());
    put64(file, headerSize);
    // The count includes File Properties, which is not among the given children.
    put32(file, children.size() + 1);
    file.push_back(1);
    file.push_back(2);
    append(file, object(guids::kFileProperties, properties));
    append(file, children_bytes);
    append(file, data);
    for (const auto& o : shape.after) append(file, o);
    return file;
}

// Reads the header without applying edits, so tests can look at the parsed objects, the warnings
// and the exact refusal text.
Outcome<AsfFile> readBytes(const Bytes& bytes) {
    MemoryStream host;
    host.data = bytes;
    return read_header(media::CallerStream(&MemoryStream::call, &host, false));
}

// Null edits ask for inspection; otherwise the text is parsed and the stream's last argument
// becomes true. A failure comes back as an object with the single member "error", so callers can
// compare documents and refusals in the same way. The host keeps its data between calls, which
// lets a test chain edits.
Value run(MemoryStream& host, const std::string* edits) {
    Value document;
    if (edits) document = Value::parse(*edits);
    auto answer = apply_edits(media::CallerStream(&MemoryStream::call, &host, edits != nullptr), edits ? &document : nullptr);
    if (!answer) return Value{{"error", answer.error()}};
    return *answer;
}

Value inspectBytes(const Bytes& bytes) {
    MemoryStream host;
    host.data = bytes;
    return run(host, nullptr);
}

// Matches a whole list element, so a warning has to be equal to the text, not merely contain it.
bool contains(const Value& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(AsfHeaderReader, CleanFileReadsWithoutWarningsAndWritesBackAsRead) {
    const Bytes file = asfFile({description({"Song", "Singer", "", "", ""}),
                                extended({{"WM/AlbumTitle", 0, utf16("Album")}, {"Flag", 2, dwordValue(1)}}),
                                extension({library({{"WM/Genre", 0, utf16("Pop")}}), extension({})})});
    auto read = readBytes(file);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->header.warnings.empty());
    EXPECT_FALSE(read->header.read_only);
    auto written = build_header(read->header);
    ASSERT_TRUE(written) << written.error();
    // Written bytes are compared twice: with the bytes the reader kept, and with the front of the
    // file, so neither copy can drift from the input. The input nests an empty extension to show
    // that it survives too.
    EXPECT_EQ(*written, read->header_bytes);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(written->size())), *written);
}

TEST(AsfHeaderReader, RefusesMalformedHeaders) {
    // Patches one byte of a finished file. Offset 24 is the low byte of the object count (1
    // becomes 2, though one object is present), and offset 29 is the second reserved byte.
    auto withHeaderByte = [](Bytes file, size_t at, uint8_t value) {
        file[at] = value;
        return file;
    };
    const Bytes plain = asfFile({});
    // Five bytes after the Data object are too few for a 24-byte object header.
    Bytes stray = plain;
    stray.resize(stray.size() + 5);
    // The 26-byte body is just the fixed part of a Data object: identity, packet count and
    // reserved word.
    Bytes twoData = asfFile({}, {.after = {object(guids::kData, Bytes(26, 0))}});
    Bytes deep = asfFile({extension({extension({extension({})})})});
    // Differs from deep only by one object inside the third extension, which pins the nesting
    // limit from both sides.
    Bytes deeper = asfFile({extension({extension({extension({object(guids::kMarker, {})})})})});
    // Tails are made by declaring one byte more and appending it: 34 to 35 for the description, 26
    // to 27 for the attribute list. In "odd name", byte 26 is the name length, lowered from 4 to
    // 3. In "packets differ", 30 + 24 + 32 reaches the packet count in File Properties, where 8 no
    // longer matches the 7 in Data.
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"29 bytes", Bytes(plain.begin(), plain.begin() + 29), "failed to fill whole buffer"},
        {"40 bytes", Bytes(plain.begin(), plain.begin() + 40), "ASF header exceeds bounds or missing Data object"},
        {"reserved bytes", withHeaderByte(plain, 29, 3), "Unsupported ASF header reserved bytes"},
        {"object count", withHeaderByte(plain, 24, 2), "ASF header object count mismatch"},
        {"stray bytes", stray, "ASF trailing object bounds exceeded"},
        {"two data objects", twoData, "Multiple ASF Data objects are unsupported"},
        {"third level object", deeper, "ASF object bounds exceeded"},
        {"duplicate description", asfFile({description({}), description({})}), "Ambiguous duplicate ASF header object"},
        {"description tail", asfFile({[] { Bytes d = description({}); d[16] = 35; d.push_back(0); return d; }()}),
         "Unmodeled ASF content description tail"},
        {"attribute tail", asfFile({[] { Bytes e = extended({}); e[16] = 27; e.push_back(0); return e; }()}),
         "Unmodeled ASF attribute trailing bytes"},
        {"empty name", asfFile({extended({{"", 0, {}}})}), "Empty ASF attribute name"},
        {"odd name", asfFile({[] { Bytes e = extended({{"A", 0, {}}}); e[26] = 3; return e; }()}), "Odd ASF UTF-16 length"},
        {"packets differ", [] { Bytes f = asfFile({}); f[30 + 24 + 32] = 8; return f; }(),
         "ASF Data/File properties identity mismatch"},
    };
    for (const auto& c : cases) {
        // These files must fail as a whole; the conditions in the next test only make a file read
        // only.
        auto read = readBytes(c.file);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
    EXPECT_TRUE(readBytes(deep)) << "an empty third level is allowed";
}

TEST(AsfHeaderReader, ReadOnlyReasonsInTheirOrder) {
    // An empty body is enough, since the object's GUID alone marks the file as signed.
    const Bytes signature = object(guids::kDigitalSignature, {});
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::string> warnings;
    } cases[] = {
        {"flags", asfFile({}, {.flags = 3, .after = {}}), {"Broadcast/non-seekable or unmodeled ASF flags are read only"}},
        {"file size", asfFile({}, {.sizeDelta = 1, .after = {}}), {"ASF declared file size differs from its physical size; read only"}},
        {"signature after data", asfFile({}, {.after = {signature, object(guids::kMarker, {})}}),
         {"Protected/signed ASF is read only", "ASF markers need offset-aware review; retained read only"}},
        {"signature in header", asfFile({signature}), {"Protected/signed ASF is read only"}},
        {"extension version", asfFile({extension({}, 5)}), {"Unmodeled ASF extension version; read only"}},
        {"data reserved", asfFile({}, {.dataReserved = 0, .after = {}}), {"Unmodeled ASF Data reserved bytes; read only"}},
    };
    for (const auto& c : cases) {
        auto read = readBytes(c.file);
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        EXPECT_TRUE(read->header.read_only) << c.name;
        // The full list is compared, so an additional warning or a changed order fails as well.
        // The case with two objects after Data expects one warning for each, signature first.
        EXPECT_EQ(read->header.warnings, c.warnings) << c.name;
    }
}

TEST(AsfValues, TextsOfStoredStringsAndTypedValues) {
    // One terminator at the end is optional and is stripped. With two, the first is left inside
    // the text and refused. The bytes 00 D8 form a lone high surrogate.
    EXPECT_EQ(*decode_utf16(Bytes{'A', 0, 0, 0}), "A");
    EXPECT_EQ(*decode_utf16(Bytes{'A', 0}), "A");
    EXPECT_EQ(decode_utf16(Bytes{0, 0, 0, 0}).error(), "Embedded ASF text terminator");
    EXPECT_EQ(decode_utf16(Bytes{'A', 0, 0}).error(), "Odd ASF UTF-16 length");
    EXPECT_EQ(decode_utf16(Bytes{0x00, 0xD8}).error(), "Invalid ASF UTF-16");
    EXPECT_EQ(encode_utf16z(""), (Bytes{0, 0}));
    EXPECT_EQ(*decode_utf16(encode_utf16z("Ü😀")), "Ü😀");

    using S = AsfAttributeSource;
    // The stored width has to fit both type and source. Type 2 takes 4 bytes in the Extended
    // Content Description but not in Metadata, where 4 bytes are refused, and any non-zero value
    // reads as "1": the bytes 0, 1, 0, 0 are 256. Type 3 is unsigned, so four FF bytes give
    // 4294967295 and not -1.
    struct Case {
        uint16_t type;
        Bytes value;
        S source;
        const char* text;  // null: no text form
    } cases[] = {
        {3, {0xFF, 0xFF, 0xFF, 0xFF}, S::Metadata, "4294967295"},
        {5, {0, 0}, S::ExtendedContentDescription, "0"},
        {4, {1, 0, 0, 0, 0, 0, 0, 0}, S::MetadataLibrary, "1"},
        {2, {0, 1, 0, 0}, S::ExtendedContentDescription, "1"},
        {2, {0, 0}, S::ExtendedContentDescription, nullptr},
        {2, {0, 0, 0, 0}, S::Metadata, nullptr},
        {3, {1, 0}, S::Metadata, nullptr},
        {1, {1}, S::Metadata, nullptr},
        {6, Bytes(16, 0), S::Metadata, nullptr},
    };
    for (const auto& c : cases) {
        AsfAttribute attribute{"X", c.value, {}, 0, 0, c.type, c.source};
        auto text = value_text(attribute);
        if (c.text) EXPECT_EQ(*text, c.text) << c.type;
        else EXPECT_EQ(text.error(), "Non-text/invalid typed ASF value") << c.type;
    }
}

// Layout is type, 32-bit data length, MIME text, empty description, data. A lengthDelta of 1
// declares one byte more than follows, which gives a damaged record.
Bytes pictureValue(uint8_t type, const std::string& mime, const Bytes& data, int lengthDelta = 0) {
    Bytes value{type};
    put32(value, data.size() + lengthDelta);
    append(value, utf16(mime));
    append(value, utf16(""));
    append(value, data);
    return value;
}

TEST(AsfInspection, FieldsPrecedenceTypesAndCustomEntries) {
    const Value doc = inspectBytes(asfFile({
        // Stored after the Metadata Library, read before it.
        extension({library({{"VENUE", 0, utf16("Club")}})}),
        description({"CD Title", "", "", "", ""}),
        extended({{"Title", 0, utf16("ECD Title")},
                  {"WM/Year", 3, dwordValue(2024)},
                  {"WM/Genre", 3, dwordValue(7)},
                  {"Flag", 2, dwordValue(1)},
                  {"Blob", 1, {1, 2}},
                  {"Venue", 0, utf16("Hall")}}),
    }));
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    // The Content Description is read first and supplies the single value; the same title in the
    // extended list becomes the second entry under "multiple".
    EXPECT_EQ(doc["fields"]["title"], "CD Title");
    EXPECT_EQ(doc["multiple"]["title"], Value::parse(R"(["CD Title","ECD Title"])"));
    EXPECT_EQ(doc["fields"]["year"], "2024");
    EXPECT_EQ(doc["fields"]["genre"], "7");
    // Both values are stored as numbers, yet only the year stays writable: a numeric genre is
    // shown as "7" but cannot be edited.
    EXPECT_TRUE(contains(doc["writableFields"], "year"));
    EXPECT_FALSE(contains(doc["writableFields"], "genre"));
    EXPECT_EQ(doc["writableFields"].size(), 21u);
    EXPECT_TRUE(contains(doc["warnings"], "genre: scoped/typed or over-limit ASF values; read only"));
    EXPECT_TRUE(contains(doc["warnings"], "title: multiple values; use Values to retain every entry"));
    EXPECT_EQ(doc["raw"][0]["key"], "Title");
    // Index 4 is the fourth extended attribute, because the Content Description's title takes
    // index 0 and its four empty slots are not listed.
    EXPECT_EQ(doc["raw"][4], Value::parse(R"({"key":"Flag","value":"1","size":4,"dataType":2,"stream":0,"language":0,"readOnly":true})"));
    EXPECT_EQ(doc["raw"][5]["value"], "[non-text]");
    // Flag, Blob and Venue remain once the attributes behind summary fields are taken out.
    ASSERT_EQ(doc["custom"].size(), 3u);
    // "Venue" and "VENUE" merge into one entry. The spelling read first becomes the key, and the
    // values follow reading order rather than file order.
    EXPECT_EQ(doc["custom"][2], Value::parse(R"({"key":"Venue","values":["Hall","Club"],"value":"Hall","readOnly":false})"));
    EXPECT_EQ(doc["custom"][0]["readOnly"], true);  // a BOOL has no editable text
}

TEST(AsfInspection, PicturesAndReadOnlySources) {
    // Only the 8-byte PNG signature, which is enough for a picture record to be listed.
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    const Value doc = inspectBytes(asfFile({extension({library({
        {"WM/Picture", 1, pictureValue(3, "image/png", png)},
        {"WM/Picture", 1, pictureValue(21, "image/png", png)},
        {"WM/Picture", 1, pictureValue(3, "image/png", png, 1)},
        {"WM/Picture", 1, pictureValue(4, "image/jpeg", png), 2},
    })})}));
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    ASSERT_EQ(doc["artwork"].size(), 2u);
    EXPECT_EQ(doc["artwork"][0]["sourceIndex"], 0);
    // Unreadable records keep their place in the numbering: type 21 and the record with the wrong
    // length use up 1 and 2, so the last picture is 3 although it is second in the list.
    EXPECT_EQ(doc["artwork"][1]["sourceIndex"], 3);
    // This picture is scoped to stream 2 and also labels PNG bytes as image/jpeg; the test does
    // not separate the two conditions.
    EXPECT_EQ(doc["artwork"][1]["readOnly"], true);
    EXPECT_EQ(doc["artworkWritable"], false);
    EXPECT_TRUE(contains(doc["warnings"], "WM/Picture: Unknown ASF picture type; retained without editing"));
    EXPECT_TRUE(contains(doc["warnings"], "WM/Picture: ASF picture data-length mismatch; retained without editing"));

    // One more than the limit of 64. Unlike a damaged picture, which costs a warning, this fails
    // the whole inspection.
    std::vector<Attr> many(65, {"WM/Picture", 1, pictureValue(3, "image/png", png)});
    EXPECT_EQ(inspectBytes(asfFile({extension({library(many)})}))["error"], "ASF exceeds 64 pictures");

    // The custom value alone would be editable, as the Venue entry in the fields test shows; the
    // signature after Data is what turns everything here read only.
    const Value signed_ = inspectBytes(asfFile({extended({{"Venue", 0, utf16("Hall")}})},
                                               {.after = {object(guids::kDigitalSignature, {})}}));
    EXPECT_EQ(signed_["writableFields"], Value::array());
    EXPECT_EQ(signed_["warnings"].size(), 23u);
    EXPECT_EQ(signed_["customWritable"], false);
    EXPECT_EQ(signed_["custom"][0]["readOnly"], true);
    EXPECT_EQ(signed_["sourceReadOnly"], true);
}

TEST(AsfPlacement, ValuesGoWhereTheyReadBackInOrder) {
    std::vector<AsfObject> objects;
    ASSERT_TRUE(set_attribute_values(objects, "Title", {"A", "B"}));
    // Starting from nothing, the first value goes into the Content Description's only title slot
    // and the second into a Metadata Library within a new extension, which makes two objects.
    // Reading visits them in that order, so A comes back before B.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(std::get<ContentDescriptionBody>(objects[0].body).strings[0], (Bytes{'A', 0, 0, 0}));
    const auto& libraryList = std::get<AttributeListBody>(std::get<HeaderExtensionBody>(objects[1].body).children[0].body);
    ASSERT_EQ(libraryList.attributes.size(), 1u);
    EXPECT_EQ(libraryList.attributes[0].value, (Bytes{'B', 0, 0, 0}));
    EXPECT_EQ(*native_values(objects, "title", false), (std::vector<std::string>{"A", "B"}));

    ASSERT_TRUE(set_attribute_values(objects, "WM/AlbumTitle", {"X"}));
    // With its terminator this text takes 65536 bytes, one more than a 16-bit length can hold, so
    // it goes to the Metadata Library although the short album title went to the extended list.
    ASSERT_TRUE(set_attribute_values(objects, "Long", {std::string(32767, 'l')}));
    // Taken only after both calls: adding objects can move the vector's storage, so references
    // obtained earlier, such as libraryList, must not be used from here on.
    const auto& extendedList = std::get<AttributeListBody>(objects[2].body);
    ASSERT_EQ(extendedList.attributes.size(), 1u);
    EXPECT_EQ(extendedList.attributes[0].name, "WM/AlbumTitle");
    EXPECT_EQ(std::get<AttributeListBody>(std::get<HeaderExtensionBody>(objects[1].body).children[0].body).attributes.back().name, "Long");

    // Names match whatever their case; the Content Description keeps its empty slot.
    ASSERT_TRUE(set_attribute_values(objects, "title", {}));
    ASSERT_TRUE(set_attribute_values(objects, "wm/albumtitle", {}));
    // Clearing the title has to reach the Content Description slot and the second value in the
    // library, otherwise B would still be read.
    EXPECT_TRUE(native_values(objects, "Title", false)->empty());
    EXPECT_TRUE(std::get<AttributeListBody>(objects[2].body).attributes.empty());
    // Emptied lists stay in place as objects instead of being removed.
    EXPECT_EQ(objects.size(), 3u);

    // The boundary lies between the two lengths: 32767 characters and a terminator need 65536
    // bytes, while 32766 need 65534 and fit.
    EXPECT_EQ(encode_attribute(std::string(32767, 'n'), 0, {}, AsfAttributeSource::MetadataLibrary).error(),
              "ASF name exceeds WORD length");
    EXPECT_TRUE(encode_attribute(std::string(32766, 'n'), 0, {}, AsfAttributeSource::MetadataLibrary));
    rich::PictureRecord picture{"image/png", 3, "", Bytes(1000, 7)};
    const Bytes value = encode_picture_value(picture);
    // Type, data length, "image/png" with terminator (10 units of 2 bytes), the terminator of the
    // empty description, then the data. The length 1000 is 0x03E8, stored low byte first.
    EXPECT_EQ(value.size(), 1u + 4 + 20 + 2 + 1000);
    EXPECT_EQ(Bytes(value.begin(), value.begin() + 5), (Bytes{3, 0xE8, 0x03, 0, 0}));
}

TEST(AsfEdits, UnchangedDocumentsNeverWrite) {
    const Bytes signedFile = asfFile({description({"Song", "", "", "", ""}), extended({{"WM/Year", 3, dwordValue(2024)}})},
                                     {.after = {object(guids::kDigitalSignature, {})}});
    const Bytes plainFile = asfFile({description({"Song", "", "", "", ""}), extended({{"WM/Year", 3, dwordValue(2024)}})});
    // The signed file takes part because an edit that changes nothing must succeed even where a
    // real change would be refused.
    for (const Bytes& file : {plainFile, signedFile}) {
        MemoryStream host;
        host.data = file;
        const Value before = run(host, nullptr);
        // Covers no edit, inspected pictures and fields sent back, a year text equal to the stored
        // number, and the removal of a custom name the file does not have.
        for (const std::string& edits : std::vector<std::string>{
                 "{}", Value{{"__artwork", before["artwork"]}}.dump(), Value(before["fields"]).dump(), R"({"year":"2024"})",
                 R"({"__values":{"title":["Song"]},"__custom":{"Venue":[]}})"}) {
            SCOPED_TRACE(edits);
            // Drops the calls logged by the inspection and by earlier edits, so the counts below
            // belong to this edit alone.
            host.operations.clear();
            EXPECT_EQ(run(host, &edits), before);
            EXPECT_EQ(host.count(1) + host.count(4), 0u);
        }
    }
}

TEST(AsfEdits, RefusalsLeaveTheFileUntouched) {
    const Bytes plain = asfFile({description({"Song", "", "", "", ""}), extended({{"WM/Genre", 0, utf16("Pop"), 0}}),
                                 extension({library({{"WM/Composer", 0, utf16("C"), 1}})})});
    const Bytes signedFile = asfFile({}, {.after = {object(guids::kDigitalSignature, {})}});
    // One name over the limit of 128. Each only asks for a removal, so removals count towards the
    // limit as well.
    Value many = Value::object();
    for (int i = 0; i < 129; ++i) many["Name" + std::to_string(i)] = Value::array();
    // The same incomplete picture is refused for its missing MIME on the plain file but as read
    // only on the signed one, so writability is checked before the entry is parsed. The composer
    // is refused because its value belongs to stream 1.
    struct Case {
        const Bytes* file;
        std::string edits;
        const char* error;
    } cases[] = {
        {&plain, "[]", "Edits must be an object"},
        {&plain, R"({"__lyrics":[]})", "Unknown ASF edit field"},
        {&plain, R"({"__values":[]})", "__values must be an object"},
        {&plain, R"({"__custom":1})", "__custom must be an object"},
        {&plain, R"({"__values":{"year":["1"]}})", "Unknown ASF multiple-value field"},
        {&plain, R"({"artist":"B","title":5})", "Fields must be strings"},
        {&plain, Value{{"comment", std::string(65537, 'c')}}.dump(), "Invalid ASF field"},
        {&plain, R"({"composer":"D"})", "Scoped/non-text native ASF values are read only"},
        {&plain, Value{{"__custom", many}}.dump(), "At most 128 custom edits are supported"},
        {&plain, R"({"__custom":{"Venue":["a"],"VENUE":["b"]}})", "Reserved/duplicate ASF custom name"},
        {&plain, R"({"__custom":{"wm/albumtitle":["a"]}})", "Reserved/duplicate ASF custom name"},
        {&plain, R"({"__artwork":{}})", "Artwork must be an array"},
        {&plain, R"({"__artwork":[{"type":3}]})", "Picture MIME required"},
        {&signedFile, R"({"title":"New"})", "Protected/unmodeled ASF is read only"},
        {&signedFile, R"({"__custom":{"Venue":["a"]}})", "ASF is read only"},
        {&signedFile, R"({"__artwork":[{"type":3}]})", "ASF native artwork is read only"},
    };
    for (const auto& c : cases) {
        // Shortened because one edit carries a comment of more than 65,000 characters.
        SCOPED_TRACE(c.edits.substr(0, 60));
        MemoryStream host;
        host.data = *c.file;
        EXPECT_EQ(run(host, &c.edits)["error"], c.error);
        // The refusal text is not enough: the host's bytes must also be identical to the input.
        EXPECT_EQ(host.data, *c.file);
    }
}

TEST(AsfEdits, RewritesTheHeaderAndKeepsTheDataBytes) {
    const Bytes file = asfFile({description({"Song", "Singer", "", "", ""}),
                                extension({library({{"WM/AlbumTitle", 0, utf16("Old")}, {"VENUE", 0, utf16("Club")}})})},
                               {.after = {object({9, 9, 9}, {1, 2, 3})}});
    auto before = readBytes(file);
    ASSERT_TRUE(before);
    // Everything behind the header: the Data object and the object with an unknown GUID. The edit
    // changes the header's length, so these bytes must move without changing.
    const Bytes tail(file.begin() + static_cast<ptrdiff_t>(before->header_bytes.size()), file.end());
    MemoryStream host;
    host.data = file;
    host.maxTransfer = 7;
    // Combines a replacement, a cleared field, a list for a new field and a custom name stored in
    // another spelling. Afterwards the key is "Venue" and "Club" is gone, so the old VENUE
    // attribute was replaced, not joined.
    const std::string edits = R"({"album":"New","title":"","__values":{"genre":["Pop","Rock"]},"__custom":{"Venue":["Hall"]}})";
    const Value doc = run(host, &edits);
    ASSERT_FALSE(doc.contains("error")) << doc.dump();
    EXPECT_EQ(doc["fields"]["album"], "New");
    EXPECT_EQ(doc["fields"]["title"], "");
    EXPECT_EQ(doc["fields"]["artist"], "Singer");
    EXPECT_EQ(doc["multiple"]["genre"], Value::parse(R"(["Pop","Rock"])"));
    EXPECT_EQ(doc["custom"][0]["values"], Value::parse(R"(["Hall"])"));
    EXPECT_EQ(doc["custom"][0]["key"], "Venue");
    // The two genres account for the only warning, so the rewritten header still has consistent
    // sizes and counts and the file stays writable.
    EXPECT_EQ(doc["warnings"], Value::parse(R"(["genre: multiple values; use Values to retain every entry"])"));
    auto after = readBytes(host.data);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(Bytes(host.data.begin() + static_cast<ptrdiff_t>(after->header_bytes.size()), host.data.end()), tail);

    // An empty list removes a custom name from every object that stores it.
    const std::string removal = R"({"__custom":{"venue":[]}})";
    // Runs on the host already rewritten above, which shows that the result of one edit is valid
    // input for the next.
    const Value removed = run(host, &removal);
    ASSERT_FALSE(removed.contains("error")) << removed.dump();
    EXPECT_EQ(removed["custom"], Value::array());
    after = readBytes(host.data);
    ASSERT_TRUE(after);
    EXPECT_TRUE(attributes_named(after->header.objects, "Venue").empty());

    // With dropWrites set, the edit that succeeded above must end in an error instead of reporting
    // a document that was not stored.
    MemoryStream dropping;
    dropping.data = file;
    dropping.dropWrites = true;
    EXPECT_TRUE(run(dropping, &edits).contains("error"));
}

}  // namespace
