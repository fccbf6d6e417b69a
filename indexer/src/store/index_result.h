// Failures of the index store are values: one English message text. An
// operation answers with its value or with that text, never by throwing.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zarn::indexer {

struct IndexError {
    std::string message;
};

template <class T>
class [[nodiscard]] IndexResult {
public:
    IndexResult(T value) : content_(std::move(value)) {}
    IndexResult(IndexError error) : content_(std::move(error)) {}

    bool ok() const noexcept { return content_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(content_); }
    const T& value() const& { return std::get<0>(content_); }
    T&& value() && { return std::get<0>(std::move(content_)); }
    T* operator->() { return &std::get<0>(content_); }
    const T* operator->() const { return &std::get<0>(content_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(content_).message; }
    IndexError takeError() && { return std::get<1>(std::move(content_)); }

private:
    std::variant<T, IndexError> content_;
};

// For operations that give nothing but may fail.
struct Done {};
using IndexStatus = IndexResult<Done>;
inline IndexStatus succeeded() { return Done{}; }

}  // namespace zarn::indexer
