/*
 * Gives items their identity, comparison, display name and counted size. Commit relies on the
 * comparison to decide whether anything has to be written and to check the readback, and on the
 * size count to refuse oversized lists before encoding.
 */
#include "mp4/mp4_item.h"

#include "unicode/code_points.h"

namespace tagsmith::ilst {

Mp4ItemIdentity Mp4ItemIdentity::fourcc(const char (&text)[5]) {
    Mp4ItemIdentity identity;
    for (size_t i = 0; i < 4; ++i) identity.code[i] = static_cast<uint8_t>(text[i]);
    return identity;
}

Mp4ItemIdentity Mp4ItemIdentity::custom(std::string nameSpace, std::string name) {
    Mp4ItemIdentity identity = fourcc("----");
    identity.freeform = true;
    identity.nameSpace = std::move(nameSpace);
    identity.name = std::move(name);
    return identity;
}

// Freeform items compare by namespace and name, others by code alone. A "----" made by fourcc
// therefore never equals one made by custom.
bool Mp4ItemIdentity::operator==(const Mp4ItemIdentity& other) const {
    if (freeform != other.freeform) return false;
    if (freeform) return nameSpace == other.nameSpace && name == other.name;
    return code == other.code;
}

std::string item_name_text(const Mp4ItemIdentity& identity) {
    if (identity.freeform) return "----:" + identity.nameSpace + ":" + identity.name;
    std::string text;
    // Each byte is taken as a code point, so 0xA9 becomes two UTF-8 bytes and "©ART" is 5 bytes
    // long.
    for (uint8_t byte : identity.code) unicode::appendUtf8(text, byte);
    return text;
}

// Order, value type and stored width all count: the number 1 held in 1 byte differs from 1 held in
// 4.
bool item_lists_equal(const Mp4Items& left, const Mp4Items& right) { return left == right; }

namespace {

uint64_t payload_size(const Mp4ItemValue& value) {
    struct Size {
        uint64_t operator()(const TextValue& v) const { return v.text.size(); }
        uint64_t operator()(const Utf16TextValue& v) const { return 2 * v.text.size(); }
        uint64_t operator()(const PictureValue& v) const { return v.data.size(); }
        uint64_t operator()(const SignedValue&) const { return 16; }
        uint64_t operator()(const UnsignedValue&) const { return 16; }
        uint64_t operator()(const OtherValue& v) const { return v.data.size(); }
    };
    return std::visit(Size{}, value);
}

}  // namespace

Status check_item_bounds(const Mp4Items& items) {
    uint64_t total = 0;
    for (size_t index = 0; index < items.size(); ++index) {
        // The 64 and 32 are flat charges per item and per value. An item "©ART" with one 10-byte
        // text counts 64 + 5 + 32 + 10 = 111.
        total += 64 + item_name_text(items[index].identity).size();
        for (const auto& value : items[index].values) total += 32 + payload_size(value);
        if (index > 65535 || total > 16777216) return fail(kItemBoundsExceeded);
    }
    return Done{};
}

const std::string* value_text(const Mp4ItemValue& value) {
    if (auto* text = std::get_if<TextValue>(&value)) return &text->text;
    if (auto* text = std::get_if<Utf16TextValue>(&value)) return &text->text;
    return nullptr;
}

}  // namespace tagsmith::ilst
