/*
 * Picks the path by container: FLAC metadata is walked and rewritten block by block on the stream,
 * while the Ogg containers go through TagLib and the second packet of the stream. Both paths meet
 * in VorbisCommentBlock, whose bytes parse_comment_data and render_comment_data translate. The
 * FLAC writer builds the whole metadata region in memory and touches the file with a single
 * replace_span at the end, so a failure while building leaves the file as it was. Nothing is kept
 * between calls; each one examines the stream afresh.
 */
#include "media/vorbis_comment_io.h"

#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>

#include <cstring>
#include <memory>

#include "media/taglib_stream.h"

namespace tagsmith::media {

namespace {

constexpr uint8_t kStreamInfo = 0, kPadding = 1, kComment = 4, kPicture = 6;
// A FLAC block length is a 24-bit field, so 16777215 bytes is the most that one block can carry.
constexpr uint64_t kMaxBlockBody = 0xFFFFFF;
constexpr uint64_t kNewPadding = 8192;
constexpr const char* kNotVorbis = "Not a Vorbis-tagged container";

struct FlacBlock {
    // Without the last-block bit, which walkFlac strips and writeFlac sets anew.
    uint8_t type;
    uint64_t offset;  // of the body
    uint64_t length;
};

// The blocks fill the span from start to end without gaps, each body preceded by its 4-byte
// header. This span is what writeFlac replaces.
struct FlacLayout {
    uint64_t start = 0;  // behind "fLaC"
    uint64_t end = 0;    // behind the last metadata block
    std::vector<FlacBlock> blocks;
};

Status readAt(const CallerStream& stream, uint64_t offset, uint8_t* out, uint64_t count) {
    if (auto at = stream.seek_to(offset); !at) return at.failure();
    return stream.read_exact(out, count);
}

// Skips from header to header without reading bodies, so large pictures cost nothing here. A
// layout that comes back has STREAMINFO as its first block and each block inside the stream;
// readFlac and writeFlac lean on that.
Outcome<FlacLayout> walkFlac(const CallerStream& stream) {
    auto size = stream.length();
    if (!size) return size.failure();
    uint8_t head[10] = {};
    if (*size < 8) return fail("Invalid FLAC stream");
    // A stream of 8 or 9 bytes fills head only in part. That is enough, since the ID3 branch asks
    // for 10.
    if (auto got = readAt(stream, 0, head, std::min<uint64_t>(10, *size)); !got) return got.failure();
    uint64_t marker = 0;
    if (std::memcmp(head, "ID3", 3) == 0 && *size >= 10) {
        // An ID3v2 tag in front is skipped. Its size uses 7 bits per byte and leaves out the tag's
        // own 10-byte header: 00 00 02 01 gives 2 * 128 + 1 = 257, so the marker is looked for at
        // 267.
        marker = 10 + (uint64_t(head[6] & 0x7F) << 21 | uint64_t(head[7] & 0x7F) << 14 |
                       uint64_t(head[8] & 0x7F) << 7 | (head[9] & 0x7F));
        // This flag announces a footer of 10 more bytes that the size does not count either.
        if (head[5] & 0x10) marker += 10;
    }
    uint8_t magic[4] = {};
    if (marker + 4 > *size) return fail("Invalid FLAC stream");
    if (auto got = readAt(stream, marker, magic, 4); !got) return got.failure();
    if (std::memcmp(magic, "fLaC", 4) != 0) return fail("Invalid FLAC stream");
    FlacLayout layout;
    layout.start = marker + 4;
    uint64_t at = layout.start;
    for (bool last = false; !last;) {
        uint8_t header[4] = {};
        if (at + 4 > *size) return fail("Truncated FLAC metadata");
        if (auto got = readAt(stream, at, header, 4); !got) return got.failure();
        // The top bit marks the final block. A stream without one runs into the bounds check above
        // and fails, because each turn moves at least 4 bytes on.
        last = header[0] & 0x80;
        const uint64_t length = uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
        // Tested before the block is recorded, so readBody does not allocate for a length the
        // stream cannot supply. The header 84 00 01 00 is a final comment block of 256 bytes.
        if (at + 4 + length > *size) return fail("Truncated FLAC metadata");
        layout.blocks.push_back({static_cast<uint8_t>(header[0] & 0x7F), at + 4, length});
        at += 4 + length;
    }
    if (layout.blocks.empty() || layout.blocks.front().type != kStreamInfo) return fail("Invalid FLAC stream");
    layout.end = at;
    return layout;
}

Outcome<Bytes> readBody(const CallerStream& stream, const FlacBlock& block) {
    Bytes body(static_cast<size_t>(block.length), 0);
    if (auto got = readAt(stream, block.offset, body.data(), body.size()); !got) return got.failure();
    return body;
}

// The first comment block counts and later ones are ignored; pictures are collected in file order,
// whether they stand before or behind it. One block that cannot be read or parsed fails the whole
// read.
Outcome<VorbisCommentBlock> readFlac(const CallerStream& stream) {
    auto layout = walkFlac(stream);
    if (!layout) return layout.failure();
    VorbisCommentBlock block;
    bool haveComments = false;
    uint64_t pictureBytes = 0;
    for (const auto& entry : layout->blocks) {
        if (entry.type == kComment && !haveComments) {
            auto body = readBody(stream, entry);
            if (!body) return body.failure();
            auto parsed = parse_comment_data(*body, false);
            if (!parsed) return parsed.failure();
            // The assignment below replaces block as a whole, so pictures already gathered from
            // blocks ahead of the comments are set aside and put back.
            auto pictures = std::move(block.pictures);
            block = std::move(*parsed);
            block.pictures = std::move(pictures);
            haveComments = true;
        } else if (entry.type == kPicture) {
            // Added up before the body is read, so an excessive picture is refused without
            // allocating for it. The 65th picture fails, and so does one that lifts the stored
            // total above 33554432 bytes.
            pictureBytes += entry.length;
            // Stored blocks also hold MIME and description texts; the exact bound on the data follows in the inspection.
            if (block.pictures.size() == 64 || pictureBytes > 2 * 16777216ULL) return fail(kInspectionBounds);
            auto body = readBody(stream, entry);
            if (!body) return body.failure();
            auto picture = parse_picture_block(*body);
            if (!picture) return picture.failure();
            block.pictures.push_back(std::move(*picture));
        }
    }
    return block;
}

// Stores just the low 24 bits of length, so callers have to keep it within kMaxBlockBody.
void appendHeader(Bytes& out, uint8_t type, uint64_t length) {
    out.push_back(type);
    out.push_back(static_cast<uint8_t>(length >> 16));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
}

Status appendBlock(Bytes& out, uint8_t type, const Bytes& body, const char* tooLong) {
    if (body.size() > kMaxBlockBody) return fail(tooLong);
    appendHeader(out, type, body.size());
    out.insert(out.end(), body.begin(), body.end());
    return Done{};
}

// Keeps the order of the old blocks: the comments take the place of the first old comment block,
// or follow STREAMINFO, with the pictures directly behind them. Old PICTURE blocks are not copied,
// so block has to bring each picture that is to survive. Other types are carried over byte for
// byte.
Status writeFlac(const CallerStream& stream, const VorbisCommentBlock& block) {
    auto layout = walkFlac(stream);
    if (!layout) return layout.failure();
    Bytes region;
    bool commentsWritten = false;
    auto writeComments = [&]() -> Status {
        commentsWritten = true;
        if (auto put = appendBlock(region, kComment, render_comment_data(block, false), "Vorbis metadata exceeds 16 MiB");
            !put) {
            return put;
        }
        for (const auto& picture : block.pictures) {
            if (auto put = appendBlock(region, kPicture, render_picture_block(picture), "FLAC picture exceeds 16 MiB");
                !put) {
                return put;
            }
        }
        return Done{};
    };
    for (const auto& entry : layout->blocks) {
        if (entry.type == kComment) {
            if (!commentsWritten) {
                if (auto put = writeComments(); !put) return put;
            }
            continue;
        }
        // Pictures come from block and padding is worked out anew below; copying the old ones
        // would duplicate them.
        if (entry.type == kPicture || entry.type == kPadding) continue;
        auto body = readBody(stream, entry);
        if (!body) return body.failure();
        appendHeader(region, entry.type, entry.length);
        region.insert(region.end(), body->begin(), body->end());
        // The comments go right behind STREAMINFO when the file had none.
        if (entry.type == kStreamInfo && !commentsWritten &&
            std::none_of(layout->blocks.begin(), layout->blocks.end(), [](const FlacBlock& b) { return b.type == kComment; })) {
            if (auto put = writeComments(); !put) return put;
        }
    }
    const uint64_t oldLength = layout->end - layout->start;
    // Padding absorbs the difference so the audio need not move; a gap too
    // large for one block is given back and the audio moves up instead.
    if (region.size() + 4 <= oldLength && oldLength - region.size() - 4 <= kMaxBlockBody) {
        // The padding's own header takes 4 bytes. With an old length of 5000 and a region of 4000
        // the padding body is 996 and the total is 5000 again; a region of 4998 has no room for
        // the header and goes to the next branch.
        appendHeader(region, kPadding, oldLength - region.size() - 4);
        region.resize(static_cast<size_t>(oldLength), 0);
    } else if (region.size() != oldLength) {
        // Here 4998 bytes grow to 4998 + 4 + 8192 = 13194, which leaves room for later edits. A
        // region that fills the old length exactly gets no padding at all.
        appendHeader(region, kPadding, kNewPadding);
        region.resize(region.size() + kNewPadding, 0);
    }
    // Mark the last block.
    size_t at = 0, lastHeader = 0;
    // Which block comes last depends on whether padding was added, so the finished region is
    // walked once more by its headers. It cannot be empty, since STREAMINFO has been copied into
    // it.
    while (at < region.size()) {
        lastHeader = at;
        region[at] &= 0x7F;
        at += 4 + (size_t(region[at + 1]) << 16 | size_t(region[at + 2]) << 8 | region[at + 3]);
    }
    region[lastHeader] |= 0x80;
    return stream.replace_span(layout->start, oldLength, region);
}

// The comment packet's leading bytes per Ogg codec.
std::string_view packetPrefix(Container container) {
    switch (container) {
        case Container::Vorbis: return std::string_view("\x03vorbis", 7);
        case Container::Opus: return "OpusTags";
        default: return "";
    }
}

class OggFile {
public:
    // Whatever is neither Vorbis nor Opus is opened as Speex, so the caller has to rule out other
    // containers first. The false argument keeps TagLib from reading audio properties.
    OggFile(const CallerStream& stream, Container container) : io_(stream) {
        if (container == Container::Vorbis) file_ = std::make_unique<TagLib::Ogg::Vorbis::File>(&io_, false);
        else if (container == Container::Opus) file_ = std::make_unique<TagLib::Ogg::Opus::File>(&io_, false);
        else file_ = std::make_unique<TagLib::Ogg::Speex::File>(&io_, false);
    }

