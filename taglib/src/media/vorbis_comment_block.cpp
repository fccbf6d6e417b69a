/*
 * Converts a comment block between its bytes and a VorbisCommentBlock, and likewise the picture
 * body that a comment carries as base64. parse_comment_data passes picture comments on to
 * parse_picture_block, and render_comment_data goes the other way through render_picture_block,
 * writing pictures behind all other comments. Both parsers read through Reader, so a length that
 * runs past the data ends in a failure instead of a read out of bounds. generic_tag_of then maps a
 * parsed block to the item-kind model.
 */
#include "media/vorbis_comment_block.h"
#include "unicode/ascii_case.h"

#include "base64/base64.h"
#include "rich/picture_record.h"

namespace tagsmith::media {

namespace {

constexpr const char* kTruncated = "Truncated Vorbis comment block";
constexpr std::string_view kPictureName = "METADATA_BLOCK_PICTURE";

// A cursor over bytes it does not own, which must outlive it. A read that does not fit returns
// false and leaves both the position and the output as they were, so reads can be chained with ||
// and stop at the first failure.
class Reader {
public:
    explicit Reader(ByteSpan data) : data_(data) {}
    bool u32le(uint32_t& out) {
        if (left() < 4) return false;
        // Each byte is widened before the shift, so a top byte of 128 or more does not run into
        // the sign bit of an int. The bytes 10 00 00 00 in hex give 16.
        out = uint32_t(data_[at_]) | uint32_t(data_[at_ + 1]) << 8 | uint32_t(data_[at_ + 2]) << 16 |
              uint32_t(data_[at_ + 3]) << 24;
        at_ += 4;
        return true;
    }
    bool u32be(uint32_t& out) {
        if (left() < 4) return false;
        out = uint32_t(data_[at_]) << 24 | uint32_t(data_[at_ + 1]) << 16 | uint32_t(data_[at_ + 2]) << 8 |
              data_[at_ + 3];
        at_ += 4;
        return true;
    }
    bool text(uint32_t length, std::string& out) {
        if (left() < length) return false;
        out.assign(reinterpret_cast<const char*>(data_.data() + at_), length);
        at_ += length;
        return true;
    }
    size_t left() const { return data_.size() - at_; }
    ByteSpan rest() const { return data_.subspan(at_); }
    void skip(size_t n) { at_ += n; }

private:
    ByteSpan data_;
    size_t at_ = 0;
};

void putLe(Bytes& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void putBe(Bytes& out, uint32_t n) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

void putText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Outcome<VorbisCommentBlock> parse_comment_data(ByteSpan data, bool pictureComments) {
    Reader in(data);
    VorbisCommentBlock block;
    uint32_t length = 0, count = 0;
    if (!in.u32le(length) || !in.text(length, block.vendor) || !in.u32le(count)) return fail(kTruncated);
    // Each comment needs at least its length field.
    if (count > in.left() / 4) return fail(kTruncated);
    block.comments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string entry;
        if (!in.u32le(length) || !in.text(length, entry)) return fail(kTruncated);
        const size_t equals = entry.find('=');
        // Splits at the first '=', so a value may contain more of them: "A=b=c" gives name "A" and
        // value "b=c". An entry without one becomes a name with an empty value.
        VorbisComment comment{entry.substr(0, equals), equals == std::string::npos ? "" : entry.substr(equals + 1)};
        if (pictureComments && unicode::equalsIgnoringAsciiCase(comment.name, kPictureName)) {
            auto body = base64::decodeCanonical(comment.value);
            // The empty failure only gives both branches one type; its text is not used. A picture
            // comment that does not decode or parse falls through and stays an ordinary comment,
            // so its text survives a rewrite.
            auto picture = body ? parse_picture_block(*body) : Outcome<VorbisPicture>(fail(""));
            if (picture) {
                block.pictures.push_back(std::move(*picture));
                continue;
            }
        }
        block.comments.push_back(std::move(comment));
    }
    // Whatever follows the last comment is kept byte for byte, so that rendering can put it back.
    const ByteSpan rest = in.rest();
    block.trailer.assign(rest.begin(), rest.end());
    return block;
}

Bytes render_comment_data(const VorbisCommentBlock& block, bool pictureComments) {
    Bytes out;
    putLe(out, static_cast<uint32_t>(block.vendor.size()));
    putText(out, block.vendor);
    // This must match the number of entries written below. When pictureComments is false the
    // block's pictures are neither counted nor written, so the caller has to store them elsewhere.
    const size_t count = block.comments.size() + (pictureComments ? block.pictures.size() : 0);
    putLe(out, static_cast<uint32_t>(count));
    for (const auto& comment : block.comments) {
        // The length covers the name, the '=' and the value: "TITLE=Song" gives 5 + 1 + 4 = 10.
        putLe(out, static_cast<uint32_t>(comment.name.size() + 1 + comment.value.size()));
        putText(out, comment.name);
        out.push_back('=');
        putText(out, comment.value);
    }
    if (pictureComments) {
        for (const auto& picture : block.pictures) {
            const std::string encoded = base64::encode(render_picture_block(picture));
            putLe(out, static_cast<uint32_t>(kPictureName.size() + 1 + encoded.size()));
            putText(out, kPictureName);
            out.push_back('=');
            putText(out, encoded);
        }
    }
    out.insert(out.end(), block.trailer.begin(), block.trailer.end());
    return out;
}

Outcome<VorbisPicture> parse_picture_block(ByteSpan body) {
    Reader in(body);
    VorbisPicture picture;
    uint32_t type = 0, length = 0;
    // The order of the tests is the order of the fields, and length is reused for each variable
    // part. The last test only compares, so the image bytes can be copied straight from the body
    // afterwards. Bytes behind the image are ignored.
    if (!in.u32be(type) || !in.u32be(length) || !in.text(length, picture.picture.mime) || !in.u32be(length) ||
        !in.text(length, picture.picture.description) || !in.u32be(picture.width) || !in.u32be(picture.height) ||
        !in.u32be(picture.depth) || !in.u32be(picture.colours) || !in.u32be(length) || in.left() < length) {
        return fail("Truncated FLAC picture");
    }
    // The picture type is 32 bits here; the model keeps the byte.
    picture.picture.type = static_cast<uint8_t>(type);
    const ByteSpan data = in.rest().first(length);
    picture.picture.data.assign(data.begin(), data.end());
    return picture;
}

// Writes the fields in the order parse_picture_block reads them; the two must change together.
Bytes render_picture_block(const VorbisPicture& picture) {
    Bytes out;
    putBe(out, picture.picture.type);
    putBe(out, static_cast<uint32_t>(picture.picture.mime.size()));
    putText(out, picture.picture.mime);
    putBe(out, static_cast<uint32_t>(picture.picture.description.size()));
    putText(out, picture.picture.description);
    putBe(out, picture.width);
    putBe(out, picture.height);
    putBe(out, picture.depth);
    putBe(out, picture.colours);
    putBe(out, static_cast<uint32_t>(picture.picture.data.size()));
    out.insert(out.end(), picture.picture.data.begin(), picture.picture.data.end());
    return out;
}

Outcome<VorbisPicture> with_picture_information(const Picture& picture) {
    // The dimensions come from the image data and its MIME type, so an image that cannot be
    // measured is refused here, before a block is built.
    auto size = rich::picture_size(picture.data, picture.mime);
    if (!size) return fail("Unsupported picture format");
    return VorbisPicture{picture, static_cast<uint32_t>(size->width), static_cast<uint32_t>(size->height), size->depth, 0};
}

MediaTag generic_tag_of(const VorbisCommentBlock& block) {
    MediaTag tag;
    tag.type = TagType::VorbisComments;
    tag.items.reserve(block.comments.size());
    for (const auto& comment : block.comments) {
        auto kind = vorbis_kind(comment.name);
        // A name that maps to no kind is kept as the native name of an Unknown item. For a known
        // kind the spelling is dropped, so it can be recovered only from the block itself.
        tag.items.push_back({kind.value_or(ItemKind::Unknown), kind ? std::string() : comment.name, true, comment.value});
    }
    // Only the picture proper is copied; width, height, depth and colours stay behind in the
    // block.
    for (const auto& picture : block.pictures) tag.pictures.push_back(picture.picture);
    return tag;
}

}  // namespace tagsmith::media
