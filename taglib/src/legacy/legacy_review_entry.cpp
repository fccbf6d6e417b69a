// C entry of the legacy review and normalisation plan.
#include "legacy/normalization_plan.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

namespace {

// The body bound, its header and an ID3v2.4 footer.
constexpr size_t kLegacyTagLimit = 16777236;

// A null request asks for the review document and leaves output untouched. Any other request must
// decode to an object; the plan's report is then the return value, while the converted tag goes
// out through output.
Outcome<structured::Value> process(ByteSpan tag, const uint8_t* request, size_t length, Bytes& output) {
    if (request == nullptr) return legacy::reviewDocument(tag);
    auto decoded = request::decodeStructuredInput(std::string_view(reinterpret_cast<const char*>(request), length), request::kTagRequestLimit);
    if (!decoded) return decoded.failure();
    if (!decoded->is_object()) return fail("Legacy plan must be an object");
    auto plan = legacy::planNormalization(tag, *decoded);
    if (!plan) return plan.failure();
    output = std::move(plan->tag);
    return std::move(plan->report);
}

}  // namespace

extern "C" void tagsmith_legacy_review(const uint8_t* tag, size_t tag_length, const uint8_t* request, size_t request_length,
                                       tagsmith_result_fn result, void* context) noexcept {
    const request::ResultReply reply(result, context, "Legacy review failed");
    if (!reply.wanted()) return;
    // All limits are tested before a span is built. A null request must come with length 0, but a
    // non-null request of length 0 still counts as a plan request and goes to the decoder.
    if (tag == nullptr || tag_length > kLegacyTagLimit || request_length > request::kTagRequestLimit ||
        (request == nullptr && request_length != 0)) {
        reply.refusal("Invalid legacy review span");
        return;
    }
    reply.answer([&](Bytes& output) { return process(ByteSpan(tag, tag_length), request, request_length, output); });
}
