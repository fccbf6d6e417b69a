// The whole course of a C entry that takes one request document and
// answers with a report only: without a callback nothing happens; a null
// or oversized request is refused with the entry's span text unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "request/document_request.h"
#include "request/result_reply.h"
#include "zarn/tagsmith_api.h"

namespace tagsmith::request {

struct DocumentEntryTexts {
    const char* span;   // refusal of the request span
    const char* fault;  // answer to an internal fault
};

template <class Answer>
void runDocumentEntry(const uint8_t* request, size_t length, size_t limit, tagsmith_result_fn result, void* context,
                      DocumentEntryTexts texts, Answer&& answer) noexcept {
    const ResultReply reply(result, context, texts.fault);
    if (!reply.wanted()) return;
    if (request == nullptr || length > limit) {
        reply.refusal(texts.span);
        return;
    }
    answerDocumentRequest(reply, std::string_view(reinterpret_cast<const char*>(request), length), limit, answer);
}

}  // namespace tagsmith::request
