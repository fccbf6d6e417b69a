/*
 * Builds the picture entries of the inspection document. The full entry and the placeholder carry
 * the same six members, though in a different order, so a reader can treat both alike. The
 * placeholder is read-only with empty MIME and data, while a full entry gets its flag from the
 * picture bytes.
 */
#include "rich/picture_json.h"

#include "base64/base64.h"
#include "rich/picture_record.h"

namespace tagsmith::rich {

structured::Value picture_json(const std::string& mime, uint8_t type, const std::string& description, ByteSpan data,
                               uint64_t sourceIndex) {
    // The size is tested first, so an oversized picture is not scanned for dimensions. Read-only
    // pictures still carry their complete data.
    const bool readOnly = data.size() > kMaxPictureBytes || !picture_within_bounds(data, mime);
    structured::Value entry = structured::Value::object();
    structured::appendMember(entry, "mime", mime);
    structured::appendMember(entry, "type", static_cast<uint64_t>(type));
    structured::appendMember(entry, "description", description);
    structured::appendMember(entry, "data", base64::encode(data));
    structured::appendMember(entry, "sourceIndex", sourceIndex);
    structured::appendMember(entry, "readOnly", readOnly);
    return entry;
}

structured::Value placeholderPictureJson(uint64_t sourceIndex) {
    structured::Value entry = structured::Value::object();
    structured::appendMember(entry, "sourceIndex", sourceIndex);
    structured::appendMember(entry, "readOnly", true);
    structured::appendMember(entry, "mime", std::string());
    structured::appendMember(entry, "type", uint64_t{0});
    structured::appendMember(entry, "description", std::string("Unsupported picture frame"));
    structured::appendMember(entry, "data", std::string());
    return entry;
}

}  // namespace tagsmith::rich
