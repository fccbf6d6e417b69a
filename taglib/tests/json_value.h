// JSON text of a test read into the library's value model.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "structured/json_reader.h"

namespace tagsmith::testing {

inline structured::Value json(const std::string& text) {
    auto value = structured::JsonReader::read(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : structured::Value();
}

}  // namespace tagsmith::testing
