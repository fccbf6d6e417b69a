// The reply of an entry that takes one request document, as a test sees
// it: how often the callback ran, the report, and the output it was given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zarn/tagsmith_api.h"

struct DocumentEntryReply {
    int calls = 0;
    std::string report;
    const uint8_t* output = reinterpret_cast<const uint8_t*>(1);
    size_t outputLength = 1;
};

inline void recordDocumentReply(const char* report, size_t length, const uint8_t* output, size_t outputLength,
                                void* context) {
    auto* reply = static_cast<DocumentEntryReply*>(context);
    ++reply->calls;
    reply->report.assign(report, length);
    reply->output = output;
    reply->outputLength = outputLength;
}

// Calls the entry with the request and checks that it answered once with an empty output.
template <class Length>
DocumentEntryReply callDocumentEntry(void (*entry)(const uint8_t*, Length, tagsmith_result_fn, void*),
                                     const std::string& request) {
    DocumentEntryReply reply;
    entry(reinterpret_cast<const uint8_t*>(request.data()), request.size(), recordDocumentReply, &reply);
    EXPECT_EQ(reply.calls, 1);
    EXPECT_EQ(reply.output, nullptr);
    EXPECT_EQ(reply.outputLength, 0u);
    return reply;
}
