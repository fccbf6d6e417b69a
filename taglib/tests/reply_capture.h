// The test side of a tagsmith_result_fn: the report of each reply and how
// many replies came, with the report read back as a value.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "structured/json_reader.h"

namespace tagsmith::testing {

struct ReplyCapture {
    std::string report;
    int calls = 0;
    bool outputEmpty = true;

    static void keep(const char* text, size_t length, const uint8_t* output, size_t outputLength, void* context) {
        auto* self = static_cast<ReplyCapture*>(context);
        self->report.assign(text, length);
        self->outputEmpty = self->outputEmpty && output == nullptr && outputLength == 0;
        ++self->calls;
    }

    // The one reply's document; a failed expectation when there was not exactly one.
    structured::Value document() const {
        EXPECT_EQ(calls, 1);
        auto value = structured::JsonReader::read(report);
        EXPECT_TRUE(value.ok()) << report;
        return value.ok() ? *value : structured::Value();
    }
};

}  // namespace tagsmith::testing
