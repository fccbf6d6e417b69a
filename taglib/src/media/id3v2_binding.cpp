/*
 * Reads the frames of an ID3v2 tag as generic items and pictures, and builds a complete new tag
 * from the difference between two such models. Both directions rest on one per-frame view:
 * generic_tag_of collects the views into a model, and rewrite_id3_tag views each frame again to
 * decide whether an edit replaces it. The "before" model should therefore come from the same
 * parsed tag. Frames that survive are copied raw, then frames for the changed kinds are appended,
 * then the pictures if they changed. A value that cannot be encoded makes the whole rewrite fail,
 * with no partial tag returned.
 */
#include "media/id3v2_binding.h"

#include <algorithm>

#include "compat/text_encoding.h"
#include "lib/comment_frame.h"
#include "lib/id3_header.h"
#include "lib/id3_text.h"
#include "lib/syncsafe.h"
#include "lib/user_text_frame.h"

namespace tagsmith::media {

namespace {

// Spare zero bytes added behind the frames when a tag outgrows its old body, so that a later small
// edit can fit without another move.
constexpr size_t kNewPadding = 1024;

// What one frame contributes: no item, one or several items, or one picture. A frame that cannot
// be decoded still leaves an Unknown item, so it stays visible in the model.
struct FrameView {
    std::vector<TagItem> items;
    std::optional<Picture> picture;
};

// Keeps "no readable text" apart from "empty text": without a value the flag is false and the text
// empty, with an empty value the flag is true.
TagItem unknown(const std::string& native, std::optional<std::string> text) {
    return {ItemKind::Unknown, native, text.has_value(), text.value_or("")};
}

// An empty body is a valid frame without values and gives an empty list; nullopt means that the
// text could not be decoded. viewFrame turns the second case into an Unknown item and the first
// into no item.
std::optional<std::vector<std::string>> textValues(const lib::Id3FrameRecord& frame) {
    if (frame.body.empty()) return std::vector<std::string>{};
    auto values = lib::decodeId3TextList(ByteSpan(frame.body).subspan(1), frame.body[0], ByteSpan());
    if (!values) return std::nullopt;
    return std::move(*values);
}

// Takes the body apart in stored order: encoding byte, MIME text, type byte, description, image
// data. A missing terminator or undecodable description gives nullopt, and viewFrame then lists
// the frame as Unknown.
std::optional<Picture> readPicture(const lib::Id3FrameRecord& frame) {
    const ByteSpan body(frame.body);
    if (body.size() < 2) return std::nullopt;
    const uint8_t encoding = body[0];
    // The MIME text ends with a single zero byte whatever the encoding byte says, hence the fixed
    // 0 here and the real encoding for the description below. The type byte must follow, so an
    // empty rest is refused.
    auto mime = lib::splitAtTerminator(body.subspan(1), 0);
    if (!mime || mime->rest.empty()) return std::nullopt;
    Picture picture;
    picture.mime.assign(mime->text.begin(), mime->text.end());
    picture.type = mime->rest[0];
    auto description = lib::splitAtTerminator(mime->rest.subspan(1), encoding);
    if (!description) return std::nullopt;
    auto text = lib::decodeTextPayload(description->text, encoding);
    if (!text) return std::nullopt;
    picture.description = std::move(*text);
    picture.data.assign(description->rest.begin(), description->rest.end());
    return picture;
}

// Splits at the first slash: "3/12" gives number "3" and total "12", "3" gives a number alone, and
// "/12" gives an empty number with total "12".
void addNumberAndTotal(FrameView& view, const std::string& value, ItemKind number, ItemKind total) {
    const size_t slash = value.find('/');
    view.items.push_back({number, {}, true, value.substr(0, slash)});
    if (slash != std::string::npos) view.items.push_back({total, {}, true, value.substr(slash + 1)});
}

FrameView viewFrame(const lib::Id3FrameRecord& frame) {
    FrameView view;
    if (frame.id == "APIC") {
        view.picture = readPicture(frame);
        if (!view.picture) view.items.push_back(unknown(frame.id, std::nullopt));
        return view;
    }
    if (frame.id == "TXXX") {
        auto decoded = lib::decodeTextValues(frame);
        if (!decoded) {
            view.items.push_back(unknown(frame.id, std::nullopt));
            return view;
        }
        // A description that maps to a kind yields one item per zero-separated value. An unmapped
        // one leaves the loop after its first value and is listed under "TXXX:" plus the
        // description.
        auto kind = id3_txxx_kind(decoded->description);
        size_t start = 0;
        const std::string& values = decoded->values;
        do {
            // The last value has no separator, so npos is clamped to the length. For "A", zero,
            // "B" the rounds cover 0 to 1 and 2 to 3, then start is 4 and the loop ends. An empty
            // text still gives one empty value.
            const size_t end = std::min(values.find('\0', start), values.size());
            std::string value = values.substr(start, end - start);
            if (kind) view.items.push_back({*kind, {}, true, std::move(value)});
            else view.items.push_back(unknown("TXXX:" + decoded->description, std::move(value)));
            start = end + 1;
        } while (start <= values.size() && kind);
        return view;
    }
    if (frame.id == "COMM") {
        auto comment = lib::parseCommentFrame(frame.body);
        auto descriptor = comment ? lib::decodeId3Text(comment->descriptor, comment->encoding, ByteSpan()) : Outcome<std::string>(fail(""));
        auto text = comment ? lib::decodeId3Text(comment->text, comment->encoding, comment->descriptor) : Outcome<std::string>(fail(""));
        // A comment counts as the generic Comment when its descriptor is empty. Comments with a
        // descriptor become Unknown items, so an edit of Comment leaves their frames in place.
        if (!descriptor || !text) view.items.push_back(unknown(frame.id, std::nullopt));
        else if (descriptor->empty()) view.items.push_back({ItemKind::Comment, {}, true, std::move(*text)});
        else view.items.push_back(unknown("COMM:" + *descriptor, std::move(*text)));
        return view;
    }
    auto kind = id3_text_kind(frame.id);
    // Frames whose id does not begin with T are not decoded as text and end up as Unknown without
    // a value.
    auto values = frame.id[0] == 'T' ? textValues(frame) : std::nullopt;
    if (!values) {
        view.items.push_back(unknown(frame.id, std::nullopt));
        return view;
    }
    for (auto& value : *values) {
        if (kind == ItemKind::TrackNumber) addNumberAndTotal(view, value, ItemKind::TrackNumber, ItemKind::TrackTotal);
        else if (kind == ItemKind::DiscNumber) addNumberAndTotal(view, value, ItemKind::DiscNumber, ItemKind::DiscTotal);
        else if (kind) view.items.push_back({*kind, {}, true, std::move(value)});
        else view.items.push_back(unknown(frame.id, std::move(value)));
    }
    return view;
}

// Kinds written by the generic layer, in the order their frames are added.
constexpr ItemKind kWritten[] = {
    ItemKind::TrackTitle, ItemKind::TrackArtist, ItemKind::AlbumTitle, ItemKind::RecordingDate, ItemKind::Year,
    ItemKind::TrackNumber, ItemKind::Genre, ItemKind::Comment, ItemKind::AlbumArtist, ItemKind::Composer,
    ItemKind::Conductor, ItemKind::Lyricist, ItemKind::Publisher, ItemKind::CopyrightMessage, ItemKind::Language,
    ItemKind::DiscNumber, ItemKind::Isrc, ItemKind::InitialKey, ItemKind::IntegerBpm, ItemKind::ContentGroup,
    ItemKind::TrackSubtitle, ItemKind::CatalogNumber, ItemKind::Barcode,
};

// A number and its total share one frame.
ItemKind frameOwner(ItemKind kind) {
    // Lets a total find its number in the list of changed kinds, which holds the number and not
    // the total.
    if (kind == ItemKind::TrackTotal) return ItemKind::TrackNumber;
    if (kind == ItemKind::DiscTotal) return ItemKind::DiscNumber;
    return kind;
}

// Separates values with a zero byte, the form viewFrame splits again. The explicit one-character
// string is needed because a "\0" literal would convert to an empty string.
std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) text += (i ? std::string(1, '\0') : std::string()) + values[i];
    return text;
}

