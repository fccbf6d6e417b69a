// Our APEv2 codec: one tag in memory, the strict reader of a tag that ends
// at a given offset, and the renderer (header, items, footer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "media/caller_stream.h"

namespace tagsmith::ape {

enum class ItemKind : uint8_t { Text = 0, Binary = 1, Locator = 2 };

struct ApeItemRecord {
    std::string key;
    ItemKind kind = ItemKind::Text;
    Bytes value;  // UTF-8 for text and locator items
    bool read_only = false;

    std::string_view text() const { return {reinterpret_cast<const char*>(value.data()), value.size()}; }
    bool is_text_like() const { return kind != ItemKind::Binary; }
};

struct ApeTagRecord {
    std::vector<ApeItemRecord> items;
    bool read_only = false;
};

// The tag that ends at end, if any, and where it starts (end without one).
struct TrailingTag {
    ApeTagRecord tag;
    bool found = false;
    uint64_t start = 0;
};
Outcome<TrailingTag> read_trailing_tag(const media::CallerStream& stream, uint64_t end);

// No bytes for no items.
Outcome<Bytes> render_tag(const ApeTagRecord& tag);

// The item key rule: 2-255 bytes of printable ASCII, not a signature.
Status check_item_key(std::string_view key);

}  // namespace tagsmith::ape
