// One MP4 metadata item: its identity (a four-character code, or a
// freeform namespace and name) and its typed values, as our ilst codec
// reads and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"

namespace tagsmith::ilst {

struct Mp4ItemIdentity {
    bool freeform = false;
    std::array<uint8_t, 4> code{};  // "----" for freeform items
    std::string nameSpace;
    std::string name;

    static Mp4ItemIdentity fourcc(const char (&text)[5]);
    static Mp4ItemIdentity custom(std::string nameSpace, std::string name);
    bool operator==(const Mp4ItemIdentity& other) const;
};

// Integers keep their stored width (1, 2 or 4 bytes) so an unedited item
// is written back byte for byte.
struct TextValue {
    std::string text;
    bool operator==(const TextValue&) const = default;
};
struct Utf16TextValue {
    std::string text;
    bool operator==(const Utf16TextValue&) const = default;
};
struct PictureValue {
    uint32_t typeCode = 0;  // 13 JPEG, 14 PNG, 27 BMP, 12 GIF, else unknown
    Bytes data;
    bool operator==(const PictureValue&) const = default;
};
struct SignedValue {
    int32_t value = 0;
    uint8_t width = 4;
    bool operator==(const SignedValue&) const = default;
};
struct UnsignedValue {
    uint32_t value = 0;
    uint8_t width = 4;
    bool operator==(const UnsignedValue&) const = default;
};
struct OtherValue {
    uint32_t typeCode = 0;
    Bytes data;
    bool operator==(const OtherValue&) const = default;
};

using Mp4ItemValue = std::variant<TextValue, Utf16TextValue, PictureValue, SignedValue, UnsignedValue, OtherValue>;

struct Mp4Item {
    Mp4ItemIdentity identity;
    std::vector<Mp4ItemValue> values;
    bool operator==(const Mp4Item&) const = default;
};

using Mp4Items = std::vector<Mp4Item>;

inline constexpr const char* kItemBoundsExceeded = "MP4 metadata exceeds 16 MiB/65536 atoms";

// Latin-1 code bytes ("©ART"), or "----:" namespace ":" name.
std::string item_name_text(const Mp4ItemIdentity& identity);

// Position by position: equal identities and equal value lists.
bool item_lists_equal(const Mp4Items& left, const Mp4Items& right);

// The module's memory bound on an item list: 16 MiB as counted, 65,536 items.
Status check_item_bounds(const Mp4Items& items);

// The text of a text or UTF-16 value, else null.
const std::string* value_text(const Mp4ItemValue& value);

}  // namespace tagsmith::ilst
