#pragma once

// Runs a coroutine task to completion from a plain test body.
//
// QCoro::waitFor hangs for ever when the awaited task throws and needs a default-constructible
// result, so the task is wrapped in one that catches into an exception_ptr and returns an
// optional; the exception is rethrown here, on the test's side, as itself.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace kestrova::test {

namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
        co_return std::nullopt;
    }
}

inline QCoro::Task<bool> catchingVoid(QCoro::Task<> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
        co_return true;
    } catch (...) {
        *error = std::current_exception();
        co_return false;
    }
}
}  // namespace detail

template <typename T>
T await(QCoro::Task<T> task) {
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::catching(std::move(task), &error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::catchingVoid(std::move(task), &error));
    if (error) std::rethrow_exception(error);
}

}  // namespace kestrova::test
