/*
 * Lets a function return either its result or an ApiError directly, through the implicit
 * constructors; callers test ok() first, because value() and error() read their optional
 * unchecked.
 */
#pragma once

#include "http/api_error.h"

#include <optional>
#include <utility>

// Either a value or the API error that explains why there is none.
template <typename T> class Outcome {
public:
    Outcome(T value)
        : m_value(std::move(value)) {}
    Outcome(ApiError error)
        : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    // Moves the value out of a temporary Outcome instead of copying it.
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const ApiError& error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<ApiError> m_error;
};
