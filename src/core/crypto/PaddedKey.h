#pragma once

#include <cstddef>

namespace kestrova::crypto {

// A MAC key of at most `capacity` bytes (a whole block of every hash here) in the form the
// one-block MAC reads fastest: 16-byte aligned and zero after `length`, so that it is loaded in
// whole 16-byte pieces. Whoever fills it should write each piece with one 16-byte store: a load
// that spans several recent, narrower stores waits until they have reached the cache, and on the
// code generator's path that wait is a tenth of the work. Wipe it when done.
struct alignas(16) PaddedKey {
    static constexpr std::size_t capacity = 128;
    unsigned char bytes[capacity];
    std::size_t length;
};

}  // namespace kestrova::crypto
