#pragma once

// Failures of the file layer's system calls that a real file system of the test machine cannot
// show: no hard links, no exclusive rename, a folder sync that fails.

#include <cerrno>
#include <functional>
#include <memory>

#include "core/storage/AtomicFile.h"

namespace kestrova::test {

// Replaces some of the file layer's system calls for its own life; the real ones come back
// when it ends.
class ScopedSystemCalls {
public:
    ScopedSystemCalls() : saved_(AtomicFile::detail::systemCalls()) {}
    ~ScopedSystemCalls() { AtomicFile::detail::systemCalls() = saved_; }
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

    AtomicFile::detail::SystemCalls& calls() { return AtomicFile::detail::systemCalls(); }

private:
    AtomicFile::detail::SystemCalls saved_;
};

// A call that fails with `error` and counts how often it was made.
template <class... Arguments>
std::function<int(Arguments...)> refusing(int error, std::shared_ptr<int> count) {
    return [error, count](Arguments...) {
        ++*count;
        errno = error;
        return -1;
    };
}

}  // namespace kestrova::test
