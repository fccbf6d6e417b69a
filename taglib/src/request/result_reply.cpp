#include "request/result_reply.h"

namespace tagsmith::request {

void ResultReply::success(const structured::Value& report, const std::vector<uint8_t>& output) const {
    std::string text = report.dump(-1, ' ', false, structured::Value::error_handler_t::replace);
    callback_(text.data(), text.size(), output.empty() ? nullptr : output.data(), output.size(), context_);
}

void ResultReply::refusal(std::string_view text) const {
    structured::Value report = structured::Value::object();
    report["ok"] = false;
    report["error"] = std::string(text);
    std::string json = report.dump(-1, ' ', false, structured::Value::error_handler_t::replace);
    callback_(json.data(), json.size(), nullptr, 0, context_);
}

}  // namespace tagsmith::request
