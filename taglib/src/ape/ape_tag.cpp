/*
 * Turns the bytes of an APEv2 tag into item records and back, refusing input it cannot account for
 * byte by byte. Reading starts from the footer, which gives the size and count, then checks the
 * header if one is flagged, and then walks the items between them. Rendering lays the same fields
 * out again with both header and footer. Item flags and tag flags must keep the same bit layout in
 * both directions, or a rendered tag would not read back.
 */
#include "ape/ape_tag.h"

#include <cstring>
#include <set>

#include "tak/tak_metadata.h"
#include "unicode/code_points.h"

namespace tagsmith::ape {

namespace {

// Bit 31 says that the tag has a header and is set in both frames. Bit 29 marks the header itself
// and is how the two frames differ.
constexpr uint32_t kHeaderFlag = 1u << 31;
constexpr uint32_t kIsHeaderFlag = 1u << 29;
constexpr uint64_t kMaxTagSize = 16777216;

// The casts come before the shifts because a byte is promoted to signed int, where shifting by 24
// could reach the sign bit. Bytes D0 07 00 00 give 2000.
uint32_t le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void append_le32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Bytes outside A-Z pass unchanged, so the result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool zero(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i]) return false;
    }
    return true;
}

// An item is a 4-byte size, 4-byte flags, the key, a zero byte and the value. The position at
// never passes the end of the region, which keeps the unsigned subtractions below from wrapping.
Outcome<std::vector<ApeItemRecord>> parse_items(const Bytes& region, uint32_t count) {
    std::vector<ApeItemRecord> items;
    std::set<std::string> seen;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (region.size() - at < 8) return fail("Truncated APEv2 item");
        const uint32_t size = le32(region.data() + at);
        const uint32_t flags = le32(region.data() + at + 4);
        // Bit 0 is read-only and bits 1-2 hold the kind, so flags of 3 mean a read-only binary
        // item. Kind 3 has no ItemKind value and must be refused before the cast below.
        if (flags > 7 || ((flags >> 1) & 3) == 3) return fail("Unsupported APEv2 item flags");
        const size_t keyAt = at + 8;
        const void* nul = keyAt < region.size() ? std::memchr(region.data() + keyAt, 0, region.size() - keyAt) : nullptr;
        if (!nul) return fail("Missing APEv2 key terminator");
        const size_t keyEnd = static_cast<size_t>(static_cast<const uint8_t*>(nul) - region.data());
        const std::string key(reinterpret_cast<const char*>(region.data() + keyAt), keyEnd - keyAt);
        if (key.size() < 2 || key.size() > 255) return fail("Invalid APEv2 key length");
        if (!unicode::isValidUtf8(key)) return fail("Invalid APEv2 key");
        const size_t valueAt = keyEnd + 1;
        // The size is compared with what remains instead of being added to valueAt, so a huge size
        // cannot overflow. Keys differing just in ASCII case count as duplicates, since lookups
        // could not tell them apart.
        if (!seen.insert(ascii_lower(key)).second || size > region.size() - valueAt)
            return fail("Ambiguous/truncated APEv2 item");
        ApeItemRecord item;
        item.key = key;
        item.kind = static_cast<ItemKind>((flags >> 1) & 3);
        item.read_only = flags & 1;
        item.value.assign(region.begin() + static_cast<std::ptrdiff_t>(valueAt),
                          region.begin() + static_cast<std::ptrdiff_t>(valueAt + size));
        if (item.kind == ItemKind::Text && !unicode::isValidUtf8(item.text())) return fail("Invalid APEv2 UTF-8");
        if (item.kind == ItemKind::Locator && !unicode::isValidUtf8(item.text())) return fail("Invalid APEv2 locator");
        if (auto valid = check_item_key(key); !valid) return valid.failure();
        items.push_back(std::move(item));
        at = valueAt + size;
    }
    // The declared count has to use up the region exactly, so leftover bytes are an error and not
    // padding.
    if (at != region.size()) return fail("Unexpected bytes inside APEv2 span");
    return items;
}

}  // namespace

