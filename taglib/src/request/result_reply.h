// The reply of a request-taking entry: one call of the caller's
// tagsmith_result_fn with a compact JSON report and the output bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "structured/value.h"
#include "zarn/tagsmith_api.h"

namespace tagsmith::request {

class ResultReply {
public:
    ResultReply(tagsmith_result_fn callback, void* context) : callback_(callback), context_(context) {}

    bool wanted() const { return callback_ != nullptr; }

    void success(const structured::Value& report, const std::vector<uint8_t>& output) const;
    // {"ok":false,"error":text} with an empty output.
    void refusal(std::string_view text) const;

private:
    tagsmith_result_fn callback_;
    void* context_;
};

}  // namespace tagsmith::request
