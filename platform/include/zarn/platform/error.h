// Failures of the platform layer as values: the errno of the call that
// failed, or one of the layer's own refusals, with a message. Callers turn
// it into their own results (the index store's text, the core's
// std::system_error) instead of each reading errno again. Plain values: no
// shared state, safe to pass between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace zarn::platform {

// Why the layer itself refused; None when a system call failed.
enum class Refusal : uint8_t {
    None,
    Link,            // a symbolic link where links are refused (ELOOP)
    NotRegularFile,  // a folder, FIFO, socket or device where a file is expected (EINVAL)
    TooLarge,        // more bytes than the caller's limit (EFBIG)
    Changed,         // the file changed size while it was read (EAGAIN)
    OverBudget,      // the read budget, or memory, refused the bytes (ENOMEM)
    Busy,            // the lock is held through another open file (EWOULDBLOCK)
    NotUtf8,         // a path text that is not UTF-8 (EILSEQ)
    NotPrivate,      // a folder others may enter or that is not ours (EACCES)
};

class Error {
public:
    // The system's own text for `code`, as strerror words it.
    static Error fromErrno(int code);
    static Error refused(Refusal refusal);

    int code() const noexcept { return code_; }
    Refusal refusal() const noexcept { return refusal_; }
    const std::string& message() const noexcept { return message_; }
    std::error_code errorCode() const noexcept { return {code_, std::generic_category()}; }

private:
    Error(int code, Refusal refusal, std::string message) : code_(code), refusal_(refusal), message_(std::move(message)) {}
    int code_;
    Refusal refusal_;
    std::string message_;
};

// A value or the error of the call that could not give it. Other layers
// reuse it with their own error type.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : content_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : content_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return content_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return std::get<0>(content_); }
    const T& value() const& { return std::get<0>(content_); }
    T&& value() && { return std::get<0>(std::move(content_)); }
    T* operator->() { return &std::get<0>(content_); }
    const T* operator->() const { return &std::get<0>(content_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(content_); }
    E takeError() && { return std::get<1>(std::move(content_)); }

    // For code whose failures travel as exceptions: throws std::system_error
    // with the error's code and message.
    T valueOrThrow() && {
        if (!ok()) throw std::system_error(error().errorCode(), error().message());
        return std::get<0>(std::move(content_));
    }
    // Drops the error, for callers that only need "it failed".
    std::optional<T> toOptional() && {
        if (!ok()) return std::nullopt;
        return std::get<0>(std::move(content_));
    }

private:
    std::variant<T, E> content_;
};

// For calls that give nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status succeeded() { return Done{}; }

}  // namespace zarn::platform
