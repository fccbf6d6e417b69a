// Core-side admission of an HTTP request head, called by the built-in
// servers for each read on a connection.
#pragma once

#include <cstdint>
#include <string_view>

#include "zarn/http_head.h"

namespace zarn::core {

// Calls the checked entry and re-checks what it answers. Refusals (400, 413,
// 414) are recorded as target 43 and returned; a broken call throws
// std::invalid_argument, an answer that contradicts the buffer throws
// std::runtime_error.
HttpAdmission admitHttpRequestHead(std::string_view buffer, uint64_t maxRequestSize, uint64_t maxBodySize,
                                   uint64_t maxTargetSize);

}  // namespace zarn::core
