// A result or the short English text of the first failure. Bad input is a
// value here, never an exception.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tagsmith {

struct Failure {
    std::string text;
};

template <class T>
class Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const { return std::get<1>(state_).text; }
    Failure failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// Success without a value.
struct Done {};
using Status = Outcome<Done>;

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

}  // namespace tagsmith
