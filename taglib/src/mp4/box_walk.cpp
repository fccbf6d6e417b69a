/*
 * Steps through nested MP4 boxes on a stream and records in Mp4WalkFlags where the ilst lies and
 * whether it holds data that re-encoding would lose. read_ilst descends through the containers,
 * and check_ilst and check_item_children take over inside the ilst. Each loop moves on to the
 * box_end that read_box_header has checked against the parent. One headers counter runs through
 * the whole walk, so its limit holds for the file rather than for a single level.
 */
#include "mp4/box_walk.h"

#include <cstring>

namespace tagsmith::ilst {

namespace {

constexpr const char* kTruncatedHeader = "MP4 box bounds exceeded or truncated header";
constexpr const char* kOutsideParent = "MP4 box extends outside its parent";

// The buffer sets the limit: width may be at most 8. The stream is left behind the field, which
// does not disturb the walk, as it seeks before each header.
Outcome<uint64_t> read_field(const media::CallerStream& stream, uint64_t at, size_t width) {
    uint8_t bytes[8] = {};
    if (auto moved = stream.seek_to(at); !moved) return moved.failure();
    if (auto read = stream.read_exact(bytes, width); !read) return read.failure();
    return read_be(bytes, width);
}

Status check_item_children(const media::CallerStream& stream, const Mp4BoxHeader& item, uint64_t& headers,
                           Mp4WalkFlags& flags) {
    for (uint64_t at = item.content_start; at < item.box_end;) {
        auto child = read_box_header(stream, at, item.box_end, headers);
        if (!child) return child.failure();
        const uint64_t content = child->box_end - child->content_start;
        if (child->is("data")) {
            if (content < 8) return fail("Truncated MP4 data header");
            auto head = read_field(stream, child->content_start, 8);
            if (!head) return head.failure();
            // The 8 bytes are a version byte, a 24-bit type code and a 32-bit locale. The codec
            // keeps just the type code and writes zeros for the rest, so 00 00 00 01 00 00 00 00
            // passes while a locale of 1 sets the flag.
            if ((*head >> 56) != 0 || (*head & 0xFFFFFFFFu) != 0) flags.unmodeled_data = true;
        } else if (child->is("mean") || child->is("name")) {
            if (content < 4) return fail("Truncated MP4 freeform header");
            auto version = read_field(stream, child->content_start, 4);
            if (!version) return version.failure();
            // The encoder writes these 4 bytes of version and flags as zero, so another value
            // would be lost.
            if (*version != 0) flags.unmodeled_data = true;
        } else {
            flags.unmodeled_data = true;
        }
        at = child->box_end;
    }
    return Done{};
}

Status check_ilst(const media::CallerStream& stream, uint64_t start, const Mp4BoxHeader& ilst, uint64_t& headers,
                  Mp4WalkFlags& flags) {
    // The size includes the header and is tested before an item is read. As flags is shared by the
    // whole walk, a second ilst fails even in another container.
    if (flags.ilst_found || ilst.box_end - start > kMaxIlstBytes) return fail("MP4 requires one ilst of at most 16 MiB");
    flags.ilst_found = true;
    flags.ilst_start = start;
    flags.ilst_end = ilst.box_end;
    for (uint64_t at = ilst.content_start; at < ilst.box_end;) {
        auto item = read_box_header(stream, at, ilst.box_end, headers);
        if (!item) return item.failure();
        if (!item->is("free") && !item->is("skip")) {
            if (auto checked = check_item_children(stream, *item, headers, flags); !checked) return checked;
        }
        at = item->box_end;
    }
    return Done{};
}

}  // namespace

// Writes the low width bytes, highest first: 258 at width 2 gives 01 02. Higher bytes are dropped.
void append_be(Bytes& out, uint64_t value, size_t width) {
    for (size_t i = width; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t read_be(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[i];
    return value;
}

// The parameter type demands a literal of four characters; its terminator is not compared.
bool Mp4BoxHeader::is(const char (&type)[5]) const { return std::memcmp(box_type.data(), type, 4) == 0; }

Outcome<Mp4BoxHeader> decode_box_header(ByteSpan head, uint64_t start, uint64_t end) {
    if (head.size() < 8 || end - start < 8) return fail(kTruncatedHeader);
    Mp4BoxHeader header;
    std::memcpy(header.box_type.data(), head.data() + 4, 4);
    uint64_t length = read_be(head.data(), 4);
    uint64_t headerLength = 8;
    if (length == 0) {
        // Size 0 means that the box runs to the end of its parent: start 100 and end 200 give
        // box_end 200.
        length = end - start;
    } else if (length == 1) {
        if (head.size() < 16) return fail(kTruncatedHeader);
        // Size 1 puts a 64-bit size behind the type. If that is 50 for a box at 100, the content
        // starts at 116 and the box ends at 150.
        length = read_be(head.data() + 8, 8);
        headerLength = 16;
    }
    // Measured against end - start, because start + length could wrap round for a huge 64-bit
    // size. The lower bound puts box_end at least 8 bytes behind start, so loops that step to it
    // make progress.
    if (length < headerLength || length > end - start) return fail(kOutsideParent);
    header.content_start = start + headerLength;
    header.box_end = start + length;
    return header;
}

Outcome<Mp4BoxHeader> read_box_header(const media::CallerStream& stream, uint64_t start, uint64_t end,
                                      uint64_t& headers) {
    // The order matters: start > end has to be ruled out before the subtraction, which would wrap.
    // A rest of 1 to 7 bytes in a parent is an error, not padding.
    if (++headers > kMaxBoxHeaders || start > end || end - start < 8) return fail(kTruncatedHeader);
    if (auto moved = stream.seek_to(start); !moved) return moved.failure();
    uint8_t head[16] = {};
    if (auto read = stream.read_exact(head, 8); !read) return read.failure();
    size_t available = 8;
    if (read_be(head, 4) == 1) {
        // A largesize needs 16 bytes of the parent; fewer is a box outside it.
        if (end - start < 16) return fail(kOutsideParent);
        if (auto read = stream.read_exact(head + 8, 8); !read) return read.failure();
        available = 16;
    }
    return decode_box_header(ByteSpan(head, available), start, end);
}

// depth counts the containers entered so far. moov, udta and meta bring it to 3, where an ilst is
// still accepted because its test comes first.
Status read_ilst(const media::CallerStream& stream, uint64_t start, uint64_t end, int depth, uint64_t& headers,
                 Mp4WalkFlags& flags) {
    for (uint64_t at = start; at < end;) {
        auto box = read_box_header(stream, at, end, headers);
        if (!box) return box.failure();
        if (box->is("ilst")) {
            if (auto checked = check_ilst(stream, at, *box, headers, flags); !checked) return checked;
        } else if (depth == 3) {
            // Containers below the usual moov/udta/meta chain are not entered.
        } else if (box->is("moov") || box->is("udta")) {
            if (auto walked = read_ilst(stream, box->content_start, box->box_end, depth + 1, headers, flags); !walked)
                return walked;
        } else if (box->is("meta")) {
            if (box->box_end - box->content_start < 4) return fail("Truncated MP4 metadata container");
            auto version = read_field(stream, box->content_start, 4);
            if (!version) return version.failure();
            if (*version != 0) flags.unmodeled_data = true;
            // The children of meta start behind 4 bytes of version and flags, unlike those of moov
            // and udta.
            if (auto walked = read_ilst(stream, box->content_start + 4, box->box_end, depth + 1, headers, flags);
                !walked)
                return walked;
        }
        at = box->box_end;
    }
    return Done{};
}

Outcome<Mp4WalkFlags> walk_file(const media::CallerStream& stream) {
    auto length = stream.length();
    if (!length) return length.failure();
    uint64_t headers = 0;
    Mp4WalkFlags flags;
    if (auto walked = read_ilst(stream, 0, *length, 0, headers, flags); !walked) return walked.failure();
    return flags;
}

}  // namespace tagsmith::ilst
