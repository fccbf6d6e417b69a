/*
 * Reads the dimensions of PNG and JPEG bytes, applies the editors' limits to them, and uses both
 * to check new pictures of an edit document. The MIME text chooses the header reader, so JPEG
 * bytes declared as "image/png" yield no size. A picture without a size is out of bounds, and
 * parse_picture_edit then refuses it.
 */
#include "rich/picture_record.h"

#include <optional>

#include "base64/base64.h"
#include "structured/value_equality.h"
#include "structured/whole_number.h"

namespace tagsmith::rich {

namespace {

using Dimensions = PictureSize;

// The caller must make sure that at + 3 lies inside the span; nothing is checked here.
uint32_t bigEndian32(ByteSpan b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

uint32_t bigEndian16(ByteSpan b, size_t at) { return static_cast<uint32_t>(b[at]) << 8 | b[at + 1]; }

std::optional<Dimensions> pngDimensions(ByteSpan b) {
    static constexpr uint8_t kSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes reach to the end of the height: 8 of signature, 8 of chunk length and type, 4 of
    // width and 4 of height. Sample depth and colour type follow at 24 and 25, so they need 26
    // bytes.
    if (b.size() < 24) return std::nullopt;
    for (size_t i = 0; i < 8; ++i) {
        if (b[i] != kSignature[i]) return std::nullopt;
    }
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
    // Bits per pixel: the sample depth times the channels of the colour type.
    static constexpr uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    // Depth 8 with colour type 6 gives 8 * 4 = 32. Types 1 and 5 have zero channels in the table,
    // so they give 0, as does a header cut short.
    const uint32_t depth = b.size() >= 26 && b[25] < 7 ? b[24] * kChannels[b[25]] : 0;
    return Dimensions{bigEndian32(b, 16), bigEndian32(b, 20), depth};
}

// 0xC4, 0xC8 and 0xCC lie inside the range but do not start a frame: they are the Huffman table, a
// reserved marker and the arithmetic coding table.
bool isStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks from segment to segment until a start-of-frame marker gives the size. Each round begins
// with the cursor on the 0xFF before a marker, and a segment that runs past the end stops the walk
// with nothing.
std::optional<Dimensions> jpegDimensions(ByteSpan b) {
    if (b.size() < 6 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    size_t cursor = 2;
    for (;;) {
        if (b[cursor] != 0xFF) return std::nullopt;
        while (cursor < b.size() && b[cursor] == 0xFF) ++cursor;  // fill bytes
        if (cursor >= b.size()) return std::nullopt;
        const uint8_t marker = b[cursor];
        // End of image or start of scan: the frame header has to come before the scan data, so
        // there is no use in looking further.
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        // These markers stand alone without a length field, so the cursor steps over the marker
        // byte only.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            cursor += 1;
        } else {
            if (cursor + 2 >= b.size()) return std::nullopt;
            // The length counts its own two bytes but not the marker. With the marker at 3 and a
            // length of 16, the next segment starts at 3 + 1 + 16 = 20.
            const size_t length = bigEndian16(b, cursor + 1);
            if (length < 2 || cursor + 1 + length > b.size()) return std::nullopt;
            // A length of 8 or more puts the component count at cursor + 8 inside the checked
            // segment. Precision 8 with 3 components gives a depth of 24.
            if (isStartOfFrame(marker) && length >= 8) {
                // Precision, height, width, components.
                return Dimensions{bigEndian16(b, cursor + 6), bigEndian16(b, cursor + 4), uint32_t(b[cursor + 3]) * b[cursor + 8]};
            }
            cursor += 1 + length;
        }
        if (cursor + 4 > b.size()) return std::nullopt;
    }
}

}  // namespace

std::optional<PictureSize> picture_size(ByteSpan data, const std::string& mime) {
    if (mime == "image/png") return pngDimensions(data);
    if (mime == "image/jpeg") return jpegDimensions(data);
    return std::nullopt;
}

bool picture_within_bounds(ByteSpan data, const std::string& mime) {
    const std::optional<Dimensions> size = picture_size(data, mime);
    if (!size) return false;
    // Both the sides and the area matter: 4096 x 4096 is 16777216 pixels and fails, while 4000 x
    // 4000 is exactly 16000000 and passes. The product is formed in 64 bits.
    return size->width >= 1 && size->width <= 4096 && size->height >= 1 && size->height <= 4096 &&
           size->width * size->height <= 16000000;
}


Outcome<PictureRecord> parse_picture_edit(const structured::Value& entry) {
    if (!entry.is_object()) return fail("Picture MIME required");
    PictureRecord picture;
    const auto* mime = structured::findMember(entry, "mime");
    if (!mime || !mime->is_string()) return fail("Picture MIME required");
    picture.mime = mime->get<std::string>();
    const auto* type = structured::findMember(entry, "type");
    const auto typeNumber = type ? structured::wholeNonNegative(*type) : std::nullopt;
    if (!typeNumber || *typeNumber > 20) return fail("Invalid picture type");
    picture.type = static_cast<uint8_t>(*typeNumber);
    const auto* description = structured::findMember(entry, "description");
    if (!description || !description->is_string()) return fail("Picture description required");
    picture.description = description->get<std::string>();
    if (picture.description.size() > kMaxPictureDescriptionBytes || picture.description.find('\0') != std::string::npos)
        return fail("Invalid picture description");
    const auto* data = structured::findMember(entry, "data");
    if (!data || !data->is_string() || data->get_ref<const std::string&>().size() > kMaxPictureDataText)
        return fail("Picture exceeds bounds");
    // Decoding waits until the text length is known to be within its limit, and the result is
    // measured again because that limit allows more than kMaxPictureBytes.
    auto bytes = base64::decodeCanonical(data->get_ref<const std::string&>());
    if (!bytes) return fail("Invalid picture encoding");
    if (bytes->size() > kMaxPictureBytes || !picture_within_bounds(*bytes, picture.mime))
        return fail("Use a PNG or JPEG up to 8 MiB, 4096 pixels per side and 16 megapixels");
    picture.data = std::move(*bytes);
    return picture;
}

bool artwork_edit_changes(const structured::Value& snapshot, const structured::Value& edits) {
    static const structured::Value kNull;
    const auto* current = snapshot.is_object() ? structured::findMember(snapshot, "artwork") : nullptr;
    const auto* wanted = edits.is_object() ? structured::findMember(edits, "__artwork") : nullptr;
    return !structured::sameValue(current ? *current : kNull, wanted ? *wanted : kNull);
}

}  // namespace tagsmith::rich
