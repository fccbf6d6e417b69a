/*
 * Reads and writes the chunks of a DSDIFF file. read_chunk_list walks an extent header by header
 * without loading bodies; find_one_chunk then picks a chunk from the list and read_chunk_body
 * fetches its content. Offsets are absolute stream positions, and every read seeks first, so calls
 * do not depend on where an earlier one left the stream. Oddities that do not stop reading go into
 * the shared warnings list.
 */
#include "dsdiff/dff_chunk.h"

#include <algorithm>

#include "lib/big_endian.h"

namespace tagsmith::dff {

void push_warning(DffWarnings& warnings, std::string text) {
    // The cap keeps both the list and this linear search short; later texts are dropped silently.
    if (warnings.size() >= 128 || std::find(warnings.begin(), warnings.end(), text) != warnings.end()) return;
    warnings.push_back(std::move(text));
}

Outcome<Bytes> read_exact_at(const media::CallerStream& stream, uint64_t offset, uint64_t length) {
    if (!stream.seek_to(offset)) return fail(media::kStreamFailed);
    // The buffer is allocated before anything is read, so callers must bound the length first, as
    // the size limit in read_chunk_body does.
    Bytes bytes(static_cast<size_t>(length));
    if (auto read = stream.read_exact(bytes.data(), length); !read) return read.failure();
    return bytes;
}

Outcome<DffChunk> read_chunk_header(const media::CallerStream& stream, uint64_t position, uint64_t end, DffWarnings& warnings) {
    // The order is tested first because the unsigned subtraction would wrap to a huge value if end
    // lay before position. A header needs 12 bytes.
    if (end < position || end - position <= 11) return fail("DFF chunk extent exceeds bounds");
    auto header = read_exact_at(stream, position, 12);
    if (!header) return header.failure();
    DffChunk chunk;
    chunk.start = position;
    std::copy_n(header->begin(), 4, chunk.id.begin());
    chunk.size = lib::readBigEndian64(header->data() + 4);
    const bool printable = std::all_of(chunk.id.begin(), chunk.id.end(), [](uint8_t b) { return b >= 0x20 && b <= 0x7E; });
    const uint64_t room = end - position - 12;
    // The size is compared with the room left instead of being added to the position, so a huge
    // value cannot overflow. An odd body also needs its pad byte: size 5 requires room for 6.
    if (!printable || chunk.id[0] == ' ' || chunk.size > room || ((chunk.size & 1) && chunk.size + 1 > room))
        return fail("Invalid DFF chunk header/extent");
    if (chunk.size & 1) {
        auto pad = read_exact_at(stream, chunk.body() + chunk.size, 1);
        if (!pad) return pad.failure();
        if ((*pad)[0] != 0) push_warning(warnings, "Nonzero DFF alignment padding retained read only");
    }
    return chunk;
}

Outcome<std::vector<DffChunk>> read_chunk_list(const media::CallerStream& stream, uint64_t first, uint64_t end,
                                               DffWarnings& warnings) {
    std::vector<DffChunk> list;
    // Each step moves at least 12 bytes, so the walk ends. A body of 5 occupies 12 + 5 + 1 = 18.
    // Leftovers too short for a header fail in read_chunk_header, so a successful list fills the
    // extent exactly.
    for (uint64_t position = first; position < end;) {
        if (list.size() == kMaxChunksPerList) return fail("DFF chunk count exceeds bounds");
        auto chunk = read_chunk_header(stream, position, end, warnings);
        if (!chunk) return chunk.failure();
        position += chunk->occupied();
        list.push_back(*chunk);
    }
    return list;
}

std::string id_text(const DffChunk& chunk) {
    // Ids are checked printable ASCII when read; anything else is replaced.
    std::string text;
    for (uint8_t b : chunk.id) {
        if (b < 0x80) text.push_back(static_cast<char>(b));
        else text += "\xEF\xBF\xBD";
    }
    return text;
}

Outcome<DffChunk> find_one_chunk(const std::vector<DffChunk>& list, std::string_view id) {
    const DffChunk* found = nullptr;
    for (const auto& chunk : list) {
        if (!chunk.is(id)) continue;
        // The search goes on after the first match so that a duplicate is refused with the same
        // message as a missing chunk.
        if (found) return fail("DFF requires one " + std::string(id) + " chunk");
        found = &chunk;
    }
    if (!found) return fail("DFF requires one " + std::string(id) + " chunk");
    return *found;
}

Outcome<Bytes> read_chunk_body(const media::CallerStream& stream, const DffChunk& chunk) {
    // The header check limits the size only to the enclosing extent, which may be very large, so
    // this cap has to come before the allocation.
    if (chunk.size > kMaxBody) return fail("DFF metadata exceeds 16 MiB");
    return read_exact_at(stream, chunk.body(), chunk.size);
}

Bytes encode_chunk(std::string_view id, ByteSpan body) {
    Bytes out(id.begin(), id.end());
    // The size field leaves out the pad byte: a 3-byte body records 3 but the chunk takes 4 + 8 +
    // 3 + 1 = 16 bytes. The id is copied as given and must be four characters for the field to
    // land at offset 4.
    lib::appendBigEndian64(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}

}  // namespace tagsmith::dff
