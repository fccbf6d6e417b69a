#include "rich/picture_json.h"

#include "lib/base64.h"
#include "rich/picture_record.h"

namespace tagsmith::rich {

structured::Value picture_json(const std::string& mime, uint8_t type, const std::string& description, ByteSpan data,
                               uint64_t sourceIndex) {
    const bool readOnly = data.size() > kMaxPictureBytes || !picture_within_bounds(data, mime);
    structured::Value entry = structured::Value::object();
    structured::appendMember(entry, "mime", mime);
    structured::appendMember(entry, "type", type);
    structured::appendMember(entry, "description", description);
    structured::appendMember(entry, "data", lib::encodeBase64(data));
    structured::appendMember(entry, "sourceIndex", sourceIndex);
    structured::appendMember(entry, "readOnly", readOnly);
    return entry;
}

}  // namespace tagsmith::rich
