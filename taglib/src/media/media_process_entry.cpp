// C entry of the media adapter.
#include "media/media_edits.h"
#include "request/result_reply.h"

#include <optional>
#include <string>

using namespace tagsmith;

extern "C" void tagsmith_media_process(tagsmith_stream_fn stream, void* stream_context, const uint8_t* request,
                                       uint64_t request_length, tagsmith_result_fn result,
                                       void* result_context) noexcept {
    const request::ResultReply reply(result, result_context, "Tagsmith media adapter failed");
    if (!reply.wanted() || stream == nullptr) return;
    // The document is built first so that a fault never follows a delivered reply.
    std::string document;
    std::optional<std::string> error;
    try {
        auto answered = media::apply_edits(request, request_length, stream, stream_context);
        if (answered) document = std::move(*answered);
        else error = answered.error();
    } catch (...) {
        error = "Tagsmith media adapter failed";
    }
    if (error) {
        reply.refusal(*error);
        return;
    }
    reply.deliver_text(document);
}