// ID3v2 encoding bytes: 3 is UTF-8, which exists from ID3v2.4 on, and 1 is UTF-16 with a byte
// order mark for the earlier versions.
uint8_t textEncoding(int version) { return version == 4 ? 3 : 1; }

// Builds the body without its frame header. Numbers are joined with their total, so "3" and "12"
// become "3/12"; other kinds carry their whole value list in one frame.
Outcome<Bytes> frameBody(ItemKind kind, const MediaTag& after, int version) {
    const uint8_t encoding = textEncoding(version);
    if (kind == ItemKind::TrackNumber || kind == ItemKind::DiscNumber) {
        const ItemKind total = kind == ItemKind::TrackNumber ? ItemKind::TrackTotal : ItemKind::DiscTotal;
        std::string text = after.first(kind);
        if (after.has(total)) text += "/" + after.first(total);
        return lib::encodeTextFrame(text, version);
    }
    const std::string text = joined(after.texts(kind));
    const Id3Binding binding = id3_binding(kind);
    if (binding.frame == "COMM") {
        // The language is written as XXX. The empty description that follows still needs its
        // terminator, and being empty is what makes viewFrame read the frame back as Comment.
        Bytes body{encoding, 'X', 'X', 'X'};
        auto description = compat::encodeTextTerminated(encoding, "");
        auto value = compat::encodeText(encoding, text);
        if (!description || !value) return fail("Comment is not writable in this format");
        body.insert(body.end(), description->begin(), description->end());
        body.insert(body.end(), value->begin(), value->end());
        return body;
    }
    if (binding.frame == "TXXX") {
        Bytes body{encoding};
        auto description = compat::encodeTextTerminated(encoding, binding.txxx);
        auto value = compat::encodeText(encoding, text);
        if (!description || !value) return fail("User text is not writable in this format");
        body.insert(body.end(), description->begin(), description->end());
        body.insert(body.end(), value->begin(), value->end());
        return body;
    }
    return lib::encodeTextFrame(text, version);
}

