/*
 * Turns the header tree back into bytes, innermost objects first, so that each size is known when
 * its size field is written. build_header checks the entry count and hands the top-level objects
 * to serialize_objects, which frames what body() yields for each one. body() calls
 * serialize_objects again for the children of a header extension, so the two recurse together. A
 * failure at any depth is passed up and no partial bytes are returned.
 */
#include "asf/header_writer.h"

#include "asf/header_reader.h"
#include "asf/little_endian.h"

namespace tagsmith::asf {

namespace {

constexpr const char* kTooLarge = "ASF header exceeds 16 MiB";

Outcome<Bytes> body(const AsfObject& object) {
    Bytes out;
    if (const auto* raw = std::get_if<RawBody>(&object.body)) return raw->bytes;
    if (const auto* description = std::get_if<ContentDescriptionBody>(&object.body)) {
        for (const auto& text : description->strings) {
            // put_word keeps only the low 16 bits, so a text of 65536 bytes would otherwise be
            // stored with length 0.
            if (text.size() > 65535) return fail("ASF content string exceeds WORD length");
            put_word(out, text.size());
        }
        // The texts follow only after all the lengths, hence the second loop.
        for (const auto& text : description->strings) out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    if (const auto* list = std::get_if<AttributeListBody>(&object.body)) {
        if (list->attributes.size() > 65535) return fail("Too many ASF attributes");
        put_word(out, list->attributes.size());
        for (const auto& attribute : list->attributes) out.insert(out.end(), attribute.stored.begin(), attribute.stored.end());
        return out;
    }
    // Reached only when none of the three types above matched; std::get throws if the body holds
    // yet another type.
    const auto& extension = std::get<HeaderExtensionBody>(object.body);
    auto children = serialize_objects(extension.children);
    if (!children) return children.failure();
    out.insert(out.end(), extension.reserved1.begin(), extension.reserved1.end());
    put_word(out, extension.reserved2);
    put_dword(out, children->size());
    out.insert(out.end(), children->begin(), children->end());
    return out;
}

}  // namespace

uint64_t count_entries(const std::vector<AsfObject>& objects) {
    uint64_t count = 0;
    for (const auto& object : objects) {
        ++count;
        if (const auto* extension = std::get_if<HeaderExtensionBody>(&object.body)) count += count_entries(extension->children);
        if (const auto* list = std::get_if<AttributeListBody>(&object.body)) count += list->attributes.size();
    }
    return count;
}

Outcome<Bytes> serialize_objects(const std::vector<AsfObject>& objects) {
    Bytes out;
    for (const auto& object : objects) {
        auto bytes = body(object);
        if (!bytes) return bytes.failure();
        // The 24 bytes are the GUID and the QWORD size, which counts itself and the GUID: a
        // 50-byte body gets the size 74.
        if (out.size() + bytes->size() + 24 > kMaxHeaderObject) return fail(kTooLarge);
        out.insert(out.end(), object.guid.begin(), object.guid.end());
        put_qword(out, bytes->size() + 24);
        out.insert(out.end(), bytes->begin(), bytes->end());
    }
    return out;
}

Outcome<Bytes> build_header(const AsfHeader& header) {
    if (count_entries(header.objects) > kMaxEntries) return fail("ASF object/attribute count exceeds bounds");
    auto children = serialize_objects(header.objects);
    if (!children) return children.failure();
    // The Header object adds its own 24 bytes, a DWORD count and a WORD. Children that just fit
    // the limit in serialize_objects can therefore still be too large here.
    if (children->size() > kMaxHeaderObject - 30) return fail(kTooLarge);
    Bytes out(guids::kHeader.begin(), guids::kHeader.end());
    put_qword(out, children->size() + 30);
    // Counts direct children only, unlike count_entries, which also adds nested objects and
    // attributes.
    put_dword(out, header.objects.size());
    put_word(out, header.reserved);
    out.insert(out.end(), children->begin(), children->end());
    return out;
}

}  // namespace tagsmith::asf
