#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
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

    // Starts `work` on the pool at once; the task finishes with its result or its exception.
    // A caller in a coroutine names the task (or the closure) before awaiting it: a capturing
    // closure built inside an awaiting expression is destroyed twice by g++ 12.
    template <class Work>
    QCoro::Task<std::invoke_result_t<Work&>> run(Work work) {
        using Result = std::invoke_result_t<Work&>;
        // The outcome is shared rather than returned through the QFuture, whose result() would
        // copy it (a whole account list on every load).
        auto outcome = std::make_shared<Outcome<Result>>();
        QFuture<void> done = QtConcurrent::run(&pool_, [work = std::move(work), outcome]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                } else {
                    outcome->value.emplace(work());
                }
            } catch (...) {
                outcome->error = std::current_exception();
            }
        });
        return settle<Result>(std::move(done), std::move(outcome));
    }

private:
    template <class T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    template <class T>
    requires std::is_void_v<T>
    struct Outcome<T> {
        std::exception_ptr error;
    };

    template <class Result>
    static QCoro::Task<Result> settle(QFuture<void> done,
                                      std::shared_ptr<Outcome<Result>> outcome) {
        co_await done;
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<Result>) co_return std::move(*outcome->value);
    }

    QThreadPool pool_;
};

}  // namespace kestrova
