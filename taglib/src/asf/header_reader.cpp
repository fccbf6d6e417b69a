/*
 * Reads the ASF header from a stream into an object tree and checks the layout of the top-level
 * objects behind it. read_header loads the header bytes, parse_header_object checks and parses
 * them, and parse_objects descends into header extensions while one shared counter limits objects
 * and attributes together. Broken structure fails the read, whereas content that is well formed
 * but must not be changed adds a warning and sets the read-only flag. Attribute values stay as
 * bytes until value_text converts them on request.
 */
#include "asf/header_reader.h"

#include <algorithm>
#include <cstring>

#include "asf/little_endian.h"
#include "asf/utf16_text.h"

namespace tagsmith::asf {

namespace {

// Limits the walk over the objects after the header, which is counted apart from the header's own
// entries.
constexpr uint64_t kMaxTrailingObjects = 65536;
constexpr const char* kNotText = "Non-text/invalid typed ASF value";


// Does no bounds check; callers make sure that 16 bytes are available at the offset.
Guid guidAt(ByteSpan b, size_t at) {
    Guid guid;
    std::memcpy(guid.data(), b.data() + at, 16);
    return guid;
}

bool isProtection(const Guid& guid) {
    return guid == guids::kContentEncryption || guid == guids::kDigitalSignature ||
           guid == guids::kExtendedContentEncryption || guid == guids::kProtection;
}

// Protection objects and markers, wherever they are.
void classify(const Guid& guid, bool& readOnly, std::vector<std::string>& warnings) {
    if (isProtection(guid)) {
        // The flag is only ever set here and not cleared, so results from several objects add up.
        warnings.emplace_back("Protected/signed ASF is read only");
        readOnly = true;
    } else if (guid == guids::kMarker) {
        warnings.emplace_back("ASF markers need offset-aware review; retained read only");
        readOnly = true;
    }
}

// Parses both record layouts and requires the body to be used up exactly. Each attribute keeps its
// decoded name, its value bytes and the complete original record. The entry counter belongs to the
// whole header and is raised once the list has been read.
Outcome<AttributeListBody> parseAttributes(ByteSpan body, AsfAttributeSource source, uint64_t& entries) {
    if (body.size() < 2) return fail("Truncated ASF WORD");
    const uint16_t count = word_at(body, 0);
    AttributeListBody list{source, {}};
    size_t q = 2;
    const bool extended = source == AsfAttributeSource::ExtendedContentDescription;
    // Compares with the remaining space instead of adding, so a large 32-bit length cannot wrap
    // around. With 12 bytes, offset 10 and width 4, the remainder 2 is too small.
    auto fits = [&](size_t at, size_t width) { return at <= body.size() && body.size() - at >= width; };
    for (uint16_t i = 0; i < count; ++i) {
        AsfAttribute attribute;
        attribute.source = source;
        // Remembers where the record begins, because the stored copy covers the lengths and the
        // name as well as the value.
        const size_t start = q;
        size_t nameAt;
        size_t nameLength;
        size_t valueLength;
        // In this layout the type and the value length come after the name, so the name must be
        // passed over before they can be read.
        if (extended) {
            if (!fits(q, 2)) return fail("Truncated ASF WORD");
            nameLength = word_at(body, q);
            nameAt = q + 2;
            if (!fits(nameAt, nameLength)) return fail("Truncated ASF value");
            q = nameAt + nameLength;
            if (!fits(q, 4)) return fail("Truncated ASF WORD");
            attribute.data_type = word_at(body, q);
            valueLength = word_at(body, q + 2);
            q += 4;
        } else {
            // Here a fixed block of 12 bytes precedes the name: four 16-bit fields and the 32-bit
            // value length. Both branches leave q at the first byte of the value.
            if (!fits(q, 8)) return fail("Truncated ASF WORD");
            if (!fits(q + 8, 4)) return fail("Truncated ASF DWORD");
            attribute.language = word_at(body, q);
            attribute.stream = word_at(body, q + 2);
            nameLength = word_at(body, q + 4);
            attribute.data_type = word_at(body, q + 6);
            valueLength = dword_at(body, q + 8);
            nameAt = q + 12;
            if (!fits(nameAt, nameLength)) return fail("Truncated ASF value");
            q = nameAt + nameLength;
        }
        auto name = decode_utf16(body.subspan(nameAt, nameLength));
        if (!name) return name.failure();
        // Attributes are looked up by name, so one without a name is refused.
        if (name->empty()) return fail("Empty ASF attribute name");
        if (!fits(q, valueLength)) return fail("Truncated ASF value");
        attribute.name = std::move(*name);
        attribute.value.assign(body.begin() + static_cast<ptrdiff_t>(q), body.begin() + static_cast<ptrdiff_t>(q + valueLength));
        q += valueLength;
        attribute.stored.assign(body.begin() + static_cast<ptrdiff_t>(start), body.begin() + static_cast<ptrdiff_t>(q));
        list.attributes.push_back(std::move(attribute));
    }
    // Leftover bytes would have no place in the parsed list, so they are refused rather than
    // dropped.
    if (q != body.size()) return fail("Unmodeled ASF attribute trailing bytes");
    entries += list.attributes.size();
    if (entries > kMaxEntries) return fail("ASF object/attribute count exceeds bounds");
    return list;
}

// Five 16-bit lengths come first and the strings follow in the same order. Lengths of 4, 0, 0, 0
// and 2 need a body of exactly 10 + 6 = 16 bytes. The strings are kept undecoded, so invalid text
// in them does not fail here.
Outcome<ContentDescriptionBody> parseContentDescription(ByteSpan body) {
    if (body.size() < 2) return fail("Truncated ASF WORD");
    if (body.size() < 10) return fail("Truncated ASF value");
    ContentDescriptionBody description;
    size_t at = 10;
    for (size_t i = 0; i < 5; ++i) {
        const size_t length = word_at(body, i * 2);
        // The subtraction cannot wrap: the offset starts at 10, which the size check covers, and
        // moves on only by lengths that fit.
        if (body.size() - at < length) return fail("Truncated ASF value");
        description.strings[i].assign(body.begin() + static_cast<ptrdiff_t>(at),
                                      body.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
    }
    if (at != body.size()) return fail("Unmodeled ASF content description tail");
    return description;
}

Outcome<HeaderExtensionBody> parseHeaderExtension(ByteSpan body, int depth, uint64_t& entries) {
    // Limits are expressed for the whole object with its 24-byte head. A size up to 41 leaves
    // fewer than 18 body bytes for the GUID and the word, and one up to 45 fewer than 22 for the
    // length field too.
    const size_t objectSize = body.size() + 24;
    if (objectSize <= 41) return fail("Truncated ASF header extension");
    if (objectSize <= 45) return fail("Truncated ASF DWORD");
    HeaderExtensionBody extension;
    extension.reserved1 = guidAt(body, 0);
    // Unexpected reserved values are stored rather than refused; scan_protection later makes such
    // a file read only.
    extension.reserved2 = word_at(body, 16);
    if (dword_at(body, 18) != objectSize - 46) return fail("ASF extension extent mismatch");
    // Children start after the 22 fixed bytes and share the entry counter, so nesting does not get
    // around the limit.
    auto children = parse_objects(body.subspan(22), depth + 1, entries);
    if (!children) return children.failure();
    extension.children = std::move(*children);
    return extension;
}

// The GUID alone selects the parser, at the top level as well as inside an extension. A failure in
// a recognised object fails the whole header.
Outcome<AsfObject> parseObject(const Guid& guid, ByteSpan body, int depth, uint64_t& entries) {
    AsfObject object{guid, RawBody{}};
    auto list = [&](AsfAttributeSource source) -> Status {
        auto parsed = parseAttributes(body, source, entries);
        if (!parsed) return parsed.failure();
        object.body = std::move(*parsed);
        return Done{};
    };
    Status parsed = Done{};
    if (guid == guids::kExtendedContentDescription) {
        parsed = list(AsfAttributeSource::ExtendedContentDescription);
    } else if (guid == guids::kMetadata) {
        parsed = list(AsfAttributeSource::Metadata);
    } else if (guid == guids::kMetadataLibrary) {
        parsed = list(AsfAttributeSource::MetadataLibrary);
    } else if (guid == guids::kHeaderExtension) {
        auto extension = parseHeaderExtension(body, depth, entries);
        if (!extension) return extension.failure();
        object.body = std::move(*extension);
    } else if (guid == guids::kContentDescription) {
        auto description = parseContentDescription(body);
        if (!description) return description.failure();
        object.body = std::move(*description);
    } else {
        // Other objects keep their body bytes unchanged. File Properties also takes this path, and
        // parse_header_object relies on finding its body in raw form.
        object.body = RawBody{Bytes(body.begin(), body.end())};
    }
    if (!parsed) return parsed.failure();
    return object;
}

const Bytes* rawBody(const AsfObject& object) {
    const auto* raw = std::get_if<RawBody>(&object.body);
    return raw ? &raw->bytes : nullptr;
}

}  // namespace

// Searches the given list alone, not the children of extensions. The pointer refers to an element
// of that list and must not outlive it.
const AsfObject* find_object(const std::vector<AsfObject>& objects, const Guid& guid) {
    for (const auto& object : objects) {
        if (object.guid == guid) return &object;
    }
    return nullptr;
}

Outcome<uint64_t> read_qword(ByteSpan bytes, size_t offset) {
    // The offset is checked first, so the subtraction cannot wrap for an offset beyond the end.
    if (offset > bytes.size() || bytes.size() - offset < 8) return fail("Truncated ASF QWORD");
    return qword_at(bytes, offset);
}

// Splits the range into objects that must fill it exactly; an empty range gives an empty list. The
// counter is passed in by reference and is not reset here.
Outcome<std::vector<AsfObject>> parse_objects(ByteSpan bytes, int depth, uint64_t& entries) {
    std::vector<AsfObject> objects;
    for (size_t p = 0; p < bytes.size();) {
        // The top level has depth 0, so objects may sit inside two levels of extensions. The test
        // is within the loop, which means an empty extension at the next level is still accepted.
        if (depth == 3 || ++entries > kMaxEntries) return fail("ASF object bounds exceeded");
        const size_t left = bytes.size() - p;
        if (left < 16) return fail("Truncated ASF value");
        if (left < 24) return fail("Truncated ASF QWORD");
        const uint64_t size = qword_at(bytes, p + 16);
        // Sizes include the 24-byte head. A smaller size would make the body length below wrap and
        // could stop the loop from advancing; the upper bound is checked before the value is
        // narrowed to size_t.
        if (size < 24 || size > kMaxHeaderObject) return fail("Invalid ASF object size");
        if (size > left) return fail("Truncated ASF value");
        auto object = parseObject(guidAt(bytes, p), bytes.subspan(p + 24, static_cast<size_t>(size) - 24), depth, entries);
        if (!object) return object.failure();
        objects.push_back(std::move(*object));
        p += static_cast<size_t>(size);
    }
    return objects;
}

// Visits extensions recursively, so a protected object inside one counts like one at the top
// level. Warnings are appended per object and may repeat.
void scan_protection(const std::vector<AsfObject>& objects, bool& readOnly, std::vector<std::string>& warnings) {
    for (const auto& object : objects) {
        classify(object.guid, readOnly, warnings);
        if (const auto* extension = std::get_if<HeaderExtensionBody>(&object.body)) {
            if (extension->reserved1 != guids::kExtensionReserved || extension->reserved2 != 6) {
                warnings.emplace_back("Unmodeled ASF extension version; read only");
                readOnly = true;
            }
            scan_protection(extension->children, readOnly, warnings);
        }
    }
}

// Expects exactly the bytes of the header object; streamLength is the physical size of the file
// and serves for comparison alone.
Outcome<AsfHeader> parse_header_object(ByteSpan bytes, uint64_t streamLength) {
    const size_t n = bytes.size();
    // The length test must come first, because the reads after it need up to 24 bytes.
    if (n < 30 || guidAt(bytes, 0) != guids::kHeader || qword_at(bytes, 16) != n || n > kMaxHeaderObject) {
        return fail("Invalid ASF header extent");
    }
    if (bytes[28] != 0x01 || bytes[29] != 0x02) return fail("Unsupported ASF header reserved bytes");
    uint64_t entries = 0;
    auto children = parse_objects(bytes.subspan(30), 0, entries);
    if (!children) return children.failure();
    // Compares direct children only; objects inside an extension are not part of the stored count.
    if (children->size() != dword_at(bytes, 24)) return fail("ASF header object count mismatch");
    // Lookups by GUID take the first match, so a second copy of one of these would be silently
    // ignored. Other objects may occur more than once.
    for (const auto& unique : {guids::kFileProperties, guids::kContentDescription, guids::kExtendedContentDescription,
                               guids::kHeaderExtension}) {
        if (std::count_if(children->begin(), children->end(), [&](const AsfObject& o) { return o.guid == unique; }) >= 2) {
            return fail("Ambiguous duplicate ASF header object");
        }
    }
    AsfHeader header;
    // The bytes 01 02 checked above give 0x0201 when read as a little-endian word.
    header.reserved = word_at(bytes, 28);
    const auto* properties = find_object(*children, guids::kFileProperties);
    if (!properties) return fail("Missing ASF file properties");
    const Bytes* body = rawBody(*properties);
    if (!body) return fail("Invalid ASF file properties");
    // The exact length makes the fixed offsets 16 and 64 used below valid, and also those that
    // read_header uses later.
    if (body->size() != 80) return fail("Unsupported ASF file properties length");
    // The field has to equal 2 exactly, so 0 and 3 both make the file read only.
    if (dword_at(*body, 64) != 2) {
        header.warnings.emplace_back("Broadcast/non-seekable or unmodeled ASF flags are read only");
        header.read_only = true;
    }
    if (qword_at(*body, 16) != streamLength) {
        header.warnings.emplace_back("ASF declared file size differs from its physical size; read only");
        header.read_only = true;
    }
    scan_protection(*children, header.read_only, header.warnings);
    // The move comes after the last use of properties and body, which point into the children.
    header.objects = std::move(*children);
    return header;
}

// Loads the header fully, then visits the following objects by their heads without loading their
// contents. The stream position is changed, and nothing is returned unless the walk reaches the
// end of the file.
Outcome<AsfFile> read_header(const media::CallerStream& stream) {
    auto length = stream.length();
    if (!length) return length.failure();
    const uint64_t size = *length;
    if (auto at = stream.seek_to(0); !at) return at.failure();
    AsfFile file;
    // The first 30 bytes contain the header's size, which is checked before the full buffer is
    // allocated.
    file.header_bytes.resize(30);
    if (auto got = stream.read_exact(file.header_bytes.data(), 30); !got) return got.failure();
    const uint64_t headerSize = qword_at(file.header_bytes, 16);
    // At least 50 bytes must remain for the Data object. For a stream shorter than 50 bytes the
    // limit becomes 0 instead of wrapping, so a 40-byte file is refused.
    if (headerSize < 30 || headerSize > kMaxHeaderObject || headerSize > (size < 50 ? 0 : size - 50)) {
        return fail("ASF header exceeds bounds or missing Data object");
    }
    file.header_bytes.resize(static_cast<size_t>(headerSize));
    if (auto got = stream.read_exact(file.header_bytes.data() + 30, headerSize - 30); !got) return got.failure();
    auto header = parse_header_object(file.header_bytes, size);
    if (!header) return header.failure();
    file.header = std::move(*header);
    // Taken after the header was moved into place, so findings from the trailing objects end up in
    // the returned file.
    auto& warnings = file.header.warnings;
    bool& readOnly = file.header.read_only;

    uint64_t count = 0;
    // At least 50 bytes remain after the header, so the loop runs and the check for Data cannot be
    // bypassed. An object size is limited to the bytes left, so p ends exactly at size.
    for (uint64_t p = headerSize; p < size;) {
        if (++count > kMaxTrailingObjects || size - p < 24) return fail("ASF trailing object bounds exceeded");
        if (auto at = stream.seek_to(p); !at) return at.failure();
        Bytes objectHeader(24);
        if (auto got = stream.read_exact(objectHeader.data(), 24); !got) return got.failure();
        const Guid guid = guidAt(objectHeader, 0);
        const uint64_t objectSize = qword_at(objectHeader, 16);
        // The minimum of 24 guarantees progress through the file.
        if (objectSize < 24 || objectSize > size - p) return fail("Invalid ASF trailing object extent");
        if (p == headerSize) {
            if (guid != guids::kData || objectSize < 50) return fail("ASF Data must follow Header");
            // These bytes follow directly on the 24-byte head, so no seek is needed; together they
            // make up the minimum of 50.
            Bytes rest(26);
            if (auto got = stream.read_exact(rest.data(), 26); !got) return got.failure();
            // Both dereferences rely on parse_header_object having found File Properties with a
            // raw body of 80 bytes.
            const Bytes& properties = *rawBody(*find_object(file.header.objects, guids::kFileProperties));
            // The 16-byte identifier and the 64-bit number behind it must agree with offsets 0 and
            // 32 of File Properties; otherwise the two objects do not describe the same file.
            if (!std::equal(rest.begin(), rest.begin() + 16, properties.begin()) || qword_at(rest, 16) != qword_at(properties, 32)) {
                return fail("ASF Data/File properties identity mismatch");
            }
            if (word_at(rest, 24) != 0x0101) {
                warnings.emplace_back("Unmodeled ASF Data reserved bytes; read only");
                readOnly = true;
            }
        } else if (guid == guids::kData) {
            return fail("Multiple ASF Data objects are unsupported");
        }
        // Objects behind the header count too, so a signature placed after Data also makes the
        // file read only.
        classify(guid, readOnly, warnings);
        p += objectSize;
    }
    return file;
}

// Converts by the stored type and requires the exact width for numbers. Byte values of type 1 and
// unknown types fail, which callers treat as having no text form.
Outcome<std::string> value_text(const AsfAttribute& attribute) {
    const auto& v = attribute.value;
    switch (attribute.data_type) {
        case 0: return decode_utf16(v);
        case 2: {
            // The same type is 4 bytes wide in the Extended Content Description and 2 bytes
            // elsewhere, so the source has to be set correctly on the attribute.
            const size_t width = attribute.source == AsfAttributeSource::ExtendedContentDescription ? 4 : 2;
            if (v.size() != width) return fail(kNotText);
            return std::string(std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; }) ? "1" : "0");
        }
        // A wrong width leaves the switch and reaches the common failure below; the bytes FF 00 00
        // 00 give "255".
        case 3: if (v.size() == 4) return std::to_string(dword_at(v, 0)); break;
        case 4: if (v.size() == 8) return std::to_string(qword_at(v, 0)); break;
        case 5: if (v.size() == 2) return std::to_string(word_at(v, 0)); break;
        default: break;
    }
    return fail(kNotText);
}

}  // namespace tagsmith::asf
