/*
 * Turns one tag frame into text a person can read in a report. readableText decodes comments,
 * lyrics and text frames, and returns a failure for other ids and for text that does not decode.
 * previewFrame replaces that failure with a byte count, so its caller has no error to handle, and
 * then cuts long text between characters.
 */
#include "compat/frame_preview.h"

#include "compat/text_encoding.h"
#include "failure/outcome.h"
#include "lib/id3_text.h"
#include "unicode/code_points.h"

namespace tagsmith::compat {

namespace {

Outcome<std::string> readableText(const lib::Id3FrameRecord& frame) {
    const std::string& id = frame.id;
    const bool comment = (id == "COMM" || id == "USLT") && frame.body.size() >= 4;
    const bool text = !id.empty() && (id[0] == 'T' || id == "IPLS");
    // The message is empty because previewFrame drops it. A COMM or USLT body under four bytes
    // also ends here, being too short for its fixed fields.
    if ((!comment && !text) || frame.body.empty()) return fail("");
    const uint8_t e = frame.body[0];
    // COMM and USLT hold a three-byte language code after the encoding byte, so their text starts
    // at 4, otherwise at 1.
    ByteSpan area = ByteSpan(frame.body).subspan(comment ? 4 : 1);
    if (id == "TXXX" || comment) {
        auto parts = lib::splitAtTerminator(area, e);
        if (!parts) return parts.failure();
        auto description = lib::decodeId3Text(parts->text, e, area);
        if (!description) return description;
        if (comment) {
            auto body = lib::decodeId3Text(parts->rest, e, parts->text);
            if (!body) return body;
            return *description + "\n" + *body;
        }
        auto values = lib::decodeId3TextList(parts->rest, e, parts->text);
        if (!values) return values.failure();
        return *description + "\n" + joinTexts(*values, '\n');
    }
    auto values = lib::decodeId3TextList(area, e, {});
    if (!values) return values.failure();
    return joinTexts(*values, '\n');
}

}  // namespace

FramePreview previewFrame(const lib::Id3FrameRecord& frame) {
    FramePreview preview;
    auto text = readableText(frame);
    if (!text) {
        preview.text = std::to_string(frame.body.size()) + " encoded bytes; original raw frame";
        return preview;
    }
    preview.text = std::move(*text);
    // Only a text longer in bytes than the limit can be longer in characters.
    if (preview.text.size() > kPreviewCharacters) {
        size_t i = 0, count = 0;
        while (i < preview.text.size() && count < kPreviewCharacters) {
            unicode::nextCodePoint(preview.text, i);
            ++count;
        }
        // Bytes left over mean the character limit stopped the loop. 40,000 two-byte characters
        // make 80,000 bytes and enter this block, but the loop reaches their end and nothing is
        // cut.
        if (i < preview.text.size()) {
            preview.text.resize(i);
            preview.limited = true;
        }
    }
    return preview;
}

}  // namespace tagsmith::compat
