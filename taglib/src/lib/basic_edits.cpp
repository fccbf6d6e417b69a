/*
 * Rewrites a tag with new values for the basic fields. applyBasicEdits checks all edits first,
 * then copies the raw bytes of the frames that stay, and last appends the new frames in the order
 * of kBasicFields. Untouched frames thus keep their bytes and their order, while an edited field
 * moves to the end. The result has a fresh header without flags and no added padding.
 */
#include "lib/basic_edits.h"

#include <array>
#include <string>
#include <string_view>

#include "lib/basic_fields_reader.h"
#include "lib/comment_frame.h"
#include "lib/frame_writer.h"
#include "lib/id3_header.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"
#include "unicode/code_points.h"

namespace tagsmith::lib {

namespace {

struct BasicField {
    const char* key;
    const char* id;  // year: TYER in ID3v2.3 tags
};
constexpr std::array<BasicField, 7> kBasicFields = {{{"title", "TIT2"},
                                                     {"artist", "TPE1"},
                                                     {"album", "TALB"},
                                                     {"year", "TDRC"},
                                                     {"track", "TRCK"},
                                                     {"genre", "TCON"},
                                                     {"comment", "COMM"}}};

bool isBasicKey(std::string_view key) {
    for (const auto& field : kBasicFields)
        if (key == field.key) return true;
    return false;
}

// A comment with a descriptor is someone else's; only the plain one is ours.
Outcome<bool> isPlainComment(const Id3FrameRecord& frame) {
    auto parts = parseCommentFrame(frame.body);
    if (!parts) return parts.failure();
    auto descriptor = decodeTrimmedText(parts->descriptor, parts->encoding);
    if (!descriptor) return descriptor.failure();
    return descriptor->empty();
}

Bytes commentBody(std::string_view text, int version) {
    // The encoded text begins with its encoding byte. A COMM body needs the language and
    // descriptor between that byte and the text, so the two parts are split and joined again
    // below.
    const Bytes encoded = encodeTextFrame(text, version);
    // The empty descriptor: a byte order mark and a two-byte terminator in
    // UTF-16, one zero byte in UTF-8.
    Bytes body = version == 3 ? Bytes{encoded[0], 'e', 'n', 'g', 0xFF, 0xFE, 0, 0} : Bytes{encoded[0], 'e', 'n', 'g', 0};
    body.insert(body.end(), encoded.begin() + 1, encoded.end());
    return body;
}

}  // namespace

Outcome<Bytes> applyBasicEdits(const ParsedId3Tag& tag, const structured::Value& edits) {
    for (const auto& [key, value] : edits.items()) {
        if (!isBasicKey(key)) return fail("Unknown metadata field: " + key);
        if (!value.is_string()) return fail("Metadata fields must be strings");
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > kMaxBasicFieldBytes || text.find('\0') != std::string::npos)
            return fail("Metadata field exceeds bounds or contains NUL");
    }

    Bytes frames;
    for (const auto& frame : tag.frames) {
        const char* field = basicFieldName(frame.id);
        bool drop = field && edits.contains(field);
        if (drop && frame.id == "COMM") {
            auto plain = isPlainComment(frame);
            // When the comment is edited, a COMM frame that cannot be read fails the whole edit,
            // since it is unknown whether it should be replaced.
            if (!plain) return plain.failure();
            drop = *plain;
        }
        if (!drop) frames.insert(frames.end(), frame.raw.begin(), frame.raw.end());
    }
    for (const auto& field : kBasicFields) {
        const structured::Value* value = structured::findMember(edits, field.key);
        if (!value) continue;
        const std::string_view text = unicode::trimWhiteSpace(value->get_ref<const std::string&>());
        // The old frame is already gone at this point, so an empty or blank value deletes the
        // field.
        if (text.empty()) continue;
        const std::string_view id = field.id == std::string_view("TDRC") && tag.version == 3 ? "TYER" : field.id;
        const Bytes body = id == "COMM" ? commentBody(text, tag.version) : encodeTextFrame(text, tag.version);
        appendFrame(frames, id, body, 0, tag.version);
    }
    // This bound also keeps the cast to 32 bits below from losing anything. The size leaves out
    // the header: 300 frame bytes are written as 00 00 02 2C.
    if (frames.size() > kMaxTagBody) return fail("Rewritten tag exceeds the 16 MiB limit");

    Bytes out{'I', 'D', '3', static_cast<uint8_t>(tag.version), 0, 0};
    appendSyncsafe(out, static_cast<uint32_t>(frames.size()));
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

}  // namespace tagsmith::lib
