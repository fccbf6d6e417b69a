// The answer of a dry-run entry as a test reads it: "ok", or the error text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document_entry_reply.h"
#include "structured/json_reader.h"

namespace tagsmith::testing {

template <class Length>
std::string dryRunError(void (*entry)(const uint8_t*, Length, tagsmith_result_fn, void*), const std::string& request) {
    auto reply = callDocumentEntry(entry, request);
    auto value = structured::JsonReader::read(reply.report);
    EXPECT_TRUE(value.ok()) << reply.report;
    if (!value.ok()) return "";
    return (*value)["ok"] == true ? "ok" : (*value)["error"].template get<std::string>();
}

}  // namespace tagsmith::testing
