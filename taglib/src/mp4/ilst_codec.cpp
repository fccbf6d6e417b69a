/*
 * Turns the content of an ilst box into typed items and back into bytes. load_items fetches the
 * content from where the walk found it, decode_items splits it into items and their data children,
 * and decode_value picks a typed value that append_value can turn back into the same payload.
 * Payloads that fit no typed form stay raw in OtherValue. encode_ilst writes an item's parts in
 * one fixed order, with zeros in the version and locale fields.
 */
#include "mp4/ilst_codec.h"

#include <algorithm>
#include <cstring>

#include "lib/id3_text.h"
#include "unicode/code_points.h"

namespace tagsmith::ilst {

namespace {

struct Child {
    Mp4BoxHeader header;
    // A view into the buffer given to children, which has to outlive the list.
    ByteSpan content;
};

// The boxes of one range of an in-memory buffer; the walk has checked them.
Outcome<std::vector<Child>> children(ByteSpan range) {
    std::vector<Child> list;
    for (uint64_t at = 0; at < range.size();) {
        // Offsets count from the start of range. The head is cut to the bytes that are left, and
        // decode_box_header refuses one too short for its size form.
        auto header = decode_box_header(range.subspan(at, std::min<uint64_t>(16, range.size() - at)), at, range.size());
        if (!header) return header.failure();
        list.push_back({*header, range.subspan(header->content_start, header->box_end - header->content_start)});
        at = header->box_end;
    }
    return list;
}

bool is_code(const Mp4ItemIdentity& identity, const char (&code)[5]) {
    return !identity.freeform && std::memcmp(identity.code.data(), code, 4) == 0;
}

// UTF-16 big-endian text only when it decodes and encodes back to the same bytes.
bool decode_utf16(ByteSpan bytes, std::string& text) {
    if (bytes.size() % 2 != 0) return false;
    // Despite its name this is the payload as it came. The swap happens to again, which turns the
    // little-endian units back into big-endian.
    Bytes swapped(bytes.begin(), bytes.end());
    auto decoded = lib::decodeTextPayload(bytes, 2);
    if (!decoded) return false;
    Bytes again;
    lib::appendUtf16le(again, *decoded);
    for (size_t i = 0; i + 1 < again.size(); i += 2) std::swap(again[i], again[i + 1]);
    // A unit that was dropped or replaced in decoding shows up here, and decode_value then keeps
    // the raw bytes instead of the text.
    if (again != swapped) return false;
    text = std::move(*decoded);
    return true;
}

Mp4ItemValue decode_value(const Mp4ItemIdentity& identity, uint32_t code, ByteSpan payload) {
    Bytes bytes(payload.begin(), payload.end());
    // Cover art becomes a picture whatever its type code. The code stays beside the bytes so that
    // it is written back unchanged.
    if (is_code(identity, "covr")) return PictureValue{code, std::move(bytes)};
    const std::string_view view(reinterpret_cast<const char*>(payload.data()), payload.size());
    const size_t width = payload.size();
    // Other widths, such as 0, 3 or 8, stay raw. Width 0 has to be kept out, as it would make the
    // shift below 64 bits wide, which is undefined.
    const bool integral = width == 1 || width == 2 || width == 4;
    if (code == 1 && unicode::isValidUtf8(view)) return TextValue{std::string(view)};
    if (code == 2) {
        std::string text;
        if (decode_utf16(payload, text)) return Utf16TextValue{std::move(text)};
    }
    if (code == 21 && integral) {
        const uint64_t raw = read_be(payload.data(), width);
        // Moves the number's top bit to bit 63 and back, which extends the sign. FF FE at width 2
        // is 65534 raw; shifted 48 bits left and right it becomes -2.
        const int64_t value = static_cast<int64_t>(raw << (64 - 8 * width)) >> (64 - 8 * width);
        // The width is kept so that a 5 stored in two bytes is written as 00 05 again.
        return SignedValue{static_cast<int32_t>(value), static_cast<uint8_t>(width)};
    }
    if (code == 22 && integral) return UnsignedValue{static_cast<uint32_t>(read_be(payload.data(), width)),
                                                     static_cast<uint8_t>(width)};
    return OtherValue{code, std::move(bytes)};
}

void append_box(Bytes& out, const char (&type)[5], const Bytes& content) {
    // The size field counts its own 8 bytes of size and type.
    append_be(out, 8 + content.size(), 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), content.begin(), content.end());
}

void append_data(Bytes& out, uint32_t code, ByteSpan payload) {
    Bytes content;
    // A code within 24 bits leaves the version byte in front of it zero. The 4 bytes that follow
    // are the locale.
    append_be(content, code, 4);
    append_be(content, 0, 4);
    content.insert(content.end(), payload.begin(), payload.end());
    append_box(out, "data", content);
}

void append_value(Bytes& out, const Mp4ItemValue& value) {
    auto textBytes = [](const std::string& text) { return ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()); };
    if (auto* v = std::get_if<TextValue>(&value)) return append_data(out, 1, textBytes(v->text));
    if (auto* v = std::get_if<Utf16TextValue>(&value)) {
        Bytes units;
        lib::appendUtf16le(units, v->text);
        for (size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
        return append_data(out, 2, units);
    }
    if (auto* v = std::get_if<PictureValue>(&value)) return append_data(out, v->typeCode, v->data);
    if (auto* v = std::get_if<SignedValue>(&value)) {
        Bytes number;
        // Through the unsigned cast -2 is FFFFFFFE, and append_be keeps the low bytes FF FE at
        // width 2, the reverse of the sign extension in decode_value.
        append_be(number, static_cast<uint32_t>(v->value), v->width);
        return append_data(out, 21, number);
    }
    if (auto* v = std::get_if<UnsignedValue>(&value)) {
        Bytes number;
        append_be(number, v->value, v->width);
        return append_data(out, 22, number);
    }
    const auto& other = std::get<OtherValue>(value);
    append_data(out, other.typeCode, other.data);
}

// Puts 4 zero bytes of version and flags before the text. The text has neither length nor
// terminator, as the box size tells where it ends.
Bytes full_box_text(const std::string& text) {
    Bytes content(4 + text.size(), 0);
    std::copy(text.begin(), text.end(), content.begin() + 4);
    return content;
}

}  // namespace

