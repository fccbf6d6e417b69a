/*
 * Reads binary cover-art items as picture records and rebuilds those items from an edited picture
 * list. An item's value is a description, a zero byte and the image, and both directions rely on
 * that layout. Records carry a sourceIndex, by which an edit can point back at the picture it came
 * from. A picture returned unchanged is therefore copied as its stored item and not encoded again.
 */
#include "ape/cover_art.h"

#include <cstring>

#include "ape/ape_keys.h"
#include "rich/picture_json.h"
#include "rich/picture_record.h"
#include "structured/value_equality.h"
#include "unicode/code_points.h"

namespace tagsmith::ape {

namespace {

constexpr uint64_t kMaxArtworkBytes = 16777216;

// Judges by the leading bytes alone and returns an empty string when none of the signatures fits,
// including for an image shorter than the signature.
std::string mime_of(ByteSpan image) {
    auto starts = [&](std::initializer_list<uint8_t> signature) {
        return image.size() >= signature.size() && std::equal(signature.begin(), signature.end(), image.begin());
    };
    if (starts({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
    if (starts({0xFF, 0xD8})) return "image/jpeg";
    if (starts({0x49, 0x49, 0x2A, 0x00}) || starts({0x4D, 0x4D, 0x00, 0x2A})) return "image/tiff";
    if (starts({0x42, 0x4D})) return "image/bmp";
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return "image/gif";
    return "";
}

}  // namespace

// The first zero byte counts as the separator when a known image signature follows it. A bare JPEG
// starting FF D8 FF E0 00 10 has a zero too, but no signature after it, so the whole value is kept
// as the image, with empty description and MIME type.
std::optional<ApePicture> cover_art_key(const ApeItemRecord& item) {
    auto type = cover_art_type(item.key);
    if (!type || item.kind != ItemKind::Binary) return std::nullopt;
    const ByteSpan value = item.value;
    std::string mime, description;
    ByteSpan image = value;
    bool unreadable = false;
    const void* zero = value.empty() ? nullptr : std::memchr(value.data(), 0, value.size());
    if (zero) {
        const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(zero) - value.data());
        const ByteSpan after = value.subspan(at + 1);
        const std::string found = after.size() >= 8 ? mime_of(after) : "";
        if (!found.empty()) {
            mime = found;
            image = after;
            const std::string_view text(reinterpret_cast<const char*>(value.data()), at);
            // A description that is not UTF-8 is left out of the record, which is then marked
            // readOnly. The stored bytes survive in the item copy.
            if (unicode::isValidUtf8(text)) description = text;
            else unreadable = true;
        }
    }
    ApePicture picture{*type, rich::picture_json(mime, *type, description, image, 0), item};
    if (item.read_only || unreadable) picture.record["readOnly"] = true;
    return picture;
}

std::vector<ApePicture> pictures_of(const std::vector<ApeItemRecord>& items) {
    std::vector<ApePicture> pictures;
    for (const auto& item : items) {
        if (auto picture = cover_art_key(item)) {
            // The index counts pictures, not tag items: a cover that is fifth in the tag but the
            // first picture gets 0.
            picture->record["sourceIndex"] = static_cast<uint64_t>(pictures.size());
            pictures.push_back(std::move(*picture));
        }
    }
    return pictures;
}

Outcome<bool> apply_artwork(const structured::Value& artwork, ApeTagRecord& tag) {
    if (!artwork.is_array()) return fail("Artwork must be an array");
    const auto current = pictures_of(tag.items);
    bool same = artwork.size() == current.size();
    // Order matters here, so the same pictures in another order are an edit. An identical list
    // returns before the read-only tests and is accepted for a protected tag.
    for (size_t i = 0; same && i < current.size(); ++i) same = structured::sameValue(artwork[i], current[i].record);
    if (same) return false;
    bool protectedPicture = false;
    for (const auto& picture : current) protectedPicture = protectedPicture || picture.item.read_only;
    if (tag.read_only || protectedPicture) return fail("APE artwork is read-only");
    if (artwork.size() > 21) return fail("APE permits one picture per type (21 types)");

    std::vector<ApeItemRecord> items;
    bool used[21] = {};
    uint64_t total = 0;
    for (const auto& entry : artwork) {
        const structured::Value* type = structured::findMember(entry, "type");
        // The range must be settled first, because the type then indexes used and the key table,
        // both with 21 entries.
        if (!type || !type->is_number_integer() || type->get<int64_t>() < 0 || type->get<int64_t>() > 20)
            return fail("Invalid picture type");
        const auto index = static_cast<size_t>(type->get<int64_t>());
        if (used[index]) return fail("APE permits only one picture of each type");
        used[index] = true;
        const structured::Value* source = structured::findMember(entry, "sourceIndex");
        // The entry must equal the record it points to. If its type was changed from 3 to 4, it no
        // longer matches and is encoded anew under the key for type 4.
        if (source && source->is_number_integer() && source->get<int64_t>() >= 0 &&
            static_cast<uint64_t>(source->get<int64_t>()) < current.size() &&
            structured::sameValue(entry, current[static_cast<size_t>(source->get<int64_t>())].record)) {
            items.push_back(current[static_cast<size_t>(source->get<int64_t>())].item);
        } else {
            auto picture = rich::parse_picture_edit(entry);
            if (!picture) return picture.failure();
            ApeItemRecord item{std::string(cover_art_keys()[index]), ItemKind::Binary, {}, false};
            item.value.assign(picture->description.begin(), picture->description.end());
            item.value.push_back(0);
            item.value.insert(item.value.end(), picture->data.begin(), picture->data.end());
            items.push_back(std::move(item));
        }
        // Descriptions and separators count towards the limit along with the image bytes, for kept
        // and new pictures alike.
        total += items.back().value.size();
        if (total > kMaxArtworkBytes) return fail("Artwork exceeds 16 MiB");
    }
    // The tag is touched once the whole list has passed, so a bad entry leaves it as it was.
    // Erasing goes by key whatever the item kind, which prevents a new picture from sharing a key
    // with an old item. Kept pictures are already copied into items.
    std::erase_if(tag.items, [](const ApeItemRecord& item) { return cover_art_type(item.key).has_value(); });
    tag.items.insert(tag.items.end(), items.begin(), items.end());
    return true;
}

}  // namespace tagsmith::ape
