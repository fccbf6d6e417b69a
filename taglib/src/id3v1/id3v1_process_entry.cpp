// C entry of the ID3v1 tail inspection and plans.
#include "id3v1/tail_plan.h"
#include "id3v1/tail_reader.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

// Answers a C caller's tail and optional plan through the result callback. A null plan asks only
// for the inspection of the tail; otherwise the plan is decoded and applied, the planned tail goes
// into the output bytes and the report becomes the reply's value. Pointers and lengths are checked
// before any span or string view is built from them.
extern "C" void tagsmith_id3v1_process(const uint8_t* tail, size_t tail_length, const uint8_t* plan,
                                       size_t plan_length, tagsmith_result_fn result, void* context) noexcept {
    const request::ResultReply reply(result, context, "Tagsmith internal failure");
    if (!reply.wanted()) return;
    if (tail_length > id3v1::kTailSize || (tail == nullptr && tail_length != 0) ||
        plan_length > request::kId3v1PlanLimit || (plan == nullptr && plan_length != 0)) {
        reply.refusal("Invalid ID3v1 buffer");
        return;
    }
    reply.answer([&](Bytes& output) -> Outcome<structured::Value> {
        const ByteSpan tailBytes = tail ? ByteSpan(tail, tail_length) : ByteSpan();
        // The null pointer selects inspection, not the length: a non-null plan of length 0 still
        // goes to the decoder.
        if (plan == nullptr) return id3v1::readTail(tailBytes);
        auto decoded = request::decodeStructuredInput(std::string_view(reinterpret_cast<const char*>(plan), plan_length),
                                                      request::kId3v1PlanLimit);
        if (!decoded) return decoded.failure();
        if (!decoded->is_object()) return fail("ID3v1 plan must be an object");
        auto planned = id3v1::applyPlan(tailBytes, *decoded);
        if (!planned) return planned.failure();
        output = std::move(planned->tail);
        return std::move(planned->report);
    });
}
