// What g++ 12 compiles wrongly in coroutines, and the forms this code base relies on instead.
//
// In a full-expression that contains co_await (a declaration's initialiser and the operand of
// co_return included), g++ 12.2 destroys twice
//   * every member that has a destructor of an object made by aggregate initialisation: a struct
//     without constructors built as T{…} or T(…), and every lambda closure whose captures have
//     destructors ([value], [text = std::move(text)], a shared_ptr);
//   * the result of a conditional operator of class type (c ? QString() : co_await f()).
// It happens whether or not the awaited task really suspends, at -O0 as at -O2; on a
// QString it is a double free. Temporaries made by constructors and by function calls are
// destroyed once. The tests below run every form with no suspension, with a turn of the event
// loop and with a job on a worker thread.
//
// Two more forms fail to compile rather than run wrongly: a braced list that makes a
// std::initializer_list (QStringList{…}) in an awaiting expression ("array used as initializer"),
// and a temporary with a destructor in the first operand of &&, || or ?: whose later operand
// awaits, in a declaration, an assignment or an if condition (internal compiler error).

#include <gtest/gtest.h>

#include <QFuture>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/async/SerialExecutor.h"
#include "support/AwaitTask.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::await;

// Records constructions and destructions by address, so a second destruction of one object is
// seen even where the optimiser drops stores to an object whose lifetime has ended. The text lives
// on the heap: destroyed twice, it is also a double free for AddressSanitizer.
class Probe {
public:
    explicit Probe(int tag) : tag_(tag), text_(QString::number(tag).repeated(16)) { born(); }
    Probe(const Probe& other) : tag_(other.tag_), text_(other.text_) { born(); }
    Probe(Probe&& other) noexcept : tag_(other.tag_), text_(std::move(other.text_)) { born(); }
    Probe& operator=(const Probe&) = delete;
    Probe& operator=(Probe&&) = delete;
    ~Probe() {
        const std::lock_guard guard(mutex_);
        if (alive_.erase(this) == 0) ++destroyedTwice_;
        ++destroyed_;
    }

    int tag() const { return tag_; }

    static bool isAlive(const void* address) {
        const std::lock_guard guard(mutex_);
        return alive_.contains(address);
    }
    static void reset() {
        const std::lock_guard guard(mutex_);
        alive_.clear();
        made_ = destroyed_ = destroyedTwice_ = 0;
    }
    static void expectEachDestroyedOnce() {
        const std::lock_guard guard(mutex_);
        EXPECT_EQ(destroyedTwice_, 0);
        EXPECT_EQ(destroyed_, made_);
    }

private:
    void born() {
        const std::lock_guard guard(mutex_);
        alive_.insert(this);
        ++made_;
    }

    int tag_;
    QString text_;

    // Copies handed to a thread pool die on its thread.
    static inline std::mutex mutex_;
    static inline std::set<const void*> alive_;
    static inline int made_ = 0;
    static inline int destroyed_ = 0;
    static inline int destroyedTwice_ = 0;
};

enum class Suspension { none, eventLoop, workerThread };

std::string nameOf(Suspension how) {
    switch (how) {
        case Suspension::none:
            return "none";
        case Suspension::eventLoop:
            return "eventLoop";
        case Suspension::workerThread:
            return "workerThread";
    }
    return {};
}
void PrintTo(Suspension how, std::ostream* out) {
    *out << nameOf(how);
}

QCoro::Task<> settle(Suspension how) {
    if (how == Suspension::eventLoop) {
        co_await QCoro::sleepFor(0ms);
    } else if (how == Suspension::workerThread) {
        // The job cannot finish before the event loop turns, that is before this coroutine has
        // suspended on it: an already finished future would be awaited without suspending.
        auto go = std::make_shared<QSemaphore>();
        QFuture<void> job = QtConcurrent::run([go] { go->acquire(); });
        QTimer::singleShot(0, [go] { go->release(); });
        co_await job;
    }
}

QCoro::Task<int> tagOf(Probe probe, Suspension how) {
    co_await settle(how);
    co_return probe.tag();
}

QCoro::Task<> take(Probe probe, Suspension how) {
    co_await settle(how);
    Q_UNUSED(probe);
}

QCoro::Task<int> refuse(Probe probe, Suspension how) {
    co_await settle(how);
    if (probe.tag() > 0) throw std::runtime_error("refused");
    co_return probe.tag();
}

QCoro::Task<bool> isPositive(Probe probe, Suspension how) {
    co_await settle(how);
    co_return probe.tag() > 0;
}

QCoro::Task<Probe> successor(Probe probe, Suspension how) {
    co_await settle(how);
    co_return Probe(probe.tag() + 1);
}