// The counterpart of readPicture, field for field; a change of layout in one has to be made in the
// other.
Outcome<Bytes> pictureBody(const Picture& picture, int version) {
    const uint8_t encoding = textEncoding(version);
    Bytes body{encoding};
    body.insert(body.end(), picture.mime.begin(), picture.mime.end());
    body.push_back(0);
    body.push_back(picture.type);
    auto description = compat::encodeTextTerminated(encoding, picture.description);
    if (!description) return description;
    body.insert(body.end(), description->begin(), description->end());
    body.insert(body.end(), picture.data.begin(), picture.data.end());
    return body;
}

void appendFrame(Bytes& out, std::string_view id, const Bytes& body, int version) {
    out.insert(out.end(), id.begin(), id.end());
    const auto size = static_cast<uint32_t>(body.size());
    // ID3v2.4 stores seven bits per size byte, ID3v2.3 plain big-endian bytes. A body of 200 bytes
    // is 00 00 01 48 in the first and 00 00 00 C8 in the second; below 128 both look the same.
    if (version == 4) {
        lib::appendSyncsafe(out, size);
    } else {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
    }
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

MediaTag generic_tag_of(const lib::ParsedId3Tag& tag) {
    MediaTag generic;
    generic.type = TagType::Id3v2;
    for (const auto& frame : tag.frames) {
        FrameView view = viewFrame(frame);
        for (auto& item : view.items) generic.items.push_back(std::move(item));
        if (view.picture) generic.pictures.push_back(std::move(*view.picture));
    }
    return generic;
}

Outcome<Bytes> rewrite_id3_tag(const lib::ParsedId3Tag& tag, const MediaTag& before, const MediaTag& after) {
    // An existing tag keeps its version because its raw frames are copied with sizes coded for
    // that version. A file without a tag gets ID3v2.4.
    const int version = tag.tagSize == 0 ? 4 : tag.version;
    std::vector<ItemKind> changed;
    for (ItemKind kind : kWritten) {
        // Totals are compared along with their number: going from "3/12" to "3/13" leaves the
        // number's text equal, and the edit would otherwise be lost.
        const bool differs = before.texts(kind) != after.texts(kind) ||
                             (kind == ItemKind::TrackNumber && before.texts(ItemKind::TrackTotal) != after.texts(ItemKind::TrackTotal)) ||
                             (kind == ItemKind::DiscNumber && before.texts(ItemKind::DiscTotal) != after.texts(ItemKind::DiscTotal));
        if (differs) changed.push_back(kind);
    }
    const bool picturesChanged = before.pictures != after.pictures;
    auto isChanged = [&](ItemKind kind) { return std::find(changed.begin(), changed.end(), frameOwner(kind)) != changed.end(); };

    Bytes frames;
    for (const auto& frame : tag.frames) {
        const FrameView view = viewFrame(frame);
        // One changed item drops the entire frame, and its replacement is written below. Unknown
        // items are not among the written kinds, so their frames stay. An undecodable APIC frame
        // has no picture in its view and survives picture edits too.
        const bool drop = (view.picture && picturesChanged) ||
                          std::any_of(view.items.begin(), view.items.end(), [&](const TagItem& item) { return isChanged(item.kind); });
        if (!drop) frames.insert(frames.end(), frame.raw.begin(), frame.raw.end());
    }
    for (ItemKind kind : changed) {
        // ID3v2.4 has no year frame: the recording time carries it.
        if (!after.has(kind) || (kind == ItemKind::Year && version == 4)) continue;
        auto body = frameBody(kind, after, version);
        if (!body) return body.failure();
        // ID3v2.3 has no recording time frame: the year frame carries it.
        const std::string_view id = kind == ItemKind::RecordingDate && version == 3 ? "TYER" : id3_binding(kind).frame;
        appendFrame(frames, id, *body, version);
    }
    // Any difference in the picture list rewrites the whole list, since the old readable picture
    // frames were dropped together.
    if (picturesChanged) {
        for (const auto& picture : after.pictures) {
            auto body = pictureBody(picture, version);
            if (!body) return body.failure();
            appendFrame(frames, "APIC", *body, version);
        }
    }
    if (frames.size() > lib::kMaxTagBody) return fail("ID3v2 tag exceeds 16 MiB");
    const size_t oldBody = tag.tagSize > 10 ? static_cast<size_t>(tag.tagSize - 10) : 0;
    // With an old body of 2000 bytes, 1500 bytes of frames keep 2000 and the rest becomes padding,
    // while 3000 bytes of frames give 4024. The cap cuts the padding, not the frames, whose size
    // was checked above.
    const size_t body = frames.size() <= oldBody ? oldBody : std::min<size_t>(frames.size() + kNewPadding, lib::kMaxTagBody);
    Bytes out{'I', 'D', '3', static_cast<uint8_t>(version), 0, 0};
    lib::appendSyncsafe(out, static_cast<uint32_t>(body));
    out.insert(out.end(), frames.begin(), frames.end());
    // Fills the remainder with zeros, so the length matches the body size already written in the
    // header.
    out.resize(10 + body, 0);
    return out;
}

}  // namespace tagsmith::media
