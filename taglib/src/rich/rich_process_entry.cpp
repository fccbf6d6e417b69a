// C entry of rich metadata inspection and edits of a tag in memory.
#include "chapters/offset_relocation.h"
#include "lib/basic_fields_reader.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "rich/edit_application.h"
#include "rich/tag_inspection.h"
#include "zarn/tagsmith_rich.h"

using namespace tagsmith;

namespace {

constexpr uint64_t kMaxTagLength = 16777226;
constexpr uint64_t kMaxRequestLength = 33554432;

}  // namespace

// Without a request the reply is the snapshot alone. With one, output also receives the rewritten
// tag, while the snapshot still describes the tag as it was before the edits.
extern "C" void tagsmith_rich_process(const uint8_t* tag, uint64_t tag_length, const uint8_t* request,
                                      uint64_t request_length, tagsmith_result_fn result, void* context) noexcept {
    const request::ResultReply reply(result, context, "Rich metadata failed");
    if (!reply.wanted()) return;
    // A null request is accepted with length 0 only and means inspection. The length limits also
    // keep the later casts to size_t lossless.
    if (tag == nullptr || tag_length > kMaxTagLength || request_length > kMaxRequestLength ||
        (request == nullptr && request_length != 0)) {
        reply.refusal("Invalid rich metadata span");
        return;
    }
    reply.answer([&](Bytes& output) -> Outcome<structured::Value> {
        auto parsed = lib::readBasicFields(ByteSpan(tag, static_cast<size_t>(tag_length)));
        if (!parsed) return parsed.failure();
        structured::Value snapshot = rich::inspect_tag(*parsed);
        // The pointer decides, not the length: a non-null request of length 0 still goes to the
        // decoder as an edit document.
        if (request == nullptr) return snapshot;
        auto edits = request::decodeStructuredInput(
            std::string_view(reinterpret_cast<const char*>(request), static_cast<size_t>(request_length)), kMaxRequestLength);
        if (!edits) return edits.failure();
        if (!edits->is_object()) return fail("Edits must be an object");
        auto rewritten = rich::apply_edits(*parsed, *edits, snapshot);
        if (!rewritten) return rewritten.failure();
        // Needs the rewritten tag beside the parsed one, so it follows apply_edits. Output is
        // assigned after both have succeeded, so a failure leaves it untouched.
        if (auto moved = chapters::relocate_offsets(*parsed, *rewritten); !moved) return moved.failure();
        output = std::move(*rewritten);
        return snapshot;
    });
}
