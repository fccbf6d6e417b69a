// C entry of the legacy review and normalisation plan.
#include "legacy/normalization_plan.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

namespace {

constexpr size_t kTagLimit = 16777236;
constexpr size_t kRequestLimit = 33554432;

}  // namespace

extern "C" void tagsmith_legacy_review(const uint8_t* tag, size_t tag_length, const uint8_t* request, size_t request_length,
                                       tagsmith_result_fn result, void* context) noexcept {
    const request::ResultReply reply(result, context, "Legacy review failed");
    if (!reply.wanted()) return;
    if (tag == nullptr || tag_length > kTagLimit || request_length > kRequestLimit || (request == nullptr && request_length != 0)) {
        reply.refusal("Invalid legacy review span");
        return;
    }
    std::optional<Outcome<compat::ConversionPlan>> outcome;
    try {
        const ByteSpan tagBytes(tag, tag_length);
        if (request == nullptr) {
            auto doc = legacy::reviewDocument(tagBytes);
            if (doc) outcome = compat::ConversionPlan{std::move(*doc), {}};
            else outcome = doc.failure();
        } else {
            auto decoded = request::decodeStructuredInput(std::string_view(reinterpret_cast<const char*>(request), request_length),
                                                          kRequestLimit);
            if (!decoded) outcome = decoded.failure();
            else if (!decoded->is_object()) outcome = fail("Legacy plan must be an object");
            else outcome = legacy::planNormalization(tagBytes, *decoded);
        }
    } catch (...) {
        reply.fault();
        return;
    }
    if (!*outcome) {
        reply.refusal(outcome->error());
        return;
    }
    reply.deliver((*outcome)->report, (*outcome)->tag);
}
