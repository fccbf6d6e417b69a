// C entry of the basic tag reads and edits that the operator's MP3 tag
// editor makes. The tag is read before the edits are looked at, so a tag
// that cannot be read is what gets reported.
#include <string>

#include "lib/basic_edits.h"
#include "lib/basic_fields_reader.h"
#include "lib/id3_header.h"
#include "providers/provider_codes.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_metadata.h"

using namespace tagsmith;

namespace {

// The tag as it was read; an edit shows only once the host reads the new file.
structured::Value describe(const lib::ParsedId3Tag& tag) {
    structured::Value fields = structured::Value::object();
    for (const std::string& key : tag.fieldOrder) structured::appendMember(fields, key, tag.fields.at(key));
    const std::optional<std::string> code = providers::find_provider_value(tag.frames);
    structured::Value document = structured::Value::object();
    structured::appendMember(document, "ok", true);
    structured::appendMember(document, "loaded", tag.tagSize != 0);
    structured::appendMember(document, "audioOffset", tag.tagSize);
    structured::appendMember(document, "fields", std::move(fields));
    structured::appendMember(document, "ruzazidProvider", code.value_or(""));
    structured::appendMember(document, "ruzazidProviderPresent", providers::has_provider_field(tag.frames));
    return document;
}

}  // namespace

extern "C" void tagsmith_metadata_process(const uint8_t* tag, size_t tag_length, const uint8_t* edits,
                                          size_t edits_length, tagsmith_metadata_result_fn result,
                                          void* context) noexcept {
    const request::ResultReply reply(result, context, "Tagsmith internal failure");
    if (!reply.wanted()) return;
    if (tag == nullptr || tag_length > lib::kLeadingTagLimit || edits_length > request::kMetadataEditLimit ||
        (edits == nullptr && edits_length != 0)) {
        reply.refusal("Invalid Tagsmith input buffer");
        return;
    }
    reply.answer([&](Bytes& output) -> Outcome<structured::Value> {
        auto parsed = lib::readBasicFields(ByteSpan(tag, tag_length));
        if (!parsed) return parsed.failure();
        if (edits != nullptr) {
            auto decoded = request::decodeStructuredInput(
                std::string_view(reinterpret_cast<const char*>(edits), edits_length), request::kMetadataEditLimit);
            if (!decoded) return decoded.failure();
            if (!decoded->is_object()) return fail("Metadata edits must be an object");
            auto rewritten = lib::applyBasicEdits(*parsed, *decoded);
            if (!rewritten) return rewritten.failure();
            output = std::move(*rewritten);
        }
        return describe(*parsed);
    });
}
