/*
 * Converts one frame into drafts, each an id and an unencoded body, or refuses with a reason that
 * the planner shows as an issue. convertFrame sorts frames by id: opaque bodies are copied,
 * structured ones go through StructuredRewriter, custom text and credits have their own
 * converters, and other ids must be text frames of the target version. Text is decoded from the
 * source encoding and encoded in the target one. Value rules are applied to ordinary text between
 * those two steps.
 */
#include "compat/frame_conversion.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "compat/text_encoding.h"
#include "lib/id3_text.h"

namespace tagsmith::compat {

namespace {

using namespace std::string_view_literals;

template <size_t N>
bool listed(const std::array<std::string_view, N>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// These bodies have no text in a selectable encoding that would need rewriting, so they are copied
// byte for byte.
constexpr std::array kOpaque = {"AENC"sv, "ENCR"sv, "ETCO"sv, "GRID"sv, "MCDI"sv, "MLLT"sv, "PCNT"sv, "POPM"sv, "POSS"sv,
                                "PRIV"sv, "RBUF"sv, "RVRB"sv, "SYTC"sv, "UFID"sv, "WCOM"sv, "WCOP"sv, "WOAF"sv, "WOAR"sv,
                                "WOAS"sv, "WORS"sv, "WPAY"sv, "WPUB"sv};
constexpr std::array kStructured = {"APIC"sv, "COMM"sv, "USLT"sv, "USER"sv, "WXXX"sv, "GEOB"sv, "SYLT"sv, "OWNE"sv, "COMR"sv};
// The two text lists name the ids allowed in the output and are searched after mapping. TSIZ, for
// example, is only in the version 3 list, so converting it to version 4 is refused, while TYER
// passes because it has become TDRC.
constexpr std::array kTextV3 = {"TALB"sv, "TBPM"sv, "TCOM"sv, "TCON"sv, "TCOP"sv, "TDAT"sv, "TDLY"sv, "TENC"sv, "TEXT"sv, "TFLT"sv,
                                "TIME"sv, "TIT1"sv, "TIT2"sv, "TIT3"sv, "TKEY"sv, "TLAN"sv, "TLEN"sv, "TMED"sv, "TOAL"sv, "TOFN"sv,
                                "TOLY"sv, "TOPE"sv, "TORY"sv, "TOWN"sv, "TPE1"sv, "TPE2"sv, "TPE3"sv, "TPE4"sv, "TPOS"sv, "TPUB"sv,
                                "TRCK"sv, "TRDA"sv, "TRSN"sv, "TRSO"sv, "TSIZ"sv, "TSRC"sv, "TSSE"sv, "TYER"sv};
constexpr std::array kTextV4 = {"TALB"sv, "TBPM"sv, "TCOM"sv, "TCON"sv, "TCOP"sv, "TDEN"sv, "TDLY"sv, "TDOR"sv, "TDRC"sv,
                                "TDRL"sv, "TDTG"sv, "TENC"sv, "TEXT"sv, "TFLT"sv, "TIPL"sv, "TIT1"sv, "TIT2"sv, "TIT3"sv,
                                "TKEY"sv, "TLAN"sv, "TLEN"sv, "TMCL"sv, "TMED"sv, "TMOO"sv, "TOAL"sv, "TOFN"sv, "TOLY"sv,
                                "TOPE"sv, "TOWN"sv, "TPE1"sv, "TPE2"sv, "TPE3"sv, "TPE4"sv, "TPOS"sv, "TPRO"sv, "TPUB"sv,
                                "TRCK"sv, "TRSN"sv, "TRSO"sv, "TSOA"sv, "TSOP"sv, "TSOT"sv, "TSRC"sv, "TSSE"sv, "TSST"sv};

// Ids without a counterpart come back unchanged, as do all ids when source and target version are
// equal; the text lists then decide whether they may stay.
std::string_view mappedId(std::string_view id, int s, int t) {
    if (s == 3 && t == 4) {
        if (id == "IPLS") return "TIPL";
        if (id == "TYER") return "TDRC";
        if (id == "TORY") return "TDOR";
    } else if (s == 4 && t == 3) {
        if (id == "TIPL") return "IPLS";
        if (id == "TDRC") return "TYER";
        if (id == "TDOR") return "TORY";
    }
    return id;
}

// Taking the Outcome itself lets callers pass an encoder's result straight in, and a failure is
// handed on unchanged.
Outcome<std::vector<FrameDraft>> single(std::string_view id, Outcome<Bytes> body) {
    if (!body) return body.failure();
    return std::vector<FrameDraft>{FrameDraft{std::string(id), std::move(*body)}};
}

// Re-encodes the strings of a structured frame body and copies everything else.
class StructuredRewriter {
public:
    // The body must not be empty, because its first byte is read as the source encoding;
    // convertFrame checks this. The output starts with the target encoding at once, so each layout
    // begins after that byte.
    StructuredRewriter(ByteSpan body, uint8_t target) : rest_(body.subspan(1)), source_(body[0]), target_(target) {
        out_.push_back(target);
    }

    bool atEnd() const { return rest_.empty(); }
    size_t left() const { return rest_.size(); }

    // There is no bounds check here: callers must make sure that at least n bytes are left.
    void copy(size_t n) {
        out_.insert(out_.end(), rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(n));
        rest_ = rest_.subspan(n);
    }

    // A zero-terminated Latin-1 field copied as bytes, with one zero byte.
    Status latin1Field() {
        // A single zero byte ends the field whatever the frame's encoding is, because these fields
        // are Latin-1 even in a UTF-16 frame.
        auto it = std::find(rest_.begin(), rest_.end(), uint8_t{0});
        if (it == rest_.end()) return fail("Missing text terminator");
        copy(static_cast<size_t>(it - rest_.begin()) + 1);
        return Done{};
    }

    // A string in the source encoding up to its terminator, written in the target one with its terminator.
    Status terminatedString() {
        auto parts = lib::splitAtTerminator(rest_, source_);
        if (!parts) return parts.failure();
        // The terminator is not part of parts->text; write adds one of the width the target
        // encoding needs.
        auto status = write(parts->text, true);
        rest_ = parts->rest;
        return status;
    }

    // The string that runs to the end of the body, written without terminator.
    Status finalString() {
        auto status = write(rest_, false);
        rest_ = {};
        return status;
    }

    // Moves the output away, so it has to be the last call on the rewriter.
    Bytes take() { return std::move(out_); }

private:
    Status write(ByteSpan bytes, bool terminated) {
        // A later UTF-16 string without its own mark takes the byte order of the frame's first string.
        if (context_.empty()) context_ = bytes;
        // A first string without any bytes leaves the context empty, so the next string that has
        // bytes supplies it.
        auto text = lib::decodeId3Text(bytes, source_, context_);
        if (!text) return text.failure();
        auto encoded = terminated ? encodeTextTerminated(target_, *text) : encodeText(target_, *text);
        if (!encoded) return encoded.failure();
        out_.insert(out_.end(), encoded->begin(), encoded->end());
        return Done{};
    }

    // This is a view into the source body, which must outlive the rewriter; it shrinks from the
    // front as fields are consumed.
    ByteSpan rest_;
    ByteSpan context_;
    uint8_t source_;
    uint8_t target_;
    Bytes out_;
};

// Returns from the enclosing function on failure. The do/while form makes it one statement, so it
// can follow an if without braces, as for USER below.
#define TRY(expr)                            \
    do {                                     \
        auto status_ = (expr);               \
        if (!status_) return status_.failure(); \
    } while (0)

// Each branch walks the fields of its frame in stored order, and every fixed-size copy follows a
// length check. Pictures, objects and other trailing data are copied without decoding.
Outcome<Bytes> rewriteStructured(std::string_view id, ByteSpan body, uint8_t target) {
    StructuredRewriter w(body, target);
    if (id == "COMM" || id == "USLT" || id == "USER") {
        // Four bytes are the encoding and a three-letter language. USER has no description, so its
        // text follows directly.
        if (body.size() < 4) return fail("Truncated language text");
        w.copy(3);
        if (id != "USER") TRY(w.terminatedString());
        TRY(w.finalString());
    } else if (id == "APIC") {
        TRY(w.latin1Field());
        if (w.atEnd()) return fail("Missing picture type");
        w.copy(1);
        TRY(w.terminatedString());
        w.copy(w.left());
    } else if (id == "WXXX") {
        TRY(w.terminatedString());
        // The address after the description is not in the frame's encoding and is therefore copied
        // as bytes.
        w.copy(w.left());
    } else if (id == "GEOB") {
        TRY(w.latin1Field());
        TRY(w.terminatedString());
        TRY(w.terminatedString());
        w.copy(w.left());
    } else if (id == "SYLT") {
        // Six bytes are the encoding, three for the language, one for the timestamp format and one
        // for the content type; the first has already been consumed.
        if (body.size() < 6) return fail("Truncated synchronized lyrics");
        w.copy(5);
        TRY(w.terminatedString());
        // Each round takes one text and its four-byte timestamp. No entries at all is accepted,
        // but a text without a full timestamp is refused.
        while (!w.atEnd()) {
            TRY(w.terminatedString());
            if (w.left() < 4) return fail("Truncated lyrics timestamp");
            w.copy(4);
        }
    } else if (id == "OWNE") {
        TRY(w.latin1Field());
        if (w.left() < 8) return fail("Truncated ownership date");
        w.copy(8);
        TRY(w.finalString());
    } else {  // COMR
        TRY(w.latin1Field());
        if (w.left() < 8) return fail("Truncated commercial date");
        w.copy(8);
        TRY(w.latin1Field());
        if (w.atEnd()) return fail("Missing receipt type");
        w.copy(1);
        TRY(w.terminatedString());
        TRY(w.terminatedString());
        // What is left is the optional logo with its type, copied as it is.
        w.copy(w.left());
    }
    return w.take();
}

#undef TRY

Outcome<std::vector<FrameDraft>> convertUserText(const lib::Id3FrameRecord& frame, const ConversionContext& c) {
    if (frame.body.empty()) return fail("Missing encoding");
    const uint8_t e = frame.body[0];
    const ByteSpan area = ByteSpan(frame.body).subspan(1);
    auto parts = lib::splitAtTerminator(area, e);
    if (!parts) return parts.failure();
    auto description = lib::decodeId3Text(parts->text, e, area);
    if (!description) return description.failure();
    // The description's bytes serve as context, so values without their own byte order mark can
    // follow the one used there.
    auto values = lib::decodeId3TextList(parts->rest, e, parts->text);
    if (!values) return values.failure();
    // Version 3 has room for one value. With "a" and "b" the frame is refused unless the word is
    // "first", which keeps "a"; a version 4 target keeps both, separated by a zero.
    if (c.target == 3 && values->size() > 1) {
        if (c.resolution != "first") return fail("ID3v2.3 custom text supports only one value");
        values->resize(1);
    }
    auto head = encodeTextTerminated(c.encoding, *description);
    if (!head) return head.failure();
    auto text = encodeText(c.encoding, joinTexts(*values, '\0'));
    if (!text) return text.failure();
    // The braces make a body of one byte holding the encoding; parentheses would give that many
    // zero bytes.
    Bytes body{c.encoding};
    body.insert(body.end(), head->begin(), head->end());
    body.insert(body.end(), text->begin(), text->end());
    return std::vector<FrameDraft>{FrameDraft{"TXXX", std::move(body)}};
}

Outcome<std::vector<FrameDraft>> convertCredits(const lib::Id3FrameRecord& frame, const ConversionContext& c) {
    const std::string& id = frame.id;
    if (id == "TMCL" && c.target == 3) return fail("Musician credits have no distinct ID3v2.3 frame");
    // True when exactly one of the two holds: IPLS belongs to version 3, TIPL and TMCL to version
    // 4. An IPLS in a version 4 tag is refused, and so is a TIPL in a version 3 tag.
    if ((id == "IPLS") != (c.source == 3)) return fail("Credit frame is not native to the source version");
    if (frame.body.empty()) return fail("Missing encoding");
    auto values = lib::decodeId3TextList(ByteSpan(frame.body).subspan(1), frame.body[0], {});
    if (!values) return values.failure();
    // The list alternates role and name, so three values would leave a role without its name.
    if (values->size() % 2 != 0) return fail("Involved-person entries must be role/name pairs");
    return single(mappedId(id, c.source, c.target), encodeTextBody(c.encoding, joinTexts(*values, '\0')));
}

}  // namespace

Outcome<std::vector<FrameDraft>> convertFrame(const lib::Id3FrameRecord& frame, const ConversionContext& c) {
    // Flags can mean that the body is compressed, encrypted or has extra bytes in front, so it is
    // not interpreted. This comes first and thus covers opaque frames too.
    if (frame.flags() != 0) return fail("Frame flags require an explicit archive or discard decision");
    const std::string& id = frame.id;
    if (listed(kOpaque, id)) return std::vector<FrameDraft>{FrameDraft{id, frame.body}};
    if (listed(kStructured, id)) {
        if (frame.body.empty()) return fail("Missing encoding");
        return single(id, rewriteStructured(id, frame.body, c.encoding));
    }
    if (id == "TXXX") return convertUserText(frame, c);
    if (id == "IPLS" || id == "TIPL" || id == "TMCL") return convertCredits(frame, c);
    const std::string_view target = mappedId(id, c.source, c.target);
    // The mapped id is tested here, while the value rules below receive the source id, since they
    // depend on what the frame was.
    if (!(c.target == 3 ? listed(kTextV3, target) : listed(kTextV4, target)))
        return fail("Frame has no supported representation in the target version");
    if (frame.body.empty()) return fail("Missing encoding");
    auto values = lib::decodeId3TextList(ByteSpan(frame.body).subspan(1), frame.body[0], {});
    if (!values) return values.failure();
    auto ruled = applyValueRules(id, c, std::move(*values));
    if (!ruled) return ruled.failure();
    // A rule may deliver finished drafts, with ids and bodies of their own; they then replace the
    // plain re-encoding under the mapped id.
    if (ruled->frames) return std::move(*ruled->frames);
    return single(target, encodeTextBody(c.encoding, joinTexts(ruled->values, '\0')));
}

}  // namespace tagsmith::compat
