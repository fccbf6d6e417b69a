// C entry of the ID3v1 tail inspection and plans.
#include "id3v1/tail_plan.h"
#include "id3v1/tail_reader.h"
#include "request/result_reply.h"
#include "request/structured_input.h"
#include "zarn/tagsmith_id3.h"

using namespace tagsmith;

extern "C" void tagsmith_id3v1_process(const uint8_t* tail, size_t tail_length, const uint8_t* plan,
                                       size_t plan_length, tagsmith_result_fn result, void* context) noexcept {
    const request::ResultReply reply(result, context, "Tagsmith internal failure");
    if (!reply.wanted()) return;
    if (tail_length > id3v1::kTailSize || (tail == nullptr && tail_length != 0) ||
        plan_length > request::kId3v1PlanLimit || (plan == nullptr && plan_length != 0)) {
        reply.refusal("Invalid ID3v1 buffer");
        return;
    }
    // The report is built first so that a fault never follows a delivered reply.
    structured::Value report;
    Bytes output;
    std::string error;
    try {
        const ByteSpan tailBytes = tail ? ByteSpan(tail, tail_length) : ByteSpan();
        if (plan == nullptr) {
            auto inspection = id3v1::readTail(tailBytes);
            if (inspection) report = std::move(*inspection);
            else error = inspection.error();
        } else {
            auto decoded = request::decodeStructuredInput(
                std::string_view(reinterpret_cast<const char*>(plan), plan_length), request::kId3v1PlanLimit);
            if (!decoded) {
                error = decoded.error();
            } else if (!decoded->is_object()) {
                error = "ID3v1 plan must be an object";
            } else {
                auto planned = id3v1::applyPlan(tailBytes, *decoded);
                if (planned) {
                    report = std::move(planned->report);
                    output = std::move(planned->tail);
                } else {
                    error = planned.error();
                }
            }
        }
    } catch (...) {
        error = "Tagsmith internal failure";
    }
    if (!error.empty()) {
        reply.refusal(error);
        return;
    }
    reply.deliver(report, output);
}
