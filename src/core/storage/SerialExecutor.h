#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kestrova {

// Runs blocking work one call at a time on a thread of its own and lets a coroutine await it.
//
// QtConcurrent::run turns every exception that is not a QException into QUnhandledException;
// the work's exception is therefore caught on the pool as an exception_ptr and rethrown on the
// awaiting side, so callers see the original error type.
class SerialExecutor {
public:
    SerialExecutor() { pool_.setMaxThreadCount(1); }
    ~SerialExecutor() { pool_.waitForDone(); }
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // `work` is moved onto the pool, so nothing it holds depends on the awaiting frame.
    template <class Work>
    QCoro::Task<std::invoke_result_t<Work&>> run(Work work) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            std::exception_ptr error = co_await QtConcurrent::run(&pool_, [work = std::move(work)]() mutable {
                try {
                    work();
                    return std::exception_ptr();
                } catch (...) {
                    return std::current_exception();
                }
            });
            if (error) std::rethrow_exception(error);
        } else {
            Outcome<Result> outcome = co_await QtConcurrent::run(&pool_, [work = std::move(work)]() mutable {
                Outcome<Result> result;
                try {
                    result.value.emplace(work());
                } catch (...) {
                    result.error = std::current_exception();
                }
                return result;
            });
            if (outcome.error) std::rethrow_exception(outcome.error);
            co_return std::move(*outcome.value);
        }
    }

private:
    template <class T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };

    QThreadPool pool_;
};

}  // namespace kestrova
