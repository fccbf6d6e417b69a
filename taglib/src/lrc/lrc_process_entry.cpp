// C entry of LRC parsing and formatting.
#include "lrc/lrc.h"
#include "request/document_request.h"
#include "zarn/tagsmith_lyrics.h"

using namespace tagsmith;

namespace {

constexpr size_t kRequestLimit = 2097152;
constexpr const char* kRequestShape = "Use only action/text for parse, or action/cues/metadata for format";

// Picks the operation by action and by exact member count, so a request with an extra member gets
// the shape message instead of having that member ignored.
Outcome<structured::Value> answer(const structured::Value& request) {
    if (!request.is_object()) return fail("LRC request must be an object");
    const auto action = request.find("action");
    const bool named = action != request.end() && action->is_string();
    if (named && *action == "format" && request.size() == 3) {
        auto text = lrc::format(request);
        if (!text) return text.failure();
        return structured::Value::object({{"ok", true}, {"text", std::move(*text)}});
    }
    // Two members without a "text" among them still arrive here and get the more specific message.
    if (named && *action == "parse" && request.size() == 2) {
        const auto text = request.find("text");
        if (text == request.end() || !text->is_string()) return fail("LRC text must be a string");
        return lrc::parse(text->get_ref<const std::string&>());
    }
    return fail(kRequestShape);
}

}  // namespace

// Being noexcept, it lets no C++ exception unwind into a C caller; one that escaped would end the
// process.
extern "C" void tagsmith_lrc_process(const uint8_t* request, size_t request_length, tagsmith_result_fn result,
                                     void* context) noexcept {
    const request::ResultReply reply(result, context, "LRC processing failed");
    if (!reply.wanted()) return;
    // A null request is refused even with length 0, before a view is built from it.
    if (request == nullptr || request_length > kRequestLimit) {
        reply.refusal("Invalid LRC request span");
        return;
    }
    request::answerDocumentRequest(reply, std::string_view(reinterpret_cast<const char*>(request), request_length),
                                   kRequestLimit, answer);
}
