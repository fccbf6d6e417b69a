/*
 * Edits the parsed object list in memory: it removes stored copies of a name, encodes new
 * attribute records and puts them into the object that matches their source. set_attribute_values
 * ties these steps together, first clearing the name everywhere and then placing the values so
 * that reading by precedence returns them in the given order. Objects that are needed but absent
 * are appended to the list. The byte layouts written here are the ones that the header parser and
 * the picture reader take apart.
 */
#include "asf/attribute_placement.h"

#include "asf/attribute_selection.h"
#include "asf/little_endian.h"
#include "asf/utf16_text.h"

namespace tagsmith::asf {

namespace {

// Lengths in 16-bit fields must stay below this, so 65535 bytes is the largest that fits.
constexpr size_t kWordLimit = 65536;

template <class Body>
Body* firstBody(std::vector<AsfObject>& objects, const Guid& guid) {
    for (auto& object : objects) {
        // The search ends at the first object with this GUID, even if its body has another type;
        // the result is then null.
        if (object.guid == guid) return std::get_if<Body>(&object.body);
    }
    return nullptr;
}

// The returned reference points into the vector, so a later push_back on the same vector can
// invalidate it.
template <class Body>
Body& bodyOrNew(std::vector<AsfObject>& objects, const Guid& guid, Body fresh) {
    if (auto* found = firstBody<Body>(objects, guid)) return *found;
    objects.push_back({guid, std::move(fresh)});
    return std::get<Body>(objects.back().body);
}

}  // namespace

// The source selects the record layout. With a name encoded to 6 bytes and a 4-byte value, the
// extended form takes 2 + 6 + 2 + 2 + 4 = 16 bytes, and the metadata form takes 12 + 6 + 4 = 22.
Outcome<AsfAttribute> encode_attribute(const std::string& name, uint16_t dataType, Bytes value, AsfAttributeSource source) {
    const Bytes encoded = encode_utf16z(name);
    if (encoded.size() >= kWordLimit) return fail("ASF name exceeds WORD length");
    AsfAttribute attribute;
    attribute.name = name;
    attribute.data_type = dataType;
    attribute.source = source;
    Bytes& out = attribute.stored;
    if (source == AsfAttributeSource::ExtendedContentDescription) {
        if (value.size() >= kWordLimit) return fail("ASF value needs metadata-library storage");
        put_word(out, encoded.size());
        out.insert(out.end(), encoded.begin(), encoded.end());
        put_word(out, dataType);
        put_word(out, value.size());
    } else {
        // Language and stream are written as zero, matching an attribute that applies to the whole
        // file.
        put_word(out, 0);
        put_word(out, 0);
        put_word(out, encoded.size());
        put_word(out, dataType);
        put_dword(out, value.size());
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    out.insert(out.end(), value.begin(), value.end());
    // The move comes last because the value's size and bytes are still needed for the stored
    // record above.
    attribute.value = std::move(value);
    return attribute;
}

Bytes encode_picture_value(const rich::PictureRecord& picture) {
    Bytes out{picture.type};
    put_dword(out, picture.data.size());
    const Bytes mime = encode_utf16z(picture.mime);
    const Bytes description = encode_utf16z(picture.description);
    out.insert(out.end(), mime.begin(), mime.end());
    out.insert(out.end(), description.begin(), description.end());
    out.insert(out.end(), picture.data.begin(), picture.data.end());
    return out;
}

// Matches by name alone, so scoped and typed attributes go too; a caller that must keep them has
// to check native_values first. Emptied objects stay in the list, and a Content Description slot
// is cleared in place because its position gives it its name.
void remove_attribute(std::vector<AsfObject>& objects, std::string_view name) {
    for (auto& object : objects) {
        if (auto* description = std::get_if<ContentDescriptionBody>(&object.body)) {
            for (size_t slot = 0; slot < 5; ++slot) {
                if (names_equal(kContentSlots[slot], name)) description->strings[slot].clear();
            }
        } else if (auto* list = std::get_if<AttributeListBody>(&object.body)) {
            std::erase_if(list->attributes, [&](const AsfAttribute& a) { return names_equal(a.name, name); });
        } else if (auto* extension = std::get_if<HeaderExtensionBody>(&object.body)) {
            remove_attribute(extension->children, name);
        }
    }
}

void append_attribute(std::vector<AsfObject>& objects, AsfAttribute attribute) {
    if (attribute.source == AsfAttributeSource::ExtendedContentDescription) {
        bodyOrNew(objects, guids::kExtendedContentDescription,
                  AttributeListBody{AsfAttributeSource::ExtendedContentDescription, {}})
            .attributes.push_back(std::move(attribute));
        return;
    }
    // A new extension gets the reserved GUID and the value 6, the pair that scan_protection
    // accepts; other values would make the file read only when it is read again.
    auto& extension = bodyOrNew(objects, guids::kHeaderExtension, HeaderExtensionBody{guids::kExtensionReserved, 6, {}});
    bodyOrNew(extension.children, guids::kMetadataLibrary, AttributeListBody{AsfAttributeSource::MetadataLibrary, {}})
        .attributes.push_back(std::move(attribute));
}

// An empty list of values just removes the name. For "Title" with "A" and "B", "A" goes to slot 0
// and "B" to the Metadata Library. If encoding fails, the old values have already been removed.
Status set_attribute_values(std::vector<AsfObject>& objects, const std::string& name,
                            const std::vector<std::string>& values) {
    remove_attribute(objects, name);
    for (size_t i = 0; i < values.size(); ++i) {
        Bytes encoded = encode_utf16z(values[i]);
        if (i == 0) {
            bool placed = false;
            for (size_t slot = 0; slot < 5 && !placed; ++slot) {
                if (!names_equal(kContentSlots[slot], name)) continue;
                bodyOrNew(objects, guids::kContentDescription, ContentDescriptionBody{}).strings[slot] = encoded;
                placed = true;
            }
            if (placed) continue;
        }
        // A first value too long for a 16-bit length also goes to the library, where lengths have
        // 32 bits; later values follow it there, so the order holds.
        const auto source = i > 0 || encoded.size() >= kWordLimit ? AsfAttributeSource::MetadataLibrary
                                                                   : AsfAttributeSource::ExtendedContentDescription;
        auto attribute = encode_attribute(name, 0, std::move(encoded), source);
        if (!attribute) return attribute.failure();
        append_attribute(objects, std::move(*attribute));
    }
    return Done{};
}

bool objects_equal(const std::vector<AsfObject>& left, const std::vector<AsfObject>& right) { return left == right; }

}  // namespace tagsmith::asf
