// The reply of a request-taking entry: exactly one call of the caller's
// tagsmith_result_fn with a compact JSON report and the output bytes.
#pragma once

#include <string_view>

#include "failure/outcome.h"
#include "lib/bytes.h"
#include "structured/value.h"
#include "zarn/tagsmith_api.h"

namespace tagsmith::request {

class ResultReply {
public:
    // faultText is the entry's fixed text for a fault inside the entry.
    ResultReply(tagsmith_result_fn callback, void* context, const char* faultText)
        : callback_(callback), context_(context), faultText_(faultText) {}

    bool wanted() const { return callback_ != nullptr; }

    // The report and its output; a report that cannot be written becomes the fault refusal.
    void deliver(const structured::Value& report, const Bytes& output) const;
    // A report already written as compact JSON text, with an empty output.
    void deliver_text(std::string_view report) const { callback_(report.data(), report.size(), nullptr, 0, context_); }
    // {"ok":false,"error":text} with an empty output.
    void refusal(std::string_view text) const;
    void fault() const { refusal(faultText_); }

    // Runs work (returning the report or a refusal, filling the output) and
    // answers with what it gave; a fault inside becomes the fixed fault
    // text. The report is built in full before the callback runs.
    template <class Work>
    void answer(Work&& work) const {
        Outcome<structured::Value> report = fail(faultText_);
        Bytes output;
        try {
            report = work(output);
        } catch (...) {
            fault();
            return;
        }
        if (!report) refusal(report.error());
        else deliver(*report, output);
    }

private:
    tagsmith_result_fn callback_;
    void* context_;
    const char* faultText_;
};

}  // namespace tagsmith::request
