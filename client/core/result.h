#pragma once

#include <utility>
#include <variant>

namespace zephrin {

// A value or the error that prevented it. Errors travel as values; nothing throws across Qt.
template <typename T, typename E> class Result {
public:
    // A default value; lets awaiting helpers hold a result before it arrives.
    Result() : m_data(std::in_place_index<0>) {}
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const E& error() const& { return std::get<1>(m_data); }

private:
    std::variant<T, E> m_data;
};

} // namespace zephrin
