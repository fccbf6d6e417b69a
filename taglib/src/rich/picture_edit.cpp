/*
 * Turns one "__artwork" entry into a PictureRecord and tells whether the picture list of an edit
 * document differs from the inspected one. The parser fills a local record member by member and
 * returns at the first failed check, so a caller gets a complete picture or a failure. The Base64
 * text is decoded last, after the cheap checks.
 */
#include "rich/picture_edit.h"

#include "base64/base64.h"
#include "rich/picture_bounds.h"
#include "structured/value_equality.h"

namespace tagsmith::rich {

Outcome<PictureRecord> parsePictureEdit(const structured::Value& entry) {
    if (!entry.is_object()) return fail("Picture MIME required");
    PictureRecord picture;
    const auto* mime = structured::findMember(entry, "mime");
    if (!mime || !mime->is_string()) return fail("Picture MIME required");
    picture.mime = mime->get<std::string>();
    const auto* type = structured::findMember(entry, "type");
    // A missing type becomes nullopt, so missing, unusable and above 20 share one failure. The
    // limit of 20 also keeps the cast to uint8_t lossless.
    const auto typeNumber = type ? structured::unsignedInteger(*type) : std::nullopt;
    if (!typeNumber || *typeNumber > 20) return fail("Invalid picture type");
    picture.type = static_cast<uint8_t>(*typeNumber);
    const auto* description = structured::findMember(entry, "description");
    if (!description || !description->is_string()) return fail("Picture description required");
    picture.description = description->get<std::string>();
    if (picture.description.size() > kMaxPictureDescriptionBytes || picture.description.find('\0') != std::string::npos)
        return fail("Invalid picture description");
    const auto* data = structured::findMember(entry, "data");
    // Bounds the text before decoding. 12582912 characters can still decode to 9437184 bytes, so
    // the decoded size is checked against 8388608 as well.
    if (!data || !data->is_string() || data->get_ref<const std::string&>().size() > kMaxPictureDataText)
        return fail("Picture exceeds bounds");
    auto bytes = base64::decodeCanonical(data->get_ref<const std::string&>());
    if (!bytes) return fail("Invalid picture encoding");
    if (bytes->size() > kMaxPictureBytes || !pictureWithinBounds(*bytes, picture.mime))
        return fail("Use a PNG or JPEG up to 8 MiB, 4096 pixels per side and 16 megapixels");
    picture.data = std::move(*bytes);
    return picture;
}

bool artworkEditChanges(const structured::Value& snapshot, const structured::Value& edits) {
    static const structured::Value kNull;
    const auto* current = snapshot.is_object() ? structured::findMember(snapshot, "artwork") : nullptr;
    const auto* wanted = edits.is_object() ? structured::findMember(edits, "__artwork") : nullptr;
    return !structured::sameValue(current ? *current : kNull, wanted ? *wanted : kNull);
}

}  // namespace tagsmith::rich
