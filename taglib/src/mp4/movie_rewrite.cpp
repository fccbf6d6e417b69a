/*
 * Builds the replacement bytes of one top-level box in memory and leaves the writing to the
 * caller. The planner lists the top-level boxes, loads the one to change, picks a span inside it
 * and splices in the encoded ilst with any padding. The difference in length then drives the rest:
 * enclosing sizes are patched first, because the chunk table walk finds its way by those sizes,
 * and then the file offsets in the tables are shifted. The final offsets go into the plan so that
 * they can be compared after the write.
 */
#include "mp4/movie_rewrite.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace tagsmith::ilst {

namespace {

struct Box {
    uint64_t start = 0;  // within its buffer, or the file for top-level boxes
    Mp4BoxHeader header;
};

// Lists the sibling boxes that fill from..to without descending into them. Starts and ends are
// positions in the buffer, not in the file. An empty range gives an empty list, and one header
// that cannot be decoded fails the whole list.
Outcome<std::vector<Box>> boxes_in(ByteSpan buffer, uint64_t from, uint64_t to) {
    std::vector<Box> list;
    for (uint64_t at = from; at < to;) {
        // A box header takes at most 16 bytes here: 4 of size, 4 of type and 8 more for a 64-bit
        // size. The minimum keeps the slice inside the range when a short box stands last.
        auto header = decode_box_header(buffer.subspan(at, std::min<uint64_t>(16, to - at)), at, to);
        if (!header) return header.failure();
        list.push_back({at, *header});
        at = header->box_end;
    }
    return list;
}

// Where the child boxes begin. A meta box carries 4 bytes of version and flags before its
// children, so with content starting at 108 the first child is at 112; without the skip those 4
// bytes would be read as a box size.
uint64_t content_of(const Box& box) { return box.header.content_start + (box.header.is("meta") ? 4 : 0); }


// The size field counts its own 8-byte header, so 25 bytes of content give a box of size 33. The
// type array has a fifth, terminating byte that is left out.
Bytes box_bytes(const char (&type)[5], const Bytes& content) {
    Bytes out;
    append_be(out, 8 + content.size(), 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The length includes the 8-byte header and must be at least 8, since the final resize would
// otherwise cut the header short. Callers pass either kPreferredPadding or a remainder already
// tested to be 8 or more.
Bytes free_box(uint64_t length) {
    Bytes out;
    append_be(out, length, 4);
    out.insert(out.end(), {'f', 'r', 'e', 'e'});
    out.resize(length, 0);
    return out;
}

// hdlr of an iTunes-style metadata box: handler "mdir", manufacturer "appl".
Bytes metadata_handler() {
    // 8 zero bytes of version, flags and a reserved field come before the handler type; after the
    // manufacturer follow 8 more zero bytes and a single zero that ends an empty name. That makes
    // 25 bytes of content.
    Bytes content(8, 0);
    content.insert(content.end(), {'m', 'd', 'i', 'r', 'a', 'p', 'p', 'l'});
    content.resize(content.size() + 8 + 1, 0);
    return box_bytes("hdlr", content);
}

// Adds delta to the size of the box at the given position, keeping the width of the field so that
// the header itself never changes length. This is why a 32-bit size that would overflow is refused
// instead of widened.
Status patch_size(Bytes& buffer, uint64_t at, int64_t delta) {
    const uint64_t size = read_be(buffer.data() + at, 4);
    // Size 0 means the box runs to the end of its surroundings, so it needs no new number. Size 1
    // means the real size is in the 8 bytes after the type.
    if (size == 0) return Done{};
    const bool large = size == 1;
    const uint64_t old = large ? read_be(buffer.data() + at + 8, 8) : size;
    // A negative delta works through unsigned wraparound: size 500 with delta -20 gives 480.
    const uint64_t updated = old + static_cast<uint64_t>(delta);
    if (!large && updated > 0xFFFFFFFFu) return fail("MP4 box size would exceed 32 bits; original retained");
    Bytes field;
    append_be(field, updated, large ? 8 : 4);
    std::copy(field.begin(), field.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at + (large ? 8 : 0)));
    return Done{};
}

// Calls back with each stco/co64 entry position and width.
Status visit_chunk_offsets(ByteSpan buffer, uint64_t from, uint64_t to,
                           const std::function<Status(uint64_t at, size_t width)>& entry) {
    auto list = boxes_in(buffer, from, to);
    if (!list) return list.failure();
    for (const auto& box : *list) {
        const auto& h = box.header;
        // Only the containers on the way from moov to the sample tables are entered; other boxes
        // are stepped over whole.
        if (h.is("moov") || h.is("trak") || h.is("mdia") || h.is("minf") || h.is("stbl")) {
            if (auto visited = visit_chunk_offsets(buffer, h.content_start, h.box_end, entry); !visited) return visited;
        } else if (h.is("stco") || h.is("co64")) {
            const size_t width = h.is("stco") ? 4 : 8;
            const uint64_t content = h.box_end - h.content_start;
            // The table starts with 4 bytes of version and flags and a 4-byte count, and the
            // entries follow.
            if (content < 8) return fail("Invalid MP4 chunk offset table");
            const uint64_t count = read_be(buffer.data() + h.content_start + 4, 4);
            // The stored count must fit the box before any entry is read. An stco box with 20
            // bytes of content has room for (20 - 8) / 4 = 3 entries, so a count of 4 fails.
            if (count > (content - 8) / width) return fail("Invalid MP4 chunk offset table");
            for (uint64_t i = 0; i < count; ++i) {
                if (auto done = entry(h.content_start + 8 + i * width, width); !done) return done;
            }
        }
    }
    return Done{};
}

}  // namespace

// Expects the buffer to begin at the header of the moov box. The planner uses it to record the
// offsets and commit uses it on the bytes read back, so both lists come from the same walk and can
// be compared directly.
Outcome<std::vector<uint64_t>> chunk_offsets(ByteSpan movie) {
    std::vector<uint64_t> offsets;
    auto visited = visit_chunk_offsets(movie, 0, movie.size(), [&](uint64_t at, size_t width) -> Status {
        offsets.push_back(read_be(movie.data() + at, width));
        return Done{};
    });
    if (!visited) return visited.failure();
    return offsets;
}

Outcome<MovieRewrite> plan_movie_rewrite(const media::CallerStream& stream, const Mp4WalkFlags& walk,
                                         const Bytes& ilst) {
    auto length = stream.length();
    if (!length) return length.failure();
    std::vector<Box> top;
    uint64_t headers = 0;
    for (uint64_t at = 0; at < *length;) {
        auto header = read_box_header(stream, at, *length, headers);
        if (!header) return header.failure();
        top.push_back({at, *header});
        at = header->box_end;
    }
    // With a known ilst this is the top-level box that encloses it, which need not be moov.
    // Otherwise it is the first moov.
    auto target = std::find_if(top.begin(), top.end(), [&](const Box& box) {
        return walk.ilst_found ? box.start <= walk.ilst_start && walk.ilst_start < box.header.box_end
                               : box.header.is("moov");
    });
    if (target == top.end()) return fail("MP4 file has no movie box");
    const uint64_t targetLength = target->header.box_end - target->start;
    // Checked before the buffer is allocated, and again on the finished bytes, because padding or
    // a longer ilst can push a box that fitted over the limit.
    if (targetLength > media::kMaxReplacement) return fail("MP4 movie box exceeds 16 MiB; original retained");

    Bytes old(targetLength);
    if (auto moved = stream.seek_to(target->start); !moved) return moved.failure();
    if (auto read = stream.read_exact(old.data(), old.size()); !read) return read.failure();

    // The enclosing boxes of the span, outermost first, and the span itself.
    std::vector<uint64_t> ancestors;
    uint64_t spanStart = 0, spanEnd = 0;
    Bytes replacement;
    Bytes padded = ilst;
    if (walk.ilst_found) {
        const uint64_t ilstAt = walk.ilst_start - target->start;
        std::optional<Box> parent;
        Box current{0, {}};
        // At offset 0 the ilst is itself the top-level box, so it has no enclosing box whose size
        // would need patching.
        if (ilstAt != 0) {
            auto header = decode_box_header(ByteSpan(old).subspan(0, std::min<uint64_t>(16, old.size())), 0, old.size());
            if (!header) return header.failure();
            current = {0, *header};
            ancestors.push_back(0);
        }
        uint64_t from = ilstAt == 0 ? 0 : content_of(current), to = ilstAt == 0 ? old.size() : current.header.box_end;
        for (;;) {
            // One level per round: the child that covers ilstAt becomes the next range and is
            // noted as an ancestor, until a box starts exactly there.
            auto list = boxes_in(old, from, to);
            if (!list) return list.failure();
            auto inside = std::find_if(list->begin(), list->end(), [&](const Box& box) {
                return box.start <= ilstAt && ilstAt < box.header.box_end;
            });
            if (inside == list->end()) return fail("MP4 ilst lies outside its containers");
            if (inside->start == ilstAt) {
                spanStart = ilstAt;
                spanEnd = inside->header.box_end;
                // Free space right behind the ilst absorbs growth.
                for (auto next = inside + 1; next != list->end() && (next->header.is("free") || next->header.is("skip")); ++next)
                    spanEnd = next->header.box_end;
                break;
            }
            ancestors.push_back(inside->start);
            from = content_of(*inside);
            to = inside->header.box_end;
        }
        const uint64_t available = spanEnd - spanStart;
        // An exact fit needs no padding. With 600 bytes available, an ilst of 500 leaves 100 for a
        // free box and nothing behind it moves. An ilst of 596 leaves 4, too few for a free box
        // header, so the span grows to 596 + 1024 = 1620 and delta is 1020.
        if (available == ilst.size()) {
        } else if (available >= ilst.size() + 8) {
            auto fill = free_box(available - ilst.size());
            padded.insert(padded.end(), fill.begin(), fill.end());
        } else {
            auto fill = free_box(kPreferredPadding);
            padded.insert(padded.end(), fill.begin(), fill.end());
        }
        replacement = std::move(padded);
    } else {
        // No ilst yet: inside moov, udta and meta, made where missing.
        ancestors.push_back(0);
        Box moov{0, target->header};
        auto fill = free_box(kPreferredPadding);
        padded.insert(padded.end(), fill.begin(), fill.end());
        auto find_child = [&](const Box& parent, const char (&type)[5]) -> Outcome<std::optional<Box>> {
            auto list = boxes_in(old, content_of(parent), parent.header.box_end);
            if (!list) return list.failure();
            for (const auto& box : *list) {
                if (box.header.is(type)) return std::optional<Box>(box);
            }
            return std::optional<Box>();
        };
        auto udta = find_child(moov, "udta");
        if (!udta) return udta.failure();
        std::optional<Box> meta;
        if (*udta) {
            auto found = find_child(**udta, "meta");
            if (!found) return found.failure();
            meta = *found;
        }
        Box deepest = moov;
        if (meta) {
            ancestors.push_back((*udta)->start);
            ancestors.push_back(meta->start);
            deepest = *meta;
            replacement = std::move(padded);
        } else {
            // The 4 zero bytes are the version and flags that content_of skips in a meta box.
            Bytes metaContent(4, 0);
            auto handler = metadata_handler();
            metaContent.insert(metaContent.end(), handler.begin(), handler.end());
            metaContent.insert(metaContent.end(), padded.begin(), padded.end());
            replacement = box_bytes("meta", metaContent);
            if (*udta) {
                ancestors.push_back((*udta)->start);
                deepest = **udta;
            } else {
                replacement = box_bytes("udta", replacement);
            }
        }
        spanStart = spanEnd = deepest.header.box_end;
    }

    // Signed, because swallowed free space can be larger than what replaces it.
    const int64_t delta = static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(spanEnd - spanStart);
    MovieRewrite plan;
    plan.start = target->start;
    plan.oldLength = targetLength;
    plan.bytes.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(spanStart));
    plan.bytes.insert(plan.bytes.end(), replacement.begin(), replacement.end());
    plan.bytes.insert(plan.bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(spanEnd), old.end());
    if (plan.bytes.size() > media::kMaxReplacement) return fail("MP4 movie box exceeds 16 MiB; original retained");
    // Ancestors start before the span, so their positions hold in the new bytes too. They share
    // one delta because each of them encloses the whole change.
    for (uint64_t at : ancestors) {
        if (auto patched = patch_size(plan.bytes, at, delta); !patched) return patched.failure();
    }

