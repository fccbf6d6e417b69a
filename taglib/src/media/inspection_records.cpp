/*
 * Turns the items and pictures of a generic tag into the records of an inspection document, in
 * stored order; a null tag gives an empty list.
 */
#include "media/inspection_records.h"

#include "rich/picture_json.h"
#include "unicode/code_points.h"

namespace tagsmith::media {

namespace {

// A picture without a MIME kind gives an empty text, as the None case leaves the switch.
std::string mimeText(const GenericPicture& picture) {
    switch (picture.mimeKind) {
    case PictureMimeKind::Png: return "image/png";
    case PictureMimeKind::Jpeg: return "image/jpeg";
    case PictureMimeKind::Tiff: return "image/tiff";
    case PictureMimeKind::Bmp: return "image/bmp";
    case PictureMimeKind::Gif: return "image/gif";
    case PictureMimeKind::Other: return picture.otherMime;
    case PictureMimeKind::None: break;
    }
    return {};
}

}  // namespace

std::vector<structured::Value> collect_raw_item_records(const GenericTag* tag, size_t limit) {
    std::vector<structured::Value> records;
    if (!tag) return records;
    for (const auto& item : tag->items) {
        if (records.size() >= limit) break;
        // Locators and binary items keep their key and show a placeholder instead of a value.
        const std::string_view value = item.kind == ItemValueKind::Text ? std::string_view(item.text) : "[non-text]";
        structured::Value record = structured::Value::object();
        structured::appendMember(record, "key", item.key);
        // The cut counts characters, not bytes, so a multi-byte character is not split.
        structured::appendMember(record, "value", std::string(unicode::firstCharacters(value, kMaxRawItemValueCharacters)));
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<structured::Value> collect_artwork_records(const GenericTag* tag) {
    std::vector<structured::Value> records;
    if (!tag) return records;
    for (size_t i = 0; i < tag->pictures.size(); ++i) {
        const auto& picture = tag->pictures[i];
        // Passes the position along, so each record carries the picture's index within the tag.
        records.push_back(rich::picture_json(mimeText(picture), picture.type, picture.description, picture.data, i));
    }
    return records;
}

}  // namespace tagsmith::media
