#include "rich/picture_record.h"

#include "lib/base64.h"

namespace tagsmith::rich {

namespace {

uint32_t be16(ByteSpan data, size_t at) { return uint32_t(data[at]) << 8 | data[at + 1]; }
uint32_t be32(ByteSpan data, size_t at) { return be16(data, at) << 16 | be16(data, at + 2); }

std::optional<PictureSize> pngSize(ByteSpan data) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() < 24 || !std::equal(kSignature, kSignature + 8, data.begin())) return std::nullopt;
    if (data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R') return std::nullopt;
    PictureSize size{be32(data, 16), be32(data, 20), 0};
    if (data.size() >= 26) {
        static constexpr uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
        const uint8_t colour = data[25];
        size.depth = data[24] * (colour < 7 ? kChannels[colour] : 0);
    }
    return size;
}

bool isFrameMarker(uint8_t marker) {
    return (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PictureSize> jpegSize(ByteSpan data) {
    if (data.size() < 6 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    size_t cursor = 2;
    while (true) {
        if (cursor + 4 > data.size()) return std::nullopt;
        if (data[cursor] != 0xFF) return std::nullopt;
        while (cursor < data.size() && data[cursor] == 0xFF) ++cursor;
        if (cursor >= data.size()) return std::nullopt;
        const uint8_t marker = data[cursor++];
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (cursor + 2 > data.size()) return std::nullopt;
        const uint32_t length = be16(data, cursor);
        if (length < 2 || cursor + length > data.size()) return std::nullopt;
        if (isFrameMarker(marker) && length >= 8) {
            // cursor is one past the marker byte: precision, height, width, components.
            return PictureSize{be16(data, cursor + 5), be16(data, cursor + 3),
                               uint32_t(data[cursor + 2]) * data[cursor + 7]};
        }
        cursor += length;
    }
}

}  // namespace

std::optional<PictureSize> picture_size(ByteSpan data, const std::string& mime) {
    if (mime == "image/png") return pngSize(data);
    if (mime == "image/jpeg") return jpegSize(data);
    return std::nullopt;
}

bool picture_within_bounds(ByteSpan data, const std::string& mime) {
    auto size = picture_size(data, mime);
    if (!size) return false;
    return size->width >= 1 && size->width <= 4096 && size->height >= 1 && size->height <= 4096 &&
           uint64_t(size->width) * size->height <= 16000000;
}

Outcome<PictureRecord> parse_picture_edit(const structured::Value& entry) {
    PictureRecord record;
    auto member = [&](const char* name) -> const structured::Value* {
        auto found = entry.find(name);
        return found == entry.end() ? nullptr : &*found;
    };
    const auto* mime = member("mime");
    if (!mime || !mime->is_string()) return fail("Picture MIME required");
    record.mime = mime->get<std::string>();
    const auto* type = member("type");
    // Signed or unsigned integer kinds alike; 3.0 is a float and refused.
    if (!type || !type->is_number_integer() || type->get<int64_t>() < 0 || type->get<int64_t>() > 20) {
        return fail("Invalid picture type");
    }
    record.type = static_cast<uint8_t>(type->get<int64_t>());
    const auto* description = member("description");
    if (!description || !description->is_string()) return fail("Picture description required");
    record.description = description->get<std::string>();
    if (record.description.size() > 4096 || record.description.find('\0') != std::string::npos) {
        return fail("Invalid picture description");
    }
    const auto* data = member("data");
    if (!data || !data->is_string() || data->get_ref<const std::string&>().size() > 12582912) {
        return fail("Picture exceeds bounds");
    }
    auto decoded = lib::decodeBase64(data->get_ref<const std::string&>());
    if (!decoded) return fail("Invalid picture encoding");
    if (decoded->size() > kMaxPictureBytes || !picture_within_bounds(*decoded, record.mime)) {
        return fail("Use a PNG or JPEG up to 8 MiB, 4096 pixels per side and 16 megapixels");
    }
    record.data = std::move(*decoded);
    return record;
}

}  // namespace tagsmith::rich