QCoro::Task<QString> echo(QString text, Suspension how) {
    co_await settle(how);
    co_return text;
}

Probe sum(Probe a, Probe b) {
    return Probe(a.tag() + b.tag());
}
int plus(Probe a, int b) {
    return a.tag() + b;
}

// An aggregate, as the API client's decoded answers are.
struct Decoded {
    Probe first;
    QString note;
};
Decoded decoded(int tag) {
    return Decoded{Probe(tag), QString::number(tag)};
}

struct Single {
    Probe probe;
};
QCoro::Task<int> tagOfSingle(Single single, Suspension how) {
    co_await settle(how);
    co_return single.probe.tag();
}

struct Pair {
    Probe probe;
    int value;
};

// The shape SerialExecutor::run would have as a coroutine: its parameter moved into a capture
// that goes to a thread pool, in a statement that does not await.
template <class Work>
QCoro::Task<int> runOnPool(Work work) {
    QThreadPool pool;
    QFuture<int> done =
        QtConcurrent::run(&pool, [work = std::move(work)]() mutable { return work(); });
    co_return co_await done;
}

struct Form {
    const char* code;
    QCoro::Task<int> (*run)(Suspension);
    int expected;
};

class CoroutineRulesTest : public ::testing::TestWithParam<Suspension> {
protected:
    void SetUp() override { Probe::reset(); }

    static void expectEachRunsCleanly(const std::vector<Form>& forms, Suspension how) {
        for (const Form& form : forms) {
            SCOPED_TRACE(form.code);
            Probe::reset();
            EXPECT_EQ(await(form.run(how)), form.expected);
            Probe::expectEachDestroyedOnce();
        }
    }
};

// The forms the API client uses: awaited calls whose arguments are temporaries, nested calls and
// QString expressions, their results consumed inside larger expressions.
TEST_P(CoroutineRulesTest, TemporariesMadeByConstructorsAndCallsInAnAwaitingExpressionDieOnce) {
    const std::vector<Form> forms = {
        {"int tag = co_await tagOf(Probe{1}, how)",
         [](Suspension how) -> QCoro::Task<int> {
             const int tag = co_await tagOf(Probe{1}, how);
             co_return tag;
         },
         1},
        {"co_await take(Probe(1), how)",
         [](Suspension how) -> QCoro::Task<int> {
             co_await take(Probe(1), how);
             co_return 0;
         },
         0},
        {"co_await refuse(Probe(1), how), which throws",
         [](Suspension how) -> QCoro::Task<int> {
             try {
                 co_await refuse(Probe(1), how);
             } catch (const std::runtime_error&) {
                 co_return -1;
             }
             co_return 0;
         },
         -1},
        {"co_return co_await tagOf(sum(Probe(1), Probe(2)), how)",
         [](Suspension how) -> QCoro::Task<int> {
             co_return co_await tagOf(sum(Probe(1), Probe(2)), how);
         },
         3},
        {"co_await echo(QString + QString::number(), how)",
         [](Suspension how) -> QCoro::Task<int> {
             const QString text =
                 co_await echo(QStringLiteral("path/") + QString::number(12345).repeated(8), how);
             co_return static_cast<int>(text.size());
         },
         45},
        {"co_return plus(Probe(3), co_await tagOf(Probe(1), how))",
         [](Suspension how) -> QCoro::Task<int> {
             co_return plus(Probe(3), co_await tagOf(Probe(1), how));
         },
         4},
        {"co_return decoded(co_await tagOf(Probe(2), how)).first.tag()",
         [](Suspension how) -> QCoro::Task<int> {
             co_return decoded(co_await tagOf(Probe(2), how)).first.tag();
         },
         2},
        {"co_return (co_await successor(Probe(1), how)).tag()",
         [](Suspension how) -> QCoro::Task<int> {
             co_return (co_await successor(Probe(1), how)).tag();
         },
         2},
        {"int of c ? co_await tagOf(Probe(1)) : co_await tagOf(Probe(2))",
         [](Suspension how) -> QCoro::Task<int> {
             const Probe gate(1);
             co_return gate.tag() > 0 ? co_await tagOf(Probe(1), how)
                                      : co_await tagOf(Probe(2), how);
         },
         1},
        {"co_await isPositive(Probe(1)) && co_await isPositive(Probe(2)), and ||",
         [](Suspension how) -> QCoro::Task<int> {
             const bool both =
                 co_await isPositive(Probe(1), how) && co_await isPositive(Probe(2), how);
             const bool either =
                 co_await isPositive(Probe(0), how) || co_await isPositive(Probe(3), how);
             co_return both&& either ? 1 : 0;
         },
         1},
        {"auto task = tagOf(Probe(1), how); co_await std::move(task)",
         [](Suspension how) -> QCoro::Task<int> {
             auto task = tagOf(Probe(1), how);
             co_return co_await std::move(task);
         },
         1},
    };
    expectEachRunsCleanly(forms, GetParam());
}

