// C entry of the secondary-tag review.
#include "id3v1/secondary_review.h"
#include "id3v1/tail_reader.h"
#include "lib/id3_header.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

// Passes a leading tag, its ID3v1 tail and a request from C to reviewSecondary, and replies with
// the report and the planned tail. The tag and the request must be non-null even at length 0,
// while a tail may be null if its length is 0.
extern "C" void tagsmith_secondary_review(const uint8_t* tag, size_t tag_length, const uint8_t* tail, size_t tail_length,
                                          const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                          void* context) noexcept {
    const request::ResultReply reply(result, context, "Tagsmith internal failure");
    if (!reply.wanted()) return;
    if (tail_length > id3v1::kTailSize || tag_length > lib::kLeadingTagLimit || tag == nullptr || request == nullptr ||
        request_length > request::kTagRequestLimit || (tail == nullptr && tail_length != 0)) {
        reply.refusal("Invalid secondary-tag span");
        return;
    }
    reply.answer([&](Bytes& output) -> Outcome<structured::Value> {
        auto decoded = request::decodeStructuredInput(std::string_view(reinterpret_cast<const char*>(request), request_length),
                                                      request::kTagRequestLimit, structured::JsonTarget::Object);
        if (!decoded) return decoded.failure();
        // A null tail becomes an empty span, which is inspected as an absent tail.
        auto reviewed = id3v1::reviewSecondary(ByteSpan(tag, tag_length), tail ? ByteSpan(tail, tail_length) : ByteSpan(), *decoded);
        if (!reviewed) return reviewed.failure();
        // These bytes are empty after a remove, but also for a sync with open issues, so only
        // "ready" in the report tells the two apart.
        output = std::move(reviewed->tail);
        return std::move(reviewed->report);
    });
}
