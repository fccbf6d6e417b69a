#include "rich/tag_inspection.h"

#include "id3v1/tail_reader.h"

namespace tagsmith::rich {

structured::Value inspectTag(const lib::ParsedId3Tag& tag) {
    structured::Value doc = structured::Value::object();
    doc["ok"] = true;
    doc["version"] = tag.version;
    structured::Value fields = structured::Value::object();
    for (const char* key : id3v1::kFieldKeys) {
        auto it = tag.fields.find(key);
        fields[key] = it == tag.fields.end() ? std::string() : it->second;
    }
    doc["fields"] = std::move(fields);
    structured::Value frames = structured::Value::array();
    for (const auto& frame : tag.frames) frames.push_back(frame.id);
    doc["frames"] = std::move(frames);
    doc["artwork"] = structured::Value::array();
    return doc;
}

}  // namespace tagsmith::rich