// g++ 12 destroys members twice when the object is built in the awaiting full-expression; each of
// these is a double free, with or without a real suspension:
//     co_await tagOfSingle(Single{Probe(1)}, how);                         aggregate argument
//     co_await executor.run([probe = Probe(1)] { return probe.tag(); });  capturing closure
//     co_return f(Single{Probe(2)}, co_await tagOf(Probe(1), how));        aggregate elsewhere
//     Pair pair{Probe(1), co_await tagOf(Probe(2), how)};                  aggregate initialiser
//     Probe chosen = c ? Probe(0) : co_await successor(Probe(1), how);     class-type ?: result
// Built in a statement of their own and moved into the awaited call, they are destroyed once.
TEST_P(CoroutineRulesTest, AggregatesClosuresAndClassConditionalsStayOutOfAwaitingStatements) {
    const std::vector<Form> forms = {
        {"Single single{Probe(1)}; co_await tagOfSingle(std::move(single), how)",
         [](Suspension how) -> QCoro::Task<int> {
             Single single{Probe(1)};
             co_return co_await tagOfSingle(std::move(single), how);
         },
         1},
        {"auto work = [probe = Probe(1)] {…}; co_await executor.run(std::move(work))",
         [](Suspension how) -> QCoro::Task<int> {
             SerialExecutor executor;
             co_await settle(how);
             auto work = [probe = Probe(1)] { return probe.tag(); };
             co_return co_await executor.run(std::move(work));
         },
         1},
        {"auto task = executor.run([probe = Probe(2)] {…}); co_await std::move(task)",
         [](Suspension how) -> QCoro::Task<int> {
             SerialExecutor executor;
             co_await settle(how);
             auto task = executor.run([probe = Probe(2)] { return probe.tag(); });
             co_return co_await std::move(task);
         },
         2},
        {"a coroutine moving its parameter into a capture for QtConcurrent::run",
         [](Suspension how) -> QCoro::Task<int> {
             co_await settle(how);
             auto task = runOnPool([probe = Probe(3)] { return probe.tag(); });
             co_return co_await std::move(task);
         },
         3},
        {"const int value = co_await …; Pair pair{Probe(1), value}",
         [](Suspension how) -> QCoro::Task<int> {
             const int value = co_await tagOf(Probe(2), how);
             const Pair pair{Probe(1), value};
             co_return pair.probe.tag() + pair.value;
         },
         3},
        {"Probe next = co_await …; Probe chosen = c ? Probe(0) : std::move(next)",
         [](Suspension how) -> QCoro::Task<int> {
             Probe next = co_await successor(Probe(1), how);
             const Probe chosen = next.tag() > 100 ? Probe(0) : std::move(next);
             co_return chosen.tag();
         },
         2},
    };
    expectEachRunsCleanly(forms, GetParam());
}

// Not a compiler fault but the language: a coroutine lambda's captures belong to the closure, which
// dies with its full-expression, usually before the coroutine resumes; parameters are copied into
// the coroutine frame and live as long as it does.
TEST_P(CoroutineRulesTest, CoroutineLambdaCapturesDieWithTheClosureParametersLiveInTheFrame) {
    const Suspension how = GetParam();
    const void* capture = nullptr;
    const void* parameter = nullptr;
    auto task = [probe = Probe(1)](Probe copy, Suspension suspension, const void** atCapture,
                                   const void** atParameter) -> QCoro::Task<std::pair<bool, bool>> {
        *atCapture = &probe;
        *atParameter = &copy;
        co_await settle(suspension);
        // Only addresses are looked at from here on: the closure may be gone.
        co_return std::pair{Probe::isAlive(*atCapture), Probe::isAlive(*atParameter)};
    }(Probe(2), how, &capture, &parameter);
    const auto [captureAlive, parameterAlive] = await(std::move(task));
    EXPECT_EQ(captureAlive, how == Suspension::none);
    EXPECT_TRUE(parameterAlive);
    Probe::expectEachDestroyedOnce();
}

INSTANTIATE_TEST_SUITE_P(Suspensions, CoroutineRulesTest,
                         ::testing::Values(Suspension::none, Suspension::eventLoop,
                                           Suspension::workerThread),
                         [](const ::testing::TestParamInfo<Suspension>& tested) {
                             return nameOf(tested.param);
                         });

}  // namespace
}  // namespace kestrova
