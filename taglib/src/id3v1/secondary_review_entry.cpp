// C entry of the secondary-tag review.
#include "id3v1/secondary_review.h"
#include "id3v1/tail_reader.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

namespace {

constexpr size_t kTagLimit = 16777226;
constexpr size_t kRequestLimit = 33554432;

}  // namespace

extern "C" void tagsmith_secondary_review(const uint8_t* tag, size_t tag_length, const uint8_t* tail, size_t tail_length,
                                          const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                          void* context) noexcept {
    const request::ResultReply reply(result, context, "Tagsmith internal failure");
    if (!reply.wanted()) return;
    if (tail_length > id3v1::kTailSize || tag_length > kTagLimit || tag == nullptr || request == nullptr ||
        request_length > kRequestLimit || (tail == nullptr && tail_length != 0)) {
        reply.refusal("Invalid secondary-tag span");
        return;
    }
    std::optional<Outcome<id3v1::PlanResult>> outcome;
    try {
        auto decoded = request::decodeStructuredInput(std::string_view(reinterpret_cast<const char*>(request), request_length),
                                                      kRequestLimit, structured::JsonTarget::Object);
        if (!decoded) outcome = decoded.failure();
        else outcome = id3v1::reviewSecondary(ByteSpan(tag, tag_length), tail ? ByteSpan(tail, tail_length) : ByteSpan(), *decoded);
    } catch (...) {
        reply.fault();
        return;
    }
    if (!*outcome) {
        reply.refusal(outcome->error());
        return;
    }
    reply.deliver((*outcome)->report, (*outcome)->tail);
}