    // An error recorded by the stream adapter is reported first, because TagLib would show it
    // merely as an invalid file and hide the cause.
    Status usable() const {
        if (io_.failure()) return fail(*io_.failure());
        if (!file_->isValid()) return fail("Invalid Ogg stream");
        return Done{};
    }

    TagLib::Ogg::File& file() { return *file_; }
    const TaglibStream& io() const { return io_; }

private:
    // Has to stay ahead of file_: members are built in this order and destroyed in reverse, and
    // the TagLib file points to this stream.
    TaglibStream io_;
    std::unique_ptr<TagLib::Ogg::File> file_;
};

// The comment packet's size from the page headers alone, before TagLib
// gathers it into memory: a packet that never ends must not take it all.
Status checkCommentPacketSize(const CallerStream& stream) {
    constexpr uint64_t kMaxPacket = 16777216;
    // Finished packets are counted in packet, and inPacket holds the bytes of the second one so
    // far. Both carry over from page to page, as a packet may span several.
    uint64_t at = 0, packet = 0, inPacket = 0;
    while (true) {
        uint8_t header[27 + 255];
        if (auto seeked = stream.seek_to(at); !seeked) return seeked.failure();
        // Running out of stream ends the loop here, since at grows by at least 27 with each page.
        if (auto got = stream.read_exact(header, 27); !got) return fail("Invalid Ogg stream");
        if (std::memcmp(header, "OggS", 4) != 0) return fail("Invalid Ogg stream");
        const uint8_t segments = header[26];
        if (auto got = stream.read_exact(header + 27, segments); !got) return fail("Invalid Ogg stream");
        uint64_t body = 0;
        for (uint8_t i = 0; i < segments; ++i) {
            const uint8_t lacing = header[27 + i];
            body += lacing;
            if (packet == 1) {
                inPacket += lacing;
                if (inPacket > kMaxPacket) return fail("Vorbis metadata exceeds 16 MiB");
            }
            // A lacing value below 255 ends a packet: 255, 255, 10 is one packet of 520 bytes. The
            // second such end closes the comment packet, so later pages are not read.
            if (lacing < 255 && ++packet > 1) return Done{};
        }
        at += 27 + segments + body;
    }
}

Outcome<VorbisCommentBlock> readOgg(const CallerStream& stream, Container container) {
    if (auto bounded = checkCommentPacketSize(stream); !bounded) return bounded.failure();
    OggFile ogg(stream, container);
    if (auto usable = ogg.usable(); !usable) return usable.failure();
    const TagLib::ByteVector packet = ogg.file().packet(1);
    // Fetching the packet reads further pages, so stream errors that arose since the first check
    // show up here.
    if (auto usable = ogg.usable(); !usable) return usable.failure();
    const std::string_view prefix = packetPrefix(container);
    if (packet.size() < prefix.size() || std::memcmp(packet.data(), prefix.data(), prefix.size()) != 0) {
        return fail("Invalid Ogg comment packet");
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
    auto block = parse_comment_data(ByteSpan(bytes + prefix.size(), packet.size() - prefix.size()), true);
    if (!block) return block;
    if (block->pictures.size() > 64) return fail(kInspectionBounds);
    return block;
}

Status writeOgg(const CallerStream& stream, Container container, const VorbisCommentBlock& block) {
    OggFile ogg(stream, container);
    if (auto usable = ogg.usable(); !usable) return usable;
    const std::string_view prefix = packetPrefix(container);
    const Bytes data = render_comment_data(block, true);
    TagLib::ByteVector packet(prefix.data(), static_cast<unsigned int>(prefix.size()));
    packet.append(TagLib::ByteVector(reinterpret_cast<const char*>(data.data()), static_cast<unsigned int>(data.size())));
    // Vorbis's own save would render TagLib's sorted comments over ours.
    ogg.file().setPacket(1, packet);
    const bool saved = ogg.file().TagLib::Ogg::File::save();
    // Asked before saved, so the caller learns the stream's own error, and even a save that
    // returned true fails if one was recorded.
    if (ogg.io().failure()) return fail(*ogg.io().failure());
    if (!saved) return fail("Ogg comment packet could not be written");
    return Done{};
}

}  // namespace

Outcome<VorbisCommentBlock> read_vorbis_comments(const CallerStream& stream, Container container) {
    if (!is_vorbis_tagged(container)) return fail(kNotVorbis);
    if (auto rewound = stream.rewind(); !rewound) return rewound.failure();
    if (container == Container::Flac) return readFlac(stream);
    return readOgg(stream, container);
}

Status write_vorbis_comments(const CallerStream& stream, Container container, const VorbisCommentBlock& block) {
    if (!is_vorbis_tagged(container)) return fail(kNotVorbis);
    if (auto rewound = stream.rewind(); !rewound) return rewound;
    if (container == Container::Flac) return writeFlac(stream, block);
    return writeOgg(stream, container, block);
}

}  // namespace tagsmith::media
