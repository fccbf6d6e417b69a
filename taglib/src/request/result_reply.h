// The reply of a request-taking entry: exactly one call of the caller's
// tagsmith_result_fn with a compact JSON report and the output bytes.
#pragma once

#include <optional>
#include <string_view>

#include "failure/outcome.h"

#include "lib/bytes.h"
#include "structured/value.h"
#include "zarn/tagsmith_api.h"

namespace tagsmith::request {

// A successful reply: the report and its output bytes.
struct Answer {
    structured::Value report;
    Bytes output;
};

class ResultReply {
public:
    // faultText is the entry's fixed text for a fault inside the entry.
    ResultReply(tagsmith_result_fn callback, void* context, const char* faultText)
        : callback_(callback), context_(context), faultText_(faultText) {}

    bool wanted() const { return callback_ != nullptr; }

    // The report and its output; a report that cannot be written becomes the fault refusal.
    void deliver(const structured::Value& report, const Bytes& output) const;
    // {"ok":false,"error":text} with an empty output.
    void refusal(std::string_view text) const;
    void fault() const { refusal(faultText_); }

    // Runs work (giving an Outcome<Answer>) and replies with its answer, its
    // failure text, or the fault text when it throws.
    template <class Work>
    void answer(Work&& work) const {
        std::optional<Outcome<Answer>> outcome;
        try {
            outcome.emplace(work());
        } catch (...) {
            fault();
            return;
        }
        if (!*outcome) refusal((*outcome).error());
        else deliver((*outcome)->report, (*outcome)->output);
    }

private:
    tagsmith_result_fn callback_;
    void* context_;
    const char* faultText_;
};

}  // namespace tagsmith::request
