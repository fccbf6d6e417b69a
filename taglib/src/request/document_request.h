// The common course of an entry that takes one request document: decode it
// within the entry's limit, answer it, and reply exactly once. A fault while
// answering becomes the reply's fault text, never a partial report.
#pragma once

#include <cstddef>
#include <string_view>

#include "failure/outcome.h"
#include "request/result_reply.h"
#include "request/structured_input.h"

namespace tagsmith::request {

// answer takes the decoded value and returns Outcome<structured::Value>.
template <class Answer>
void answerDocumentRequest(const ResultReply& reply, std::string_view bytes, size_t limit, Answer&& answer) noexcept {
    reply.answer([&](Bytes&) -> Outcome<structured::Value> {
        auto decoded = decodeStructuredInput(bytes, limit);
        if (!decoded) return decoded.failure();
        return answer(*decoded);
    });
}

}  // namespace tagsmith::request
