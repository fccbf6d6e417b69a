/*
 * Reads a DSDIFF stream into one DffFile, starting from read_chunks. That function checks the form
 * header and lists the root chunks, and the helpers then fill in the rest from that list. The
 * sound property comes first, because it collects the DST frames that the index check compares
 * with; the index, the native text and the ID3 chunk follow. The property's own chunk list goes
 * back to read_chunks, which passes it on to the ID3 search. A failure ends the read at once,
 * while an entry in file.warnings lets it go on and later makes the inspection read only.
 */
#include "dsdiff/dff_file.h"

#include <algorithm>
#include <cstring>

#include "legacy/legacy_header.h"
#include "lib/big_endian.h"

namespace tagsmith::dff {

namespace {

// Accepts 0x20 to 0x7E, so a tab, a line break or a byte from 0x80 up rejects the text. Empty text
// passes.
bool printableAscii(ByteSpan text) {
    return std::all_of(text.begin(), text.end(), [](uint8_t b) { return b >= 0x20 && b <= 0x7E; });
}

// Limits the count a file may declare, and with it the frame vector, since a frame beyond the
// declared count is refused.
constexpr uint32_t kMaxDstFrames = 1000000;
constexpr uint64_t kMaxDstChunks = 2000000;

// Answers the property chunk's own list, where an ID3 chunk may lie too.
Outcome<std::vector<DffChunk>> readSoundProperty(const media::CallerStream& stream, DffFile& file) {
    auto prop = find_one_chunk(file.chunks, "PROP");
    if (!prop) return prop.failure();
    // Kept for the placement check below and for the rewrite, which rebuilds the whole property
    // when the ID3 chunk lies inside it.
    file.prop = *prop;
    if (prop->size < 4) return fail("Invalid DFF Sound Property");
    auto kind = read_exact_at(stream, prop->body(), 4);
    if (!kind) return kind.failure();
    if (std::memcmp(kind->data(), "SND ", 4) != 0) return fail("Invalid DFF Sound Property");
    // The local chunks begin 16 bytes in, behind the 12-byte chunk header and the 4-byte kind just
    // compared.
    auto list = read_chunk_list(stream, prop->start + 16, prop->body() + prop->size, file.warnings);
    if (!list) return list.failure();

    Bytes bodies[3];
    const char* ids[3] = {"FS  ", "CHNL", "CMPR"};
    for (int i = 0; i < 3; ++i) {
        auto chunk = find_one_chunk(*list, ids[i]);
        if (!chunk) return chunk.failure();
        auto body = read_chunk_body(stream, *chunk);
        if (!body) return body.failure();
        bodies[i] = std::move(*body);
    }
    const Bytes& fs = bodies[0];
    const Bytes& chnl = bodies[1];
    const Bytes& cmpr = bodies[2];
    // The sizes are checked first, as the lines below read 4 bytes of FS, 2 of CHNL and index 4 of
    // CMPR.
    if (fs.size() != 4 || chnl.size() < 2 || cmpr.size() < 5) return fail("Truncated DFF audio description");
    const uint32_t rate = lib::readBigEndian32(fs.data());
    const uint32_t channels = uint32_t(chnl[0]) << 8 | chnl[1];
    // CHNL is a 2-byte count and a 4-byte ID per channel, so stereo takes 2 + 4 * 2 = 10 bytes.
    // CMPR is a 4-byte type, a length byte and that many characters, so a 14-character name takes
    // 5 + 14 = 19 bytes.
    if (rate == 0 || rate > 50000000 || channels == 0 || channels > 64 || chnl.size() != 4 * channels + 2 ||
        cmpr.size() != 5u + cmpr[4])
        return fail("Invalid DFF audio description");

    // Exactly one sound chunk may stand at the root. A file with both "DSD " and "DST " is refused
    // even though one of them would match CMPR.
    const DffChunk* sound = nullptr;
    for (const auto& chunk : file.chunks) {
        if (!chunk.is("DSD ") && !chunk.is("DST ")) continue;
        if (sound) return fail("DFF sound/compression identity mismatch");
        sound = &chunk;
    }
    if (!sound || !std::equal(sound->id.begin(), sound->id.end(), cmpr.begin()) || sound->size == 0)
        return fail("DFF sound/compression identity mismatch");
    if (file.prop.start >= sound->start) push_warning(file.warnings, "Nonstandard DFF property placement retained read only");
    if (sound->is("DSD ")) {
        // Uncompressed DSD interleaves one byte per channel, so a stereo chunk of 4097 bytes would
        // end in the middle of a group.
        if (sound->size % channels != 0) return fail("DFF interleaved DSD length mismatch");
    } else {
        auto frames = read_dst_frames(stream, *sound, file.warnings);
        if (!frames) return frames.failure();
        file.dstFrames = std::move(*frames);
    }
    return std::move(*list);
}

// Compares the stored index with the frames found by walking the sound data, so it has to run
// after readSoundProperty. Disagreement costs a warning, not the read, and file.dstIndex keeps the
// first index even then.
Status readDstIndex(const media::CallerStream& stream, DffFile& file) {
    bool seen = false;
    for (const auto& chunk : file.chunks) {
        if (!chunk.is("DSTI")) continue;
        if (seen) {
            file.warnings.push_back("Duplicate DFF DST indexes retained read only");
            break;
        }
        seen = true;
        file.dstIndex = chunk;
    }
    if (!file.dstIndex) return Done{};
    auto body = read_chunk_body(stream, *file.dstIndex);
    if (!body) return body.failure();
    // An entry is an 8-byte offset and a 4-byte length, so 3 frames need 36 bytes. An index beside
    // plain DSD, where dstFrames is empty, ends here too.
    if (file.dstFrames.empty() || body->size() != 12 * file.dstFrames.size()) {
        file.warnings.push_back("Unmodeled DFF DST index retained read only");
        return Done{};
    }
    for (size_t i = 0; i < file.dstFrames.size(); ++i) {
        const uint8_t* entry = body->data() + 12 * i;
        if (lib::readBigEndian64(entry) != file.dstFrames[i].offset || lib::readBigEndian32(entry + 8) != file.dstFrames[i].length) {
            file.warnings.push_back("DFF DST index/frame offsets mismatch retained read only");
            break;
        }
    }
    return Done{};
}

Status readNativeText(const media::CallerStream& stream, DffFile& file) {
    for (const auto& chunk : file.chunks) {
        if (!chunk.is("DIIN")) continue;
        if (file.nativeContainer) {
            file.warnings.push_back("Duplicate DFF native containers retained read only");
            break;
        }
        file.nativeContainer = chunk;
    }
    if (!file.nativeContainer) return Done{};
    auto children = read_chunk_list(stream, file.nativeContainer->body(), file.nativeContainer->body() + file.nativeContainer->size,
                                    file.warnings);
    if (!children) return children.failure();
    // The fixed order of the pairs puts title before artist in nativeText, whatever the order of
    // the children in the file.
    for (auto [id, key] : {std::pair{"DITI", "title"}, std::pair{"DIAR", "artist"}}) {
        const DffChunk* first = nullptr;
        bool duplicate = false;
        for (const auto& child : *children) {
            if (!child.is(id)) continue;
            // The first child of an ID supplies the value; a later one just raises the warning.
            if (first) duplicate = true;
            else first = &child;
        }
        if (!first) continue;
        if (duplicate) file.warnings.push_back(std::string("Duplicate native ") + key + " retained read only");
        auto body = read_chunk_body(stream, *first);
        if (!body) return body.failure();
        auto text = parse_native_text(*body);
        // Text that does not parse is left out of nativeText, so native() answers null for its key
        // as if the child were absent.
        if (!text) file.warnings.push_back(text.error());
        else file.nativeText.emplace_back(key, std::move(*text));
    }
    return Done{};
}

// Collects candidates from the root first and the property second, so found.front() is a root
// chunk whenever there is one. The flag beside it becomes id3InProp, which tells the rewrite
// whether PROP must be rebuilt around the tag.
Status readId3(const media::CallerStream& stream, DffFile& file, const std::vector<DffChunk>& propList) {
    std::vector<std::pair<DffChunk, bool>> found;
    for (const auto& chunk : file.chunks)
        if (chunk.is("ID3 ") || chunk.is("id3 ")) found.emplace_back(chunk, false);
    for (const auto& chunk : propList)
        if (chunk.is("ID3 ") || chunk.is("id3 ")) found.emplace_back(chunk, true);
    if (found.empty()) return Done{};
    if (found.size() > 1) file.warnings.push_back("Multiple DFF ID3 tags require explicit source resolution; retained read only");
    file.id3Chunk = found.front().first;
    file.id3InProp = found.front().second;
    auto body = read_chunk_body(stream, *file.id3Chunk);
    if (!body) return body.failure();
    // A chunk without a tag in it ends the read, unlike a missing chunk, which leaves id3Body
    // empty and succeeds.
    if (body->size() < 3 || std::memcmp(body->data(), "ID3", 3) != 0) return fail("DFF ID3 chunk lacks an ID3 header");
    auto extent = legacy::parseLegacyHeader(*body);
    if (!extent) return extent.failure();
    // Has to precede the scan below, which starts extent bytes into the body.
    if (*extent > body->size()) return fail("Truncated DFF ID3");
    // Zero bytes behind the tag count as padding, which plan_id3_span carries over; other values
    // make the file read only.
    if (std::any_of(body->begin() + static_cast<ptrdiff_t>(*extent), body->end(), [](uint8_t b) { return b != 0; }))
        file.warnings.push_back("Unmodeled DFF ID3 trailing bytes retained read only");
    file.id3Body = std::move(*body);
    return Done{};
}

}  // namespace

// The stored count must equal the bytes that follow: 00 00 00 03 with three characters passes,
// with four it fails. A count of 0 with nothing behind it gives the empty string.
Outcome<std::string> parse_native_text(ByteSpan body) {
    if (body.size() < 4) return fail("Truncated DFF native text");
    const uint32_t count = lib::readBigEndian32(body.data());
    const ByteSpan text = body.subspan(4);
    if (count != text.size() || count > 65536 || !printableAscii(text))
        return fail("Nonstandard DFF native ASCII text retained read only");
    return std::string(text.begin(), text.end());
}

// Walks the chunks inside the DST body and notes where the data of each frame lies, without
// reading that data. The frame count declared in FRTE is the yardstick: more frames fail inside
// the loop, fewer fail after it.
Outcome<std::vector<DstFrame>> read_dst_frames(const media::CallerStream& stream, const DffChunk& sound, DffWarnings& warnings) {
    const uint64_t end = sound.body() + sound.size;
    auto first = read_chunk_header(stream, sound.body(), end, warnings);
    if (!first) return first.failure();
    if (!first->is("FRTE") || first->size != 6) return fail("DFF DST must start with one Frame Information chunk");
    auto info = read_exact_at(stream, first->body(), 6);
    if (!info) return info.failure();
    const uint32_t count = lib::readBigEndian32(info->data());
    const uint32_t rate = uint32_t((*info)[4]) << 8 | (*info)[5];
    if (count < 1 || count > kMaxDstFrames || rate != 75) return fail("Unsupported DFF DST frame count/rate");

    std::vector<DstFrame> frames;
    std::string previous = "FRTE";
    uint64_t crcs = 0;
    uint64_t chunks = 0;
    for (uint64_t position = first->start + first->occupied(); position < end;) {
        if (chunks > kMaxDstChunks) return fail("DFF DST chunk count exceeds bounds");
        auto chunk = read_chunk_header(stream, position, end, warnings);
        if (!chunk) return chunk.failure();
        ++chunks;
        if (chunk->is("FRTE")) return fail("Duplicate DFF DST Frame Information");
        if (chunk->is("DSTF")) {
            // The upper size limit is what the 32-bit length of an index entry can hold.
            if (chunk->size < 1 || chunk->size > 4294967295ULL || frames.size() >= count)
                return fail("DFF DST frame count/size exceeds bounds");
            frames.push_back({chunk->body(), chunk->size});
        } else if (chunk->is("DSTC")) {
            // A CRC belongs to the frame directly before it, so the expected run is DSTF, DSTC,
            // DSTF, DSTC. The previous ID is enough to check that.
            if (chunk->size != 4 || previous != "DSTF") push_warning(warnings, "Unmodeled DFF DST CRC ordering/size retained read only");
            ++crcs;
        } else {
            push_warning(warnings, "Unknown DFF DST local chunk retained read only");
        }
        previous = id_text(*chunk);
        position += chunk->occupied();
    }
    if (frames.size() != count) return fail("DFF DST frame count mismatch");
    // CRCs are optional, but once one appears there must be as many as frames, with one at the
    // very end. 3 frames with 2 CRCs give the warning.
    if (crcs > 0 && (previous != "DSTC" || crcs != count)) push_warning(warnings, "Incomplete DFF DST CRC sequence retained read only");
    return frames;
}

Outcome<DffFile> read_chunks(const media::CallerStream& stream) {
    auto length = stream.length();
    if (!length) return fail(media::kStreamFailed);
    if (*length < 16 || *length > media::kMaxStreamLength) return fail("DFF file size exceeds bounds");
    DffFile file;
    file.physicalLength = *length;
    auto form = read_exact_at(stream, 0, 16);
    if (!form) return form.failure();
    if (std::memcmp(form->data(), "FRM8", 4) != 0 || std::memcmp(form->data() + 12, "DSD ", 4) != 0) return fail("Invalid DFF Form");
    // The stored form size leaves out the 12 bytes of its ID and size field, so a 1000-byte file
    // stores 988.
    if (lib::readBigEndian64(form->data() + 4) + 12 != *length) file.warnings.push_back("DFF Form/physical size mismatch retained read only");
    auto chunks = read_chunk_list(stream, 16, *length, file.warnings);
    if (!chunks) return chunks.failure();
    file.chunks = std::move(*chunks);

    auto version = find_one_chunk(file.chunks, "FVER");
    if (!version) return version.failure();
    // The lookup above found a chunk, so the list is not empty and front() is valid.
    if (!file.chunks.front().is("FVER")) push_warning(file.warnings, "Nonstandard DFF version placement retained read only");
    auto versionBody = read_chunk_body(stream, *version);
    if (!versionBody) return versionBody.failure();
    if (versionBody->size() != 4) return fail("Invalid DFF format version");
    const Bytes& v = *versionBody;
    if (v[0] != 1 || v[1] > 5 || v[2] != 0 || v[3] != 0) file.warnings.push_back("Unknown DFF version retained read only");

    auto propList = readSoundProperty(stream, file);
    if (!propList) return propList.failure();
    if (auto index = readDstIndex(stream, file); !index) return index.failure();
    if (auto native = readNativeText(stream, file); !native) return native.failure();
    if (auto id3 = readId3(stream, file, *propList); !id3) return id3.failure();
    return file;
}

}  // namespace tagsmith::dff
