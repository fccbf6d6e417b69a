/*
 * Turns a reply into the compact JSON handed to the callback, replacing text that is not valid
 * UTF-8, and falls back to the entry's fixed fault text when the writing throws.
 */
#include "request/result_reply.h"

#include <string>

#include "structured/json_writer.h"

namespace tagsmith::request {

namespace {

std::string compact(const structured::Value& value) {
    return structured::compactJson(value, structured::InvalidUtf8::Replace);
}

}  // namespace

void ResultReply::deliver(const structured::Value& report, const Bytes& output) const {
    std::string text;
    try {
        text = compact(report);
    } catch (...) {
        fault();
        return;
    }
    // An empty output is passed as null with length 0, whatever data() would give.
    callback_(text.data(), text.size(), output.empty() ? nullptr : output.data(), output.size(), context_);
}

void ResultReply::refusal(std::string_view text) const {
    std::string json;
    try {
        json = compact(structured::Value::object({{"ok", false}, {"error", std::string(text)}}));
    } catch (...) {
        // The fixed fault texts need no escaping.
        json = std::string("{\"ok\":false,\"error\":\"") + faultText_ + "\"}";
    }
    callback_(json.data(), json.size(), nullptr, 0, context_);
}

}  // namespace tagsmith::request
