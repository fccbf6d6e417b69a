/*
 * Checks the size and the UTF-8 of a document, then lets JsonReader walk its top-level object
 * while a visitor picks out the wanted members. The visitor stores decoded names but gives values
 * as offsets and lengths, so the caller needs the same document bytes to read them. Nothing is
 * left in the output list when the walk fails.
 */
#include "bounded_json/json_object_reader.h"

#include "bounded_json/json_reader.h"
#include "text/utf8.h"

namespace zarn::core {
namespace {

class WantedMembers final : public JsonMemberVisitor {
public:
    WantedMembers(std::string_view document, std::span<const std::string_view> wanted,
                  std::vector<JsonObjectMember>& members) noexcept
        : document_(document), wanted_(wanted), members_(members) {}

    void member(const JsonMemberTokens& tokens) noexcept override {
        // Names were checked by the reader, so decoding cannot fail here.
        if (!decodeJsonStringToken(document_.substr(tokens.nameOffset, tokens.nameLength), name_)) return;
        bool isWanted = false;
        for (std::string_view name : wanted_) isWanted = isWanted || name == name_;
        if (!isWanted) return;
        // A repeated name overwrites the earlier range in place. For {"a":1,"b":2,"a":3} the list
        // is a, b, and a points at the 3.
        for (JsonObjectMember& member : members_) {
            if (member.name == name_) {
                member.valueOffset = tokens.valueOffset;
                member.valueLength = tokens.valueLength;
                return;
            }
        }
        members_.push_back(JsonObjectMember{name_, tokens.valueOffset, tokens.valueLength});
    }

private:
    std::string_view document_;
    std::span<const std::string_view> wanted_;
    std::vector<JsonObjectMember>& members_;
    std::string name_;
};

}  // namespace

AdmissionResult readJsonObjectMembers(std::string_view document, std::span<const std::string_view> wanted,
                                      std::vector<JsonObjectMember>& members) {
    members.clear();
    if (document.size() > kJsonDocumentLimit)
        return AdmissionResult{ZARN_REASON_SIZE_LIMIT, 0, kJsonDocumentLimit, document.size()};
    // The reader relies on its input being UTF-8, so this has to run first; valid is also the
    // offset of the first bad byte.
    size_t valid = validUtf8Prefix(document.data(), document.size());
    if (valid != document.size()) return AdmissionResult{ZARN_REASON_INVALID_CONTENT, valid, 0, 0};
    WantedMembers visitor(document, wanted, members);
    JsonReader reader(document.data(), document.size());
    AdmissionResult result = reader.readTopLevelObject(visitor, ZARN_REASON_INVALID_CONTENT);
    // Members are reported while the object is still being read, so an error further on can leave
    // some already collected.
    if (result.reason != ZARN_REASON_ACCEPTED) members.clear();
    return result;
}

}  // namespace zarn::core
