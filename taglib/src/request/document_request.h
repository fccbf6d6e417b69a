// The common course of an entry that takes one request document: decode it
// within the entry's limit, answer it, and reply exactly once. A fault while
// answering becomes the reply's fault text, never a partial report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "failure/outcome.h"
#include "request/result_reply.h"
#include "request/structured_input.h"

namespace tagsmith::request {

// answer takes the decoded value and returns Outcome<structured::Value>.
template <class Answer>
void answerDocumentRequest(const ResultReply& reply, std::string_view bytes, size_t limit, Answer&& answer) noexcept {
    // The report is built first so that a fault never follows a delivered reply.
    structured::Value report;
    std::string error;
    try {
        auto decoded = decodeStructuredInput(bytes, limit);
        auto answered = decoded ? answer(*decoded) : Outcome<structured::Value>(decoded.failure());
        if (answered) report = std::move(*answered);
        else error = answered.error();
    } catch (...) {
        reply.fault();
        return;
    }
    if (!error.empty()) {
        reply.refusal(error);
        return;
    }
    reply.deliver(report, {});
}

}  // namespace tagsmith::request