Outcome<Mp4Items> decode_items(ByteSpan content) {
    auto boxes = children(content);
    if (!boxes) return boxes.failure();
    Mp4Items items;
    for (const auto& box : *boxes) {
        if (box.header.is("free") || box.header.is("skip")) continue;
        auto parts = children(box.content);
        if (!parts) return parts.failure();
        Mp4ItemIdentity identity;
        identity.code = box.header.box_type;
        identity.freeform = box.header.is("----");
        bool haveMean = false, haveName = false;
        std::vector<Mp4ItemValue> values;
        for (const auto& part : *parts) {
            // Secures the fixed fields that text() and subspan(8) step over. Children of other
            // types need 4 bytes too, though their content is not used.
            const size_t least = part.header.is("data") ? 8 : 4;
            if (part.content.size() < least) return fail(least == 8 ? "Truncated MP4 data header" : "Truncated MP4 freeform header");
            auto text = [&] { return std::string(reinterpret_cast<const char*>(part.content.data()) + 4, part.content.size() - 4); };
            // The first mean and the first name count, and repeated ones are passed over. In an
            // item that is not freeform both are ignored.
            if (part.header.is("mean") && identity.freeform && !haveMean) {
                identity.nameSpace = text();
                haveMean = true;
            } else if (part.header.is("name") && identity.freeform && !haveName) {
                identity.name = text();
                haveName = true;
            } else if (part.header.is("data")) {
                const uint32_t code = static_cast<uint32_t>(read_be(part.content.data(), 4)) & 0xFFFFFF;
                values.push_back(decode_value(identity, code, part.content.subspan(8)));
            }
        }
        // Tested before the check for values, so a freeform item without data fails as well when
        // one of the two is missing.
        if (identity.freeform && (!haveMean || !haveName)) return fail("MP4 freeform item lacks its mean or name");
        // An item without values holds nothing to show or keep.
        if (values.empty()) continue;
        // Items of equal identity join the first of them, so the list follows first appearances
        // and encode_ilst writes them as one box.
        auto same = std::find_if(items.begin(), items.end(), [&](const Mp4Item& item) { return item.identity == identity; });
        if (same != items.end()) {
            same->values.insert(same->values.end(), values.begin(), values.end());
        } else {
            items.push_back({std::move(identity), std::move(values)});
        }
    }
    return items;
}

// Sizes grow from the inside out: the text "Hi" makes a data box of 8 + 8 + 2 = 18 bytes, an item
// of 26 and an ilst of 34. An empty list still gives the bare 8-byte ilst box.
Bytes encode_ilst(const Mp4Items& items) {
    Bytes content;
    for (const auto& item : items) {
        Bytes body;
        if (item.identity.freeform) {
            append_box(body, "mean", full_box_text(item.identity.nameSpace));
            append_box(body, "name", full_box_text(item.identity.name));
        }
        for (const auto& value : item.values) append_value(body, value);
        // Written by hand because append_box takes its type as a literal, while the item's code is
        // known just at run time.
        append_be(content, 8 + body.size(), 4);
        content.insert(content.end(), item.identity.code.begin(), item.identity.code.end());
        content.insert(content.end(), body.begin(), body.end());
    }
    Bytes box;
    append_box(box, "ilst", content);
    return box;
}

// The walk has to describe the stream as it is now, since its offsets are used without searching
// again.
Outcome<Mp4Items> load_items(const media::CallerStream& stream, const Mp4WalkFlags& walk) {
    // A file without an ilst counts as having no items, not as a failure.
    if (!walk.ilst_found) return Mp4Items{};
    auto header = [&]() -> Outcome<Mp4BoxHeader> {
        uint64_t headers = 0;
        // The recorded end serves as the parent's end, so a box of size 0 gets the same extent as
        // during the walk. The counter is a fresh one, as a single header is read.
        return read_box_header(stream, walk.ilst_start, walk.ilst_end, headers);
    }();
    if (!header) return header.failure();
    // The walk has held the ilst to kMaxIlstBytes, which bounds this allocation.
    Bytes content(header->box_end - header->content_start);
    if (auto moved = stream.seek_to(header->content_start); !moved) return moved.failure();
    if (auto read = stream.read_exact(content.data(), content.size()); !read) return read.failure();
    auto items = decode_items(content);
    if (!items) return items;
    // Items that decode well can still be refused here, so callers get a list that has passed
    // check_item_bounds.
    if (auto bounded = check_item_bounds(*items); !bounded) return bounded.failure();
    return items;
}

Outcome<Mp4Items> load_items(const media::CallerStream& stream) {
    if (auto at = stream.rewind(); !at) return at.failure();
    auto walk = walk_file(stream);
    if (!walk) return walk.failure();
    return load_items(stream, *walk);
}

}  // namespace tagsmith::ilst
