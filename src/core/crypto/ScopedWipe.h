#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <type_traits>

namespace kestrova::crypto {

// The one way secrets are wiped: a guard that overwrites a buffer holding key material or
// plaintext when its scope ends, on every path out of it, exceptions included. The overwrite is
// one the compiler may not drop (explicit_bzero: an ordinary optimised memset, which matters on
// the code path that runs for every visible account every second).
//
// A QByteArray or QString is wiped only when it owns its buffer alone: writing through a shared
// one would detach and wipe a fresh copy, and wiping the shared buffer would change the other
// holders. It is emptied either way.
class ScopedWipe {
public:
    explicit ScopedWipe(QByteArray& bytes) noexcept : bytes_(&bytes) {}
    explicit ScopedWipe(QString& text) noexcept : text_(&text) {}
    ScopedWipe(void* data, std::size_t length) noexcept : data_(data), length_(length) {}
    // A plain object on the stack: a key block, a hash context, a work area.
    template <class T>
    requires std::is_trivially_copyable_v<T> &&
        (!std::is_pointer_v<T>)explicit ScopedWipe(T& object) noexcept
        : ScopedWipe(&object, sizeof object) {}

    ~ScopedWipe();

    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    QByteArray* bytes_ = nullptr;
    QString* text_ = nullptr;
    void* data_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace kestrova::crypto