Status check_item_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 255) return fail("item key has an invalid length (< 2 || > 255)");
    for (char c : key) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return fail("item key contains invalid characters");
    }
    // The comparison ignores case, so "Tag" is refused like "TAG".
    const std::string lower = ascii_lower(key);
    if (lower == "id3" || lower == "tag" || lower == "oggs" || lower == "mp+") return fail("key '" + std::string(key) + "' is illegal");
    return Done{};
}

// A missing signature is a normal result with found false, while a signature followed by
// unsupported fields is a failure. With end 1000 and size 232, the items start at 768 and fill 200
// bytes; a flagged header starts at 736, which becomes start.
Outcome<TrailingTag> read_trailing_tag(const media::CallerStream& stream, uint64_t end) {
    TrailingTag result;
    result.start = end;
    if (end < 32) return result;
    auto footer = tak::read_at(stream, end - 32, 32);
    if (!footer) return footer.failure();
    const uint8_t* f = footer->data();
    if (std::memcmp(f, "APETAGEX", 8) != 0) return result;
    const uint32_t version = le32(f + 8), size = le32(f + 12), count = le32(f + 16), flags = le32(f + 20);
    // The bounds on size keep end - size and size - 32 from wrapping. The mask covers bits 1 to
    // 29, leaving read-only, bit 30 and the header flag free to be set.
    if (size > end || version != 2000 || size < 32 || size > kMaxTagSize || count > 65536 ||
        (flags & 0x3FFFFFFEu) != 0 || !zero(f + 24, 8))
        return fail("Unsupported APEv2 footer");
    const uint64_t itemsAt = end - size;
    auto region = tak::read_at(stream, itemsAt, size - 32);
    if (!region) return region.failure();
    result.start = itemsAt;
    if (flags & kHeaderFlag) {
        if (itemsAt < 32) return fail("Missing APEv2 header");
        auto header = tak::read_at(stream, itemsAt - 32, 32);
        if (!header) return header.failure();
        const uint8_t* h = header->data();
        // The first 20 bytes are signature, version, size and count, and must be identical in both
        // frames. The flags may differ by bit 29 alone.
        if (std::memcmp(h, f, 20) != 0 || le32(h + 20) != (flags | kIsHeaderFlag) || !zero(h + 24, 8))
            return fail("APEv2 header/footer mismatch");
        result.start = itemsAt - 32;
    }
    auto items = parse_items(*region, count);
    if (!items) return items.failure();
    result.tag.items = std::move(*items);
    result.tag.read_only = flags & 1;
    result.found = true;
    return result;
}

Outcome<Bytes> render_tag(const ApeTagRecord& tag) {
    if (tag.items.empty()) return Bytes{};
    Bytes items;
    for (const auto& item : tag.items) {
        // The limit is 4294967295 - 32, so one value plus the footer still fits the 32-bit size
        // field.
        if (item.value.size() > 4294967263ULL) return fail("APE item value is too large");
        append_le32(items, static_cast<uint32_t>(item.value.size()));
        append_le32(items, static_cast<uint32_t>(item.kind) << 1 | (item.read_only ? 1 : 0));
        items.insert(items.end(), item.key.begin(), item.key.end());
        items.push_back(0);
        items.insert(items.end(), item.value.begin(), item.value.end());
    }
    auto frame = [&](uint32_t flags) {
        Bytes out{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        append_le32(out, 2000);
        // The size field counts the items and the footer but not the header. One 18-byte item
        // gives 50 here and a tag of 82 bytes.
        append_le32(out, static_cast<uint32_t>(items.size() + 32));
        append_le32(out, static_cast<uint32_t>(tag.items.size()));
        append_le32(out, flags | (tag.read_only ? 1 : 0));
        // Fills the last 8 of the 32 bytes with the zeros that the reader insists on.
        out.resize(32, 0);
        return out;
    };
    // Bit 30 would tell other readers that the tag has no footer.
    Bytes out = frame(kHeaderFlag | kIsHeaderFlag);
    out.insert(out.end(), items.begin(), items.end());
    const Bytes footer = frame(kHeaderFlag);
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

}  // namespace tagsmith::ape
