/*
 * Turns the text bytes of frames into UTF-8 and back. decodeTrimmedText and decodeId3Text settle
 * empty bytes, the latter also a missing byte-order mark, before decodeTextPayload picks the
 * conversion by encoding. splitAtTerminator works on the raw bytes before decoding, and
 * decodeId3TextList alternates the two over a run of values. encodeTextFrame goes the other way,
 * through appendUtf16le for UTF-16.
 */
#include "lib/id3_text.h"

#include <algorithm>
#include <string_view>

#include "unicode/code_points.h"

namespace tagsmith::lib {

namespace {

bool hasByteOrderMark(ByteSpan b) { return b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)); }

Outcome<std::string> decodeUtf16(ByteSpan b, bool bigEndian) {
    // decodeUtf16Units would silently skip an odd last byte, so it is refused here.
    if (b.size() % 2 != 0) return fail("Odd-length UTF-16 ID3 text");
    auto text = decodeUtf16Units(b, bigEndian);
    if (!text) return fail("Invalid UTF-16 ID3 text");
    return std::move(*text);
}

}  // namespace

std::optional<std::string> decodeUtf16Units(ByteSpan b, bool bigEndian) {
    std::string out;
    out.reserve(b.size());
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        auto unitAt = [&](size_t k) {
            return bigEndian ? static_cast<uint32_t>(b[k] << 8 | b[k + 1]) : static_cast<uint32_t>(b[k + 1] << 8 | b[k]);
        };
        uint32_t unit = unitAt(i);
        // A low surrogate is consumed together with its high one, so meeting it here means it is
        // unpaired.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= b.size()) return std::nullopt;
            uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hex.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low surrogate; the loop's own step covers the high one.
            i += 2;
        }
        unicode::appendUtf8(out, unit);
    }
    return out;
}

Outcome<std::string> decodeTextPayload(ByteSpan b, uint8_t encoding) {
    std::string text;
    switch (encoding) {
    case 0:
        // Latin-1 bytes equal their code points, so E9 becomes the two bytes C3 A9.
        for (uint8_t byte : b) unicode::appendUtf8(text, byte);
        break;
    case 1: {
        if (!hasByteOrderMark(b)) return fail("UTF-16 ID3 text requires a BOM");
        // The mark sets the byte order and is cut off, so it does not reach the text.
        auto decoded = decodeUtf16(b.subspan(2), b[0] == 0xFE);
        if (!decoded) return decoded;
        text = std::move(*decoded);
        break;
    }
    case 2: {
        auto decoded = decodeUtf16(b, true);
        if (!decoded) return decoded;
        text = std::move(*decoded);
        break;
    }
    case 3:
        text.assign(reinterpret_cast<const char*>(b.data()), b.size());
        if (!unicode::isValidUtf8(text)) return fail("Invalid UTF-8 ID3 text");
        break;
    default: return fail("Unsupported ID3 text encoding");
    }
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

Outcome<std::string> decodeTrimmedText(ByteSpan b, uint8_t encoding) {
    // Some taggers leave a UTF-16 value or descriptor completely empty, without a mark.
    if (b.empty() && encoding <= 3) return std::string();
    auto text = decodeTextPayload(b, encoding);
    if (!text) return text;
    return std::string(unicode::trimWhiteSpace(*text));
}

Outcome<std::string> decodeId3Text(ByteSpan b, uint8_t encoding, ByteSpan context) {
    if (encoding > 3) return fail("Unsupported ID3 text encoding");
    if (b.empty()) return std::string();
    // When neither has a mark, decodeTextPayload below refuses the text.
    if (encoding == 1 && !hasByteOrderMark(b) && hasByteOrderMark(context)) {
        Bytes marked{context[0], context[1]};
        marked.insert(marked.end(), b.begin(), b.end());
        return decodeTextPayload(marked, 1);
    }
    return decodeTextPayload(b, encoding);
}

Outcome<TerminatedText> splitAtTerminator(ByteSpan b, uint8_t encoding) {
    const size_t unit = (encoding == 1 || encoding == 2) ? 2 : 1;
    // Steps by whole units: in 41 00 00 01 00 00 the zeros at offsets 1 and 2 belong to two
    // different characters, and the cut is at offset 4.
    for (size_t i = 0; i + unit <= b.size(); i += unit) {
        if (b[i] == 0 && (unit == 1 || b[i + 1] == 0)) return TerminatedText{b.first(i), b.subspan(i + unit)};
    }
    return fail("Missing text terminator");
}

Outcome<std::vector<std::string>> decodeId3TextList(ByteSpan values, uint8_t encoding, ByteSpan description) {
    constexpr size_t kMaxTerminatedValues = 65537;
    // Declared outside the branch because values, and every piece cut from it, may view these
    // bytes until the function returns.
    Bytes marked;
    if (encoding == 1 && !hasByteOrderMark(values) && hasByteOrderMark(description)) {
        marked = {description[0], description[1]};
        marked.insert(marked.end(), values.begin(), values.end());
        values = marked;
    }
    std::vector<std::string> list;
    for (ByteSpan rest = values;;) {
        auto piece = splitAtTerminator(rest, encoding);
        // With values as context, later pieces without a mark take the one at the start of the
        // run, whether its own or borrowed.
        auto text = decodeId3Text(piece ? piece->text : rest, encoding, values);
        if (!text) return text.failure();
        list.push_back(std::move(*text));
        // For single-byte encodings, "A" 00 "B" 00 gives two values, while "A" 00 00 gives "A" and
        // an empty one.
        if (!piece || piece->rest.empty()) return list;
        // Reached only when bytes remain, so exactly 65537 terminated values still pass.
        if (list.size() >= kMaxTerminatedValues) return fail("Too many text values");
        rest = piece->rest;
    }
}

void appendUtf16le(Bytes& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = unicode::nextCodePoint(text, i);
        auto unit = [&](uint32_t u) {
            out.push_back(static_cast<uint8_t>(u & 0xFF));
            out.push_back(static_cast<uint8_t>(u >> 8));
        };
        if (cp >= 0x10000) {
            // The reverse of decoding: 1F600 less 10000 is F600, whose upper bits give D83D and
            // lower ten bits DE00.
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

Bytes encodeTextFrame(std::string_view text, int version) {
    if (version == 4) {
        Bytes out(text.size() + 1);
        out[0] = 3;
        std::copy(text.begin(), text.end(), out.begin() + 1);
        return out;
    }
    Bytes out{1, 0xFF, 0xFE};
    appendUtf16le(out, text);
    return out;
}

}  // namespace tagsmith::lib