    if (delta != 0) {
        // The chunk tables live in moov, which is not the box loaded here, so they could not be
        // corrected if the media data moved.
        if (!target->header.is("moov")) return fail("MP4 metadata outside the movie box cannot change size; original retained");
        // The first file position behind the old span; bytes from here on move by delta.
        const uint64_t changePoint = target->start + spanEnd;
        for (const auto& box : top) {
            const auto& h = box.header;
            if (box.start >= changePoint && (h.is("moof") || h.is("mfra") || h.is("sidx") || h.is("ssix")))
                return fail("MP4 fragment offsets cannot be moved; original retained");
        }
        // The entries are overwritten in place while the walk reads the same buffer, so the
        // callback must not resize it.
        auto shifted = visit_chunk_offsets(plan.bytes, 0, plan.bytes.size(), [&](uint64_t at, size_t width) -> Status {
            const uint64_t offset = read_be(plan.bytes.data() + at, width);
            // Chunk offsets count from the start of the file. With changePoint 5000 and delta
            // 1020, an entry of 4000 stays and one of 6000 becomes 7020.
            if (offset < changePoint) return Done{};
            const uint64_t moved = offset + static_cast<uint64_t>(delta);
            // An stco entry has only 32 bits, and turning the table into co64 would change the
            // box's length again, so the edit is refused.
            if (width == 4 && moved > 0xFFFFFFFFu) return fail("MP4 chunk offsets would exceed 4 GiB; original retained");
            Bytes field;
            append_be(field, moved, width);
            std::copy(field.begin(), field.end(), plan.bytes.begin() + static_cast<std::ptrdiff_t>(at));
            return Done{};
        });
        if (!shifted) return shifted.failure();
    }
    // Read after the shift, so the plan holds the values the written file must show.
    auto offsets = target->header.is("moov") ? chunk_offsets(plan.bytes) : Outcome<std::vector<uint64_t>>(std::vector<uint64_t>{});
    if (!offsets) return offsets.failure();
    plan.chunkOffsets = std::move(*offsets);
    return plan;
}

}  // namespace tagsmith::ilst
